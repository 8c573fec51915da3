// What install and restore share when a mod package is given: the package
// loaded as the window loads it at start-up, then the command on the game
// folder.
#include <cstdio>
#include <string>
#include <vector>

#include "car_commands.h"
#include "car_mod.h"
#include "cli_common.h"
#include "file_ops.h"
#include "game_paths.h"
#include "install_status.h"
#include "package_gate.h"
#include "platform.h"
#include "text.h"
#include "texture_coverage.h"

namespace {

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

}  // namespace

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
