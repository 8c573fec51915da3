// A new mod package for a car: mod.ini, readme.txt and, when a database is
// given, the settings file holding the car's stock record bytes. Started
// from the game, it also holds the stock car's geometry.bin and
// textures.bin, copied (the game is only read), and the settings come from
// the game's own database.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "problem.h"

struct ModSkeletonRequest {
    std::string folder;         // new or empty
    std::string car_id;         // a catalogue identifier whose record is known
    std::string name;           // target_car_name; may be empty (the author fills it in)
    std::string author;         // may be empty
    std::string database_path;  // "" for no settings file yet
    std::string game_folder;    // "" or the game's main folder (ending in a separator) to start from
};

// One texture of the stock car's pack, as the next steps name it.
struct StockTexture {
    std::string name;    // as stored in the pack
    std::string format;  // "DXT1", "DXT5"
    uint32_t width = 0, height = 0;
};

struct ModSkeleton {
    std::string folder;                // ending in a separator
    std::string settings_name;         // the settings value of mod.ini
    std::vector<std::string> written;  // full paths, in the order written
    // Started from the game: the car files copied, and the textures of its
    // pack (empty with pack_problem set when the pack cannot be read).
    std::vector<std::string> copied_from;
    std::vector<StockTexture> textures;
    std::string pack_problem;
};

// Writes the package. Refuses an unknown car, a car whose record is unknown,
// a path that is a file, a folder that is not empty, a name or author that a
// mod.ini line cannot hold, a database that does not hold the record, and,
// from a game, a folder without VKRU.exe or without the car's two files.
// Nothing is written unless every check passed; the problem words a failure
// (an unknown car is notFound).
Result<ModSkeleton> makeModSkeleton(const ModSkeletonRequest& request);

// The lines of mod.ini for the four values, CR LF line ends.
std::string modIniText(const std::string& carId, const std::string& name, const std::string& author,
                       const std::string& settingsName);
