// Never lose a game file across runs: a second mod over the first cut short
// at every step, the database's own history (a backup older than a game
// update, an update while a mod is installed, a backup deleted while
// installed), backups that are links, and one carkit at a time per game.

#include <filesystem>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "carkit_fixture.h"
#include "file_ops.h"
#include "game_lock.h"
#include "game_paths.h"
#include "install_status.h"
#include "planted_files.h"

namespace fs = std::filesystem;

namespace carkit_test {
namespace {

using Messages = std::vector<std::string>;

// Follows one game folder through several runs: mod B over mod A, game updates between or during
// installs, lost or swapped backups, and a lock held or left behind. The tests use the fixture's
// install and restore, change files between the calls, and then compare with the originals or with
// a snapshot. The originals are read once in SetUp, before any mod goes in. As B replaces A in the
// same package folder, a test that needs A again has to write the package anew.
class History : public CarkitFixture {
protected:
    std::vector<uint8_t> originalDatabase;
    std::string originalGeometry, originalTextures;

    void SetUp() override {
        CarkitFixture::SetUp();
        originalDatabase = readBytes(database);
        originalGeometry = readText(carFile("geometry.bin"));
        originalTextures = readText(carFile("textures.bin"));
    }
    void TearDown() override {
        // Switches off a failure still armed when a test was left early, so the clean-up runs
        // undisturbed.
        failIoStep(0);
        CarkitFixture::TearDown();
    }
    // Mod B for the same car: other settings and geometry. Its textures stay
    // the sound pack install requires; the geometry tells A and B apart.
    void writeModB() {
        writeModIni("ZONDA", "Roadster", "Lee", "mycar");
        CarSettings b = sampleSettings(kZondaRecord, 0);
        // XOR with a value other than zero changes each byte, so no byte of B's range can be
        // mistaken for A's.
        for (uint8_t& byte : b.data_at_16) byte = static_cast<uint8_t>(byte ^ 0x5A);
        writeSettings(b);
        writeText(modDir + "geometry.bin", "geometry of mod B");
    }
    // The text passed in names the round, because a bare mismatch would not tell which step had
    // failed.
    void expectOriginals(const std::string& when) {
        EXPECT_EQ(readText(carFile("geometry.bin")), originalGeometry) << when;
        EXPECT_EQ(readText(carFile("textures.bin")), originalTextures) << when;
        EXPECT_EQ(readBytes(database), originalDatabase) << when;
    }
};

// ---- a second install cut short -------------------------------------------------

TEST_F(History, InstallOfBOverACutShortAtAnyStepIsUndoneOrFinished) {
    // The first pass restores straight after the failure, the second lets B finish first and
    // restores then.
    for (int finish = 0; finish < 2; ++finish) {
        bool done = false;
        for (long step = 1; step < 500 && !done; ++step) {
            const std::string when =
                std::string(finish ? "finish" : "undo") + ", B over A failing at step " + std::to_string(step);
            // Game and package are both rebuilt each round, since the round before left B's
            // package behind.
            fs::remove_all(gameDir);
            makeGame();
            writeModPackage();
            CarMod a;
            loadMod(a);
            ASSERT_TRUE(install(a)) << when;
            writeModB();
            CarMod b;
            loadMod(b);
            // Armed only now, after A went in whole, so the steps counted are those of B's
            // install.
            failIoStep(step);
            done = install(b);
            failIoStep(0);
            if (done) break;
            // Status knows the state and that restore can undo it.
            const GameStatus status = inspectGameFolder(gameDir);
            ASSERT_EQ(status.cars.size(), 1u) << when;
            EXPECT_TRUE(status.cars[0].restorable) << when << ": " << status.cars[0].restore_problem;
            shown.clear();
            if (finish) {
                ASSERT_TRUE(install(b)) << when << ": " << lastMessage();
                EXPECT_EQ(readText(carFile("geometry.bin")), "geometry of mod B") << when;
                // The backup must still be the game's own file. When B goes in, geometry.bin holds
                // A's geometry, and backing that up would lose the original for good.
                EXPECT_EQ(readText(carFile("geometry.bin.bak")), originalGeometry) << when;
            }
            // Restore from the record alone (the package is B's now).
            ASSERT_TRUE(restore(b)) << when << ": " << lastMessage();
            expectOriginals(when);
            EXPECT_FALSE(fs::exists(gameDir + "carkit")) << when;
        }
        // True only if a round got through without meeting its failing step, so all the steps
        // before it have been tried.
        EXPECT_TRUE(done);
    }
}

TEST_F(History, InstallOverAnotherModNamesIt) {
    CarMod a;
    loadMod(a);
    ASSERT_TRUE(install(a));
    writeModB();
    CarMod b;
    loadMod(b);
    ASSERT_TRUE(install(b));
    // The terminal hears what was replaced, the window only the success.
    EXPECT_EQ(takeMessages(), std::vector<std::string>{"Mod installed successfully."});
    // last keeps everything the command reported, while the messages taken above are just those
    // the window shows.
    ASSERT_EQ(last.messages.size(), 2u);
    EXPECT_EQ(last.messages[0].kind, Severity::note);
    EXPECT_EQ(last.messages[0].text,
              "Replaced the mod Speedster by Kim installed before for this car; the backups of "
              "the game's own files were kept.");
    EXPECT_EQ(readText(carFile("geometry.bin.bak")), originalGeometry);
    ASSERT_TRUE(restore(b));
    expectOriginals("B over A, restored");
}

// ---- the database's history ----------------------------------------------------

TEST_F(History, StaleDatabaseBackupAfterAGameUpdateNeverGoesBackIntoTheGame) {
    CarMod mod;
    loadMod(mod);
    ASSERT_TRUE(install(mod));
    ASSERT_TRUE(restore(mod));
    ASSERT_TRUE(fs::exists(database + ".bak"));  // outlives the restore, as it always has
    // A game update changes the car's record and other bytes.
    std::vector<uint8_t> updated = originalDatabase;
    // Covers 70 bytes, from 16 to 85 within the record. XOR with 0x77 guarantees that each of them
    // differs from the original.
    for (size_t i = 0; i < 70; ++i) updated[kZondaRecord + 16 + i] ^= 0x77;
    updated[100] ^= 0x01;
    writeBytes(database, updated);
    // The backup on disk is still the database from before the update. Restoring from it would
    // undo the update, so the bytes to put back must be those found at this install.
    ASSERT_TRUE(install(mod)) << lastMessage();
    ASSERT_TRUE(restore(mod)) << lastMessage();
    EXPECT_EQ(readBytes(database), updated);
    EXPECT_TRUE(inspectGameFolder(gameDir).consistent);

    // Only the car's record changed in the update: the same.
    writeBytes(database, originalDatabase);
    // Without this the second half would start with a backup from the first and not make its own.
    fs::remove(database + ".bak");
    ASSERT_TRUE(install(mod));
    ASSERT_TRUE(restore(mod));
    updated = originalDatabase;
    // A single byte inside the car's record. Comparing only what lies outside the record would
    // take the old backup for a current one.
    updated[kZondaRecord + 20] ^= 0x42;
    writeBytes(database, updated);
    ASSERT_TRUE(install(mod));
    ASSERT_TRUE(restore(mod));
    EXPECT_EQ(readBytes(database), updated);
}

TEST_F(History, GameUpdateWhileInstalledStopsRestore) {
    CarMod mod;
    loadMod(mod);
    ASSERT_TRUE(install(mod));
    std::vector<uint8_t> updated = fakeDatabase();
    // Runs 1, 4, 7 up to 63 * 3 + 1 = 190, so no value overflows a byte. The record now holds
    // neither the mod's bytes nor the original ones, and restoring would overwrite the update.
    for (size_t i = 0; i < 64; ++i) updated[kZondaRecord + 16 + i] = static_cast<uint8_t>(i * 3 + 1);
    writeBytes(database, updated);
    const auto before = snapshot(root);
    shown.clear();
    EXPECT_FALSE(restore(mod));
    EXPECT_NE(lastMessage().find("Uninstallation stopped, the game database\r\n" + database + "\r\nhas changed"),
              std::string::npos)
        << lastMessage();
    // Installing again must stop as well, or the updated record would be overwritten after all.
    EXPECT_FALSE(install(mod));
    EXPECT_EQ(snapshot(root), before);
    const GameStatus status = inspectGameFolder(gameDir);
    EXPECT_FALSE(status.consistent);
    EXPECT_FALSE(status.cars.at(0).restorable);
}

TEST_F(History, DatabaseBackupDeletedWhileInstalledNeverBecomesTheOriginal) {
    CarMod mod;
    loadMod(mod);
    ASSERT_TRUE(install(mod));
    fs::remove(database + ".bak");
    // The database is modded at this point and has no backup, so a copy taken now would pass off
    // the mod's bytes as the original.
    ASSERT_TRUE(install(mod)) << lastMessage();
    EXPECT_FALSE(fs::exists(database + ".bak"));  // never made again from the modded database
    // Works without the backup file, from what was kept about the original at the first install.
    ASSERT_TRUE(restore(mod)) << lastMessage();
    expectOriginals("backup deleted while installed");
    EXPECT_TRUE(inspectGameFolder(gameDir).consistent);
}

// ---- backups that are links ---------------------------------------------------

TEST_F(History, LinkBackupsAreRefusedBeforeAnyChange) {
    CarMod mod;
    loadMod(mod);
    // The link points at the very file it should back up. It reads like a perfect copy until the
    // mod is written, and then shows the mod's content.
    planted::plantLink("geometry.bin", carFile("geometry.bin.bak"));
    auto before = snapshot(root);
    EXPECT_FALSE(install(mod));
    EXPECT_EQ(lastMessage(), "Installation stopped, the backup file\r\n" + carFile("geometry.bin.bak") +
                                 "\r\nis not a regular file (a link, a folder or a device).\r\nNothing was changed.");
    EXPECT_EQ(snapshot(root), before);
    // Takes away the link itself and leaves the geometry.bin it points to.
    planted::removeName(carFile("geometry.bin.bak"));

    // A backup turned into a link to a file outside the game after the install.
    ASSERT_TRUE(install(mod));
    writeText(root + "outside.bin", "outside");
    planted::removeName(carFile("geometry.bin.bak"));
    planted::plantLink(root + "outside.bin", carFile("geometry.bin.bak"));
    before = snapshot(root);
    EXPECT_FALSE(restore(mod));
    EXPECT_NE(lastMessage().find("is not a regular file"), std::string::npos) << lastMessage();
    EXPECT_EQ(snapshot(root), before);
    // Moving such a backup back by renaming would have put the link into the game in place of the
    // file.
    EXPECT_FALSE(planted::isLink(carFile("geometry.bin")));

    // The record folder as a link is refused too.
    planted::removeName(carFile("geometry.bin.bak"));
    // The backup is made whole again first, so that the linked record folder is the one thing left
    // to object to.
    writeText(carFile("geometry.bin.bak"), originalGeometry);
    fs::rename(gameDir + "carkit", root + "records");
    planted::plantLink(root + "records", gameDir + "carkit");
    EXPECT_FALSE(restore(mod));
    EXPECT_NE(lastMessage().find("is not a folder (a link or a file)"), std::string::npos) << lastMessage();
}

// ---- one carkit at a time -------------------------------------------------------

TEST_F(History, ASecondRunStopsWhileTheFirstHoldsTheLock) {
    CarMod mod;
    loadMod(mod);
    // Holds the lock until the end of the test. The install below runs in the same process and
    // must be turned away all the same.
    GameLock held;
    std::string note;
    const Status locked = lockGameFolder(gameDir, Command::install, held, note, 0);
    ASSERT_TRUE(locked.ok()) << locked.problem.text;
    // Taken after locking, because the lock file lies inside the game folder and would otherwise
    // count as a change.
    const auto before = snapshot(gameDir);
    shown.clear();
    EXPECT_FALSE(install(mod));
    EXPECT_EQ(lastMessage(), "Installation stopped, another carkit is working on this game folder:\r\n" + gameDir +
                                 "\r\nTry again when it has finished. Nothing was changed.");
    EXPECT_EQ(snapshot(gameDir), before);
}

TEST_F(History, ALockLeftByAKilledRunIsTakenOver) {
    CarMod mod;
    loadMod(mod);
    fs::create_directories(gameDir + "carkit");
    // A file with the right name and content that no process has locked. Its mere presence must
    // not block the install, only produce a warning.
    writeText(gameDir + "carkit/lock", "pid=999999 time=2010-05-03 09:05:07\n");
    ASSERT_TRUE(install(mod)) << lastMessage();
    ASSERT_EQ(last.messages.size(), 2u);
    EXPECT_EQ(last.messages[0].kind, Severity::warning);
    EXPECT_EQ(last.messages[0].text,
              "A lock left by an interrupted carkit run (pid=999999 time=2010-05-03 09:05:07) "
              "was taken over: " +
                  gameLockPath(gameDir));
    EXPECT_FALSE(fs::exists(gameDir + "carkit/lock"));
    ASSERT_TRUE(restore(mod));
    EXPECT_FALSE(fs::exists(gameDir + "carkit"));
}

// ---- small truths ------------------------------------------------------------------

TEST_F(History, TemporaryNamesStayWithinTheFileNameLimit) {
    // The limit of 255 holds for one name, not for the whole path. A temporary name made by adding
    // to this one would be too long, so it has to be shortened.
    const std::string longest = root + std::string(255, 'n');
    EXPECT_TRUE(writeFileReplacing(longest, "x", 1));
    EXPECT_EQ(readText(longest), "x");
    EXPECT_EQ(writeFileReplacing(root + std::string(256, 'n'), "x", 1).problem.text,
              "file name too long (256 characters, at most 255)");
}

TEST_F(History, ARefusedRenameOfABackupGivesTheSystemsReason) {
    if (!planted::writeProtectionHolds() || kPathSeparator == '\\')
        GTEST_SKIP() << "root renames in a read-only folder, and Windows folders have no such mode";
    CarMod mod;
    loadMod(mod);
    ASSERT_TRUE(install(mod));
    // Renaming needs write permission on the folder, not on the file. Reading stays allowed, so
    // restore can check the files and fails only at the move.
    fs::permissions(carDir, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(restore(mod));
    // Given back before the message is checked, so that the clean-up can delete the folder
    // whatever the outcome.
    fs::permissions(carDir, fs::perms::owner_all);
    EXPECT_EQ(lastMessage(),
              "Backup file: \r\n" + carFile("geometry.bin.bak") + "\r\ncan't be moved back: Permission denied");
}

}  // namespace
}  // namespace carkit_test
