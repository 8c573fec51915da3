// UI automation for the Wine scenarios: drives the windows of another
// process as a user would and reports each check as one "ok" or "FAIL" line.
//   ui_automation.cpp      checks, files, waiting, windows, message boxes,
//                          the program under test
//   ui_folder_browser.cpp  the shell's folder browser, through its tree view
//   ui_screen.cpp          screenshots and colours read back from the screen
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// ---- reporting -------------------------------------------------------------------

// CR and LF written as \r and \n, so a failed comparison shows the line ends.
std::string visible(const std::string& text);
bool check(bool ok, const std::string& what, const std::string& detail = std::string());
bool checkEqual(const std::string& actual, const std::string& expected, const std::string& what);
bool checkEqual(long actual, long expected, const std::string& what);

// Ends the scenario at once; the caller's process guard closes the program.
struct Abort {};

void require(bool ok, const std::string& what, const std::string& detail = std::string());

// The scenario's exit status: 1 when any check failed, else 0.
int exitStatus();

// ---- files -------------------------------------------------------------------------

bool readFile(const std::string& path, std::string& bytes);
bool fileThere(const std::string& path);
void checkSameFile(const std::string& actual, const std::string& expected, const std::string& what);
std::string iniValue(const std::string& path, const char* section, const char* key);
// The text of a file written on Linux, with its LF line ends made CR LF and
// the last line end dropped.
std::string textWithCrLf(const std::string& path);
std::vector<std::string> splitLines(const std::string& text);
// Upper case for plain ASCII letters: file names and drive letters compare
// this way.
std::string upper(std::string text);

// ---- waiting -------------------------------------------------------------------------

const DWORD kTimeoutMs = 20000;

bool waitUntil(const std::function<bool()>& condition, DWORD timeoutMs = kTimeoutMs);

// ---- windows of another process ---------------------------------------------------------

std::string classOf(HWND window);
// WM_GETTEXT sent to the window, so edit controls of other processes
// answer with their real content.
// The window's text read as UTF-16, in UTF-8: what the window really shows.
std::string utf8TextOf(HWND window);
std::string textOf(HWND window);
DWORD processOf(HWND window);
// The visible top-level windows of a process (0: of every process).
std::vector<HWND> topWindowsOf(DWORD process);
// Every descendant, in creation order within each parent.
std::vector<HWND> childrenOf(HWND parent);
HWND childOfClass(HWND parent, const char* className);
HWND findTopWindow(DWORD process, const char* className);
// A window's rectangle in its parent's client coordinates.
RECT rectInParent(HWND window);
void checkRect(HWND window, int x, int y, int width, int height, const std::string& what);
// A press as the user makes it; posted, so a modal loop the press opens does
// not block the driver.
void click(HWND button);

// ---- dialogs -----------------------------------------------------------------------------

struct MessageBoxSeen {
    HWND window = nullptr;
    std::string caption;
    std::string text;
};

// A dialog of the process: the folder browser (browser true) or a message box.
HWND findDialog(DWORD process, bool browser);
bool waitMessageBox(DWORD process, MessageBoxSeen& seen, DWORD timeoutMs = kTimeoutMs);
bool pressDialogButton(HWND dialog, int id);
// Expects one message box from the process, checks its caption and text
// and closes it with OK.
void expectMessageBox(DWORD process, const std::string& caption, const std::string& text, const std::string& what);

// ---- the folder browser (ui_folder_browser.cpp) -----------------------------------------------

// Selects the folder windowsPath ("C:\\a\\b") in the browser's tree; false
// with the reason in problem when an item is missing.
bool selectFolderInBrowser(HWND browser, const std::string& windowsPath, std::string& problem);
// The path of the folder selected in the browser's tree ("C:\\a\\b"), read
// from the selected item up to its drive; "" when none is selected.
std::string folderSelectedInBrowser(HWND browser);
// The folder browser's title is one of its static texts.
bool browserShowsTitle(HWND browser, const std::string& title);

// ---- screen (ui_screen.cpp) ----------------------------------------------------------------

// Saves a part of the screen as a 24-bit BMP (run.sh turns it into PNG).
bool saveScreenshot(const RECT& area, const std::string& path);
// Checks a screenshot of the window once no other process's window covers it.
void screenshotOf(HWND window, const std::string& path);
// The colour on screen at a point of a window's client area.
COLORREF clientPixel(HWND window, int x, int y);
void checkColor(COLORREF actual, COLORREF expected, const std::string& what);
// Waits for a repaint to show the colour.
void expectClientColor(HWND window, int x, int y, COLORREF expected, const std::string& what);

// ---- the program under test ---------------------------------------------------------------------

// Starts a program and closes it when the scenario ends early.
struct Program {
    PROCESS_INFORMATION info{};
    bool started = false;

    Program() = default;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program();

    bool start(const std::string& exe, const std::string& workingFolder);
    DWORD id() const { return info.dwProcessId; }
    bool running() const;
    // The exit code, or -1 when the process does not end in time.
    long waitExit(DWORD timeoutMs = kTimeoutMs);
};

HWND waitMainWindow(const Program& program, const char* className);
void checkCentredWindow(HWND window, int width, int height);
void closeAndExpectExitZero(Program& program, HWND window, const std::string& what);
