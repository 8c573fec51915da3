// UI automation for the Wine scenarios: checks, files, waiting, windows of
// another process, message boxes and the program under test.
#include "ui_automation.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>

// ---- reporting -------------------------------------------------------------------

namespace {
// Counts failed checks for the whole run. Only check() raises it, and the other checks and
// require() all report through check(), so exitStatus() sees every failure.
int failures = 0;
}  // namespace

std::string visible(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// Prints the detail only on failure and hands ok back, so a caller can skip steps that make no
// sense after a failed check. The scenario itself goes on; require() is the variant that stops it.
bool check(bool ok, const std::string& what, const std::string& detail) {
    if (ok) {
        std::printf("ok    %s\n", what.c_str());
    } else {
        ++failures;
        std::printf("FAIL  %s%s%s\n", what.c_str(), detail.empty() ? "" : ": ", detail.c_str());
    }
    // Output to a pipe or file is buffered, so without the flush the last lines would be missing
    // if the driver hung or was killed.
    std::fflush(stdout);
    return ok;
}

bool checkEqual(const std::string& actual, const std::string& expected, const std::string& what) {
    return check(actual == expected, what, "got \"" + visible(actual) + "\", expected \"" + visible(expected) + "\"");
}

bool checkEqual(long actual, long expected, const std::string& what) {
    return check(actual == expected, what, "got " + std::to_string(actual) + ", expected " + std::to_string(expected));
}

// The failure is counted and printed before the throw. Unwinding then runs the scenario's Program
// destructor, which ends the program under test, and main turns Abort into exit status 1.
void require(bool ok, const std::string& what, const std::string& detail) {
    if (!check(ok, what, detail)) throw Abort{};
}

int exitStatus() { return failures ? 1 : 0; }

// ---- files -------------------------------------------------------------------------

bool readFile(const std::string& path, std::string& bytes) {
    // Cleared before opening, so a missing file never leaves the caller's old content behind. An
    // empty file returns true with no bytes; a caller waiting for content has to test for that
    // too.
    bytes.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, got);
    std::fclose(f);
    return true;
}

bool fileThere(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// An unreadable file is a failure of its own, so two missing files can't pass as equal. The
// contents are compared byte for byte.
void checkSameFile(const std::string& actual, const std::string& expected, const std::string& what) {
    std::string x, y;
    if (!readFile(actual, x)) {
        check(false, what, "cannot read " + actual);
        return;
    }
    if (!readFile(expected, y)) {
        check(false, what, "cannot read " + expected);
        return;
    }
    check(x == y, what, actual + " differs from " + expected);
}

// A missing file, section or key gives "", the same as an empty value. Values longer than 255
// characters come back cut. Pass a full path: Windows looks for a bare file name in its own
// folder.
std::string iniValue(const std::string& path, const char* section, const char* key) {
    char value[256] = {};
    GetPrivateProfileStringA(section, key, "", value, sizeof value, path.c_str());
    return value;
}

// All line ends at the end of the file go, not just one: "a\nb\n\n" becomes "a\r\nb". A file that
// can't be read gives "".
std::string textWithCrLf(const std::string& path) {
    std::string bytes, out;
    readFile(path, bytes);
    while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.pop_back();
    for (char c : bytes) {
        // Existing CRs are dropped and one is put before each LF, so a file that already has CR LF
        // doesn't end up with CR CR LF.
        if (c == '\r') continue;
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Splits at CR LF or a lone LF; a CR without LF stays in its line. "a\r\n\r\nb" gives "a", "" and
// "b". A line end at the very end adds no empty line, so "a\r\n" gives just "a".
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            lines.push_back(line);
            line.clear();
            ++i;
        } else if (text[i] == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += text[i];
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// ---- waiting -------------------------------------------------------------------------

bool waitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
    // The condition is tested before the clock, so it runs at least once even with a timeout of 0,
    // and once more after the last sleep. The timeout doesn't interrupt a condition that is itself
    // slow, such as one calling textOf() on a window that doesn't answer.
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        if (condition()) return true;
        if (GetTickCount64() >= end) return false;
        Sleep(100);
    }
}

// ---- windows of another process ---------------------------------------------------------

std::string classOf(HWND window) {
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string utf8TextOf(HWND window) {
    DWORD_PTR length = 0;
    // The timeout keeps the driver from blocking forever on a program that has stopped handling
    // messages. A failed send gives "", which callers can't tell from an empty text.
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return std::string();
    std::vector<wchar_t> buffer(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                             SMTO_ABORTIFHUNG, 5000, &copied))
        return std::string();
    // The text may change between the two messages, so the count comes from what was copied,
    // capped at the length asked for. Passing a count also keeps the closing NUL out of the
    // result.
    const int count = static_cast<int>(std::min<size_t>(copied, length));
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, buffer.data(), count, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, buffer.data(), count, &text[0], bytes, nullptr, nullptr);
    return text;
}

std::string textOf(HWND window) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return std::string();
    std::vector<char> buffer(length + 1, '\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                             SMTO_ABORTIFHUNG, 5000, &copied))
        return std::string();
    return std::string(buffer.data(), std::min<size_t>(copied, length));
}

DWORD processOf(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process;
}

namespace {

// Window enumeration callbacks are named functions: a lambda converts only to
// the default calling convention, which is not CALLBACK (stdcall) on 32-bit
// Windows.
struct WindowSearch {
    DWORD process;
    std::vector<HWND> found;
};

BOOL CALLBACK collectVisibleWindowOf(HWND window, LPARAM data) {
    auto* s = reinterpret_cast<WindowSearch*>(data);
    // Hidden windows are left out, so a window the program has created but not yet shown isn't
    // found, and the waiting functions keep polling until it appears.
    if ((s->process == 0 || processOf(window) == s->process) && IsWindowVisible(window)) s->found.push_back(window);
    return TRUE;
}

BOOL CALLBACK collectWindow(HWND window, LPARAM data) {
    reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
    return TRUE;
}

}  // namespace

std::vector<HWND> topWindowsOf(DWORD process) {
    WindowSearch search{process, {}};
    EnumWindows(collectVisibleWindowOf, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::vector<HWND> childrenOf(HWND parent) {
    std::vector<HWND> found;
    EnumChildWindows(parent, collectWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Searches all descendants, not just direct children, and returns the first match. Case is ignored
// here, while findTopWindow() compares class names exactly.
HWND childOfClass(HWND parent, const char* className) {
    for (HWND child : childrenOf(parent))
        if (lstrcmpiA(classOf(child).c_str(), className) == 0) return child;
    return nullptr;
}

HWND findTopWindow(DWORD process, const char* className) {
    for (HWND window : topWindowsOf(process))
        if (classOf(window) == className) return window;
    return nullptr;
}

RECT rectInParent(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    // The two corners of the RECT are converted as two points, from screen coordinates (the null
    // window) to the parent's client area.
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

namespace {

std::string rectText(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ") " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

}  // namespace

// Takes a size but compares edges: x 10, y 20, width 200, height 25 means right 210 and bottom 45.
// All four edges must match to the pixel.
void checkRect(HWND window, int x, int y, int width, int height, const std::string& what) {
    const RECT r = rectInParent(window);
    const RECT want{x, y, x + width, y + height};
    check(EqualRect(&r, &want) != 0, what + " at " + rectText(want), "got " + rectText(r));
}

void click(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

// ---- dialogs -----------------------------------------------------------------------------

namespace {

// Message boxes and the folder browser share the dialog class #32770, so the tree view inside is
// what tells them apart. Any other dialog without a tree view counts as a message box.
bool isFolderBrowser(HWND dialog) { return childOfClass(dialog, WC_TREEVIEWA) != nullptr; }

// The texts of a message box's static controls that are not empty: the icon
// is a static without text, the message the one with text.
std::string messageTextOf(HWND dialog) {
    std::string text;
    for (HWND child : childrenOf(dialog))
        if (lstrcmpiA(classOf(child).c_str(), "Static") == 0) {
            const std::string piece = textOf(child);
            if (!piece.empty()) text += piece;
        }
    return text;
}

}  // namespace

HWND findDialog(DWORD process, bool browser) {
    for (HWND window : topWindowsOf(process))
        if (classOf(window) == "#32770" && isFolderBrowser(window) == browser) return window;
    return nullptr;
}

// Returns false only when no box appears. If its text stays empty, the second wait runs out and
// the function still returns true with an empty text, which the caller's comparison then reports.
bool waitMessageBox(DWORD process, MessageBoxSeen& seen, DWORD timeoutMs) {
    if (!waitUntil([&] { return (seen.window = findDialog(process, false)) != nullptr; }, timeoutMs)) return false;
    // The box exists before its controls have their texts.
    waitUntil([&] { return !messageTextOf(seen.window).empty(); }, 5000);
    seen.caption = textOf(seen.window);
    seen.text = messageTextOf(seen.window);
    return true;
}

// Success means the dialog has gone or is hidden, not just that the click was posted. False means
// there is no such button or the dialog stayed up until the timeout.
bool pressDialogButton(HWND dialog, int id) {
    const HWND button = GetDlgItem(dialog, id);
    if (!button) return false;
    click(button);
    return waitUntil([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); });
}

// Only a missing box ends the scenario. With a wrong caption or text the box is still closed, so
// the program isn't left waiting in it.
void expectMessageBox(DWORD process, const std::string& caption, const std::string& text, const std::string& what) {
    MessageBoxSeen seen;
    require(waitMessageBox(process, seen), what + ": a message box appears");
    checkEqual(seen.caption, caption, what + ": caption");
    checkEqual(seen.text, text, what + ": text");
    check(pressDialogButton(seen.window, IDOK), what + ": OK closes it");
}

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// ---- the program under test ---------------------------------------------------------------------

bool Program::start(const std::string& exe, const std::string& workingFolder) {
    // The quotes keep a path with spaces together as one argument. CreateProcess takes a writable
    // command line, hence the named string instead of a temporary or c_str().
    std::string commandLine = "\"" + exe + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    started = CreateProcessA(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, workingFolder.c_str(),
                             &startup, &info) != 0;
    return started;
}

// The started test comes first because info holds no process handle until start() succeeds.
bool Program::running() const { return started && WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT; }

// The exit code is read only after the process has ended; before that Windows would report
// STILL_ACTIVE. Needs a successful start().
long Program::waitExit(DWORD timeoutMs) {
    if (WaitForSingleObject(info.hProcess, timeoutMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    return static_cast<long>(code);
}

Program::~Program() {
    if (!started) return;
    if (running()) {
        TerminateProcess(info.hProcess, 99);
        // TerminateProcess returns before the process is gone, so wait for the end while the
        // handle is still open.
        WaitForSingleObject(info.hProcess, 5000);
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
}

// Null when no visible window of that class appears in time; the caller has to test for it.
HWND waitMainWindow(const Program& program, const char* className) {
    HWND window = nullptr;
    waitUntil([&] { return (window = findTopWindow(program.id(), className)) != nullptr; });
    return window;
}

namespace {

RECT desktopRect() {
    RECT desktop{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    return desktop;
}

}  // namespace

// Measured against the whole desktop, not the area left by a taskbar. A 700x500 window on a
// 1024x768 desktop must start at (162,134). Odd differences round down.
void checkCentredWindow(HWND window, int width, int height) {
    RECT r{};
    GetWindowRect(window, &r);
    const RECT desktop = desktopRect();
    checkEqual(r.right - r.left, width, "window width");
    checkEqual(r.bottom - r.top, height, "window height");
    checkEqual(r.left, (desktop.right - width) / 2, "window centred horizontally");
    checkEqual(r.top, (desktop.bottom - height) / 2, "window centred vertically");
}

void closeAndExpectExitZero(Program& program, HWND window, const std::string& what) {
    // Posted, so the driver doesn't block while the program closes. If the program doesn't end in
    // time, waitExit() gives -1 and the check fails.
    PostMessageA(window, WM_CLOSE, 0, 0);
    checkEqual(program.waitExit(), 0, what);
}
