// texforge-cli's list, verify and extract on packs the tool compiled itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "json_check.h"
#include "pack_reader.h"
#include "utf8.h"

namespace texforge_test {
namespace {

// Runs the command-line tool on packs it has compiled itself and compares exit code, standard
// output and standard error. Setup writes three textures and compiles them to p.bin in the work
// folder, and the tests then list, verify or extract that pack, or a damaged copy of it. Expected
// positions and lengths come from parsing the pack in the test, and expected hashes from
// referenceHash, so the tool's output is not compared with itself. Extraction is also checked by
// compiling its result again.
struct PackCliTest : CliTest {
    // A pack of three textures compiled by the tool itself, at p.bin.
    void SetUp() override {
        // The source names mix cases and one has a space, while the pack stores them in upper
        // case. Later expectations therefore say WALL, SKY and ROAD SIGN.
        putTexture("in/wall.dds", 8, 8, kDxt1);
        putTexture("in/Sky.dds", 16, 16, kDxt5);
        putTexture("in/road sign.dds", 32, 8, kDxt1);
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its pack.
        ASSERT_EQ(run("compile in -o p.bin -q").exitCode, 0);
    }
    std::vector<uint8_t> packBytes() { return readBytes(work.path + "p.bin"); }
};

TEST_F(PackCliTest, ListShowsEveryTextureInBlockOrderAndATotal) {
    const ParsedPack p = pack("p.bin");
    ASSERT_EQ(p.error, "");
    const CliResult r = run("list p.bin");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> lines;
    // Collects the lines that end in a newline. Text after the last newline would be left out.
    for (size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(r.out.substr(start, end - start));
    // Heading, three textures, total and the note on ratios. This must be fatal, since the lines
    // are indexed below.
    ASSERT_EQ(lines.size(), 6u) << r.out;
    // rfind with position 0 can match at the start alone, so a result of 0 means that the line
    // begins with this text.
    EXPECT_EQ(
        lines[0].rfind("NAME       HASH        FORMAT  SIZE       PIXEL BYTES    BLOCK AT      LENGTH   RATIO", 0), 0u)
        << lines[0];
    struct Row {
        std::string name, format, size, pixelBytes;
    };
    // Keyed by hash, because the rows come in block order and not in the order in which the files
    // were written.
    const std::map<uint32_t, Row> rows = {{referenceHash("WALL"), {"WALL", "DXT1", "8x8", "64"}},
                                          {referenceHash("SKY"), {"SKY", "DXT5", "16x16", "256"}},
                                          {referenceHash("ROAD SIGN"), {"ROAD SIGN", "DXT1", "32x8", "128"}}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(lines[i + 1]);
        const Row& row = rows.at(p.hashes[i]);
        char hash[11];
        std::snprintf(hash, sizeof hash, "0x%08X", p.hashes[i]);
        std::string expectedStart = row.name;
        // The longest name, ROAD SIGN, has 9 characters, and two spaces follow it. Shorter names
        // are padded to the same 11.
        expectedStart.resize(11, ' ');
        EXPECT_EQ(lines[i + 1].rfind(expectedStart + hash + "  " + row.format, 0), 0u);
        // The spaces around each value keep 64 from matching inside a longer number such as 1640.
        for (const std::string& part :
             {" " + row.size + " ", " " + row.pixelBytes + " ", " " + std::to_string(p.records[i].position) + " ",
              " " + std::to_string(p.records[i].blockLength) + " "})
            EXPECT_NE(lines[i + 1].find(part), std::string::npos) << part;
    }
    // The total is the sum of the three rows: 64 + 256 + 128 = 448.
    EXPECT_EQ(lines[4].rfind("3 textures, 448 pixel bytes in ", 0), 0u) << lines[4];
    EXPECT_NE(lines[4].find(", pack " + std::to_string(packBytes().size()) + " bytes"), std::string::npos);
    // A ratio over 100% is said to be no fault.
    EXPECT_EQ(lines[5].rfind("RATIO: block length against payload", 0), 0u) << lines[5];
    EXPECT_NE(lines[5].find("over 100% the block is stored larger than its data"), std::string::npos);

    const CliResult json = run("list --json p.bin");
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_EQ(json.err, "");
    EXPECT_EQ(json.out.rfind("{\n  \"pack\": \"p.bin\",\n  \"fileSize\": " + std::to_string(packBytes().size()), 0), 0u)
        << json.out;
    EXPECT_NE(json.out.find("{\"name\": \"ROAD SIGN\", \"hash\": \""), std::string::npos);
    EXPECT_NE(json.out.find("\"format\": \"DXT5\", \"width\": 16, \"height\": 16, \"pixelBytes\": 256, "
                            "\"blockPosition\": "),
              std::string::npos);
    // The first block starts at offset 384, the same place the test of broken packs damages.
    EXPECT_NE(json.out.find("\"blockPosition\": 384, "), std::string::npos);
    EXPECT_NE(json.out.find("\"total\": {\"textures\": 3, \"pixelBytes\": 448, "), std::string::npos);
    EXPECT_EQ(json.out.substr(json.out.size() - 2), "}\n");
    // The searches above look at fragments. This one proves that the output as a whole is
    // well-formed JSON.
    EXPECT_TRUE(json_check::isJsonDocument(json.out)) << json.out;
}

TEST_F(PackCliTest, ReadingCommandsRefuseWhatIsNoSoundPack) {
    std::vector<uint8_t> broken = packBytes();
    // The magic is stored with its low byte first, so clearing this byte turns 0x55441122 into
    // 0x55441100, the value the message must show.
    broken[384] = 0;  // the first block's magic
    writeBytes(work.path + "broken.bin", broken);
    writeText(work.path + "text.bin", "hello, this is text");
    ASSERT_EQ(::mkfifo((work.path + "pipe.bin").c_str(), 0600), 0);
    makeFolder(work.path + "folder.bin");
    struct Case {
        std::string args, err;
    };
    const std::string magic = "ERROR: block 1 header at offset 384: magic is 0x55441100, not 0x55441122: broken.bin\n";
    // The reading commands must give the same message for the same fault. In text.bin the first
    // four bytes, "hell", read as a little-endian number are 0x6C6C6568.
    const std::vector<Case> cases = {
        {"list broken.bin", magic},
        {"list --json broken.bin", magic},
        {"extract broken.bin -o out", magic},
        {"verify broken.bin", magic},
        {"verify text.bin", "ERROR: root chunk at offset 0: id is 0x6C6C6568, not 0xB3300000: text.bin\n"},
        // A FIFO is never opened, so nothing waits for a writer.
        {"list pipe.bin", "ERROR: Not a regular file: pipe.bin\n"},
        {"verify folder.bin", "ERROR: Not a regular file: folder.bin\n"},
        {"extract none.bin", "ERROR: File not found: none.bin\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CliResult r = run(c.args);
        EXPECT_EQ(r.exitCode, 1);
        // Nothing may reach standard output before the pack has passed its checks, not even the
        // start of a JSON document.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    // The refused extract must not leave its output folder behind.
    EXPECT_FALSE(std::filesystem::exists(work.path + "out"));
}

TEST_F(PackCliTest, VerifyEachPackAndExitOneForAnyFault) {
    const CliResult sound = run("verify p.bin");
    EXPECT_EQ(sound.exitCode, 0);
    EXPECT_EQ(sound.out, "Sound: 3 textures, " + std::to_string(packBytes().size()) + " bytes: p.bin\n");
    EXPECT_EQ(sound.err, "");
    EXPECT_EQ(run("verify -q p.bin").out, "");

    std::vector<uint8_t> broken = packBytes();
    // The stored root size still fits the old length. For a pack of 1000 bytes it says 992, while
    // the longer file calls for 1001 - 8 = 993, hence the 9 and the 8 in the expected message.
    broken.push_back(0);  // the root size no longer matches
    writeBytes(work.path + "long.bin", broken);
    // The faulty pack comes first, which shows that the tool goes on to the next one and still
    // exits with 1.
    const CliResult both = run("verify long.bin p.bin");
    EXPECT_EQ(both.exitCode, 1);
    EXPECT_EQ(both.out, sound.out);
    EXPECT_EQ(both.err, "ERROR: root chunk at offset 4: size is " + std::to_string(broken.size() - 9) +
                            ", not the file length less 8 (" + std::to_string(broken.size() - 8) + "): long.bin\n");
}

TEST_F(PackCliTest, ExtractThenCompileGivesTheSamePack) {
    const CliResult r = run("extract p.bin -o out");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const char* name : {"WALL", "SKY", "ROAD SIGN"}) {
        EXPECT_NE(r.out.find(std::string("Extracted texture: out/") + name + ".dds\n"), std::string::npos) << name;
        const std::vector<uint8_t> dds = readBytes(work.path + "out/" + name + ".dds");
        // Fatal, because the header fields are read right after it. It also demands some pixel
        // data behind the header.
        ASSERT_GT(dds.size(), 128u) << name;
        EXPECT_EQ(u32At(dds, 0), 0x20534444u);
        // A DDS header gives its own size as 124. With the four bytes of the magic before it, the
        // pixel data starts at 128.
        EXPECT_EQ(u32At(dds, 4), 124u);
    }
    EXPECT_NE(r.out.find("Summary: 3 extracted, 0 failed, to out/\n"), std::string::npos) << r.out;
    // The pixel data comes back unchanged, behind a header with the same sides and format.
    const std::vector<uint8_t> source = readBytes(work.path + "in/Sky.dds"),
                               back = readBytes(work.path + "out/SKY.dds");
    // The form with four iterators compares the lengths too, so missing or extra bytes at the end
    // fail as well.
    EXPECT_TRUE(std::equal(source.begin() + 128, source.end(), back.begin() + 128, back.end()));
    // In a DDS file these offsets hold the height, the width and the fourCC.
    for (size_t field : {12u, 16u, 84u}) EXPECT_EQ(u32At(back, field), u32At(source, field)) << field;

    ASSERT_EQ(run("compile out -o again.bin -q").exitCode, 0);
    // The extracted files have upper-case names, but hashes are taken from the upper-case name
    // anyway, so the second pack can match byte for byte.
    EXPECT_EQ(readBytes(work.path + "again.bin"), packBytes());
}

TEST_F(PackCliTest, ExtractKeepsExistingFilesUnlessToldAndTakesNames) {
    makeFolder(work.path + "out");
    // Contents that are no DDS make it plain whether the file was replaced.
    writeText(work.path + "out/SKY.dds", "mine");
    const CliResult kept = run("extract p.bin -o out");
    // One file that was kept is enough for exit code 1, although the other two textures were
    // written.
    EXPECT_EQ(kept.exitCode, 1);
    EXPECT_EQ(kept.err, "ERROR: File exists, kept (use -y to replace it): out/SKY.dds\n");
    EXPECT_NE(kept.out.find("Summary: 2 extracted, 1 failed, to out/\n"), std::string::npos) << kept.out;
    EXPECT_EQ(textOf(readBytes(work.path + "out/SKY.dds")), "mine");

    // The name is given in lower case and still finds SKY, and with -y the existing file gives
    // way.
    const CliResult replaced = run("extract -y p.bin -o out sky");
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_EQ(replaced.out, "Extracted texture: out/SKY.dds\nSummary: 1 extracted, 0 failed, to out/\n");
    EXPECT_EQ(u32At(readBytes(work.path + "out/SKY.dds"), 0), 0x20534444u);

    // Only the named textures; a name the pack lacks is an error. Without -o
    // the files go to the current folder.
    const CliResult named = run("extract p.bin WALL nothere");
    EXPECT_EQ(named.exitCode, 1);
    // The unknown name is shown as it was typed. It does not stop WALL from being extracted.
    EXPECT_EQ(named.err, "ERROR: No texture named nothere in: p.bin\n");
    EXPECT_TRUE(std::filesystem::exists(work.path + "WALL.dds"));
    EXPECT_FALSE(std::filesystem::exists(work.path + "SKY.dds"));

    // A plain file at the place of the output folder must be refused with an error.
    writeText(work.path + "file", "x");
    const CliResult notFolder = run("extract p.bin -o file");
    EXPECT_EQ(notFolder.exitCode, 1);
    EXPECT_EQ(notFolder.err, "ERROR: Not a folder: file\n");
}

TEST_F(CliTest, ExtractWarnsWhenANameCannotGiveItsHashBack) {
    // The name has 50 characters and the pack keeps 46, so the extracted file ends in FIELD_H.
    // This test needs its own pack, so it uses the plain CliTest fixture.
    putTexture("in/a_texture_name_that_is_longer_than_the_field_holds.dds");
    ASSERT_EQ(run("compile in -o long.bin -q").exitCode, 0);
    const CliResult r = run("extract long.bin -o out -q");
    // The warning is no failure, so the exit code stays 0, and -q does not hide it.
    EXPECT_EQ(r.exitCode, 0);
    char hash[11];
    // The pack holds the hash of the full name. Compiling the extracted file would hash the 46
    // characters instead and give another value.
    std::snprintf(hash, sizeof hash, "0x%08X", referenceHash("A_TEXTURE_NAME_THAT_IS_LONGER_THAN_THE_FIELD_HOLDS"));
    EXPECT_EQ(r.err, std::string("WARNING: The name does not give the texture's hash ") + hash +
                         " (cut to 46 characters?), so compiling this file stores another hash: "
                         "out/A_TEXTURE_NAME_THAT_IS_LONGER_THAN_THE_FIELD_H.dds\n");
}

}  // namespace
}  // namespace texforge_test
