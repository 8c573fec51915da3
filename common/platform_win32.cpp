// Windows side of the platform layer: the ANSI ("A") services of kernel32,
// user32 and shell32. Paths are the 8-bit text the logic builds.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include "file_ops.h"
#include "ini_text.h"
#include "platform.h"
#include "platform_internal.h"

namespace {

struct FindHandle {
    HANDLE handle;
    explicit FindHandle(HANDLE h) : handle(h) {}
    ~FindHandle() {
        if (handle != INVALID_HANDLE_VALUE) FindClose(handle);
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
};

bool isDirectoryAttribute(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Removes a leftover temporary copy, also when it inherited a read-only flag.
void removeTemporary(const std::string& path) {
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
}

}  // namespace

std::string systemProgramFolder() {
    char buffer[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    const std::string path(buffer, length < MAX_PATH ? length : MAX_PATH);
    const size_t slash = path.find_last_of('\\');
    if (slash == std::string::npos) return ".\\";
    return path.substr(0, slash + 1);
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

bool canOpenForReading(const std::string& path) {
    if (path.empty()) return false;
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open; the attribute
    // test below keeps that true whatever the file system does.
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool isFile =
        GetFileInformationByHandle(file, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    CloseHandle(file);
    return isFile;
}

bool pathExists(const std::string& path) {
    if (path.empty()) return false;
    WIN32_FIND_DATAA found{};
    FindHandle search(FindFirstFileA(path.c_str(), &found));
    return search.handle != INVALID_HANDLE_VALUE;
}

bool isDirectory(const std::string& path) { return isDirectoryAttribute(GetFileAttributesA(path.c_str())); }

bool copyFile(const std::string& source, const std::string& target, bool overwrite) {
    if (!overwrite) return CopyFileA(source.c_str(), target.c_str(), TRUE) != 0;
    // Copy beside the target and rename over it, so a failed copy never
    // leaves a half-written target in place of a good file.
    if (isDirectory(target)) return false;
    const std::string temporary = target + ".partial";
    if (!CopyFileA(source.c_str(), temporary.c_str(), FALSE)) {
        removeTemporary(temporary);
        return false;
    }
    if (!MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        removeTemporary(temporary);
        return false;
    }
    return true;
}

bool moveFileReplace(const std::string& source, const std::string& target) {
    // Files only, as on POSIX: MoveFileExA would also carry a whole folder.
    if (isDirectory(source) || isDirectory(target)) return false;
    return MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool deleteFile(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

int64_t fileSizeOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
    return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

bool listDirectory(const std::string& folder, const std::string& pattern, std::vector<DirEntry>& entries) {
    entries.clear();
    WIN32_FIND_DATAA found{};
    FindHandle search(FindFirstFileA((folder + pattern).c_str(), &found));
    if (search.handle == INVALID_HANDLE_VALUE) return false;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        DirEntry entry;
        entry.name = name;
        entry.isDirectory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entry.isHidden = (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
        entries.push_back(entry);
    } while (FindNextFileA(search.handle, &found));
    return !entries.empty();
}

// ---- INI profile files ---------------------------------------------------------

std::string iniReadString(const std::string& path, const std::string& section, const std::string& key,
                          const std::string& fallback) {
    // The profile service takes a UTF-8 byte-order mark, which many editors
    // write, as part of the first line, so the first section is never found.
    // Such a file is read with the same rules as on POSIX.
    uint8_t head[3] = {};
    if (readAt(path, head, sizeof head, 0) && startsWithUtf8Bom(head, sizeof head)) {
        std::vector<uint8_t> bytes;
        if (!readWholeFile(path, bytes)) return fallback.substr(0, kIniMaxValue);
        return iniLookup(iniLines(bytes), section, key, fallback);
    }
    char value[256] = {};
    const DWORD length =
        GetPrivateProfileStringA(section.c_str(), key.c_str(), fallback.c_str(), value, sizeof value, path.c_str());
    return std::string(value, length < sizeof value ? length : sizeof value - 1);
}

bool iniWriteString(const std::string& path, const std::string& section, const std::string& key,
                    const std::string& value) {
    return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), path.c_str()) != 0;
}

// ---- shell and dialogs -----------------------------------------------------------

void systemShellOpen(WindowHandle owner, const std::string& path, const std::string& workingFolder) {
    ShellExecuteA(static_cast<HWND>(owner), "open", path.c_str(), nullptr,
                  workingFolder.empty() ? nullptr : workingFolder.c_str(), SW_SHOWNORMAL);
}

namespace {

void windowsShowMessage(WindowHandle owner, const std::string& text, const std::string& caption) {
    MessageBoxA(static_cast<HWND>(owner), text.c_str(), caption.c_str(), MB_OK | MB_ICONINFORMATION);
}

std::string windowsBrowseForFolder(WindowHandle owner, const std::string& title, unsigned flags) {
    // The browser is a shell (COM) dialog; the thread may or may not have
    // COM already, so balance only what this call started.
    const HRESULT com = CoInitialize(nullptr);
    char displayName[MAX_PATH] = {};
    BROWSEINFOA browse{};
    browse.hwndOwner = static_cast<HWND>(owner);
    browse.pidlRoot = nullptr;
    browse.pszDisplayName = displayName;
    browse.lpszTitle = title.c_str();
    browse.ulFlags = flags;
    browse.lpfn = nullptr;
    std::string folder;
    if (PIDLIST_ABSOLUTE chosen = SHBrowseForFolderA(&browse)) {
        char path[MAX_PATH] = {};
        // A choice without a file-system path (a virtual folder) counts as
        // no choice rather than as the root of the current drive.
        if (SHGetPathFromIDListA(chosen, path)) folder = std::string(path) + "\\";
        CoTaskMemFree(chosen);
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return folder;
}

void windowsSetWindowText(WindowHandle window, const std::string& text) {
    SetWindowTextA(static_cast<HWND>(window), text.c_str());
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
