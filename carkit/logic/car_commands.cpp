// Every message goes into the returned outcome; nothing here shows or asks.
#include "car_commands.h"

#include <string>

#include "file_ops.h"
#include "game_lock.h"
#include "install_facts.h"
#include "install_plan.h"
#include "install_record.h"
#include "log.h"
#include "package_gate.h"
#include "plan_text.h"
#include "platform.h"
#include "text.h"
#include "time_text.h"

const char* const kDryRunDone = "Dry run: nothing was changed.";

namespace {

// The start every command that changes a game folder shares, and the one
// place that asks whether the folder is the game's: one carkit at a time
// works on it, from the first look at the game's files to the end. False:
// outcome holds the failure. A dry run takes no lock: taking it would create
// the lock's file. The game folder is held open from here to the end: every
// file below is reached from that handle, never through a link.
bool beginCommand(Command command, const GameFolder& gameFolder, unsigned lockWait, bool dryRun, FolderRoot& root,
                  GameLock& lock, CommandOutcome& outcome) {
    if (!holdFolderRoot(gameFolder, root) || !isGameFolder(gameFolder)) {
        outcome.fail(noGameFolderMessage(command));
        return false;
    }
    if (dryRun) return true;
    std::string note;
    const Status locked = lockGameFolder(gameFolder, command, lock, note, lockWait);
    if (!note.empty()) outcome.add(Severity::warning, note);
    if (!locked) outcome.fail(locked.problem.text);
    return locked.ok();
}

// beginCommand for a command on one car, then that car's install record,
// read under the lock: no other run changes it between this look and the
// plan. The lock is held as long as the start is.
struct CarCommandStart {
    CommandOutcome outcome;
    FolderRoot root;  // outlives the lock, which is reached through it
    GameLock lock;
    Result<InstallRecord> record;
    RecordRead read() const { return recordReadOf(record); }
};

bool beginCarCommand(Command command, const GameFolder& gameFolder, const std::string& carFolder, unsigned lockWait,
                     bool dryRun, CarCommandStart& start) {
    if (!beginCommand(command, gameFolder, lockWait, dryRun, start.root, start.lock, start.outcome)) return false;
    start.record = readInstallRecord(gameFolder, carFolder);
    return true;
}

// A failed copy of a car file: the line goes to setup_log.txt (a Windows
// text file: CR LF), and the message the user sees adds the system's reason.
CommandOutcome& failCopy(CommandOutcome& outcome, const std::string& message, const std::string& reason) {
    outcome.fail(withoutCarriageReturns(message + "\nReason: " + reason));
    const Status logged = appendLogLine(setupLogFileName, withCarriageReturns(message));
    if (logged)
        outcome.add(Severity::warning, "the failure is also logged in " + programFolder() + setupLogFileName);
    else
        outcome.add(Severity::warning, "the log line was not written: can't write to " + programFolder() +
                                           setupLogFileName + ": " + logged.problem.text);
    return outcome;
}

CommandOutcome& failBackup(CommandOutcome& outcome, const std::string& backup, const std::string& error) {
    return outcome.fail("Installation failed, can't make backup file:\n" + backup + "\n" + error);
}

CommandOutcome& failRecord(CommandOutcome& outcome, const Status& written) {
    return outcome.fail("Installation failed, can't write the install record:\n" + written.problem.text);
}

// Temporary files a killed run left in the folders carkit works in are
// carkit's own (its naming, regular, one name): removed before the run
// changes anything, and said.
void removeLeftovers(const GameFacts& facts, CommandOutcome& outcome) {
    for (const std::string& path : facts.leftovers) {
        const Result<FileIdentity> identity = identityOfPath(path);
        if (!identity || identity.value.kind != FileKind::regularFile || identity.value.links != 1) continue;
        discardTemporaryFile(path);
        outcome.add(Severity::note, "Removed a temporary file left by an interrupted run: " + path);
    }
}

// Removes path only while it is still the file the plan saw.
bool deleteCheckedFile(const std::string& path, const FileIdentity& planned) {
    const Result<FileIdentity> now = identityOfPath(path);
    if (!now || now.value.kind != FileKind::regularFile || !sameFile(now.value, planned)) return false;
    return deleteFileIfExists(path);
}

// ---- install --------------------------------------------------------------------

// A first install that fails before any game file changed takes back what
// it made: the backups it copied (the originals are still in the game
// files) and its record, so a failed install leaves the folder as it was.
struct FirstInstallUndo {
    const GameFolder& gameFolder;
    const GameFacts& facts;
    const InstallPlan& plan;
    bool made[3] = {false, false, false};  // geometry, textures, database backups
    bool active = true;

    ~FirstInstallUndo() {
        if (!active || facts.record_read != RecordRead::missing) return;
        bool allGone = true;
        for (int i = 0; i < 2; ++i)
            if (made[i]) allGone = deleteFileIfExists(facts.files[i].backup) && allGone;
        if (made[2]) allGone = deleteFileIfExists(facts.database.backup_path) && allGone;
        // A backup that stays keeps the record that explains it.
        if (!allGone) return;
        deleteFileIfExists(installRecordPath(gameFolder, plan.record.car_folder));
        removeEmptyFolder(installRecordFolder(gameFolder));
    }
};

// Backups, each complete or not there at all. A copy that differs from what
// the record says (the file changed meanwhile) is recorded as copied, and
// the record written again.
bool makeBackups(const GameFolder& gameFolder, const GameFacts& facts, InstallPlan& plan, FirstInstallUndo& undo,
                 CommandOutcome& outcome) {
    InstallRecord& next = plan.record;
    const DatabaseFacts& db = facts.database;
    bool recordStale = false;
    for (int i = 0; i < 2; ++i) {
        if (!plan.make_backup[i]) continue;
        const CarFileFacts& file = facts.files[i];
        const CopyChecks checks{&file.current.identity, &file.saved.identity};
        const Result<FileDigest> copied = copyFileDigest(file.game, file.backup, false, &checks);
        if (!copied) {
            failBackup(outcome, file.backup, copied.problem.text);
            return false;
        }
        undo.made[i] = true;
        FileDigest& original = (i == 0 ? next.geometry : next.textures).original;
        recordStale = recordStale || copied.value != original;
        original = copied.value;
    }
    if (plan.make_database_backup) {
        const CopyChecks checks{&db.identity, &db.backup.identity};
        const Result<FileDigest> copied = copyFileDigest(db.path, db.backup_path, false, &checks);
        if (!copied) {
            failBackup(outcome, db.backup_path, copied.problem.text);
            return false;
        }
        undo.made[2] = true;
        recordStale = recordStale || copied.value != next.database_backup;
        next.database_backup = copied.value;
    }
    if (!recordStale) return true;
    const Status written = writeInstallRecord(gameFolder, next);
    if (!written) failRecord(outcome, written);
    return written.ok();
}

// The game's file is replaced only while it is the one the plan saw (or,
// where there was none, only while there still is none). From the first
// replaced file on, the record stays to undo or finish the install.
bool copyCarFiles(const GameFolder& gameFolder, const GameFacts& facts, InstallPlan& plan, FirstInstallUndo& undo,
                  CommandOutcome& outcome) {
    for (int i = 0; i < 2; ++i) {
        const CarFileFacts& file = facts.files[i];
        const CopyChecks checks{nullptr, &file.current.identity};
        const Result<FileDigest> copied = copyFileDigest(file.mod, file.game, true, &checks);
        if (!copied) {
            failCopy(outcome,
                     "Installation failed, can't copy " + file.name + " from:\n" + file.mod + " to:\n" + file.game,
                     copied.problem.text);
            return false;
        }
        undo.active = false;
        RecordedFile& entry = i == 0 ? plan.record.geometry : plan.record.textures;
        if (copied.value == entry.installed) continue;
        // The package changed since it was read: the record must name what
        // is in the game now.
        entry.installed = copied.value;
        if (const Status written = writeInstallRecord(gameFolder, plan.record); !written) {
            failRecord(outcome, written);
            return false;
        }
    }
    return true;
}

CommandOutcome& applyInstall(const GameFolder& gameFolder, const GameFacts& facts, InstallPlan& plan,
                             const CarSettingsBytes& modBytes, CommandOutcome& outcome) {
    InstallRecord& next = plan.record;
    const DatabaseFacts& db = facts.database;

    // The intent first: the record names what this run is about to do
    // before the first backup is made, so whatever a failure or a kill
    // leaves is explained by it (restore undoes it, install finishes it).
    removeLeftovers(facts, outcome);
    if (plan.make_database_backup) {
        const Result<FileDigest> digest = fileDigest(db.path);
        if (!digest) return outcome.fail("Failed to read file: " + db.path + "\nReason: " + digest.problem.text);
        next.database_backup = digest.value;
    }
    if (const Status written = writeInstallRecord(gameFolder, next); !written) return failRecord(outcome, written);
    FirstInstallUndo undo{gameFolder, facts, plan};
    if (!makeBackups(gameFolder, facts, plan, undo, outcome) || !copyCarFiles(gameFolder, facts, plan, undo, outcome))
        return outcome;

    undo.active = false;
    if (const Status patched = writeRecordPatch(db.path, plan.patch, modBytes, &db.identity); !patched)
        return outcome.fail(patched.problem.text);

    next.complete = true;
    next.geometry.had_previous = next.textures.had_previous = false;
    next.has_previous_bytes = false;
    next.previous_mod.clear();
    if (const Status written = writeInstallRecord(gameFolder, next); !written) return failRecord(outcome, written);
    if (!plan.replaces.empty())
        outcome.add(Severity::note, "Replaced the mod " + plan.replaces +
                                        " installed before for this car; the backups of the game's own files "
                                        "were kept.");
    return outcome.succeed("Mod installed successfully.");
}

// ---- restore --------------------------------------------------------------------

// Moves the backup that was checked back over the game file that was
// checked: both are looked at again right before the rename, and a name
// that now holds another file is refused.
bool moveBackup(const CarFileFacts& file, std::string& error) {
    const Result<FileIdentity> backupSeen = identityOfPath(file.backup);
    const Result<FileIdentity> targetSeen = backupSeen ? identityOfPath(file.game) : Result<FileIdentity>();
    if (!backupSeen || !targetSeen) {
        error = (backupSeen ? targetSeen : backupSeen).problem.text;
        return false;
    }
    const FileIdentity& backup = backupSeen.value;
    const FileIdentity& target = targetSeen.value;
    if (target.kind == FileKind::folder) {
        error = "the target is a folder: " + file.game;
        return false;
    }
    if (backup.kind != FileKind::regularFile || backup.links != 1) {
        error = "not a regular file of its own";
        return false;
    }
    if (!sameFile(backup, file.saved.identity) || (target.kind != FileKind::none) != file.current.exists() ||
        (target.kind != FileKind::none && !sameFile(target, file.current.identity))) {
        error = "it was replaced while the restore ran; run restore again";
        return false;
    }
    const Status renamed = renameFile(file.backup, file.game, true);
    if (!renamed) error = renamed.problem.text;
    return renamed.ok();
}

// One restore step on one car file; false with outcome failed.
bool applyRestoreStep(RestoreStep step, const CarFileFacts& file, CommandOutcome& outcome) {
    std::string error;
    switch (step) {
        case RestoreStep::moveBack:
            if (moveBackup(file, error)) return true;
            outcome.fail("Backup file: \n" + file.backup + "\ncan't be moved back: " + error);
            return false;
        case RestoreStep::dropBackup:
            if (deleteCheckedFile(file.backup, file.saved.identity)) return true;
            outcome.fail("Uninstallation failed, can't remove the used backup file:\n" + file.backup);
            return false;
        case RestoreStep::removeInstalled:
            if (deleteCheckedFile(file.game, file.current.identity)) return true;
            outcome.fail("Uninstallation failed, can't remove the installed file:\n" + file.game);
            return false;
        case RestoreStep::none:
            break;
    }
    return true;
}

CommandOutcome& applyRestore(const GameFolder& gameFolder, const GameFacts& facts, const RestorePlan& plan,
                             CommandOutcome& outcome) {
    if (!plan.ok) return outcome.fail(plan.refusal.problem.text);
    removeLeftovers(facts, outcome);
    // Each step leaves every original in its file or its backup.
    for (int i = 0; i < 2; ++i)
        if (!applyRestoreStep(plan.steps[i], facts.files[i], outcome)) return outcome;
    if (const Status patched = writeRecordPatch(facts.database.path, plan.patch, plan.bytes, &facts.database.identity);
        !patched)
        return outcome.fail(patched.problem.text);

    if (plan.recorded) {
        const std::string recordPath = installRecordPath(gameFolder, facts.record.car_folder);
        if (!deleteFileIfExists(recordPath))
            return outcome.fail("The original files are back, but the install record can't be removed:\n" + recordPath +
                                "\nRemove it by hand (clear its read-only attribute first); nothing else is left "
                                "to do.");
    }
    return outcome.succeed("Mod uninstalled successfully.");
}

// The plan's steps as notes, the refusal as the failure; nothing changes.
CommandOutcome& reportDryRun(const std::vector<std::string>& steps, bool ok, const Refusal& refusal,
                             CommandOutcome& outcome) {
    if (!ok)
        return outcome.fail(refusal.log_only ? refusal.problem.text + "\nReason: " + refusal.reason
                                             : refusal.problem.text);
    for (const std::string& step : steps) outcome.add(Severity::note, "would " + step);
    return outcome.succeed(kDryRunDone);
}

CommandOutcome& restoreOrDescribe(const GameFolder& gameFolder, const std::string& carId, const GameFacts& facts,
                                  const RestorePlan& plan, bool dryRun, CommandOutcome& outcome) {
    if (dryRun) return reportDryRun(describeRestorePlan(carId, facts, plan), plan.ok, plan.refusal, outcome);
    return applyRestore(gameFolder, facts, plan, outcome);
}

// Restores what the record (read under the lock) says was installed.
CommandOutcome& restoreFromRecord(const GameFolder& gameFolder, const InstallRecord& record, bool dryRun,
                                  CommandOutcome& outcome) {
    const GameFacts facts = gatherFacts(gameFolder, record.car_folder, record,
                                        recordPatchAt(record.record_offset, record.extra_ranges), nullptr, false);
    return restoreOrDescribe(gameFolder, record.car_folder, facts, planRestore(facts, nullptr), dryRun, outcome);
}

CommandOutcome& failUnusableRecord(CommandOutcome& outcome, const Problem& problem) {
    return outcome.fail("Uninstallation stopped, the install record can't be used:\n" + problem.text +
                        "\nNothing was changed.");
}

}  // namespace

CommandOutcome installMod(const CarMod& mod, const GameFolder& gameFolder, const InstallOptions& options) {
    if (CommandOutcome refused; !packagePassesCheck(mod.modFolder(), refused)) return refused;
    CarCommandStart start;
    if (!beginCarCommand(Command::install, gameFolder, mod.info.car_folder, options.lock_wait, options.dry_run, start))
        return start.outcome;
    CommandOutcome& outcome = start.outcome;

    // Nothing in the game folder changes until the plan says so.
    const ModFiles files{mod.modFolder()};
    const GameFacts facts = gatherFacts(gameFolder, mod.info.car_folder, start.record,
                                        installRanges(mod.car_settings, start.read(), start.record.value), &files);
    InstallPlan plan = planInstall(facts, mod.info, mod.car_settings, nowText());
    if (options.dry_run)
        return reportDryRun(describeInstallPlan(mod.info.car_folder, facts, plan), plan.ok, plan.refusal, outcome);
    if (!plan.ok) {
        if (plan.refusal.log_only) return failCopy(outcome, plan.refusal.problem.text, plan.refusal.reason);
        return outcome.fail(plan.refusal.problem.text);
    }
    return applyInstall(gameFolder, facts, plan, carSettingsToBytes(mod.car_settings), outcome);
}

CommandOutcome restoreOriginal(const CarMod& mod, const GameFolder& gameFolder, const RestoreOptions& options) {
    CarCommandStart start;
    if (!beginCarCommand(Command::restore, gameFolder, mod.info.car_folder, options.lock_wait, options.dry_run, start))
        return start.outcome;
    CommandOutcome& outcome = start.outcome;

    // What was installed decides what is put back, not today's package.
    if (start.read() == RecordRead::missing) {
        // The package may have been changed to another car since it was
        // installed: its own record still names this mod.
        for (const std::string& car : recordedCars(gameFolder)) {
            Result<InstallRecord> other = readInstallRecord(gameFolder, car);
            if (other && other.value.mod_name == mod.info.target_car_name && other.value.author == mod.info.author) {
                start.record = std::move(other);
                break;
            }
        }
    }
    if (start.read() == RecordRead::found)
        return restoreFromRecord(gameFolder, start.record.value, options.dry_run, outcome);

    // No record: a game folder set up by an earlier tool, restored as the
    // package describes it, after checking everything the restore needs.
    const GameFacts facts =
        gatherFacts(gameFolder, mod.info.car_folder, start.record, recordPatchFor(mod.car_settings), nullptr);
    const RestorePlan plan = planRestore(facts, &mod.car_settings);
    outcome.nothing_installed =
        start.read() == RecordRead::missing && !facts.files[0].saved.exists() && !facts.files[1].saved.exists();
    return restoreOrDescribe(gameFolder, mod.info.car_folder, facts, plan, options.dry_run, outcome);
}

CommandOutcome restoreRecorded(const GameFolder& gameFolder, const std::string& carFolder,
                               const RestoreOptions& options) {
    CarCommandStart start;
    if (!beginCarCommand(Command::restore, gameFolder, carFolder, options.lock_wait, options.dry_run, start))
        return start.outcome;
    if (start.read() == RecordRead::missing)
        return start.outcome.fail("Uninstallation stopped, no install record for car " + carFolder + " any more:\n" +
                                  installRecordPath(gameFolder, carFolder) + "\nNothing was changed.");
    if (start.read() == RecordRead::broken) return failUnusableRecord(start.outcome, start.record.problem);
    return restoreFromRecord(gameFolder, start.record.value, options.dry_run, start.outcome);
}

std::vector<std::pair<std::string, CommandOutcome>> restoreEveryRecorded(const GameFolder& gameFolder,
                                                                         const RestoreOptions& options,
                                                                         CommandOutcome* lockFailure) {
    std::vector<std::pair<std::string, CommandOutcome>> outcomes;
    CommandOutcome start;
    FolderRoot root;
    GameLock lock;
    if (!beginCommand(Command::restore, gameFolder, options.lock_wait, options.dry_run, root, lock, start)) {
        if (lockFailure) *lockFailure = start;
        return outcomes;
    }
    for (const std::string& car : recordedCars(gameFolder)) {
        CommandOutcome outcome = start;
        const Result<InstallRecord> record = readInstallRecord(gameFolder, car);
        if (!record)
            failUnusableRecord(outcome, record.problem);
        else
            restoreFromRecord(gameFolder, record.value, options.dry_run, outcome);
        outcomes.emplace_back(car, outcome);
        start = CommandOutcome();  // a note about the lock goes with the first car only
    }
    if (outcomes.empty() && lockFailure) *lockFailure = start;
    return outcomes;
}
