/*
 * Runs a program's main window and wraps the common file dialogs, message pumping and process heap
 * blocks. runMainWindow owns the blocking message loop; the pumps are for code called from inside
 * it, since they return as soon as nothing suitable is queued. The open and save functions all end
 * in runFileDialog, which converts UTF-8 arguments to UTF-16 and the chosen path back.
 */
#include "win32_ui.h"

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>

#include "win_text.h"

namespace {

// PeekMessageW does not wait, so this returns once no message matches the flags. IsDialogMessageW
// gets the first look, with the parent of the message's window as the dialog, so that keys such as
// Tab move between controls; a message it has handled must not be translated or dispatched again.
void pump(UINT removeFlags) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, removeFlags)) {
        if (!IsDialogMessageW(GetParent(message.hwnd), &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

// "Description\0pattern\0...\0": every piece followed by one zero; the
// string's own terminator ends the list.
std::wstring filterText(const std::vector<std::string>& pieces) {
    // {"Textures", "*.dds"} becomes 8 + 1 + 5 + 1 = 15 units; the terminator behind them then
    // forms the double zero that ends the list.
    std::wstring filter;
    for (const std::string& piece : pieces) {
        filter += widen(piece);
        filter += L'\0';
    }
    return filter;
}

std::string runFileDialog(bool save, WindowHandle owner, const std::string& suggestedName,
                          const std::vector<std::string>& filterPieces, const std::string& defaultExtension,
                          const std::string& initialFolder, unsigned flags) {
    // Room for a long path; the dialog hands it back in UTF-16, any name whole.
    std::wstring file(32768, L'\0');
    const std::wstring suggested = widen(suggestedName);
    // Copies at most 32767 units, so the last zero of the buffer stays as terminator. An empty
    // suggestion leaves the first unit zero, which the dialog takes as no initial name.
    suggested.copy(&file[0], file.size() - 1);
    // OPENFILENAMEW only points at these strings, so they must stay alive as locals until the
    // dialog returns.
    const std::wstring filter = filterText(filterPieces);
    const std::wstring folder = widen(initialFolder), extension = widen(defaultExtension);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = static_cast<HWND>(owner);
    dialog.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    dialog.lpstrFile = &file[0];
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    dialog.Flags = flags;
    const BOOL chosen = save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
    // The string is still 32768 units long, so the path is cut at its first zero. A cancelled and
    // a failed dialog both give an empty string.
    return chosen ? narrow(file.c_str(), wcslen(file.c_str())) : std::string();
}

}  // namespace

int runMainWindow(HINSTANCE instance, int showCommand, const MainWindowSpec& spec) {
    InitCommonControls();
    RECT desktop{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    // Without CS_DBLCLKS the window procedure gets no double-click messages.
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = spec.windowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, spec.icon);
    windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, spec.icon, IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                        GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(spec.background));
    windowClass.lpszClassName = spec.className;
    if (!RegisterClassExW(&windowClass)) return 0;
    // On a desktop 1920 wide, a window of width 800 starts at (1920 - 800) / 2 = 560.
    const HWND window = CreateWindowExW(0, spec.className, spec.title, spec.style, (desktop.right - spec.width) / 2,
                                        (desktop.bottom - spec.height) / 2, spec.width, spec.height, nullptr, nullptr,
                                        instance, nullptr);
    if (!window) return 0;
    if (spec.prepare) spec.prepare(window);
    ShowWindow(window, showCommand);
    if (spec.start && !spec.start(window)) return 0;
    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; comparing with > 0 stops the loop on
    // both.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

void pumpPaintMessages() { pump(PM_REMOVE | PM_QS_PAINT); }

void pumpMessages() { pump(PM_REMOVE); }

std::string openFileDialog(WindowHandle owner, const std::vector<std::string>& filterPieces,
                           const std::string& defaultExtension, const std::string& initialFolder, unsigned flags) {
    return runFileDialog(false, owner, std::string(), filterPieces, defaultExtension, initialFolder, flags);
}

std::string saveFileDialog(WindowHandle owner, const std::string& suggestedName,
                           const std::vector<std::string>& filterPieces, const std::string& defaultExtension,
                           const std::string& initialFolder, unsigned flags, bool askBeforeOverwriting) {
    // Only adds the prompt: with false, flags pass unchanged, including a prompt flag the caller
    // set.
    if (askBeforeOverwriting) flags |= OFN_OVERWRITEPROMPT;
    return runFileDialog(true, owner, suggestedName, filterPieces, defaultExtension, initialFolder, flags);
}

std::string saveFileDialogPlain(WindowHandle owner, const std::vector<std::string>& filterPieces,
                                const std::string& defaultExtension, const std::string& initialFolder, unsigned flags,
                                bool askBeforeOverwriting) {
    return saveFileDialog(owner, std::string(), filterPieces, defaultExtension, initialFolder, flags,
                          askBeforeOverwriting);
}

// Release the block with heapFree, which uses the same process heap; free or delete would not
// match.
void* heapAllocZeroed(size_t byteCount) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, byteCount); }

void heapFree(void* block) {
    if (block) HeapFree(GetProcessHeap(), 0, block);
}
