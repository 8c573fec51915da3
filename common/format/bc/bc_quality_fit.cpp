#include "bc_quality_fit.h"

#include <algorithm>
#include <cmath>

#include "bc_cluster_fit.h"
#include "bc_colour_block.h"
#include "bc_encoder.h"
#include "bc_refit.h"
#include "bc_single_colour.h"

namespace bc_encoder {
namespace {

// The points' mean and their principal axis: power iteration on the
// covariance, from the row of the channel that varies most.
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

}  // namespace

void encodeColourBlock(const uint8_t rgba[64], bool cutout, uint8_t out[8]) {
    Points points;
    for (int i = 0; i < 16; ++i) {
        if (cutout && rgba[4 * i + 3] < kBc1AlphaCutoff) continue;
        for (int ch = 0; ch < 3; ++ch) {
            points.value[ch][points.count] = rgba[4 * i + ch];
            points.rgb[ch][points.count] = static_cast<float>(rgba[4 * i + ch]);
        }
        points.pixel[points.count++] = static_cast<uint8_t>(i);
    }
    if (points.count == 0) {
        storeTransparentColourBlock(out);
        return;
    }
    // The unused slots repeat the first point: the vector loops run over all 16.
    for (int i = points.count; i < 16; ++i)
        for (int ch = 0; ch < 3; ++ch) {
            points.value[ch][i] = points.value[ch][0];
            points.rgb[ch][i] = points.rgb[ch][0];
        }
    const bool allOpaque = points.count == 16;
    // BC3's colour half (no cutout) always reads four colours, so it is only
    // ever fitted with four.
    storeColourBlock(points, fitColours(points, allOpaque, cutout), out);
}

}  // namespace bc_encoder
