// Where things are in a game installation: the one answer to "is this the
// game's main folder?" and every path carkit reads or writes: one car's
// files and their backups, the database and its backup, the record folder
// with the install records and the lock, and the setup log.
#pragma once

#include <string>

// The game's main folder ending in a separator, or "" while none is chosen
// (then every path is relative to the current folder).
using GameFolder = std::string;

// G + "VKRU.exe": the file that makes a folder the game's main folder.
std::string gameExecutablePath(const GameFolder& game);
// The game's executable is a regular file that opens for reading.
bool isGameFolder(const GameFolder& game);

// G + "carkit" + separator: the folder of the install records and the lock.
std::string installRecordFolder(const GameFolder& game);
// The install record of a car, in the record folder.
std::string installRecordPath(const GameFolder& game, const std::string& carFolder);
// ".install": the install records' extension.
extern const char* const kInstallRecordExtension;
// The lock one carkit run holds on the game folder, in the record folder.
std::string gameLockPath(const GameFolder& game);

// "setup_log.txt": the file beside the program that records failed copies.
extern const std::string setupLogFileName;

// The paths of one car's files and of the database, from the game folder.
struct GamePaths {
    std::string executable;
    std::string database;
    std::string database_backup;
    std::string car_folder;  // ending in a separator
    std::string geometry, geometry_backup;
    std::string textures, textures_backup;

    GamePaths(const GameFolder& game, const std::string& carId);
};
