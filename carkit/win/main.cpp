// carkit's Windows program: one fixed-size window with four owner-drawn
// buttons and the info panel; the commands run the car mod logic.
#include <windows.h>

#include <clocale>
#include <string>

#include "car_commands.h"
#include "car_mod.h"
#include "carkit_window.h"
#include "game_folder_setting.h"
#include "platform.h"
#include "project_info.h"
#include "vkr_version.h"
#include "win32_ui.h"
#include "window_text.h"

// The program's one application object, created before WinMain.
CarMod carMod;

namespace {

const wchar_t kClassName[] = L"VKRBV";
const wchar_t kWindowTitle[] = L"VKR:Umbral Car Setup v1.0 by korvin9";
const int kWindowWidth = 520;
const int kWindowHeight = 310;
const char kLocateTitle[] = "Locate VKR:Umbral main folder";

struct ControlSpec {
    const wchar_t* className;
    const wchar_t* text;
    int id;
    int x, y, width, height;
    DWORD style;
};

// Created in this order on WM_CREATE.
const ControlSpec kControls[] = {
    {L"BUTTON", L"Readme", IDC_README, 370, 5, 140, 30, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW},
    {L"BUTTON", L"About", IDC_ABOUT, 370, 40, 140, 30, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW},
    {L"BUTTON", L"Install", IDC_INSTALL, 5, 5, 140, 30, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW},
    {L"BUTTON", L"Restore original", IDC_RESTORE, 5, 40, 140, 30, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW},
    // Reaches past the client area on purpose: only its first lines show.
    {L"EDIT", L"", IDC_INFO, 0, 250, 520, 70, WS_CHILD | WS_VISIBLE | ES_READONLY | ES_MULTILINE},
};

void createControls(HWND window) {
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
    for (const ControlSpec& c : kControls)
        CreateWindowExW(0, c.className, c.text, c.style, c.x, c.y, c.width, c.height, window,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance, nullptr);
    // Created once; it lives as long as the process.
    const HFONT infoFont =
        CreateFontW(15, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Courier New");
    SendMessageW(GetDlgItem(window, IDC_INFO), WM_SETFONT, reinterpret_cast<WPARAM>(infoFont), TRUE);
}

void openReadme(HWND window) {
    const std::string folder = programFolder();
    shellOpen(window, folder + "mod\\readme.txt", folder);
}

void showAbout(HWND window) {
    // The version names the commit, which a player compares with the release's.
    const std::string text = std::string("VKR:Umbral Car Setup\r\n") + "author: korvin9\r\n" +
                             "email: " + kProjectEmail + "\r\n" + "www: " + kProjectHomepage + "\r\n" +
                             "version: " + VKR_VERSION;
    showMessage(window, text, "About");
}

// Each message of the outcome that the window shows, in order, in its own
// message box.
void showOutcome(HWND window, const CommandOutcome& outcome) {
    for (const std::string& text : messageBoxTexts(outcome)) showMessage(window, text, "");
}

// Install and Restore ask for the game folder: the browser opens at the one
// that last worked, even in an earlier run.
GameFolder askForGameFolder(HWND window) {
    return windowsBrowseForFolderAt(window, kLocateTitle, 0, readRememberedGameFolder(carkitSettingsPath()));
}

// The folder question first (carMod's rule says when it is asked), then
// the command, then its messages. A cancel says nothing and keeps nothing;
// a folder that is not the game's says which file it lacks; a folder a
// command failed on is neither kept for this run (Restore asks again) nor
// remembered for the next.
void runGameCommand(HWND window, Command command) {
    const GameFolder folder = carMod.locateGameFolder(command, [window] { return askForGameFolder(window); });
    if (folder.empty()) return;
    const char* name = command == Command::install ? "Install" : "Restore original";
    if (!isGameFolder(folder)) {
        carMod.game_folder.clear();
        showMessage(window,
                    std::string(name) + " stopped: this is not the VKR:Umbral main folder, " +
                        gameExecutablePath(folder) + " is missing.\r\nChoose the folder that holds VKRU.exe.",
                    "");
        return;
    }
    const CommandOutcome outcome =
        command == Command::install ? installMod(carMod, folder) : restoreOriginal(carMod, folder);
    showOutcome(window, outcome);
    if (!outcome.ok) {
        carMod.game_folder.clear();
        return;
    }
    // Keeping it is a convenience: when it fails, nothing else does.
    rememberGameFolder(carkitSettingsPath(), folder);
}

void runCommand(HWND window, int id) {
    switch (id) {
        case IDC_INSTALL:
            runGameCommand(window, Command::install);
            break;
        case IDC_RESTORE:
            runGameCommand(window, Command::restore);
            break;
        case IDC_README:
            openReadme(window);
            break;
        case IDC_ABOUT:
            showAbout(window);
            break;
        default:  // IDC_INFO's notifications and anything else
            break;
    }
}

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (const LRESULT handled = handlePaintMessages(window, message, wParam, lParam)) return handled;
    switch (message) {
        case WM_CREATE:
            createControls(window);
            return 0;
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_COMMAND:
            runCommand(window, LOWORD(wParam));
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

// The mod package is loaded once the window shows: its message boxes have
// the window as their owner.
bool loadModPackage(HWND window) {
    const CommandOutcome loaded = carMod.load();
    showOutcome(window, loaded);
    if (!loaded.ok) return false;
    setWindowText(GetDlgItem(window, IDC_INFO), windowText(carMod.infoLine()));
    return true;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    std::setlocale(LC_ALL, "");
    setUiHooks(windowsUiHooks());
    MainWindowSpec spec{};
    spec.className = kClassName;
    spec.title = kWindowTitle;
    spec.windowProc = mainWindowProc;
    spec.icon = L"ID_BUN";
    // Nothing erases the client area: the preview and the controls paint it.
    spec.background = NULL_BRUSH;
    spec.style = WS_SYSMENU;
    spec.width = kWindowWidth;
    spec.height = kWindowHeight;
    spec.start = loadModPackage;
    return runMainWindow(instance, showCommand, spec);
}
