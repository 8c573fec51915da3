// Windows: exclusive lock files held as unshared handles that delete the
// file when they close, so the system lets go of a killed holder's lock.
#include "paths_win32.h"

namespace {

bool heldElsewhere(DWORD code) { return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION; }

// Why an existing name is not a lock file to take over, or null.
const char* lockRefusal(const FileIdentity& held) {
    if (held.kind == FileKind::link) return "is a symbolic link, not a lock file carkit made";
    if (held.kind == FileKind::folder) return "is a folder, not a lock file carkit made";
    if (held.kind != FileKind::regularFile) return "is a device, not a lock file carkit made";
    if (held.links != 1) return "is a file with more than one name (a hard link), not a lock file carkit made";
    return nullptr;
}

// Someone else's lock file, opened on the name itself (a link is not
// followed) and checked before a byte of it is read or changed.
Result<std::string> takeOver(const std::string& path, FileLock& lock) {
    auto refused = [&](const char* text) { return fileProblem(ProblemCode::notAFile, text, path); };
    OpenRequest existing;
    existing.access = GENERIC_READ | GENERIC_WRITE | DELETE;
    existing.share = FILE_SHARE_READ;
    existing.flags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
    Opened opened;
    if (Status reached = openPath(path, existing, opened); !reached) {
        const DWORD code = GetLastError();
        const Result<FileIdentity> named = identityOfPath(path);
        const FileKind kind = named ? named.value.kind : FileKind::none;
        if ((heldElsewhere(code) || code == ERROR_ACCESS_DENIED) && kind == FileKind::regularFile)
            return fileProblem(ProblemCode::busy, "held by another process", path);
        if (kind == FileKind::link || kind == FileKind::folder || kind == FileKind::other)
            return refused("is not a lock file carkit made (a link, a folder or a device)");
        reached.problem.code = ProblemCode::cannotOpen;
        return reached.problem;
    }
    Result<FileIdentity> held = identityOfOpened(opened);
    if (!held) {
        held.problem.code = ProblemCode::cannotOpen;
        held.problem.path = path;
        return held.problem;
    }
    if (const char* refusal = lockRefusal(held.value)) return refused(refusal);
    std::string left;
    char text[512];
    DWORD n = 0;
    if (ReadFile(opened.file.handle, text, sizeof text, &n, nullptr) && n > 0) left.assign(text, n);
    // Checked and held: it goes when the holder lets go, like a new one
    // (a killed holder leaves it for the next run to take over).
    lock.file = nativeOf(opened.file.release());
    lock.path = path;
    lock.disposeOnUnlock = true;
    return left;
}

}  // namespace

Result<std::string> tryLockFile(const std::string& path, FileLock& lock) {
    // A new lock file is ours: shared with readers only, so a second
    // holder's open fails with a sharing violation, and deleted when the
    // handle closes, a killed holder's included.
    OpenRequest create;
    create.access = GENERIC_READ | GENERIC_WRITE;
    create.share = FILE_SHARE_READ;
    create.disposition = CREATE_NEW;
    create.flags = FILE_FLAG_DELETE_ON_CLOSE;
    Opened made;
    Status created = openPath(path, create, made);
    if (created) {
        lock.file = nativeOf(made.file.release());
        lock.path = path;
        return std::string();
    }
    const DWORD code = GetLastError();
    if (heldElsewhere(code)) return fileProblem(ProblemCode::busy, "held by another process", path);
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS || code == ERROR_ACCESS_DENIED)
        return takeOver(path, lock);
    created.problem.code = ProblemCode::cannotOpen;
    return created.problem;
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
