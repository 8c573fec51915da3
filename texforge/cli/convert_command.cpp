// texforge-cli convert: pictures into DDS files, DDS files into PNG.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "dds_writer.h"
#include "file_ops.h"
#include "ordered_work.h"
#include "picture_codec.h"
#include "picture_intake.h"
#include "text.h"
#include "texforge_cli.h"

namespace {

// The biggest DDS file convert reads: a 16384 x 16384 DXT5 with its mips.
constexpr uint64_t kMaxConvertDdsBytes = uint64_t(360) << 20;

// A DDS file's top image as PNG bytes; false with the error printed.
bool pngOfDdsFile(const std::string& path, std::vector<uint8_t>& png) {
    const std::string shown = printableText(path);
    // A larger file comes back as a problem instead of bytes, and fileReadProblem gets the same
    // limit so that its message can name it.
    const Result<std::vector<uint8_t>> read = readWholeFile(path, kMaxConvertDdsBytes);
    if (!read) {
        std::fprintf(stderr, "ERROR: %s\n", fileReadProblem(read.problem, shown, kMaxConvertDdsBytes).c_str());
        return false;
    }
    const std::vector<uint8_t>& file = read.value;
    // A file holding only the header is refused too. Past this point at least one byte follows the
    // header, so the size subtraction below cannot wrap around.
    if (file.size() <= kDdsHeaderSize) {
        std::fprintf(stderr, "ERROR: Invalid size: %s\n  found %zu bytes\n", shown.c_str(), file.size());
        return false;
    }
    const DdsImage image = parseDdsHeader(file.data(), file.size());
    if (image.magic != kDdsMagic) {
        std::fprintf(stderr, "ERROR: File is not Direct Draw Surface: %s\n", shown.c_str());
        return false;
    }
    Result<std::vector<uint8_t>> made = pngOfTopImage(image.fourCC, image.width, image.height,
                                                      file.data() + kDdsHeaderSize, file.size() - kDdsHeaderSize);
    if (!made) {
        std::fprintf(stderr, "ERROR: Texture cannot be made a picture: %s\n  %s\n", shown.c_str(),
                     made.problem.text.c_str());
        return false;
    }
    // The caller's buffer is touched only here, so it stays as it was on every failure.
    png = std::move(made.value);
    return true;
}

}  // namespace

int convertCommand(const CliArgs& args) {
    std::string folder;
    // Settled before any input is read, so an unusable -o folder ends the run with nothing
    // converted. An empty result means beside each input here, not the current folder.
    if (!outputFolder(args.value("--output"), folder)) return kExitFailed;

    const PictureSettings pictures = picturesOf(args);
    // The counters and the list of targets are changed only in write, never in encode, so the
    // worker threads share no changing state through them.
    size_t converted = 0, failed = 0;
    std::vector<std::string> taken;  // upper-cased targets of this run
    // Pictures are encoded on worker threads a few ahead; each input is
    // written and reported here, in the order given.
    auto isPictureName = [](const std::string& path) {
        return pictureKindOfName(fileNameOf(path)) != PictureKind::none;
    };
    // A DDS input leaves its intake untouched; its reading and decoding happen later, in write.
    auto encode = [&](size_t i, PictureIntake& intake) {
        if (isPictureName(args.operands[i])) intake = pictureIntakeFromFile(args.operands[i], pictures);
    };
    // Every path returns true, failures included: one bad input is counted and the inputs after it
    // still get their turn.
    auto write = [&](size_t i, PictureIntake& intake) {
        const std::string& path = args.operands[i];
        const std::string fileName = fileNameOf(path);
        const bool isPicture = isPictureName(path);
        const bool isDds = !isPicture && wildcardMatch("*.dds", fileName);
        if (!isPicture && !isDds) {
            std::fprintf(stderr, "ERROR: Not a picture (.png, .tga, .bmp, .jpg, .jpeg) or .dds file: %s\n",
                         printableText(path).c_str());
            ++failed;
            return true;
        }
        // Beside the input, or in the -o folder, under the input's base name.
        const std::string base = fileNameOf(path).substr(0, fileName.find_last_of('.'));
        // Cutting off the name's length keeps the separator: "art/wall.v2.png" gives "art/", and a
        // bare file name gives "".
        const std::string besideFolder = path.substr(0, path.size() - fileName.size());
        // Only the last extension is swapped, so "art/wall.v2.png" becomes "art/wall.v2.dds".
        const std::string target = (folder.empty() ? besideFolder : folder) + base + (isPicture ? ".dds" : ".png");
        const std::string shownTarget = printableText(target);
        const std::string key = toUpperAscii(target);
        // Tested before the check for existing files. Otherwise, with --overwrite, wall.tga would
        // replace the wall.dds just made from wall.png. Upper-casing makes Wall.png and wall.tga
        // clash as well.
        if (std::find(taken.begin(), taken.end(), key) != taken.end()) {
            std::fprintf(stderr, "ERROR: Two inputs make the same file, the first one kept: %s\n", shownTarget.c_str());
            ++failed;
            return true;
        }
        // A kept file counts as a failure, so the exit code tells a script that this input was not
        // converted.
        if (pathExists(target) && !args.has("--overwrite")) {
            std::fprintf(stderr, "ERROR: File exists, kept (use -y to replace it): %s\n", shownTarget.c_str());
            ++failed;
            return true;
        }
        std::vector<uint8_t> bytes;
        if (isPicture) {
            // The worker only stored the refusal; printing it here keeps the messages in input
            // order.
            if (!intake.accepted) {
                for (const LogLine& line : logLinesOf(intake.refusal)) printLine(line, args.has("--quiet"));
                ++failed;
                return true;
            }
            if (!intake.note.text.empty()) printLine(intake.note, args.has("--quiet"));
            bytes = ddsFileOf(intake.texture);
        } else if (!pngOfDdsFile(path, bytes)) {
            // pngOfDdsFile has already printed the reason.
            ++failed;
            return true;
        }
        const Status written = writeFileReplacing(target, bytes.data(), bytes.size());
        const std::string& error = written.problem.text;
        if (!written) {
            std::fprintf(stderr, "ERROR: Failed to write file (%s): %s\n", error.c_str(), shownTarget.c_str());
            ++failed;
            return true;
        }
        // Recorded only after a successful write, so when the first of two clashing inputs fails,
        // the second may still make the file.
        taken.push_back(key);
        printLine({Severity::note, "Converted: " + printableText(path) + " -> " + shownTarget}, args.has("--quiet"));
        ++converted;
        return true;
    };
    runInOrder<PictureIntake>(args.operands.size(), workerThreads(jobsOf(args)), encode, write);
    if (!args.has("--quiet")) std::printf("Summary: %zu converted, %zu failed\n", converted, failed);
    // A single failure decides the code: three converted and one failed still gives kExitFailed.
    return failed ? kExitFailed : kExitOk;
}
