// Test helper for tests/wine/locked_database.sh: plays the other program that
// keeps a game file open (the running game, an editor), or marks a file
// read-only, so the tests can check that carkit fails before it changes
// anything.
//
//   hold_file hold PATH SECONDS   open PATH for reading and writing with no
//                                 sharing, print "held", keep it open until
//                                 stdin closes or SECONDS pass
//   hold_file readonly PATH       set FILE_ATTRIBUTE_READONLY
//   hold_file writable PATH       clear it again
//   hold_file canwrite PATH       exit 0 when PATH opens for writing: Wine
//                                 run as root ignores the read-only attribute
//
// Exit status 0 on success, 1 when the file cannot be opened or changed, 2
// on a usage error.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr,
                 "Usage: hold_file hold PATH SECONDS\n"
                 "       hold_file readonly PATH\n"
                 "       hold_file writable PATH\n"
                 "       hold_file canwrite PATH\n");
    return 2;
}

// Reads stdin until it ends; the test closes its end to let the file go.
DWORD WINAPI waitForEndOfInput(LPVOID) {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    char buffer[256];
    DWORD got = 0;
    while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    }
    return 0;
}

int hold(const char* path, const char* secondsText) {
    char* end = nullptr;
    const long seconds = std::strtol(secondsText, &end, 10);
    if (!end || *end || seconds <= 0 || seconds > 3600) return usage();

    const HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "hold_file: cannot open %s (error %lu)\n", path, GetLastError());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);

    const HANDLE waiter = CreateThread(nullptr, 0, waitForEndOfInput, nullptr, 0, nullptr);
    if (waiter) {
        WaitForSingleObject(waiter, static_cast<DWORD>(seconds) * 1000);
        CloseHandle(waiter);
    } else {
        Sleep(static_cast<DWORD>(seconds) * 1000);
    }
    CloseHandle(file);
    std::printf("released\n");
    std::fflush(stdout);
    return 0;
}

int setReadOnly(const char* path, bool readOnly) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        std::fprintf(stderr, "hold_file: cannot read the attributes of %s (error %lu)\n", path, GetLastError());
        return 1;
    }
    const DWORD wanted = readOnly ? attributes | FILE_ATTRIBUTE_READONLY : attributes & ~FILE_ATTRIBUTE_READONLY;
    if (!SetFileAttributesA(path, wanted)) {
        std::fprintf(stderr, "hold_file: cannot change the attributes of %s (error %lu)\n", path, GetLastError());
        return 1;
    }
    return 0;
}

int canWrite(const char* path) {
    const HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    CloseHandle(file);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string command = argv[1];
    if (command == "hold" && argc == 4) return hold(argv[2], argv[3]);
    if (command == "readonly" && argc == 3) return setReadOnly(argv[2], true);
    if (command == "writable" && argc == 3) return setReadOnly(argv[2], false);
    if (command == "canwrite" && argc == 3) return canWrite(argv[2]);
    return usage();
}
