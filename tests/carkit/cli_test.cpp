// carkit-cli's check, install and restore, and its command line.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "cli_fixture.h"
#include "install_record.h"
#include "json_check.h"
#include "picture_files.h"
#include "preview_bitmap.h"
#include "preview_maker.h"
#include "utf8.h"
#include "vkr_version.h"

namespace fs = std::filesystem;

namespace carkit_test {
namespace {

// Splits the command line's answers by exit code: 0 for --version and --help, and 2 for a command
// line that cannot be understood. For a usage error standard output must stay empty and the two
// lines on standard error must match exactly, so a reworded message has to be changed here as
// well.
TEST_F(CarkitCli, HelpVersionAndUsageErrors) {
    const CliRun version = run("--version");
    EXPECT_EQ(version.exitCode, 0);
    // VKR_VERSION is joined to its neighbours by the preprocessor's string pasting, so it must
    // stay a string literal. The comparison further down builds the same line from the version
    // number and the commit, which ties the two macros together: they cannot drift apart without
    // one of the checks failing.
    EXPECT_EQ(version.out, "carkit-cli " VKR_VERSION "\n");
    // The commit, as players compare it with a release's: 10 hexadecimal
    // digits, "-modified" after them for changed sources, or "unknown".
    const std::string commit = VKR_COMMIT;
    // substr stops at the end of a shorter text, so "unknown" simply gives its 7 characters here
    // instead of throwing.
    const std::string digits = commit.substr(0, 10);
    // The order of the tests matters: commit.substr(10) would throw for a commit shorter than 10
    // characters, and the digits.size() == 10 test before it rules that out. "0123456789" and
    // "0123456789-modified" pass; "012345678" fails on its length and "0123456789-x" on its
    // ending.
    EXPECT_TRUE(commit == "unknown" ||
                (digits.size() == 10 && digits.find_first_not_of("0123456789abcdef") == std::string::npos &&
                 (commit.size() == 10 || commit.substr(10) == "-modified")))
        << commit;
    EXPECT_EQ(version.out, std::string("carkit-cli ") + VKR_VERSION_NUMBER + " (commit " + commit + ")\n");

    const CliRun help = run("--help");
    EXPECT_EQ(help.exitCode, 0);
    // rfind with position 0 can match only at the very start, so this is a prefix test: 0 when the
    // help opens with the usage line, npos otherwise. The rest of the help may grow without
    // touching this test.
    EXPECT_EQ(help.out.rfind("Usage: carkit-cli [--mod DIR] check [--game GAME_DIR]\n", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    // Asking for help is never an error, whatever stands around it.
    for (const char* arguments : {"-h", "check --help", "install --help", "restore --car X --help", "status --help",
                                  "cars --help", "make-settings --help", "show-settings --help", "new --help",
                                  "uninstall --help"}) {
        // The list holds an unknown command (uninstall) and a car that need not exist (X), so
        // --help has to be noticed before the command and its values are judged. Each form must
        // print the same text as a bare --help.
        const CliRun r = run(arguments);
        EXPECT_EQ(r.exitCode, 0) << arguments;
        EXPECT_EQ(r.out, help.out) << arguments;
    }

    struct Case {
        const char* arguments;
        const char* problem;
    };
    // Each entry breaks one rule of the command line. Several pairs differ by one word to fix
    // which rule speaks: "make-settings --car" lacks the option's value, "make-settings --from db"
    // lacks the option, and "make-settings --car ZONDA" has a car but no database. Names such as
    // g, db and d need not exist, as the refusal comes from the words alone.
    const Case cases[] = {
        {"", "missing command (check, install, restore, status, cars, make-settings, show-settings, new or make-preview)"},
        {"make-preview", "make-preview needs exactly one picture"},
        {"--bogus check", "unknown option: --bogus"},
        {"uninstall x", "unknown command: uninstall; restore puts the game's own files back (carkit-cli restore "
                        "GAME_DIR)"},
        {"restore --all --car ZONDA g", "--all and --car exclude each other"},
        {"--mod mod restore --all g", "--all restores from the install records alone; leave out --mod"},
        {"--mod mod restore --car ZONDA g", "--car restores from the install records alone; leave out --mod"},
        {"status --dry-run g", "option --dry-run does not apply to status"},
        {"check --game", "option --game needs a game folder"},
        {"install", "install needs exactly one game folder"},
        {"restore a b", "restore needs exactly one game folder"},
        {"check extra", "check takes no game folder"},
        {"check --mod", "option --mod needs a folder"},
        {"cars extra", "cars takes no operands"},
        {"cars --json=1", "option --json takes no value"},
        {"cars --car ZONDA", "option --car does not apply to cars"},
        {"--mod m cars", "option --mod does not apply to cars"},
        {"check --json", "option --json does not apply to check"},
        {"make-settings --car", "option --car needs an identifier"},
        {"make-settings --from db", "make-settings needs --car ID"},
        {"make-settings --car ZONDA", "make-settings needs --from DATABASE"},
        {"make-settings --car ZONDA --from db x", "make-settings takes no operands"},
        {"show-settings", "show-settings needs exactly one file"},
        {"new d", "new needs --car ID"},
        {"new --car ZONDA", "new needs exactly one folder"},
        {"new a b --car ZONDA", "new needs exactly one folder"},
    };
    for (const Case& c : cases) {
        const CliRun r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 2) << c.arguments;
        EXPECT_EQ(r.out, "") << c.arguments;
        // Compares the whole of standard error, so a second complaint after the first would fail
        // the case too.
        EXPECT_EQ(r.err, std::string("carkit-cli: ") + c.problem + "\nTry 'carkit-cli --help' for more information.\n") << c.arguments;
    }
}

TEST_F(CarkitCli, CheckPrintsTheInfoLineOrTheLoadMessage) {
    const std::string infoLine = "Mod: Speedster by: Kim\nReplace car: 2005 Pagani Zonda F\n";
    const CliRun ok = run("check");  // the folder "mod" in the current folder
    EXPECT_EQ(ok.exitCode, 0);
    // Only the opening is fixed: the info lines must come first and the list of checked files
    // directly after them.
    EXPECT_EQ(ok.out.rfind(infoLine + "Checked:\n", 0), 0u) << ok.out;
    EXPECT_EQ(ok.err, "");

    // Moving the package away from ./mod means the runs below can find it through --mod alone. The
    // space in the new name also checks that the path survives as one argument, once as a separate
    // word and once in the --mod= form.
    fs::rename(modDir, root + "other mod");
    const CliRun elsewhere = run("--mod '" + root + "other mod' check");
    EXPECT_EQ(elsewhere.exitCode, 0);
    EXPECT_EQ(elsewhere.out.rfind(infoLine, 0), 0u) << elsewhere.out;
    // Every problem, each with its path and what to do; the window would
    // stop at "Geometry.bin: Can't open file.".
    fs::remove(root + "other mod/readme.txt");
    fs::remove(root + "other mod/geometry.bin");
    const CliRun broken = run("--mod='" + root + "other mod' check");
    EXPECT_EQ(broken.exitCode, 1);
    // The geometry message comes first although the read-me was removed first, so the order is
    // check's own and not that of the damage. As the whole text is compared, the files left in
    // place must bring no message.
    EXPECT_EQ(broken.err,
              "ERROR: File not found; copy the car's geometry.bin here (carkit-cli new DIR --from-game GAME_DIR --car "
              "ID starts from the stock car's): " +
                  root + "other mod/geometry.bin\n" +
                  "ERROR: File not found; write one for the players (the window's Readme opens it): " + root +
                  "other mod/readme.txt\n");
}

TEST_F(CarkitCli, InstallAndRestoreReportLikeTheMessageBoxes) {
    // Taken before the install so that the restore can be held to the exact bytes of the database,
    // not just to a success message.
    const std::vector<uint8_t> original = readBytes(database);
    const CliRun install = run("install ../game");  // made a full path ending in a separator
    EXPECT_EQ(install.exitCode, 0);
    EXPECT_EQ(install.out, "Mod installed successfully.\n");
    EXPECT_EQ(install.err, "");
    EXPECT_EQ(readText(carFile("geometry.bin")), "mod geometry");

    // The package in ./mod names the car; the terminal names it too.
    const CliRun restore = run("restore '" + gameDir + "'");
    EXPECT_EQ(restore.exitCode, 0);
    EXPECT_EQ(restore.out, "Mod uninstalled successfully. (ZONDA, 2005 Pagani Zonda F)\n");
    EXPECT_EQ(readBytes(database), original);

    // The package's car, with nothing installed for it, whether named or beside.
    for (const char* arguments : {"restore ../game", "--mod mod restore ../game"}) {
        // The restore above used up the record and the backups, so this one has nothing to work
        // from. It must fail with 1 and not report a second success, and the message must be the
        // same whether the package was found in ./mod or given with --mod.
        const CliRun again = run(arguments);
        EXPECT_EQ(again.exitCode, 1) << arguments;
        EXPECT_EQ(again.out, "") << arguments;
        EXPECT_EQ(again.err, "carkit-cli: nothing is installed for car ZONDA in " + gameDir +
                                 "\n(no install record and no backups).\n")
            << arguments;
    }

    // The parent of the current folder is root, which exists but holds no VKRU.exe. The first line
    // of the message stands without the program's name, and the line that gives the detail carries
    // the "carkit-cli: " prefix.
    const CliRun noGame = run("install ..");
    EXPECT_EQ(noGame.exitCode, 1);
    EXPECT_EQ(noGame.err, "Installation failed, can't locate VKR:Umbral folder.\ncarkit-cli: not a VKR:Umbral main folder: " +
                              root + "VKRU.exe not found\n");
}

TEST_F(CarkitCli, SilentCopyFailurePrintsItsReasonAndWhereTheLogLineWent) {
    // With the car's folder gone the game folder itself is still accepted, so the install gets as
    // far as copying and fails there.
    fs::remove_all(carDir);
    // Shared by both runs below: the reason must read the same whether or not the log could be
    // written, and only the closing line about the log differs.
    const std::string reason = "Installation failed, can't copy geometry.bin from:\n" + modDir +
                               "geometry.bin to:\n" + carDir + "geometry.bin\nReason: the car's folder does not exist: " +
                               carDir + "\n";
    const CliRun r = run("install ../game");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, reason + "carkit-cli: the failure is also logged in " + logPath + "\n");
    const std::string log = readText(logPath);
    // The log ends its lines with \r\n where the terminal gets \n, so the pattern is spelt out
    // again instead of reusing reason. The space at its start requires the message to follow
    // something else on its log line.
    EXPECT_NE(log.find(" Installation failed, can't copy geometry.bin from:\r\n" + modDir + "geometry.bin to:\r\n" +
                       carDir + "geometry.bin\r\n"),
              std::string::npos)
        << log;

    // A log file that cannot be written is no place to send the reader.
    fs::remove(logPath);
    // A folder standing at the log's path makes opening it for writing fail for every user, root
    // included, which a read-only file would not. The log file from the first run has to be
    // removed beforehand, since a folder cannot be created over it.
    fs::create_directories(logPath);
    const CliRun unlogged = run("install ../game");
    EXPECT_EQ(unlogged.exitCode, 1);
    EXPECT_EQ(unlogged.err, reason + "carkit-cli: the log line was not written: can't write to " + logPath +
                                ": Is a directory\n");
}

// The install record, not the package, says what goes back: the package may
// be gone or changed by the time the user restores.
TEST_F(CarkitCli, RestoreFromTheInstallRecordAlone) {
    const std::vector<uint8_t> original = readBytes(database);
    const std::string geometry = readText(carFile("geometry.bin"));
    ASSERT_EQ(run("install ../game").exitCode, 0);
    // From here on nothing but the game folder can tell restore which car was installed and what
    // to put back.
    fs::remove_all(modDir);

    // A car without a record is refused by name even though another car is recorded; the restore
    // that follows succeeds, so this refusal must have left the ZONDA record usable.
    const CliRun unknownCar = run("--car VIPER restore ../game");
    EXPECT_EQ(unknownCar.exitCode, 1);
    EXPECT_EQ(unknownCar.err, "carkit-cli: no install record for car VIPER in " + gameDir + "carkit/\n");

    const CliRun restore = run("restore ../game");
    EXPECT_EQ(restore.exitCode, 0) << restore.err;
    EXPECT_EQ(restore.out, "Mod uninstalled successfully. (ZONDA, 2005 Pagani Zonda F)\n");
    EXPECT_EQ(readBytes(database), original);
    EXPECT_EQ(readText(carFile("geometry.bin")), geometry);
    // Taking away the last record must take its folder too, so that a restored game has no trace
    // of carkit left in that place.
    EXPECT_FALSE(fs::exists(gameDir + "carkit"));

    // With neither a record nor a package there is no car to name, so the message speaks of the
    // game folder and points to --mod, the remaining way to reach backups.
    const CliRun nothing = run("restore ../game");
    EXPECT_EQ(nothing.exitCode, 1);
    EXPECT_EQ(nothing.err, "carkit-cli: nothing is installed by carkit in " + gameDir + " (no install record in " +
                               gameDir + "carkit/).\nGive the mod package with --mod DIR to restore from the backups "
                               "it describes.\n");
}

TEST_F(CarkitCli, StatusTellsTheTruthAndChangesNothing) {
    // A game without any install counts as consistent: status exits with 0, and its closing line
    // is the good one.
    const CliRun none = run("status ../game");
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, "Game folder: " + gameDir + "\nNo mod installed by carkit (no install record in " + gameDir +
                            "carkit/).\nEverything matches the install records.\n");

    ASSERT_EQ(run("install ../game").exitCode, 0);
    // Taken after the install, so the comparison holds status alone responsible for any
    // difference. It covers root as a whole, not just the game folder.
    auto before = snapshot(root);
    const CliRun installed = run("status ../game");
    EXPECT_EQ(installed.exitCode, 0) << installed.out;
    EXPECT_NE(installed.out.find("geometry.bin:              mod installed\n"), std::string::npos) << installed.out;
    EXPECT_NE(installed.out.find("restore:                   possible\n"), std::string::npos) << installed.out;
    EXPECT_EQ(snapshot(root), before);

    const CliRun json = run("status --json ../game");
    EXPECT_EQ(json.exitCode, 0);
    // The prefix pins the names, order and values of the first three members for programs that
    // read them. The rest of the document is only checked for being well-formed JSON.
    EXPECT_EQ(json.out.rfind("{\"game_folder\":\"" + gameDir + "\",\"game_found\":true,\"consistent\":true,", 0), 0u)
        << json.out;
    EXPECT_TRUE(json_check::isJsonDocument(json.out)) << json.out;

    // A damaged backup: status says so and fails; it still changes nothing.
    writeText(carFile("textures.bin.bak"), "cut short");
    // The test has just changed a file itself, so the older snapshot no longer serves as the
    // baseline.
    before = snapshot(root);
    const CliRun damaged = run("status ../game");
    // Status fails here although it ran to its end: its exit code reports the state of the
    // install, so a script can rely on it without reading the text.
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_NE(damaged.out.find("textures.bin.bak:          does not match the original (damaged or replaced?)  <--"),
              std::string::npos)
        << damaged.out;
    EXPECT_NE(damaged.out.find("restore:                   not possible"), std::string::npos) << damaged.out;
    EXPECT_EQ(snapshot(root), before);

    const CliRun noGame = run("status ..");
    EXPECT_EQ(noGame.exitCode, 1);
    EXPECT_EQ(noGame.err, "carkit-cli: no VKR:Umbral game folder: " + root + "VKRU.exe not found\n");
    const CliRun noFolder = run("status ../gone");
    EXPECT_EQ(noFolder.exitCode, 1);
    EXPECT_EQ(noFolder.err, "carkit-cli: folder not found: " + root + "gone\n");
}

// A car file changed since the install: the restore line holds restore's
// whole message, on one line.
TEST_F(CarkitCli, StatusGivesRestoresWholeReason) {
    ASSERT_EQ(run("install ../game").exitCode, 0);
    // The file now matches neither the mod's geometry nor the stock one, so restore would refuse
    // to overwrite it, and status has to predict that refusal.
    writeText(carFile("geometry.bin"), "a game update");
    const CliRun r = run("status ../game");
    EXPECT_EQ(r.exitCode, 1);
    const size_t at = r.out.find("  restore:                   not possible: ");
    ASSERT_NE(at, std::string::npos) << r.out;
    // find returns a position in the whole output, so subtracting at turns it into the length of
    // this one line without its line break.
    const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
    const std::string reason = line.substr(std::string("  restore:                   not possible: ").size());
    EXPECT_NE(reason.find(carFile("geometry.bin")), std::string::npos) << line;
    // One line, no gap left by a line break, the whole message to its end.
    EXPECT_EQ(reason.find("  "), reason.size() - 5) << line;
    // The marker "  <--" is 5 characters long. For a reason of "abc  <--" the size is 8 and the
    // first double space stands at 3, which is 8 - 5. A line break turned into two spaces, or
    // followed by an indent, would put a double space earlier and fail the check above. A message
    // cut at a line break would lack the marker at its end.
    EXPECT_EQ(reason.substr(reason.size() - 5), "  <--") << line;
    EXPECT_EQ(reason.find("..."), std::string::npos) << line;
}

// Two cars installed from two packages; each case starts from there.
class RestoreChoice : public CarkitCli {
protected:
    // Both paths end in a separator and hold finished packages beside the game; the tests copy
    // from them and never change them.
    std::string zondaPkg, viperPkg;

    // The order matters because both packages are made in the same folder. The ZONDA package is
    // copied out first, then mod.ini and the settings are rewritten for VIPER and the result is
    // copied as well. Removing modDir at the end leaves no package in ./mod, so a plain restore
    // has no hint about the car unless a test puts one there. fs::copy without options takes the
    // files of a folder but not its subfolders, so a package must stay flat for this to work.
    void SetUp() override {
        CarkitCli::SetUp();
        zondaPkg = root + "zonda-pkg/";
        viperPkg = root + "viper-pkg/";
        fs::copy(modDir, zondaPkg);
        writeModIni("VIPER", "Night Viper", "Kim", "mycar");
        writeSettings(sampleSettings(kViperRecord, -1));
        fs::copy(modDir, viperPkg);
        fs::remove_all(modDir);
    }
    // Builds the game anew each time, since a restore in the previous case has already changed it.
    // ZONDA goes in first and VIPER second, the reverse of the order in which the messages list
    // them. The function must return void for ASSERT_EQ to compile in it.
    void installBoth() {
        fs::remove_all(gameDir);
        makeGame({"ZONDA", "VIPER"});
        ASSERT_EQ(run("--mod ../zonda-pkg install ../game").exitCode, 0);
        ASSERT_EQ(run("--mod ../viper-pkg install ../game").exitCode, 0);
    }
};

// Walks through the ways a car can be chosen: --all, --car, --mod, the package in ./mod, and last
// the records themselves. The records left afterwards show that no other car was touched.
TEST_F(RestoreChoice, RestoreNamesItsCarAndDoesOnlyWhatWasAsked) {
    const std::string zonda = "Mod uninstalled successfully. (ZONDA, 2005 Pagani Zonda F)\n";
    const std::string viper = "Mod uninstalled successfully. (VIPER, 2006 Dodge Viper SRT-10)\n";
    const std::string which = "carkit-cli: which car? Cars installed by carkit:\n"
                              "  VIPER, 2006 Dodge Viper SRT-10\n"
                              "  ZONDA, 2005 Pagani Zonda F\n"
                              "Name one with --car ID, or restore every one of them with --all.\n";
    struct Case {
        bool packageBeside;  // the ZONDA package in ./mod
        const char* arguments;
        int exitCode;
        std::string out, err;
        std::vector<std::string> left;  // the cars still recorded
    };
    // With two cars and no hint the run stops with 2, the code for a command line that needs more,
    // and lists the choices. The fourth case has the ZONDA package beside but names VIPER, so
    // --car must win over ./mod; in the fifth --all must win over it too. VIPER precedes ZONDA in
    // the list and in the output of --all, whatever the order of installing.
    const Case cases[] = {
        {false, "restore ../game", 2, "", which, {"VIPER", "ZONDA"}},
        {true, "restore ../game", 0, zonda, "", {"VIPER"}},
        {false, "--mod ../viper-pkg restore ../game", 0, viper, "", {"ZONDA"}},
        {true, "--car VIPER restore ../game", 0, viper, "", {"ZONDA"}},
        {true, "restore --all ../game", 0, viper + zonda, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        installBoth();
        // A case before this one may have left its package in ./mod, which would decide the car
        // without the case asking for it.
        fs::remove_all(modDir);
        if (c.packageBeside) fs::copy(zondaPkg, modDir);
        // Taken once both installs are in place, so a refused run can be compared byte for byte
        // below.
        const auto before = snapshot(gameDir);
        const CliRun r = run(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(recordedCars(gameDir), c.left);
        if (c.exitCode != 0) {
            EXPECT_EQ(snapshot(gameDir), before);
        }
    }

    // One car left and nothing named: that one, by its name.
    installBoth();
    // The last case of the table left the ZONDA package in ./mod; it must go, or the plain restore
    // below would look for ZONDA instead of taking the one recorded car.
    fs::remove_all(modDir);
    ASSERT_EQ(run("--car ZONDA restore ../game").exitCode, 0);
    const CliRun lastCar = run("restore ../game");
    EXPECT_EQ(lastCar.exitCode, 0) << lastCar.err;
    EXPECT_EQ(lastCar.out, viper);

    // A package beside for a car with nothing installed names the cars that are.
    installBoth();
    ASSERT_EQ(run("--car ZONDA restore ../game").exitCode, 0);
    fs::copy(zondaPkg, modDir);
    // One car is still recorded, yet restore must not fall back to it: the package beside says
    // ZONDA, and putting back VIPER would undo something the user did not ask for. The exit code
    // is 1 and not 2, because a car was chosen and had nothing installed.
    const CliRun other = run("restore ../game");
    EXPECT_EQ(other.exitCode, 1);
    EXPECT_EQ(other.err, "carkit-cli: nothing is installed for car ZONDA in " + gameDir +
                             "\n(no install record and no backups).\nCars installed by carkit:\n"
                             "  VIPER, 2006 Dodge Viper SRT-10\n"
                             "Name one with --car ID, or restore every one of them with --all.\n");
}

// A dry run prints the plan and leaves every byte and name of the game as it was.
TEST_F(CarkitCli, DryRunPrintsThePlanAndChangesNothing) {
    struct Case {
        const char* arguments;
        // A restore has something to plan only after a real install, so these cases run one before
        // the snapshot is taken.
        bool installedFirst;
        int exitCode;
        std::vector<std::string> lines;  // each somewhere in the output
    };
    const std::string db = gameDir + "global/GlobalMemoryFile.bin";
    // The lines are searched for one by one, so their order in the output is not checked. The
    // record's path is left without its ending and the third restore case gives only fragments, so
    // those match as parts of a longer line. The last case has no game folder at all and must fail
    // with the words of a real install.
    const Case cases[] = {
        {"install --dry-run ../game", false, 0,
         {"would back up " + carFile("geometry.bin") + " to " + carFile("geometry.bin.bak") + "\n",
          "would back up " + carFile("textures.bin") + " to " + carFile("textures.bin.bak") + "\n",
          "would back up the database " + db + " to " + db + ".bak\n",
          "would copy " + modDir + "geometry.bin over " + carFile("geometry.bin") + "\n",
          "would copy " + modDir + "textures.bin over " + carFile("textures.bin") + "\n",
          "would write the mod's 64 bytes at 0x7DF60 of the database " + db + "\n",
          "Dry run: nothing was changed.\n"}},
        {"restore --dry-run ../game", true, 0,
         {"would move the backup " + carFile("geometry.bin.bak") + " back to " + carFile("geometry.bin") + "\n",
          "would move the backup " + carFile("textures.bin.bak") + " back to " + carFile("textures.bin") + "\n",
          "would put back the original 64 bytes at 0x7DF60 of the database " + db + "\n",
          "would remove the install record " + gameDir + "carkit/ZONDA",
          "Dry run: nothing was changed. (ZONDA, 2005 Pagani Zonda F)\n"}},
        {"--car ZONDA --dry-run restore ../game", true, 0, {"would move the backup ", "Dry run: nothing was changed."}},
        // A refused plan is the same refusal as the real run's.
        {"install --dry-run ../gone", false, 1, {"Installation failed, can't locate VKR:Umbral folder.\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        fs::remove_all(gameDir);
        makeGame();
        if (c.installedFirst) {
            ASSERT_EQ(run("install ../game").exitCode, 0);
        }
        // Covers root, so a dry run that wrote into the package or beside the game would be caught
        // as well.
        const auto before = snapshot(root);
        const CliRun r = run(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        // Searches both streams together, since a plan goes to standard output and a refusal to
        // standard error.
        for (const std::string& line : c.lines) EXPECT_NE((r.out + r.err).find(line), std::string::npos) << line << "\n" << r.out << r.err;
        EXPECT_EQ(snapshot(root), before);
    }

    // A restore the plan refuses says why, as the real one would.
    ASSERT_EQ(run("install ../game").exitCode, 0);
    writeText(carFile("geometry.bin"), "a game update");
    const auto before = snapshot(root);
    const CliRun refused = run("restore --dry-run ../game");
    EXPECT_EQ(refused.exitCode, 1);
    // The plan must be refused as a whole: printing the steps up to the one that fails would
    // suggest that a part of the restore could be done.
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find(carFile("geometry.bin")), std::string::npos) << refused.err;
    EXPECT_EQ(snapshot(root), before);
}

// The mod's texture names against the stock car's pack, compared as the game
// finds them: by the hash of the upper-case name.
TEST_F(CarkitCli, TextureCoverageAgainstTheStockCar) {
    // Each pair gives a picture file and the name it gets in the pack. Only the final .dds is
    // dropped from a name, so "wheel.rim_01.dds" keeps its inner dot and is reported as
    // WHEEL.RIM_01.
    const auto stock = compilePack(
        "stock",
        {{"checker_dxt1.dds", "BODY.dds"}, {"glass_dxt5.dds", "GLASS.dds"}, {"wheel.rim_01.dds", "wheel.rim_01.dds"}});
    const auto full = compilePack(
        "full",
        {{"checker_dxt1.dds", "body.dds"}, {"glass_dxt5.dds", "Glass.dds"}, {"wheel.rim_01.dds", "WHEEL.RIM_01.dds"}});
    // Against the three stock names, glass.dds matches GLASS in another case, BODY and
    // WHEEL.RIM_01 have no partner, and MY_PAINT has none on the stock side. That gives the "2
    // textures" and "1 texture" of the two messages below.
    const auto partial =
        compilePack("partial", {{"checker_dxt1.dds", "MY_PAINT.dds"}, {"glass_dxt5.dds", "glass.dds"}});
    const std::string modPack = modDir + "textures.bin";
    const std::string missing = "ERROR: Missing 2 textures of the stock car (" + carFile("textures.bin") +
                                "): BODY, WHEEL.RIM_01; the game shows those parts without a texture. Name the "
                                "pictures as the stock car's textures (texforge-cli extract lists them): " + modPack +
                                "\n";
    // Kept without its severity word, which is added where the text is compared. A missing texture
    // is an error for check, while an unused one is just a warning.
    const std::string unused = "1 texture the stock car does not have, never shown by the game: MY_PAINT: " + modPack + "\n";
    struct Case {
        const char* what;
        std::vector<uint8_t> mod;
        int exitCode;
        std::string err;
    };
    const Case cases[] = {
        {"every stock name, in other cases", full, 0, ""},
        {"body missing, one unused", partial, 1, missing + "WARNING: " + unused},
    };
    writeBytes(carFile("textures.bin"), stock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(modPack, c.mod);
        const CliRun check = run("check --game ../game");
        EXPECT_EQ(check.exitCode, c.exitCode) << check.out;
        EXPECT_EQ(check.err, c.err);
        EXPECT_NE(check.out.find("  textures.bin against the stock car's " + carFile("textures.bin")),
                  std::string::npos)
            << check.out;
    }

    // install warns with the same lines before it changes anything, then installs.
    const CliRun install = run("install ../game");
    EXPECT_EQ(install.exitCode, 0);
    // substr(7) drops "ERROR: ", which is 7 characters long, so the same sentence is expected
    // under "WARNING: ".
    EXPECT_EQ(install.err, "WARNING: " + missing.substr(7) + "WARNING: " + unused);
    // Installed, the stock pack is the backup.
    const CliRun after = run("check --game ../game");
    // The car's textures.bin is now the mod's own pack; compared with that, nothing would be
    // missing. Check has to read the .bak file to find the stock names again.
    EXPECT_NE(after.err.find("of the stock car (" + carFile("textures.bin.bak") + "): BODY"), std::string::npos)
        << after.err;

    // A game folder that is none, or a stock pack that is not a pack: not compared, said so.
    const CliRun noGame = run("check --game ..");
    EXPECT_EQ(noGame.exitCode, 1);
    EXPECT_EQ(noGame.err, "ERROR: Textures not compared with the stock car's: not a VKR:Umbral main folder, " +
                              root + "VKRU.exe not found: " + modPack + "\n");
}

// Text from outside (a mod.ini value, a texture's name in a pack, a record
// file's name or content) reaches the terminal with its control characters
// as \xHH: an escape sequence in it cannot drive the terminal, and a line
// break in it cannot pass for a line of carkit's own.
TEST_F(CarkitCli, OutsideTextIsShownEscaped) {
    writeBytes(carFile("textures.bin"), compilePack("stock", {{"checker_dxt1.dds", "BODY.dds"}}));
    // Holds the byte 9B in two forms: alone, where it is not valid UTF-8, and after C2, where the
    // pair encodes the control character U+009B. Terminals may take either as the start of a
    // control sequence, so both must come out as \xHH, byte by byte.
    const std::vector<uint8_t> oddNames =
        compilePack("odd", {{"checker_dxt1.dds", "body.dds"}, {"glass_dxt5.dds", "MY\x9bPAINT\xc2\x9b.dds"}});
    const std::string records = gameDir + "carkit/";
    struct Case {
        const char* what;
        std::function<void()> plant;
        const char* arguments;
        std::string shown;  // in the output or the errors
    };
    // In the expected texts "\\x1b" is four visible characters, while "\x1b" in the planted texts
    // is the single escape byte. The record named "EVIL\nCar ZONDA" would, printed raw, show a
    // second line that reads like a status heading for ZONDA; escaped, it stays on one line as
    // EVIL\x0aCar ZONDA.
    const Case cases[] = {
        {"car_folder", [&] { writeModIni("ZON\x1b]2;owned\x07", "Speedster", "Kim", "mycar"); }, "check",
         "car_folder ZON\\x1b]2;owned\\x07 is not a car of the game"},
        {"settings", [&] { writeModIni("ZONDA", "Speedster", "Kim", "my\x1b[2Jcar"); }, "check",
         "  my\\x1b[2Jcar.umbral: missing\n"},
        {"texture name, check", [&] { writeBytes(modDir + "textures.bin", oddNames); }, "check --game ../game",
         "never shown by the game: MY\\x9bPAINT\\xc2\\x9b: "},
        {"texture name, install", [&] { writeBytes(modDir + "textures.bin", oddNames); }, "install --dry-run ../game",
         "never shown by the game: MY\\x9bPAINT\\xc2\\x9b: "},
        {"record file name, status",
         [&] {
             fs::create_directories(records);
             writeText(records + "EVIL\nCar ZONDA.install", "state=installed\n");
         },
         "status ../game", "Car EVIL\\x0aCar ZONDA: install record can't be used: " + records + "EVIL\\x0aCar ZONDA"},
        {"record file name and content, restore",
         [&] {
             fs::create_directories(records);
             writeText(records + "EVIL\n.install", "mod\x1b[2J\n");
         },
         "restore --all --dry-run ../game",
         "the install record of car EVIL\\x0a can't be used:\n" + records +
             "EVIL\\x0a.install: line without a value: mod\\x1b[2J\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the package back into a sound state and clears the planted records before planting
        // the next text, so each case shows its own oddity and not what the one before left
        // behind.
        writeModPackage();
        useExampleFile("textures.bin");
        useExampleFile("view.bmp");
        fs::remove_all(records);
        c.plant();
        const CliRun r = run(c.arguments);
        const std::string printed = r.out + r.err;
        EXPECT_NE(printed.find(c.shown), std::string::npos) << printed;
        // Counts control bytes other than the line break, which the program's own lines need. The
        // cast matters where char is signed: a byte such as C3 would be negative there, fall below
        // 0x20 and be counted wrongly. Bytes from 80 up are not covered by this count; the
        // expected text above checks those.
        EXPECT_EQ(std::count_if(printed.begin(), printed.end(),
                                [](char b) { return b != '\n' && static_cast<unsigned char>(b) < 0x20; }),
                  0)
            << printed;
    }
}

// A mod.ini that is not UTF-8 is an older Windows-1252 file: its names
// come out as the characters they are, in valid UTF-8 (a name whose bytes
// are not UTF-8 at all, a file name, keeps them in a _bytes member: see
// the JSON writer's tests).
TEST_F(CarkitCli, StatusJsonShowsAWindows1252ModIniAsItsCharacters) {
    writeModIni("ZONDA", "Caf\xE9 Racer", "J\xF6rg", "mycar");  // as an older Windows editor saves mod.ini
    ASSERT_EQ(run("install ../game").exitCode, 0);
    const CliRun json = run("status --json ../game");
    EXPECT_EQ(json.exitCode, 0);
    // E9 is U+00E9 and becomes C3 A9 in UTF-8, and F6 is U+00F6 and becomes C3 B6. Copying the
    // bytes unchanged would make the JSON invalid UTF-8, and replacing them would lose the
    // letters.
    EXPECT_NE(json.out.find("\"mod\":\"Caf\xC3\xA9 Racer\",\"author\":\"J\xC3\xB6rg\","), std::string::npos)
        << json.out;
    EXPECT_TRUE(isValidUtf8(json.out));
    EXPECT_TRUE(json_check::isJsonDocument(json.out)) << json.out;
}

// Every error check reports stops install before anything changes, in
// check's words; a warning does not.
TEST_F(CarkitCli, InstallRefusesEveryErrorCheckReports) {
    struct Case {
        const char* what;
        std::function<void()> breakPackage;
        // Often just the start of the line, enough to find it; the full line is taken from check's
        // output below.
        std::string error;  // check's line, as both print it
    };
    const Case cases[] = {
        {"empty geometry", [&] { writeText(modDir + "geometry.bin", ""); },
         "ERROR: Geometry file is empty: " + modDir + "geometry.bin"},
        {"no geometry", [&] { fs::remove(modDir + "geometry.bin"); },
         "ERROR: File not found; copy the car's geometry.bin here"},
        {"textures not a pack", [&] { writeText(modDir + "textures.bin", "mod textures"); },
         "ERROR: Not a sound texture pack: "},
        {"no textures", [&] { fs::remove(modDir + "textures.bin"); }, "ERROR: File not found; compile one"},
        {"no read-me", [&] { fs::remove(modDir + "readme.txt"); }, "ERROR: File not found; write one for the players"},
        {"preview not a picture", [&] { writeText(modDir + "view.bmp", "BM"); },
         "ERROR: The window cannot show this picture: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Repairs the package before breaking it again, so that each case has a single fault. The
        // game needs no such reset, as no run in this loop may change it.
        writeModPackage();
        useExampleFile("textures.bin");
        useExampleFile("view.bmp");
        c.breakPackage();
        const CliRun check = run("check");
        EXPECT_EQ(check.exitCode, 1);
        const size_t at = check.err.find(c.error);
        ASSERT_NE(at, std::string::npos) << check.err;
        // The line is cut from what check really printed, up to its line break. Install is then
        // held to that whole line, path included, and not only to the beginning given in the
        // table.
        const std::string line = check.err.substr(at, check.err.find('\n', at) - at);
        const auto before = snapshot(gameDir);
        // The real run and the dry run must refuse alike, or a dry run could promise an install
        // that then fails.
        for (const char* install : {"install ../game", "install --dry-run ../game"}) {
            const CliRun refused = run(install);
            EXPECT_EQ(refused.exitCode, 1) << install;
            EXPECT_NE(refused.err.find(line + "\n"), std::string::npos) << install << ": " << refused.err;
            EXPECT_EQ(snapshot(gameDir), before) << install;
        }
    }
    // A warning (a preview larger than the window's area) stops nothing.
    writeModPackage();
    useExampleFile("textures.bin");
    // Being 8 pixels too wide is enough to bring the warning, while the picture itself stays
    // readable and so is no error.
    RgbaImage big(kPreviewAreaWidth + 8, kPreviewAreaHeight);
    writeBytes(modDir + "view.bmp", previewBmpFile(big));
    EXPECT_NE(run("check").err.find("WARNING: "), std::string::npos);
    EXPECT_EQ(run("install ../game").exitCode, 0);
}

// make-preview fits any picture whole into the window's picture area, and
// check takes what it writes.
TEST_F(CarkitCli, MakePreviewFitsThePictureWhole) {
    struct Case {
        PictureKind kind;
        const char* file;
        uint32_t width, height;
        uint32_t left, top, boxWidth, boxHeight;  // where the picture lands in 514 x 250
    };
    // The smaller of the two scales decides. For 1024 x 600 these are 514/1024 = 0.502 and 250/600
    // = 0.417, so the picture becomes 426.7, rounded to 427, by 250, and the left bar is (514 -
    // 427) / 2 = 43.5, cut to 43. For 100 x 400 the width 62.5 goes up to 63 and the bar 225.5
    // down to 225. The 20 x 10 picture grows 25 times to 500 x 250.
    const Case cases[] = {
        {PictureKind::jpeg, "wide.jpg", 1024, 600, 43, 0, 427, 250},  // bars left and right
        {PictureKind::png, "tall.png", 100, 400, 225, 0, 63, 250},
        {PictureKind::png, "flat.png", 1028, 100, 0, 100, 514, 50},  // bars above and below
        {PictureKind::bmp, "exact.bmp", 514, 250, 0, 0, 514, 250},
        {PictureKind::tga, "small.tga", 20, 10, 7, 0, 500, 250},  // grows
    };
    const uint8_t colour[3] = {200, 100, 50};
    const std::string view = modDir + "view.bmp";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        RgbaImage picture(c.width, c.height);
        // One opaque colour throughout, so scaling cannot change it and a wrong pixel points to a
        // wrong place or channel order.
        for (size_t i = 0; i < picture.pixels.size(); i += 4)
            for (int k = 0; k < 4; ++k) picture.pixels[i + k] = k < 3 ? colour[k] : 255;
        writeBytes(root + c.file, pictureFile(c.kind, picture, 3));
        // The result goes to the package's view.bmp as no -o is given, and -y is needed because
        // the case before has already written that file.
        const CliRun made = run("make-preview ../" + std::string(c.file) + " -y");
        ASSERT_EQ(made.exitCode, 0) << made.err;
        EXPECT_EQ(made.out, "Wrote " + view + ": 514 x 250, 24 bits per pixel, from ../" + c.file + " (" +
                                std::to_string(c.width) + " x " + std::to_string(c.height) + ")\n");
        const std::vector<uint8_t> bmp = readBytes(view);
        // 54 bytes of headers come before the pixels. A row takes 514 x 3 = 1542 bytes, padded to
        // 1544 because BMP rows fill whole groups of four bytes, and there are 250 rows.
        ASSERT_EQ(bmp.size(), 54u + 1544u * 250u);
        // The bottom row first, blue green red.
        auto pixel = [&](uint32_t x, uint32_t y) { return bmp.data() + 54 + (249 - y) * 1544 + x * 3; };
        // Allows a difference below 8 per channel, as JPEG does not keep colours exactly. The
        // indexes run backwards because the file stores blue first while colour starts with red.
        auto near = [&](const uint8_t* p) {
            return std::abs(p[2] - colour[0]) < 8 && std::abs(p[1] - colour[1]) < 8 && std::abs(p[0] - colour[2]) < 8;
        };
        // The last column and row inside the picture, so the bars begin one further on: for
        // wide.jpg right is 43 + 427 - 1 = 469 and the bar starts at 470.
        const uint32_t right = c.left + c.boxWidth - 1, bottom = c.top + c.boxHeight - 1;
        for (const auto& at : {std::make_pair(c.left, c.top), std::make_pair(right, bottom),
                               std::make_pair(c.left + c.boxWidth / 2, c.top + c.boxHeight / 2)})
            EXPECT_TRUE(near(pixel(at.first, at.second))) << at.first << "," << at.second;
        const uint8_t black[3] = {0, 0, 0};
        // The pixels that touch the picture on both sides must be exactly black, so an edge
        // blended into the bar or a box one pixel off would fail. The condition is needed because
        // left is unsigned: with 0, left - 1 would wrap to a huge column.
        if (c.left > 0) {
            EXPECT_EQ(std::memcmp(pixel(c.left - 1, 125), black, 3), 0);
            EXPECT_EQ(std::memcmp(pixel(right + 1, 125), black, 3), 0);
        }
        // Does the same for bars above and below, in the middle column; for flat.png these are
        // rows 99 and 150.
        if (c.top > 0) {
            EXPECT_EQ(std::memcmp(pixel(257, c.top - 1), black, 3), 0);
            EXPECT_EQ(std::memcmp(pixel(257, bottom + 1), black, 3), 0);
        }
        const CliRun check = run("check");
        EXPECT_EQ(check.exitCode, 0) << check.err;
        EXPECT_NE(check.out.find("  view.bmp: 514 x 250, 24 bits per pixel\n"), std::string::npos) << check.out;
    }

    // An existing file stays unless -y; what is no picture is said so.
    const std::vector<uint8_t> kept = readBytes(view);
    const CliRun again = run("make-preview ../wide.jpg");
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.err, "carkit-cli: file exists (add -y to replace it): " + view + "\n");
    writeText(root + "notes.txt", "not a picture");
    // -o sends the result elsewhere, so the error is about the picture itself and not about a
    // view.bmp that already exists.
    const CliRun notPicture = run("make-preview ../notes.txt -o ../other.bmp");
    EXPECT_EQ(notPicture.exitCode, 1);
    EXPECT_EQ(notPicture.err,
              "carkit-cli: Picture cannot be read: notes.txt\n  found no PNG, TGA, BMP, JPEG, PSD or GIF picture\n");
    // A picture that cannot be read must not leave an empty or half-written file at the place
    // named with -o.
    EXPECT_FALSE(fs::exists(root + "other.bmp"));
    EXPECT_EQ(readBytes(view), kept);
    const CliRun missing = run("make-preview ../gone.png -o ../other.bmp");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "carkit-cli: File not found: ../gone.png\n");
}

}  // namespace
}  // namespace carkit_test
