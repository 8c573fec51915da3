// DDS files made from the textures of a pack: texforge-cli extract writes
// them so that common DDS viewers and editors open them, and compiling them
// again gives the same pack.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "problem.h"
#include "texture_pack_format.h"

inline constexpr uint32_t kDdsHeaderFieldSize = 124;  // dwSize: the header after the magic

// How many whole mip levels, from the top image down to 1 x 1, the pixel
// data holds one after the other; at least 1, also for data that is cut off.
uint32_t mipLevelsIn(uint32_t width, uint32_t height, bool dxt1, uint64_t pixelBytes);

// Writes the 128 header bytes of a DXT1 or DXT5 texture at header: magic,
// sides, linear size of the top image, mip-map count, the FourCC pixel
// format and the texture caps, the rest zero.
void storeDdsHeader(uint8_t* header, uint32_t width, uint32_t height, uint32_t fourCC, uint32_t levels);

// A 128-byte DDS header for the texture (magic, sides, linear size of the
// top image, mip-map count from the pixel data, the FourCC pixel format and
// the texture caps) followed by the pixel data unchanged.
std::vector<uint8_t> ddsFileOf(const TextureInfo& info, const std::vector<uint8_t>& pixelData);

// The top image of a DXT1 or DXT5 texture as a PNG file (texforge-cli
// extract --png and convert), or the Problem in words for the caller's
// sentence: unsupported for another fourCC ("found DXT3, not DXT1 or DXT5")
// or a side of 0 or over kMaxPictureSide, damaged for pixel data shorter
// than the top image, cannotWrite when the PNG cannot be made.
Result<std::vector<uint8_t>> pngOfTopImage(uint32_t fourCC, uint32_t width, uint32_t height, const uint8_t* pixels,
                                           size_t size);
