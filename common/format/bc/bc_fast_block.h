// The fast quality's block as its kernels hold it: the pixels that count,
// their sums and covariance, and the principal axis (bc_fast_steps.h has
// the kernels that follow). Private to the encoder's files.
//
// The fast quality keeps the block's 16 pixels in their places (a
// transparent one weighs nothing and is written as index 3) and works on
// integers: channel values in 16-bit lanes, whose products and dot products
// the processor sums in pairs (SSE2's multiply-add), eight pixels at a time.
// Its kernels are written twice: with SSE2 on every x86 build, and in plain
// C++ for any other machine (and for the test that holds the two to the
// same bytes); each plain twin follows its SSE2 kernel. Both compute exactly
// the same integers, and their few float steps (the axis, positions between
// the extremes, the least-squares end points and the levels' scores) are
// the same operations on the same values in both.
//
// The kernels are defined inline in these headers for the fast fit's one
// file (bc_fast_fit.cpp): a busy block is one chain of dependent steps, and
// called across files the kernels would hand their vectors on through
// memory.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "bc_colour_block.h"
#include "bc_encoder.h"
#include "bc_simd.h"

namespace bc_encoder {

// Sums and count of the block's pixels that count.
struct FastStats {
    int count = 0, sum[3] = {};
    uint32_t transparent = 0;  // 2-bit fields, 3 for each transparent pixel
};

// From one bit per counted pixel (pixel 0 lowest): how many count, and the
// index word's fields of the others set to 3 (transparent).
inline void countedPixels(unsigned counted, FastStats& stats) {
    unsigned bits = counted - ((counted >> 1) & 0x5555u);
    bits = (bits & 0x3333u) + ((bits >> 2) & 0x3333u);
    bits = (bits + (bits >> 4)) & 0x0F0Fu;
    stats.count = static_cast<int>((bits + (bits >> 8)) & 0x1Fu);
    // Each bit spread to the low bit of its pixel's 2-bit field.
    uint32_t spread = ~counted & 0xFFFFu;
    spread = (spread | (spread << 8)) & 0x00FF00FFu;
    spread = (spread | (spread << 4)) & 0x0F0F0F0Fu;
    spread = (spread | (spread << 2)) & 0x33333333u;
    spread = (spread | (spread << 1)) & 0x55555555u;
    stats.transparent = spread * 3u;
}

// The block's pixels as the kernels take them.
#if VKR_BC_SSE2
struct FastBlock {
    __m128i channel[3][2];  // r, g, b of pixels 0-7 and 8-15 in 16-bit lanes, 0 where transparent
    __m128i redGreen[4];    // r, g pairs of four pixels each
    __m128i blueZero[4];    // b, 0 pairs of four pixels each
    __m128i mask[4];        // -1 per counted pixel, four to a vector
    __m128i mask16[2];      // the same in 16-bit lanes
    __m128 covariance[3];   // columns (rr rg rb, rg gg gb, rb gb bb) times count^2, exact
    __m128 sum;             // the channels' sums (lanes r, g, b)
    bool opaque;            // every pixel counts: the masks can be left out
};

// The principal axis as the multiply-adds take it: r g pairs, then b 0.
struct FastAxis {
    __m128i redGreen, blue;
};
#else
struct FastBlock {
    int value[3][16];  // 0 where transparent
    bool counts[16];
    float covariance[6];  // rr rg rb gg gb bb, times count^2 (as the SSE2 kernels')
};

struct FastAxis {
    int direction[3];
};
#endif

#if VKR_BC_SSE2
// The sums of the lanes of four vectors, one per lane.
inline __m128i laneSums(__m128i a, __m128i b, __m128i c, __m128i d) {
    const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
    const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
    return _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
}

// An integer direction (lanes r, g, b, 0; each below 2^15 in size) as the
// multiply-adds' pairs.
inline FastAxis pairsOf(__m128i direction) {
    const __m128i d16 = _mm_packs_epi32(direction, _mm_setzero_si128());
    return {_mm_shuffle_epi32(d16, 0x00), _mm_shuffle_epi32(d16, 0x55)};
}
#endif

// The block's pixels (those with alpha of at least kBc1AlphaCutoff when
// cutout, else all), with their count, sums and covariance.
#if VKR_BC_SSE2
inline FastStats loadFastBlock(const uint8_t rgba[64], bool cutout, FastBlock& block) {
    const __m128i low8 = _mm_set1_epi32(0xFF);
    const __m128i cutoff = _mm_set1_epi32(cutout ? kBc1AlphaCutoff - 1 : -1);
    __m128i wide[3][4];
    for (int n = 0; n < 4; ++n) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba + 16 * n));
        const __m128i mask = _mm_cmpgt_epi32(_mm_srli_epi32(pixels, 24), cutoff);
        block.mask[n] = mask;
        wide[0][n] = _mm_and_si128(pixels, mask);
        wide[1][n] = _mm_srli_epi32(wide[0][n], 8);
        wide[2][n] = _mm_srli_epi32(wide[0][n], 16);
        for (int ch = 0; ch < 3; ++ch) wide[ch][n] = _mm_and_si128(wide[ch][n], low8);
    }
    for (int half = 0; half < 2; ++half) {
        for (int ch = 0; ch < 3; ++ch)
            block.channel[ch][half] = _mm_packs_epi32(wide[ch][2 * half], wide[ch][2 * half + 1]);
        block.mask16[half] = _mm_packs_epi32(block.mask[2 * half], block.mask[2 * half + 1]);
        const __m128i zero = _mm_setzero_si128();
        block.redGreen[2 * half] = _mm_unpacklo_epi16(block.channel[0][half], block.channel[1][half]);
        block.redGreen[2 * half + 1] = _mm_unpackhi_epi16(block.channel[0][half], block.channel[1][half]);
        block.blueZero[2 * half] = _mm_unpacklo_epi16(block.channel[2][half], zero);
        block.blueZero[2 * half + 1] = _mm_unpackhi_epi16(block.channel[2][half], zero);
    }
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i* c = block.channel[0];
    const __m128i* d = block.channel[1];
    const __m128i* e = block.channel[2];
    const auto twice = [](__m128i x, __m128i y, __m128i z, __m128i w) {
        return _mm_add_epi32(_mm_madd_epi16(x, y), _mm_madd_epi16(z, w));
    };
    const __m128i zero = _mm_setzero_si128();
    const __m128i rr = twice(c[0], c[0], c[1], c[1]), rg = twice(c[0], d[0], c[1], d[1]);
    const __m128i rb = twice(c[0], e[0], c[1], e[1]), gg = twice(d[0], d[0], d[1], d[1]);
    const __m128i gb = twice(d[0], e[0], d[1], e[1]), bb = twice(e[0], e[0], e[1], e[1]);
    const __m128i sums =
        laneSums(twice(c[0], ones, c[1], ones), twice(d[0], ones, d[1], ones), twice(e[0], ones, e[1], ones), zero);
    const __m128i products[3] = {laneSums(rr, rg, rb, zero), laneSums(rg, gg, gb, zero), laneSums(rb, gb, bb, zero)};
    int totals[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(totals), sums);
    FastStats stats;
    for (int ch = 0; ch < 3; ++ch) stats.sum[ch] = totals[ch];
    // One bit per pixel that counts, pixel 0 lowest.
    const unsigned counted =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(block.mask16[0], block.mask16[1])));
    countedPixels(counted, stats);
    block.opaque = counted == 0xFFFFu;
    // The covariance times count^2, its columns kept in vectors for the
    // axis: count times each product less the sums' product, every term
    // below 2^24, exact in floats.
    const __m128 count = _mm_set1_ps(static_cast<float>(stats.count)), sumF = _mm_cvtepi32_ps(sums);
    block.sum = sumF;
    const __m128 sumOf[3] = {_mm_shuffle_ps(sumF, sumF, 0x00), _mm_shuffle_ps(sumF, sumF, 0x55),
                             _mm_shuffle_ps(sumF, sumF, 0xAA)};
    for (int k = 0; k < 3; ++k)
        block.covariance[k] = _mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(products[k]), count), _mm_mul_ps(sumF, sumOf[k]));
    return stats;
}
#else
inline FastStats loadFastBlock(const uint8_t rgba[64], bool cutout, FastBlock& block) {
    const int cutoff = cutout ? kBc1AlphaCutoff : 0;
    FastStats stats;
    int products[6] = {};
    unsigned counted = 0;
    for (int i = 0; i < 16; ++i) {
        block.counts[i] = rgba[4 * i + 3] >= cutoff;
        counted |= block.counts[i] ? 1u << i : 0u;
        for (int ch = 0; ch < 3; ++ch) block.value[ch][i] = block.counts[i] ? rgba[4 * i + ch] : 0;
        addPixel(block.value[0][i], block.value[1][i], block.value[2][i], stats.sum, products);
    }
    countedPixels(counted, stats);
    scaledCovariance(stats.count, stats.sum, products, block.covariance);
    return stats;
}
#endif

// Whether the block's 16 pixels are one and the same (colour and alpha).
#if VKR_BC_SSE2
inline bool allPixelsEqual(const uint8_t rgba[64]) {
    uint32_t firstPixel;
    std::memcpy(&firstPixel, rgba, 4);
    const __m128i first = _mm_set1_epi32(static_cast<int>(firstPixel));
    __m128i same = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba)), first);
    for (int n = 1; n < 4; ++n)
        same = _mm_and_si128(same,
                             _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba + 16 * n)), first));
    return _mm_movemask_epi8(same) == 0xFFFF;
}
#else
inline bool allPixelsEqual(const uint8_t rgba[64]) {
    for (int i = 4; i < 64; ++i)
        if (rgba[i] != rgba[i % 4]) return false;
    return true;
}
#endif

// The principal axis from the covariance (rr rg rb gg gb bb): two steps of
// power iteration from the row of the largest variance. Each step grows the
// vector by less than 2^26, far inside the float range, so it is only
// scaled at the end: to integers of up to 14 bits, whose products with the
// channels the processor sums exactly. False if it came out as nothing.
#if VKR_BC_SSE2
inline bool axisOf(const FastBlock& block, FastAxis& axis) {
    const __m128* column = block.covariance;
    const float c0 = _mm_cvtss_f32(column[0]), c3 = _mm_cvtss_f32(_mm_shuffle_ps(column[1], column[1], 0x55));
    const float c5 = _mm_cvtss_f32(_mm_movehl_ps(column[2], column[2]));
    if (c0 == 0 && c3 == 0 && c5 == 0) return false;
    __m128 v = c0 >= c3 && c0 >= c5 ? column[0] : c3 >= c5 ? column[1] : column[2];
    for (int n = 0; n < 2; ++n)
        v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(column[0], _mm_shuffle_ps(v, v, 0x00)),
                                  _mm_mul_ps(column[1], _mm_shuffle_ps(v, v, 0x55))),
                       _mm_mul_ps(column[2], _mm_shuffle_ps(v, v, 0xAA)));
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 size = _mm_andnot_ps(sign, v);
    const __m128 largest = _mm_max_ps(_mm_max_ps(_mm_shuffle_ps(size, size, 0x00), _mm_shuffle_ps(size, size, 0x55)),
                                      _mm_shuffle_ps(size, size, 0xAA));
    if (!_mm_comigt_ss(largest, _mm_setzero_ps())) return false;
    const __m128 scaled = _mm_mul_ps(v, _mm_div_ps(_mm_set1_ps(16383.0f), largest));
    const __m128i rounded = _mm_cvttps_epi32(_mm_add_ps(scaled, _mm_or_ps(_mm_and_ps(v, sign), _mm_set1_ps(0.5f))));
    axis = pairsOf(rounded);
    return true;
}
#else
inline bool axisOf(const FastBlock& block, FastAxis& axis) {
    const float* c = block.covariance;
    if (c[0] == 0 && c[3] == 0 && c[5] == 0) return false;
    float v[3];
    largestVarianceRow(c, v);
    for (int n = 0; n < 2; ++n) covarianceTimes(c, v);
    const float largest = std::max(std::fabs(v[0]), std::max(std::fabs(v[1]), std::fabs(v[2])));
    if (!(largest > 0)) return false;
    const float scale = 16383.0f / largest;
    for (int ch = 0; ch < 3; ++ch) axis.direction[ch] = static_cast<int>(v[ch] * scale + (v[ch] < 0 ? -0.5f : 0.5f));
    return true;
}
#endif

}  // namespace bc_encoder
