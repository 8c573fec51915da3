#include "jdlz_file.h"

#include <cstdint>
#include <vector>

#include "atomic_file.h"
#include "byte_io.h"
#include "file_ops.h"
#include "jdlz.h"

namespace JdlzCodec {

namespace {

// The compressed size is a u32, so no block is longer than this.
constexpr uint64_t kMaxBlockFileSize = 0xFFFFFFFFu;

InPlaceResult failWith(InPlaceResult result, const std::string& text, std::string* reason) {
    if (reason) *reason = text;
    return result;
}

}  // namespace

InPlaceResult decompressFileInPlace(const std::string& fileName, std::string* reason) {
    // A huge file is refused before anything is read.
    std::vector<uint8_t> block;
    switch (readWholeFile(fileName, block, kMaxBlockFileSize).status) {
        case ReadStatus::ok:
            break;
        case ReadStatus::tooLarge:
            return failWith(InPlaceResult::decompressFailed, "too large to be a JDLZ block", reason);
        case ReadStatus::readFailed:
            return failWith(InPlaceResult::cannotOpen, "cannot read file", reason);
        case ReadStatus::missing:
        case ReadStatus::notAFile:
        case ReadStatus::openFailed:
            return failWith(InPlaceResult::cannotOpen, "cannot open file", reason);
    }
    if (block.empty()) return failWith(InPlaceResult::empty, "file is empty", reason);
    if (block.size() < 4 || loadU32(block.data()) != kMagic)
        return failWith(InPlaceResult::notJdlz, "not a JDLZ block", reason);

    if (block.size() < kHeaderSize)
        return failWith(InPlaceResult::decompressFailed, "broken JDLZ block: shorter than its header", reason);
    if (block[4] != kVersion)
        return failWith(InPlaceResult::decompressFailed, "unsupported JDLZ version " + std::to_string(block[4]),
                        reason);

    std::vector<uint8_t> output;
    const WholeDecode decoded = decodeWhole(block.data(), block.size(), UINT32_MAX, output);
    if (decoded.status != WholeStatus::ok)
        return failWith(InPlaceResult::decompressFailed, wholeDecodeText(decoded, UINT32_MAX), reason);

    // Through the atomic helper's steps, so a failure says which step it was.
    std::string error;
    AtomicFile replacement;
    if (!atomicCreate(fileName, replacement, &error))
        return failWith(InPlaceResult::cannotReopen, error, reason);
    if (!atomicWrite(replacement, output.data(), output.size(), &error))
        return failWith(InPlaceResult::writeFailed, error, reason);
    if (!atomicCommit(replacement, true, &error)) return failWith(InPlaceResult::writeFailed, error, reason);
    return InPlaceResult::ok;
}

}  // namespace JdlzCodec
