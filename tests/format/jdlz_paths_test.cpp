// The decoder's fast paths against its exact loop: same status, declared
// size, byte count and every byte of a poisoned output buffer and the 64
// bytes after it, on hand-made blocks around every edge the fast loop keeps
// away from and on damaged copies of real blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "jdlz.h"
#include "sample_data.h"

namespace {

using Bytes = std::vector<uint8_t>;
using JdlzCodec::DecodePath;
using JdlzCodec::DecodeStatus;

constexpr size_t kAfter = 64;
constexpr uint8_t kPoison = 0xA5;

const DecodePath kFastPaths[] = {DecodePath::portable, DecodePath::sse2, DecodePath::ssse3};

struct Outcome {
    JdlzCodec::DecodeResult result;
    Bytes buffer;  // capacity bytes and kAfter more, poisoned before the decode
};

Outcome decodeOn(const Bytes& block, size_t capacity, DecodePath path) {
    Outcome out;
    out.buffer.assign(capacity + kAfter, kPoison);
    const Bytes exactSize(block);  // so ASan sees a read past the block
    out.result = JdlzCodec::decodeOnPath(exactSize.data(), exactSize.size(), out.buffer.data(), capacity, path);
    return out;
}

// Every fast path this machine runs gives what the exact loop gives. Returns
// the exact loop's outcome.
Outcome expectSameOnEveryPath(const Bytes& block, size_t capacity, const std::string& what) {
    const Outcome exact = decodeOn(block, capacity, DecodePath::exact);
    for (const DecodePath path : kFastPaths) {
        if (!JdlzCodec::decodePathAvailable(path)) continue;
        const Outcome fast = decodeOn(block, capacity, path);
        const std::string where = what + " on the " + JdlzCodec::decodePathName(path) + " path";
        EXPECT_EQ(fast.result.status, exact.result.status) << where;
        EXPECT_EQ(fast.result.declaredSize, exact.result.declaredSize) << where;
        EXPECT_EQ(fast.result.produced, exact.result.produced) << where;
        const auto differ = std::mismatch(fast.buffer.begin(), fast.buffer.end(), exact.buffer.begin());
        EXPECT_TRUE(differ.first == fast.buffer.end())
            << where << ": first differing byte at " << (differ.first - fast.buffer.begin()) << " of "
            << fast.buffer.size() << " (exact loop produced " << exact.result.produced << ")";
    }
    return exact;
}

// A stream built item by item with the flag bytes placed as the compressor
// places them, and the bytes it decodes to.
class StreamWriter {
public:
    Bytes stream{0, 0};  // from the block's offset 16
    Bytes expected;

    void literal(uint8_t b) {
        stream.push_back(b);
        expected.push_back(b);
        itemBit(0);
        endItem();
    }
    void literals(size_t n, std::mt19937& rng) {
        for (size_t k = 0; k < n; ++k) literal(uint8_t(rng()));
    }
    // Distance 1 to 16, length 3 to 4098.
    void nearMatch(uint32_t distance, uint32_t length) {
        stream.push_back(uint8_t(((length - 3) >> 8) << 4 | (distance - 1)));
        stream.push_back(uint8_t(length - 3));
        copy(distance, length);
        itemBit(1);
        formBit(1);
        endItem();
    }
    // Distance 17 to 2064, length 3 to 34.
    void farMatch(uint32_t distance, uint32_t length) {
        stream.push_back(uint8_t(((distance - 17) >> 8) << 5 | (length - 3)));
        stream.push_back(uint8_t(distance - 17));
        copy(distance, length);
        itemBit(1);
        formBit(0);
        endItem();
    }
    // Random items: literal runs and matches of both forms.
    void mixed(size_t bytes, std::mt19937& rng) {
        const size_t until = expected.size() + bytes;
        while (expected.size() < until) {
            const unsigned kind = rng() % 4;
            if (expected.size() < 2064 || kind == 0) {
                literals(1 + rng() % 10, rng);
            } else if (kind == 1) {
                nearMatch(1 + rng() % 16, 3 + rng() % (rng() % 8 ? 40 : 4096));
            } else {
                farMatch(17 + rng() % 2048, 3 + rng() % 32);
            }
        }
    }
    // The block with the last flag bytes completed; declared size and
    // compressed size as given, or as written.
    Bytes block(int64_t declared = -1, int64_t compressedSize = -1) const {
        Bytes s = stream;
        s[itemFlagAt] = uint8_t(itemBits | (0xFFu << itemCount));
        s[formFlagAt] = uint8_t(formBits | (0xFFu << formCount));
        const uint32_t n = declared < 0 ? uint32_t(expected.size()) : uint32_t(declared);
        const uint32_t c = compressedSize < 0 ? uint32_t(16 + s.size()) : uint32_t(compressedSize);
        Bytes b = {'J', 'D', 'L', 'Z', 2, 0x10, 0, 0};
        for (uint32_t v : {n, c})
            for (int k = 0; k < 4; ++k) b.push_back(uint8_t(v >> (8 * k)));
        b.insert(b.end(), s.begin(), s.end());
        return b;
    }

private:
    size_t itemFlagAt = 0, formFlagAt = 1;
    uint32_t itemBits = 0, itemCount = 0, formBits = 0, formCount = 0;

    void copy(uint32_t distance, uint32_t length) {
        for (uint32_t k = 0; k < length; ++k) expected.push_back(expected[expected.size() - distance]);
    }
    void itemBit(uint32_t bit) { itemBits |= bit << itemCount++; }
    void formBit(uint32_t bit) { formBits |= bit << formCount++; }
    void endItem() {
        if (itemCount == 8) {
            stream[itemFlagAt] = uint8_t(itemBits);
            itemFlagAt = stream.size();
            stream.push_back(0);
            itemBits = itemCount = 0;
        }
        if (formCount == 8) {
            stream[formFlagAt] = uint8_t(formBits);
            formFlagAt = stream.size();
            stream.push_back(0);
            formBits = formCount = 0;
        }
    }
};

TEST(JdlzDecodePaths, EveryPathThisMachineRunsIsNamed) {
    EXPECT_TRUE(JdlzCodec::decodePathAvailable(DecodePath::exact));
    EXPECT_TRUE(JdlzCodec::decodePathAvailable(DecodePath::portable));
    EXPECT_TRUE(JdlzCodec::decodePathAvailable(JdlzCodec::automaticDecodePath()));
    EXPECT_NE(JdlzCodec::automaticDecodePath(), DecodePath::automatic);
    EXPECT_NE(JdlzCodec::automaticDecodePath(), DecodePath::exact);
#if defined(__SSE2__)
    EXPECT_TRUE(JdlzCodec::decodePathAvailable(DecodePath::sse2));
#endif
    std::printf("decoder path chosen at run time: %s\n", JdlzCodec::decodePathName(JdlzCodec::automaticDecodePath()));
}

// Near matches of every distance from 1 to 16 and far ones around the ends of
// their range, each after 0 to 8 literals, with lengths across the copies'
// piece widths, all well inside the fast loop's reach.
TEST(JdlzDecodePaths, EveryMatchShapeInTheMiddleOfABlock) {
    std::mt19937 rng(11);
    StreamWriter w;
    w.mixed(3000, rng);
    const uint32_t nearLengths[] = {3, 4, 5, 8, 9, 15, 16, 17, 18, 24, 31, 32, 33, 34, 35, 47, 48, 49, 100, 255, 256, 4098};
    for (uint32_t distance = 1; distance <= 16; ++distance)
        for (const uint32_t length : nearLengths)
            for (const size_t run : {0, 1, 7, 8}) {
                w.literals(run, rng);
                w.nearMatch(distance, length);
            }
    for (const uint32_t distance : {17u, 18u, 20u, 31u, 32u, 33u, 48u, 1000u, 2047u, 2048u, 2063u, 2064u})
        for (uint32_t length = 3; length <= 34; ++length)
            for (const size_t run : {0, 3, 8}) {
                w.literals(run, rng);
                w.farMatch(distance, length);
            }
    w.mixed(20000, rng);
    const Outcome exact = expectSameOnEveryPath(w.block(), w.expected.size(), "every match shape");
    ASSERT_EQ(exact.result.status, DecodeStatus::ok);
    EXPECT_TRUE(std::equal(w.expected.begin(), w.expected.end(), exact.buffer.begin()));
}

// Pairs of the longest near matches, decoded with declared sizes around the
// end of each pair: the second match ends just past the declared size right
// where the fast loop hands over to the exact one, after a step that wrote
// beyond the first; literals land beyond the declared size too.
TEST(JdlzDecodePaths, DeclaredSizesAroundTheFastLoopsEnd) {
    std::mt19937 rng(12);
    StreamWriter w;
    w.mixed(14000, rng);
    std::vector<int64_t> pairEnds;
    for (const int k : {0, 3, 7}) {
        w.literals(size_t(k), rng);
        w.nearMatch(1 + k, 4098);
        w.nearMatch(16 - k, 4098);
        pairEnds.push_back(int64_t(w.expected.size()));
        w.mixed(700, rng);
    }
    const int64_t produced = int64_t(w.expected.size());
    std::vector<int64_t> sizes = {produced};
    for (const int64_t end : pairEnds)
        for (int64_t d = -4140; d <= 20; d += d < -4090 || d >= -60 ? 1 : 211) sizes.push_back(end + d);
    for (const int64_t declared : sizes) {
        const Outcome exact = expectSameOnEveryPath(w.block(declared), size_t(declared),
                                                    "declared size " + std::to_string(declared) + " of " +
                                                        std::to_string(produced));
        if (declared == produced) {
            EXPECT_EQ(exact.result.status, DecodeStatus::ok);
        }
    }
}

// Streams ending in each kind of item, with and without the flag bytes that
// fall due after it, cut in their last 150 bytes (densely where the fast
// loop stops for the stream's end): a stream that runs past its end, or
// stops short of its declared size.
TEST(JdlzDecodePaths, StreamsEndingInEveryItemForm) {
    const struct {
        const char* what;
        int last;  // 0 literal, 1 near match, 2 far match
        int itemsAfter;
    } endings[] = {
        {"literal", 0, 0}, {"near match", 1, 0}, {"far match", 2, 0}, {"literal, flag byte due", 0, 8},
        {"near match, flag bytes due", 1, 8}, {"far match, flag bytes due", 2, 8},
    };
    for (const auto& e : endings)
        for (const int alignment : {0, 5}) {
            std::mt19937 rng(13 + alignment);
            StreamWriter w;
            w.mixed(11000, rng);
            w.literals(size_t(alignment), rng);
            // Items of the last kind, so the last one meets the flag bytes
            // at every position of its group of eight.
            for (int k = 0; k < e.itemsAfter + alignment; ++k) {
                if (e.last == 0) w.literals(1, rng);
                if (e.last == 1) w.nearMatch(1 + k % 16, 3 + k);
                if (e.last == 2) w.farMatch(17 + k * 97, 3 + k % 32);
            }
            const Bytes full = w.block();
            for (size_t cut = 0; cut <= 150; cut += cut < 20 || (cut >= 40 && cut < 90) ? 1 : 10)
                for (const int64_t extra : {0, 200}) {
                    const int64_t declared = int64_t(w.expected.size()) + extra;
                    // Cut as a damaged file would be, so a read past the end shows.
                    Bytes cutBlock = w.block(declared, int64_t(full.size() - cut));
                    cutBlock.resize(full.size() - cut);
                    expectSameOnEveryPath(cutBlock, size_t(declared),
                                          std::string(e.what) + ", alignment " + std::to_string(alignment) +
                                              ", cut " + std::to_string(cut) + ", extra " + std::to_string(extra));
                }
        }
}

// The fast loop takes matches one at a time until the form-flag register is
// refilled, then eight at a time, one per bit of the register. Blocks where it
// begins with 0 to 7 of the register's bits used, each stopped by the output
// limit (declared sizes) and by the stream's end (cut blocks) among a row of
// matches, so that it stops at every one of the eight.
TEST(JdlzDecodePaths, EveryFormFlagPositionWhereTheFastLoopBeginsAndStops) {
    for (int used = 0; used < 8; ++used) {
        std::mt19937 rng(20 + used);
        StreamWriter start;
        start.literals(1, rng);
        for (int k = 0; k < used; ++k) start.nearMatch(1, 3);
        // The exact loop hands over at the first item boundary from 2064 on.
        start.literals(2064 - start.expected.size(), rng);
        start.mixed(3000, rng);
        const std::string begins = "fast loop begins with " + std::to_string(used) + " form bits used, ";

        // The output limit, 8220 bytes before the declared size, falls among
        // 40 far matches of 3 bytes.
        StreamWriter byOutput = start;
        for (int k = 0; k < 40; ++k) byOutput.farMatch(17 + 13 * k, 3);
        byOutput.literals(8220 - 120, rng);
        for (int extra = 0; extra <= 120; ++extra) {
            const size_t declared = byOutput.expected.size() + size_t(extra);
            const Outcome exact = expectSameOnEveryPath(byOutput.block(int64_t(declared)), declared,
                                                        begins + "declared size " + std::to_string(extra) + " over");
            EXPECT_EQ(exact.result.status, DecodeStatus::ok);
        }

        // The stream limit, 64 bytes before the stream's end, falls among 40
        // near matches of 1000 bytes (their output is far beyond the output
        // limit's reach), the block cut byte by byte.
        StreamWriter byStream = start;
        for (int k = 0; k < 40; ++k) byStream.nearMatch(1 + k % 16, 1000);
        const Bytes full = byStream.block();
        for (size_t cut = 0; cut <= 40; ++cut) {
            Bytes cutBlock = byStream.block(-1, int64_t(full.size() - cut));
            cutBlock.resize(full.size() - cut);
            expectSameOnEveryPath(cutBlock, byStream.expected.size(), begins + "cut " + std::to_string(cut));
        }
    }
}

// Real blocks: the example textures and DXT-like data, compressed, then
// damaged at random: bytes changed, declared size moved, stream shortened.
TEST(JdlzDecodePaths, DamagedRealBlocks) {
    Bytes textures;
    for (const char* name : {"Decal_Stripes.DDS", "banner_48x32.dds", "checker_dxt1.dds", "glass_dxt5.dds",
                             "smoke_dxt3.dds", "wheel.rim_01.dds"}) {
        std::ifstream in(std::string(VKR_SOURCE_DIR) + "/examples/textures/" + name, std::ios::binary);
        textures.insert(textures.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(textures.size(), 10000u) << "example textures missing";
    // Twice over, so the block reaches well into the fast loop.
    Bytes examples = textures;
    examples.insert(examples.end(), textures.begin(), textures.end());
    const Bytes inputs[] = {examples, sample_data::dxtLike(40000, 5, true)};

    std::mt19937 rng(14);
    for (const Bytes& input : inputs) {
        Bytes good(JdlzCodec::maxCompressedSize(input.size()));
        good.resize(JdlzCodec::compress(input.data(), int32_t(input.size()), good.data()));
        const Outcome clean = expectSameOnEveryPath(good, input.size(), "undamaged");
        EXPECT_TRUE(std::equal(input.begin(), input.end(), clean.buffer.begin()));
        for (int round = 0; round < 300; ++round) {
            Bytes bad = good;
            const int changes = 1 + int(rng() % 4);
            for (int k = 0; k < changes; ++k) {
                const size_t at = 16 + rng() % (bad.size() - 16);
                bad[at] = rng() % 2 ? uint8_t(rng()) : uint8_t(bad[at] ^ (1u << (rng() % 8)));
            }
            uint32_t declared = uint32_t(input.size());
            if (rng() % 4 == 0) declared = uint32_t(int64_t(declared) + int64_t(rng() % 9000) - 8000);
            for (int k = 0; k < 4; ++k) bad[8 + k] = uint8_t(declared >> (8 * k));
            if (rng() % 4 == 0) {
                const uint32_t c = uint32_t(bad.size() - rng() % 200);
                for (int k = 0; k < 4; ++k) bad[12 + k] = uint8_t(c >> (8 * k));
            }
            expectSameOnEveryPath(bad, declared, "damaged round " + std::to_string(round));
        }
    }
}

}  // namespace
