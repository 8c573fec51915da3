/*
 * Reserves a stream large enough for pixels and record together, then compresses into it only what
 * the pixels decide.
 */
#include "early_compression.h"

#include <limits>

#include "texture_pack_format.h"

std::shared_ptr<EarlyBlock> beginBlock(const uint8_t* pixels, uint32_t pixelBytes) {
    // Summed in 64 bits, so a pixelBytes near 4 GB cannot wrap and pass the int32_t limit.
    const uint64_t payloadLength = uint64_t(pixelBytes) + kTextureInfoSize;
    if (!pixels || payloadLength > uint64_t(std::numeric_limits<int32_t>::max())) return nullptr;
    auto block = std::make_shared<EarlyBlock>();
    block->stream.reset(new uint8_t[JdlzCodec::maxCompressedSize(payloadLength)]);
    block->started = JdlzCodec::compressBeginning(pixels, pixelBytes, static_cast<int32_t>(payloadLength),
                                                  block->stream.get(), block->point);
    if (!block->started) return nullptr;
    return block;
}
