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

#include "byte_io.h"
#include "command_line.h"
#include "file_ops.h"
#include "jdlz.h"
#include "jdlz_file.h"
#include "vkr_version.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;

// The compressor counts its input in a signed 32-bit length.
constexpr uint64_t kMaxInputSize = 0x7FFFFFFF;
// One two-byte match item yields at most 4098 bytes.
constexpr uint64_t kMaxExpansionPerStreamByte = 2049;

int fileError(const std::string& path, const std::string& reason) {
    std::fprintf(stderr, "jdlz: %s: %s\n", path.c_str(), reason.c_str());
    return kExitFailed;
}

bool readInput(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason) {
    if (isDirectory(path)) {
        reason = "is a folder";
        return false;
    }
    if (!canOpenForReading(path)) {
        reason = "cannot open file";
        return false;
    }
    if (!readWholeFile(path, bytes)) {
        reason = "cannot read file";
        return false;
    }
    return true;
}

int writeOutput(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string error;
    if (!writeFileReplacing(path, bytes.data(), bytes.size(), &error)) return fileError(path, error);
    return kExitOk;
}

int compressFile(const std::string& in, const std::string& out) {
    // Checked before reading, so a huge file is refused without loading it.
    if (canOpenForReading(in) && fileSize(in) > kMaxInputSize)
        return fileError(in, "too large to compress (more than 2147483647 bytes)");
    std::vector<uint8_t> input;
    std::string reason;
    if (!readInput(in, input, reason)) return fileError(in, reason);
    if (input.size() > kMaxInputSize) return fileError(in, "too large to compress (more than 2147483647 bytes)");

    std::vector<uint8_t> block(JdlzCodec::maxCompressedSize(input.size()));
    const size_t length = JdlzCodec::compress(input.data(), static_cast<int32_t>(input.size()), block.data());
    if (length == 0) return fileError(in, "out of memory");
    block.resize(length);
    return writeOutput(out, block);
}

int decompressFile(const std::string& in, const std::string& out) {
    std::vector<uint8_t> block;
    std::string reason;
    if (!readInput(in, block, reason)) return fileError(in, reason);

    // Check the header before sizing the output by what it declares.
    const JdlzCodec::DecodeResult header = JdlzCodec::decode(block.data(), block.size(), nullptr, 0);
    if (header.status == JdlzCodec::DecodeStatus::notJdlz) return fileError(in, "not a JDLZ block");
    if (header.status == JdlzCodec::DecodeStatus::badCompressedSize)
        return fileError(in, std::string("broken JDLZ block: ") + JdlzCodec::statusText(header.status));
    const uint64_t size = header.declaredSize;
    const uint64_t streamBytes = loadU32(block.data() + 12) - JdlzCodec::kMinBlockSize;
    if (size > streamBytes * kMaxExpansionPerStreamByte)
        return fileError(
            in, "broken JDLZ block: declares " + std::to_string(size) + " bytes, more than its stream can hold");

    std::vector<uint8_t> output(size);
    const JdlzCodec::DecodeResult result = JdlzCodec::decode(block.data(), block.size(), output.data(), output.size());
    if (result.status != JdlzCodec::DecodeStatus::ok)
        return fileError(in, std::string("broken JDLZ block: ") + JdlzCodec::statusText(result.status));
    // The codec accepts a stream that stops early; a file that does is cut short.
    if (result.produced < size)
        return fileError(in, "truncated JDLZ block: stream ends after " + std::to_string(result.produced) + " of " +
                                 std::to_string(size) + " bytes");
    return writeOutput(out, output);
}

int decompressInPlace(const std::string& path) {
    std::string reason;
    if (JdlzCodec::decompressFileInPlace(path, &reason) != JdlzCodec::InPlaceResult::ok) return fileError(path, reason);
    return kExitOk;
}

int compressCommand(const CommandArgs& args) { return compressFile(args.operands[0], args.operands[1]); }

int decompressCommand(const CommandArgs& args) {
    if (args.has("--in-place")) {
        if (args.operands.size() != 1) return reportUsageError("jdlz", "decompress --in-place takes one file");
        return decompressInPlace(args.operands[0]);
    }
    if (args.operands.size() != 2)
        return reportUsageError("jdlz", "decompress takes an input file and an output file");
    return decompressFile(args.operands[0], args.operands[1]);
}

CliTool jdlzTool() {
    CliTool tool;
    tool.program = "jdlz";
    tool.version = VKR_VERSION;
    tool.commands = {
        {"compress", "IN OUT", {}, 2, 2, compressCommand,
         "packs the whole of IN (at most 2147483647 bytes) into one JDLZ block",
         "compress takes an input file and an output file"},
        {"decompress", "IN OUT\n--in-place FILE", {"--in-place"}, 1, 2, decompressCommand,
         "unpacks the JDLZ block in IN; with --in-place, replaces FILE\n"
         "by its unpacked content",
         "decompress takes an input file and an output file"},
    };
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

int main(int argc, char** argv) {
    try {
        return runCommandLine(jdlzTool(), argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "jdlz: out of memory\n");
        return kExitFailed;
    }
}
