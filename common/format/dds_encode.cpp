#include "dds_encode.h"

#include <algorithm>

#include "dds_writer.h"
#include "mipmaps.h"

namespace {

// Header flags of the published DDS format, as dds_writer.cpp writes them.
constexpr uint32_t kDdsdCaps = 0x1, kDdsdHeight = 0x2, kDdsdWidth = 0x4, kDdsdPixelFormat = 0x1000,
                   kDdsdMipMapCount = 0x20000, kDdsdLinearSize = 0x80000;
constexpr uint32_t kPixelFormatSize = 32;
constexpr uint32_t kDdpfFourCc = 0x4;
constexpr uint32_t kCapsComplex = 0x8, kCapsTexture = 0x1000, kCapsMipMap = 0x400000;

void store32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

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
        case DdsCompression::automatic:
            break;
    }
    return hasTransparency(picture) ? BcFormat::bc3 : BcFormat::bc1;
}

std::vector<uint8_t> ddsHeaderFor(uint32_t width, uint32_t height, BcFormat format, uint32_t levels) {
    std::vector<uint8_t> header(kDdsHeaderSize, 0);
    uint8_t* h = header.data();
    const uint64_t topLevel = bcLevelBytes(width, height, format);
    store32(h + 0, kDdsMagic);
    store32(h + 4, kDdsHeaderFieldSize);
    store32(h + 8, kDdsdCaps | kDdsdHeight | kDdsdWidth | kDdsdPixelFormat | kDdsdLinearSize |
                       (levels > 1 ? kDdsdMipMapCount : 0));
    store32(h + 12, height);
    store32(h + 16, width);
    store32(h + 20, static_cast<uint32_t>(std::min<uint64_t>(topLevel, 0xFFFFFFFFu)));
    store32(h + 28, levels);
    store32(h + 76, kPixelFormatSize);
    store32(h + 80, kDdpfFourCc);
    store32(h + 84, format == BcFormat::bc1 ? kFourCcDxt1 : kFourCcDxt5);
    store32(h + 108, kCapsTexture | (levels > 1 ? kCapsComplex | kCapsMipMap : 0));
    return header;
}

std::vector<uint8_t> encodeDds(const RgbaImage& picture, DdsCompression compression, BcQuality quality) {
    if (picture.width == 0 || picture.height == 0) return {};
    const BcFormat format = compressionFormatFor(picture, compression);
    const std::vector<RgbaImage> below = mipLevelsBelow(picture);
    uint64_t total = kDdsHeaderSize + bcLevelBytes(picture.width, picture.height, format);
    for (const RgbaImage& level : below) total += bcLevelBytes(level.width, level.height, format);
    std::vector<uint8_t> file = ddsHeaderFor(picture.width, picture.height, format, static_cast<uint32_t>(below.size() + 1));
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
