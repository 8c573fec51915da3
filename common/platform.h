// The thin layer between the portable logic and the operating system.
// platform_win32.cpp and platform_posix.cpp implement it; the build picks one.
// Nothing above this header includes an OS header.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// An opaque window handle (HWND on Windows, unused elsewhere).
using WindowHandle = void*;

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Turns a relative name written with backslashes ("mod\\mod.ini") into the
// platform's form, so messages on POSIX name POSIX paths. Identity on Windows.
std::string nativePath(std::string windowsStyleName);

// ---- process --------------------------------------------------------------

// Folder of the running program file, ending in exactly one separator.
std::string programFolder();
// Tests and tools may anchor "the program folder" elsewhere; empty restores
// the real one.
void setProgramFolderOverride(const std::string& folder);

struct LocalTime {
    uint16_t year = 0, month = 0, day = 0;
    uint16_t hour = 0, minute = 0, second = 0, milliseconds = 0;
};
// One reading of the local clock.
LocalTime localTime();
// Tests fix the clock through this; null restores the real one.
void setClockOverride(LocalTime (*clock)());

void sleepMilliseconds(unsigned milliseconds);

// ---- file system ------------------------------------------------------------

// True when path names something that is not a directory and can be opened
// for reading with every kind of sharing allowed.
bool canOpenForReading(const std::string& path);
// True when a directory search for the path finds anything.
bool pathExists(const std::string& path);
bool isDirectory(const std::string& path);
// Copies a file; with overwrite false an existing target makes it fail and
// stays untouched.
bool copyFile(const std::string& source, const std::string& target, bool overwrite);
// Renames source to target, replacing an existing target.
bool moveFileReplace(const std::string& source, const std::string& target);
bool deleteFile(const std::string& path);
// Size in bytes, or -1 when the file cannot be examined.
int64_t fileSizeOf(const std::string& path);

struct DirEntry {
    std::string name;  // file name only
    bool isDirectory = false;
    bool isHidden = false;
};
// Lists folder + pattern ("*.dds") in the order the file system returns the
// entries; the match ignores case as on Windows. Returns false when the search
// finds nothing (also for a missing folder).
bool listDirectory(const std::string& folder, const std::string& pattern, std::vector<DirEntry>& entries);

// ---- INI profile files (Windows profile service semantics) -------------------

// The value of key in section, or fallback when the file, section or key is
// missing. Names match without regard to case; blanks around the value are
// dropped; the value is cut at 255 characters.
std::string iniReadString(const std::string& path, const std::string& section, const std::string& key,
                          const std::string& fallback);
bool iniWriteString(const std::string& path, const std::string& section, const std::string& key,
                    const std::string& value);

// ---- user interface ----------------------------------------------------------
// The logic reaches the user only through these three calls. Each front-end
// installs its own forms: the Windows programs the real dialogs, the
// command-line tools console forms, the tests scripted forms.

struct UiHooks {
    // Modal information box with one OK button.
    void (*showMessage)(WindowHandle owner, const std::string& text, const std::string& caption) = nullptr;
    // Folder browser: the chosen folder ending in a separator, or "" on cancel.
    std::string (*browseForFolder)(WindowHandle owner, const std::string& title, unsigned flags) = nullptr;
    // Hands a document or script to the system's "open" action; not awaited.
    void (*shellOpen)(WindowHandle owner, const std::string& path, const std::string& workingFolder) = nullptr;
    // Makes text the whole text of a window (carkit's info panel).
    void (*setWindowText)(WindowHandle window, const std::string& text) = nullptr;
};

// Replaces the hooks; a null member falls back to the console form.
void setUiHooks(const UiHooks& hooks);
const UiHooks& uiHooks();
// The console forms: message on stderr, no folder question (cancel),
// shell open through the system's opener, window text on stdout.
UiHooks consoleUiHooks();
#ifdef _WIN32
// MessageBoxA, SHBrowseForFolderA, ShellExecuteA, SetWindowTextA.
UiHooks windowsUiHooks();
#endif

void showMessage(WindowHandle owner, const std::string& text, const std::string& caption);
std::string browseForFolder(WindowHandle owner, const std::string& title, unsigned flags);
void shellOpen(WindowHandle owner, const std::string& path, const std::string& workingFolder);
void setWindowText(WindowHandle window, const std::string& text);

// ---- file kinds and streams (texforge's input checks) ------------------------

// True for a regular file, links followed: false for a folder, a FIFO, a
// device, a socket, a dangling link or a missing path. Never opens the path
// for reading, so a FIFO cannot block the caller.
bool isRegularFile(const std::string& path);
// True when the C stream (stdout, stderr) is attached to a terminal or console.
bool isTerminalStream(std::FILE* stream);
