// carkit.exe's scenarios: its window, its commands and the files they leave.
#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "scenarios.h"
#include "ui_automation.h"

namespace {

const char kCarkitTitle[] = "VKR:Umbral Car Setup v1.0 by korvin9";

struct ControlExpectation {
    int id;
    const char* className;
    const char* text;
    int x, y, width, height;
};

void checkCarkitLayout(HWND window) {
    checkEqual(classOf(window), "VKRBV", "window class");
    checkEqual(textOf(window), kCarkitTitle, "window title");
    checkCentredWindow(window, 520, 310);
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    check((style & WS_SYSMENU) && (style & WS_CAPTION) == WS_CAPTION, "caption with system menu");
    check(!(style & (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX)),
          "no sizing border, no minimise or maximise box");

    const ControlExpectation controls[] = {
        {202, "Button", "Readme", 370, 5, 140, 30}, {204, "Button", "About", 370, 40, 140, 30},
        {200, "Button", "Install", 5, 5, 140, 30},  {201, "Button", "Restore original", 5, 40, 140, 30},
        {203, "Edit", nullptr, 0, 250, 520, 70},
    };
    const std::vector<HWND> children = childrenOf(window);
    require(children.size() == 5, "five controls", "found " + std::to_string(children.size()));
    for (size_t i = 0; i < 5; ++i) {
        const ControlExpectation& want = controls[i];
        const HWND child = children[i];
        const std::string name = "control " + std::to_string(i + 1) + " (id " + std::to_string(want.id) + ")";
        checkEqual(GetDlgCtrlID(child), want.id, name + " id in creation order");
        check(lstrcmpiA(classOf(child).c_str(), want.className) == 0, name + " class " + want.className,
              "got " + classOf(child));
        if (want.text) checkEqual(textOf(child), want.text, name + " text");
        checkRect(child, want.x, want.y, want.width, want.height, name);
        const LONG childStyle = GetWindowLongA(child, GWL_STYLE);
        if (want.id != 203)
            check((childStyle & BS_TYPEMASK) == BS_OWNERDRAW, name + " is owner-drawn");
        else
            check((childStyle & ES_READONLY) && (childStyle & ES_MULTILINE) && !(childStyle & WS_BORDER) &&
                      !(childStyle & WS_VSCROLL),
                  name + " is a read-only multi-line panel without border or scroll bar");
    }
}

// The buttons' faces and the preview picture, read back from the screen.
void checkCarkitPainting(HWND window, const std::string& previewPath) {
    const HWND install = GetDlgItem(window, 200);
    const COLORREF blue = RGB(40, 40, 160), red = RGB(255, 40, 40), black = RGB(0, 0, 0);
    // (3, 3) of the client area is inside "Install" (5..145): its frame.
    expectClientColor(window, 5, 5, black, "Install button frame");
    expectClientColor(window, 8, 8, blue, "Install button face");
    expectClientColor(window, 375, 45, blue, "About button face");
    // Held down: BM_SETSTATE draws the item with ODS_SELECTED.
    PostMessageA(install, BM_SETSTATE, TRUE, 0);
    expectClientColor(window, 8, 8, red, "Install button face while held down");
    PostMessageA(install, BM_SETSTATE, FALSE, 0);
    expectClientColor(window, 8, 8, blue, "Install button face after release");

    // The picture at its natural size from the top left of the client area:
    // points spread over it, where no control lies over it, must show the
    // picture's own pixels.
    const HBITMAP picture =
        static_cast<HBITMAP>(LoadImageA(nullptr, previewPath.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    if (!check(picture != nullptr, "preview picture loads in the driver")) return;
    BITMAP info{};
    GetObjectA(picture, sizeof info, &info);
    RECT client{};
    GetClientRect(window, &client);
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const HGDIOBJ previous = SelectObject(memory, picture);
    int compared = 0;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            const POINT p{static_cast<LONG>(info.bmWidth * (2 * col + 1) / 8),
                          static_cast<LONG>(info.bmHeight * (2 * row + 1) / 8)};
            if (!PtInRect(&client, p)) continue;
            bool covered = false;
            for (HWND child : childrenOf(window)) {
                const RECT r = rectInParent(child);
                covered = covered || PtInRect(&r, p);
            }
            if (covered) continue;
            ++compared;
            checkColor(clientPixel(window, p.x, p.y), GetPixel(memory, p.x, p.y),
                       "preview pixel at (" + std::to_string(p.x) + "," + std::to_string(p.y) + ")");
        }
    check(compared > 0, "some of the preview picture is visible");
    SelectObject(memory, previous);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    DeleteObject(picture);
}

void checkReadme(const Program& program, HWND window) {
    // The shell's open action on mod\readme.txt starts the text viewer (Wine's
    // notepad) as a process of its own, its title naming the file.
    click(GetDlgItem(window, 202));
    HWND viewer = nullptr;
    const bool opened = waitUntil([&] {
        for (HWND w : topWindowsOf(0)) {
            const std::string title = upper(textOf(w));
            if (processOf(w) != program.id() && title.find("README") != std::string::npos) {
                viewer = w;
                return true;
            }
        }
        return false;
    });
    if (check(opened, "Readme opens mod\\readme.txt in a viewer")) PostMessageA(viewer, WM_CLOSE, 0, 0);
}

struct GameFiles {
    std::string folder, databasePath, geometryPath, texturesPath;
};

GameFiles gameFilesIn(const std::string& gameFolder, const std::string& carFolder) {
    GameFiles g;
    g.folder = gameFolder;
    g.databasePath = gameFolder + "global\\GlobalMemoryFile.bin";
    g.geometryPath = gameFolder + "cars\\" + carFolder + "\\geometry.bin";
    g.texturesPath = gameFolder + "cars\\" + carFolder + "\\textures.bin";
    return g;
}

// Where carkit keeps the game folder it remembers for this user.
std::string carkitSettingsFile() {
    char appData[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData))) return std::string();
    return std::string(appData) + "\\VKR modkit\\carkit.ini";
}

// Started again, carkit's browser opens at the game folder chosen in the
// earlier run; cancelling it installs nothing.
void checkRememberedGameFolder(const std::string& app, const std::string& sandbox, const GameFiles& game,
                               const GameFiles& before) {
    Program program;
    require(program.start(app + "carkit.exe", sandbox), "carkit.exe starts again");
    const HWND window = waitMainWindow(program, "VKRBV");
    require(window != nullptr, "main window appears again");
    const HWND info = GetDlgItem(window, 203);
    waitUntil([&] { return !textOf(info).empty(); });
    click(GetDlgItem(window, 200));
    HWND browser = nullptr;
    require(waitUntil([&] { return (browser = findDialog(program.id(), true)) != nullptr; }),
            "Install opens the folder browser again");
    const std::string wanted = game.folder.substr(0, game.folder.size() - 1);
    std::string selected;
    waitUntil([&] { return upper(selected = folderSelectedInBrowser(browser)) == upper(wanted); }, 5000);
    check(upper(selected) == upper(wanted), "the browser opens at the game folder chosen in the last run",
          "selected \"" + selected + "\", expected \"" + wanted + "\"");
    screenshotOf(browser, sandbox + "\\shots\\carkit-browser-remembered.bmp");
    check(pressDialogButton(browser, IDCANCEL), "Cancel closes the browser");
    // A cancel is the user's answer: nothing is said.
    MessageBoxSeen seen;
    check(!waitMessageBox(program.id(), seen, 1500), "a cancelled install says nothing", seen.text);
    checkSameFile(game.geometryPath, before.geometryPath, "a cancelled install leaves the geometry alone");
    checkSameFile(game.databasePath, before.databasePath, "a cancelled install leaves the database alone");
    closeAndExpectExitZero(program, window, "closing the second window ends carkit with exit code 0");
}

}  // namespace

int carkitSession(const std::string& sandbox) {
    const std::string app = sandbox + "\\app\\";
    const std::string modIni = app + "mod\\mod.ini";
    const std::string carFolder = iniValue(modIni, "info", "car_folder");
    require(!carFolder.empty(), "mod.ini names the replaced car");
    const std::string gamePath = sandbox + "\\game";
    // What the folder browser gives back: the path and one backslash.
    const GameFiles game = gameFilesIn(gamePath + "\\", carFolder);
    const GameFiles before = gameFilesIn(sandbox + "\\game-before\\", carFolder);

    // Each session starts as a user who never chose a game folder.
    const std::string settingsFile = carkitSettingsFile();
    require(!settingsFile.empty(), "the user's application data folder is known");
    DeleteFileA(settingsFile.c_str());

    Program program;
    // Started from another folder: the program must find its mod by its own path.
    require(program.start(app + "carkit.exe", sandbox), "carkit.exe starts");
    const HWND window = waitMainWindow(program, "VKRBV");
    require(window != nullptr, "main window appears");
    // The load runs after the window is shown and answers no messages: on a
    // busy machine it can outlast a message timeout, so wait for its info line.
    const HWND info = GetDlgItem(window, 203);
    waitUntil([&] { return !textOf(info).empty(); });
    checkCarkitLayout(window);

    const std::string expectedInfo = textWithCrLf(sandbox + "\\expected-info.txt");
    checkEqual(textOf(info), expectedInfo, "info panel shows the mod's info line");
    check(findDialog(program.id(), false) == nullptr, "no message box after a good load");
    checkCarkitPainting(window, app + "mod\\view.bmp");
    screenshotOf(window, sandbox + "\\shots\\carkit.bmp");

    // A command with the info panel's id changes nothing.
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(203, EN_SETFOCUS), reinterpret_cast<LPARAM>(info));
    Sleep(500);
    check(topWindowsOf(program.id()).size() == 1 && textOf(info) == expectedInfo, "command 203 does nothing");

    click(GetDlgItem(window, 204));
    MessageBoxSeen about;
    require(waitMessageBox(program.id(), about), "About shows a message box");
    checkEqual(about.caption, "About", "About caption");
    // The version as the same build's jdlz.exe --version prints it: run.sh wrote it.
    checkEqual(about.text,
               std::string("VKR:Umbral Car Setup\r\nauthor: korvin9\r\nemail: ") + kProjectEmail +
                   "\r\nwww: " + kProjectHomepage + "\r\nversion: " + textWithCrLf(sandbox + "\\expected-version.txt"),
               "About text, five lines, the last naming the version and commit");
    {
        RECT box{}, main{}, both{};
        GetWindowRect(about.window, &box);
        GetWindowRect(window, &main);
        UnionRect(&both, &box, &main);
        Sleep(300);
        check(saveScreenshot(both, sandbox + "\\shots\\carkit-about.bmp"), "screenshot of the About box");
    }
    check(pressDialogButton(about.window, IDOK), "About closes with OK");

    checkReadme(program, window);

    // Install: the folder browser, then the success message.
    click(GetDlgItem(window, 200));
    HWND browser = nullptr;
    require(waitUntil([&] { return (browser = findDialog(program.id(), true)) != nullptr; }),
            "Install opens the folder browser");
    waitUntil([&] { return browserShowsTitle(browser, "Locate VKR:Umbral main folder"); }, 5000);
    check(browserShowsTitle(browser, "Locate VKR:Umbral main folder"), "folder browser title");
    std::string problem;
    require(selectFolderInBrowser(browser, gamePath, problem), "game folder selected in the browser", problem);
    Sleep(300);
    check(pressDialogButton(browser, IDOK), "folder browser closes with OK");
    expectMessageBox(program.id(), "", "Mod installed successfully.", "Install");

    checkSameFile(game.geometryPath + ".bak", before.geometryPath, "geometry backup holds the game's file");
    checkSameFile(game.texturesPath + ".bak", before.texturesPath, "textures backup holds the game's file");
    checkSameFile(game.databasePath + ".bak", before.databasePath, "database backup holds the game's database");
    checkSameFile(game.geometryPath, app + "mod\\geometry.bin", "car geometry is the mod's");
    checkSameFile(game.texturesPath, app + "mod\\textures.bin", "car textures are the mod's");
    std::string database, original;
    readFile(game.databasePath, database);
    readFile(before.databasePath, original);
    check(database.size() == original.size() && database != original, "database record patched in place");
    check(!fileThere(app + "setup_log.txt"), "no setup_log.txt after a good install");
    checkEqual(iniValue(settingsFile, "carkit", "game_folder"), game.folder,
               "the chosen game folder is kept in the user's carkit.ini");

    // Restore original: the folder from the install, no second question.
    click(GetDlgItem(window, 201));
    MessageBoxSeen restored;
    require(waitUntil([&] { return findDialog(program.id(), true) || findDialog(program.id(), false); }),
            "Restore original answers");
    check(findDialog(program.id(), true) == nullptr, "Restore original does not ask for the folder again");
    require(waitMessageBox(program.id(), restored), "Restore original shows a message box");
    checkEqual(restored.caption, "", "Restore caption");
    checkEqual(restored.text, "Mod uninstalled successfully.", "Restore text");
    check(pressDialogButton(restored.window, IDOK), "Restore message closes with OK");

    checkSameFile(game.geometryPath, before.geometryPath, "car geometry restored byte for byte");
    checkSameFile(game.texturesPath, before.texturesPath, "car textures restored byte for byte");
    checkSameFile(game.databasePath, before.databasePath, "database restored byte for byte");
    check(!fileThere(game.geometryPath + ".bak") && !fileThere(game.texturesPath + ".bak"),
          "car backups used up by the restore");
    checkSameFile(game.databasePath + ".bak", before.databasePath, "database backup kept");

    // A second restore finds no car backup and changes nothing.
    click(GetDlgItem(window, 201));
    expectMessageBox(program.id(), "", "Backup file: \r\n" + game.geometryPath + ".bak\r\nfile not found.",
                     "second Restore original");
    checkSameFile(game.geometryPath, before.geometryPath, "second restore leaves the geometry alone");

    closeAndExpectExitZero(program, window, "closing the window ends carkit with exit code 0");
    checkRememberedGameFolder(app, sandbox, game, before);
    return exitStatus();
}

int carkitBroken(const std::string& sandbox) {
    Program program;
    require(program.start(sandbox + "\\app\\carkit.exe", sandbox), "carkit.exe starts");
    // The window is shown before the load's message.
    const HWND window = waitMainWindow(program, "VKRBV");
    check(window != nullptr, "main window shown before the load's message");
    MessageBoxSeen seen;
    require(waitMessageBox(program.id(), seen), "a message box reports the broken mod");
    checkEqual(seen.caption, "", "message caption");
    checkEqual(seen.text, "Car folder in mod.ini is not set.", "message text");
    if (window) {
        Sleep(300);
        RECT r{};
        GetWindowRect(window, &r);
        check(saveScreenshot(r, sandbox + "\\shots\\carkit-broken.bmp"), "screenshot of the broken mod message");
    }
    check(pressDialogButton(seen.window, IDOK), "OK closes the message");
    checkEqual(program.waitExit(), 0, "carkit ends with exit code 0");
    return exitStatus();
}

// A mod.ini saved as UTF-8 (run.sh writes it with and without a byte-order
// mark): the info panel holds the names as they are, read back as UTF-16,
// as run.sh wrote them (in UTF-8) into expected-info.txt.
int carkitNames(const std::string& sandbox) {
    Program program;
    require(program.start(sandbox + "\\app\\carkit.exe", sandbox), "carkit.exe starts");
    const HWND window = waitMainWindow(program, "VKRBV");
    require(window != nullptr, "main window appears");
    const HWND info = GetDlgItem(window, 203);
    waitUntil([&] { return !utf8TextOf(info).empty(); });
    check(findDialog(program.id(), false) == nullptr, "no message box after the load");
    checkEqual(utf8TextOf(info), textWithCrLf(sandbox + "\\expected-info.txt"),
               "info panel holds the names as mod.ini gives them");
    // Named for the sandbox: one screenshot with the byte-order mark, one without.
    screenshotOf(window, sandbox + "\\shots\\" + sandbox.substr(sandbox.find_last_of('\\') + 1) + ".bmp");
    closeAndExpectExitZero(program, window, "closing the window ends carkit with exit code 0");
    return exitStatus();
}
