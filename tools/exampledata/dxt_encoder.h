// A small block-compression encoder and DDS writer, enough to make the
// example textures and test fixtures from procedural pictures. Quality is
// plain (bounding-box end points, nearest palette entry); output is exact
// and the same on every platform: integer arithmetic only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<Rgba> pixels;  // row by row, top row first

    Picture() = default;
    Picture(uint32_t w, uint32_t h) : width(w), height(h), pixels(static_cast<size_t>(w) * h) {}
    Rgba& at(uint32_t x, uint32_t y) { return pixels[static_cast<size_t>(y) * width + x]; }
    const Rgba& at(uint32_t x, uint32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

enum class DxtFormat { dxt1, dxt3, dxt5 };

// The 8-byte colour block of 16 pixels (DXT1 four-colour mode; also the
// colour half of DXT3 and DXT5 blocks).
void encodeColorBlock(const Rgba pixels[16], uint8_t out[8]);
// The 8-byte interpolated alpha block of DXT5.
void encodeAlphaBlock(const Rgba pixels[16], uint8_t out[8]);
// The 8-byte explicit 4-bit alpha block of DXT3.
void encodeExplicitAlphaBlock(const Rgba pixels[16], uint8_t out[8]);

// Compresses one image level; edges of sides that are not multiples of 4
// repeat the last row and column.
std::vector<uint8_t> encodeLevel(const Picture& picture, DxtFormat format);
// The next smaller mip level: 2 x 2 averages, a side of 1 stays 1.
Picture halved(const Picture& picture);

// A whole DDS file: the 128-byte header, then the top level and, when
// withMips, every smaller level down to 1 x 1.
std::vector<uint8_t> makeDds(const Picture& picture, DxtFormat format, bool withMips);
