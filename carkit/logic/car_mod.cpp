#include "carkit/logic/car_mod.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "carkit/logic/car_catalogue.h"
#include "common/file_ops.h"
#include "common/ini_file.h"
#include "common/log.h"
#include "common/text.h"

// Defined before the application object: static initialisation runs in this order.
const std::string setupLogFileName = "setup_log.txt";
CarMod carMod;

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

const char* const kLocateTitle = "Locate VKR:Umbral main folder";
const char* const kGameExecutable = "VKRU.exe";
const char* const kDatabaseName = "global\\GlobalMemoryFile.bin";
const char* const kBackupExtension = ".bak";

std::string hexText(uint32_t value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    do {
        text.insert(text.begin(), digits[value & 0xF]);
        value >>= 4;
    } while (value);
    return "0x" + text;
}

// A file name on its own: no folder, no drive, not "." or "..", so the
// settings file can only ever come from the mod folder itself.
bool isPlainFileName(const std::string& name) {
    if (name == "." || name == "..") return false;
    return name.find_first_of("/\\:") == std::string::npos;
}

enum class BoundedRead { ok, cannotOpen, readFailed };

// Reads at most limit bytes of the file: a huge file is never loaded whole.
BoundedRead readFileStart(const std::string& path, size_t limit, std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (!canOpenForReading(path)) return BoundedRead::cannotOpen;
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) return BoundedRead::cannotOpen;
    bytes.resize(limit);
    const size_t got = std::fread(bytes.data(), 1, limit, f.get());
    if (std::ferror(f.get())) return BoundedRead::readFailed;
    bytes.resize(got);
    return BoundedRead::ok;
}

// The size of an open file, or -1; the position is left at the end.
// ftello/fseeko use the 64-bit off_t (_FILE_OFFSET_BITS=64): ftell's long is
// 32-bit on 32-bit Linux and on Windows and fails past 2 GiB.
int64_t openFileSize(std::FILE* f) {
    if (fseeko(f, 0, SEEK_END) != 0) return -1;
    const off_t size = ftello(f);
    return size < 0 ? -1 : static_cast<int64_t>(size);
}

bool seekTo(std::FILE* f, uint64_t offset) {
    if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
}

// The game paths of one command, built from the game folder and the car.
struct GamePaths {
    std::string executable;
    std::string database;
    std::string databaseBackup;
    std::string carFolder;
    std::string geometry, geometryBackup;
    std::string textures, texturesBackup;

    GamePaths(const GameFolder& game, const std::string& carId) {
        executable = game + kGameExecutable;
        database = game + nativePath(kDatabaseName);
        databaseBackup = database + kBackupExtension;
        carFolder = game + "cars" + kPathSeparator + carId + kPathSeparator;
        geometry = carFolder + "geometry.bin";
        geometryBackup = geometry + kBackupExtension;
        textures = carFolder + "textures.bin";
        texturesBackup = textures + kBackupExtension;
    }
};

}  // namespace

uint64_t RecordPatch::end() const {
    uint64_t last = 0;
    for (size_t i = 0; i < count; ++i) last = std::max(last, ranges[i].database_offset + ranges[i].length);
    return last;
}

RecordPatch recordPatchFor(const CarSettings& settings) {
    const uint64_t record = settings.record_offset;
    RecordPatch patch;
    patch.ranges[patch.count++] = {record + 16, kDataAt16Offset, sizeof settings.data_at_16};
    if (settings.extra_marker != NoExtraRanges) {
        patch.ranges[patch.count++] = {record + 296, kDataAt296Offset, sizeof settings.data_at_296};
        patch.ranges[patch.count++] = {record + 310, kDataAt310Offset, sizeof settings.data_at_310};
    }
    return patch;
}

void CarMod::tell(const std::string& text) const { showMessage(owner_window, text, ""); }

std::string CarMod::modFolder() const {
    return mod_folder.empty() ? programFolder() + nativePath("mod\\") : mod_folder;
}

std::string CarMod::infoLine() const {
    return "Mod: " + info.target_car_name + " by: " + info.author +
           "\r\nReplace car: " + CarCatalogue::nameForId(info.car_folder);
}

bool CarMod::load(WindowHandle owner, WindowHandle infoPanel) {
    owner_window = owner;

    // A missing mod.ini reads as four empty values.
    IniFile ini;
    ini.openPath(modFolder() + "mod.ini");
    ini.setSection("info");
    info.car_folder = ini.readString("car_folder", "");
    info.target_car_name = ini.readString("target_car_name", "");
    info.author = ini.readString("author", "");
    info.settings = ini.readString("settings", "");

    if (info.car_folder.empty()) {
        tell("Car folder in mod.ini is not set.");
        return false;
    }
    if (info.target_car_name.empty()) {
        tell("Car target name in mod.ini is not set.");
        return false;
    }
    if (info.author.empty()) {
        tell("Car author in mod.ini is not set.");
        return false;
    }
    if (info.settings.empty()) {
        tell("Car settings file in mod.ini is not set.");
        return false;
    }
    if (!isPlainFileName(info.settings)) {
        tell("Car settings file in mod.ini is not a plain file name:\r\n" + info.settings);
        return false;
    }

    if (!readCarSettings()) return false;

    // Only the record of a catalogue car with a known record may ever be
    // patched; offset 0 would point the installer at the database's start.
    const std::string settingsName = info.settings + ".umbral";
    if (!CarCatalogue::isKnownRecordOffset(car_settings.record_offset)) {
        tell(settingsName + ":\r\nUnknown car record offset: " + hexText(car_settings.record_offset));
        return false;
    }

    const std::string expected = CarCatalogue::nameForId(info.car_folder);
    const std::string found = CarCatalogue::nameForRecordOffset(car_settings.record_offset);
    if (expected != found) {
        tell("Settings file: " + settingsName + "\r\nis for: " + found + ",\r\nbut expected is: " + expected);
        return false;
    }

    const std::string folder = modFolder();
    if (!fileExists(folder + "geometry.bin")) {
        tell("Geometry.bin: Can't open file.");
        return false;
    }
    if (!fileExists(folder + "textures.bin")) {
        tell("Textures.bin: Can't open file.");
        return false;
    }
    if (!fileExists(folder + "readme.txt")) {
        tell("Readme.txt: Can't open file.");
        return false;
    }

    setWindowText(infoPanel, infoLine());
    return true;
}

bool CarMod::readCarSettings() {
    const std::string name = info.settings + ".umbral";
    const std::string prefix = name + ":\r\n";
    const std::string path = modFolder() + name;

    // One byte more than the largest accepted file tells a too-large file apart.
    std::vector<uint8_t> bytes;
    switch (readFileStart(path, SettingsFileMaxSize + 1, bytes)) {
        case BoundedRead::cannotOpen:
            tell(prefix + "Failed to open file: " + path);
            return false;
        case BoundedRead::readFailed:
            tell(prefix + "Failed to read file: " + path);
            return false;
        case BoundedRead::ok:
            break;
    }

    uint32_t version = 0;
    switch (decodeCarSettingsFile(bytes.data(), bytes.size(), car_settings, version)) {
        case SettingsFileStatus::ok:
            return true;
        case SettingsFileStatus::invalidType:
            tell(prefix + "Invalid file type.");
            return false;
        case SettingsFileStatus::unsupportedVersion:
            tell(prefix + "Unsupported version: " + decimalText(version));
            return false;
        case SettingsFileStatus::corrupted:
            break;
    }
    tell(prefix + "File data corrupted.");
    return false;
}

void CarMod::locateGameFolder() { game_folder = browseForFolder(owner_window, kLocateTitle, 0); }

bool CarMod::checkRecordFits(const std::string& path, const RecordPatch& patch) const {
    const int64_t size = fileSizeOf(path);
    if (size < 0) {
        tell("Failed to read file: " + path);
        return false;
    }
    if (static_cast<uint64_t>(size) < patch.end()) {
        tell("File too small for the car record:\r\n" + path);
        return false;
    }
    return true;
}

bool CarMod::readRecordPatch(const std::string& backupPath, const RecordPatch& patch, CarSettingsBytes& buffer) const {
    buffer.fill(0);
    FilePtr f(canOpenForReading(backupPath) ? std::fopen(backupPath.c_str(), "rb") : nullptr);
    if (!f) {
        tell("Failed to open file: " + backupPath);
        return false;
    }
    const int64_t size = openFileSize(f.get());
    if (size >= 0 && static_cast<uint64_t>(size) < patch.end()) {
        tell("File too small for the car record:\r\n" + backupPath);
        return false;
    }
    for (size_t i = 0; i < patch.count; ++i) {
        const RecordRange& range = patch.ranges[i];
        if (size < 0 || !seekTo(f.get(), range.database_offset) ||
            std::fread(buffer.data() + range.settings_offset, 1, range.length, f.get()) != range.length) {
            tell("Failed to read file: " + backupPath);
            return false;
        }
    }
    return true;
}

bool CarMod::writeRecordPatch(const std::string& databasePath, const RecordPatch& patch,
                              const CarSettingsBytes& source) const {
    // Read and write, no truncation: only the patch's bytes change.
    FilePtr f(canOpenForReading(databasePath) ? std::fopen(databasePath.c_str(), "r+b") : nullptr);
    if (!f) {
        tell("Failed to open file: " + databasePath);
        return false;
    }
    // Checked again on the open file: a write past the end would grow it.
    const int64_t size = openFileSize(f.get());
    if (size < 0) {
        tell("Failed to read file: " + databasePath);
        return false;
    }
    if (static_cast<uint64_t>(size) < patch.end()) {
        tell("File too small for the car record:\r\n" + databasePath);
        return false;
    }
    for (size_t i = 0; i < patch.count; ++i) {
        const RecordRange& range = patch.ranges[i];
        if (!seekTo(f.get(), range.database_offset) ||
            std::fwrite(source.data() + range.settings_offset, 1, range.length, f.get()) != range.length) {
            tell("Failed to write file: " + databasePath);
            return false;
        }
    }
    const bool flushed = std::fflush(f.get()) == 0;
    if (std::fclose(f.release()) != 0 || !flushed) {
        tell("Failed to write file: " + databasePath);
        return false;
    }
    return true;
}

bool CarMod::install() {
    locateGameFolder();
    const GamePaths game(game_folder, info.car_folder);
    const std::string modGeometry = modFolder() + "geometry.bin";
    const std::string modTextures = modFolder() + "textures.bin";
    const RecordPatch patch = recordPatchFor(car_settings);

    if (!fileExists(game.executable)) {
        tell("Installation failed, can't locate VKR:Umbral folder.");
        return false;
    }
    if (!fileExists(game.database)) {
        tell("Failed to open file: " + game.database);
        return false;
    }
    // Before anything is copied: a database too small for the record is
    // refused while the game is still untouched.
    if (!checkRecordFits(game.database, patch)) return false;

    // Never overwrite an existing backup: it holds the state from before the
    // first install. A missing game file simply leaves no backup.
    copyFile(game.geometry, game.geometryBackup, false);
    copyFile(game.textures, game.texturesBackup, false);
    copyFile(game.database, game.databaseBackup, false);

    // A game file without a backup would be lost for good once replaced.
    const std::string* const guarded[][2] = {{&game.geometry, &game.geometryBackup},
                                             {&game.textures, &game.texturesBackup},
                                             {&game.database, &game.databaseBackup}};
    for (const auto& pair : guarded) {
        if (pathExists(*pair[0]) && !fileExists(*pair[1])) {
            tell("Installation failed, can't make backup file:\r\n" + *pair[1]);
            return false;
        }
    }

    // Copy failures go to the log only; the window shows nothing for them.
    if (!copyFile(modGeometry, game.geometry, true)) {
        appendLogLine(setupLogFileName, "Installation failed, can't copy geometry.bin from:\r\n" + modGeometry +
                                            " to:\r\n" + game.geometry);
        return false;
    }
    if (!copyFile(modTextures, game.textures, true)) {
        appendLogLine(setupLogFileName, "Installation failed, can't copy textures.bin from:\r\n" + modTextures +
                                            " to:\r\n" + game.textures);
        return false;
    }

    if (!writeRecordPatch(game.database, patch, carSettingsToBytes(car_settings))) return false;

    tell("Mod installed successfully.");
    return true;
}

bool CarMod::restoreOriginal() {
    if (game_folder.empty()) locateGameFolder();
    const GamePaths game(game_folder, info.car_folder);
    const RecordPatch patch = recordPatchFor(car_settings);

    if (!fileExists(game.executable)) {
        tell("Uninstallation failed, can't locate VKR:Umbral folder.");
        return false;
    }
    if (!fileExists(game.database)) {
        tell("Failed to open file: " + game.database);
        return false;
    }
    if (!fileExists(game.databaseBackup)) {
        tell("Failed to open file: " + game.databaseBackup);
        return false;
    }
    // Before the car backups are moved: both files must hold the record.
    if (!checkRecordFits(game.database, patch) || !checkRecordFits(game.databaseBackup, patch)) return false;

    if (!moveFileReplace(game.geometryBackup, game.geometry)) {
        tell("Backup file: \r\n" + game.geometryBackup + "\r\nfile not found.");
        return false;
    }
    if (!moveFileReplace(game.texturesBackup, game.textures)) {
        tell("Backup file: \r\n" + game.texturesBackup + "\r\nfile not found.");
        return false;
    }

    CarSettingsBytes record{};
    if (!readRecordPatch(game.databaseBackup, patch, record)) return false;
    if (!writeRecordPatch(game.database, patch, record)) return false;

    tell("Mod uninstalled successfully.");
    return true;
}
