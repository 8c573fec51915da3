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
#include "install_record.h"
#include "mod_info.h"
#include "platform.h"
#include "record_patch.h"

// What one name in the game folder was when the caller looked.
struct ObservedFile {
    NameKind kind = NameKind::none;  // for backups: links not followed
    bool readable = false;           // a regular file whose digest was read
    FileDigest digest;
    std::string error;  // why it could not be read
    FileIdentity identity;  // links not followed; kind none when absent
    bool exists() const { return kind != NameKind::none; }
};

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

// ---- facts ------------------------------------------------------------------------

struct CarFileFacts {
    std::string name;               // "geometry.bin"
    std::string game, backup, mod;  // full paths
    ObservedFile current;           // the game's file
    ObservedFile saved;             // its .bak, links not followed
    FileDigest mod_digest;          // install only
};

struct DatabaseFacts {
    std::string path, backup_path;
    bool exists = false;  // a regular file that opens for reading
    int64_t size = -1;
    bool writable = false;
    std::string open_error;  // why it does not open for writing
    FileIdentity identity;   // links not followed
    ObservedFile backup;  // links not followed
    int64_t backup_size = -1;
    // The car's record ranges (every range any install wrote) now.
    bool bytes_read = false;
    CarSettingsBytes now{};
    // The same ranges in the backup.
    bool backup_bytes_read = false;
    CarSettingsBytes backup_bytes{};
    // The backup equals the database outside every car's record: false
    // means it is from before a game update.
    bool backup_same_outside = true;
};

// What install and restore learn before deciding.
struct GameFacts {
    std::string game_folder;
    bool game_found = false;
    RecordRead record_read = RecordRead::missing;
    std::string record_error;
    InstallRecord record;  // when found
    bool car_folder_exists = true;
    std::string car_folder;
    CarFileFacts files[2];
    DatabaseFacts database;
    std::string mod_error[2];  // install: why a mod file can't be read
    // The first name that is not what it must be (a link, a file with other
    // names, a folder leading out of the game folder), as the user reads
    // it; "" when every name checked out.
    std::string identity_problem;
    // The first folder install or restore must write in that can't be
    // written (the car's folder, global/, the record folder), or the first
    // file it must replace that can't be replaced now (held by the running
    // game, read-only); "" when all can.
    std::string folder_problem;
    // Temporary files of carkit's own naming left by a killed run (regular
    // files with one name, in the folders carkit writes in): install and
    // restore remove them, status names them.
    std::vector<std::string> leftovers;
};

// ---- plans ----------------------------------------------------------------------------

// A refusal in the words the user reads; log_only: a failed copy of a car
// file, whose message goes to setup_log.txt and, with the reason, to the user.
struct Refusal {
    std::string message;
    bool log_only = false;
    std::string reason;  // log_only: why, from the system
};

struct InstallPlan {
    bool ok = false;
    Refusal refusal;
    bool make_backup[2] = {false, false};
    bool make_database_backup = false;
    // The ranges whose original bytes are in the record (every range any
    // install of this cycle wrote).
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
