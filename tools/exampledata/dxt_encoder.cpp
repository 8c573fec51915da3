/*
 * Turns an RGBA picture into DXT blocks and wraps them in a DDS file held in memory. Control runs
 * downwards: makeDds compresses the full picture, halves it repeatedly when mips are wanted, and
 * compresses each result before it writes the header, which needs their sizes and count. Each
 * level is cut into 4 x 4 tiles, and every tile passes through the colour encoder and, except for
 * DXT1, one of the two alpha encoders. The block encoders choose end points from the tile's
 * extremes, rebuild the palette a decoder would see, and store the nearest entry per pixel.
 * Nothing is shared between calls.
 */
#include "dxt_encoder.h"

#include <algorithm>
#include <cstdlib>

#include "byte_io.h"

namespace {

// DDS header values (docs/texture-pack.md, "DDS input", and the DDS format).
constexpr uint32_t kDdsMagic = 0x20534444u;  // "DDS "
constexpr uint32_t kHeaderSize = 124;        // header without the magic
constexpr uint32_t kPixelFormatSize = 32;
constexpr uint32_t kFlagCaps = 0x1, kFlagHeight = 0x2, kFlagWidth = 0x4, kFlagPixelFormat = 0x1000;
constexpr uint32_t kFlagMipMapCount = 0x20000, kFlagLinearSize = 0x80000;
constexpr uint32_t kPixelFormatFourCC = 0x4;
constexpr uint32_t kCapsComplex = 0x8, kCapsTexture = 0x1000, kCapsMipMap = 0x400000;

// The letters sit lowest byte first, so 0x31545844 holds 'D' (0x44) in its low byte and '1' (0x31)
// in its top byte.
uint32_t fourCcOf(DxtFormat format) {
    switch (format) {
        case DxtFormat::dxt1:
            return 0x31545844u;  // "DXT1"
        case DxtFormat::dxt3:
            return 0x33545844u;  // "DXT3"
        case DxtFormat::dxt5:
            return 0x35545844u;  // "DXT5"
    }
    return 0;
}

size_t blockBytes(DxtFormat format) { return format == DxtFormat::dxt1 ? 8 : 16; }

// Adding 127 before dividing by 255 rounds to the nearest step instead of down: red 128 gives
// (3968 + 127) / 255 = 16, and 255 gives exactly 31.
uint16_t to565(const Rgba& c) {
    const unsigned r = (c.r * 31u + 127u) / 255u;
    const unsigned g = (c.g * 63u + 127u) / 255u;
    const unsigned b = (c.b * 31u + 127u) / 255u;
    return static_cast<uint16_t>((r << 11) | (g << 5) | b);
}

// The top bits are repeated in the low ones so that the range stays full: 31 becomes 248 | 7 =
// 255, where a plain shift would stop at 248. A red of 16 comes back as 128 | 4 = 132.
Rgba from565(uint16_t v) {
    Rgba c;
    const unsigned r = (v >> 11) & 31u, g = (v >> 5) & 63u, b = v & 31u;
    c.r = static_cast<uint8_t>((r << 3) | (r >> 2));
    c.g = static_cast<uint8_t>((g << 2) | (g >> 4));
    c.b = static_cast<uint8_t>((b << 3) | (b >> 2));
    return c;
}

// Weighted average, rounded down; weights 2 and 1 on 255 and 0 give 510 / 3 = 170. Alpha is not
// mixed and keeps its default of 255.
Rgba mix(const Rgba& a, const Rgba& b, unsigned wa, unsigned wb) {
    const unsigned sum = wa + wb;
    Rgba c;
    c.r = static_cast<uint8_t>((a.r * wa + b.r * wb) / sum);
    c.g = static_cast<uint8_t>((a.g * wa + b.g * wb) / sum);
    c.b = static_cast<uint8_t>((a.b * wa + b.b * wb) / sum);
    return c;
}

// Squared distance is enough for comparing candidates and avoids a root. Alpha takes no part; it
// is encoded separately.
unsigned distance2(const Rgba& a, const Rgba& b) {
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return static_cast<unsigned>(dr * dr + dg * dg + db * db);
}

}  // namespace

void encodeColorBlock(const Rgba pixels[16], uint8_t out[8]) {
    // Starting from the opposite extremes lets the first pixel set both bounds. Each channel is
    // tracked alone, so a corner of the box may be a colour that no pixel has.
    Rgba low{255, 255, 255, 255}, high{0, 0, 0, 255};
    for (int i = 0; i < 16; ++i) {
        low.r = std::min(low.r, pixels[i].r);
        low.g = std::min(low.g, pixels[i].g);
        low.b = std::min(low.b, pixels[i].b);
        high.r = std::max(high.r, pixels[i].r);
        high.g = std::max(high.g, pixels[i].g);
        high.b = std::max(high.b, pixels[i].b);
    }
    uint16_t c0 = to565(high), c1 = to565(low);
    if (c0 < c1) std::swap(c0, c1);  // c0 > c1 selects the four-colour mode
    uint32_t indices = 0;
    // Different colours can round to the same 565 value. Equal end points put a DXT1 decoder in
    // its other mode, but index 0 means c0 there too, so leaving all indices at zero is right in
    // both.
    if (c0 != c1) {
        // Pixels are compared with the end points as decoded from 565, not with the exact bounds,
        // so the choice allows for the precision already lost.
        const Rgba p0 = from565(c0), p1 = from565(c1);
        const Rgba palette[4] = {p0, p1, mix(p0, p1, 2, 1), mix(p0, p1, 1, 2)};
        for (int i = 0; i < 16; ++i) {
            unsigned best = 0;
            for (unsigned k = 1; k < 4; ++k)
                if (distance2(pixels[i], palette[k]) < distance2(pixels[i], palette[best])) best = k;
            // Two bits per pixel, with pixel 0 in the lowest; the strict comparison above keeps
            // the lower index on a tie.
            indices |= best << (2 * i);
        }
    }
    storeU16(out, c0);
    storeU16(out + 2, c1);
    storeU32(out + 4, indices);
}

void encodeAlphaBlock(const Rgba pixels[16], uint8_t out[8]) {
    uint8_t low = 255, high = 0;
    for (int i = 0; i < 16; ++i) {
        low = std::min(low, pixels[i].a);
        high = std::max(high, pixels[i].a);
    }
    uint64_t indices = 0;
    // With equal alphas the index bits stay zero, and every pixel reads a0, which is the exact
    // value.
    if (high != low) {
        // a0 > a1: eight-value mode, entries 2 to 7 lie evenly between.
        unsigned palette[8] = {high, low};
        // For 255 and 0 the entries run 218, 182, 145, 109, 72, 36. The order must match the
        // decoder's, because only the index is stored.
        for (unsigned k = 1; k <= 6; ++k) palette[k + 1] = ((7 - k) * high + k * low) / 7;
        for (int i = 0; i < 16; ++i) {
            // 256 is above the largest possible error of 255, so entry 0 is always taken first.
            unsigned best = 0, bestError = 256;
            for (unsigned k = 0; k < 8; ++k) {
                const unsigned error =
                    static_cast<unsigned>(std::abs(static_cast<int>(pixels[i].a) - static_cast<int>(palette[k])));
                if (error < bestError) {
                    best = k;
                    bestError = error;
                }
            }
            // Sixteen 3-bit indices fill 48 bits, and the last is shifted by 45, so the value must
            // be widened before the shift.
            indices |= static_cast<uint64_t>(best) << (3 * i);
        }
    }
    out[0] = high;
    out[1] = low;
    for (int i = 0; i < 6; ++i) out[2 + i] = static_cast<uint8_t>(indices >> (8 * i));
}

void encodeExplicitAlphaBlock(const Rgba pixels[16], uint8_t out[8]) {
    for (int i = 0; i < 8; ++i) {
        // Scales 0..255 to 0..15 with rounding: 128 gives (1920 + 127) / 255 = 8. The even pixel
        // goes in the low four bits, the odd one in the high four.
        const unsigned first = (pixels[2 * i].a * 15u + 127u) / 255u;
        const unsigned second = (pixels[2 * i + 1].a * 15u + 127u) / 255u;
        out[i] = static_cast<uint8_t>(first | (second << 4));
    }
}

std::vector<uint8_t> encodeLevel(const Picture& picture, DxtFormat format) {
    std::vector<uint8_t> out;
    // Rounds up to whole blocks: a width of 5 needs two. A side of 0 gives no blocks, so the "- 1"
    // in the clamping below is not reached.
    const uint32_t blocksX = (picture.width + 3) / 4, blocksY = (picture.height + 3) / 4;
    for (uint32_t by = 0; by < blocksY; ++by) {
        for (uint32_t bx = 0; bx < blocksX; ++bx) {
            Rgba block[16];
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < 4; ++x)
                    block[y * 4 + x] =
                        picture.at(std::min(bx * 4 + x, picture.width - 1), std::min(by * 4 + y, picture.height - 1));
            uint8_t bytes[16];
            if (format == DxtFormat::dxt1) {
                encodeColorBlock(block, bytes);
            } else {
                if (format == DxtFormat::dxt5)
                    encodeAlphaBlock(block, bytes);
                else
                    encodeExplicitAlphaBlock(block, bytes);
                // DXT3 and DXT5 put the alpha half first and the colour half in the last 8 bytes.
                encodeColorBlock(block, bytes + 8);
            }
            out.insert(out.end(), bytes, bytes + blockBytes(format));
        }
    }
    return out;
}

Picture halved(const Picture& picture) {
    Picture smaller(std::max(1u, picture.width / 2), std::max(1u, picture.height / 2));
    for (uint32_t y = 0; y < smaller.height; ++y) {
        for (uint32_t x = 0; x < smaller.width; ++x) {
            // The clamp matters for a side of 1, where both samples fall on pixel 0 and the
            // average runs along the other side alone.
            const uint32_t x0 = std::min(2 * x, picture.width - 1), x1 = std::min(2 * x + 1, picture.width - 1);
            const uint32_t y0 = std::min(2 * y, picture.height - 1), y1 = std::min(2 * y + 1, picture.height - 1);
            const Rgba* four[4] = {&picture.at(x0, y0), &picture.at(x1, y0), &picture.at(x0, y1), &picture.at(x1, y1)};
            unsigned r = 0, g = 0, b = 0, a = 0;
            for (const Rgba* p : four) {
                r += p->r;
                g += p->g;
                b += p->b;
                a += p->a;
            }
            // Adding 2 rounds to nearest; the largest sum, 4 * 255 = 1020, still gives 255, so the
            // cast loses nothing.
            smaller.at(x, y) = Rgba{static_cast<uint8_t>((r + 2) / 4), static_cast<uint8_t>((g + 2) / 4),
                                    static_cast<uint8_t>((b + 2) / 4), static_cast<uint8_t>((a + 2) / 4)};
        }
    }
    return smaller;
}

std::vector<uint8_t> makeDds(const Picture& picture, DxtFormat format, bool withMips) {
    std::vector<std::vector<uint8_t>> levels{encodeLevel(picture, format)};
    if (withMips) {
        Picture level = picture;
        // Goes on until both sides are 1: 64 x 16 passes through 32 x 8, 16 x 4, 8 x 2, 4 x 1 and
        // 2 x 1 to 1 x 1, seven levels with the top one.
        while (level.width > 1 || level.height > 1) {
            level = halved(level);
            levels.push_back(encodeLevel(level, format));
        }
    }

    std::vector<uint8_t> file;
    appendU32(file, kDdsMagic);
    appendU32(file, kHeaderSize);
    appendU32(file, kFlagCaps | kFlagHeight | kFlagWidth | kFlagPixelFormat | kFlagLinearSize |
                        (withMips ? kFlagMipMapCount : 0));
    appendU32(file, picture.height);
    appendU32(file, picture.width);
    appendU32(file, static_cast<uint32_t>(levels[0].size()));  // linear size of the top level
    appendU32(file, 0);                                        // depth
    appendU32(file, withMips ? static_cast<uint32_t>(levels.size()) : 0);
    // The header fields have fixed positions, so these reserved words must be written even though
    // they are zero.
    appendZeros(file, 11 * 4);
    appendU32(file, kPixelFormatSize);
    appendU32(file, kPixelFormatFourCC);
    appendU32(file, fourCcOf(format));
    appendZeros(file, 5 * 4);  // bit count and masks: unused with a fourCC
    appendU32(file, kCapsTexture | (withMips ? kCapsComplex | kCapsMipMap : 0));
    appendZeros(file, 4 * 4);  // caps2 to caps4, reserved
    for (const std::vector<uint8_t>& level : levels) appendBytes(file, level.data(), level.size());
    return file;
}
