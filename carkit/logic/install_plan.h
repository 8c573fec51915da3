// One decision for install, restore and status: what state each car file,
// its backup and the car's database record are in, and what install and
// restore do about it: the steps to take, or a refusal that names the file
// and what to do. Pure functions of facts the caller gathered from the disk
// (install_facts.h); nothing here touches a file, so tables of cases test
// every decision without a disk.
#pragma once

#include <string>
#include <vector>

#include "car_mod.h"
#include "install_record.h"

// What one name in the game folder was when the caller looked.
struct Seen {
    NameKind kind = NameKind::none;  // for backups: links not followed
    bool readable = false;           // a regular file whose digest was read
    FileDigest digest;
    std::string error;  // why it could not be read
    bool exists() const { return kind != NameKind::none; }
};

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
FileState classifyCarFile(const Seen& file, const RecordedFile& entry, const FileDigest* mod);

enum class BackupState { matches, absent, differs, notRegular, unreadable };
BackupState classifyBackup(const Seen& backup, const RecordedFile& entry);

// The car's record in the database, range by range against the record.
enum class RecordState {
    installed,  // every range holds the installed bytes
    original,   // every range holds the original bytes
    partly,     // each range holds original, previous or installed bytes (a run cut short)
    changed,    // some range holds none of them
    unreadable,
};
RecordState classifyDatabaseRecord(const CarSettingsBytes& now, bool read, const InstallRecord& record,
                                   const RecordPatch& ranges, const CarSettingsBytes* mods);

// ---- facts ------------------------------------------------------------------------

struct CarFileFacts {
    std::string name;                // "geometry.bin"
    std::string game, backup, mod;   // full paths
    Seen current;                    // the game's file
    Seen saved;                      // its .bak, links not followed
    FileDigest modDigest;            // install only
};

struct DatabaseFacts {
    std::string path, backupPath;
    bool exists = false;          // a regular file that opens for reading
    int64_t size = -1;
    bool writable = false;
    Seen backup;                  // links not followed
    int64_t backupSize = -1;
    // The car's record ranges (every range any install wrote) now.
    bool bytesRead = false;
    CarSettingsBytes now{};
    // The same ranges in the backup.
    bool backupBytesRead = false;
    CarSettingsBytes backupBytes{};
    // The backup equals the database outside every car's record: false
    // means it is from before a game update.
    bool backupSameOutside = true;
};

// What install and restore learn before deciding.
struct GameFacts {
    std::string gameFolder;
    bool gameFound = false;
    RecordRead recordRead = RecordRead::missing;
    std::string recordError;
    InstallRecord record;  // when found
    bool carFolderExists = true;
    std::string carFolder;
    CarFileFacts files[2];
    DatabaseFacts database;
    std::string modError[2];  // install: why a mod file can't be read
};

// ---- plans ----------------------------------------------------------------------------

// A refusal in the words the user reads; logOnly: the window shows nothing
// but a log line (a failed copy of a car file).
struct Refusal {
    std::string message;
    bool logOnly = false;
    std::string reason;  // logOnly: why, for the command-line tool
};

struct InstallPlan {
    bool ok = false;
    Refusal refusal;
    bool makeBackup[2] = {false, false};
    bool makeDatabaseBackup = false;
    // The ranges whose original bytes are in the record (every range any
    // install of this cycle wrote).
    RecordPatch everyRange;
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
// With a record (facts.recordRead == found), or without (settings of the
// loaded package describe the ranges).
RestorePlan planRestore(const GameFacts& facts, const CarSettings* settings);

// ---- status ---------------------------------------------------------------------------

struct StatusLine;
struct CarStatus;
// The lines of a recorded car and whether restore would succeed: the same
// facts and the same plan as restore.
void describeCar(const GameFacts& facts, CarStatus& car);
