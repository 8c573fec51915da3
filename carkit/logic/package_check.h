// The command-line tool's deeper look at a mod package that has passed the
// start-up check: whether each file is what the game and the window need,
// before the package is shared. Each finding names its file.
#pragma once

#include <string>
#include <vector>

#include "car_mod.h"

enum class FindingLevel { warning, error };

struct CheckFinding {
    FindingLevel level;
    std::string text;
    std::string path;
};

struct PackageCheck {
    // One line per file looked at, saying what was found ("textures.bin:
    // texture pack with 4 textures").
    std::vector<std::string> checked;
    std::vector<CheckFinding> findings;

    bool hasErrors() const;
};

// Checks the package in modFolder (ending in a separator) whose mod.ini
// values and decoded settings are info and settings.
PackageCheck checkPackageDeeply(const std::string& modFolder, const ModInfo& info, const CarSettings& settings);
