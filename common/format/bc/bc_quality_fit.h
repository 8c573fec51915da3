// The default quality's colour block (BcQuality::normal). Private to the
// encoder's files.
#pragma once

#include <cstdint>

namespace bc_encoder {

// cutout: pixels with alpha below kBc1AlphaCutoff are transparent (BC1);
// otherwise every pixel counts and the block is fitted with four colours
// (BC3's colour half).
void encodeColourBlock(const uint8_t rgba[64], bool cutout, uint8_t out[8]);

}  // namespace bc_encoder
