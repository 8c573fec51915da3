// Install and Restore original: each takes its inputs (the loaded mod or a
// recorded car, the game folder, its options) and returns a CommandOutcome.
// Each gathers the facts of the game folder under its lock, asks the plan
// (install_plan.h) what to do, then applies the plan's steps.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "car_mod.h"
#include "command_outcome.h"
#include "game_lock.h"
#include "game_paths.h"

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

// "Install": backups, the install record, the two car files, the database
// record. Holds the game folder's lock throughout.
CommandOutcome installMod(const CarMod& mod, const GameFolder& gameFolder, const InstallOptions& options = {});
// "Restore original": what the install record says was installed is put
// back (without a record: the car backups moved back, the record copied back
// from the database backup).
CommandOutcome restoreOriginal(const CarMod& mod, const GameFolder& gameFolder, const RestoreOptions& options = {});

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
