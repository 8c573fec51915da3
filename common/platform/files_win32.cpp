// Windows: names, file handles and what a file is (its identity). Every
// call reaches its file through openPath, so a name beneath a held root is
// never acted on through a link.
#include <cstring>

#include "paths_win32.h"
#include "win_text.h"

namespace {

Problem injected(ProblemCode code) { return fileProblem(code, kInjected); }

// ReadFile and WriteFile move at most a DWORD's worth at a time.
DWORD pieceOf(size_t remaining) { return remaining > 0x40000000u ? 0x40000000u : static_cast<DWORD>(remaining); }

OVERLAPPED at(uint64_t offset) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return position;
}

// Marks the opened file for deletion when its handle closes: the check and
// the act are on one handle.
Status disposeOf(HANDLE file) {
    FILE_DISPOSITION_INFO dispose{};
    dispose.DeleteFile = TRUE;
    if (SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose)) return Status();
    return systemProblem(ProblemCode::cannotWrite);
}

// Opens a name to remove or rename it: DELETE access, the name itself (a
// link is not followed). A link the system followed, or a folder where
// folderWanted is false (a file where it is true), is refused.
Status openForRemoval(const std::string& path, bool folderWanted, Opened& opened) {
    OpenRequest request;
    request.access = DELETE;
    request.flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
    request.failure = ProblemCode::cannotWrite;
    if (Status reached = openPath(path, request, opened); !reached) return reached;
    DWORD attributes = 0;
    if (!attributesOf(opened.file.handle, attributes)) return systemProblem(ProblemCode::cannotWrite, path);
    // A reparse point opened itself is removed as the link it is, but a link
    // the system followed would take the file it points to.
    if (opened.linked && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return fileProblem(ProblemCode::notAFile, "is a link whose target carkit will not touch", path);
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (folder != folderWanted)
        return fileProblem(ProblemCode::notAFile, folder ? "is a folder" : "is not a folder", path);
    return Status();
}

// The attributes of path, links on the way followed outside roots (the
// contract of isRegularFile and isDirectory); INVALID_FILE_ATTRIBUTES when
// it cannot be examined or is a link beneath a root.
DWORD attributesOfPath(const std::string& path) {
    OpenRequest request;
    request.access = FILE_READ_ATTRIBUTES;
    request.flags = FILE_FLAG_BACKUP_SEMANTICS;
    Opened opened;
    if (!openPath(path, request, opened)) return INVALID_FILE_ATTRIBUTES;
    if (GetFileType(opened.file.handle) != FILE_TYPE_DISK) return FILE_ATTRIBUTE_DEVICE;
    DWORD attributes = 0;
    if (!attributesOf(opened.file.handle, attributes) || opened.linked) return INVALID_FILE_ATTRIBUTES;
    return attributes;
}

}  // namespace

// ---- names ------------------------------------------------------------------------

bool fileExists(const std::string& path) {
    const Result<NativeFile> file =
        openRegular(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (!file) return false;
    CloseHandle(handleOf(file.value));
    return true;
}

bool isRegularFile(const std::string& path) {
    const DWORD attributes = attributesOfPath(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_DEVICE);
}

bool pathExists(const std::string& path) {
    const Result<std::wstring> wide = systemPath(path);
    if (!wide) return false;
    WIN32_FIND_DATAW found{};
    FindHandle search(FindFirstFileW(withoutFinalSeparators(wide.value).c_str(), &found));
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
    return renameFile(source, target, true).ok();
}

bool deleteFileIfExists(const std::string& path) {
    if (ioStepFails(IoStep::remove)) return false;
    Opened opened;
    return openForRemoval(path, false, opened) && disposeOf(opened.file.handle);
}

uint64_t fileSize(const std::string& path) {
    OpenRequest request;
    request.access = FILE_READ_ATTRIBUTES;
    request.flags = FILE_FLAG_BACKUP_SEMANTICS;
    Opened opened;
    if (!openPath(path, request, opened) || opened.linked) return 0;
    const Result<FileIdentity> identity = identityOfHandle(opened.file.handle);
    if (!identity || identity.value.kind != FileKind::regularFile) return 0;
    return identity.value.size;
}

bool listDirectory(const std::string& folder, const std::string& pattern, std::vector<DirEntry>& entries) {
    entries.clear();
    const Result<std::wstring> converted = systemPath(folder.empty() ? std::string(".") : folder);
    if (!converted) return false;
    // Beneath a root the folder itself must be reached without a link.
    std::vector<std::wstring> names;
    HeldRoot root;
    if (rootOf(converted.value, root, names)) {
        Opened opened;
        if (!openName(folder, FILE_LIST_DIRECTORY, opened) || opened.linked) return false;
    }
    std::wstring wide = withoutFinalSeparators(converted.value);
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

Status renameFile(const std::string& from, const std::string& to, bool replace) {
    if (ioStepFails(IoStep::rename)) return injected(ProblemCode::cannotWrite);
    // The source is opened and checked, then renamed through that handle:
    // a link swapped in meanwhile is not what moves.
    Opened source;
    if (Status opened = openForRemoval(from, false, source); !opened) return opened;
    const Result<std::wstring> target = systemPath(to);
    if (!target) return target.problem;
    // Beneath a root the new name is given relative to its folder's handle,
    // reached without links; elsewhere as the full path.
    Handle folder;
    std::wstring name = target.value;
    std::vector<std::wstring> names;
    HeldRoot root;
    if (rootOf(target.value, root, names)) {
        if (Status reached = parentBeneath(root, names, to, folder); !reached) return reached;
        name = names.back();
    }
    if (renameThrough(source.file.handle, folder.handle, name, replace)) return Status();
    // Wine takes the new name only as a whole path: the one of the checked
    // folder's handle.
    std::wstring whole;
    if (GetLastError() != ERROR_INVALID_PARAMETER || !folder.valid() || !finalPathOf(folder.handle, whole))
        return systemProblem(ProblemCode::cannotWrite, to);
    if (renameThrough(source.file.handle, INVALID_HANDLE_VALUE, whole + L"\\" + name, replace)) return Status();
    return systemProblem(ProblemCode::cannotWrite, to);
}

Status createFolder(const std::string& path) {
    if (ioStepFails(IoStep::create)) return injected(ProblemCode::cannotWrite);
    OpenRequest request;
    request.access = FILE_LIST_DIRECTORY;
    request.disposition = CREATE_NEW;
    request.folder = true;
    request.failure = ProblemCode::cannotWrite;
    Opened opened;
    if (Status made = openPath(path, request, opened); !made) return made;
    if (opened.linked)
        return fileProblem(ProblemCode::changedMeanwhile, "the folder it was made in was moved or replaced meanwhile",
                           path);
    return Status();
}

bool removeEmptyFolder(const std::string& path) {
    Opened opened;
    return openForRemoval(path, true, opened) && disposeOf(opened.file.handle);
}

bool nameTaken(const std::string& path) {
    Opened opened;
    if (openName(path, 0, opened)) return true;
    return !opened.path.empty() && listedName(withoutFinalSeparators(opened.path));
}

void discardTemporaryFile(const std::string& path) {
    Opened opened;
    OpenRequest request;
    request.access = DELETE | FILE_WRITE_ATTRIBUTES;
    request.flags = FILE_FLAG_OPEN_REPARSE_POINT;
    if (!openPath(path, request, opened) || opened.linked) return;
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(opened.file.handle, FileBasicInfo, &basic, sizeof basic);
    disposeOf(opened.file.handle);
}

// Renames are written through; Windows needs nothing more.
void flushFolder(const std::string&) {}

NameKind nameKind(const std::string& path) {
    const Result<FileIdentity> identity = identityOfPath(path);
    return identity ? nameKindOf(identity.value.kind) : NameKind::other;
}

// ---- file handles ----------------------------------------------------------------

Result<NativeFile> openForReading(const std::string& path) {
    if (ioStepFails(IoStep::open)) return injected(ProblemCode::cannotOpen);
    return openRegular(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
}

Result<NativeFile> openForUpdate(const std::string& path) {
    if (ioStepFails(IoStep::open)) return injected(ProblemCode::cannotOpen);
    return openRegular(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
}

Result<NativeFile> openForAppending(const std::string& path) {
    if (ioStepFails(IoStep::open)) return injected(ProblemCode::cannotOpen);
    OpenRequest request;
    request.access = FILE_APPEND_DATA;
    request.share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    request.disposition = OPEN_ALWAYS;
    request.flags = FILE_FLAG_OPEN_REPARSE_POINT;
    Opened opened;
    if (Status reached = openPath(path, request, opened); !reached) return reached.problem;
    if (GetFileType(opened.file.handle) != FILE_TYPE_DISK)
        return fileProblem(ProblemCode::notAFile, "not a regular file (a device, pipe or socket)", path);
    if (opened.linked) return fileProblem(ProblemCode::notAFile, "is a link (a symbolic link or a junction)", path);
    return nativeOf(opened.file.release());
}

Result<NativeFile> createExclusive(const std::string& path) {
    if (ioStepFails(IoStep::create)) return injected(ProblemCode::cannotWrite);
    // CREATE_NEW fails on any existing name, a link included.
    OpenRequest request;
    request.access = GENERIC_WRITE;
    request.share = FILE_SHARE_READ;
    request.disposition = CREATE_NEW;
    request.failure = ProblemCode::cannotWrite;
    Opened opened;
    if (Status made = openPath(path, request, opened); !made) return made.problem;
    if (opened.linked) {
        // Made beneath a folder that moved meanwhile: not where it was asked for.
        disposeOf(opened.file.handle);
        return fileProblem(ProblemCode::changedMeanwhile, "the folder it was made in was moved or replaced meanwhile",
                           path);
    }
    return nativeOf(opened.file.release());
}

Result<size_t> readFile(NativeFile file, void* buffer, size_t count) {
    if (ioStepFails(IoStep::read)) return injected(ProblemCode::cannotRead);
    char* out = static_cast<char*>(buffer);
    size_t got = 0;
    while (got < count) {
        DWORD n = 0;
        if (!ReadFile(handleOf(file), out + got, pieceOf(count - got), &n, nullptr))
            return systemProblem(ProblemCode::cannotRead);
        if (n == 0) break;
        got += n;
    }
    return got;
}

Status readFileAt(NativeFile file, uint64_t offset, void* buffer, size_t count) {
    if (ioStepFails(IoStep::read)) return injected(ProblemCode::cannotRead);
    char* out = static_cast<char*>(buffer);
    for (size_t done = 0; done < count;) {
        OVERLAPPED position = at(offset + done);
        DWORD n = 0;
        if (!ReadFile(handleOf(file), out + done, pieceOf(count - done), &n, &position)) {
            if (GetLastError() == ERROR_HANDLE_EOF) return fileProblem(ProblemCode::cannotRead, "the file ends early");
            return systemProblem(ProblemCode::cannotRead);
        }
        if (n == 0) return fileProblem(ProblemCode::cannotRead, "the file ends early");
        done += n;
    }
    return Status();
}

Status writeFile(NativeFile file, const void* bytes, size_t count) {
    if (ioStepFails(IoStep::write)) return injected(ProblemCode::cannotWrite);
    const char* in = static_cast<const char*>(bytes);
    for (size_t done = 0; done < count;) {
        DWORD n = 0;
        if (!WriteFile(handleOf(file), in + done, pieceOf(count - done), &n, nullptr) || n == 0)
            return systemProblem(ProblemCode::cannotWrite);
        done += n;
    }
    return Status();
}

Status writeFileAt(NativeFile file, uint64_t offset, const void* bytes, size_t count) {
    if (ioStepFails(IoStep::write)) return injected(ProblemCode::cannotWrite);
    const char* in = static_cast<const char*>(bytes);
    for (size_t done = 0; done < count;) {
        OVERLAPPED position = at(offset + done);
        DWORD n = 0;
        if (!WriteFile(handleOf(file), in + done, pieceOf(count - done), &n, &position) || n == 0)
            return systemProblem(ProblemCode::cannotWrite);
        done += n;
    }
    return Status();
}

Status flushFile(NativeFile file) {
    if (ioStepFails(IoStep::flush)) return injected(ProblemCode::cannotWrite);
    if (FlushFileBuffers(handleOf(file))) return Status();
    return systemProblem(ProblemCode::cannotWrite);
}

// Windows has no request to begin writing a range early; its lazy writer
// starts on its own.
void startWritingOut(NativeFile, uint64_t, uint64_t) {}

Result<uint64_t> openFileSize(NativeFile file) {
    LARGE_INTEGER value{};
    if (!GetFileSizeEx(handleOf(file), &value)) return systemProblem(ProblemCode::cannotRead);
    return static_cast<uint64_t>(value.QuadPart);
}

Status closeFile(NativeFile file) {
    if (file == kNoFile || CloseHandle(handleOf(file))) return Status();
    return systemProblem(ProblemCode::cannotWrite);
}

// ---- identities --------------------------------------------------------------------

Result<FileIdentity> identityOfHandle(HANDLE file) {
    FileIdentity identity;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        identity.kind = FileKind::other;
        identity.links = 1;
        return identity;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) return systemProblem(ProblemCode::cannotRead);
    identity.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? FileKind::link
                    : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)   ? FileKind::folder
                    : (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)      ? FileKind::other
                                                                           : FileKind::regularFile;
    identity.links = info.nNumberOfLinks;
    identity.device = info.dwVolumeSerialNumber;
    identity.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return identity;
}

Result<FileIdentity> identityOfOpened(const Opened& opened) {
    if (!opened.linked) return identityOfHandle(opened.file.handle);
    FileIdentity identity;
    identity.kind = FileKind::link;
    identity.links = 1;
    return identity;
}

Result<FileIdentity> identityOfPath(const std::string& path) {
    Opened opened;
    OpenRequest request;
    request.access = FILE_READ_ATTRIBUTES;
    request.flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
    request.failure = ProblemCode::cannotRead;
    if (Status reached = openPath(path, request, opened); !reached) {
        FileIdentity identity;
        // A device's name answers in every folder, but not to every kind of open.
        const std::wstring wide = widen(path);
        const size_t slash = wide.find_last_of(L"\\/");
        if (reservedDeviceName(slash == std::wstring::npos ? wide : wide.substr(slash + 1))) {
            identity.kind = FileKind::other;
            identity.links = 1;
            return identity;
        }
        if (reached.problem.code != ProblemCode::notFound || opened.path.empty()) return reached.problem;
        // Listed but not to be opened: a link to nothing.
        if (listedName(withoutFinalSeparators(opened.path))) {
            identity.kind = FileKind::link;
            identity.links = 1;
        }
        return identity;
    }
    return identityOfOpened(opened);
}

Result<NativeFile> openWithoutLinks(const std::string& path) {
    Opened opened;
    if (Status reached = openName(path, GENERIC_READ, opened); !reached) return reached.problem;
    const Result<FileIdentity> identity = identityOfHandle(opened.file.handle);
    if (opened.linked || (identity && identity.value.kind == FileKind::link))
        return fileProblem(ProblemCode::notAFile, "is a symbolic link", path);
    return nativeOf(opened.file.release());
}

Result<FileIdentity> identityOfFile(NativeFile file) { return identityOfHandle(handleOf(file)); }

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.kind != FileKind::none && b.kind != FileKind::none && a.device == b.device && a.index == b.index;
}
