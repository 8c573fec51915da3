#include "car_mod.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "car_catalogue.h"
#include "install_record.h"
#include "file_ops.h"
#include "ini_file.h"
#include "log.h"
#include "text.h"

// Defined before the application object: static initialisation runs in this order.
const std::string setupLogFileName = "setup_log.txt";
CarMod carMod;

namespace {

const char* const kLocateTitle = "Locate VKR:Umbral main folder";
const char* const kGameExecutable = "VKRU.exe";
const char* const kDatabaseName = "global\\GlobalMemoryFile.bin";
const char* const kBackupExtension = ".bak";

// A file name on its own: no folder, no drive, not "." or "..", so the
// settings file can only ever come from the mod folder itself.
bool isPlainFileName(const std::string& name) {
    if (name == "." || name == "..") return false;
    return name.find_first_of("/\\:") == std::string::npos;
}

enum class BoundedRead { ok, cannotOpen, notRegular, readFailed };

// Reads at most limit bytes of the file: a huge file is never loaded whole,
// and a pipe or device is never read at all.
BoundedRead readFileStart(const std::string& path, size_t limit, std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (nameTaken(path) && !isRegularFile(path) && !isDirectory(path)) return BoundedRead::notRegular;
    const NativeFile f = openForReading(path, nullptr);
    if (f == kNoFile) return BoundedRead::cannotOpen;
    bytes.resize(limit);
    size_t got = 0;
    const bool read = readFile(f, bytes.data(), limit, got, nullptr);
    closeFile(f, nullptr);
    if (!read) return BoundedRead::readFailed;
    bytes.resize(got);
    return BoundedRead::ok;
}

// A name that exists but is no regular file (a pipe, a device, a link to
// one): reading it could block or never end.
bool isPipeOrDevice(const std::string& path) { return nameTaken(path) && !isRegularFile(path) && !isDirectory(path); }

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
    if (isPipeOrDevice(ini.path)) {
        tell("Mod.ini: Can't open file, not a regular file:\r\n" + ini.path);
        return false;
    }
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
        tell(settingsName + ":\r\nUnknown car record offset: " + hexadecimalText(car_settings.record_offset));
        return false;
    }

    const std::string expected = CarCatalogue::nameForId(info.car_folder);
    const std::string found = CarCatalogue::nameForRecordOffset(car_settings.record_offset);
    if (expected != found) {
        tell("Settings file: " + settingsName + "\r\nis for: " + found + ",\r\nbut expected is: " + expected);
        return false;
    }

    const std::string folder = modFolder();
    const char* const files[][2] = {
        {"geometry.bin", "Geometry.bin"}, {"textures.bin", "Textures.bin"}, {"readme.txt", "Readme.txt"}};
    for (const auto& file : files) {
        const std::string path = folder + file[0];
        if (isPipeOrDevice(path)) {
            tell(std::string(file[1]) + ": Can't open file, not a regular file:\r\n" + path);
            return false;
        }
        if (!fileExists(path)) {
            tell(std::string(file[1]) + ": Can't open file.");
            return false;
        }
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
        case BoundedRead::notRegular:
            tell(prefix + "Failed to open file, not a regular file: " + path);
            return false;
        case BoundedRead::readFailed:
            tell(prefix + "Failed to read file: " + path);
            return false;
        case BoundedRead::ok:
            break;
    }

    uint32_t version = 0;
    const SettingsFileStatus status = decodeCarSettingsFile(bytes.data(), bytes.size(), car_settings, version);
    if (status == SettingsFileStatus::ok) return true;
    tell(prefix + settingsFileProblem(status, version));
    return false;
}

void CarMod::locateGameFolder() { game_folder = browseForFolder(owner_window, kLocateTitle, 0); }

namespace {

std::string nowText() {
    const LocalTime t = localTime();
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

// One car file of an install: the game's file, its backup, the mod's file.
struct CarFilePlan {
    const char* name;  // "geometry.bin"
    std::string game, backup, mod;
    RecordedFile* recorded;
    bool makeBackup = false;
};

// What a file holds now: absent, or its digest. A file that cannot be read
// is an error the caller reports.
struct Present {
    bool exists = false;
    FileDigest digest;
};

bool digestIfPresent(const std::string& path, Present& present, std::string& error) {
    present = Present();
    if (!nameTaken(path)) return true;
    if (!fileDigest(path, present.digest, &error)) return false;
    present.exists = true;
    return true;
}

}  // namespace

namespace {

// What every restore checks of the database and its backup before it
// changes anything; expectedBackup, when given, is what the record says the
// backup holds.
bool databaseReadyForRestore(const CarMod& mod, const std::string& database, const std::string& backup,
                             const RecordPatch& patch, const FileDigest* expectedBackup) {
    if (!fileExists(database)) {
        mod.tell("Failed to open file: " + database);
        return false;
    }
    if (!fileExists(backup)) {
        mod.tell("Failed to open file: " + backup);
        return false;
    }
    if (expectedBackup) {
        FileDigest found;
        if (!fileDigest(backup, found)) {
            mod.tell("Failed to open file: " + backup);
            return false;
        }
        if (found != *expectedBackup) {
            mod.tell("Backup file: \r\n" + backup +
                     "\r\ndoes not match the install record (damaged or replaced?).\r\nNothing was changed.");
            return false;
        }
    }
    if (!mod.checkRecordFits(database, patch) || !mod.checkRecordFits(backup, patch)) return false;
    if (!canOpenForWriting(database)) {
        mod.tell("Failed to open file: " + database);
        return false;
    }
    return true;
}

}  // namespace

RecordPatch recordPatchAt(uint32_t recordOffset, bool extraRanges) {
    CarSettings settings{};
    settings.record_offset = recordOffset;
    settings.extra_marker = extraRanges ? 0 : NoExtraRanges;
    return recordPatchFor(settings);
}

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
    const NativeFile f = openForReading(backupPath, nullptr);
    if (f == kNoFile) {
        tell("Failed to open file: " + backupPath);
        return false;
    }
    uint64_t size = 0;
    bool read = sizeOfFile(f, size, nullptr);
    if (read && size < patch.end()) {
        closeFile(f, nullptr);
        tell("File too small for the car record:\r\n" + backupPath);
        return false;
    }
    for (size_t i = 0; read && i < patch.count; ++i) {
        const RecordRange& range = patch.ranges[i];
        read = readFileAt(f, range.database_offset, buffer.data() + range.settings_offset, range.length, nullptr);
    }
    closeFile(f, nullptr);
    if (!read) tell("Failed to read file: " + backupPath);
    return read;
}

bool CarMod::writeRecordPatch(const std::string& databasePath, const RecordPatch& patch,
                              const CarSettingsBytes& source) const {
    // Read and write, no truncation: only the patch's bytes change, and a
    // range past the end is refused before anything is written.
    if (!canOpenForReading(databasePath) || !canOpenForWriting(databasePath)) {
        tell("Failed to open file: " + databasePath);
        return false;
    }
    if (!checkRecordFits(databasePath, patch)) return false;
    FilePatch writes[3];
    for (size_t i = 0; i < patch.count; ++i) {
        const RecordRange& range = patch.ranges[i];
        writes[i] = {range.database_offset, source.data() + range.settings_offset, range.length};
    }
    std::string error;
    if (!patchFile(databasePath, writes, patch.count, &error)) {
        tell("Failed to write file: " + databasePath + "\r\n" + error);
        return false;
    }
    return true;
}

bool CarMod::logCopyFailure(const std::string& message, const std::string& reason) {
    last_failure = withoutCarriageReturns(message) + "\nReason: " + reason;
    log_failure.clear();
    std::string logError;
    if (!appendLogLine(setupLogFileName, message, &logError))
        log_failure = "can't write to " + programFolder() + setupLogFileName + ": " + logError;
    return false;
}

bool CarMod::install() {
    last_failure.clear();
    log_failure.clear();
    locateGameFolder();
    const GamePaths game(game_folder, info.car_folder);
    const std::string modGeometry = modFolder() + "geometry.bin";
    const std::string modTextures = modFolder() + "textures.bin";
    const RecordPatch patch = recordPatchFor(car_settings);

    // ---- checks: nothing in the game folder changes until all have passed
    if (!fileExists(game.executable)) {
        tell("Installation failed, can't locate VKR:Umbral folder.");
        return false;
    }
    if (!fileExists(game.database)) {
        tell("Failed to open file: " + game.database);
        return false;
    }
    if (!checkRecordFits(game.database, patch)) return false;
    // Locked by the running game or another tool, or read-only: found out now,
    // not after the car files have been replaced.
    if (!canOpenForWriting(game.database)) {
        tell("Failed to open file: " + game.database);
        return false;
    }

    InstallRecord record;
    std::string error;
    const RecordRead recordRead = readInstallRecord(game_folder, info.car_folder, record, error);
    if (recordRead == RecordRead::broken) {
        tell("Installation stopped, the install record can't be used:\r\n" + error + "\r\nNothing was changed.");
        return false;
    }
    const bool recorded = recordRead == RecordRead::found;
    if (!recorded) record = InstallRecord();

    // The mod's files: one that cannot be copied ends the install with the
    // copy-failure line in setup_log.txt, before anything is changed.
    FileDigest modDigest[2];
    const std::string* const modPaths[2] = {&modGeometry, &modTextures};
    const std::string* const gamePaths[2] = {&game.geometry, &game.textures};
    const char* const names[2] = {"geometry.bin", "textures.bin"};
    for (int i = 0; i < 2; ++i) {
        std::string reason;
        if (!isDirectory(game.carFolder)) reason = "the car's folder does not exist: " + game.carFolder;
        else if (!fileDigest(*modPaths[i], modDigest[i], &reason)) reason = *modPaths[i] + ": " + reason;
        if (!reason.empty())
            return logCopyFailure(std::string("Installation failed, can't copy ") + names[i] + " from:\r\n" +
                                      *modPaths[i] + " to:\r\n" + *gamePaths[i],
                                  reason);
    }

    CarFilePlan files[2] = {{"geometry.bin", game.geometry, game.geometryBackup, modGeometry, &record.geometry},
                            {"textures.bin", game.textures, game.texturesBackup, modTextures, &record.textures}};
    for (int i = 0; i < 2; ++i) {
        CarFilePlan& file = files[i];
        RecordedFile& entry = *file.recorded;
        Present current, backup;
        if (!digestIfPresent(file.game, current, error)) {
            tell("Installation failed, can't read file:\r\n" + file.game + "\r\n" + error);
            return false;
        }
        if (!digestIfPresent(file.backup, backup, error)) {
            tell("Installation failed, can't make backup file:\r\n" + file.backup + "\r\n" + error);
            return false;
        }
        if (recorded && backup.exists && (!entry.had_original || backup.digest != entry.original)) {
            tell("Installation stopped, the backup file\r\n" + file.backup +
                 "\r\ndoes not match the install record (damaged or replaced?).\r\nNothing was changed.");
            return false;
        }
        if (recorded && backup.exists && current.exists && current.digest != entry.installed &&
            current.digest != backup.digest && current.digest != modDigest[i]) {
            // A game update or another tool replaced the file after the
            // install: overwriting it would lose it, and a restore would
            // bring back the older file.
            tell("Installation stopped, the game file\r\n" + file.game +
                 "\r\nhas changed since the mod was installed (a game update or another tool?),\r\n"
                 "and its backup holds an older file:\r\n" +
                 file.backup +
                 "\r\nNothing was changed. If the new file is the game's own, move the backup away and install "
                 "again:\r\nthe new file then becomes the backup.");
            return false;
        }
        if (backup.exists) {
            // An existing backup is never overwritten. Without a record it
            // comes from an earlier tool and is taken as the original.
            entry.had_original = true;
            entry.original = backup.digest;
        } else if (recorded && current.exists && current.digest == entry.installed) {
            // The last install is in place: what the record says of the
            // original stays true, and the mod's file is no original.
        } else if (current.exists) {
            file.makeBackup = true;
            entry.had_original = true;
            entry.original = current.digest;
        } else {
            entry.had_original = false;
        }
        entry.installed = modDigest[i];
    }

    Present databaseBackup;
    if (!digestIfPresent(game.databaseBackup, databaseBackup, error)) {
        tell("Installation failed, can't make backup file:\r\n" + game.databaseBackup + "\r\n" + error);
        return false;
    }
    if (recorded && databaseBackup.exists && databaseBackup.digest != record.database_backup) {
        tell("Installation stopped, the backup file\r\n" + game.databaseBackup +
             "\r\ndoes not match the install record (damaged or replaced?).\r\nNothing was changed.");
        return false;
    }
    // Every range any install wrote for this car, so the record keeps their
    // original bytes even when today's mod leaves some of them alone.
    const bool extraRanges = record.extra_ranges || patch.count > 1;
    const RecordPatch everyRange = recordPatchAt(car_settings.record_offset, extraRanges);
    if (!checkRecordFits(game.database, everyRange)) return false;
    if (databaseBackup.exists && !checkRecordFits(game.databaseBackup, everyRange)) return false;

    // ---- changes: backups first, each complete or not there at all
    for (CarFilePlan& file : files) {
        if (!file.makeBackup) continue;
        FileDigest copied;
        if (!copyFileDigest(file.game, file.backup, false, &copied, &error)) {
            tell("Installation failed, can't make backup file:\r\n" + file.backup + "\r\n" + error);
            return false;
        }
        file.recorded->original = copied;
    }
    if (!databaseBackup.exists) {
        if (!copyFileDigest(game.database, game.databaseBackup, false, &databaseBackup.digest, &error)) {
            tell("Installation failed, can't make backup file:\r\n" + game.databaseBackup + "\r\n" + error);
            return false;
        }
    }
    record.database_backup = databaseBackup.digest;

    // The record is written before the first game file changes, so that an
    // install cut off at any later point can be undone.
    CarSettingsBytes original{};
    if (!readRecordPatch(game.databaseBackup, everyRange, original)) return false;
    const CarSettingsBytes installed = carSettingsToBytes(car_settings);
    if (!recorded) record.installed_bytes = original;
    record.original_bytes = original;
    for (size_t i = 0; i < patch.count; ++i) {
        const RecordRange& range = patch.ranges[i];
        std::copy_n(installed.begin() + static_cast<std::ptrdiff_t>(range.settings_offset), range.length,
                    record.installed_bytes.begin() + static_cast<std::ptrdiff_t>(range.settings_offset));
    }
    record.complete = false;
    record.mod_name = info.target_car_name;
    record.author = info.author;
    record.car_folder = info.car_folder;
    record.record_offset = car_settings.record_offset;
    record.extra_ranges = extraRanges;
    record.time = nowText();
    if (!writeInstallRecord(game_folder, record, error)) {
        tell("Installation failed, can't write the install record:\r\n" + error);
        return false;
    }

    // Copy failures go to the log only; the window shows nothing for them.
    for (int i = 0; i < 2; ++i) {
        FileDigest copied;
        if (!copyFileDigest(files[i].mod, files[i].game, true, &copied, &error))
            return logCopyFailure(std::string("Installation failed, can't copy ") + files[i].name + " from:\r\n" +
                                      files[i].mod + " to:\r\n" + files[i].game,
                                  error);
        files[i].recorded->installed = copied;
    }

    if (!writeRecordPatch(game.database, patch, installed)) return false;

    record.complete = true;
    if (!writeInstallRecord(game_folder, record, error)) {
        tell("Installation failed, can't write the install record:\r\n" + error);
        return false;
    }
    tell("Mod installed successfully.");
    return true;
}

bool CarMod::restoreOriginal() {
    last_failure.clear();
    log_failure.clear();
    if (game_folder.empty()) locateGameFolder();
    if (!fileExists(game_folder + kGameExecutable)) {
        tell("Uninstallation failed, can't locate VKR:Umbral folder.");
        return false;
    }

    // What was installed decides what is put back, not today's package.
    InstallRecord record;
    std::string error;
    RecordRead read = readInstallRecord(game_folder, info.car_folder, record, error);
    if (read == RecordRead::missing) {
        // The package may have been changed to another car since it was
        // installed: its own record still names this mod.
        for (const std::string& car : recordedCars(game_folder)) {
            InstallRecord other;
            std::string otherError;
            if (readInstallRecord(game_folder, car, other, otherError) == RecordRead::found &&
                other.mod_name == info.target_car_name && other.author == info.author) {
                record = other;
                read = RecordRead::found;
                break;
            }
        }
    }
    if (read == RecordRead::broken) {
        tell("Uninstallation stopped, the install record can't be used:\r\n" + error + "\r\nNothing was changed.");
        return false;
    }
    if (read == RecordRead::found) return restoreRecorded(record);

    // No record: a game folder set up by an earlier tool, restored as the
    // package describes it, after checking everything the restore needs.
    const GamePaths game(game_folder, info.car_folder);
    const RecordPatch patch = recordPatchFor(car_settings);
    if (!databaseReadyForRestore(*this, game.database, game.databaseBackup, patch, nullptr)) return false;
    for (const std::string* backup : {&game.geometryBackup, &game.texturesBackup}) {
        if (!fileExists(*backup)) {
            tell("Backup file: \r\n" + *backup + "\r\nfile not found.");
            return false;
        }
    }

    if (!moveFileReplace(game.geometryBackup, game.geometry)) {
        tell("Backup file: \r\n" + game.geometryBackup + "\r\nfile not found.");
        return false;
    }
    if (!moveFileReplace(game.texturesBackup, game.textures)) {
        tell("Backup file: \r\n" + game.texturesBackup + "\r\nfile not found.");
        return false;
    }
    CarSettingsBytes bytes{};
    if (!readRecordPatch(game.databaseBackup, patch, bytes)) return false;
    if (!writeRecordPatch(game.database, patch, bytes)) return false;

    tell("Mod uninstalled successfully.");
    return true;
}

bool CarMod::restoreRecorded(const InstallRecord& record) {
    const GamePaths game(game_folder, record.car_folder);
    const RecordPatch patch = recordPatchAt(record.record_offset, record.extra_ranges);
    std::string error;

    // ---- checks: nothing changes until all have passed
    if (!databaseReadyForRestore(*this, game.database, game.databaseBackup, patch, &record.database_backup))
        return false;

    struct Step {
        std::string game, backup;
        const RecordedFile* recorded;
        bool moveBack = false, dropBackup = false, removeInstalled = false;
    };
    Step steps[2] = {{game.geometry, game.geometryBackup, &record.geometry},
                     {game.textures, game.texturesBackup, &record.textures}};
    for (Step& step : steps) {
        const RecordedFile& entry = *step.recorded;
        Present current, backup;
        for (const auto& file : {std::make_pair(&step.game, &current), std::make_pair(&step.backup, &backup)}) {
            if (!digestIfPresent(*file.first, *file.second, error)) {
                tell("Uninstallation failed, can't read file:\r\n" + *file.first + "\r\n" + error);
                return false;
            }
        }
        const bool isOriginal = entry.had_original ? current.exists && current.digest == entry.original : !current.exists;
        if (isOriginal) {
            // Already back, from an earlier run cut short; a backup still
            // holding the same bytes is no longer needed.
            step.dropBackup = backup.exists && entry.had_original && backup.digest == entry.original;
            continue;
        }
        if (current.exists && current.digest != entry.installed) {
            tell("Uninstallation stopped, the game file\r\n" + step.game +
                 "\r\nhas changed since the mod was installed (a game update or another tool?).\r\n"
                 "Restoring would replace it with the file from before the install.\r\n"
                 "Nothing was changed. To restore anyway, move the changed file away and restore again.");
            return false;
        }
        if (!entry.had_original) {
            // The game had no such file: the install added it.
            step.removeInstalled = true;
            continue;
        }
        if (!backup.exists) {
            tell("Backup file: \r\n" + step.backup + "\r\nfile not found.");
            return false;
        }
        if (backup.digest != entry.original) {
            tell("Backup file: \r\n" + step.backup +
                 "\r\ndoes not match the install record (damaged or replaced?).\r\nNothing was changed.");
            return false;
        }
        step.moveBack = true;
    }

    // ---- changes: each step leaves every original in its file or its backup
    for (const Step& step : steps) {
        if (step.moveBack && !moveFileReplace(step.backup, step.game)) {
            tell("Backup file: \r\n" + step.backup + "\r\nfile not found.");
            return false;
        }
        if (step.dropBackup && !deleteFile(step.backup)) {
            tell("Uninstallation failed, can't remove the used backup file:\r\n" + step.backup);
            return false;
        }
        if (step.removeInstalled && !deleteFile(step.game)) {
            tell("Uninstallation failed, can't remove the installed file:\r\n" + step.game);
            return false;
        }
    }
    CarSettingsBytes bytes{};
    if (!readRecordPatch(game.databaseBackup, patch, bytes)) return false;
    if (!writeRecordPatch(game.database, patch, bytes)) return false;

    const std::string recordPath = installRecordPath(game_folder, record.car_folder);
    if (!deleteFile(recordPath)) {
        tell("Uninstallation failed, can't remove the install record:\r\n" + recordPath);
        return false;
    }
    removeEmptyFolder(installRecordFolder(game_folder));
    tell("Mod uninstalled successfully.");
    return true;
}
