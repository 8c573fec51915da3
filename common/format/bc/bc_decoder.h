// Decoding BC1 (DXT1) and BC3 (DXT5) blocks back into pixels, for reading
// textures back (pictures, measurements). The palettes here are also the
// ones the encoder scores its choices against, so both agree on every value.
//
// Interpolated entries are rounded to the nearest integer: BC1 two-thirds
// points (2 c0 + c1) / 3, its half point (c0 + c1) / 2, BC3 alpha sevenths
// and fifths. Hardware differs from these by at most one step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rgba_image.h"

enum class BcFormat { bc1, bc3 };

inline constexpr size_t kBc1BlockBytes = 8;
inline constexpr size_t kBc3BlockBytes = 16;
inline constexpr size_t bcBlockBytes(BcFormat format) { return format == BcFormat::bc1 ? kBc1BlockBytes : kBc3BlockBytes; }

// Bytes of one level: whole 4 x 4 blocks, at least one each way.
uint64_t bcLevelBytes(uint32_t width, uint32_t height, BcFormat format);

// The four RGBA entries of a colour block with end points c0 and c1 (RGB
// 5:6:5). With fourColour false and c0 <= c1 it is the three-colour mode:
// entry 2 halfway, entry 3 transparent black. BC3's colour half always
// decodes as four colours.
void bc1Palette(uint16_t c0, uint16_t c1, bool allowThreeColour, uint8_t palette[4][4]);
// The eight entries of a BC3 alpha block: a0 > a1 interpolates six values
// between them, otherwise four, followed by 0 and 255.
void bc3AlphaPalette(uint8_t a0, uint8_t a1, uint8_t palette[8]);

// One block into 16 pixels, 4 bytes each, row by row.
void decodeBc1Block(const uint8_t block[8], uint8_t rgba[64]);
void decodeBc3Block(const uint8_t block[16], uint8_t rgba[64]);

// A whole level of width x height pixels from its blocks. False (and an
// empty picture) when data is shorter than bcLevelBytes or a side is 0.
bool decodeBcImage(const uint8_t* data, size_t size, uint32_t width, uint32_t height, BcFormat format,
                   RgbaImage& picture);
