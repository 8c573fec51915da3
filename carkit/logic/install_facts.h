// Gathers what install, restore and status decide on (install_plan.h): the
// car files, their backups, the install record and the car's database
// record, read from the game folder. Reads only; changes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "car_settings.h"
#include "file_ops.h"
#include "game_paths.h"
#include "install_record.h"
#include "platform.h"
#include "record_patch.h"

// What one name in the game folder was when the caller looked.
struct ObservedFile {
    NameKind kind = NameKind::none;  // for backups: links not followed
    bool readable = false;           // a regular file whose digest was read
    FileDigest digest;
    std::string error;      // why it could not be read
    FileIdentity identity;  // links not followed; kind none when absent
    bool exists() const { return kind != NameKind::none; }
};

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
    ObservedFile backup;     // links not followed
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
    std::string game_folder;  // the game's main folder: the command checked it at its start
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

// A file as it is: links followed (the game's own files).
ObservedFile observeFile(const std::string& path);
// A backup or record as it is: a link is a link, never followed.
ObservedFile observeBackup(const std::string& path);

// What the plans need for one car. record: the install record read
// already (found, missing or broken with its error). mod: the loaded
// package for an install (its files are digested), null otherwise.
// ranges: the ranges whose bytes are read from the database and its backup.
struct ModFiles {
    std::string folder;  // ending in a separator
};
// readDatabaseBackup false: only the kind of the database backup is looked
// at (a restore with a record never reads it).
GameFacts gatherFacts(const GameFolder& gameFolder, const std::string& carId, const Result<InstallRecord>& record,
                      const RecordPatch& ranges, const ModFiles* mod, bool readDatabaseBackup = true);

// The database backup equals the database outside every catalogue car's
// record ranges (false also when either cannot be read).
bool sameOutsideCarRecords(const std::string& database, const std::string& backup);
