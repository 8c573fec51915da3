// JDLZ: the game's compressed-block container. Bytes in, bytes out; no I/O.
// Format described in docs/jdlz.md.
#pragma once

#include <cstddef>
#include <cstdint>

namespace JdlzCodec {

inline constexpr uint32_t kMagic = 0x5A4C444Au;  // "JDLZ"
inline constexpr uint8_t kVersion = 2;
inline constexpr size_t kHeaderSize = 16;
// Header plus the first item-flag and form-flag bytes.
inline constexpr size_t kMinBlockSize = 18;

// Worst-case block size for n input bytes (all literals): 18 + n + n/8.
size_t maxCompressedSize(size_t inputLength);

// Compresses input into output, which must hold maxCompressedSize(length)
// bytes. Returns the block length (also stored in the header).
// Returns 0 only when the working tables cannot be allocated.
size_t compress(const uint8_t* input, int32_t inputLength, uint8_t* output);

// The uncompressed size declared by a block, or 0 when blockSize is below 16
// or the magic or version is wrong.
uint32_t declaredSize(const uint8_t* block, size_t blockSize);

// Decodes a block of blockSize bytes into output (capacity bytes). Returns the
// header's uncompressed size S, or 0 when the block is wrong or broken: bad
// magic or version, a compressed size below 18 or above blockSize, S above
// capacity, a stream that runs past the compressed size, or a match that
// reaches before the start of the output. Never reads outside the block
// nor writes outside output[0, min(S, capacity)).
uint32_t decompress(const uint8_t* block, size_t blockSize, uint8_t* output, size_t capacity);

}  // namespace JdlzCodec
