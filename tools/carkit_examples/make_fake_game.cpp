// make-fake-game FOLDER [CAR_ID...]: builds a small stand-in for a VKR:Umbral
// installation to try carkit on: VKRU.exe (a placeholder), the database
// global/GlobalMemoryFile.bin (large enough for every car record, filled with
// a fixed non-zero pattern) and cars/<ID>/geometry.bin and textures.bin for
// the named cars, or for every catalogue car when none is named. FOLDER must
// be new or empty, so a real game can never be overwritten.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "car_catalogue.h"
#include "command_line.h"
#include "file_ops.h"
#include "platform.h"
#include "vkr_version.h"

namespace {

// Beyond the last record (0x85180) plus the 316 bytes a patch can reach.
constexpr size_t kDatabaseSize = 0x86000;

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string error;
    if (writeFileReplacing(path, bytes.data(), bytes.size(), &error)) return true;
    std::fprintf(stderr, "ERROR: Failed to write file: %s (%s)\n", path.c_str(), error.c_str());
    return false;
}

std::vector<uint8_t> textBytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

bool makeFolder(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (!error) return true;
    std::fprintf(stderr, "ERROR: Failed to create folder: %s\n", path.c_str());
    return false;
}

int makeFakeGame(const CommandArgs& args) {
    std::string folder = args.operands[0];
    if (folder.empty()) return reportUsageError("make-fake-game", "missing FOLDER");
    if (folder.back() != kPathSeparator && folder.back() != '/') folder += kPathSeparator;

    std::vector<std::string> cars;
    for (size_t i = 1; i < args.operands.size(); ++i) {
        if (CarCatalogue::nameForId(args.operands[i]) == "Unknown") {
            std::fprintf(stderr, "ERROR: Unknown car: %s\n", args.operands[i].c_str());
            return 2;
        }
        cars.push_back(args.operands[i]);
    }
    if (cars.empty())
        for (const CarEntry& entry : CarCatalogue::rows()) cars.push_back(entry.id);

    std::vector<DirEntry> existing;
    if (pathExists(folder.substr(0, folder.size() - 1)) && listDirectory(folder, "*", existing)) {
        std::fprintf(stderr, "ERROR: Folder is not empty: %s\n", folder.c_str());
        return 1;
    }

    std::vector<uint8_t> database(kDatabaseSize);
    for (size_t i = 0; i < database.size(); ++i) database[i] = static_cast<uint8_t>((i * 131 + 7) % 255 + 1);

    const std::string global = folder + "global" + kPathSeparator;
    if (!makeFolder(global) || !writeFile(folder + "VKRU.exe", textBytes("fake VKR:Umbral executable\r\n")) ||
        !writeFile(global + "GlobalMemoryFile.bin", database))
        return 1;
    for (const std::string& car : cars) {
        const std::string carFolder = folder + "cars" + kPathSeparator + car + kPathSeparator;
        if (!makeFolder(carFolder) ||
            !writeFile(carFolder + "geometry.bin", textBytes("original geometry of " + car + "\r\n")) ||
            !writeFile(carFolder + "textures.bin", textBytes("original textures of " + car + "\r\n")))
            return 1;
    }
    std::printf("Fake game folder with %zu car%s: %s\n", cars.size(), cars.size() == 1 ? "" : "s", folder.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CliTool tool;
    tool.program = "make-fake-game";
    tool.version = VKR_VERSION;
    tool.commands = {{"", "FOLDER [CAR_ID...]", {}, 1, kAnyCount, makeFakeGame, "", "missing FOLDER"}};
    tool.helpColumn = 20;
    tool.description =
        "Creates a practice VKR:Umbral game folder in FOLDER (new or empty) to try\n"
        "mods on: VKRU.exe (a placeholder), global/GlobalMemoryFile.bin and the car\n"
        "folders of the named cars, or of every car when none is named.\n";
    tool.epilogue = nullptr;
    return runCommandLine(tool, argc, argv);
}
