// The car mod setup logic: the mod package in the folder "mod" beside the
// program, its start-up check, and the Install and Restore original
// commands. Each takes its inputs (the loaded mod, the game folder, its
// options) and returns a CommandOutcome; nothing here shows a message or
// asks a question, so the window, the command-line tool and the tests run
// the same code and each reports the outcome its own way.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "car_settings.h"
#include "command_outcome.h"
#include "game_lock.h"
#include "game_paths.h"
#include "mod_info.h"

struct InstallOptions {
    // How long to wait for another carkit working on the same game folder.
    unsigned lock_wait = kGameLockWait;
    // Decide only: the outcome's notes are the plan's steps, and nothing in
    // the game folder is touched, not even the lock's file.
    bool dry_run = false;
};

struct RestoreOptions {
    unsigned lock_wait = kGameLockWait;
    bool dry_run = false;
};

// The success message of a dry run.
extern const char* const kDryRunDone;

// "setup_log.txt": the file beside the program that records failed copies.
extern const std::string setupLogFileName;

// The program's one application object.
struct CarMod {
    ModInfo info;
    // All zero until readCarSettings fills it.
    CarSettings car_settings{};
    // The game folder the window chose in this run ("" until it asks, or
    // after a cancelled question); see locateGameFolder. The commands never
    // read it: they take the folder they work on.
    GameFolder game_folder;
    // The mod package folder, ending in a separator. Empty means the folder
    // "mod" beside the program; the command-line tool names another one.
    std::string mod_folder;

    CarMod() = default;
    CarMod(const CarMod&) = delete;
    CarMod& operator=(const CarMod&) = delete;

    // Start-up: reads mod.ini and the settings file and checks them against
    // the catalogue and the package's files. On failure the outcome holds
    // the one message; on success none (the front-end shows infoLine()).
    CommandOutcome load();
    // Reads and decodes the settings file named by info.settings; on failure
    // problem is the message.
    bool readCarSettings(std::string& problem);
    // The window's rule for the folder a command works on: install asks every
    // time (a cancel leaves ""), restore asks only while no folder was chosen
    // in this run. ask is the folder question; the answer is kept in
    // game_folder and returned.
    const GameFolder& locateGameFolder(Command command, const std::function<GameFolder()>& ask);

    // "Install": backups, the install record, the two car files, the
    // database record. Holds the game folder's lock throughout.
    CommandOutcome install(const GameFolder& gameFolder, const InstallOptions& options = {}) const;
    // "Restore original": what the install record says was installed is
    // put back (without a record: the car backups moved back, the record
    // copied back from the database backup).
    CommandOutcome restoreOriginal(const GameFolder& gameFolder, const RestoreOptions& options = {}) const;

    // mod_folder, or programFolder() + "mod" + separator when it is empty.
    std::string modFolder() const;
    // "Mod: <name> by: <author>\r\nReplace car: <display name>", in UTF-8
    // (mod.ini's names as read: iniLines), for the window and the terminal.
    std::string infoLine() const;
};

// "Restore original" of the car carFolder from its install record alone: no
// mod package is needed.
CommandOutcome restoreRecorded(const GameFolder& gameFolder, const std::string& carFolder,
                               const RestoreOptions& options = {});
// Restores every car with an install record, the records listed and read
// under one hold of the lock, so a parallel run can't make one answer say
// two things. One outcome per car, in name order; empty when no record is
// left (the caller says "nothing is installed").
std::vector<std::pair<std::string, CommandOutcome>> restoreEveryRecorded(const GameFolder& gameFolder,
                                                                         const RestoreOptions& options = {},
                                                                         CommandOutcome* lockFailure = nullptr);
