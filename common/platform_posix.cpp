// POSIX side of the platform layer.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "file_ops.h"
#include "ini_text.h"
#include "platform.h"
#include "platform_internal.h"
#include "text.h"

namespace {

// Owns one file descriptor and closes it at the end of its scope, so early returns need no close
// of their own. A failed open is held as -1 and not closed; copying is deleted because two owners
// would close the same number twice.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// Copies from the current offsets until read reports end of file with 0. A call interrupted by a
// signal (EINTR) is repeated; other errors give false and leave a partly written target for the
// caller to remove.
bool copyContents(int from, int to) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write may take less than asked: if 40000 of 65536 bytes go out, the next round sends the
        // remaining 25536 from offset 40000.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer + done, static_cast<size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += put;
        }
    }
}

}  // namespace

std::string systemProgramFolder() {
    char buffer[PATH_MAX];
    // readlink adds no terminator, so the string is built from the returned length. For
    // "/opt/app/tool" the result is "/opt/app/", with the slash kept so that a file name can be
    // appended directly.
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
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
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
    // 1500 ms becomes 1 s and 500000000 ns; tv_nsec has to stay below one second.
    timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // nanosleep writes the unslept rest back into wait, so an interrupted sleep goes on with what
    // is left instead of starting over.
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

bool canOpenForReading(const std::string& path) {
    if (path.empty()) return false;
    Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (f.fd < 0) return false;
    struct stat info {};
    // open with O_RDONLY succeeds on a folder too, so the type is checked on the open descriptor.
    return ::fstat(f.fd, &info) == 0 && !S_ISDIR(info.st_mode);
}

bool pathExists(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool copyFile(const std::string& source, const std::string& target, bool overwrite) {
    Fd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (from.fd < 0 || ::fstat(from.fd, &info) != 0 || S_ISDIR(info.st_mode)) return false;
    // Only the permission bits carry over, not set-user-ID and the like; the process umask can
    // still clear some of them at creation.
    const mode_t mode = info.st_mode & 0777;
    if (!overwrite) {
        // O_EXCL: an existing target makes the copy fail and stays as it is.
        Fd to(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (to.fd < 0) return false;
        // fsync is part of success, because a write error may surface only when the data goes to
        // disk.
        if (copyContents(from.fd, to.fd) && ::fsync(to.fd) == 0) return true;
        ::unlink(target.c_str());
        return false;
    }
    // Copy beside the target and rename over it, so a failed copy never
    // leaves a half-written target in place of a good file.
    if (isDirectory(target)) return false;
    const std::string temporary = target + ".partial";
    {
        Fd to(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
        if (to.fd < 0) return false;
        // The data must be on disk before the rename, or a crash could leave the target name on
        // incomplete contents. The enclosing block closes the descriptor before the rename.
        if (!copyContents(from.fd, to.fd) || ::fsync(to.fd) != 0) {
            ::unlink(temporary.c_str());
            return false;
        }
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool moveFileReplace(const std::string& source, const std::string& target) {
    // rename would also move a whole folder, so both names are checked first. It fails across file
    // systems, and there is no fallback to copying.
    if (isDirectory(source) || isDirectory(target)) return false;
    return ::rename(source.c_str(), target.c_str()) == 0;
}

bool deleteFile(const std::string& path) { return !isDirectory(path) && ::unlink(path.c_str()) == 0; }

int64_t fileSizeOf(const std::string& path) {
    struct stat info {};
    // -1 marks a failure or a folder, since 0 is the valid size of an empty file.
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return -1;
    return static_cast<int64_t>(info.st_size);
}

// The folder is joined to names without a separator, so it must be empty or end in a slash. False
// covers both a folder that cannot be opened and one where nothing matches.
bool listDirectory(const std::string& folder, const std::string& pattern, std::vector<DirEntry>& entries) {
    entries.clear();
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
    if (!dir) return false;
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." || !wildcardMatch(pattern, name)) continue;
        DirEntry entry;
        entry.name = name;
        // isDirectory follows symbolic links, so a link to a folder is listed as a folder.
        entry.isDirectory = isDirectory(folder + name);
        entry.isHidden = name[0] == '.';  // the POSIX convention for hidden entries
        entries.push_back(entry);
    }
    return !entries.empty();
}

// ---- INI profile files ---------------------------------------------------------

namespace {

std::vector<std::string> readLines(const std::string& path) {
    std::vector<uint8_t> bytes;
    // A failed read counts as a file without lines, so lookups then work on an empty list.
    if (!readWholeFile(path, bytes)) return {};
    return iniLines(bytes);
}

}  // namespace

std::string iniReadString(const std::string& path, const std::string& section, const std::string& key,
                          const std::string& fallback) {
    return iniLookup(readLines(path), section, key, fallback);
}

// Replaces the key's line in the first section of that name, or inserts a new one, then rewrites
// the whole file. sectionEnd is the index just after the section's last non-blank line. Adding y=2
// to section A in "[A]", "x=1", "", "[B]" moves it from 1 to 2, so the new line lands above the
// blank one.
bool iniWriteString(const std::string& path, const std::string& section, const std::string& key,
                    const std::string& value) {
    std::vector<std::string> lines = readLines(path);
    bool inSection = false, written = false;
    size_t sectionEnd = std::string::npos;
    for (size_t i = 0; i < lines.size() && !written; ++i) {
        std::string name, k, v;
        if (iniSectionOf(lines[i], name)) {
            // The next header ends the search, so a later section with the same name is not
            // examined.
            if (inSection) break;
            inSection = iniSameName(name, section);
            if (inSection) sectionEnd = i + 1;
        } else if (inSection) {
            if (iniKeyOf(lines[i], k, v) && iniSameName(k, key)) {
                // k keeps the spelling of the key found in the file; only the value changes.
                lines[i] = k + "=" + value;
                written = true;
            } else if (!iniTrimBlanks(lines[i]).empty()) {
                sectionEnd = i + 1;
            }
        }
    }
    if (!written) {
        // No such section yet: its header goes at the end, and the key is inserted right behind
        // it.
        if (sectionEnd == std::string::npos) {
            lines.push_back("[" + section + "]");
            sectionEnd = lines.size();
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), key + "=" + value);
    }
    std::string text;
    // Every line gets CR LF, whichever line ending it had before.
    for (const std::string& l : lines) text += l + "\r\n";
    return writeFileReplacing(path, text.data(), text.size());
}

// ---- shell -------------------------------------------------------------------

void systemShellOpen(WindowHandle, const std::string& path, const std::string& workingFolder) {
    // The system's default open action, started in the given folder and not
    // awaited: a grandchild runs it so no zombie is left behind.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::fork() == 0) {
            // If the folder cannot be entered, nothing is opened rather than opening it from the
            // wrong folder. _exit skips the exit handlers and stdio buffers inherited from the
            // parent.
            if (!workingFolder.empty() && ::chdir(workingFolder.c_str()) != 0) ::_exit(127);
            ::execlp("xdg-open", "xdg-open", path.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::_exit(0);
    }
    // Reaps the first child, which exits right after its own fork, so this wait is short and does
    // not last as long as the opened program.
    if (child > 0) ::waitpid(child, nullptr, 0);
}
