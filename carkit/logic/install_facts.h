// Gathers what install, restore and status decide on (install_plan.h): the
// car files, their backups, the install record and the car's database
// record, read from the game folder. Reads only; changes nothing.
#pragma once

#include <string>

#include "game_paths.h"
#include "install_plan.h"
#include "record_patch.h"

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
GameFacts gatherFacts(const std::string& gameFolder, const std::string& carId, RecordRead recordRead,
                      const InstallRecord& record, const std::string& recordError, const RecordPatch& ranges,
                      const ModFiles* mod, bool readDatabaseBackup = true);

// The database backup equals the database outside every catalogue car's
// record ranges (false also when either cannot be read).
bool sameOutsideCarRecords(const std::string& database, const std::string& backup);
