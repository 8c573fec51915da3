// The block layout and item limits that the JDLZ compressor and decoder
// share (docs/jdlz.md); private to the codec's own files.
#pragma once

#include <cstddef>
#include <cstdint>

namespace JdlzCodec {
namespace block {

// Block layout (docs/jdlz.md, "Block header").
constexpr size_t kUncompressedSizeAt = 8;
constexpr size_t kCompressedSizeAt = 12;
constexpr size_t kFirstItemFlagAt = 16;
constexpr size_t kFirstFormFlagAt = 17;
constexpr uint8_t kHeaderFixedByte = 0x10;

// Match limits (docs/jdlz.md, "Items").
constexpr uint32_t kMinMatch = 3;
constexpr uint32_t kMaxNearDistance = 16;
constexpr uint32_t kMaxNearLength = 4098;
constexpr uint32_t kMinFarDistance = 17;
constexpr uint32_t kMaxFarLength = 34;

// The farthest a match reaches back (the largest far distance).
constexpr uint32_t kRingSize = 2064;

}  // namespace block
}  // namespace JdlzCodec
