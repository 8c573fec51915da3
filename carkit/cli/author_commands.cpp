/*
 * Runs carkit-cli's commands for mod authors: listing cars, writing and dumping settings files,
 * making the preview bitmap, starting a new package and reporting a package check. Each command
 * reads its options, hands the work to other modules and turns the result into printed text and an
 * exit status: 0 for success, 1 from failure, 2 from usageError. Folder options pass through
 * folderArgument, so they end in a separator and file names are simply appended. runNew finishes
 * with numbered next steps whose command lines lead the user on to make-settings, make-preview and
 * check. No state is kept between calls.
 */
#include "author_commands.h"

#include <cstdio>
#include <string>
#include <vector>

#include "car_catalogue.h"
#include "settings_file.h"
#include "mod_skeleton.h"
#include "package_check.h"
#include "preview_bitmap.h"
#include "settings_maker.h"
#include "file_ops.h"
#include "game_paths.h"
#include "ini_file.h"
#include "json_writer.h"
#include "platform.h"
#include "text.h"
#include "utf8.h"
#include "atomic_file.h"
#include "picture_codec.h"
#include "preview_maker.h"
#include "texture_coverage.h"

namespace {

std::string carText(const CarEntry& car) { return std::string(car.id) + " (" + consoleText(car.display_name) + ")"; }

// Quotes the whole word, so call it on the finished path: "my mod" plus "/textures.bin" has to be
// joined first to come out as one quoted argument. Adding text to an already quoted result would
// leave that part outside the quotes.
std::string shellWord(const std::string& text) {
    return text.find_first_of(" \t'\"$&;|<>()*?") == std::string::npos ? text : "\"" + text + "\"";
}

// How the user runs a tool from the current folder: "./texforge-cli" when
// it sits there (the unpacked package), its full path when it sits beside
// this program elsewhere, else its bare name (on the PATH, or a Windows
// console, which looks in the current folder first).
std::string toolCommand(const std::string& tool) {
    // The path separator serves as the platform test: where it is not '/', the bare name is
    // returned before the disk is looked at.
    if (kPathSeparator != '/') return tool;
    // The relative name is looked up in the current folder, so the answer depends on where the
    // user stands when the command runs.
    if (nameKind(tool) == NameKind::regularFile) return "./" + tool;
    // Joined without a separator, so programFolder() has to end in one.
    const std::string beside = programFolder() + tool;
    if (nameKind(beside) == NameKind::regularFile) return shellWord(beside);
    return tool;
}

// Two upper-case digits per byte with one space between: 0, 10, 255 gives "00 0A FF". A count of 0
// gives an empty string.
std::string hexLine(const uint8_t* bytes, size_t count) {
    std::string line;
    for (size_t i = 0; i < count; ++i) {
        // Room for the two digits and the terminating null; a uint8_t never needs more.
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        line += (i ? " " : "") + std::string(digits);
    }
    return line;
}

void printRange(const char* title, const uint8_t* bytes, size_t count) {
    std::printf("%s (%zu bytes):\n", title, count);
    // Rows of 16 bytes, each labelled with its decimal offset inside the range, not inside the
    // record: 64 bytes print as +00, +16, +32 and +48, and 6 bytes as a single short +00 row.
    for (size_t at = 0; at < count; at += 16) {
        const size_t n = count - at < 16 ? count - at : 16;
        std::printf("  +%02zu  %s\n", at, hexLine(bytes + at, n).c_str());
    }
}

// The settings file mod.ini names in the mod folder, for make-settings
// without -o. 0, or the exit status after a message when there is none or
// it names another car.
int defaultSettingsPath(const CliArgs& args, const std::string& carId, std::string& path) {
    // path is assigned only on the last step, so on a nonzero return the caller's string is
    // unchanged.
    const std::string folder = folderArgument(modFolderOf(args));
    const std::string iniPath = folder + "mod.ini";
    IniFile ini;
    ini.openPath(iniPath);
    ini.setSection("info");
    const std::string settings = ini.readString("settings", "");
    // A missing mod.ini and an empty settings value end in the same usage error, status 2, because
    // -o would answer both. The later refusals are about what mod.ini says and return 1.
    if (!fileExists(iniPath) || settings.empty()) {
        return usageError("no -o FILE given, and no mod.ini with a settings value in " + printableText(folder));
    }
    // The value is appended to the mod folder, so a separator, a colon or a dot name is refused to
    // keep the output a file directly in that folder. "parts/zonda" stops here, while "zonda" goes
    // on to become zonda.umbral.
    if (settings.find_first_of("/\\:") != std::string::npos || settings == "." || settings == "..") {
        return failure("settings in " + printableText(iniPath) +
                       " is not a plain file name: " + printableText(settings));
    }
    const std::string carFolder = ini.readString("car_folder", "");
    // An exact, case-sensitive comparison: it keeps one car's record bytes from being written into
    // a package made for another. A mod.ini with no car_folder reads as "" and is refused too.
    if (carFolder != carId) {
        return failure(printableText(iniPath) + " is for car \"" + printableText(carFolder) + "\", not " + carId +
                       "; give -o FILE to write the settings file elsewhere");
    }
    path = folder + settings + ".umbral";
    return 0;
}

}  // namespace

int runCars(const CliArgs& args) {
    const std::vector<CarEntry>& cars = CarCatalogue::rows();
    // The JSON branch returns before the table, so the output is nothing but the one document and
    // can be piped into a parser.
    if (args.has("--json")) {
        JsonWriter json;
        json.beginArray(true);
        for (const CarEntry& car : cars) {
            json.beginObject();
            json.key("id");
            json.string(car.id);
            json.key("name");
            json.string(car.display_name);  // the catalogue's own text, UTF-8
            json.key("record_offset");
            // A record_offset of 0 means the catalogue has no record for the car. It becomes null
            // here and "none" in the table, so a reader can't mistake it for a real offset.
            if (car.record_offset)
                json.number(uint64_t{car.record_offset});
            else
                json.null();
            json.endObject();
        }
        json.endArray();
        std::printf("%s\n", json.text().c_str());
        return 0;
    }
    std::printf("%-15s %-9s %s\n", "ID", "RECORD", "NAME");
    // The temporary strings behind these c_str() calls live until the end of the full printf
    // expression, which is why they can be passed directly; storing the pointers first would leave
    // them dangling.
    for (const CarEntry& car : cars)
        std::printf("%-15s %-9s %s\n", car.id, car.record_offset ? hexadecimalText(car.record_offset).c_str() : "none",
                    consoleText(car.display_name).c_str());
    return 0;
}

int runMakeSettings(const CliArgs& args) {
    if (!args.has("--car")) return usageError("make-settings needs --car ID");
    if (!args.has("--from")) return usageError("make-settings needs --from DATABASE");
    const std::string carId = args.value("--car");
    const bool extra = args.has("--extra");

    // The car and the database first: a wrong identifier is the likelier mistake.
    const Result<CarSettings> made = settingsFromDatabase(carId, args.value("--from"), extra);
    // notFound is taken to mean the car identifier, and its text is replaced by the one that
    // suggests the right case. Other problems keep their own wording.
    if (!made) return failure(made.problem.code == ProblemCode::notFound ? unknownCarText(carId) : made.problem.text);
    const CarSettings& settings = made.value;

    std::string path = args.value("--output");
    // Without --output the path comes from mod.ini. A nonzero status means the message is already
    // printed, so it is passed straight on.
    if (path.empty())
        if (const int status = defaultSettingsPath(args, carId, path)) return status;
    // Checked after the path is settled, so -y is needed for the default file in the mod folder
    // just as for one named with -o.
    if (pathExists(path) && !args.has("--yes"))
        return failure("file exists (add -y to replace it): " + printableText(path));

    if (const Status written = writeCarSettingsFile(path, settings); !written)
        return failure("Failed to write file: " + printableText(path) + " (" + written.problem.text + ")");
    // The dereference below relies on settingsFromDatabase having failed for an identifier the
    // catalogue lacks; keep that so if its checks change.
    const CarEntry* car = CarCatalogue::entryForId(carId);
    std::printf("Wrote %s: %s, record %s, %s\n", printableText(path).c_str(), carText(*car).c_str(),
                hexadecimalText(settings.record_offset).c_str(),
                extra ? "the 64-byte range and both 6-byte ranges (marker 0)" : "the 64-byte range (marker -1)");
    return 0;
}

// The picture fitted into the window's picture area as the view.bmp it
// paints; the package's view.bmp unless -o names another file.
int runMakePreview(const CliArgs& args) {
    const std::string source = args.operands[0];
    std::vector<uint8_t> bytes;
    // 2 to the power 28 is 268,435,456 bytes, or 256 MiB. The same constant goes to the reader and
    // to the message, so the limit reported is the one applied.
    constexpr uint64_t kMaxPictureFile = uint64_t(1) << 28;
    const FileRead read = readWholeFile(source, bytes, kMaxPictureFile);
    if (!read.ok()) return failure(fileReadProblem(read, printableText(source), kMaxPictureFile));
    // The picture is decoded before the destination is looked at, so an unusable picture is
    // reported first and no existing file is touched.
    const PreviewFromPicture made = previewFromPicture(fileNameOf(source), bytes.data(), bytes.size());
    if (!made.made) return failure(made.refusal);
    const std::string path = args.value("--output", folderArgument(modFolderOf(args)) + "view.bmp");
    if (pathExists(path) && !args.has("--yes"))
        return failure("file exists (add -y to replace it): " + printableText(path));

    // The whole bitmap is built in memory before writing starts, so the write is the only step
    // left that can fail once a file is about to be replaced.
    const std::vector<uint8_t> file = previewBmpFile(made.preview);
    if (const Status written = writeFileReplacing(path, file.data(), file.size()); !written)
        return failure("Failed to write file: " + printableText(path) + " (" + written.problem.text + ")");
    std::printf("Wrote %s: %d x %d, 24 bits per pixel, from %s (%u x %u)\n", printableText(path).c_str(),
                static_cast<int>(kPreviewAreaWidth), static_cast<int>(kPreviewAreaHeight),
                printableText(source).c_str(), made.width, made.height);
    return 0;
}

int runShowSettings(const CliArgs& args) {
    const std::string path = args.operands[0];
    std::printf("File: %s\n", printableText(path).c_str());
    // A file that can't be read has no fields to show, so this path prints "Loads: no" on stdout
    // and the reason on stderr, then returns 1.
    const Result<CarSettings> read = readCarSettingsFile(path);
    if (!read) {
        std::printf("Loads: no\n");
        return failure(printableText(fileNameOf(path)) + ": " + read.problem.text);
    }
    const CarSettings& settings = read.value;
    // A null car is not fatal yet: the fields and bytes are still printed, which helps to identify
    // the file, and the verdict waits until after the ranges.
    const CarEntry* car = CarCatalogue::entryForKnownRecordOffset(settings.record_offset);
    std::printf("Car: %s\n", car ? carText(*car).c_str() : "none (no catalogue car has its record here)");
    std::printf("Record offset: %s\n", hexadecimalText(settings.record_offset).c_str());
    // Any marker other than NoExtraRanges counts as installed. The two short ranges are printed
    // either way, and the title says when they are not used.
    const bool extra = settings.extra_marker != NoExtraRanges;
    std::printf("Extra marker: %d (%s)\n", static_cast<int>(settings.extra_marker),
                extra ? "the two 6-byte ranges are installed" : "only the 64-byte range is installed");
    printRange("Record + 16", settings.data_at_16, sizeof settings.data_at_16);
    printRange(extra ? "Record + 296" : "Record + 296, not installed", settings.data_at_296,
               sizeof settings.data_at_296);
    printRange(extra ? "Record + 310" : "Record + 310, not installed", settings.data_at_310,
               sizeof settings.data_at_310);
    // The file was read, but without a catalogue car for its record offset it is reported as not
    // loading, with status 1.
    if (!car) {
        std::printf("Loads: no\n");
        return failure(printableText(fileNameOf(path)) +
                       ": Unknown car record offset: " + hexadecimalText(settings.record_offset));
    }
    std::printf("Loads: yes, in a mod whose mod.ini has car_folder=%s\n", car->id);
    return 0;
}

// After new --from-game: the stock car's textures by name and the round
// trip from its pack to pictures and back.
int printStockNextSteps(const ModSkeletonRequest& request, const ModSkeleton& made, const CarEntry& car,
                        const std::string& typed) {
    // typed must not be empty, since back() needs a character. '/' is tested next to the
    // platform's own separator because Windows accepts both.
    const bool endsInSeparator = typed.back() == '/' || typed.back() == kPathSeparator;
    const std::string dir = shellWord(typed);
    const std::string texturesPath = shellWord(typed + (endsInSeparator ? "" : "/") + "textures.bin");
    // The pictures go beside the package, named after it: a plain "textures"
    // is often taken (the release package ships one with example DDS files,
    // which the compile would then take in too).
    const std::string picturesTyped = (endsInSeparator ? typed.substr(0, typed.size() - 1) : typed) + "-pictures";
    const std::string pictures = shellWord(picturesTyped);
    // A pack that couldn't be listed is only reported; the steps below are still printed and the
    // command still returns 0.
    if (made.textures.empty()) {
        std::printf("The car's textures.bin could not be listed (%s).\n", printable(made.pack_problem).c_str());
    } else {
        std::printf("The car's textures (%zu, from its textures.bin):\n", made.textures.size());
        for (const StockTexture& t : made.textures)
            std::printf("  %-46s %s %ux%u\n", printableText(t.name).c_str(), t.format.c_str(), t.width, t.height);
    }
    const std::string carkit = toolCommand(kProgram), texforge = toolCommand("texforge-cli");
    std::printf("Next steps:\n");
    // The first step is optional, so the numbers are counted rather than written into the text.
    // Each printf uses step++ once; the last one uses step as it stands.
    int step = 1;
    if (request.name.empty() || request.author.empty())
        std::printf("  %d. Fill in target_car_name and author in mod.ini.\n", step++);
    // The suggested command carries -y because the settings file is already in the package, and
    // runMakeSettings refuses to replace a file without it.
    std::printf(
        "  %d. %s.umbral holds the car's stock record bytes from the game; to change them,\n"
        "     edit a copy of the database and run:\n"
        "       %s --mod %s make-settings --car %s --from EDITED_COPY [--extra] -y\n",
        step++, made.settings_name.c_str(), carkit.c_str(), dir.c_str(), car.id);
    std::printf(
        "  %d. Take the textures out as pictures:\n"
        "       %s extract %s -o %s --png\n",
        step++, texforge.c_str(), texturesPath.c_str(), pictures.c_str());
    // This is a sentence, not a command, so it takes the unquoted form of the folder name.
    std::printf("  %d. Edit the pictures in %s/ (keep their names and sizes).\n", step++, picturesTyped.c_str());
    std::printf(
        "  %d. Compile them back into the package:\n"
        "       %s compile %s -o %s\n",
        step++, texforge.c_str(), pictures.c_str(), texturesPath.c_str());
    std::printf("  %d. geometry.bin is the stock car's: keep it for a reskin, or replace it.\n", step++);
    std::printf(
        "  %d. Optionally add view.bmp, the %d x %d picture carkit's window shows:\n"
        "       %s --mod %s make-preview YOUR_PICTURE\n",
        step++, static_cast<int>(kPreviewAreaWidth), static_cast<int>(kPreviewAreaHeight), carkit.c_str(), dir.c_str());
    std::printf("  %d. Edit readme.txt, then: %s --mod %s check\n", step, carkit.c_str(), dir.c_str());
    return 0;
}

int runNew(const CliArgs& args) {
    if (!args.has("--car")) return usageError("new needs --car ID");
    ModSkeletonRequest request;
    request.folder = folderArgument(args.operands[0]);
    request.car_id = args.value("--car");
    request.name = args.value("--name");
    request.author = args.value("--author");
    request.database_path = args.value("--from");
    // The two sources are exclusive. game_folder is set only here, and folderArgument never
    // returns an empty string, so a non-empty game_folder later tells that --from-game was given.
    if (args.has("--from-game")) {
        if (args.has("--from")) return usageError("new takes --from or --from-game, not both");
        request.game_folder = folderArgument(args.value("--from-game"));
    }
    const Result<ModSkeleton> skeleton = makeModSkeleton(request);
    // The message is picked by looking the identifier up, not by the problem code: with an unknown
    // car the identifier text wins whatever else went wrong.
    if (!skeleton)
        return failure(CarCatalogue::entryForId(request.car_id) ? skeleton.problem.text
                                                                : unknownCarText(request.car_id));
    const ModSkeleton& made = skeleton.value;

    // Dereferenced unchecked, which holds as long as makeModSkeleton fails for an identifier the
    // catalogue lacks.
    const CarEntry& car = *CarCatalogue::entryForId(request.car_id);
    // Paths as the user typed them, quoted when a shell would split them.
    const std::string typed = args.operands[0];
    const bool endsInSeparator = typed.back() == '/' || typed.back() == kPathSeparator;
    const std::string dir = shellWord(typed);
    const std::string texturesPath = shellWord(typed + (endsInSeparator ? "" : "/") + "textures.bin");
    std::printf("New mod package for %s in %s\n", carText(car).c_str(), made.folder.c_str());
    // Index of the first copied file. written lists the generated files first and the copied ones
    // last, and copied_from runs parallel to that tail: with 5 written and 2 copied_from, entries
    // 0 to 2 are "wrote" and entry 3 pairs with copied_from[0]. copied_from must not be the longer
    // list, or the unsigned subtraction wraps.
    const size_t copied = made.written.size() - made.copied_from.size();
    for (size_t i = 0; i < made.written.size(); ++i) {
        if (i < copied)
            std::printf("  wrote %s\n", fileNameOf(made.written[i]).c_str());
        else
            std::printf("  copied %s from %s\n", fileNameOf(made.written[i]).c_str(),
                        made.copied_from[i - copied].c_str());
    }
    // Packages started from the game already have textures and geometry, so they get the reskin
    // steps instead of the steps for adding those files.
    if (!request.game_folder.empty()) return printStockNextSteps(request, made, car, typed);
    const std::string carkit = toolCommand(kProgram), texforge = toolCommand("texforge-cli");
    std::printf("Next steps:\n");
    int step = 1;
    if (request.name.empty() || request.author.empty())
        std::printf("  %d. Fill in target_car_name and author in mod.ini.\n", step++);
    // Without --from there is no settings file yet, so the command shown leaves out -y; with it
    // the file exists and -y is needed to replace it.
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
    std::printf(
        "  %d. Optionally add view.bmp, the %d x %d picture carkit's window shows:\n"
        "       %s --mod %s make-preview YOUR_PICTURE\n",
        step++, static_cast<int>(kPreviewAreaWidth), static_cast<int>(kPreviewAreaHeight), carkit.c_str(), dir.c_str());
    std::printf("  %d. Edit readme.txt, then: %s --mod %s check\n", step, carkit.c_str(), dir.c_str());
    return 0;
}

// Expects a folder as folderArgument returns it: the last character is cut off as the separator
// for the folder test and the message, while the full form is used to append mod.ini. failure is
// called for its printing only; its status is dropped because the caller gets a bool.
bool reportMissingModPackage(const std::string& modFolder) {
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
    // Silent for an empty or a known car_folder, where a hint about identifiers would not explain
    // the failed load.
    if (!id.empty() && !CarCatalogue::entryForId(id))
        failure("car_folder in " + printableText(mod.modFolder() + "mod.ini") + ": " + unknownCarText(id));
}

// The tests run from the name itself to the folder's contents and the first that fails gives the
// single message, so a folder that doesn't exist isn't also reported as lacking the game's
// program. A usable game folder prints nothing.
void printGameFolderHint(const std::string& gameFolder) {
    const std::string bare = gameFolder.substr(0, gameFolder.size() - 1);
    if (const std::string problem = pathNameProblem(bare); !problem.empty())
        failure("game folder can't be used: " + printableText(bare) + ": " + printableText(problem));
    else if (!isDirectory(bare))
        failure("game folder not found: " + printableText(bare));
    else if (!isGameFolder(gameFolder))
        failure("not a VKR:Umbral main folder: " + printableText(gameExecutablePath(gameFolder)) + " not found");
}

int reportPackageCheck(CarMod& mod, const std::string& gameFolder) {
    PackageCheck check = checkPackage(mod.modFolder());
    // An empty gameFolder skips the comparison. A wrong one adds an error finding instead of
    // returning, so the package's own findings are still printed and the exit status still becomes
    // 1.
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
            // Reached only when the check says the package loads, because car_folder selects the
            // stock pack to compare with.
            const std::vector<Problem> coverage = textureCoverageFindings(pack, gameFolder, check.info.car_folder);
            // "see below" works because the checked lines are printed before the findings, to
            // which the coverage problems are added next.
            check.checked.push_back("textures.bin against the stock car's " +
                                    stockTexturePack(gameFolder, check.info.car_folder) + ": " +
                                    (coverage.empty() ? "every stock texture, none unused" : "see below"));
            check.findings.insert(check.findings.end(), coverage.begin(), coverage.end());
        }
    }
    if (check.loads) {
        // Has to come before infoLine(), which is asked of mod and not of check. The caller's mod
        // keeps the new info afterwards.
        mod.info = check.info;
        // mod.ini's names are text from outside: printText shows them escaped.
        printText(stdout, mod.infoLine());
    }
    std::printf("Checked:\n");
    for (const std::string& line : check.checked) std::printf("  %s\n", printable(line).c_str());
    // The text may have line breaks of its own, which printable keeps; the path goes through
    // printableText, so a line break in a file name can't start a new output line.
    for (const Problem& f : check.findings)
        std::fprintf(stderr, "%s: %s: %s\n", f.severity == Severity::error ? "ERROR" : "WARNING",
                     printable(f.text).c_str(), printableText(f.path).c_str());
    // Warnings alone leave the status at 0. The texture findings count as well, since they were
    // added to the same list.
    return check.hasErrors() ? 1 : 0;
}
