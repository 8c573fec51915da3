// Install takes only a package that carkit-cli check passes: every finding
// check calls an error stops install, from the command line or the window,
// before anything in the game folder changes, in check's own words.
// Warnings stay warnings. (check's comparison with the stock car's textures
// needs the game's own pack and is check's alone.)
#pragma once

#include <string>

#include "command_outcome.h"

// False with outcome failed, its one message listing each error as check
// prints it ("ERROR: Geometry file is empty: mod/geometry.bin"), when the
// package in modFolder (ending in a separator) has any; true and outcome
// untouched otherwise. loaded: the package passed the start-up check, so a
// car file missing now went since the load and is left to install's own copy
// failure; a package that did not load has every missing file listed.
bool packagePassesCheck(const std::string& modFolder, CommandOutcome& outcome, bool loaded = true);
