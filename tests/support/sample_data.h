// Deterministic sample inputs for the codec's tests and benchmarks: random
// bytes, text and DXT-like texture data, each the same for the same seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace sample_data {

using Bytes = std::vector<uint8_t>;

inline Bytes randomBytes(size_t n, uint32_t seed, int alphabet = 256) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (uint8_t& x : b) x = uint8_t(rng() % unsigned(alphabet));
    return b;
}

inline Bytes textLike(size_t n, uint32_t seed) {
    static const char* const words[] = {"the ",   "car ", "texture ", "pack ", "wheel ", "of ", "and ",
                                        "block ", "\r\n", "engine ",  "a ",    "mod ",   "=1",  "[info]\r\n"};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) s += words[rng() % (sizeof words / sizeof words[0])];
    s.resize(n);
    return Bytes(s.begin(), s.end());
}

// DXT-like: 8-byte colour blocks of two RGB565 end points drifting like a
// gradient and index bits that are often uniform, sometimes noisy; with
// alpha, each is preceded by a DXT5 alpha block, mostly opaque.
inline Bytes dxtLike(size_t n, uint32_t seed, bool withAlpha = false) {
    std::mt19937 rng(seed);
    Bytes b;
    uint16_t c0 = 0x1234;
    while (b.size() < n) {
        if (withAlpha) {
            const bool opaque = rng() % 5 != 0;
            b.push_back(0xFF);
            b.push_back(uint8_t(opaque ? 0xFF : 0x40));
            for (int k = 0; k < 6; ++k) b.push_back(opaque ? 0 : uint8_t(rng()));
        }
        if (rng() % 4) c0 = uint16_t(c0 + 1 + rng() % 3);
        const uint16_t c1 = uint16_t(c0 - 0x21);
        const uint32_t indices = rng() % 3 ? 0xAAAAAAAAu : rng();
        const uint8_t block[8] = {
            uint8_t(c0),           uint8_t(c0 >> 8),       uint8_t(c1),           uint8_t(c1 >> 8), uint8_t(indices),
            uint8_t(indices >> 8), uint8_t(indices >> 16), uint8_t(indices >> 24)};
        b.insert(b.end(), block, block + 8);
    }
    b.resize(n);
    return b;
}

}  // namespace sample_data
