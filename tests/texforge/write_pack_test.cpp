// Writing the pack: the layout of textures.bin, block order and offsets, and safe saving.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform.h"
#include "pack_test_support.h"
#include "compile.h"
#include "texture_pack.h"
#include "write_pack.h"

namespace {

// Pixel bytes are i * seed + i / 16 cut to eight bits: with seed 3, byte 17 is 51 + 1 = 52.
// imageSize is independent of pixelBytes, so a test can tell which of the two a result was counted
// from. dataEnd starts as if the entry lay at offset 0; the save places it anew. copy() adds no
// terminator, so the name ends at a zero the array already holds, and its last byte is not
// written.
TextureEntry entryWith(uint32_t nameHash, uint32_t imageSize, size_t pixelBytes, uint8_t seed) {
    TextureEntry e;
    e.pixelData.resize(pixelBytes);
    for (size_t i = 0; i < pixelBytes; ++i) e.pixelData[i] = static_cast<uint8_t>(i * seed + i / 16);
    e.pixelDataSize = static_cast<uint32_t>(pixelBytes);
    e.textureInfo.nameHash = nameHash;
    e.textureInfo.imageSize = imageSize;
    e.textureInfo.dataEnd = imageSize;
    const std::string name = "T" + std::to_string(seed);
    name.copy(e.textureInfo.name, sizeof e.textureInfo.name - 1);
    return e;
}

// gtest builds a new fixture for each test, so the folder, the log and the pack start afresh
// there. Within one test they live on: a second save sees the entries as the first one left them,
// and the log keeps its lines until the test clears them.
struct WritePackTest : ::testing::Test {
    TempFolder folder;
    LogRecorder log;
    TexturePack pack;
    RunHooks run;
    std::string output;

    void SetUp() override {
        run.log = log.sink();
        output = folder.path + "textures.bin";
    }
    // savePack works on the pack itself: after a good save its entries stand in hash order with
    // their offsets filled in, and the tests read them there. The result is cut to yes or no, so
    // the reason of a failure is taken from the log.
    bool save(const std::string& path) { return savePack(pack, path, run).ok(); }
};

// The positions in each row hang together: headerChunkSize is 148 + 32 * textures, blockIndexHead
// is 212 + 8 * textures, alignmentChunk is 220 + 32 * textures, and alignmentChunk + 8 +
// alignmentSize gives firstBlock, a multiple of 128.
struct Layout {
    size_t textures;
    uint32_t headerChunkSize;
    size_t blockIndexHead, alignmentChunk;
    uint32_t alignmentSize;
    size_t firstBlock;
};

TEST_F(WritePackTest, HeaderLayoutForOneThreeAndFiveTextures) {
    // Four textures bring the data before the alignment bytes to 348 + 8 = 356, so 28 bytes reach
    // 384. A fifth moves that to 388, past 384, and the first block goes on to 512 after 124
    // bytes.
    for (const Layout& l : {Layout{1, 180, 220, 252, 124, 384}, Layout{3, 244, 236, 316, 60, 384},
                            Layout{4, 276, 244, 348, 28, 384}, Layout{5, 308, 252, 380, 124, 512}}) {
        SCOPED_TRACE(std::to_string(l.textures) + " textures");
        // Without a new pack, the entries of the row before would be saved along with this row's.
        pack = TexturePack();
        log.lines.clear();
        // Pixel sizes of 100, 137, 174 and so on, and another seed for each entry, keep one block
        // from passing for another. The hashes rise with i, so the entries are already in order.
        for (size_t i = 0; i < l.textures; ++i)
            pack.entries.push_back(
                entryWith(static_cast<uint32_t>(100 + i), 64, 100 + 37 * i, static_cast<uint8_t>(i + 1)));
        ASSERT_TRUE(save(output));
        EXPECT_EQ(log.lines, (std::vector<std::string>{"Saving: " + output, "Done."}));

        const ParsedPack p = parsePack(readBytes(output));
        ASSERT_EQ(p.error, "");
        EXPECT_EQ(p.hashes.size(), l.textures);
        EXPECT_EQ(p.headerChunkSize, l.headerChunkSize);
        EXPECT_EQ(p.blockIndexHead, l.blockIndexHead);
        EXPECT_EQ(p.alignmentChunk, l.alignmentChunk);
        EXPECT_EQ(p.alignmentSize, l.alignmentSize);
        EXPECT_EQ(p.firstBlock, l.firstBlock);

        // Each block holds the entry's pixels and then its 148-byte record as
        // it stands after the save placed it.
        ASSERT_EQ(p.blocks.size(), pack.entries.size());
        // Block i can be held against entry i because both stand in hash order after the save.
        for (size_t i = 0; i < p.blocks.size(); ++i) {
            const TextureEntry& e = pack.entries[i];
            const std::vector<uint8_t>& payload = p.blocks[i].payload;
            // A wrong size has to stop the test here: the comparisons below read pixelDataSize +
            // 148 bytes of payload, 248 for the first entry, without a check of their own.
            ASSERT_EQ(payload.size(), e.pixelDataSize + 148u);
            EXPECT_TRUE(std::equal(e.pixelData.begin(), e.pixelData.end(), payload.begin()));
            std::vector<uint8_t> info(148);
            storeTextureInfo(e.textureInfo, info.data());
            EXPECT_TRUE(std::equal(info.begin(), info.end(), payload.begin() + e.pixelDataSize));
            EXPECT_EQ(p.records[i].payloadLength, e.pixelDataSize + 148u);
        }
    }
}

TEST_F(WritePackTest, BlocksFollowUnsignedHashOrder) {
    // Read as signed, 0x80000000 would be the smallest value and come first, which is also where
    // it is added; an unsigned sort has to move it to the end.
    for (uint32_t hash : {0x80000000u, 0x00000001u, 0x7FFFFFFFu})
        pack.entries.push_back(entryWith(hash, 16, 40, static_cast<uint8_t>(hash & 0x7F)));
    ASSERT_TRUE(save(output));
    const std::vector<uint32_t> expected = {0x00000001u, 0x7FFFFFFFu, 0x80000000u};

    const ParsedPack p = parsePack(readBytes(output));
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.hashes, expected);
    std::vector<uint32_t> recordOrder, blockOrder, entryOrder;
    for (const ParsedRecord& r : p.records) recordOrder.push_back(r.nameHash);
    // The record is the last 148 bytes of the payload and holds the hash at its byte 12: after 40
    // pixel bytes that is position 188 - 148 + 12 = 52.
    for (const ParsedBlock& b : p.blocks) blockOrder.push_back(u32At(b.payload, b.payload.size() - 148 + 12));
    for (const TextureEntry& e : pack.entries) entryOrder.push_back(e.textureInfo.nameHash);
    EXPECT_EQ(recordOrder, expected);
    EXPECT_EQ(blockOrder, expected);
    EXPECT_EQ(entryOrder, expected);
}

TEST_F(WritePackTest, OffsetsSumImageSizesInBlockOrder) {
    // Added out of order: the save sorts first, then places.
    pack.entries.push_back(entryWith(3, 2, 10, 3));
    pack.entries.push_back(entryWith(1, 8, 300, 1));
    pack.entries.push_back(entryWith(2, 32, 20, 2));
    ASSERT_TRUE(save(output));

    // In hash order the image sizes are 8, 32 and 2, so the ranges are 0 to 8, 8 to 40 and 40 to
    // 42. The pixel byte counts 300, 20 and 10 play no part.
    const std::vector<uint32_t> offsets = {0, 8, 40}, ends = {8, 40, 42};
    const ParsedPack p = parsePack(readBytes(output));
    ASSERT_EQ(p.error, "");
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pack.entries[i].textureInfo.dataOffset, offsets[i]);
        EXPECT_EQ(pack.entries[i].textureInfo.dataEnd, ends[i]);
        const std::vector<uint8_t>& payload = p.blocks[i].payload;
        const size_t info = payload.size() - 148;
        // The stored record has the offset at byte 20, the end at 28 and the image size at 36; for
        // the second block the last is 40 - 8 = 32.
        EXPECT_EQ(u32At(payload, info + 20), offsets[i]);
        EXPECT_EQ(u32At(payload, info + 28), ends[i]);
        EXPECT_EQ(u32At(payload, info + 36), ends[i] - offsets[i]);
    }
    // The pixels stay with the entries until the next run.
    EXPECT_EQ(pack.entries[0].pixelData.size(), 300u);
}

TEST_F(WritePackTest, EmptyPackWritesNothing) {
    // The old file shows that the save gives up before it touches the output; the save to a new
    // name shows that it makes no empty file either.
    writeText(output, "old pack");
    EXPECT_FALSE(save(output));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Saving: " + output, "ERROR: 0 textures to save."}));
    EXPECT_EQ(readBytes(output), std::vector<uint8_t>({'o', 'l', 'd', ' ', 'p', 'a', 'c', 'k'}));

    const std::string fresh = folder.path + "none.bin";
    EXPECT_FALSE(save(fresh));
    EXPECT_FALSE(std::filesystem::exists(fresh));
}

TEST_F(WritePackTest, WindowSaveGoesBesideTheProgram) {
    setProgramFolderOverride(folder.path);
    pack.entries.push_back(entryWith(7, 8, 8, 7));
    // The result is kept and checked only after the override is taken back: a failing ASSERT
    // returns at once and would leave the program folder changed for later tests.
    const bool saved = save(windowCompileOptions().outputPath);
    setProgramFolderOverride("");
    ASSERT_TRUE(saved);
    EXPECT_EQ(log.lines.front(), "Saving: " + folder.path + "textures.bin");
    EXPECT_EQ(parsePack(readBytes(folder.path + "textures.bin")).error, "");
}

// A failed write is an error, never "Done.", and whatever was at the output
// stays as it was.
TEST_F(WritePackTest, FailedWriteKeepsTheOldFileAndSaysSo) {
    const std::vector<uint8_t> oldPack = {'o', 'l', 'd'};
    struct Case {
        const char* label;
        std::string outputPath;
        std::function<void(const std::string&)> prepare;
        std::string reason;  // "" where the file layer words it
    };
    const std::vector<Case> cases = {
        {"output is a folder", folder.path + "out.bin",
         [](const std::string& path) {
             makeFolder(path);
             writeText(path + "/keep.txt", "kept");
         },
         "it is a folder"},
        {"folder of the output is missing", folder.path + "missing/textures.bin", [](const std::string&) {},
         "folder missing: " + folder.path + "missing/"},
        // Writing the new pack fails half-way (the disk fills, say), so the
        // old pack must survive untouched; the file layer words the reason.
        {"writing the new pack fails", folder.path + "textures.bin",
         [&](const std::string& path) {
             // The old pack is written before the fault is set, or the fault would be counted
             // against this write.
             writeBytes(path, oldPack);
             failIoStep(2);  // create the temporary file, then fail its write
         },
         "injected fault"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.prepare(c.outputPath);
        pack = TexturePack();
        log.lines.clear();
        pack.entries.push_back(entryWith(5, 8, 64, 5));
        EXPECT_FALSE(save(c.outputPath));
        // Taken back right after the save, so the fault can't reach the file calls of the checks
        // or of the next case.
        failIoStep(0);
        ASSERT_EQ(log.lines.size(), 2u);
        EXPECT_EQ(log.lines[0], "Saving: " + c.outputPath);
        EXPECT_EQ(log.lines[1], "ERROR: Failed to write file (" + c.reason + "): " + c.outputPath);
    }
    EXPECT_EQ(readBytes(folder.path + "out.bin/keep.txt"), std::vector<uint8_t>({'k', 'e', 'p', 't'}));
    // Nothing half-made is left beside the output, and the missing folder was not created to make
    // the save work.
    EXPECT_FALSE(std::filesystem::exists(folder.path + "out.bin.partial"));
    EXPECT_FALSE(std::filesystem::exists(folder.path + "missing"));
    EXPECT_EQ(readBytes(folder.path + "textures.bin"), oldPack);
}

TEST_F(WritePackTest, SavingTheSameTexturesTwiceGivesTheSameFile) {
    // Each call starts again from an unsorted pack without offsets. The save brings the hashes to
    // 4, 4, 9, and the names T4 and T6 tell the two equal ones apart.
    auto fill = [&] {
        pack = TexturePack();
        pack.entries.push_back(entryWith(9, 32, 500, 9));
        pack.entries.push_back(entryWith(4, 8, 70, 4));
        pack.entries.push_back(entryWith(4, 16, 90, 6));  // equal hashes keep their order
    };
    fill();
    ASSERT_TRUE(save(output));
    const std::vector<uint8_t> first = readBytes(output);
    fill();
    ASSERT_TRUE(save(folder.path + "second.bin"));
    EXPECT_EQ(readBytes(folder.path + "second.bin"), first);
    EXPECT_STREQ(pack.entries[0].textureInfo.name, "T4");
    EXPECT_STREQ(pack.entries[1].textureInfo.name, "T6");
    // Saved again without new entries, and laid out in memory: the same bytes.
    ASSERT_TRUE(save(folder.path + "third.bin"));
    // The third save started from entries already sorted and placed, so offsets must be set anew,
    // not added to those of the save before.
    EXPECT_EQ(readBytes(folder.path + "third.bin"), first);
    fill();
    const Result<std::vector<uint8_t>> built = packBytes(pack);
    ASSERT_TRUE(built.ok());
    EXPECT_EQ(built.value, first);
}

TEST_F(WritePackTest, AnyNumberOfThreadsGivesTheSameFile) {
    auto fill = [&] {
        pack = TexturePack();
        // The products wrap at 32 bits, so the hashes do not simply rise with k: 2 * 0x9E3779B9
        // gives 0x3C6EF372, which is below the first. The entries need sorting, and pixel sizes
        // from 200 to 4188 bytes make the blocks unequal work.
        for (uint8_t k = 1; k <= 13; ++k)
            pack.entries.push_back(entryWith(0x9E3779B9u * k, 64u * k, 200u + 997u * (k % 5), k));
    };
    std::vector<uint8_t> single;
    // 1 has to come first, since the other files are compared with its file. 16 is more threads
    // than the 13 textures, and 0 must give the same file too.
    for (unsigned threads : {1u, 2u, 3u, 16u, 0u}) {
        fill();
        run.threads = threads;
        log.lines.clear();
        const std::string path = folder.path + "pack" + std::to_string(threads) + ".bin";
        ASSERT_TRUE(save(path)) << threads;
        EXPECT_EQ(log.lines, std::vector<std::string>({"Saving: " + path, "Done."})) << threads;
        if (threads == 1) {
            single = readBytes(path);
            continue;
        }
        EXPECT_EQ(readBytes(path), single) << threads;
    }
}

}  // namespace
