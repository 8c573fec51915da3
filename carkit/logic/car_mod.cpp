#include "car_mod.h"

#include <cstdint>
#include <vector>

#include "car_catalogue.h"
#include "file_ops.h"
#include "ini_file.h"
#include "platform.h"
#include "text.h"

namespace {

// A file name on its own: no folder, no drive, not "." or "..", so the
// settings file can only ever come from the mod folder itself.
bool isPlainFileName(const std::string& name) {
    if (name == "." || name == "..") return false;
    return name.find_first_of("/\\:") == std::string::npos;
}

// A name that exists but is no regular file (a pipe, a device, a link to
// one): reading it could block or never end.
bool isPipeOrDevice(const std::string& path) { return nameTaken(path) && !isRegularFile(path) && !isDirectory(path); }

// The start-up check's words for a settings file it can't use.
Problem settingsProblem(ProblemCode code, const std::string& message, const std::string& path) {
    return Problem{Severity::error, code, message, path};
}

}  // namespace

std::string CarMod::modFolder() const {
    return mod_folder.empty() ? programFolder() + nativePath("mod\\") : mod_folder;
}

std::string CarMod::infoLine() const {
    return "Mod: " + info.target_car_name + " by: " + info.author +
           "\nReplace car: " + CarCatalogue::nameForId(info.car_folder);
}

CommandOutcome CarMod::load() {
    CommandOutcome outcome;
    // Said before mod.ini's values are looked at: a missing package would
    // read as four empty values.
    if (!isDirectory(modFolder()))
        return outcome.fail("The mod package folder was not found:\n" + modFolder() +
                            (mod_folder.empty() ? "\nPut the folder mod (with mod.ini) beside the program." : ""));
    if (!pathExists(modFolder() + "mod.ini"))
        return outcome.fail("mod.ini was not found in the mod package folder:\n" + modFolder());
    IniFile ini;
    ini.openPath(modFolder() + "mod.ini");
    if (isPipeOrDevice(ini.path)) return outcome.fail("Mod.ini: Can't open file, not a regular file:\n" + ini.path);
    ini.setSection("info");
    info.car_folder = ini.readString("car_folder", "");
    info.target_car_name = ini.readString("target_car_name", "");
    info.author = ini.readString("author", "");
    info.settings = ini.readString("settings", "");

    if (info.car_folder.empty()) return outcome.fail("Car folder in mod.ini is not set.");
    if (info.target_car_name.empty()) return outcome.fail("Car target name in mod.ini is not set.");
    if (info.author.empty()) return outcome.fail("Car author in mod.ini is not set.");
    if (info.settings.empty()) return outcome.fail("Car settings file in mod.ini is not set.");
    if (!isPlainFileName(info.settings))
        return outcome.fail("Car settings file in mod.ini is not a plain file name:\n" + printableText(info.settings));

    if (const Status read = readCarSettings(); !read) return outcome.fail(read.problem.text);

    // Only the record of a catalogue car with a known record may ever be
    // patched; offset 0 would point the installer at the database's start.
    const std::string settingsName = printableText(info.settings) + ".umbral";
    if (!CarCatalogue::isKnownRecordOffset(car_settings.record_offset))
        return outcome.fail(settingsName +
                            ":\nUnknown car record offset: " + hexadecimalText(car_settings.record_offset));

    const std::string expected = CarCatalogue::nameForId(info.car_folder);
    const std::string found = CarCatalogue::nameForRecordOffset(car_settings.record_offset);
    if (expected != found)
        return outcome.fail("Settings file: " + settingsName + "\nis for: " + found +
                            ",\nbut expected is: " + expected);

    const std::string folder = modFolder();
    const char* const files[][2] = {
        {"geometry.bin", "Geometry.bin"}, {"textures.bin", "Textures.bin"}, {"readme.txt", "Readme.txt"}};
    for (const auto& file : files) {
        const std::string path = folder + file[0];
        if (isPipeOrDevice(path))
            return outcome.fail(std::string(file[1]) + ": Can't open file, not a regular file:\n" + path);
        if (!fileExists(path)) return outcome.fail(std::string(file[1]) + ": Can't open file.");
    }
    outcome.ok = true;
    return outcome;
}

Status CarMod::readCarSettings() {
    const std::string name = info.settings + ".umbral";
    const std::string path = modFolder() + name;
    // The name comes from mod.ini: its messages show it escaped.
    const std::string prefix = printableText(name) + ":\n";
    const std::string shownPath = printableText(path);

    Result<std::vector<uint8_t>> read = readWholeFile(path, SettingsFileMaxSize);
    std::vector<uint8_t>& bytes = read.value;
    switch (read.problem.code) {
        case ProblemCode::notFound:
        case ProblemCode::cannotOpen:
            return settingsProblem(read.problem.code, prefix + failedToOpenText(shownPath), path);
        case ProblemCode::notAFile:
            return settingsProblem(
                ProblemCode::notAFile,
                prefix + (isDirectory(path) ? failedToOpenText(shownPath)
                                            : "Failed to open file, not a regular file: " + shownPath),
                path);
        case ProblemCode::tooLarge:
            // Its start is enough for the decoder to name the first fault:
            // the type, the version, or a size no settings file has.
            bytes.resize(SettingsFileMaxSize + 1);
            if (!readAt(path, bytes.data(), bytes.size(), 0))
                return settingsProblem(ProblemCode::cannotRead, prefix + "Failed to read file: " + shownPath, path);
            break;
        case ProblemCode::none:
            break;
        default:  // cannotRead
            return settingsProblem(ProblemCode::cannotRead, prefix + "Failed to read file: " + shownPath, path);
    }

    uint32_t version = 0;
    const SettingsFileStatus status = decodeCarSettingsFile(bytes.data(), bytes.size(), car_settings, version);
    if (status == SettingsFileStatus::ok) return {};
    return settingsProblem(ProblemCode::damaged, prefix + settingsFileProblem(status, version), path);
}

const GameFolder& CarMod::locateGameFolder(Command command, const std::function<GameFolder()>& ask) {
    if (command == Command::install || game_folder.empty()) game_folder = ask();
    return game_folder;
}
