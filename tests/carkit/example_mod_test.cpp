// The example mod package in examples/mod must load, match its generator and
// install into a game folder made by make-fake-game.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "carkit_fixture.h"
#include "example_mod.h"

namespace fs = std::filesystem;

namespace carkit_test {
namespace {

const std::string kExampleMod = std::string(VKR_SOURCE_DIR) + "/examples/mod/";

class ExampleMod : public CarkitFixture {};

TEST_F(ExampleMod, CheckedInFilesMatchTheGenerator) {
    for (const ExampleModFile& file : exampleModFiles({})) {
        if (file.name == "textures.bin") continue;  // made by texforge-cli from examples/textures
        EXPECT_EQ(readBytes(kExampleMod + file.name), file.bytes) << file.name;
    }
    EXPECT_TRUE(fs::is_regular_file(kExampleMod + "textures.bin"));
}

TEST_F(ExampleMod, PreviewIsA24BitBitmap) {
    const std::vector<uint8_t> bmp = examplePreviewBitmap(160, 96);
    ASSERT_EQ(bmp.size(), 54u + 160 * 3 * 96);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(bmp[28], 24);
    // Rows are padded to four bytes.
    EXPECT_EQ(examplePreviewBitmap(5, 2).size(), 54u + 16 * 2);
}

TEST_F(ExampleMod, InstallsIntoAFakeGameAndRestores) {
    const std::string fakeGame = root + "fake game/";
    const std::string command = "'" + std::string(MAKE_FAKE_GAME) + "' '" + fakeGame + "' ZONDA VIPER >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(fs::is_regular_file(fakeGame + "cars/VIPER/textures.bin"));
    EXPECT_FALSE(fs::exists(fakeGame + "cars/SUPRA"));
    const std::vector<uint8_t> originalDatabase = readBytes(fakeGame + "global/GlobalMemoryFile.bin");
    EXPECT_EQ(originalDatabase, fakeDatabase(0x86000));

    // A second run never writes into a folder that holds something.
    EXPECT_NE(std::system(command.c_str()), 0);

    CarMod mod;
    mod.mod_folder = kExampleMod;
    ASSERT_TRUE(mod.load(nullptr, nullptr));
    ASSERT_EQ(ui().windowTexts.size(), 1u);
    EXPECT_EQ(ui().windowTexts[0].second, "Mod: Speedster by: VKR Modkit\r\nReplace car: 2005 Pagani Zonda F");

    answerFolder(fakeGame);
    ASSERT_TRUE(mod.install());
    EXPECT_EQ(readBytes(fakeGame + "cars/ZONDA/textures.bin"), readBytes(kExampleMod + "textures.bin"));
    EXPECT_EQ(readBytes(fakeGame + "global/GlobalMemoryFile.bin"),
              expectedDatabaseAfterPatch(originalDatabase, exampleCarSettings()));
    ASSERT_TRUE(mod.restoreOriginal());
    EXPECT_EQ(readBytes(fakeGame + "global/GlobalMemoryFile.bin"), originalDatabase);
    EXPECT_EQ(ui().messages, (std::vector<std::string>{"Mod installed successfully.", "Mod uninstalled successfully."}));
}

}  // namespace
}  // namespace carkit_test
