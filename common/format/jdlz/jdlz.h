// JDLZ: the game's compressed-block container. Bytes in, bytes out; no I/O.
// Format and match search described in docs/jdlz.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace JdlzCodec {

inline constexpr uint32_t kMagic = 0x5A4C444Au;  // "JDLZ"
inline constexpr uint8_t kVersion = 2;
inline constexpr size_t kHeaderSize = 16;
// Header plus the first item-flag and form-flag bytes.
inline constexpr size_t kMinBlockSize = 18;

// Worst-case block size for n input bytes (all literals): 18 + n + n/8.
size_t maxCompressedSize(size_t inputLength);

// Compresses input into output, which must hold maxCompressedSize(length)
// bytes. Returns the block length (also stored in the header); an empty input
// gives the 18-byte empty block. Returns 0, leaving output untouched, for a
// negative length, a null pointer where bytes are needed, or when the working
// tables cannot be allocated.
size_t compress(const uint8_t* input, int32_t inputLength, uint8_t* output);

// Compression in two steps, for an input whose last bytes come later:
// compressBeginning compresses as far as the first `available` bytes of the
// inputLength bytes decide, into output (maxCompressedSize(inputLength)
// bytes), and records where it stopped; compressRest takes the whole input,
// the same output and that point and finishes the block. Together they write
// exactly the block compress writes. The compile run no longer uses them
// (it compresses each block whole once every texture's record is known, see
// docs/performance.md); they stay as the codec's offer, tested against
// compress.
struct CompressionPoint {
    uint32_t position = 0;  // input bytes already turned into items
    uint32_t cursor = 0;    // block bytes written
    uint32_t itemFlagAt = 0, formFlagAt = 0;
    uint32_t itemFlagBits = 0, formFlagBits = 0;
};
// False when there was nothing to do early (then use compress) or the
// arguments are wrong; reads only input[0, available).
bool compressBeginning(const uint8_t* input, uint32_t available, int32_t inputLength, uint8_t* output,
                       CompressionPoint& point);
// Returns the block length, or 0 for wrong arguments or when the working
// tables cannot be allocated.
size_t compressRest(const uint8_t* input, int32_t inputLength, uint8_t* output, const CompressionPoint& point);

// The uncompressed size declared by a block, or 0 when blockSize is below 16
// or the magic or version is wrong.
uint32_t declaredSize(const uint8_t* block, size_t blockSize);

enum class DecodeStatus {
    ok,
    notJdlz,               // shorter than a header, wrong magic or wrong version
    badCompressedSize,     // compressed size below 18 or above the bytes given
    outputTooSmall,        // declared size above the output capacity
    streamPastEnd,         // an item or a due flag byte lies past the compressed size
    matchBeforeStart,      // a match reaches back before the first output byte
    matchPastDeclaredSize  // a match would write at or beyond the declared size
};

// Fixed English wording of a status, e.g. "not a JDLZ block".
const char* statusText(DecodeStatus status);

struct DecodeResult {
    DecodeStatus status = DecodeStatus::notJdlz;
    uint32_t declaredSize = 0;  // S from the header, once magic and version passed
    uint32_t produced = 0;      // bytes the stream wrote; below S when it stops early
};

// Decodes a block of blockSize bytes into output (capacity bytes), reporting
// exactly what was wrong. Never reads outside block[0, min(C, blockSize)) nor
// writes outside output[0, min(S, capacity)); on a broken stream the output
// may hold the bytes written before the fault.
DecodeResult decode(const uint8_t* block, size_t blockSize, uint8_t* output, size_t capacity);

// The ways decode can run a block; every one gives the same result, to the
// byte, for any input. `exact` decodes item by item and writes nothing beyond
// each item; the others use it near the edges of the output and the stream
// and run a loop of unconditional 16-byte copies in between: `portable` in
// plain C++, `sse2` with SSE2 registers, `ssse3` adding a byte shuffle for
// overlapping near matches. `automatic` is the fastest the processor runs.
enum class DecodePath { automatic, exact, portable, sse2, ssse3 };

// Whether this build and this processor can run path (automatic always can).
bool decodePathAvailable(DecodePath path);
// The path automatic stands for here.
DecodePath automaticDecodePath();
const char* decodePathName(DecodePath path);

// decode on a chosen path, for tests and benchmarks; a path that is not
// available falls back to automatic.
DecodeResult decodeOnPath(const uint8_t* block, size_t blockSize, uint8_t* output, size_t capacity,
                          DecodePath path);

// Decodes a block of blockSize bytes into output (capacity bytes). Returns the
// header's uncompressed size S, or 0 when the block is wrong or broken: bad
// magic or version, a compressed size below 18 or above blockSize, S above
// capacity, a stream that runs past the compressed size, or a match that
// reaches before the start of the output or past S. A stream that stops
// before producing S bytes is accepted (the rest of the output is left as it
// was), and literals beyond S are skipped. A block declaring S = 0 returns 0,
// which callers read as failure.
uint32_t decompress(const uint8_t* block, size_t blockSize, uint8_t* output, size_t capacity);

// ---- a whole block into a buffer of its own ---------------------------------------
// What the readers of outside blocks (texture packs, jdlz files) share: the
// output is allocated only once the declared size is known to be one that
// the stream can produce and the caller accepts, so a header that claims
// gigabytes costs nothing.

// A two-byte match item writes at most 4098 bytes, so no stream byte stands
// for more than 2049 output bytes (docs/jdlz.md).
inline constexpr uint64_t kMaxExpansionPerStreamByte = 2049;

// The most bytes a block whose header says compressedSize can decode to.
uint64_t mostDecodedBytes(uint32_t compressedSize);

enum class WholeStatus {
    ok,
    broken,               // decode's status says what (result.status)
    moreThanStreamHolds,  // declared size above mostDecodedBytes of the block
    overLimit,            // declared size above the caller's limit
    endsEarly,            // the stream stopped before the declared size
};

struct WholeDecode {
    WholeStatus status = WholeStatus::broken;
    DecodeResult result;      // declaredSize once the header was read
    uint64_t streamBound = 0; // mostDecodedBytes of the block
};

// Decodes the block (blockSize bytes) into output, which ends up holding
// exactly the declared size, or nothing on any status but ok.
WholeDecode decodeWhole(const uint8_t* block, size_t blockSize, uint64_t maxSize, std::vector<uint8_t>& output);

// "broken JDLZ block: a match reaches back before the first output byte",
// "truncated JDLZ block: stream ends after 10 of 20 bytes", ...; empty for ok.
std::string wholeDecodeText(const WholeDecode& decoded, uint64_t maxSize);

}  // namespace JdlzCodec
