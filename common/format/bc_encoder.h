// Encoding 4 x 4 pixel blocks as BC1 (DXT1) and BC3 (DXT5), the block
// formats of the game's textures. Pure code: pixels in, bytes out.
//
// Colour end points (docs/pictures.md, "Block encoder"): the block's colours
// are ordered along their principal axis and every split of that order into
// the palette's clusters is scored with its least-squares end points (cluster
// fit); the best splits are then quantised to 5:6:5, refitted by least
// squares with the real palette, and their end points nudged one step at a
// time while that lowers the error. The error is plain RGB squared error,
// the measure the benchmark reports (no perceptual weights).
//
// BC1 uses its three-colour mode where that is closer. A pixel with alpha
// below kBc1AlphaCutoff becomes transparent (three-colour mode, index 3);
// otherwise BC1 ignores alpha. The transparent entry is never used for
// opaque black pixels, since a reader that honours DXT1 alpha would cut
// holes there.
//
// BC3 alpha tries both modes (eight interpolated values, or six with 0 and
// 255) and keeps the closer one. BC3's colour half is always written in
// four-colour order, so every reader decodes it alike.
#pragma once

#include <cstdint>
#include <vector>

#include "bc_decoder.h"
#include "rgba_image.h"

enum class BcQuality {
    fast,    // principal axis extremes and one least-squares refit
    normal,  // cluster fit, refits and end-point search (the default)
};

inline constexpr uint8_t kBc1AlphaCutoff = 128;

// One block of 16 pixels, 4 bytes each (RGBA), row by row.
void encodeBc1Block(const uint8_t rgba[64], uint8_t out[8], BcQuality quality);
void encodeBc3Block(const uint8_t rgba[64], uint8_t out[16], BcQuality quality);
// The alpha half of a BC3 block alone.
void encodeBc3AlphaBlock(const uint8_t rgba[64], uint8_t out[8], BcQuality quality);

// A whole picture, blocks row by row. Sides that are not multiples of 4 are
// padded by repeating the last column and row. An empty picture gives no
// bytes.
std::vector<uint8_t> encodeBcImage(const RgbaImage& picture, BcFormat format, BcQuality quality);
