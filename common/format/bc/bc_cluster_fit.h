// The four-cluster fits of 16 opaque points ordered along their principal
// axis: every split scored (busy blocks), or the splits next to the fit's
// own scored as the decoder sees them (smooth blocks). Private to the
// encoder's files.
#pragma once

#include <cstdint>

#include "bc_colour_block.h"

namespace bc_encoder {

// The split with the smallest unquantised error along the given order; its
// least-squares end points in a and b. Minimising the error is maximising
// a . ax + b . bx at the least-squares optimum.
bool clusterFitFour(const Points& points, const uint8_t order[16], float a[3], float b[3]);

// Smooth blocks: the splits next to the fit's own (each cluster boundary
// moved by at most one point) are ranked by their unquantised error and the
// best few are scored exactly; the closest replaces best if it is closer.
void clusterSearch(const Points& points, const uint8_t order[16], ColourFit& best);

}  // namespace bc_encoder
