// The game folder that carkit's window remembers between runs: its folder
// browser opens where the user last chose a folder. Kept per user in
// carkit.ini in the user's settings folder (see userSettingsFolder):
//
//   [carkit]
//   game_folder=C:\Games\VKR Umbral\   (ends in a separator)
//
// Portable, so its reading and writing are tested on every platform; only the
// window uses it.
#pragma once

#include <string>

#include "problem.h"

// userSettingsFolder() + "carkit.ini", or "" when the user's profile folder
// is unknown.
std::string carkitSettingsPath();

// The folder last chosen, or "" when the file is missing, unreadable, too
// large for a settings file, or names none. Never fails otherwise: a setting
// that cannot be read only means the browser opens as it always did.
std::string readRememberedGameFolder(const std::string& settingsPath);

// Writes the file whole through the atomic file helper, creating its folder
// when missing (not its parents). Refuses a folder the file could not give
// back as it was: empty, longer than an INI value, holding a line break,
// blanks at either end or a pair of quotes around it (refused); notFound
// without a settings folder; the folder's or the file's own Problem when
// creating or writing fails.
Status rememberGameFolder(const std::string& settingsPath, const std::string& folder);
