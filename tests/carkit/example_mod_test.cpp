// The example mod package in examples/mod must load, match its generator and
// install into a game folder made by make-fake-game.
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "carkit_fixture.h"
#include "byte_io.h"
#include "example_mod.h"
#include "package_check.h"
#include "texture_coverage.h"
#include "window_text.h"

namespace fs = std::filesystem;

namespace carkit_test {
namespace {

const std::string kExampleMod = std::string(VKR_SOURCE_DIR) + "/examples/mod/";

class ExampleMod : public CarkitFixture {};

TEST_F(ExampleMod, CheckedInFilesMatchTheGenerator) {
    for (const ExampleModFile& file : exampleModFiles({})) {
        if (file.name == "textures.bin") continue;  // made by texforge-cli (scripts/make-example-mod.sh)
        EXPECT_EQ(readBytes(kExampleMod + file.name), file.bytes) << file.name;
    }
    EXPECT_TRUE(fs::is_regular_file(kExampleMod + "textures.bin"));
}

TEST_F(ExampleMod, PreviewIsAPalettisedBitmapThatFillsTheWindow) {
    const std::vector<uint8_t> bmp = examplePreviewBitmap(kPreviewWidth, kPreviewHeight);
    const uint32_t dataOffset = 14 + 40 + 256 * 4;
    const size_t rowSize = 516;  // 514 indices padded to four bytes
    ASSERT_EQ(bmp.size(), dataOffset + rowSize * 250);
    auto u32At = [&](size_t offset) { return ByteReader::loadU32(bmp.data() + offset); };
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(u32At(2), bmp.size());
    EXPECT_EQ(u32At(10), dataOffset);
    EXPECT_EQ(u32At(14), 40u);   // BITMAPINFOHEADER
    EXPECT_EQ(u32At(18), 514u);  // width
    EXPECT_EQ(u32At(22), 250u);  // positive height: bottom-up rows
    EXPECT_EQ(bmp[26], 1);       // planes
    EXPECT_EQ(bmp[28], 8);       // bits per pixel
    EXPECT_EQ(u32At(30), 0u);    // not compressed
    EXPECT_EQ(u32At(46), 256u);  // palette colours
    for (size_t row = 0; row < 250; ++row) {
        const size_t padding = dataOffset + row * rowSize + 514;
        ASSERT_EQ(bmp[padding] | bmp[padding + 1], 0) << "row " << row;
    }
    // A picture of the sky over the ground, not one flat colour.
    const uint8_t* lowestRow = bmp.data() + dataOffset;
    const uint8_t* topRow = lowestRow + rowSize * 249;
    EXPECT_NE(std::memcmp(bmp.data() + 54 + 4 * lowestRow[0], bmp.data() + 54 + 4 * topRow[0], 3), 0);

    const std::vector<ExampleModFile> files = exampleModFiles({});
    EXPECT_EQ(files.back().name, "view.bmp");
    EXPECT_EQ(files.back().bytes, bmp);
    EXPECT_EQ(examplePreviewBitmap(5, 2).size(), dataOffset + 8 * 2);
    EXPECT_TRUE(examplePreviewBitmap(0, 2).empty());
}

TEST_F(ExampleMod, InstallsIntoAFakeGameAndRestores) {
    const std::string fakeGame = root + "fake game/";
    const std::string command =
        VKR_TOOL_PREFIX "'" + std::string(MAKE_FAKE_GAME) + "' '" + fakeGame + "' ZONDA VIPER >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(fs::is_regular_file(fakeGame + "cars/VIPER/textures.bin"));

    // A reskin of the practice car, as the guide asks of every mod: the
    // package check finds nothing, and the pack has the stock car's texture
    // names, no fewer and no more.
    const PackageCheck check = checkPackage(kExampleMod);
    EXPECT_TRUE(check.loads);
    for (const Problem& finding : check.findings) ADD_FAILURE() << finding.text;
    bool compared = false;
    for (const Problem& finding : textureCoverageFindings(kExampleMod + "textures.bin", fakeGame, "ZONDA", &compared))
        ADD_FAILURE() << finding.text;
    EXPECT_TRUE(compared);
    EXPECT_FALSE(fs::exists(fakeGame + "cars/SUPRA"));
    const std::vector<uint8_t> originalDatabase = readBytes(fakeGame + "global/GlobalMemoryFile.bin");
    EXPECT_EQ(originalDatabase, fakeDatabase(0x86000));

    // A second run never writes into a folder that holds something.
    EXPECT_NE(std::system(command.c_str()), 0);

    CarMod mod;
    mod.mod_folder = kExampleMod;
    loadMod(mod);
    EXPECT_EQ(windowText(mod.infoLine()), "Mod: Speedster by: VKR Modkit\r\nReplace car: 2005 Pagani Zonda F");

    ASSERT_TRUE(install(mod, fakeGame));
    EXPECT_EQ(readBytes(fakeGame + "cars/ZONDA/textures.bin"), readBytes(kExampleMod + "textures.bin"));
    EXPECT_EQ(readBytes(fakeGame + "global/GlobalMemoryFile.bin"),
              expectedDatabaseAfterPatch(originalDatabase, exampleCarSettings()));
    ASSERT_TRUE(restore(mod, fakeGame));
    EXPECT_EQ(readBytes(fakeGame + "global/GlobalMemoryFile.bin"), originalDatabase);
    EXPECT_EQ(shown, (std::vector<std::string>{"Mod installed successfully.", "Mod uninstalled successfully."}));
}

}  // namespace
}  // namespace carkit_test
