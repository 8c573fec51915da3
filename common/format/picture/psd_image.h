// A PSD file's flattened image (the composite every paint program saves
// beside the layers), read without any other library: RGB or Grayscale,
// 8 or 16 bits a channel, raw or PackBits (RLE), with or without an alpha
// channel. Bytes in, RGBA out; every read is bounded by the header's sides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "problem.h"
#include "rgba_image.h"

struct PsdLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t channels = 0;     // stored in the file (extra channels are not read)
    uint32_t depth = 0;        // bits a channel: 8 or 16
    uint32_t mode = 0;         // 1 Grayscale, 3 RGB
    uint32_t compression = 0;  // 0 raw, 1 PackBits
    size_t imageData = 0;      // where the flattened image's data starts (after the compression field)
    int readChannels() const;  // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA
};

// True when the bytes start with a PSD signature ("8BPS").
bool isPsdFile(const uint8_t* data, size_t size);

// The layout the header declares; unsupported, in words naming the form ("a
// PSD picture in CMYK colour; only RGB and Grayscale are read"), for a form
// that is not read; damaged for a header that is cut off or breaks the rules.
Result<PsdLayout> readPsdLayout(const uint8_t* data, size_t size);

// damaged, in words, when the data cannot hold what the layout claims: raw,
// every sample; PackBits, a count for each row of each channel and those
// counts' bytes within the file.
Status psdDataFits(const uint8_t* data, size_t size, const PsdLayout& layout);

// The flattened image as RGBA (16-bit samples rounded to 8 bits; grey to
// R = G = B; no alpha channel: 255). A PackBits row must unpack to exactly
// its width in samples and take exactly the bytes its count says: more or
// less is a broken picture (damaged).
Result<RgbaImage> decodePsd(const uint8_t* data, size_t size, const PsdLayout& layout);
