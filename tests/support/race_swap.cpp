// Changes the disk while a command runs: watches folders with inotify and,
// at the N-th file event in them, swaps one path for something else. The
// race tests start it, wait until it says "ready", start the command, and
// see what the command made of the swap.
//
//   race_swap N PATH KIND OUTSIDE READY_FILE FOLDER...
//
// KIND: link (a symbolic link to OUTSIDE), hardlink (a second name of
// OUTSIDE), newfile (a new file of its own), folder (an empty folder). What
// stood at PATH is moved aside to PATH.moved first (a missing PATH is fine).
// Exits 0 after the swap, 3 when no N-th event came within the time limit.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool swapPath(const std::string& path, const std::string& kind, const std::string& outside) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && ::rename(path.c_str(), (path + ".moved").c_str()) != 0) return false;
    if (kind == "link") return ::symlink(outside.c_str(), path.c_str()) == 0;
    if (kind == "hardlink") return ::link(outside.c_str(), path.c_str()) == 0;
    if (kind == "folder") return ::mkdir(path.c_str(), 0777) == 0;
    if (kind == "newfile") {
        FILE* file = std::fopen(path.c_str(), "wx");
        if (!file) return false;
        std::fputs("a file another program put here\n", file);
        return std::fclose(file) == 0;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr, "usage: race_swap N PATH KIND OUTSIDE READY_FILE FOLDER...\n");
        return 2;
    }
    const long wanted = std::atol(argv[1]);
    const int fd = ::inotify_init1(IN_CLOEXEC);
    if (fd < 0) return 2;
    const uint32_t mask = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_OPEN | IN_MODIFY | IN_CLOSE_WRITE;
    for (int i = 6; i < argc; ++i) ::inotify_add_watch(fd, argv[i], mask);
    if (FILE* ready = std::fopen(argv[5], "w")) std::fclose(ready);
    long seen = 0;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 5000) <= 0) return 3;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return 2;
        for (ssize_t at = 0; at < n;) {
            const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (++seen == wanted) return swapPath(argv[2], argv[3], argv[4]) ? 0 : 4;
        }
    }
}
