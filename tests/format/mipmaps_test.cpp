// The mip chain and resizing: sizes, light, coverage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "mipmaps.h"
#include "picture_support.h"

namespace {

std::vector<int> pixelOf(const RgbaImage& picture, uint32_t x, uint32_t y) {
    const uint8_t* p = picture.at(x, y);
    return {p[0], p[1], p[2], p[3]};
}

TEST(MipChain, HalvesEachSideDownToOneByOne) {
    struct Case {
        uint32_t width, height;
        std::vector<std::pair<uint32_t, uint32_t>> sides;
    };
    const Case cases[] = {
        {1, 1, {{1, 1}}},
        {4, 4, {{4, 4}, {2, 2}, {1, 1}}},
        {8, 2, {{8, 2}, {4, 1}, {2, 1}, {1, 1}}},
        {5, 3, {{5, 3}, {2, 1}, {1, 1}}},
        {1, 4, {{1, 4}, {1, 2}, {1, 1}}},
    };
    for (const Case& c : cases) {
        const std::vector<RgbaImage> levels = mipChain(busyPicture(c.width, c.height, true));
        std::vector<std::pair<uint32_t, uint32_t>> sides;
        for (const RgbaImage& level : levels) {
            sides.emplace_back(level.width, level.height);
            EXPECT_EQ(level.pixels.size(), size_t{4} * level.width * level.height);
        }
        EXPECT_EQ(sides, c.sides) << c.width << "x" << c.height;
    }
    EXPECT_EQ(mipChain(solidPicture(256, 64, {1, 2, 3, 4})).size(), 9u);
    EXPECT_TRUE(mipChain(RgbaImage()).empty());
    EXPECT_TRUE(mipLevelsBelow(solidPicture(1, 1, {1, 2, 3, 4})).empty());
}

TEST(MipChain, AveragesLightNotSrgbValues) {
    // Black and white pixels in a checker mix to half the light: sRGB 188.
    const RgbaImage checker = pictureOf(8, 8, [](uint32_t x, uint32_t y) {
        const uint8_t v = (x + y) % 2 ? 255 : 0;
        return Rgba8{v, v, v, 255};
    });
    const std::vector<RgbaImage> levels = mipChain(checker);
    for (size_t level = 1; level < levels.size(); ++level)
        for (uint32_t y = 0; y < levels[level].height; ++y)
            for (uint32_t x = 0; x < levels[level].width; ++x)
                EXPECT_EQ(pixelOf(levels[level], x, y), (std::vector<int>{188, 188, 188, 255})) << level;
}

// The sRGB code nearest to a linear value, from the curve itself.
int srgbCodeOf(double linear) {
    const double s = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return static_cast<int>(std::lround(std::min(1.0, std::max(0.0, s)) * 255));
}

double linearOf(int code) {
    const double s = code / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

TEST(MipChain, EveryLevelIsTheAreaAverageOfThePicture) {
    // Halving from unrounded values is the average, in premultiplied light,
    // of the picture's pixels under each pixel of the level: checked for
    // every level, so a level built from the wrong rows of the one above
    // shows. Within 1 for the float rounding.
    const std::pair<uint32_t, uint32_t> sides[] = {{16, 8}, {8, 16}, {32, 2}, {1, 16}, {64, 64}};
    for (const auto& [width, height] : sides) {
        const RgbaImage picture = busyPicture(width, height, true);
        const std::vector<RgbaImage> levels = mipChain(picture);
        for (size_t level = 1; level < levels.size(); ++level) {
            const uint32_t spanX = width / levels[level].width, spanY = height / levels[level].height;
            for (uint32_t y = 0; y < levels[level].height; ++y)
                for (uint32_t x = 0; x < levels[level].width; ++x) {
                    double light[3] = {}, coverage = 0;
                    for (uint32_t sy = y * spanY; sy < (y + 1) * spanY; ++sy)
                        for (uint32_t sx = x * spanX; sx < (x + 1) * spanX; ++sx) {
                            const uint8_t* p = picture.at(sx, sy);
                            for (int ch = 0; ch < 3; ++ch) light[ch] += linearOf(p[ch]) * p[3] / 255.0;
                            coverage += p[3] / 255.0;
                        }
                    ASSERT_GT(coverage, 0.0);
                    const std::vector<int> got = pixelOf(levels[level], x, y);
                    for (int ch = 0; ch < 3; ++ch)
                        EXPECT_NEAR(got[static_cast<size_t>(ch)], srgbCodeOf(light[ch] / coverage), 1)
                            << width << "x" << height << " level " << level << " at " << x << "," << y;
                    EXPECT_NEAR(got[3], std::lround(coverage / (spanX * spanY) * 255), 1)
                        << width << "x" << height << " level " << level << " at " << x << "," << y;
                }
        }
    }
}

TEST(MipChain, SolidColoursStayExactlyTheSame) {
    for (const Rgba8 c : {Rgba8{10, 200, 77, 255}, Rgba8{1, 128, 254, 128}, Rgba8{0, 0, 0, 0}}) {
        const std::vector<RgbaImage> levels = mipChain(solidPicture(16, 8, c));
        EXPECT_EQ(pixelOf(levels.back(), 0, 0), (std::vector<int>{c.r, c.g, c.b, c.a}));
    }
}

TEST(MipChain, TransparentPixelsLeaveNoDarkFringe) {
    // One opaque red pixel among transparent black ones stays red, with a
    // quarter of the coverage.
    const RgbaImage picture = pictureOf(2, 2, [](uint32_t x, uint32_t y) {
        return x == 0 && y == 0 ? Rgba8{255, 0, 0, 255} : Rgba8{0, 0, 0, 0};
    });
    EXPECT_EQ(pixelOf(mipChain(picture)[1], 0, 0), (std::vector<int>{255, 0, 0, 64}));
    // Wholly transparent: the plain average colour is kept.
    const RgbaImage clear = pictureOf(2, 2, [](uint32_t x, uint32_t) {
        return x == 0 ? Rgba8{255, 255, 255, 0} : Rgba8{0, 0, 0, 0};
    });
    EXPECT_EQ(pixelOf(mipChain(clear)[1], 0, 0), (std::vector<int>{188, 188, 188, 0}));
}

TEST(Resize, NearestAllowedSide) {
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 1},      {1, 1},       {2, 2},       {3, 4},
                                                   {5, 4},      {6, 8},       {600, 512},   {768, 1024},
                                                   {1500, 1024}, {1536, 2048}, {2048, 2048}, {5000, 2048}};
    for (const auto& [side, allowed] : cases) EXPECT_EQ(nearestAllowedSide(side), allowed) << side;
}

// A picture twice the allowed size or more is halved in bytes first, so the
// cubic (seven floats a pixel) never holds an 8192 x 8192 picture.
TEST(Resize, BigPicturesAreHalvedBeforeTheCubic) {
    struct Case {
        uint32_t width, height;
        unsigned halvings;
    };
    const Case cases[] = {{8192, 8192, 2}, {16384, 16384, 3}, {4096, 4096, 1}, {4095, 4096, 0},
                          {3000, 3000, 0}, {600, 300, 0},      {8192, 64, 0},   {9000, 5000, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(halvingsBeforeResize(c.width, c.height), c.halvings) << c.width << " x " << c.height;

    // Averaged as light, colour weighted by alpha: a black and white pair
    // gives sRGB 188, and an invisible pixel's colour does not count.
    const RgbaImage quads = pictureOf(5, 2, [](uint32_t x, uint32_t) {
        if (x < 2) return x ? Rgba8{255, 255, 255, 255} : Rgba8{0, 0, 0, 255};
        if (x < 4) return x == 2 ? Rgba8{200, 10, 10, 255} : Rgba8{0, 255, 0, 0};
        return Rgba8{9, 9, 9, 9};  // the odd last column: left out
    });
    const RgbaImage half = halveImage(quads);
    ASSERT_EQ(half.width, 2u);
    ASSERT_EQ(half.height, 1u);
    EXPECT_NEAR(half.at(0, 0)[0], 188, 1);
    EXPECT_EQ(pixelOf(half, 1, 0), (std::vector<int>{200, 10, 10, 128}));
    EXPECT_TRUE(halveImage(solidPicture(1, 8, {1, 2, 3, 4})).pixels.empty());

    const RgbaImage solid = resizeToAllowedSize(solidPicture(4500, 4200, {30, 140, 220, 200}));
    EXPECT_EQ(solid.width, 2048u);
    EXPECT_EQ(solid.height, 2048u);
    EXPECT_EQ(pixelOf(solid, 1000, 1000), (std::vector<int>{30, 140, 220, 200}));
}

TEST(Resize, ScalesInLinearLightToAllowedSides) {
    const RgbaImage solid = resizeToAllowedSize(solidPicture(600, 300, {30, 140, 220, 200}));
    EXPECT_EQ(solid.width, 512u);
    EXPECT_EQ(solid.height, 256u);
    for (uint32_t y = 0; y < solid.height; y += 37)
        for (uint32_t x = 0; x < solid.width; x += 41) EXPECT_EQ(pixelOf(solid, x, y), (std::vector<int>{30, 140, 220, 200}));

    const RgbaImage checker = pictureOf(64, 64, [](uint32_t x, uint32_t y) {
        const uint8_t v = (x + y) % 2 ? 255 : 0;
        return Rgba8{v, v, v, 255};
    });
    const RgbaImage smaller = resizeImage(checker, 16, 16);
    for (uint32_t y = 2; y < 14; ++y)
        for (uint32_t x = 2; x < 14; ++x) EXPECT_NEAR(smaller.at(x, y)[0], 188, 1) << x << "," << y;

    const RgbaImage larger = resizeImage(solidPicture(2, 2, {5, 6, 7, 255}), 8, 8);
    EXPECT_EQ(pixelOf(larger, 7, 7), (std::vector<int>{5, 6, 7, 255}));
    const RgbaImage same = resizeToAllowedSize(solidPicture(64, 32, {1, 2, 3, 4}));
    EXPECT_EQ(same.width, 64u);
    EXPECT_TRUE(resizeImage(RgbaImage(), 4, 4).pixels.empty());
}

}  // namespace
