// The JDLZ decoder: round trips, declared sizes, and hostile blocks decoded
// into exactly their capacity with a canary byte after it.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "jdlz.h"
#include "jdlz_test_support.h"

namespace {

using namespace jdlz_test;

// ---- round trips -------------------------------------------------------------------

TEST(JdlzRoundTrip, SizesAroundBoundaries) {
    // The sizes sit on the limits of the format: 3 is the shortest match, 34 the longest far
    // match, 2064 the farthest distance and 4098 the longest near match (a 12-bit code, 4095 + 3).
    // One more or one less changes which items the compressor may write.
    for (size_t n : {0, 1, 2, 3, 4, 15, 16, 17, 34, 35, 2064, 2065, 4097, 4098, 4099, 4100}) {
        expectRoundTrip(randomBytes(n, uint32_t(n) + 1), "random " + std::to_string(n));
        // An alphabet of two bytes makes short matches frequent, while the full random bytes above
        // give mostly literals, so both item kinds get covered at each size.
        expectRoundTrip(randomBytes(n, uint32_t(n) + 2, 2), "binary " + std::to_string(n));
        expectRoundTrip(Bytes(n, 0), "zeros " + std::to_string(n));
        expectRoundTrip(mosaic(n, uint32_t(n)), "mosaic " + std::to_string(n));
    }
}

TEST(JdlzRoundTrip, LargeInputs) {
    expectRoundTrip(randomBytes(100000, 3), "random 100k");
    expectRoundTrip(mosaic(1 << 20, 4), "mosaic 1M");
    expectRoundTrip(textLike(1 << 20, 5), "text 1M");
    expectRoundTrip(dxtLike(1 << 20, 6), "dxt 1M");
    expectRoundTrip(Bytes(1 << 20, 0xFF), "run 1M");
    // Period 16 is the last one a near match can reach and 17 needs the far form. Likewise 2064 is
    // the farthest distance that can be coded, so at 2065 a copy from one period back is out of
    // reach.
    for (size_t period : {16, 17, 2064, 2065}) expectRoundTrip(periodic(300000, period, 9), "periodic");
}

// decompress returns the size declared in the header, not the count of bytes written, and uses 0
// for failure. That makes an empty block look like an error, so a caller that must tell the two
// apart has to use decode and its status.
TEST(JdlzDecompress, ReturnsDeclaredSize) {
    const Bytes input = bytesOf("abcabcabcabc");
    const Bytes block = compressed(input);
    Bytes out(input.size());
    EXPECT_EQ(JdlzCodec::decompress(block.data(), block.size(), out.data(), out.size()), 12u);
    EXPECT_EQ(out, input);
    // Bytes after the compressed size are not part of the block.
    Bytes padded = block;
    // The block's own compressed size still has its old value, so the decoder has to stop there
    // and not at the end of the buffer it was handed.
    padded.resize(block.size() + 10, 0xEE);
    EXPECT_EQ(JdlzCodec::decompress(padded.data(), padded.size(), out.data(), out.size()), 12u);
    // The empty block decodes, but its size of 0 reads as failure.
    const Bytes empty = compressed({});
    EXPECT_EQ(JdlzCodec::decode(empty.data(), empty.size(), nullptr, 0).status, DecodeStatus::ok);
    EXPECT_EQ(JdlzCodec::decompress(empty.data(), empty.size(), nullptr, 0), 0u);
}

// ---- hostile blocks ---------------------------------------------------------------

Bytes block(uint32_t s, uint32_t c, const Bytes& stream) { return concat(headerFor(s, c), stream); }
// Fills in a truthful compressed size, the 16 header bytes plus the stream: five stream bytes give
// 21. Cases that need a false size call the three-argument form, such as 22 for those same five
// bytes.
Bytes block(uint32_t s, const Bytes& stream) { return block(s, uint32_t(16 + stream.size()), stream); }

// Streams begin with an item-flag byte and a form-flag byte, read from bit 0 up. In the first, a
// set bit means a match; in the second, which advances on matches alone, a set bit means near. So
// 0xF8, 0xFF announces three literals, and 0xFE, 0xFF one literal followed by near matches.
TEST(JdlzDecompress, HandMadeBlocks) {
    const struct {
        const char* what;
        Bytes block;
        size_t capacity;
        DecodeStatus status;
        // Output bytes written before decoding stopped, which can be above 0 on failure: a bad
        // match after the literal 'a' still reports 1.
        uint32_t produced;
        // The declared size when the status is ok, even if the stream stopped early (10 declared,
        // 3 produced, result 10), and 0 for the other statuses.
        uint32_t decompressResult;
    } cases[] = {
        {"shorter than a header", Bytes{'J', 'D', 'L', 'Z', 2}, 10, DecodeStatus::notJdlz, 0, 0},
        {"compressed size 17", block(3, 17, {0xF8, 0xFF, 1, 2, 3}), 3, DecodeStatus::badCompressedSize, 0, 0},
        {"compressed size 0", block(3, 0, {0xF8, 0xFF, 1, 2, 3}), 3, DecodeStatus::badCompressedSize, 0, 0},
        {"compressed size beyond the bytes given", block(3, 22, {0xF8, 0xFF, 1, 2, 3}), 3,
         DecodeStatus::badCompressedSize, 0, 0},
        {"declared size beyond the capacity", block(4, {0xF8, 0xFF, 1, 2, 3}), 3, DecodeStatus::outputTooSmall, 0, 0},
        {"declared size far beyond the capacity", block(0xFFFFFFFFu, {0xF8, 0xFF, 1, 2, 3}), 3,
         DecodeStatus::outputTooSmall, 0, 0},
        {"header and flag bytes only", block(5, {0xFF, 0xFF}), 5, DecodeStatus::ok, 0, 5},
        {"stream stops early", block(10, {0xF8, 0xFF, 1, 2, 3}), 10, DecodeStatus::ok, 3, 10},
        {"surplus literal skipped", block(2, {0xF8, 0xFF, 1, 2, 3}), 2, DecodeStatus::ok, 2, 2},
        {"near match as the first item", block(5, {0xFF, 0xFF, 0x00, 0x00}), 5, DecodeStatus::matchBeforeStart, 0, 0},
        {"near match one byte too far back", block(5, {0xFE, 0xFF, 'a', 0x01, 0x00}), 5, DecodeStatus::matchBeforeStart,
         1, 0},
        {"far match before the start", block(40, {0xFE, 0xFE, 'a', 0x00, 0x00}), 40, DecodeStatus::matchBeforeStart, 1,
         0},
        {"near match past the declared size", block(5, {0xFE, 0xFF, 'a', 0x00, 0x02}), 5,
         DecodeStatus::matchPastDeclaredSize, 1, 0},
        {"near match filling the declared size exactly", block(5, {0xFE, 0xFF, 'a', 0x00, 0x01}), 5, DecodeStatus::ok,
         5, 5},
        {"match after the output is full", block(1, {0xFE, 0xFF, 'a', 0x00, 0x00}), 1,
         DecodeStatus::matchPastDeclaredSize, 1, 0},
        {"match cut after its first byte", block(5, {0xFE, 0xFF, 'a', 0x00}), 5, DecodeStatus::streamPastEnd, 1, 0},
        {"eight literals without the due flag byte", block(8, {0x00, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8}), 8,
         DecodeStatus::streamPastEnd, 8, 0},
        {"eight literals with the due flag byte", block(8, {0x00, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 0xFF}), 8,
         DecodeStatus::ok, 8, 8},
        // One literal, then eight near matches of length 3 at distance 1: the
        // form-flag byte falls due after the ninth item, right after the
        // item-flag byte that fell due after the eighth.
        {"eighth match without the due form-flag byte",
         block(25, {0xFE, 0xFF, 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0}), 25,
         DecodeStatus::streamPastEnd, 25, 0},
        {"eighth match with the due form-flag byte",
         block(25, {0xFE, 0xFF, 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0xFF}), 25, DecodeStatus::ok,
         25, 25},
    };
    for (const auto& c : cases) {
        const Decoded d = decodeWithCanary(c.block, c.capacity);
        EXPECT_EQ(d.result.status, c.status) << c.what;
        EXPECT_EQ(d.result.produced, c.produced) << c.what;
        // A fresh buffer keeps this second decode independent of the one above; the call is told
        // the capacity without the extra byte.
        Bytes out(c.capacity + 1);
        EXPECT_EQ(JdlzCodec::decompress(c.block.data(), c.block.size(), out.data(), c.capacity), c.decompressResult)
            << c.what;
    }
}

// Every distance up to 20 with lengths across the decoder's copy widths,
// from hand-made blocks: 20 literals, one match, three more literals.
TEST(JdlzDecompress, MatchesCopyLikeByteByByte) {
    const Bytes prefix = randomBytes(20, 21);
    const Bytes suffix = {'x', 'y', 'z'};
    // Near matches end at distance 16 and far ones begin at 17, so this loop crosses from one form
    // to the other. Far lengths stop at 34 because length - 3 has five bits (31 + 3). Near lengths
    // stop at 70, which keeps their length code within the second byte.
    for (uint32_t distance = 1; distance <= 20; ++distance)
        for (uint32_t length = 3; length <= (distance <= 16 ? 70u : 34u); ++length) {
            Bytes expected = prefix;
            // Reads from the growing vector on purpose: when the distance is shorter than the
            // length, the match repeats bytes it has just produced. Distance 2 after "ab" with
            // length 5 gives "ababa". A decoder that copies wide blocks must give the same result.
            for (uint32_t k = 0; k < length; ++k) expected.push_back(expected[expected.size() - distance]);
            expected.insert(expected.end(), suffix.begin(), suffix.end());

            // Item flags: 8 + 8 literals, then 4 literals, the match, 3 literals.
            Bytes stream = {0x00, uint8_t(distance <= 16 ? 0xFF : 0xFE)};
            for (size_t k = 0; k < 8; ++k) stream.push_back(prefix[k]);
            // A new item-flag byte comes directly after the eighth item. The form-flag byte is not
            // renewed here, since one match uses just its bit 0.
            stream.push_back(0x00);
            for (size_t k = 8; k < 16; ++k) stream.push_back(prefix[k]);
            // Bits 0 to 3 are the last four prefix literals, and bits 5 to 7 are the three suffix
            // literals.
            stream.push_back(0x10);  // bit 4: the match
            for (size_t k = 16; k < 20; ++k) stream.push_back(prefix[k]);
            if (distance <= 16) {
                // Near form: the high bits of length - 3 go in the upper nibble and distance - 1
                // in the lower. Distance 16 with length 70 gives 0x0F, 0x43.
                stream.push_back(uint8_t(((length - 3) >> 8) << 4 | (distance - 1)));
                stream.push_back(uint8_t(length - 3));
            } else {
                // Far form: length - 3 fills the low five bits, and the three bits above them
                // would hold the high part of distance - 17. That part is 0 here, as the distance
                // ends at 20: distance 20 with length 34 gives 0x1F, 0x03.
                stream.push_back(uint8_t(length - 3));
                stream.push_back(uint8_t(distance - 17));
            }
            stream.insert(stream.end(), suffix.begin(), suffix.end());
            // 20 literals, the match and 3 literals fill three flag bytes exactly. Without this
            // byte the decode would end in streamPastEnd, like the eight literals in
            // HandMadeBlocks.
            stream.push_back(0xFF);  // the item-flag byte due after the 24th item

            const Decoded d = decodeWithCanary(block(uint32_t(expected.size()), stream), expected.size());
            const std::string what = "distance " + std::to_string(distance) + " length " + std::to_string(length);
            ASSERT_EQ(d.result.status, DecodeStatus::ok) << what;
            EXPECT_EQ(d.result.produced, expected.size()) << what;
            EXPECT_TRUE(d.output == expected) << what;
        }
}

TEST(JdlzDecompress, WrongMagicOrVersion) {
    const Bytes good = compressed(bytesOf("abcabcabcabc"));
    Bytes out(12);
    const struct {
        size_t offset;
        uint8_t value;
    } damage[] = {{0, 'j'}, {1, 'd'}, {2, 'Z'}, {3, 'L'}, {4, 1}, {4, 3}, {4, 0x12}};
    for (const auto& d : damage) {
        Bytes bad = good;
        // One byte changes per round, so each magic byte and the version must be checked by
        // itself. Version 0x12 shows that the whole byte counts, not just its low nibble.
        bad[d.offset] = d.value;
        EXPECT_EQ(JdlzCodec::decompress(bad.data(), bad.size(), out.data(), out.size()), 0u) << d.offset;
        EXPECT_EQ(JdlzCodec::decode(bad.data(), bad.size(), out.data(), out.size()).status, DecodeStatus::notJdlz);
        EXPECT_EQ(JdlzCodec::declaredSize(bad.data(), bad.size()), 0u);
    }
    // The fixed byte and the zero field are not examined.
    Bytes relaxed = good;
    relaxed[5] = relaxed[6] = relaxed[7] = 0x77;
    EXPECT_EQ(JdlzCodec::decompress(relaxed.data(), relaxed.size(), out.data(), out.size()), 12u);
    EXPECT_EQ(JdlzCodec::decompress(nullptr, 100, out.data(), out.size()), 0u);
}

TEST(JdlzDecompress, EveryPrefixOfAValidBlock) {
    const Bytes input = mosaic(3000, 42);
    const Bytes full = compressed(input);
    for (size_t length = 0; length < full.size(); ++length) {
        // Cut the bytes given: the header's compressed size no longer fits.
        const Bytes cut(full.begin(), full.begin() + long(length));
        // With fewer than 16 bytes there is no complete header to recognise. From 16 on the header
        // is readable, but its compressed size still names the full block and exceeds what was
        // given.
        const Decoded d = decodeWithCanary(cut, input.size());
        EXPECT_EQ(d.result.status, length < 16 ? DecodeStatus::notJdlz : DecodeStatus::badCompressedSize) << length;

        // Cut the stream and say so in the header: either a stream that
        // stops early or one that runs past its end, never anything else.
        if (length < 18) continue;
        Bytes shortened = cut;
        // The compressed size is stored at offset 12, lowest byte first. Now it matches the cut,
        // so the decoder gets past the header checks and into the shortened stream.
        for (int k = 0; k < 4; ++k) shortened[12 + k] = uint8_t(length >> (8 * k));
        const Decoded s = decodeWithCanary(shortened, input.size());
        ASSERT_TRUE(s.result.status == DecodeStatus::ok || s.result.status == DecodeStatus::streamPastEnd) << length;
        EXPECT_LE(s.result.produced, input.size()) << length;
        if (s.result.status == DecodeStatus::ok) {
            // A cut stream that still decodes must have lost output, because a valid block has no
            // spare bytes at its end: dropping a last flag byte alone gives streamPastEnd instead.
            EXPECT_LT(s.result.produced, input.size()) << length;
        }
        // Whatever was written before the stop has to be the true beginning of the input, also
        // when the status is an error.
        EXPECT_TRUE(std::equal(s.output.begin(), s.output.begin() + s.result.produced, input.begin())) << length;
    }
}

TEST(JdlzDecompress, DeclaredSizesThatLie) {
    // Ends in a run, so the last item is a match reaching the last byte.
    Bytes input = mosaic(5000, 7);
    input.insert(input.end(), 100, 0);
    const Bytes good = compressed(input);
    const struct {
        uint32_t declared;
        DecodeStatus status;
        // Where the exact count depends on the generated data, 0 stands for "not compared"; the
        // upper limit and the prefix comparison below still apply.
        uint32_t produced;
    } cases[] = {
        // Too small: literals beyond the declared size are skipped, so the
        // first match either reaches before the bytes kept or past the end.
        {0, DecodeStatus::matchBeforeStart, 0},
        {1, DecodeStatus::matchBeforeStart, 1},
        {100, DecodeStatus::matchPastDeclaredSize, 0},
        {5099, DecodeStatus::matchPastDeclaredSize, 0},
        // Too large: the stream stops early, which is accepted.
        {5101, DecodeStatus::ok, 5100},
        {100000, DecodeStatus::ok, 5100},
    };
    for (const auto& c : cases) {
        Bytes lying = good;
        // Offset 8 holds the declared size, lowest byte first. The compressed size at offset 12
        // stays true, so the declared size is the one lie in the block.
        for (int k = 0; k < 4; ++k) lying[8 + k] = uint8_t(c.declared >> (8 * k));
        const Decoded d = decodeWithCanary(lying, c.declared);
        EXPECT_EQ(d.result.status, c.status) << c.declared;
        if (c.produced) {
            EXPECT_EQ(d.result.produced, c.produced) << c.declared;
        }
        EXPECT_LE(d.result.produced, c.declared) << c.declared;
        EXPECT_TRUE(std::equal(d.output.begin(), d.output.begin() + d.result.produced, input.begin())) << c.declared;
    }
}

// The whole-block decode the readers of outside blocks share: the output is
// sized only after the declared size passed the stream's bound and the
// caller's limit, and a stream that stops early is refused.
TEST(JdlzDecodeWhole, SizesTheOutputOnlyAfterItsBounds) {
    Bytes input = mosaic(5000, 3);
    const Bytes good = compressed(input);
    // Returns a copy of the good block with another declared size, leaving the stream and its
    // compressed size as they were.
    auto declaring = [&](uint32_t declared) {
        Bytes lying = good;
        for (int k = 0; k < 4; ++k) lying[8 + k] = uint8_t(declared >> (8 * k));
        return lying;
    };
    // The most output a stream of this length could describe: the bytes beyond the smallest block
    // times the largest expansion of one byte. A header declaring more can be refused before
    // memory is reserved for it.
    const uint64_t bound = (good.size() - JdlzCodec::kMinBlockSize) * JdlzCodec::kMaxExpansionPerStreamByte;
    EXPECT_EQ(JdlzCodec::mostDecodedBytes(static_cast<uint32_t>(good.size())), bound);
    Bytes notJdlz = good;
    notJdlz[0] = 'X';
    const struct {
        const char* what;
        Bytes block;
        uint64_t limit;
        JdlzCodec::WholeStatus status;
        std::string text;
    } cases[] = {
        {"whole", good, 5000, JdlzCodec::WholeStatus::ok, ""},
        {"over the caller's limit", good, 4999, JdlzCodec::WholeStatus::overLimit,
         "JDLZ block declares 5000 bytes, more than the 4999 bytes allowed"},
        {"more than the stream holds", declaring(0xFFFFFFF0u), UINT32_MAX, JdlzCodec::WholeStatus::moreThanStreamHolds,
         "broken JDLZ block: declares 4294967280 bytes, more than its stream can hold"},
        {"stream ends early", declaring(5001), UINT32_MAX, JdlzCodec::WholeStatus::endsEarly,
         "truncated JDLZ block: stream ends after 5000 of 5001 bytes"},
        {"not JDLZ", notJdlz, UINT32_MAX, JdlzCodec::WholeStatus::broken, "broken JDLZ block: not a JDLZ block"},
    };
    for (const auto& c : cases) {
        // Starts with old content so that the last check can see it go: on failure the output must
        // come back empty, not with these three bytes or a partial decode.
        Bytes output{1, 2, 3};
        const JdlzCodec::WholeDecode d = JdlzCodec::decodeWhole(c.block.data(), c.block.size(), c.limit, output);
        EXPECT_EQ(d.status, c.status) << c.what;
        // 5001 passes both size bounds and is refused only after decoding, when 5000 bytes came
        // out; decompress would accept such a block. 0xFFFFFFF0 is under its limit of UINT32_MAX,
        // so there the stream's bound has to catch it.
        EXPECT_EQ(JdlzCodec::wholeDecodeText(d, c.limit), c.text) << c.what;
        EXPECT_EQ(output, c.status == JdlzCodec::WholeStatus::ok ? input : Bytes()) << c.what;
    }
}

TEST(JdlzDecompress, RandomGarbageAfterAValidHeader) {
    // The fixed seed gives the same 3000 blocks on each run, so a failure can be repeated.
    std::mt19937 rng(2024);
    int decodedOk = 0;
    for (int round = 0; round < 3000; ++round) {
        // At least 2 bytes leave room for both leading flag bytes. With fewer, the compressed size
        // would drop below 18 and the header check would refuse the block before its stream was
        // read.
        const size_t streamLength = 2 + rng() % 300;
        const uint32_t declared = rng() % 4 == 0 ? rng() % 50000 : rng() % 600;
        Bytes stream(streamLength);
        for (uint8_t& b : stream) b = uint8_t(rng());
        // Random flag bytes mostly describe matches; bias some towards literals.
        if (round % 3 == 0) stream[0] &= 0x10;
        // The capacity equals the declared size and the compressed size is truthful, so the header
        // passes and the outcome rests on the random stream. The mask 0x10 leaves at most bit 4
        // set in the first flag byte, which makes at least the first four items literals in every
        // third round.
        const Decoded d = decodeWithCanary(block(declared, stream), declared);
        EXPECT_LE(d.result.produced, declared);
        if (d.result.status == DecodeStatus::ok) ++decodedOk;
    }
    // Guards the test itself: if each round failed early, the bound on produced would hold without
    // the copying code having been tried much.
    EXPECT_GT(decodedOk, 0) << "garbage never got past the first items";
}

}  // namespace
