// Rebuilding a DDS file around a texture's pixel data (docs/texture-pack.md,
// "Extracting textures").
#include "dds_writer.h"

#include <algorithm>

#include "bc_decoder.h"
#include "byte_io.h"
#include "pack_reader.h"
#include "picture_codec.h"

namespace {

// Header flags of the published DDS format.
constexpr uint32_t kDdsdCaps = 0x1, kDdsdHeight = 0x2, kDdsdWidth = 0x4, kDdsdPixelFormat = 0x1000,
                   kDdsdMipMapCount = 0x20000, kDdsdLinearSize = 0x80000;
constexpr uint32_t kPixelFormatSize = 32;
constexpr uint32_t kDdpfFourCc = 0x4;
constexpr uint32_t kCapsComplex = 0x8, kCapsTexture = 0x1000, kCapsMipMap = 0x400000;

}  // namespace

// Adds up level sizes from the top until the next one no longer fits. An 8 x 8 DXT1 texture with
// 50 bytes reaches 32, 40 and 48, then 56 is too much, so the answer is 3.
uint32_t mipLevelsIn(uint32_t width, uint32_t height, bool dxt1, uint64_t pixelBytes) {
    uint32_t levels = 0;
    uint64_t used = 0;
    for (;;) {
        used += bcLevelBytes(width, height, dxt1 ? BcFormat::bc1 : BcFormat::bc3);
        if (used > pixelBytes) break;
        ++levels;
        // Tested after counting, so the 1 x 1 level is included. Without this stop, surplus bytes
        // would be counted as further 1 x 1 levels.
        if (width <= 1 && height <= 1) break;
        // A side that has reached 1 stays there while the other goes on halving: 8 x 2, 4 x 1, 2 x
        // 1, 1 x 1.
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
    }
    return std::max(1u, levels);
}

// The buffer at h must have room for kDdsHeaderSize bytes. Offsets count from the magic, so each
// is 4 more than the field's place in the DDS header structure.
void storeDdsHeader(uint8_t* h, uint32_t width, uint32_t height, uint32_t fourCC, uint32_t levels) {
    std::fill(h, h + kDdsHeaderSize, uint8_t(0));
    const uint64_t topImage = bcLevelBytes(width, height, bcFormatOfFourCc(fourCC));
    storeU32(h + 0, kDdsMagic);
    storeU32(h + 4, kDdsHeaderFieldSize);
    storeU32(h + 8, kDdsdCaps | kDdsdHeight | kDdsdWidth | kDdsdPixelFormat | kDdsdLinearSize |
                        (levels > 1 ? kDdsdMipMapCount : 0));
    storeU32(h + 12, height);
    storeU32(h + 16, width);
    // The size is computed in 64 bits and capped, since a plain cast would wrap to a small wrong
    // number.
    storeU32(h + 20, static_cast<uint32_t>(std::min<uint64_t>(topImage, 0xFFFFFFFFu)));
    storeU32(h + 28, levels);
    storeU32(h + 76, kPixelFormatSize);
    storeU32(h + 80, kDdpfFourCc);
    storeU32(h + 84, fourCC);
    // The flags for a mip chain go with more than one level, matching the mip-count flag above.
    storeU32(h + 108, kCapsTexture | (levels > 1 ? kCapsComplex | kCapsMipMap : 0));
}

std::vector<uint8_t> ddsFileOf(const TextureInfo& info, const std::vector<uint8_t>& pixelData) {
    const bool dxt1 = info.fourCC == kFourCcDxt1;
    const uint32_t levels = mipLevelsIn(info.width, info.height, dxt1, pixelData.size());
    std::vector<uint8_t> file(kDdsHeaderSize + pixelData.size());
    storeDdsHeader(file.data(), info.width, info.height, info.fourCC, levels);
    std::copy(pixelData.begin(), pixelData.end(), file.begin() + static_cast<std::ptrdiff_t>(kDdsHeaderSize));
    return file;
}

Result<std::vector<uint8_t>> pngOfTopImage(uint32_t fourCC, uint32_t width, uint32_t height, const uint8_t* pixels,
                                           size_t size) {
    const auto refuse = [](ProblemCode code, const std::string& text) {
        return Problem{Severity::error, code, text, ""};
    };
    // Checked first, so that only the pack's own formats reach bcFormatOfFourCc below.
    if (!isPackFourCc(fourCC))
        return refuse(ProblemCode::unsupported, "found " + fourCcText(fourCC) + ", not DXT1 or DXT5");
    // Limits the sides before decoding, so a damaged header cannot ask for a picture of enormous
    // size.
    if (width == 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide)
        return refuse(ProblemCode::unsupported, "found " + std::to_string(width) + " x " + std::to_string(height));
    RgbaImage picture;
    if (!decodeBcImage(pixels, size, width, height, bcFormatOfFourCc(fourCC), picture))
        return refuse(ProblemCode::damaged, "pixel data shorter than the top image");
    std::vector<uint8_t> png = encodePng(picture);
    if (png.empty()) return refuse(ProblemCode::cannotWrite, "the PNG could not be made");
    return png;
}
