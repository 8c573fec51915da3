// End-to-end driver for the two Windows programs, run under Wine by
// tests/wine/run.sh. It starts a program, finds its windows by class and
// title, reads control texts, presses buttons, answers message boxes and the
// folder browser as a user would, checks the files the program leaves, and
// saves screenshots. One scenario per run:
//
//   driver carkit-session  SANDBOX  car setup: layout, About, Readme, Install,
//                                   Restore original, painting, closing; started
//                                   again, the browser opens at the game folder
//   driver carkit-broken   SANDBOX  a mod package with an empty mod.ini
//   driver texforge-session SANDBOX texture compiler: layout, resize, Compile,
//                                   the pack, tc.cmd, no log file
//   driver texforge-cancel SANDBOX  no textures folder: the browser, cancelled
//
// The sandbox layouts are made by run.sh (see there). Each check prints one
// "ok" or "FAIL" line; the exit status is 1 when any check failed.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// ---- reporting -------------------------------------------------------------------

int failures = 0;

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

bool check(bool ok, const std::string& what, const std::string& detail = std::string()) {
    if (ok) {
        std::printf("ok    %s\n", what.c_str());
    } else {
        ++failures;
        std::printf("FAIL  %s%s%s\n", what.c_str(), detail.empty() ? "" : ": ", detail.c_str());
    }
    std::fflush(stdout);
    return ok;
}

bool checkEqual(const std::string& actual, const std::string& expected, const std::string& what) {
    return check(actual == expected, what, "got \"" + visible(actual) + "\", expected \"" + visible(expected) + "\"");
}

bool checkEqual(long actual, long expected, const std::string& what) {
    return check(actual == expected, what, "got " + std::to_string(actual) + ", expected " + std::to_string(expected));
}

// Ends the scenario at once; the caller's process guard closes the program.
struct Abort {};

void require(bool ok, const std::string& what, const std::string& detail = std::string()) {
    if (!check(ok, what, detail)) throw Abort{};
}

// ---- files -------------------------------------------------------------------------

bool readFile(const std::string& path, std::string& bytes) {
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

std::string iniValue(const std::string& path, const char* section, const char* key) {
    char value[256] = {};
    GetPrivateProfileStringA(section, key, "", value, sizeof value, path.c_str());
    return value;
}

// The text of a file written on Linux, with its LF line ends made CR LF and
// the last line end dropped.
std::string textWithCrLf(const std::string& path) {
    std::string bytes, out;
    readFile(path, bytes);
    while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.pop_back();
    for (char c : bytes) {
        if (c == '\r') continue;
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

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

const DWORD kTimeoutMs = 20000;

bool waitUntil(const std::function<bool()>& condition, DWORD timeoutMs = kTimeoutMs) {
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

// WM_GETTEXT sent to the window, so edit controls of other processes
// answer with their real content.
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

// Window enumeration callbacks are named functions: a lambda converts only to
// the default calling convention, which is not CALLBACK (stdcall) on 32-bit
// Windows.
struct WindowSearch {
    DWORD process;
    std::vector<HWND> found;
};

BOOL CALLBACK collectVisibleWindowOf(HWND window, LPARAM data) {
    auto* s = reinterpret_cast<WindowSearch*>(data);
    if ((s->process == 0 || processOf(window) == s->process) && IsWindowVisible(window)) s->found.push_back(window);
    return TRUE;
}

BOOL CALLBACK collectWindow(HWND window, LPARAM data) {
    reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
    return TRUE;
}

std::vector<HWND> topWindowsOf(DWORD process) {
    WindowSearch search{process, {}};
    EnumWindows(collectVisibleWindowOf, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Every descendant, in creation order within each parent.
std::vector<HWND> childrenOf(HWND parent) {
    std::vector<HWND> found;
    EnumChildWindows(parent, collectWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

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

// A window's rectangle in its parent's client coordinates.
RECT rectInParent(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

std::string rectText(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ") " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

void checkRect(HWND window, int x, int y, int width, int height, const std::string& what) {
    const RECT r = rectInParent(window);
    const RECT want{x, y, x + width, y + height};
    check(EqualRect(&r, &want) != 0, what + " at " + rectText(want), "got " + rectText(r));
}

// A press as the user makes it; posted, so a modal loop the press opens does
// not block the driver.
void click(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

// ---- dialogs -----------------------------------------------------------------------------

bool isFolderBrowser(HWND dialog) { return childOfClass(dialog, WC_TREEVIEWA) != nullptr; }

struct MessageBoxSeen {
    HWND window = nullptr;
    std::string caption;
    std::string text;
};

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

HWND findDialog(DWORD process, bool browser) {
    for (HWND window : topWindowsOf(process))
        if (classOf(window) == "#32770" && isFolderBrowser(window) == browser) return window;
    return nullptr;
}

bool waitMessageBox(DWORD process, MessageBoxSeen& seen, DWORD timeoutMs = kTimeoutMs) {
    if (!waitUntil([&] { return (seen.window = findDialog(process, false)) != nullptr; }, timeoutMs)) return false;
    // The box exists before its controls have their texts.
    waitUntil([&] { return !messageTextOf(seen.window).empty(); }, 5000);
    seen.caption = textOf(seen.window);
    seen.text = messageTextOf(seen.window);
    return true;
}

bool pressDialogButton(HWND dialog, int id) {
    const HWND button = GetDlgItem(dialog, id);
    if (!button) return false;
    click(button);
    return waitUntil([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); });
}

// Expects one message box from the process, checks its caption and text
// and closes it with OK.
void expectMessageBox(DWORD process, const std::string& caption, const std::string& text, const std::string& what) {
    MessageBoxSeen seen;
    require(waitMessageBox(process, seen), what + ": a message box appears");
    checkEqual(seen.caption, caption, what + ": caption");
    checkEqual(seen.text, text, what + ": text");
    check(pressDialogButton(seen.window, IDOK), what + ": OK closes it");
}

// ---- the folder browser, driven through its tree view ------------------------------------------

// TVM_ messages carry pointers into the tree's own process, so the item
// record and its text buffer live in memory allocated there.
struct RemoteTree {
    HWND tree = nullptr;
    HANDLE process = nullptr;
    char* remote = nullptr;
    static const size_t kTextSize = 520;

    explicit RemoteTree(HWND treeWindow) : tree(treeWindow) {
        process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processOf(tree));
        if (process)
            remote = static_cast<char*>(VirtualAllocEx(process, nullptr, sizeof(TVITEMA) + kTextSize,
                                                       MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    }
    ~RemoteTree() {
        if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
        if (process) CloseHandle(process);
    }
    RemoteTree(const RemoteTree&) = delete;
    RemoteTree& operator=(const RemoteTree&) = delete;

    bool usable() const { return remote != nullptr; }

    HTREEITEM next(HTREEITEM item, WPARAM relation) const {
        return reinterpret_cast<HTREEITEM>(
            SendMessageA(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
    }

    std::string text(HTREEITEM item) const {
        TVITEMA record{};
        record.mask = TVIF_TEXT | TVIF_HANDLE;
        record.hItem = item;
        record.pszText = remote + sizeof(TVITEMA);
        record.cchTextMax = static_cast<int>(kTextSize);
        char empty[1] = {0};
        SIZE_T moved = 0;
        if (!WriteProcessMemory(process, remote, &record, sizeof record, &moved) ||
            !WriteProcessMemory(process, remote + sizeof(TVITEMA), empty, 1, &moved))
            return std::string();
        if (!SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(remote))) return std::string();
        char buffer[kTextSize] = {};
        if (!ReadProcessMemory(process, remote + sizeof(TVITEMA), buffer, kTextSize - 1, &moved)) return std::string();
        return buffer;
    }

    std::vector<HTREEITEM> children(HTREEITEM item) const {
        SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
        std::vector<HTREEITEM> found;
        for (HTREEITEM child = next(item, TVGN_CHILD); child; child = next(child, TVGN_NEXT)) found.push_back(child);
        return found;
    }
};

// Upper case for plain ASCII letters: file names and drive letters compare
// this way.
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Selects the folder windowsPath ("C:\\a\\b") in the browser's tree: the
// drive is the item showing "(C:)" under the desktop or one level below it,
// each folder the child with that name.
bool selectFolderInBrowser(HWND browser, const std::string& windowsPath, std::string& problem) {
    const HWND treeWindow = childOfClass(browser, WC_TREEVIEWA);
    RemoteTree tree(treeWindow);
    if (!tree.usable()) {
        problem = "cannot reach the tree view's memory";
        return false;
    }
    const std::string driveLabel = "(" + upper(windowsPath.substr(0, 2)) + ")";
    HTREEITEM current = nullptr;
    std::vector<HTREEITEM> level;
    for (HTREEITEM root = tree.next(nullptr, TVGN_ROOT); root; root = tree.next(root, TVGN_NEXT)) level.push_back(root);
    for (int depth = 0; depth < 3 && !current; ++depth) {
        std::vector<HTREEITEM> deeper;
        for (HTREEITEM item : level) {
            if (upper(tree.text(item)).find(driveLabel) != std::string::npos) {
                current = item;
                break;
            }
            for (HTREEITEM child : tree.children(item)) deeper.push_back(child);
        }
        level = deeper;
    }
    if (!current) {
        problem = "no drive item " + driveLabel;
        return false;
    }
    size_t start = 3;
    while (start < windowsPath.size()) {
        size_t end = windowsPath.find('\\', start);
        if (end == std::string::npos) end = windowsPath.size();
        const std::string name = upper(windowsPath.substr(start, end - start));
        start = end + 1;
        if (name.empty()) continue;
        HTREEITEM match = nullptr;
        std::string seen;
        for (HTREEITEM child : tree.children(current)) {
            const std::string label = tree.text(child);
            seen += " [" + label + "]";
            if (upper(label) == name) match = child;
        }
        if (!match) {
            problem = "no folder item " + name + " among" + seen;
            return false;
        }
        current = match;
    }
    SendMessageA(treeWindow, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(current));
    SendMessageA(treeWindow, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(current));
    return tree.next(nullptr, TVGN_CARET) == current;
}

// The path of the folder selected in the browser's tree ("C:\\a\\b"), read
// from the selected item up to its drive; "" when none is selected.
std::string folderSelectedInBrowser(HWND browser) {
    RemoteTree tree(childOfClass(browser, WC_TREEVIEWA));
    if (!tree.usable()) return std::string();
    std::string path;
    for (HTREEITEM item = tree.next(nullptr, TVGN_CARET); item; item = tree.next(item, TVGN_PARENT)) {
        const std::string label = tree.text(item);
        const size_t drive = label.find(":)");
        if (drive != std::string::npos && drive >= 2 && label[drive - 2] == '(')
            return label.substr(drive - 1, 2) + (path.empty() ? "\\" : path);
        path = "\\" + label + path;
    }
    return std::string();
}

// The folder browser's title is one of its static texts.
bool browserShowsTitle(HWND browser, const std::string& title) {
    for (HWND child : childrenOf(browser))
        if (lstrcmpiA(classOf(child).c_str(), "Static") == 0 && textOf(child) == title) return true;
    return false;
}

// ---- screen ---------------------------------------------------------------------------------

// Saves a part of the screen as a 24-bit BMP (run.sh turns it into PNG).
bool saveScreenshot(const RECT& area, const std::string& path) {
    const int width = area.right - area.left, height = area.bottom - area.top;
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    SelectObject(memory, previous);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    std::vector<char> pixels(static_cast<size_t>(stride) * height);
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), reinterpret_cast<BITMAPINFO*>(&header),
              DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool written = std::fwrite(&file, sizeof file, 1, f) == 1 && std::fwrite(&header, sizeof header, 1, f) == 1 &&
                   std::fwrite(pixels.data(), 1, pixels.size(), f) == pixels.size();
    return std::fclose(f) == 0 && written;
}

// Waits (at most a few seconds) until no window of another process covers
// the window, such as the console of a script the program started.
void waitUncovered(HWND window) {
    waitUntil(
        [&] {
            RECT mine{}, theirs{}, overlap{};
            GetWindowRect(window, &mine);
            for (HWND other : topWindowsOf(0)) {
                GetWindowRect(other, &theirs);
                if (processOf(other) != processOf(window) && IntersectRect(&overlap, &mine, &theirs)) return false;
            }
            return true;
        },
        10000);
}

void screenshotOf(HWND window, const std::string& path) {
    waitUncovered(window);
    RECT r{};
    GetWindowRect(window, &r);
    Sleep(300);  // let the last paint reach the screen
    check(saveScreenshot(r, path), "screenshot " + path);
}

// The colour on screen at a point of a window's client area.
COLORREF clientPixel(HWND window, int x, int y) {
    POINT p{x, y};
    ClientToScreen(window, &p);
    const HDC screen = GetDC(nullptr);
    const COLORREF color = GetPixel(screen, p.x, p.y);
    ReleaseDC(nullptr, screen);
    return color;
}

std::string colorText(COLORREF c) {
    return std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," + std::to_string(GetBValue(c));
}

void checkColor(COLORREF actual, COLORREF expected, const std::string& what) {
    check(actual == expected, what + " is " + colorText(expected), "got " + colorText(actual));
}

// Waits for a repaint to show the colour.
void expectClientColor(HWND window, int x, int y, COLORREF expected, const std::string& what) {
    waitUntil([&] { return clientPixel(window, x, y) == expected; }, 5000);
    checkColor(clientPixel(window, x, y), expected, what);
}

// ---- the program under test ---------------------------------------------------------------------

// Starts a program and closes it when the scenario ends early.
struct Program {
    PROCESS_INFORMATION info{};
    bool started = false;

    bool start(const std::string& exe, const std::string& workingFolder) {
        std::string commandLine = "\"" + exe + "\"";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        started = CreateProcessA(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                                 workingFolder.c_str(), &startup, &info) != 0;
        return started;
    }
    DWORD id() const { return info.dwProcessId; }
    bool running() const { return started && WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT; }
    // The exit code, or -1 when the process does not end in time.
    long waitExit(DWORD timeoutMs = kTimeoutMs) {
        if (WaitForSingleObject(info.hProcess, timeoutMs) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(info.hProcess, &code);
        return static_cast<long>(code);
    }
    ~Program() {
        if (!started) return;
        if (running()) {
            TerminateProcess(info.hProcess, 99);
            WaitForSingleObject(info.hProcess, 5000);
        }
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
};

HWND waitMainWindow(const Program& program, const char* className) {
    HWND window = nullptr;
    waitUntil([&] { return (window = findTopWindow(program.id(), className)) != nullptr; });
    return window;
}

RECT desktopRect() {
    RECT desktop{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    return desktop;
}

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
    PostMessageA(window, WM_CLOSE, 0, 0);
    checkEqual(program.waitExit(), 0, what);
}

// ---- carkit ----------------------------------------------------------------------------------------

const char kCarkitTitle[] = "VKR:Umbral Car Setup v1.0 by korvin9";
const char kProjectHomepage[] = "https://github.com/vkr-modkit/vkr-modkit";
const char kProjectEmail[] = "vkr-modkit@users.noreply.github.com";

struct ControlExpectation {
    int id;
    const char* className;
    const char* text;
    int x, y, width, height;
};

void checkCarkitLayout(HWND window) {
    checkEqual(classOf(window), "VKRBV", "window class");
    checkEqual(textOf(window), kCarkitTitle, "window title");
    checkCentredWindow(window, 520, 310);
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    check((style & WS_SYSMENU) && (style & WS_CAPTION) == WS_CAPTION, "caption with system menu");
    check(!(style & (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX)),
          "no sizing border, no minimise or maximise box");

    const ControlExpectation controls[] = {
        {202, "Button", "Readme", 370, 5, 140, 30}, {204, "Button", "About", 370, 40, 140, 30},
        {200, "Button", "Install", 5, 5, 140, 30},  {201, "Button", "Restore original", 5, 40, 140, 30},
        {203, "Edit", nullptr, 0, 250, 520, 70},
    };
    const std::vector<HWND> children = childrenOf(window);
    require(children.size() == 5, "five controls", "found " + std::to_string(children.size()));
    for (size_t i = 0; i < 5; ++i) {
        const ControlExpectation& want = controls[i];
        const HWND child = children[i];
        const std::string name = "control " + std::to_string(i + 1) + " (id " + std::to_string(want.id) + ")";
        checkEqual(GetDlgCtrlID(child), want.id, name + " id in creation order");
        check(lstrcmpiA(classOf(child).c_str(), want.className) == 0, name + " class " + want.className,
              "got " + classOf(child));
        if (want.text) checkEqual(textOf(child), want.text, name + " text");
        checkRect(child, want.x, want.y, want.width, want.height, name);
        const LONG childStyle = GetWindowLongA(child, GWL_STYLE);
        if (want.id != 203)
            check((childStyle & BS_TYPEMASK) == BS_OWNERDRAW, name + " is owner-drawn");
        else
            check((childStyle & ES_READONLY) && (childStyle & ES_MULTILINE) && !(childStyle & WS_BORDER) &&
                      !(childStyle & WS_VSCROLL),
                  name + " is a read-only multi-line panel without border or scroll bar");
    }
}

// The buttons' faces and the preview picture, read back from the screen.
void checkCarkitPainting(HWND window, const std::string& previewPath) {
    const HWND install = GetDlgItem(window, 200);
    const COLORREF blue = RGB(40, 40, 160), red = RGB(255, 40, 40), black = RGB(0, 0, 0);
    // (3, 3) of the client area is inside "Install" (5..145): its frame.
    expectClientColor(window, 5, 5, black, "Install button frame");
    expectClientColor(window, 8, 8, blue, "Install button face");
    expectClientColor(window, 375, 45, blue, "About button face");
    // Held down: BM_SETSTATE draws the item with ODS_SELECTED.
    PostMessageA(install, BM_SETSTATE, TRUE, 0);
    expectClientColor(window, 8, 8, red, "Install button face while held down");
    PostMessageA(install, BM_SETSTATE, FALSE, 0);
    expectClientColor(window, 8, 8, blue, "Install button face after release");

    // The picture at its natural size from the top left of the client area:
    // points spread over it, where no control lies over it, must show the
    // picture's own pixels.
    const HBITMAP picture =
        static_cast<HBITMAP>(LoadImageA(nullptr, previewPath.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    if (!check(picture != nullptr, "preview picture loads in the driver")) return;
    BITMAP info{};
    GetObjectA(picture, sizeof info, &info);
    RECT client{};
    GetClientRect(window, &client);
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const HGDIOBJ previous = SelectObject(memory, picture);
    int compared = 0;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            const POINT p{static_cast<LONG>(info.bmWidth * (2 * col + 1) / 8),
                          static_cast<LONG>(info.bmHeight * (2 * row + 1) / 8)};
            if (!PtInRect(&client, p)) continue;
            bool covered = false;
            for (HWND child : childrenOf(window)) {
                const RECT r = rectInParent(child);
                covered = covered || PtInRect(&r, p);
            }
            if (covered) continue;
            ++compared;
            checkColor(clientPixel(window, p.x, p.y), GetPixel(memory, p.x, p.y),
                       "preview pixel at (" + std::to_string(p.x) + "," + std::to_string(p.y) + ")");
        }
    check(compared > 0, "some of the preview picture is visible");
    SelectObject(memory, previous);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    DeleteObject(picture);
}

void checkReadme(const Program& program, HWND window) {
    // The shell's open action on mod\readme.txt starts the text viewer (Wine's
    // notepad) as a process of its own, its title naming the file.
    click(GetDlgItem(window, 202));
    HWND viewer = nullptr;
    const bool opened = waitUntil([&] {
        for (HWND w : topWindowsOf(0)) {
            const std::string title = upper(textOf(w));
            if (processOf(w) != program.id() && title.find("README") != std::string::npos) {
                viewer = w;
                return true;
            }
        }
        return false;
    });
    if (check(opened, "Readme opens mod\\readme.txt in a viewer")) PostMessageA(viewer, WM_CLOSE, 0, 0);
}

struct GameFiles {
    std::string folder, databasePath, geometryPath, texturesPath;
};

GameFiles gameFilesIn(const std::string& gameFolder, const std::string& carFolder) {
    GameFiles g;
    g.folder = gameFolder;
    g.databasePath = gameFolder + "global\\GlobalMemoryFile.bin";
    g.geometryPath = gameFolder + "cars\\" + carFolder + "\\geometry.bin";
    g.texturesPath = gameFolder + "cars\\" + carFolder + "\\textures.bin";
    return g;
}

// Where carkit keeps the game folder it remembers for this user.
std::string carkitSettingsFile() {
    char appData[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData))) return std::string();
    return std::string(appData) + "\\VKR modkit\\carkit.ini";
}

// Started again, carkit's browser opens at the game folder chosen in the
// earlier run; cancelling it installs nothing.
void checkRememberedGameFolder(const std::string& app, const std::string& sandbox, const GameFiles& game,
                               const GameFiles& before) {
    Program program;
    require(program.start(app + "carkit.exe", sandbox), "carkit.exe starts again");
    const HWND window = waitMainWindow(program, "VKRBV");
    require(window != nullptr, "main window appears again");
    const HWND info = GetDlgItem(window, 203);
    waitUntil([&] { return !textOf(info).empty(); });
    click(GetDlgItem(window, 200));
    HWND browser = nullptr;
    require(waitUntil([&] { return (browser = findDialog(program.id(), true)) != nullptr; }),
            "Install opens the folder browser again");
    const std::string wanted = game.folder.substr(0, game.folder.size() - 1);
    std::string selected;
    waitUntil([&] { return upper(selected = folderSelectedInBrowser(browser)) == upper(wanted); }, 5000);
    check(upper(selected) == upper(wanted), "the browser opens at the game folder chosen in the last run",
          "selected \"" + selected + "\", expected \"" + wanted + "\"");
    screenshotOf(browser, sandbox + "\\shots\\carkit-browser-remembered.bmp");
    check(pressDialogButton(browser, IDCANCEL), "Cancel closes the browser");
    expectMessageBox(program.id(), "", "Installation failed, can't locate VKR:Umbral folder.", "cancelled Install");
    checkSameFile(game.geometryPath, before.geometryPath, "a cancelled install leaves the geometry alone");
    checkSameFile(game.databasePath, before.databasePath, "a cancelled install leaves the database alone");
    closeAndExpectExitZero(program, window, "closing the second window ends carkit with exit code 0");
}

int carkitSession(const std::string& sandbox) {
    const std::string app = sandbox + "\\app\\";
    const std::string modIni = app + "mod\\mod.ini";
    const std::string carFolder = iniValue(modIni, "info", "car_folder");
    require(!carFolder.empty(), "mod.ini names the replaced car");
    const std::string gamePath = sandbox + "\\game";
    // What the folder browser gives back: the path and one backslash.
    const GameFiles game = gameFilesIn(gamePath + "\\", carFolder);
    const GameFiles before = gameFilesIn(sandbox + "\\game-before\\", carFolder);

    // Each session starts as a user who never chose a game folder.
    const std::string settingsFile = carkitSettingsFile();
    require(!settingsFile.empty(), "the user's application data folder is known");
    DeleteFileA(settingsFile.c_str());

    Program program;
    // Started from another folder: the program must find its mod by its own path.
    require(program.start(app + "carkit.exe", sandbox), "carkit.exe starts");
    const HWND window = waitMainWindow(program, "VKRBV");
    require(window != nullptr, "main window appears");
    // The load runs after the window is shown and answers no messages: on a
    // busy machine it can outlast a message timeout, so wait for its info line.
    const HWND info = GetDlgItem(window, 203);
    waitUntil([&] { return !textOf(info).empty(); });
    checkCarkitLayout(window);

    const std::string expectedInfo = textWithCrLf(sandbox + "\\expected-info.txt");
    checkEqual(textOf(info), expectedInfo, "info panel shows the mod's info line");
    check(findDialog(program.id(), false) == nullptr, "no message box after a good load");
    checkCarkitPainting(window, app + "mod\\view.bmp");
    screenshotOf(window, sandbox + "\\shots\\carkit.bmp");

    // A command with the info panel's id changes nothing.
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(203, EN_SETFOCUS), reinterpret_cast<LPARAM>(info));
    Sleep(500);
    check(topWindowsOf(program.id()).size() == 1 && textOf(info) == expectedInfo, "command 203 does nothing");

    click(GetDlgItem(window, 204));
    MessageBoxSeen about;
    require(waitMessageBox(program.id(), about), "About shows a message box");
    checkEqual(about.caption, "About", "About caption");
    checkEqual(about.text,
               std::string("VKR:Umbral Car Setup\r\nauthor: korvin9\r\nemail: ") + kProjectEmail +
                   "\r\nwww: " + kProjectHomepage,
               "About text, four lines");
    {
        RECT box{}, main{}, both{};
        GetWindowRect(about.window, &box);
        GetWindowRect(window, &main);
        UnionRect(&both, &box, &main);
        Sleep(300);
        check(saveScreenshot(both, sandbox + "\\shots\\carkit-about.bmp"), "screenshot of the About box");
    }
    check(pressDialogButton(about.window, IDOK), "About closes with OK");

    checkReadme(program, window);

    // Install: the folder browser, then the success message.
    click(GetDlgItem(window, 200));
    HWND browser = nullptr;
    require(waitUntil([&] { return (browser = findDialog(program.id(), true)) != nullptr; }),
            "Install opens the folder browser");
    waitUntil([&] { return browserShowsTitle(browser, "Locate VKR:Umbral main folder"); }, 5000);
    check(browserShowsTitle(browser, "Locate VKR:Umbral main folder"), "folder browser title");
    std::string problem;
    require(selectFolderInBrowser(browser, gamePath, problem), "game folder selected in the browser", problem);
    Sleep(300);
    check(pressDialogButton(browser, IDOK), "folder browser closes with OK");
    expectMessageBox(program.id(), "", "Mod installed successfully.", "Install");

    checkSameFile(game.geometryPath + ".bak", before.geometryPath, "geometry backup holds the game's file");
    checkSameFile(game.texturesPath + ".bak", before.texturesPath, "textures backup holds the game's file");
    checkSameFile(game.databasePath + ".bak", before.databasePath, "database backup holds the game's database");
    checkSameFile(game.geometryPath, app + "mod\\geometry.bin", "car geometry is the mod's");
    checkSameFile(game.texturesPath, app + "mod\\textures.bin", "car textures are the mod's");
    std::string database, original;
    readFile(game.databasePath, database);
    readFile(before.databasePath, original);
    check(database.size() == original.size() && database != original, "database record patched in place");
    check(!fileThere(app + "setup_log.txt"), "no setup_log.txt after a good install");
    checkEqual(iniValue(settingsFile, "carkit", "game_folder"), game.folder,
               "the chosen game folder is kept in the user's carkit.ini");

    // Restore original: the folder from the install, no second question.
    click(GetDlgItem(window, 201));
    MessageBoxSeen restored;
    require(waitUntil([&] { return findDialog(program.id(), true) || findDialog(program.id(), false); }),
            "Restore original answers");
    check(findDialog(program.id(), true) == nullptr, "Restore original does not ask for the folder again");
    require(waitMessageBox(program.id(), restored), "Restore original shows a message box");
    checkEqual(restored.caption, "", "Restore caption");
    checkEqual(restored.text, "Mod uninstalled successfully.", "Restore text");
    check(pressDialogButton(restored.window, IDOK), "Restore message closes with OK");

    checkSameFile(game.geometryPath, before.geometryPath, "car geometry restored byte for byte");
    checkSameFile(game.texturesPath, before.texturesPath, "car textures restored byte for byte");
    checkSameFile(game.databasePath, before.databasePath, "database restored byte for byte");
    check(!fileThere(game.geometryPath + ".bak") && !fileThere(game.texturesPath + ".bak"),
          "car backups used up by the restore");
    checkSameFile(game.databasePath + ".bak", before.databasePath, "database backup kept");

    // A second restore finds no car backup and changes nothing.
    click(GetDlgItem(window, 201));
    expectMessageBox(program.id(), "", "Backup file: \r\n" + game.geometryPath + ".bak\r\nfile not found.",
                     "second Restore original");
    checkSameFile(game.geometryPath, before.geometryPath, "second restore leaves the geometry alone");

    closeAndExpectExitZero(program, window, "closing the window ends carkit with exit code 0");
    checkRememberedGameFolder(app, sandbox, game, before);
    return failures ? 1 : 0;
}

int carkitBroken(const std::string& sandbox) {
    Program program;
    require(program.start(sandbox + "\\app\\carkit.exe", sandbox), "carkit.exe starts");
    // The window is shown before the load's message.
    const HWND window = waitMainWindow(program, "VKRBV");
    check(window != nullptr, "main window shown before the load's message");
    MessageBoxSeen seen;
    require(waitMessageBox(program.id(), seen), "a message box reports the broken mod");
    checkEqual(seen.caption, "", "message caption");
    checkEqual(seen.text, "Car folder in mod.ini is not set.", "message text");
    if (window) {
        Sleep(300);
        RECT r{};
        GetWindowRect(window, &r);
        check(saveScreenshot(r, sandbox + "\\shots\\carkit-broken.bmp"), "screenshot of the broken mod message");
    }
    check(pressDialogButton(seen.window, IDOK), "OK closes the message");
    checkEqual(program.waitExit(), 0, "carkit ends with exit code 0");
    return failures ? 1 : 0;
}

// ---- texforge ---------------------------------------------------------------------------------------

const char kTexforgeTitle[] = "VKR:U/DR Texture Compiler 0.5.0 by korvin9";

std::string texforgeBanner() {
    return std::string("VKR:U/DR Texture Compiler by korvin9 ready.\r\n") +
           "Supported games: VKR: Umbral, VKR: Duskroute.\r\n" + "Homepage: " + kProjectHomepage + "\r\n" + "\r\n";
}

struct TexforgeWindow {
    HWND window = nullptr, panel = nullptr, button = nullptr;
};

TexforgeWindow startTexforge(Program& program, const std::string& app, const std::string& workingFolder) {
    TexforgeWindow t;
    require(program.start(app + "texforge.exe", workingFolder), "texforge.exe starts");
    t.window = waitMainWindow(program, "TexComp");
    require(t.window != nullptr, "main window appears");
    t.panel = childOfClass(t.window, "Edit");
    t.button = GetDlgItem(t.window, 40009);
    require(t.panel && t.button, "log panel and Compile button exist");
    waitUntil([&] { return textOf(t.panel) == texforgeBanner(); }, 5000);
    checkEqual(textOf(t.panel), texforgeBanner(), "panel shows the four banner lines");
    return t;
}

// The panel fills the client area but the bottom 45 pixels; the button sits
// 10 pixels from the right and bottom edges.
void checkTexforgePlacement(const TexforgeWindow& t, const std::string& when) {
    RECT client{};
    GetClientRect(t.window, &client);
    checkRect(t.panel, 0, 0, client.right, client.bottom - 45, "log panel " + when);
    checkRect(t.button, client.right - 210, client.bottom - 35, 200, 25, "Compile button " + when);
}

// A run's lines: the per-file lines come in the file system's order, which
// differs between Linux and Windows, so they are compared as sorted lists
// with the command-line tool's lines for the same folder; then the closing
// lines in order.
void checkRunLines(const std::string& runText, const std::vector<std::string>& closing, const std::string& sandbox,
                   const std::string& what) {
    const std::vector<std::string> lines = splitLines(runText);
    if (!check(lines.size() >= closing.size(), what + " logged its closing lines", "got \"" + visible(runText) + "\""))
        return;
    const auto firstClosing = lines.end() - static_cast<std::ptrdiff_t>(closing.size());
    std::string gotClosing, wantClosing;
    for (auto it = firstClosing; it != lines.end(); ++it) gotClosing += *it + "\r\n";
    for (const std::string& l : closing) wantClosing += l + "\r\n";
    checkEqual(gotClosing, wantClosing, what + ": closing lines");

    std::vector<std::string> fileLines(lines.begin(), firstClosing);
    std::vector<std::string> expected = splitLines(textWithCrLf(sandbox + "\\expected-lines.txt"));
    std::sort(fileLines.begin(), fileLines.end());
    std::sort(expected.begin(), expected.end());
    std::string got, want;
    for (const std::string& l : fileLines) got += l + "\r\n";
    for (const std::string& l : expected) want += l + "\r\n";
    checkEqual(got, want, what + ": per-file lines equal the command-line tool's");
}

int texforgeSession(const std::string& sandbox) {
    const std::string app = sandbox + "\\app\\";
    Program program;
    const TexforgeWindow t = startTexforge(program, app, sandbox);
    checkEqual(textOf(t.window), kTexforgeTitle, "window title");
    checkCentredWindow(t.window, 700, 500);
    const LONG style = GetWindowLongA(t.window, GWL_STYLE);
    check((style & WS_OVERLAPPEDWINDOW) == WS_OVERLAPPEDWINDOW, "overlapped window style");
    checkEqual(textOf(t.button), "Compile", "button text");
    const LONG panelStyle = GetWindowLongA(t.panel, GWL_STYLE);
    check((panelStyle & ES_MULTILINE) && (panelStyle & ES_READONLY) && (panelStyle & WS_VSCROLL) &&
              (panelStyle & ES_AUTOVSCROLL),
          "panel is multi-line, read-only, with a vertical scroll bar");
    check((GetWindowLongA(t.panel, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0, "panel has a sunken edge");
    checkTexforgePlacement(t, "at start");

    // A command with another id does nothing.
    PostMessageA(t.window, WM_COMMAND, MAKEWPARAM(40010, BN_CLICKED), 0);
    Sleep(500);
    checkEqual(textOf(t.panel), texforgeBanner(), "command 40010 does nothing");

    // First run, without tc.cmd beside the program: the run ends after "Done.".
    const std::string banner = texforgeBanner();
    click(t.button);
    check(waitUntil([&] { return textOf(t.panel).find("Done.\r\n") != std::string::npos; }, 60000),
          "the first run ends with \"Done.\"");
    Sleep(1500);  // longer than the pause before a script would be started
    const std::string firstRun = textOf(t.panel);
    require(firstRun.compare(0, banner.size(), banner) == 0, "banner kept above the run");
    const std::string packPath = app + "textures.bin";
    checkRunLines(firstRun.substr(banner.size()), {"Saving: " + packPath, "Done."}, sandbox, "first run");
    checkSameFile(packPath, sandbox + "\\expected.bin", "textures.bin equals texforge-cli's pack");
    screenshotOf(t.window, sandbox + "\\shots\\texforge.bmp");

    // Resizing keeps the panel over the window and the button in the corner.
    SetWindowPos(t.window, nullptr, 0, 0, 560, 420, SWP_NOMOVE | SWP_NOZORDER);
    Sleep(300);
    checkTexforgePlacement(t, "after resizing");

    // Second run with tc.cmd beside the program: the same pack, then the script.
    std::string firstPack, secondPack;
    readFile(packPath, firstPack);
    require(CopyFileA((sandbox + "\\tc.cmd").c_str(), (app + "tc.cmd").c_str(), FALSE) != 0,
            "tc.cmd put beside the program");
    click(t.button);
    check(waitUntil([&] { return textOf(t.panel).find("Executed tc.cmd\r\n", firstRun.size()) != std::string::npos; },
                    60000),
          "the second run ends with \"Executed tc.cmd\"");
    const std::string secondRun = textOf(t.panel);
    if (check(secondRun.compare(0, firstRun.size(), firstRun) == 0, "the first run's lines stay above the second's"))
        checkRunLines(secondRun.substr(firstRun.size()), {"Saving: " + packPath, "Done.", "Executed tc.cmd"}, sandbox,
                      "second run");
    readFile(packPath, secondPack);
    check(!firstPack.empty() && firstPack == secondPack, "the second run writes an identical pack");
    std::string marker;
    check(waitUntil([&] { return readFile(app + "tc-ran.txt", marker) && !marker.empty(); }), "tc.cmd ran");
    check(upper(marker).find(upper(sandbox + "\\app")) != std::string::npos, "tc.cmd ran in the program folder",
          "it reports " + visible(marker));

    check(!fileThere(app + "log.txt"), "no log file beside the program");
    closeAndExpectExitZero(program, t.window, "closing the window ends texforge with exit code 0");
    return failures ? 1 : 0;
}

int texforgeCancel(const std::string& sandbox) {
    const std::string app = sandbox + "\\app\\";
    Program program;
    const TexforgeWindow t = startTexforge(program, app, sandbox);
    click(t.button);
    HWND browser = nullptr;
    require(waitUntil([&] { return (browser = findDialog(program.id(), true)) != nullptr; }),
            "without a textures folder Compile opens the folder browser");
    waitUntil([&] { return browserShowsTitle(browser, "Select folder with textures to compile."); }, 5000);
    check(browserShowsTitle(browser, "Select folder with textures to compile."), "folder browser title");
    check(pressDialogButton(browser, IDCANCEL), "Cancel closes the browser");
    Sleep(500);
    checkEqual(textOf(t.panel), texforgeBanner(), "a cancelled run logs nothing");
    check(!fileThere(app + "textures.bin"), "a cancelled run writes no pack");
    closeAndExpectExitZero(program, t.window, "closing the window ends texforge with exit code 0");
    return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: driver carkit-session|carkit-broken|texforge-session|texforge-cancel SANDBOX\n");
        return 2;
    }
    const std::string scenario = argv[1], sandbox = argv[2];
    try {
        if (scenario == "carkit-session") return carkitSession(sandbox);
        if (scenario == "carkit-broken") return carkitBroken(sandbox);
        if (scenario == "texforge-session") return texforgeSession(sandbox);
        if (scenario == "texforge-cancel") return texforgeCancel(sandbox);
    } catch (const Abort&) {
        return 1;
    }
    std::fprintf(stderr, "driver: unknown scenario %s\n", scenario.c_str());
    return 2;
}
