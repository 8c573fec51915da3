// Windows: paths as the wide ("W") services take them, in the \\?\ form
// that lifts the 260-character limit and turns off the system's rewriting
// of names (the rewrites that would name another file, a final dot or
// space, are refused here instead); the one open every file call goes
// through, which beneath a held root reaches each file from the root's
// handle one name at a time, never through a link.
#include <winternl.h>

#include <cwchar>

#include "paths_win32.h"
#include "win_text.h"

Problem systemProblem(ProblemCode code, const std::string& path) {
    const DWORD error = GetLastError();
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = buffer ? narrow(buffer, length) : std::string();
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == '.' || text.back() == ' '))
        text.pop_back();
    if (text.empty()) text = "system error " + std::to_string(error);
    switch (error) {
        // A file on the way ("The directory name is invalid") is as missing
        // as on POSIX, where it is "Not a directory".
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_DIRECTORY:
            code = ProblemCode::notFound;
            break;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            code = ProblemCode::busy;
            break;
        default:
            break;
    }
    SetLastError(error);
    return fileProblem(code, text, path);
}

Problem ownRefusal(ProblemCode code, const std::string& reason, const std::string& path) {
    SetLastError(ERROR_SUCCESS);
    return fileProblem(code, reason, path);
}

// ---- path forms --------------------------------------------------------------------

bool sameText(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && (a.empty() || CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                                                      static_cast<int>(b.size()), TRUE) == CSTR_EQUAL);
}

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

namespace {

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

// Why the system would take one name of a path for another, or "".
std::string rewrittenName(const std::wstring& name) {
    const wchar_t last = name.back();
    if (last == L'.' || last == L' ')
        return "the name \"" + narrow(name) + "\" ends in " + (last == L'.' ? "a dot" : "a space") +
               ", which Windows drops, so it would name another file or folder: rename it";
    if (name.find(L':') != std::wstring::npos)
        return "the name \"" + narrow(name) +
               "\" holds a colon, which Windows reads as a hidden stream of a file: rename it";
    return std::string();
}

}  // namespace

// The form turns off the system's rewriting, so the names it would have
// rewritten into another name are refused here with the reason. A reserved
// device name ("NUL", "COM1") stays in the old form, where the system opens
// the device, which every caller then refuses as a device; further up a
// path it is a folder's name like any other. Paths already in a \\?\ or
// \\.\ form are taken as they are.
Result<std::wstring> systemPath(const std::string& utf8) {
    if (utf8.empty()) return ownRefusal(ProblemCode::notFound, "no file name");
    std::wstring path = widen(utf8);
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    if (path.compare(0, 4, L"\\\\?\\") == 0 || path.compare(0, 4, L"\\\\.\\") == 0 ||
        path.compare(0, 4, L"\\??\\") == 0)
        return path;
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
        const std::string refusal = rewrittenName(name);
        if (!refusal.empty()) return ownRefusal(ProblemCode::refused, refusal, utf8);
    }
    if (device) return path;
    std::wstring full;
    if (!fullPathOf(path, full)) return systemProblem(ProblemCode::cannotOpen, utf8);
    if (full.size() > 2 && full[0] == L'\\' && full[1] == L'\\') return L"\\\\?\\UNC\\" + full.substr(2);
    if (full.size() >= 2 && full[1] == L':') return L"\\\\?\\" + full;
    return full;
}

std::wstring lastName(const std::wstring& path) {
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring withoutFinalSeparators(std::wstring path) {
    while (path.size() > 7 && path.back() == L'\\') path.pop_back();
    return path;
}

std::string shownPath(const std::wstring& path) {
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) return "\\\\" + narrow(path.substr(8));
    if (path.compare(0, 4, L"\\\\?\\") == 0) return narrow(path.substr(4));
    return narrow(path);
}

// Only the refusals of names; a failure to resolve the path is not one.
std::string pathNameProblem(const std::string& path) {
    const Result<std::wstring> converted = systemPath(path);
    return converted.problem.code == ProblemCode::refused ? converted.problem.text : std::string();
}

// ---- NT opens relative to a folder handle ----------------------------------------
// NtCreateFile opens a name beneath a folder handle (its RootDirectory), the
// one service that reaches a file from a held folder rather than by a name
// that could lead elsewhere. It is looked up rather than imported, so the
// programs keep importing only the DLLs they always did.

namespace {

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

}  // namespace

// Wine names the object in the \\?\ form already (\??\C:\...), and its
// usual service for it breaks past MAX_PATH (and corrupts its heap just
// past it); Windows names the object by its device
// (\Device\HarddiskVolume1\...) and its service does the rest.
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

bool attributesOf(HANDLE file, DWORD& attributes) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) return false;
    attributes = info.dwFileAttributes;
    return true;
}

// ---- paths beneath held roots ------------------------------------------------------

// Innermost last. One list for the process: worker threads reach files
// beneath the root their command holds. Never destroyed, so a thread that
// ends late still finds it.
namespace {
std::vector<HeldRoot>& heldRoots() {
    static std::vector<HeldRoot>* roots = new std::vector<HeldRoot>();
    return *roots;
}
SRWLOCK heldRootsLock = SRWLOCK_INIT;
}  // namespace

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

Status parentBeneath(const HeldRoot& held, const std::vector<std::wstring>& names, const std::string& path,
                     Handle& folder) {
    folder = Handle(reinterpret_cast<HANDLE>(held.root->folder), false);
    std::wstring reached = held.final;
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        const std::wstring& name = names[i];
        reached += L"\\" + name;
        if (name == L"." || name == L"..")
            return ownRefusal(ProblemCode::refused, "\"..\" leads out of " + held.root->path, path);
        OpenRequest request;
        request.access = FILE_TRAVERSE | FILE_LIST_DIRECTORY;
        request.flags = FILE_FLAG_BACKUP_SEMANTICS;
        Handle next(openOneName(folder.handle, name, request), true);
        DWORD attributes = 0;
        if (!next.valid() || !attributesOf(next.handle, attributes))
            return systemProblem(ProblemCode::cannotOpen, path);
        std::wstring final;
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !finalPathOf(next.handle, final) ||
            !sameText(final, reached))
            return ownRefusal(ProblemCode::refused,
                              shownPath(reached) +
                                  " is a link (a symbolic link or a junction): carkit does not follow "
                                  "links inside the game folder; replace it with a real folder",
                              path);
        // As on POSIX, a file on the way leaves the name missing.
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return ownRefusal(ProblemCode::notFound, shownPath(reached) + " is not a folder", path);
        folder = std::move(next);
    }
    return Status();
}

namespace {

// The rest of openPath beneath a root.
Status openBeneath(const HeldRoot& held, const std::vector<std::wstring>& names, const OpenRequest& request,
                   const std::string& path, Opened& opened) {
    Handle folder;
    if (Status reached = parentBeneath(held, names, path, folder); !reached) return reached;
    opened.file = Handle(openOneName(folder.handle, names.back(), request), true);
    DWORD attributes = 0;
    if (!opened.file.valid() || !attributesOf(opened.file.handle, attributes))
        return systemProblem(request.failure, path);
    std::wstring final;
    std::wstring expected = held.final;
    for (const std::wstring& name : names) expected += L"\\" + name;
    opened.linked = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !finalPathOf(opened.file.handle, final) ||
                    !sameText(final, expected);
    return Status();
}

}  // namespace

Status openPath(const std::string& path, const OpenRequest& request, Opened& opened) {
    Result<std::wstring> converted = systemPath(path);
    if (!converted) return converted.problem;
    opened.path = std::move(converted.value);
    std::vector<std::wstring> names;
    HeldRoot root;
    if (rootOf(opened.path, root, names)) return openBeneath(root, names, request, path, opened);
    DWORD flags = request.flags;
    if (request.folder) {
        if (!CreateDirectoryW(opened.path.c_str(), nullptr)) return systemProblem(request.failure, path);
        flags |= FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
    }
    const DWORD disposition = request.folder ? OPEN_EXISTING : request.disposition;
    opened.file = Handle(CreateFileW(opened.path.c_str(), request.access, request.share, nullptr, disposition,
                                     FILE_ATTRIBUTE_NORMAL | flags, nullptr),
                         true);
    if (!opened.file.valid()) return systemProblem(request.failure, path);
    if (flags & FILE_FLAG_OPEN_REPARSE_POINT) {
        DWORD attributes = 0;
        std::wstring final;
        if (!attributesOf(opened.file.handle, attributes)) return systemProblem(request.failure, path);
        // A folder on the way may be a link the user chose (the game folder
        // reached through one); only the last name must be what it says.
        opened.linked = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
                        (GetFileType(opened.file.handle) == FILE_TYPE_DISK && finalPathOf(opened.file.handle, final) &&
                         lastName(opened.path).size() && !sameText(lastName(final), lastName(opened.path)));
    }
    return Status();
}

Status openName(const std::string& path, DWORD access, Opened& opened) {
    OpenRequest request;
    request.access = access;
    request.flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
    return openPath(path, request, opened);
}

Result<NativeFile> openRegular(const std::string& path, DWORD access, DWORD share) {
    OpenRequest request;
    request.access = access;
    request.share = share;
    Opened opened;
    if (Status reached = openPath(path, request, opened); !reached) {
        // The system says only that access is denied to a folder opened as
        // a file; the kind is what the name is, as on POSIX.
        if (reached.problem.code == ProblemCode::cannotOpen && GetLastError() == ERROR_ACCESS_DENIED &&
            isDirectory(path))
            reached.problem.code = ProblemCode::notAFile;
        return reached.problem;
    }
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
    if (refusal) return fileProblem(ProblemCode::notAFile, refusal, path);
    return nativeOf(opened.file.release());
}

bool listedName(const std::wstring& path) {
    if (path.find_first_of(L"*?", path.find_last_of(L'\\') + 1) != std::wstring::npos) return false;
    WIN32_FIND_DATAW found{};
    FindHandle search(FindFirstFileW(path.c_str(), &found));
    return search.handle != INVALID_HANDLE_VALUE;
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

Status pathInsideFolder(const std::string& path, const std::string& folder) {
    auto refused = [&](const std::string& reason) { return fileProblem(ProblemCode::refused, reason, path); };
    Result<std::wstring> root = systemPath(folder.empty() ? std::string(".") : folder);
    if (!root) return refused(root.problem.text);
    if (!resolvedPath(withoutFinalSeparators(root.value), root.value))
        return refused(systemProblem(ProblemCode::refused).text);
    Result<std::wstring> existing = systemPath(path);
    if (!existing) return refused(existing.problem.text);
    existing.value = withoutFinalSeparators(existing.value);
    while (!existing.value.empty() && GetFileAttributesW(existing.value.c_str()) == INVALID_FILE_ATTRIBUTES &&
           !listedName(existing.value)) {
        const size_t cut = existing.value.find_last_of(L'\\');
        if (cut == std::wstring::npos || cut < 7) return refused("no part of " + path + " exists");
        existing.value = existing.value.substr(0, cut);
    }
    std::wstring reached;
    if (!resolvedPath(existing.value, reached)) return refused(shownPath(existing.value) + " is a link to nothing");
    if (sameText(reached, root.value) || (reached.size() > root.value.size() && reached[root.value.size()] == L'\\' &&
                                          sameText(reached.substr(0, root.value.size()), root.value)))
        return Status();
    return refused("leads out of " + folder + " (to " + shownPath(reached) + ")");
}

// ---- folders held open ------------------------------------------------------------

FolderRoot::~FolderRoot() { releaseFolderRoot(*this); }

Status holdFolderRoot(const std::string& folder, FolderRoot& root) {
    HeldRoot held;
    Result<std::wstring> converted = systemPath(folder);
    if (!converted) return converted.problem;
    held.given = withoutFinalSeparators(converted.value);
    // Links on the way are followed: this is the folder the user named. No
    // delete sharing, so the folder cannot be renamed or removed while held;
    // the files inside it stay free to change.
    Handle file(
        CreateFileW(held.given.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr),
        true);
    if (!file.valid()) return systemProblem(ProblemCode::cannotOpen, folder);
    DWORD attributes = 0;
    if (GetFileType(file.handle) != FILE_TYPE_DISK || !attributesOf(file.handle, attributes) ||
        !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return fileProblem(ProblemCode::notAFile, "not a folder", folder);
    if (!finalPathOf(file.handle, held.final)) return systemProblem(ProblemCode::cannotOpen, folder);
    releaseFolderRoot(root);
    root.folder = nativeOf(file.release());
    root.path = folder;
    if (root.path.empty() || (root.path.back() != '\\' && root.path.back() != '/')) root.path += '\\';
    held.root = &root;
    AcquireSRWLockExclusive(&heldRootsLock);
    root.outer = heldRoots().empty() ? nullptr : heldRoots().back().root;
    heldRoots().push_back(held);
    ReleaseSRWLockExclusive(&heldRootsLock);
    return Status();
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

// ---- whether a folder takes changes --------------------------------------------

namespace {

const char* const kNotThisUser =
    "this user may not change files there: move the game out of Program Files (or another protected folder), or "
    "run the program as administrator";

// The system refused the open itself for this user (not a name refused here).
bool deniedBySystem(const Status& reached) {
    return reached.problem.code == ProblemCode::cannotOpen && GetLastError() == ERROR_ACCESS_DENIED;
}

// Why the folder cannot take new files now, asked without making one: the
// folder opened for adding files (the access check a new file would meet)
// and its drive asked whether it is read-only.
Status folderTakesChanges(const std::string& folder) {
    auto refused = [&](const char* reason) { return fileProblem(ProblemCode::refused, reason, folder); };
    OpenRequest request;
    request.access = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD;
    request.flags = FILE_FLAG_BACKUP_SEMANTICS;
    Opened opened;
    if (Status reached = openPath(folder, request, opened); !reached)
        return deniedBySystem(reached) ? refused(kNotThisUser) : reached;
    DWORD attributes = 0;
    // As on POSIX, where a file named as a folder is "Not a directory".
    if (!attributesOf(opened.file.handle, attributes) || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return fileProblem(ProblemCode::notFound, "is not a folder", folder);
    if (opened.linked) return refused("is a link (a symbolic link or a junction)");
    DWORD volumeFlags = 0;
    if (GetVolumeInformationByHandleW(opened.file.handle, nullptr, 0, nullptr, nullptr, &volumeFlags, nullptr, 0) &&
        (volumeFlags & FILE_READ_ONLY_VOLUME))
        return refused("it is on a drive that cannot be written to");
    return Status();
}

std::string containingFolder(const std::string& path) {
    std::string folder = path;
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    const size_t cut = folder.find_last_of("\\/");
    return cut == std::string::npos ? std::string(".") : folder.substr(0, cut + 1);
}

}  // namespace

Status canReplaceFile(const std::string& path) {
    auto refused = [&](const char* reason) { return fileProblem(ProblemCode::refused, reason, path); };
    Opened name;
    if (Status named = openName(path, FILE_READ_ATTRIBUTES, name); !named) {
        // A missing file asks only about its folder.
        if (named.problem.code != ProblemCode::notFound || name.path.empty()) return named;
        return folderTakesChanges(containingFolder(path));
    }
    DWORD attributes = 0;
    if (!attributesOf(name.file.handle, attributes)) return systemProblem(ProblemCode::cannotOpen, path);
    if (GetFileType(name.file.handle) != FILE_TYPE_DISK) return refused("it is a device, not a file");
    if (name.linked) return refused("it is a link (a symbolic link or a junction)");
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return refused("it is a folder");
    if (attributes & FILE_ATTRIBUTE_READONLY)
        return refused("it is read-only: clear the read-only attribute (Properties in Explorer)");
    name.file.reset();
    // Opened for what replacing and removing need, sharing everything: only
    // another program that holds it without sharing makes this fail. Nothing
    // is written, so not even its times change.
    OpenRequest request;
    request.access = DELETE | FILE_WRITE_DATA;
    request.flags = FILE_FLAG_OPEN_REPARSE_POINT;
    Opened opened;
    if (Status reached = openPath(path, request, opened); !reached) {
        if (reached.problem.code == ProblemCode::busy)
            return fileProblem(ProblemCode::busy, "it is open in another program (the game?)", path);
        return deniedBySystem(reached) ? refused(kNotThisUser) : reached;
    }
    opened.file.reset();
    return folderTakesChanges(containingFolder(path));
}

Status folderTakesFiles(const std::string& folder) { return folderTakesChanges(folder); }
