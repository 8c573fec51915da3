// The JDLZ compressor: exact blocks for small inputs, and the same matches
// as a brute-force model of the format's search and as the format's own
// bucket chains, on random, structured, adversarial and real data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "jdlz.h"
#include "jdlz_test_support.h"

namespace {

using namespace jdlz_test;

// ---- an independent model of the compressor ---------------------------------
// Deliberately simple: every earlier position within the ring's reach is a
// candidate, nearest first, and lengths are counted a byte at a time. The
// real compressor's buckets only decide which positions it looks at; a
// position whose three bytes differ can never be taken, so this search must
// choose exactly the same matches.

struct ModelItem {
    bool isMatch;
    bool isNear;
    uint8_t first, second;  // literal byte in first, or the two match bytes
};

// The item for the best match (best below 3: a literal) at position i;
// returns the number of input bytes it covers.
size_t addItem(std::vector<ModelItem>& items, const Bytes& in, size_t i, size_t best, size_t bestDistance) {
    if (best < 3) {
        items.push_back({false, false, in[i], 0});
        return 1;
    }
    if (bestDistance <= 16) {
        const size_t code = best - 3;
        items.push_back({true, true, uint8_t((code >> 8) << 4 | (bestDistance - 1)), uint8_t(code & 0xFF)});
        return best;
    }
    const size_t length = std::min<size_t>(best, 34);
    const size_t code = bestDistance - 17;
    items.push_back({true, false, uint8_t((code >> 8) << 5 | (length - 3)), uint8_t(code & 0xFF)});
    return length;
}

Bytes blockOf(size_t n, const std::vector<ModelItem>& items) {
    // Serialise: a flag byte is reserved in the stream right after the item
    // that filled the previous one, the item-flag byte before the form-flag byte.
    Bytes out = headerFor(uint32_t(n), 0);
    size_t itemFlagAt = out.size(), formFlagAt = itemFlagAt + 1;
    out.push_back(0);
    out.push_back(0);
    unsigned itemCount = 0, formCount = 0, itemByte = 0, formByte = 0;
    for (const ModelItem& item : items) {
        out.push_back(item.first);
        if (item.isMatch) out.push_back(item.second);
        itemByte |= unsigned(item.isMatch) << itemCount++;
        if (item.isMatch) formByte |= unsigned(item.isNear) << formCount++;
        if (itemCount == 8) {
            out[itemFlagAt] = uint8_t(itemByte);
            itemFlagAt = out.size();
            out.push_back(0);
            itemCount = itemByte = 0;
        }
        if (formCount == 8) {
            out[formFlagAt] = uint8_t(formByte);
            formFlagAt = out.size();
            out.push_back(0);
            formCount = formByte = 0;
        }
    }
    out[itemFlagAt] = uint8_t(itemByte | (0xFFu << itemCount));
    out[formFlagAt] = uint8_t(formByte | (0xFFu << formCount));
    const uint32_t c = uint32_t(out.size());
    for (int k = 0; k < 4; ++k) out[12 + k] = uint8_t(c >> (8 * k));
    return out;
}

Bytes modelCompress(const Bytes& in) {
    const size_t n = in.size();
    std::vector<ModelItem> items;
    size_t i = 0;
    while (i < n) {
        const size_t left = n - i;
        size_t best = 2, bestDistance = 0;
        if (left >= 3) {
            const size_t window = std::min<size_t>(left, 4098);
            // Every position before i was indexed (only the last two of the
            // input never are), so the ring holds exactly the last 2064.
            for (size_t d = 1; d <= std::min<size_t>(i, 2064) && best < 4098; ++d) {
                size_t length = 0;
                while (length < window && in[i - d + length] == in[i + length]) ++length;
                if (length > best && (length <= 34 || d < 16 || best <= 34)) {
                    best = length;
                    bestDistance = d;
                }
            }
        }
        i += addItem(items, in, i, best, bestDistance);
    }
    return blockOf(n, items);
}

// ---- the search over the format's own buckets ------------------------------------
// The match search as the format describes it, with nothing skipped: the
// 8192 buckets of the format's trigram hash, each chain walked newest first
// over the last 2064 positions, every candidate's length counted in full.
// It finds what the brute-force model finds, but fast enough for inputs of
// hundreds of kilobytes, so the compressor's own index (other chains, early
// stops, cut-off lengths) is compared with it on real and long inputs.

uint32_t formatBucketOf(const uint8_t* p) {
    const uint32_t x = ((uint32_t(p[2]) << 4 ^ p[1]) << 4) ^ p[0];
    return (x * 0xFFFFFE5Fu) & 8191;
}

Bytes bucketChainCompress(const Bytes& in) {
    const size_t n = in.size();
    std::vector<ModelItem> items;
    std::vector<int64_t> head(8192, -1), older(n, -1);  // older: the bucket's previous position
    auto enter = [&](size_t p) {
        const uint32_t bucket = formatBucketOf(&in[p]);
        older[p] = head[bucket];
        head[bucket] = int64_t(p);
    };
    size_t i = 0;
    while (i < n) {
        const size_t left = n - i;
        size_t best = 2, bestDistance = 0;
        if (left >= 3) {
            const size_t window = std::min<size_t>(left, 4098);
            for (int64_t c = head[formatBucketOf(&in[i])]; c >= 0 && i - size_t(c) <= 2064 && best < 4098;
                 c = older[size_t(c)]) {
                const size_t d = i - size_t(c);
                size_t length = 0;
                while (length < window && in[size_t(c) + length] == in[i + length]) ++length;
                if (length > best && (length <= 34 || d < 16 || best <= 34)) {
                    best = length;
                    bestDistance = d;
                }
            }
        }
        const size_t step = addItem(items, in, i, best, bestDistance);
        // Every position with three bytes left that the item covers.
        for (size_t p = i; p < i + step && p + 3 <= n; ++p) enter(p);
        i += step;
    }
    return blockOf(n, items);
}

// ---- exact blocks --------------------------------------------------------------

TEST(JdlzCompress, SmallInputsGiveExactBlocks) {
    const struct {
        const char* what;
        Bytes input;
        Bytes stream;  // everything after the header
    } cases[] = {
        {"empty input", {}, {0xFF, 0xFF}},
        {"abc: three literals", bytesOf("abc"), {0xF8, 0xFF, 'a', 'b', 'c'}},
        {"abc x4: near match distance 3 length 9", bytesOf("abcabcabcabc"), {0xF8, 0xFF, 'a', 'b', 'c', 0x02, 0x06}},
        {"40 x a: near match distance 1 length 39", Bytes(40, 'a'), {0xFE, 0xFF, 'a', 0x00, 0x24}},
        {"5000 x a: longest near match then the rest", Bytes(5000, 'a'), {0xFE, 0xFF, 'a', 0xF0, 0xFF, 0x30, 0x82}},
        {"eight literals reserve a ninth flag byte",
         bytesOf("abcdefgh"),
         {0x00, 0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0xFF}},
        {"A..T then A..E: one far match", bytesOf("ABCDEFGHIJKLMNOPQRSTABCDE"),
         concat(concat(concat({0x00, 0xFE}, bytesOf("ABCDEFGH")), concat({0x00}, bytesOf("IJKLMNOP"))),
                concat({0xF0}, concat(bytesOf("QRST"), {0x02, 0x03})))},
        {"aa: too short to search", bytesOf("aa"), {0xFC, 0xFF, 'a', 'a'}},
        {"distance 16 is still near", bytesOf("0123456789abcdef0123"),
         concat(concat({0x00, 0xFF}, bytesOf("01234567")),
                concat({0x00}, concat(bytesOf("89abcdef"), {0xFF, 0x0F, 0x01})))},
    };
    for (const auto& c : cases) {
        const Bytes expected = concat(headerFor(uint32_t(c.input.size()), uint32_t(16 + c.stream.size())), c.stream);
        EXPECT_EQ(compressed(c.input), expected) << c.what;
    }
}

TEST(JdlzCompress, FarMatchesAreCutTo34AndSearchResumes) {
    // 200 distinct bytes: no three-byte sequence repeats.
    Bytes input(200);
    for (size_t k = 0; k < 200; ++k) input[k] = uint8_t(k + 30);
    input.insert(input.end(), input.begin(), input.begin() + 100);
    const Bytes block = compressed(input);
    // 200 literals and 3 matches: 203 items need 26 item-flag bytes, 1 form-flag byte.
    ASSERT_EQ(block.size(), 16u + 26 + 1 + 200 + 6);
    EXPECT_EQ(block[17], 0xF8);  // three far matches
    // Distance 200 is far code 183 (0xB7); lengths 34, 34, 32 are 31, 31, 29.
    const Bytes tail(block.end() - 7, block.end());
    EXPECT_EQ(tail, (Bytes{0xFF, 0x1F, 0xB7, 0x1F, 0xB7, 0x1D, 0xB7}));
    expectRoundTrip(input, "far matches");
}

TEST(JdlzCompress, AcceptanceRuleForLongCandidates) {
    // A nearer far candidate of length 40 is kept against a farther one of 60:
    // once the best exceeds 34, only candidates closer than 16 may replace it.
    Bytes unique(60);
    for (size_t k = 0; k < 60; ++k) unique[k] = uint8_t(k + 100);
    Bytes input = unique;                                            // 0..59
    input.insert(input.end(), 50, 0);                                // 60..109
    input.insert(input.end(), unique.begin(), unique.begin() + 40);  // 110..149
    input.push_back(1);                                              // 150
    input.insert(input.end(), unique.begin(), unique.end());         // 151..210
    EXPECT_EQ(compressed(input), modelCompress(input));
    const Bytes block = compressed(input);
    // The match at 151 takes distance 41 (the copy at 110), not 151.
    // Far code 41 - 17 = 24, length 34 -> 31.
    const Bytes needle{0x1F, 24};
    EXPECT_NE(std::search(block.begin(), block.end(), needle.begin(), needle.end()), block.end());
    expectRoundTrip(input, "acceptance rule");
}

TEST(JdlzCompress, IncompressibleInputStaysWithinTheBound) {
    for (size_t n : {1u, 7u, 8u, 9u, 64u, 1000u, 65536u}) {
        const Bytes input = randomBytes(n, uint32_t(n));
        const Bytes block = compressed(input);
        EXPECT_LE(block.size(), 18 + n + n / 8) << n;
    }
    EXPECT_EQ(JdlzCodec::maxCompressedSize(0), 18u);
    EXPECT_EQ(JdlzCodec::maxCompressedSize(17), 18u + 17 + 2);
    // Never below the length, where a 32-bit size_t would wrap either.
    const size_t most = std::numeric_limits<size_t>::max();
    for (const size_t n : {most / 9 * 8 - 17, most / 9 * 8 + 1, most - 18, most})
        EXPECT_GE(JdlzCodec::maxCompressedSize(n), n) << n;
}

TEST(JdlzCompress, RejectsNegativeLengthAndNullPointers) {
    uint8_t out[64];
    std::memset(out, 0x5A, sizeof out);
    const uint8_t in[4] = {1, 2, 3, 4};
    EXPECT_EQ(JdlzCodec::compress(in, -1, out), 0u);
    EXPECT_EQ(JdlzCodec::compress(nullptr, 4, out), 0u);
    EXPECT_EQ(JdlzCodec::compress(in, 4, nullptr), 0u);
    EXPECT_EQ(out[0], 0x5A) << "output touched on failure";
    // No input bytes are needed for an empty block.
    EXPECT_EQ(JdlzCodec::compress(nullptr, 0, out), 18u);
}

// ---- agreement with the model ------------------------------------------------------

TEST(JdlzCompress, AgreesWithModelOnRandomAndStructuredData) {
    struct Case {
        std::string what;
        Bytes input;
    };
    std::vector<Case> cases;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        cases.push_back({"mosaic " + std::to_string(seed), mosaic(3000 + seed * 1500, seed)});
        cases.push_back({"random/3 " + std::to_string(seed), randomBytes(2000 + seed * 300, seed, 3)});
    }
    for (int alphabet : {2, 4, 16, 256}) cases.push_back({"random alphabet", randomBytes(9000, 77, alphabet)});
    for (size_t period : {1, 2, 3, 15, 16, 17, 18, 33, 34, 35, 2063, 2064, 2065, 2066})
        cases.push_back({"period " + std::to_string(period), periodic(12000, period, uint32_t(period))});
    cases.push_back({"text", textLike(20000, 5)});
    cases.push_back({"dxt", dxtLike(20000, 6)});
    for (size_t n : {0, 1, 2, 3, 4, 5, 4097, 4098, 4099, 4100, 8196, 8197})
        cases.push_back({"run of " + std::to_string(n), Bytes(n, 0x61)});
    // Many short inputs: the window shrinks and the last two bytes go unindexed.
    std::mt19937 sizes(99);
    for (uint32_t seed = 100; seed < 400; ++seed) {
        const size_t n = sizes() % 700;
        cases.push_back({"short mosaic " + std::to_string(seed), mosaic(n, seed)});
    }
    for (const Case& c : cases) {
        const Bytes real = compressed(c.input);
        const Bytes model = modelCompress(c.input);
        ASSERT_EQ(real.size(), model.size()) << c.what;
        EXPECT_TRUE(real == model) << c.what;
    }
}

// Inputs aimed at the shortcuts a fast search takes: far candidates whose
// length only counts up to 35, chains cut at the ring's reach, matches that
// hit the end of the input, and chains full of other trigrams.

// Periodic data with a damaged byte now and then, so that equally long far
// candidates and longer farther ones compete around every period.
Bytes damagedPeriodic(size_t n, size_t period, uint32_t seed) {
    Bytes b = periodic(n, period, seed);
    std::mt19937 rng(seed);
    for (size_t k = period; k < n; k += 20 + rng() % 200) b[k] = uint8_t(rng());
    return b;
}

// Trigrams that all fall into one bucket: the bucket keeps the low 13 bits
// of b0 ^ b1 << 4 ^ b2 << 8 (times an odd number), so every b1, b2 with a
// matching b0 below 256 collides with the others.
std::vector<Bytes> collidingTrigrams(size_t count) {
    std::vector<Bytes> trigrams;
    const uint32_t target = 0x0A5;
    for (uint32_t b2 = 0; b2 < 256 && trigrams.size() < count; b2 += 37)
        for (uint32_t b1 = 0; b1 < 256 && trigrams.size() < count; b1 += 11) {
            const uint32_t b0 = (target ^ (b1 << 4) ^ (b2 << 8)) & 0x1FFF;
            if (b0 < 256) trigrams.push_back({uint8_t(b0), uint8_t(b1), uint8_t(b2)});
        }
    return trigrams;
}

Bytes collidingText(size_t n, uint32_t seed) {
    const std::vector<Bytes> words = collidingTrigrams(24);
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n) {
        const Bytes& w = words[rng() % words.size()];
        b.insert(b.end(), w.begin(), w.end());
        if (rng() % 4 == 0 && b.size() > 40) {  // now and then a copy from near or far
            const size_t from = b.size() - 1 - rng() % std::min<size_t>(b.size() - 1, 2100);
            const size_t length = 3 + rng() % 40;
            for (size_t k = 0; k < length; ++k) b.push_back(b[from + k]);
        }
    }
    b.resize(n);
    return b;
}

TEST(JdlzCompress, AgreesWithModelOnAdversarialData) {
    struct Case {
        std::string what;
        Bytes input;
    };
    std::vector<Case> cases;
    for (size_t period : {15, 16, 17, 18, 33, 34, 35, 36, 2063, 2064, 2065, 2066}) {
        cases.push_back({"long period " + std::to_string(period), periodic(30000, period, uint32_t(period) + 7)});
        cases.push_back({"damaged period " + std::to_string(period), damagedPeriodic(16000, period, uint32_t(period))});
    }
    // Runs just over the longest near match, alone and between other bytes.
    for (size_t run : {4098, 4099, 4100, 4101, 4098 + 34, 4098 + 35, 2 * 4098 + 1}) {
        cases.push_back({"run " + std::to_string(run) + " in random",
                         concat(concat(randomBytes(300, uint32_t(run)), Bytes(run, 0x33)), randomBytes(300, 5))});
        cases.push_back({"run " + std::to_string(run) + " after its byte's copy",
                         concat(concat(bytesOf("xyz"), Bytes(run, 'x')), bytesOf("xyzxyzq"))});
    }
    for (uint32_t seed = 1; seed <= 6; ++seed)
        cases.push_back({"colliding buckets " + std::to_string(seed), collidingText(6000 + 1000 * seed, seed)});
    // Inputs that end inside a near match, a far match, a cut far match and a run.
    for (size_t n = 2990; n < 3030; ++n) {
        cases.push_back({"ends in period 5 at " + std::to_string(n), periodic(n, 5, 11)});
        cases.push_back({"ends in period 40 at " + std::to_string(n), periodic(n, 40, 12)});
        Bytes copied = randomBytes(2000, 13);  // then a copy from 1500 back, cut by the end
        for (size_t k = 2000; k < n; ++k) copied.push_back(copied[k - 1500]);
        cases.push_back({"ends in a copy at " + std::to_string(n), copied});
    }
    for (size_t n : {3, 4, 5, 6, 36, 37, 4100, 4101, 4102})
        cases.push_back({"ends in a run at " + std::to_string(n), concat(bytesOf("q"), Bytes(n, 'r'))});
    for (const Case& c : cases) {
        const Bytes real = compressed(c.input);
        const Bytes model = modelCompress(c.input);
        ASSERT_EQ(real.size(), model.size()) << c.what;
        EXPECT_TRUE(real == model) << c.what;
        expectRoundTrip(c.input, c.what);
    }
}

// The compressor against the bucket chains of the format on real texture
// data and on inputs that make long chains: runs, short and far periods,
// text, few distinct bytes, trigrams that share a bucket.
TEST(JdlzCompress, AgreesWithTheFormatsBucketChains) {
    struct Case {
        std::string what;
        Bytes input;
    };
    std::vector<Case> cases;
    Bytes textures;
    for (const char* name : {"Decal_Stripes.DDS", "banner_48x32.dds", "checker_dxt1.dds", "glass_dxt5.dds",
                             "smoke_dxt3.dds", "wheel.rim_01.dds"}) {
        std::ifstream in(std::string(VKR_SOURCE_DIR) + "/examples/textures/" + name, std::ios::binary);
        const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_FALSE(file.empty()) << name << " missing";
        cases.push_back({name, file});
        textures.insert(textures.end(), file.begin(), file.end());
    }
    cases.push_back({"example textures one after another", textures});
    cases.push_back({"dxt", dxtLike(300000, 41)});
    cases.push_back({"dxt with alpha", dxtLike(300000, 42, true)});
    cases.push_back({"text", textLike(200000, 43)});
    cases.push_back({"random", randomBytes(200000, 44)});
    for (int alphabet : {2, 3, 5})
        cases.push_back({"random of " + std::to_string(alphabet) + " bytes", randomBytes(100000, 45, alphabet)});
    std::mt19937 rng(46);
    Bytes runs;
    while (runs.size() < 200000) runs.insert(runs.end(), 1 + rng() % (rng() % 8 ? 60 : 6000), uint8_t(rng() % 4));
    cases.push_back({"runs of few bytes", runs});
    for (size_t period : {1, 2, 3, 4, 7, 16, 17, 40, 1000, 2064, 2065})
        cases.push_back(
            {"damaged period " + std::to_string(period), damagedPeriodic(40000, period, uint32_t(period) + 3)});
    cases.push_back({"mosaic", mosaic(200000, 47)});
    cases.push_back({"colliding buckets", collidingText(100000, 48)});
    for (const Case& c : cases) {
        const Bytes real = compressed(c.input);
        const Bytes reference = bucketChainCompress(c.input);
        ASSERT_EQ(real.size(), reference.size()) << c.what;
        EXPECT_TRUE(real == reference) << c.what;
    }
}

// Compressing the beginning first and the rest once the last bytes are known
// writes the same block, and the first step never looks past what it is given.
TEST(JdlzCompress, InTwoStepsGivesTheSameBlock) {
    const std::vector<Bytes> inputs = {mosaic(30000, 31),  dxtLike(40000, 32, true), periodic(20000, 17, 33),
                                       textLike(9000, 34), Bytes(12000, 0x44),       randomBytes(7000, 35)};
    for (size_t k = 0; k < inputs.size(); ++k) {
        const Bytes& input = inputs[k];
        const Bytes whole = compressed(input);
        const size_t n = input.size();
        for (size_t available :
             {size_t(0), size_t(100), size_t(4100), size_t(4101), n / 2, n - 4101, n - 4100, n - 148, n - 1}) {
            const std::string what = "input " + std::to_string(k) + " available " + std::to_string(available);
            // Bytes beyond what is available are scrambled for the first step.
            Bytes early = input;
            for (size_t p = available; p < n; ++p) early[p] = uint8_t(p * 31 + 7);
            Bytes block(JdlzCodec::maxCompressedSize(n));
            JdlzCodec::CompressionPoint point;
            ASSERT_TRUE(
                JdlzCodec::compressBeginning(early.data(), uint32_t(available), int32_t(n), block.data(), point))
                << what;
            const size_t length = JdlzCodec::compressRest(input.data(), int32_t(n), block.data(), point);
            block.resize(length);
            EXPECT_TRUE(block == whole) << what;
        }
        Bytes block(JdlzCodec::maxCompressedSize(n));
        JdlzCodec::CompressionPoint point;
        EXPECT_FALSE(JdlzCodec::compressBeginning(input.data(), uint32_t(n), int32_t(n), block.data(), point));
    }
}
}  // namespace
