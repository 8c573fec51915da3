// The thin layer between the portable logic and the operating system.
// The *_win32.cpp and *_posix.cpp files implement it, one per capability
// (paths, files, locks, system); the build picks one side.
// Nothing above this header includes an OS header.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "problem.h"
#include "text.h"  // kPathSeparator

// An opaque window handle (HWND on Windows, unused elsewhere).
using WindowHandle = void*;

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

// True when path names a regular file (links followed) that can be opened
// for reading with every kind of sharing allowed; a folder, a missing file or
// one that cannot be opened gives false. FIFOs and devices are never opened:
// a test must not block or hand out endless bytes.
bool fileExists(const std::string& path);
// A regular file, links followed. Unlike fileExists nothing is opened, so a
// file locked against reading still counts.
bool isRegularFile(const std::string& path);
// True when a directory search for the path finds anything.
bool pathExists(const std::string& path);
bool isDirectory(const std::string& path);
// Renames source to target, replacing an existing target.
bool moveFileReplace(const std::string& source, const std::string& target);
// Deletes the file (never a folder) when it exists; true only when it was
// deleted. One step that a test build can make fail (failIoStep).
bool deleteFileIfExists(const std::string& path);
// Size in bytes of the file at path (links followed), 0 when it cannot be
// examined or is a folder. For an open file use openFileSize.
uint64_t fileSize(const std::string& path);

struct DirEntry {
    std::string name;  // file name only
    bool isDirectory = false;
    bool isHidden = false;
};
// Lists folder + pattern ("*.dds") in the order the file system returns the
// entries; the match ignores case as on Windows. Returns false when the search
// finds nothing (also for a missing folder).
bool listDirectory(const std::string& folder, const std::string& pattern, std::vector<DirEntry>& entries);

// ---- file handles -----------------------------------------------------------
// Every byte the tools read from or write to a file passes through these few
// calls, so a test build can make any one of them fail (failIoStep below).
// Each that can fail returns a Status or a Result whose Problem has the kind
// of failure as its code, the system's reason in words for the user as its
// text ("Permission denied", "is a folder") and the path it is about.

// A Problem of the file calls: text is the reason as it stands, without the
// code's wording in front, because callers put it into their own sentences.
inline Problem fileProblem(ProblemCode code, const std::string& reason, const std::string& path = "") {
    return {Severity::error, code, reason, path};
}

using NativeFile = intptr_t;
inline constexpr NativeFile kNoFile = -1;

// An existing regular file (links followed), for reading, sharing reads,
// writes and deletes. FIFOs, devices and folders are refused without
// blocking.
Result<NativeFile> openForReading(const std::string& path);
// An existing regular file for reading and writing, never created or
// truncated, sharing reads and writes. Fails while another program holds it
// without sharing, and on a read-only file.
Result<NativeFile> openForUpdate(const std::string& path);
// A new file for writing. Fails when anything at all exists at path, a link
// (even a dangling one) included, so it never writes through a planted link.
Result<NativeFile> createExclusive(const std::string& path);
// A regular file for appending at its end, created when missing; never
// through a link.
Result<NativeFile> openForAppending(const std::string& path);
// Reads up to count bytes; the count read is less than count only at the
// end of the file.
Result<size_t> readFile(NativeFile file, void* buffer, size_t count);
// Reads exactly count bytes at offset.
Status readFileAt(NativeFile file, uint64_t offset, void* buffer, size_t count);
// Writes all count bytes at the current position, or at offset.
Status writeFile(NativeFile file, const void* bytes, size_t count);
Status writeFileAt(NativeFile file, uint64_t offset, const void* bytes, size_t count);
// Flushes the file's data to the disk.
Status flushFile(NativeFile file);
// Asks the system to begin writing bytes [offset, offset + count) of the
// file to the disk now, without waiting, so that the flush at the end finds
// less left to write. Only a hint: nothing happens where the system offers
// no such request, and flushFile is still what makes the bytes durable.
void startWritingOut(NativeFile file, uint64_t offset, uint64_t count);
// Size of the open file behind the handle.
Result<uint64_t> openFileSize(NativeFile file);
// Closes the handle; a Problem when the system reports a late write error.
Status closeFile(NativeFile file);
// Renames a file. With replace false an existing target makes it fail and
// stays as it is, decided atomically by the file system where it can.
Status renameFile(const std::string& from, const std::string& to, bool replace);
// Creates a folder (its parent must exist).
Status createFolder(const std::string& path);
// Removes a folder only when it is empty.
bool removeEmptyFolder(const std::string& path);
// Something has this name: a file, a folder or a link, even a dangling one.
bool nameTaken(const std::string& path);
// Removes a temporary file of the caller's own on a failure path. Unlike
// deleteFileIfExists it is not a step that may fail on purpose, so cleaning
// up after an injected fault never fails itself.
void discardTemporaryFile(const std::string& path);
// Makes renames and creations in folder durable (fsync of the folder on
// POSIX; Windows needs nothing beyond write-through renames).
void flushFolder(const std::string& folder);

// What a name is, links not followed: a backup or a record that is a link,
// a folder or a device is refused before it is trusted.
enum class NameKind { none, regularFile, folder, link, other };
NameKind nameKind(const std::string& path);

// ---- identities --------------------------------------------------------------
// A name can be swapped between a check and the act; what a command checks
// is the thing itself: its kind, its links and where it lives, examined
// without following a link, and compared again right before the act.

enum class FileKind { none, regularFile, folder, link, other };
// The same kind, as nameKind says it.
inline NameKind nameKindOf(FileKind kind) {
    switch (kind) {
        case FileKind::none:
            return NameKind::none;
        case FileKind::regularFile:
            return NameKind::regularFile;
        case FileKind::folder:
            return NameKind::folder;
        case FileKind::link:
            return NameKind::link;
        case FileKind::other:
            break;
    }
    return NameKind::other;
}
struct FileIdentity {
    FileKind kind = FileKind::none;
    uint64_t links = 0;   // hard links (names) of the file
    uint64_t device = 0;  // the file system (Windows: the volume's serial number)
    uint64_t index = 0;   // the file within it (inode; Windows: the file index)
    uint64_t size = 0;
};
// What is at path, a final link not followed and nothing opened for its
// content (a FIFO or a device never blocks or acts): kind none when nothing
// is there. A Problem only when the name cannot be examined.
Result<FileIdentity> identityOfPath(const std::string& path);
// Opens an existing path for reading without following a final link and
// without blocking on a FIFO, whatever its kind; a link is refused. The
// caller checks what it opened with identityOfFile.
Result<NativeFile> openWithoutLinks(const std::string& path);
// What the open handle is.
Result<FileIdentity> identityOfFile(NativeFile file);
// The same file: same file system and the same file within it.
bool sameFile(const FileIdentity& a, const FileIdentity& b);
// Whether path (existing or not) lies inside folder once every link on the
// way is resolved: a component that is a link leading out of folder, or a
// dangling link, is a Problem (refused) with the reason.
Status pathInsideFolder(const std::string& path, const std::string& folder);

// ---- folders held open ---------------------------------------------------------
// A command that works inside one folder (the game folder, an output
// folder) holds it open as a root from its first check to its end. While a
// root is held, every file call on a path beneath the root's path reaches
// the file from the held handle, one component at a time, never following
// a link (a symbolic link, a junction, any reparse point): a component that
// is a link, or ".." leaving the root, makes the call fail with the reason.
// Renaming or replacing the folder itself meanwhile changes nothing: the
// handle still names the folder that was checked. Paths outside every held
// root are reached as before. Roots nest; the innermost that contains a path
// serves it. A root is held by one thread and released by it.

struct FolderRoot {
    NativeFile folder = kNoFile;  // the folder's handle
    std::string path;             // as given, ending in a separator
    FolderRoot* outer = nullptr;  // the root held before this one
    FolderRoot() = default;
    FolderRoot(const FolderRoot&) = delete;
    FolderRoot& operator=(const FolderRoot&) = delete;
    ~FolderRoot();
};
// Opens folder (links on the way to it followed: this is the folder the
// user named) and holds it as a root until release. A Problem with the
// reason when it is not a folder or cannot be opened.
Status holdFolderRoot(const std::string& folder, FolderRoot& root);
// Why the system would take path for another name ("Gdot." names "Gdot" on
// Windows), in words that say what to do; "" when it takes it as it is.
std::string pathNameProblem(const std::string& path);
void releaseFolderRoot(FolderRoot& root);

// Whether the file at path could be replaced or removed now, checked
// without creating or changing anything: its folder takes changes (not a
// read-only file system, not immutable, writable by this user) and, on
// Windows, no other program holds the file without delete sharing and it
// is not read-only. A missing file asks only about its folder. The
// Problem (refused) says why not, in words that tell the user what to do.
Status canReplaceFile(const std::string& path);
// Whether folder takes new files now, checked without creating anything.
Status folderTakesFiles(const std::string& folder);

// ---- exclusive locks ----------------------------------------------------------
// One holder at a time per lock file, across processes. The system drops the
// lock when its holder ends, a killed one included (flock on POSIX, an
// unshared delete-on-close handle on Windows), so a lock file left by a
// killed run never blocks anyone: the next run takes it over.

struct FileLock {
    NativeFile file = kNoFile;
    std::string path;
    // Windows: a lock file taken over is removed through its handle on
    // unlock (a new one is deleted when its handle closes).
    bool disposeOnUnlock = false;
};
// Creates the lock file exclusively and locks it without waiting. An
// existing one is taken over only when it is a regular file with one link
// that no process holds; it is opened without following a link and is
// neither read nor changed before that check. Taken, the value is what an
// earlier holder that is gone wrote into the file ("" for a new file).
// Otherwise the code says why: busy, another process holds it now;
// notAFile, the name holds something else (a link, a folder, a device, a
// file with other names), with what it is in the text; cannotOpen, the
// system's reason.
Result<std::string> tryLockFile(const std::string& path, FileLock& lock);
// Writes text as the whole content of a held lock file (who holds it).
void describeLock(FileLock& lock, const std::string& text);
// Removes the lock file and releases the lock; nothing happens when none is held.
void unlockFile(FileLock& lock);
// The running process's identifier.
unsigned long currentProcessId();

// ---- fault injection (test builds only) ---------------------------------------

enum class IoStep { create, open, read, write, flush, rename, copy, remove };
#ifdef VKR_FAULT_SEAM
// From now on, the n-th step (1-based) of the file calls above and of
// copyFile, moveFileReplace and deleteFileIfExists fails with the error
// "injected fault"; 0 turns failing off. Counting restarts at every call.
void failIoStep(long n);
// Steps counted since the last failIoStep call.
long ioStepCount();
// Counts one step; true when it is the one that must fail.
bool ioStepFails(IoStep step);
#else
inline bool ioStepFails(IoStep) { return false; }
#endif

// ---- per-user settings ---------------------------------------------------------

// The folder that keeps this user's settings of the modkit's programs, ending
// in a separator: "%APPDATA%\\VKR modkit\\" on Windows, "$XDG_CONFIG_HOME/
// vkr-modkit/" (else "$HOME/.config/vkr-modkit/") elsewhere; "" when the
// user's profile folder is unknown. Nothing is created here.
std::string userSettingsFolder();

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
// MessageBoxW, SHBrowseForFolderW, ShellExecuteW, SetWindowTextW: every
// text UTF-8 inside, UTF-16 at the call, so any name shows on any code page.
UiHooks windowsUiHooks();
// The folder browser of windowsUiHooks opened with startFolder selected;
// an empty or vanished startFolder opens it as usual.
std::string windowsBrowseForFolderAt(WindowHandle owner, const std::string& title, unsigned flags,
                                     const std::string& startFolder);
#endif

void showMessage(WindowHandle owner, const std::string& text, const std::string& caption);
std::string browseForFolder(WindowHandle owner, const std::string& title, unsigned flags);
void shellOpen(WindowHandle owner, const std::string& path, const std::string& workingFolder);
void setWindowText(WindowHandle window, const std::string& text);

// ---- consoles and scripts (the command-line tools) ----------------------------

// The program's arguments in UTF-8: on Windows read again from the
// command line in UTF-16 (the C library's argv holds them in the code page,
// with "?" for a letter it lacks); elsewhere argv as it is.
std::vector<std::string> commandLineArguments(int argc, char** argv);
// From here on, UTF-8 that the program writes to stdout and stderr shows
// right: on a Windows console through WriteConsoleW, whatever the console's
// code page; a file or pipe (and every POSIX stream) gets the UTF-8 bytes.
// Called first thing by the command-line tools; again does nothing.
void startConsoleText();
// True when the C stream (stdout, stderr) is attached to a terminal or console.
bool isTerminalStream(std::FILE* stream);
// Text for the console: the programs' text is UTF-8 inside, and stays so;
// bytes that are not UTF-8 (a file name from an old file system) are taken
// as Windows-1252 (validUtf8).
std::string consoleText(const std::string& text);
// Runs the script through the system's command shell (cmd on Windows, sh
// elsewhere) with folder as its current folder, and waits for it. True when
// it ran and exited with status 0. Flushes stdout and stderr first, so the
// script's lines come after the tool's.
bool runScriptAndWait(const std::string& script, const std::string& folder);
