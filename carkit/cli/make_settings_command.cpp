// carkit-cli make-settings: a settings file with the car's record bytes from
// an edited copy of the game's database.
#include <cstdio>
#include <string>

#include "car_catalogue.h"
#include "cli_common.h"
#include "file_ops.h"
#include "ini_file.h"
#include "platform.h"
#include "settings_file.h"
#include "settings_maker.h"
#include "text.h"

namespace {

// The settings file mod.ini names in the mod folder, for make-settings
// without -o. 0, or the exit status after a message when there is none or
// it names another car.
int defaultSettingsPath(const CliArgs& args, const std::string& carId, std::string& path) {
    const std::string folder = folderArgument(modFolderOf(args));
    const std::string iniPath = folder + "mod.ini";
    IniFile ini;
    ini.openPath(iniPath);
    ini.setSection("info");
    const std::string settings = ini.readString("settings", "");
    if (!fileExists(iniPath) || settings.empty()) {
        return usageError("no -o FILE given, and no mod.ini with a settings value in " + printableText(folder));
    }
    if (settings.find_first_of("/\\:") != std::string::npos || settings == "." || settings == "..") {
        return failure("settings in " + printableText(iniPath) +
                       " is not a plain file name: " + printableText(settings));
    }
    const std::string carFolder = ini.readString("car_folder", "");
    if (carFolder != carId) {
        return failure(printableText(iniPath) + " is for car \"" + printableText(carFolder) + "\", not " + carId +
                       "; give -o FILE to write the settings file elsewhere");
    }
    path = folder + settings + ".umbral";
    return 0;
}

}  // namespace

int runMakeSettings(const CliArgs& args) {
    if (!args.has("--car")) return usageError("make-settings needs --car ID");
    if (!args.has("--from")) return usageError("make-settings needs --from DATABASE");
    const std::string carId = args.value("--car");
    const bool extra = args.has("--extra");

    // The car and the database first: a wrong identifier is the likelier mistake.
    const Result<CarSettings> made = settingsFromDatabase(carId, args.value("--from"), extra);
    if (!made) return failure(made.problem.code == ProblemCode::notFound ? unknownCarText(carId) : made.problem.text);
    const CarSettings& settings = made.value;

    std::string path = args.value("--output");
    if (path.empty())
        if (const int status = defaultSettingsPath(args, carId, path)) return status;
    if (pathExists(path) && !args.has("--yes"))
        return failure("file exists (add -y to replace it): " + printableText(path));

    if (const Status written = writeCarSettingsFile(path, settings); !written)
        return failure("Failed to write file: " + printableText(path) + " (" + written.problem.text + ")");
    const CarEntry* car = CarCatalogue::entryForId(carId);
    std::printf("Wrote %s: %s, record %s, %s\n", printableText(path).c_str(), carText(*car).c_str(),
                hexadecimalText(settings.record_offset).c_str(),
                extra ? "the 64-byte range and both 6-byte ranges (marker 0)" : "the 64-byte range (marker -1)");
    return 0;
}
