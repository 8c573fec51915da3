// The pack writer: what it lays out, the reader and verifier read back
// texture for texture; what it refuses, it names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "byte_io.h"
#include "hash.h"
#include "jdlz.h"
#include "pack_reader.h"
#include "pack_writer.h"

namespace {

// Makes packs in memory from synthetic DDS files and checks them with the reader and the verifier.
// packOfDdsFiles does the whole job in one call; PackWriter does it in steps, where the caller
// sorts and places the textures, takes the head, asks for a header before appending each stream,
// and applies the closing patches when all blocks are in. Both routes must give identical bytes.
// The refusal tests check the problem code, and that nothing is left behind: no record, no growth
// in size, no pack bytes.
constexpr uint32_t kDxt1 = 0x31545844u;  // "DXT1"
// The letters are read as a little-endian number, so "D" (0x44) is the lowest byte. DXT3 serves
// only as a format to be refused.
constexpr uint32_t kDxt3 = 0x33545844u;  // "DXT3"
constexpr uint32_t kDxt5 = 0x35545844u;  // "DXT5"

// A DDS file with the fields a pack reads and pixelBytes bytes of a pattern
// that depends on seed.
std::vector<uint8_t> ddsFile(uint32_t width, uint32_t height, uint32_t fourCC, size_t pixelBytes, uint8_t seed) {
    // Starts as zeros, so header fields not set below read as 0.
    std::vector<uint8_t> bytes(kDdsHeaderSize + pixelBytes, 0);
    storeU32(bytes.data(), kDdsMagic);
    // The size field of a DDS header, which does not count the 4 bytes of the magic before it.
    storeU32(bytes.data() + 4, 124);
    // Height comes before width in a DDS header.
    storeU32(bytes.data() + 12, height);
    storeU32(bytes.data() + 16, width);
    storeU32(bytes.data() + 84, fourCC);
    // Steps every five bytes by seed, with a ripple of three on top: for seed 2, byte 7 is 1 * 2 +
    // 1 = 3. Different seeds keep one texture's data from passing for another's.
    for (size_t i = 0; i < pixelBytes; ++i) bytes[kDdsHeaderSize + i] = static_cast<uint8_t>((i / 5) * seed + i % 3);
    return bytes;
}

using Textures = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// A set of textures that must pack without a problem, and where its blocks must begin.
struct SoundPack {
    const char* label;
    Textures textures;
    // The header chunk ends at 220 + 32 bytes for each texture, then comes the 8-byte head of the
    // alignment chunk, then the next multiple of 128. Three textures give 316 + 8 = 324, so 384;
    // five give 380 + 8 = 388, so 512.
    uint32_t firstBlock;
};

// Written, then read back with the reader and the verifier: the hashes in
// block order, each block's pixel data and record, the images placed one
// after the other in block order.
TEST(PackWriter, WrittenPacksReadBackTextureForTexture) {
    // 50 characters, so the stored name loses its last four, "klmn".
    const std::string long50 = "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmn";
    const std::vector<SoundPack> cases = {
        {"one texture", {{"one.dds", ddsFile(4, 4, kDxt1, 8, 1)}}, 384},
        // Given out of hash order: the blocks follow unsigned hash order.
        {"three textures",
         {{"wall.dds", ddsFile(64, 64, kDxt1, 2744, 2)},
          {"glass.dds", ddsFile(32, 16, kDxt5, 700, 3)},
          {"a.dds", ddsFile(1, 1, kDxt5, 16, 4)}},
         384},
        // Five push the blocks to the next multiple of 128.
        {"five textures, one name cut to 46 characters",
         {{"v1.dds", ddsFile(8, 8, kDxt1, 40, 5)},
          {"v2.dds", ddsFile(16, 8, kDxt5, 200, 6)},
          {"v3.dds", ddsFile(2048, 4, kDxt1, 4096, 7)},
          {"v4.dds", ddsFile(4, 2048, kDxt5, 8192, 8)},
          {long50 + ".dds", ddsFile(8, 8, kDxt1, 32, 9)}},
         512},
    };
    for (const SoundPack& c : cases) {
        SCOPED_TRACE(c.label);
        const Result<std::vector<uint8_t>> pack = packOfDdsFiles(c.textures);
        ASSERT_TRUE(pack.ok()) << pack.problem.text;
        PackFault fault;
        ASSERT_TRUE(verifyTexturePack(pack.value, fault)) << fault.text();
        PackContents contents;
        ASSERT_TRUE(readTexturePack(pack.value, contents, fault)) << fault.text();
        EXPECT_EQ(contents.firstBlock, c.firstBlock);
        ASSERT_EQ(contents.records.size(), c.textures.size());
        EXPECT_TRUE(std::is_sorted(contents.hashes.begin(), contents.hashes.end()));

        // The first image starts at 0, and each later one where the image before it ended.
        uint32_t offset = 0;
        for (size_t i = 0; i < contents.records.size(); ++i) {
            PackTexture texture;
            ASSERT_TRUE(decodePackTexture(pack.value, contents, i, texture, fault)) << fault.text();
            // Blocks stand in hash order, not in the order given, so the source of block i is
            // looked up by hash. The name is hashed as textureNameOf gives it, before the cut to
            // kTextureNameMax.
            const auto source = std::find_if(c.textures.begin(), c.textures.end(), [&](const auto& t) {
                return StrHash33(textureNameOf(t.first).c_str()) == contents.hashes[i];
            });
            // Must stop the test here, because source is dereferenced next.
            ASSERT_NE(source, c.textures.end()) << i;
            const std::vector<uint8_t>& dds = source->second;
            EXPECT_EQ(texture.pixelData, std::vector<uint8_t>(dds.begin() + kDdsHeaderSize, dds.end()));
            EXPECT_EQ(storedName(texture.info), textureNameOf(source->first).substr(0, kTextureNameMax));
            // Offsets advance by imageSize, which counts the top image only: an 8 x 8 DXT1 texture
            // adds 32, even with 40 bytes of pixel data.
            EXPECT_EQ(texture.info.dataOffset, offset);
            offset += texture.info.imageSize;
            EXPECT_EQ(texture.info.dataEnd, offset);
        }
    }
}

// The writer fed by hand, as texforge feeds it from its threads: the head,
// each block's header before its stream, the closing patches last; the
// same bytes as the whole-pack helper.
TEST(PackWriter, FedBlockByBlockMakesTheSamePack) {
    const Textures textures = {{"B.dds", ddsFile(8, 8, kDxt1, 32, 1)}, {"A.dds", ddsFile(4, 4, kDxt5, 16, 2)}};
    std::vector<TextureInfo> infos;
    for (const auto& [name, dds] : textures)
        infos.push_back(textureInfoFor(textureNameOf(name), parseDdsHeader(dds.data(), dds.size())));
    // Indexes are sorted, not the infos, so that textures[i] and infos[i] still belong together
    // afterwards.
    std::vector<size_t> order = {0, 1};
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return beforeInBlockOrder(infos[a], infos[b]); });
    std::vector<uint32_t> hashes;
    uint32_t offset = 0;
    for (size_t i : order) {
        // Placement has to follow block order and come before the payloads are made, since each
        // payload carries its TextureInfo with the offsets in it.
        offset = placeTextureImage(infos[i], offset);
        hashes.push_back(infos[i].nameHash);
    }
    // Placing again keeps the layout.
    TextureInfo again = infos[order[1]];
    // Given its own dataOffset as the start, the last texture must end where it ended before.
    EXPECT_EQ(placeTextureImage(again, again.dataOffset), offset);
    EXPECT_EQ(again.dataOffset, infos[order[1]].dataOffset);

    PackWriter writer(hashes);
    std::vector<uint8_t> file = writer.head();
    // Closing is refused while blocks are still due, and the refusal leaves the writer usable, as
    // the blocks added next show.
    const Result<std::vector<PackPatch>> early = writer.closing();
    EXPECT_EQ(early.problem.code, ProblemCode::refused);
    for (size_t i : order) {
        std::vector<uint8_t> payload, stream;
        const std::vector<uint8_t>& dds = textures[i].second;
        makeBlockPayload(dds.data() + kDdsHeaderSize, dds.size() - kDdsHeaderSize, infos[i], payload);
        // The buffer gets the worst-case size first, because compress writes into it without being
        // told its length, and is then cut to the length returned.
        stream.resize(JdlzCodec::maxCompressedSize(payload.size()));
        stream.resize(JdlzCodec::compress(payload.data(), static_cast<int32_t>(payload.size()), stream.data()));
        // The writer's count and the bytes gathered here must agree before each block, as the
        // writer takes its positions from sizes alone.
        EXPECT_EQ(writer.size(), file.size());
        // Only the two lengths go in; the caller keeps the stream and appends it right after the
        // returned header.
        const auto header = writer.addBlock(payload.size(), stream.size());
        ASSERT_TRUE(header.ok()) << header.problem.text;
        file.insert(file.end(), header.value.begin(), header.value.end());
        file.insert(file.end(), stream.begin(), stream.end());
    }
    EXPECT_EQ(writer.size(), file.size());
    // The head was taken before any block's length was known. The patches overwrite bytes already
    // in the file, so its length does not change.
    const Result<std::vector<PackPatch>> patches = writer.closing();
    ASSERT_TRUE(patches.ok()) << patches.problem.text;
    for (const PackPatch& patch : patches.value)
        std::copy(patch.bytes.begin(), patch.bytes.end(), file.begin() + patch.offset);

    const Result<std::vector<uint8_t>> whole = packOfDdsFiles(textures);
    ASSERT_TRUE(whole.ok()) << whole.problem.text;
    // Compares the streams too, so both routes have to order, place and compress alike.
    EXPECT_EQ(file, whole.value);
    ASSERT_EQ(writer.records().size(), 2u);
    EXPECT_EQ(writer.records()[0].position, 384u);
    EXPECT_EQ(writer.records()[1].position, 384u + writer.records()[0].blockLength);
}

// What the writer refuses, by code: nothing is recorded for a refused block.
TEST(PackWriter, RefusesBlocksNoPackCanHold) {
    const struct {
        const char* label;
        // In the last case the block would start at 384, and 384 + 0xFFFFFF00 is 0x100000080,
        // beyond a u32 even before its header is counted.
        size_t payloadLength, streamLength;
        ProblemCode code;
    } cases[] = {
        {"empty stream", 200, 0, ProblemCode::damaged},
        {"stream shorter than a JDLZ block", 200, JdlzCodec::kMinBlockSize - 1, ProblemCode::damaged},
        {"stream longer than its payload's worst case", 200, JdlzCodec::maxCompressedSize(200) + 1,
         ProblemCode::damaged},
        // Every position in the file is a u32.
        {"block ending past 4 GiB", 0xFFFFFF00u, 0xFFFFFF00u, ProblemCode::tooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh writer with room for one block, so the calls below show whether a refusal used
        // up that room.
        PackWriter writer({1});
        const uint64_t size = writer.size();
        EXPECT_EQ(writer.addBlock(c.payloadLength, c.streamLength).problem.code, c.code);
        EXPECT_EQ(writer.size(), size);
        EXPECT_TRUE(writer.records().empty());
        // The smallest stream allowed is accepted after the refusal; one byte less is among the
        // refused cases.
        EXPECT_TRUE(writer.addBlock(200, JdlzCodec::kMinBlockSize).ok());
        EXPECT_EQ(writer.addBlock(200, JdlzCodec::kMinBlockSize).problem.code, ProblemCode::refused)
            << "a block more than the head's textures";
    }
}

// The problem's path must be the name exactly as given, even when a sound file comes before the
// bad one.
TEST(PackOfDdsFiles, RefusesWhatNoPackTakesNamingTheFile) {
    // A sound file, so in the cases about names the name alone is at fault.
    const std::vector<uint8_t> dds = ddsFile(4, 4, kDxt1, 8, 1);
    const struct {
        const char* label;
        Textures textures;
        ProblemCode code;
        // Empty when no single file is to blame, as with an empty list.
        std::string path;
    } cases[] = {
        {"no texture", {}, ProblemCode::refused, ""},
        {"a control character in the name", {{"a\nb.dds", dds}}, ProblemCode::refused, "a\nb.dds"},
        {"an empty name", {{".dds", dds}}, ProblemCode::refused, ".dds"},
        {"DXT3", {{"ok.dds", dds}, {"old.dds", ddsFile(4, 4, kDxt3, 16, 2)}}, ProblemCode::unsupported, "old.dds"},
        {"a DDS file cut short", {{"cut.dds", ddsFile(8, 8, kDxt1, 16, 2)}}, ProblemCode::unsupported, "cut.dds"},
        {"one name in two cases", {{"wall.dds", dds}, {"WALL.dds", dds}}, ProblemCode::refused, "WALL.dds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Result<std::vector<uint8_t>> pack = packOfDdsFiles(c.textures);
        EXPECT_FALSE(pack.ok());
        EXPECT_EQ(pack.problem.code, c.code);
        EXPECT_EQ(pack.problem.path, c.path);
        // A failed call must not hand back a partly built pack.
        EXPECT_TRUE(pack.value.empty());
    }
}

}  // namespace
