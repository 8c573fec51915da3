// Checking and reading DDS files into texture entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "text.h"
#include "pack_test_support.h"
#include "dds_reader.h"
#include "texture_pack.h"

namespace {

// Tests the two ways into the DDS reader, checkDds and addDds, along with their helpers for names,
// shifts, header parsing and the 148-byte texture record. The fixture writes generated bytes to a
// temporary folder, runs the reader on that path, then compares the collected log lines and the
// pack's entries with expected values. checkDds returns a result that goes through log.take, while
// addDds gets the log's sink and changes the pack. Tests that loop over a table share one log and
// one pack between rows, so most of them reset both before a row runs.
struct DdsReaderTest : ::testing::Test {
    // Names are appended straight to folder.path, so the path has to end with a separator.
    TempFolder folder;
    LogRecorder log;
    TexturePack pack;

    bool add(const std::string& path) { return addDds(pack, path, log.sink()); }

    // Returns the full path, so a call can sit directly inside add or checkDds. Loops that pass
    // the same name again replace the file of the row before.
    std::string put(const std::string& name, const std::vector<uint8_t>& bytes) {
        writeBytes(folder.path + name, bytes);
        return folder.path + name;
    }
};

// ---- checkDds: the first broken rule, named with the file name ----------------------

struct Rejection {
    // Shown through SCOPED_TRACE, because a failed expectation inside the loop would not say which
    // row it came from.
    const char* label;
    std::vector<uint8_t> bytes;
    // A borrowed pointer. Several rows point into std::string locals of the test, so those strings
    // must outlive the table and stay unchanged.
    const char* message;
};

// Takes the vector by value, so the caller's bytes stay whole. A size above the current one would
// lengthen the copy with zeros instead of cutting it.
std::vector<uint8_t> truncated(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

// The expected order is size, magic, format, power of two, side limit, pixel data. Many rows break
// several rules at once, and the single expected line shows which test comes first. The 2048 x
// 4096 row also has far too few pixel bytes, yet it must report the sides.
TEST_F(DdsReaderTest, CheckNamesTheFirstBrokenRule) {
    const std::string sizeMessage = "ERROR: Invalid size: ";
    const std::string magicMessage = "ERROR: File is not Direct Draw Surface: ";
    const std::string formatMessage = "ERROR: Supported compression are: DXT1 and DXT5: ";
    const std::string powerMessage = "ERROR: Height and width must be power of 2: ";
    const std::string sideMessage = "ERROR: Height and width can't be over 2048 pixels: ";
    // Sizes count the 128-byte header, and a file needs at least one byte more than that. The 2048
    // x 2048 DXT5 row has 129 bytes, so it passes the size test and fails on the data: 512 x 512
    // blocks of 16 bytes are 4194304. For 8 x 2 the height rounds up to one block, giving 2 x 1 x
    // 16 = 32 bytes.
    const std::vector<Rejection> cases = {
        {"empty file", {}, sizeMessage.c_str()},
        {"exactly 128 bytes", ddsBytes(4, 4, kDxt1, 0), sizeMessage.c_str()},
        {"shorter than a header", truncated(ddsBytes(4, 4, kDxt1, 0), 20), sizeMessage.c_str()},
        {"text file", std::vector<uint8_t>(300, 'x'), magicMessage.c_str()},
        {"lower-case magic", ddsBytes(4, 4, kDxt1, 8, 1, 0x20736464u), magicMessage.c_str()},
        {"DXT3", ddsBytes(4, 4, kDxt3, 16), formatMessage.c_str()},
        {"dxt1 in lower case", ddsBytes(4, 4, 0x31747864u, 8), formatMessage.c_str()},
        {"uncompressed", ddsBytes(4, 4, 0, 64), formatMessage.c_str()},
        // The format is tested before the sides.
        {"DXT3 and 640 x 480", ddsBytes(640, 480, kDxt3, 16), formatMessage.c_str()},
        {"640 x 480 DXT5", ddsBytes(640, 480, kDxt5, 16), powerMessage.c_str()},
        {"3 x 4 DXT1", ddsBytes(3, 4, kDxt1, 8), powerMessage.c_str()},
        {"zero width", ddsBytes(0, 4, kDxt1, 8), powerMessage.c_str()},
        {"zero height", ddsBytes(4, 0, kDxt1, 8), powerMessage.c_str()},
        // Power of two is tested before the limit: 3000 fails the first.
        {"3000 x 4096", ddsBytes(3000, 4096, kDxt1, 8), powerMessage.c_str()},
        {"4096 x 4096", ddsBytes(4096, 4096, kDxt1, 8), sideMessage.c_str()},
        {"2048 x 4096", ddsBytes(2048, 4096, kDxt5, 8), sideMessage.c_str()},
        {"4096 x 1", ddsBytes(4096, 1, kDxt5, 8), sideMessage.c_str()},
        {"2^31 wide", ddsBytes(0x80000000u, 4, kDxt5, 8), sideMessage.c_str()},
        // The top image must be there in whole 4 x 4 blocks of 8 (DXT1) or 16 bytes.
        {"129-byte 2048 x 2048", ddsBytes(2048, 2048, kDxt5, 1),
         "ERROR: Pixel data shorter than the top image (1 of 4194304 bytes): "},
        {"256 x 256 DXT1 cut in half", ddsBytes(256, 256, kDxt1, 16384),
         "ERROR: Pixel data shorter than the top image (16384 of 32768 bytes): "},
        {"4 x 4 DXT1 one byte short", ddsBytes(4, 4, kDxt1, 7),
         "ERROR: Pixel data shorter than the top image (7 of 8 bytes): "},
        {"1 x 1 DXT5 one byte short", ddsBytes(1, 1, kDxt5, 15),
         "ERROR: Pixel data shorter than the top image (15 of 16 bytes): "},
        {"8 x 2 DXT5 short of two blocks", ddsBytes(8, 2, kDxt5, 16),
         "ERROR: Pixel data shorter than the top image (16 of 32 bytes): "},
    };
    for (const Rejection& c : cases) {
        SCOPED_TRACE(c.label);
        // Without this the exact comparison below would also see the lines of earlier rows.
        log.lines.clear();
        const std::string path = put("t.dds", c.bytes);
        EXPECT_FALSE(log.take(checkDds(path)));
        // Comparing the whole vector proves that one message came out and nothing after it. The
        // check names the bare file name, unlike addDds, which names the full path.
        EXPECT_EQ(log.lines, std::vector<std::string>{std::string(c.message) + "t.dds"});
        EXPECT_TRUE(pack.entries.empty());
    }
}

TEST_F(DdsReaderTest, CheckOfAMissingFileOrAFolderCannotOpen) {
    EXPECT_FALSE(log.take(checkDds(folder.path + "missing.dds")));
    // A folder may carry a .dds name too. It must give the same message as a missing file, not a
    // size error.
    makeFolder(folder.path + "old.dds");
    EXPECT_FALSE(log.take(checkDds(folder.path + "old.dds")));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"ERROR: Failed to open file: missing.dds",
                                                   "ERROR: Failed to open file: old.dds"}));
}

TEST_F(DdsReaderTest, CheckAcceptsSilently) {
    // Several rows hold exactly the bytes needed, so they pin the lower bound. 512 x 256 DXT5 is
    // 128 x 64 blocks of 16 bytes, 131072, and 1 x 2048 DXT1 is 1 x 512 blocks of 8 bytes, 4096.
    const std::vector<std::vector<uint8_t>> accepted = {
        ddsBytes(1, 1, kDxt1, 8),  // one block stands for sides below 4
        ddsBytes(2, 2, kDxt5, 16),         ddsBytes(2048, 2048, kDxt5, 2048 * 2048),
        ddsBytes(512, 256, kDxt5, 131072), ddsBytes(1, 2048, kDxt1, 512 * 8),
        ddsBytes(4, 4, kDxt1, 9),  // more than the top image: mip levels or anything else
    };
    // The log is not cleared between rows, so the one emptiness check after the loop covers them
    // all.
    for (const auto& bytes : accepted) EXPECT_TRUE(log.take(checkDds(put("ok.dds", bytes))));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(pack.entries.empty());
}

// ---- addDds: the entry and its TextureInfo ------------------------------------------

struct Accepted {
    uint32_t width, height, fourCC;
    // Bytes placed after the header. This is independent of imageSize, which is worked out from
    // the sides.
    size_t pixelBytes;
    // Width times height for DXT5 and half of that for DXT1, not rounded up to whole blocks. So 1
    // x 1 DXT1 gives 0 and 2 x 4 DXT1 gives 4, although a block takes 8 bytes.
    uint32_t imageSize;
    uint8_t widthShift, heightShift;
};

TEST_F(DdsReaderTest, AddFillsTheEntryByFormat) {
    // 256 x 256 DXT1 with its full mip chain: 32768 + 8192 + ... + 8 bytes.
    size_t dxt1Mips = 0;
    // Sides 2 and 1 still take one whole block, hence the lower bound of 1. The nine levels add up
    // to 43704 bytes. The loop ends because 1 / 2 is 0 in integers.
    for (size_t side = 256; side >= 1; side /= 2)
        dxt1Mips += std::max<size_t>(side / 4, 1) * std::max<size_t>(side / 4, 1) * 8;
    const std::vector<Accepted> cases = {
        {256, 256, kDxt1, dxt1Mips, 32768, 8, 8},
        {512, 256, kDxt5, 512 * 256, 131072, 9, 8},
        {2048, 2048, kDxt1, 64, 2097152, 11, 11},
        {1, 1, kDxt1, 8, 0, 1, 1},
        {1, 1, kDxt5, 16, 1, 1, 1},
        {2, 4, kDxt1, 8, 4, 1, 2},
        {16, 8, kDxt5, 3, 128, 4, 3},  // pixel data need not fit the sides
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // Every row adds a texture named TEX, and a pack refuses a second texture under a hash it
        // already holds.
        pack = TexturePack();
        log.lines.clear();
        const std::vector<uint8_t> bytes = ddsBytes(c.width, c.height, c.fourCC, c.pixelBytes);
        ASSERT_TRUE(add(put("tex.dds", bytes)));
        EXPECT_EQ(log.lines, std::vector<std::string>{"Compiled texture: TEX"});
        ASSERT_EQ(pack.entries.size(), 1u);
        const TextureEntry& e = pack.entries[0];
        // The entry keeps the whole data after the header, mip levels included, even where that
        // differs from imageSize.
        EXPECT_EQ(e.pixelDataSize, c.pixelBytes);
        EXPECT_EQ(e.pixelData, std::vector<uint8_t>(bytes.begin() + 128, bytes.end()));
        const TextureInfo& info = e.textureInfo;
        // With dataOffset at 0, dataEnd equals the size of the top image and not the length of the
        // stored data.
        EXPECT_EQ(info.imageSize, c.imageSize);
        EXPECT_EQ(info.dataEnd, c.imageSize);
        EXPECT_EQ(info.dataOffset, 0u);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.widthShift, c.widthShift);
        EXPECT_EQ(info.heightShift, c.heightShift);
        EXPECT_EQ(info.fourCC, c.fourCC);
        EXPECT_EQ(info.nameHash, referenceHash("TEX"));
        EXPECT_STREQ(info.name, "TEX");
    }
}

// The 148 bytes of a reader-filled record, checked against the layout table.
TEST_F(DdsReaderTest, TextureInfoBytesByFormat) {
    struct Format {
        // The number at the end of a field name is the byte offset in the record where the value
        // is expected.
        uint32_t fourCC, code16;
        uint16_t kind46;
        uint32_t flags52, layout56;
    };
    for (const Format& f :
         {Format{kDxt1, 0x001A93CFu, 34, 0, 0x03000000u}, Format{kDxt5, 0x6B6D3253u, 38, 0x700, 0x00010201u}}) {
        pack = TexturePack();
        // The 40 pixel bytes match neither format's image size, so the sizes checked below can
        // come from the sides alone.
        ASSERT_TRUE(add(put("Road_Sign.dds", ddsBytes(64, 32, f.fourCC, 40))));
        std::vector<uint8_t> b(148);
        storeTextureInfo(pack.entries[0].textureInfo, b.data());
        // 64 x 32 is 2048 pixels: one byte per pixel for DXT5, half a byte for DXT1.
        const uint32_t image = f.fourCC == kDxt1 ? 1024 : 2048;
        EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 12), std::vector<uint8_t>(12, 0));
        EXPECT_EQ(u32At(b, 12), referenceHash("ROAD_SIGN"));
        EXPECT_EQ(u32At(b, 16), f.code16);
        EXPECT_EQ(u32At(b, 20), 0u);
        EXPECT_EQ(u32At(b, 24), 0xFFFFFFFFu);
        EXPECT_EQ(u32At(b, 28), image);
        EXPECT_EQ(u32At(b, 32), 0u);
        EXPECT_EQ(u32At(b, 36), image);
        EXPECT_EQ(u16At(b, 40), 64);
        EXPECT_EQ(u16At(b, 42), 32);
        // The shifts of the two sides: 1 << 6 is 64 and 1 << 5 is 32.
        EXPECT_EQ(b[44], 6);
        EXPECT_EQ(b[45], 5);
        EXPECT_EQ(u16At(b, 46), f.kind46);
        EXPECT_EQ(u32At(b, 48), 0x00010000u);
        EXPECT_EQ(u32At(b, 52), f.flags52);
        EXPECT_EQ(u32At(b, 56), f.layout56);
        EXPECT_EQ(u32At(b, 60), 0u);
        EXPECT_EQ(u32At(b, 64), 0u);
        EXPECT_EQ(u32At(b, 68), 0x01000000u);
        EXPECT_EQ(u32At(b, 72), 0x00000100u);
        EXPECT_EQ(std::vector<uint8_t>(b.begin() + 76, b.begin() + 88), std::vector<uint8_t>(12, 0));
        EXPECT_EQ(b[88], 11);
        // The name field is 47 bytes, 46 characters and a closing zero, and runs from offset 89 to
        // 135. Starting from zeros also checks the padding after the text.
        std::vector<uint8_t> name(47, 0);
        const std::string text = "ROAD_SIGN";
        std::copy(text.begin(), text.end(), name.begin());
        EXPECT_EQ(std::vector<uint8_t>(b.begin() + 89, b.begin() + 136), name);
        EXPECT_EQ(u32At(b, 136), f.fourCC);
        EXPECT_EQ(std::vector<uint8_t>(b.begin() + 140, b.end()), std::vector<uint8_t>(8, 0));

        // Loading and storing again must give back the same 148 bytes, so a field that
        // loadTextureInfo dropped or misplaced would show up here if its value is not the default.
        TextureInfo back;
        ASSERT_TRUE(loadTextureInfo(b.data(), b.size(), back));
        std::vector<uint8_t> again(148);
        storeTextureInfo(back, again.data());
        EXPECT_EQ(again, b);
    }
    TextureInfo shortRecord;
    // One byte short of a full record must be refused. The temporary vector lives until the end of
    // the full expression, so the pointer stays valid during the call.
    EXPECT_FALSE(loadTextureInfo(std::vector<uint8_t>(147).data(), 147, shortRecord));
}

TEST_F(DdsReaderTest, NameFromThePath) {
    const std::string fifty = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMN";
    ASSERT_EQ(fifty.size(), 50u);
    struct Case {
        std::string file, name;
    };
    // The folder and the part from the last dot on are dropped, and ASCII letters become upper
    // case: car.body.dds gives CAR.BODY, while README has no dot and stays whole. The 50-character
    // row must remain last, because the checks after the loop read the pack it leaves behind.
    const std::vector<Case> cases = {
        {"Car.Body_01.dds", "CAR.BODY_01"},
        {"car.body.dds", "CAR.BODY"},
        {"README", "README"},
        {"mixed.DDS", "MIXED"},
        {"name.with.many.dots.x", "NAME.WITH.MANY.DOTS"},
        {"road sign 2.dds", "ROAD SIGN 2"},
        {"caf\xc3\xa9-\xe9t\xe9.dds", "CAF\xc3\xa9-\xe9T\xe9"},  // bytes over 0x7F stay
        {".dds", ""},
        {fifty + ".dds", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLMN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(textureNameOf(folder.path + c.file), c.name);
        pack = TexturePack();
        log.lines.clear();
        ASSERT_TRUE(add(put(c.file, ddsBytes(4, 4, kDxt1, 8))));
        // The log shows the name as every name from outside: bytes that are
        // no UTF-8 as \xHH.
        std::vector<std::string> expected = {"Compiled texture: " + printableText(c.name)};
        // The cut is announced before the success line, so the warning goes to the front. The
        // texture is still added.
        if (c.name.size() > 46)
            expected.insert(expected.begin(), "WARNING: Texture name longer than 46 characters, stored cut to " +
                                                  c.name.substr(0, 46) + ": " + c.file);
        EXPECT_EQ(log.lines, expected);
        const TextureInfo& info = pack.entries[0].textureInfo;
        EXPECT_EQ(info.nameHash, referenceHash(c.name));
        EXPECT_EQ(std::string(info.name), c.name.substr(0, 46));
    }
    EXPECT_EQ(referenceHash(""), 0xFFFFFFFFu);
    // The 50-character name: the field keeps 46 characters and zeros after them,
    // the hash covers all 50.
    const TextureInfo& info = pack.entries[0].textureInfo;
    EXPECT_EQ(info.nameHash, referenceHash(toUpperAscii(fifty)));
    // Shows that the hash cannot be worked out again from the stored name once that name was cut.
    EXPECT_NE(info.nameHash, referenceHash(toUpperAscii(fifty.substr(0, 46))));
    for (size_t i = 46; i < sizeof info.name; ++i) EXPECT_EQ(info.name[i], 0) << i;
}

TEST_F(DdsReaderTest, AddRepeatsOnlyItsOwnTestsAndNamesTheFullPath) {
    const std::string missing = folder.path + "gone.dds";
    // Exactly 128 bytes, a header with no pixel data, which addDds refuses as well.
    const std::string small = put("small.dds", ddsBytes(4, 4, kDxt1, 0));
    const std::string text = put("a.dds", std::vector<uint8_t>(200, 'x'));
    EXPECT_FALSE(add(missing));
    EXPECT_FALSE(add(small));
    EXPECT_FALSE(add(text));
    // The wording for a wrong magic differs from that of checkDds, so the two messages cannot
    // share one constant.
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"ERROR: Failed to open file: " + missing, "ERROR: Invalid size: " + small,
                                        "ERROR: File is not Direct Draw Surface file: " + text}));
    EXPECT_TRUE(pack.entries.empty());
    // Sides and format are the check's business; add takes them as they come.
    log.lines.clear();
    // Sides that checkDds would reject are taken here: 640 x 480 / 2 = 153600.
    EXPECT_TRUE(add(put("odd.dds", ddsBytes(640, 480, kDxt1, 8))));
    EXPECT_EQ(pack.entries[0].textureInfo.imageSize, 153600u);
}

std::string hex8(uint32_t value) {
    // Two characters for 0x, eight digits and the closing zero make 11.
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

TEST_F(DdsReaderTest, AddRefusesASecondTextureUnderOneHashOrStoredName) {
    const std::string long46 = "abcdefghijklmnopqrstuvwxyz0123456789abcdefghij";
    ASSERT_EQ(long46.size(), 46u);
    struct Case {
        const char* label;
        std::string first, second, message;
    };
    // In numbers, "BA" gives 33 * 66 + 65 = 2243 and "C " gives 33 * 67 + 32 = 2243. The third row
    // has names of 48 characters with different hashes, which become equal once cut to 46, so
    // comparing hashes alone would let the pair through.
    const std::vector<Case> cases = {
        {"one name in two cases", "wall.dds", "WALL.DDS",
         "ERROR: Texture name hash " + hex8(referenceHash("WALL")) + " already taken by wall.dds: WALL.DDS"},
        // 33 * 'B' + 'A' = 33 * 'C' + ' ': a true collision of the hash.
        {"two names of one hash", "BA.dds", "C .dds",
         "ERROR: Texture name hash " + hex8(referenceHash("BA")) + " already taken by BA.dds: C .dds"},
        {"equal after the cut", long46 + "X1.dds", long46 + "Y2.dds",
         "ERROR: Texture name cut to 46 characters already taken by " + long46 + "X1.dds: " + long46 + "Y2.dds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        pack = TexturePack();
        log.lines.clear();
        // The last argument, 1 here and 2 for the second file, is the one difference between the
        // two sets of bytes. It lets the comparison of pixel data below tell which file the pack
        // kept.
        ASSERT_TRUE(add(put(c.first, ddsBytes(4, 4, kDxt1, 8, 1))));
        EXPECT_FALSE(add(put(c.second, ddsBytes(4, 4, kDxt1, 8, 2))));
        ASSERT_EQ(pack.entries.size(), 1u);
        ASSERT_FALSE(log.lines.empty());
        // The first file has already logged its own lines, among them a warning in the row with
        // long names, so just the last line is compared.
        EXPECT_EQ(log.lines.back(), c.message);
        const std::vector<uint8_t> firstFile = ddsBytes(4, 4, kDxt1, 8, 1);
        EXPECT_EQ(pack.entries[0].pixelData, std::vector<uint8_t>(firstFile.begin() + 128, firstFile.end()));
    }
    EXPECT_EQ(referenceHash("BA"), referenceHash("C "));
}

// The expected shift is the smallest one, but at least 1, for which 2 to that power is not below
// the value. So 256 gives 8, 257 gives 9, and values above 2^31 give 32. 0 and 1 are raised to 1.
TEST(ShiftFor, Table) {
    const std::vector<std::pair<uint32_t, uint8_t>> table = {
        {0, 1},
        {1, 1},
        {2, 1},
        {3, 2},
        {4, 2},
        {5, 3},
        {8, 3},
        {9, 4},
        {256, 8},
        {257, 9},
        {1024, 10},
        {2048, 11},
        {4096, 12},
        {0x80000000u, 31},
        {0x80000001u, 32},
        {0xFFFFFFFFu, 32},
    };
    for (const auto& [value, shift] : table) EXPECT_EQ(shiftFor(value), shift) << value;
}

TEST(ParseDdsHeader, ShortInputReadsAsZeros) {
    const std::vector<uint8_t> bytes = ddsBytes(64, 32, kDxt5, 0);
    const DdsImage whole = parseDdsHeader(bytes.data(), bytes.size());
    EXPECT_EQ(whole.magic, 0x20534444u);
    EXPECT_EQ(whole.width, 64u);
    EXPECT_EQ(whole.height, 32u);
    EXPECT_EQ(whole.fourCC, kDxt5);
    // Parsing is all or nothing: with 4 bytes the magic is there in full, yet it still reads as 0.
    for (size_t size : {size_t{0}, size_t{4}, size_t{87}}) {
        const DdsImage part = parseDdsHeader(bytes.data(), size);
        EXPECT_EQ(part.magic, 0u);
        EXPECT_EQ(part.fourCC, 0u);
    }
    // The fourCC fills offsets 84 to 87, so 88 bytes are the least that give a parsed header.
    EXPECT_EQ(parseDdsHeader(bytes.data(), 88).fourCC, kDxt5);
}

}  // namespace
