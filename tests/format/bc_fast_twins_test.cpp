// The encoder's kernels exist twice: with SSE2 on x86 builds and in plain
// C++ elsewhere (the fast quality's, and the default's search for the
// closest pair of levels). This file is built against both (format_tests
// and bc_portable_tests), and both must write exactly these bytes: a change
// to either twin alone, or a build whose float arithmetic differs, fails
// here.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bc_encoder.h"

namespace {

// Blocks of every kind the fast path tells apart: solid, two colours,
// gradients, noise, and the same with transparent pixels (BC1 cuts them
// out) and with every pixel transparent.
std::vector<uint8_t> sampleBlocks() {
    std::vector<uint8_t> blocks;
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<uint8_t>(seed >> 24);
    };
    for (int n = 0; n < 3000; ++n) {
        const int kind = n % 6;
        uint8_t base[4] = {next(), next(), next(), 255}, other[4] = {next(), next(), next(), 255};
        for (int i = 0; i < 16; ++i) {
            uint8_t pixel[4];
            for (int ch = 0; ch < 3; ++ch) {
                switch (kind) {
                    case 0: pixel[ch] = base[ch]; break;
                    case 1: pixel[ch] = (i * 7) % 3 == 0 ? base[ch] : other[ch]; break;
                    case 2: pixel[ch] = static_cast<uint8_t>(base[ch] + (other[ch] - base[ch]) * i / 15); break;
                    default: pixel[ch] = next(); break;
                }
            }
            pixel[3] = kind == 4 ? next() : kind == 5 && n % 12 == 5 ? 0 : 255;
            blocks.insert(blocks.end(), pixel, pixel + 4);
        }
    }
    return blocks;
}

uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
    return hash;
}

TEST(BcFastTwins, EveryBuildWritesTheSameBytes) {
    const std::vector<uint8_t> blocks = sampleBlocks();
    const size_t count = blocks.size() / 64;
    std::vector<uint8_t> bc1(count * 8), bc3(count * 16);
    for (size_t n = 0; n < count; ++n) {
        encodeBc1Block(&blocks[n * 64], &bc1[n * 8], BcQuality::fast);
        encodeBc3Block(&blocks[n * 64], &bc3[n * 16], BcQuality::fast);
    }
    EXPECT_EQ(fnv1a(bc1), 0xb9147c3b14d5ce9bull) << std::hex << fnv1a(bc1);
    EXPECT_EQ(fnv1a(bc3), 0x215324375c0cf0c0ull) << std::hex << fnv1a(bc3);
}

TEST(BcFastTwins, TheDefaultQualityToo) {
    const std::vector<uint8_t> blocks = sampleBlocks();
    const size_t count = blocks.size() / 64;
    std::vector<uint8_t> bc1(count * 8);
    for (size_t n = 0; n < count; ++n) encodeBc1Block(&blocks[n * 64], &bc1[n * 8], BcQuality::normal);
    EXPECT_EQ(fnv1a(bc1), 0x60c390b8e59b1913ull) << std::hex << fnv1a(bc1);
}

}  // namespace
