// The alpha half of a BC3 block, at either quality. Private to the
// encoder's files.
#pragma once

#include <cstdint>

namespace bc_encoder {

// The default quality: both modes fitted from the extremes, refitted by
// least squares and searched one step around; the closer one is written.
void encodeAlphaBlock(const uint8_t rgba[64], uint8_t out[8]);
// The fast quality: each value put on its nearest entry without a search,
// eight values from the extremes and, beside 0 or 255, six values too.
void encodeAlphaBlockFast(const uint8_t rgba[64], uint8_t out[8]);

}  // namespace bc_encoder
