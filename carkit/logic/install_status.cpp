#include "install_status.h"

#include "car_catalogue.h"
#include "car_mod.h"
#include "atomic_file.h"
#include "file_ops.h"
#include "platform.h"

namespace {

struct Look {
    bool exists = false;
    bool readable = false;
    FileDigest digest;
};

Look lookAt(const std::string& path) {
    Look look;
    look.exists = nameTaken(path);
    look.readable = look.exists && fileDigest(path, look.digest);
    return look;
}

// One car file against its record: the file now, and its backup.
void inspectCarFile(const std::string& name, const std::string& path, const RecordedFile& entry, CarStatus& car) {
    const Look current = lookAt(path);
    const Look backup = lookAt(path + ".bak");
    const bool isOriginal = entry.had_original ? current.readable && current.digest == entry.original : !current.exists;
    const bool isInstalled = current.readable && current.digest == entry.installed;

    StatusLine file{name, "", true};
    if (isInstalled && !isOriginal)
        file.state = "mod installed";
    else if (isOriginal)
        file.state = entry.had_original ? "original (already restored)" : "absent, as before the install";
    else if (!current.exists)
        file.state = "missing", file.ok = false;
    else if (!current.readable)
        file.state = "can't be read", file.ok = false;
    else
        file.state = "changed since the install (a game update or another tool?)", file.ok = false;
    car.lines.push_back(file);

    StatusLine saved{name + ".bak", "", true};
    if (!entry.had_original)
        saved.state = backup.exists ? "present, but the game had no such file" : "none needed";
    else if (backup.readable && backup.digest == entry.original)
        saved.state = "matches the original";
    else if (!backup.exists)
        saved.state = isOriginal ? "used up by the restore" : "missing: the original can't be put back";
    else
        saved.state = "does not match the original (damaged or replaced?)";
    saved.ok = saved.state == "matches the original" || saved.state == "none needed" ||
               saved.state == "used up by the restore";
    car.lines.push_back(saved);

    const bool canPutBack = isOriginal || (!entry.had_original && isInstalled) ||
                            (isInstalled && backup.readable && backup.digest == entry.original);
    if (!canPutBack) car.restorable = false;
    if (!file.ok || !saved.ok) car.consistent = false;
}

void inspectDatabase(const std::string& gameFolder, CarStatus& car) {
    const std::string database = gameFolder + nativePath("global\\GlobalMemoryFile.bin");
    const std::string backupPath = database + ".bak";
    const RecordPatch patch = recordPatchAt(car.record.record_offset, car.record.extra_ranges);

    const Look backup = lookAt(backupPath);
    StatusLine saved{"GlobalMemoryFile.bin.bak", "", true};
    if (!backup.exists)
        saved.state = "missing: the record can't be put back", saved.ok = false;
    else if (!backup.readable || backup.digest != car.record.database_backup)
        saved.state = "does not match the install record (damaged or replaced?)", saved.ok = false;
    else
        saved.state = "matches the install record";

    StatusLine record{"database record", "", true};
    CarSettingsBytes now{};
    bool read = true;
    for (size_t i = 0; i < patch.count && read; ++i) {
        const RecordRange& r = patch.ranges[i];
        read = readAt(database, now.data() + r.settings_offset, r.length, r.database_offset);
    }
    auto same = [&](const CarSettingsBytes& expected) {
        for (size_t i = 0; i < patch.count; ++i) {
            const RecordRange& r = patch.ranges[i];
            for (size_t k = 0; k < r.length; ++k)
                if (now[r.settings_offset + k] != expected[r.settings_offset + k]) return false;
        }
        return true;
    };
    if (!read)
        record.state = "can't be read from " + database, record.ok = false;
    else if (same(car.record.installed_bytes))
        record.state = "mod bytes in place";
    else if (same(car.record.original_bytes))
        record.state = "original bytes (already restored)";
    else
        record.state = "neither the mod's nor the original bytes (partly written?)";
    car.lines.push_back(record);
    car.lines.push_back(saved);
    if (!saved.ok) car.restorable = false;
    if (!record.ok || !saved.ok) car.consistent = false;
    if (read && !same(car.record.installed_bytes) && !same(car.record.original_bytes)) car.consistent = false;
}

void noteTemporaryFiles(const std::string& folder, GameStatus& status) {
    std::vector<DirEntry> entries;
    listDirectory(folder, "*", entries);
    for (const DirEntry& e : entries)
        if (!e.isDirectory && isTemporaryFileName(e.name))
            status.notes.push_back("leftover temporary file of an interrupted run (safe to delete): " + folder +
                                   e.name);
}

}  // namespace

GameStatus inspectGameFolder(const std::string& gameFolder) {
    GameStatus status;
    status.game_folder = gameFolder;
    status.game_found = fileExists(gameFolder + "VKRU.exe");
    status.consistent = status.game_found;
    if (!status.game_found) return status;

    for (const std::string& carFolder : recordedCars(gameFolder)) {
        CarStatus car;
        car.car_folder = carFolder;
        if (readInstallRecord(gameFolder, carFolder, car.record, car.record_error) != RecordRead::found) {
            status.cars.push_back(car);
            status.consistent = false;
            continue;
        }
        car.record_usable = true;
        car.restorable = true;
        car.consistent = car.record.complete;
        const std::string folder = gameFolder + "cars" + kPathSeparator + carFolder + kPathSeparator;
        inspectCarFile("geometry.bin", folder + "geometry.bin", car.record.geometry, car);
        inspectCarFile("textures.bin", folder + "textures.bin", car.record.textures, car);
        inspectDatabase(gameFolder, car);
        // Some parts back, some not: a restore was cut short.
        for (const StatusLine& line : car.lines)
            if (line.state.find("already restored") != std::string::npos) car.consistent = false;
        if (!car.consistent) status.consistent = false;
        status.cars.push_back(car);
    }

    // Backups no record accounts for: an install by an earlier tool. Any car
    // folder may hold temporary files: an install killed before it wrote its
    // record leaves them beside cars that have none.
    for (const CarEntry& row : CarCatalogue::rows()) {
        const std::string id = row.id;
        bool recorded = false;
        for (const CarStatus& car : status.cars) recorded = recorded || car.car_folder == id;
        const std::string folder = gameFolder + "cars" + kPathSeparator + id + kPathSeparator;
        noteTemporaryFiles(folder, status);
        if (!recorded && (nameTaken(folder + "geometry.bin.bak") || nameTaken(folder + "textures.bin.bak")))
            status.notes.push_back("backups without an install record (an earlier tool?) for " + id + " in " +
                                   folder);
    }
    noteTemporaryFiles(gameFolder + nativePath("global\\"), status);
    noteTemporaryFiles(installRecordFolder(gameFolder), status);
    return status;
}
