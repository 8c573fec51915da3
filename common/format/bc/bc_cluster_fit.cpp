#include "bc_cluster_fit.h"

#include <algorithm>
#include <array>

#include "bc_refit.h"

namespace bc_encoder {
namespace {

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
        if (n < split.i)
            index = 0;
        else if (n < split.j)
            index = 2;
        else if (n < split.k)
            index = 3;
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

}  // namespace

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

void clusterSearch(const Points& points, const uint8_t order[16], ColourFit& best) {
    BestSplits<kSplitsTried> splits;
    rankNearbyFourClusterSplits(points, order, best, kSplitRadius, splits);
    for (int n = 0; n < splits.size; ++n) trySplit(points, order, splits.split[n], best);
}

}  // namespace bc_encoder
