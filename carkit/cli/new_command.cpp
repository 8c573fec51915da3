// carkit-cli new: a mod package started in a new folder, and the next steps
// to finish it, with the commands to type.
#include <cstdio>
#include <string>

#include "car_catalogue.h"
#include "cli_common.h"
#include "file_ops.h"
#include "mod_skeleton.h"
#include "platform.h"
#include "preview_bitmap.h"
#include "text.h"

namespace {

std::string shellWord(const std::string& text) {
    return text.find_first_of(" \t'\"$&;|<>()*?") == std::string::npos ? text : "\"" + text + "\"";
}

// How the user runs a tool from the current folder: "./texforge-cli" when
// it sits there (the unpacked package), its full path when it sits beside
// this program elsewhere, else its bare name (on the PATH, or a Windows
// console, which looks in the current folder first).
std::string toolCommand(const std::string& tool) {
    if (kPathSeparator != '/') return tool;
    if (nameKind(tool) == NameKind::regularFile) return "./" + tool;
    const std::string beside = programFolder() + tool;
    if (nameKind(beside) == NameKind::regularFile) return shellWord(beside);
    return tool;
}

// The steps every new package ends with: its preview, then its readme and a check.
int printLastSteps(int step, const std::string& carkit, const std::string& dir) {
    std::printf(
        "  %d. Optionally add view.bmp, the %d x %d picture carkit's window shows:\n"
        "       %s --mod %s make-preview YOUR_PICTURE\n",
        step, static_cast<int>(kPreviewAreaWidth), static_cast<int>(kPreviewAreaHeight), carkit.c_str(), dir.c_str());
    std::printf("  %d. Edit readme.txt, then: %s --mod %s check\n", step + 1, carkit.c_str(), dir.c_str());
    return 0;
}

// After new --from-game: the stock car's textures by name and the round
// trip from its pack to pictures and back.
int printStockNextSteps(const ModSkeletonRequest& request, const ModSkeleton& made, const CarEntry& car,
                        const std::string& typed) {
    const bool endsInSeparator = typed.back() == '/' || typed.back() == kPathSeparator;
    const std::string dir = shellWord(typed);
    const std::string texturesPath = shellWord(typed + (endsInSeparator ? "" : "/") + "textures.bin");
    // The pictures go beside the package, named after it: a plain "textures"
    // is often taken (the release package ships one with example DDS files,
    // which the compile would then take in too).
    const std::string picturesTyped = (endsInSeparator ? typed.substr(0, typed.size() - 1) : typed) + "-pictures";
    const std::string pictures = shellWord(picturesTyped);
    if (made.textures.empty()) {
        std::printf("The car's textures.bin could not be listed (%s).\n", printable(made.pack_problem).c_str());
    } else {
        std::printf("The car's textures (%zu, from its textures.bin):\n", made.textures.size());
        for (const StockTexture& t : made.textures)
            std::printf("  %-46s %s %ux%u\n", printableText(t.name).c_str(), t.format.c_str(), t.width, t.height);
    }
    const std::string carkit = toolCommand(kProgram), texforge = toolCommand("texforge-cli");
    std::printf("Next steps:\n");
    int step = 1;
    if (request.name.empty() || request.author.empty())
        std::printf("  %d. Fill in target_car_name and author in mod.ini.\n", step++);
    std::printf(
        "  %d. %s.umbral holds the car's stock record bytes from the game; to change them,\n"
        "     edit a copy of the database and run:\n"
        "       %s --mod %s make-settings --car %s --from EDITED_COPY [--extra] -y\n",
        step++, made.settings_name.c_str(), carkit.c_str(), dir.c_str(), car.id);
    std::printf(
        "  %d. Take the textures out as pictures:\n"
        "       %s extract %s -o %s --png\n",
        step++, texforge.c_str(), texturesPath.c_str(), pictures.c_str());
    std::printf("  %d. Edit the pictures in %s/ (keep their names and sizes).\n", step++, picturesTyped.c_str());
    std::printf(
        "  %d. Compile them back into the package:\n"
        "       %s compile %s -o %s\n",
        step++, texforge.c_str(), pictures.c_str(), texturesPath.c_str());
    std::printf("  %d. geometry.bin is the stock car's: keep it for a reskin, or replace it.\n", step++);
    return printLastSteps(step, carkit, dir);
}

}  // namespace

int runNew(const CliArgs& args) {
    if (!args.has("--car")) return usageError("new needs --car ID");
    ModSkeletonRequest request;
    request.folder = folderArgument(args.operands[0]);
    request.car_id = args.value("--car");
    request.name = args.value("--name");
    request.author = args.value("--author");
    request.database_path = args.value("--from");
    if (args.has("--from-game")) {
        if (args.has("--from")) return usageError("new takes --from or --from-game, not both");
        request.game_folder = folderArgument(args.value("--from-game"));
    }
    const Result<ModSkeleton> skeleton = makeModSkeleton(request);
    if (!skeleton)
        return failure(CarCatalogue::entryForId(request.car_id) ? skeleton.problem.text
                                                                : unknownCarText(request.car_id));
    const ModSkeleton& made = skeleton.value;

    const CarEntry& car = *CarCatalogue::entryForId(request.car_id);
    // Paths as the user typed them, quoted when a shell would split them.
    const std::string typed = args.operands[0];
    const bool endsInSeparator = typed.back() == '/' || typed.back() == kPathSeparator;
    const std::string dir = shellWord(typed);
    const std::string texturesPath = shellWord(typed + (endsInSeparator ? "" : "/") + "textures.bin");
    std::printf("New mod package for %s in %s\n", carText(car).c_str(), made.folder.c_str());
    const size_t copied = made.written.size() - made.copied_from.size();
    for (size_t i = 0; i < made.written.size(); ++i) {
        if (i < copied)
            std::printf("  wrote %s\n", fileNameOf(made.written[i]).c_str());
        else
            std::printf("  copied %s from %s\n", fileNameOf(made.written[i]).c_str(),
                        made.copied_from[i - copied].c_str());
    }
    if (!request.game_folder.empty()) return printStockNextSteps(request, made, car, typed);
    const std::string carkit = toolCommand(kProgram), texforge = toolCommand("texforge-cli");
    std::printf("Next steps:\n");
    int step = 1;
    if (request.name.empty() || request.author.empty())
        std::printf("  %d. Fill in target_car_name and author in mod.ini.\n", step++);
    if (request.database_path.empty())
        std::printf(
            "  %d. Make the settings file from an edited copy of the game's database:\n"
            "       %s --mod %s make-settings --car %s --from EDITED_COPY [--extra]\n",
            step++, carkit.c_str(), dir.c_str(), car.id);
    else
        std::printf(
            "  %d. %s.umbral holds the car's stock record bytes; to change them, edit a copy\n"
            "     of the database and run again with -y:\n"
            "       %s --mod %s make-settings --car %s --from EDITED_COPY [--extra] -y\n",
            step++, made.settings_name.c_str(), carkit.c_str(), dir.c_str(), car.id);
    std::printf("  %d. Add geometry.bin, the car's geometry.\n", step++);
    std::printf("  %d. Add textures.bin: %s compile YOUR_DDS_FOLDER -o %s\n", step++, texforge.c_str(),
                texturesPath.c_str());
    return printLastSteps(step, carkit, dir);
}
