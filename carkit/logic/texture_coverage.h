// Whether a mod's texture pack covers the stock car's: the game looks up
// every texture the car's geometry names by the hash of its name, so a
// stock name the mod's pack lacks leaves that part of the car unpainted,
// and a name the stock car does not have is never shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package_check.h"
#include "problem.h"

struct TextureCoverage {
    std::vector<std::string> missing;  // the stock car's textures the mod lacks
    std::vector<std::string> unused;   // the mod's textures the stock car lacks
};

// Compares two packs by their name hashes, as the game finds textures. The
// names are read from the blocks that differ; a block that does not decode
// is named by its hash ("0x1234ABCD"). When either is no texture pack, the
// problem says which and why.
Result<TextureCoverage> compareTextureNames(const std::vector<uint8_t>& modPack, const std::vector<uint8_t>& stockPack);

// The stock pack of carId in the game folder: its backup when an install
// made one (the game's file is then a mod's), else the game's file.
std::string stockTexturePack(const std::string& gameFolder, const std::string& carId);

// The findings of the mod pack modPack against the stock car carId in
// gameFolder: a missing stock texture is an error, an unused one a warning,
// an unreadable pack an error. The paths name the mod's pack. compared,
// when given, says whether both packs were read and compared.
std::vector<Problem> textureCoverageFindings(const std::string& modPack, const std::string& gameFolder,
                                             const std::string& carId, bool* compared = nullptr);
