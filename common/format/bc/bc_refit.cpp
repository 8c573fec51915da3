#include "bc_refit.h"

#include <algorithm>

#include "bc_simd.h"

namespace bc_encoder {
namespace {

// Weight of end point a for each index of the two modes, in units of the
// mode's step (a third with four colours, a half with three): integers, so
// the least-squares sums and the errors below are exact and the same on
// every build.
constexpr int kWeightFour[4] = {3, 0, 2, 1};
constexpr int kWeightThree[4] = {2, 0, 1, 0};

// What the mixed entries (2 and 3) of one channel add to a pair's error:
// their points' counts and twice their sums.
struct MixedEntries {
    int count2, twiceSum2, count3, twiceSum3;
    bool threeColour;
};

// Of the nine pairs of expanded end points ea[n / 3] and eb[n % 3], the one
// whose error is least: partA and partB are the parts of entries 0 and 1,
// the mixed entries' part follows from their rounded values. Each error,
// offset to be positive, carries its pair's number in the low bits, so the
// least is found without a branch and the first pair wins a tie. Written
// twice, like the fast kernels (the refit runs this for every trial).
#if VKR_BC_SSE2
int closestPair(const int ea[3], const int eb[3], const int partA[3], const int partB[3], const MixedEntries& mixed) {
    // Pairs 0 to 7 in 16-bit lanes; pair 8 in all of a second vector.
    const __m128i x[2] = {
        _mm_setr_epi16(static_cast<int16_t>(ea[0]), static_cast<int16_t>(ea[0]), static_cast<int16_t>(ea[0]),
                       static_cast<int16_t>(ea[1]), static_cast<int16_t>(ea[1]), static_cast<int16_t>(ea[1]),
                       static_cast<int16_t>(ea[2]), static_cast<int16_t>(ea[2])),
        _mm_set1_epi16(static_cast<int16_t>(ea[2]))};
    const __m128i y[2] = {
        _mm_setr_epi16(static_cast<int16_t>(eb[0]), static_cast<int16_t>(eb[1]), static_cast<int16_t>(eb[2]),
                       static_cast<int16_t>(eb[0]), static_cast<int16_t>(eb[1]), static_cast<int16_t>(eb[2]),
                       static_cast<int16_t>(eb[0]), static_cast<int16_t>(eb[1])),
        _mm_set1_epi16(static_cast<int16_t>(eb[2]))};
    const __m128i one = _mm_set1_epi16(1), third = _mm_set1_epi16(21846);  // v * 21846 >> 16 = v / 3 below 2^15
    const __m128i count2 = _mm_set1_epi16(static_cast<int16_t>(mixed.count2));
    const __m128i count3 = _mm_set1_epi16(static_cast<int16_t>(mixed.count3));
    const __m128i twiceSum2 = _mm_set1_epi16(static_cast<int16_t>(mixed.twiceSum2));
    const __m128i twiceSum3 = _mm_set1_epi16(static_cast<int16_t>(mixed.twiceSum3));
    const __m128i offset = _mm_set1_epi32(1 << 22);
    const __m128i number[3] = {_mm_setr_epi32(0, 1, 2, 3), _mm_setr_epi32(4, 5, 6, 7), _mm_set1_epi32(8)};
    const __m128i parts[3] = {
        _mm_setr_epi32(partA[0] + partB[0], partA[0] + partB[1], partA[0] + partB[2], partA[1] + partB[0]),
        _mm_setr_epi32(partA[1] + partB[1], partA[1] + partB[2], partA[2] + partB[0], partA[2] + partB[1]),
        _mm_set1_epi32(partA[2] + partB[2])};
    __m128i key[3];
    for (int v = 0; v < 2; ++v) {
        __m128i mixed2, mixed3;
        if (mixed.threeColour) {
            mixed2 = mixed3 = _mm_avg_epu16(x[v], y[v]);
        } else {
            mixed2 = _mm_mulhi_epu16(_mm_add_epi16(_mm_add_epi16(x[v], x[v]), _mm_add_epi16(y[v], one)), third);
            mixed3 = _mm_mulhi_epu16(_mm_add_epi16(_mm_add_epi16(y[v], y[v]), _mm_add_epi16(x[v], one)), third);
        }
        // mixed * (count * mixed - 2 sum) for both entries, summed by the
        // multiply-add (every factor within 16 bits).
        const __m128i term2 = _mm_sub_epi16(_mm_mullo_epi16(mixed2, count2), twiceSum2);
        const __m128i term3 = _mm_sub_epi16(_mm_mullo_epi16(mixed3, count3), twiceSum3);
        for (int half = 0; half < (v == 0 ? 2 : 1); ++half) {
            const __m128i values = half == 0 ? _mm_unpacklo_epi16(mixed2, mixed3) : _mm_unpackhi_epi16(mixed2, mixed3);
            const __m128i terms = half == 0 ? _mm_unpacklo_epi16(term2, term3) : _mm_unpackhi_epi16(term2, term3);
            const int k = v * 2 + half;
            const __m128i error = _mm_add_epi32(_mm_madd_epi16(values, terms), parts[k]);
            key[k] = _mm_or_si128(_mm_slli_epi32(_mm_add_epi32(error, offset), 4), number[k]);
        }
    }
    const auto least = [](__m128i a, __m128i b) {
        const __m128i aLess = _mm_cmplt_epi32(a, b);
        return _mm_or_si128(_mm_and_si128(aLess, a), _mm_andnot_si128(aLess, b));
    };
    __m128i m = least(least(key[0], key[1]), key[2]);
    m = least(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = least(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(m) & 15;
}
#else
int closestPair(const int ea[3], const int eb[3], const int partA[3], const int partB[3], const MixedEntries& mixed) {
    int least = 0x7FFFFFFF;
    for (int n = 0; n < 9; ++n) {
        const int x = ea[n / 3], y = eb[n % 3];
        const int mixed2 = mixed.threeColour ? (x + y + 1) / 2 : (2 * x + y + 1) / 3;
        const int mixed3 = mixed.threeColour ? mixed2 : (x + 2 * y + 1) / 3;
        const int error = partA[n / 3] + partB[n % 3] + mixed2 * (mixed.count2 * mixed2 - mixed.twiceSum2) +
                          mixed3 * (mixed.count3 * mixed3 - mixed.twiceSum3);
        const int key = ((error + (1 << 22)) << 4) | n;
        least = key < least ? key : least;
    }
    return least & 15;
}
#endif

// channelEntries as floats, for the distance sums.
using bc_encoder::channelEntries;
void channelEntries(int ea, int eb, bool threeColour, float entry[4]) {
    int e[4];
    channelEntries(ea, eb, threeColour, e);
    for (int k = 0; k < 4; ++k) entry[k] = static_cast<float>(e[k]);
}

// Squared distance of every point to every palette entry in one channel.
void channelDistances(const Points& points, int ch, const float entry[4], float distance[4][16]) {
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 16; ++i) {
            const float d = points.rgb[ch][i] - entry[k];
            distance[k][i] = d * d;
        }
}

// The error of a palette that differs from the one `rest` was measured on
// in one channel only: per point the nearest entry, from the distances in
// the other two channels (rest) and the new ones in this channel. Exact, as
// in assignIndices: the sums are integers far below 2^24.
int errorWithChannel(const Points& points, int ch, const float entry[4], const float rest[4][16],
                     const float counted[16]) {
    const float* x = points.rgb[ch];
    float nearest[16];
    for (int i = 0; i < 16; ++i) {
        const float d0 = x[i] - entry[0], d1 = x[i] - entry[1], d2 = x[i] - entry[2], d3 = x[i] - entry[3];
        const float e0 = rest[0][i] + d0 * d0, e1 = rest[1][i] + d1 * d1;
        const float e2 = rest[2][i] + d2 * d2, e3 = rest[3][i] + d3 * d3;
        const float m01 = e1 < e0 ? e1 : e0, m23 = e3 < e2 ? e3 : e2;
        nearest[i] = (m23 < m01 ? m23 : m01) * counted[i];
    }
    // Summed as integers, which the compiler may add in any order (floats
    // it must add one after the other).
    int total = 0;
    for (int i = 0; i < 16; ++i) total += static_cast<int>(nearest[i]);
    return total;
}

}  // namespace

bool refitQuantised(const Points& points, const ColourFit& fit, uint16_t& a, uint16_t& b) {
    const int* weight = fit.threeColour ? kWeightThree : kWeightFour;
    const int step = fit.threeColour ? 2 : 3;
    // Points and channel sums per index: the error of any palette for
    // these indices follows from them exactly.
    int count[4] = {}, sum[4][3] = {};
    for (int i = 0; i < points.count; ++i) {
        const int k = fit.index[i];
        ++count[k];
        for (int ch = 0; ch < 3; ++ch) sum[k][ch] += points.value[ch][i];
    }
    // Least-squares sums in step units: aa, bb, ab times step^2, ax and bx
    // times step (at most 16 * 9 and 16 * 3 * 255).
    int aa = 0, bb = 0, ab = 0, ax[3] = {}, bx[3] = {};
    for (int k = 0; k < 4; ++k) {
        const int wa = weight[k], wb = step - wa;
        aa += count[k] * wa * wa;
        bb += count[k] * wb * wb;
        ab += count[k] * wa * wb;
        for (int ch = 0; ch < 3; ++ch) {
            ax[ch] += wa * sum[k][ch];
            bx[ch] += wb * sum[k][ch];
        }
    }
    const int det = aa * bb - ab * ab;
    if (det == 0) return false;
    const float f = static_cast<float>(step) / static_cast<float>(det);
    static constexpr int kLevels[3] = {31, 63, 31};
    int q[2][3];
    for (int ch = 0; ch < 3; ++ch) {
        const int levels = kLevels[ch];
        const float exactA = static_cast<float>(ax[ch] * bb - bx[ch] * ab) * f;
        const float exactB = static_cast<float>(bx[ch] * aa - ax[ch] * ab) * f;
        const int baseA = quantise(exactA, levels) - 1, baseB = quantise(exactB, levels) - 1;
        // The squared error for these indices less the part that does not
        // depend on the end points: integers of magnitude below 2^22, exact.
        // Entries 0 and 1 each depend on one end point alone, so their
        // parts are found once per level; only the mixed entries per pair.
        // The three levels around each solution are clamped: a clamped level
        // repeats one before it, which wins any tie, as if it were skipped.
        int levelA[3], levelB[3], ea[3], eb[3], partA[3], partB[3];
        for (int n = 0; n < 3; ++n) {
            levelA[n] = std::min(levels, std::max(0, baseA + n));
            levelB[n] = std::min(levels, std::max(0, baseB + n));
            ea[n] = expandChannel(ch, levelA[n]);
            eb[n] = expandChannel(ch, levelB[n]);
            partA[n] = ea[n] * (count[0] * ea[n] - 2 * sum[0][ch]);
            partB[n] = eb[n] * (count[1] * eb[n] - 2 * sum[1][ch]);
        }
        const MixedEntries mixed{count[2], 2 * sum[2][ch], count[3], 2 * sum[3][ch], fit.threeColour};
        const int pair = closestPair(ea, eb, partA, partB, mixed);
        q[0][ch] = levelA[pair / 3];
        q[1][ch] = levelB[pair % 3];
    }
    a = pack565(q[0][0], q[0][1], q[0][2]);
    b = pack565(q[1][0], q[1][1], q[1][2]);
    return true;
}

void refitIterations(const Points& points, int iterations, ColourFit& best) {
    for (int n = 0; n < iterations; ++n) {
        uint16_t a, b;
        if (!refitQuantised(points, best, a, b)) return;
        const int before = best.error;
        tryEndPoints(points, a, b, best.threeColour, best);
        if (best.error >= before) return;
    }
}

void nudgeEndPoints(const Points& points, ColourFit& best) {
    static constexpr int kShift[3] = {11, 5, 0};
    static constexpr int kMax[3] = {31, 63, 31};
    float counted[16];
    for (int i = 0; i < 16; ++i) counted[i] = i < points.count ? 1.0f : 0.0f;
    float distance[3][4][16];  // channel, entry, point: of the best pair
    for (int ch = 0; ch < 3; ++ch) {
        float entry[4];
        channelEntries(expandChannel(ch, (best.a >> kShift[ch]) & kMax[ch]),
                       expandChannel(ch, (best.b >> kShift[ch]) & kMax[ch]), best.threeColour, entry);
        channelDistances(points, ch, entry, distance[ch]);
    }
    for (int round = 0; round < 4; ++round) {
        const int before = best.error;
        for (int ch = 0; ch < 3; ++ch) {
            // The other two channels' distances: unchanged while this one moves.
            const int o1 = (ch + 1) % 3, o2 = (ch + 2) % 3;
            float rest[4][16];
            for (int k = 0; k < 4; ++k)
                for (int i = 0; i < 16; ++i) rest[k][i] = distance[o1][k][i] + distance[o2][k][i];
            for (int da = -1; da <= 1; ++da) {
                for (int db = -1; db <= 1; ++db) {
                    if ((da == 0 && db == 0) || (round > 0 && da != 0 && db != 0)) continue;
                    const int fa = ((best.a >> kShift[ch]) & kMax[ch]) + da;
                    const int fb = ((best.b >> kShift[ch]) & kMax[ch]) + db;
                    if (fa < 0 || fa > kMax[ch] || fb < 0 || fb > kMax[ch]) continue;
                    float entry[4];
                    channelEntries(expandChannel(ch, fa), expandChannel(ch, fb), best.threeColour, entry);
                    if (errorWithChannel(points, ch, entry, rest, counted) >= best.error) continue;
                    const uint16_t mask = static_cast<uint16_t>(~(kMax[ch] << kShift[ch]));
                    const uint16_t a = static_cast<uint16_t>((best.a & mask) | (fa << kShift[ch]));
                    const uint16_t b = static_cast<uint16_t>((best.b & mask) | (fb << kShift[ch]));
                    tryEndPoints(points, a, b, best.threeColour, best);
                    channelDistances(points, ch, entry, distance[ch]);
                }
            }
        }
        if (best.error >= before) return;
    }
}

}  // namespace bc_encoder
