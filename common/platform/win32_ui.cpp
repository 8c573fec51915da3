#include "win32_ui.h"

#include <windows.h>
#include <commdlg.h>

namespace {

void pump(UINT removeFlags) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, removeFlags)) {
        if (!IsDialogMessageA(GetParent(message.hwnd), &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

// "Description\0pattern\0...\0": every piece followed by one zero byte; the
// string's own terminator ends the list.
std::string filterText(const std::vector<std::string>& pieces) {
    std::string filter;
    for (const std::string& piece : pieces) {
        filter += piece;
        filter += '\0';
    }
    return filter;
}

std::string runFileDialog(bool save, WindowHandle owner, const std::string& suggestedName,
                          const std::vector<std::string>& filterPieces, const std::string& defaultExtension,
                          const std::string& initialFolder, unsigned flags) {
    char file[MAX_PATH] = {};
    suggestedName.copy(file, MAX_PATH - 1);
    const std::string filter = filterText(filterPieces);
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = static_cast<HWND>(owner);
    dialog.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    dialog.lpstrFile = file;
    dialog.nMaxFile = MAX_PATH;
    dialog.lpstrInitialDir = initialFolder.empty() ? nullptr : initialFolder.c_str();
    dialog.lpstrDefExt = defaultExtension.empty() ? nullptr : defaultExtension.c_str();
    dialog.Flags = flags;
    const BOOL chosen = save ? GetSaveFileNameA(&dialog) : GetOpenFileNameA(&dialog);
    return chosen ? std::string(file) : std::string();
}

}  // namespace

void pumpPaintMessages() { pump(PM_REMOVE | PM_QS_PAINT); }

void pumpMessages() { pump(PM_REMOVE); }

std::string openFileDialog(WindowHandle owner, const std::vector<std::string>& filterPieces,
                           const std::string& defaultExtension, const std::string& initialFolder, unsigned flags) {
    return runFileDialog(false, owner, std::string(), filterPieces, defaultExtension, initialFolder, flags);
}

std::string saveFileDialog(WindowHandle owner, const std::string& suggestedName,
                           const std::vector<std::string>& filterPieces, const std::string& defaultExtension,
                           const std::string& initialFolder, unsigned flags, bool askBeforeOverwriting) {
    if (askBeforeOverwriting) flags |= OFN_OVERWRITEPROMPT;
    return runFileDialog(true, owner, suggestedName, filterPieces, defaultExtension, initialFolder, flags);
}

std::string saveFileDialogPlain(WindowHandle owner, const std::vector<std::string>& filterPieces,
                                const std::string& defaultExtension, const std::string& initialFolder, unsigned flags,
                                bool askBeforeOverwriting) {
    return saveFileDialog(owner, std::string(), filterPieces, defaultExtension, initialFolder, flags,
                          askBeforeOverwriting);
}

void* heapAllocZeroed(size_t byteCount) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, byteCount); }

void heapFree(void* block) {
    if (block) HeapFree(GetProcessHeap(), 0, block);
}
