// Windows side of the platform layer: the ANSI ("A") services of kernel32,
// user32 and shell32. Paths are the 8-bit text the logic builds.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

#include "platform.h"
#include "platform_internal.h"
#include "win_text.h"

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

HANDLE handleOf(NativeFile file) { return reinterpret_cast<HANDLE>(file); }
NativeFile nativeOf(HANDLE handle) { return reinterpret_cast<NativeFile>(handle); }

bool failWith(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// The system's reason for the last failure, in words.
bool failWithLastError(std::string* error) {
    const DWORD code = GetLastError();
    char buffer[512] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        buffer, sizeof buffer, nullptr);
    std::string text(buffer, length);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == '.' || text.back() == ' '))
        text.pop_back();
    if (text.empty()) text = "system error " + std::to_string(code);
    return failWith(error, text);
}

const char* const kInjected = "injected fault";

NativeFile openRegular(const std::string& path, DWORD access, DWORD share, std::string* error) {
    if (path.empty()) {
        failWith(error, "no file name");
        return kNoFile;
    }
    const HANDLE file = CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        failWithLastError(error);
        return kNoFile;
    }
    // Devices, consoles and pipes answer to file names too.
    BY_HANDLE_FILE_INFORMATION info{};
    const char* refusal = nullptr;
    if (GetFileType(file) != FILE_TYPE_DISK)
        refusal = "not a regular file (a device, pipe or socket)";
    else if (!GetFileInformationByHandle(file, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        refusal = "is a folder";
    if (refusal) {
        CloseHandle(file);
        failWith(error, refusal);
        return kNoFile;
    }
    return nativeOf(file);
}

// ReadFile and WriteFile move at most a DWORD's worth at a time.
DWORD pieceOf(size_t remaining) { return remaining > 0x40000000u ? 0x40000000u : static_cast<DWORD>(remaining); }

OVERLAPPED at(uint64_t offset) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return position;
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

bool fileExists(const std::string& path) {
    const NativeFile file =
        openRegular(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr);
    if (file == kNoFile) return false;
    CloseHandle(handleOf(file));
    return true;
}

bool isRegularFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return !path.empty() && attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_DEVICE);
}

bool pathExists(const std::string& path) {
    if (path.empty()) return false;
    WIN32_FIND_DATAA found{};
    FindHandle search(FindFirstFileA(path.c_str(), &found));
    return search.handle != INVALID_HANDLE_VALUE;
}

bool isDirectory(const std::string& path) { return isDirectoryAttribute(GetFileAttributesA(path.c_str())); }

bool moveFileReplace(const std::string& source, const std::string& target) {
    // Files only, as on POSIX: MoveFileExA would also carry a whole folder.
    if (isDirectory(source) || isDirectory(target)) return false;
    return renameFile(source, target, true, nullptr);
}

bool deleteFileIfExists(const std::string& path) {
    if (ioStepFails(IoStep::remove)) return false;
    return DeleteFileA(path.c_str()) != 0;
}

uint64_t fileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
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

// ---- file handles ----------------------------------------------------------------

NativeFile openForReading(const std::string& path, std::string* error) {
    if (ioStepFails(IoStep::open)) {
        failWith(error, kInjected);
        return kNoFile;
    }
    return openRegular(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, error);
}

NativeFile openForUpdate(const std::string& path, std::string* error) {
    if (ioStepFails(IoStep::open)) {
        failWith(error, kInjected);
        return kNoFile;
    }
    return openRegular(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, error);
}

NativeFile openForAppending(const std::string& path, std::string* error) {
    if (ioStepFails(IoStep::open)) {
        failWith(error, kInjected);
        return kNoFile;
    }
    const HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        failWithLastError(error);
        return kNoFile;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        failWith(error, "not a regular file (a device, pipe or socket)");
        return kNoFile;
    }
    return nativeOf(file);
}

NativeFile createExclusive(const std::string& path, std::string* error) {
    if (ioStepFails(IoStep::create)) {
        failWith(error, kInjected);
        return kNoFile;
    }
    // CREATE_NEW fails on any existing name, a link included.
    const HANDLE file =
        CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        failWithLastError(error);
        return kNoFile;
    }
    return nativeOf(file);
}

bool readFile(NativeFile file, void* buffer, size_t count, size_t& got, std::string* error) {
    got = 0;
    if (ioStepFails(IoStep::read)) return failWith(error, kInjected);
    char* out = static_cast<char*>(buffer);
    while (got < count) {
        DWORD n = 0;
        if (!ReadFile(handleOf(file), out + got, pieceOf(count - got), &n, nullptr)) return failWithLastError(error);
        if (n == 0) break;
        got += n;
    }
    return true;
}

bool readFileAt(NativeFile file, uint64_t offset, void* buffer, size_t count, std::string* error) {
    if (ioStepFails(IoStep::read)) return failWith(error, kInjected);
    char* out = static_cast<char*>(buffer);
    for (size_t done = 0; done < count;) {
        OVERLAPPED position = at(offset + done);
        DWORD n = 0;
        if (!ReadFile(handleOf(file), out + done, pieceOf(count - done), &n, &position)) {
            if (GetLastError() == ERROR_HANDLE_EOF) return failWith(error, "the file ends early");
            return failWithLastError(error);
        }
        if (n == 0) return failWith(error, "the file ends early");
        done += n;
    }
    return true;
}

bool writeFile(NativeFile file, const void* bytes, size_t count, std::string* error) {
    if (ioStepFails(IoStep::write)) return failWith(error, kInjected);
    const char* in = static_cast<const char*>(bytes);
    for (size_t done = 0; done < count;) {
        DWORD n = 0;
        if (!WriteFile(handleOf(file), in + done, pieceOf(count - done), &n, nullptr) || n == 0)
            return failWithLastError(error);
        done += n;
    }
    return true;
}

bool writeFileAt(NativeFile file, uint64_t offset, const void* bytes, size_t count, std::string* error) {
    if (ioStepFails(IoStep::write)) return failWith(error, kInjected);
    const char* in = static_cast<const char*>(bytes);
    for (size_t done = 0; done < count;) {
        OVERLAPPED position = at(offset + done);
        DWORD n = 0;
        if (!WriteFile(handleOf(file), in + done, pieceOf(count - done), &n, &position) || n == 0)
            return failWithLastError(error);
        done += n;
    }
    return true;
}

bool flushFile(NativeFile file, std::string* error) {
    if (ioStepFails(IoStep::flush)) return failWith(error, kInjected);
    return FlushFileBuffers(handleOf(file)) != 0 || failWithLastError(error);
}

// Windows has no request to begin writing a range early; its lazy writer
// starts on its own.
void startWritingOut(NativeFile, uint64_t, uint64_t) {}

bool openFileSize(NativeFile file, uint64_t& size, std::string* error) {
    LARGE_INTEGER value{};
    if (!GetFileSizeEx(handleOf(file), &value)) return failWithLastError(error);
    size = static_cast<uint64_t>(value.QuadPart);
    return true;
}

bool closeFile(NativeFile file, std::string* error) {
    if (file == kNoFile) return true;
    return CloseHandle(handleOf(file)) != 0 || failWithLastError(error);
}

bool renameFile(const std::string& from, const std::string& to, bool replace, std::string* error) {
    if (ioStepFails(IoStep::rename)) return failWith(error, kInjected);
    // Without MOVEFILE_REPLACE_EXISTING an existing target makes the move fail.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    return MoveFileExA(from.c_str(), to.c_str(), flags) != 0 || failWithLastError(error);
}

bool createFolder(const std::string& path, std::string* error) {
    if (ioStepFails(IoStep::create)) return failWith(error, kInjected);
    return CreateDirectoryA(path.c_str(), nullptr) != 0 || failWithLastError(error);
}

bool removeEmptyFolder(const std::string& path) { return RemoveDirectoryA(path.c_str()) != 0; }

bool nameTaken(const std::string& path) {
    return !path.empty() && GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void discardTemporaryFile(const std::string& path) {
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
}

void flushFolder(const std::string&) {}

NameKind nameKind(const std::string& path) {
    if (path.empty()) return NameKind::none;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return NameKind::none;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return NameKind::link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return NameKind::folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return NameKind::other;
    return NameKind::regularFile;
}

namespace {

// A handle on the name itself: a reparse point (a symbolic link, a
// junction) is opened, not followed; no access to the content is asked, so
// a device is not started and a file locked by another program still
// answers.
HANDLE openName(const std::string& path, DWORD access, DWORD extraFlags) {
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | extraFlags, nullptr);
}

bool identityOfHandle(HANDLE file, FileIdentity& identity, std::string* error) {
    identity = FileIdentity();
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK) {
        identity.kind = FileKind::other;
        identity.links = 1;
        return true;
    }
    if (!GetFileInformationByHandle(file, &info)) return failWithLastError(error);
    identity.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? FileKind::link
                    : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::folder
                    : (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)    ? FileKind::other
                                                                         : FileKind::regularFile;
    identity.links = info.nNumberOfLinks;
    identity.device = info.dwVolumeSerialNumber;
    identity.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return true;
}

bool missingName(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// The path with every reparse point resolved, as the system names it.
bool resolvedPath(const std::string& path, std::string& resolved) {
    const HANDLE file = openName(path, 0, 0);
    if (file == INVALID_HANDLE_VALUE) return false;
    char buffer[MAX_PATH * 4];
    const DWORD n = GetFinalPathNameByHandleA(file, buffer, sizeof buffer, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(file);
    if (n == 0 || n >= sizeof buffer) return false;
    resolved.assign(buffer, n);
    while (resolved.size() > 1 && (resolved.back() == '\\' || resolved.back() == '/')) resolved.pop_back();
    return true;
}

std::string lowered(std::string text) {
    CharLowerBuffA(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

}  // namespace

bool identityOfPath(const std::string& path, FileIdentity& identity, std::string* error) {
    identity = FileIdentity();
    if (path.empty()) return failWith(error, "no file name");
    const HANDLE file = openName(path, FILE_READ_ATTRIBUTES, FILE_FLAG_OPEN_REPARSE_POINT);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (missingName(code)) return true;
        SetLastError(code);
        return failWithLastError(error);
    }
    const bool known = identityOfHandle(file, identity, error);
    CloseHandle(file);
    return known;
}

NativeFile openWithoutLinks(const std::string& path, std::string* error) {
    if (path.empty()) {
        failWith(error, "no file name");
        return kNoFile;
    }
    const HANDLE file = openName(path, GENERIC_READ, FILE_FLAG_OPEN_REPARSE_POINT);
    if (file == INVALID_HANDLE_VALUE) {
        failWithLastError(error);
        return kNoFile;
    }
    FileIdentity identity;
    if (identityOfHandle(file, identity, nullptr) && identity.kind == FileKind::link) {
        CloseHandle(file);
        failWith(error, "is a symbolic link");
        return kNoFile;
    }
    return nativeOf(file);
}

bool identityOfFile(NativeFile file, FileIdentity& identity, std::string* error) {
    return identityOfHandle(handleOf(file), identity, error);
}

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.kind != FileKind::none && b.kind != FileKind::none && a.device == b.device && a.index == b.index;
}

bool pathInsideFolder(const std::string& path, const std::string& folder, std::string* error) {
    std::string root, reached;
    if (!resolvedPath(folder.empty() ? "." : folder, root)) return failWithLastError(error);
    root = lowered(root);
    std::string existing = path;
    while (existing.size() > 1 && (existing.back() == '\\' || existing.back() == '/')) existing.pop_back();
    std::string missing;
    while (!existing.empty() && GetFileAttributesA(existing.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const size_t cut = existing.find_last_of("/\\");
        missing = existing.substr(cut == std::string::npos ? 0 : cut + 1) + (missing.empty() ? "" : "\\" + missing);
        existing = cut == std::string::npos ? std::string() : existing.substr(0, cut);
    }
    std::string steps = "\\" + missing + "\\";
    for (char& c : steps)
        if (c == '/') c = '\\';
    if (steps.find("\\..\\") != std::string::npos)
        return failWith(error, "leads out of " + folder + " through \"..\"");
    if (!resolvedPath(existing.empty() ? "." : existing, reached))
        return failWith(error, existing + " is a link to nothing");
    reached = lowered(reached);
    if (reached == root || reached.compare(0, root.size() + 1, root + "\\") == 0) return true;
    return failWith(error, "leads out of " + folder + " (to " + reached + ")");
}

LockAttempt tryLockFile(const std::string& path, FileLock& lock, std::string& left, std::string* error) {
    left.clear();
    // A new lock file is ours: shared with readers only, so a second
    // holder's open fails with a sharing violation, and deleted when the
    // handle closes, a killed holder's included.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        lock.file = nativeOf(file);
        lock.path = path;
        return LockAttempt::taken;
    }
    DWORD reason = GetLastError();
    if (reason == ERROR_SHARING_VIOLATION || reason == ERROR_LOCK_VIOLATION) return LockAttempt::busy;
    if (reason != ERROR_FILE_EXISTS && reason != ERROR_ALREADY_EXISTS && reason != ERROR_ACCESS_DENIED) {
        SetLastError(reason);
        failWithLastError(error);
        return LockAttempt::failed;
    }
    // Someone else's file: opened on the name itself (a link is not
    // followed) and checked before a byte of it is read or changed.
    file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = GetLastError();
        FileIdentity named;
        identityOfPath(path, named, nullptr);
        if ((reason == ERROR_SHARING_VIOLATION || reason == ERROR_LOCK_VIOLATION || reason == ERROR_ACCESS_DENIED) &&
            named.kind == FileKind::regularFile)
            return LockAttempt::busy;
        if (named.kind == FileKind::link || named.kind == FileKind::folder || named.kind == FileKind::other) {
            failWith(error, "is not a lock file carkit made (a link, a folder or a device)");
            return LockAttempt::refused;
        }
        SetLastError(reason);
        failWithLastError(error);
        return LockAttempt::failed;
    }
    FileIdentity held;
    const char* refusal = nullptr;
    if (!identityOfHandle(file, held, error)) {
        CloseHandle(file);
        return LockAttempt::failed;
    }
    if (held.kind == FileKind::link) refusal = "is a symbolic link, not a lock file carkit made";
    else if (held.kind == FileKind::folder) refusal = "is a folder, not a lock file carkit made";
    else if (held.kind != FileKind::regularFile) refusal = "is a device, not a lock file carkit made";
    else if (held.links != 1) refusal = "is a file with more than one name (a hard link), not a lock file carkit made";
    if (refusal) {
        CloseHandle(file);
        failWith(error, refusal);
        return LockAttempt::refused;
    }
    char text[512];
    DWORD n = 0;
    if (ReadFile(file, text, sizeof text, &n, nullptr) && n > 0) left.assign(text, n);
    // Checked and held: it goes when the holder lets go, like a new one
    // (a killed holder leaves it for the next run to take over).
    lock.file = nativeOf(file);
    lock.path = path;
    lock.disposeOnUnlock = true;
    return LockAttempt::taken;
}

void describeLock(FileLock& lock, const std::string& text) {
    if (lock.file == kNoFile) return;
    const HANDLE file = handleOf(lock.file);
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    DWORD n = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
}

void unlockFile(FileLock& lock) {
    if (lock.file == kNoFile) return;
    if (lock.disposeOnUnlock) {
        FILE_DISPOSITION_INFO dispose{};
        dispose.DeleteFile = TRUE;
        SetFileInformationByHandle(handleOf(lock.file), FileDispositionInfo, &dispose, sizeof dispose);
    }
    CloseHandle(handleOf(lock.file));  // a new lock file: delete on close
    lock.file = kNoFile;
    lock.path.clear();
    lock.disposeOnUnlock = false;
}

unsigned long currentProcessId() { return static_cast<unsigned long>(GetCurrentProcessId()); }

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

// ---- folders held open (first form: the root is only remembered) ----------

FolderRoot::~FolderRoot() { releaseFolderRoot(*this); }

bool holdFolderRoot(const std::string& folder, FolderRoot& root, std::string* error) {
    if (!isDirectory(folder)) return failWith(error, "not a folder");
    root.path = folder;
    if (root.path.empty() || (root.path.back() != '\\' && root.path.back() != '/')) root.path += '\\';
    return true;
}

void releaseFolderRoot(FolderRoot& root) { root.path.clear(); }

bool canReplaceFile(const std::string&, std::string*) { return true; }
bool folderTakesFiles(const std::string&, std::string*) { return true; }
