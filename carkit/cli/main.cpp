// carkit-cli: the car mod setup logic from the command line. Runs the same
// start-up check, Install and Restore original as the window; the message
// boxes become lines on stdout (success) or stderr (failure). Every command
// is one row of kCommands and every option one row of kOptions: the usage
// text, the parser and the tests all read them; each command's handler lives
// in its own file (check_command.cpp, install_command.cpp, ...).
#include <iterator>
#include <string>
#include <vector>

#include "car_catalogue.h"
#include "cli_common.h"
#include "tool_main.h"
#include "vkr_version.h"

namespace {

// What --car takes, for the shell's completion.
std::vector<std::string> carIdentifiers() {
    std::vector<std::string> ids;
    for (const CarEntry& car : CarCatalogue::rows()) ids.push_back(car.id);
    return ids;
}

// clang-format off
const CliOption kOptions[] = {
    {nullptr, "--mod", "DIR", "a folder", "the mod package folder (default: mod in the current folder)",
     nullptr, true},
    {nullptr, "--car", "ID", "an identifier",
     "a car identifier as 'cars' lists it (case matters);\n"
     "with restore: only this car, from its install record", nullptr, false, carIdentifiers},
    {nullptr, "--all", nullptr, nullptr, "restore: every car the install records name"},
    {nullptr, "--dry-run", nullptr, nullptr, "install, restore: print what would be done; change nothing"},
    {nullptr, "--game", "GAME_DIR", "a game folder",
     "check: compare the textures with the stock car's in GAME_DIR"},
    {nullptr, "--from", "DATABASE", "a database file", "a copy of the game's global/GlobalMemoryFile.bin"},
    {nullptr, "--extra", nullptr, nullptr, "also take the two 6-byte ranges of the record"},
    {"-o", "--output", "FILE", "a file name", "the settings file or picture to write"},
    {"-y", "--yes", nullptr, nullptr, "replace an existing output file"},
    {nullptr, "--name", "NAME", "a name", "the mod car's name (target_car_name in mod.ini)"},
    {nullptr, "--author", "NAME", "a name", "the mod's author"},
    {nullptr, "--json", nullptr, nullptr, "machine-readable output (cars, status)"},
    {nullptr, "--from-game", "GAME_DIR", "a game folder", "new: the game folder to take the stock car from"},
};

const CliCommand kCommands[] = {
    {"check", "[--game GAME_DIR]", {"--mod", "--game"}, 0, 0, runCheck,
     "check the mod package by the window's start-up rules,\n"
     "then the texture pack, the preview picture, the geometry\n"
     "and the settings ranges; print the info line, what was\n"
     "checked and every problem, each with what to do; with\n"
     "--game, also the texture names against the stock car's",
     "check takes no game folder"},
    {"install", "[--dry-run] GAME_DIR", {"--mod", "--dry-run"}, 1, 1, runInstall,
     "back up the replaced car's files and the game database\n"
     "(an existing backup is never overwritten), copy the\n"
     "mod's geometry.bin and textures.bin over the car's files,\n"
     "write the mod's bytes into the car's database record and\n"
     "keep an install record in GAME_DIR/carkit; first warn\n"
     "of stock textures the mod lacks; --dry-run: the plan",
     "install needs exactly one game folder"},
    {"restore", "[--car ID | --all] [--dry-run] GAME_DIR", {"--mod", "--car", "--all", "--dry-run"}, 1, 1,
     runRestore,
     "put back exactly what the install changed, as its\n"
     "install record says: the car of the mod package (--mod\n"
     "DIR or ./mod; also without a record, from the backups),\n"
     "the one --car names, or with --all every recorded car;\n"
     "with none of them, the one recorded car (several: they\n"
     "are listed and nothing is done, exit 2)",
     "restore needs exactly one game folder"},
    {"status", "[--json] GAME_DIR", {"--json"}, 1, 1, runStatus,
     "show what is installed and whether every file and\n"
     "backup still matches its install record; changes nothing",
     "status needs exactly one game folder"},
    {"cars", "[--json]", {"--json"}, 0, 0, runCars,
     "list the game's cars: identifier, database record\n"
     "offset (none when unknown) and name",
     "cars takes no operands"},
    {"make-settings", "--car ID --from DATABASE [--extra] [-o FILE] [-y]",
     {"--mod", "--car", "--from", "--extra", "--output", "--yes"}, 0, 0, runMakeSettings,
     "write a settings file with the car's record bytes from\n"
     "DATABASE, an edited copy of global/GlobalMemoryFile.bin:\n"
     "the 64-byte range, and with --extra the two 6-byte ranges;\n"
     "FILE defaults to the settings file mod.ini names",
     "make-settings takes no operands"},
    {"show-settings", "FILE", {}, 1, 1, runShowSettings,
     "show a settings file: car, record offset, marker, the\n"
     "bytes of each range, and whether the file loads",
     "show-settings needs exactly one file"},
    {"new", "DIR --car ID [--name NAME] [--author NAME] [--from DATABASE | --from-game GAME_DIR]",
     {"--car", "--name", "--author", "--from", "--from-game"}, 1, 1, runNew,
     "start a mod package in the new or empty folder DIR:\n"
     "mod.ini, readme.txt and, with --from, a settings file\n"
     "holding the car's stock record bytes; with --from-game,\n"
     "also the stock car's geometry.bin and textures.bin (the\n"
     "game is only read) and its settings from the game",
     "new needs exactly one folder"},
    {"make-preview", "PICTURE [-o FILE] [-y]", {"--mod", "--output", "--yes"}, 1, 1, runMakePreview,
     "turn a PNG, JPEG, TGA or BMP picture into the view.bmp\n"
     "carkit's window shows: 514 x 250, 24 bits per pixel, the\n"
     "picture fitted whole, black bars where its proportions\n"
     "differ; FILE defaults to view.bmp in the mod package",
     "make-preview needs exactly one picture"},
};
// clang-format on

CliTool carkitTool() {
    CliTool tool;
    tool.program = kProgram;
    tool.version = VKR_VERSION;
    tool.summary = "check, install and restore VKR:Umbral car mods; make new ones";
    tool.commands.assign(std::begin(kCommands), std::end(kCommands));
    tool.options.assign(std::begin(kOptions), std::end(kOptions));
    tool.helpColumn = 20;
    tool.otherWords = {{"uninstall", "restore puts the game's own files back (carkit-cli restore GAME_DIR)"},
                       {"remove", "restore puts the game's own files back (carkit-cli restore GAME_DIR)"}};
    tool.description =
        "Checks a VKR:Umbral car mod package, installs it into the game folder\n"
        "GAME_DIR, or puts the game's original files back; makes the files of\n"
        "a new car mod.\n";
    tool.epilogue =
        "Messages go to stdout on success and to stderr on failure. A failed copy\n"
        "of a car file is also logged to setup_log.txt beside this program.\n"
        "Exit status: 0 success (status: everything consistent), 1 failure\n"
        "(status: something needs attention), 2 usage error (restore: more than\n"
        "one car recorded and none named).\n";
    return tool;
}

}  // namespace

int main(int argc, char** argv) { return toolMain(carkitTool(), argc, argv); }
