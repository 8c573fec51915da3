#include "mod_skeleton.h"

#include <filesystem>
#include <system_error>

#include "settings_file.h"
#include "car_catalogue.h"
#include "settings_maker.h"
#include "file_ops.h"
#include "game_paths.h"
#include "pack_reader.h"
#include "platform.h"
#include "text.h"

namespace {

// The profile service hands back at most 255 characters of a value.
constexpr size_t kMaxIniValue = 255;

// A value mod.ini can hold as it is: one line, within the read limit, and no
// blanks at its ends (the reader drops them).
bool fitsIniLine(const std::string& value) {
    if (value.size() > kMaxIniValue || value.find_first_of("\r\n") != std::string::npos) return false;
    return value.empty() ||
           (value.front() != ' ' && value.front() != '\t' && value.back() != ' ' && value.back() != '\t');
}

std::string readmeText(const ModSkeletonRequest& request, const CarEntry& car) {
    const std::string name = request.name.empty() ? "(the mod car's name)" : request.name;
    const std::string author = request.author.empty() ? "(author)" : request.author;
    return name + " by " + author + "\r\n" + "A car mod for VKR:Umbral. It replaces the " + car.display_name + " (" +
           car.id + ").\r\n" +
           "\r\n"
           "Installing: put carkit.exe beside the folder \"mod\" that holds these files,\r\n"
           "start it, press Install and choose the game's main folder (the one with\r\n"
           "VKRU.exe). The game's files are backed up first.\r\n"
           "Removing: start carkit.exe again and press Restore original.\r\n";
}

// The game's files a package is started from.
struct StockFiles {
    std::string geometry, textures, database;
};

// Where the game keeps the car's files and the database, each checked to be
// a regular file; false with problem naming the first one that is not.
bool findStockFiles(const std::string& game, const std::string& carId, StockFiles& stock, std::string& problem) {
    const std::string bare = game.substr(0, game.size() - 1);
    if (!isDirectory(bare)) {
        problem = "Game folder not found: " + bare;
        return false;
    }
    const GamePaths paths(game, carId);
    // Only read, so a locked game still counts (isGameFolder would open it).
    if (!isRegularFile(paths.executable)) {
        problem = "Not a VKR:Umbral main folder: " + paths.executable + " not found";
        return false;
    }
    stock.geometry = paths.geometry;
    stock.textures = paths.textures;
    stock.database = paths.database;
    for (const std::string* path : {&stock.geometry, &stock.textures}) {
        const FileRead found = examineFile(*path, UINT64_MAX);
        if (!found.ok()) {
            problem = "The game has no usable file of " + carId + ": " + fileReadProblem(found, *path, UINT64_MAX);
            return false;
        }
    }
    return true;
}

// The names, formats and sizes of the textures in a pack, one block decoded
// at a time; false with problem when the pack cannot be read.
bool listStockTextures(const std::string& path, std::vector<StockTexture>& textures, std::string& problem) {
    // Every position in a pack is a u32.
    constexpr uint64_t kMaxPack = uint64_t{0xFFFFFFFFu} + 8;
    std::vector<uint8_t> file;
    const FileRead read = readWholeFile(path, file, kMaxPack);
    if (!read.ok()) {
        problem = fileReadProblem(read, path, kMaxPack);
        return false;
    }
    PackContents contents;
    PackFault fault;
    if (!readTexturePack(file, contents, fault)) {
        problem = fault.text();
        return false;
    }
    for (size_t i = 0; i < contents.records.size(); ++i) {
        PackTexture texture;
        if (!decodePackTexture(file, contents, i, texture, fault)) {
            problem = fault.text();
            textures.clear();
            return false;
        }
        textures.push_back(
            {storedName(texture.info), fourCcText(texture.info.fourCC), texture.info.width, texture.info.height});
    }
    return true;
}

bool writeText(const std::string& path, const std::string& text, ModSkeleton& made, std::string& problem) {
    if (const Status written = writeFileReplacing(path, text.data(), text.size()); !written) {
        problem = "Failed to write file: " + path + " (" + written.problem.text + ")";
        return false;
    }
    made.written.push_back(path);
    return true;
}

}  // namespace

std::string modIniText(const std::string& carId, const std::string& name, const std::string& author,
                       const std::string& settingsName) {
    return "[info]\r\ncar_folder=" + carId + "\r\ntarget_car_name=" + name + "\r\nauthor=" + author +
           "\r\nsettings=" + settingsName + "\r\n";
}

bool makeModSkeleton(const ModSkeletonRequest& request, ModSkeleton& made, std::string& problem) {
    made = ModSkeleton();
    problem.clear();
    const CarEntry* car = CarCatalogue::entryForId(request.car_id);
    if (!car) {
        problem = "Unknown car: " + request.car_id;
        return false;
    }
    if (car->record_offset == 0) {
        problem = "The database record of " + request.car_id + " (" + car->display_name +
                  ") is not known, so no mod can be made for it.";
        return false;
    }
    if (!fitsIniLine(request.name) || !fitsIniLine(request.author)) {
        problem = "The name and the author must be one line of at most 255 characters without blanks at the ends.";
        return false;
    }
    if (request.folder.empty()) {
        problem = "No folder given.";
        return false;
    }
    made.folder = request.folder;
    if (made.folder.back() != kPathSeparator && made.folder.back() != '/') made.folder += kPathSeparator;
    made.settings_name = settingsNameForCar(request.car_id);

    const std::string bare = made.folder.substr(0, made.folder.size() - 1);
    if (pathExists(bare) && !isDirectory(bare)) {
        problem = "Not a folder: " + bare;
        return false;
    }
    std::vector<DirEntry> entries;
    if (isDirectory(bare) && listDirectory(made.folder, "*", entries)) {
        problem = "Folder is not empty: " + made.folder;
        return false;
    }

    // Read before anything is written, so a bad database or game leaves no
    // folder behind.
    StockFiles stock;
    const bool fromGame = !request.game_folder.empty();
    if (fromGame && !findStockFiles(request.game_folder, request.car_id, stock, problem)) return false;
    const std::string databasePath = fromGame ? stock.database : request.database_path;
    CarSettings settings{};
    const bool withSettings = !databasePath.empty();
    if (withSettings &&
        settingsFromDatabase(request.car_id, databasePath, false, settings, problem) != MakeSettingsStatus::ok)
        return false;
    if (fromGame && !listStockTextures(stock.textures, made.textures, made.pack_problem)) made.textures.clear();

    std::error_code error;
    std::filesystem::create_directories(std::filesystem::u8path(bare), error);
    if (error || !isDirectory(bare)) {
        problem = "Failed to create folder: " + made.folder;
        return false;
    }
    if (!writeText(made.folder + "mod.ini",
                   modIniText(request.car_id, request.name, request.author, made.settings_name), made, problem))
        return false;
    if (withSettings) {
        const std::string path = made.folder + made.settings_name + ".umbral";
        std::string writeError;
        if (!writeCarSettingsFile(path, settings, &writeError)) {
            problem = "Failed to write file: " + path + " (" + writeError + ")";
            return false;
        }
        made.written.push_back(path);
    }
    if (!writeText(made.folder + "readme.txt", readmeText(request, *car), made, problem)) return false;
    if (!fromGame) return true;
    // Copies through a complete temporary file; the game's files are only read.
    for (const std::string* source : {&stock.geometry, &stock.textures}) {
        const std::string target = made.folder + fileNameOf(*source);
        if (const Result<FileDigest> copied = copyFileDigest(*source, target, false); !copied) {
            problem = "Failed to copy file: " + *source + " to " + target + " (" + copied.problem.text + ")";
            return false;
        }
        made.written.push_back(target);
        made.copied_from.push_back(*source);
    }
    return true;
}
