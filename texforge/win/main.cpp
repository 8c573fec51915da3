// texforge's Windows program: the log panel over the window and one Compile
// button in the strip below it.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "log_panel.h"
#include "platform.h"
#include "project_info.h"
#include "win32_ui.h"
#include "texture_pack.h"
#include "workplace_lines.h"

namespace {

const char kClassName[] = "TexComp";
const char kWindowTitle[] = "VKR:U/DR Texture Compiler 0.5.0 by korvin9";
const int kWindowWidth = 700;
const int kWindowHeight = 500;
const int IDC_COMPILE = 40009;

TexturePack texturePack;
LogPanel logPanel;

void placeCompileButton(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    // The bottom-right corner of the strip the log panel leaves free.
    MoveWindow(GetDlgItem(window, IDC_COMPILE), client.right - 210, client.bottom - 35, 200, 25, TRUE);
}

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: {
            const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE));
            CreateWindowExA(0, "BUTTON", "Compile", WS_CHILD | WS_VISIBLE, 10, 210, 90, 25, window,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_COMPILE)), instance, nullptr);
            return 0;
        }
        case WM_SIZE:
            // The first size message comes during creation, before the panel exists.
            if (logPanel.panel) logPanel.resize();
            placeCompileButton(window);
            return 0;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDC_COMPILE) {
                // The console's summary line closes every run that found files.
                const CompileOptions options = windowCompileOptions();
                const CompileSummary summary = compileTextureFolder(texturePack, options);
                if (summary.filesFound)
                    texturePack.logLine(LogSeverity::info, summaryLine(summary, options.outputPath));
            }
            return 0;
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

bool registerWindowClass(HINSTANCE instance) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = mainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(1));
    windowClass.hIconSm =
        static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                      GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH));
    windowClass.lpszClassName = kClassName;
    return RegisterClassExA(&windowClass) != 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    setUiHooks(windowsUiHooks());
    InitCommonControls();
    RECT desktop{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    if (!registerWindowClass(instance)) return 0;
    const HWND window = CreateWindowExA(0, kClassName, kWindowTitle, WS_OVERLAPPEDWINDOW,
                                        (desktop.right - kWindowWidth) / 2, (desktop.bottom - kWindowHeight) / 2,
                                        kWindowWidth, kWindowHeight, nullptr, nullptr, instance, nullptr);
    if (!window) return 0;
    logPanel.create(window);
    texturePack.log = [](const LogLine& line) { logPanel.add(displayText(line)); };
    // Files are read, pictures encoded and blocks compressed on every core;
    // the window repaints meanwhile.
    texturePack.whileWaiting = pumpPaintMessages;
    logPanel.add("VKR:U/DR Texture Compiler by korvin9 ready.");
    logPanel.add("Supported games: VKR: Umbral, VKR: Duskroute.");
    logPanel.add(std::string("Homepage: ") + kProjectHomepage);
    logPanel.add("");
    for (const std::string& line : workplaceLines(windowCompileOptions())) logPanel.add(line);
    logPanel.add("");
    ShowWindow(window, showCommand);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}
