#include "game_paths.h"

#include "platform.h"

namespace {

const char* const kGameExecutable = "VKRU.exe";
const char* const kDatabaseName = "global\\GlobalMemoryFile.bin";
const char* const kBackupExtension = ".bak";

}  // namespace

std::string gameExecutablePath(const GameFolder& game) { return game + kGameExecutable; }

bool isGameFolder(const GameFolder& game) { return fileExists(gameExecutablePath(game)); }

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
