/*
 * Builds a complete DDS file in memory: a header, the picture, then its smaller mip levels,
 * largest first. One block format is settled from the full picture and used for the header and
 * every level. Sizes are summed before encoding, so the buffer is grown once and each level is
 * written straight to its offset.
 */
#include "dds_encode.h"

#include <algorithm>

#include "dds_writer.h"
#include "mipmaps.h"

// Looks at every fourth byte from offset 3, the alpha, and stops at the first that is not 255; an
// empty picture gives false.
bool hasTransparency(const RgbaImage& picture) {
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
        // Only this case goes on to the pixel scan; an explicit choice holds whatever the alpha
        // is.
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

std::vector<uint8_t> encodeDds(const RgbaImage& picture, DdsCompression compression, BcQuality quality) {
    if (picture.width == 0 || picture.height == 0) return {};
    const BcFormat format = compressionFormatFor(picture, compression);
    const std::vector<RgbaImage> below = mipLevelsBelow(picture);
    uint64_t total = kDdsHeaderSize + bcLevelBytes(picture.width, picture.height, format);
    for (const RgbaImage& level : below) total += bcLevelBytes(level.width, level.height, format);
    // The count includes the picture itself: 8 x 4 has 4 x 2, 2 x 1 and 1 x 1 below it, so 4
    // levels.
    std::vector<uint8_t> file = ddsHeaderFor(picture.width, picture.height, format, static_cast<uint32_t>(below.size() + 1));
    // Keeps the header bytes at the front; it may move the buffer, so pointers into it are taken
    // only afterwards.
    file.resize(static_cast<size_t>(total));
    size_t at = kDdsHeaderSize;
    encodeBcImageInto(picture, format, quality, file.data() + at);
    at += static_cast<size_t>(bcLevelBytes(picture.width, picture.height, format));
    for (const RgbaImage& level : below) {
        encodeBcImageInto(level, format, quality, file.data() + at);
        at += static_cast<size_t>(bcLevelBytes(level.width, level.height, format));
    }
    return file;
}
