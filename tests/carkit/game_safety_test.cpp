// What install and restore promise about the game's own files, proved by
// making each file step fail in turn and by changing the game and the mod
// package behind the program's back.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "install_record.h"
#include "install_status.h"
#include "carkit_fixture.h"
#include "planted_files.h"

namespace fs = std::filesystem;

namespace carkit_test {
namespace {

// Breaks installs and restores on purpose and checks that the game's original files survive.
// Failures come from failIoStep, which makes the file step of a given number fail and is switched
// off again with 0, or from files that a test edits, replaces or swaps for pipes between two runs.
// Snapshots of whole folders taken before and after show whether a refused command changed
// anything. Messages gather in the fixture until takeMessages or a clear empties them, so a test
// has to drain them before it checks the next command's output.
const char* const kInstalled = "Mod installed successfully.";
const char* const kUninstalled = "Mod uninstalled successfully.";
using Messages = std::vector<std::string>;

// Keeps the game's content from before the first install, which the tests compare with after each
// failure, refusal or restore.
class GameSafety : public CarkitFixture {
protected:
    CarMod mod;
    std::vector<uint8_t> originalDatabase;
    std::string originalGeometry, originalTextures;
    // Content by path relative to the game folder, such as global/GlobalMemoryFile.bin.
    std::map<std::string, std::string> originalGame;

    // The base class has to make the game first, and the originals must be read before a test
    // installs anything, or they would record modded files.
    void SetUp() override {
        CarkitFixture::SetUp();
        originalDatabase = readBytes(database);
        originalGeometry = readText(carFile("geometry.bin"));
        originalTextures = readText(carFile("textures.bin"));
        originalGame = snapshot(gameDir);
        loadMod(mod);
    }
    void TearDown() override {
        // A test that leaves early through a failed ASSERT may still have a failure armed. It must
        // not hit the clean-up or the next test.
        failIoStep(0);
        CarkitFixture::TearDown();
    }
    // Builds the game anew between rounds of a loop and drops the log and the messages, so no
    // round sees traces of the one before. The originals read in SetUp remain the yardstick, since
    // makeGame writes the same content again.
    void freshGame() {
        fs::remove_all(gameDir);
        makeGame();
        fs::remove(logPath);
        shown.clear();
    }
    // Each original is in its file or, complete, in its backup.
    void expectNoOriginalLost(const std::string& when) {
        // A missing file counts as not holding the original, which is normal for a backup before
        // it is made or after it was moved back.
        auto holds = [](const std::string& path, const std::string& content) {
            return fs::exists(path) && readText(path) == content;
        };
        EXPECT_TRUE(holds(carFile("geometry.bin"), originalGeometry) ||
                    holds(carFile("geometry.bin.bak"), originalGeometry))
            << when;
        EXPECT_TRUE(holds(carFile("textures.bin"), originalTextures) ||
                    holds(carFile("textures.bin.bak"), originalTextures))
            << when;
        // Same rule for the database: a partly written backup does not count, as the bytes must
        // match in full.
        EXPECT_TRUE(readBytes(database) == originalDatabase ||
                    (fs::exists(database + ".bak") && readBytes(database + ".bak") == originalDatabase))
            << when;
    }
};

// SQLite's way: fail the first file step, then the second, ... until the
// command no longer reaches the failing step. The 32-bit build under
// qemu-i386 leaves these two loops out (CMakePresets.json): hundreds of
// half-megabyte buffers in a row exhaust AddressSanitizer's address map
// under the emulator, which then aborts in its own allocator.
TEST_F(GameSafety, EveryFailingStepOfAnInstallIsReportedLosesNothingAndCanBeRunAgain) {
    ASSERT_TRUE(install(mod));
    // What an undisturbed install leaves behind. The repaired installs below must end in exactly
    // this state.
    const auto installedGame = snapshot(gameDir);
    bool finished = false;
    // The limit only keeps a broken run from looping for ever. Reaching it leaves finished false,
    // which fails the test at the end.
    for (long step = 1; step < 500 && !finished; ++step) {
        const std::string when = "install failing at step " + std::to_string(step);
        freshGame();
        failIoStep(step);
        const bool done = install(mod);
        // Taken before the failure is switched off, so that it belongs to the install just run.
        const long steps = ioStepCount();
        failIoStep(0);
        const Messages messages = takeMessages();
        if (done) {
            // A success is believed only if the failing step was never reached. If an install
            // takes 40 steps, round 41 counts 40 < 41 and ends the loop, whereas a success in
            // round 40 with 40 steps counted would mean that the failure was swallowed.
            EXPECT_LT(steps, step) << when << ": a failure was reported as success";
            EXPECT_EQ(messages, Messages{kInstalled});
            finished = true;
            break;
        }
        // Reported: a message, or the log line of a failed copy.
        EXPECT_TRUE(std::find(messages.begin(), messages.end(), kInstalled) == messages.end()) << when;
        EXPECT_FALSE(messages.empty()) << when << ": failed without a word";
        expectNoOriginalLost(when);

        // Running it again finishes the job, byte for byte.
        ASSERT_TRUE(install(mod)) << when << ": " << lastMessage();
        // Drops the success message of the repair run, which the next round must not find.
        takeMessages();
        // Compares the whole folder, so a temporary file left by the failed run is caught as well
        // as wrong content.
        EXPECT_EQ(snapshot(gameDir), installedGame) << when;
    }
    EXPECT_TRUE(finished);
}

TEST_F(GameSafety, AnInstallCutShortAtAnyStepIsUndoneByRestore) {
    for (long step = 1; step < 500; ++step) {
        const std::string when = "install failing at step " + std::to_string(step);
        freshGame();
        failIoStep(step);
        const bool done = install(mod);
        failIoStep(0);
        if (done) break;
        // Loaded anew, as a later run of the program would do, so restore can't lean on anything
        // the failed install left in memory.
        CarMod later;
        loadMod(later);
        restore(later);  // may find nothing to restore: nothing was changed
        EXPECT_EQ(readText(carFile("geometry.bin")), originalGeometry) << when;
        EXPECT_EQ(readText(carFile("textures.bin")), originalTextures) << when;
        EXPECT_EQ(readBytes(database), originalDatabase) << when;
        // The record folder has to go too, even when the install failed so early that there was
        // nothing else to undo.
        EXPECT_FALSE(fs::exists(gameDir + "carkit")) << when;
    }
}

TEST_F(GameSafety, EveryFailingStepOfARestoreIsReportedLosesNothingAndCanBeRunAgain) {
    bool finished = false;
    for (long step = 1; step < 500 && !finished; ++step) {
        const std::string when = "restore failing at step " + std::to_string(step);
        freshGame();
        ASSERT_TRUE(install(mod));
        takeMessages();
        // Taken after the install and before the failure is armed, to tell below whether the
        // failed restore changed anything.
        const auto installed = snapshot(gameDir);
        failIoStep(step);
        const bool done = restore(mod);
        const long steps = ioStepCount();
        failIoStep(0);
        const Messages messages = takeMessages();
        if (done) {
            // The rule of the install loop: success counts only when the run ended before the
            // failing step.
            EXPECT_LT(steps, step) << when << ": a failure was reported as success";
            EXPECT_EQ(messages, Messages{kUninstalled});
            finished = true;
            break;
        }
        EXPECT_FALSE(messages.empty()) << when << ": failed without a word";
        EXPECT_TRUE(std::find(messages.begin(), messages.end(), kUninstalled) == messages.end()) << when;
        expectNoOriginalLost(when);
        // Status never claims all is well half-way through a restore.
        if (snapshot(gameDir) != installed) {
            EXPECT_FALSE(inspectGameFolder(gameDir).consistent) << when;
        }

        ASSERT_TRUE(restore(mod)) << when << ": " << lastMessage();
        takeMessages();
        // A finished restore gives back the game as it was plus one file: the database backup
        // stays. The backups of the car files are gone, since they were moved back into place.
        auto expected = originalGame;
        expected["global/GlobalMemoryFile.bin.bak"] = std::string(originalDatabase.begin(), originalDatabase.end());
        EXPECT_EQ(snapshot(gameDir), expected) << when;
    }
    EXPECT_TRUE(finished);
}

// ---- the record decides what goes back ----------------------------------------

TEST_F(GameSafety, RestoreUndoesWhatWasInstalledWhateverThePackageSaysNow) {
    // Each case installs one package, changes the package on disk, and restores with the changed
    // one loaded. What goes back must follow from the install and not from the settings or the car
    // the package names today.
    struct Case {
        const char* what;
        std::function<void()> changePackage;
    };
    const Case cases[] = {
        // The installed mod wrote the two 6-byte ranges; today's does not.
        {"marker now -1", [&] { writeSettings(sampleSettings(kZondaRecord, -1)); }},
        {"another car now",
         [&] {
             writeModIni("VIPER", "Speedster", "Kim", "mycar");
             writeSettings(sampleSettings(kViperRecord, 0));
         }},
    };
    for (const Case& c : cases) {
        freshGame();
        // Adds the second car to the folder freshGame has just made. The package is then written
        // again, because the case before changed it.
        makeGame({"ZONDA", "VIPER"});
        writeModPackage();
        CarMod first;
        loadMod(first);
        ASSERT_TRUE(install(first)) << c.what;
        c.changePackage();
        CarMod later;
        loadMod(later);
        // In the second case the package names VIPER by now, yet ZONDA is the car that has to be
        // restored.
        ASSERT_TRUE(restore(later)) << c.what << ": " << lastMessage();
        EXPECT_EQ(takeMessages(), Messages{kUninstalled}) << c.what;
        EXPECT_EQ(readBytes(database), originalDatabase) << c.what;
        EXPECT_EQ(readText(carFile("geometry.bin")), originalGeometry) << c.what;
        // VIPER never had a mod, so its file must come through untouched although the loaded
        // package points at it.
        EXPECT_EQ(readText(gameDir + "cars/VIPER/geometry.bin"), "original geometry of VIPER") << c.what;
    }
}

TEST_F(GameSafety, AnInstallWithFewerRangesStillRestoresEveryRangeEverWritten) {
    ASSERT_TRUE(install(mod));  // marker 0: three ranges
    // With marker -1 the second install writes only the main range. The two 6-byte ranges still
    // hold the first install's bytes, so restore has to cover them as well or the database would
    // stay half modded.
    writeSettings(sampleSettings(kZondaRecord, -1));
    CarMod narrower;
    loadMod(narrower);
    ASSERT_TRUE(install(narrower));
    ASSERT_TRUE(restore(narrower));
    EXPECT_EQ(readBytes(database), originalDatabase);
}

TEST_F(GameSafety, InstallStopsBeforeOverwritingAGameFileChangedSinceTheInstall) {
    ASSERT_TRUE(install(mod));
    takeMessages();
    writeText(carFile("geometry.bin"), "geometry from a game update");
    // Taken from root rather than the game folder, so that changes to files beside the game are
    // noticed too.
    const auto before = snapshot(root);
    EXPECT_FALSE(install(mod));
    EXPECT_EQ(takeMessages(),
              Messages{"Installation stopped, the game file\r\n" + carFile("geometry.bin") +
                       "\r\nhas changed since the mod was installed (a game update or another tool?).\r\n"
                       "Installing would replace it, and Restore original would then bring back the file from "
                       "before the install.\r\nNothing was changed. To install anyway, move the changed file away "
                       "and install again."});
    EXPECT_EQ(snapshot(root), before);
    // Status and restore tell the same story: restore would refuse too.
    const GameStatus status = inspectGameFolder(gameDir);
    // The verdict of status has to agree with the restore that is really tried next.
    ASSERT_EQ(status.cars.size(), 1u);
    EXPECT_FALSE(status.cars[0].restorable);
    EXPECT_FALSE(restore(mod));
    EXPECT_EQ(snapshot(root), before);
    takeMessages();

    // Doing what the message says keeps the original in its backup; restore
    // brings the game's own file back, never the mod's.
    fs::rename(carFile("geometry.bin"), root + "updated-geometry.bin");
    ASSERT_TRUE(install(mod));
    EXPECT_EQ(readText(carFile("geometry.bin.bak")), originalGeometry);
    ASSERT_TRUE(restore(mod));
    EXPECT_EQ(readText(carFile("geometry.bin")), originalGeometry);
}

// Each case starts from a sound install, damages one file the next install depends on, and expects
// that install to stop with the exact message and without touching anything.
TEST_F(GameSafety, DamagedBackupsAndRecordsStopInstallBeforeAnyChange) {
    struct Case {
        const char* what;
        std::function<void()> damage;
        std::function<std::string()> message;
    };
    const std::string recordPath = gameDir + "carkit/ZONDA.install";
    // The textures backup shrinks to four bytes, and the database backup is one byte shorter than
    // the real one. Either way the size no longer agrees with the install record.
    const Case cases[] = {
        {"car backup cut short", [&] { writeText(carFile("textures.bin.bak"), "orig"); },
         [&] {
             return "Installation stopped, the backup file\r\n" + carFile("textures.bin.bak") +
                    "\r\ndoes not match the install record (damaged or replaced?).\r\nNothing was changed.";
         }},
        {"database backup replaced", [&] { writeBytes(database + ".bak", fakeDatabase(kDatabaseSize - 1)); },
         [&] {
             return "Installation stopped, the backup file\r\n" + database +
                    ".bak\r\ndoes not match the install record (damaged or replaced?).\r\nNothing was changed.";
         }},
        {"record edited to point elsewhere",
         [&] {
             std::string text = readText(recordPath);
             const size_t at = text.find("record_offset=");
             // Replaces up to the line end but keeps the newline, so the record stays well formed
             // and only the offset is wrong.
             text.replace(at, text.find('\n', at) - at, "record_offset=16");
             // Without the checksum line, as an older record: the offset check itself.
             text.replace(text.find("format=3"), 8, "format=2");
             // Cuts off the checksum line, which would no longer match the edited text. Format 3
             // insists on that line, hence the step down to format 2 above.
             writeText(recordPath, text.substr(0, text.find("checksum=")));
         },
         [&] {
             return "Installation stopped, the install record can't be used:\r\n" + recordPath +
                    ": record offset does not belong to ZONDA\r\nNothing was changed.";
         }},
        {"record is a pipe",
         [&] {
             fs::remove(recordPath);
             ASSERT_TRUE(planted::makeFifo(recordPath));
         },
         [&] {
             return "Installation stopped, the install record can't be used:\r\n" + recordPath +
                    ": not a regular file (a device, pipe or socket)\r\nNothing was changed.";
         }},
    };
    for (const Case& c : cases) {
        // Skipped where the system has no FIFOs to plant.
        if (!planted::kHasFifos && std::string(c.what) == "record is a pipe") continue;
        freshGame();
        fs::remove_all(gameDir + "carkit");
        ASSERT_TRUE(install(mod)) << c.what;
        takeMessages();
        c.damage();
        // Taken after the damage: the refused install must leave the damaged file as it found it,
        // not repair or remove it.
        const auto before = snapshot(root);
        EXPECT_FALSE(install(mod)) << c.what;
        EXPECT_EQ(takeMessages(), Messages{c.message()}) << c.what;
        EXPECT_EQ(snapshot(root), before) << c.what;
    }
}

// ---- files that are no files ---------------------------------------------------

TEST_F(GameSafety, PipesAndDevicesInTheModPackageAreRefusedWithoutBeingRead) {
    SKIP_WITHOUT_FIFOS();
    struct Case {
        const char* file;
        const char* message;  // followed by the path
    };
    const Case cases[] = {
        {"mod.ini", "Mod.ini: Can't open file, not a regular file:\r\n"},
        {"mycar.umbral", "mycar.umbral:\r\nFailed to open file, not a regular file: "},
        {"geometry.bin", "Geometry.bin: Can't open file, not a regular file:\r\n"},
        {"textures.bin", "Textures.bin: Can't open file, not a regular file:\r\n"},
        {"readme.txt", "Readme.txt: Can't open file, not a regular file:\r\n"},
    };
    for (const Case& c : cases) {
        // Two ways to hang a careless reader: opening a FIFO waits until somebody writes to it,
        // and /dev/zero never comes to an end.
        for (const bool fifo : {true, false}) {
            // Puts back the file the pass before took away, so that just one file of the package
            // is special at a time.
            writeModPackage();
            const std::string path = modDir + c.file;
            fs::remove(path);
            if (fifo)
                ASSERT_TRUE(planted::makeFifo(path));
            else
                planted::plantLink("/dev/zero", path);
            CarMod loaded;
            shown.clear();
            EXPECT_FALSE(tryLoad(loaded)) << c.file;
            EXPECT_EQ(takeMessages(), Messages{c.message + path}) << c.file << (fifo ? " fifo" : " /dev/zero");
            // Must go before the package is written again, or that write would open the FIFO or
            // follow the link to the device.
            fs::remove(path);
        }
    }
}

// Formats a filled record, parses it back, then breaks one line at a time and expects the error
// that belongs to that line.
TEST_F(GameSafety, InstallRecordRoundTripsAndRefusesWhatItCannotTrust) {
    InstallRecord record;
    record.complete = true;
    // The equals sign must survive, so only the first one on a line may split key from value. The
    // line break becomes a space, since it would otherwise start a new line in the record.
    record.mod_name = "Speed=ster\nX";
    record.author = "Kim";
    record.car_folder = "ZONDA";
    record.record_offset = kZondaRecord;
    record.extra_ranges = true;
    record.time = "2010-05-03 09:05:07";
    record.database_backup = {kDatabaseSize, 0x01020304};
    // Appears in the text as abab..., the start of which one of the cases below replaces with
    // letters that are not hex digits.
    record.original_bytes.fill(0xAB);
    record.installed_bytes.fill(0x5C);
    // The checksums take both ends of the 32-bit range. Zero is written with all eight digits, as
    // in 12 00000000.
    record.geometry = {true, {17, 0xFFFFFFFF}, {12, 0}, false, {}};
    record.textures = {false, {}, {12, 7}, false, {}};
    const std::string text = formatInstallRecord(record);

    const Result<InstallRecord> back = parseInstallRecord(text);
    ASSERT_TRUE(back.ok()) << back.problem.text;
    // Formatting the parsed record again compares everything the text holds without naming each
    // field.
    EXPECT_EQ(formatInstallRecord(back.value), text);
    EXPECT_EQ(back.value.mod_name, "Speed=ster X");  // one line per value

    struct Case {
        std::string from, to, error;
    };
    // The offset of VIPER is a real one but belongs to another car. The 23-digit number does not
    // fit into 64 bits and must be refused, not wrapped round to some valid value. The last case
    // leaves mod on a line of its own, and that line is the one reported.
    const Case cases[] = {
        {"format=2", "format=4", "unknown record format: 4"},
        {"state=installed", "state=half", "unknown state: half"},
        {"car=ZONDA", "car=NOSUCHCAR", "not a car with a known record: NOSUCHCAR"},
        {"record_offset=" + std::to_string(kZondaRecord), "record_offset=" + std::to_string(kViperRecord),
         "record offset does not belong to ZONDA"},
        {"record_offset=" + std::to_string(kZondaRecord), "record_offset=99999999999999999999999",
         "record offset does not belong to ZONDA"},
        {"extra_ranges=yes", "extra_ranges=maybe", "bad extra_ranges value: maybe"},
        {"database.backup=", "database.backup=x", "bad size or checksum for the database backup"},
        {"database.original=abab", "database.original=zzab", "bad record bytes"},
        {"geometry.installed=12 00000000\n", "", "no entry for geometry"},
        {"textures.installed=12 00000007", "textures.installed=12", "bad size or checksum for textures"},
        {"\nmod=", "\nmod\n", "line without a value: mod"},
    };
    // Each fault without the checksum line, as an older record has it: the
    // checks behind the checksum hold on their own.
    std::string unsummed = text.substr(0, text.find("checksum="));
    // Still marked format 3, so the missing checksum alone is enough to refuse it.
    const Result<InstallRecord> unchecked = parseInstallRecord(unsummed);
    EXPECT_EQ(unchecked.problem.code, ProblemCode::damaged);
    EXPECT_EQ(unchecked.problem.text,
              "no checksum line, though format 3 records always end in one (edited or damaged)");
    // As format 2 the text gets past the checksum rule, which lets each case reach the check it is
    // meant for.
    unsummed.replace(unsummed.find("format=3"), 8, "format=2");
    for (const Case& c : cases) {
        std::string broken = unsummed;
        const size_t at = broken.find(c.from);
        // Guards the table itself: if the record's wording changes, the case fails here, before
        // replace would throw on a position that does not exist.
        ASSERT_NE(at, std::string::npos) << c.from;
        broken.replace(at, c.from.size(), c.to);
        const Result<InstallRecord> refused = parseInstallRecord(broken);
        EXPECT_EQ(refused.problem.code, ProblemCode::damaged) << c.to;
        EXPECT_EQ(refused.problem.text, c.error) << c.to;
    }
}

}  // namespace
}  // namespace carkit_test
