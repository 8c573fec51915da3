/*
 * Tries the lock file again and again until it is taken, an error stops it or the wait runs out.
 * lockGameFolder fills in lock.folder before any step that can fail, and the destructor later
 * cleans up that folder. The destructor does nothing while no lock is held, so failed attempts
 * must remove an empty record folder themselves. The lock lasts as long as the GameLock object, so
 * the caller has to keep it alive until its work is done.
 */
#include "game_lock.h"

#include <cstdio>

#include "game_paths.h"
#include "time_text.h"

namespace {

constexpr unsigned kPollMilliseconds = 50;

// What an earlier holder left in the file, as one line of plain text: it
// may be anything (a file put there by hand, binary bytes), so control
// characters and bytes outside ASCII are shown as \xHH, never printed raw,
// and a long text is cut.
std::string oneLine(std::string text) {
    constexpr size_t kShown = 120;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::string line;
    // The limit is tested before each byte and an escape adds four characters, so 119 characters
    // and one escape give 123.
    for (size_t i = 0; i < text.size() && line.size() < kShown; ++i) {
        // Where char is signed, a byte such as 0xE9 would otherwise be negative and print as
        // FFFFFFE9.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            line += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            line += hex;
        }
    }
    if (line.size() >= kShown && text.size() > kShown) line += "...";
    return line;
}

}  // namespace

// Unlocking comes first: a folder that still holds the lock file is not empty and would stay.
GameLock::~GameLock() {
    if (lock.file == kNoFile) return;
    unlockFile(lock);
    removeEmptyFolder(folder);
}

namespace {

Problem stopped(ProblemCode code, const std::string& text, const std::string& path) {
    return Problem{Severity::error, code, text, path};
}

}  // namespace

Status lockGameFolder(const GameFolder& gameFolder, Command command, GameLock& lock, std::string& note,
                      unsigned waitMilliseconds) {
    note.clear();
    lock.folder = installRecordFolder(gameFolder);
    // Without its last separator the name stands for the entry itself; with it, a link could be
    // followed to its target.
    const std::string folderName = lock.folder.substr(0, lock.folder.size() - 1);
    const NameKind kind = nameKind(folderName);
    if (kind != NameKind::none && kind != NameKind::folder)
        return stopped(ProblemCode::notAFile,
                       std::string(commandWord(command)) + " stopped, the record folder\n" + folderName +
                           "\nis not a folder (a link or a file).\nNothing was changed.",
                       folderName);
    if (kind == NameKind::none) {
        const Status created = createFolder(folderName);
        // Another run may create the folder between the look and this call, so a failure counts
        // only if there is still no folder.
        if (!created && !isDirectory(folderName))
            return stopped(ProblemCode::cannotWrite,
                           std::string(commandWord(command)) + " failed, can't create the folder:\n" + folderName +
                               "\n" + created.problem.text,
                           folderName);
    }
    const std::string path = gameLockPath(gameFolder);
    int recreated = 0;
    // With a wait of 500 a busy lock is tried 11 times, at 0, 50 and so on to 500, with 10 sleeps
    // between. A wait of 0 gives up on a busy lock without sleeping.
    for (unsigned waited = 0;; waited += kPollMilliseconds) {
        const Result<std::string> attempt = tryLockFile(path, lock.lock);
        const std::string& error = attempt.problem.text;
        if (attempt) {
            describeLock(lock.lock, "pid=" + std::to_string(currentProcessId()) + " time=" + nowText() + "\n");
            if (!attempt.value.empty())
                note =
                    "A lock left by an interrupted carkit run (" + oneLine(attempt.value) + ") was taken over: " + path;
            return {};
        }
        switch (attempt.problem.code) {
            case ProblemCode::notAFile:
                removeEmptyFolder(lock.folder);
                return stopped(ProblemCode::notAFile,
                               std::string(commandWord(command)) + " stopped, the lock file\n" + path + "\n" + error +
                                   ".\nRemove it when no carkit is running, then try again. Nothing was changed.",
                               path);
            case ProblemCode::busy:
                // This leaves only the switch; the wait check below decides whether to try again.
                break;
            default:
                // Another run that just ended removed the empty folder.
                if (nameKind(folderName) == NameKind::none && ++recreated < 16 &&
                    (createFolder(folderName).ok() || isDirectory(folderName)))
                    continue;
                removeEmptyFolder(lock.folder);
                return stopped(
                    ProblemCode::cannotWrite,
                    std::string(commandWord(command)) + " failed, can't lock the game folder:\n" + path + "\n" + error,
                    path);
        }
        if (waited >= waitMilliseconds) break;
        sleepMilliseconds(kPollMilliseconds);
    }
    // The record folder is left alone here, since the run that holds the lock is using it.
    return stopped(ProblemCode::busy,
                   std::string(commandWord(command)) + " stopped, another carkit is working on this game folder:\n" +
                       gameFolder + "\nTry again when it has finished. Nothing was changed.",
                   path);
}
