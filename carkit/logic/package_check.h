// The command-line tool's look at a whole mod package: the start-up check's
// rules and then whether each file is what the game and the window need,
// before the package is shared. Unlike the window's start-up check, which
// stops at the first fault with its own message, every problem is listed,
// each naming its file and what to do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mod_info.h"
#include "problem.h"
#include "record_patch.h"

// Far above any real car file; a larger one is refused unread, by check
// and by install alike.
constexpr uint64_t kMaxCarFileSize = uint64_t(1) << 30;

struct PackageCheck {
    // One line per file looked at, saying what was found ("textures.bin:
    // texture pack with 4 textures").
    std::vector<std::string> checked;
    // Each problem found, error or warning; the path names its file, and a
    // file that is not there at all has the code notFound.
    std::vector<Problem> findings;
    // mod.ini and the settings file pass the start-up check's rules, so
    // info and settings below hold the package's values.
    bool loads = false;
    ModInfo info;
    CarSettings settings{};

    bool hasErrors() const;
};

// Checks the package in modFolder (ending in a separator): mod.ini, the
// settings file and which car it is for, the geometry, the texture pack
// (through the same verifier as texforge-cli verify), the read-me and the
// preview picture. Nothing stops at the first problem.
PackageCheck checkPackage(const std::string& modFolder);
