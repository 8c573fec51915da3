// carkit-cli's check, install and restore, and its command line.
#include <filesystem>
#include <string>

#include "cli_fixture.h"

namespace fs = std::filesystem;

namespace carkit_test {
namespace {

TEST_F(CarkitCli, HelpVersionAndUsageErrors) {
    const CliRun version = run("--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "carkit-cli 1.0\n");

    const CliRun help = run("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: carkit-cli [--mod DIR] check\n", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");

    struct Case {
        const char* arguments;
        const char* problem;
    };
    const Case cases[] = {
        {"", "no command given"},
        {"--bogus check", "unknown option: --bogus"},
        {"uninstall x", "unknown command: uninstall"},
        {"install", "install needs exactly one game folder"},
        {"restore a b", "restore needs exactly one game folder"},
        {"check extra", "check takes no game folder"},
        {"check --mod", "--mod needs a folder"},
        {"cars extra", "cars takes no operands"},
        {"cars --json=1", "--json takes no value"},
        {"cars --car ZONDA", "--car is not an option of cars"},
        {"--mod m cars", "--mod is not an option of cars"},
        {"check --json", "--json is not an option of check"},
        {"make-settings --car", "--car needs an identifier"},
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
        EXPECT_EQ(r.err, std::string("carkit-cli: ") + c.problem + "\nTry 'carkit-cli --help'.\n") << c.arguments;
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
    fs::remove(root + "other mod/readme.txt");
    const CliRun broken = run("--mod='" + root + "other mod' check");
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_EQ(broken.err, "Readme.txt: Can't open file.\n");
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

    const CliRun again = run("restore ../game");
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(again.err, "Backup file: \n" + carFile("geometry.bin.bak") + "\nfile not found.\n");

    const CliRun noGame = run("install ..");
    EXPECT_EQ(noGame.exitCode, 1);
    EXPECT_EQ(noGame.err, "Installation failed, can't locate VKR:Umbral folder.\ncarkit-cli: not a VKR:Umbral main folder: " +
                              root + "VKRU.exe not found\n");
}

TEST_F(CarkitCli, SilentCopyFailureTellsWhereTheLogLineWent) {
    fs::remove_all(carDir);
    const CliRun r = run("install ../game");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "carkit-cli: installation failed; the reason is logged in " + logPath + "\n");
    const std::string log = readText(logPath);
    EXPECT_NE(log.find(" Installation failed, can't copy geometry.bin from:\r\n" + modDir + "geometry.bin to:\r\n" +
                       carDir + "geometry.bin\r\n"),
              std::string::npos)
        << log;
}

}  // namespace
}  // namespace carkit_test
