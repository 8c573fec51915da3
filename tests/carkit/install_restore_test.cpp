
/*
 * Runs install and restore against a made-up game folder and checks the result on disk, in the
 * window's messages and in the log. A test loads a package into a CarMod, calls the fixture's
 * install or restore, then compares the files with copies taken in SetUp and collects the texts
 * with takeMessages, which also empties the list. The refusal tests plant a fault first, take a
 * snapshot and expect the same snapshot afterwards, so a check that comes too late shows up as a
 * difference. Tests with several cases rebuild the game in between, because install keeps backups
 * that already exist.
 */
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "carkit_fixture.h"
#include "planted_files.h"
#include "record_patch.h"

namespace fs = std::filesystem;

namespace carkit_test {
namespace {

// Compared as whole strings with what the window shows, so a change of wording in the program has
// to be made here as well. The two NoGame texts are also what a missing VKRU.exe gives.
const char* const kInstalled = "Mod installed successfully.";
const char* const kUninstalled = "Mod uninstalled successfully.";
const char* const kInstallNoGame = "Installation failed, can't locate VKR:Umbral folder.";
const char* const kRestoreNoGame = "Uninstallation failed, can't locate VKR:Umbral folder.";

// Adds to CarkitFixture the state of the game before any command. Expected contents are built from
// these copies, so the tests need not repeat what makeGame writes.
class InstallRestore : public CarkitFixture {
protected:
    // Not loaded by SetUp: a test calls loadMod(mod) first, or uses a CarMod of its own when it
    // needs other settings or a fresh run.
    CarMod mod;
    std::vector<uint8_t> originalDatabase;
    std::string originalGeometry, originalTextures;

    // The base SetUp has to come first, since the files read here must exist by then. Reading them
    // before a test runs a command is what makes the copies originals.
    void SetUp() override {
        CarkitFixture::SetUp();
        originalDatabase = readBytes(database);
        originalGeometry = readText(carFile("geometry.bin"));
        originalTextures = readText(carFile("textures.bin"));
    }
};

using Messages = std::vector<std::string>;

// Makes opening path for reading and writing fail while reading still works.
// A read-only mode does it for a normal user; root ignores modes, so there the
// path becomes a link to this running test program, which the system refuses
// to open for writing while it runs. False when neither works here.
// As root nothing but a link (to the running program) refuses writing, and
// a database that is a link is refused before it is opened
// (identity_table_test.cpp): the tests below then skip.
bool makeUnwritable(const std::string& path) {
    // Where write protection has no effect, changing the mode would prove nothing, so the answer
    // is false before the file is touched.
    if (!planted::writeProtectionHolds()) return false;
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Mode r+b needs an existing file and the right to write but does not truncate, so the probe
    // leaves the bytes alone even if it opens. A successful open means the mode did not stop
    // writing, and the caller must not count on a refusal.
    if (std::FILE* probe = std::fopen(path.c_str(), "r+b")) {
        std::fclose(probe);
        return false;
    }
    return true;
}

// ---- install -----------------------------------------------------------------

TEST_F(InstallRestore, FirstInstallKeepsBackupsAndPatchesOnlyTheRecord) {
    loadMod(mod);
    ASSERT_TRUE(install(mod));
    EXPECT_EQ(takeMessages(), Messages{kInstalled});

    // Backups are held against the copies from SetUp, live files against the package. The database
    // is compared whole with a patched copy of the original, so a stray change outside the record
    // fails too.
    EXPECT_EQ(readText(carFile("geometry.bin.bak")), originalGeometry);
    EXPECT_EQ(readText(carFile("textures.bin.bak")), originalTextures);
    EXPECT_EQ(readBytes(database + ".bak"), originalDatabase);
    EXPECT_EQ(readText(carFile("geometry.bin")), "mod geometry");
    EXPECT_EQ(readText(carFile("textures.bin")), readText(modDir + "textures.bin"));
    EXPECT_EQ(readBytes(database), expectedDatabaseAfterPatch(originalDatabase, mod.car_settings));
    // The log is for failures; a successful install must not even create it.
    EXPECT_FALSE(fs::exists(logPath));
}

// Checks both where bytes change and how many do. Marker -1 patches one range of 64 bytes; the
// other markers add two ranges of 6, so 64 + 6 + 6 = 76. The case -2 shows that the value -1
// matters, not the sign.
TEST_F(InstallRestore, OnlyTheAllowedDatabaseBytesChange) {
    struct Case {
        int32_t marker;
        size_t changedBytes;
    };
    for (const Case c : {Case{-1, 64}, Case{0, 76}, Case{12345, 76}, Case{-2, 76}}) {
        makeGame();
        // Install keeps a backup it finds, so those of the previous marker are removed and this
        // round has to make its own.
        fs::remove(database + ".bak");
        fs::remove(carFile("geometry.bin.bak"));
        fs::remove(carFile("textures.bin.bak"));
        // Every mod byte differs from the database byte it replaces.
        CarSettingsBytes bytes = carSettingsToBytes(sampleSettings(kZondaRecord, c.marker));
        // Maps an index in the settings bytes to its place in the database. Indexes 0 to 63 go to
        // record + 16 to 79, 64 to 69 go to record + 296 to 301, and 70 to 75 go to record + 310
        // to 315. For example, i = 70 gives record + 310.
        for (size_t i = 0; i < 76; ++i) {
            const size_t at = i < 64   ? kZondaRecord + 16 + i
                              : i < 70 ? kZondaRecord + 296 + (i - 64)
                                       : kZondaRecord + 310 + (i - 70);
            // Inverting all eight bits gives a different byte whatever the old value was. An equal
            // byte would go uncounted and the total could fall short of 64 or 76. Settings bytes
            // from index 76 on stay as sampleSettings made them.
            bytes[i] = static_cast<uint8_t>(~originalDatabase[at]);
        }
        writeSettings(carSettingsFromBytes(bytes));
        CarMod loaded;
        loadMod(loaded);
        ASSERT_TRUE(install(loaded)) << c.marker;

        const std::vector<uint8_t> after = readBytes(database);
        ASSERT_EQ(after.size(), originalDatabase.size());
        size_t changed = 0;
        for (size_t i = 0; i < after.size(); ++i) {
            if (after[i] == originalDatabase[i]) continue;
            ++changed;
            const size_t r = kZondaRecord;
            // The upper bounds are exclusive. With marker -1 the two short ranges are forbidden,
            // although the settings written above hold inverted bytes for them as well.
            const bool allowed = (i >= r + 16 && i < r + 80) ||
                                 (c.marker != -1 && ((i >= r + 296 && i < r + 302) || (i >= r + 310 && i < r + 316)));
            EXPECT_TRUE(allowed) << "marker " << c.marker << ": byte at " << std::hex << i;
        }
        // The range check alone would pass if install wrote too little; the count catches that.
        EXPECT_EQ(changed, c.changedBytes) << c.marker;
        EXPECT_EQ(after, expectedDatabaseAfterPatch(originalDatabase, loaded.car_settings)) << c.marker;
    }
}

// The second install finds the mod's own files in the game. Backing those up over the first copies
// would lose the original game files, so the .bak files must still hold what SetUp read.
TEST_F(InstallRestore, SecondInstallNeverOverwritesBackups) {
    loadMod(mod);
    ASSERT_TRUE(install(mod));
    // Changed after loadMod, yet the game receives it below: install copies geometry.bin from the
    // package folder when it runs, not from a copy kept since the load.
    writeText(modDir + "geometry.bin", "newer mod geometry");
    ASSERT_TRUE(install(mod));
    EXPECT_EQ(takeMessages(), (Messages{kInstalled, kInstalled}));
    EXPECT_EQ(readText(carFile("geometry.bin.bak")), originalGeometry);
    EXPECT_EQ(readText(carFile("textures.bin.bak")), originalTextures);
    EXPECT_EQ(readBytes(database + ".bak"), originalDatabase);
    EXPECT_EQ(readText(carFile("geometry.bin")), "newer mod geometry");
}

// A restore takes the two car backups away but leaves the database backup. The next install
// therefore saves the car files as they are now, while the older database backup counts as
// existing and is kept.
TEST_F(InstallRestore, InstallAfterRestoreMakesFreshCarBackupsButKeepsTheDatabaseBackup) {
    loadMod(mod);
    ASSERT_TRUE(install(mod));
    ASSERT_TRUE(restore(mod));
    // The game changes between the restore and the next install.
    writeText(carFile("geometry.bin"), "patched geometry");
    std::vector<uint8_t> changedDatabase = readBytes(database);
    // XOR with 0xFF guarantees a different byte. Index 5 lies far before the car record, so
    // neither command's patch touches it.
    changedDatabase[5] ^= 0xFF;
    writeBytes(database, changedDatabase);

    ASSERT_TRUE(install(mod));
    EXPECT_EQ(takeMessages(), (Messages{kInstalled, kUninstalled, kInstalled}));
    EXPECT_EQ(readText(carFile("geometry.bin.bak")), "patched geometry");
    EXPECT_EQ(readText(carFile("textures.bin.bak")), originalTextures);
    // Still the first database, without the byte flipped above.
    EXPECT_EQ(readBytes(database + ".bak"), originalDatabase);
}

// The window's rule: install asks every time, even after a folder was
// chosen, and a cancel leaves no folder; restore asks only while none was
// chosen in this run.
TEST_F(InstallRestore, InstallAsksForTheFolderEveryTimeRestoreOnlyWhileNoneIsChosen) {
    // One call and its expected outcome: answer is what the question would return, asked whether
    // it may be put at all, and folder what is chosen afterwards.
    struct Step {
        Command command;
        const char* answer;
        bool asked;
        const char* folder;
    };
    // The steps share one CarMod, so their order matters. Step 1 restores with "/a/" already
    // chosen, so the answer "/b/" goes unused. Step 3 cancels an install, which empties the
    // folder, and that is why the restores in steps 4 and 5 ask again. Step 7 keeps "/c/" from the
    // install before it.
    const Step steps[] = {
        {Command::restore, "/a/", true, "/a/"}, {Command::restore, "/b/", false, "/a/"},
        {Command::install, "/b/", true, "/b/"}, {Command::install, "", true, ""},
        {Command::restore, "", true, ""},       {Command::restore, "/c/", true, "/c/"},
        {Command::install, "/c/", true, "/c/"}, {Command::restore, "/d/", false, "/c/"},
    };
    CarMod window;
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        bool asked = false;
        // The callback plays the folder question and records that it was called. The returned
        // folder and the game_folder member are both checked, because later steps depend on what
        // was stored.
        const GameFolder& folder = window.locateGameFolder(step.command, [&] {
            asked = true;
            return GameFolder(step.answer);
        });
        EXPECT_EQ(asked, step.asked) << "step " << i;
        EXPECT_EQ(folder, step.folder) << "step " << i;
        EXPECT_EQ(window.game_folder, step.folder) << "step " << i;
    }
}

// A cancelled folder question leaves "": the command looks in the current folder.
TEST_F(InstallRestore, NoFolderMeansTheCurrentFolder) {
    loadMod(mod);
    // The game lies in a subfolder of root, so from here the command finds none. The unchanged
    // snapshot shows that it does not search downwards or leave files behind.
    fs::current_path(root);
    const auto before = snapshot(root);
    EXPECT_FALSE(install(mod, ""));
    EXPECT_EQ(takeMessages(), Messages{kInstallNoGame});
    EXPECT_FALSE(restore(mod, ""));
    EXPECT_EQ(takeMessages(), Messages{kRestoreNoGame});
    EXPECT_EQ(snapshot(root), before);

    // Started with the game as current folder, the command goes on there.
    fs::current_path(gameDir);
    EXPECT_TRUE(install(mod, ""));
    EXPECT_EQ(takeMessages(), Messages{kInstalled});
    EXPECT_EQ(readText(carFile("geometry.bin")), "mod geometry");
    EXPECT_EQ(readBytes(database + ".bak"), originalDatabase);
    EXPECT_EQ(readBytes(database), expectedDatabaseAfterPatch(originalDatabase, mod.car_settings));
}

TEST_F(InstallRestore, MissingCarFolderWritesOneLogLineAndShowsWhy) {
    loadMod(mod);
    fs::remove_all(gameDir + "cars/ZONDA");
    const auto before = snapshot(gameDir);
    EXPECT_FALSE(install(mod));
    // The window's text ends with a reason that the log line below does not have; the two are
    // built separately here so that neither can drift into the other.
    const std::string shownText = "Installation failed, can't copy geometry.bin from:\r\n" + modDir +
                                  "geometry.bin to:\r\n" + gameDir +
                                  "cars/ZONDA/geometry.bin\r\nReason: the car's folder does not exist: " + carDir;
    EXPECT_EQ(takeMessages(), Messages{shownText});
    // Date and time are written without leading zeros, as in 9:5:7. The fixture's clock stands
    // still, which is why a second failure can be expected to add exactly the same line.
    const std::string line = "2010.5.3 9:5:7 Installation failed, can't copy geometry.bin from:\r\n" + modDir +
                             "geometry.bin to:\r\n" + gameDir + "cars/ZONDA/geometry.bin\r\n";
    EXPECT_EQ(readText(logPath), line);
    EXPECT_FALSE(fs::exists(gameDir + "cars/ZONDA"));
    EXPECT_EQ(snapshot(gameDir), before);  // found before any backup was made
    // The terminal also learns where the line went.
    ASSERT_EQ(last.messages.size(), 2u);
    // Two messages were reported but the window's list above held one text, so this warning is not
    // among those the window shows.
    EXPECT_EQ(last.messages[1].kind, Severity::warning);
    EXPECT_EQ(last.messages[1].text, "the failure is also logged in " + logPath);

    // The log is appended to, never truncated.
    EXPECT_FALSE(install(mod));
    EXPECT_EQ(readText(logPath), line + line);
    EXPECT_EQ(takeMessages(), Messages{shownText});
}

TEST_F(InstallRestore, ModFileGoneSinceTheLoadIsLoggedBeforeAnyChange) {
    loadMod(mod);
    // Removed after a successful load, so the check at load time cannot catch it; install has to
    // look at the package again before it changes the game.
    fs::remove(modDir + "textures.bin");
    const auto before = snapshot(gameDir);
    EXPECT_FALSE(install(mod));
    ASSERT_EQ(shown.size(), 1u);
    // rfind with start position 0 can match only at index 0, which makes this a test for the
    // beginning of the text. What follows the paths is left open here, while the log line is
    // compared in full.
    EXPECT_EQ(shown[0].rfind("Installation failed, can't copy textures.bin from:\r\n", 0), 0u) << shown[0];
    EXPECT_EQ(readText(logPath), "2010.5.3 9:5:7 Installation failed, can't copy textures.bin from:\r\n" + modDir +
                                     "textures.bin to:\r\n" + carFile("textures.bin") + "\r\n");
    EXPECT_EQ(snapshot(gameDir), before);
}

// Replacing a game file without a backup would make the original unrecoverable. Whichever of the
// three backups is blocked, install must stop before it touches the other two files, so the checks
// have to come ahead of the first copy.
TEST_F(InstallRestore, RefusesToReplaceAGameFileWhoseBackupCannotBeMade) {
    struct Case {
        const char* what;
        std::string blockedBackup;
    };
    const Case cases[] = {
        {"geometry", carFile("geometry.bin.bak")},
        {"textures", carFile("textures.bin.bak")},
        {"database", database + ".bak"},
    };
    loadMod(mod);
    for (const Case& c : cases) {
        fs::remove_all(gameDir);
        makeGame();
        fs::create_directories(c.blockedBackup);  // a folder where the backup belongs
        const auto before = snapshot(root);
        shown.clear();
        EXPECT_FALSE(install(mod)) << c.what;
        const auto after = snapshot(root);
        EXPECT_EQ(takeMessages(),
                  Messages{"Installation stopped, the backup file\r\n" + c.blockedBackup +
                           "\r\nis not a regular file (a link, a folder or a device).\r\nNothing was changed."})
            << c.what;
        // The two car files are compared by name first, so that a failure says which one was
        // replaced. The full snapshot then covers everything else, including backups made too
        // early.
        EXPECT_EQ(after.at("game/cars/ZONDA/geometry.bin"), originalGeometry) << c.what;
        EXPECT_EQ(after.at("game/cars/ZONDA/textures.bin"), originalTextures) << c.what;
        EXPECT_EQ(after, before) << c.what;  // found before any backup was made
        EXPECT_FALSE(fs::exists(logPath));
    }
}

// The space needed depends on the marker. With -1 the last patched byte is record + 79, so 80
// bytes from the record's start are enough; with 0 it is record + 315, so 316 are needed. Each
// limit is tried at the exact size and one byte below, and 80 bytes with marker 0 must be refused.
TEST_F(InstallRestore, RecordMustLieInsideTheDatabase) {
    struct Case {
        int32_t marker;
        size_t size;
        bool accepted;
    };
    const Case cases[] = {
        {-1, kZondaRecord + 80, true},  {-1, kZondaRecord + 79, false}, {0, kZondaRecord + 316, true},
        {0, kZondaRecord + 315, false}, {0, kZondaRecord + 80, false},
    };
    for (const Case& c : cases) {
        fs::remove_all(gameDir);
        makeGame();
        const std::vector<uint8_t> small = fakeDatabase(c.size);
        writeBytes(database, small);
        writeSettings(sampleSettings(kZondaRecord, c.marker));
        CarMod loaded;
        loadMod(loaded);
        EXPECT_EQ(install(loaded), c.accepted) << c.marker << " " << c.size;
        const std::vector<uint8_t> after = readBytes(database);
        EXPECT_EQ(after.size(), c.size);
        if (c.accepted) {
            EXPECT_EQ(takeMessages(), Messages{kInstalled});
            EXPECT_EQ(after, expectedDatabaseAfterPatch(small, loaded.car_settings));
        } else {
            EXPECT_EQ(takeMessages(), Messages{"File too small for the car record:\r\n" + database});
            EXPECT_EQ(after, small);
            // The size is checked before the backup, so a refused database leaves no .bak behind
            // that a later install would keep as the original.
            EXPECT_FALSE(fs::exists(database + ".bak"));
        }
    }
}

TEST_F(InstallRestore, RecordWriterAndReaderCheckTheOpenFile) {
    loadMod(mod);
    const RecordPatch patch = recordPatchFor(mod.car_settings);
    // Marker 0 gives three ranges, and end() is the first offset past the last one: 310 + 6 = 316
    // from the record's start.
    EXPECT_EQ(patch.count, 3u);
    EXPECT_EQ(patch.end(), kZondaRecord + 316u);

    const std::string small = root + "small.bin";
    // 300 bytes past the record's start: the 64-byte range fits, but the second range, 296 to 301,
    // is cut off in the middle.
    writeBytes(small, fakeDatabase(kZondaRecord + 300));
    const CarSettingsBytes source = carSettingsToBytes(mod.car_settings);
    struct Case {
        std::string path;
        ProblemCode code;
        std::string problem;
    };
    // These are the functions' own texts with a plain line feed; the same message appears with a
    // carriage return added where other tests look at the window.
    const Case cases[] = {
        {small, ProblemCode::damaged, "File too small for the car record:\n" + small},
        {root + "missing.bin", ProblemCode::cannotOpen, "Failed to open file: " + root + "missing.bin"},
    };
    for (const Case& c : cases) {
        // Called directly, without install's earlier checks, so the reader and the writer each
        // have to notice a short or missing file themselves.
        const Status written = writeRecordPatch(c.path, patch, source);
        EXPECT_EQ(written.problem.code, c.code) << c.path;
        EXPECT_EQ(written.problem.text, c.problem);
        const Result<CarSettingsBytes> read = readRecordPatch(c.path, patch);
        EXPECT_EQ(read.problem.code, c.code) << c.path;
        EXPECT_EQ(read.problem.text, c.problem);
    }
    // The first range would have fitted. An unchanged file proves that the writer compares the
    // size with the end of the whole patch before it writes the first range.
    EXPECT_EQ(readBytes(small), fakeDatabase(kZondaRecord + 300));

    // Reading fills only the patch's ranges; the rest of the buffer is zero.
    const Result<CarSettingsBytes> read = readRecordPatch(database, patch);
    ASSERT_TRUE(read.ok()) << read.problem.text;
    const CarSettingsBytes& buffer = read.value;
    for (size_t i = 0; i < 76; ++i) {
        const size_t at = i < 64   ? kZondaRecord + 16 + i
                          : i < 70 ? kZondaRecord + 296 + i - 64
                                   : kZondaRecord + 310 + i - 70;
        EXPECT_EQ(buffer[i], originalDatabase[at]) << i;
    }
    // The buffer is 84 bytes long and the three ranges fill 76 of them, so the last eight have no
    // source in the database.
    for (size_t i = 76; i < 84; ++i) EXPECT_EQ(buffer[i], 0) << i;
}

// ---- restore -----------------------------------------------------------------

TEST_F(InstallRestore, RestoreAfterInstallPutsEverythingBack) {
    loadMod(mod);
    ASSERT_TRUE(install(mod));
    ASSERT_TRUE(restore(mod));
    EXPECT_EQ(takeMessages(), (Messages{kInstalled, kUninstalled}));
    // The car backups are gone after a restore, whereas the database backup stays. Tests further
    // down rely on that difference.
    EXPECT_EQ(readText(carFile("geometry.bin")), originalGeometry);
    EXPECT_EQ(readText(carFile("textures.bin")), originalTextures);
    EXPECT_FALSE(fs::exists(carFile("geometry.bin.bak")));
    EXPECT_FALSE(fs::exists(carFile("textures.bin.bak")));
    EXPECT_EQ(readBytes(database + ".bak"), originalDatabase);
    EXPECT_EQ(readBytes(database), originalDatabase);
}

TEST_F(InstallRestore, RestoreInALaterRunNeedsOnlyTheFolder) {
    loadMod(mod);
    ASSERT_TRUE(install(mod));
    // Shares nothing in memory with the CarMod that installed, so restore has to find what it
    // needs in the game folder and the package.
    CarMod fresh;  // a new run of the program
    loadMod(fresh);
    ASSERT_TRUE(restore(fresh));
    ASSERT_TRUE(install(fresh));
    EXPECT_EQ(takeMessages(), (Messages{kUninstalled, kInstalled}));
}

TEST_F(InstallRestore, RestoreTwiceStopsAtTheGeometryBackup) {
    loadMod(mod);
    ASSERT_TRUE(install(mod));
    ASSERT_TRUE(restore(mod));
    // Drops the texts of the two successful commands, so the next check sees the second restore
    // alone.
    takeMessages();
    const auto before = snapshot(root);
    EXPECT_FALSE(restore(mod));
    // The database backup survives the first restore, so this is not the "Nothing to restore"
    // case. The command gets as far as the car files and misses the geometry backup.
    EXPECT_EQ(takeMessages(), Messages{"Backup file: \r\n" + carFile("geometry.bin.bak") + "\r\nfile not found."});
    EXPECT_EQ(snapshot(root), before);
}

TEST_F(InstallRestore, RestoreWithoutAnyInstallChangesNothing) {
    loadMod(mod);
    const auto before = snapshot(root);
    EXPECT_FALSE(restore(mod));
    // This text needs both signs of an install to be absent, the record and the database backup.
    EXPECT_EQ(takeMessages(), Messages{"Nothing to restore: no mod is installed in " + gameDir +
                                       "\r\n(no install record, no backup " + database + ".bak)."});
    EXPECT_EQ(snapshot(root), before);
}

// With an install record the original bytes of the database come from the
// record: a missing or damaged database backup does not stop the restore.
TEST_F(InstallRestore, RestoreWithARecordNeedsNoDatabaseBackup) {
    loadMod(mod);
    // Round 0 removes the backup. Round 1 cuts it to record + 315, one byte short of the last
    // range, so a restore that read it would fail.
    for (int damaged = 0; damaged < 2; ++damaged) {
        fs::remove_all(gameDir);
        makeGame();
        ASSERT_TRUE(install(mod));
        if (damaged)
            fs::resize_file(database + ".bak", kZondaRecord + 315);
        else
            fs::remove(database + ".bak");
        ASSERT_TRUE(restore(mod)) << shown.back();
        EXPECT_EQ(readBytes(database), originalDatabase);
        EXPECT_EQ(readText(carFile("geometry.bin")), originalGeometry);
    }
}

// Without an install record (a game set up by an earlier tool) the package
// as it is now says which ranges go back.
TEST_F(InstallRestore, RestoreWithoutRecordAndMarkerMinusOneLeavesTheSixByteRanges) {
    loadMod(mod);  // marker 0: all three ranges installed
    ASSERT_TRUE(install(mod));
    // The install record is kept under carkit in the game folder. Removing that folder makes
    // restore fall back on the package and the .bak files.
    fs::remove_all(gameDir + "carkit");
    const std::vector<uint8_t> installed = readBytes(database);

    // Rewrites the package on disk after the install. The game now holds three patched ranges
    // while the package speaks of one.
    writeSettings(sampleSettings(kZondaRecord, -1));
    CarMod minusOne;
    loadMod(minusOne);
    ASSERT_TRUE(restore(minusOne));

    // Starts from the installed state and puts back the 64 bytes at record + 16 to 79. The two
    // 6-byte ranges keep the mod's values, because marker -1 does not cover them.
    std::vector<uint8_t> expected = installed;
    std::copy(originalDatabase.begin() + kZondaRecord + 16, originalDatabase.begin() + kZondaRecord + 80,
              expected.begin() + kZondaRecord + 16);
    EXPECT_EQ(readBytes(database), expected);
}

// ---- refusals: install and restore alike ----------------------------------------

// What each command finds before it changes anything: the message the window
// shows, and not a byte changed. A restore's cases start from an install.
TEST_F(InstallRestore, StopsBeforeChangingAnything) {
    // The change and the message are functions because the table is built before the game is
    // rebuilt for a case: the fault must be planted afterwards, and the message is put together
    // when it is compared.
    struct Case {
        Command command;
        const char* what;
        std::function<void()> change;
        std::function<std::string()> message;
    };
    const std::string tooSmall = "File too small for the car record:\r\n" + database;
    const Case cases[] = {
        {Command::install, "no VKRU.exe", [&] { fs::remove(gameDir + "VKRU.exe"); }, [] { return kInstallNoGame; }},
        {Command::install, "VKRU.exe is a folder",
         [&] {
             // The name still exists afterwards, but as a folder. A test for mere existence would
             // accept it as the game.
             fs::remove(gameDir + "VKRU.exe");
             fs::create_directories(gameDir + "VKRU.exe");
         },
         [] { return kInstallNoGame; }},
        {Command::install, "database missing", [&] { fs::remove(database); },
         [&] { return "Failed to open file: " + database; }},
        {Command::install, "database too small for the record",
         [&] { writeBytes(database, fakeDatabase(kZondaRecord + 315)); }, [&] { return tooSmall; }},
        {Command::install, "database empty", [&] { writeBytes(database, {}); }, [&] { return tooSmall; }},
        {Command::restore, "no VKRU.exe", [&] { fs::remove(gameDir + "VKRU.exe"); }, [] { return kRestoreNoGame; }},
        {Command::restore, "database missing", [&] { fs::remove(database); },
         [&] { return "Failed to open file: " + database; }},
        {Command::restore, "database too small", [&] { fs::resize_file(database, kZondaRecord + 300); },
         [&] { return tooSmall; }},
        {Command::restore, "geometry backup missing", [&] { fs::remove(carFile("geometry.bin.bak")); },
         [&] { return "Backup file: \r\n" + carFile("geometry.bin.bak") + "\r\nfile not found."; }},
        // Checked before the geometry backup goes back.
        {Command::restore, "textures backup missing", [&] { fs::remove(carFile("textures.bin.bak")); },
         [&] { return "Backup file: \r\n" + carFile("textures.bin.bak") + "\r\nfile not found."; }},
        {Command::restore, "textures backup damaged", [&] { writeText(carFile("textures.bin.bak"), "cut"); },
         [&] {
             return "Backup file: \r\n" + carFile("textures.bin.bak") +
                    "\r\ndoes not match the install record (damaged or replaced?).\r\nNothing was changed.";
         }},
        {Command::restore, "geometry changed since the install",
         [&] { writeText(carFile("geometry.bin"), "patched by the game"); },
         [&] {
             // Here the backups are intact and it is the live file that differs from what was
             // installed. Going on would throw away that newer content.
             return "Uninstallation stopped, the game file\r\n" + carFile("geometry.bin") +
                    "\r\nhas changed since the mod was installed (a game update or another tool?).\r\n"
                    "Restoring would replace it with the file from before the install.\r\n"
                    "Nothing was changed. To restore anyway, move the changed file away and restore again.";
         }},
    };
    loadMod(mod);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(commandWord(c.command)) + ": " + c.what);
        fs::remove_all(gameDir);
        makeGame();
        if (c.command == Command::restore) {
            ASSERT_TRUE(install(mod));
        }
        // The order matters: the snapshot must include the planted fault, and the list is cleared
        // so that the text of the preparing install does not count.
        c.change();
        const auto before = snapshot(root);
        shown.clear();
        EXPECT_FALSE(c.command == Command::install ? install(mod) : restore(mod));
        EXPECT_EQ(takeMessages(), Messages{c.message()});
        EXPECT_EQ(snapshot(root), before);
    }
}

// A database the game holds (or a read-only one) is found before any change,
// with the system's reason after the path.
TEST_F(InstallRestore, UnwritableDatabaseIsFoundBeforeAnyChange) {
    loadMod(mod);
    for (const Command command : {Command::install, Command::restore}) {
        SCOPED_TRACE(commandWord(command));
        // The database made read-only in the first round does not stand in the way: on POSIX
        // systems, deleting a file depends on the rights of its folder.
        fs::remove_all(gameDir);
        makeGame();
        if (command == Command::restore) {
            // The install has to come before the protection, as it needs to write the database
            // itself.
            ASSERT_TRUE(install(mod));
        }
        // GTEST_SKIP leaves the test function, so the remaining round is not run either.
        if (!makeUnwritable(database)) GTEST_SKIP() << "cannot make a file unwritable here";
        const auto before = snapshot(gameDir);
        shown.clear();
        EXPECT_FALSE(command == Command::install ? install(mod) : restore(mod));
        const Messages messages = takeMessages();
        ASSERT_EQ(messages.size(), 1u);
        // The reason comes from the system and its wording varies, so the text is checked only up
        // to that point.
        EXPECT_EQ(messages[0].rfind("Failed to open file: " + database + "\r\nReason: ", 0), 0u) << messages[0];
        EXPECT_EQ(snapshot(gameDir), before);
    }
}

}  // namespace
}  // namespace carkit_test
