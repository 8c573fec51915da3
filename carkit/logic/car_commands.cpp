// Install and Restore original: each gathers the facts of the game folder
// under its lock, asks the plan (install_plan.h) what to do, then applies the
// plan's steps. Every message goes into the returned outcome.
#include <string>

#include "car_mod.h"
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

const char* const kDryRunDone = "Dry run: nothing was changed.";

namespace {

// The start every command that changes a game folder shares: the folder
// must be the game's, and one carkit at a time works on it, from the first
// look at the game's files to the end. False: outcome holds the failure.
// A dry run takes no lock: taking it would create the lock's file. The game
// folder is held open from here to the end: every file below is reached
// from that handle, never through a link.
bool beginCommand(Command command, const GameFolder& gameFolder, unsigned lockWait, bool dryRun, FolderRoot& root,
                  GameLock& lock, CommandOutcome& outcome) {
    if (!holdFolderRoot(gameFolder, root) || !isGameFolder(gameFolder)) {
        outcome.fail(noGameFolderMessage(command));
        return false;
    }
    if (dryRun) return true;
    std::string message, note;
    const bool locked = lockGameFolder(gameFolder, command, lock, message, note, lockWait);
    if (!note.empty()) outcome.add(Severity::warning, note);
    if (!locked) outcome.fail(message);
    return locked;
}

// beginCommand for a command on one car, then that car's install record,
// read under the lock: no other run changes it between this look and the
// plan. The lock is held as long as the start is.
struct CarCommandStart {
    CommandOutcome outcome;
    FolderRoot root;  // outlives the lock, which is reached through it
    GameLock lock;
    RecordRead read = RecordRead::missing;
    InstallRecord record;
    std::string recordError;
};

bool beginCarCommand(Command command, const GameFolder& gameFolder, const std::string& carFolder, unsigned lockWait,
                     bool dryRun, CarCommandStart& start) {
    if (!beginCommand(command, gameFolder, lockWait, dryRun, start.root, start.lock, start.outcome)) return false;
    start.read = readInstallRecord(gameFolder, carFolder, start.record, start.recordError);
    return true;
}

// A failed copy of a car file: the line goes to setup_log.txt, and the
// message the user sees adds the system's reason.
CommandOutcome& failCopy(CommandOutcome& outcome, const std::string& message, const std::string& reason) {
    std::string text;
    for (const char c : withoutCarriageReturns(message) + "\nReason: " + reason)
        text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    outcome.fail(text);
    const Status logged = appendLogLine(setupLogFileName, message);
    if (logged)
        outcome.add(Severity::warning, "the failure is also logged in " + programFolder() + setupLogFileName);
    else
        outcome.add(Severity::warning, "the log line was not written: can't write to " + programFolder() +
                                           setupLogFileName + ": " + logged.problem.text);
    return outcome;
}

std::string backupFailure(const std::string& backup, const std::string& error) {
    return "Installation failed, can't make backup file:\r\n" + backup + "\r\n" + error;
}

std::string recordFailure(const std::string& error) {
    return "Installation failed, can't write the install record:\r\n" + error;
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

CommandOutcome& applyInstall(const GameFolder& gameFolder, const GameFacts& facts, InstallPlan& plan,
                             const RecordPatch& patch, const CarSettingsBytes& modBytes, CommandOutcome& outcome) {
    InstallRecord& next = plan.record;
    const DatabaseFacts& db = facts.database;
    std::string error;

    // The intent first: the record names what this run is about to do
    // before the first backup is made, so whatever a failure or a kill
    // leaves is explained by it (restore undoes it, install finishes it).
    removeLeftovers(facts, outcome);
    if (plan.make_database_backup) {
        const Result<FileDigest> digest = fileDigest(db.path);
        if (!digest) return outcome.fail("Failed to read file: " + db.path + "\r\nReason: " + digest.problem.text);
        next.database_backup = digest.value;
    }
    if (!writeInstallRecord(gameFolder, next, error)) return outcome.fail(recordFailure(error));
    FirstInstallUndo undo{gameFolder, facts, plan};

    // Backups, each complete or not there at all. A copy that differs from
    // what the record says (the file changed meanwhile) is recorded as copied.
    bool recordStale = false;
    for (int i = 0; i < 2; ++i) {
        if (!plan.make_backup[i]) continue;
        const CarFileFacts& file = facts.files[i];
        const CopyChecks checks{&file.current.identity, &file.saved.identity};
        const Result<FileDigest> copied = copyFileDigest(file.game, file.backup, false, &checks);
        if (!copied) return outcome.fail(backupFailure(file.backup, copied.problem.text));
        undo.made[i] = true;
        FileDigest& original = (i == 0 ? next.geometry : next.textures).original;
        recordStale = recordStale || copied.value != original;
        original = copied.value;
    }
    if (plan.make_database_backup) {
        const CopyChecks checks{&db.identity, &db.backup.identity};
        const Result<FileDigest> copied = copyFileDigest(db.path, db.backup_path, false, &checks);
        if (!copied) return outcome.fail(backupFailure(db.backup_path, copied.problem.text));
        undo.made[2] = true;
        recordStale = recordStale || copied.value != next.database_backup;
        next.database_backup = copied.value;
    }
    if (recordStale && !writeInstallRecord(gameFolder, next, error)) return outcome.fail(recordFailure(error));

    for (int i = 0; i < 2; ++i) {
        const CarFileFacts& file = facts.files[i];
        // The game's file is replaced only while it is the one the plan saw
        // (or, where there was none, only while there still is none).
        const CopyChecks checks{nullptr, &file.current.identity};
        const Result<FileDigest> copied = copyFileDigest(file.mod, file.game, true, &checks);
        if (!copied)
            return failCopy(
                outcome,
                "Installation failed, can't copy " + file.name + " from:\r\n" + file.mod + " to:\r\n" + file.game,
                copied.problem.text);
        // A game file changed: from here on the record stays to undo or
        // finish it.
        undo.active = false;
        RecordedFile& entry = i == 0 ? next.geometry : next.textures;
        if (copied.value != entry.installed) {
            // The package changed since it was read: the record must name
            // what is in the game now.
            entry.installed = copied.value;
            if (!writeInstallRecord(gameFolder, next, error)) return outcome.fail(recordFailure(error));
        }
    }

    std::string problem;
    undo.active = false;
    if (!writeRecordPatch(db.path, patch, modBytes, problem, &db.identity)) return outcome.fail(problem);

    next.complete = true;
    next.geometry.had_previous = next.textures.had_previous = false;
    next.has_previous_bytes = false;
    next.previous_mod.clear();
    if (!writeInstallRecord(gameFolder, next, error)) return outcome.fail(recordFailure(error));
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

CommandOutcome& applyRestore(const GameFolder& gameFolder, const GameFacts& facts, const RestorePlan& plan,
                             CommandOutcome& outcome) {
    if (!plan.ok) return outcome.fail(plan.refusal.message);
    removeLeftovers(facts, outcome);
    // Each step leaves every original in its file or its backup.
    for (int i = 0; i < 2; ++i) {
        const CarFileFacts& file = facts.files[i];
        std::string error;
        switch (plan.steps[i]) {
            case RestoreStep::moveBack:
                if (!moveBackup(file, error))
                    return outcome.fail("Backup file: \r\n" + file.backup + "\r\ncan't be moved back: " + error);
                break;
            case RestoreStep::dropBackup:
                if (!deleteCheckedFile(file.backup, file.saved.identity))
                    return outcome.fail("Uninstallation failed, can't remove the used backup file:\r\n" + file.backup);
                break;
            case RestoreStep::removeInstalled:
                if (!deleteCheckedFile(file.game, file.current.identity))
                    return outcome.fail("Uninstallation failed, can't remove the installed file:\r\n" + file.game);
                break;
            case RestoreStep::none:
                break;
        }
    }
    std::string problem;
    if (!writeRecordPatch(facts.database.path, plan.patch, plan.bytes, problem, &facts.database.identity))
        return outcome.fail(problem);

    if (plan.recorded) {
        const std::string recordPath = installRecordPath(gameFolder, facts.record.car_folder);
        if (!deleteFileIfExists(recordPath))
            return outcome.fail("The original files are back, but the install record can't be removed:\r\n" +
                                recordPath +
                                "\r\nRemove it by hand (clear its read-only attribute first); nothing else is left "
                                "to do.");
    }
    return outcome.succeed("Mod uninstalled successfully.");
}

// The plan's steps as notes, the refusal as the failure; nothing changes.
CommandOutcome& reportDryRun(const std::vector<std::string>& steps, bool ok, const Refusal& refusal,
                             CommandOutcome& outcome) {
    if (!ok)
        return outcome.fail(refusal.log_only ? refusal.message + "\r\nReason: " + refusal.reason : refusal.message);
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
    const GameFacts facts = gatherFacts(gameFolder, record.car_folder, RecordRead::found, record, "",
                                        recordPatchAt(record.record_offset, record.extra_ranges), nullptr, false);
    return restoreOrDescribe(gameFolder, record.car_folder, facts, planRestore(facts, nullptr), dryRun, outcome);
}

}  // namespace

CommandOutcome CarMod::install(const GameFolder& gameFolder, const InstallOptions& options) const {
    if (CommandOutcome refused; !packagePassesCheck(modFolder(), refused)) return refused;
    CarCommandStart start;
    if (!beginCarCommand(Command::install, gameFolder, info.car_folder, options.lock_wait, options.dry_run, start))
        return start.outcome;
    CommandOutcome& outcome = start.outcome;

    // Nothing in the game folder changes until the plan says so.
    const RecordPatch patch = recordPatchFor(car_settings);
    const bool extraRanges = (start.read == RecordRead::found && start.record.extra_ranges) || patch.count > 1;
    const ModFiles mod{modFolder()};
    const GameFacts facts = gatherFacts(gameFolder, info.car_folder, start.read, start.record, start.recordError,
                                        recordPatchAt(car_settings.record_offset, extraRanges), &mod);
    InstallPlan plan = planInstall(facts, info, car_settings, nowText());
    if (options.dry_run)
        return reportDryRun(describeInstallPlan(info.car_folder, facts, plan, patch), plan.ok, plan.refusal, outcome);
    if (!plan.ok) {
        if (plan.refusal.log_only) return failCopy(outcome, plan.refusal.message, plan.refusal.reason);
        return outcome.fail(plan.refusal.message);
    }
    return applyInstall(gameFolder, facts, plan, patch, carSettingsToBytes(car_settings), outcome);
}

CommandOutcome CarMod::restoreOriginal(const GameFolder& gameFolder, const RestoreOptions& options) const {
    CarCommandStart start;
    if (!beginCarCommand(Command::restore, gameFolder, info.car_folder, options.lock_wait, options.dry_run, start))
        return start.outcome;
    CommandOutcome& outcome = start.outcome;

    // What was installed decides what is put back, not today's package.
    if (start.read == RecordRead::missing) {
        // The package may have been changed to another car since it was
        // installed: its own record still names this mod.
        for (const std::string& car : recordedCars(gameFolder)) {
            InstallRecord other;
            std::string otherError;
            if (readInstallRecord(gameFolder, car, other, otherError) == RecordRead::found &&
                other.mod_name == info.target_car_name && other.author == info.author) {
                start.record = other;
                start.read = RecordRead::found;
                break;
            }
        }
    }
    if (start.read == RecordRead::found) return restoreFromRecord(gameFolder, start.record, options.dry_run, outcome);

    // No record: a game folder set up by an earlier tool, restored as the
    // package describes it, after checking everything the restore needs.
    const GameFacts facts = gatherFacts(gameFolder, info.car_folder, start.read, start.record, start.recordError,
                                        recordPatchFor(car_settings), nullptr);
    const RestorePlan plan = planRestore(facts, &car_settings);
    outcome.nothing_installed =
        start.read == RecordRead::missing && !facts.files[0].saved.exists() && !facts.files[1].saved.exists();
    return restoreOrDescribe(gameFolder, info.car_folder, facts, plan, options.dry_run, outcome);
}

CommandOutcome restoreRecorded(const GameFolder& gameFolder, const std::string& carFolder,
                               const RestoreOptions& options) {
    CarCommandStart start;
    if (!beginCarCommand(Command::restore, gameFolder, carFolder, options.lock_wait, options.dry_run, start))
        return start.outcome;
    if (start.read == RecordRead::missing)
        return start.outcome.fail("Uninstallation stopped, no install record for car " + carFolder + " any more:\r\n" +
                                  installRecordPath(gameFolder, carFolder) + "\r\nNothing was changed.");
    if (start.read == RecordRead::broken)
        return start.outcome.fail("Uninstallation stopped, the install record can't be used:\r\n" + start.recordError +
                                  "\r\nNothing was changed.");
    return restoreFromRecord(gameFolder, start.record, options.dry_run, start.outcome);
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
        InstallRecord record;
        std::string error;
        if (readInstallRecord(gameFolder, car, record, error) != RecordRead::found)
            outcome.fail("Uninstallation stopped, the install record can't be used:\r\n" + error +
                         "\r\nNothing was changed.");
        else
            restoreFromRecord(gameFolder, record, options.dry_run, outcome);
        outcomes.emplace_back(car, outcome);
        start = CommandOutcome();  // a note about the lock goes with the first car only
    }
    if (outcomes.empty() && lockFailure) *lockFailure = start;
    return outcomes;
}
