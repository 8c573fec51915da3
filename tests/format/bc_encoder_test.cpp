// Encoding blocks and pictures: what comes back through the decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "bc_encoder.h"
#include "picture_support.h"

namespace {

constexpr BcQuality kQualities[] = {BcQuality::fast, BcQuality::normal};

struct Block {
    uint8_t rgba[64];
};

Block blockOf(const std::function<Rgba8(int i)>& colour) {
    Block b;
    for (int i = 0; i < 16; ++i) {
        const Rgba8 c = colour(i);
        b.rgba[4 * i] = c.r, b.rgba[4 * i + 1] = c.g, b.rgba[4 * i + 2] = c.b, b.rgba[4 * i + 3] = c.a;
    }
    return b;
}

Block roundTrip(const Block& in, BcFormat format, BcQuality quality, uint8_t bytes[16] = nullptr) {
    uint8_t encoded[16];
    Block out;
    if (format == BcFormat::bc1) {
        encodeBc1Block(in.rgba, encoded, quality);
        decodeBc1Block(encoded, out.rgba);
    } else {
        encodeBc3Block(in.rgba, encoded, quality);
        decodeBc3Block(encoded, out.rgba);
    }
    if (bytes) std::copy(encoded, encoded + 16, bytes);
    return out;
}

double blockRmse(const Block& a, const Block& b, bool alpha) {
    RgbaImage pa(4, 4), pb(4, 4);
    std::copy(a.rgba, a.rgba + 64, pa.pixels.begin());
    std::copy(b.rgba, b.rgba + 64, pb.pixels.begin());
    return rmse(pa, pb, alpha);
}

// How far plain rounding to 5 or 6 bits lands from v.
int roundingError(int v, int bits) {
    const int levels = (1 << bits) - 1;
    const int q = (v * levels + 127) / 255;
    const int back = bits == 5 ? (q << 3) | (q >> 2) : (q << 2) | (q >> 4);
    return std::abs(back - v);
}

TEST(BcEncoder, SolidColoursAreAtLeastAsCloseAs565Rounding) {
    const Rgba8 colours[] = {{0, 0, 0, 255},     {255, 255, 255, 255}, {255, 0, 0, 255}, {1, 2, 3, 255},
                             {127, 128, 129, 255}, {200, 100, 50, 255}, {33, 66, 99, 255}, {4, 250, 7, 255}};
    for (BcFormat format : {BcFormat::bc1, BcFormat::bc3})
        for (BcQuality quality : kQualities)
            for (const Rgba8& c : colours) {
                const Block out = roundTrip(blockOf([&](int) { return c; }), format, quality);
                const int channel[3] = {c.r, c.g, c.b};
                for (int i = 0; i < 16; ++i) {
                    for (int ch = 0; ch < 3; ++ch)
                        EXPECT_LE(std::abs(out.rgba[4 * i + ch] - channel[ch]), roundingError(channel[ch], ch == 1 ? 6 : 5))
                            << int(c.r) << "," << int(c.g) << "," << int(c.b) << " channel " << ch;
                    EXPECT_EQ(out.rgba[4 * i + 3], 255);
                    EXPECT_TRUE(std::equal(out.rgba + 4 * i, out.rgba + 4 * i + 4, out.rgba)) << "one colour for all";
                }
            }
}

TEST(BcEncoder, TwoExactColoursComeBackExactly) {
    // Colours that 5:6:5 holds exactly, in several arrangements.
    struct Case {
        const char* label;
        Rgba8 first, second;
        std::function<bool(int i)> isFirst;
    };
    const Case cases[] = {
        {"checker", {255, 0, 0, 255}, {0, 0, 255, 255}, [](int i) { return (i + i / 4) % 2 == 0; }},
        {"halves", {0, 0, 0, 255}, {255, 255, 255, 255}, [](int i) { return i < 8; }},
        {"one odd pixel", {132, 130, 66, 255}, {16, 32, 8, 255}, [](int i) { return i == 5; }},
    };
    for (BcFormat format : {BcFormat::bc1, BcFormat::bc3})
        for (BcQuality quality : kQualities)
            for (const Case& c : cases) {
                const Block in = blockOf([&](int i) { return c.isFirst(i) ? c.first : c.second; });
                const Block out = roundTrip(in, format, quality);
                EXPECT_TRUE(std::equal(in.rgba, in.rgba + 64, out.rgba)) << c.label;
            }
}

TEST(BcEncoder, GradientsAndAlphaRampsStayClose) {
    struct Case {
        const char* label;
        std::function<Rgba8(int i)> colour;
        double rgbBound, alphaBound;
    };
    const Case cases[] = {
        // Sixteen levels on four entries: evenly spread entries alone would
        // leave an RMSE of about 85 / sqrt(12) = 24.5 on the full ramp.
        {"grey ramp", [](int i) { const uint8_t v = static_cast<uint8_t>(i * 17); return Rgba8{v, v, v, 255}; }, 21.0, 0},
        {"colour ramp", [](int i) { return Rgba8{static_cast<uint8_t>(40 + i * 8), static_cast<uint8_t>(200 - i * 5), 90, 255}; }, 7.5, 0},
        {"short colour ramp", [](int i) { return Rgba8{static_cast<uint8_t>(100 + i), static_cast<uint8_t>(50 + i / 2), 30, 255}; }, 2.5, 0},
        // Eight entries: about 36 / sqrt(12) = 10.5 when spread evenly.
        {"alpha ramp", [](int i) { return Rgba8{128, 128, 128, static_cast<uint8_t>(i * 17)}; }, 1.0, 9.0},
        {"narrow alpha ramp", [](int i) { return Rgba8{10, 20, 30, static_cast<uint8_t>(100 + i)}; }, 1.0, 0.75},
    };
    for (const Case& c : cases) {
        const Block in = blockOf(c.colour);
        double previous = 1e9;
        for (BcQuality quality : kQualities) {
            const Block out = roundTrip(in, BcFormat::bc3, quality);
            const double rgb = blockRmse(in, out, false), alpha = blockRmse(in, out, true);
            EXPECT_LE(rgb, c.rgbBound) << c.label;
            EXPECT_LE(alpha, c.alphaBound) << c.label;
            EXPECT_LE(rgb + alpha, previous + 1e-9) << c.label << ": the default is no worse than fast";
            previous = rgb + alpha;
        }
    }
}

// The summed squared RGB error of 16 opaque pixels on the nearest of the
// palette's colour entries (entry 3 too with four colours).
int nearestEntryError(const uint8_t rgba[64], const uint8_t palette[4][4], int entries) {
    int total = 0;
    for (int i = 0; i < 16; ++i) {
        int best = 1 << 30;
        for (int k = 0; k < entries; ++k) {
            int error = 0;
            for (int ch = 0; ch < 3; ++ch) {
                const int d = rgba[4 * i + ch] - palette[k][ch];
                error += d * d;
            }
            best = std::min(best, error);
        }
        total += best;
    }
    return total;
}

// The error of end points c0 and c1 in the given mode, whichever order
// the two are in.
int modeError(const uint8_t rgba[64], uint16_t c0, uint16_t c1, bool fourColours) {
    if (fourColours ? c0 < c1 : c0 > c1) std::swap(c0, c1);
    uint8_t palette[4][4];
    bc1Palette(c0, c1, true, palette);
    // Equal end points read as three colours: entries 0 to 2, all one colour.
    return nearestEntryError(rgba, palette, fourColours && c0 != c1 ? 4 : 3);
}

TEST(BcEncoder, DefaultEndPointsCannotBeImprovedByOneStep) {
    // The default quality ends with a search that moves one channel of one
    // end point by one 5:6:5 step while that lowers the error, scoring each
    // move from the distances it keeps: no such move may be left that
    // lowers the error, and the indices written must be the nearest entries.
    // The blocks: every block of a busy picture (smooth, edges, noise) and
    // of random colours, where the refits alone often stop a step away.
    std::vector<Block> blocks;
    const RgbaImage busy = busyPicture(32, 32, false);
    for (uint32_t by = 0; by < 8; ++by)
        for (uint32_t bx = 0; bx < 8; ++bx)
            blocks.push_back(blockOf([&](int i) {
                const uint8_t* p = busy.at(bx * 4 + static_cast<uint32_t>(i % 4), by * 4 + static_cast<uint32_t>(i / 4));
                return Rgba8{p[0], p[1], p[2], 255};
            }));
    uint32_t seed = 99;
    for (int n = 0; n < 32; ++n)
        blocks.push_back(blockOf([&](int) {
            seed = seed * 1103515245u + 12345u;
            return Rgba8{static_cast<uint8_t>(seed >> 24), static_cast<uint8_t>(seed >> 16), static_cast<uint8_t>(seed >> 8), 255};
        }));
    static constexpr int kShift[3] = {11, 5, 0};
    static constexpr int kMax[3] = {31, 63, 31};
    for (size_t n = 0; n < blocks.size(); ++n) {
        const Block& in = blocks[n];
        uint8_t bytes[16];
        const Block out = roundTrip(in, BcFormat::bc1, BcQuality::normal, bytes);
        const uint16_t c0 = static_cast<uint16_t>(bytes[0] | bytes[1] << 8), c1 = static_cast<uint16_t>(bytes[2] | bytes[3] << 8);
        const bool four = c0 > c1;
        const int error = modeError(in.rgba, c0, c1, four);
        int written = 0;
        for (int i = 0; i < 16; ++i)
            for (int ch = 0; ch < 3; ++ch) {
                const int d = in.rgba[4 * i + ch] - out.rgba[4 * i + ch];
                written += d * d;
            }
        EXPECT_EQ(written, error) << "block " << n << ": every pixel on its nearest entry";
        for (int end = 0; end < 2; ++end)
            for (int ch = 0; ch < 3; ++ch)
                for (int step : {-1, 1}) {
                    uint16_t moved[2] = {c0, c1};
                    const int field = ((moved[end] >> kShift[ch]) & kMax[ch]) + step;
                    if (field < 0 || field > kMax[ch]) continue;
                    moved[end] = static_cast<uint16_t>((moved[end] & ~(kMax[ch] << kShift[ch])) | field << kShift[ch]);
                    EXPECT_GE(modeError(in.rgba, moved[0], moved[1], four), error)
                        << "block " << n << ": end point " << end << " channel " << ch << " step " << step;
                }
    }
}

TEST(BcEncoder, Bc3AlphaPicksTheModeThatFits) {
    struct Case {
        const char* label;
        std::function<uint8_t(int i)> alpha;
        bool sixValues;  // a0 <= a1: the mode with exact 0 and 255
    };
    const Case cases[] = {
        {"0, 255 and a narrow middle", [](int i) { return static_cast<uint8_t>(i < 4 ? 0 : i < 8 ? 255 : 100 + i); }, true},
        {"smooth ramp", [](int i) { return static_cast<uint8_t>(50 + i * 10); }, false},
    };
    for (const Case& c : cases)
        for (BcQuality quality : kQualities) {
            const Block in = blockOf([&](int i) { return Rgba8{0, 0, 0, c.alpha(i)}; });
            uint8_t bytes[16];
            const Block out = roundTrip(in, BcFormat::bc3, quality, bytes);
            EXPECT_EQ(bytes[0] <= bytes[1], c.sixValues) << c.label;
            if (c.sixValues) {
                for (int i = 0; i < 8; ++i) EXPECT_EQ(out.rgba[4 * i + 3], in.rgba[4 * i + 3]) << c.label << " pixel " << i;
                EXPECT_LE(blockRmse(in, out, true), 1.0) << c.label;
            }
        }
}

TEST(BcEncoder, Bc1CutsOutAlphaBelowHalf) {
    const Block in = blockOf([](int i) {
        return Rgba8{static_cast<uint8_t>(i * 16), 200, 40, static_cast<uint8_t>(i % 3 == 0 ? 20 : i % 3 == 1 ? 127 : 128)};
    });
    for (BcQuality quality : kQualities) {
        uint8_t bytes[16];
        const Block out = roundTrip(in, BcFormat::bc1, quality, bytes);
        EXPECT_LE(bytes[0] | (bytes[1] << 8), bytes[2] | (bytes[3] << 8)) << "three-colour mode";
        for (int i = 0; i < 16; ++i) {
            const bool transparent = in.rgba[4 * i + 3] < kBc1AlphaCutoff;
            EXPECT_EQ(out.rgba[4 * i + 3], transparent ? 0 : 255) << i;
            if (!transparent) {
                EXPECT_LE(std::abs(out.rgba[4 * i] - in.rgba[4 * i]), 32) << i;  // three entries over 0..240
            }
        }
    }
    const Block none = roundTrip(blockOf([](int) { return Rgba8{9, 9, 9, 0}; }), BcFormat::bc1, BcQuality::normal);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(none.rgba[4 * i + 3], 0);
}

TEST(BcEncoder, Bc3ColourEndPointsAreInFourColourOrder) {
    // Readers before Direct3D 10 decoded c0 <= c1 as three colours in BC3
    // too: c0 > c1, or c0 == c1 with every index 0, reads alike everywhere.
    const RgbaImage picture = busyPicture(32, 32, true);
    for (BcQuality quality : kQualities) {
        const std::vector<uint8_t> blocks = encodeBcImage(picture, BcFormat::bc3, quality);
        for (size_t at = 0; at < blocks.size(); at += 16) {
            const int c0 = blocks[at + 8] | (blocks[at + 9] << 8), c1 = blocks[at + 10] | (blocks[at + 11] << 8);
            const bool indicesZero = std::all_of(blocks.begin() + at + 12, blocks.begin() + at + 16, [](uint8_t b) { return b == 0; });
            EXPECT_TRUE(c0 > c1 || (c0 == c1 && indicesZero)) << "block " << at / 16;
        }
    }
}

TEST(BcEncoder, PicturesOfAnySizeArePaddedAndCloseOnAverage) {
    struct Case {
        uint32_t width, height;
    };
    const Case cases[] = {{1, 1}, {2, 2}, {5, 3}, {6, 7}, {64, 64}};
    for (BcFormat format : {BcFormat::bc1, BcFormat::bc3})
        for (const Case& c : cases) {
            const RgbaImage picture = smoothPicture(c.width, c.height, format == BcFormat::bc3);
            double fastError = 0;
            for (BcQuality quality : kQualities) {
                const std::vector<uint8_t> blocks = encodeBcImage(picture, format, quality);
                ASSERT_EQ(blocks.size(), bcLevelBytes(c.width, c.height, format));
                RgbaImage back;
                ASSERT_TRUE(decodeBcImage(blocks.data(), blocks.size(), c.width, c.height, format, back));
                const double rgb = rmse(picture, back, false);
                // Tiny pictures take big steps from pixel to pixel.
                EXPECT_LT(rgb, 8.0) << c.width << "x" << c.height;
                if (format == BcFormat::bc3) {
                    EXPECT_LT(rmse(picture, back, true), 3.0) << c.width << "x" << c.height;
                }
                if (quality == BcQuality::fast) {
                    fastError = rgb;
                } else {
                    EXPECT_LE(rgb, fastError + 1e-9) << c.width << "x" << c.height;
                }
            }
        }
    EXPECT_TRUE(encodeBcImage(RgbaImage(), BcFormat::bc1, BcQuality::normal).empty());
}

}  // namespace
