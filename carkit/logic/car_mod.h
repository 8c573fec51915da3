// The car mod package: the folder "mod" beside the program (or the one the
// command-line tool names) and its start-up check. The commands that work on
// a game folder with it are in car_commands.h. Nothing here shows a message
// or asks a question, so the window, the command-line tool and the tests run
// the same code and each reports the outcome its own way.
#pragma once

#include <functional>
#include <string>

#include "car_settings.h"
#include "command_outcome.h"
#include "game_paths.h"
#include "mod_info.h"

// The program's one application object.
struct CarMod {
    ModInfo info;
    // All zero until readCarSettings fills it.
    CarSettings car_settings{};
    // The game folder the window chose in this run ("" until it asks, or
    // after a cancelled question); see locateGameFolder. The commands never
    // read it: they take the folder they work on.
    GameFolder game_folder;
    // The mod package folder, ending in a separator. Empty means the folder
    // "mod" beside the program; the command-line tool names another one.
    std::string mod_folder;

    CarMod() = default;
    CarMod(const CarMod&) = delete;
    CarMod& operator=(const CarMod&) = delete;

    // Start-up: reads mod.ini and the settings file and checks them against
    // the catalogue and the package's files. On failure the outcome holds
    // the one message; on success none (the front-end shows infoLine()).
    CommandOutcome load();
    // Reads and decodes the settings file named by info.settings into
    // car_settings; the problem is the start-up check's message.
    Status readCarSettings();
    // The window's rule for the folder a command works on: install asks every
    // time (a cancel leaves ""), restore asks only while no folder was chosen
    // in this run. ask is the folder question; the answer is kept in
    // game_folder and returned.
    const GameFolder& locateGameFolder(Command command, const std::function<GameFolder()>& ask);

    // mod_folder, or programFolder() + "mod" + separator when it is empty.
    std::string modFolder() const;
    // "Mod: <name> by: <author>\nReplace car: <display name>", in UTF-8
    // (mod.ini's names as read: iniLines), for the window and the terminal.
    std::string infoLine() const;
};
