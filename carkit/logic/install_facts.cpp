#include "install_facts.h"

#include <vector>

#include "atomic_file.h"
#include "car_catalogue.h"
#include "file_ops.h"
#include "package_check.h"
#include "platform.h"

namespace {

// Larger than any game database; a file beyond it is not compared.
constexpr uint64_t kMaxDatabaseSize = 512ull * 1024 * 1024;

FileIdentity identityOf(const std::string& path) {
    Result<FileIdentity> identity = identityOfPath(path);
    if (!identity) identity.value.kind = FileKind::other;
    return identity.value;
}

// Why a name that carkit reads as a fact or writes is not what it must be:
// a regular file of its own (one name), or nothing. "" when it is.
std::string nameProblem(const std::string& path, const FileIdentity& identity) {
    switch (identity.kind) {
        case FileKind::none:
        case FileKind::regularFile:
            break;
        case FileKind::link:
            return "the name\n" + path +
                   "\nis a symbolic link: carkit works only on a file itself, never through a link.\n"
                   "Replace the link with a copy of the file (or move it away) and try again.";
        case FileKind::folder:
            return "the name\n" + path + "\nis a folder, not a file.\nMove it away and try again.";
        case FileKind::other:
            return "the name\n" + path +
                   "\nis a device, a pipe or a socket, not a regular file.\nMove it away and try again.";
    }
    if (identity.links > 1)
        return "the file\n" + path + "\nhas " + std::to_string(identity.links) +
               " names (hard links): writing it would change the file under its other names too.\n"
               "Replace it with a copy of its own (copy it, delete the original name, rename the copy) and try "
               "again.";
    return "";
}

std::string outsideProblem(const std::string& folder, const std::string& gameFolder) {
    if (!nameTaken(folder.substr(0, folder.size() - 1))) return "";
    const Status inside = pathInsideFolder(folder, gameFolder);
    if (inside) return "";
    return "the folder\n" + folder + "\nleads out of the game folder (" + inside.problem.text +
           ").\ncarkit writes only inside the game folder: replace the link with the folder itself and try "
           "again.";
}

// A folder can be written when it takes changes; asked without creating
// anything, so status and dry runs leave every byte and time stamp alone.
std::string unwritableProblem(const std::string& folder) {
    if (const Status takes = folderTakesFiles(folder); !takes)
        return "can't write in the folder\n" + folder + "\n" + takes.problem.text;
    return "";
}

// A file the run will replace or remove, asked the same way; on Windows the
// running game holding it is found here, before anything changed.
std::string unreplaceableProblem(const std::string& path) {
    const Status replaceable = canReplaceFile(path);
    if (replaceable) return "";
    return "can't change the file\n" + path + "\n" + replaceable.problem.text +
           "\nIf the game is running, close the game, then try again.";
}

// Leftovers of a killed run in folder: carkit's temporary names only, and
// only regular files with one name (anything else is not carkit's).
void findLeftovers(const std::string& folder, std::vector<std::string>& leftovers) {
    std::vector<DirEntry> entries;
    if (!listDirectory(folder, "*", entries)) return;
    for (const DirEntry& entry : entries) {
        if (entry.isDirectory || !isTemporaryFileName(entry.name)) continue;
        const std::string path = folder + entry.name;
        const FileIdentity identity = identityOfPath(path).value;
        if (identity.kind == FileKind::regularFile && identity.links == 1) leftovers.push_back(path);
    }
}

}  // namespace

ObservedFile observeFile(const std::string& path) {
    ObservedFile seen;
    seen.identity = identityOf(path);
    seen.kind = nameKindOf(seen.identity.kind);
    if (seen.kind != NameKind::regularFile) {
        if (seen.kind != NameKind::none) seen.error = "not a regular file (a link, a folder or a device)";
        return seen;
    }
    // The digest is read from the file whose identity is kept, opened once
    // without following a link: what is checked is what is read.
    const Result<NativeFile> file = openWithoutLinks(path);
    if (!file) {
        seen.error = file.problem.text;
        return seen;
    }
    const Result<FileIdentity> opened = identityOfFile(file.value);
    if (opened && sameFile(opened.value, seen.identity)) {
        seen.identity = opened.value;
        const Result<FileDigest> digest = fileDigestOf(file.value);
        seen.readable = digest.ok();
        if (digest)
            seen.digest = digest.value;
        else
            seen.error = digest.problem.text;
    } else {
        seen.error = opened ? "it was replaced while carkit looked at it" : opened.problem.text;
    }
    closeFile(file.value);
    return seen;
}

ObservedFile observeBackup(const std::string& path) { return observeFile(path); }

bool sameOutsideCarRecords(const std::string& database, const std::string& backup) {
    Result<std::vector<uint8_t>> readA = readWholeFile(database, kMaxDatabaseSize);
    if (!readA) return false;
    const Result<std::vector<uint8_t>> readB = readWholeFile(backup, kMaxDatabaseSize);
    if (!readB) return false;
    // The database's bytes with the backup's car records laid over them.
    std::vector<uint8_t>& a = readA.value;
    const std::vector<uint8_t>& b = readB.value;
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

namespace {

// Identity first, then room to write: the first fault found is the one named.
void checkNames(GameFacts& facts, const GamePaths& game) {
    const std::string& gameFolder = facts.game_folder;
    const std::string global =
        game.database.substr(0, game.database.size() - std::string("GlobalMemoryFile.bin").size());
    const std::string records = installRecordFolder(gameFolder);
    std::string& problem = facts.identity_problem;
    for (const std::string* folder : {&game.car_folder, &global, &records})
        if (problem.empty()) problem = outsideProblem(*folder, gameFolder);
    for (const CarFileFacts& file : facts.files) {
        if (problem.empty()) problem = nameProblem(file.game, file.current.identity);
        // A backup's kind has its own message; its names are checked here.
        if (problem.empty() && file.saved.kind == NameKind::regularFile)
            problem = nameProblem(file.backup, file.saved.identity);
    }
    const DatabaseFacts& db = facts.database;
    if (problem.empty()) problem = nameProblem(db.path, db.identity);
    if (problem.empty() && db.backup.kind == NameKind::regularFile) {
        problem = nameProblem(db.backup_path, db.backup.identity);
        if (problem.empty() && sameFile(db.identity, db.backup.identity))
            problem = "the backup\n" + db.backup_path + "\nis the database itself under another name.";
    }
    // The lock, as status and dry runs find it (a real run holds it: then
    // it is carkit's own file).
    if (problem.empty()) {
        const std::string lock = gameLockPath(gameFolder);
        const FileIdentity found = identityOfPath(lock).value;
        const char* what = found.kind == FileKind::link     ? "is a symbolic link"
                           : found.kind == FileKind::folder ? "is a folder"
                           : found.kind == FileKind::other  ? "is a device, pipe or socket"
                           : found.links > 1                ? "is a file with more than one name (a hard link)"
                                                            : nullptr;
        if (what)
            problem = "the lock file\n" + lock + "\n" + what +
                      ", not a lock file carkit made.\nRemove it when no carkit is running, then try again.";
    }
    if (!problem.empty()) return;
    std::string& folders = facts.folder_problem;
    if (facts.car_folder_exists) folders = unwritableProblem(game.car_folder);
    if (folders.empty()) folders = unwritableProblem(global);
    if (folders.empty()) folders = unwritableProblem(isDirectory(records) ? records : gameFolder);
    for (const CarFileFacts& file : facts.files)
        if (folders.empty() && file.current.exists()) folders = unreplaceableProblem(file.game);
    if (folders.empty() && db.exists) folders = unreplaceableProblem(db.path);
    if (facts.car_folder_exists) findLeftovers(game.car_folder, facts.leftovers);
    findLeftovers(global, facts.leftovers);
    if (isDirectory(records)) findLeftovers(records, facts.leftovers);
}

}  // namespace

namespace {

// A car file, its backup and, for an install, the mod's file.
void gatherCarFile(const std::string& name, const std::string& game, const std::string& backup, const ModFiles* mod,
                   CarFileFacts& file, std::string& modError) {
    file.name = name;
    file.game = game;
    file.backup = backup;
    if (mod) {
        file.mod = mod->folder + name;
        const bool tooLarge = examineFile(file.mod, kMaxCarFileSize).problem.code == ProblemCode::tooLarge;
        const Result<FileDigest> digest = tooLarge ? Result<FileDigest>() : fileDigest(file.mod);
        if (tooLarge)
            modError = "larger than check allows (" + std::to_string(kMaxCarFileSize) + " bytes)";
        else if (!digest)
            modError = digest.problem.text.empty() ? "can't read" : digest.problem.text;
        else
            file.mod_digest = digest.value;
    }
    file.current = observeFile(file.game);
    file.saved = observeBackup(file.backup);
}

void gatherDatabase(const GamePaths& game, const RecordPatch& ranges, bool readBackup, DatabaseFacts& db) {
    db.path = game.database;
    db.backup_path = game.database_backup;
    db.exists = fileExists(db.path);
    // -1: the database cannot be examined (missing, not a regular file).
    db.size = isRegularFile(db.path) ? static_cast<int64_t>(fileSize(db.path)) : -1;
    if (db.exists) {
        const Status writable = canOpenForWriting(db.path);
        db.writable = writable.ok();
        db.open_error = writable.problem.text;
    }
    db.identity = identityOf(db.path);
    if (readBackup) {
        db.backup = observeBackup(db.backup_path);
    } else {
        db.backup.identity = identityOf(db.backup_path);
        db.backup.kind = nameKindOf(db.backup.identity.kind);
    }
    if (db.backup.kind == NameKind::regularFile) db.backup_size = static_cast<int64_t>(fileSize(db.backup_path));
    if (db.exists) {
        const Result<CarSettingsBytes> now = readRecordPatch(db.path, ranges);
        db.bytes_read = now.ok();
        db.now = now.value;
    }
    if (db.backup.readable) {
        const Result<CarSettingsBytes> saved = readRecordPatch(db.backup_path, ranges);
        db.backup_bytes_read = saved.ok();
        db.backup_bytes = saved.value;
    }
}

}  // namespace

GameFacts gatherFacts(const GameFolder& gameFolder, const std::string& carId, const Result<InstallRecord>& record,
                      const RecordPatch& ranges, const ModFiles* mod, bool readDatabaseBackup) {
    GameFacts facts;
    const GamePaths game(gameFolder, carId);
    const RecordRead recordRead = recordReadOf(record);
    facts.game_folder = gameFolder;
    facts.record_read = recordRead;
    facts.record = record.value;
    if (recordRead == RecordRead::broken) facts.record_error = record.problem.text;
    facts.car_folder = game.car_folder;
    facts.car_folder_exists = isDirectory(game.car_folder);
    gatherCarFile("geometry.bin", game.geometry, game.geometry_backup, mod, facts.files[0], facts.mod_error[0]);
    gatherCarFile("textures.bin", game.textures, game.textures_backup, mod, facts.files[1], facts.mod_error[1]);
    DatabaseFacts& db = facts.database;
    gatherDatabase(game, ranges, readDatabaseBackup, db);
    // Only a backup that may supply bytes is compared with the whole database.
    if (recordRead == RecordRead::missing && db.backup.readable && db.exists && !mod)
        db.backup_same_outside = sameOutsideCarRecords(db.path, db.backup_path);
    checkNames(facts, game);
    return facts;
}
