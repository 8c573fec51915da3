// Placeholder until the codec lands.
#include "jdlz.h"

namespace JdlzCodec {
size_t maxCompressedSize(size_t n) { return kMinBlockSize + n + n / 8; }
size_t compress(const uint8_t*, int32_t, uint8_t*) { return 0; }
uint32_t declaredSize(const uint8_t*, size_t) { return 0; }
uint32_t decompress(const uint8_t*, size_t, uint8_t*, size_t) { return 0; }
}  // namespace JdlzCodec
