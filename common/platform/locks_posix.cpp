// POSIX: exclusive lock files held with flock, which the system drops when
// the holder ends, a killed one included.
#include <sys/file.h>

#include "paths_posix.h"

namespace {

// Why an existing name is not a lock file to take over, or null.
const char* lockRefusal(const struct stat& named) {
    if (S_ISLNK(named.st_mode)) return "is a symbolic link, not a lock file carkit made";
    if (S_ISDIR(named.st_mode)) return "is a folder, not a lock file carkit made";
    if (!S_ISREG(named.st_mode)) return "is a device, pipe or socket, not a lock file carkit made";
    if (named.st_nlink != 1) return "is a file with more than one name (a hard link), not a lock file carkit made";
    return nullptr;
}

}  // namespace

Result<std::string> tryLockFile(const std::string& path, FileLock& lock) {
    auto refused = [&](const char* text) { return fileProblem(ProblemCode::notAFile, text, path); };
    auto failed = [&] { return errnoProblem(ProblemCode::cannotOpen, path); };
    Place place;
    if (Status placed = placeOf(path, place); !placed) {
        if (errno == ELOOP) return refused(placed.problem.text.c_str());
        placed.problem.code = ProblemCode::cannotOpen;
        return placed.problem;
    }
    // The holder removes the file before it lets go: a lock taken on a file
    // that is no longer at path locks nothing, so open it again.
    for (int attempt = 0; attempt < 16; ++attempt) {
        bool created = true;
        int fd = ::openat(place.dir, place.c(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) {
            // Someone else's file: what it is decides before it is opened
            // for writing, and a link is never followed.
            created = false;
            struct stat named {};
            if (::fstatat(place.dir, place.c(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT) continue;  // its holder just removed it
                return failed();
            }
            if (const char* refusal = lockRefusal(named)) return refused(refusal);
            fd = ::openat(place.dir, place.c(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT) continue;
        }
        if (fd < 0) {
            if (errno == ELOOP) return refused("is a symbolic link, not a lock file carkit made");
            return failed();
        }
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_nlink != 1) {
            // Swapped between the look and the open.
            ::close(fd);
            return refused("is not a lock file carkit made (a link, a device or a file with more than one name)");
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int reason = errno;
            ::close(fd);
            if (reason == EWOULDBLOCK || reason == EINTR)
                return fileProblem(ProblemCode::busy, "held by another process", path);
            errno = reason;
            return failed();
        }
        struct stat named {};
        if (::fstatat(place.dir, place.c(), &named, AT_SYMLINK_NOFOLLOW) != 0 || held.st_ino != named.st_ino ||
            held.st_dev != named.st_dev) {
            ::close(fd);
            continue;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        std::string left;
        if (!created) {
            char text[512];
            const ssize_t n = ::pread(fd, text, sizeof text, 0);
            if (n > 0) left.assign(text, static_cast<size_t>(n));
        }
        lock.file = fd;
        lock.path = path;
        return left;
    }
    return fileProblem(ProblemCode::cannotOpen, "the lock file keeps being replaced", path);
}

void describeLock(FileLock& lock, const std::string& text) {
    if (lock.file == kNoFile) return;
    if (::ftruncate(fdOf(lock.file), 0) != 0 ||
        ::pwrite(fdOf(lock.file), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
        // Only a note for a person looking at a leftover lock file.
    }
}

void unlockFile(FileLock& lock) {
    if (lock.file == kNoFile) return;
    // Only the file this lock holds goes: a name swapped meanwhile stays.
    Place place;
    struct stat named {
    }, held{};
    if (placeOf(lock.path, place) && statPlace(place, named, false) == 0 && ::fstat(fdOf(lock.file), &held) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino)
        ::unlinkat(place.dir, place.c(), 0);
    ::close(fdOf(lock.file));
    lock.file = kNoFile;
    lock.path.clear();
}

unsigned long currentProcessId() { return static_cast<unsigned long>(::getpid()); }
