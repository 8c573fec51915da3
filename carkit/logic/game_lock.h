// One carkit at a time per game folder: install and restore hold an
// exclusive lock on the file "lock" in the record folder GAME/carkit/ from
// before their first look at the game's files to their end. A second run
// waits a little, then stops and changes nothing. A lock file left by a
// killed run is held by no one (the system let go when the run ended): the
// next run takes it over and says so.
#pragma once

#include <string>

#include "command_outcome.h"
#include "game_paths.h"
#include "platform.h"
#include "problem.h"

struct GameLock {
    FileLock lock;
    std::string folder;  // the record folder, ending in a separator

    GameLock() = default;
    GameLock(const GameLock&) = delete;
    GameLock& operator=(const GameLock&) = delete;
    // Removes the lock file, and the record folder when nothing else is in it.
    ~GameLock();
};

// How long a second run waits for the first, in milliseconds.
inline constexpr unsigned kGameLockWait = 500;

// Takes the game folder's lock. The problem is the whole message, naming
// the command; on success note is a line about a lock left by an
// interrupted run, or "".
Status lockGameFolder(const GameFolder& gameFolder, Command command, GameLock& lock, std::string& note,
                      unsigned waitMilliseconds = kGameLockWait);
