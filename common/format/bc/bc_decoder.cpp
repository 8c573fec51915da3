/*
 * Turns BC1 and BC3 blocks back into RGBA pixels and builds the palettes they index. decodeBcImage
 * checks the size, then walks the blocks row by row through a 64-byte scratch block and copies out
 * the part that lies inside the picture. Both block decoders share decodeColour, which writes all
 * four bytes of each pixel, so BC3 has to fill in its alpha afterwards.
 */
#include "bc_decoder.h"

#include <algorithm>

namespace {

// Built byte by byte, low byte first, so the result does not depend on the host's byte order or on
// p's alignment.
uint16_t load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void expand565(uint16_t c, uint8_t out[4]) {
    const unsigned r = (c >> 11) & 31u, g = (c >> 5) & 63u, b = c & 31u;
    // Bit replication maps 31 and 63 to 255 exactly.
    out[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
    out[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
    out[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
    out[3] = 255;
}

// Pixel 0 has the lowest two bits of the index word: a first index byte of 0xE4 gives the top row
// entries 0, 1, 2, 3.
void decodeColour(const uint8_t block[8], bool allowThreeColour, uint8_t rgba[64]) {
    uint8_t palette[4][4];
    bc1Palette(load16(block), load16(block + 2), allowThreeColour, palette);
    const uint32_t indices = static_cast<uint32_t>(block[4]) | (static_cast<uint32_t>(block[5]) << 8) |
                             (static_cast<uint32_t>(block[6]) << 16) | (static_cast<uint32_t>(block[7]) << 24);
    for (int i = 0; i < 16; ++i) std::copy(palette[(indices >> (2 * i)) & 3u], palette[(indices >> (2 * i)) & 3u] + 4, rgba + 4 * i);
}

}  // namespace

uint64_t bcLevelBytes(uint32_t width, uint32_t height, BcFormat format) {
    // Widened before the 3 is added, so a side near 2^32 cannot wrap. A 5 x 4 BC1 level is 2 * 1
    // blocks, 16 bytes.
    const uint64_t across = std::max<uint64_t>(1, (static_cast<uint64_t>(width) + 3) / 4);
    const uint64_t down = std::max<uint64_t>(1, (static_cast<uint64_t>(height) + 3) / 4);
    return across * down * bcBlockBytes(format);
}

void bc1Palette(uint16_t c0, uint16_t c1, bool allowThreeColour, uint8_t palette[4][4]) {
    expand565(c0, palette[0]);
    expand565(c1, palette[1]);
    // The order of the end points carries the mode, so equal ones fall into the three-colour
    // branch when it is allowed.
    if (c0 > c1 || !allowThreeColour) {
        for (int ch = 0; ch < 3; ++ch) {
            const unsigned a = palette[0][ch], b = palette[1][ch];
            // Adding 1 before dividing by 3 rounds to nearest: 10 and 0 give 21 / 3 = 7 and 11 / 3
            // = 3.
            palette[2][ch] = static_cast<uint8_t>((2 * a + b + 1) / 3);
            palette[3][ch] = static_cast<uint8_t>((a + 2 * b + 1) / 3);
        }
        palette[2][3] = palette[3][3] = 255;
    } else {
        for (int ch = 0; ch < 3; ++ch)
            palette[2][ch] = static_cast<uint8_t>((palette[0][ch] + palette[1][ch] + 1u) / 2);
        palette[2][3] = 255;
        palette[3][0] = palette[3][1] = palette[3][2] = palette[3][3] = 0;
    }
}

void bc3AlphaPalette(uint8_t a0, uint8_t a1, uint8_t palette[8]) {
    palette[0] = a0;
    palette[1] = a1;
    // Equal end points take the second branch, where entries 6 and 7 are still 0 and 255.
    if (a0 > a1) {
        for (unsigned k = 1; k <= 6; ++k) palette[k + 1] = static_cast<uint8_t>(((7 - k) * a0 + k * a1 + 3) / 7);
    } else {
        for (unsigned k = 1; k <= 4; ++k) palette[k + 1] = static_cast<uint8_t>(((5 - k) * a0 + k * a1 + 2) / 5);
        palette[6] = 0;
        palette[7] = 255;
    }
}

void decodeBc1Block(const uint8_t block[8], uint8_t rgba[64]) { decodeColour(block, true, rgba); }

void decodeBc3Block(const uint8_t block[16], uint8_t rgba[64]) {
    decodeColour(block + 8, false, rgba);
    uint8_t palette[8];
    bc3AlphaPalette(block[0], block[1], palette);
    uint64_t indices = 0;
    // The sixteen 3-bit indices straddle bytes (pixel 2 has bits 6 to 8), so all 48 bits are
    // gathered into one word first.
    for (int i = 0; i < 6; ++i) indices |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) rgba[4 * i + 3] = palette[(indices >> (3 * i)) & 7u];
}

bool decodeBcImage(const uint8_t* data, size_t size, uint32_t width, uint32_t height, BcFormat format,
                   RgbaImage& picture) {
    picture = RgbaImage();
    // The block offsets below are not checked again; they rely on this test.
    if (width == 0 || height == 0 || size < bcLevelBytes(width, height, format)) return false;
    picture = RgbaImage(width, height);
    const size_t blockBytes = bcBlockBytes(format);
    const uint32_t blocksAcross = (width + 3) / 4, blocksDown = (height + 3) / 4;
    uint8_t pixels[64];
    for (uint32_t by = 0; by < blocksDown; ++by) {
        for (uint32_t bx = 0; bx < blocksAcross; ++bx) {
            const uint8_t* block = data + (static_cast<size_t>(by) * blocksAcross + bx) * blockBytes;
            if (format == BcFormat::bc1)
                decodeBc1Block(block, pixels);
            else
                decodeBc3Block(block, pixels);
            // Pixels of the padding beyond the picture's edge are dropped.
            for (uint32_t y = 0; y < 4 && by * 4 + y < height; ++y)
                for (uint32_t x = 0; x < 4 && bx * 4 + x < width; ++x)
                    std::copy(pixels + 4 * (4 * y + x), pixels + 4 * (4 * y + x) + 4, picture.at(bx * 4 + x, by * 4 + y));
        }
    }
    return true;
}
