// POSIX side of the platform layer.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

int fdOf(NativeFile file) { return static_cast<int>(file); }

bool failWith(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// The system's reason for the last failure, in words.
bool failWithErrno(std::string* error) { return failWith(error, std::strerror(errno)); }

const char* const kInjected = "injected fault";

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
    if (path.empty()) {
        failWith(error, "no file name");
        return kNoFile;
    }
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        failWithErrno(error);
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
    t.year = static_cast<uint16_t>(parts.tm_year + 1900);
    t.month = static_cast<uint16_t>(parts.tm_mon + 1);
    t.day = static_cast<uint16_t>(parts.tm_mday);
    t.hour = static_cast<uint16_t>(parts.tm_hour);
    t.minute = static_cast<uint16_t>(parts.tm_min);
    t.second = static_cast<uint16_t>(parts.tm_sec);
    t.milliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000);
    return t;
}

void sleepMilliseconds(unsigned milliseconds) {
    timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

bool fileExists(const std::string& path) {
    const NativeFile f = openRegular(path, O_RDONLY, nullptr);
    if (f == kNoFile) return false;
    ::close(fdOf(f));
    return true;
}

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool pathExists(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool moveFileReplace(const std::string& source, const std::string& target) {
    if (isDirectory(source) || isDirectory(target)) return false;
    return renameFile(source, target, true, nullptr);
}

bool deleteFileIfExists(const std::string& path) {
    if (ioStepFails(IoStep::remove)) return false;
    return !isDirectory(path) && ::unlink(path.c_str()) == 0;
}

uint64_t fileSize(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return 0;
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
    return openRegular(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, error);
}

NativeFile createExclusive(const std::string& path, std::string* error) {
    if (ioStepFails(IoStep::create)) {
        failWith(error, kInjected);
        return kNoFile;
    }
    // O_EXCL with O_CREAT fails on any existing name, a symbolic link
    // included, and O_NOFOLLOW says so twice.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) failWithErrno(error);
    return fd < 0 ? kNoFile : fd;
}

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

bool readFileAt(NativeFile file, uint64_t offset, void* buffer, size_t count, std::string* error) {
    if (ioStepFails(IoStep::read)) return failWith(error, kInjected);
    char* out = static_cast<char*>(buffer);
    for (size_t done = 0; done < count;) {
        const ssize_t n = ::pread(fdOf(file), out + done, count - done, static_cast<off_t>(offset + done));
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
    return ::fsync(fdOf(file)) == 0 || failWithErrno(error);
}

void startWritingOut(NativeFile file, uint64_t offset, uint64_t count) {
#if defined(__linux__)
    ::sync_file_range(fdOf(file), static_cast<off64_t>(offset), static_cast<off64_t>(count), SYNC_FILE_RANGE_WRITE);
#else
    (void)file, (void)offset, (void)count;
#endif
}

bool openFileSize(NativeFile file, uint64_t& size, std::string* error) {
    struct stat info {};
    if (::fstat(fdOf(file), &info) != 0) return failWithErrno(error);
    size = static_cast<uint64_t>(info.st_size);
    return true;
}

bool closeFile(NativeFile file, std::string* error) {
    if (file == kNoFile) return true;
    return ::close(fdOf(file)) == 0 || failWithErrno(error);
}

bool renameFile(const std::string& from, const std::string& to, bool replace, std::string* error) {
    if (ioStepFails(IoStep::rename)) return failWith(error, kInjected);
    if (replace) return ::rename(from.c_str(), to.c_str()) == 0 || failWithErrno(error);
    // A hard link never replaces anything: an existing target, a dangling
    // link included, makes it fail with EEXIST.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST) return failWithErrno(error);
    // File systems without hard links (FAT, some shares): test, then rename.
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0) {
        errno = EEXIST;
        return failWithErrno(error);
    }
    return ::rename(from.c_str(), to.c_str()) == 0 || failWithErrno(error);
}

bool createFolder(const std::string& path, std::string* error) {
    if (ioStepFails(IoStep::create)) return failWith(error, kInjected);
    return ::mkdir(path.c_str(), 0777) == 0 || failWithErrno(error);
}

bool removeEmptyFolder(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

bool nameTaken(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::lstat(path.c_str(), &info) == 0;
}

void discardTemporaryFile(const std::string& path) { ::unlink(path.c_str()); }

NameKind nameKind(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::lstat(path.c_str(), &info) != 0) return NameKind::none;
    if (S_ISLNK(info.st_mode)) return NameKind::link;
    if (S_ISDIR(info.st_mode)) return NameKind::folder;
    if (S_ISREG(info.st_mode)) return NameKind::regularFile;
    return NameKind::other;
}

namespace {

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
    std::unique_ptr<char, void (*)(void*)> full(::realpath(path.c_str(), nullptr), std::free);
    if (!full) return false;
    resolved = full.get();
    return true;
}

}  // namespace

bool identityOfPath(const std::string& path, FileIdentity& identity, std::string* error) {
    identity = FileIdentity();
    if (path.empty()) return failWith(error, "no file name");
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT || errno == ENOTDIR || failWithErrno(error);
    identity = identityOfStat(info);
    return true;
}

NativeFile openWithoutLinks(const std::string& path, std::string* error) {
    if (path.empty()) {
        failWith(error, "no file name");
        return kNoFile;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) failWith(error, "is a symbolic link");
        else failWithErrno(error);
        return kNoFile;
    }
    return fd;
}

bool identityOfFile(NativeFile file, FileIdentity& identity, std::string* error) {
    identity = FileIdentity();
    struct stat info {};
    if (::fstat(fdOf(file), &info) != 0) return failWithErrno(error);
    identity = identityOfStat(info);
    return true;
}

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.kind != FileKind::none && b.kind != FileKind::none && a.device == b.device && a.index == b.index;
}

bool pathInsideFolder(const std::string& path, const std::string& folder, std::string* error) {
    std::string root, reached;
    if (!resolvedPath(folder.empty() ? "." : folder, root)) return failWithErrno(error);
    // The part of path that exists is resolved; what is missing below it
    // cannot be a link, only a way back up, which is refused.
    std::string existing = path;
    while (existing.size() > 1 && existing.back() == '/') existing.pop_back();
    std::string missing;
    struct stat info {};
    while (!existing.empty() && ::lstat(existing.c_str(), &info) != 0) {
        const size_t cut = existing.find_last_of('/');
        missing = existing.substr(cut == std::string::npos ? 0 : cut + 1) + (missing.empty() ? "" : "/" + missing);
        existing = cut == std::string::npos ? std::string() : existing.substr(0, cut == 0 ? 1 : cut);
    }
    if (("/" + missing + "/").find("/../") != std::string::npos)
        return failWith(error, "leads out of " + folder + " through \"..\"");
    if (!resolvedPath(existing.empty() ? "." : existing, reached))
        return failWith(error, S_ISLNK(info.st_mode) ? existing + " is a link to nothing" : std::strerror(errno));
    if (root == "/") return true;
    if (reached == root || reached.compare(0, root.size() + 1, root + "/") == 0) return true;
    return failWith(error, "leads out of " + folder + " (to " + reached + ")");
}

LockAttempt tryLockFile(const std::string& path, FileLock& lock, std::string& left, std::string* error) {
    left.clear();
    // The holder removes the file before it lets go: a lock taken on a file
    // that is no longer at path locks nothing, so open it again.
    for (int attempt = 0; attempt < 16; ++attempt) {
        bool created = true;
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) {
            // Someone else's file: what it is decides before it is opened
            // for writing, and a link is never followed.
            created = false;
            struct stat named {};
            if (::lstat(path.c_str(), &named) != 0) {
                if (errno == ENOENT) continue;  // its holder just removed it
                failWithErrno(error);
                return LockAttempt::failed;
            }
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
            fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT) continue;
        }
        if (fd < 0) {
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
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int reason = errno;
            ::close(fd);
            if (reason == EWOULDBLOCK || reason == EINTR) return LockAttempt::busy;
            errno = reason;
            failWithErrno(error);
            return LockAttempt::failed;
        }
        struct stat named {};
        if (::lstat(path.c_str(), &named) != 0 || held.st_ino != named.st_ino || held.st_dev != named.st_dev) {
            ::close(fd);
            continue;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        if (!created) {
            char text[512];
            const ssize_t n = ::pread(fd, text, sizeof text, 0);
            if (n > 0) left.assign(text, static_cast<size_t>(n));
        }
        lock.file = fd;
        lock.path = path;
        return LockAttempt::taken;
    }
    failWith(error, "the lock file keeps being replaced");
    return LockAttempt::failed;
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
    ::unlink(lock.path.c_str());
    ::close(fdOf(lock.file));
    lock.file = kNoFile;
    lock.path.clear();
}

unsigned long currentProcessId() { return static_cast<unsigned long>(::getpid()); }

void flushFolder(const std::string& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool listDirectory(const std::string& folder, const std::string& pattern, std::vector<DirEntry>& entries) {
    entries.clear();
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
    if (!dir) return false;
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." || !wildcardMatch(pattern, name)) continue;
        DirEntry entry;
        entry.name = name;
        entry.isDirectory = isDirectory(folder + name);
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
    return std::string();
}

// ---- shell -------------------------------------------------------------------

void systemShellOpen(WindowHandle, const std::string& path, const std::string& workingFolder) {
    // The system's default open action, started in the given folder and not
    // awaited: a grandchild runs it so no zombie is left behind.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::fork() == 0) {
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
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
}  // namespace

bool runScriptAndWait(const std::string& script, const std::string& folder) {
    std::fflush(stdout);
    std::fflush(stderr);
    const std::string command = "cd " + shellQuoted(folder) + " && exec /bin/sh " + shellQuoted(script);
    return std::system(command.c_str()) == 0;
}

// ---- folders held open (first form: the root is only remembered) ----------

FolderRoot::~FolderRoot() { releaseFolderRoot(*this); }

bool holdFolderRoot(const std::string& folder, FolderRoot& root, std::string* error) {
    if (!isDirectory(folder)) return failWith(error, "not a folder");
    root.path = folder;
    if (root.path.empty() || root.path.back() != '/') root.path += '/';
    return true;
}

void releaseFolderRoot(FolderRoot& root) { root.path.clear(); }

bool canReplaceFile(const std::string&, std::string*) { return true; }
bool folderTakesFiles(const std::string&, std::string*) { return true; }
