#include "mod_skeleton.h"

#include <filesystem>
#include <system_error>

#include "settings_file.h"
#include "car_catalogue.h"
#include "settings_maker.h"
#include "file_ops.h"
#include "platform.h"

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

bool writeText(const std::string& path, const std::string& text, ModSkeleton& made, std::string& problem) {
    std::string error;
    if (!writeFileReplacing(path, text.data(), text.size(), &error)) {
        problem = "Failed to write file: " + path + " (" + error + ")";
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
    const CarEntry* car = CarCatalogue::entryForId(request.carId);
    if (!car) {
        problem = "Unknown car: " + request.carId;
        return false;
    }
    if (car->record_offset == 0) {
        problem = "The database record of " + request.carId + " (" + car->display_name +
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
    made.settingsName = settingsNameForCar(request.carId);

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

    // Read before anything is written, so a bad database leaves no folder behind.
    CarSettings settings{};
    const bool withSettings = !request.databasePath.empty();
    if (withSettings &&
        settingsFromDatabase(request.carId, request.databasePath, false, settings, problem) != MakeSettingsStatus::ok)
        return false;

    std::error_code error;
    std::filesystem::create_directories(bare, error);
    if (error || !isDirectory(bare)) {
        problem = "Failed to create folder: " + made.folder;
        return false;
    }
    if (!writeText(made.folder + "mod.ini", modIniText(request.carId, request.name, request.author, made.settingsName),
                   made, problem))
        return false;
    if (withSettings) {
        const std::string path = made.folder + made.settingsName + ".umbral";
        std::string writeError;
        if (!writeCarSettingsFile(path, settings, &writeError)) {
            problem = "Failed to write file: " + path + " (" + writeError + ")";
            return false;
        }
        made.written.push_back(path);
    }
    return writeText(made.folder + "readme.txt", readmeText(request, *car), made, problem);
}
