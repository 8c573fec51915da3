/*
 * Splits a picture into 4 x 4 blocks and hands each to the fast or the default fits, which do the
 * actual compression. encodeBcImage allocates the bytes and encodeBcImageInto fills them, block by
 * block, through the same single-block functions that callers can use directly.
 */
#include "bc_encoder.h"

#include <algorithm>
#include <cstring>

#include "bc_alpha.h"
#include "bc_fast_fit.h"
#include "bc_quality_fit.h"

// The fits live in files of their own: bc_colour_block (the points, the
// palette and the block's bytes that every colour fit shares),
// bc_single_colour (one-colour blocks), bc_quality_fit with bc_refit and
// bc_cluster_fit (the default quality), bc_fast_fit with its kernels in
// bc_fast_block.h and bc_fast_steps.h (the fast quality) and bc_alpha
// (BC3's alpha half).

namespace {

// With cutout, pixels below the alpha cutoff become transparent; BC3 passes false because its
// alpha has a half of its own.
void encodeColour(const uint8_t rgba[64], bool cutout, BcQuality quality, uint8_t out[8]) {
    if (quality == BcQuality::fast)
        bc_encoder::encodeColourBlockFast(rgba, cutout, out);
    else
        bc_encoder::encodeColourBlock(rgba, cutout, out);
}

}  // namespace

void encodeBc1Block(const uint8_t rgba[64], uint8_t out[8], BcQuality quality) {
    encodeColour(rgba, true, quality, out);
}

void encodeBc3AlphaBlock(const uint8_t rgba[64], uint8_t out[8], BcQuality quality) {
    if (quality == BcQuality::fast)
        bc_encoder::encodeAlphaBlockFast(rgba, out);
    else
        bc_encoder::encodeAlphaBlock(rgba, out);
}

// Alpha goes in bytes 0 to 7 and colour in 8 to 15, the layout decodeBc3Block reads.
void encodeBc3Block(const uint8_t rgba[64], uint8_t out[16], BcQuality quality) {
    encodeBc3AlphaBlock(rgba, out, quality);
    encodeColour(rgba, false, quality, out + 8);
}

std::vector<uint8_t> encodeBcImage(const RgbaImage& picture, BcFormat format, BcQuality quality) {
    if (picture.width == 0 || picture.height == 0) return {};
    std::vector<uint8_t> out(static_cast<size_t>(bcLevelBytes(picture.width, picture.height, format)));
    encodeBcImageInto(picture, format, quality, out.data());
    return out;
}

void encodeBcImageInto(const RgbaImage& picture, BcFormat format, BcQuality quality, uint8_t* out) {
    // Besides saving work, this keeps width - 1 and height - 1 below from wrapping at 0.
    if (picture.width == 0 || picture.height == 0) return;
    const uint32_t blocksAcross = (picture.width + 3) / 4, blocksDown = (picture.height + 3) / 4;
    const size_t blockBytes = bcBlockBytes(format);
    uint8_t block[64];
    for (uint32_t by = 0; by < blocksDown; ++by) {
        for (uint32_t bx = 0; bx < blocksAcross; ++bx) {
            // A block wholly inside the picture is copied a row of four pixels (16 bytes) at a
            // time; only edge blocks need the clamping per pixel.
            if (bx * 4 + 4 <= picture.width && by * 4 + 4 <= picture.height) {
                for (uint32_t y = 0; y < 4; ++y) std::memcpy(block + 16 * y, picture.at(bx * 4, by * 4 + y), 16);
            } else {
                for (uint32_t y = 0; y < 4; ++y)
                    for (uint32_t x = 0; x < 4; ++x) {
                        // At width 5 the second block asks for columns 4 to 7 and gets column 4
                        // each time.
                        const uint8_t* p = picture.at(std::min(bx * 4 + x, picture.width - 1),
                                                      std::min(by * 4 + y, picture.height - 1));
                        std::copy(p, p + 4, block + 4 * (4 * y + x));
                    }
            }
            // Each block has its own slot: with two blocks across, BC3 block (1, 1) starts at 3 *
            // 16 = 48.
            uint8_t* target = out + (static_cast<size_t>(by) * blocksAcross + bx) * blockBytes;
            if (format == BcFormat::bc1)
                encodeBc1Block(block, target, quality);
            else
                encodeBc3Block(block, target, quality);
        }
    }
}
