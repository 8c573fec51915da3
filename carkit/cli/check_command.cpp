// carkit-cli check: every problem of the mod package in one run, and with
// --game the textures against the stock car's.
#include <cstdio>
#include <string>
#include <vector>

#include "car_mod.h"
#include "cli_common.h"
#include "file_ops.h"
#include "game_paths.h"
#include "package_check.h"
#include "platform.h"
#include "text.h"
#include "texture_coverage.h"

namespace {

// Every problem of the package (checkPackage). Prints the info line when
// mod.ini and the settings pass, what was checked on stdout and each finding
// on stderr; 1 when any is an error.
int reportPackageCheck(CarMod& mod, const std::string& gameFolder) {
    PackageCheck check = checkPackage(mod.modFolder());
    if (!gameFolder.empty()) {
        const std::string pack = mod.modFolder() + "textures.bin";
        if (!isGameFolder(gameFolder)) {
            check.findings.push_back({Severity::error, ProblemCode::notFound,
                                      "Textures not compared with the stock car's: not a VKR:Umbral main folder, " +
                                          gameExecutablePath(gameFolder) + " not found",
                                      pack});
        } else if (!check.loads) {
            check.findings.push_back({Severity::error, ProblemCode::refused,
                                      "Textures not compared with the stock car's: mod.ini names no car that loads",
                                      pack});
        } else {
            const std::vector<Problem> coverage = textureCoverageFindings(pack, gameFolder, check.info.car_folder);
            check.checked.push_back("textures.bin against the stock car's " +
                                    stockTexturePack(gameFolder, check.info.car_folder) + ": " +
                                    (coverage.empty() ? "every stock texture, none unused" : "see below"));
            check.findings.insert(check.findings.end(), coverage.begin(), coverage.end());
        }
    }
    if (check.loads) {
        mod.info = check.info;
        // mod.ini's names are text from outside: printText shows them escaped.
        printText(stdout, mod.infoLine());
    }
    std::printf("Checked:\n");
    for (const std::string& line : check.checked) std::printf("  %s\n", printable(line).c_str());
    for (const Problem& f : check.findings)
        std::fprintf(stderr, "%s: %s: %s\n", f.severity == Severity::error ? "ERROR" : "WARNING",
                     printable(f.text).c_str(), printableText(f.path).c_str());
    return check.hasErrors() ? 1 : 0;
}

}  // namespace

// Every problem of the package in one run, unlike the window's start-up
// check, which stops at the first.
int runCheck(const CliArgs& args) {
    CarMod mod;
    mod.mod_folder = folderArgument(modFolderOf(args));
    const std::string bare = mod.mod_folder.substr(0, mod.mod_folder.size() - 1);
    if (!isDirectory(bare)) return failure("mod folder not found: " + bare);
    return reportPackageCheck(mod, args.has("--game") ? folderArgument(args.value("--game")) : std::string());
}
