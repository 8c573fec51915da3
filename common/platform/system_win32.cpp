// Windows: the program's folder, the clock, the user's settings folder, the
// system's opener and the dialogs behind windowsUiHooks. The console
// streams and the command line are in console_win32.cpp.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cwchar>
#include <vector>

#include "platform.h"
#include "platform_internal.h"
#include "win_text.h"

std::string systemProgramFolder() {
    // The module's path grows until it fits: a cut one would name a parent folder.
    std::vector<wchar_t> buffer(MAX_PATH);
    DWORD length = 0;
    for (;;) {
        length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return ".\\";
        if (length < buffer.size()) break;
        buffer.resize(buffer.size() * 2);
    }
    std::wstring path(buffer.data(), length);
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        path = L"\\\\" + path.substr(8);
    else if (path.compare(0, 4, L"\\\\?\\") == 0)
        path = path.substr(4);
    const size_t slash = path.find_last_of(L'\\');
    if (slash == std::wstring::npos) return ".\\";
    return narrow(path.substr(0, slash + 1));
}

LocalTime systemLocalTime() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    LocalTime t;
    t.year = now.wYear;
    t.month = now.wMonth;
    t.day = now.wDay;
    t.hour = now.wHour;
    t.minute = now.wMinute;
    t.second = now.wSecond;
    t.milliseconds = now.wMilliseconds;
    return t;
}

void sleepMilliseconds(unsigned milliseconds) { Sleep(milliseconds); }

// ---- shell and dialogs -----------------------------------------------------------

void systemShellOpen(WindowHandle owner, const std::string& path, const std::string& workingFolder) {
    ShellExecuteW(static_cast<HWND>(owner), L"open", widen(path).c_str(), nullptr,
                  workingFolder.empty() ? nullptr : widen(workingFolder).c_str(), SW_SHOWNORMAL);
}

namespace {

void windowsShowMessage(WindowHandle owner, const std::string& text, const std::string& caption) {
    MessageBoxW(static_cast<HWND>(owner), widen(text).c_str(), widen(caption).c_str(), MB_OK | MB_ICONINFORMATION);
}

// Selects the start folder (lParam of the browse record, UTF-16) once the
// browser's tree exists.
int CALLBACK selectStartFolder(HWND browser, UINT message, LPARAM, LPARAM startFolder) {
    if (message == BFFM_INITIALIZED && startFolder) SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, startFolder);
    return 0;
}

std::string browseFrom(WindowHandle owner, const std::string& title, unsigned flags, const std::string& startFolder) {
    // The browser is a shell (COM) dialog; the thread may or may not have
    // COM already, so balance only what this call started.
    const HRESULT com = CoInitialize(nullptr);
    wchar_t displayName[MAX_PATH] = {};
    const std::wstring wideTitle = widen(title);
    BROWSEINFOW browse{};
    browse.hwndOwner = static_cast<HWND>(owner);
    browse.pidlRoot = nullptr;
    browse.pszDisplayName = displayName;
    browse.lpszTitle = wideTitle.c_str();
    browse.ulFlags = flags;
    // The shell names folders without the final separator, but for a drive's root.
    std::string start = startFolder;
    if (start.size() > 3 && (start.back() == '\\' || start.back() == '/')) start.pop_back();
    const std::wstring wideStart = widen(start);
    const bool useStart = !start.empty() && isDirectory(start);
    browse.lpfn = useStart ? selectStartFolder : nullptr;
    browse.lParam = useStart ? reinterpret_cast<LPARAM>(wideStart.c_str()) : 0;
    std::string folder;
    if (PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse)) {
        // The shell's path buffer: the folder in UTF-16, so any name comes
        // back as it is, never through the code page's "?".
        std::wstring path(32768, L'\0');
        // A choice without a file-system path (a virtual folder) counts as
        // no choice rather than as the root of the current drive.
        if (SHGetPathFromIDListEx(chosen, &path[0], static_cast<DWORD>(path.size()), GPFIDL_DEFAULT)) {
            path.resize(wcslen(path.c_str()));
            folder = narrow(path);
            if (folder.back() != '\\') folder += '\\';
        }
        CoTaskMemFree(chosen);
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return folder;
}

std::string windowsBrowseForFolder(WindowHandle owner, const std::string& title, unsigned flags) {
    return browseFrom(owner, title, flags, std::string());
}

void windowsSetWindowText(WindowHandle window, const std::string& text) {
    SetWindowTextW(static_cast<HWND>(window), widen(text).c_str());
}

}  // namespace

UiHooks windowsUiHooks() {
    UiHooks hooks;
    hooks.showMessage = windowsShowMessage;
    hooks.browseForFolder = windowsBrowseForFolder;
    hooks.shellOpen = systemShellOpen;
    hooks.setWindowText = windowsSetWindowText;
    return hooks;
}

std::string windowsBrowseForFolderAt(WindowHandle owner, const std::string& title, unsigned flags,
                                     const std::string& startFolder) {
    return browseFrom(owner, title, flags, startFolder);
}

std::string userSettingsFolder() {
    wchar_t appData[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData)) || !appData[0])
        return std::string();
    std::string folder = narrow(appData, wcslen(appData));
    if (folder.back() != '\\') folder += '\\';
    return folder + "VKR modkit\\";
}
