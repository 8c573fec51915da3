// carkit-cli: the car mod setup logic from the command line. Runs the same
// start-up check, Install and Restore original as the window; the message
// boxes become lines on stdout (success) or stderr (failure). status reports
// what the install records say; the author's commands (cars, make-settings,
// show-settings, new) are in author_commands.cpp.
#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "author_commands.h"
#include "cli_common.h"
#include "car_catalogue.h"
#include "car_commands.h"
#include "car_mod.h"
#include "game_paths.h"
#include "install_plan.h"
#include "install_record.h"
#include "install_status.h"
#include "package_gate.h"
#include "json_writer.h"
#include "file_ops.h"
#include "platform.h"
#include "text.h"
#include "texture_coverage.h"
#include "tool_main.h"
#include "vkr_version.h"

namespace {

// "ZONDA, 2005 Pagani Zonda F": the identifier the options take and the name
// the player knows.
// The identifier may be the name of any file in the record folder.
std::string carLabel(const std::string& car) { return printableText(car) + ", " + CarCatalogue::nameForId(car); }

// The outcome's messages in order: success and notes on stdout, failures
// and warnings on stderr; only the given kinds.
// car, when given, is named after each success line: the window's text stays
// as it is, and a terminal restoring several cars says which one each is.
void printOutcome(const CommandOutcome& outcome,
                  std::initializer_list<Severity> kinds = {Severity::success, Severity::error, Severity::note,
                                                           Severity::warning},
                  const std::string& car = "") {
    for (const Message& m : outcome.messages) {
        if (std::find(kinds.begin(), kinds.end(), m.kind) == kinds.end()) continue;
        switch (m.kind) {
            case Severity::success:
                printText(stdout, car.empty() ? m.text : m.text + " (" + carLabel(car) + ")");
                break;
            case Severity::error:
                printText(stderr, m.text);
                break;
            case Severity::note:
            case Severity::detail:
                std::printf("%s\n", printable(m.text).c_str());
                break;
            case Severity::warning:
                std::fprintf(stderr, "%s: %s\n", kProgram, printable(m.text).c_str());
                break;
        }
    }
}

// Loads the mod package as the window does at start-up. On failure the
// load's message and any hint are printed.
bool loadMod(const CliArgs& args, CarMod& mod) {
    mod.mod_folder = folderArgument(modFolderOf(args));
    if (reportMissingModPackage(mod.mod_folder)) return false;
    const CommandOutcome loaded = mod.load();
    if (loaded.ok) return true;
    printOutcome(loaded);
    printModLoadHints(mod);
    return false;
}

// Every problem of the package in one run, unlike the window's start-up
// check, which stops at the first.
int runCheck(const CliArgs& args) {
    CarMod mod;
    mod.mod_folder = folderArgument(modFolderOf(args));
    const std::string bare = mod.mod_folder.substr(0, mod.mod_folder.size() - 1);
    if (!isDirectory(bare)) return failure("mod folder not found: " + bare);
    return reportPackageCheck(mod, args.has("--game") ? folderArgument(args.value("--game")) : std::string());
}

// "VIPER, ZONDA" and the options that pick among them.
std::string recordedCarsHint(const std::vector<std::string>& cars) {
    std::string list;
    for (const std::string& car : cars) list += (list.empty() ? "" : "\n") + std::string("  ") + carLabel(car);
    return "Cars installed by carkit:\n" + list + "\nName one with --car ID, or restore every one of them with --all.";
}

// The options of a command that changes a game folder.
RestoreOptions restoreOptions(const CliArgs& args) {
    RestoreOptions options;
    options.dry_run = args.has("--dry-run");
    return options;
}

// Restores the given cars from their install records alone: the package
// may be gone or changed since the install.
int restoreFromRecords(const std::string& gameFolder, const std::vector<std::string>& cars,
                       const RestoreOptions& options) {
    int result = 0;
    for (const std::string& car : cars) {
        if (const Result<InstallRecord> record = readInstallRecord(gameFolder, car); !record) {
            std::fprintf(stderr, "Uninstallation stopped, the install record of car %s can't be used:\n%s\n",
                         printableText(car).c_str(), printable(record.problem.text).c_str());
            result = 1;
            continue;
        }
        const CommandOutcome outcome = restoreRecorded(gameFolder, car, options);
        printOutcome(outcome, {Severity::success, Severity::error, Severity::note, Severity::warning}, car);
        if (!outcome.ok) result = 1;
    }
    return result;
}

// What install and restore do with a loaded package.
int runWithPackage(const CliArgs& args, Command command, bool packageNamed) {
    CarMod mod;
    if (!loadMod(args, mod)) {
        // The start-up check stops at its first fault in its own words;
        // install names every error check reports, as it does after a load.
        if (CommandOutcome refused; command == Command::install && !mod.mod_folder.empty() &&
                                    isDirectory(mod.mod_folder) && !packagePassesCheck(mod.mod_folder, refused, false))
            printOutcome(refused);
        if (command == Command::restore && !packageNamed)
            std::fprintf(stderr,
                         "%s: restore works on the car of the mod package in ./mod; without one, name the car "
                         "with --car ID or restore every recorded car with --all.\n",
                         kProgram);
        return 1;
    }
    const GameFolder gameFolder = folderArgument(args.operands[0]);
    if (command == Command::install && isGameFolder(gameFolder)) {
        // Said before anything changes; the install goes on, as the window's
        // does. Packs that can't be compared are check --game's to report.
        const std::string pack = mod.modFolder() + "textures.bin";
        bool compared = false;
        const std::vector<Problem> coverage = textureCoverageFindings(pack, gameFolder, mod.info.car_folder, &compared);
        for (const Problem& f : compared ? coverage : std::vector<Problem>())
            std::fprintf(stderr, "WARNING: %s: %s\n", printable(f.text).c_str(), printableText(f.path).c_str());
    }
    InstallOptions installOptions;
    installOptions.dry_run = args.has("--dry-run");
    const CommandOutcome outcome = command == Command::install ? installMod(mod, gameFolder, installOptions)
                                                               : restoreOriginal(mod, gameFolder, restoreOptions(args));
    if (outcome.nothing_installed) {
        // Restore's own message would point at a backup; the terminal says
        // what the user needs to know instead.
        printOutcome(outcome, {Severity::warning});
        std::fprintf(stderr, "%s: nothing is installed for car %s in %s\n(no install record and no backups).\n",
                     kProgram, printableText(mod.info.car_folder).c_str(), printableText(gameFolder).c_str());
        const std::vector<std::string> others = recordedCars(gameFolder);
        if (!others.empty()) printText(stderr, recordedCarsHint(others));
        return 1;
    }
    printOutcome(outcome, {Severity::success, Severity::error, Severity::note, Severity::warning},
                 command == Command::restore ? mod.info.car_folder : std::string());
    if (outcome.ok) return 0;
    printGameFolderHint(gameFolder);
    return 1;
}

int runInstall(const CliArgs& args) { return runWithPackage(args, Command::install, args.has("--mod")); }

// Restore does only what was asked: the package's car (named with --mod, or
// the package in ./mod), one recorded car (--car), or every one (--all).
// Asked nothing and more than one car recorded, it lists them and stops.
int runRestore(const CliArgs& args) {
    const bool all = args.has("--all"), oneCar = args.has("--car"), modGiven = args.has("--mod");
    if (all && oneCar) return usageError("--all and --car exclude each other");
    if (modGiven && (all || oneCar))
        return usageError(std::string(all ? "--all" : "--car") +
                          " restores from the install records alone; leave out --mod");
    const std::string gameFolder = folderArgument(args.operands[0]);
    const std::string beside = folderArgument(modFolderOf(args));
    if (!all && !oneCar && (modGiven || isDirectory(beside.substr(0, beside.size() - 1))))
        return runWithPackage(args, Command::restore, modGiven);

    if (!isGameFolder(gameFolder)) {
        printText(stderr, noGameFolderMessage(Command::restore));
        printGameFolderHint(gameFolder);
        return 1;
    }
    std::vector<std::string> cars = recordedCars(gameFolder);
    if (oneCar) {
        const std::string car = args.value("--car");
        if (!CarCatalogue::entryForId(car)) return failure(unknownCarText(car));
        if (std::find(cars.begin(), cars.end(), car) == cars.end()) {
            std::fprintf(stderr, "%s: no install record for car %s in %s\n", kProgram, car.c_str(),
                         printableText(installRecordFolder(gameFolder)).c_str());
            return 1;
        }
        cars = {car};
    }
    if (cars.empty()) {
        std::fprintf(stderr,
                     "%s: nothing is installed by carkit in %s (no install record in %s).\n"
                     "Give the mod package with --mod DIR to restore from the backups it describes.\n",
                     kProgram, printableText(gameFolder).c_str(),
                     printableText(installRecordFolder(gameFolder)).c_str());
        return 1;
    }
    if (all && !args.has("--dry-run")) {
        // The records are listed and read again under one hold of the lock,
        // so a parallel restore of one car can't make this run say two
        // things about it.
        CommandOutcome start;
        const auto outcomes = restoreEveryRecorded(gameFolder, restoreOptions(args), &start);
        if (outcomes.empty()) {
            printOutcome(start);
            bool failed = false;
            for (const Message& m : start.messages) failed = failed || m.kind == Severity::error;
            if (!failed)
                std::fprintf(stderr, "%s: nothing is installed by carkit in %s any more.\n", kProgram,
                             printableText(gameFolder).c_str());
            return 1;
        }
        int result = 0;
        for (const auto& [car, outcome] : outcomes) {
            printOutcome(outcome, {Severity::success, Severity::error, Severity::note, Severity::warning}, car);
            if (!outcome.ok) result = 1;
        }
        return result;
    }
    if (cars.size() > 1 && !all) {
        std::fprintf(stderr, "%s: which car? ", kProgram);
        printText(stderr, recordedCarsHint(cars));
        return kExitUsage;
    }
    return restoreFromRecords(gameFolder, cars, restoreOptions(args));
}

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
