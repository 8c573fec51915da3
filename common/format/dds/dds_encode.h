// A complete DDS file from a picture: the 128-byte header texforge writes
// (magic, sides, linear size of the top level, mip count, FourCC pixel
// format, texture caps) and every mip level down to 1 x 1, block-compressed.
#pragma once

#include <cstdint>
#include <vector>

#include "bc_encoder.h"
#include "rgba_image.h"
#include "texture_pack_format.h"

enum class DdsCompression {
    dxt1,
    dxt5,
    automatic,  // DXT5 when any pixel has alpha below 255, else DXT1
};

// True when some pixel is not fully opaque.
bool hasTransparency(const RgbaImage& picture);
// The block format that DdsCompression picks for the picture.
BcFormat compressionFormatFor(const RgbaImage& picture, DdsCompression compression);

// The kDdsHeaderSize (128) header bytes for a block-compressed texture with the given number
// of mip levels (1: the top level alone).
std::vector<uint8_t> ddsHeaderFor(uint32_t width, uint32_t height, BcFormat format, uint32_t levels);

// A picture block-compressed with every mip level, before any file is made
// of it: the pack takes the levels as they are, a DDS file puts its header
// in front of them (ddsFileOf).
struct EncodedTexture {
    DdsImage image;                  // magic, sides and FourCC, as its DDS header carries them
    uint32_t levels = 0;             // mip levels, the top one included
    std::vector<uint8_t> pixelData;  // the levels of mipChain(picture), largest first
};

// Empty pixelData (and levels 0) for an empty picture.
EncodedTexture encodeTexture(const RgbaImage& picture, DdsCompression compression,
                             BcQuality quality = BcQuality::normal);
// The DDS file of an encoded texture: its 128-byte header, then its pixel
// data. Empty for an empty texture.
std::vector<uint8_t> ddsFileOf(const EncodedTexture& texture);

// ddsFileOf(encodeTexture(...)).
std::vector<uint8_t> encodeDds(const RgbaImage& picture, DdsCompression compression,
                               BcQuality quality = BcQuality::normal);
