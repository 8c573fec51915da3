// The readers behind the deeper check: the texture pack and the preview
// picture, on the example package's files and on every way they can break.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "preview_bitmap.h"
#include "texture_pack_probe.h"
#include "carkit_fixture.h"
#include "example_mod.h"

namespace carkit_test {
namespace {

const std::string kExampleMod = std::string(VKR_SOURCE_DIR) + "/examples/mod/";

std::string probePack(const std::vector<uint8_t>& bytes, uint32_t* count = nullptr) {
    TexturePackProbe probe;
    std::string problem;
    const bool ok = probeTexturePack(bytes.data(), bytes.size(), probe, problem);
    if (count) *count = probe.textureCount;
    return ok ? "ok" : problem;
}

TEST(TexturePackProbe, AcceptsTheExamplePack) {
    uint32_t count = 0;
    EXPECT_EQ(probePack(readBytes(kExampleMod + "textures.bin"), &count), "ok");
    EXPECT_EQ(count, 4u);
}

TEST(TexturePackProbe, RefusesEveryTruncation) {
    const std::vector<uint8_t> pack = readBytes(kExampleMod + "textures.bin");
    for (size_t size = 0; size < pack.size(); ++size) {
        // Exactly the bytes kept, so the sanitizers see any read past them.
        const std::vector<uint8_t> cut(pack.begin(), pack.begin() + size);
        EXPECT_NE(probePack(cut), "ok") << size;
    }
}

TEST(TexturePackProbe, NamesWhatIsWrong) {
    const std::vector<uint8_t> pack = readBytes(kExampleMod + "textures.bin");
    // Four textures: the hash list at 212, the block index at 252, records of 24 bytes.
    const size_t firstRecord = 220 + 8 * 4;
    const uint32_t firstBlock = u32At(pack, firstRecord + 4);
    const struct {
        const char* what;
        size_t at;
        uint32_t value;
        std::string problem;  // the start of it
    } cases[] = {
        {"root id", 0, 0x12345678, "no root chunk (0xB3300000) at the start"},
        {"root size", 4, 100, "root chunk size 100 does not match the file"},
        {"chunk before the header", 8, 0x33310001, "unexpected chunk 0x33310001 at 8 before the header chunk"},
        {"header size", 68, 0xFFFFFF00, "chunk 0xB3310000 at 64 runs past the end"},
        {"pack-info id", 72, 0x33310009, "the header chunk does not hold"},
        {"hash list size", 208, 8 * 3, "the header chunk does not hold"},
        {"block index size", 216 + 8 * 4, 24 * 3, "the hash list (32 bytes) and the block index (72 bytes)"},
        {"hash versus index", 212, 0xDEADBEEF, "texture 1: the hash list and the block index disagree"},
        {"block position", firstRecord + 4, 0x7FFFFFF0, "texture 1 (hash "},
        {"block alignment", firstRecord + 16, 0x100, "texture 1 (hash "},
        {"block magic", firstBlock, 0x11111111, "texture 1 (hash "},
        {"jdlz magic", firstBlock + 24, 0x11111111, "texture 1 (hash "},
        {"payload length", firstRecord + 12, 0x7FFFFFFF, "texture 1 (hash "},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> broken = pack;
        put32(broken, c.at, c.value);
        const std::string problem = probePack(broken);
        EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << c.what << ": " << problem;
    }
    std::vector<uint8_t> small(8, 0);
    put32(small, 0, 0xB3300000);
    EXPECT_EQ(probePack(small).rfind("chunk head at 8 runs past the end", 0), 0u) << probePack(small);
}

// A small uncompressed BMP: 24 bits per pixel with a BITMAPINFOHEADER.
std::vector<uint8_t> bitmap24(int32_t width, int32_t height) {
    const uint32_t stride = ((static_cast<uint32_t>(width) * 24 + 31) / 32) * 4;
    const uint32_t rows = static_cast<uint32_t>(height < 0 ? -height : height);
    std::vector<uint8_t> bytes(54 + stride * rows, 0x7F);
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(bytes, 2, static_cast<uint32_t>(bytes.size()));
    put32(bytes, 6, 0);
    put32(bytes, 10, 54);
    put32(bytes, 14, 40);
    put32(bytes, 18, static_cast<uint32_t>(width));
    put32(bytes, 22, static_cast<uint32_t>(height));
    bytes[26] = 1;
    bytes[27] = 0;
    bytes[28] = 24;
    bytes[29] = 0;
    for (size_t at = 30; at < 54; at += 4) put32(bytes, at, 0);
    return bytes;
}

std::string probeBitmap(const std::vector<uint8_t>& bytes, PreviewBitmap* out = nullptr) {
    PreviewBitmap bitmap;
    std::string problem;
    const bool ok = probePreviewBitmap(bytes.data(), bytes.size(), bitmap, problem);
    if (out) *out = bitmap;
    return ok ? "ok" : problem;
}

TEST(PreviewBitmapProbe, GivesSizeAndDepthOfPicturesTheWindowShows) {
    PreviewBitmap b;
    EXPECT_EQ(probeBitmap(readBytes(kExampleMod + "view.bmp"), &b), "ok");
    EXPECT_EQ(b.width, 514);
    EXPECT_EQ(b.height, 250);
    EXPECT_EQ(b.bitsPerPixel, 8);
    EXPECT_EQ(probeBitmap(bitmap24(3, 2), &b), "ok");
    EXPECT_EQ(b.bitsPerPixel, 24);
    EXPECT_EQ(probeBitmap(bitmap24(5, -4), &b), "ok");  // rows stored top-down
    EXPECT_EQ(b.height, 4);
    EXPECT_TRUE(b.topDown);
}

TEST(PreviewBitmapProbe, RefusesWhatLoadImageCannotShow) {
    const std::vector<uint8_t> good = bitmap24(3, 2);
    const struct {
        const char* what;
        size_t at;
        uint32_t value;
        std::string problem;
    } cases[] = {
        {"magic", 0, 0x00004D41, "not a BMP file"},
        {"header size", 14, 64, "unknown BMP header size 64"},
        {"planes", 26, 0x00180002, "unsupported BMP format (24 bits per pixel, compression 0, 2 planes)"},
        {"depth", 26, 0x00070001, "unsupported BMP format (7 bits per pixel"},
        {"png inside", 30, 5, "JPEG or PNG data inside a BMP, which the window cannot show"},
        {"run-length at 24 bits", 30, 1, "unsupported BMP format (24 bits per pixel, compression 1"},
        {"width zero", 18, 0, "picture size 0 x 2 is not possible"},
        {"huge height", 22, 100000, "picture size 3 x 100000 is not possible"},
        {"pixels before the headers", 10, 20, "pixel data offset 20 does not fit"},
        {"pixels past the end", 10, 1000, "pixel data offset 1000 does not fit"},
        {"rows past the end", 18, 5, "the pixel rows need 32 bytes but the file holds 24"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> broken = good;
        put32(broken, c.at, c.value);
        const std::string problem = probeBitmap(broken);
        EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << c.what << ": " << problem;
    }
    const std::vector<uint8_t> example = readBytes(kExampleMod + "view.bmp");
    std::vector<uint8_t> palette = example;
    put32(palette, 46, 257);  // more colours than 8 bits address
    EXPECT_EQ(probeBitmap(palette).rfind("palette of 257 colours", 0), 0u) << probeBitmap(palette);
    for (size_t size = 0; size < 1200; ++size)
        EXPECT_NE(probeBitmap(std::vector<uint8_t>(example.begin(), example.begin() + size)), "ok") << size;
}

}  // namespace
}  // namespace carkit_test
