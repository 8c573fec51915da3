// Encoding blocks and pictures: what comes back through the decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "bc_encoder.h"
#include "hash.h"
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

// The 4 x 4 blocks of a picture, opaque.
std::vector<Block> blocksOfPicture(const RgbaImage& picture) {
    std::vector<Block> blocks;
    for (uint32_t by = 0; by < picture.height / 4; ++by)
        for (uint32_t bx = 0; bx < picture.width / 4; ++bx)
            blocks.push_back(blockOf([&](int i) {
                const uint8_t* p = picture.at(bx * 4 + static_cast<uint32_t>(i % 4), by * 4 + static_cast<uint32_t>(i / 4));
                return Rgba8{p[0], p[1], p[2], 255};
            }));
    return blocks;
}

// Smooth blocks, where the end points' rounding to 5:6:5 is most of the
// error: ramps of several slopes and directions through RGB (with a little
// noise in some), and the blocks of a smooth picture.
std::vector<Block> smoothBlocks() {
    struct Ramp {
        int start[3], perX[3], perY[3], noise;
    };
    const Ramp ramps[] = {
        {{40, 80, 120}, {3, 1, 2}, {1, 2, 0}, 0},      {{200, 150, 90}, {-2, -1, -3}, {1, 1, 1}, 0},
        {{10, 10, 10}, {1, 1, 1}, {4, 4, 4}, 0},       {{100, 40, 200}, {5, -3, 1}, {-2, 4, 0}, 0},
        {{128, 64, 32}, {1, 0, 0}, {0, 1, 0}, 0},      {{30, 160, 90}, {2, 3, 1}, {2, 3, 1}, 2},
        {{220, 210, 40}, {-1, -2, 1}, {-3, 0, 2}, 3},  {{70, 70, 140}, {6, 6, 2}, {1, 1, 5}, 1},
    };
    std::vector<Block> blocks;
    uint32_t seed = 4242;
    for (const Ramp& r : ramps)
        blocks.push_back(blockOf([&](int i) {
            uint8_t c[3];
            for (int ch = 0; ch < 3; ++ch) {
                seed = seed * 1103515245u + 12345u;
                const int noise = r.noise ? static_cast<int>((seed >> 16) % (2 * r.noise + 1)) - r.noise : 0;
                const int v = r.start[ch] + r.perX[ch] * (i % 4) + r.perY[ch] * (i / 4) + noise;
                c[ch] = static_cast<uint8_t>(std::min(255, std::max(0, v)));
            }
            return Rgba8{c[0], c[1], c[2], 255};
        }));
    // And many more of random start, gentle slopes and a little noise, as in
    // painted or photographed shading.
    for (int n = 0; n < 256; ++n) {
        Ramp r{};
        const auto next = [&](int range) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int>((seed >> 16) % static_cast<uint32_t>(range));
        };
        for (int ch = 0; ch < 3; ++ch) {
            r.start[ch] = 30 + next(196);
            r.perX[ch] = next(5) - 2;
            r.perY[ch] = next(5) - 2;
        }
        r.noise = next(2);
        blocks.push_back(blockOf([&](int i) {
            uint8_t c[3];
            for (int ch = 0; ch < 3; ++ch) {
                const int noise = r.noise ? next(2 * r.noise + 1) - r.noise : 0;
                const int v = r.start[ch] + r.perX[ch] * (i % 4) + r.perY[ch] * (i / 4) + noise;
                c[ch] = static_cast<uint8_t>(std::min(255, std::max(0, v)));
            }
            return Rgba8{c[0], c[1], c[2], 255};
        }));
    }
    for (const Block& b : blocksOfPicture(smoothPicture(32, 32, false))) blocks.push_back(b);
    return blocks;
}

// The end points of an encoded BC1 block.
void endPointsOf(const uint8_t bytes[8], uint16_t& c0, uint16_t& c1) {
    c0 = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    c1 = static_cast<uint16_t>(bytes[2] | bytes[3] << 8);
}

TEST(BcEncoder, DefaultEndPointsCannotBeImprovedByOneStep) {
    // The default quality ends with a search that moves one channel of one
    // end point by one 5:6:5 step while that lowers the error, scoring each
    // move from the distances it keeps: no such move may be left that
    // lowers the error, and the indices written must be the nearest entries.
    // The blocks: smooth ones (ramps, where the split search decides), every
    // block of a busy picture (smooth, edges, noise) and of random colours,
    // where the refits alone often stop a step away.
    std::vector<Block> blocks = smoothBlocks();
    for (const Block& b : blocksOfPicture(busyPicture(32, 32, false))) blocks.push_back(b);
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
        uint16_t c0, c1;
        endPointsOf(bytes, c0, c1);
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

TEST(BcEncoder, SmoothBlocksLandWhereTheSplitSearchPutsThem) {
    // On smooth blocks the refits and the one-step search stop at a local
    // best; the split search (the splits next to the fit's own, each scored
    // with the decoder's rounded palette) finds closer end points in many of
    // them. The summed squared error over the smooth blocks may not exceed
    // what the search reaches (the refits and one-step search alone: 44217,
    // 1.9 % more; scoring only the best-ranked split: 43454), so a search
    // that tries fewer splits, or a refit that scores with the unrounded
    // palette (43380), shows here. The fast quality's bound is where its
    // single refit from the axis's steps lands (52265; choosing each
    // channel's lower levels: 200748).
    struct Case {
        BcQuality quality;
        int summedError;
    };
    const Case cases[] = {{BcQuality::normal, 43378}, {BcQuality::fast, 52265}};
    const std::vector<Block> blocks = smoothBlocks();
    for (const Case& c : cases) {
        int total = 0;
        for (const Block& in : blocks) {
            const Block out = roundTrip(in, BcFormat::bc1, c.quality);
            for (int i = 0; i < 16; ++i)
                for (int ch = 0; ch < 3; ++ch) {
                    const int d = in.rgba[4 * i + ch] - out.rgba[4 * i + ch];
                    total += d * d;
                }
        }
        EXPECT_LE(total, c.summedError) << (c.quality == BcQuality::fast ? "fast" : "default");
    }
}

TEST(BcEncoder, ThreeColourModeWinsForTwoColoursAndTheirMix) {
    // Two colours and the colour halfway between: the three-colour palette
    // holds all three exactly, the four-colour palette cannot (its entries
    // are a third apart). Opaque blocks, so the mode is the encoder's choice.
    struct Case {
        const char* label;
        Rgba8 first, second, mix;
    };
    const Case cases[] = {
        {"black, white, grey", {0, 0, 0, 255}, {255, 255, 255, 255}, {128, 128, 128, 255}},
        {"red, blue, purple", {255, 0, 0, 255}, {0, 0, 255, 255}, {128, 0, 128, 255}},
    };
    for (const Case& c : cases) {
        const Block in = blockOf([&](int i) { return i % 3 == 0 ? c.first : i % 3 == 1 ? c.second : c.mix; });
        uint8_t bytes[16];
        const Block out = roundTrip(in, BcFormat::bc1, BcQuality::normal, bytes);
        uint16_t c0, c1;
        endPointsOf(bytes, c0, c1);
        EXPECT_LE(c0, c1) << c.label << ": three-colour mode";
        EXPECT_TRUE(std::equal(in.rgba, in.rgba + 64, out.rgba)) << c.label;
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
        {"0 and a narrow middle", [](int i) { return static_cast<uint8_t>(i < 8 ? 0 : 180 + i); }, true},
        {"255 and a narrow middle", [](int i) { return static_cast<uint8_t>(i < 8 ? 255 : 40 + i); }, true},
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

// ---- BC3 alpha --------------------------------------------------------------

Block alphaBlock(const std::function<uint8_t(int i)>& alpha) {
    return blockOf([&](int i) { return Rgba8{0, 0, 0, alpha(i)}; });
}

// A pseudo-random number below range, from seed.
int nextBelow(uint32_t& seed, int range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<uint32_t>(range));
}

// A sprite's alpha: discs of foliage with edges from hard (one pixel) to
// soft (eight), a little noise on the edges and a few holes, on a
// transparent ground. Its blocks hold 0, 255 and the values between, as a
// game's tree and plant sprites do. Integers only, so it is the same
// picture on every build.
std::vector<Block> spriteBlocks() {
    uint32_t seed = 2024;
    struct Disc {
        int x, y, radius, soft;
    };
    std::vector<Disc> discs;
    for (int n = 0; n < 14; ++n)
        discs.push_back({nextBelow(seed, 64), nextBelow(seed, 64), 5 + nextBelow(seed, 14), 1 + nextBelow(seed, 8)});
    const RgbaImage sprite = pictureOf(64, 64, [&](uint32_t x, uint32_t y) {
        int a = 0;
        for (const Disc& d : discs) {
            const int dx = static_cast<int>(x) - d.x, dy = static_cast<int>(y) - d.y;
            // (radius - distance) / soft, near enough, without a square root.
            const int cover = (d.radius * d.radius - dx * dx - dy * dy) * 255 / (2 * d.radius * d.soft);
            a = std::max(a, std::min(255, cover));
        }
        if (a > 0 && a < 255) a = std::min(254, std::max(1, a + nextBelow(seed, 9) - 4));
        if (a == 255 && nextBelow(seed, 40) == 0) a = 0;
        return Rgba8{40, 90, 30, static_cast<uint8_t>(a)};
    });
    std::vector<Block> blocks;
    for (uint32_t by = 0; by < 16; ++by)
        for (uint32_t bx = 0; bx < 16; ++bx)
            blocks.push_back(blockOf([&](int i) {
                const uint32_t x = bx * 4 + static_cast<uint32_t>(i % 4), y = by * 4 + static_cast<uint32_t>(i / 4);
                const uint8_t* p = sprite.at(x, y);
                return Rgba8{p[0], p[1], p[2], p[3]};
            }));
    return blocks;
}

// The alpha values an encoded alpha half reads as.
void alphaRoundTrip(const Block& in, BcQuality quality, uint8_t out[16]) {
    uint8_t bytes[8], palette[8];
    encodeBc3AlphaBlock(in.rgba, bytes, quality);
    bc3AlphaPalette(bytes[0], bytes[1], palette);
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(bytes[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) out[i] = palette[(bits >> (3 * i)) & 7];
}

// The palette of an encoded block's alpha half and the index of each pixel.
struct AlphaHalf {
    uint8_t palette[8];
    uint8_t index[16];
};

AlphaHalf alphaHalfOf(const uint8_t bytes[8]) {
    AlphaHalf half;
    bc3AlphaPalette(bytes[0], bytes[1], half.palette);
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(bytes[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) half.index[i] = static_cast<uint8_t>((bits >> (3 * i)) & 7);
    return half;
}

TEST(BcEncoder, Bc3AlphaIndicesPickTheNearestEntry) {
    // Whatever end points a fit settles on, each pixel must read as the
    // palette entry nearest its value, as the decoder rounds the entries.
    // The fast fit finds it from the value's place between the end points
    // and one look at the entry above, so a wrong estimate or a wrong
    // neighbour shows here. The families cover every pair of extremes
    // (every span it divides by) and blocks whose refits move the end
    // points past the values.
    struct Family {
        const char* label;
        std::vector<Block> blocks;
    };
    uint32_t seed = 31;
    std::vector<Family> families(4);
    families[0].label = "every pair of extremes, random values between";
    for (int lo = 0; lo < 256; ++lo)
        for (int hi = lo + 1; hi < 256; ++hi)
            families[0].blocks.push_back(alphaBlock([&](int i) {
                return static_cast<uint8_t>(i == 0 ? lo : i == 1 ? hi : lo + nextBelow(seed, hi - lo + 1));
            }));
    families[1].label = "near 0 and near 255";
    for (int n = 0; n < 2000; ++n)
        families[1].blocks.push_back(alphaBlock([&](int) {
            const int v = nextBelow(seed, 14);
            return static_cast<uint8_t>(v < 7 ? v : 242 + v);
        }));
    families[2].label = "0 and 255 beside a middle";
    for (int n = 0; n < 2000; ++n) {
        const int from = nextBelow(seed, 256), width = 1 + nextBelow(seed, 64);
        families[2].blocks.push_back(alphaBlock([&](int i) {
            const int middle = std::min(255, from + nextBelow(seed, width));
            return static_cast<uint8_t>(i % 5 == 0 ? 0 : i % 5 == 1 ? 255 : middle);
        }));
    }
    families[3].label = "a sprite";
    families[3].blocks = spriteBlocks();
    for (BcQuality quality : kQualities)
        for (const Family& family : families) {
            // The default quality's search is slow: a sample does for it.
            const size_t stride = quality == BcQuality::fast ? 1 : 16;
            size_t wrong = 0, firstWrong = 0;
            for (size_t n = 0; n < family.blocks.size(); n += stride) {
                uint8_t bytes[8];
                encodeBc3AlphaBlock(family.blocks[n].rgba, bytes, quality);
                const AlphaHalf half = alphaHalfOf(bytes);
                for (int i = 0; i < 16; ++i) {
                    const int v = family.blocks[n].rgba[4 * i + 3];
                    int nearest = 255;
                    for (int k = 0; k < 8; ++k) nearest = std::min(nearest, std::abs(v - half.palette[k]));
                    if (std::abs(v - half.palette[half.index[i]]) != nearest && wrong++ == 0) firstWrong = n;
                }
            }
            EXPECT_EQ(wrong, 0u) << family.label << (quality == BcQuality::fast ? ", fast" : ", default")
                                 << ": first in block " << firstWrong;
        }
}

TEST(BcEncoder, Bc3AlphaOfOneTwoOrThreeValuesIsExact) {
    // One value, two values, or 0 and 255 with one value between: a pair of
    // end points holds each exactly (the last in the six-value mode, with
    // a0 = a1 on the middle value).
    struct Case {
        const char* label;
        int count;
        std::function<Block(int n)> block;
    };
    const Case cases[] = {
        {"one value", 256, [](int n) { return alphaBlock([&](int) { return static_cast<uint8_t>(n); }); }},
        {"two values", 256 * 256,
         [](int n) { return alphaBlock([&](int i) { return static_cast<uint8_t>(i % 3 == 0 ? n / 256 : n % 256); }); }},
        {"0, 255 and one value", 256,
         [](int n) {
             return alphaBlock([&](int i) { return static_cast<uint8_t>(i % 3 == 0 ? 0 : i % 3 == 1 ? 255 : n); });
         }},
    };
    for (BcQuality quality : kQualities)
        for (const Case& c : cases) {
            // The default quality's search is slow: a sample does for it.
            const int stride = quality == BcQuality::fast ? 1 : 7;
            int inexact = 0, firstInexact = -1;
            for (int n = 0; n < c.count; n += stride) {
                const Block in = c.block(n);
                uint8_t out[16];
                alphaRoundTrip(in, quality, out);
                for (int i = 0; i < 16; ++i)
                    if (out[i] != in.rgba[4 * i + 3] && inexact++ == 0) firstInexact = n;
            }
            EXPECT_EQ(inexact, 0) << c.label << (quality == BcQuality::fast ? ", fast" : ", default") << ": first "
                                  << firstInexact;
        }
    // One value is written alike by both qualities: a0 = a1 = the value,
    // every index 0.
    for (int v = 0; v < 256; ++v) {
        uint8_t bytes[8];
        encodeBc3AlphaBlock(alphaBlock([&](int) { return static_cast<uint8_t>(v); }).rgba, bytes, BcQuality::fast);
        const uint8_t expected[8] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v), 0, 0, 0, 0, 0, 0};
        EXPECT_TRUE(std::equal(bytes, bytes + 8, expected)) << v;
    }
}

TEST(BcEncoder, FastBc3AlphaComesCloseOnASprite) {
    // The summed squared alpha error over a sprite's blocks may not exceed
    // what each quality reaches. A fast fit that keeps the extremes (35297),
    // refits only the closer mode (30682), tries six values only with 0 or
    // 255 in the block, not values near them (30680), or never (43254),
    // shows here.
    const std::vector<Block> blocks = spriteBlocks();
    struct Case {
        BcQuality quality;
        int summedError;
    };
    const Case cases[] = {{BcQuality::normal, 27404}, {BcQuality::fast, 29629}};
    for (const Case& c : cases) {
        int total = 0;
        for (const Block& in : blocks) {
            uint8_t out[16];
            alphaRoundTrip(in, c.quality, out);
            for (int i = 0; i < 16; ++i) {
                const int d = in.rgba[4 * i + 3] - out[i];
                total += d * d;
            }
        }
        EXPECT_LE(total, c.summedError) << (c.quality == BcQuality::fast ? "fast" : "default");
    }
    // The fast fit is integers only: the same bytes on every build.
    uint32_t crc = 0;
    for (const Block& in : blocks) {
        uint8_t bytes[8];
        encodeBc3AlphaBlock(in.rgba, bytes, BcQuality::fast);
        crc = crc32Continue(crc, bytes, 8);
    }
    EXPECT_EQ(crc, 0xF70C18F6u);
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

TEST(BcEncoder, EveryPixelGetsTheNearestEntryOfItsBlocksPalette) {
    // Whatever end points the default picks, its last step gives each pixel
    // the entry of the decoder's palette closest to it, transparent ones the
    // transparent entry. (The fast quality rounds each pixel's position
    // along its end points' line instead; the error bounds above and the
    // same-bytes test pin that.)
    uint32_t seed = 99;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<uint8_t>(seed >> 24);
    };
    for (int n = 0; n < 400; ++n) {
        const bool cutout = n % 4 == 3;
        const Block in = blockOf([&](int) {
            return Rgba8{next(), next(), next(), static_cast<uint8_t>(cutout && next() < 80 ? 0 : 255)};
        });
        {
            uint8_t bytes[8];
            encodeBc1Block(in.rgba, bytes, BcQuality::normal);
            uint8_t palette[4][4];
            bc1Palette(static_cast<uint16_t>(bytes[0] | bytes[1] << 8), static_cast<uint16_t>(bytes[2] | bytes[3] << 8),
                       true, palette);
            const uint32_t indices = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<uint32_t>(bytes[7]) << 24;
            const bool threeColour = palette[3][3] == 0;
            for (int i = 0; i < 16; ++i) {
                const int chosen = (indices >> (2 * i)) & 3;
                if (in.rgba[4 * i + 3] < kBc1AlphaCutoff) {
                    EXPECT_EQ(chosen, 3) << "block " << n << " pixel " << i;
                    continue;
                }
                const auto distance = [&](int k) {
                    int d = 0;
                    for (int ch = 0; ch < 3; ++ch) d += (in.rgba[4 * i + ch] - palette[k][ch]) * (in.rgba[4 * i + ch] - palette[k][ch]);
                    return d;
                };
                for (int k = 0; k < (threeColour ? 3 : 4); ++k)
                    EXPECT_LE(distance(chosen), distance(k)) << "block " << n << " pixel " << i << " entry " << k;
            }
        }
    }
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
