// The fast quality's steps along a line: the pixels' positions along the
// principal axis rounded to the palette's steps, the least-squares 5:6:5
// levels for those, and the final positions along the end points' line.
// Private to the encoder's files; inline, with each SSE2 kernel's plain
// twin after it, as told in bc_fast_block.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "bc_colour_block.h"
#include "bc_fast_block.h"
#include "bc_simd.h"

namespace bc_encoder {

// The refit's least-squares system, in steps (FastSums): aa = sum q^2,
// ab = sum q (steps - q), bb = sum (steps - q)^2, the channels' a-weighted
// sums ax and b-weighted sums bx = steps sum - ax, and f = steps / (aa bb -
// ab^2). Its solution, computed alike in both kernels (chooseLevels), is the
// pair of end points:
//   a = (ax bb - bx ab) f,  b = (bx aa - ax ab) f.

// The least-squares sums of the fit: each pixel on a step q from b (0) to a
// (steps); weights of a in steps (as in refitQuantised).
#if VKR_BC_SSE2
struct FastSums {
    __m128 weights = _mm_setzero_ps();  // sums of q and q^2 (lanes 0 and 1)
    __m128 ax = _mm_setzero_ps();       // sums of q times each channel (lanes r, g, b)
    bool spread = false;                // the pixels do not all lie at one point of the axis
};

// The end points' 5:6:5 levels and their 8-bit channels (lanes r, g, b).
struct FastEnds {
    __m128 a, b, expandedA, expandedB;
};
#else
struct FastSums {
    int wa = 0, waSquared = 0, ax[3] = {};
    bool spread = false;
};

struct FastEnds {
    int level[2][3];  // a, then b
};
#endif

#if VKR_BC_SSE2
// Each pixel's position along a direction (the axis, or the end points'
// line): exact integers, as floats.
inline void positionsAlong(const FastBlock& block, const FastAxis& axis, __m128 position[4]) {
    for (int n = 0; n < 4; ++n)
        position[n] = _mm_cvtepi32_ps(_mm_add_epi32(_mm_madd_epi16(block.redGreen[n], axis.redGreen),
                                                    _mm_madd_epi16(block.blueZero[n], axis.blue)));
}

// Positions, from base, in steps of 1 / by, rounded and kept within 0 and
// top: as in the plain twins, (position - base) * by + 0.5, then truncated.
inline __m128i roundedSteps(__m128 position, __m128 base, __m128 by, __m128 top) {
    const __m128 u = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(position, base), by), _mm_set1_ps(0.5f));
    return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(u, _mm_setzero_ps()), top));
}
#else
// A pixel's position along a direction: an exact integer, as a float.
inline float positionAlong(const FastBlock& block, const int direction[3], int i) {
    return static_cast<float>(block.value[0][i] * direction[0] + block.value[1][i] * direction[1] +
                              block.value[2][i] * direction[2]);
}

// As roundedSteps in the SSE2 kernels.
inline int roundedStep(float position, float base, float by, float top) {
    return static_cast<int>(std::min(std::max((position - base) * by + 0.5f, 0.0f), top));
}
#endif

// Each counted pixel's step q along the axis, from its lowest position (0)
// to its highest (steps), and the least-squares sums of those steps; not
// spread when every pixel lies at one position.
#if VKR_BC_SSE2
inline FastSums stepSums(const FastBlock& block, const FastAxis& axis, int steps) {
    __m128 position[4];
    positionsAlong(block, axis, position);
    __m128 low, high;
    if (block.opaque) {
        low = _mm_min_ps(_mm_min_ps(position[0], position[1]), _mm_min_ps(position[2], position[3]));
        high = _mm_max_ps(_mm_max_ps(position[0], position[1]), _mm_max_ps(position[2], position[3]));
    } else {
        low = _mm_set1_ps(3.0e38f), high = _mm_set1_ps(-3.0e38f);
        for (int n = 0; n < 4; ++n) {
            const __m128 mask = _mm_castsi128_ps(block.mask[n]);
            low = _mm_min_ps(low, _mm_or_ps(_mm_and_ps(mask, position[n]), _mm_andnot_ps(mask, _mm_set1_ps(3.0e38f))));
            high =
                _mm_max_ps(high, _mm_or_ps(_mm_and_ps(mask, position[n]), _mm_andnot_ps(mask, _mm_set1_ps(-3.0e38f))));
        }
    }
    low = _mm_min_ps(low, _mm_shuffle_ps(low, low, _MM_SHUFFLE(1, 0, 3, 2)));
    low = _mm_min_ps(low, _mm_shuffle_ps(low, low, _MM_SHUFFLE(2, 3, 0, 1)));
    high = _mm_max_ps(high, _mm_shuffle_ps(high, high, _MM_SHUFFLE(1, 0, 3, 2)));
    high = _mm_max_ps(high, _mm_shuffle_ps(high, high, _MM_SHUFFLE(2, 3, 0, 1)));
    FastSums sums;
    if (!_mm_comigt_ss(high, low)) return sums;
    sums.spread = true;
    const __m128 top = _mm_set1_ps(static_cast<float>(steps));
    const __m128 by = _mm_div_ps(top, _mm_sub_ps(high, low));
    // Every pixel that counts lies between low and high, so its step needs
    // no clamping (the others' are masked out below).
    __m128i q[4];
    for (int n = 0; n < 4; ++n)
        q[n] = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(position[n], low), by), _mm_set1_ps(0.5f)));
    const __m128i ones = _mm_set1_epi16(1);
    __m128i wa = _mm_setzero_si128(), waSquared = wa, ax[3] = {wa, wa, wa};
    for (int half16 = 0; half16 < 2; ++half16) {
        __m128i w = _mm_packs_epi32(q[2 * half16], q[2 * half16 + 1]);
        if (!block.opaque) w = _mm_and_si128(w, block.mask16[half16]);
        wa = _mm_add_epi32(wa, _mm_madd_epi16(w, ones));
        waSquared = _mm_add_epi32(waSquared, _mm_madd_epi16(w, w));
        for (int ch = 0; ch < 3; ++ch) ax[ch] = _mm_add_epi32(ax[ch], _mm_madd_epi16(w, block.channel[ch][half16]));
    }
    sums.ax = _mm_cvtepi32_ps(laneSums(ax[0], ax[1], ax[2], _mm_setzero_si128()));
    sums.weights = _mm_cvtepi32_ps(laneSums(wa, waSquared, _mm_setzero_si128(), _mm_setzero_si128()));
    return sums;
}
#else
inline FastSums stepSums(const FastBlock& block, const FastAxis& axis, int steps) {
    float position[16];
    float lo = 3.0e38f, hi = -3.0e38f;
    for (int i = 0; i < 16; ++i) {
        position[i] = positionAlong(block, axis.direction, i);
        if (!block.counts[i]) continue;
        lo = std::min(lo, position[i]);
        hi = std::max(hi, position[i]);
    }
    FastSums sums;
    if (!(hi > lo)) return sums;
    sums.spread = true;
    const float by = static_cast<float>(steps) / (hi - lo), top = static_cast<float>(steps);
    for (int i = 0; i < 16; ++i) {
        const int q = block.counts[i] ? roundedStep(position[i], lo, by, top) : 0;
        sums.wa += q;
        sums.waSquared += q * q;
        for (int ch = 0; ch < 3; ++ch) sums.ax[ch] += q * block.value[ch][i];
    }
    return sums;
}
#endif

#if VKR_BC_SSE2
// 5:6:5 levels (lanes r, g, b) to 8-bit channels, as the decoder expands
// them: level * 8 + level / 4 (green: * 4 + / 16), exact in floats.
inline __m128 expandLevels(__m128 levels) {
    return _mm_add_ps(_mm_mul_ps(levels, _mm_setr_ps(8.0f, 4.0f, 8.0f, 0.0f)),
                      _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_mul_ps(levels, _mm_setr_ps(0.25f, 0.0625f, 0.25f, 0.0f)))));
}

// A vector's lanes summed, in every lane.
inline __m128 sumInEveryLane(__m128 v) {
    v = _mm_add_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm_add_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
}
#endif

// Each pixel's position along the line from end point b to end point a
// (5:6:5 levels), rounded to the palette's steps (0 at b), as 2-bit fields,
// pixel 0 lowest. See indicesAlong. The end points stay in vectors: the
// line's direction, length and base are exact integers in floats.
#if VKR_BC_SSE2
inline uint32_t stepsAlong(const FastBlock& block, const FastEnds& ends, bool threeColour) {
    const __m128 ea = ends.expandedA, eb = ends.expandedB;
    const __m128 d = _mm_sub_ps(ea, eb);
    const __m128 base = sumInEveryLane(_mm_mul_ps(eb, d));
    const __m128 top = _mm_set1_ps(threeColour ? 2.0f : 3.0f);
    const __m128 by = _mm_div_ps(top, sumInEveryLane(_mm_mul_ps(d, d)));
    const __m128i place = _mm_set_epi32(64, 16, 4, 1);
    __m128 position[4];
    positionsAlong(block, pairsOf(_mm_cvttps_epi32(d)), position);
    __m128i group[4];
    for (int n = 0; n < 4; ++n) {
        const __m128i q = roundedSteps(position[n], base, by, top);
        // Each step times its place (1, 4, 16, 64): the group's byte once
        // its four lanes are added.
        group[n] = _mm_madd_epi16(q, place);
    }
    const __m128i bytes = laneSums(group[0], group[1], group[2], group[3]);
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(bytes, bytes), _mm_setzero_si128());
    return static_cast<uint32_t>(_mm_cvtsi128_si32(packed));
}
#else
inline uint32_t stepsAlong(const FastBlock& block, const FastEnds& ends, bool threeColour) {
    const auto& level = ends.level;
    const int ea[3] = {expand5(level[0][0]), expand6(level[0][1]), expand5(level[0][2])};
    const int eb[3] = {expand5(level[1][0]), expand6(level[1][1]), expand5(level[1][2])};
    const int d[3] = {ea[0] - eb[0], ea[1] - eb[1], ea[2] - eb[2]};
    const int length = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const int steps = threeColour ? 2 : 3;
    const float base = static_cast<float>(eb[0] * d[0] + eb[1] * d[1] + eb[2] * d[2]);
    const float by = static_cast<float>(steps) / static_cast<float>(length), top = static_cast<float>(steps);
    uint32_t stepWord = 0;
    for (int i = 0; i < 16; ++i)
        stepWord |= static_cast<uint32_t>(roundedStep(positionAlong(block, d, i), base, by, top)) << (2 * i);
    return stepWord;
}
#endif

// The 5:6:5 levels of both end points: of the levels just below and above
// each end point's least-squares solution, per channel the pair whose error
// is least for these steps (see fitColoursFast); the SSE2 twin does all
// three channels at once (lanes r, g, b). False when the system has no
// solution.
#if VKR_BC_SSE2
inline bool chooseLevels(const FastBlock& block, const FastStats& stats, const FastSums& sums, int steps,
                         FastEnds& ends) {
    // The system's terms are integers below 2^15: exact in floats.
    const __m128 stepsF = _mm_set1_ps(static_cast<float>(steps));
    const __m128 wa = _mm_shuffle_ps(sums.weights, sums.weights, 0x00);
    const __m128 aa = _mm_shuffle_ps(sums.weights, sums.weights, 0x55);
    const __m128 ab = _mm_sub_ps(_mm_mul_ps(stepsF, wa), aa);
    const __m128 bb = _mm_add_ps(_mm_sub_ps(_mm_set1_ps(static_cast<float>(steps * steps * stats.count)),
                                            _mm_mul_ps(_mm_add_ps(stepsF, stepsF), wa)),
                                 aa);
    const __m128 det = _mm_sub_ps(_mm_mul_ps(aa, bb), _mm_mul_ps(ab, ab));
    if (_mm_comieq_ss(det, _mm_setzero_ps())) return false;
    const __m128 f = _mm_div_ps(stepsF, det);
    const __m128 ax = sums.ax;
    const __m128 bx = _mm_sub_ps(_mm_mul_ps(stepsF, block.sum), ax);
    const __m128 exactA = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(ax, bb), _mm_mul_ps(bx, ab)), f);
    const __m128 exactB = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(bx, aa), _mm_mul_ps(ax, ab)), f);
    const __m128 toLevel = _mm_setr_ps(31.0f / 255.0f, 63.0f / 255.0f, 31.0f / 255.0f, 0.0f);
    const __m128 top = _mm_setr_ps(31.0f, 63.0f, 31.0f, 0.0f), one = _mm_set1_ps(1.0f);
    const __m128 full = _mm_set1_ps(255.0f), zero = _mm_setzero_ps();
    const auto lowLevel = [&](__m128 solution) {
        return _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_mul_ps(_mm_min_ps(_mm_max_ps(solution, zero), full), toLevel)));
    };
    const __m128 lowA = lowLevel(exactA), lowB = lowLevel(exactB);
    const __m128 highA = _mm_min_ps(_mm_add_ps(lowA, one), top), highB = _mm_min_ps(_mm_add_ps(lowB, one), top);
    const __m128 lowAx = expandLevels(lowA), highAx = expandLevels(highA);
    const __m128 lowBx = expandLevels(lowB), highBx = expandLevels(highB);
    const __m128 a0 = _mm_sub_ps(lowAx, exactA), a1 = _mm_sub_ps(highAx, exactA);
    const __m128 b0 = _mm_sub_ps(lowBx, exactB), b1 = _mm_sub_ps(highBx, exactB);
    const __m128 ab2 = _mm_add_ps(ab, ab);
    const auto distance = [&](__m128 da, __m128 db) {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(aa, da), da), _mm_mul_ps(_mm_mul_ps(ab2, da), db)),
                          _mm_mul_ps(_mm_mul_ps(bb, db), db));
    };
    const __m128 e00 = distance(a0, b0), e01 = distance(a0, b1), e10 = distance(a1, b0), e11 = distance(a1, b1);
    const __m128 upA = _mm_cmplt_ps(_mm_min_ps(e11, e10), _mm_min_ps(e01, e00));
    const __m128 upB = _mm_or_ps(_mm_and_ps(upA, _mm_cmplt_ps(e11, e10)), _mm_andnot_ps(upA, _mm_cmplt_ps(e01, e00)));
    const auto choose = [](__m128 up, __m128 high, __m128 low) {
        return _mm_or_ps(_mm_and_ps(up, high), _mm_andnot_ps(up, low));
    };
    ends.a = choose(upA, highA, lowA), ends.expandedA = choose(upA, highAx, lowAx);
    ends.b = choose(upB, highB, lowB), ends.expandedB = choose(upB, highBx, lowBx);
    return true;
}
#else
inline bool chooseLevels(const FastBlock&, const FastStats& stats, const FastSums& sums, int steps, FastEnds& ends) {
    const int aaI = sums.waSquared, abI = steps * sums.wa - sums.waSquared;
    const int bbI = steps * steps * stats.count - 2 * steps * sums.wa + sums.waSquared;
    const int det = aaI * bbI - abI * abI;
    if (det == 0) return false;
    const float f = static_cast<float>(steps) / static_cast<float>(det);
    auto& level = ends.level;
    const float aa = static_cast<float>(aaI), ab = static_cast<float>(abI), bb = static_cast<float>(bbI);
    float exact[2][3];
    for (int ch = 0; ch < 3; ++ch) {
        const float ax = static_cast<float>(sums.ax[ch]);
        const float bx = static_cast<float>(steps * stats.sum[ch] - sums.ax[ch]);
        exact[0][ch] = (ax * bb - bx * ab) * f;
        exact[1][ch] = (bx * aa - ax * ab) * f;
    }
    const float form[3] = {aa, static_cast<float>(2 * abI), bb};
    static constexpr float kTop[3] = {31.0f, 63.0f, 31.0f};
    const float toLevel[3] = {31.0f / 255.0f, 63.0f / 255.0f, 31.0f / 255.0f};
    for (int ch = 0; ch < 3; ++ch) {
        float low[2], high[2], d0[2], d1[2];
        for (int e = 0; e < 2; ++e) {
            const float clamped = std::min(std::max(exact[e][ch], 0.0f), 255.0f);
            low[e] = static_cast<float>(static_cast<int>(clamped * toLevel[ch]));
            high[e] = std::min(low[e] + 1.0f, kTop[ch]);
            d0[e] = static_cast<float>(expandChannel(ch, static_cast<int>(low[e]))) - exact[e][ch];
            d1[e] = static_cast<float>(expandChannel(ch, static_cast<int>(high[e]))) - exact[e][ch];
        }
        const auto distance = [form](float da, float db) {
            return form[0] * da * da + form[1] * da * db + form[2] * db * db;
        };
        const float e00 = distance(d0[0], d0[1]), e01 = distance(d0[0], d1[1]), e10 = distance(d1[0], d0[1]);
        const float e11 = distance(d1[0], d1[1]);
        const bool upA = std::min(e11, e10) < std::min(e01, e00);
        const bool upB = upA ? e11 < e10 : e01 < e00;
        level[0][ch] = static_cast<int>(upA ? high[0] : low[0]);
        level[1][ch] = static_cast<int>(upB ? high[1] : low[1]);
    }
    return true;
}
#endif

// The end points' levels as integers: a, then b.
#if VKR_BC_SSE2
inline void levelsOf(const FastEnds& ends, int level[2][3]) {
    int out[2][4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[0]), _mm_cvttps_epi32(ends.a));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[1]), _mm_cvttps_epi32(ends.b));
    for (int ch = 0; ch < 3; ++ch) level[0][ch] = out[0][ch], level[1][ch] = out[1][ch];
}
#else
inline void levelsOf(const FastEnds& ends, int level[2][3]) { std::memcpy(level, ends.level, sizeof ends.level); }
#endif

}  // namespace bc_encoder
