/*
 * Replaces a JDLZ file with its decompressed content. The file is read whole, its header is
 * checked, and the block is decoded in memory; only a complete decode reaches writeFileReplacing,
 * so every earlier failure returns with the file untouched.
 */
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

Problem failWith(ProblemCode code, const std::string& text, const std::string& fileName) {
    return {Severity::error, code, text, fileName};
}

}  // namespace

Status decompressFileInPlace(const std::string& fileName) {
    // A huge file is refused before anything is read.
    Result<std::vector<uint8_t>> read = readWholeFile(fileName, kMaxBlockFileSize);
    if (read.problem.code == ProblemCode::tooLarge)
        return failWith(ProblemCode::tooLarge, "too large to be a JDLZ block", fileName);
    if (read.problem.code == ProblemCode::cannotRead)
        return failWith(ProblemCode::cannotRead, "cannot read file", fileName);
    // Gathers the remaining failures, such as a missing file or a folder, under cannotOpen.
    if (!read) return failWith(ProblemCode::cannotOpen, "cannot open file", fileName);
    const std::vector<uint8_t> block = std::move(read.value);
    if (block.empty()) return failWith(ProblemCode::damaged, "file is empty", fileName);
    // The length is tested first because loadU32 needs four bytes; a shorter file counts as no
    // JDLZ block at all.
    if (block.size() < 4 || loadU32(block.data()) != kMagic)
        return failWith(ProblemCode::damaged, "not a JDLZ block", fileName);

    if (block.size() < kHeaderSize)
        return failWith(ProblemCode::damaged, "broken JDLZ block: shorter than its header", fileName);
    if (block[4] != kVersion)
        return failWith(ProblemCode::unsupported, "unsupported JDLZ version " + std::to_string(block[4]), fileName);

    std::vector<uint8_t> output;
    // The same output limit goes to wholeDecodeText below, so the message speaks of the limit the
    // decode ran with.
    const WholeDecode decoded = decodeWhole(block.data(), block.size(), UINT32_MAX, output);
    if (decoded.status != WholeStatus::ok)
        return failWith(ProblemCode::damaged, wholeDecodeText(decoded, UINT32_MAX), fileName);
    return writeFileReplacing(fileName, output.data(), output.size());
}

}  // namespace JdlzCodec
