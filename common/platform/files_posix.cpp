// POSIX: names, file handles and what a file is (its identity).
#include <dirent.h>
#include <sys/syscall.h>
#include <sys/types.h>

#include <memory>

#include "paths_posix.h"
#include "text.h"

namespace {

// Works on files by name, by open handle and by identity through POSIX calls. A path is first
// turned by placeOf into a Place, a directory descriptor with a name in it, and the `*at` calls
// act on that pair. Several operations ask ioStepFails first and return the injected problem, or
// false, before touching the file system. Calls that open a file hand the caller a NativeFile,
// which the read, write, flush and size functions take and closeFile ends. Failures come back as a
// Status or Result built from errno, or as a plain false or 0 in the simpler queries.
Problem injected(ProblemCode code) { return fileProblem(code, kInjected); }

FileIdentity identityOfStat(const struct stat& info) {
    FileIdentity identity;
    // The link case can only be met when the stat was taken without following links, as
    // identityOfPath does.
    identity.kind = S_ISLNK(info.st_mode)   ? FileKind::link
                    : S_ISDIR(info.st_mode) ? FileKind::folder
                    : S_ISREG(info.st_mode) ? FileKind::regularFile
                                            : FileKind::other;
    identity.links = static_cast<uint64_t>(info.st_nlink);
    identity.device = static_cast<uint64_t>(info.st_dev);
    identity.index = static_cast<uint64_t>(info.st_ino);
    identity.size = static_cast<uint64_t>(info.st_size);
    return identity;
}

}  // namespace

// ---- names ------------------------------------------------------------------------

bool fileExists(const std::string& path) {
    // The file has to open for reading, so one the process may not read counts as absent here,
    // while isRegularFile only looks at its stat.
    const Result<NativeFile> f = openRegular(path, O_RDONLY);
    if (!f) return false;
    ::close(fdOf(f.value));
    return true;
}

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return statPath(path, info, true) && S_ISREG(info.st_mode);
}

// Links are followed, so a dangling link does not exist here; nameTaken is the test that counts
// it.
bool pathExists(const std::string& path) {
    struct stat info {};
    return statPath(path, info, true);
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    // An empty path means the current folder, as in listDirectory and flushFolder.
    return statPath(path.empty() ? "." : path, info, true) && S_ISDIR(info.st_mode);
}

bool moveFileReplace(const std::string& source, const std::string& target) {
    // A rename would move a whole folder. An empty path is refused here too, since isDirectory
    // takes it as the current folder.
    if (isDirectory(source) || isDirectory(target)) return false;
    return renameFile(source, target, true).ok();
}

// False also when there was nothing to delete. With flag 0 unlinkat refuses a folder and removes a
// link itself, not its target.
bool deleteFileIfExists(const std::string& path) {
    if (ioStepFails(IoStep::remove)) return false;
    Place place;
    return placeOf(path, place).ok() && ::unlinkat(place.dir, place.c(), 0) == 0;
}

// 0 stands for an empty file, a folder and a failed stat alike; openFileSize tells a failure
// apart.
uint64_t fileSize(const std::string& path) {
    struct stat info {};
    if (!statPath(path, info, true) || S_ISDIR(info.st_mode)) return 0;
    return static_cast<uint64_t>(info.st_size);
}

Status renameFile(const std::string& from, const std::string& to, bool replace) {
    if (ioStepFails(IoStep::rename)) return injected(ProblemCode::cannotWrite);
    Place source, target;
    if (Status placed = placeOf(from, source); !placed) return placed;
    if (Status placed = placeOf(to, target); !placed) return placed;
    // Reads errno when called, so it must follow the failing call directly, with nothing between
    // that could change errno.
    auto failed = [&] { return errnoProblem(ProblemCode::cannotWrite, to); };
    if (replace) {
        if (::renameat(source.dir, source.c(), target.dir, target.c()) == 0) return Status();
        return failed();
    }
    // Never replaces: the kernel decides atomically that nothing is at the
    // target, a dangling link included.
    if (::syscall(SYS_renameat2, source.dir, source.c(), target.dir, target.c(), 1 /* RENAME_NOREPLACE */) == 0)
        return Status();
    // Only these two errors mean that the flag or the call is unsupported. Any other, EEXIST among
    // them, is the real answer and must not reach the fallbacks. In the next one the file has both
    // names for a moment, so an interruption leaves it with two names rather than none.
    if (errno != EINVAL && errno != ENOSYS) return failed();
    // File systems without it: a hard link never replaces anything either.
    if (::linkat(source.dir, source.c(), target.dir, target.c(), 0) == 0) {
        ::unlinkat(source.dir, source.c(), 0);
        return Status();
    }
    // A taken target ends it here; other errors may only mean that hard links are not possible.
    if (errno == EEXIST) return failed();
    // Without hard links (FAT, some shares): test, then rename.
    struct stat info {};
    if (::fstatat(target.dir, target.c(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        // The successful fstatat leaves errno as linkat set it, so it is set by hand for failed()
        // to report a taken name.
        errno = EEXIST;
        return failed();
    }
    if (::renameat(source.dir, source.c(), target.dir, target.c()) == 0) return Status();
    return failed();
}

// Makes one level only: a missing parent or a name already there is a failure. The umask narrows
// the 0777.
Status createFolder(const std::string& path) {
    if (ioStepFails(IoStep::create)) return injected(ProblemCode::cannotWrite);
    Place place;
    if (Status placed = placeOf(path, place); !placed) return placed;
    if (::mkdirat(place.dir, place.c(), 0777) == 0) return Status();
    return errnoProblem(ProblemCode::cannotWrite, path);
}

// AT_REMOVEDIR makes the kernel refuse a folder with entries, and anything that is not a folder.
bool removeEmptyFolder(const std::string& path) {
    Place place;
    return placeOf(path, place).ok() && ::unlinkat(place.dir, place.c(), AT_REMOVEDIR) == 0;
}

// The name itself is examined, not what a link leads to, so a dangling link takes the name.
bool nameTaken(const std::string& path) {
    struct stat info {};
    return !path.empty() && statPath(path, info, false);
}

// Cleanup at best effort: the result is dropped.
void discardTemporaryFile(const std::string& path) {
    Place place;
    if (placeOf(path, place)) ::unlinkat(place.dir, place.c(), 0);
}

NameKind nameKind(const std::string& path) {
    struct stat info {};
    Place place;
    if (path.empty()) return NameKind::none;
    // A link on the way beneath a root is as much a link as one at the end.
    if (!placeOf(path, place)) return errno == ELOOP ? NameKind::link : NameKind::none;
    // statPlace returns 0 on success, unlike the bool of statPath. Every failure reads as none
    // here, a denied permission included; identityOfPath keeps those apart.
    if (statPlace(place, info, false) != 0) return NameKind::none;
    if (S_ISLNK(info.st_mode)) return NameKind::link;
    if (S_ISDIR(info.st_mode)) return NameKind::folder;
    if (S_ISREG(info.st_mode)) return NameKind::regularFile;
    return NameKind::other;
}

// On Linux, syncing a file does not promise that its directory entry is on disk; syncing the
// folder after a create or rename does. Failures are not reported.
void flushFolder(const std::string& folder) {
    Place place;
    if (!placeOf(folder.empty() ? "." : folder, place)) return;
    const int fd = ::openat(place.dir, place.c(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | place.noFollow());
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool listDirectory(const std::string& folder, const std::string& pattern, std::vector<DirEntry>& entries) {
    entries.clear();
    Place place;
    if (!placeOf(folder.empty() ? "." : folder, place)) return false;
    const int fd = ::openat(place.dir, place.c(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | place.noFollow());
    if (fd < 0) return false;
    // After fdopendir succeeds the stream owns fd and closedir closes it; only when it fails is fd
    // still ours to close.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), ::closedir);
    if (!dir) {
        ::close(fd);
        return false;
    }
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." || !wildcardMatch(pattern, name)) continue;
        DirEntry entry;
        entry.name = name;
        struct stat info {};
        // fd stays valid while dir lives, so entries are examined relative to the opened folder
        // even if its path changes. An entry whose stat fails is listed as not a folder.
        entry.isDirectory = ::fstatat(fd, name.c_str(), &info, place.statFlags()) == 0 && S_ISDIR(info.st_mode);
        entry.isHidden = name[0] == '.';  // the POSIX convention for hidden entries
        entries.push_back(entry);
    }
    // False for a folder with no match as well as for one that cannot be opened.
    return !entries.empty();
}

// ---- file handles ----------------------------------------------------------------

Result<NativeFile> openForReading(const std::string& path) {
    if (ioStepFails(IoStep::open)) return injected(ProblemCode::cannotOpen);
    return openRegular(path, O_RDONLY);
}

Result<NativeFile> openForUpdate(const std::string& path) {
    if (ioStepFails(IoStep::open)) return injected(ProblemCode::cannotOpen);
    return openRegular(path, O_RDWR);
}

Result<NativeFile> openForAppending(const std::string& path) {
    if (ioStepFails(IoStep::open)) return injected(ProblemCode::cannotOpen);
    // O_APPEND puts each write at the current end of the file, O_CREAT makes a missing file, and
    // O_NOFOLLOW refuses a link as the last name.
    return openRegular(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW);
}

Result<NativeFile> createExclusive(const std::string& path) {
    if (ioStepFails(IoStep::create)) return injected(ProblemCode::cannotWrite);
    // O_EXCL with O_CREAT fails on any existing name, a symbolic link
    // included, and O_NOFOLLOW says so twice.
    Place place;
    if (Status placed = placeOf(path, place); !placed) return placed.problem;
    const int fd = ::openat(place.dir, place.c(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errnoProblem(ProblemCode::cannotWrite, path);
    return NativeFile(fd);
}

// Fills the buffer as far as the file goes: with count 100 and 70 bytes left, one read may give
// 70, the next gives 0, and 70 is returned. A short count is thus the end of the file, not an
// error.
Result<size_t> readFile(NativeFile file, void* buffer, size_t count) {
    if (ioStepFails(IoStep::read)) return injected(ProblemCode::cannotRead);
    char* out = static_cast<char*>(buffer);
    size_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(fdOf(file), out + got, count - got);
        if (n == 0) break;
        if (n < 0) {
            // A signal came before any byte was moved, so the same read is simply repeated.
            if (errno == EINTR) continue;
            return errnoProblem(ProblemCode::cannotRead);
        }
        got += static_cast<size_t>(n);
    }
    return got;
}

// All or nothing, unlike readFile: an early end is a problem. The handle's own position is not
// moved. With offset 10 and count 8, a first pread of 5 bytes is followed by one for 3 bytes at
// 15.
Status readFileAt(NativeFile file, uint64_t offset, void* buffer, size_t count) {
    if (ioStepFails(IoStep::read)) return injected(ProblemCode::cannotRead);
    char* out = static_cast<char*>(buffer);
    for (size_t done = 0; done < count;) {
        const ssize_t n = ::pread(fdOf(file), out + done, count - done, static_cast<off_t>(offset + done));
        if (n == 0) return fileProblem(ProblemCode::cannotRead, "the file ends early");
        if (n < 0) {
            if (errno == EINTR) continue;
            return errnoProblem(ProblemCode::cannotRead);
        }
        done += static_cast<size_t>(n);
    }
    return Status();
}

// A write may take only part of the bytes, so the loop goes on from there. After a failure some of
// them may already be in the file.
Status writeFile(NativeFile file, const void* bytes, size_t count) {
    if (ioStepFails(IoStep::write)) return injected(ProblemCode::cannotWrite);
    const char* in = static_cast<const char*>(bytes);
    for (size_t done = 0; done < count;) {
        const ssize_t n = ::write(fdOf(file), in + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errnoProblem(ProblemCode::cannotWrite);
        }
        done += static_cast<size_t>(n);
    }
    return Status();
}

// Not for a handle from openForAppending: on Linux, pwrite on an O_APPEND descriptor appends
// whatever the offset.
Status writeFileAt(NativeFile file, uint64_t offset, const void* bytes, size_t count) {
    if (ioStepFails(IoStep::write)) return injected(ProblemCode::cannotWrite);
    const char* in = static_cast<const char*>(bytes);
    for (size_t done = 0; done < count;) {
        const ssize_t n = ::pwrite(fdOf(file), in + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errnoProblem(ProblemCode::cannotWrite);
        }
        done += static_cast<size_t>(n);
    }
    return Status();
}

// Covers the file's contents, not its name in the folder; that is flushFolder's part.
Status flushFile(NativeFile file) {
    if (ioStepFails(IoStep::flush)) return injected(ProblemCode::cannotWrite);
    if (::fsync(fdOf(file)) == 0) return Status();
    return errnoProblem(ProblemCode::cannotWrite);
}

// Only starts the writing and does not wait, so it makes nothing durable: flushFile is still
// needed. On Linux a count of 0 means up to the end of the file.
void startWritingOut(NativeFile file, uint64_t offset, uint64_t count) {
#if defined(__linux__)
    ::sync_file_range(fdOf(file), static_cast<off64_t>(offset), static_cast<off64_t>(count), SYNC_FILE_RANGE_WRITE);
#else
    (void)file, (void)offset, (void)count;
#endif
}

Result<uint64_t> openFileSize(NativeFile file) {
    struct stat info {};
    if (::fstat(fdOf(file), &info) != 0) return errnoProblem(ProblemCode::cannotRead);
    return static_cast<uint64_t>(info.st_size);
}

// kNoFile closes as a success. A close can report a late write error, hence the Status; it must
// not be repeated, as Linux frees the descriptor even then.
Status closeFile(NativeFile file) {
    if (file == kNoFile || ::close(fdOf(file)) == 0) return Status();
    return errnoProblem(ProblemCode::cannotWrite);
}

// ---- identities --------------------------------------------------------------------

Result<FileIdentity> identityOfPath(const std::string& path) {
    Place place;
    if (Status placed = placeOf(path, place); !placed) {
        // A missing file or parent is an answer, not a problem: the identity is returned at its
        // defaults. This relies on errno as placeOf left it.
        if (errno == ENOENT || errno == ENOTDIR) return FileIdentity();
        return placed.problem;
    }
    struct stat info {};
    if (statPlace(place, info, false) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return FileIdentity();
        return errnoProblem(ProblemCode::cannotRead, path);
    }
    return identityOfStat(info);
}

Result<NativeFile> openWithoutLinks(const std::string& path) {
    Place place;
    if (Status placed = placeOf(path, place); !placed) return placed.problem;
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, and O_NOCTTY keeps a terminal
    // from becoming the controlling one. The kind of file is not checked here; identityOfFile can
    // tell it from the handle.
    const int fd = ::openat(place.dir, place.c(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) return fileProblem(ProblemCode::notAFile, "is a symbolic link", path);
        return errnoProblem(ProblemCode::cannotOpen, path);
    }
    return NativeFile(fd);
}

// Describes the file that was opened, even if its name has since been given to another.
Result<FileIdentity> identityOfFile(NativeFile file) {
    struct stat info {};
    if (::fstat(fdOf(file), &info) != 0) return errnoProblem(ProblemCode::cannotRead);
    return identityOfStat(info);
}

// Device and inode decide, so two hard links to one file are the same; size and link count are
// left out. Without the test for none, two missing files with equal default fields would match.
bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.kind != FileKind::none && b.kind != FileKind::none && a.device == b.device && a.index == b.index;
}
