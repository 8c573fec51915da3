/*
 * Builds each path by plain joining, with no check of the parts: a game folder "D:\g" without its
 * last separator would give "D:\gVKRU.exe". Only isGameFolder looks at the disk.
 */
#include "game_paths.h"

#include "platform.h"

namespace {

const char* const kGameExecutable = "VKRU.exe";
const char* const kDatabaseName = "global\\GlobalMemoryFile.bin";
const char* const kBackupExtension = ".bak";
const char* const kRecordFolder = "carkit";
const char* const kLockName = "lock";

}  // namespace

std::string gameExecutablePath(const GameFolder& game) { return game + kGameExecutable; }

bool isGameFolder(const GameFolder& game) { return fileExists(gameExecutablePath(game)); }

// The header's extern declarations let other files link to these two; a const defined here without
// them would be private to this file.
const char* const kInstallRecordExtension = ".install";
const std::string setupLogFileName = "setup_log.txt";

std::string installRecordFolder(const GameFolder& game) { return game + kRecordFolder + kPathSeparator; }

std::string installRecordPath(const GameFolder& game, const std::string& carFolder) {
    return installRecordFolder(game) + carFolder + kInstallRecordExtension;
}

std::string gameLockPath(const GameFolder& game) { return installRecordFolder(game) + kLockName; }

// The order matters: database, car_folder, geometry and textures must be set before the paths
// built from them. A backup keeps the full name, as in "geometry.bin.bak".
GamePaths::GamePaths(const GameFolder& game, const std::string& carId) {
    executable = gameExecutablePath(game);
    database = game + nativePath(kDatabaseName);
    database_backup = database + kBackupExtension;
    car_folder = game + "cars" + kPathSeparator + carId + kPathSeparator;
    geometry = car_folder + "geometry.bin";
    geometry_backup = geometry + kBackupExtension;
    textures = car_folder + "textures.bin";
    textures_backup = textures + kBackupExtension;
}
