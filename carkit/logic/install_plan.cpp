// The plans are tables of rules read in order: the first rule that finds
// something in the way is the refusal, so the order of the rows is the order
// in which the user learns about problems, and install, restore and status
// agree because they read the same rows.
#include "install_plan.h"

#include <algorithm>

#include "command_outcome.h"
#include "file_ops.h"
#include "text.h"

namespace {

const char* const kNotRegular = "is not a regular file (a link, a folder or a device).";

bool sameRange(const CarSettingsBytes& a, const CarSettingsBytes& b, const RecordRange& r) {
    return std::equal(a.begin() + static_cast<std::ptrdiff_t>(r.settings_offset),
                      a.begin() + static_cast<std::ptrdiff_t>(r.settings_offset + r.length),
                      b.begin() + static_cast<std::ptrdiff_t>(r.settings_offset));
}

void copyRange(const CarSettingsBytes& from, CarSettingsBytes& to, const RecordRange& r) {
    std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(r.settings_offset), r.length,
                to.begin() + static_cast<std::ptrdiff_t>(r.settings_offset));
}

// The file holds the recorded original: its bytes, or no file when the
// game had none.
bool holdsOriginal(const ObservedFile& file, const RecordedFile& entry) {
    return entry.had_original ? file.readable && file.digest == entry.original : !file.exists();
}

Problem refusal(ProblemCode code, const std::string& text, const std::string& path = "") {
    return Problem{Severity::error, code, text, path};
}

std::string word(Command command) { return commandWord(command); }

// ---- the words of the refusals ---------------------------------------------------

std::string changedFileMessage(Command command, const std::string& path) {
    const bool install = command == Command::install;
    return word(command) + " stopped, the game file\n" + path +
           "\nhas changed since the mod was installed (a game update or another tool?).\n" +
           (install ? "Installing would replace it, and Restore original would then bring back the file from "
                      "before the install.\nNothing was changed. To install anyway, move the changed file away "
                      "and install again."
                    : "Restoring would replace it with the file from before the install.\n"
                      "Nothing was changed. To restore anyway, move the changed file away and restore again.");
}

std::string changedDatabaseMessage(Command command, const std::string& path) {
    const bool install = command == Command::install;
    return word(command) + " stopped, the game database\n" + path +
           "\nhas changed since the mod was installed (a game update or another tool?):\n"
           "the car's record holds neither the original nor the installed bytes.\n" +
           (install ? "Installing would overwrite them, and Restore original would then write the bytes from "
                      "before the install.\nNothing was changed."
                    : "Restoring would replace them with the bytes from before the install.\nNothing was changed.");
}

Problem backupMismatch(Command command, const std::string& path) {
    return refusal(ProblemCode::refused,
                   word(command) + " stopped, the backup file\n" + path +
                       "\ndoes not match the install record (damaged or replaced?).\nNothing was changed.",
                   path);
}

Problem backupNotRegular(Command command, const std::string& path) {
    return refusal(ProblemCode::notAFile,
                   word(command) + " stopped, the backup file\n" + path + "\n" + kNotRegular + "\nNothing was changed.",
                   path);
}

Problem backupNotFound(const std::string& path) {
    return refusal(ProblemCode::notFound, "Backup file: \n" + path + "\nfile not found.", path);
}

Problem cannotRead(const std::string& path) {
    return refusal(ProblemCode::cannotRead, "Failed to read file: " + path, path);
}

// A record's claim the disk contradicts: the record is refused, naming the line.
Problem contradiction(Command command, const GameFacts& facts, const std::string& line, const std::string& fact) {
    return refusal(ProblemCode::damaged, word(command) + " stopped, the install record for car " +
                                             facts.record.car_folder + " says\n" + line + "\nbut " + fact +
                                             "\nThe record does not match the disk (edited or damaged?). Nothing "
                                             "was changed.");
}

// The ranges must lie inside the file.
Problem fits(int64_t size, const RecordPatch& patch, const std::string& path) {
    if (size < 0) return cannotRead(path);
    if (static_cast<uint64_t>(size) < patch.end())
        return refusal(ProblemCode::damaged, "File too small for the car record:\n" + path, path);
    return {};
}

// ---- what every rule reads ----------------------------------------------------------

struct Look {
    const GameFacts& facts;
    Command command;
    const RecordPatch& patch;  // the ranges the command writes
    bool recorded;             // an install record was found
    bool has_settings;         // restore: the loaded package describes the ranges
    const DatabaseFacts& db() const { return facts.database; }
};

// One row of a table: the Problem that stops the command, or none.
using Rule = Problem (*)(const Look&);

// The first rule of rows that refuses, as the plan's refusal; false then.
template <size_t N>
bool passes(const Rule (&rows)[N], const Look& look, Refusal& out) {
    for (const Rule rule : rows) {
        Problem problem = rule(look);
        if (problem.code == ProblemCode::none) continue;
        out.problem = std::move(problem);
        return false;
    }
    return true;
}

// ---- rules of the game folder, shared by install and restore -------------------

// Names that are not what they must be, and folders that can't be written,
// are found before anything changes.
Problem namesAreFiles(const Look& l) {
    if (l.facts.identity_problem.empty()) return {};
    return refusal(ProblemCode::notAFile,
                   word(l.command) + " stopped, " + l.facts.identity_problem + "\nNothing was changed.");
}

Problem foldersTakeChanges(const Look& l) {
    if (l.facts.folder_problem.empty()) return {};
    return refusal(ProblemCode::cannotWrite,
                   word(l.command) + " failed, " + l.facts.folder_problem + "\nNothing was changed.");
}

Problem recordUsable(const Look& l) {
    if (l.facts.record_read != RecordRead::broken) return {};
    return refusal(ProblemCode::damaged, word(l.command) + " stopped, the install record can't be used:\n" +
                                             l.facts.record_error + "\nNothing was changed.");
}

Problem claimsHold(const Look& l) {
    if (!l.recorded) return {};
    const RecordedFile* entries[2] = {&l.facts.record.geometry, &l.facts.record.textures};
    for (int i = 0; i < 2; ++i) {
        const CarFileFacts& file = l.facts.files[i];
        if (!entries[i]->had_original && file.saved.exists())
            return contradiction(l.command, l.facts, (i == 0 ? "geometry" : "textures") + std::string(".original=none"),
                                 "the backup file\n" + file.backup + "\nexists.");
    }
    return {};
}

Problem databaseThere(const Look& l) {
    if (l.db().exists) return {};
    return refusal(ProblemCode::cannotOpen, failedToOpenText(l.db().path), l.db().path);
}

Problem databaseFits(const Look& l) { return fits(l.db().size, l.patch, l.db().path); }

// Locked by the running game or another tool, or read-only: found out now,
// not after the car files have been replaced.
Problem databaseWritable(const Look& l) {
    const DatabaseFacts& db = l.db();
    if (db.writable) return {};
    return refusal(ProblemCode::cannotOpen,
                   failedToOpenText(db.path) + (db.open_error.empty() ? "" : "\nReason: " + db.open_error), db.path);
}

Problem databaseBackupRegular(const Look& l) {
    const DatabaseFacts& db = l.db();
    if (!db.backup.exists() || db.backup.kind == NameKind::regularFile) return {};
    return backupNotRegular(l.command, db.backup_path);
}

// ---- install ------------------------------------------------------------------------

// Before any file is looked at one by one.
const Rule kInstallStart[] = {
    namesAreFiles,       // no link, hard link or device among the names
    databaseThere,       // the database is there and opens
    databaseFits,        // the mod's ranges lie inside the database
    databaseWritable,    // not held by the running game, not read-only
    foldersTakeChanges,  // every folder install writes in takes changes
    recordUsable,        // a record that can't be read is named
    claimsHold,          // the record's claims match the disk
};

// One car file as install sees it.
struct InstallFile {
    const CarFileFacts& file;
    RecordedFile& entry;  // in the record being planned
    bool& make_backup;
};

// A mod file that cannot be copied ends the install with the copy-failure
// line in setup_log.txt, before anything is changed.
bool modFilesCopy(const GameFacts& facts, Refusal& out) {
    for (int i = 0; i < 2; ++i) {
        const CarFileFacts& file = facts.files[i];
        std::string reason;
        if (!facts.car_folder_exists)
            reason = "the car's folder does not exist: " + facts.car_folder;
        else if (!facts.mod_error[i].empty())
            reason = file.mod + ": " + facts.mod_error[i];
        if (reason.empty()) continue;
        out = Refusal{
            refusal(ProblemCode::cannotWrite,
                    "Installation failed, can't copy " + file.name + " from:\n" + file.mod + " to:\n" + file.game,
                    file.game),
            true, reason};
        return false;
    }
    return true;
}

// What install can't get past in a car file and its backup, in this order.
Problem installReadable(const CarFileFacts& file) {
    if (file.current.exists() && !file.current.readable)
        return refusal(ProblemCode::cannotRead,
                       "Installation failed, can't read file:\n" + file.game + "\n" + file.current.error, file.game);
    if (file.saved.exists() && file.saved.kind != NameKind::regularFile)
        return backupNotRegular(Command::install, file.backup);
    if (file.saved.exists() && !file.saved.readable)
        return refusal(ProblemCode::cannotRead,
                       "Installation failed, can't make backup file:\n" + file.backup + "\n" + file.saved.error,
                       file.backup);
    return {};
}

// The first install of a cycle. An existing backup is never overwritten:
// without a record it comes from an earlier tool and is taken as the
// original, but only while the game's file is what it holds: else it
// could bring back a file from before a game update.
Problem firstInstallFile(const InstallFile& f) {
    const CarFileFacts& file = f.file;
    f.entry = RecordedFile();
    if (file.saved.exists() && !(file.current.readable && file.current.digest == file.saved.digest))
        return refusal(ProblemCode::refused,
                       "Installation stopped, the backup file\n" + file.backup +
                           "\nis not explained by any install record and differs from the game file\n" + file.game +
                           "\nIf the backup holds the game's own file (kept by an earlier tool), put it back over the "
                           "game file first; if it is left over, delete or move it away. Then install again.\n"
                           "Nothing was changed.",
                       file.backup);
    if (file.saved.exists()) {
        f.entry.had_original = true;
        f.entry.original = file.saved.digest;
    } else if (file.current.exists()) {
        f.make_backup = true;
        f.entry.had_original = true;
        f.entry.original = file.current.digest;
    }
    f.entry.installed = file.mod_digest;
    return {};
}

// An install over a recorded one: what the game's file holds now decides.
// The record's original stays; a backup is made only of a file that is the
// original; and what the file holds while this install runs, if not the
// original, is kept as "previous", so the record names every state the file
// can be found in.
enum class InstallAction { refuseChanged, keepAsPrevious, backUpOriginal, replace };
struct InstallRow {
    FileState state;
    InstallAction action;
};
const InstallRow kInstallOverRows[] = {
    {FileState::installed, InstallAction::keepAsPrevious},
    {FileState::previous, InstallAction::keepAsPrevious},
    {FileState::mods, InstallAction::keepAsPrevious},
    {FileState::original, InstallAction::backUpOriginal},
    {FileState::missing, InstallAction::replace},
    {FileState::damaged, InstallAction::replace},  // refused by installReadable already
    // A game update or another tool replaced the file after the install:
    // overwriting it would lose it, and a restore would bring back the
    // older file.
    {FileState::changed, InstallAction::refuseChanged},
};

InstallAction installAction(FileState state) {
    for (const InstallRow& row : kInstallOverRows)
        if (row.state == state) return row.action;
    return InstallAction::refuseChanged;
}

Problem installOverFile(const InstallFile& f) {
    const CarFileFacts& file = f.file;
    const BackupState backup = classifyBackup(file.saved, f.entry);
    if (backup == BackupState::differs) return backupMismatch(Command::install, file.backup);
    const FileState state = classifyCarFile(file.current, f.entry, &file.mod_digest);
    const InstallAction action = installAction(state);
    if (action == InstallAction::refuseChanged)
        return refusal(ProblemCode::refused, changedFileMessage(Command::install, file.game), file.game);
    f.make_backup = action == InstallAction::backUpOriginal && backup == BackupState::absent && f.entry.had_original;
    f.entry.had_previous = action == InstallAction::keepAsPrevious && !holdsOriginal(file.current, f.entry);
    if (f.entry.had_previous) f.entry.previous = file.current.digest;
    f.entry.installed = file.mod_digest;
    return {};
}

bool planCarFiles(const Look& l, InstallPlan& plan) {
    RecordedFile* entries[2] = {&plan.record.geometry, &plan.record.textures};
    for (int i = 0; i < 2; ++i) {
        const InstallFile f{l.facts.files[i], *entries[i], plan.make_backup[i]};
        Problem problem = installReadable(f.file);
        if (problem.code == ProblemCode::none) problem = l.recorded ? installOverFile(f) : firstInstallFile(f);
        if (problem.code == ProblemCode::none) continue;
        plan.refusal.problem = std::move(problem);
        return false;
    }
    return true;
}

// The database and its backup, after the car files.
Problem databaseBackupReadable(const Look& l) {
    const DatabaseFacts& db = l.db();
    if (!db.backup.exists() || db.backup.readable) return {};
    return refusal(ProblemCode::cannotRead,
                   "Installation failed, can't make backup file:\n" + db.backup_path + "\n" + db.backup.error,
                   db.backup_path);
}

Problem databaseBackupRecorded(const Look& l) {
    const DatabaseFacts& db = l.db();
    const InstallRecord& record = l.facts.record;
    if (!l.recorded || !db.backup.exists()) return {};
    if (record.has_database_backup && db.backup.digest == record.database_backup) return {};
    return backupMismatch(l.command, db.backup_path);
}

// Here patch is every range of the cycle (InstallPlan::every_range).
Problem databaseFitsEveryRange(const Look& l) { return fits(l.db().size, l.patch, l.db().path); }
Problem backupFitsEveryRange(const Look& l) {
    return l.db().backup.exists() ? fits(l.db().backup_size, l.patch, l.db().backup_path) : Problem();
}
Problem databaseBytesRead(const Look& l) { return l.db().bytes_read ? Problem() : cannotRead(l.db().path); }

const Rule kInstallDatabase[] = {
    databaseBackupRegular,   // its backup, if any, is a regular file
    databaseBackupReadable,  // and can be read
    databaseBackupRecorded,  // the backup the record names, if any
    databaseFitsEveryRange,  // every range of the cycle lies inside the database
    backupFitsEveryRange,    // and inside its backup
    databaseBytesRead,       // the car's record was read
};

// The record's bytes at the first install of a cycle: the game's, as they are now.
void firstInstallBytes(const DatabaseFacts& db, InstallPlan& plan) {
    InstallRecord& record = plan.record;
    record.original_bytes = db.now;
    record.installed_bytes = db.now;
    record.has_previous_bytes = false;
    record.previous_mod.clear();
    plan.make_database_backup = !db.backup.exists();
    record.has_database_backup = true;
    record.database_backup = db.backup.digest;  // the copy's digest when made
}

// Over a recorded install: the original bytes come from the record.
bool installOverBytes(const GameFacts& facts, const CarSettingsBytes& installed, InstallPlan& plan) {
    const DatabaseFacts& db = facts.database;
    const InstallRecord& was = facts.record;
    InstallRecord& record = plan.record;
    const RecordPatch recordedRanges = recordPatchAt(was.record_offset, was.extra_ranges);
    const RecordState state = classifyDatabaseRecord(db.now, true, was, recordedRanges, &installed);
    if (state == RecordState::changed) {
        plan.refusal.problem =
            refusal(ProblemCode::refused, changedDatabaseMessage(Command::install, db.path), db.path);
        return false;
    }
    // Ranges no install of this cycle wrote still hold the game's bytes.
    for (size_t i = recordedRanges.count; i < plan.every_range.count; ++i) {
        copyRange(db.now, record.original_bytes, plan.every_range.ranges[i]);
        copyRange(db.now, record.installed_bytes, plan.every_range.ranges[i]);
    }
    record.has_previous_bytes = true;
    record.previous_bytes = db.now;
    record.previous_mod = was.mod_name;
    // A missing database backup is not made again from a database that
    // holds the mod's bytes: the record has the original bytes.
    record.has_database_backup = db.backup.exists();
    if (record.has_database_backup) record.database_backup = db.backup.digest;
    // A first install cut short before its database backup: the database
    // still holds the original, so the backup is made now.
    if (!db.backup.exists() && !was.complete && !was.has_previous_bytes && state == RecordState::original) {
        plan.make_database_backup = true;
        record.has_database_backup = true;
    }
    return true;
}

void nameTheInstall(const GameFacts& facts, const ModInfo& mod, const CarSettings& settings, bool recorded,
                    const std::string& now, InstallPlan& plan) {
    InstallRecord& record = plan.record;
    if (recorded && (facts.record.mod_name != mod.target_car_name || facts.record.author != mod.author))
        plan.replaces = printableText(facts.record.mod_name) + " by " + printableText(facts.record.author);
    record.complete = false;
    record.mod_name = mod.target_car_name;
    record.author = mod.author;
    record.car_folder = mod.car_folder;
    record.record_offset = settings.record_offset;
    record.extra_ranges = plan.every_range.count > 1;
    record.time = now;
}

// ---- restore ------------------------------------------------------------------------

Problem recordOrSettings(const Look& l) {
    if (l.recorded || l.has_settings) return {};
    return refusal(ProblemCode::notFound,
                   "Uninstallation stopped, no install record for car " + l.facts.car_folder + ".");
}

// Neither a record nor the database's backup: this game never had a mod
// installed by carkit, so there is nothing to put back.
Problem somethingToRestore(const Look& l) {
    const DatabaseFacts& db = l.db();
    if (l.recorded || db.backup.exists()) return {};
    return refusal(ProblemCode::notFound, "Nothing to restore: no mod is installed in " + l.facts.game_folder +
                                              "\n(no install record, no backup " + db.backup_path + ").");
}

Problem databaseBackupFits(const Look& l) {
    return l.recorded ? Problem() : fits(l.db().backup_size, l.patch, l.db().backup_path);
}

const Rule kRestoreStart[] = {
    recordUsable,           // a record that can't be read is named
    recordOrSettings,       // without a record, the package says what goes back
    namesAreFiles,          // no link, hard link or device among the names
    claimsHold,             // the record's claims match the disk
    databaseThere,          // the database is there and opens
    databaseBackupRegular,  // its backup, if any, is a regular file
    somethingToRestore,     // a record or a database backup
    databaseFits,           // the record's ranges lie inside the database
    databaseBackupFits,     // and, without a record, inside its backup
    databaseWritable,       // not held by the running game, not read-only
    foldersTakeChanges,     // every folder it writes in takes changes
};

// Without a record: a game folder set up by an earlier tool, restored as the
// package describes it, from backups that are regular files.
Problem backupsThere(const Look& l) {
    for (const CarFileFacts& file : l.facts.files) {
        if (file.saved.exists() && file.saved.kind != NameKind::regularFile)
            return backupNotRegular(l.command, file.backup);
        if (!file.saved.exists() || !file.saved.readable) return backupNotFound(file.backup);
    }
    return {};
}

Problem backupFromThisGame(const Look& l) {
    const DatabaseFacts& db = l.db();
    if (db.backup_same_outside) return {};
    return refusal(ProblemCode::refused,
                   "Uninstallation stopped, the backup file\n" + db.backup_path +
                       "\nis from before a game update: the database differs from it outside the car's "
                       "record.\nRestoring from it would write old bytes into the updated database.\n"
                       "Nothing was changed.",
                   db.backup_path);
}

Problem backupBytesRead(const Look& l) { return l.db().backup_bytes_read ? Problem() : cannotRead(l.db().backup_path); }

const Rule kRestoreWithoutRecord[] = {backupsThere, backupFromThisGame, backupBytesRead};

// What restore does with one car file and its backup, by what they hold;
// the first row that matches decides.
struct RestoreRow {
    bool (*matches)(const CarFileFacts& file, const RecordedFile& entry, BackupState backup);
    RestoreStep step;
    Problem (*refusal)(const CarFileFacts& file);  // instead of a step
};

Problem gameFileUnreadable(const CarFileFacts& f) {
    return refusal(ProblemCode::cannotRead,
                   "Uninstallation failed, can't read file:\n" + f.game + "\n" + f.current.error, f.game);
}
Problem backupIsNotRegular(const CarFileFacts& f) { return backupNotRegular(Command::restore, f.backup); }
Problem backupUnreadable(const CarFileFacts& f) {
    return refusal(ProblemCode::cannotRead,
                   "Uninstallation failed, can't read file:\n" + f.backup + "\n" + f.saved.error, f.backup);
}
Problem gameFileChanged(const CarFileFacts& f) {
    return refusal(ProblemCode::refused, changedFileMessage(Command::restore, f.game), f.game);
}
Problem backupMissing(const CarFileFacts& f) { return backupNotFound(f.backup); }
Problem backupDiffers(const CarFileFacts& f) {
    return refusal(ProblemCode::refused,
                   "Backup file: \n" + f.backup +
                       "\ndoes not match the install record (damaged or replaced?).\nNothing was changed.",
                   f.backup);
}

const RestoreRow kRestoreFileRows[] = {
    {[](const CarFileFacts& f, const RecordedFile&, BackupState) { return f.current.exists() && !f.current.readable; },
     RestoreStep::none, gameFileUnreadable},
    {[](const CarFileFacts&, const RecordedFile&, BackupState b) { return b == BackupState::notRegular; },
     RestoreStep::none, backupIsNotRegular},
    {[](const CarFileFacts&, const RecordedFile&, BackupState b) { return b == BackupState::unreadable; },
     RestoreStep::none, backupUnreadable},
    // Already back, from an earlier run cut short (or a mod that kept the
    // game's file); a backup with the same bytes goes.
    {[](const CarFileFacts& f, const RecordedFile& e, BackupState b) {
         return holdsOriginal(f.current, e) && b == BackupState::matches;
     },
     RestoreStep::dropBackup, nullptr},
    {[](const CarFileFacts& f, const RecordedFile& e, BackupState) { return holdsOriginal(f.current, e); },
     RestoreStep::none, nullptr},
    {[](const CarFileFacts& f, const RecordedFile& e, BackupState) {
         return classifyCarFile(f.current, e, nullptr) == FileState::changed;
     },
     RestoreStep::none, gameFileChanged},
    // The game had no such file: the install added it.
    {[](const CarFileFacts&, const RecordedFile& e, BackupState) { return !e.had_original; },
     RestoreStep::removeInstalled, nullptr},
    {[](const CarFileFacts&, const RecordedFile&, BackupState b) { return b == BackupState::absent; },
     RestoreStep::none, backupMissing},
    {[](const CarFileFacts&, const RecordedFile&, BackupState b) { return b == BackupState::differs; },
     RestoreStep::none, backupDiffers},
    {[](const CarFileFacts&, const RecordedFile&, BackupState) { return true; }, RestoreStep::moveBack, nullptr},
};

bool planRestoreFiles(const GameFacts& facts, RestorePlan& plan) {
    const RecordedFile* entries[2] = {&facts.record.geometry, &facts.record.textures};
    for (int i = 0; i < 2; ++i) {
        const CarFileFacts& file = facts.files[i];
        const BackupState backup = classifyBackup(file.saved, *entries[i]);
        for (const RestoreRow& row : kRestoreFileRows) {
            if (!row.matches(file, *entries[i], backup)) continue;
            if (row.refusal) {
                plan.refusal.problem = row.refusal(file);
                return false;
            }
            plan.steps[i] = row.step;
            break;
        }
    }
    return true;
}

bool planRestoreDatabase(const GameFacts& facts, RestorePlan& plan) {
    const DatabaseFacts& db = facts.database;
    const RecordState state = classifyDatabaseRecord(db.now, db.bytes_read, facts.record, plan.patch, nullptr);
    if (state == RecordState::unreadable) {
        plan.refusal.problem = cannotRead(db.path);
        return false;
    }
    if (state == RecordState::changed) {
        plan.refusal.problem =
            refusal(ProblemCode::refused, changedDatabaseMessage(Command::restore, db.path), db.path);
        return false;
    }
    // The original bytes come from the record; the backup is the fallback
    // only without one.
    plan.bytes = facts.record.original_bytes;
    return true;
}

}  // namespace

std::string noGameFolderMessage(Command command) {
    return std::string(commandWord(command)) + " failed, can't locate VKR:Umbral folder.";
}

const char* fileStateText(FileState state) {
    switch (state) {
        case FileState::installed:
            return "installed";
        case FileState::previous:
            return "previous";
        case FileState::original:
            return "original";
        case FileState::mods:
            return "mod's";
        case FileState::changed:
            return "changed";
        case FileState::missing:
            return "missing";
        case FileState::damaged:
            return "damaged";
    }
    return "?";
}

FileState classifyCarFile(const ObservedFile& file, const RecordedFile& entry, const FileDigest* mod) {
    if (!file.exists()) return entry.had_original ? FileState::missing : FileState::original;
    if (!file.readable) return FileState::damaged;
    if (file.digest == entry.installed) return FileState::installed;
    if (entry.had_previous && file.digest == entry.previous) return FileState::previous;
    if (entry.had_original && file.digest == entry.original) return FileState::original;
    if (mod && file.digest == *mod) return FileState::mods;
    return FileState::changed;
}

BackupState classifyBackup(const ObservedFile& backup, const RecordedFile& entry) {
    if (!backup.exists()) return BackupState::absent;
    if (backup.kind != NameKind::regularFile) return BackupState::notRegular;
    if (!backup.readable) return BackupState::unreadable;
    return entry.had_original && backup.digest == entry.original ? BackupState::matches : BackupState::differs;
}

RecordState classifyDatabaseRecord(const CarSettingsBytes& now, bool read, const InstallRecord& record,
                                   const RecordPatch& ranges, const CarSettingsBytes* mods) {
    if (!read) return RecordState::unreadable;
    bool allInstalled = true, allOriginal = true, allPrevious = record.has_previous_bytes;
    for (size_t i = 0; i < ranges.count; ++i) {
        const RecordRange& r = ranges.ranges[i];
        const bool installed = sameRange(now, record.installed_bytes, r);
        const bool original = sameRange(now, record.original_bytes, r);
        const bool previous = record.has_previous_bytes && sameRange(now, record.previous_bytes, r);
        const bool mod = mods && sameRange(now, *mods, r);
        if (!installed && !original && !previous && !mod) return RecordState::changed;
        allInstalled = allInstalled && installed;
        allOriginal = allOriginal && original;
        allPrevious = allPrevious && previous;
    }
    if (allInstalled) return RecordState::installed;
    if (allOriginal) return RecordState::original;
    if (allPrevious) return RecordState::previous;
    return RecordState::partly;
}

RecordPatch installRanges(const CarSettings& settings, RecordRead read, const InstallRecord& record) {
    const bool extraRanges = (read == RecordRead::found && record.extra_ranges) || recordPatchFor(settings).count > 1;
    return recordPatchAt(settings.record_offset, extraRanges);
}

InstallPlan planInstall(const GameFacts& facts, const ModInfo& mod, const CarSettings& settings,
                        const std::string& now) {
    InstallPlan plan;
    plan.patch = recordPatchFor(settings);
    plan.every_range = installRanges(settings, facts.record_read, facts.record);
    const bool recorded = facts.record_read == RecordRead::found;
    if (recorded) plan.record = facts.record;

    const Look start{facts, Command::install, plan.patch, recorded, true};
    if (!passes(kInstallStart, start, plan.refusal) || !modFilesCopy(facts, plan.refusal) || !planCarFiles(start, plan))
        return plan;
    // The database: the record's original bytes come from the record, or, at
    // the first install of a cycle, from the game as it is now.
    const Look database{facts, Command::install, plan.every_range, recorded, true};
    if (!passes(kInstallDatabase, database, plan.refusal)) return plan;
    const CarSettingsBytes installed = carSettingsToBytes(settings);
    if (!recorded)
        firstInstallBytes(facts.database, plan);
    else if (!installOverBytes(facts, installed, plan))
        return plan;
    for (size_t i = 0; i < plan.patch.count; ++i)
        copyRange(installed, plan.record.installed_bytes, plan.patch.ranges[i]);
    nameTheInstall(facts, mod, settings, recorded, now, plan);
    plan.ok = true;
    return plan;
}

RestorePlan planRestore(const GameFacts& facts, const CarSettings* settings) {
    RestorePlan plan;
    plan.recorded = facts.record_read == RecordRead::found;
    const InstallRecord& record = facts.record;
    if (plan.recorded)
        plan.patch = recordPatchAt(record.record_offset, record.extra_ranges);
    else if (settings)
        plan.patch = recordPatchFor(*settings);
    const Look look{facts, Command::restore, plan.patch, plan.recorded, settings != nullptr};
    if (!passes(kRestoreStart, look, plan.refusal)) return plan;
    if (!plan.recorded) {
        if (!passes(kRestoreWithoutRecord, look, plan.refusal)) return plan;
        plan.steps[0] = plan.steps[1] = RestoreStep::moveBack;
        plan.bytes = facts.database.backup_bytes;
        plan.ok = true;
        return plan;
    }
    if (!planRestoreFiles(facts, plan) || !planRestoreDatabase(facts, plan)) return plan;
    plan.ok = true;
    return plan;
}
