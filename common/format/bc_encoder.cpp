#include "bc_encoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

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
        // depend on the end points: integers below 2^24, exact.
        int bestError = 0x7FFFFFFF;
        for (int qa = std::max(0, baseA); qa <= std::min(levels, baseA + 2); ++qa) {
            const int ea = expandChannel(ch, qa);
            for (int qb = std::max(0, baseB); qb <= std::min(levels, baseB + 2); ++qb) {
                int entry[4];
                channelEntries(ea, expandChannel(ch, qb), fit.threeColour, entry);
                int error = 0;
                for (int k = 0; k < 4; ++k) error += entry[k] * (count[k] * entry[k] - 2 * sum[k][ch]);
                if (error < bestError) {
                    bestError = error;
                    q[0][ch] = qa;
                    q[1][ch] = qb;
                }
            }
        }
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

void fillSingleColour(int bits, bool half, SingleColourEntry table[256]) {
    const int levels = (1 << bits) - 1;
    for (int v = 0; v < 256; ++v) {
        int bestError = 1 << 30;
        for (int a = 0; a <= levels; ++a) {
            for (int b = 0; b <= levels; ++b) {
                const int ea = bits == 5 ? expand5(a) : expand6(a);
                const int eb = bits == 5 ? expand5(b) : expand6(b);
                const int value = half ? (ea + eb + 1) / 2 : (2 * ea + eb + 1) / 3;
                // Prefers the pair of equal end points on a tie: exact at index 0.
                const int error = std::abs(value - v) * 2 + (a == b ? 0 : 1);
                if (error < bestError) {
                    bestError = error;
                    table[v] = SingleColourEntry{static_cast<uint8_t>(a), static_cast<uint8_t>(b)};
                }
            }
        }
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

void principalAxis(const Points& points, float mean[3], float axis[3]) {
    // Integer sums, exact: the covariance times count^2 is at most
    // 16 * 16 * 255^2 < 2^24, so it is exact as a float too. Its scale does
    // not change the axis.
    int sum[3] = {}, products[6] = {};  // rr rg rb gg gb bb
    for (int i = 0; i < points.count; ++i) {
        const int r = points.value[0][i], g = points.value[1][i], b = points.value[2][i];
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
    const int count = points.count;
    for (int ch = 0; ch < 3; ++ch) mean[ch] = static_cast<float>(sum[ch]) / static_cast<float>(count);
    static constexpr int kPair[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
    float cov[6];
    for (int c = 0; c < 6; ++c)
        cov[c] = static_cast<float>(count * products[c] - sum[kPair[c][0]] * sum[kPair[c][1]]);
    // Power iteration from the row of the largest variance.
    float v[3];
    if (cov[0] >= cov[3] && cov[0] >= cov[5]) {
        v[0] = cov[0], v[1] = cov[1], v[2] = cov[2];
    } else if (cov[3] >= cov[5]) {
        v[0] = cov[1], v[1] = cov[3], v[2] = cov[4];
    } else {
        v[0] = cov[2], v[1] = cov[4], v[2] = cov[5];
    }
    for (int n = 0; n < 6; ++n) {
        const float x = cov[0] * v[0] + cov[1] * v[1] + cov[2] * v[2];
        const float y = cov[1] * v[0] + cov[3] * v[1] + cov[4] * v[2];
        const float z = cov[2] * v[0] + cov[4] * v[1] + cov[5] * v[2];
        const float m = std::max(std::fabs(x), std::max(std::fabs(y), std::fabs(z)));
        if (m <= 0) break;
        v[0] = x / m, v[1] = y / m, v[2] = z / m;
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

ColourFit fitColours(const Points& points, bool allowFour, bool allowThree, BcQuality quality) {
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
    const bool normal = quality == BcQuality::normal;
    if (allowFour) {
        uint8_t order[16];
        if (normal) orderAlong(points, axis, order);
        ColourFit fit;
        tryEndPoints(points, to565(a), to565(b), false, fit);
        refitIterations(points, normal ? 6 : 1, fit);
        if (normal && fit.error > kClusterFitAbove) {
            float ca[3], cb[3];
            if (clusterFitFour(points, order, ca, cb)) {
                ColourFit clustered;
                tryEndPoints(points, to565(ca), to565(cb), false, clustered);
                refitIterations(points, 2, clustered);
                if (clustered.error < fit.error) fit = clustered;
            }
        } else if (normal && fit.error > 0) {
            clusterSearch(points, order, fit);
        }
        best = fit;
    }
    // Three colours: needed for transparent pixels, and now and then closer
    // for opaque ones (two colours with a mix between); never worth a try
    // where four colours are already this close.
    if (allowThree && (!allowFour || (normal && best.error > kThreeColourAbove))) {
        ColourFit fit;
        tryEndPoints(points, to565(a), to565(b), true, fit);
        refitIterations(points, normal ? 6 : 1, fit);
        if (fit.error < best.error) best = fit;
    }
    if (normal) nudgeEndPoints(points, best);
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

void encodeColour(const uint8_t rgba[64], bool cutout, BcQuality quality, uint8_t out[8]) {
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
    storeColourBlock(points, fitColours(points, allOpaque, cutout, quality), out);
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
