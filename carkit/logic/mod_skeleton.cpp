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
    if (value.size() > kMaxIniValue || value.find_first_of("\n\r") != std::string::npos) return false;
    return value.empty() ||
           (value.front() != ' ' && value.front() != '\t' && value.back() != ' ' && value.back() != '\t');
}

std::string readmeText(const ModSkeletonRequest& request, const CarEntry& car) {
    const std::string name = request.name.empty() ? "(the mod car's name)" : request.name;
    const std::string author = request.author.empty() ? "(author)" : request.author;
    // Windows text files, read in Notepad: CR LF line ends.
    return withCarriageReturns(name + " by " + author + "\n" + "A car mod for VKR:Umbral. It replaces the " +
                               car.display_name + " (" + car.id + ").\n" +
                               "\n"
                               "Installing: put carkit.exe beside the folder \"mod\" that holds these files,\n"
                               "start it, press Install and choose the game's main folder (the one with\n"
                               "VKRU.exe). The game's files are backed up first.\n"
                               "Removing: start carkit.exe again and press Restore original.\n");
}

// The game's files a package is started from.
struct StockFiles {
    std::string geometry, textures, database;
};

Problem refused(ProblemCode code, const std::string& text, const std::string& path = "") {
    return Problem{Severity::error, code, text, path};
}

// Where the game keeps the car's files and the database, each checked to be
// a regular file; the problem names the first one that is not.
Result<StockFiles> findStockFiles(const std::string& game, const std::string& carId) {
    const std::string bare = game.substr(0, game.size() - 1);
    if (!isDirectory(bare)) return refused(ProblemCode::notFound, "Game folder not found: " + bare, bare);
    const GamePaths paths(game, carId);
    // Only read, so a locked game still counts (isGameFolder would open it).
    if (!isRegularFile(paths.executable))
        return refused(ProblemCode::notFound, "Not a VKR:Umbral main folder: " + paths.executable + " not found",
                       paths.executable);
    StockFiles stock{paths.geometry, paths.textures, paths.database};
    for (const std::string* path : {&stock.geometry, &stock.textures}) {
        const Result<uint64_t> found = examineFile(*path, UINT64_MAX);
        if (!found)
            return refused(
                ProblemCode::cannotRead,
                "The game has no usable file of " + carId + ": " + fileReadProblem(found.problem, *path, UINT64_MAX),
                *path);
    }
    return stock;
}

// The names, formats and sizes of the textures in a pack, one block decoded
// at a time; the problem says why the pack cannot be read.
Result<std::vector<StockTexture>> listStockTextures(const std::string& path) {
    // Every position in a pack is a u32.
    constexpr uint64_t kMaxPack = uint64_t{0xFFFFFFFFu} + 8;
    const Result<std::vector<uint8_t>> read = readWholeFile(path, kMaxPack);
    if (!read) return refused(ProblemCode::cannotRead, fileReadProblem(read.problem, path, kMaxPack), path);
    const std::vector<uint8_t>& file = read.value;
    PackContents contents;
    PackFault fault;
    if (!readTexturePack(file, contents, fault)) return refused(ProblemCode::damaged, fault.text(), path);
    std::vector<StockTexture> textures;
    for (size_t i = 0; i < contents.records.size(); ++i) {
        PackTexture texture;
        if (!decodePackTexture(file, contents, i, texture, fault))
            return refused(ProblemCode::damaged, fault.text(), path);
        textures.push_back(
            {storedName(texture.info), fourCcText(texture.info.fourCC), texture.info.width, texture.info.height});
    }
    return textures;
}

Status writeText(const std::string& path, const std::string& text, ModSkeleton& made) {
    if (const Status written = writeFileReplacing(path, text.data(), text.size()); !written)
        return refused(ProblemCode::cannotWrite, "Failed to write file: " + path + " (" + written.problem.text + ")",
                       path);
    made.written.push_back(path);
    return {};
}

// What a request must be before anything is read or written.
Status checkRequest(const ModSkeletonRequest& request, const CarEntry* car) {
    if (!car) return refused(ProblemCode::notFound, "Unknown car: " + request.car_id);
    if (car->record_offset == 0)
        return refused(ProblemCode::unsupported, "The database record of " + request.car_id + " (" + car->display_name +
                                                     ") is not known, so no mod can be made for it.");
    if (!fitsIniLine(request.name) || !fitsIniLine(request.author))
        return refused(
            ProblemCode::refused,
            "The name and the author must be one line of at most 255 characters without blanks at the ends.");
    if (request.folder.empty()) return refused(ProblemCode::refused, "No folder given.");
    return {};
}

// The package's folder: new, or empty.
Status checkFolder(const std::string& folder) {
    const std::string bare = folder.substr(0, folder.size() - 1);
    if (pathExists(bare) && !isDirectory(bare)) return refused(ProblemCode::notAFile, "Not a folder: " + bare, bare);
    std::vector<DirEntry> entries;
    if (isDirectory(bare) && listDirectory(folder, "*", entries))
        return refused(ProblemCode::refused, "Folder is not empty: " + folder, folder);
    return {};
}

// Copies through a complete temporary file; the game's files are only read.
Status copyStockFiles(const StockFiles& stock, ModSkeleton& made) {
    for (const std::string* source : {&stock.geometry, &stock.textures}) {
        const std::string target = made.folder + fileNameOf(*source);
        if (const Result<FileDigest> copied = copyFileDigest(*source, target, false); !copied)
            return refused(ProblemCode::cannotWrite,
                           "Failed to copy file: " + *source + " to " + target + " (" + copied.problem.text + ")",
                           target);
        made.written.push_back(target);
        made.copied_from.push_back(*source);
    }
    return {};
}

}  // namespace

std::string modIniText(const std::string& carId, const std::string& name, const std::string& author,
                       const std::string& settingsName) {
    return withCarriageReturns("[info]\ncar_folder=" + carId + "\ntarget_car_name=" + name + "\nauthor=" + author +
                               "\nsettings=" + settingsName + "\n");
}

Result<ModSkeleton> makeModSkeleton(const ModSkeletonRequest& request) {
    const CarEntry* car = CarCatalogue::entryForId(request.car_id);
    if (const Status ok = checkRequest(request, car); !ok) return ok.problem;
    ModSkeleton made;
    made.folder = request.folder;
    if (made.folder.back() != kPathSeparator && made.folder.back() != '/') made.folder += kPathSeparator;
    made.settings_name = settingsNameForCar(request.car_id);
    if (const Status ok = checkFolder(made.folder); !ok) return ok.problem;

    // Read before anything is written, so a bad database or game leaves no
    // folder behind.
    const bool fromGame = !request.game_folder.empty();
    Result<StockFiles> stock;
    if (fromGame && !(stock = findStockFiles(request.game_folder, request.car_id))) return stock.problem;
    const std::string databasePath = fromGame ? stock.value.database : request.database_path;
    const bool withSettings = !databasePath.empty();
    Result<CarSettings> settings;
    if (withSettings && !(settings = settingsFromDatabase(request.car_id, databasePath, false)))
        return settings.problem;
    if (fromGame) {
        Result<std::vector<StockTexture>> textures = listStockTextures(stock.value.textures);
        made.textures = textures.value;
        made.pack_problem = textures.problem.text;
    }

    const std::string bare = made.folder.substr(0, made.folder.size() - 1);
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::u8path(bare), error);
    if (error || !isDirectory(bare))
        return refused(ProblemCode::cannotWrite, "Failed to create folder: " + made.folder, made.folder);
    Status written = writeText(made.folder + "mod.ini",
                               modIniText(request.car_id, request.name, request.author, made.settings_name), made);
    if (written && withSettings) {
        const std::string path = made.folder + made.settings_name + ".umbral";
        written = writeCarSettingsFile(path, settings.value);
        if (!written)
            return refused(ProblemCode::cannotWrite,
                           "Failed to write file: " + path + " (" + written.problem.text + ")", path);
        made.written.push_back(path);
    }
    if (written) written = writeText(made.folder + "readme.txt", readmeText(request, *car), made);
    if (written && fromGame) written = copyStockFiles(stock.value, made);
    if (!written) return written.problem;
    return made;
}
