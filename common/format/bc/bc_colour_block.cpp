#include "bc_colour_block.h"

#include <algorithm>
#include <utility>

namespace bc_encoder {
namespace {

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

}  // namespace

void tryEndPoints(const Points& points, uint16_t a, uint16_t b, bool threeColour, ColourFit& best) {
    ColourFit fit;
    fit.a = a;
    fit.b = b;
    fit.threeColour = threeColour;
    fit.error = assignIndices(points, a, b, threeColour, fit.index);
    if (fit.error < best.error) best = fit;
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

}  // namespace bc_encoder
