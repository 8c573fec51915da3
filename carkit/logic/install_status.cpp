/*
 * Compares a game folder with its install records and turns the result into lines, notes and two
 * verdicts per car: whether a restore would go through, and whether everything matches the record.
 * Recorded cars come first: each record is read, facts are gathered from disk, and describeCar
 * words them and asks the restore planner. The catalogue pass then looks for backups that have no
 * record, so it relies on the car list being complete by then. The folder's consistent flag starts
 * true once a game is found and is only ever cleared after that.
 */
#include "install_status.h"

#include "atomic_file.h"
#include "car_catalogue.h"
#include "file_ops.h"
#include "game_paths.h"
#include "install_facts.h"
#include "install_plan.h"
#include "platform.h"
#include "text.h"

namespace {

// The folder must end in a path separator, because the file name is appended to it directly.
// Subfolders are skipped even when their name matches. A leftover adds a note and leaves
// status.consistent alone.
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
    // Every look below goes through the folder held open here, never
    // through a link; nothing is created, so the folder's times stay.
    FolderRoot root;
    // The && matters: the folder is tested for being a game only once it is held, and one that
    // can't be held is reported as not found. root has to live until the function returns, as the
    // later looks depend on it.
    status.game_found = holdFolderRoot(gameFolder, root).ok() && isGameFolder(gameFolder);
    status.consistent = status.game_found;
    if (!status.game_found) return status;

    for (const std::string& carFolder : recordedCars(gameFolder)) {
        CarStatus car;
        car.car_folder = carFolder;
        const Result<InstallRecord> record = readInstallRecord(gameFolder, carFolder);
        car.record = record.value;
        // A car whose record can't be used still goes into the list, with the reason and without
        // lines, and the loop moves on, so one damaged record doesn't hide the other cars. It also
        // counts as recorded in the catalogue pass below.
        if (!record) {
            car.record_error = record.problem.text;
            status.cars.push_back(car);
            status.consistent = false;
            continue;
        }
        car.record_usable = true;
        // The same facts and the same plan as restore: status says "restore
        // possible" exactly when restore would succeed.
        const GameFacts facts = gatherFacts(gameFolder, carFolder, record,
                                            recordPatchAt(car.record.record_offset, car.record.extra_ranges), nullptr);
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
        // Matches cars with a broken record too, so their backups are not reported as having no
        // record.
        for (const CarStatus& car : status.cars) recorded = recorded || car.car_folder == id;
        // gameFolder is joined without a separator, so it has to end in one already.
        const std::string folder = gameFolder + "cars" + kPathSeparator + id + kPathSeparator;
        noteTemporaryFiles(folder, status);
        if (!recorded && (nameTaken(folder + "geometry.bin.bak") || nameTaken(folder + "textures.bin.bak")))
            status.notes.push_back("backups without an install record (an earlier tool?) for " + id + " in " + folder);
        // Such a backup is not taken as the original when it differs from
        // the game's file: install stops on it.
        for (const char* name : {"geometry.bin", "textures.bin"}) {
            // Works per file: with only geometry.bin.bak present, textures.bin is skipped. A
            // backup equal to the game's file leaves just the note above and the folder stays
            // consistent.
            if (recorded || !nameTaken(folder + name + ".bak")) continue;
            const Result<FileDigest> saved = fileDigest(folder + name + ".bak");
            // The game's file is read only if the backup could be. Otherwise an empty result
            // stands in, and the test below stops at !saved before looking at its value. A file
            // that can't be read on either side counts as differing.
            const Result<FileDigest> current = saved ? fileDigest(folder + name) : Result<FileDigest>();
            if (!saved || !current || saved.value != current.value) {
                status.notes.push_back(std::string("backup without an install record differs from the game file ") +
                                       "(install stops on it until it is put back or moved away): " + folder + name +
                                       ".bak");
                status.consistent = false;
            }
        }
    }
    noteTemporaryFiles(gameFolder + nativePath("global\\"), status);
    noteTemporaryFiles(installRecordFolder(gameFolder), status);
    const std::string lock = gameLockPath(gameFolder);
    // Only noted: a lock may belong to a run in progress, so it doesn't make the folder
    // inconsistent.
    if (nameTaken(lock))
        status.notes.push_back(
            "a lock file of a carkit run (running now, or interrupted; the next run takes it over): " + lock);
    return status;
}

namespace {

// The leading blank lets callers append the result straight after a word; with no recorded name
// the sentence simply closes up.
std::string previousModText(const InstallRecord& record) {
    return record.previous_mod.empty() ? std::string() : " (" + printableText(record.previous_mod) + ")";
}

// What status says about a car file in each state.
StatusLine carFileLine(const CarFileFacts& file, const RecordedFile& entry, const InstallRecord& record,
                       FileState state) {
    // ok starts false and only the installed state sets it. A file already back to its original
    // therefore still makes the car inconsistent while its record exists.
    StatusLine line{file.name, "", false};
    switch (state) {
        case FileState::installed:
            // With equal digests the bytes alone can't show whether the mod or the original is in
            // place, so the line says so.
            line.state = entry.had_original && entry.installed == entry.original
                             ? "mod installed (the same bytes as the original)"
                             : "mod installed";
            line.ok = true;
            break;
        case FileState::previous:
            line.state = "the mod installed before" + previousModText(record) + ": the install over it did not finish";
            break;
        case FileState::original:
            // For a file the game never had, the original state means that there is no file.
            line.state = entry.had_original ? "original (already restored)" : "absent, as before the install";
            break;
        case FileState::mods:  // not asked for
        case FileState::changed:
            line.state = "changed since the install (a game update or another tool?)";
            break;
        case FileState::missing:
            line.state = "missing";
            break;
        case FileState::damaged:
            line.state = "can't be read";
            break;
    }
    return line;
}

// And about its backup, given what the file holds.
StatusLine backupLine(const CarFileFacts& file, const RecordedFile& entry, FileState state) {
    StatusLine saved{file.name + ".bak", "", false};
    // A missing backup is judged by the car file's state: fine if the game had no such file or the
    // original is already back, but a loss while the mod's file is still in place.
    switch (classifyBackup(file.saved, entry)) {
        case BackupState::absent:
            if (!entry.had_original)
                saved.state = "none needed", saved.ok = true;
            else if (state == FileState::original)
                saved.state = "used up by the restore", saved.ok = true;
            else
                saved.state = "missing: the original can't be put back";
            break;
        case BackupState::matches:
            saved.state = "matches the original", saved.ok = true;
            break;
        case BackupState::notRegular:
            saved.state = std::string("not a regular file (a link, a folder or a device)");
            break;
        case BackupState::unreadable:
        case BackupState::differs:
            // Without an original there is no digest to match, so the backup's mere presence is
            // the finding.
            saved.state = entry.had_original ? "does not match the original (damaged or replaced?)"
                                             : "present, but the game had no such file";
            break;
    }
    return saved;
}

StatusLine databaseLine(const DatabaseFacts& db, const InstallRecord& record) {
    // Built from the record's own offset and extra_ranges, as for gatherFacts, so both work on the
    // same ranges.
    const RecordPatch patch = recordPatchAt(record.record_offset, record.extra_ranges);
    StatusLine bytes{"database record", "", false};
    switch (classifyDatabaseRecord(db.now, db.bytes_read, record, patch, nullptr)) {
        case RecordState::installed:
            bytes.state = "mod bytes in place", bytes.ok = true;
            break;
        case RecordState::original:
            bytes.state = "original bytes (already restored)";
            break;
        case RecordState::previous:
            bytes.state = "the previous mod's bytes" + previousModText(record) + ": the install over it did not finish";
            break;
        case RecordState::partly:
            bytes.state = "partly the mod's bytes (an install or restore was cut short)";
            break;
        case RecordState::changed:
            bytes.state = "neither the mod's nor the original bytes (a game update or another tool?)";
            break;
        case RecordState::unreadable:
            bytes.state = "can't be read from " + db.path;
            break;
    }
    return bytes;
}

StatusLine databaseBackupLine(const DatabaseFacts& db, const InstallRecord& record) {
    StatusLine saved{"GlobalMemoryFile.bin.bak", "", false};
    if (!db.backup.exists())
        saved.state = "missing (not needed: the install record holds the original bytes)", saved.ok = true;
    else if (db.backup.kind != NameKind::regularFile)
        saved.state = "not a regular file (a link, a folder or a device)";
    else if (!db.backup.readable || !record.has_database_backup || db.backup.digest != record.database_backup)
        saved.state = "does not match the install record (damaged or replaced?)";
    else
        saved.state = "matches the install record", saved.ok = true;
    return saved;
}

}  // namespace

// Gives six lines for a finished install: file and backup for each of two files, then the database
// record and its backup. An unfinished one gets a seventh in front, which is never ok, so such a
// car can't be consistent.
void describeCar(const GameFacts& facts, CarStatus& car) {
    const InstallRecord& record = facts.record;
    car.lines.clear();
    if (!record.complete) {
        std::string state = "did not finish";
        if (!record.previous_mod.empty())
            state += " (" + printableText(record.mod_name) + " over " + printableText(record.previous_mod) + ")";
        state += ": run install again to finish it, or restore to undo it";
        car.lines.push_back({"install", state, false});
    }
    // The index ties facts.files to the record: 0 is geometry, 1 is textures. Another order in
    // facts.files would compare each file with the wrong entry.
    for (int i = 0; i < 2; ++i) {
        const RecordedFile& entry = i == 0 ? record.geometry : record.textures;
        const FileState state = classifyCarFile(facts.files[i].current, entry, nullptr);
        car.lines.push_back(carFileLine(facts.files[i], entry, record, state));
        car.lines.push_back(backupLine(facts.files[i], entry, state));
    }
    car.lines.push_back(databaseLine(facts.database, record));
    car.lines.push_back(databaseBackupLine(facts.database, record));

    const RestorePlan restore = planRestore(facts, nullptr);
    car.restorable = restore.ok;
    car.restore_problem = restore.ok ? std::string() : restore.refusal.problem.text;
    // Stricter than restorable: the plan must succeed and every line must be ok. A car with an
    // interrupted install may be restorable and still inconsistent.
    car.consistent = car.restorable;
    for (const StatusLine& line : car.lines) car.consistent = car.consistent && line.ok;
}
