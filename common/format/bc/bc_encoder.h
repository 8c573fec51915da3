// Encoding 4 x 4 pixel blocks as BC1 (DXT1) and BC3 (DXT5), the block
// formats of the game's textures. Pure code: pixels in, bytes out.
//
// Colour end points (docs/pictures.md, "Block encoder"): start at the
// extremes of the block's colours along their principal axis; refit by least
// squares for the current indices, choosing for each channel the pair of
// 5:6:5 levels around the solution whose palette, rounded as the decoder
// rounds it, is closest for those indices, and repeat while the error falls;
// blocks still far off also get a cluster fit (every split of the colours,
// ordered along the axis, into the palette's four clusters, scored by its
// least-squares end points), smooth blocks a split search (the splits next
// to the fit's own, the best few scored with rounded end points); finally
// the end points are moved one 5:6:5 step at a time while that lowers the
// error. The error is plain RGB squared error, the measure the benchmark
// reports (no perceptual weights).
//
// The fast quality: each pixel's position along the principal axis,
// rounded to the palette's steps, is its index; one least-squares refit of
// those gives the end points (each channel's pair chosen from the levels
// just around the solution); the pixels then take their nearest entries.
//
// BC1 uses its three-colour mode where that is closer. A pixel with alpha
// below kBc1AlphaCutoff becomes transparent (three-colour mode, index 3);
// otherwise BC1 ignores alpha. The transparent entry is never used for
// opaque black pixels, since a reader that honours DXT1 alpha would cut
// holes there.
//
// BC3 alpha tries both modes (eight interpolated values, or six with 0 and
// 255) and keeps the closer one; the fast quality tries six values only
// where some lie at or near 0 or 255. BC3's colour half is always written
// in four-colour order, so every reader decodes it alike.
#pragma once

#include <cstdint>
#include <vector>

#include "bc_decoder.h"
#include "rgba_image.h"

enum class BcQuality {
    fast,    // indices from the principal axis and one refit, four pixels at a time
    normal,  // refits, cluster fit or split search, end-point search (the default)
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
// The same into out, which holds bcLevelBytes(width, height, format) bytes.
void encodeBcImageInto(const RgbaImage& picture, BcFormat format, BcQuality quality, uint8_t* out);
