#include "bc_encoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

// The fast quality's kernels use SSE2 wherever the compiler targets it (every
// x86-64 build, and the 32-bit builds, made with -msse2); VKR_BC_PORTABLE
// builds the plain C++ twins instead.
#if !defined(VKR_BC_PORTABLE) && (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#define VKR_BC_SSE2 1
#include <emmintrin.h>
#else
#define VKR_BC_SSE2 0
#endif

namespace {

// ---- Colour ---------------------------------------------------------------------

// The opaque pixels of a block as points in RGB (a channel at a time, so
// that the loops over the points vectorise), with where each came from.
struct Points {
    int count = 0;
    float rgb[3][16];
    int value[3][16];  // the same as integers, for the sums that must be exact
    uint8_t pixel[16];
};

// End points as 5:6:5 values in the order of the fit: a is palette entry 0
// (weight 1 of a), b entry 1. The block writer puts them in the order the
// mode needs.
struct ColourFit {
    uint16_t a = 0, b = 0;
    bool threeColour = false;
    uint8_t index[16] = {};  // per point
    int error = 0x7FFFFFFF;
};

int expand5(int v) { return (v << 3) | (v >> 2); }
int expand6(int v) { return (v << 2) | (v >> 4); }
int expandChannel(int ch, int v) { return ch == 1 ? expand6(v) : expand5(v); }

uint16_t pack565(int r, int g, int b) { return static_cast<uint16_t>((r << 11) | (g << 5) | b); }

int quantise(float v, int levels) {
    const float clamped = std::min(255.0f, std::max(0.0f, v));
    return static_cast<int>(clamped * static_cast<float>(levels) / 255.0f + 0.5f);
}
uint16_t to565(const float c[3]) { return pack565(quantise(c[0], 31), quantise(c[1], 63), quantise(c[2], 31)); }

void unpack565(uint16_t c, int out[3]) {
    out[0] = expand5((c >> 11) & 31);
    out[1] = expand6((c >> 5) & 63);
    out[2] = expand5(c & 31);
}

// The palette of end points a and b as the decoder computes it (its rounding
// is symmetric, so the order of a and b does not change the entries).
int paletteOf(uint16_t a, uint16_t b, bool threeColour, int palette[4][3]) {
    unpack565(a, palette[0]);
    unpack565(b, palette[1]);
    for (int ch = 0; ch < 3; ++ch) {
        if (threeColour) {
            palette[2][ch] = (palette[0][ch] + palette[1][ch] + 1) / 2;
        } else {
            palette[2][ch] = (2 * palette[0][ch] + palette[1][ch] + 1) / 3;
            palette[3][ch] = (palette[0][ch] + 2 * palette[1][ch] + 1) / 3;
        }
    }
    return threeColour ? 3 : 4;
}

// Gives every point its nearest palette entry; returns the summed squared
// error (exact: the float sums stay far below 2^24).
int assignIndices(const Points& points, uint16_t a, uint16_t b, bool threeColour, uint8_t index[16]) {
    int palette[4][3];
    const int entries = paletteOf(a, b, threeColour, palette);
    // Three-colour mode: entry 3 (transparent) is never chosen for a point.
    if (entries == 3) std::copy(palette[2], palette[2] + 3, palette[3]);
    float p[4][3];
    for (int k = 0; k < 4; ++k)
        for (int ch = 0; ch < 3; ++ch) p[k][ch] = static_cast<float>(palette[k][ch]);
    float bestError[16], bestIndex[16];
    for (int i = 0; i < 16; ++i) {
        const float r = points.rgb[0][i], g = points.rgb[1][i], bl = points.rgb[2][i];
        float e[4];
        for (int k = 0; k < 4; ++k) {
            const float dr = r - p[k][0], dg = g - p[k][1], db = bl - p[k][2];
            e[k] = dr * dr + dg * dg + db * db;
        }
        float best = e[0], at = 0.0f;
        at = e[1] < best ? 1.0f : at;
        best = e[1] < best ? e[1] : best;
        at = e[2] < best ? 2.0f : at;
        best = e[2] < best ? e[2] : best;
        at = e[3] < best ? 3.0f : at;
        best = e[3] < best ? e[3] : best;
        bestError[i] = best;
        bestIndex[i] = at;
    }
    for (int i = 0; i < 16; ++i) index[i] = static_cast<uint8_t>(bestIndex[i]);
    // Integer sums may be added in any order, so this loop vectorises too.
    int total = 0;
    for (int i = 0; i < 16; ++i) total += i < points.count ? static_cast<int>(bestError[i]) : 0;
    return total;
}

void tryEndPoints(const Points& points, uint16_t a, uint16_t b, bool threeColour, ColourFit& best) {
    ColourFit fit;
    fit.a = a;
    fit.b = b;
    fit.threeColour = threeColour;
    fit.error = assignIndices(points, a, b, threeColour, fit.index);
    if (fit.error < best.error) best = fit;
}

// Weight of end point a for each index of the two modes, in units of the
// mode's step (a third with four colours, a half with three): integers, so
// the least-squares sums and the errors below are exact and the same on
// every build.
constexpr int kWeightFour[4] = {3, 0, 2, 1};
constexpr int kWeightThree[4] = {2, 0, 1, 0};

// One channel of the palette of expanded end points ea and eb, rounded as
// the decoder rounds it (three colours: entry 3 repeats entry 2, as in
// assignIndices).
void channelEntries(int ea, int eb, bool threeColour, int entry[4]) {
    entry[0] = ea;
    entry[1] = eb;
    if (threeColour) {
        entry[2] = entry[3] = (ea + eb + 1) / 2;
    } else {
        entry[2] = (2 * ea + eb + 1) / 3;
        entry[3] = (ea + 2 * eb + 1) / 3;
    }
}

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
    const __m128i x[2] = {_mm_setr_epi16(static_cast<int16_t>(ea[0]), static_cast<int16_t>(ea[0]),
                                         static_cast<int16_t>(ea[0]), static_cast<int16_t>(ea[1]),
                                         static_cast<int16_t>(ea[1]), static_cast<int16_t>(ea[1]),
                                         static_cast<int16_t>(ea[2]), static_cast<int16_t>(ea[2])),
                          _mm_set1_epi16(static_cast<int16_t>(ea[2]))};
    const __m128i y[2] = {_mm_setr_epi16(static_cast<int16_t>(eb[0]), static_cast<int16_t>(eb[1]),
                                         static_cast<int16_t>(eb[2]), static_cast<int16_t>(eb[0]),
                                         static_cast<int16_t>(eb[1]), static_cast<int16_t>(eb[2]),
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

// New end points for the fit's indices: for each channel the pair of 5:6:5
// levels around the least-squares solution whose palette, rounded as the
// decoder rounds it, is closest for those indices. With the indices fixed
// the channels do not interact, so each is solved alone: rounding each end
// point on its own is often not the best pair, and near a level the
// decoder's rounding of the mixed entries decides it. False when the
// indices leave the end points undetermined (every point on one entry).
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

// channelEntries as floats, for the distance sums.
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

// Moves the end points by one 5:6:5 step in one channel while that lowers
// the error: the least-squares end points rounded to 5:6:5 are seldom the
// best pair once the indices may change. The first round also moves both end
// points at once; later rounds, which find less, move one at a time.
//
// A step changes one channel of the palette only, so each try is scored from
// the per-channel distances of the best pair: the other two channels' are
// kept, and only the moved channel's are new. Few tries win (about one in
// thirty); only a winner is assigned its indices in full. The tries and
// their order are those of a full assignment per try, and so is the result.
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

// ---- Single colour ----------------------------------------------------------------

// For one 8-bit value, the pair of quantised end points whose interpolated
// entry comes closest, for the two-thirds entry (four colours) and the
// halfway entry (three colours). A flat block then often lands nearer than
// plain rounding to 5:6:5 could.
struct SingleColourEntry {
    uint8_t a, b;
};
struct SingleColourTables {
    SingleColourEntry twoThirds5[256], twoThirds6[256], half5[256], half6[256];
};

// For each 8-bit value the pair whose two-thirds (or halfway) entry comes
// closest, a pair of equal end points preferred on a tie (exact at index 0),
// and among pairs alike the first in the order (a, b). Built from the value
// each pair makes, not by trying every pair for every value: the tables are
// made once per process, and that way took 15 ms.
void fillSingleColour(int bits, bool half, SingleColourEntry table[256]) {
    const int levels = (1 << bits) - 1;
    // The first pair (in the order a, b) making each value, with equal end
    // points and with different ones; -1 where none does.
    int firstPair[2][256];
    std::fill(&firstPair[0][0], &firstPair[0][0] + 2 * 256, -1);
    for (int a = 0; a <= levels; ++a)
        for (int b = 0; b <= levels; ++b) {
            const int ea = bits == 5 ? expand5(a) : expand6(a);
            const int eb = bits == 5 ? expand5(b) : expand6(b);
            const int value = half ? (ea + eb + 1) / 2 : (2 * ea + eb + 1) / 3;
            int& first = firstPair[a == b ? 0 : 1][value];
            if (first < 0) first = a * 64 + b;
        }
    for (int v = 0; v < 256; ++v) {
        // The error of a pair is twice its distance from v, plus one for
        // different end points: try the errors in order, and of the pairs
        // with the least one take the first.
        int best = -1;
        for (int error = 0; best < 0; ++error) {
            const int distance = error / 2, kind = error % 2;
            for (int value : {v - distance, v + distance}) {
                if (value < 0 || value > 255) continue;
                const int pair = firstPair[kind][value];
                if (pair >= 0 && (best < 0 || pair < best)) best = pair;
            }
        }
        table[v] = SingleColourEntry{static_cast<uint8_t>(best / 64), static_cast<uint8_t>(best % 64)};
    }
}

const SingleColourTables& singleColourTables() {
    static const SingleColourTables tables = [] {
        SingleColourTables t;
        fillSingleColour(5, false, t.twoThirds5);
        fillSingleColour(6, false, t.twoThirds6);
        fillSingleColour(5, true, t.half5);
        fillSingleColour(6, true, t.half6);
        return t;
    }();
    return tables;
}

void fitSingleColour(const Points& points, bool threeColour, ColourFit& best) {
    const SingleColourTables& tables = singleColourTables();
    const int r = static_cast<int>(points.rgb[0][0]), g = static_cast<int>(points.rgb[1][0]),
              b = static_cast<int>(points.rgb[2][0]);
    const SingleColourEntry& er = threeColour ? tables.half5[r] : tables.twoThirds5[r];
    const SingleColourEntry& eg = threeColour ? tables.half6[g] : tables.twoThirds6[g];
    const SingleColourEntry& eb = threeColour ? tables.half5[b] : tables.twoThirds5[b];
    tryEndPoints(points, pack565(er.a, eg.a, eb.a), pack565(er.b, eg.b, eb.b), threeColour, best);
}

// ---- Principal axis and cluster fit ----------------------------------------------

// The covariance's row (rr rg rb gg gb bb) of the channel that varies
// most: where the power iteration starts.
void largestVarianceRow(const float c[6], float v[3]) {
    if (c[0] >= c[3] && c[0] >= c[5]) {
        v[0] = c[0], v[1] = c[1], v[2] = c[2];
    } else if (c[3] >= c[5]) {
        v[0] = c[1], v[1] = c[3], v[2] = c[4];
    } else {
        v[0] = c[2], v[1] = c[4], v[2] = c[5];
    }
}

// v times the covariance: one step of the power iteration.
void covarianceTimes(const float c[6], float v[3]) {
    const float x = c[0] * v[0] + c[1] * v[1] + c[2] * v[2];
    const float y = c[1] * v[0] + c[3] * v[1] + c[4] * v[2];
    const float z = c[2] * v[0] + c[4] * v[1] + c[5] * v[2];
    v[0] = x, v[1] = y, v[2] = z;
}

// A pixel added to the channels' sums and their products (rr rg rb gg gb bb).
void addPixel(int r, int g, int b, int sum[3], int products[6]) {
    sum[0] += r;
    sum[1] += g;
    sum[2] += b;
    products[0] += r * r;
    products[1] += r * g;
    products[2] += r * b;
    products[3] += g * g;
    products[4] += g * b;
    products[5] += b * b;
}

// The covariance of count pixels times count^2, from their sums and
// products: integers of at most 16 * 16 * 255^2 < 2^24, exact as floats.
// Its scale does not change the axis.
void scaledCovariance(int count, const int sum[3], const int products[6], float cov[6]) {
    static constexpr int kPair[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
    for (int c = 0; c < 6; ++c) cov[c] = static_cast<float>(count * products[c] - sum[kPair[c][0]] * sum[kPair[c][1]]);
}

void principalAxis(const Points& points, float mean[3], float axis[3]) {
    int sum[3] = {}, products[6] = {};
    for (int i = 0; i < points.count; ++i)
        addPixel(points.value[0][i], points.value[1][i], points.value[2][i], sum, products);
    const int count = points.count;
    for (int ch = 0; ch < 3; ++ch) mean[ch] = static_cast<float>(sum[ch]) / static_cast<float>(count);
    float cov[6];
    scaledCovariance(count, sum, products, cov);
    // Power iteration from the row of the largest variance.
    float v[3];
    largestVarianceRow(cov, v);
    for (int n = 0; n < 6; ++n) {
        float next[3] = {v[0], v[1], v[2]};
        covarianceTimes(cov, next);
        const float m = std::max(std::fabs(next[0]), std::max(std::fabs(next[1]), std::fabs(next[2])));
        if (m <= 0) break;
        v[0] = next[0] / m, v[1] = next[1] / m, v[2] = next[2] / m;
    }
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0) {
        for (int ch = 0; ch < 3; ++ch) axis[ch] = v[ch] / length;
    } else {
        axis[0] = axis[1] = axis[2] = 0.57735027f;
    }
}

// Order of the points along an axis.
void orderAlong(const Points& points, const float axis[3], uint8_t order[16]) {
    float key[16];
    for (int i = 0; i < points.count; ++i) {
        key[i] = points.rgb[0][i] * axis[0] + points.rgb[1][i] * axis[1] + points.rgb[2][i] * axis[2];
        order[i] = static_cast<uint8_t>(i);
    }
    for (int i = 1; i < points.count; ++i) {
        const uint8_t o = order[i];
        const float k = key[o];
        int j = i;
        for (; j > 0 && key[order[j - 1]] > k; --j) order[j] = order[j - 1];
        order[j] = o;
    }
}

// The least-squares terms of every four-cluster split of 16 ordered points
// (i points on a, then j - i on the two-thirds entry, k - j on the third,
// the rest on b), with the inverse of the 2 x 2 system folded in. Blocks
// with transparent pixels never use four colours, so 16 is the only count.
struct FourClusterTerms {
    float aaF, bbF, abF;  // alpha2 / det, beta2 / det, alphabeta / det
};
constexpr int kFourClusterSplits = 969;  // i <= j <= k over 0..16

const std::array<FourClusterTerms, kFourClusterSplits>& fourClusterTerms() {
    static const std::array<FourClusterTerms, kFourClusterSplits> terms = [] {
        std::array<FourClusterTerms, kFourClusterSplits> t{};
        int n = 0;
        for (int i = 0; i <= 16; ++i)
            for (int j = i; j <= 16; ++j)
                for (int k = j; k <= 16; ++k, ++n) {
                    const float n0 = static_cast<float>(i), n1 = static_cast<float>(j - i);
                    const float n2 = static_cast<float>(k - j), n3 = static_cast<float>(16 - k);
                    const float aa = n0 + n1 * 4.0f / 9.0f + n2 / 9.0f;
                    const float bb = n3 + n2 * 4.0f / 9.0f + n1 / 9.0f;
                    const float ab = (n1 + n2) * 2.0f / 9.0f;
                    const float det = aa * bb - ab * ab;
                    // An undetermined split scores nothing and is never chosen.
                    t[n] = det > 1e-3f ? FourClusterTerms{aa / det, bb / det, ab / det} : FourClusterTerms{0, 0, 0};
                }
        return t;
    }();
    return terms;
}

// The split with the smallest unquantised error along the given order; its
// least-squares end points in a and b. Minimising the error is maximising
// a . ax + b . bx at the least-squares optimum.
bool clusterFitFour(const Points& points, const uint8_t order[16], float a[3], float b[3]) {
    // Prefix sums divided by 3: the a-weighted sum of a split is p[i] + p[j] + p[k].
    float pr[17], pg[17], pb[17];
    pr[0] = pg[0] = pb[0] = 0;
    for (int i = 0; i < 16; ++i) {
        pr[i + 1] = pr[i] + points.rgb[0][order[i]] / 3.0f;
        pg[i + 1] = pg[i] + points.rgb[1][order[i]] / 3.0f;
        pb[i + 1] = pb[i] + points.rgb[2][order[i]] / 3.0f;
    }
    const float xr = pr[16] * 3.0f, xg = pg[16] * 3.0f, xb = pb[16] * 3.0f;
    const auto& terms = fourClusterTerms();
    float bestScore = -1.0f;
    int bestI = -1, bestJ = 0, bestK = 0;
    int n = 0;
    for (int i = 0; i <= 16; ++i) {
        for (int j = i; j <= 16; ++j) {
            const float ijr = pr[i] + pr[j], ijg = pg[i] + pg[j], ijb = pb[i] + pb[j];
            for (int k = j; k <= 16; ++k, ++n) {
                const FourClusterTerms& t = terms[static_cast<size_t>(n)];
                const float axr = ijr + pr[k], axg = ijg + pg[k], axb = ijb + pb[k];
                const float bxr = xr - axr, bxg = xg - axg, bxb = xb - axb;
                const float score = t.bbF * (axr * axr + axg * axg + axb * axb) +
                                    t.aaF * (bxr * bxr + bxg * bxg + bxb * bxb) -
                                    2.0f * t.abF * (axr * bxr + axg * bxg + axb * bxb);
                if (score > bestScore) {
                    bestScore = score;
                    bestI = i, bestJ = j, bestK = k;
                }
            }
        }
    }
    if (bestI < 0) return false;
    const int n0 = bestI, n1 = bestJ - bestI, n2 = bestK - bestJ, n3 = 16 - bestK;
    const float aa = static_cast<float>(n0) + static_cast<float>(n1) * 4.0f / 9.0f + static_cast<float>(n2) / 9.0f;
    const float bb = static_cast<float>(n3) + static_cast<float>(n2) * 4.0f / 9.0f + static_cast<float>(n1) / 9.0f;
    const float ab = static_cast<float>(n1 + n2) * 2.0f / 9.0f;
    const float f = 1.0f / (aa * bb - ab * ab);
    const float ax[3] = {pr[bestI] + pr[bestJ] + pr[bestK], pg[bestI] + pg[bestJ] + pg[bestK],
                         pb[bestI] + pb[bestJ] + pb[bestK]};
    const float x[3] = {xr, xg, xb};
    for (int ch = 0; ch < 3; ++ch) {
        const float bx = x[ch] - ax[ch];
        a[ch] = (ax[ch] * bb - bx * ab) * f;
        b[ch] = (bx * aa - ax[ch] * ab) * f;
    }
    return true;
}

// ---- Cluster search ----------------------------------------------------------------

// A split of the 16 points, ordered along an axis, into the four-colour
// palette's clusters: points before i on end point a, from i to j on the
// entry next to a, from j to k on the entry next to b, the rest on b. score
// is the least-squares fit's figure of merit: higher is closer.
struct Split {
    float score;
    int i, j, k;
};

// The best splits seen, best first. Ties keep the split seen first, so the
// result depends on nothing but the order of the offers.
template <int capacity>
struct BestSplits {
    Split split[capacity];
    int size = 0;
    void offer(float score, int i, int j, int k) {
        if (size == capacity && !(score > split[capacity - 1].score)) return;
        int at = size < capacity ? size++ : capacity - 1;
        for (; at > 0 && split[at - 1].score < score; --at) split[at] = split[at - 1];
        split[at] = Split{score, i, j, k};
    }
};

// Prefix sums of the ordered points' channels, scaled by `scale`.
void prefixSums(const Points& points, const uint8_t order[16], float scale, float p[3][17]) {
    for (int ch = 0; ch < 3; ++ch) {
        p[ch][0] = 0;
        for (int n = 0; n < points.count; ++n) p[ch][n + 1] = p[ch][n] + points.rgb[ch][order[n]] * scale;
    }
}

// The four-cluster splits within `radius` of the fit's own (its counts of
// points on each entry, taken in order), scored as in clusterFitFour.
template <int capacity>
void rankNearbyFourClusterSplits(const Points& points, const uint8_t order[16], const ColourFit& fit, int radius,
                                 BestSplits<capacity>& best) {
    float p[3][17];
    prefixSums(points, order, 1.0f / 3.0f, p);
    const float x[3] = {p[0][16] * 3.0f, p[1][16] * 3.0f, p[2][16] * 3.0f};
    int count[4] = {};
    for (int n = 0; n < 16; ++n) ++count[fit.index[n]];
    const int i0 = count[0], j0 = i0 + count[2], k0 = j0 + count[3];
    for (int i = std::max(0, i0 - radius); i <= std::min(16, i0 + radius); ++i)
        for (int j = std::max(i, j0 - radius); j <= std::min(16, j0 + radius); ++j)
            for (int k = std::max(j, k0 - radius); k <= std::min(16, k0 + radius); ++k) {
                const float n0 = static_cast<float>(i), n1 = static_cast<float>(j - i);
                const float n2 = static_cast<float>(k - j), n3 = static_cast<float>(16 - k);
                const float aa = n0 + n1 * (4.0f / 9.0f) + n2 * (1.0f / 9.0f);
                const float bb = n3 + n2 * (4.0f / 9.0f) + n1 * (1.0f / 9.0f);
                const float ab = (n1 + n2) * (2.0f / 9.0f);
                const float det = aa * bb - ab * ab;
                if (det <= 1e-3f) continue;
                float ax[3], bx[3];
                for (int ch = 0; ch < 3; ++ch) {
                    ax[ch] = p[ch][i] + p[ch][j] + p[ch][k];
                    bx[ch] = x[ch] - ax[ch];
                }
                const float score = (bb * (ax[0] * ax[0] + ax[1] * ax[1] + ax[2] * ax[2]) +
                                     aa * (bx[0] * bx[0] + bx[1] * bx[1] + bx[2] * bx[2]) -
                                     2.0f * ab * (ax[0] * bx[0] + ax[1] * bx[1] + ax[2] * bx[2])) /
                                    det;
                best.offer(score, i, j, k);
            }
}

// Scores a split as the decoder will see it: its indices, the closest
// 5:6:5 end points for them with the decoder's rounding, the indices chosen
// again and refitted once. The unquantised ranking of the splits is only a
// guide: once the end points are rounded, the second or fourth split is
// often closer than the first.
void trySplit(const Points& points, const uint8_t order[16], const Split& split, ColourFit& best) {
    ColourFit trial;
    for (int n = 0; n < points.count; ++n) {
        uint8_t index = 1;
        if (n < split.i) index = 0;
        else if (n < split.j) index = 2;
        else if (n < split.k) index = 3;
        trial.index[order[n]] = index;
    }
    uint16_t a, b;
    if (!refitQuantised(points, trial, a, b)) return;
    ColourFit fit;
    tryEndPoints(points, a, b, false, fit);
    refitIterations(points, 1, fit);
    if (fit.error < best.error) best = fit;
}

// Smooth blocks: the splits next to the fit's own (each cluster boundary
// moved by at most one point) are ranked by their unquantised error and the
// best few are scored exactly. Far splits seldom win once the refits have
// settled, and ranking all 969 would cost more than the rest of the block.
constexpr int kSplitRadius = 1;
constexpr int kSplitsTried = 4;

void clusterSearch(const Points& points, const uint8_t order[16], ColourFit& best) {
    BestSplits<kSplitsTried> splits;
    rankNearbyFourClusterSplits(points, order, best, kSplitRadius, splits);
    for (int n = 0; n < splits.size; ++n) trySplit(points, order, splits.split[n], best);
}

// End points at the extremes of the points along the axis. The unused
// slots repeat the first point, so all 16 can be scanned.
void extremesAlong(const Points& points, const float mean[3], const float axis[3], float a[3], float b[3]) {
    float t[16];
    for (int i = 0; i < 16; ++i)
        t[i] = (points.rgb[0][i] - mean[0]) * axis[0] + (points.rgb[1][i] - mean[1]) * axis[1] +
               (points.rgb[2][i] - mean[2]) * axis[2];
    // Halving the candidates pairwise lets the compiler compare four at once.
    float low[8], high[8];
    for (int i = 0; i < 8; ++i) {
        low[i] = t[i + 8] < t[i] ? t[i + 8] : t[i];
        high[i] = t[i] < t[i + 8] ? t[i + 8] : t[i];
    }
    for (int width = 4; width >= 1; width /= 2)
        for (int i = 0; i < width; ++i) {
            low[i] = low[i + width] < low[i] ? low[i + width] : low[i];
            high[i] = high[i] < high[i + width] ? high[i + width] : high[i];
        }
    const float lo = std::min(0.0f, low[0]), hi = std::max(0.0f, high[0]);
    for (int ch = 0; ch < 3; ++ch) {
        a[ch] = mean[ch] + axis[ch] * hi;
        b[ch] = mean[ch] + axis[ch] * lo;
    }
}

// Blocks whose summed squared error is still above this after the refits
// also get a cluster fit: it costs about as much as everything else, and
// for the many smooth blocks below it seldom finds better end points.
constexpr int kClusterFitAbove = 600;
constexpr int kThreeColourAbove = 100;

ColourFit fitColours(const Points& points, bool allowFour, bool allowThree) {
    ColourFit best;
    bool single = true;
    for (int i = 1; i < points.count && single; ++i)
        for (int ch = 0; ch < 3; ++ch) single = single && points.rgb[ch][i] == points.rgb[ch][0];
    if (single) {
        if (allowFour) fitSingleColour(points, false, best);
        if (allowThree) fitSingleColour(points, true, best);
        return best;
    }

    float mean[3], axis[3], a[3], b[3];
    principalAxis(points, mean, axis);
    extremesAlong(points, mean, axis, a, b);
    if (allowFour) {
        uint8_t order[16];
        orderAlong(points, axis, order);
        ColourFit fit;
        tryEndPoints(points, to565(a), to565(b), false, fit);
        refitIterations(points, 6, fit);
        if (fit.error > kClusterFitAbove) {
            float ca[3], cb[3];
            if (clusterFitFour(points, order, ca, cb)) {
                ColourFit clustered;
                tryEndPoints(points, to565(ca), to565(cb), false, clustered);
                refitIterations(points, 2, clustered);
                if (clustered.error < fit.error) fit = clustered;
            }
        } else if (fit.error > 0) {
            clusterSearch(points, order, fit);
        }
        best = fit;
    }
    // Three colours: needed for transparent pixels, and now and then closer
    // for opaque ones (two colours with a mix between); never worth a try
    // where four colours are already this close.
    if (allowThree && (!allowFour || best.error > kThreeColourAbove)) {
        ColourFit fit;
        tryEndPoints(points, to565(a), to565(b), true, fit);
        refitIterations(points, 6, fit);
        if (fit.error < best.error) best = fit;
    }
    nudgeEndPoints(points, best);
    return best;
}

void storeU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Writes the colour block: end points in the order that selects the fit's
// mode, indices remapped to that order, transparent pixels on index 3.
void storeColourBlock(const Points& points, const ColourFit& fit, uint8_t out[8]) {
    uint8_t pixelIndex[16];
    std::fill(pixelIndex, pixelIndex + 16, static_cast<uint8_t>(3));  // transparent, unless set below
    uint16_t c0 = fit.a, c1 = fit.b;
    // Four colours need c0 > c1, three colours c0 <= c1; swapping the end
    // points swaps entries 0 and 1 and, with four colours, 2 and 3.
    const bool swap = fit.threeColour ? c0 > c1 : c0 < c1;
    static constexpr uint8_t kSwapFour[4] = {1, 0, 3, 2};
    static constexpr uint8_t kSwapThree[4] = {1, 0, 2, 3};
    for (int i = 0; i < points.count; ++i) {
        uint8_t index = fit.index[i];
        if (swap) index = fit.threeColour ? kSwapThree[index] : kSwapFour[index];
        pixelIndex[points.pixel[i]] = index;
    }
    if (swap) std::swap(c0, c1);
    if (c0 == c1 && !fit.threeColour) {
        // Equal end points select three colours: entries 0 to 2 are all that
        // one colour, but 3 would be transparent.
        for (int i = 0; i < points.count; ++i) pixelIndex[points.pixel[i]] = 0;
    }
    uint32_t indices = 0;
    for (int i = 0; i < 16; ++i) indices |= static_cast<uint32_t>(pixelIndex[i]) << (2 * i);
    storeU16(out, c0);
    storeU16(out + 2, c1);
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(indices >> (8 * i));
}

// ---- Fast quality ----------------------------------------------------------------

// The fast quality keeps the block's 16 pixels in their places (a
// transparent one weighs nothing and is written as index 3) and works on
// integers: channel values in 16-bit lanes, whose products and dot products
// the processor sums in pairs (SSE2's multiply-add), eight pixels at a time.
// Its kernels are written twice: with SSE2 on every x86 build, and in plain
// C++ for any other machine (and for the test that holds the two to the
// same bytes). Both compute exactly the same integers, and their few float
// steps (the axis, positions between the extremes, the least-squares end
// points and the levels' scores) are the same operations on the same values
// in both.

// Sums and count of the block's pixels that count.
struct FastStats {
    int count = 0, sum[3] = {};
    uint32_t transparent = 0;  // 2-bit fields, 3 for each transparent pixel
};

// From one bit per counted pixel (pixel 0 lowest): how many count, and the
// index word's fields of the others set to 3 (transparent).
void countedPixels(unsigned counted, FastStats& stats) {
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

// The refit's least-squares system, in steps (FastSums): aa = sum q^2,
// ab = sum q (steps - q), bb = sum (steps - q)^2, the channels' a-weighted
// sums ax and b-weighted sums bx = steps sum - ax, and f = steps / (aa bb -
// ab^2). Its solution, computed alike in both kernels (chooseLevels), is the
// pair of end points:
//   a = (ax bb - bx ab) f,  b = (bx aa - ax ab) f.

#if VKR_BC_SSE2

struct FastBlock {
    __m128i channel[3][2];   // r, g, b of pixels 0-7 and 8-15 in 16-bit lanes, 0 where transparent
    __m128i redGreen[4];     // r, g pairs of four pixels each
    __m128i blueZero[4];     // b, 0 pairs of four pixels each
    __m128i mask[4];         // -1 per counted pixel, four to a vector
    __m128i mask16[2];       // the same in 16-bit lanes
    __m128 covariance[3];    // columns (rr rg rb, rg gg gb, rb gb bb) times count^2, exact
    __m128 sum;              // the channels' sums (lanes r, g, b)
    bool opaque;             // every pixel counts: the masks can be left out
};

// The principal axis as the multiply-adds take it: r g pairs, then b 0.
struct FastAxis {
    __m128i redGreen, blue;
};

// The least-squares sums of the fit: each pixel on a step q from b (0) to a
// (steps); weights of a in steps (as in refitQuantised).
struct FastSums {
    __m128 weights = _mm_setzero_ps();  // sums of q and q^2 (lanes 0 and 1)
    __m128 ax = _mm_setzero_ps();       // sums of q times each channel (lanes r, g, b)
    bool spread = false;                // the pixels do not all lie at one point of the axis
};

// The end points' 5:6:5 levels and their 8-bit channels (lanes r, g, b).
struct FastEnds {
    __m128 a, b, expandedA, expandedB;
};

// The sums of the lanes of four vectors, one per lane.
__m128i laneSums(__m128i a, __m128i b, __m128i c, __m128i d) {
    const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
    const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
    return _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
}

FastStats loadFastBlock(const uint8_t rgba[64], bool cutout, FastBlock& block) {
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
    const __m128i sums = laneSums(twice(c[0], ones, c[1], ones), twice(d[0], ones, d[1], ones),
                                  twice(e[0], ones, e[1], ones), zero);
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

// Each pixel's position along a direction (the axis, or the end points'
// line): exact integers, as floats.
void positionsAlong(const FastBlock& block, const FastAxis& axis, __m128 position[4]) {
    for (int n = 0; n < 4; ++n)
        position[n] = _mm_cvtepi32_ps(_mm_add_epi32(_mm_madd_epi16(block.redGreen[n], axis.redGreen),
                                                    _mm_madd_epi16(block.blueZero[n], axis.blue)));
}

// An integer direction (lanes r, g, b, 0; each below 2^15 in size) as the
// multiply-adds' pairs.
FastAxis pairsOf(__m128i direction) {
    const __m128i d16 = _mm_packs_epi32(direction, _mm_setzero_si128());
    return {_mm_shuffle_epi32(d16, 0x00), _mm_shuffle_epi32(d16, 0x55)};
}

// Positions, from base, in steps of 1 / by, rounded and kept within 0 and
// top: as in the plain twins, (position - base) * by + 0.5, then truncated.
__m128i roundedSteps(__m128 position, __m128 base, __m128 by, __m128 top) {
    const __m128 u = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(position, base), by), _mm_set1_ps(0.5f));
    return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(u, _mm_setzero_ps()), top));
}

FastSums stepSums(const FastBlock& block, const FastAxis& axis, int steps) {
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
            high = _mm_max_ps(high,
                              _mm_or_ps(_mm_and_ps(mask, position[n]), _mm_andnot_ps(mask, _mm_set1_ps(-3.0e38f))));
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

// 5:6:5 levels (lanes r, g, b) to 8-bit channels, as the decoder expands
// them: level * 8 + level / 4 (green: * 4 + / 16), exact in floats.
__m128 expandLevels(__m128 levels) {
    return _mm_add_ps(_mm_mul_ps(levels, _mm_setr_ps(8.0f, 4.0f, 8.0f, 0.0f)),
                      _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_mul_ps(levels, _mm_setr_ps(0.25f, 0.0625f, 0.25f, 0.0f)))));
}

// A vector's lanes summed, in every lane.
__m128 sumInEveryLane(__m128 v) {
    v = _mm_add_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm_add_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
}

// Each pixel's position along the line from end point b to end point a
// (5:6:5 levels), rounded to the palette's steps (0 at b), as 2-bit fields,
// pixel 0 lowest. See indicesAlong. The end points stay in vectors: the
// line's direction, length and base are exact integers in floats.
uint32_t stepsAlong(const FastBlock& block, const FastEnds& ends, bool threeColour) {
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

// Whether the block's 16 pixels are one and the same (colour and alpha).
bool allPixelsEqual(const uint8_t rgba[64]) {
    uint32_t firstPixel;
    std::memcpy(&firstPixel, rgba, 4);
    const __m128i first = _mm_set1_epi32(static_cast<int>(firstPixel));
    __m128i same = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba)), first);
    for (int n = 1; n < 4; ++n)
        same = _mm_and_si128(same, _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba + 16 * n)), first));
    return _mm_movemask_epi8(same) == 0xFFFF;
}

// The principal axis from the covariance (rr rg rb gg gb bb): two steps of
// power iteration from the row of the largest variance. Each step grows the
// vector by less than 2^26, far inside the float range, so it is only
// scaled at the end: to integers of up to 14 bits, whose products with the
// channels the processor sums exactly. False if it came out as nothing.
bool axisOf(const FastBlock& block, FastAxis& axis) {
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

// The 5:6:5 levels of both end points, all three channels at once (lanes
// r, g, b): see chooseLevels below.
bool chooseLevels(const FastBlock& block, const FastStats& stats, const FastSums& sums, int steps, FastEnds& ends) {
    // The system's terms are integers below 2^15: exact in floats.
    const __m128 stepsF = _mm_set1_ps(static_cast<float>(steps));
    const __m128 wa = _mm_shuffle_ps(sums.weights, sums.weights, 0x00);
    const __m128 aa = _mm_shuffle_ps(sums.weights, sums.weights, 0x55);
    const __m128 ab = _mm_sub_ps(_mm_mul_ps(stepsF, wa), aa);
    const __m128 bb = _mm_add_ps(
        _mm_sub_ps(_mm_set1_ps(static_cast<float>(steps * steps * stats.count)), _mm_mul_ps(_mm_add_ps(stepsF, stepsF), wa)),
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

// The end points' levels as integers: a, then b.
void levelsOf(const FastEnds& ends, int level[2][3]) {
    int out[2][4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[0]), _mm_cvttps_epi32(ends.a));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[1]), _mm_cvttps_epi32(ends.b));
    for (int ch = 0; ch < 3; ++ch) level[0][ch] = out[0][ch], level[1][ch] = out[1][ch];
}
#else

struct FastBlock {
    int value[3][16];     // 0 where transparent
    bool counts[16];
    float covariance[6];  // rr rg rb gg gb bb, times count^2 (as the SSE2 kernels')
};

struct FastAxis {
    int direction[3];
};

struct FastSums {
    int wa = 0, waSquared = 0, ax[3] = {};
    bool spread = false;
};

struct FastEnds {
    int level[2][3];  // a, then b
};

FastStats loadFastBlock(const uint8_t rgba[64], bool cutout, FastBlock& block) {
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

// A pixel's position along a direction: an exact integer, as a float.
float positionAlong(const FastBlock& block, const int direction[3], int i) {
    return static_cast<float>(block.value[0][i] * direction[0] + block.value[1][i] * direction[1] +
                              block.value[2][i] * direction[2]);
}

// As roundedSteps in the SSE2 kernels.
int roundedStep(float position, float base, float by, float top) {
    return static_cast<int>(std::min(std::max((position - base) * by + 0.5f, 0.0f), top));
}

FastSums stepSums(const FastBlock& block, const FastAxis& axis, int steps) {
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

uint32_t stepsAlong(const FastBlock& block, const FastEnds& ends, bool threeColour) {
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

bool allPixelsEqual(const uint8_t rgba[64]) {
    for (int i = 4; i < 64; ++i)
        if (rgba[i] != rgba[i % 4]) return false;
    return true;
}

bool axisOf(const FastBlock& block, FastAxis& axis) {
    const float* c = block.covariance;
    if (c[0] == 0 && c[3] == 0 && c[5] == 0) return false;
    float v[3];
    largestVarianceRow(c, v);
    for (int n = 0; n < 2; ++n) covarianceTimes(c, v);
    const float largest = std::max(std::fabs(v[0]), std::max(std::fabs(v[1]), std::fabs(v[2])));
    if (!(largest > 0)) return false;
    const float scale = 16383.0f / largest;
    for (int ch = 0; ch < 3; ++ch)
        axis.direction[ch] = static_cast<int>(v[ch] * scale + (v[ch] < 0 ? -0.5f : 0.5f));
    return true;
}

bool chooseLevels(const FastBlock&, const FastStats& stats, const FastSums& sums, int steps, FastEnds& ends) {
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

void levelsOf(const FastEnds& ends, int level[2][3]) {
    std::memcpy(level, ends.level, sizeof ends.level);
}
#endif

// End points in the order of the fit (a is entry 0) and every pixel's
// index as 2-bit fields, pixel 0 lowest.
struct FastFit {
    uint16_t a = 0, b = 0;
    bool threeColour = false;
    uint32_t indices = 0;
};

// Every pixel's index for the end points (a, then b): its position along
// the line between them, rounded to the palette's steps. The palette the
// decoder computes lies on that line but for its rounding, so this is the
// nearest entry for all but a few pixels (a nearest-entry search cost a
// tenth of the block's time for 0.02 % less error on the bench's pictures).
// Equal end points (sameEnds): every pixel on entry 0.
uint32_t indicesAlong(const FastBlock& block, const FastEnds& ends, bool sameEnds, bool threeColour,
                      uint32_t transparent) {
    if (sameEnds) return transparent;
    // Steps from b (high bit h, low bit l of each field) to the palette's
    // index, all fields at once: four colours 0 1 2 3 -> 1 3 2 0, that is
    // (h ^ l, not h); three colours 0 1 2 -> 1 2 0, that is (l, not (h or l)).
    // Transparent pixels' fields are then set to 3.
    const uint32_t steps = stepsAlong(block, ends, threeColour);
    const uint32_t low = steps & 0x55555555u, high = (steps >> 1) & 0x55555555u;
    const uint32_t index = threeColour ? low << 1 | (~(high | low) & 0x55555555u)
                                       : (high ^ low) << 1 | (~high & 0x55555555u);
    return index | transparent;
}

// One colour: the end-point pairs of the tables, as at the default quality;
// of the palettes allowed, the entry closest to the colour (four colours
// first, the first entry on a tie).
FastFit fitOneColour(const int colour[3], bool allowFour, bool allowThree, uint32_t transparent) {
    const SingleColourTables& tables = singleColourTables();
    FastFit fit;
    int bestError = 0x7FFFFFFF, bestEntry = 0;
    for (int mode = 0; mode < 2; ++mode) {
        const bool threeColour = mode == 1;
        if (threeColour ? !allowThree : !allowFour) continue;
        const SingleColourEntry pair[3] = {threeColour ? tables.half5[colour[0]] : tables.twoThirds5[colour[0]],
                                           threeColour ? tables.half6[colour[1]] : tables.twoThirds6[colour[1]],
                                           threeColour ? tables.half5[colour[2]] : tables.twoThirds5[colour[2]]};
        int error[4] = {};
        for (int ch = 0; ch < 3; ++ch) {
            int entry[4];
            channelEntries(expandChannel(ch, pair[ch].a), expandChannel(ch, pair[ch].b), threeColour, entry);
            for (int k = 0; k < 4; ++k) error[k] += (entry[k] - colour[ch]) * (entry[k] - colour[ch]);
        }
        for (int k = 0; k < (threeColour ? 3 : 4); ++k) {
            if (error[k] < bestError) {
                bestError = error[k], bestEntry = k;
                fit.a = pack565(pair[0].a, pair[1].a, pair[2].a);
                fit.b = pack565(pair[0].b, pair[1].b, pair[2].b);
                fit.threeColour = threeColour;
            }
        }
    }
    fit.indices = (static_cast<uint32_t>(bestEntry) * 0x55555555u & ~transparent) | transparent;
    return fit;
}

// The mean of the pixels that count as the one colour.
FastFit fitSingleColourFast(const FastStats& stats, bool allowFour, bool allowThree) {
    int colour[3];
    for (int ch = 0; ch < 3; ++ch) colour[ch] = stats.sum[ch] / stats.count;
    return fitOneColour(colour, allowFour, allowThree, stats.transparent);
}

// The pixels' positions along the principal axis, rounded to the palette's
// steps, give the indices; one least-squares refit of those turns them into
// end points, each channel's pair picked from the 5:6:5 levels just around
// the solution; the pixels then take their nearest entries. Nothing is
// tried twice: no second refit, no end-point search, three colours only
// where a pixel is transparent.
FastFit fitColoursFast(const FastBlock& block, const FastStats& stats, bool allowFour, bool allowThree) {
    const bool threeColour = !allowFour;
    const int steps = threeColour ? 2 : 3;
    // The least-squares end points, and for each channel the pair of 5:6:5
    // levels just below and above them that is closest for these indices:
    // the error of a pair exceeds the least one by the quadratic form of
    // its offsets (aa, 2 ab, bb). No variance in any channel, no spread
    // along the axis (it cancelled out), or no solution: the mean colour.
    FastAxis axis;
    if (!axisOf(block, axis)) return fitSingleColourFast(stats, allowFour, allowThree);
    const FastSums sums = stepSums(block, axis, steps);
    FastEnds ends;
    if (!sums.spread || !chooseLevels(block, stats, sums, steps, ends))
        return fitSingleColourFast(stats, allowFour, allowThree);
    int level[2][3];
    levelsOf(ends, level);
    FastFit fit;
    fit.a = pack565(level[0][0], level[0][1], level[0][2]);
    fit.b = pack565(level[1][0], level[1][1], level[1][2]);
    fit.threeColour = threeColour;
    fit.indices = indicesAlong(block, ends, fit.a == fit.b, threeColour, stats.transparent);
    return fit;
}

// Writes the colour block: end points in the order that selects the fit's
// mode, indices remapped to that order (as storeColourBlock).
void storeFastColourBlock(const FastFit& fit, uint8_t out[8]) {
    uint16_t c0 = fit.a, c1 = fit.b;
    uint32_t indices = fit.indices;
    if (fit.threeColour ? c0 > c1 : c0 < c1) {
        std::swap(c0, c1);
        // Four colours: 0 <-> 1 and 2 <-> 3; three: 0 <-> 1, 2 and 3 stay.
        indices ^= fit.threeColour ? ~(indices >> 1) & 0x55555555u : 0x55555555u;
    }
    // Equal end points select three colours: entries 0 to 2 are that one
    // colour, but 3 would be transparent.
    if (c0 == c1 && !fit.threeColour) indices = 0;
    storeU16(out, c0);
    storeU16(out + 2, c1);
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(indices >> (8 * i));
}

void encodeColourFast(const uint8_t rgba[64], bool cutout, uint8_t out[8]) {
    // Sixteen equal pixels that count: the tables alone. Most blocks of a
    // smooth sky or of flat art are such (93 % of one wallpaper's).
    if (allPixelsEqual(rgba) && (!cutout || rgba[3] >= kBc1AlphaCutoff)) {
        const int colour[3] = {rgba[0], rgba[1], rgba[2]};
        storeFastColourBlock(fitOneColour(colour, true, cutout, 0), out);
        return;
    }
    FastBlock block;
    const FastStats stats = loadFastBlock(rgba, cutout, block);
    if (stats.count == 0) {
        // Wholly transparent: three-colour mode, every index on transparent.
        std::memset(out, 0, 4);
        std::memset(out + 4, 0xFF, 4);
        return;
    }
    storeFastColourBlock(fitColoursFast(block, stats, stats.count == 16, cutout), out);
}

void encodeColour(const uint8_t rgba[64], bool cutout, BcQuality quality, uint8_t out[8]) {
    if (quality == BcQuality::fast) {
        encodeColourFast(rgba, cutout, out);
        return;
    }
    Points points;
    for (int i = 0; i < 16; ++i) {
        if (cutout && rgba[4 * i + 3] < kBc1AlphaCutoff) continue;
        for (int ch = 0; ch < 3; ++ch) {
            points.value[ch][points.count] = rgba[4 * i + ch];
            points.rgb[ch][points.count] = static_cast<float>(rgba[4 * i + ch]);
        }
        points.pixel[points.count++] = static_cast<uint8_t>(i);
    }
    // The unused slots repeat the first point: the vector loops run over all 16.
    for (int i = points.count; i < 16 && points.count > 0; ++i)
        for (int ch = 0; ch < 3; ++ch) {
            points.value[ch][i] = points.value[ch][0];
            points.rgb[ch][i] = points.rgb[ch][0];
        }
    if (points.count == 0) {
        // Wholly transparent: three-colour mode, every index on transparent.
        std::memset(out, 0, 4);
        std::memset(out + 4, 0xFF, 4);
        return;
    }
    const bool allOpaque = points.count == 16;
    // BC3's colour half (no cutout) always reads four colours, so it is only
    // ever fitted with four.
    storeColourBlock(points, fitColours(points, allOpaque, cutout), out);
}

// ---- Alpha ---------------------------------------------------------------------

struct AlphaFit {
    uint8_t a0 = 0, a1 = 0;
    uint8_t index[16] = {};
    int error = 0x7FFFFFFF;
};

int assignAlpha(const uint8_t alpha[16], uint8_t a0, uint8_t a1, uint8_t index[16]) {
    uint8_t palette[8];
    bc3AlphaPalette(a0, a1, palette);
    int total = 0;
    for (int i = 0; i < 16; ++i) {
        int best = 0, bestError = 1 << 20;
        for (int k = 0; k < 8; ++k) {
            const int d = alpha[i] - palette[k];
            if (d * d < bestError) {
                bestError = d * d;
                best = k;
            }
        }
        index[i] = static_cast<uint8_t>(best);
        total += bestError;
    }
    return total;
}

// eightValues: a0 > a1; otherwise a0 <= a1 (six values with 0 and 255).
void tryAlpha(const uint8_t alpha[16], int a0, int a1, bool eightValues, AlphaFit& best) {
    a0 = std::min(255, std::max(0, a0));
    a1 = std::min(255, std::max(0, a1));
    if (eightValues ? a0 <= a1 : a0 > a1) return;
    AlphaFit fit;
    fit.a0 = static_cast<uint8_t>(a0);
    fit.a1 = static_cast<uint8_t>(a1);
    fit.error = assignAlpha(alpha, fit.a0, fit.a1, fit.index);
    if (fit.error < best.error) best = fit;
}

// Weight of a0 for each index: eight values (k + 1 -> (7 - k) / 7) and six.
constexpr float kAlphaWeightEight[8] = {1.0f, 0.0f, 6 / 7.0f, 5 / 7.0f, 4 / 7.0f, 3 / 7.0f, 2 / 7.0f, 1 / 7.0f};
constexpr float kAlphaWeightSix[6] = {1.0f, 0.0f, 4 / 5.0f, 3 / 5.0f, 2 / 5.0f, 1 / 5.0f};

void refineAlpha(const uint8_t alpha[16], bool eightValues, AlphaFit& best) {
    for (int n = 0; n < 4; ++n) {
        float aa = 0, bb = 0, ab = 0, ax = 0, bx = 0;
        for (int i = 0; i < 16; ++i) {
            if (!eightValues && best.index[i] >= 6) continue;  // on the fixed 0 or 255
            const float wa = eightValues ? kAlphaWeightEight[best.index[i]] : kAlphaWeightSix[best.index[i]];
            const float wb = 1.0f - wa;
            aa += wa * wa;
            bb += wb * wb;
            ab += wa * wb;
            ax += wa * alpha[i];
            bx += wb * alpha[i];
        }
        const float det = aa * bb - ab * ab;
        if (std::fabs(det) < 1e-4f) break;
        const int before = best.error;
        const float a0 = (ax * bb - bx * ab) / det, a1 = (bx * aa - ax * ab) / det;
        const float c0 = std::min(255.0f, std::max(0.0f, a0)), c1 = std::min(255.0f, std::max(0.0f, a1));
        tryAlpha(alpha, static_cast<int>(c0 + 0.5f), static_cast<int>(c1 + 0.5f), eightValues, best);
        if (best.error >= before) break;
    }
    for (int round = 0; round < 8; ++round) {
        const int before = best.error;
        const int a0 = best.a0, a1 = best.a1;
        for (int d0 = -1; d0 <= 1; ++d0)
            for (int d1 = -1; d1 <= 1; ++d1)
                if (d0 != 0 || d1 != 0) tryAlpha(alpha, a0 + d0, a1 + d1, eightValues, best);
        if (best.error >= before) break;
    }
}

// The default quality's fit.
AlphaFit fitAlpha(const uint8_t rgba[64]) {
    uint8_t alpha[16];
    int lo = 255, hi = 0, innerLo = 255, innerHi = 0;
    for (int i = 0; i < 16; ++i) {
        alpha[i] = rgba[4 * i + 3];
        lo = std::min<int>(lo, alpha[i]);
        hi = std::max<int>(hi, alpha[i]);
        if (alpha[i] != 0 && alpha[i] != 255) {
            innerLo = std::min<int>(innerLo, alpha[i]);
            innerHi = std::max<int>(innerHi, alpha[i]);
        }
    }
    AlphaFit best;
    if (lo == hi) {
        tryAlpha(alpha, lo, lo, false, best);  // a0 == a1: every entry but 0 and 255 is that value
        return best;
    }
    AlphaFit eight;
    tryAlpha(alpha, hi, lo, true, eight);
    refineAlpha(alpha, true, eight);
    AlphaFit six;
    // Only the values between the fixed 0 and 255 need the interpolated range.
    if (innerLo > innerHi) innerLo = innerHi = lo;
    tryAlpha(alpha, innerLo, innerHi, false, six);
    refineAlpha(alpha, false, six);
    return eight.error <= six.error ? eight : six;
}

// The fast quality (encodeAlphaFast) sees a palette as a ladder: its
// entries in ascending order are rungs 0 to 7. Eight values run from a1
// (rung 0) up to a0 (rung 7); six from 0 (rung 0) over a0, the four between
// and a1 (rungs 1 to 6) to 255 (rung 7). A fit puts every value on its
// nearest rung, as the decoder rounds the entries.
struct AlphaLadder {
    int a0 = 0, a1 = 0;  // eight values when a0 > a1
    uint8_t rung[16];
    int error = 0x7FFFFFFF;  // summed squared error
};

// The decoder's divisions by 7 and 5 of the interpolated entries as a
// multiply and a shift, exact for every sum they meet: 7 x 255 + 3 and
// 5 x 255 + 2 at most.
constexpr bool dividesExactly(uint32_t multiplier, uint32_t divisor, uint32_t largest) {
    for (uint32_t x = 0; x <= largest; ++x)
        if ((x * multiplier) >> 16 != x / divisor) return false;
    return true;
}
constexpr uint32_t kBySeven = 9363, kByFive = 13108;
static_assert(dividesExactly(kBySeven, 7, 7 * 255 + 3), "");
static_assert(dividesExactly(kByFive, 5, 5 * 255 + 2), "");

// 65536 / span rounded up (65535 for 1): the estimate's division.
struct Reciprocals {
    uint16_t of[256];
};
constexpr Reciprocals reciprocals() {
    Reciprocals r{};
    for (int span = 1; span < 256; ++span)
        r.of[span] = static_cast<uint16_t>(std::min(65535, (65536 + span - 1) / span));
    return r;
}
constexpr Reciprocals kReciprocals = reciprocals();

// Puts the values on the rungs of a0 and a1 in one mode. The interpolated
// rungs sit at a1 + (j span + 3) / 7 for j = 0 to 7 with eight values
// (span = a0 - a1), at a0 + (j span + 2) / 5 for j = 0 to 5 with six (span =
// a1 - a0), as bc3AlphaPalette computes them. A value's place between the
// end points in whole steps leaves two candidates, that rung and the next
// one up, one of which is nearest (checked for every pair of end points and
// every value); one comparison with the midpoint of their entries settles
// which, the lower one on a tie. Six values then go to 0 or 255 below or
// past the midpoints to those. No search over the palette and no division:
// every loop is over the sixteen values in bytes or 16-bit lanes (all the
// products fit), which the compiler turns into a few vector instructions.
template <bool kEight>
AlphaLadder climbMode(const uint8_t alpha[16], int a0, int a1) {
    constexpr uint16_t kSteps = kEight ? 7 : 5, kBias = kEight ? 3 : 2;
    constexpr uint32_t kDivide = kEight ? kBySeven : kByFive;
    const uint8_t base = static_cast<uint8_t>(kEight ? a1 : a0);
    const uint8_t span = static_cast<uint8_t>(kEight ? a0 - a1 : a1 - a0);
    const uint16_t reciprocal = kReciprocals.of[span];
    uint16_t x[16];  // above the lower end point, at most the span
    for (int i = 0; i < 16; ++i) {
        const uint8_t above = static_cast<uint8_t>(std::max(alpha[i], base) - base);
        x[i] = std::min(above, span);
    }
    int16_t estimate[16];
    for (int i = 0; i < 16; ++i) {
        const uint16_t scaled = static_cast<uint16_t>(x[i] * kSteps);
        const int16_t steps = static_cast<int16_t>((static_cast<uint32_t>(scaled) * reciprocal) >> 16);
        estimate[i] = std::min<int16_t>(steps, kSteps - 1);
    }
    uint8_t rung[16];
    int16_t entry[16];
    for (int i = 0; i < 16; ++i) {
        // The decoder's entries of the estimate and the rung above it.
        const uint16_t sum = static_cast<uint16_t>(estimate[i] * span + kBias);
        const uint16_t sumAbove = static_cast<uint16_t>(sum + span);
        const int16_t lower = static_cast<int16_t>((sum * kDivide) >> 16);
        const int16_t upper = static_cast<int16_t>((sumAbove * kDivide) >> 16);
        // Nearer the upper one: past the midpoint (the lower one on a tie).
        const bool up = static_cast<int16_t>(2 * x[i]) > static_cast<int16_t>(lower + upper);
        rung[i] = static_cast<uint8_t>(estimate[i] + up);
        entry[i] = static_cast<int16_t>(base + (up ? upper : lower));
    }
    if (!kEight) {
        // Below the midpoint of 0 and a0 a value takes 0, past that of a1
        // and 255 it takes 255 (255 itself always does).
        const uint8_t toZero = static_cast<uint8_t>((a0 + 2) >> 1);
        const uint8_t toFull = static_cast<uint8_t>(std::min(255, (a1 + 257) >> 1));
        for (int i = 0; i < 16; ++i)
            rung[i] = static_cast<uint8_t>(alpha[i] < toZero ? 0 : alpha[i] >= toFull ? 7 : rung[i] + 1);
        const int16_t zero16 = toZero, full16 = toFull;
        for (int i = 0; i < 16; ++i) {
            const int16_t v = alpha[i];
            entry[i] = static_cast<int16_t>(v < zero16 ? 0 : v >= full16 ? 255 : entry[i]);
        }
    }
    AlphaLadder fit;
    fit.a0 = a0;
    fit.a1 = a1;
    int total = 0;
    for (int i = 0; i < 16; ++i) {
        const int16_t d = static_cast<int16_t>(alpha[i] - entry[i]);
        total += d * d;
        fit.rung[i] = rung[i];
    }
    fit.error = total;
    return fit;
}

AlphaLadder climb(const uint8_t alpha[16], int a0, int a1) {
    return a0 > a1 ? climbMode<true>(alpha, a0, a1) : climbMode<false>(alpha, a0, a1);
}

// Rounds num / den to the nearest integer (den > 0, halves up).
int roundedQuotient(int num, int den) {
    const int twice = 2 * num + den, twiceDen = 2 * den;
    return twice >= 0 ? twice / twiceDen : -((-twice + twiceDen - 1) / twiceDen);
}

// One least-squares refit of the interpolated end points for the rungs of
// fit, kept if it is closer. The interpolated rungs are t = 0 to steps
// parts of the way from the lower end point to the upper one: all eight
// (7 parts) with eight values; rungs 1 to 6 (5 parts) with six, whose 0 and
// 255 play no part. The sums are exact integers (16-bit lanes: 16 x 7 x
// 255 fits), so the result is the same on every build.
template <bool kEight>
void refitMode(const uint8_t alpha[16], AlphaLadder& fit) {
    constexpr int kFirst = kEight ? 0 : 1, kSteps = kEight ? 7 : 5;
    uint16_t n = 0, st = 0, stt = 0, sv = 0, stv = 0;
    for (int i = 0; i < 16; ++i) {
        const uint16_t t = static_cast<uint16_t>(fit.rung[i] - kFirst);  // wraps high below kFirst
        const uint16_t in = kEight || t <= kSteps ? 0xFFFF : 0;
        const uint16_t v = alpha[i];
        n = static_cast<uint16_t>(n + (in & 1));
        st = static_cast<uint16_t>(st + (in & t));
        stt = static_cast<uint16_t>(stt + (in & (t * t)));
        sv = static_cast<uint16_t>(sv + (in & v));
        stv = static_cast<uint16_t>(stv + (in & (t * v)));
    }
    const int det = n * stt - st * st;
    if (det <= 0) return;  // every value on one rung
    const int lower = std::min(255, std::max(0, roundedQuotient(stt * sv - st * stv, det)));
    const int upper =
        std::min(255, std::max(0, roundedQuotient((stt - kSteps * st) * sv + (kSteps * n - st) * stv, det)));
    const int a0 = kEight ? upper : lower, a1 = kEight ? lower : upper;
    if ((kEight ? a0 <= a1 : a0 > a1) || (a0 == fit.a0 && a1 == fit.a1)) return;
    const AlphaLadder moved = climbMode<kEight>(alpha, a0, a1);
    if (moved.error < fit.error) fit = moved;
}

void refit(const uint8_t alpha[16], AlphaLadder& fit) {
    if (fit.error == 0) return;
    if (fit.a0 > fit.a1)
        refitMode<true>(alpha, fit);
    else
        refitMode<false>(alpha, fit);
}

// The extremes of the values more than cut away from 0 and 255 (lo > hi
// when there are none): the others wrap around in bytes, past every such
// value.
void extremesBetween(const uint8_t alpha[16], int cut, int& lo, int& hi) {
    const uint8_t shift = static_cast<uint8_t>(cut + 1);
    uint8_t belowLo = 255, aboveHi = 0;
    for (int i = 0; i < 16; ++i) {
        const uint8_t below = static_cast<uint8_t>(alpha[i] - shift), above = static_cast<uint8_t>(alpha[i] + shift);
        belowLo = below < belowLo ? below : belowLo;
        aboveHi = above > aboveHi ? above : aboveHi;
    }
    lo = belowLo + shift;
    hi = aboveHi - shift;
}

// The fast quality's alpha block: eight values from the extremes and, in
// blocks with values at or near 0 or 255, six values from the extremes of
// the others; the closer one gets one refit (both, when neither was twice
// as far).
void encodeAlphaFast(const uint8_t rgba[64], uint8_t out[8]) {
    // The pixels as 32-bit words, alpha the top byte on a little-endian
    // machine and the bottom one otherwise (the test folds away): the
    // loops over them become a few vector instructions.
    uint32_t word[16];
    std::memcpy(word, rgba, 64);
    const uint32_t one = 1;
    uint8_t lowByte;
    std::memcpy(&lowByte, &one, 1);
    const int alphaShift = lowByte == 1 ? 24 : 0;
    uint32_t differ = 0;
    for (int i = 0; i < 16; ++i) differ |= word[i] ^ word[0];
    if (((differ >> alphaShift) & 0xFF) == 0) {
        // One value, as the default quality writes it: a0 == a1, every
        // index 0.
        out[0] = out[1] = static_cast<uint8_t>(word[0] >> alphaShift);
        std::memset(out + 2, 0, 6);
        return;
    }
    uint8_t alpha[16];
    for (int i = 0; i < 16; ++i) alpha[i] = static_cast<uint8_t>(word[i] >> alphaShift);
    uint8_t lo = 255, hi = 0;
    for (int i = 0; i < 16; ++i) {
        lo = alpha[i] < lo ? alpha[i] : lo;
        hi = alpha[i] > hi ? alpha[i] : hi;
    }
    AlphaLadder best = climb(alpha, hi, lo);
    // Six values hold 0 and 255 exactly, which pays when some values lie at
    // or near them: within a twentieth of the block's range (6 % lower RMSE
    // on sprites than at 0 and 255 alone; a sixteenth or a twenty-fourth
    // come within 0.2 % of that, a twelfth or a thirty-second are 1.5 to
    // 2.5 % worse). The interpolated entries then span the values further in.
    const int near = (hi - lo) / 20;
    if (best.error > 0 && (lo <= near || hi >= 255 - near)) {
        int innerLo, innerHi;
        extremesBetween(alpha, near, innerLo, innerHi);
        if (innerLo > innerHi) extremesBetween(alpha, 0, innerLo, innerHi);
        if (innerLo > innerHi) innerLo = innerHi = lo;  // only 0 and 255
        AlphaLadder six = climb(alpha, innerLo, innerHi);
        // A refit seldom turns round a mode that was twice as far, so only
        // closer pairs are both refitted (refitting only the closer mode
        // leaves 1.5 % more RMSE on sprites, refitting both always gains
        // under 0.1 %).
        if (six.error < 2 * best.error && best.error < 2 * six.error) {
            refit(alpha, best);
            refit(alpha, six);
        } else {
            refit(alpha, six.error < best.error ? six : best);
        }
        if (six.error < best.error) best = six;
    } else {
        refit(alpha, best);
    }
    out[0] = static_cast<uint8_t>(best.a0);
    out[1] = static_cast<uint8_t>(best.a1);
    uint8_t index[16];
    if (best.a0 > best.a1) {
        // Rungs 1 to 6 are indices 7 to 2; rung 0 is index 1, rung 7 index 0.
        for (int i = 0; i < 16; ++i) {
            const uint8_t r = best.rung[i];
            index[i] = static_cast<uint8_t>(((8 - r) & 7) ^ (r == 0 || r == 7));
        }
    } else {
        // Rungs 2 to 5 are indices 2 to 5; 0 to 6, 1 to 0, 6 to 1, 7 to 7.
        for (int i = 0; i < 16; ++i) {
            const uint8_t r = best.rung[i];
            index[i] = r == 0 ? 6 : r == 1 ? 0 : r == 6 ? 1 : r;
        }
    }
    // Sixteen 3-bit indices from bytes: in pairs, fours, then eights.
    for (int half = 0; half < 2; ++half) {
        uint64_t x = 0;
        for (int i = 0; i < 8; ++i) x |= static_cast<uint64_t>(index[8 * half + i]) << (8 * i);
        x = (x | x >> 5) & 0x003F003F003F003Full;
        x = (x | x >> 10) & 0x00000FFF00000FFFull;
        x = (x | x >> 20) & 0xFFFFFFull;
        for (int i = 0; i < 3; ++i) out[2 + 3 * half + i] = static_cast<uint8_t>(x >> (8 * i));
    }
}

}  // namespace

void encodeBc1Block(const uint8_t rgba[64], uint8_t out[8], BcQuality quality) {
    encodeColour(rgba, true, quality, out);
}

void encodeBc3AlphaBlock(const uint8_t rgba[64], uint8_t out[8], BcQuality quality) {
    if (quality == BcQuality::fast) {
        encodeAlphaFast(rgba, out);
        return;
    }
    const AlphaFit fit = fitAlpha(rgba);
    out[0] = fit.a0;
    out[1] = fit.a1;
    uint64_t indices = 0;
    for (int i = 0; i < 16; ++i) indices |= static_cast<uint64_t>(fit.index[i]) << (3 * i);
    for (int i = 0; i < 6; ++i) out[2 + i] = static_cast<uint8_t>(indices >> (8 * i));
}

void encodeBc3Block(const uint8_t rgba[64], uint8_t out[16], BcQuality quality) {
    encodeBc3AlphaBlock(rgba, out, quality);
    encodeColour(rgba, false, quality, out + 8);
}

std::vector<uint8_t> encodeBcImage(const RgbaImage& picture, BcFormat format, BcQuality quality) {
    if (picture.width == 0 || picture.height == 0) return {};
    std::vector<uint8_t> out(static_cast<size_t>(bcLevelBytes(picture.width, picture.height, format)));
    encodeBcImageInto(picture, format, quality, out.data());
    return out;
}

void encodeBcImageInto(const RgbaImage& picture, BcFormat format, BcQuality quality, uint8_t* out) {
    if (picture.width == 0 || picture.height == 0) return;
    const uint32_t blocksAcross = (picture.width + 3) / 4, blocksDown = (picture.height + 3) / 4;
    const size_t blockBytes = bcBlockBytes(format);
    uint8_t block[64];
    for (uint32_t by = 0; by < blocksDown; ++by) {
        for (uint32_t bx = 0; bx < blocksAcross; ++bx) {
            if (bx * 4 + 4 <= picture.width && by * 4 + 4 <= picture.height) {
                for (uint32_t y = 0; y < 4; ++y) std::memcpy(block + 16 * y, picture.at(bx * 4, by * 4 + y), 16);
            } else {
                for (uint32_t y = 0; y < 4; ++y)
                    for (uint32_t x = 0; x < 4; ++x) {
                        const uint8_t* p = picture.at(std::min(bx * 4 + x, picture.width - 1),
                                                      std::min(by * 4 + y, picture.height - 1));
                        std::copy(p, p + 4, block + 4 * (4 * y + x));
                    }
            }
            uint8_t* target = out + (static_cast<size_t>(by) * blocksAcross + bx) * blockBytes;
            if (format == BcFormat::bc1)
                encodeBc1Block(block, target, quality);
            else
                encodeBc3Block(block, target, quality);
        }
    }
}
