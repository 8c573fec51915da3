#include "install_facts.h"

#include <vector>

#include "car_catalogue.h"
#include "file_ops.h"
#include "platform.h"

namespace {

// Larger than any game database; a file beyond it is not compared.
constexpr uint64_t kMaxDatabaseSize = 512ull * 1024 * 1024;

}  // namespace

ObservedFile observeFile(const std::string& path) {
    ObservedFile seen;
    seen.kind = nameKind(path);
    if (seen.kind == NameKind::none) return seen;
    if (seen.kind == NameKind::link) seen.kind = isRegularFile(path) ? NameKind::regularFile : NameKind::other;
    seen.readable = fileDigest(path, seen.digest, &seen.error);
    return seen;
}

ObservedFile observeBackup(const std::string& path) {
    ObservedFile seen;
    seen.kind = nameKind(path);
    if (seen.kind == NameKind::regularFile) seen.readable = fileDigest(path, seen.digest, &seen.error);
    return seen;
}

bool sameOutsideCarRecords(const std::string& database, const std::string& backup) {
    std::vector<uint8_t> a, b;
    if (!readWholeFile(database, a, kMaxDatabaseSize).ok() || !readWholeFile(backup, b, kMaxDatabaseSize).ok())
        return false;
    if (a.size() != b.size()) return false;
    for (const CarEntry& row : CarCatalogue::rows()) {
        if (row.record_offset == 0) continue;
        const RecordPatch patch = recordPatchAt(row.record_offset, true);
        for (size_t i = 0; i < patch.count; ++i) {
            const RecordRange& r = patch.ranges[i];
            for (uint64_t k = r.database_offset; k < r.database_offset + r.length && k < a.size(); ++k) a[k] = b[k];
        }
    }
    return a == b;
}

GameFacts gatherFacts(const std::string& gameFolder, const std::string& carId, RecordRead recordRead,
                      const InstallRecord& record, const std::string& recordError, const RecordPatch& ranges,
                      const ModFiles* mod, bool readDatabaseBackup) {
    GameFacts facts;
    const GamePaths game(gameFolder, carId);
    facts.game_folder = gameFolder;
    facts.game_found = isGameFolder(gameFolder);
    facts.record_read = recordRead;
    facts.record = record;
    facts.record_error = recordError;
    facts.car_folder = game.car_folder;
    facts.car_folder_exists = isDirectory(game.car_folder);

    const std::string names[2] = {"geometry.bin", "textures.bin"};
    const std::string* const files[2] = {&game.geometry, &game.textures};
    const std::string* const backups[2] = {&game.geometry_backup, &game.textures_backup};
    for (int i = 0; i < 2; ++i) {
        CarFileFacts& file = facts.files[i];
        file.name = names[i];
        file.game = *files[i];
        file.backup = *backups[i];
        if (mod) {
            file.mod = mod->folder + names[i];
            std::string error;
            if (!fileDigest(file.mod, file.mod_digest, &error))
                facts.mod_error[i] = error.empty() ? "can't read" : error;
        }
        file.current = observeFile(file.game);
        file.saved = observeBackup(file.backup);
    }

    DatabaseFacts& db = facts.database;
    db.path = game.database;
    db.backup_path = game.database_backup;
    db.exists = fileExists(db.path);
    // -1: the database cannot be examined (missing, not a regular file).
    db.size = isRegularFile(db.path) ? static_cast<int64_t>(fileSize(db.path)) : -1;
    db.writable = db.exists && canOpenForWriting(db.path);
    if (readDatabaseBackup)
        db.backup = observeBackup(db.backup_path);
    else
        db.backup.kind = nameKind(db.backup_path);
    if (db.backup.kind == NameKind::regularFile) db.backup_size = static_cast<int64_t>(fileSize(db.backup_path));
    db.bytes_read = db.exists && readRecordPatch(db.path, ranges, db.now);
    if (db.backup.readable) db.backup_bytes_read = readRecordPatch(db.backup_path, ranges, db.backup_bytes);
    // Only a backup that may supply bytes is compared with the whole database.
    if (recordRead == RecordRead::missing && db.backup.readable && db.exists && !mod)
        db.backup_same_outside = sameOutsideCarRecords(db.path, db.backup_path);
    return facts;
}
