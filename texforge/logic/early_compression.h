// Compression of a texture's block begun while the compile run is still
// reading the other files. A block ends with the texture's record, whose
// offsets depend on every texture of the pack, so only the part of the
// block that its pixel data alone decides is compressed early (all but the
// last few KB); save finishes each block once the records are known.
#pragma once

#include <cstdint>
#include <memory>

#include "jdlz.h"

// A block compressed as far as its pixel data goes.
struct EarlyBlock {
    std::unique_ptr<uint8_t[]> stream;  // maxCompressedSize(payload length) bytes
    JdlzCodec::CompressionPoint point;
    bool started = false;  // stream and point hold a beginning to finish
};

// The beginnings wait in memory until save lays the file out beside them,
// so a run begins only this much pixel data early; the rest of a big pack
// is compressed by save alone.
inline constexpr uint64_t kEarlyCompressionBudget = uint64_t(48) << 20;

// Compresses the beginning of the block whose payload is these pixels and
// the texture's record after them; null when there is nothing to begin
// (too little data) or the sizes cannot make a block.
std::shared_ptr<EarlyBlock> beginBlock(const uint8_t* pixels, uint32_t pixelBytes);
