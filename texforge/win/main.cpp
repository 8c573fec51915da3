// texforge's Windows program: the log panel over the window and one Compile
// button in the strip below it.
#include <windows.h>

#include <string>

#include "log_panel.h"
#include "platform.h"
#include "project_info.h"
#include "win32_ui.h"
#include "compile.h"
#include "texture_pack.h"
#include "workplace_lines.h"

namespace {

const wchar_t kClassName[] = L"TexComp";
const wchar_t kWindowTitle[] = L"VKR:U/DR Texture Compiler 0.5.0 by korvin9";
const int kWindowWidth = 700;
const int kWindowHeight = 500;
const int IDC_COMPILE = 40009;

TexturePack texturePack;
RunHooks run;
LogPanel logPanel;
// A compile runs inside the Compile click; meanwhile the window answers
// every message (the pack's whileWaiting pumps them), so it can be closed.
bool compiling = false;
bool stopAsked = false;
bool closeAfterCompile = false;

void compile(HWND window) {
    const HWND button = GetDlgItem(window, IDC_COMPILE);
    // A second click while a compile runs would only queue another one.
    EnableWindow(button, FALSE);
    compiling = true;
    stopAsked = false;
    // The console's summary line closes every run that found files.
    const CompileOptions options = windowCompileOptions();
    const CompileSummary summary = compileTextureFolder(texturePack, options, run);
    if (summary.filesFound && !summary.stopped) run.say(Severity::note, summaryLine(summary, options.outputPath));
    compiling = false;
    EnableWindow(button, TRUE);
    if (closeAfterCompile) DestroyWindow(window);
}

// Closing during a compile asks first; a yes stops it at the next texture
// and the window closes once the old pack is known to be untouched.
void askToClose(HWND window) {
    if (!compiling) {
        DestroyWindow(window);
        return;
    }
    if (stopAsked) return;
    const int answer = MessageBoxW(window,
                                   L"A compile is running. Stop it and close texforge?\r\n"
                                   L"The pack is not written; the old one stays as it was.",
                                   L"texforge", MB_YESNO | MB_ICONQUESTION);
    if (answer != IDYES || !compiling) {
        if (!compiling) DestroyWindow(window);
        return;
    }
    stopAsked = true;
    closeAfterCompile = true;
}

void placeCompileButton(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    // The bottom-right corner of the strip the log panel leaves free.
    MoveWindow(GetDlgItem(window, IDC_COMPILE), client.right - 210, client.bottom - 35, 200, 25, TRUE);
}

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: {
            const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
            CreateWindowExW(0, L"BUTTON", L"Compile", WS_CHILD | WS_VISIBLE, 10, 210, 90, 25, window,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_COMPILE)), instance, nullptr);
            return 0;
        }
        case WM_SIZE:
            // The first size message comes during creation, before the panel exists.
            if (logPanel.panel) logPanel.resize();
            placeCompileButton(window);
            return 0;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDC_COMPILE && !compiling) compile(window);
            return 0;
        case WM_CLOSE:
            askToClose(window);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

// The log panel and its first lines, before the window shows.
void prepareLogPanel(HWND window) {
    logPanel.create(window);
    run.log = [](const LogLine& line) { logPanel.add(displayText(line)); };
    // Files are read, pictures encoded and blocks compressed on every core;
    // the window answers meanwhile: it repaints, and its close button asks
    // to stop.
    run.whileWaiting = pumpMessages;
    run.stopRequested = [] { return stopAsked; };
    logPanel.add("VKR:U/DR Texture Compiler by korvin9 ready.");
    logPanel.add("Supported games: VKR: Umbral, VKR: Duskroute.");
    logPanel.add(std::string("Homepage: ") + kProjectHomepage);
    logPanel.add("");
    for (const std::string& line : workplaceLines(windowCompileOptions())) logPanel.add(line);
    logPanel.add("");
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    setUiHooks(windowsUiHooks());
    MainWindowSpec spec{};
    spec.className = kClassName;
    spec.title = kWindowTitle;
    spec.windowProc = mainWindowProc;
    spec.icon = MAKEINTRESOURCEW(1);
    spec.background = DKGRAY_BRUSH;
    spec.style = WS_OVERLAPPEDWINDOW;
    spec.width = kWindowWidth;
    spec.height = kWindowHeight;
    spec.prepare = prepareLogPanel;
    return runMainWindow(instance, showCommand, spec);
}
