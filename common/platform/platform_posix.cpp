// POSIX side of the platform layer.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "platform.h"
#include "platform_internal.h"
#include "text.h"
#include "utf8.h"

namespace {

// Implements the file, lock, folder-root and process calls with system calls that work relative to
// a folder descriptor. A path first becomes a Place through placeOf, which picks the innermost
// held root containing it and walks to the last folder; the call then acts on that folder and one
// name. The list of held roots, headed by gInnermostRoot, is the state these calls share, so
// holdFolderRoot changes how later paths are reached until releaseFolderRoot. Failures come back
// as false or kNoFile with the reason in an optional string, and several callers also read errno.
int fdOf(NativeFile file) { return static_cast<int>(file); }

// Returns false so that a caller can record the reason and leave in one expression. A null error
// means the caller wants no text.
bool failWith(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// The system's reason for the last failure, in words.
bool failWithErrno(std::string* error) { return failWith(error, std::strerror(errno)); }

const char* const kInjected = "injected fault";

// ---- places: a folder handle and a name within it ----------------------------
//
// Every call that takes a path turns it into a place first. A path beneath
// a held root is walked from the root's handle one component at a time,
// refusing links and "..", so what the call acts on is the file beneath the
// folder that was checked, whatever is renamed meanwhile. Other paths are
// taken as they are, except one too long for the system, which is walked
// from the current folder (links followed: the user named it).

FolderRoot* gInnermostRoot = nullptr;

// Longest path handed to the system in one piece; longer ones are walked.
constexpr size_t kPathLimit = PATH_MAX - 1;

// What placeOf hands to an *at call. Copying is deleted because two copies would close the same
// owned descriptor. With the default AT_FDCWD a relative name counts from the current folder.
struct Place {
    int dir = AT_FDCWD;
    std::string name;        // one component, or "." for the folder itself
    bool owned = false;      // dir is ours to close
    bool rooted = false;     // reached beneath a root: never follow a link
    Place() = default;
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place() {
        // A root's own handle is never marked as owned: closing it here would cut off every later
        // call beneath that root.
        if (owned) ::close(dir);
    }
    const char* c() const { return name.c_str(); }
    int noFollow() const { return rooted ? O_NOFOLLOW : 0; }
    int statFlags() const { return rooted ? AT_SYMLINK_NOFOLLOW : 0; }
};

// Finds the root by comparing text, innermost first. The base ends in '/', so "/game/" contains
// "/game/a.txt" but not "/game2/a.txt". A path has to be spelled with the same prefix the root was
// held under.
const FolderRoot* rootOf(const std::string& path) {
    for (const FolderRoot* root = gInnermostRoot; root; root = root->outer) {
        const std::string& base = root->path;
        if (path.compare(0, base.size(), base) == 0) return root;
        // The folder itself written without its separator also belongs to the root: "/game" (5
        // characters) against "/game/" (6).
        if (path.size() + 1 == base.size() && base.compare(0, path.size(), path) == 0) return root;
    }
    return nullptr;
}

// Drops empty parts and ".", so "a//./b/" gives "a" and "b". ".." is kept, for placeOf to refuse
// beneath a root or to walk outside one.
std::vector<std::string> componentsOf(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

// Steps into folder name beneath dir; links refused when rooted.
int stepInto(int dir, const std::string& name, bool rooted) {
    // O_PATH gives a handle that only serves as a base for further calls and needs no read
    // permission on the folder. With O_NOFOLLOW alone it would open the link itself; O_DIRECTORY
    // makes that fail with ENOTDIR, which stepRefusal sorts out.
    return ::openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | (rooted ? O_NOFOLLOW : 0));
}

// Why a step beneath a root failed, in words; errno stays the system's.
std::string stepRefusal(int dir, const std::string& name, const std::string& walked) {
    // Saved first, because the fstatat below may overwrite it.
    const int reason = errno;
    struct stat info {};
    std::string text;
    if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
        text = walked + " is a symbolic link: it may lead out of the folder, so it is not followed";
    else if (reason == ENOTDIR)
        text = walked + " is not a folder";
    else
        text = std::strerror(reason);
    // A refused link arrives as ENOTDIR, just like a plain file on the way. Turning it into ELOOP
    // lets nameKind, identityOfPath and tryLockFile tell the two apart. info starts zeroed, so a
    // failed look does not count as a link.
    errno = reason == ENOTDIR && S_ISLNK(info.st_mode) ? ELOOP : reason;
    return text;
}

// Enters every component but the last, which need not exist, so creating calls can use the result:
// with "/game/" held, "/game/mod/a.dds" gives the handle of mod and the name "a.dds". place must
// be freshly constructed, since its flags are set here but not cleared first.
bool placeOf(const std::string& path, Place& place, std::string* error) {
    if (path.empty()) return failWith(error, "no file name");
    const FolderRoot* root = rootOf(path);
    std::vector<std::string> parts;
    int dir = AT_FDCWD;
    std::string walked;
    if (root) {
        place.rooted = true;
        dir = static_cast<int>(root->folder);
        walked = root->path;
        // A path shorter than the root's text is the folder without its separator; substr would
        // throw there, so it simply has no parts.
        parts = componentsOf(path.size() < root->path.size() ? std::string() : path.substr(root->path.size()));
        // Refused before the first step, even where it would stay inside, as in "a/../b".
        for (const std::string& part : parts)
            if (part == "..") {
                errno = EACCES;
                return failWith(error, "leads out of " + root->path + " through \"..\"");
            }
    } else if (path.size() <= kPathLimit) {
        place.name = path;
        return true;
    } else {
        parts = componentsOf(path);
        // An absolute path starts at an owned handle on "/"; a relative one keeps AT_FDCWD and
        // owns nothing until its first step.
        if (path[0] == '/') dir = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC), place.owned = true, walked = "/";
    }
    // Nothing is left when the path names the starting folder itself, such as the root's own path;
    // "." then stands for it relative to dir.
    if (parts.empty()) {
        place.dir = dir;
        place.name = ".";
        return true;
    }
    // For "a", "b", "c" this enters a and b. Each handle is closed once the next one is open, so a
    // deep path does not use up descriptors.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        walked += parts[i];
        const int next = stepInto(dir, parts[i], place.rooted);
        if (next < 0) {
            const std::string text = place.rooted ? stepRefusal(dir, parts[i], walked) : std::strerror(errno);
            // The close below may overwrite errno, which callers read, so it is kept and put back.
            // Clearing owned stops the destructor from closing place.dir, which still has its
            // default value.
            const int reason = errno;
            if (place.owned) ::close(dir);
            place.owned = false;
            errno = reason;
            return failWith(error, text);
        }
        if (place.owned) ::close(dir);
        dir = next;
        place.owned = true;
        walked += '/';
    }
    place.dir = dir;
    place.name = parts.back();
    // Outside a root the separator stays, so the system still insists on a folder. Beneath one it
    // is dropped, because a trailing '/' makes the system follow a link in spite of the no-follow
    // flags.
    if (path.back() == '/' && !place.rooted) place.name += '/';
    return true;
}

// lstat (stat outside a root where links are followed) of a place.
int statPlace(const Place& place, struct stat& info, bool followOutsideRoot) {
    // Beneath a root followOutsideRoot has no effect: a final link is examined as a link, so
    // isDirectory gives false there for a link to a folder.
    return ::fstatat(place.dir, place.c(), &info, place.rooted || !followOutsideRoot ? AT_SYMLINK_NOFOLLOW : 0);
}

bool statPath(const std::string& path, struct stat& info, bool followOutsideRoot) {
    Place place;
    return placeOf(path, place, nullptr) && statPlace(place, info, followOutsideRoot) == 0;
}


// Refuses what is not a regular file; the descriptor stays open either way.
bool isRegularDescriptor(int fd, std::string* error) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return failWithErrno(error);
    if (S_ISDIR(info.st_mode)) return failWith(error, "is a folder");
    if (!S_ISREG(info.st_mode)) return failWith(error, "not a regular file (a device, pipe or socket)");
    return true;
}

// Opens without blocking on a FIFO, then checks the kind of file before any
// byte is read or written. flags may add O_CREAT (with mode 0666).
NativeFile openRegular(const std::string& path, int flags, std::string* error) {
    Place place;
    if (!placeOf(path, place, error)) return kNoFile;
    // O_NONBLOCK keeps a FIFO from waiting for a writer, O_NOCTTY keeps a terminal from becoming
    // the controlling one, and O_CLOEXEC keeps the descriptor out of programs started later. The
    // mode counts only with O_CREAT and is reduced by the umask.
    const int fd =
        ::openat(place.dir, place.c(), flags | place.noFollow() | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Outside a root ELOOP can also come from too long a chain of links, so the system's own
        // words are used there.
        if (errno == ELOOP && place.rooted) failWith(error, "is a symbolic link; it is not followed");
        else failWithErrno(error);
        return kNoFile;
    }
    if (!isRegularDescriptor(fd, error)) {
        ::close(fd);
        return kNoFile;
    }
    // Regular files never block; plain blocking calls from here on.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

// Cuts the target of /proc/self/exe after its last '/': "/opt/kit/tool" gives "/opt/kit/".
// readlink writes no terminating zero, so the string is built from the returned count. If the link
// cannot be read, "./" is used, which also ends in a separator.
std::string systemProgramFolder() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "./";
    const std::string path(buffer, static_cast<size_t>(n));
    return path.substr(0, path.find_last_of('/') + 1);
}

LocalTime systemLocalTime() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    ::localtime_r(&now.tv_sec, &parts);
    LocalTime t;
    // tm counts years from 1900 and months from 0, so tm_mon 11 becomes month 12.
    t.year = static_cast<uint16_t>(parts.tm_year + 1900);
    t.month = static_cast<uint16_t>(parts.tm_mon + 1);
    t.day = static_cast<uint16_t>(parts.tm_mday);
    t.hour = static_cast<uint16_t>(parts.tm_hour);
    t.minute = static_cast<uint16_t>(parts.tm_min);
    t.second = static_cast<uint16_t>(parts.tm_sec);
    // Taken from the same clock reading as the seconds, so the two fit together: 987654321 ns
    // gives 987.
    t.milliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000);
    return t;
}

void sleepMilliseconds(unsigned milliseconds) {
    // tv_nsec must stay below one second, hence the split: 1500 ms becomes 1 s and 500000000 ns.
    timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // When a signal interrupts the sleep, nanosleep stores the remaining time in wait, so the loop
    // finishes the sleep instead of starting it over.
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

bool fileExists(const std::string& path) {
    // Uses openRegular directly rather than openForReading, so a mere test does not count as a
    // step for failIoStep.
    const NativeFile f = openRegular(path, O_RDONLY, nullptr);
    if (f == kNoFile) return false;
    ::close(fdOf(f));
    return true;
}

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return statPath(path, info, true) && S_ISREG(info.st_mode);
}

// Outside a root a dangling link gives false, because its target is examined; beneath a root the
// link itself counts. nameTaken counts the link in both cases.
bool pathExists(const std::string& path) {
    struct stat info {};
    return statPath(path, info, true);
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return statPath(path.empty() ? "." : path, info, true) && S_ISDIR(info.st_mode);
}

bool moveFileReplace(const std::string& source, const std::string& target) {
    // rename can move folders and even replace an empty one, so they are turned down here, before
    // a step is counted.
    if (isDirectory(source) || isDirectory(target)) return false;
    return renameFile(source, target, true, nullptr);
}

bool deleteFileIfExists(const std::string& path) {
    // Counted before the path is looked at, so a missing file uses up a step as well.
    if (ioStepFails(IoStep::remove)) return false;
    Place place;
    // Without AT_REMOVEDIR unlinkat turns a folder down, and for a link it removes the link, not
    // its target.
    return placeOf(path, place, nullptr) && ::unlinkat(place.dir, place.c(), 0) == 0;
}

uint64_t fileSize(const std::string& path) {
    struct stat info {};
    // A folder's st_size says nothing about its contents, so it counts as 0. An empty file gives 0
    // too, so 0 does not prove that the file is missing.
    if (!statPath(path, info, true) || S_ISDIR(info.st_mode)) return 0;
    return static_cast<uint64_t>(info.st_size);
}

// ---- file handles ----------------------------------------------------------------

NativeFile openForReading(const std::string& path, std::string* error) {
    if (ioStepFails(IoStep::open)) {
        failWith(error, kInjected);
        return kNoFile;
    }
    return openRegular(path, O_RDONLY, error);
}

NativeFile openForUpdate(const std::string& path, std::string* error) {
    if (ioStepFails(IoStep::open)) {
        failWith(error, kInjected);
        return kNoFile;
    }
    return openRegular(path, O_RDWR, error);
}

NativeFile openForAppending(const std::string& path, std::string* error) {
    if (ioStepFails(IoStep::open)) {
        failWith(error, kInjected);
        return kNoFile;
    }
    // O_APPEND puts each write at the current end, even when another process has added to the file
    // meanwhile. O_NOFOLLOW is given here because openRegular adds it only beneath a root.
    return openRegular(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, error);
}

NativeFile createExclusive(const std::string& path, std::string* error) {
    if (ioStepFails(IoStep::create)) {
        failWith(error, kInjected);
        return kNoFile;
    }
    // O_EXCL with O_CREAT fails on any existing name, a symbolic link
    // included, and O_NOFOLLOW says so twice.
    Place place;
    if (!placeOf(path, place, error)) return kNoFile;
    // Needs no check of the file's kind as openRegular does: on success the file is one this call
    // has just made.
    const int fd = ::openat(place.dir, place.c(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) failWithErrno(error);
    return fd < 0 ? kNoFile : fd;
}

// read may return less than asked for, so it is repeated until count or the end: 100 bytes asked
// of a 60-byte file give true with got 60. After a failure got still holds the number of bytes
// read before it. The whole call counts as one step.
bool readFile(NativeFile file, void* buffer, size_t count, size_t& got, std::string* error) {
    got = 0;
    if (ioStepFails(IoStep::read)) return failWith(error, kInjected);
    char* out = static_cast<char*>(buffer);
    while (got < count) {
        const ssize_t n = ::read(fdOf(file), out + got, count - got);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return failWithErrno(error);
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

// pread leaves the file position alone, so this does not disturb readFile on the same handle.
bool readFileAt(NativeFile file, uint64_t offset, void* buffer, size_t count, std::string* error) {
    if (ioStepFails(IoStep::read)) return failWith(error, kInjected);
    char* out = static_cast<char*>(buffer);
    for (size_t done = 0; done < count;) {
        const ssize_t n = ::pread(fdOf(file), out + done, count - done, static_cast<off_t>(offset + done));
        // Unlike in readFile, reaching the end before count bytes is a failure, because the caller
        // asked for an exact range.
        if (n == 0) return failWith(error, "the file ends early");
        if (n < 0) {
            if (errno == EINTR) continue;
            return failWithErrno(error);
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool writeFile(NativeFile file, const void* bytes, size_t count, std::string* error) {
    if (ioStepFails(IoStep::write)) return failWith(error, kInjected);
    const char* in = static_cast<const char*>(bytes);
    // A write may take fewer bytes than offered, for instance on a nearly full disk; the next
    // round offers the rest and then gets the reason. Bytes written before a failure stay in the
    // file.
    for (size_t done = 0; done < count;) {
        const ssize_t n = ::write(fdOf(file), in + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failWithErrno(error);
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes without moving the position that writeFile uses. A handle from openForAppending does not
// fit here: on Linux pwrite appends on such a handle whatever the offset.
bool writeFileAt(NativeFile file, uint64_t offset, const void* bytes, size_t count, std::string* error) {
    if (ioStepFails(IoStep::write)) return failWith(error, kInjected);
    const char* in = static_cast<const char*>(bytes);
    for (size_t done = 0; done < count;) {
        const ssize_t n = ::pwrite(fdOf(file), in + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return failWithErrno(error);
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool flushFile(NativeFile file, std::string* error) {
    if (ioStepFails(IoStep::flush)) return failWith(error, kInjected);
    // failWithErrno returns false, so the right side records the reason and makes the whole result
    // false. The same form is used in the calls below.
    return ::fsync(fdOf(file)) == 0 || failWithErrno(error);
}

void startWritingOut(NativeFile file, uint64_t offset, uint64_t count) {
#if defined(__linux__)
    ::sync_file_range(fdOf(file), static_cast<off64_t>(offset), static_cast<off64_t>(count), SYNC_FILE_RANGE_WRITE);
#else
    (void)file, (void)offset, (void)count;
#endif
}

// Asks the descriptor, not a name, so a rename meanwhile does not matter. On failure size keeps
// its old value.
bool openFileSize(NativeFile file, uint64_t& size, std::string* error) {
    struct stat info {};
    if (::fstat(fdOf(file), &info) != 0) return failWithErrno(error);
    size = static_cast<uint64_t>(info.st_size);
    return true;
}

bool closeFile(NativeFile file, std::string* error) {
    // Cleanup code may therefore call this without knowing whether the open succeeded.
    if (file == kNoFile) return true;
    // Not repeated on EINTR: Linux releases the descriptor even when close reports an error, and a
    // second close could hit a file opened meanwhile by another thread.
    return ::close(fdOf(file)) == 0 || failWithErrno(error);
}

// With replace false it tries up to three ways, each for file systems that lack the one before:
// renameat2, a hard link followed by an unlink, and a look followed by a rename. Whichever is
// used, one step is counted.
bool renameFile(const std::string& from, const std::string& to, bool replace, std::string* error) {
    if (ioStepFails(IoStep::rename)) return failWith(error, kInjected);
    Place source, target;
    if (!placeOf(from, source, error) || !placeOf(to, target, error)) return false;
    if (replace) return ::renameat(source.dir, source.c(), target.dir, target.c()) == 0 || failWithErrno(error);
    // Never replaces: the kernel decides atomically that nothing is at the
    // target, a dangling link included.
    if (::syscall(SYS_renameat2, source.dir, source.c(), target.dir, target.c(), 1 /* RENAME_NOREPLACE */) == 0)
        return true;
    // These two say that the request itself is not supported. Any other error, EEXIST among them,
    // is the real answer and ends the attempt.
    if (errno != EINVAL && errno != ENOSYS) return failWithErrno(error);
    // File systems without it: a hard link never replaces anything either.
    if (::linkat(source.dir, source.c(), target.dir, target.c(), 0) == 0) {
        ::unlinkat(source.dir, source.c(), 0);
        return true;
    }
    // An existing target is the final answer; other failures lead on to the last way, since hard
    // links may be what is lacking.
    if (errno == EEXIST) return failWithErrno(error);
    // Without hard links (FAT, some shares): test, then rename.
    struct stat info {};
    if (::fstatat(target.dir, target.c(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        // fstatat succeeded, so errno is set by hand to give the same text as the two ways above.
        errno = EEXIST;
        return failWithErrno(error);
    }
    return ::renameat(source.dir, source.c(), target.dir, target.c()) == 0 || failWithErrno(error);
}

bool createFolder(const std::string& path, std::string* error) {
    if (ioStepFails(IoStep::create)) return failWith(error, kInjected);
    Place place;
    if (!placeOf(path, place, error)) return false;
    // The umask reduces 0777. An existing name fails with EEXIST, even when it is already a
    // folder.
    return ::mkdirat(place.dir, place.c(), 0777) == 0 || failWithErrno(error);
}

bool removeEmptyFolder(const std::string& path) {
    Place place;
    // AT_REMOVEDIR makes unlinkat act as rmdir, which refuses a folder that still has entries.
    return placeOf(path, place, nullptr) && ::unlinkat(place.dir, place.c(), AT_REMOVEDIR) == 0;
}

bool nameTaken(const std::string& path) {
    struct stat info {};
    return !path.empty() && statPath(path, info, false);
}

void discardTemporaryFile(const std::string& path) {
    Place place;
    if (placeOf(path, place, nullptr)) ::unlinkat(place.dir, place.c(), 0);
}

NameKind nameKind(const std::string& path) {
    struct stat info {};
    Place place;
    // Answered before placeOf, which sets no errno for an empty name; the ELOOP test below would
    // read a leftover value.
    if (path.empty()) return NameKind::none;
    // A link on the way beneath a root is as much a link as one at the end.
    if (!placeOf(path, place, nullptr)) return errno == ELOOP ? NameKind::link : NameKind::none;
    // A name that cannot be examined also counts as none here; identityOfPath is the call that
    // tells the two apart.
    if (statPlace(place, info, false) != 0) return NameKind::none;
    if (S_ISLNK(info.st_mode)) return NameKind::link;
    if (S_ISDIR(info.st_mode)) return NameKind::folder;
    if (S_ISREG(info.st_mode)) return NameKind::regularFile;
    return NameKind::other;
}

namespace {

// Device and inode are both kept because an inode number is unique only within one file system.
FileIdentity identityOfStat(const struct stat& info) {
    FileIdentity identity;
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

// The path with every link and "." or ".." resolved, or false.
bool resolvedPath(const std::string& path, std::string& resolved) {
    // realpath allocates its result with malloc, so it must be released with free. It fails when a
    // component is missing, which is why pathInsideFolder first cuts the path back to its existing
    // part.
    std::unique_ptr<char, void (*)(void*)> full(::realpath(path.c_str(), nullptr), std::free);
    if (!full) return false;
    resolved = full.get();
    return true;
}

}  // namespace

bool identityOfPath(const std::string& path, FileIdentity& identity, std::string* error) {
    identity = FileIdentity();
    Place place;
    std::string why;
    // A missing folder on the way, or a file where a folder should be, means that nothing is at
    // path: the result is true with kind none. A link on the way beneath a root arrives as ELOOP
    // and is a failure.
    if (!placeOf(path, place, &why)) return errno == ENOENT || errno == ENOTDIR || failWith(error, why);
    struct stat info {};
    if (statPlace(place, info, false) != 0) return errno == ENOENT || errno == ENOTDIR || failWithErrno(error);
    identity = identityOfStat(info);
    return true;
}

NativeFile openWithoutLinks(const std::string& path, std::string* error) {
    Place place;
    if (!placeOf(path, place, error)) return kNoFile;
    // O_NOFOLLOW applies outside roots too. The kind of file is not checked here, so O_NONBLOCK
    // stays set on the handle, unlike in openRegular.
    const int fd = ::openat(place.dir, place.c(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) failWith(error, "is a symbolic link");
        else failWithErrno(error);
        return kNoFile;
    }
    return fd;
}

bool identityOfFile(NativeFile file, FileIdentity& identity, std::string* error) {
    // Reset first, so that after a failure kind is none, which sameFile matches with nothing.
    identity = FileIdentity();
    struct stat info {};
    if (::fstat(fdOf(file), &info) != 0) return failWithErrno(error);
    identity = identityOfStat(info);
    return true;
}

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    // Two missing files both have device 0 and index 0 and would match without the tests of kind.
    // Size and link count are left out because they can change while the file stays the same.
    return a.kind != FileKind::none && b.kind != FileKind::none && a.device == b.device && a.index == b.index;
}

bool pathInsideFolder(const std::string& path, const std::string& folder, std::string* error) {
    // Beneath a root the walk itself refuses every link and "..".
    const FolderRoot* held = rootOf(path);
    if (held && rootOf(folder.empty() ? "." : folder) == held) {
        Place place;
        if (!placeOf(path, place, error)) return false;
        struct stat info {};
        // placeOf does not enter the last component, so whether that one is a link is looked at
        // here. A missing one passes.
        if (statPlace(place, info, false) == 0 && S_ISLNK(info.st_mode))
            return failWith(error, "it is a symbolic link: it may lead out of the folder, so it is not followed");
        return true;
    }
    std::string root, reached;
    if (!resolvedPath(folder.empty() ? "." : folder, root)) return failWithErrno(error);
    // The part of path that exists is resolved; what is missing below it
    // cannot be a link, only a way back up, which is refused.
    std::string existing = path;
    while (existing.size() > 1 && existing.back() == '/') existing.pop_back();
    std::string missing;
    struct stat info {};
    // Moves missing components from the end of existing to the front of missing: with only /game
    // there, "/game/new/a.txt" gives "a.txt", then "new/a.txt". lstat does not follow a final
    // link, so a dangling link ends the loop as something that exists and is refused below.
    while (!existing.empty() && ::lstat(existing.c_str(), &info) != 0) {
        const size_t cut = existing.find_last_of('/');
        missing = existing.substr(cut == std::string::npos ? 0 : cut + 1) + (missing.empty() ? "" : "/" + missing);
        // A cut at 0 keeps "/" itself. A relative name without a separator leaves existing empty,
        // which then stands for the current folder.
        existing = cut == std::string::npos ? std::string() : existing.substr(0, cut == 0 ? 1 : cut);
    }
    // With separators around missing, one search finds ".." at the start, in the middle and at the
    // end, but not within a name such as "a..b".
    if (("/" + missing + "/").find("/../") != std::string::npos)
        return failWith(error, "leads out of " + folder + " through \"..\"");
    if (!resolvedPath(existing.empty() ? "." : existing, reached))
        return failWith(error, S_ISLNK(info.st_mode) ? existing + " is a link to nothing" : std::strerror(errno));
    // The prefix built below would be "//", which no resolved path here is expected to start with,
    // and everything lies inside "/" anyway.
    if (root == "/") return true;
    // The added separator keeps "/game2" from passing as part of "/game". The folder itself counts
    // as inside.
    if (reached == root || reached.compare(0, root.size() + 1, root + "/") == 0) return true;
    return failWith(error, "leads out of " + folder + " (to " + reached + ")");
}

// Creates or opens the file, checks what was opened, locks it, and then checks that the name still
// leads to the locked file. lock is written only when the result is taken; left gets the earlier
// holder's text.
LockAttempt tryLockFile(const std::string& path, FileLock& lock, std::string& left, std::string* error) {
    left.clear();
    Place place;
    if (!placeOf(path, place, error)) {
        // A link on the way beneath a root is something that occupies the name, not a failure of
        // the system.
        if (errno == ELOOP) return LockAttempt::refused;
        return LockAttempt::failed;
    }
    // The holder removes the file before it lets go: a lock taken on a file
    // that is no longer at path locks nothing, so open it again.
    for (int attempt = 0; attempt < 16; ++attempt) {
        bool created = true;
        // O_EXCL settles who made the file: on success it is new and holds no earlier text, while
        // EEXIST leads to the examination below.
        int fd = ::openat(place.dir, place.c(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) {
            // Someone else's file: what it is decides before it is opened
            // for writing, and a link is never followed.
            created = false;
            struct stat named {};
            if (::fstatat(place.dir, place.c(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT) continue;  // its holder just removed it
                failWithErrno(error);
                return LockAttempt::failed;
            }
            // The link count matters because describeLock empties and rewrites the file, which
            // would also change it under its other name.
            const char* refusal = S_ISLNK(named.st_mode)  ? "is a symbolic link, not a lock file carkit made"
                                  : S_ISDIR(named.st_mode) ? "is a folder, not a lock file carkit made"
                                  : !S_ISREG(named.st_mode)
                                      ? "is a device, pipe or socket, not a lock file carkit made"
                                  : named.st_nlink != 1 ? "is a file with more than one name (a hard link), not a lock "
                                                          "file carkit made"
                                                        : nullptr;
            if (refusal) {
                failWith(error, refusal);
                return LockAttempt::refused;
            }
            fd = ::openat(place.dir, place.c(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT) continue;
        }
        if (fd < 0) {
            // A link put there after the look is stopped by O_NOFOLLOW and gets the same answer as
            // one seen by it.
            if (errno == ELOOP) {
                failWith(error, "is a symbolic link, not a lock file carkit made");
                return LockAttempt::refused;
            }
            failWithErrno(error);
            return LockAttempt::failed;
        }
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_nlink != 1) {
            // Swapped between the look and the open.
            ::close(fd);
            failWith(error, "is not a lock file carkit made (a link, a device or a file with more than one name)");
            return LockAttempt::refused;
        }
        // The lock belongs to this open file and goes when it is closed, also by the end of the
        // process. O_CLOEXEC keeps started programs from holding it on.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int reason = errno;
            ::close(fd);
            if (reason == EWOULDBLOCK || reason == EINTR) return LockAttempt::busy;
            errno = reason;
            failWithErrno(error);
            return LockAttempt::failed;
        }
        struct stat named {};
        // The earlier holder may have removed the file between the open and the flock. The lock
        // would then be on a nameless file while another process creates and locks a new one at
        // path; comparing inode and device catches that.
        if (::fstatat(place.dir, place.c(), &named, AT_SYMLINK_NOFOLLOW) != 0 || held.st_ino != named.st_ino || held.st_dev != named.st_dev) {
            ::close(fd);
            continue;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        if (!created) {
            char text[512];
            // At most 512 bytes are taken over, and a longer text is cut. pread leaves the file
            // position at the start.
            const ssize_t n = ::pread(fd, text, sizeof text, 0);
            if (n > 0) left.assign(text, static_cast<size_t>(n));
        }
        // From here the FileLock owns the descriptor, and unlockFile closes it.
        lock.file = fd;
        lock.path = path;
        return LockAttempt::taken;
    }
    failWith(error, "the lock file keeps being replaced");
    return LockAttempt::failed;
}

void describeLock(FileLock& lock, const std::string& text) {
    if (lock.file == kNoFile) return;
    // Emptied first, so that a shorter text leaves no remainder of the earlier one. A failure is
    // not passed on, since the lock does not depend on the text.
    if (::ftruncate(fdOf(lock.file), 0) != 0 ||
        ::pwrite(fdOf(lock.file), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
        // Only a note for a person looking at a leftover lock file.
    }
}

// Removes the name while the lock is still held and closes the file after that. In the other order
// another process could take the lock on the old file and then have its name removed.
void unlockFile(FileLock& lock) {
    if (lock.file == kNoFile) return;
    // Only the file this lock holds goes: a name swapped meanwhile stays.
    Place place;
    struct stat named {}, held {};
    if (placeOf(lock.path, place, nullptr) && statPlace(place, named, false) == 0 &&
        ::fstat(fdOf(lock.file), &held) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
        ::unlinkat(place.dir, place.c(), 0);
    ::close(fdOf(lock.file));
    lock.file = kNoFile;
    lock.path.clear();
}

unsigned long currentProcessId() { return static_cast<unsigned long>(::getpid()); }

void flushFolder(const std::string& folder) {
    Place place;
    if (!placeOf(folder.empty() ? "." : folder, place, nullptr)) return;
    // fsync does not work on the O_PATH handles that the walk yields, so the folder is opened for
    // reading here.
    const int fd = ::openat(place.dir, place.c(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | place.noFollow());
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool listDirectory(const std::string& folder, const std::string& pattern, std::vector<DirEntry>& entries) {
    entries.clear();
    Place place;
    if (!placeOf(folder.empty() ? "." : folder, place, nullptr)) return false;
    const int fd = ::openat(place.dir, place.c(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | place.noFollow());
    if (fd < 0) return false;
    // On success the directory stream takes over fd and closedir closes it; only when fdopendir
    // fails is fd still ours to close.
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
        // Looked up relative to fd, so no path has to be walked again. Outside a root a link to a
        // folder counts as a folder, beneath one it does not. An entry that vanished meanwhile is
        // listed as no folder.
        entry.isDirectory = ::fstatat(fd, name.c_str(), &info, place.statFlags()) == 0 && S_ISDIR(info.st_mode);
        entry.isHidden = name[0] == '.';  // the POSIX convention for hidden entries
        entries.push_back(entry);
    }
    return !entries.empty();
}

// ---- per-user settings ---------------------------------------------------------

std::string userSettingsFolder() {
    // The XDG base directory rule: a relative XDG_CONFIG_HOME is ignored.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return std::string(config) + "/vkr-modkit/";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config/vkr-modkit/";
    // The caller gets "" rather than a folder that depends on where the program was started.
    return std::string();
}

// ---- shell -------------------------------------------------------------------

void systemShellOpen(WindowHandle, const std::string& path, const std::string& workingFolder) {
    // The system's default open action, started in the given folder and not
    // awaited: a grandchild runs it so no zombie is left behind.
    const pid_t child = ::fork();
    if (child == 0) {
        // The child ends at once and is collected by the waitpid below; the grandchild is then
        // left to the system to collect.
        if (::fork() == 0) {
            // _exit skips the exit handlers and does not flush the output buffers copied from the
            // parent, whose text would otherwise appear twice.
            if (!workingFolder.empty() && ::chdir(workingFolder.c_str()) != 0) ::_exit(127);
            ::execlp("xdg-open", "xdg-open", path.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::_exit(0);
    }
    if (child > 0) ::waitpid(child, nullptr, 0);
}

// ---- streams -------------------------------------------------------------------

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

// A POSIX terminal takes UTF-8 as it is.
void startConsoleText() {}

bool isTerminalStream(std::FILE* stream) { return stream && ::isatty(::fileno(stream)) == 1; }

std::string consoleText(const std::string& text) { return validUtf8(text); }

namespace {
// A word the shell takes as it is: single quotes, each ' written as '\''.
std::string shellQuoted(const std::string& text) {
    // Within single quotes only the closing quote has a meaning to the shell, so it's becomes
    // 'it'\''s': close, an escaped quote, open again.
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
}  // namespace

bool runScriptAndWait(const std::string& script, const std::string& folder) {
    std::fflush(stdout);
    std::fflush(stderr);
    // With && the script does not run in the wrong folder when cd fails, and exec makes its exit
    // status that of the whole command. A relative script path counts from folder.
    const std::string command = "cd " + shellQuoted(folder) + " && exec /bin/sh " + shellQuoted(script);
    // system returns a wait status: 0 means a normal end with code 0, while another code, a signal
    // or a failed start gives false.
    return std::system(command.c_str()) == 0;
}


// ---- folders held open ----------------------------------------------------------

FolderRoot::~FolderRoot() { releaseFolderRoot(*this); }

// Every name is taken as it is written.
std::string pathNameProblem(const std::string&) { return std::string(); }

bool holdFolderRoot(const std::string& folder, FolderRoot& root, std::string* error) {
    // Lets a FolderRoot be used again without losing the handle it still holds.
    releaseFolderRoot(root);
    // The stored path must end in '/', because rootOf compares it as a prefix.
    const std::string named = folder.empty() ? std::string("./") : folder.back() == '/' ? folder : folder + '/';
    // The folder itself is reached as the user named it (an outer root's
    // rules apply); a long path is walked.
    Place place;
    if (!placeOf(named, place, error)) return false;
    const int fd = ::openat(place.dir, place.c(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | place.noFollow());
    if (fd < 0) return errno == ENOTDIR ? failWith(error, "not a folder") : failWithErrno(error);
    // Filled only after the open succeeded, so after a failure root is empty and releasing it does
    // nothing.
    root.folder = fd;
    root.path = named;
    root.outer = gInnermostRoot;
    // The list keeps the address of the caller's object, which must therefore stay in place while
    // held; its destructor takes it out of the list.
    gInnermostRoot = &root;
    return true;
}

void releaseFolderRoot(FolderRoot& root) {
    // Makes a second release do nothing, as when the destructor runs after an explicit one.
    if (root.folder == kNoFile) return;
    // Roots are released in the reverse order they were held.
    if (gInnermostRoot == &root) gInnermostRoot = root.outer;
    ::close(fdOf(root.folder));
    root.folder = kNoFile;
    root.outer = nullptr;
}

namespace {

// What stops a change in an open folder, or "" when nothing does.
std::string folderChangeRefusal(int folder) {
    // Tested before the permissions, because faccessat fails on a read-only file system too, and
    // its advice about permissions would not help there.
    struct statvfs volume {};
    if (::fstatvfs(folder, &volume) == 0 && (volume.f_flag & ST_RDONLY))
        return "the folder is on a read-only file system";
    // Some file systems do not know these flags; a failing ioctl counts as no mark.
    int flags = 0;
    if (::ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)))
        return "the folder is marked immutable or append-only (chattr +i or +a): clear that mark first";
    // Adding or removing names needs write and search permission on the folder. AT_EACCESS asks
    // for the effective user, under whom the file calls run, not the real one.
    if (::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0)
        return "this user may not change files in the folder (" + std::string(std::strerror(errno)) +
               "): give the user write permission, or run as the folder's owner";
    return std::string();
}

}  // namespace

bool folderTakesFiles(const std::string& folder, std::string* error) {
    Place place;
    if (!placeOf(folder.empty() ? "." : folder, place, error)) return false;
    // The ioctl in folderChangeRefusal needs a really opened folder; an O_PATH handle does not
    // serve it.
    const int fd = ::openat(place.dir, place.c(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | place.noFollow());
    if (fd < 0) return failWithErrno(error);
    const std::string refusal = folderChangeRefusal(fd);
    ::close(fd);
    return refusal.empty() || failWith(error, refusal);
}

bool canReplaceFile(const std::string& path, std::string* error) {
    const size_t cut = path.find_last_of('/');
    // Replacing or removing a file changes its folder's entries, so the folder is asked first. cut
    // + 1 keeps the separator: "/a.txt" asks about "/", not about an empty name.
    if (!folderTakesFiles(cut == std::string::npos ? std::string(".") : path.substr(0, cut + 1), error)) return false;
    Place place;
    if (!placeOf(path, place, error)) return false;
    struct stat info {};
    // A missing name or something other than a regular file has no mark to look for, so the
    // folder's answer stands.
    if (statPlace(place, info, false) != 0 || !S_ISREG(info.st_mode)) return true;
    const int fd = ::openat(place.dir, place.c(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    int flags = 0;
    // The mark stops a replacement even in a writable folder. A file that cannot be opened for
    // reading, or whose flags cannot be read, counts as unmarked.
    const bool marked =
        fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL));
    if (fd >= 0) ::close(fd);
    return !marked ||
           failWith(error, "the file is marked immutable or append-only (chattr +i or +a): clear that mark first");
}
