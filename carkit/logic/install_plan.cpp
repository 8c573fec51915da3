#include "install_plan.h"

#include <algorithm>

#include "command_outcome.h"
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

Refusal refuse(const std::string& message) { return Refusal{message, false, ""}; }

// Names that are not what they must be, and folders that can't be written,
// are found before anything changes.
bool namesChecked(const GameFacts& facts, Command command, Refusal& refusal) {
    if (!facts.identity_problem.empty()) {
        refusal = refuse(std::string(commandWord(command)) + " stopped, " + facts.identity_problem +
                         "\r\nNothing was changed.");
        return false;
    }
    if (!facts.folder_problem.empty()) {
        refusal = refuse(std::string(commandWord(command)) + " failed, " + facts.folder_problem +
                         "\r\nNothing was changed.");
        return false;
    }
    return true;
}

std::string openProblem(const DatabaseFacts& db) {
    return "Failed to open file: " + db.path + (db.open_error.empty() ? "" : "\r\nReason: " + db.open_error);
}

// A record's claim the disk contradicts: the record is refused, naming the line.
std::string contradiction(Command command, const GameFacts& facts, const std::string& line, const std::string& fact) {
    return std::string(commandWord(command)) + " stopped, the install record for car " + facts.record.car_folder +
           " says\r\n" + line + "\r\nbut " + fact +
           "\r\nThe record does not match the disk (edited or damaged?). Nothing was changed.";
}

bool claimsHold(const GameFacts& facts, Command command, Refusal& refusal) {
    if (facts.record_read != RecordRead::found) return true;
    for (int i = 0; i < 2; ++i) {
        const CarFileFacts& file = facts.files[i];
        const RecordedFile& entry = i == 0 ? facts.record.geometry : facts.record.textures;
        if (!entry.had_original && file.saved.exists()) {
            refusal = refuse(contradiction(command, facts, (i == 0 ? "geometry" : "textures") + std::string(".original=none"),
                                           "the backup file\r\n" + file.backup + "\r\nexists."));
            return false;
        }
    }
    return true;
}

// The record must lie inside the database file.
bool fits(int64_t size, const RecordPatch& patch, const std::string& path, Refusal& refusal) {
    if (size < 0) {
        refusal = refuse("Failed to read file: " + path);
        return false;
    }
    if (static_cast<uint64_t>(size) < patch.end()) {
        refusal = refuse("File too small for the car record:\r\n" + path);
        return false;
    }
    return true;
}

std::string changedFileMessage(Command command, const std::string& path) {
    const bool install = command == Command::install;
    return std::string(commandWord(command)) + " stopped, the game file\r\n" + path +
           "\r\nhas changed since the mod was installed (a game update or another tool?).\r\n" +
           (install ? "Installing would replace it, and Restore original would then bring back the file from "
                      "before the install.\r\nNothing was changed. To install anyway, move the changed file away "
                      "and install again."
                    : "Restoring would replace it with the file from before the install.\r\n"
                      "Nothing was changed. To restore anyway, move the changed file away and restore again.");
}

std::string changedDatabaseMessage(Command command, const std::string& path) {
    const bool install = command == Command::install;
    return std::string(commandWord(command)) + " stopped, the game database\r\n" + path +
           "\r\nhas changed since the mod was installed (a game update or another tool?):\r\n"
           "the car's record holds neither the original nor the installed bytes.\r\n" +
           (install ? "Installing would overwrite them, and Restore original would then write the bytes from "
                      "before the install.\r\nNothing was changed."
                    : "Restoring would replace them with the bytes from before the install.\r\nNothing was changed.");
}

std::string backupMismatch(Command command, const std::string& path) {
    return std::string(commandWord(command)) + " stopped, the backup file\r\n" + path +
           "\r\ndoes not match the install record (damaged or replaced?).\r\nNothing was changed.";
}

std::string backupNotRegular(Command command, const std::string& path) {
    return std::string(commandWord(command)) + " stopped, the backup file\r\n" + path + "\r\n" + kNotRegular +
           "\r\nNothing was changed.";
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

// ---- install ------------------------------------------------------------------------

InstallPlan planInstall(const GameFacts& facts, const ModInfo& mod, const CarSettings& settings,
                        const std::string& now) {
    InstallPlan plan;
    const RecordPatch patch = recordPatchFor(settings);
    const DatabaseFacts& db = facts.database;
    const Command command = Command::install;

    if (!facts.game_found) {
        plan.refusal = refuse(noGameFolderMessage(command));
        return plan;
    }
    if (!facts.identity_problem.empty() && !namesChecked(facts, command, plan.refusal)) return plan;
    if (!db.exists) {
        plan.refusal = refuse("Failed to open file: " + db.path);
        return plan;
    }
    if (!fits(db.size, patch, db.path, plan.refusal)) return plan;
    // Locked by the running game or another tool, or read-only: found out
    // now, not after the car files have been replaced.
    if (!db.writable) {
        plan.refusal = refuse(openProblem(db));
        return plan;
    }
    if (!namesChecked(facts, command, plan.refusal)) return plan;
    if (facts.record_read == RecordRead::broken) {
        plan.refusal = refuse("Installation stopped, the install record can't be used:\r\n" + facts.record_error +
                              "\r\nNothing was changed.");
        return plan;
    }
    const bool recorded = facts.record_read == RecordRead::found;
    if (!claimsHold(facts, command, plan.refusal)) return plan;
    InstallRecord& record = plan.record;
    if (recorded) record = facts.record;

    // The mod's files: one that cannot be copied ends the install with the
    // copy-failure line in setup_log.txt, before anything is changed.
    for (int i = 0; i < 2; ++i) {
        const CarFileFacts& file = facts.files[i];
        std::string reason;
        if (!facts.car_folder_exists)
            reason = "the car's folder does not exist: " + facts.car_folder;
        else if (!facts.mod_error[i].empty())
            reason = file.mod + ": " + facts.mod_error[i];
        if (!reason.empty()) {
            plan.refusal = Refusal{
                "Installation failed, can't copy " + file.name + " from:\r\n" + file.mod + " to:\r\n" + file.game, true,
                reason};
            return plan;
        }
    }

    for (int i = 0; i < 2; ++i) {
        const CarFileFacts& file = facts.files[i];
        RecordedFile& entry = i == 0 ? record.geometry : record.textures;
        if (file.current.exists() && !file.current.readable) {
            plan.refusal =
                refuse("Installation failed, can't read file:\r\n" + file.game + "\r\n" + file.current.error);
            return plan;
        }
        if (file.saved.exists() && file.saved.kind != NameKind::regularFile) {
            plan.refusal = refuse(backupNotRegular(command, file.backup));
            return plan;
        }
        if (file.saved.exists() && !file.saved.readable) {
            plan.refusal =
                refuse("Installation failed, can't make backup file:\r\n" + file.backup + "\r\n" + file.saved.error);
            return plan;
        }
        if (!recorded) {
            // The first install of a cycle. An existing backup is never
            // overwritten: without a record it comes from an earlier tool
            // and is taken as the original.
            entry = RecordedFile();
            if (file.saved.exists() && !(file.current.readable && file.current.digest == file.saved.digest)) {
                // No record explains this backup, and the game's file is not
                // what it holds: taking it as the original could bring back
                // a file from before a game update.
                plan.refusal = refuse(
                    "Installation stopped, the backup file\r\n" + file.backup +
                    "\r\nis not explained by any install record and differs from the game file\r\n" + file.game +
                    "\r\nIf the backup holds the game's own file (kept by an earlier tool), put it back over the "
                    "game file first; if it is left over, delete or move it away. Then install again.\r\n"
                    "Nothing was changed.");
                return plan;
            }
            if (file.saved.exists()) {
                entry.had_original = true;
                entry.original = file.saved.digest;
            } else if (file.current.exists()) {
                plan.make_backup[i] = true;
                entry.had_original = true;
                entry.original = file.current.digest;
            }
            entry.installed = file.mod_digest;
            continue;
        }
        const BackupState backup = classifyBackup(file.saved, entry);
        if (backup == BackupState::differs) {
            plan.refusal = refuse(backupMismatch(command, file.backup));
            return plan;
        }
        const FileState state = classifyCarFile(file.current, entry, &file.mod_digest);
        if (state == FileState::changed) {
            // A game update or another tool replaced the file after the
            // install: overwriting it would lose it, and a restore would
            // bring back the older file.
            plan.refusal = refuse(changedFileMessage(command, file.game));
            return plan;
        }
        // The original stays what the record says; a backup is made only
        // of a file that is the original.
        if (backup == BackupState::absent && state == FileState::original && entry.had_original)
            plan.make_backup[i] = true;
        // What the file holds while this install runs, if not the original:
        // the record then names every state the file can be found in.
        entry.had_previous = state == FileState::installed || state == FileState::previous || state == FileState::mods;
        if (entry.had_previous && holdsOriginal(file.current, entry)) entry.had_previous = false;
        if (entry.had_previous) entry.previous = file.current.digest;
        entry.installed = file.mod_digest;
    }

    // ---- the database: the record's original bytes come from the record, or,
    // at the first install of a cycle, from the game as it is now.
    if (db.backup.exists() && db.backup.kind != NameKind::regularFile) {
        plan.refusal = refuse(backupNotRegular(command, db.backup_path));
        return plan;
    }
    if (db.backup.exists() && !db.backup.readable) {
        plan.refusal =
            refuse("Installation failed, can't make backup file:\r\n" + db.backup_path + "\r\n" + db.backup.error);
        return plan;
    }
    if (recorded && db.backup.exists() &&
        (!facts.record.has_database_backup || db.backup.digest != facts.record.database_backup)) {
        plan.refusal = refuse(backupMismatch(command, db.backup_path));
        return plan;
    }
    // Every range any install wrote for this car, so the record keeps their
    // original bytes even when today's mod leaves some of them alone.
    const bool extraRanges = (recorded && facts.record.extra_ranges) || patch.count > 1;
    plan.every_range = recordPatchAt(settings.record_offset, extraRanges);
    if (!fits(db.size, plan.every_range, db.path, plan.refusal)) return plan;
    if (db.backup.exists() && !fits(db.backup_size, plan.every_range, db.backup_path, plan.refusal)) return plan;
    if (!db.bytes_read) {
        plan.refusal = refuse("Failed to read file: " + db.path);
        return plan;
    }
    const CarSettingsBytes installed = carSettingsToBytes(settings);
    if (recorded) {
        const RecordPatch recordedRanges = recordPatchAt(facts.record.record_offset, facts.record.extra_ranges);
        const RecordState state = classifyDatabaseRecord(db.now, true, facts.record, recordedRanges, &installed);
        if (state == RecordState::changed) {
            plan.refusal = refuse(changedDatabaseMessage(command, db.path));
            return plan;
        }
        // Ranges no install of this cycle wrote still hold the game's bytes.
        for (size_t i = recordedRanges.count; i < plan.every_range.count; ++i) {
            copyRange(db.now, record.original_bytes, plan.every_range.ranges[i]);
            copyRange(db.now, record.installed_bytes, plan.every_range.ranges[i]);
        }
        record.has_previous_bytes = true;
        record.previous_bytes = db.now;
        record.previous_mod = facts.record.mod_name;
        // A missing database backup is not made again from a database that
        // holds the mod's bytes: the record has the original bytes.
        record.has_database_backup = db.backup.exists();
        if (record.has_database_backup) record.database_backup = db.backup.digest;
        // A first install cut short before its database backup: the
        // database still holds the original, so the backup is made now.
        if (!db.backup.exists() && !facts.record.complete && !facts.record.has_previous_bytes &&
            state == RecordState::original) {
            plan.make_database_backup = true;
            record.has_database_backup = true;
        }
    } else {
        record.original_bytes = db.now;
        record.installed_bytes = db.now;
        record.has_previous_bytes = false;
        record.previous_mod.clear();
        plan.make_database_backup = !db.backup.exists();
        record.has_database_backup = true;
        record.database_backup = db.backup.digest;  // the copy's digest when made
    }
    for (size_t i = 0; i < patch.count; ++i) copyRange(installed, record.installed_bytes, patch.ranges[i]);

    if (recorded && (facts.record.mod_name != mod.target_car_name || facts.record.author != mod.author))
        plan.replaces = printableText(facts.record.mod_name) + " by " + printableText(facts.record.author);
    record.complete = false;
    record.mod_name = mod.target_car_name;
    record.author = mod.author;
    record.car_folder = mod.car_folder;
    record.record_offset = settings.record_offset;
    record.extra_ranges = extraRanges;
    record.time = now;
    plan.ok = true;
    return plan;
}

// ---- restore ------------------------------------------------------------------------

RestorePlan planRestore(const GameFacts& facts, const CarSettings* settings) {
    RestorePlan plan;
    const DatabaseFacts& db = facts.database;
    const Command command = Command::restore;
    if (!facts.game_found) {
        plan.refusal = refuse(noGameFolderMessage(command));
        return plan;
    }
    if (facts.record_read == RecordRead::broken) {
        plan.refusal = refuse("Uninstallation stopped, the install record can't be used:\r\n" + facts.record_error +
                              "\r\nNothing was changed.");
        return plan;
    }
    plan.recorded = facts.record_read == RecordRead::found;
    if (!plan.recorded && !settings) {
        plan.refusal = refuse("Uninstallation stopped, no install record for car " + facts.car_folder + ".");
        return plan;
    }
    if (!facts.identity_problem.empty() && !namesChecked(facts, command, plan.refusal)) return plan;
    if (!claimsHold(facts, command, plan.refusal)) return plan;
    const InstallRecord& record = facts.record;
    plan.patch = plan.recorded ? recordPatchAt(record.record_offset, record.extra_ranges) : recordPatchFor(*settings);

    if (!db.exists) {
        plan.refusal = refuse("Failed to open file: " + db.path);
        return plan;
    }
    if (db.backup.exists() && db.backup.kind != NameKind::regularFile) {
        plan.refusal = refuse(backupNotRegular(command, db.backup_path));
        return plan;
    }
    if (!plan.recorded && !db.backup.exists()) {
        // Neither a record nor the database's backup: this game never had
        // a mod installed by carkit, so there is nothing to put back.
        plan.refusal = refuse("Nothing to restore: no mod is installed in " + facts.game_folder +
                              "\r\n(no install record, no backup " + db.backup_path + ").");
        return plan;
    }
    if (!fits(db.size, plan.patch, db.path, plan.refusal)) return plan;
    if (!plan.recorded && !fits(db.backup_size, plan.patch, db.backup_path, plan.refusal)) return plan;
    if (!db.writable) {
        plan.refusal = refuse(openProblem(db));
        return plan;
    }
    if (!namesChecked(facts, command, plan.refusal)) return plan;

    if (!plan.recorded) {
        // No record: a game folder set up by an earlier tool, restored as
        // the package describes it, from backups that are regular files.
        for (const CarFileFacts& file : facts.files) {
            if (file.saved.exists() && file.saved.kind != NameKind::regularFile) {
                plan.refusal = refuse(backupNotRegular(command, file.backup));
                return plan;
            }
            if (!file.saved.exists() || !file.saved.readable) {
                plan.refusal = refuse("Backup file: \r\n" + file.backup + "\r\nfile not found.");
                return plan;
            }
        }
        if (!db.backup_same_outside) {
            plan.refusal = refuse("Uninstallation stopped, the backup file\r\n" + db.backup_path +
                                  "\r\nis from before a game update: the database differs from it outside the car's "
                                  "record.\r\nRestoring from it would write old bytes into the updated database.\r\n"
                                  "Nothing was changed.");
            return plan;
        }
        if (!db.backup_bytes_read) {
            plan.refusal = refuse("Failed to read file: " + db.backup_path);
            return plan;
        }
        plan.steps[0] = plan.steps[1] = RestoreStep::moveBack;
        plan.bytes = db.backup_bytes;
        plan.ok = true;
        return plan;
    }

    for (int i = 0; i < 2; ++i) {
        const CarFileFacts& file = facts.files[i];
        const RecordedFile& entry = i == 0 ? record.geometry : record.textures;
        if (file.current.exists() && !file.current.readable) {
            plan.refusal =
                refuse("Uninstallation failed, can't read file:\r\n" + file.game + "\r\n" + file.current.error);
            return plan;
        }
        const BackupState backup = classifyBackup(file.saved, entry);
        if (backup == BackupState::notRegular) {
            plan.refusal = refuse(backupNotRegular(command, file.backup));
            return plan;
        }
        if (backup == BackupState::unreadable) {
            plan.refusal =
                refuse("Uninstallation failed, can't read file:\r\n" + file.backup + "\r\n" + file.saved.error);
            return plan;
        }
        if (holdsOriginal(file.current, entry)) {
            // Already back, from an earlier run cut short (or a mod that
            // kept the game's file); a backup with the same bytes goes.
            if (backup == BackupState::matches) plan.steps[i] = RestoreStep::dropBackup;
            continue;
        }
        const FileState state = classifyCarFile(file.current, entry, nullptr);
        if (state == FileState::changed) {
            plan.refusal = refuse(changedFileMessage(command, file.game));
            return plan;
        }
        if (!entry.had_original) {
            // The game had no such file: the install added it.
            plan.steps[i] = RestoreStep::removeInstalled;
            continue;
        }
        if (backup == BackupState::absent) {
            plan.refusal = refuse("Backup file: \r\n" + file.backup + "\r\nfile not found.");
            return plan;
        }
        if (backup == BackupState::differs) {
            plan.refusal =
                refuse("Backup file: \r\n" + file.backup +
                       "\r\ndoes not match the install record (damaged or replaced?).\r\nNothing was changed.");
            return plan;
        }
        plan.steps[i] = RestoreStep::moveBack;
    }

    const RecordState state = classifyDatabaseRecord(db.now, db.bytes_read, record, plan.patch, nullptr);
    if (state == RecordState::unreadable) {
        plan.refusal = refuse("Failed to read file: " + db.path);
        return plan;
    }
    if (state == RecordState::changed) {
        plan.refusal = refuse(changedDatabaseMessage(command, db.path));
        return plan;
    }
    // The original bytes come from the record; the backup is the fallback
    // only without one.
    plan.bytes = record.original_bytes;
    plan.ok = true;
    return plan;
}
