// The game folder carkit's window remembers: written whole through the atomic
// helper, read back exactly, and ignored whenever it cannot be read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game_folder_setting.h"
#include "platform.h"
#include "byte_files.h"
#include "temp_folder.h"

namespace {

// Writes the remembered game folder to a settings file in a temporary folder, reads it back, and
// checks how the settings place is picked from the environment. Tests either go through
// rememberGameFolder and then readRememberedGameFolder, or plant a file by hand and only read it.
// The fixture's path lies in a subfolder that does not exist yet, so the first write has to create
// it. Content that can't be used reads as an empty string, while a failed write comes back as a
// Status with a code and a text.
struct GameFolderSetting : ::testing::Test {
    TempFolder dir;
    // Built from dir, so dir must stay declared above it: members are initialised in the order
    // they are declared.
    std::string settings = dir / "VKR modkit" + std::string(1, kPathSeparator) + "carkit.ini";
};

TEST_F(GameFolderSetting, RoundTripCreatesTheSettingsFolder) {
    const std::string game = "C:\\Games\\VKR Umbral\\";
    const Status remembered = rememberGameFolder(settings, game);
    ASSERT_TRUE(remembered) << remembered.problem.text;
    EXPECT_EQ(readText(settings), "[carkit]\r\ngame_folder=C:\\Games\\VKR Umbral\\\r\n");
    EXPECT_EQ(readRememberedGameFolder(settings), game);
}

TEST_F(GameFolderSetting, LaterChoiceReplacesTheFileLeavingNoTemporaryFile) {
    ASSERT_TRUE(rememberGameFolder(settings, "/games/first/"));
    ASSERT_TRUE(rememberGameFolder(settings, "/games/second/"));
    EXPECT_EQ(readRememberedGameFolder(settings), "/games/second/");
    std::vector<std::string> names;
    // Lists the whole folder, so a temporary file left by either write would show up as a second
    // name.
    for (const auto& entry : std::filesystem::directory_iterator(dir / "VKR modkit"))
        names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"carkit.ini"});
}

TEST_F(GameFolderSetting, UnreadableSettingsGiveNoFolder) {
    struct Case {
        const char* what;
        std::string content;  // empty: no file at all
    };
    // The junk has an explicit length because its leading NUL would otherwise end the string at
    // once. The last case holds a valid section and key ahead of 2 << 20 = 2097152 semicolons, so
    // its size is the reason to ignore it.
    const Case cases[] = {
        {"missing file", ""},
        {"no section", "game_folder=C:\\Games\\\r\n"},
        {"other section", "[texforge]\r\ngame_folder=C:\\Games\\\r\n"},
        {"no key", "[carkit]\r\nother=1\r\n"},
        {"binary junk", std::string("\x00\xff\x13[carkit\x00", 9)},
        {"larger than a settings file", "[carkit]\r\ngame_folder=C:\\\r\n" + std::string(2 << 20, ';')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so that no earlier carkit.ini can stand in for the missing
        // one.
        TempFolder own;
        const std::string path = own / "carkit.ini";
        if (!c.content.empty()) own.write("carkit.ini", c.content);
        EXPECT_EQ(readRememberedGameFolder(path), "");
    }
    EXPECT_EQ(readRememberedGameFolder(""), "");
    // A folder where the file should be.
    dir.makeFolder("carkit.ini");
    EXPECT_EQ(readRememberedGameFolder(dir / "carkit.ini"), "");
}

TEST_F(GameFolderSetting, FileFromAWindowsEditorIsRead) {
    // A byte-order mark, other keys and case as a person may type them.
    dir.write("carkit.ini", "\xEF\xBB\xBF; kept by carkit\r\n[CarKit]\r\nother=x\r\nGame_Folder = D:\\VKR\\ \r\n");
    // The blank after the last backslash is trimmed, the backslash itself stays.
    EXPECT_EQ(readRememberedGameFolder(dir / "carkit.ini"), "D:\\VKR\\");
}

TEST_F(GameFolderSetting, FoldersThatWouldNotReadBackAreRefusedAndKeepTheOldSetting) {
    ASSERT_TRUE(rememberGameFolder(settings, "C:\\Games\\"));
    // 3 + 300 + 1 = 304 characters.
    const std::string tooLong = "C:\\" + std::string(300, 'x') + "\\";
    for (const std::string& folder :
         {std::string(), tooLong, std::string("C:\\a\r\nb\\"), std::string(" C:\\a\\"), std::string("\"C:\\a\\\"")}) {
        SCOPED_TRACE(folder);
        const Status remembered = rememberGameFolder(settings, folder);
        EXPECT_EQ(remembered.problem.code, ProblemCode::refused);
        EXPECT_FALSE(remembered.problem.text.empty());
        EXPECT_EQ(readRememberedGameFolder(settings), "C:\\Games\\");
    }
    // With no settings path the code is notFound rather than refused: the folder is fine, there is
    // just nowhere to keep it.
    const Status noFolder = rememberGameFolder("", "C:\\Games\\");
    EXPECT_EQ(noFolder.problem.code, ProblemCode::notFound);
    EXPECT_EQ(noFolder.problem.text, "no settings folder for this user");
}

TEST_F(GameFolderSetting, SettingsFolderThatCannotBeMadeIsReported) {
    // A plain file stands where a parent folder is needed, so creating the folder below it must
    // fail.
    dir.write("file", "not a folder");
    const std::string below =
        dir / "file" + std::string(1, kPathSeparator) + "VKR modkit" + kPathSeparator + "carkit.ini";
    const Status remembered = rememberGameFolder(below, "C:\\Games\\");
    EXPECT_FALSE(remembered);
    EXPECT_NE(remembered.problem.text.find("cannot create"), std::string::npos) << remembered.problem.text;
}

TEST(UserSettingsFolder, FollowsXdgConfigHomeThenHome) {
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    const char* savedHome = std::getenv("HOME");
    // Copied before the first setenv, which may invalidate what getenv returned. Afterwards the
    // two pointers only tell whether the variable was set.
    const std::string config = savedConfig ? savedConfig : "", home = savedHome ? savedHome : "";
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    setenv("HOME", "/home/kim", 1);
    EXPECT_EQ(userSettingsFolder(), "/cfg/vkr-modkit/");
    EXPECT_EQ(carkitSettingsPath(), "/cfg/vkr-modkit/carkit.ini");
    setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
    EXPECT_EQ(userSettingsFolder(), "/home/kim/.config/vkr-modkit/");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    EXPECT_EQ(userSettingsFolder(), "");
    EXPECT_EQ(carkitSettingsPath(), "");
    // A variable that was not set at the start stays unset, as the unsetenv calls above left it.
    if (savedConfig) setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    if (savedHome) setenv("HOME", home.c_str(), 1);
}

}  // namespace
