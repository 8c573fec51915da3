// DDS files rebuilt from a pack's textures, as extract writes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "byte_files.h"
#include "dds_writer.h"
#include "pack_test_support.h"

namespace {

TEST(DdsWriter, MipLevelsFromThePixelBytes) {
    struct Case {
        uint32_t width, height, fourCC;
        uint64_t pixelBytes;
        uint32_t levels;
    };
    const std::vector<Case> cases = {
        {64, 64, kDxt1, 2048, 1},                                 // the top image alone
        {64, 64, kDxt1, 2048 + 512, 2},                           // and 32 x 32
        {64, 64, kDxt1, 2744, 7},                                 // the whole chain down to 1 x 1
        {64, 64, kDxt1, 2744 + 100, 7},                           // more than the chain
        {64, 64, kDxt1, 2047, 1},                                 // cut off: still one level
        {64, 16, kDxt5, 1024 + 256 + 64 + 32 + 16 + 16 + 16, 7},  // down to 4x1, 2x1, 1x1
        {64, 16, kDxt5, 1024 + 256 + 64 + 32 + 16 + 16 + 15, 6},
        {1, 1, kDxt5, 16, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mipLevelsIn(c.width, c.height, c.fourCC == kDxt1, c.pixelBytes), c.levels)
            << c.width << "x" << c.height << " " << c.pixelBytes;
}

TEST(DdsWriter, HeaderThatViewersRead) {
    TextureInfo info;
    info.width = 64;
    info.height = 32;
    info.fourCC = kDxt5;
    const std::vector<uint8_t> pixels(2048 + 512 + 128 + 32 + 16 + 16 + 16, 7);  // 64x32 .. 1x1
    const std::vector<uint8_t> dds = ddsFileOf(info, pixels);
    ASSERT_EQ(dds.size(), 128 + pixels.size());
    EXPECT_EQ(u32At(dds, 0), 0x20534444u);
    EXPECT_EQ(u32At(dds, 4), 124u);
    EXPECT_EQ(u32At(dds, 8), 0x1u | 0x2u | 0x4u | 0x1000u | 0x20000u | 0x80000u);
    EXPECT_EQ(u32At(dds, 12), 32u);
    EXPECT_EQ(u32At(dds, 16), 64u);
    EXPECT_EQ(u32At(dds, 20), 2048u);  // linear size of the top image
    EXPECT_EQ(u32At(dds, 28), 7u);
    EXPECT_EQ(u32At(dds, 76), 32u);
    EXPECT_EQ(u32At(dds, 80), 0x4u);
    EXPECT_EQ(u32At(dds, 84), kDxt5);
    EXPECT_EQ(u32At(dds, 108), 0x1000u | 0x8u | 0x400000u);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), dds.begin() + 128));

    // One level: no mip-map flags.
    const std::vector<uint8_t> single = ddsFileOf(info, std::vector<uint8_t>(2048, 1));
    EXPECT_EQ(u32At(single, 8), 0x1u | 0x2u | 0x4u | 0x1000u | 0x80000u);
    EXPECT_EQ(u32At(single, 28), 1u);
    EXPECT_EQ(u32At(single, 108), 0x1000u);
}

}  // namespace
