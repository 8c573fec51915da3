// Checking DDS files and admitting accepted ones into the pack.
#include "dds_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "byte_io.h"
#include "file_ops.h"
#include "hash.h"
#include "mipmaps.h"
#include "pack_reader.h"
#include "platform.h"
#include "text.h"

namespace {

std::string sidesText(const DdsImage& image) {
    return std::to_string(image.width) + " x " + std::to_string(image.height);
}

// "44 44 53 00": the first bytes of a file, for saying what was found.
std::string bytesText(const uint8_t* bytes, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%s%02X", i ? " " : "", bytes[i]);
        text += hex;
    }
    return text;
}

Problem refusal(ProblemCode code, const std::string& text, const std::string& path) {
    return Problem{Severity::error, code, text, path};
}

void sayAll(const LogSink& log, const std::vector<LogLine>& lines) {
    if (log)
        for (const LogLine& line : lines) log(line);
}

bool refuse(const LogSink& log, const Problem& problem) {
    sayAll(log, logLinesOf(problem));
    return false;
}

}  // namespace

Problem notRegularFileProblem(const std::string& fileName) {
    return Problem{Severity::warning, ProblemCode::notAFile, "Not a regular file, skipped: " + printableText(fileName),
                   fileName};
}

Status checkDds(const std::string& path, bool explain) {
    return checkDdsFile(path, readWholeFile(path, kMaxDdsFileSize), explain);
}

Status checkDdsFile(const std::string& path, const Result<std::vector<uint8_t>>& read, bool explain) {
    // The name as the lines show it: a name may hold any byte but the separator.
    const std::string fileName = printableText(fileNameOf(path));
    // What was found, on a line of its own under the refusal, when wanted.
    const auto found = [explain](const std::string& what) { return explain ? "\nfound " + what : std::string(); };
    // Opening a FIFO for reading waits for a writer, so the reader never
    // opens anything but a regular file; what else exists is skipped.
    if (read.problem.code == ProblemCode::notAFile && !isDirectory(path))
        return notRegularFileProblem(fileNameOf(path));
    if (read.problem.code == ProblemCode::tooLarge)
        return refusal(ProblemCode::tooLarge,
                       "Invalid size: " + fileName + found(std::to_string(fileSize(path)) + " bytes"), path);
    if (!read) return refusal(ProblemCode::cannotOpen, failedToOpenText(fileName), path);
    const std::vector<uint8_t>& file = read.value;
    DdsImage image;
    // A side the game can't take: what was found, then the sizes it can.
    const auto sides = [&] {
        std::string lines = found(sidesText(image));
        if (explain && image.width != 0 && image.height != 0)
            lines += "\nresize the picture to " + std::to_string(nearestAllowedSide(image.width)) + " x " +
                     std::to_string(nearestAllowedSide(image.height)) + " and save it as DDS again";
        return lines;
    };
    switch (firstBrokenDdsRule(file.data(), file.size(), image)) {
        case DdsRule::passed:
            return {};
        case DdsRule::size:
            return refusal(ProblemCode::damaged,
                           "Invalid size: " + fileName + found(std::to_string(file.size()) + " bytes"), path);
        case DdsRule::magic:
            return refusal(ProblemCode::unsupported,
                           "File is not Direct Draw Surface: " + fileName +
                               found("the bytes " + bytesText(file.data(), 4) + " where \"DDS \" belongs"),
                           path);
        case DdsRule::fourCc:
            return refusal(ProblemCode::unsupported,
                           "Supported compression are: DXT1 and DXT5: " + fileName + found(fourCcText(image.fourCC)),
                           path);
        case DdsRule::powerOfTwo:
            return refusal(ProblemCode::unsupported, "Height and width must be power of 2: " + fileName + sides(),
                           path);
        case DdsRule::side:
            return refusal(ProblemCode::unsupported,
                           "Height and width can't be over 2048 pixels: " + fileName + sides(), path);
        case DdsRule::topImage:
            break;
    }
    const uint64_t pixelBytes = file.size() - kDdsHeaderSize;
    const uint64_t topImage = bcLevelBytes(image.width, image.height, bcFormatOfFourCc(image.fourCC));
    return refusal(ProblemCode::damaged,
                   "Pixel data shorter than the top image (" + std::to_string(pixelBytes) + " of " +
                       std::to_string(topImage) + " bytes): " + fileName,
                   path);
}

bool addDds(TexturePack& pack, const std::string& path, const LogSink& log) {
    Result<std::vector<uint8_t>> read = readWholeFile(path, kMaxDdsFileSize);
    if (read.problem.code == ProblemCode::tooLarge)
        return refuse(log, refusal(ProblemCode::tooLarge, "Invalid size: " + printableText(path), path));
    if (!read) return refuse(log, refusal(ProblemCode::cannotOpen, failedToOpenText(printableText(path)), path));
    return addDdsBytes(pack, path, std::move(read.value), log);
}

Status admitDdsBytes(TexturePack& pack, const std::string& path, std::vector<uint8_t> file) {
    // This message has "file" before its colon, the check's has not.
    DdsImage image;
    const DdsRule rule = firstBrokenDdsRule(file.data(), file.size(), image);
    if (rule == DdsRule::size) return refusal(ProblemCode::damaged, "Invalid size: " + printableText(path), path);
    if (rule == DdsRule::magic)
        return refusal(ProblemCode::unsupported, "File is not Direct Draw Surface file: " + printableText(path), path);
    // Moved, not copied: a fresh copy of every texture would cost its page
    // faults on top of the read's.
    file.erase(file.begin(), file.begin() + kDdsHeaderSize);
    return pack.admit(path, image, std::move(file));
}

bool addDdsBytes(TexturePack& pack, const std::string& path, std::vector<uint8_t> file, const LogSink& log) {
    const Status admitted = admitDdsBytes(pack, path, std::move(file));
    if (!admitted) return refuse(log, admitted.problem);
    sayAll(log, admittedLines(pack.entries.back()));
    return true;
}
