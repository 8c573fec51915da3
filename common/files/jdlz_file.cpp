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
// One two-byte match item yields at most 4098 bytes.
constexpr uint64_t kMaxExpansionPerStreamByte = 2049;

InPlaceResult failWith(InPlaceResult result, const std::string& text, std::string* reason) {
    if (reason) *reason = text;
    return result;
}

}  // namespace

InPlaceResult decompressFileInPlace(const std::string& fileName, std::string* reason) {
    if (isDirectory(fileName) || !canOpenForReading(fileName))
        return failWith(InPlaceResult::cannotOpen, "cannot open file", reason);
    // Checked before reading, so a huge file is refused without loading it.
    const int64_t size = fileSizeOf(fileName);
    if (size > static_cast<int64_t>(kMaxBlockFileSize))
        return failWith(InPlaceResult::decompressFailed, "too large to be a JDLZ block", reason);

    std::vector<uint8_t> block;
    if (!readWholeFile(fileName, block)) return failWith(InPlaceResult::cannotOpen, "cannot read file", reason);
    if (block.empty()) return failWith(InPlaceResult::empty, "file is empty", reason);
    if (block.size() < 4 || loadU32(block.data()) != kMagic)
        return failWith(InPlaceResult::notJdlz, "not a JDLZ block", reason);

    if (block.size() < kHeaderSize)
        return failWith(InPlaceResult::decompressFailed, "broken JDLZ block: shorter than its header", reason);
    if (block[4] != kVersion)
        return failWith(InPlaceResult::decompressFailed, "unsupported JDLZ version " + std::to_string(block[4]),
                        reason);

    // Check the header before sizing the output by what it declares.
    const DecodeResult header = decode(block.data(), block.size(), nullptr, 0);
    if (header.status == DecodeStatus::notJdlz || header.status == DecodeStatus::badCompressedSize)
        return failWith(InPlaceResult::decompressFailed, std::string("broken JDLZ block: ") + statusText(header.status),
                        reason);
    const uint64_t declared = header.declaredSize;
    const uint64_t streamBytes = loadU32(block.data() + 12) - kMinBlockSize;
    if (declared > streamBytes * kMaxExpansionPerStreamByte)
        return failWith(
            InPlaceResult::decompressFailed,
            "broken JDLZ block: declares " + std::to_string(declared) + " bytes, more than its stream can hold",
            reason);

    std::vector<uint8_t> output(static_cast<size_t>(declared));
    const DecodeResult result = decode(block.data(), block.size(), output.data(), output.size());
    if (result.status != DecodeStatus::ok)
        return failWith(InPlaceResult::decompressFailed, std::string("broken JDLZ block: ") + statusText(result.status),
                        reason);
    if (result.produced < declared)
        return failWith(InPlaceResult::decompressFailed,
                        "truncated JDLZ block: stream ends after " + std::to_string(result.produced) + " of " +
                            std::to_string(declared) + " bytes",
                        reason);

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
