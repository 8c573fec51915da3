// Reading, decoding and verifying textures.bin: round trips on the writer's
// packs, and one broken pack for each check the reader makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "hash.h"
#include "pack_reader_fixture.h"
#include "pack_reader.h"

namespace {

// Compiles small packs through the fixture and holds the reader to them from both sides: a sound
// pack must give back the same records, pixel data and names, and a spoiled one must be refused
// with one exact fault text. readTexturePack comes first, because decodePackTexture and the
// separate verify steps take its PackContents along with the same file bytes, while
// verifyTexturePack needs the bytes alone. Damage goes in at two stages: into the bytes of a
// finished file, or into a TextureEntry before it is saved, which gives a readable file with a
// wrong record. The expected texts print hashes in the same form as the faults do.
std::string hex8(uint32_t value) {
    // The prefix, eight digits and the terminating zero fill the 11 bytes exactly: 1 becomes
    // 0x00000001.
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// Each pack is checked against two independent sources: the entries the writer was given, and the
// fixture's own parsePack for the positions and lengths that exist only in the file.
TEST_F(PackReaderTest, WriterPacksReadBackTextureForTexture) {
    // The pixel byte counts cover three kinds of data. 2744 is the full DXT1 chain of 64 x 64
    // (2048 + 512 + 128 + 32 + 8 + 8 + 8), 4096 and 8192 are a top image alone, and 700 and 200
    // stop inside the last mip: 32 x 16 in DXT5 takes 512 + 128 + 32 + 16 = 688, then 12 of the
    // last 16 bytes.
    const std::vector<std::vector<Source>> packs = {
        {{"one.dds", 4, 4, kDxt1, 8}},
        {{"a.dds", 64, 64, kDxt1, 2744}, {"b.dds", 32, 16, kDxt5, 700}, {"c.dds", 1, 1, kDxt5, 16}},
        {{"v1.dds", 8, 8, kDxt1, 40},
         {"v2.dds", 16, 8, kDxt5, 200},
         {"v3.dds", 2048, 4, kDxt1, 4096},
         {"v4.dds", 4, 2048, kDxt5, 8192},
         {"a_name_of_exactly_forty-six_characters_long_xy.dds", 8, 8, kDxt1, 32}},
    };
    for (const std::vector<Source>& sources : packs) {
        SCOPED_TRACE(std::to_string(sources.size()) + " textures");
        TexturePack pack;
        const std::vector<uint8_t> file = compile(sources, pack);
        // The Result form of the reader: the contents are in value on success, the fault's text in
        // problem on failure.
        const Result<PackContents> read = readTexturePack(file);
        ASSERT_TRUE(read) << read.problem.text;
        const PackContents& contents = read.value;
        // Stops the test on a wrong count, since the loop below uses one index for the hashes, the
        // records and the entries.
        ASSERT_EQ(contents.records.size(), pack.entries.size());
        EXPECT_EQ(contents.fileSize, file.size());
        // The root head and the alignment chunk's head take 8 bytes each and 48 bytes of zeros
        // follow, so the header chunk starts at 64 whatever the number of textures.
        EXPECT_EQ(contents.headerChunk, 64u);
        EXPECT_EQ(contents.firstBlock % 128, 0u);
        // A second reading of the same bytes that does not go through readTexturePack, so a wrong
        // offset in the reader cannot confirm itself.
        const ParsedPack parsed = parsePack(file);
        ASSERT_EQ(parsed.error, "");
        for (size_t i = 0; i < pack.entries.size(); ++i) {
            const TextureEntry& e = pack.entries[i];
            // Entry i is compared with block i directly, so after compile the entries have to
            // stand in the pack's block order.
            EXPECT_EQ(contents.hashes[i], e.textureInfo.nameHash);
            EXPECT_EQ(contents.records[i].position, parsed.records[i].position);
            EXPECT_EQ(contents.records[i].blockLength, parsed.records[i].blockLength);
            PackTexture t;
            PackFault fault;
            ASSERT_TRUE(decodePackTexture(file, contents, i, t, fault)) << fault.text();
            EXPECT_EQ(t.pixelData, e.pixelData);
            // Both records are written out as bytes and compared whole. This covers each stored
            // byte, and a field added to the record needs no new line here.
            uint8_t want[kTextureInfoSize], got[kTextureInfoSize];
            storeTextureInfo(e.textureInfo, want);
            storeTextureInfo(t.info, got);
            EXPECT_EQ(std::vector<uint8_t>(got, got + kTextureInfoSize),
                      std::vector<uint8_t>(want, want + kTextureInfoSize));
            // The name is stored cut to 46 characters. The long name in the third pack has exactly
            // 46, so it must come back uncut.
            EXPECT_EQ(storedName(t.info), textureNameOf(e.fileName).substr(0, 46));
        }
        PackFault fault;
        EXPECT_TRUE(verifyTexturePack(file, fault)) << fault.text();
    }
}

// Index 1 is the first one past the end of a pack with a single block. The fault counts blocks
// from 1, hence "block 2", and its offset is 0 because no record exists to point at.
TEST_F(PackReaderTest, DecodingRefusesAnIndexPastTheBlocks) {
    TexturePack pack;
    const std::vector<uint8_t> file = compile({{"x.dds", 4, 4, kDxt1, 8}}, pack);
    const Result<PackContents> read = readTexturePack(file);
    ASSERT_TRUE(read);
    const PackContents& contents = read.value;
    PackTexture t;
    PackFault fault;
    EXPECT_FALSE(decodePackTexture(file, contents, 1, t, fault));
    EXPECT_EQ(fault.text(), "block 2 at offset 0: the pack has 1 blocks");
}

// One fault per check, each made in a sound pack of two textures. With two
// textures the header chunk spans 64-275: pack info at 80, hash list pairs
// from 212, block records from 236 (24 bytes each), the alignment chunk at
// 284 and the first block at 384.
struct Breakage {
    // Shown as the trace of a failure, and compared once below to pick out a single case.
    const char* label;
    // Gets a copy of the sound pack and may change its length as well as its bytes.
    std::function<void(std::vector<uint8_t>&)> apply;
    // The whole text, so a change to a message in the reader has to be made here too.
    std::string fault;
    bool structural;  // readTexturePack already refuses it
};

// Each breakage goes through three routes: verifyTexturePack must report its fault,
// readTexturePack must refuse it only if it is structural, and for the rest the separate layout
// and texture checks must refuse it as well. An edit often has to be made in several places that
// repeat a value, since otherwise an earlier cross-check would answer in place of the one under
// test.
TEST_F(PackReaderTest, EachCheckNamesItsFaultAndPlace) {
    TexturePack pack;
    const std::vector<uint8_t> sound = compile({{"a.dds", 8, 8, kDxt1, 40}, {"b.dds", 8, 8, kDxt5, 64}}, pack);
    const ParsedPack p = parsePack(sound);
    ASSERT_EQ(p.error, "");
    // The cases write to literal offsets that hold for this layout only. If the first block moves,
    // the test stops here and does not spoil unrelated bytes.
    ASSERT_EQ(p.firstBlock, 384u);
    // The length before any breakage. Texts for cases that change the length allow for it: with
    // one byte cut off, the file length less 8 is n - 9.
    const size_t n = sound.size();
    const ParsedRecord first = p.records[0], second = p.records[1];
    const uint32_t block2 = second.position;
    // The block header is 24 bytes, so the first stream starts at 408. Within the stream the
    // version byte is at 4, the decoded size at 8, the compressed size at 12 and the coded data
    // from 16.
    const uint32_t stream = 384 + 24, streamLength = first.blockLength - 24;

    // Offsets of the edits follow from the record layout. Record 1 has its hash at 236, position
    // at 240, block length at 244, payload length at 248 and alignment word at 252; record 2 has
    // the same fields 24 bytes on, so 268 is its block length. The block header repeats the
    // payload length at 388 and the block length at 392.
    const std::vector<Breakage> cases = {
        {"empty file", [](auto& f) { f.clear(); },
         "root chunk at offset 0: file of 0 bytes is shorter than a chunk head", true},
        {"root id", [](auto& f) { put32(f, 0, 0x12345678u); },
         "root chunk at offset 0: id is 0x12345678, not 0xB3300000", true},
        {"cut by one byte", [](auto& f) { f.pop_back(); },
         "root chunk at offset 4: size is " + std::to_string(n - 8) + ", not the file length less 8 (" +
             std::to_string(n - 9) + ")",
         true},
        {"first alignment runs past the end", [](auto& f) { put32(f, 12, 0xFFFFFFF0u); },
         "first alignment chunk at offset 12: size 4294967280 runs past the end of the file (" +
             std::to_string(n - 16) + " bytes left)",
         true},
        {"header chunk id", [](auto& f) { put32(f, 64, 0x33310009u); },
         "header chunk at offset 64: id is 0x33310009, not 0xB3310000", true},
        {"header chunk runs past the end", [](auto& f) { put32(f, 68, 0x7FFFFFFFu); },
         "header chunk at offset 68: size 2147483647 runs past the end of the file (" + std::to_string(n - 72) +
             " bytes left)",
         true},
        {"pack-info id", [](auto& f) { put32(f, 72, 0x33310002u); },
         "pack info at offset 72: chunk id is 0x33310002, not 0x33310001", true},
        {"hash-list size not whole pairs", [](auto& f) { put32(f, 208, 12); },
         "hash list at offset 208: size 12 is not a multiple of 8", true},
        {"hash list empty", [](auto& f) { put32(f, 208, 0); }, "hash list at offset 208: holds no texture", true},
        {"block index of another count", [](auto& f) { put32(f, 232, 24); },
         "block index at offset 232: size 24 is not 24 bytes for each of the 2 hashes of the hash list (48)", true},
        {"header chunk too small for its block index", [](auto& f) { put32(f, 68, 204); },
         "block index at offset 232: size 48 runs past the end of the header chunk (40 bytes left)", true},
        {"header chunk larger than its chunks", [](auto& f) { put32(f, 68, 220); },
         "header chunk at offset 68: size 220 does not end with its block index (212)", true},
        {"block before the block area", [](auto& f) { put32(f, 240, 100); },
         "block record 1 at offset 240: block position 100 lies before the block area (384)", true},
        {"block length below the smallest block", [](auto& f) { put32(f, 244, 41); },
         "block record 1 at offset 244: block length 41 is shorter than a block header and an empty JDLZ stream "
         "(42)",
         true},
        {"block past the end", [](auto& f) { put32(f, 268, 0x7FFFFFFFu); },
         "block record 2 at offset 268: block at " + std::to_string(block2) +
             ", 2147483647 bytes long, runs past the end of the file (" + std::to_string(n) + " bytes)",
         true},
        {"payload shorter than a TextureInfo", [](auto& f) { put32(f, 248, 147); },
         "block record 1 at offset 248: payload length 147 is shorter than a TextureInfo (148)", true},
        {"block magic", [](auto& f) { put32(f, 384, 0); },
         "block 1 header at offset 384: magic is 0x00000000, not 0x55441122", true},
        {"block header payload length", [&](auto& f) { put32(f, 388, first.payloadLength + 1); },
         "block 1 header at offset 388: payload length " + std::to_string(first.payloadLength + 1) +
             " differs from its record's (" + std::to_string(first.payloadLength) + ")",
         true},
        {"block header block length", [&](auto& f) { put32(f, block2 + 8, 7); },
         "block 2 header at offset " + std::to_string(block2 + 8) + ": block length 7 differs from its record's (" +
             std::to_string(second.blockLength) + ")",
         true},
        // Found by the checks of verify, in file order.
        {"first alignment chunk shorter", [](auto& f) { put32(f, 12, 40); },
         "header chunk at offset 56: id is 0x00000000, not 0xB3310000", true},
        {"alignment chunk id", [](auto& f) { put32(f, 284, 0x11); },
         "alignment chunk at offset 284: id is 0x00000011, not 0x00000000", true},
        {"alignment chunk past the end", [](auto& f) { put32(f, 288, 0xFFFFFF00u); },
         "alignment chunk at offset 288: size 4294967040 runs past the end of the file (" + std::to_string(n - 292) +
             " bytes left)",
         true},
        {"first alignment not zero", [](auto& f) { f[20] = 1; },
         "first alignment chunk at offset 16: holds bytes other than zero", false},
        {"pack-info version", [](auto& f) { put32(f, 80, 9); }, "pack info at offset 80: version is 9, not 8", false},
        {"pack-info text", [](auto& f) { f[112] = 'X'; },
         "pack info at offset 112: text is not \"VKR:Umbral/Duskroute Texture Compiler by korvin9\"", false},
        {"hash pair's second word", [](auto& f) { put32(f, 216, 1); },
         "hash list at offset 216: entry 1's second word is not zero", false},
        {"hashes out of order", [&](auto& f) { put32(f, 220, first.nameHash); },
         "hash list at offset 220: entry 2, " + hex8(first.nameHash) + ", does not follow " + hex8(first.nameHash) +
             " in ascending order",
         false},
        {"record hash differs from the list", [&](auto& f) { put32(f, 260, second.nameHash + 1); },
         "block record 2 at offset 260: hash " + hex8(second.nameHash + 1) + " differs from the hash list's " +
             hex8(second.nameHash),
         false},
        {"record alignment word", [](auto& f) { put32(f, 252, 0); },
         "block record 1 at offset 252: alignment word is 0x00000000, not 0x00000200", false},
        {"alignment bytes", [](auto& f) { f[300] = 1; }, "alignment chunk at offset 292: holds bytes other than zero",
         false},
        {"blocks not back to back",
         [&](auto& f) {
             // The length is raised in the record and in the block's own header. With only one
             // changed, the comparison of the two would fail first and the gap before block 2
             // would not be reached.
             put32(f, 244, first.blockLength + 1);
             put32(f, 392, first.blockLength + 1);
         },
         "block record 2 at offset 264: block position " + std::to_string(block2) +
             " is not where the block before it ends (" + std::to_string(block2 + 1) + ")",
         false},
        {"block header tail", [](auto& f) { f[400] = 1; },
         "block 1 header at offset 396: holds bytes other than zero after its lengths", false},
        {"bytes after the last block",
         [](auto& f) {
             // The root size is set again after the insertion, or the root chunk's length check
             // would refuse the file before the end of the last block is looked at.
             f.insert(f.end(), 4, 0);
             put32(f, 4, static_cast<uint32_t>(f.size() - 8));
         },
         "file at offset " + std::to_string(n) + ": 4 bytes follow the last block", false},
        {"stream not JDLZ", [&](auto& f) { f[stream + 4] = 3; },
         "block 1 stream at offset " + std::to_string(stream) + ": is not a JDLZ block of version 2", false},
        {"stream shorter than its block", [&](auto& f) { put32(f, stream + 12, streamLength - 1); },
         "block 1 stream at offset " + std::to_string(stream + 12) + ": compressed size " +
             std::to_string(streamLength - 1) + " is not the rest of the block (" + std::to_string(streamLength) + ")",
         false},
        {"stream declares another size", [&](auto& f) { put32(f, stream + 8, first.payloadLength - 1); },
         "block 1 stream at offset " + std::to_string(stream + 8) + ": declares " +
             std::to_string(first.payloadLength - 1) + " bytes, the block's payload length is " +
             std::to_string(first.payloadLength),
         false},
        // No allocation of 2 GB for a block of a few dozen bytes: refused
        // with the records, before any block is decoded.
        {"payload larger than the largest texture",
         [&](auto& f) {
             // The payload length stands in three places: the record, the block header and the
             // stream's head at 416. All three get the same value, so no disagreement between them
             // hides the size limit.
             for (size_t at : {size_t{248}, size_t{388}, size_t{stream + 8}}) put32(f, at, 0x7FFFFFFFu);
         },
         "block record 1 at offset 248: payload length 2147483647 is larger than the largest texture (2048 x 2048 "
         "with mips and its TextureInfo, 5592580 bytes)",
         true},
        {"payload larger than the stream can hold",
         [&](auto& f) {
             // 5592580 is the largest payload the records may declare, so it passes that limit and
             // meets the stream's own bound. It is 349527 DXT5 blocks of 16 bytes for 2048 x 2048
             // and its mips, 5592432 bytes, plus the 148 of the TextureInfo.
             for (size_t at : {size_t{248}, size_t{388}, size_t{stream + 8}}) put32(f, at, 5592580u);
         },
         "block 1 stream at offset " + std::to_string(stream + 8) + ": declares 5592580 bytes, more than its " +
             std::to_string(streamLength) + " bytes can hold (" + std::to_string((streamLength - 18) * 2049) + ")",
         false},
        {"stream cut short inside",
         [&](auto& f) {
             // Eight bytes more is small enough to pass the limits on size, so the stream is
             // really decoded and its true length is found to fall short of the declared one.
             for (size_t at : {size_t{248}, size_t{388}, size_t{stream + 8}}) put32(f, at, first.payloadLength + 8);
         },
         "block 1 stream at offset " + std::to_string(stream) + ": decodes to " + std::to_string(first.payloadLength) +
             " bytes, not the declared " + std::to_string(first.payloadLength + 8),
         false},
        {"match before the start", [&](auto& f) { f[stream + 16] = 0x01; },
         "block 1 stream at offset " + std::to_string(stream) + ": match reaches before the start of the output",
         false},
    };
    for (const Breakage& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from the sound bytes, so no breakage carries over into the next.
        std::vector<uint8_t> broken = sound;
        c.apply(broken);
        PackFault fault;
        EXPECT_FALSE(verifyTexturePack(broken, fault));
        // Comparing the whole text also pins which check answers first when an edit upsets more
        // than one.
        EXPECT_EQ(fault.text(), c.fault);
        const Result<PackContents> read = readTexturePack(broken);
        // Holds in both directions: a structural fault must stop the reader, and any other must
        // still let the pack be read.
        EXPECT_EQ(read.ok(), !c.structural);
        if (c.structural) {
            EXPECT_EQ(read.problem.code, ProblemCode::damaged);
            EXPECT_EQ(read.problem.text, c.fault);
            // A refused pack has no contents to hand to the checks below.
            continue;
        }
        const PackContents& contents = read.value;
        // The parts that list and extract run while decoding each block once
        // find the same fault; a stream whose length disagrees with its
        // block is decoded before that is checked, so it may fail otherwise.
        PackFault part;
        bool passes = verifyPackLayout(broken, contents, part);
        // Where the image of the next texture must begin: the sum of the image sizes of the blocks
        // already passed.
        uint32_t dataOffset = 0;
        // Stops at the first fault, so part keeps that fault and is not written again by a later
        // block.
        for (size_t i = 0; passes && i < contents.records.size(); ++i) {
            PackTexture texture;
            // The texture is verified only after it was decoded; on a failed decode its fields are
            // not used for a check.
            passes = decodePackTexture(broken, contents, i, texture, part) &&
                     verifyPackTexture(broken, contents, i, texture, dataOffset, part);
            dataOffset += texture.info.imageSize;
        }
        EXPECT_FALSE(passes);
        // With a std::string on one side the texts are compared; two char pointers would compare
        // addresses.
        if (c.label != std::string("stream shorter than its block")) {
            EXPECT_EQ(part.text(), c.fault);
        }
    }
}

// Packs whose records the writer was handed wrong: verify compares every
// TextureInfo with what addDds makes of the texture.
TEST_F(PackReaderTest, VerifyComparesEachTextureInfoWithTheWritersOwn) {
    // One wrong value put into the entry between addDds and savePack. In the expected texts 384 is
    // the position of the block in the file, and the payload offset counts in the decoded data: 40
    // pixel bytes, then the record, so formatCode at 56 is byte 16 of the record.
    struct Case {
        const char* label;
        std::function<void(TextureEntry&)> apply;
        std::string fault;
    };
    // One 8 x 8 DXT1 texture "T" of 40 pixel bytes: the record starts at payload offset 40.
    const std::vector<Case> cases = {
        {"format code", [](TextureEntry& e) { e.textureInfo.formatCode = 0; },
         "block 1 TextureInfo at offset 384: formatCode is 0x00000000, not 0x001A93CF (payload offset 56)"},
        {"image size", [](TextureEntry& e) { e.textureInfo.dataEnd = e.textureInfo.imageSize = 64; },
         "block 1 TextureInfo at offset 384: dataEnd is 0x00000040, not 0x00000020 (payload offset 68)"},
        {"DXT3", [](TextureEntry& e) { e.textureInfo.fourCC = kDxt3; },
         "block 1 TextureInfo at offset 384: fourCC \"DXT3\" is neither DXT1 nor DXT5 (payload offset 176)"},
        {"width", [](TextureEntry& e) { e.textureInfo.width = 12; },
         "block 1 TextureInfo at offset 384: width 12 is not a power of 2 up to 2048 (payload offset 80)"},
        {"height", [](TextureEntry& e) { e.textureInfo.height = 4096; },
         "block 1 TextureInfo at offset 384: height 4096 is not a power of 2 up to 2048 (payload offset 82)"},
        {"shift", [](TextureEntry& e) { e.textureInfo.widthShift = 4; },
         "block 1 TextureInfo at offset 384: widthShift is 4, not 3 (payload offset 84)"},
        {"fixed field", [](TextureEntry& e) { e.textureInfo.fixed88 = 12; },
         "block 1 TextureInfo at offset 384: fixed88 is 12, not 11 (payload offset 128)"},
        {"name of another hash", [](TextureEntry& e) { e.textureInfo.name[0] = 'U'; },
         "block 1 TextureInfo at offset 384: name \"U\" does not hash to the block's " + hex8(referenceHash("T")) +
             " (payload offset 129)"},
        {"name field without its zero",
         [](TextureEntry& e) { std::fill(e.textureInfo.name, e.textureInfo.name + 47, 'N'); },
         "block 1 TextureInfo at offset 384: name field is not zero after the name (payload offset 129)"},
        {"pixel data cut off",
         [](TextureEntry& e) {
             // The data and its stored count shrink together. 24 bytes are 8 short of the 32 that
             // the four 8-byte blocks of an 8 x 8 DXT1 image take.
             e.pixelData.resize(24);
             e.pixelDataSize = 24;
         },
         "block 1 pixel data at offset 384: 24 bytes, shorter than the top image (32)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = folder.path + "T.dds";
        // The same path is written anew for each case, so addDds starts from a sound file every
        // time.
        writeBytes(path, ddsBytes(8, 8, kDxt1, 40));
        TexturePack pack;
        ASSERT_TRUE(addDds(pack, path, log.sink()));
        // Must come after addDds, which fills in the right record, and before savePack, which
        // stores the entry as it now stands.
        c.apply(pack.entries[0]);
        // The writer has to accept the wrong entry; if it refused, there would be no file to
        // verify.
        ASSERT_TRUE(savePack(pack, folder.path + "textures.bin", RunHooks()).ok());
        const std::vector<uint8_t> file = readBytes(folder.path + "textures.bin");
        PackFault fault;
        EXPECT_FALSE(verifyTexturePack(file, fault));
        EXPECT_EQ(fault.text(), c.fault);
        // list and extract still read it.
        const Result<PackContents> read = readTexturePack(file);
        // Reading checks the structure of the file and leaves the decoded TextureInfo to verify.
        EXPECT_TRUE(read) << read.problem.text;
    }
}

// Tries each length from 0 to one byte short of the whole, so a cut falls inside every chunk,
// record, block header and stream of the pack.
TEST_F(PackReaderTest, EveryCutOfAPackIsRefused) {
    TexturePack pack;
    const std::vector<uint8_t> sound = compile({{"a.dds", 8, 8, kDxt1, 40}, {"b.dds", 16, 16, kDxt5, 256}}, pack);
    for (size_t length = 0; length < sound.size(); ++length) {
        std::vector<uint8_t> cut(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(length));
        PackFault fault;
        // Here the root size is still that of the uncut file, or is missing altogether below 8
        // bytes.
        EXPECT_FALSE(verifyTexturePack(cut, fault)) << length;
        // With the root size mended, the fault is found further in.
        if (length >= 8) {
            // Needs 8 bytes: the size field ends there, and a shorter length less 8 would wrap
            // around.
            put32(cut, 4, static_cast<uint32_t>(length - 8));
            EXPECT_FALSE(verifyTexturePack(cut, fault)) << length;
            EXPECT_FALSE(fault.what.empty()) << length;
        }
    }
}

}  // namespace
