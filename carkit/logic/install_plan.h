// One decision for install, restore and status: what state each car file,
// its backup and the car's database record are in, and what install and
// restore do about it: the steps to take, or a refusal that names the file
// and what to do. Pure functions of facts the caller gathered from the disk
// (install_facts.h); nothing here touches a file, so tables of cases test
// every decision without a disk.
#pragma once

#include <string>
#include <vector>

#include "car_settings.h"
#include "command_outcome.h"
#include "file_ops.h"
#include "install_facts.h"
#include "install_record.h"
#include "mod_info.h"
#include "problem.h"
#include "record_patch.h"

// "Installation failed, can't locate VKR:Umbral folder." and its restore twin.
std::string noGameFolderMessage(Command command);

// ---- classification -----------------------------------------------------------

// What a car file holds, measured against its install record.
enum class FileState {
    installed,  // the mod's file the record names (may equal the original: a reskin)
    previous,   // the mod installed before, while an install over it runs
    original,   // the game's own file (or no file, when the game had none)
    mods,       // the file of the mod being installed now (install only)
    changed,    // anything else: a game update or another tool
    missing,    // gone, though the game had one
    damaged,    // there, but not a readable regular file
};
const char* fileStateText(FileState state);
// mod: the digest of the mod's file install is about to copy, or null.
FileState classifyCarFile(const ObservedFile& file, const RecordedFile& entry, const FileDigest* mod);

enum class BackupState { matches, absent, differs, notRegular, unreadable };
BackupState classifyBackup(const ObservedFile& backup, const RecordedFile& entry);

// The car's record in the database, range by range against the record.
enum class RecordState {
    installed,  // every range holds the installed bytes
    original,   // every range holds the original bytes
    previous,   // every range holds the previous mod's bytes (an install over it cut short)
    partly,     // each range holds original, previous or installed bytes (a run cut short)
    changed,    // some range holds none of them
    unreadable,
};
RecordState classifyDatabaseRecord(const CarSettingsBytes& now, bool read, const InstallRecord& record,
                                   const RecordPatch& ranges, const CarSettingsBytes* mods);

// ---- plans ----------------------------------------------------------------------------

// Why install or restore will not go on: the Problem the user reads, naming
// the file and what to do. log_only: a mod file install can't copy, whose
// text goes to setup_log.txt and, with the reason, to the user.
struct Refusal {
    Problem problem;
    bool log_only = false;
    std::string reason;  // log_only: why, from the system
};

// The ranges of the database an install reads and keeps in its record:
// every range any install of this cycle wrote (the record says which) and
// the ranges of the package's settings.
RecordPatch installRanges(const CarSettings& settings, RecordRead read, const InstallRecord& record);

struct InstallPlan {
    bool ok = false;
    Refusal refusal;
    bool make_backup[2] = {false, false};
    bool make_database_backup = false;
    // The ranges this install writes (the package's settings).
    RecordPatch patch;
    // The ranges whose original bytes are in the record (installRanges).
    RecordPatch every_range;
    // The record to write before the first change (state "installing").
    InstallRecord record;
    // The name of the mod this install replaces, or "".
    std::string replaces;
};
// mod: the loaded package; settings its CarSettings.
InstallPlan planInstall(const GameFacts& facts, const ModInfo& mod, const CarSettings& settings,
                        const std::string& now);

enum class RestoreStep { none, moveBack, dropBackup, removeInstalled };
struct RestorePlan {
    bool ok = false;
    Refusal refusal;
    RestoreStep steps[2] = {RestoreStep::none, RestoreStep::none};
    RecordPatch patch;
    // The bytes to write into the database's ranges.
    CarSettingsBytes bytes{};
    bool recorded = false;  // the install record is removed at the end
};
// With a record (facts.record_read == found), or without (settings of the
// loaded package describe the ranges).
RestorePlan planRestore(const GameFacts& facts, const CarSettings* settings);
