// Where things are in a game installation: the one answer to "is this the
// game's main folder?" and the paths of one car's files and the database.
#pragma once

#include <string>

// The game's main folder ending in a separator, or "" while none is chosen
// (then every path is relative to the current folder).
using GameFolder = std::string;

// G + "VKRU.exe": the file that makes a folder the game's main folder.
std::string gameExecutablePath(const GameFolder& game);
// The game's executable is a regular file that opens for reading.
bool isGameFolder(const GameFolder& game);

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
