#include "install_status.h"

#include "install_facts.h"
#include "install_plan.h"

#include "car_catalogue.h"
#include "car_mod.h"
#include "atomic_file.h"
#include "file_ops.h"
#include "platform.h"

namespace {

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
        // The same facts and the same plan as restore: status says "restore
        // possible" exactly when restore would succeed.
        const GameFacts facts = gatherFacts(gameFolder, carFolder, RecordRead::found, car.record, "",
                                            recordPatchAt(car.record.record_offset, car.record.extra_ranges),
                                            nullptr);
        describeCar(facts, car);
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
    const std::string lock = installRecordFolder(gameFolder) + "lock";
    if (nameTaken(lock))
        status.notes.push_back("a lock file of a carkit run (running now, or interrupted; the next run takes it over): " +
                               lock);
    return status;
}
