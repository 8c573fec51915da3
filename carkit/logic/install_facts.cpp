#include "install_facts.h"

#include <vector>

#include "car_catalogue.h"
#include "file_ops.h"
#include "platform.h"

namespace {

const char* const kGameExecutable = "VKRU.exe";
const char* const kDatabaseName = "global\\GlobalMemoryFile.bin";
const char* const kBackupExtension = ".bak";
// Larger than any game database; a file beyond it is not compared.
constexpr uint64_t kMaxDatabaseSize = 512ull * 1024 * 1024;

bool readRanges(const std::string& path, const RecordPatch& patch, CarSettingsBytes& bytes) {
    bytes.fill(0);
    const NativeFile f = openForReading(path, nullptr);
    if (f == kNoFile) return false;
    uint64_t size = 0;
    bool read = openFileSize(f, size, nullptr) && size >= patch.end();
    for (size_t i = 0; read && i < patch.count; ++i) {
        const RecordRange& r = patch.ranges[i];
        read = readFileAt(f, r.database_offset, bytes.data() + r.settings_offset, r.length, nullptr);
    }
    closeFile(f, nullptr);
    return read;
}

}  // namespace

GamePaths::GamePaths(const std::string& game, const std::string& carId) {
    executable = game + kGameExecutable;
    database = game + nativePath(kDatabaseName);
    databaseBackup = database + kBackupExtension;
    carFolder = game + "cars" + kPathSeparator + carId + kPathSeparator;
    geometry = carFolder + "geometry.bin";
    geometryBackup = geometry + kBackupExtension;
    textures = carFolder + "textures.bin";
    texturesBackup = textures + kBackupExtension;
}

Seen seeFile(const std::string& path) {
    Seen seen;
    seen.kind = nameKind(path);
    if (seen.kind == NameKind::none) return seen;
    if (seen.kind == NameKind::link) seen.kind = isRegularFile(path) ? NameKind::regularFile : NameKind::other;
    seen.readable = fileDigest(path, seen.digest, &seen.error);
    return seen;
}

Seen seeBackup(const std::string& path) {
    Seen seen;
    seen.kind = nameKind(path);
    if (seen.kind == NameKind::regularFile) seen.readable = fileDigest(path, seen.digest, &seen.error);
    return seen;
}

bool sameOutsideCarRecords(const std::string& database, const std::string& backup) {
    std::vector<uint8_t> a, b;
    if (!readWholeFile(database, a, kMaxDatabaseSize).ok() || !readWholeFile(backup, b, kMaxDatabaseSize).ok()) return false;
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
    facts.gameFolder = gameFolder;
    facts.gameFound = fileExists(game.executable);
    facts.recordRead = recordRead;
    facts.record = record;
    facts.recordError = recordError;
    facts.carFolder = game.carFolder;
    facts.carFolderExists = isDirectory(game.carFolder);

    const std::string names[2] = {"geometry.bin", "textures.bin"};
    const std::string* const files[2] = {&game.geometry, &game.textures};
    const std::string* const backups[2] = {&game.geometryBackup, &game.texturesBackup};
    for (int i = 0; i < 2; ++i) {
        CarFileFacts& file = facts.files[i];
        file.name = names[i];
        file.game = *files[i];
        file.backup = *backups[i];
        if (mod) {
            file.mod = mod->folder + names[i];
            std::string error;
            if (!fileDigest(file.mod, file.modDigest, &error)) facts.modError[i] = error.empty() ? "can't read" : error;
        }
        file.current = seeFile(file.game);
        file.saved = seeBackup(file.backup);
    }

    DatabaseFacts& db = facts.database;
    db.path = game.database;
    db.backupPath = game.databaseBackup;
    db.exists = fileExists(db.path);
    // -1: the database cannot be examined (missing, not a regular file).
    db.size = isRegularFile(db.path) ? static_cast<int64_t>(fileSize(db.path)) : -1;
    db.writable = db.exists && canOpenForWriting(db.path);
    if (readDatabaseBackup) db.backup = seeBackup(db.backupPath);
    else db.backup.kind = nameKind(db.backupPath);
    if (db.backup.kind == NameKind::regularFile) db.backupSize = static_cast<int64_t>(fileSize(db.backupPath));
    db.bytesRead = db.exists && readRanges(db.path, ranges, db.now);
    if (db.backup.readable) db.backupBytesRead = readRanges(db.backupPath, ranges, db.backupBytes);
    // Only a backup that may supply bytes is compared with the whole database.
    if (recordRead == RecordRead::missing && db.backup.readable && db.exists && !mod)
        db.backupSameOutside = sameOutsideCarRecords(db.path, db.backupPath);
    return facts;
}
