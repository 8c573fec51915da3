// End points refitted for the fit's indices, and moved a 5:6:5 step at a
// time while that lowers the error: the quality fit's refinements.
// Private to the encoder's files.
#pragma once

#include <cstdint>

#include "bc_colour_block.h"

namespace bc_encoder {

// New end points for the fit's indices: for each channel the pair of 5:6:5
// levels around the least-squares solution whose palette, rounded as the
// decoder rounds it, is closest for those indices. With the indices fixed
// the channels do not interact, so each is solved alone: rounding each end
// point on its own is often not the best pair, and near a level the
// decoder's rounding of the mixed entries decides it. False when the
// indices leave the end points undetermined (every point on one entry).
bool refitQuantised(const Points& points, const ColourFit& fit, uint16_t& a, uint16_t& b);

// Refits and assigns again, up to `iterations` times, while the error falls.
void refitIterations(const Points& points, int iterations, ColourFit& best);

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
void nudgeEndPoints(const Points& points, ColourFit& best);

}  // namespace bc_encoder
