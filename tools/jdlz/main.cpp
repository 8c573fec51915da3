// jdlz: packs a file into one JDLZ block or unpacks one, for inspecting and
// making the game's compressed data by hand.
//
// Exit codes: 0 success, 1 a file could not be read, decoded or written,
// 2 a usage error.
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "command_line.h"
#include "file_ops.h"
#include "jdlz.h"
#include "jdlz_file.h"
#include "tool_main.h"
#include "vkr_version.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;

// The compressor counts its input in a signed 32-bit length.
constexpr uint64_t kMaxInputSize = 0x7FFFFFFF;
// The compressed size is a u32, so no block is longer than this.
constexpr uint64_t kMaxBlockSize = 0xFFFFFFFFu;

// Returns the failure code so that callers can report and leave in a single return statement.
int fileError(const std::string& path, const std::string& reason) {
    std::fprintf(stderr, "jdlz: %s: %s\n", path.c_str(), reason.c_str());
    return kExitFailed;
}

// The input's bytes, or the reason the tool prints for it; a file larger
// than maxBytes is refused before anything is read.
Result<std::vector<uint8_t>> readInput(const std::string& path, uint64_t maxBytes, const char* tooLarge) {
    Result<std::vector<uint8_t>> read = readWholeFile(path, maxBytes);
    // Keeps the code of the original problem and replaces only its text, so callers can print
    // problem.text directly.
    const auto reason = [&](const char* text) { return Problem{Severity::error, read.problem.code, text, path}; };
    switch (read.problem.code) {
        case ProblemCode::none:
            return read;
        case ProblemCode::tooLarge:
            return reason(tooLarge);
        case ProblemCode::cannotRead:
            return reason("cannot read file");
        case ProblemCode::notAFile:
            // Only a folder gets its own wording; anything else that is not a file drops out of
            // the switch to the general message at the end.
            if (isDirectory(path)) return reason("is a folder");
            break;
        default:
            break;
    }
    return reason("cannot open file");
}

// Called only once the whole result is in memory, so a failed read or decode never touches the
// output path.
int writeOutput(const std::string& path, const std::vector<uint8_t>& bytes) {
    const Status written = writeFileReplacing(path, bytes.data(), bytes.size());
    const std::string& error = written.problem.text;
    if (!written) return fileError(path, error);
    return kExitOk;
}

// The size limit given to readInput is what makes the cast to int32_t below valid: 0x7FFFFFFF is
// the largest value that type holds. Raising the limit alone would turn larger lengths negative.
int compressFile(const std::string& in, const std::string& out) {
    const Result<std::vector<uint8_t>> read =
        readInput(in, kMaxInputSize, "too large to compress (more than 2147483647 bytes)");
    if (!read) return fileError(in, read.problem.text);
    const std::vector<uint8_t>& input = read.value;

    // The buffer is sized for the worst case before compressing, because compress receives no
    // capacity for it; the resize afterwards cuts it to the bytes really produced.
    std::vector<uint8_t> block(JdlzCodec::maxCompressedSize(input.size()));
    const size_t length = JdlzCodec::compress(input.data(), static_cast<int32_t>(input.size()), block.data());
    // A length of 0 is the compressor's failure result and must be caught before the resize, or an
    // empty file would be written as if it were a block.
    if (length == 0) return fileError(in, "out of memory");
    block.resize(length);
    return writeOutput(out, block);
}

int decompressFile(const std::string& in, const std::string& out) {
    const Result<std::vector<uint8_t>> read = readInput(in, kMaxBlockSize, "too large to be a JDLZ block");
    if (!read) return fileError(in, read.problem.text);
    const std::vector<uint8_t>& block = read.value;

    // The codec accepts a stream that stops early; a file that does is cut
    // short, so decodeWhole refuses it.
    std::vector<uint8_t> output;
    // UINT32_MAX is the limit on the unpacked size; the same value goes to wholeDecodeText below,
    // so that the message is built with the limit actually used.
    const JdlzCodec::WholeDecode decoded = JdlzCodec::decodeWhole(block.data(), block.size(), UINT32_MAX, output);
    // Input that is not JDLZ at all gets a short message of its own. This test has to come before
    // the general one, which would also match it.
    if (decoded.status == JdlzCodec::WholeStatus::broken && decoded.result.status == JdlzCodec::DecodeStatus::notJdlz)
        return fileError(in, "not a JDLZ block");
    if (decoded.status != JdlzCodec::WholeStatus::ok)
        return fileError(in, JdlzCodec::wholeDecodeText(decoded, UINT32_MAX));
    return writeOutput(out, output);
}

// The codec does the reading and the replacing itself here, so readInput, its size limit and
// writeOutput are not involved.
int decompressInPlace(const std::string& path) {
    const Status done = JdlzCodec::decompressFileInPlace(path);
    if (!done) return fileError(path, done.problem.text);
    return kExitOk;
}

// Indexes both operands without checking; the counts of 2 and 2 in this command's table entry have
// to guarantee them.
int compressCommand(const CliArgs& args) { return compressFile(args.operands[0], args.operands[1]); }

// The two forms share one table entry that allows one or two operands, so the exact number is
// settled here: "decompress a" gets past the range of 1 to 2 but is refused without --in-place,
// and "decompress --in-place a b" is refused as well.
int decompressCommand(const CliArgs& args) {
    if (args.has("--in-place")) {
        if (args.operands.size() != 1) return reportUsageError("jdlz", "decompress --in-place takes one file");
        return decompressInPlace(args.operands[0]);
    }
    if (args.operands.size() != 2) return reportUsageError("jdlz", "decompress takes an input file and an output file");
    return decompressFile(args.operands[0], args.operands[1]);
}

// Describes the command line as data for toolMain, which is given the handlers as function
// pointers. A new command needs an entry here and a handler that takes CliArgs.
CliTool jdlzTool() {
    CliTool tool;
    tool.program = "jdlz";
    tool.version = VKR_VERSION;
    tool.summary = "pack and unpack the JDLZ blocks of VKR game files";
    tool.commands = {
        {"compress",
         "IN OUT",
         {},
         2,
         2,
         compressCommand,
         "packs the whole of IN (at most 2147483647 bytes) into one JDLZ block",
         "compress takes an input file and an output file"},
        {"decompress",
         "IN OUT\n--in-place FILE",
         {"--in-place"},
         1,
         2,
         decompressCommand,
         "unpacks the JDLZ block in IN; with --in-place, replaces FILE\n"
         "by its unpacked content",
         "decompress takes an input file and an output file"},
    };
    // The spelling of --in-place must agree in three places: here, in the decompress entry above
    // and in the has() call of decompressCommand.
    tool.options = {
        {nullptr, "--in-place", nullptr, nullptr, "decompress: replace FILE by its unpacked content"},
    };
    tool.helpColumn = 20;
    tool.description = nullptr;
    tool.epilogue =
        "OUT (or FILE) is replaced only once it has been written completely; on any failure\n"
        "an existing OUT (or FILE) stays as it was. Use -- before file names that begin with -.\n"
        "Exit status: 0 success, 1 a file could not be read, decoded or written, 2 usage error.\n";
    return tool;
}

}  // namespace

// The buffers hold whole files, so an allocation can fail on large input. Catching it here, around
// the building of the tool description as well, turns that into a message and exit status 1
// instead of an abort.
int main(int argc, char** argv) {
    try {
        return toolMain(jdlzTool(), argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "jdlz: out of memory\n");
        return kExitFailed;
    }
}
