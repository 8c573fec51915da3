// The command-line tools at the Windows boundary: their arguments read as
// UTF-16 and carried as UTF-8, and their UTF-8 output shown right on a
// console whatever its code page.
//
// The tools print with the C library (printf, fputs) in UTF-8. A console
// would show those bytes in its own code page (1252, 1251, ...), so while a
// stream is a console its file descriptor is turned into a pipe, and a
// thread hands the pipe's text to WriteConsoleW. A stream that is a file or
// a pipe gets the UTF-8 bytes as they are.
#include <windows.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

#include "platform.h"
#include "utf8.h"
#include "win_text.h"

namespace {

struct ConsoleForward {
    HANDLE console = nullptr;     // the console the text goes to
    HANDLE readEnd = nullptr;     // the pipe stdout and stderr now write to
    HANDLE thread = nullptr;
    bool isConsole[3] = {false, false, false};  // by file descriptor
};
ConsoleForward forward;

void writeToConsole(const std::string& utf8) {
    // Bytes that are not UTF-8 come from a child (a script's cmd): taken as
    // Windows-1252 rather than dropped.
    const std::wstring text = widen(validUtf8(utf8));
    for (size_t done = 0; done < text.size();) {
        const DWORD piece = text.size() - done > 8192 ? 8192 : static_cast<DWORD>(text.size() - done);
        DWORD written = 0;
        if (!WriteConsoleW(forward.console, text.data() + done, piece, &written, nullptr) || written == 0) return;
        done += written;
    }
}

// The bytes of text up to the last complete UTF-8 sequence: a character cut
// between two writes waits for the rest.
size_t completePrefix(const std::string& text) {
    const size_t size = text.size();
    for (size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(text[size - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? size - back : size;
    }
    return size;
}

DWORD WINAPI forwardToConsole(void*) {
    std::string pending;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(forward.readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        pending.append(buffer, got);
        const size_t complete = completePrefix(pending);
        writeToConsole(pending.substr(0, complete));
        pending.erase(0, complete);
    }
    writeToConsole(pending);
    return 0;
}

// At exit: the last bytes written, the pipe closed, the thread allowed to
// show them.
void finishConsoleText() {
    std::fflush(stdout);
    std::fflush(stderr);
    for (int fd = 1; fd <= 2; ++fd)
        if (forward.isConsole[fd]) _close(fd);
    // A program the tool started and left running may still hold the pipe.
    WaitForSingleObject(forward.thread, 2000);
}

bool isConsoleHandle(HANDLE handle) {
    DWORD mode = 0;
    return handle && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

}  // namespace

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    int count = 0;
    std::vector<std::string> arguments;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i) arguments.push_back(narrow(wide[i], wcslen(wide[i])));
        LocalFree(wide);
        if (count == argc) return arguments;
    }
    // The system's parse disagrees with the C library's: keep the library's.
    return std::vector<std::string>(argv, argv + argc);
}

void startConsoleText() {
    if (forward.thread) return;
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE), err = GetStdHandle(STD_ERROR_HANDLE);
    forward.isConsole[1] = isConsoleHandle(out);
    forward.isConsole[2] = isConsoleHandle(err);
    if (!forward.isConsole[1] && !forward.isConsole[2]) return;
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, nullptr, 0)) return;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(writeEnd), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        return;
    }
    forward.console = forward.isConsole[1] ? out : err;
    forward.readEnd = readEnd;
    forward.thread = CreateThread(nullptr, 0, forwardToConsole, nullptr, 0, nullptr);
    if (!forward.thread) {
        _close(fd);
        CloseHandle(readEnd);
        return;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    for (int target = 1; target <= 2; ++target) {
        if (!forward.isConsole[target]) continue;
        _dup2(fd, target);
        // One write per call, as on a console: the two streams keep their
        // order and a line shows when it is printed.
        std::setvbuf(target == 1 ? stdout : stderr, nullptr, _IONBF, 0);
    }
    _close(fd);
    std::atexit(finishConsoleText);
}

bool isTerminalStream(std::FILE* stream) {
    if (!stream) return false;
    const int fd = _fileno(stream);
    if ((fd == 1 || fd == 2) && forward.thread) return forward.isConsole[fd];
    return _isatty(fd) != 0;
}

// The text is UTF-8 inside; the console side turns it into the console's own.
std::string consoleText(const std::string& text) { return validUtf8(text); }

bool runScriptAndWait(const std::string& script, const std::string& folder) {
    std::fflush(stdout);
    std::fflush(stderr);
    // cmd /c keeps the quotes because the command does not start with one.
    const std::string command = "cd /d \"" + folder + "\" && \"" + script + "\"";
    return _wsystem(widen(command).c_str()) == 0;
}
