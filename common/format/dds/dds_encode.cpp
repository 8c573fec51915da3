/*
 * Turns a picture into block-compressed mip levels and, if wanted, a complete DDS file.
 * encodeTexture settles the format once for all levels, sizes a single buffer for them and encodes
 * each into its own range, largest first. ddsFileOf then copies that buffer behind a header built
 * from the sides, FourCC and level count stored with it. An empty picture yields an empty texture,
 * which in turn yields an empty file.
 */
#include "dds_encode.h"

#include <algorithm>

#include "dds_writer.h"
#include "mipmaps.h"

bool hasTransparency(const RgbaImage& picture) {
    // Starts at 3 to visit just the alpha byte of each RGBA pixel.
    for (size_t i = 3; i < picture.pixels.size(); i += 4)
        if (picture.pixels[i] != 255) return true;
    return false;
}

BcFormat compressionFormatFor(const RgbaImage& picture, DdsCompression compression) {
    switch (compression) {
        case DdsCompression::dxt1:
            return BcFormat::bc1;
        case DdsCompression::dxt5:
            return BcFormat::bc3;
        case DdsCompression::automatic:
            break;
    }
    return hasTransparency(picture) ? BcFormat::bc3 : BcFormat::bc1;
}

std::vector<uint8_t> ddsHeaderFor(uint32_t width, uint32_t height, BcFormat format, uint32_t levels) {
    std::vector<uint8_t> header(kDdsHeaderSize);
    storeDdsHeader(header.data(), width, height, fourCcOf(format), levels);
    return header;
}

EncodedTexture encodeTexture(const RgbaImage& picture, DdsCompression compression, BcQuality quality) {
    EncodedTexture texture;
    if (picture.width == 0 || picture.height == 0) return texture;
    const BcFormat format = compressionFormatFor(picture, compression);
    const std::vector<RgbaImage> below = mipLevelsBelow(picture);
    // For an 8 x 8 DXT1 picture the levels take 32 + 8 + 8 + 8 = 56 bytes, as sides of 2 and 1
    // still fill a whole block.
    uint64_t total = bcLevelBytes(picture.width, picture.height, format);
    for (const RgbaImage& level : below) total += bcLevelBytes(level.width, level.height, format);
    texture.image.magic = kDdsMagic;
    texture.image.width = picture.width;
    texture.image.height = picture.height;
    texture.image.fourCC = fourCcOf(format);
    texture.levels = static_cast<uint32_t>(below.size() + 1);
    texture.pixelData.resize(static_cast<size_t>(total));
    size_t at = 0;
    encodeBcImageInto(picture, format, quality, texture.pixelData.data() + at);
    // Advances by the same sizes that were summed into total, so the last level ends exactly at
    // the end of the buffer.
    at += static_cast<size_t>(bcLevelBytes(picture.width, picture.height, format));
    for (const RgbaImage& level : below) {
        encodeBcImageInto(level, format, quality, texture.pixelData.data() + at);
        at += static_cast<size_t>(bcLevelBytes(level.width, level.height, format));
    }
    return texture;
}

std::vector<uint8_t> ddsFileOf(const EncodedTexture& texture) {
    if (texture.pixelData.empty()) return {};
    std::vector<uint8_t> file(kDdsHeaderSize + texture.pixelData.size());
    storeDdsHeader(file.data(), texture.image.width, texture.image.height, texture.image.fourCC, texture.levels);
    std::copy(texture.pixelData.begin(), texture.pixelData.end(), file.begin() + kDdsHeaderSize);
    return file;
}

std::vector<uint8_t> encodeDds(const RgbaImage& picture, DdsCompression compression, BcQuality quality) {
    return ddsFileOf(encodeTexture(picture, compression, quality));
}
