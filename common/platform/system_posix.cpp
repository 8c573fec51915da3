// POSIX: the program's folder, the clock, the user's settings folder, the
// system's opener, the console streams and scripts.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform.h"
#include "platform_internal.h"
#include "text.h"
#include "utf8.h"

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
