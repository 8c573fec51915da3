// Windows side of the platform layer. Paths come in as UTF-8 and reach
// the system as UTF-16 through the wide ("W") services, in the \\?\ form
// that lifts the 260-character limit and turns off the system's rewriting
// of names; the rewrites that would name another file (a final dot or
// space) are refused here instead. Beneath a held root every file is
// reached from the root's handle one name at a time, never through a link.
#include <windows.h>
#include <winternl.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include "platform.h"
#include "platform_internal.h"
#include "win_text.h"

// The calls below say why they failed in words (error); the platform
// layer's Status and Result are made from them at the end of this file.
enum class LockAttempt { taken, busy, refused, failed };
static NativeFile openForReading(const std::string& path, std::string* error);
static NativeFile openForUpdate(const std::string& path, std::string* error);
static NativeFile createExclusive(const std::string& path, std::string* error);
static NativeFile openForAppending(const std::string& path, std::string* error);
static bool readFile(NativeFile file, void* buffer, size_t count, size_t& got, std::string* error);
static bool readFileAt(NativeFile file, uint64_t offset, void* buffer, size_t count, std::string* error);
static bool writeFile(NativeFile file, const void* bytes, size_t count, std::string* error);
static bool writeFileAt(NativeFile file, uint64_t offset, const void* bytes, size_t count, std::string* error);
static bool flushFile(NativeFile file, std::string* error);
static bool openFileSize(NativeFile file, uint64_t& size, std::string* error);
static bool closeFile(NativeFile file, std::string* error);
static bool renameFile(const std::string& from, const std::string& to, bool replace, std::string* error);
static bool createFolder(const std::string& path, std::string* error);
static bool identityOfPath(const std::string& path, FileIdentity& identity, std::string* error);
static NativeFile openWithoutLinks(const std::string& path, std::string* error);
static bool identityOfFile(NativeFile file, FileIdentity& identity, std::string* error);
static bool pathInsideFolder(const std::string& path, const std::string& folder, std::string* error);
static bool holdFolderRoot(const std::string& folder, FolderRoot& root, std::string* error);
static bool canReplaceFile(const std::string& path, std::string* error);
static bool folderTakesFiles(const std::string& folder, std::string* error);
static LockAttempt tryLockFile(const std::string& path, FileLock& lock, std::string& left, std::string* error);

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

// Closes what it holds unless told it does not own it (a root's handle).
struct Handle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool owned = true;
    Handle() = default;
    Handle(HANDLE h, bool own) : handle(h), owned(own) {}
    Handle(Handle&& other) noexcept : handle(other.handle), owned(other.owned) { other.handle = INVALID_HANDLE_VALUE; }
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            handle = other.handle;
            owned = other.owned;
            other.handle = INVALID_HANDLE_VALUE;
        }
        return *this;
    }
    ~Handle() { reset(); }
    void reset() {
        if (handle != INVALID_HANDLE_VALUE && owned) CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }
    HANDLE release() {
        const HANDLE h = handle;
        handle = INVALID_HANDLE_VALUE;
        return h;
    }
    bool valid() const { return handle != INVALID_HANDLE_VALUE; }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

HANDLE handleOf(NativeFile file) { return reinterpret_cast<HANDLE>(file); }
NativeFile nativeOf(HANDLE handle) { return reinterpret_cast<NativeFile>(handle); }

// The system's code of the last failure said through failWithLastError
// (0 after a refusal of this file's own), so a Problem gets its kind.
thread_local DWORD tLastSystemError = 0;

bool failWith(std::string* error, const std::string& text) {
    if (error) *error = text;
    tLastSystemError = 0;
    return false;
}

// The system's reason for the last failure, in words.
bool failWithLastError(std::string* error) {
    const DWORD code = GetLastError();
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = buffer ? narrow(buffer, length) : std::string();
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == '.' || text.back() == ' '))
        text.pop_back();
    if (text.empty()) text = "system error " + std::to_string(code);
    failWith(error, text);
    tLastSystemError = code;
    return false;
}

const char* const kInjected = "injected fault";

bool sameText(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && (a.empty() || CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                                                      static_cast<int>(b.size()), TRUE) == CSTR_EQUAL);
}

// The names Windows gives to devices in every folder ("NUL", "con.txt").
bool reservedDeviceName(const std::wstring& name) {
    std::wstring base = name.substr(0, name.find(L'.'));
    while (!base.empty() && base.back() == L' ') base.pop_back();
    static const wchar_t* const kDevices[] = {
        L"CON",       L"PRN",       L"AUX",       L"NUL",       L"CONIN$",    L"CONOUT$",  L"COM1", L"COM2",
        L"COM3",      L"COM4",      L"COM5",      L"COM6",      L"COM7",      L"COM8",     L"COM9", L"LPT1",
        L"LPT2",      L"LPT3",      L"LPT4",      L"LPT5",      L"LPT6",      L"LPT7",     L"LPT8", L"LPT9",
        L"COM\u00b9", L"COM\u00b2", L"COM\u00b3", L"LPT\u00b9", L"LPT\u00b2", L"LPT\u00b3"};
    for (const wchar_t* device : kDevices)
        if (sameText(base, device)) return true;
    return false;
}

// The full path of a path as the system resolves "." and ".." and the
// current folder, however long it gets.
bool fullPathOf(const std::wstring& path, std::wstring& full) {
    std::vector<wchar_t> buffer(path.size() + 512);
    for (;;) {
        const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (n == 0) return false;
        if (n < buffer.size()) {
            full.assign(buffer.data(), n);
            return true;
        }
        buffer.resize(n + 1);
    }
}

// A path for the wide services: absolute, backslashes, in the \\?\ form
// (\\?\UNC\ for a share). The form turns off the system's rewriting, so the
// names it would have rewritten into another name are refused here with
// the reason. A reserved device name ("NUL", "COM1") stays in the old form,
// where the system opens the device, which every caller then refuses as a
// device; further up a path it is a folder's name like any other. Paths already in a \\?\ or \\.\ form are taken as
// they are.
bool systemPath(const std::string& utf8, std::wstring& out, std::string* error) {
    if (utf8.empty()) return failWith(error, "no file name");
    std::wstring path = widen(utf8);
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    if (path.compare(0, 4, L"\\\\?\\") == 0 || path.compare(0, 4, L"\\\\.\\") == 0 ||
        path.compare(0, 4, L"\\??\\") == 0) {
        out = path;
        return true;
    }
    const bool share = path.size() > 2 && path[0] == L'\\' && path[1] == L'\\';
    size_t start = share ? 2 : 0;
    if (!share && path.size() >= 2 && path[1] == L':') start = 2;  // the drive
    bool device = false;
    for (size_t at = start; at <= path.size();) {
        size_t end = path.find(L'\\', at);
        if (end == std::wstring::npos) end = path.size();
        const std::wstring name = path.substr(at, end - at);
        at = end + 1;
        if (name.empty() || name == L"." || name == L"..") continue;
        // Windows reads a device's name so only as the last name of a path.
        if (at > path.size() && reservedDeviceName(name)) {
            device = true;
            continue;
        }
        const wchar_t last = name.back();
        if (last == L'.' || last == L' ')
            return failWith(error, "the name \"" + narrow(name) + "\" ends in " + (last == L'.' ? "a dot" : "a space") +
                                       ", which Windows drops, so it would name another file or folder: rename it");
        if (name.find(L':') != std::wstring::npos)
            return failWith(error, "the name \"" + narrow(name) +
                                       "\" holds a colon, which Windows reads as a hidden stream of a file: rename it");
    }
    if (device) {
        out = path;
        return true;
    }
    std::wstring full;
    if (!fullPathOf(path, full)) return failWithLastError(error);
    if (full.size() > 2 && full[0] == L'\\' && full[1] == L'\\')
        out = L"\\\\?\\UNC\\" + full.substr(2);
    else if (full.size() >= 2 && full[1] == L':')
        out = L"\\\\?\\" + full;
    else
        out = full;
    return true;
}

// The last name of a path (after its last separator).
std::wstring lastName(const std::wstring& path) {
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring withoutFinalSeparators(std::wstring path) {
    while (path.size() > 7 && path.back() == L'\\') path.pop_back();
    return path;
}

// For messages: the path as the user knows it, without the \\?\ form.
std::string shownPath(const std::wstring& path) {
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) return "\\\\" + narrow(path.substr(8));
    if (path.compare(0, 4, L"\\\\?\\") == 0) return narrow(path.substr(4));
    return narrow(path);
}

// ---- NT opens relative to a folder handle ----------------------------------------
// NtCreateFile opens a name beneath a folder handle (its RootDirectory), the
// one service that reaches a file from a held folder rather than by a name
// that could lead elsewhere. It is looked up rather than imported, so the
// programs keep importing only the DLLs they always did.

using NtCreateFileCall = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                          ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using StatusToErrorCall = ULONG(NTAPI*)(NTSTATUS);
using QueryObjectCall = NTSTATUS(NTAPI*)(HANDLE, OBJECT_INFORMATION_CLASS, PVOID, ULONG, PULONG);

struct NtServices {
    NtCreateFileCall createFile = nullptr;
    StatusToErrorCall statusToError = nullptr;
    QueryObjectCall queryObject = nullptr;
    NtServices() {
        if (const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
            createFile =
                reinterpret_cast<NtCreateFileCall>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtCreateFile")));
            statusToError = reinterpret_cast<StatusToErrorCall>(
                reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlNtStatusToDosError")));
            queryObject =
                reinterpret_cast<QueryObjectCall>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryObject")));
        }
    }
};

const NtServices& nt() {
    static const NtServices services;
    return services;
}

// The name of the file or folder behind a handle with every link resolved,
// in the \\?\ form, without a final separator. Wine names the object in
// that form already (\??\C:\...), and its usual service for it breaks past
// MAX_PATH (and corrupts its heap just past it); Windows names the object by
// its device (\Device\HarddiskVolume1\...) and its service does the rest.
bool finalPathOf(HANDLE file, std::wstring& path) {
    if (nt().queryObject) {
        std::vector<char> name(4096);
        NTSTATUS status = -1;
        for (int attempt = 0; attempt < 4; ++attempt) {
            ULONG needed = 0;
            status = nt().queryObject(file, static_cast<OBJECT_INFORMATION_CLASS>(1), name.data(),
                                      static_cast<ULONG>(name.size()), &needed);
            if (status >= 0 || needed <= name.size() || needed > (1u << 20)) break;
            name.resize(needed);
        }
        if (status >= 0) {
            const UNICODE_STRING& text = *reinterpret_cast<const UNICODE_STRING*>(name.data());
            path.assign(text.Buffer, text.Length / sizeof(wchar_t));
            if (path.compare(0, 4, L"\\??\\") == 0) {
                path[1] = L'\\';
                while (path.size() > 7 && path.back() == L'\\') path.pop_back();
                return true;
            }
        }
    }
    std::vector<wchar_t> buffer(512);
    for (;;) {
        const DWORD n = GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return false;
        if (n < buffer.size()) {
            path.assign(buffer.data(), n);
            while (path.size() > 7 && path.back() == L'\\') path.pop_back();
            return true;
        }
        buffer.resize(n + 1);
    }
}

// CreateFileW's requests in NtCreateFile's terms.
struct OpenRequest {
    DWORD access = 0;
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    DWORD disposition = OPEN_EXISTING;
    DWORD flags = 0;      // FILE_FLAG_*
    bool folder = false;  // create a folder (with CREATE_NEW)
};

// Opens one name beneath folder; SetLastError on failure.
HANDLE openOneName(HANDLE folder, const std::wstring& name, const OpenRequest& request) {
    if (!nt().createFile || !nt().statusToError) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return INVALID_HANDLE_VALUE;
    }
    UNICODE_STRING text;
    text.Buffer = const_cast<wchar_t*>(name.c_str());
    text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
    ULONG disposition = FILE_OPEN;
    if (request.disposition == CREATE_NEW)
        disposition = FILE_CREATE;
    else if (request.disposition == OPEN_ALWAYS)
        disposition = FILE_OPEN_IF;
    ULONG options = FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT;
    ACCESS_MASK access = request.access | SYNCHRONIZE | FILE_READ_ATTRIBUTES;
    if (request.folder)
        options |= FILE_DIRECTORY_FILE;
    else if (!(request.flags & FILE_FLAG_BACKUP_SEMANTICS))
        options |= FILE_NON_DIRECTORY_FILE;
    if (request.flags & FILE_FLAG_DELETE_ON_CLOSE) {
        options |= FILE_DELETE_ON_CLOSE;
        access |= DELETE;
    }
    if (request.flags & FILE_FLAG_WRITE_THROUGH) options |= FILE_WRITE_THROUGH;
    IO_STATUS_BLOCK status{};
    HANDLE file = INVALID_HANDLE_VALUE;
    const NTSTATUS result = nt().createFile(&file, access, &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL,
                                            request.share, disposition, options, nullptr, 0);
    if (result < 0) {
        SetLastError(nt().statusToError(result));
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

bool attributesOf(HANDLE file, DWORD& attributes) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) return false;
    attributes = info.dwFileAttributes;
    return true;
}

// ---- folders held open ------------------------------------------------------------

struct HeldRoot {
    FolderRoot* root = nullptr;
    std::wstring given;  // the root's path in the \\?\ form, no final separator
    std::wstring final;  // where its handle led when it was taken
};
// Innermost last. One list for the process: worker threads reach files
// beneath the root their command holds. Never destroyed, so a thread that
// ends late still finds it.
std::vector<HeldRoot>& heldRoots() {
    static std::vector<HeldRoot>* roots = new std::vector<HeldRoot>();
    return *roots;
}
SRWLOCK heldRootsLock = SRWLOCK_INIT;

// The innermost held root that path lies beneath (not the root itself), and
// the names from it to path; false when there is none.
bool rootOf(const std::wstring& path, HeldRoot& found, std::vector<std::wstring>& names) {
    AcquireSRWLockShared(&heldRootsLock);
    const std::vector<HeldRoot>& roots = heldRoots();
    for (auto held = roots.rbegin(); held != roots.rend(); ++held) {
        const std::wstring& root = held->given;
        if (path.size() <= root.size() + 1 || path[root.size()] != L'\\' ||
            !sameText(path.substr(0, root.size()), root))
            continue;
        names.clear();
        for (size_t at = root.size() + 1; at < path.size();) {
            size_t end = path.find(L'\\', at);
            if (end == std::wstring::npos) end = path.size();
            if (end > at) names.push_back(path.substr(at, end - at));
            at = end + 1;
        }
        if (names.empty()) continue;
        found = *held;
        ReleaseSRWLockShared(&heldRootsLock);
        return true;
    }
    ReleaseSRWLockShared(&heldRootsLock);
    return false;
}

// What an open reached.
struct Opened {
    Handle file;
    // The last name is a link: a reparse point (opened itself), or a link
    // the system followed all the same (Wine shows a Unix symbolic link as a
    // plain file and opens what it points to).
    bool linked = false;
    std::wstring path;  // the \\?\ path asked for
};

// The folder that holds the last of names, reached from the root's handle
// one name at a time, none of them a link. Sets error and gives an invalid
// handle on failure.
Handle parentBeneath(const HeldRoot& held, const std::vector<std::wstring>& names, std::string* error) {
    Handle folder(reinterpret_cast<HANDLE>(held.root->folder), false);
    std::wstring reached = held.final;
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        const std::wstring& name = names[i];
        reached += L"\\" + name;
        if (name == L"." || name == L"..") {
            failWith(error, "\"..\" leads out of " + held.root->path);
            return Handle();
        }
        OpenRequest request;
        request.access = FILE_TRAVERSE | FILE_LIST_DIRECTORY;
        request.flags = FILE_FLAG_BACKUP_SEMANTICS;
        Handle next(openOneName(folder.handle, name, request), true);
        if (!next.valid()) {
            failWithLastError(error);
            return Handle();
        }
        DWORD attributes = 0;
        if (!attributesOf(next.handle, attributes)) {
            failWithLastError(error);
            return Handle();
        }
        std::wstring final;
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !finalPathOf(next.handle, final) ||
            !sameText(final, reached)) {
            failWith(error, shownPath(reached) +
                                " is a link (a symbolic link or a junction): carkit does not follow "
                                "links inside the game folder; replace it with a real folder");
            return Handle();
        }
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            failWith(error, shownPath(reached) + " is not a folder");
            return Handle();
        }
        folder = std::move(next);
    }
    return folder;
}

// Opens path as CreateFileW would, but: refused forms are refused; beneath a
// held root the file is reached from the root's handle without following a
// link, and what the handle reached is checked to be the very name asked
// for. Outside roots the last name's link is followed only without
// FILE_FLAG_OPEN_REPARSE_POINT.
bool openPath(const std::string& utf8, const OpenRequest& request, Opened& opened, std::string* error) {
    if (!systemPath(utf8, opened.path, error)) return false;
    std::vector<std::wstring> names;
    HeldRoot root;
    if (rootOf(opened.path, root, names)) {
        const HeldRoot* held = &root;
        Handle folder = parentBeneath(*held, names, error);
        if (!folder.valid()) return false;
        opened.file = Handle(openOneName(folder.handle, names.back(), request), true);
        if (!opened.file.valid()) return failWithLastError(error);
        DWORD attributes = 0;
        if (!attributesOf(opened.file.handle, attributes)) return failWithLastError(error);
        std::wstring final;
        std::wstring expected = held->final;
        for (const std::wstring& name : names) expected += L"\\" + name;
        opened.linked = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !finalPathOf(opened.file.handle, final) ||
                        !sameText(final, expected);
        return true;
    }
    DWORD flags = request.flags;
    if (request.folder) {
        if (!CreateDirectoryW(opened.path.c_str(), nullptr)) return failWithLastError(error);
        flags |= FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
    }
    const DWORD disposition = request.folder ? OPEN_EXISTING : request.disposition;
    opened.file = Handle(CreateFileW(opened.path.c_str(), request.access, request.share, nullptr, disposition,
                                     FILE_ATTRIBUTE_NORMAL | flags, nullptr),
                         true);
    if (!opened.file.valid()) return failWithLastError(error);
    if (flags & FILE_FLAG_OPEN_REPARSE_POINT) {
        DWORD attributes = 0;
        std::wstring final;
        if (!attributesOf(opened.file.handle, attributes)) return failWithLastError(error);
        // A folder on the way may be a link the user chose (the game folder
        // reached through one); only the last name must be what it says.
        opened.linked = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
                        (GetFileType(opened.file.handle) == FILE_TYPE_DISK && finalPathOf(opened.file.handle, final) &&
                         lastName(opened.path).size() && !sameText(lastName(final), lastName(opened.path)));
    }
    return true;
}

// Opens the name itself for examining, nothing of its content asked for, so
// a device is not started and a file held by another program still answers.
bool openName(const std::string& path, DWORD access, Opened& opened, std::string* error) {
    OpenRequest request;
    request.access = access;
    request.flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
    return openPath(path, request, opened, error);
}

bool missingName(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME;
}

NativeFile openRegular(const std::string& path, DWORD access, DWORD share, std::string* error) {
    OpenRequest request;
    request.access = access;
    request.share = share;
    Opened opened;
    if (!openPath(path, request, opened, error)) return kNoFile;
    // Devices, consoles and pipes answer to file names too.
    BY_HANDLE_FILE_INFORMATION info{};
    const char* refusal = nullptr;
    if (GetFileType(opened.file.handle) != FILE_TYPE_DISK)
        refusal = "not a regular file (a device, pipe or socket)";
    else if (!GetFileInformationByHandle(opened.file.handle, &info) ||
             (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        refusal = "is a folder";
    else if (opened.linked)
        refusal = "is a link (a symbolic link or a junction): carkit does not follow links inside the game folder";
    if (refusal) {
        failWith(error, refusal);
        return kNoFile;
    }
    return nativeOf(opened.file.release());
}

// ReadFile and WriteFile move at most a DWORD's worth at a time.
DWORD pieceOf(size_t remaining) { return remaining > 0x40000000u ? 0x40000000u : static_cast<DWORD>(remaining); }

OVERLAPPED at(uint64_t offset) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return position;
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
                    : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)   ? FileKind::folder
                    : (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)      ? FileKind::other
                                                                           : FileKind::regularFile;
    identity.links = info.nNumberOfLinks;
    identity.device = info.dwVolumeSerialNumber;
    identity.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return true;
}

// The identity of an opened name; a link followed all the same counts as a link.
bool identityOfOpened(const Opened& opened, FileIdentity& identity, std::string* error) {
    if (!identityOfHandle(opened.file.handle, identity, error)) return false;
    if (opened.linked) {
        identity = FileIdentity();
        identity.kind = FileKind::link;
        identity.links = 1;
    }
    return true;
}

// Something the directory lists under this name that cannot be opened: on
// Wine a Unix link to nothing.
bool listedName(const std::wstring& path) {
    if (path.find_first_of(L"*?", path.find_last_of(L'\\') + 1) != std::wstring::npos) return false;
    WIN32_FIND_DATAW found{};
    FindHandle search(FindFirstFileW(path.c_str(), &found));
    return search.handle != INVALID_HANDLE_VALUE;
}

// Marks the opened file for deletion when its handle closes: the check and
// the act are on one handle.
bool disposeOf(HANDLE file, std::string* error) {
    FILE_DISPOSITION_INFO dispose{};
    dispose.DeleteFile = TRUE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose) != 0 ||
           failWithLastError(error);
}

// Opens a name to remove or rename it: DELETE access, the name itself (a
// link is not followed). A link, or a folder where folderWanted is false,
// is refused.
bool openForRemoval(const std::string& path, bool folderWanted, Opened& opened, std::string* error) {
    OpenRequest request;
    request.access = DELETE;
    request.flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
    if (!openPath(path, request, opened, error)) return false;
    DWORD attributes = 0;
    if (!attributesOf(opened.file.handle, attributes)) return failWithLastError(error);
    // A reparse point opened itself is removed as the link it is, but a link
    // the system followed would take the file it points to.
    if (opened.linked && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return failWith(error, "is a link whose target carkit will not touch");
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (folder != folderWanted) return failWith(error, folder ? "is a folder" : "is not a folder");
    return true;
}

}  // namespace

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

bool fileExists(const std::string& path) {
    const NativeFile file =
        openRegular(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr);
    if (file == kNoFile) return false;
    CloseHandle(handleOf(file));
    return true;
}

namespace {

// The attributes of path, links on the way followed outside roots (the
// contract of isRegularFile and isDirectory); INVALID_FILE_ATTRIBUTES when
// it cannot be examined or is a link beneath a root.
DWORD attributesOfPath(const std::string& path) {
    OpenRequest request;
    request.access = FILE_READ_ATTRIBUTES;
    request.flags = FILE_FLAG_BACKUP_SEMANTICS;
    Opened opened;
    if (!openPath(path, request, opened, nullptr)) return INVALID_FILE_ATTRIBUTES;
    if (GetFileType(opened.file.handle) != FILE_TYPE_DISK) return FILE_ATTRIBUTE_DEVICE;
    DWORD attributes = 0;
    if (!attributesOf(opened.file.handle, attributes) || opened.linked) return INVALID_FILE_ATTRIBUTES;
    return attributes;
}

}  // namespace

bool isRegularFile(const std::string& path) {
    const DWORD attributes = attributesOfPath(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_DEVICE);
}

bool pathExists(const std::string& path) {
    std::wstring wide;
    if (!systemPath(path, wide, nullptr)) return false;
    WIN32_FIND_DATAW found{};
    FindHandle search(FindFirstFileW(withoutFinalSeparators(wide).c_str(), &found));
    return search.handle != INVALID_HANDLE_VALUE || attributesOfPath(path) != INVALID_FILE_ATTRIBUTES;
}

bool isDirectory(const std::string& path) {
    const DWORD attributes = attributesOfPath(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_DEVICE);
}

bool moveFileReplace(const std::string& source, const std::string& target) {
    // Files only, as on POSIX: a rename would also carry a whole folder.
    if (isDirectory(source) || isDirectory(target)) return false;
    return renameFile(source, target, true, nullptr);
}

bool deleteFileIfExists(const std::string& path) {
    if (ioStepFails(IoStep::remove)) return false;
    Opened opened;
    return openForRemoval(path, false, opened, nullptr) && disposeOf(opened.file.handle, nullptr);
}

uint64_t fileSize(const std::string& path) {
    OpenRequest request;
    request.access = FILE_READ_ATTRIBUTES;
    request.flags = FILE_FLAG_BACKUP_SEMANTICS;
    Opened opened;
    if (!openPath(path, request, opened, nullptr) || opened.linked) return 0;
    FileIdentity identity;
    if (!identityOfHandle(opened.file.handle, identity, nullptr) || identity.kind != FileKind::regularFile) return 0;
    return identity.size;
}

bool listDirectory(const std::string& folder, const std::string& pattern, std::vector<DirEntry>& entries) {
    entries.clear();
    std::wstring wide;
    if (!systemPath(folder.empty() ? std::string(".") : folder, wide, nullptr)) return false;
    // Beneath a root the folder itself must be reached without a link.
    std::vector<std::wstring> names;
    HeldRoot root;
    if (rootOf(wide, root, names)) {
        Opened opened;
        if (!openName(folder, FILE_LIST_DIRECTORY, opened, nullptr) || opened.linked) return false;
    }
    wide = withoutFinalSeparators(wide);
    if (wide.empty() || wide.back() != L'\\') wide += L'\\';
    WIN32_FIND_DATAW found{};
    FindHandle search(FindFirstFileW((wide + widen(pattern)).c_str(), &found));
    if (search.handle == INVALID_HANDLE_VALUE) return false;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        DirEntry entry;
        entry.name = narrow(name);
        entry.isDirectory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entry.isHidden = (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
        entries.push_back(entry);
    } while (FindNextFileW(search.handle, &found));
    return !entries.empty();
}

// ---- file handles ----------------------------------------------------------------

static NativeFile openForReading(const std::string& path, std::string* error) {
    if (ioStepFails(IoStep::open)) {
        failWith(error, kInjected);
        return kNoFile;
    }
    return openRegular(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, error);
}

static NativeFile openForUpdate(const std::string& path, std::string* error) {
    if (ioStepFails(IoStep::open)) {
        failWith(error, kInjected);
        return kNoFile;
    }
    return openRegular(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, error);
}

static NativeFile openForAppending(const std::string& path, std::string* error) {
    if (ioStepFails(IoStep::open)) {
        failWith(error, kInjected);
        return kNoFile;
    }
    OpenRequest request;
    request.access = FILE_APPEND_DATA;
    request.share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    request.disposition = OPEN_ALWAYS;
    request.flags = FILE_FLAG_OPEN_REPARSE_POINT;
    Opened opened;
    if (!openPath(path, request, opened, error)) return kNoFile;
    if (GetFileType(opened.file.handle) != FILE_TYPE_DISK) {
        failWith(error, "not a regular file (a device, pipe or socket)");
        return kNoFile;
    }
    if (opened.linked) {
        failWith(error, "is a link (a symbolic link or a junction)");
        return kNoFile;
    }
    return nativeOf(opened.file.release());
}

static NativeFile createExclusive(const std::string& path, std::string* error) {
    if (ioStepFails(IoStep::create)) {
        failWith(error, kInjected);
        return kNoFile;
    }
    // CREATE_NEW fails on any existing name, a link included.
    OpenRequest request;
    request.access = GENERIC_WRITE;
    request.share = FILE_SHARE_READ;
    request.disposition = CREATE_NEW;
    Opened opened;
    if (!openPath(path, request, opened, error)) return kNoFile;
    if (opened.linked) {
        // Made beneath a folder that moved meanwhile: not where it was asked for.
        disposeOf(opened.file.handle, nullptr);
        failWith(error, "the folder it was made in was moved or replaced meanwhile");
        return kNoFile;
    }
    return nativeOf(opened.file.release());
}

static bool readFile(NativeFile file, void* buffer, size_t count, size_t& got, std::string* error) {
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

static bool readFileAt(NativeFile file, uint64_t offset, void* buffer, size_t count, std::string* error) {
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

static bool writeFile(NativeFile file, const void* bytes, size_t count, std::string* error) {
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

static bool writeFileAt(NativeFile file, uint64_t offset, const void* bytes, size_t count, std::string* error) {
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

static bool flushFile(NativeFile file, std::string* error) {
    if (ioStepFails(IoStep::flush)) return failWith(error, kInjected);
    return FlushFileBuffers(handleOf(file)) != 0 || failWithLastError(error);
}

// Windows has no request to begin writing a range early; its lazy writer
// starts on its own.
void startWritingOut(NativeFile, uint64_t, uint64_t) {}

static bool openFileSize(NativeFile file, uint64_t& size, std::string* error) {
    LARGE_INTEGER value{};
    if (!GetFileSizeEx(handleOf(file), &value)) return failWithLastError(error);
    size = static_cast<uint64_t>(value.QuadPart);
    return true;
}

static bool closeFile(NativeFile file, std::string* error) {
    if (file == kNoFile) return true;
    return CloseHandle(handleOf(file)) != 0 || failWithLastError(error);
}

namespace {

// Renames the opened file to name: beneath folder when it is valid, else a
// whole path in the \\?\ form, which the service takes in the NT form.
bool renameThrough(HANDLE file, HANDLE folder, std::wstring name, bool replace) {
    if (folder == INVALID_HANDLE_VALUE && name.compare(0, 4, L"\\\\?\\") == 0) name[1] = L'?';
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
    FILE_RENAME_INFO* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    // Never replaces unless asked: the caller compared the target just before.
    rename->ReplaceIfExists = replace ? TRUE : FALSE;
    rename->RootDirectory = folder == INVALID_HANDLE_VALUE ? nullptr : folder;
    rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, name.data(), name.size() * sizeof(wchar_t));
    return SetFileInformationByHandle(file, FileRenameInfo, rename, static_cast<DWORD>(buffer.size())) != 0;
}

}  // namespace

static bool renameFile(const std::string& from, const std::string& to, bool replace, std::string* error) {
    if (ioStepFails(IoStep::rename)) return failWith(error, kInjected);
    // The source is opened and checked, then renamed through that handle:
    // a link swapped in meanwhile is not what moves.
    Opened source;
    if (!openForRemoval(from, false, source, error)) return false;
    std::wstring target;
    if (!systemPath(to, target, error)) return false;
    // Beneath a root the new name is given relative to its folder's handle,
    // reached without links; elsewhere as the full path.
    Handle folder;
    std::wstring name = target;
    std::vector<std::wstring> names;
    HeldRoot root;
    if (rootOf(target, root, names)) {
        folder = parentBeneath(root, names, error);
        if (!folder.valid()) return false;
        name = names.back();
    }
    if (!renameThrough(source.file.handle, folder.handle, name, replace)) {
        // Wine takes the new name only as a whole path: the one of the
        // checked folder's handle.
        std::wstring whole;
        if (GetLastError() != ERROR_INVALID_PARAMETER || !folder.valid() || !finalPathOf(folder.handle, whole))
            return failWithLastError(error);
        if (!renameThrough(source.file.handle, INVALID_HANDLE_VALUE, whole + L"\\" + name, replace))
            return failWithLastError(error);
    }
    return true;
}

static bool createFolder(const std::string& path, std::string* error) {
    if (ioStepFails(IoStep::create)) return failWith(error, kInjected);
    OpenRequest request;
    request.access = FILE_LIST_DIRECTORY;
    request.disposition = CREATE_NEW;
    request.folder = true;
    Opened opened;
    if (!openPath(path, request, opened, error)) return false;
    if (opened.linked) return failWith(error, "the folder it was made in was moved or replaced meanwhile");
    return true;
}

bool removeEmptyFolder(const std::string& path) {
    Opened opened;
    return openForRemoval(path, true, opened, nullptr) && disposeOf(opened.file.handle, nullptr);
}

bool nameTaken(const std::string& path) {
    Opened opened;
    if (openName(path, 0, opened, nullptr)) return true;
    return !opened.path.empty() && listedName(withoutFinalSeparators(opened.path));
}

void discardTemporaryFile(const std::string& path) {
    Opened opened;
    OpenRequest request;
    request.access = DELETE | FILE_WRITE_ATTRIBUTES;
    request.flags = FILE_FLAG_OPEN_REPARSE_POINT;
    if (!openPath(path, request, opened, nullptr) || opened.linked) return;
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(opened.file.handle, FileBasicInfo, &basic, sizeof basic);
    disposeOf(opened.file.handle, nullptr);
}

void flushFolder(const std::string&) {}

NameKind nameKind(const std::string& path) {
    FileIdentity identity;
    if (!identityOfPath(path, identity, nullptr)) return NameKind::other;
    switch (identity.kind) {
        case FileKind::none:
            return NameKind::none;
        case FileKind::regularFile:
            return NameKind::regularFile;
        case FileKind::folder:
            return NameKind::folder;
        case FileKind::link:
            return NameKind::link;
        case FileKind::other:
            break;
    }
    return NameKind::other;
}

static bool identityOfPath(const std::string& path, FileIdentity& identity, std::string* error) {
    identity = FileIdentity();
    Opened opened;
    std::string reason;
    if (!openName(path, FILE_READ_ATTRIBUTES, opened, &reason)) {
        const DWORD code = GetLastError();
        // A device's name answers in every folder, but not to every kind of open.
        std::wstring name = widen(path);
        name = name.substr(name.find_last_of(L"\\/") == std::wstring::npos ? 0 : name.find_last_of(L"\\/") + 1);
        if (reservedDeviceName(name)) {
            identity.kind = FileKind::other;
            identity.links = 1;
            return true;
        }
        if (missingName(code) && !opened.path.empty()) {
            // Listed but not to be opened: a link to nothing.
            if (listedName(withoutFinalSeparators(opened.path))) {
                identity.kind = FileKind::link;
                identity.links = 1;
            }
            return true;
        }
        return failWith(error, reason);
    }
    return identityOfOpened(opened, identity, error);
}

static NativeFile openWithoutLinks(const std::string& path, std::string* error) {
    Opened opened;
    if (!openName(path, GENERIC_READ, opened, error)) return kNoFile;
    FileIdentity identity;
    if (opened.linked || (identityOfHandle(opened.file.handle, identity, nullptr) && identity.kind == FileKind::link)) {
        failWith(error, "is a symbolic link");
        return kNoFile;
    }
    return nativeOf(opened.file.release());
}

static bool identityOfFile(NativeFile file, FileIdentity& identity, std::string* error) {
    return identityOfHandle(handleOf(file), identity, error);
}

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.kind != FileKind::none && b.kind != FileKind::none && a.device == b.device && a.index == b.index;
}

namespace {

// The path with every reparse point resolved, as the system names it.
bool resolvedPath(const std::wstring& path, std::wstring& resolved) {
    const HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool found = finalPathOf(file, resolved);
    CloseHandle(file);
    return found;
}

}  // namespace

static bool pathInsideFolder(const std::string& path, const std::string& folder, std::string* error) {
    std::wstring root, reached, existing;
    if (!systemPath(folder.empty() ? std::string(".") : folder, root, error)) return false;
    if (!resolvedPath(withoutFinalSeparators(root), root)) return failWithLastError(error);
    if (!systemPath(path, existing, error)) return false;
    existing = withoutFinalSeparators(existing);
    std::wstring missing;
    while (!existing.empty() && GetFileAttributesW(existing.c_str()) == INVALID_FILE_ATTRIBUTES &&
           !listedName(existing)) {
        const size_t cut = existing.find_last_of(L'\\');
        if (cut == std::wstring::npos || cut < 7) return failWith(error, "no part of " + path + " exists");
        missing = existing.substr(cut + 1) + (missing.empty() ? L"" : L"\\" + missing);
        existing = existing.substr(0, cut);
    }
    if (!resolvedPath(existing, reached)) return failWith(error, shownPath(existing) + " is a link to nothing");
    if (sameText(reached, root) || (reached.size() > root.size() && reached[root.size()] == L'\\' &&
                                    sameText(reached.substr(0, root.size()), root)))
        return true;
    return failWith(error, "leads out of " + folder + " (to " + shownPath(reached) + ")");
}

static LockAttempt tryLockFile(const std::string& path, FileLock& lock, std::string& left, std::string* error) {
    left.clear();
    // A new lock file is ours: shared with readers only, so a second
    // holder's open fails with a sharing violation, and deleted when the
    // handle closes, a killed holder's included.
    OpenRequest create;
    create.access = GENERIC_READ | GENERIC_WRITE;
    create.share = FILE_SHARE_READ;
    create.disposition = CREATE_NEW;
    create.flags = FILE_FLAG_DELETE_ON_CLOSE;
    Opened made;
    std::string reason;
    if (openPath(path, create, made, &reason)) {
        lock.file = nativeOf(made.file.release());
        lock.path = path;
        return LockAttempt::taken;
    }
    DWORD code = GetLastError();
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) return LockAttempt::busy;
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS && code != ERROR_ACCESS_DENIED) {
        failWith(error, reason);
        return LockAttempt::failed;
    }
    // Someone else's file: opened on the name itself (a link is not
    // followed) and checked before a byte of it is read or changed.
    OpenRequest existing;
    existing.access = GENERIC_READ | GENERIC_WRITE | DELETE;
    existing.share = FILE_SHARE_READ;
    existing.flags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
    Opened opened;
    if (!openPath(path, existing, opened, &reason)) {
        code = GetLastError();
        FileIdentity named;
        identityOfPath(path, named, nullptr);
        if ((code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED) &&
            named.kind == FileKind::regularFile)
            return LockAttempt::busy;
        if (named.kind == FileKind::link || named.kind == FileKind::folder || named.kind == FileKind::other) {
            failWith(error, "is not a lock file carkit made (a link, a folder or a device)");
            return LockAttempt::refused;
        }
        failWith(error, reason);
        return LockAttempt::failed;
    }
    FileIdentity held;
    const char* refusal = nullptr;
    if (!identityOfOpened(opened, held, error)) return LockAttempt::failed;
    if (held.kind == FileKind::link)
        refusal = "is a symbolic link, not a lock file carkit made";
    else if (held.kind == FileKind::folder)
        refusal = "is a folder, not a lock file carkit made";
    else if (held.kind != FileKind::regularFile)
        refusal = "is a device, not a lock file carkit made";
    else if (held.links != 1)
        refusal = "is a file with more than one name (a hard link), not a lock file carkit made";
    if (refusal) {
        failWith(error, refusal);
        return LockAttempt::refused;
    }
    char text[512];
    DWORD n = 0;
    if (ReadFile(opened.file.handle, text, sizeof text, &n, nullptr) && n > 0) left.assign(text, n);
    // Checked and held: it goes when the holder lets go, like a new one
    // (a killed holder leaves it for the next run to take over).
    lock.file = nativeOf(opened.file.release());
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

// ---- folders held open ------------------------------------------------------------

FolderRoot::~FolderRoot() { releaseFolderRoot(*this); }

std::string pathNameProblem(const std::string& path) {
    std::wstring converted;
    std::string error;
    // Only the refusals of names; a failure to resolve the path is not one.
    if (systemPath(path, converted, &error) || error.compare(0, 10, "the name \"") != 0) return std::string();
    return error;
}

static bool holdFolderRoot(const std::string& folder, FolderRoot& root, std::string* error) {
    HeldRoot held;
    if (!systemPath(folder, held.given, error)) return false;
    held.given = withoutFinalSeparators(held.given);
    // Links on the way are followed: this is the folder the user named. No
    // delete sharing, so the folder cannot be renamed or removed while held;
    // the files inside it stay free to change.
    Handle file(
        CreateFileW(held.given.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr),
        true);
    if (!file.valid()) return failWithLastError(error);
    DWORD attributes = 0;
    if (GetFileType(file.handle) != FILE_TYPE_DISK || !attributesOf(file.handle, attributes) ||
        !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return failWith(error, "not a folder");
    if (!finalPathOf(file.handle, held.final)) return failWithLastError(error);
    releaseFolderRoot(root);
    root.folder = nativeOf(file.release());
    root.path = folder;
    if (root.path.empty() || (root.path.back() != '\\' && root.path.back() != '/')) root.path += '\\';
    held.root = &root;
    AcquireSRWLockExclusive(&heldRootsLock);
    root.outer = heldRoots().empty() ? nullptr : heldRoots().back().root;
    heldRoots().push_back(held);
    ReleaseSRWLockExclusive(&heldRootsLock);
    return true;
}

void releaseFolderRoot(FolderRoot& root) {
    AcquireSRWLockExclusive(&heldRootsLock);
    std::vector<HeldRoot>& roots = heldRoots();
    for (auto held = roots.begin(); held != roots.end(); ++held)
        if (held->root == &root) {
            roots.erase(held);
            break;
        }
    ReleaseSRWLockExclusive(&heldRootsLock);
    if (root.folder != kNoFile) CloseHandle(handleOf(root.folder));
    root.folder = kNoFile;
    root.path.clear();
    root.outer = nullptr;
}

namespace {

const char* const kNotThisUser =
    "this user may not change files there: move the game out of Program Files (or another protected folder), or "
    "run the program as administrator";

// Why the folder cannot take new files now, asked without making one: the
// folder opened for adding files (the access check a new file would meet)
// and its drive asked whether it is read-only.
bool folderTakesChanges(const std::string& folder, std::string* error) {
    OpenRequest request;
    request.access = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD;
    request.flags = FILE_FLAG_BACKUP_SEMANTICS;
    Opened opened;
    if (!openPath(folder, request, opened, error)) {
        if (GetLastError() == ERROR_ACCESS_DENIED) return failWith(error, kNotThisUser);
        return false;
    }
    DWORD attributes = 0;
    if (!attributesOf(opened.file.handle, attributes) || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return failWith(error, "is not a folder");
    if (opened.linked) return failWith(error, "is a link (a symbolic link or a junction)");
    DWORD volumeFlags = 0;
    if (GetVolumeInformationByHandleW(opened.file.handle, nullptr, 0, nullptr, nullptr, &volumeFlags, nullptr, 0) &&
        (volumeFlags & FILE_READ_ONLY_VOLUME))
        return failWith(error, "it is on a drive that cannot be written to");
    return true;
}

std::string containingFolder(const std::string& path) {
    std::string folder = path;
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    const size_t cut = folder.find_last_of("\\/");
    return cut == std::string::npos ? std::string(".") : folder.substr(0, cut + 1);
}

}  // namespace

static bool canReplaceFile(const std::string& path, std::string* error) {
    Opened name;
    std::string reason;
    if (!openName(path, FILE_READ_ATTRIBUTES, name, &reason)) {
        if (!missingName(GetLastError())) return failWith(error, reason);
        return folderTakesChanges(containingFolder(path), error);
    }
    DWORD attributes = 0;
    if (!attributesOf(name.file.handle, attributes)) return failWithLastError(error);
    if (GetFileType(name.file.handle) != FILE_TYPE_DISK) return failWith(error, "it is a device, not a file");
    if (name.linked) return failWith(error, "it is a link (a symbolic link or a junction)");
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return failWith(error, "it is a folder");
    if (attributes & FILE_ATTRIBUTE_READONLY)
        return failWith(error, "it is read-only: clear the read-only attribute (Properties in Explorer)");
    name.file.reset();
    // Opened for what replacing and removing need, sharing everything: only
    // another program that holds it without sharing makes this fail. Nothing
    // is written, so not even its times change.
    OpenRequest request;
    request.access = DELETE | FILE_WRITE_DATA;
    request.flags = FILE_FLAG_OPEN_REPARSE_POINT;
    Opened opened;
    if (!openPath(path, request, opened, &reason)) {
        const DWORD code = GetLastError();
        if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION)
            return failWith(error, "it is open in another program (the game?)");
        if (code == ERROR_ACCESS_DENIED) return failWith(error, kNotThisUser);
        return failWith(error, reason);
    }
    opened.file.reset();
    return folderTakesChanges(containingFolder(path), error);
}

static bool folderTakesFiles(const std::string& folder, std::string* error) {
    return folderTakesChanges(folder, error);
}

// ---- the platform layer's results ----------------------------------------------

namespace {

// A missing name is notFound whatever the caller would call its failure.
Problem reasonProblem(ProblemCode code, const std::string& reason, const std::string& path = "") {
    return fileProblem(missingName(tLastSystemError) ? ProblemCode::notFound : code, reason, path);
}

Result<NativeFile> opened(NativeFile file, ProblemCode code, const std::string& reason, const std::string& path) {
    if (file == kNoFile) return reasonProblem(code, reason, path);
    return file;
}

Status done(bool ok, ProblemCode code, const std::string& reason, const std::string& path = "") {
    if (ok) return Status();
    return reasonProblem(code, reason, path);
}

}  // namespace

Result<NativeFile> openForReading(const std::string& path) {
    std::string reason;
    return opened(openForReading(path, &reason), ProblemCode::cannotOpen, reason, path);
}

Result<NativeFile> openForUpdate(const std::string& path) {
    std::string reason;
    return opened(openForUpdate(path, &reason), ProblemCode::cannotOpen, reason, path);
}

Result<NativeFile> createExclusive(const std::string& path) {
    std::string reason;
    return opened(createExclusive(path, &reason), ProblemCode::cannotWrite, reason, path);
}

Result<NativeFile> openForAppending(const std::string& path) {
    std::string reason;
    return opened(openForAppending(path, &reason), ProblemCode::cannotOpen, reason, path);
}

Result<NativeFile> openWithoutLinks(const std::string& path) {
    std::string reason;
    return opened(openWithoutLinks(path, &reason), ProblemCode::cannotOpen, reason, path);
}

Result<size_t> readFile(NativeFile file, void* buffer, size_t count) {
    std::string reason;
    size_t got = 0;
    if (!readFile(file, buffer, count, got, &reason)) return reasonProblem(ProblemCode::cannotRead, reason);
    return got;
}

Status readFileAt(NativeFile file, uint64_t offset, void* buffer, size_t count) {
    std::string reason;
    return done(readFileAt(file, offset, buffer, count, &reason), ProblemCode::cannotRead, reason);
}

Status writeFile(NativeFile file, const void* bytes, size_t count) {
    std::string reason;
    return done(writeFile(file, bytes, count, &reason), ProblemCode::cannotWrite, reason);
}

Status writeFileAt(NativeFile file, uint64_t offset, const void* bytes, size_t count) {
    std::string reason;
    return done(writeFileAt(file, offset, bytes, count, &reason), ProblemCode::cannotWrite, reason);
}

Status flushFile(NativeFile file) {
    std::string reason;
    return done(flushFile(file, &reason), ProblemCode::cannotWrite, reason);
}

Result<uint64_t> openFileSize(NativeFile file) {
    std::string reason;
    uint64_t size = 0;
    if (!openFileSize(file, size, &reason)) return reasonProblem(ProblemCode::cannotRead, reason);
    return size;
}

Status closeFile(NativeFile file) {
    std::string reason;
    return done(closeFile(file, &reason), ProblemCode::cannotWrite, reason);
}

Status renameFile(const std::string& from, const std::string& to, bool replace) {
    std::string reason;
    return done(renameFile(from, to, replace, &reason), ProblemCode::cannotWrite, reason, to);
}

Status createFolder(const std::string& path) {
    std::string reason;
    return done(createFolder(path, &reason), ProblemCode::cannotWrite, reason, path);
}

Result<FileIdentity> identityOfPath(const std::string& path) {
    std::string reason;
    FileIdentity identity;
    if (!identityOfPath(path, identity, &reason)) return reasonProblem(ProblemCode::cannotRead, reason, path);
    return identity;
}

Result<FileIdentity> identityOfFile(NativeFile file) {
    std::string reason;
    FileIdentity identity;
    if (!identityOfFile(file, identity, &reason)) return reasonProblem(ProblemCode::cannotRead, reason);
    return identity;
}

Status pathInsideFolder(const std::string& path, const std::string& folder) {
    std::string reason;
    if (pathInsideFolder(path, folder, &reason)) return Status();
    return fileProblem(ProblemCode::refused, reason, path);
}

Status holdFolderRoot(const std::string& folder, FolderRoot& root) {
    std::string reason;
    return done(holdFolderRoot(folder, root, &reason), ProblemCode::cannotOpen, reason, folder);
}

Status canReplaceFile(const std::string& path) {
    std::string reason;
    if (canReplaceFile(path, &reason)) return Status();
    return fileProblem(ProblemCode::refused, reason, path);
}

Status folderTakesFiles(const std::string& folder) {
    std::string reason;
    if (folderTakesFiles(folder, &reason)) return Status();
    return fileProblem(ProblemCode::refused, reason, folder);
}

Result<std::string> tryLockFile(const std::string& path, FileLock& lock) {
    std::string reason, left;
    switch (tryLockFile(path, lock, left, &reason)) {
        case LockAttempt::taken:
            return left;
        case LockAttempt::busy:
            return fileProblem(ProblemCode::busy, "held by another process", path);
        case LockAttempt::refused:
            return fileProblem(ProblemCode::notAFile, reason, path);
        case LockAttempt::failed:
            break;
    }
    return fileProblem(ProblemCode::cannotOpen, reason, path);
}
