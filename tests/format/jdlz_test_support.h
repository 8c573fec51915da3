// What the JDLZ codec's tests share: blocks made and decoded with a canary
// byte after the output, and inputs that reach every boundary of the format.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "jdlz.h"
#include "sample_data.h"

namespace jdlz_test {

using Bytes = std::vector<uint8_t>;
using JdlzCodec::DecodeStatus;
using sample_data::dxtLike;
using sample_data::randomBytes;
using sample_data::textLike;

inline Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes compressed(const Bytes& input) {
    Bytes block(JdlzCodec::maxCompressedSize(input.size()));
    const size_t length = JdlzCodec::compress(input.data(), static_cast<int32_t>(input.size()), block.data());
    EXPECT_GE(length, JdlzCodec::kMinBlockSize);
    EXPECT_LE(length, block.size());
    block.resize(length);
    return block;
}

// The 16-byte header the compressor writes for n input bytes in a block of c bytes.
inline Bytes headerFor(uint32_t n, uint32_t c) {
    return {'J',
            'D',
            'L',
            'Z',
            2,
            0x10,
            0,
            0,
            uint8_t(n),
            uint8_t(n >> 8),
            uint8_t(n >> 16),
            uint8_t(n >> 24),
            uint8_t(c),
            uint8_t(c >> 8),
            uint8_t(c >> 16),
            uint8_t(c >> 24)};
}

inline Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Decodes into a buffer of exactly capacity bytes followed by a canary byte
// that must survive, so ASan and the canary both see any stray write.
struct Decoded {
    JdlzCodec::DecodeResult result;
    Bytes output;
};
inline Decoded decodeWithCanary(const Bytes& block, size_t capacity) {
    constexpr uint8_t kCanary = 0xA5;
    Bytes output(capacity + 1, 0);
    output[capacity] = kCanary;
    // An exact-size copy, so a read past the block is caught too.
    const Bytes exact(block);
    Decoded d;
    d.result = JdlzCodec::decode(exact.data(), exact.size(), output.data(), capacity);
    EXPECT_EQ(output[capacity], kCanary) << "write past the output capacity";
    output.resize(capacity);
    d.output = output;
    return d;
}

inline void expectRoundTrip(const Bytes& input, const std::string& what) {
    const Bytes block = compressed(input);
    EXPECT_LE(block.size(), JdlzCodec::maxCompressedSize(input.size())) << what;
    EXPECT_EQ(JdlzCodec::declaredSize(block.data(), block.size()), input.size()) << what;
    const Decoded d = decodeWithCanary(block, input.size());
    ASSERT_EQ(d.result.status, DecodeStatus::ok) << what;
    EXPECT_EQ(d.result.produced, input.size()) << what;
    EXPECT_TRUE(d.output == input) << what;
}

// Data made like an LZ decoder would: random literals and copies from random
// distances and lengths, reaching across every near/far and length boundary.
inline Bytes mosaic(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n) {
        const unsigned kind = rng() % 4;
        if (b.size() < 3 || kind == 0) {
            const size_t run = 1 + rng() % 12;
            const unsigned alphabet = rng() % 2 ? 256 : 3;
            for (size_t k = 0; k < run; ++k) b.push_back(uint8_t(rng() % alphabet));
        } else {
            const size_t reach = std::min<size_t>(b.size(), kind == 1 ? 18 : 2100);
            const size_t distance = 1 + rng() % reach;
            const size_t length = kind == 3 ? 30 + rng() % 5000 : 3 + rng() % 40;
            const size_t from = b.size() - distance;
            for (size_t k = 0; k < length; ++k) b.push_back(b[from + k]);
        }
    }
    b.resize(n);
    return b;
}

inline Bytes periodic(size_t n, size_t period, uint32_t seed) {
    const Bytes unit = randomBytes(period, seed);
    Bytes b(n);
    for (size_t k = 0; k < n; ++k) b[k] = unit[k % period];
    return b;
}

}  // namespace jdlz_test
