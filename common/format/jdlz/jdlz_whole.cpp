// Whole-block decoding with the output sized only after the header passed.
#include "jdlz.h"

#include "byte_io.h"

namespace JdlzCodec {

// Bounds what a stream of this size can decode to. A block of exactly kMinBlockSize gives 0; a
// smaller one is caught first, since the unsigned subtraction would wrap to a huge bound. Widening
// comes before the product so that it is not cut to 32 bits.
uint64_t mostDecodedBytes(uint32_t compressedSize) {
    if (compressedSize < kMinBlockSize) return 0;
    return (static_cast<uint64_t>(compressedSize) - kMinBlockSize) * kMaxExpansionPerStreamByte;
}

// Runs decode twice: first without output to learn the declared size, then into a buffer of that
// size. The output holds bytes only when the status is ok; every other way out leaves it empty.
WholeDecode decodeWhole(const uint8_t* block, size_t blockSize, uint64_t maxSize, std::vector<uint8_t>& output) {
    output.clear();
    WholeDecode whole;
    // The header alone: with no output room, only its own faults count.
    whole.result = decode(block, blockSize, nullptr, 0);
    if (whole.result.status == DecodeStatus::notJdlz || whole.result.status == DecodeStatus::badCompressedSize)
        return whole;
    // decode checked that the compressed size lies within blockSize.
    whole.streamBound = mostDecodedBytes(loadU32(block + 12));
    const uint64_t declared = whole.result.declaredSize;
    // Tested before maxSize, so a size that breaks both bounds is reported as a broken block, not
    // as one over the limit.
    if (declared > whole.streamBound) {
        whole.status = WholeStatus::moreThanStreamHolds;
        return whole;
    }
    if (declared > maxSize) {
        whole.status = WholeStatus::overLimit;
        return whole;
    }
    output.resize(static_cast<size_t>(declared));
    whole.result = decode(block, blockSize, output.data(), output.size());
    if (whole.result.status != DecodeStatus::ok) {
        whole.status = WholeStatus::broken;
    } else if (whole.result.produced < declared) {
        // decode can succeed and still produce fewer bytes than declared, so its ok alone does not
        // make the block whole.
        whole.status = WholeStatus::endsEarly;
    } else {
        whole.status = WholeStatus::ok;
        return whole;
    }
    output.clear();
    output.shrink_to_fit();
    return whole;
}

std::string wholeDecodeText(const WholeDecode& decoded, uint64_t maxSize) {
    const std::string declared = std::to_string(decoded.result.declaredSize);
    switch (decoded.status) {
        case WholeStatus::ok:
            return std::string();
        case WholeStatus::broken:
            // Only this case reaches the last line, which takes its reason from decode's own
            // status.
            break;
        case WholeStatus::moreThanStreamHolds:
            return "broken JDLZ block: declares " + declared + " bytes, more than its stream can hold";
        case WholeStatus::overLimit:
            return "JDLZ block declares " + declared + " bytes, more than the " + std::to_string(maxSize) +
                   " bytes allowed";
        case WholeStatus::endsEarly:
            return "truncated JDLZ block: stream ends after " + std::to_string(decoded.result.produced) + " of " +
                   declared + " bytes";
    }
    return std::string("broken JDLZ block: ") + statusText(decoded.result.status);
}

}  // namespace JdlzCodec
