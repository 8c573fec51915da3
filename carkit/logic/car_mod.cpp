#include "car_mod.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "car_catalogue.h"
#include "game_lock.h"
#include "install_facts.h"
#include "install_plan.h"
#include "install_record.h"
#include "file_ops.h"
#include "ini_file.h"
#include "log.h"
#include "text.h"
#include "utf8.h"

// The window program defines the application object (carkit/win/main.cpp).
const std::string setupLogFileName = "setup_log.txt";

namespace {

const char* const kLocateTitle = "Locate VKR:Umbral main folder";

// A file name on its own: no folder, no drive, not "." or "..", so the
// settings file can only ever come from the mod folder itself.
bool isPlainFileName(const std::string& name) {
    if (name == "." || name == "..") return false;
    return name.find_first_of("/\\:") == std::string::npos;
}

// A name that exists but is no regular file (a pipe, a device, a link to
// one): reading it could block or never end.
bool isPipeOrDevice(const std::string& path) { return nameTaken(path) && !isRegularFile(path) && !isDirectory(path); }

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

std::string CarMod::infoLine(std::string (*nameText)(const std::string&)) const {
    const auto name = [&](const std::string& text) { return nameText ? nameText(text) : text; };
    return "Mod: " + name(info.target_car_name) + " by: " + name(info.author) +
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

    setWindowText(infoPanel, infoLine(windows1252FromUtf8));
    return true;
}

bool CarMod::readCarSettings() {
    const std::string name = info.settings + ".umbral";
    const std::string prefix = name + ":\r\n";
    const std::string path = modFolder() + name;

    std::vector<uint8_t> bytes;
    switch (readWholeFile(path, bytes, SettingsFileMaxSize).status) {
        case ReadStatus::missing:
        case ReadStatus::openFailed:
            tell(prefix + "Failed to open file: " + path);
            return false;
        case ReadStatus::notAFile:
            tell(prefix + (isDirectory(path) ? "Failed to open file: " : "Failed to open file, not a regular file: ") +
                 path);
            return false;
        case ReadStatus::readFailed:
            tell(prefix + "Failed to read file: " + path);
            return false;
        case ReadStatus::tooLarge:
            // Its start is enough for the decoder to name the first fault:
            // the type, the version, or a size no settings file has.
            bytes.resize(SettingsFileMaxSize + 1);
            if (!readAt(path, bytes.data(), bytes.size(), 0)) {
                tell(prefix + "Failed to read file: " + path);
                return false;
            }
            break;
        case ReadStatus::ok:
            break;
    }

    uint32_t version = 0;
    const SettingsFileStatus status = decodeCarSettingsFile(bytes.data(), bytes.size(), car_settings, version);
    if (status == SettingsFileStatus::ok) return true;
    tell(prefix + settingsFileProblem(status, version));
    return false;
}

void CarMod::locateGameFolder() { game_folder = browseForFolder(owner_window, kLocateTitle, 0); }

RecordPatch recordPatchAt(uint32_t recordOffset, bool extraRanges) {
    CarSettings settings{};
    settings.record_offset = recordOffset;
    settings.extra_marker = extraRanges ? 0 : NoExtraRanges;
    return recordPatchFor(settings);
}

bool CarMod::checkRecordFits(const std::string& path, const RecordPatch& patch) const {
    if (!isRegularFile(path)) {
        tell("Failed to read file: " + path);
        return false;
    }
    if (fileSize(path) < patch.end()) {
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
    bool read = openFileSize(f, size, nullptr);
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
    if (!fileExists(databasePath) || !canOpenForWriting(databasePath)) {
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


namespace {

std::string nowText() {
    const LocalTime t = localTime();
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

}  // namespace

bool CarMod::logCopyFailure(CommandOutcome& outcome, const std::string& message, const std::string& reason) const {
    outcome.copy_failure = withoutCarriageReturns(message) + "\nReason: " + reason;
    outcome.log_failure.clear();
    std::string logError;
    if (!appendLogLine(setupLogFileName, message, &logError))
        outcome.log_failure = "can't write to " + programFolder() + setupLogFileName + ": " + logError;
    return false;
}

CommandOutcome CarMod::install() {
    CommandOutcome outcome;
    locateGameFolder();
    const GamePaths game(game_folder, info.car_folder);
    if (!fileExists(game.executable)) {
        tell("Installation failed, can't locate VKR:Umbral folder.");
        return outcome;
    }
    // ---- one carkit at a time, from the first look at the game's files
    GameLock lock;
    std::string message;
    if (!lockGameFolder(game_folder, "Installation", lock, message, outcome.lock_note)) {
        tell(message);
        return outcome;
    }

    // ---- checks: nothing in the game folder changes until the plan says so
    InstallRecord record;
    std::string recordError;
    const RecordRead read = readInstallRecord(game_folder, info.car_folder, record, recordError);
    const RecordPatch patch = recordPatchFor(car_settings);
    const bool extraRanges = (read == RecordRead::found && record.extra_ranges) || patch.count > 1;
    const ModFiles mod{modFolder()};
    const GameFacts facts = gatherFacts(game_folder, info.car_folder, read, record, recordError,
                                        recordPatchAt(car_settings.record_offset, extraRanges), &mod);
    InstallPlan plan = planInstall(facts, info, car_settings, nowText());
    if (!plan.ok) {
        if (plan.refusal.logOnly) logCopyFailure(outcome, plan.refusal.message, plan.refusal.reason);
        else tell(plan.refusal.message);
        return outcome;
    }
    outcome.replaced = plan.replaces;
    InstallRecord& next = plan.record;

    // ---- changes: backups first, each complete or not there at all
    std::string error;
    for (int i = 0; i < 2; ++i) {
        if (!plan.makeBackup[i]) continue;
        const CarFileFacts& file = facts.files[i];
        FileDigest copied;
        if (!copyFileDigest(file.game, file.backup, false, &copied, &error)) {
            tell("Installation failed, can't make backup file:\r\n" + file.backup + "\r\n" + error);
            return outcome;
        }
        (i == 0 ? next.geometry : next.textures).original = copied;
    }
    if (plan.makeDatabaseBackup) {
        if (!copyFileDigest(game.database, game.databaseBackup, false, &next.database_backup, &error)) {
            tell("Installation failed, can't make backup file:\r\n" + game.databaseBackup + "\r\n" + error);
            return outcome;
        }
    }

    // The record is written before the first game file changes, naming
    // every state a file can be in until the install ends, so that an
    // install cut off at any later point can be finished or undone.
    if (!writeInstallRecord(game_folder, next, error)) {
        tell("Installation failed, can't write the install record:\r\n" + error);
        return outcome;
    }

    // Copy failures go to the log; the window also shows the reason.
    for (int i = 0; i < 2; ++i) {
        const CarFileFacts& file = facts.files[i];
        FileDigest copied;
        if (!copyFileDigest(file.mod, file.game, true, &copied, &error)) {
            logCopyFailure(outcome,
                           "Installation failed, can't copy " + file.name + " from:\r\n" + file.mod + " to:\r\n" +
                               file.game,
                           error);
            return outcome;
        }
        if (copied != (i == 0 ? next.geometry : next.textures).installed) {
            // The package changed since it was read: the record must name
            // what is in the game now.
            (i == 0 ? next.geometry : next.textures).installed = copied;
            if (!writeInstallRecord(game_folder, next, error)) {
                tell("Installation failed, can't write the install record:\r\n" + error);
                return outcome;
            }
        }
    }

    if (!writeRecordPatch(game.database, patch, carSettingsToBytes(car_settings))) return outcome;

    next.complete = true;
    next.geometry.had_previous = next.textures.had_previous = false;
    next.has_previous_bytes = false;
    next.previous_mod.clear();
    if (!writeInstallRecord(game_folder, next, error)) {
        tell("Installation failed, can't write the install record:\r\n" + error);
        return outcome;
    }
    tell("Mod installed successfully.");
    outcome.ok = true;
    return outcome;
}

CommandOutcome CarMod::restoreOriginal() {
    CommandOutcome outcome;
    if (game_folder.empty()) locateGameFolder();
    if (!fileExists(game_folder + "VKRU.exe")) {
        tell("Uninstallation failed, can't locate VKR:Umbral folder.");
        return outcome;
    }
    GameLock lock;
    std::string message;
    if (!lockGameFolder(game_folder, "Uninstallation", lock, message, outcome.lock_note)) {
        tell(message);
        return outcome;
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
    if (read == RecordRead::found) return restoreLocked(record, outcome);

    // No record: a game folder set up by an earlier tool, restored as the
    // package describes it, after checking everything the restore needs.
    const GameFacts facts = gatherFacts(game_folder, info.car_folder, read, record, error,
                                        recordPatchFor(car_settings), nullptr);
    const RestorePlan plan = planRestore(facts, &car_settings);
    outcome.nothing_installed = read == RecordRead::missing && !facts.files[0].saved.exists() &&
                                !facts.files[1].saved.exists();
    return applyRestore(facts, plan, outcome);
}

CommandOutcome CarMod::restoreRecorded(const InstallRecord& record) {
    CommandOutcome outcome;
    GameLock lock;
    std::string message;
    if (!lockGameFolder(game_folder, "Uninstallation", lock, message, outcome.lock_note)) {
        tell(message);
        return outcome;
    }
    // Read again under the lock: another run may have changed it.
    InstallRecord now;
    std::string error;
    const RecordRead read = readInstallRecord(game_folder, record.car_folder, now, error);
    if (read == RecordRead::missing) {
        tell("Uninstallation stopped, no install record for car " + record.car_folder + " any more:\r\n" +
             installRecordPath(game_folder, record.car_folder) + "\r\nNothing was changed.");
        return outcome;
    }
    if (read == RecordRead::broken) {
        tell("Uninstallation stopped, the install record can't be used:\r\n" + error + "\r\nNothing was changed.");
        return outcome;
    }
    return restoreLocked(now, outcome);
}

CommandOutcome CarMod::restoreLocked(const InstallRecord& record, CommandOutcome& outcome) {
    const GameFacts facts = gatherFacts(game_folder, record.car_folder, RecordRead::found, record, "",
                                        recordPatchAt(record.record_offset, record.extra_ranges), nullptr,
                                        false);
    return applyRestore(facts, planRestore(facts, nullptr), outcome);
}

CommandOutcome CarMod::applyRestore(const GameFacts& facts, const RestorePlan& plan, CommandOutcome& outcome) {
    if (!plan.ok) {
        tell(plan.refusal.message);
        return outcome;
    }
    // ---- changes: each step leaves every original in its file or its backup
    for (int i = 0; i < 2; ++i) {
        const CarFileFacts& file = facts.files[i];
        std::string error;
        switch (plan.steps[i]) {
            case RestoreStep::moveBack:
                if (!moveBackup(file.backup, file.game, error)) {
                    tell("Backup file: \r\n" + file.backup + "\r\ncan't be moved back: " + error);
                    return outcome;
                }
                break;
            case RestoreStep::dropBackup:
                if (!deleteFileIfExists(file.backup)) {
                    tell("Uninstallation failed, can't remove the used backup file:\r\n" + file.backup);
                    return outcome;
                }
                break;
            case RestoreStep::removeInstalled:
                if (!deleteFileIfExists(file.game)) {
                    tell("Uninstallation failed, can't remove the installed file:\r\n" + file.game);
                    return outcome;
                }
                break;
            case RestoreStep::none:
                break;
        }
    }
    if (!writeRecordPatch(facts.database.path, plan.patch, plan.bytes)) return outcome;

    if (plan.recorded) {
        const std::string recordPath = installRecordPath(game_folder, facts.record.car_folder);
        if (!deleteFileIfExists(recordPath)) {
            tell("Uninstallation failed, can't remove the install record:\r\n" + recordPath);
            return outcome;
        }
    }
    tell("Mod uninstalled successfully.");
    outcome.ok = true;
    return outcome;
}

bool CarMod::moveBackup(const std::string& backup, const std::string& target, std::string& error) {
    if (isDirectory(target)) {
        error = "the target is a folder: " + target;
        return false;
    }
    if (nameKind(backup) != NameKind::regularFile) {
        error = "not a regular file";
        return false;
    }
    return renameFile(backup, target, true, &error);
}
