// The picture reader behind the deeper check, on the example package's
// picture and on every way a picture can break (the texture pack goes
// through the shared pack verifier, tested with the pack reader).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "preview_bitmap.h"
#include "carkit_fixture.h"
#include "example_mod.h"

namespace carkit_test {
namespace {

// Checks the reader that decides whether a package's preview picture can be shown. Small valid
// pictures are built in memory, then one spot at a time is overwritten and the refusal text
// compared; the example package supplies a real 8-bit picture. Both tests go through one helper
// that turns a probe into "ok" or the refusal's text. The example is read from the source tree, so
// its size and depth are fixed in the expectations here.
const std::string kExampleMod = std::string(VKR_SOURCE_DIR) + "/examples/mod/";

// A small uncompressed BMP: 24 bits per pixel with a BITMAPINFOHEADER.
std::vector<uint8_t> bitmap24(int32_t width, int32_t height) {
    // Rows are padded to a multiple of 4 bytes: width 3 gives (72 + 31) / 32 = 3 words, so 12
    // bytes, and width 5 gives 16.
    const uint32_t stride = ((static_cast<uint32_t>(width) * 24 + 31) / 32) * 4;
    const uint32_t rows = static_cast<uint32_t>(height < 0 ? -height : height);
    // The filler is not zero, so all 54 header bytes have to be written below.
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

// A refusal must also carry the code unsupported, whatever its text. The picture is copied to out
// even when it is refused.
std::string probeBitmap(const std::vector<uint8_t>& bytes, PreviewBitmap* out = nullptr) {
    const Result<PreviewBitmap> probed = probePreviewBitmap(bytes.data(), bytes.size());
    if (out) *out = probed.value;
    if (probed) return "ok";
    EXPECT_EQ(probed.problem.code, ProblemCode::unsupported) << probed.problem.text;
    return probed.problem.text;
}

TEST(PreviewBitmapProbe, GivesSizeAndDepthOfPicturesTheWindowShows) {
    PreviewBitmap b;
    EXPECT_EQ(probeBitmap(readBytes(kExampleMod + "view.bmp"), &b), "ok");
    EXPECT_EQ(b.width, 514);
    EXPECT_EQ(b.height, 250);
    EXPECT_EQ(b.bits_per_pixel, 8);
    EXPECT_EQ(probeBitmap(bitmap24(3, 2), &b), "ok");
    EXPECT_EQ(b.bits_per_pixel, 24);
    EXPECT_EQ(probeBitmap(bitmap24(5, -4), &b), "ok");  // rows stored top-down
    EXPECT_EQ(b.height, 4);
    EXPECT_TRUE(b.top_down);
}

TEST(PreviewBitmapProbe, RefusesWhatLoadImageCannotShow) {
    const std::vector<uint8_t> good = bitmap24(3, 2);
    // At offset 26 one 32-bit write covers planes and depth: 0x00180002 means 2 planes at 24 bits,
    // 0x00070001 means 1 plane at 7 bits. Width 5 needs 2 rows of 16 bytes, 32 in all, while the 3
    // x 2 picture holds 2 x 12 = 24.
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
        // rfind from position 0 matches only at the start, so a case may leave off the end of the
        // message.
        EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << c.what << ": " << problem;
    }
    const std::vector<uint8_t> example = readBytes(kExampleMod + "view.bmp");
    std::vector<uint8_t> palette = example;
    put32(palette, 46, 257);  // more colours than 8 bits address
    EXPECT_EQ(probeBitmap(palette).rfind("palette of 257 colours", 0), 0u) << probeBitmap(palette);
    // With a 40-byte header a full 256-colour palette ends at 14 + 40 + 1024 = 1078, so these
    // lengths also cut into the first pixels.
    for (size_t size = 0; size < 1200; ++size)
        EXPECT_NE(probeBitmap(std::vector<uint8_t>(example.begin(), example.begin() + size)), "ok") << size;
}

}  // namespace
}  // namespace carkit_test
