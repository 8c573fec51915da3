// carkit-cli's check, install and restore, and its command line.
#include <filesystem>
#include <string>

#include "cli_fixture.h"
#include "json_check.h"
#include "utf8.h"
#include "vkr_version.h"

namespace fs = std::filesystem;

namespace carkit_test {
namespace {

TEST_F(CarkitCli, HelpVersionAndUsageErrors) {
    const CliRun version = run("--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "carkit-cli " VKR_VERSION "\n");

    const CliRun help = run("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: carkit-cli [--mod DIR] check\n", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    // Asking for help is never an error, whatever stands around it.
    for (const char* arguments : {"-h", "check --help", "install --help", "restore --car X --help", "status --help",
                                  "cars --help", "make-settings --help", "show-settings --help", "new --help",
                                  "uninstall --help"}) {
        const CliRun r = run(arguments);
        EXPECT_EQ(r.exitCode, 0) << arguments;
        EXPECT_EQ(r.out, help.out) << arguments;
    }

    struct Case {
        const char* arguments;
        const char* problem;
    };
    const Case cases[] = {
        {"", "missing command (check, install, restore, status, cars, make-settings, show-settings or new)"},
        {"--bogus check", "unknown option: --bogus"},
        {"uninstall x", "unknown command: uninstall"},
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
        EXPECT_EQ(r.err, std::string("carkit-cli: ") + c.problem + "\nTry 'carkit-cli --help' for more information.\n") << c.arguments;
    }
}

TEST_F(CarkitCli, CheckPrintsTheInfoLineOrTheLoadMessage) {
    const std::string infoLine = "Mod: Speedster by: Kim\nReplace car: 2005 Pagani Zonda F\n";
    const CliRun ok = run("check");  // the folder "mod" in the current folder
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_EQ(ok.out.rfind(infoLine + "Checked:\n", 0), 0u) << ok.out;
    EXPECT_EQ(ok.err, "");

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
    EXPECT_EQ(broken.err,
              "ERROR: File not found; copy the car's geometry.bin here (carkit-cli new DIR --from-game GAME_DIR --car "
              "ID starts from the stock car's): " +
                  root + "other mod/geometry.bin\n" +
                  "ERROR: File not found; write one for the players (the window's Readme opens it): " + root +
                  "other mod/readme.txt\n");
}

TEST_F(CarkitCli, InstallAndRestoreReportLikeTheMessageBoxes) {
    const std::vector<uint8_t> original = readBytes(database);
    const CliRun install = run("install ../game");  // made a full path ending in a separator
    EXPECT_EQ(install.exitCode, 0);
    EXPECT_EQ(install.out, "Mod installed successfully.\n");
    EXPECT_EQ(install.err, "");
    EXPECT_EQ(readText(carFile("geometry.bin")), "mod geometry");

    const CliRun restore = run("restore '" + gameDir + "'");
    EXPECT_EQ(restore.exitCode, 0);
    EXPECT_EQ(restore.out, "Mod uninstalled successfully.\n");
    EXPECT_EQ(readBytes(database), original);

    // Without --mod the game's records decide, never the package beside the program.
    const CliRun again = run("restore ../game");
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(again.err, "carkit-cli: nothing is installed by carkit in " + gameDir + " (no install record in " +
                             gameDir + "carkit/).\nGive the mod package with --mod DIR to restore from the backups "
                             "it describes.\n");
    // Asked for the package: its car, with nothing installed for it.
    const CliRun package = run("--mod mod restore ../game");
    EXPECT_EQ(package.exitCode, 1);
    EXPECT_EQ(package.err, "carkit-cli: nothing is installed for car ZONDA in " + gameDir +
                               "\n(no install record and no backups).\n");

    const CliRun noGame = run("install ..");
    EXPECT_EQ(noGame.exitCode, 1);
    EXPECT_EQ(noGame.err, "Installation failed, can't locate VKR:Umbral folder.\ncarkit-cli: not a VKR:Umbral main folder: " +
                              root + "VKRU.exe not found\n");
}

TEST_F(CarkitCli, SilentCopyFailurePrintsItsReasonAndWhereTheLogLineWent) {
    fs::remove_all(carDir);
    const std::string reason = "Installation failed, can't copy geometry.bin from:\n" + modDir +
                               "geometry.bin to:\n" + carDir + "geometry.bin\nReason: the car's folder does not exist: " +
                               carDir + "\n";
    const CliRun r = run("install ../game");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, reason + "carkit-cli: the failure is also logged in " + logPath + "\n");
    const std::string log = readText(logPath);
    EXPECT_NE(log.find(" Installation failed, can't copy geometry.bin from:\r\n" + modDir + "geometry.bin to:\r\n" +
                       carDir + "geometry.bin\r\n"),
              std::string::npos)
        << log;

    // A log file that cannot be written is no place to send the reader.
    fs::remove(logPath);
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
    fs::remove_all(modDir);

    const CliRun unknownCar = run("--car VIPER restore ../game");
    EXPECT_EQ(unknownCar.exitCode, 1);
    EXPECT_EQ(unknownCar.err, "carkit-cli: no install record for car VIPER in " + gameDir + "carkit/\n");

    const CliRun restore = run("restore ../game");
    EXPECT_EQ(restore.exitCode, 0) << restore.err;
    EXPECT_EQ(restore.out, "Mod uninstalled successfully.\n");
    EXPECT_EQ(readBytes(database), original);
    EXPECT_EQ(readText(carFile("geometry.bin")), geometry);
    EXPECT_FALSE(fs::exists(gameDir + "carkit"));

    const CliRun nothing = run("restore ../game");
    EXPECT_EQ(nothing.exitCode, 1);
    EXPECT_EQ(nothing.err, "carkit-cli: nothing is installed by carkit in " + gameDir + " (no install record in " +
                               gameDir + "carkit/).\nGive the mod package with --mod DIR to restore from the backups "
                               "it describes.\n");
}

TEST_F(CarkitCli, StatusTellsTheTruthAndChangesNothing) {
    const CliRun none = run("status ../game");
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, "Game folder: " + gameDir + "\nNo mod installed by carkit (no install record in " + gameDir +
                            "carkit/).\nEverything matches the install records.\n");

    ASSERT_EQ(run("install ../game").exitCode, 0);
    auto before = snapshot(root);
    const CliRun installed = run("status ../game");
    EXPECT_EQ(installed.exitCode, 0) << installed.out;
    EXPECT_NE(installed.out.find("geometry.bin:              mod installed\n"), std::string::npos) << installed.out;
    EXPECT_NE(installed.out.find("restore:                   possible\n"), std::string::npos) << installed.out;
    EXPECT_EQ(snapshot(root), before);

    const CliRun json = run("status --json ../game");
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_EQ(json.out.rfind("{\"game_folder\":\"" + gameDir + "\",\"game_found\":true,\"consistent\":true,", 0), 0u)
        << json.out;
    EXPECT_TRUE(json_check::isJsonDocument(json.out)) << json.out;

    // A damaged backup: status says so and fails; it still changes nothing.
    writeText(carFile("textures.bin.bak"), "cut short");
    before = snapshot(root);
    const CliRun damaged = run("status ../game");
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_NE(damaged.out.find("textures.bin.bak:          does not match the original (damaged or replaced?)  <--"),
              std::string::npos)
        << damaged.out;
    EXPECT_NE(damaged.out.find("restore:                   not possible"), std::string::npos) << damaged.out;
    EXPECT_EQ(snapshot(root), before);

    const CliRun noGame = run("status ..");
    EXPECT_EQ(noGame.exitCode, 1);
    EXPECT_EQ(noGame.err, "carkit-cli: no VKR:Umbral game folder: " + root + "VKRU.exe not found\n");
}


TEST_F(CarkitCli, StatusJsonIsValidUtf8ForAWindows1252ModName) {
    writeModIni("ZONDA", "Caf\xE9 Racer", "J\xF6rg", "mycar");  // as a Windows editor saves mod.ini
    ASSERT_EQ(run("install ../game").exitCode, 0);
    const CliRun json = run("status --json ../game");
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_NE(json.out.find("\"mod\":\"Caf\xC3\xA9 Racer\",\"author\":\"J\xC3\xB6rg\","), std::string::npos) << json.out;
    EXPECT_TRUE(isValidUtf8(json.out));
    EXPECT_TRUE(json_check::isJsonDocument(json.out)) << json.out;
}

}  // namespace
}  // namespace carkit_test
