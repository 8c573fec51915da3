// make-fake-game FOLDER [CAR_ID...]: builds a small stand-in for a VKR:Umbral
// installation to try carkit on: VKRU.exe (a placeholder), the database
// global/GlobalMemoryFile.bin (large enough for every car record, filled with
// a fixed non-zero pattern) and cars/<ID>/geometry.bin and textures.bin for
// the named cars, or for every catalogue car when none is named. FOLDER must
// be new or empty, so a real game can never be overwritten.
//
// Each car's textures.bin is a real texture pack (two small textures in the
// car's own colour), so that a reskin can be practised from start to end:
// take the stock pack out as pictures, paint, compile, install, restore.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "car_catalogue.h"
#include "command_line.h"
#include "dds_encode.h"
#include "file_ops.h"
#include "hash.h"
#include "platform.h"
#include "rgba_image.h"
#include "text.h"
#include "pack_writer.h"
#include "tool_main.h"
#include "vkr_version.h"

namespace {

// Beyond the last record (0x85180) plus the 316 bytes a patch can reach.
constexpr size_t kDatabaseSize = 0x86000;

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    const Status written = writeFileReplacing(path, bytes.data(), bytes.size());
    const std::string& error = written.problem.text;
    if (written) return true;
    std::fprintf(stderr, "ERROR: Failed to write file: %s (%s)\n", printableText(path).c_str(), error.c_str());
    return false;
}

std::vector<uint8_t> textBytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// BODY: 64 x 64, opaque (DXT1), the car's colour shaded from top to bottom
// with a light stripe across; GLASS: 32 x 32, translucent (DXT5). The colour
// comes from the identifier's hash, so cars differ and every run writes the
// same bytes. Laid out by the pack's own writer, which orders and places the
// blocks as the game needs them.
bool writePracticeTextures(const std::string& path, const std::string& car) {
    const uint32_t hash = upperStrHash33(car);
    const int base[3] = {static_cast<int>(64 + (hash & 0x7F)), static_cast<int>(64 + ((hash >> 8) & 0x7F)),
                         static_cast<int>(64 + ((hash >> 16) & 0x7F))};
    RgbaImage body(64, 64);
    for (uint32_t y = 0; y < body.height; ++y)
        for (uint32_t x = 0; x < body.width; ++x) {
            const bool stripe = y >= 28 && y < 36;
            for (int c = 0; c < 3; ++c) {
                const int shade = base[c] + 48 - static_cast<int>(y) * 3 / 2;
                body.at(x, y)[c] = static_cast<uint8_t>(stripe ? 240 : shade < 0 ? 0 : shade);
            }
            body.at(x, y)[3] = 255;
        }
    RgbaImage glass(32, 32);
    for (uint32_t y = 0; y < glass.height; ++y)
        for (uint32_t x = 0; x < glass.width; ++x) {
            uint8_t* pixel = glass.at(x, y);
            pixel[0] = static_cast<uint8_t>(40 + x * 2);
            pixel[1] = static_cast<uint8_t>(60 + y * 2);
            pixel[2] = 150;
            pixel[3] = static_cast<uint8_t>(120 + (x + y) * 2);
        }

    const Result<std::vector<uint8_t>> pack =
        packOfDdsFiles({{"BODY.dds", encodeDds(body, DdsCompression::automatic)},
                        {"GLASS.dds", encodeDds(glass, DdsCompression::automatic)}});
    if (!pack) {
        std::fprintf(stderr, "ERROR: %s\n", pack.problem.text.c_str());
        return false;
    }
    return writeFile(path, pack.value);
}

bool makeFolder(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (!error) return true;
    std::fprintf(stderr, "ERROR: Failed to create folder: %s\n", printableText(path).c_str());
    return false;
}

int makeFakeGame(const CliArgs& args) {
    std::string folder = args.operands[0];
    if (folder.empty()) return reportUsageError("make-fake-game", "missing FOLDER");
    if (folder.back() != kPathSeparator && folder.back() != '/') folder += kPathSeparator;

    std::vector<std::string> cars;
    for (size_t i = 1; i < args.operands.size(); ++i) {
        if (CarCatalogue::nameForId(args.operands[i]) == "Unknown") {
            std::fprintf(stderr, "ERROR: Unknown car: %s\n", printableText(args.operands[i]).c_str());
            return 2;
        }
        cars.push_back(args.operands[i]);
    }
    if (cars.empty())
        for (const CarEntry& entry : CarCatalogue::rows()) cars.push_back(entry.id);

    std::vector<DirEntry> existing;
    if (pathExists(folder.substr(0, folder.size() - 1)) && listDirectory(folder, "*", existing)) {
        std::fprintf(stderr, "ERROR: Folder is not empty: %s\n", printableText(folder).c_str());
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
            !writePracticeTextures(carFolder + "textures.bin", car))
            return 1;
    }
    std::printf("Fake game folder with %zu car%s: %s\n", cars.size(), cars.size() == 1 ? "" : "s",
                printableText(folder).c_str());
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
        "folders of the named cars, or of every car when none is named. Each car's\n"
        "textures.bin is a small real texture pack (BODY and GLASS) to practise a\n"
        "reskin on.\n";
    tool.epilogue = nullptr;
    return toolMain(tool, argc, argv);
}
