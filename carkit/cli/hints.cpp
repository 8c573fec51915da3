// The hints carkit-cli adds to the load's and the commands' messages: the
// path it looked at, the identifiers that exist. The window never shows them.
#include <string>

#include "car_catalogue.h"
#include "car_mod.h"
#include "cli_common.h"
#include "file_ops.h"
#include "game_paths.h"
#include "platform.h"
#include "text.h"

// Names the exact path or identifier behind a failure. loadMod runs the package check before
// loading and stops when it returns true, and asks for the car hint only once the load has failed.
// The game folder hint follows a failed install or restore.
bool reportMissingModPackage(const std::string& modFolder) {
    // The last character is cut unchecked, so the folder must end in a separator: "mods/zonda/"
    // gives "mods/zonda".
    const std::string bare = modFolder.substr(0, modFolder.size() - 1);
    if (!isDirectory(bare)) {
        failure("mod folder not found: " + printableText(bare));
        return true;
    }
    if (!fileExists(modFolder + "mod.ini")) {
        failure("no mod.ini in the mod folder: " + printableText(modFolder + "mod.ini"));
        return true;
    }
    return false;
}

void printModLoadHints(const CarMod& mod) {
    const std::string& id = mod.info.car_folder;
    // An empty or known id prints nothing, leaving the load's own message to stand alone.
    if (!id.empty() && !CarCatalogue::entryForId(id))
        failure("car_folder in " + printableText(mod.modFolder() + "mod.ini") + ": " + unknownCarText(id));
}

void printGameFolderHint(const std::string& gameFolder) {
    const std::string bare = gameFolder.substr(0, gameFolder.size() - 1);
    // The first failing test picks the single line printed; a folder that passes all three prints
    // nothing.
    if (const std::string problem = pathNameProblem(bare); !problem.empty())
        failure("game folder can't be used: " + printableText(bare) + ": " + printableText(problem));
    else if (!isDirectory(bare))
        failure("game folder not found: " + printableText(bare));
    else if (!isGameFolder(gameFolder))
        failure("not a VKR:Umbral main folder: " + printableText(gameExecutablePath(gameFolder)) + " not found");
}
