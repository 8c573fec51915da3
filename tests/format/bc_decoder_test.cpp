// Decoding BC1 and BC3 blocks by hand-made bytes.
#include <gtest/gtest.h>

#include <vector>

#include "bc_decoder.h"

namespace {

std::vector<int> pixel(const uint8_t rgba[64], int i) {
    return {rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]};
}

TEST(BcDecoder, Bc1PaletteOfEachMode) {
    // The first row holds indices 0, 1, 2, 3 (0xE4), every other pixel index 0.
    struct Case {
        const char* mode;
        uint8_t block[8];
        std::vector<int> entry[4];
    };
    const Case cases[] = {
        // c0 red > c1 blue: four colours, the thirds rounded to nearest.
        {"four colours",
         {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0},
         {{255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}}},
        // c0 blue <= c1 red: three colours, halfway, and transparent black.
        {"three colours",
         {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0},
         {{0, 0, 255, 255}, {255, 0, 0, 255}, {128, 0, 128, 255}, {0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        uint8_t rgba[64];
        decodeBc1Block(c.block, rgba);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(pixel(rgba, i), c.entry[i]) << c.mode << ", index " << i;
        EXPECT_EQ(pixel(rgba, 15), c.entry[0]) << c.mode << ", the last pixel";
    }
}

TEST(BcDecoder, Bc3ColourHalfIsAlwaysFourColours) {
    uint8_t block[16] = {255, 255};                                     // alpha: a0 == a1 == 255, indices 0
    const uint8_t colour[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0};  // c0 < c1
    std::copy(colour, colour + 8, block + 8);
    uint8_t rgba[64];
    decodeBc3Block(block, rgba);
    EXPECT_EQ(pixel(rgba, 2), (std::vector<int>{85, 0, 170, 255}));
    EXPECT_EQ(pixel(rgba, 3), (std::vector<int>{170, 0, 85, 255}));
}

TEST(BcDecoder, Bc3AlphaPalettesOfBothModes) {
    struct Case {
        uint8_t a0, a1;
        std::vector<int> entries;
    };
    const Case cases[] = {
        {255, 0, {255, 0, 219, 182, 146, 109, 73, 36}},  // a0 > a1: six values between
        {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},   // a0 <= a1: four between, then 0 and 255
        {90, 90, {90, 90, 90, 90, 90, 90, 0, 255}},
    };
    for (const Case& c : cases) {
        uint8_t palette[8];
        bc3AlphaPalette(c.a0, c.a1, palette);
        EXPECT_EQ(std::vector<int>(palette, palette + 8), c.entries) << int(c.a0) << " " << int(c.a1);
    }
    // Indices 0..7 on the first eight pixels, 3 bits each, little-endian.
    uint8_t block[16] = {255, 0, 0x88, 0xC6, 0xFA};
    uint8_t rgba[64];
    decodeBc3Block(block, rgba);
    const int expected[8] = {255, 0, 219, 182, 146, 109, 73, 36};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(rgba[4 * i + 3], expected[i]) << i;
}

TEST(BcDecoder, ImageDropsPaddingAndRefusesShortData) {
    // A 5 x 3 picture needs 2 x 1 blocks.
    std::vector<uint8_t> data(2 * kBc1BlockBytes, 0);
    data[1] = 0xF8;  // first block red at index 0
    RgbaImage picture;
    ASSERT_TRUE(decodeBcImage(data.data(), data.size(), 5, 3, BcFormat::bc1, picture));
    EXPECT_EQ(picture.width, 5u);
    EXPECT_EQ(picture.height, 3u);
    EXPECT_EQ(picture.at(3, 2)[0], 255);
    EXPECT_EQ(picture.at(4, 2)[0], 0);  // second block: c0 == c1 == 0, three-colour, index 0 black

    EXPECT_FALSE(decodeBcImage(data.data(), data.size() - 1, 5, 3, BcFormat::bc1, picture));
    EXPECT_TRUE(picture.pixels.empty());
    EXPECT_FALSE(decodeBcImage(data.data(), data.size(), 0, 3, BcFormat::bc1, picture));
    EXPECT_FALSE(decodeBcImage(data.data(), data.size(), 5, 3, BcFormat::bc3, picture));
    EXPECT_EQ(bcLevelBytes(1, 1, BcFormat::bc3), 16u);
    EXPECT_EQ(bcLevelBytes(2048, 2048, BcFormat::bc1), 2048u * 2048 / 2);
}

}  // namespace
