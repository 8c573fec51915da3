#include "bc_fast_fit.h"

#include <utility>

#include "bc_colour_block.h"
#include "bc_encoder.h"
#include "bc_fast_block.h"
#include "bc_fast_steps.h"
#include "bc_single_colour.h"

namespace bc_encoder {
namespace {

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
    const uint32_t index =
        threeColour ? low << 1 | (~(high | low) & 0x55555555u) : (high ^ low) << 1 | (~high & 0x55555555u);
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

}  // namespace

void encodeColourBlockFast(const uint8_t rgba[64], bool cutout, uint8_t out[8]) {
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
        storeTransparentColourBlock(out);
        return;
    }
    storeFastColourBlock(fitColoursFast(block, stats, stats.count == 16, cutout), out);
}

}  // namespace bc_encoder
