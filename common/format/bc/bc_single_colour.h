// The end points for a block of one colour: tables, per 8-bit value, of the
// 5:6:5 pairs whose interpolated entry comes closest. Private to the
// encoder's files.
#pragma once

#include <cstdint>

#include "bc_colour_block.h"

namespace bc_encoder {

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

// Made once per process, on first use.
const SingleColourTables& singleColourTables();

// The tables' pair for the points' one colour, tried in the given mode.
void fitSingleColour(const Points& points, bool threeColour, ColourFit& best);

}  // namespace bc_encoder
