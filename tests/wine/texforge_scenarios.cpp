// texforge.exe's scenarios: its window, its log and the pack it writes.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "scenarios.h"
#include "ui_automation.h"

namespace {

const char kTexforgeTitle[] = "VKR:U/DR Texture Compiler 0.5.0 by korvin9";

std::string texforgeBanner() {
    return std::string("VKR:U/DR Texture Compiler by korvin9 ready.\r\n") +
           "Supported games: VKR: Umbral, VKR: Duskroute.\r\n" + "Homepage: " + kProjectHomepage + "\r\n" + "\r\n";
}

std::string counted(int count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The lines under the banner, before any click: the textures folder beside
// the program with what it holds, or that it is missing, then the pack. run.sh writes
// textures-held.txt: "DDS PICTURES", the files it put there, or "missing".
std::string workplaceText(const std::string& app, const std::string& sandbox) {
    const std::string folder = app + "textures";
    const std::string held = textWithCrLf(sandbox + "\\textures-held.txt");
    std::string text;
    int dds = 0, pictures = 0;
    if (held == "missing")
        text = "WARNING: Textures folder not found: " + folder + "\r\nCompile will ask which folder to read.\r\n";
    else if (std::sscanf(held.c_str(), "%d %d", &dds, &pictures) == 2)
        text = "Textures folder: " + folder + " (" + counted(dds, "DDS texture", "DDS textures") + ", " +
               counted(pictures, "picture", "pictures") + ")\r\n";
    else
        require(false, "textures-held.txt says what run.sh put beside the program", "it holds \"" + held + "\"");
    return text + "Pack to write: " + app + "textures.bin\r\n\r\n";
}

struct TexforgeWindow {
    HWND window = nullptr, panel = nullptr, button = nullptr;
    // What the panel shows before any click.
    std::string startText;
};

TexforgeWindow startTexforge(Program& program, const std::string& app, const std::string& sandbox) {
    TexforgeWindow t;
    t.startText = texforgeBanner() + workplaceText(app, sandbox);
    require(program.start(app + "texforge.exe", sandbox), "texforge.exe starts");
    t.window = waitMainWindow(program, "TexComp");
    require(t.window != nullptr, "main window appears");
    t.panel = childOfClass(t.window, "Edit");
    t.button = GetDlgItem(t.window, 40009);
    require(t.panel && t.button, "log panel and Compile button exist");
    waitUntil([&] { return textOf(t.panel) == t.startText; }, 5000);
    const std::string shown = textOf(t.panel);
    checkEqual(shown.substr(0, texforgeBanner().size()), texforgeBanner(), "panel starts with the four banner lines");
    checkEqual(shown.substr(std::min(shown.size(), texforgeBanner().size())), workplaceText(app, sandbox),
               "then names the textures folder, what it holds, and the pack");
    return t;
}

// The panel fills the client area but the bottom 45 pixels; the button sits
// 10 pixels from the right and bottom edges.
void checkTexforgePlacement(const TexforgeWindow& t, const std::string& when) {
    RECT client{};
    GetClientRect(t.window, &client);
    checkRect(t.panel, 0, 0, client.right, client.bottom - 45, "log panel " + when);
    checkRect(t.button, client.right - 210, client.bottom - 35, 200, 25, "Compile button " + when);
}

// A run's lines: the per-file lines come in the file system's order, which
// differs between Linux and Windows, so they are compared as sorted lists
// with the command-line tool's lines for the same folder; then the closing
// lines in order.
void checkRunLines(const std::string& runText, const std::vector<std::string>& closing, const std::string& sandbox,
                   const std::string& what) {
    const std::vector<std::string> lines = splitLines(runText);
    if (!check(lines.size() >= closing.size(), what + " logged its closing lines", "got \"" + visible(runText) + "\""))
        return;
    const auto firstClosing = lines.end() - static_cast<std::ptrdiff_t>(closing.size());
    std::string gotClosing, wantClosing;
    for (auto it = firstClosing; it != lines.end(); ++it) gotClosing += *it + "\r\n";
    for (const std::string& l : closing) wantClosing += l + "\r\n";
    checkEqual(gotClosing, wantClosing, what + ": closing lines");

    std::vector<std::string> fileLines(lines.begin(), firstClosing);
    std::vector<std::string> expected = splitLines(textWithCrLf(sandbox + "\\expected-lines.txt"));
    std::sort(fileLines.begin(), fileLines.end());
    std::sort(expected.begin(), expected.end());
    std::string got, want;
    for (const std::string& l : fileLines) got += l + "\r\n";
    for (const std::string& l : expected) want += l + "\r\n";
    checkEqual(got, want, what + ": per-file lines equal the command-line tool's");
}

}  // namespace

int texforgeSession(const std::string& sandbox) {
    const std::string app = sandbox + "\\app\\";
    Program program;
    const TexforgeWindow t = startTexforge(program, app, sandbox);
    checkEqual(textOf(t.window), kTexforgeTitle, "window title");
    checkCentredWindow(t.window, 700, 500);
    const LONG style = GetWindowLongA(t.window, GWL_STYLE);
    check((style & WS_OVERLAPPEDWINDOW) == WS_OVERLAPPEDWINDOW, "overlapped window style");
    checkEqual(textOf(t.button), "Compile", "button text");
    const LONG panelStyle = GetWindowLongA(t.panel, GWL_STYLE);
    check((panelStyle & ES_MULTILINE) && (panelStyle & ES_READONLY) && (panelStyle & WS_VSCROLL) &&
              (panelStyle & ES_AUTOVSCROLL),
          "panel is multi-line, read-only, with a vertical scroll bar");
    check((GetWindowLongA(t.panel, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0, "panel has a sunken edge");
    checkTexforgePlacement(t, "at start");

    // A command with another id does nothing.
    PostMessageA(t.window, WM_COMMAND, MAKEWPARAM(40010, BN_CLICKED), 0);
    Sleep(500);
    checkEqual(textOf(t.panel), t.startText, "command 40010 does nothing");

    // First run, without tc.cmd beside the program: the run ends after "Done.".
    const std::string& banner = t.startText;
    click(t.button);
    check(waitUntil([&] { return textOf(t.panel).find("Done.\r\n") != std::string::npos; }, 60000),
          "the first run ends with \"Done.\"");
    Sleep(1500);  // longer than the pause before a script would be started
    const std::string firstRun = textOf(t.panel);
    require(firstRun.compare(0, banner.size(), banner) == 0, "banner and start lines kept above the run");
    const std::string packPath = app + "textures.bin";
    // The console's summary line closes the run: the examples hold four
    // textures the pack takes and two it refuses.
    std::string expectedPack;
    readFile(sandbox + "\\expected.bin", expectedPack);
    const std::string summary =
        "Summary: 4 accepted, 2 rejected, " + std::to_string(expectedPack.size()) + " bytes written to " + packPath;
    checkRunLines(firstRun.substr(banner.size()), {"Saving: " + packPath, "Done.", summary}, sandbox, "first run");
    checkSameFile(packPath, sandbox + "\\expected.bin", "textures.bin equals texforge-cli's pack");
    screenshotOf(t.window, sandbox + "\\shots\\texforge.bmp");

    // Resizing keeps the panel over the window and the button in the corner.
    SetWindowPos(t.window, nullptr, 0, 0, 560, 420, SWP_NOMOVE | SWP_NOZORDER);
    Sleep(300);
    checkTexforgePlacement(t, "after resizing");

    // Second run with tc.cmd beside the program: the same pack, then the script.
    std::string firstPack, secondPack;
    readFile(packPath, firstPack);
    require(CopyFileA((sandbox + "\\tc.cmd").c_str(), (app + "tc.cmd").c_str(), FALSE) != 0,
            "tc.cmd put beside the program");
    click(t.button);
    check(waitUntil([&] { return textOf(t.panel).find("Executed tc.cmd\r\n", firstRun.size()) != std::string::npos; },
                    60000),
          "the second run ends with \"Executed tc.cmd\"");
    const std::string secondRun = textOf(t.panel);
    if (check(secondRun.compare(0, firstRun.size(), firstRun) == 0, "the first run's lines stay above the second's"))
        checkRunLines(secondRun.substr(firstRun.size()), {"Saving: " + packPath, "Done.", "Executed tc.cmd", summary},
                      sandbox, "second run");
    readFile(packPath, secondPack);
    check(!firstPack.empty() && firstPack == secondPack, "the second run writes an identical pack");
    std::string marker;
    check(waitUntil([&] { return readFile(app + "tc-ran.txt", marker) && !marker.empty(); }), "tc.cmd ran");
    check(upper(marker).find(upper(sandbox + "\\app")) != std::string::npos, "tc.cmd ran in the program folder",
          "it reports " + visible(marker));

    check(!fileThere(app + "log.txt"), "no log file beside the program");
    closeAndExpectExitZero(program, t.window, "closing the window ends texforge with exit code 0");
    return exitStatus();
}

int texforgeCancel(const std::string& sandbox) {
    const std::string app = sandbox + "\\app\\";
    Program program;
    const TexforgeWindow t = startTexforge(program, app, sandbox);
    click(t.button);
    HWND browser = nullptr;
    require(waitUntil([&] { return (browser = findDialog(program.id(), true)) != nullptr; }),
            "without a textures folder Compile opens the folder browser");
    waitUntil([&] { return browserShowsTitle(browser, "Select folder with textures to compile."); }, 5000);
    check(browserShowsTitle(browser, "Select folder with textures to compile."), "folder browser title");
    check(pressDialogButton(browser, IDCANCEL), "Cancel closes the browser");
    Sleep(500);
    checkEqual(textOf(t.panel), t.startText, "a cancelled run logs nothing");
    check(!fileThere(app + "textures.bin"), "a cancelled run writes no pack");
    closeAndExpectExitZero(program, t.window, "closing the window ends texforge with exit code 0");
    return exitStatus();
}

// Pictures beside DDS files: the window makes the same pack as the console.
int texforgePictures(const std::string& sandbox) {
    const std::string app = sandbox + "\\app\\";
    Program program;
    const TexforgeWindow t = startTexforge(program, app, sandbox);
    click(t.button);
    check(waitUntil([&] { return textOf(t.panel).find("Summary: ") != std::string::npos; }, 120000),
          "the run over pictures ends with its summary line");
    check(textOf(t.panel).find("ERROR: ") == std::string::npos, "no picture is refused", visible(textOf(t.panel)));
    checkSameFile(app + "textures.bin", sandbox + "\\expected.bin", "the pack from pictures equals texforge-cli's");
    screenshotOf(t.window, sandbox + "\\shots\\texforge-pictures.bmp");
    closeAndExpectExitZero(program, t.window, "closing the window ends texforge with exit code 0");
    return exitStatus();
}
