#include "bc_single_colour.h"

#include <algorithm>

namespace bc_encoder {
namespace {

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

}  // namespace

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

}  // namespace bc_encoder
