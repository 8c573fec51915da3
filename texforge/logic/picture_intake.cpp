#include "picture_intake.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "file_ops.h"
#include "mipmaps.h"
#include "picture_budget.h"
#include "picture_codec.h"
#include "platform.h"
#include "text.h"

namespace {

std::string sidesText(uint32_t width, uint32_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// The file's name is shown escaped in every line about it: a name may hold
// any byte but the separator.
PictureIntake refused(ProblemCode code, const std::string& line, const std::string& fileName,
                      const std::string& found) {
    PictureIntake result;
    result.refusal = Problem{Severity::error, code, line + printableText(fileName) + "\nfound " + found, fileName};
    return result;
}

// Opening failed: the system's reason, when it gave one, is what was found.
PictureIntake notOpened(ProblemCode code, const std::string& fileName, const std::string& reason) {
    PictureIntake result;
    result.refusal = Problem{Severity::error, code, failedToOpenText(printableText(fileName)), fileName};
    if (!reason.empty()) result.refusal.text += "\nfound " + reason;
    return result;
}

// The most memory a picture of these sides holds at once on its way to a
// DDS file, by the steps that hold the most: the decoder (decode bytes:
// pictureDecodeBytes, the RGBA result included), the
// resize (the picture, its linear copy, the half-resampled rows and the
// result, each linear pixel seven floats: colour straight and
// premultiplied, and alpha; a big picture halved in bytes before it) and
// the encoder's mip chain.
uint64_t memoryNeeded(const PictureHeader& header, uint64_t decode, uint32_t outWidth, uint32_t outHeight) {
    constexpr uint64_t kLinearPixel = 7 * sizeof(float);
    const uint64_t outPixels = uint64_t(outWidth) * outHeight;
    if (outWidth == header.width && outHeight == header.height) return decode + outPixels * 16;
    // Halvings first (resizeToAllowedSize): each holds its input and a
    // quarter of it, in bytes; the cubic then works on what is left.
    uint64_t width = header.width, height = header.height, halving = 0;
    for (unsigned i = halvingsBeforeResize(header.width, header.height); i > 0; --i) {
        halving = std::max(halving, width * height * 4 + (width / 2) * (height / 2) * 4);
        width /= 2;
        height /= 2;
    }
    const uint64_t cubic = width * height * (4 + kLinearPixel) + uint64_t(outWidth) * height * kLinearPixel +
                           outPixels * (kLinearPixel + 4);
    return std::max({decode, halving, cubic}) + outPixels * 16;
}

// Picture formats of paint programs and cameras that the picture reader
// does not read, by extension, with the name a modder knows them by.
struct UnreadFormat {
    const char* extension;
    const char* name;
};
const UnreadFormat kUnreadFormats[] = {
    {"webp", "WebP"},        {"xcf", "GIMP XCF"},      {"kra", "Krita KRA"},
    {"ora", "OpenRaster"},   {"tif", "TIFF"},          {"tiff", "TIFF"},
    {"heic", "HEIC"},        {"heif", "HEIF"},         {"avif", "AVIF"},
    {"jxl", "JPEG XL"},      {"jp2", "JPEG 2000"},     {"psb", "Photoshop PSB"},
    {"exr", "OpenEXR"},      {"hdr", "Radiance HDR"},  {"svg", "SVG"},
    {"ico", "icon"},         {"pcx", "PCX"},           {"pdn", "Paint.NET"},
    {"clip", "Clip Studio"}, {"sai", "PaintTool SAI"}, {"afphoto", "Affinity Photo"},
    {"qoi", "QOI"},          {"pic", "PIC"},           {"ppm", "PPM"},
    {"pgm", "PGM"},          {"pnm", "PNM"},
};

std::string lowerExtension(const std::string& fileName) {
    const size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return "";
    std::string extension = fileName.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

PictureIntake refusedSides(const std::string& line, const std::string& fileName, uint32_t w, uint32_t h,
                           const PictureSettings& settings) {
    PictureIntake result = refused(ProblemCode::unsupported, line, fileName, sidesText(w, h));
    if (w != 0 && h != 0 && w <= kMaxPictureSide && h <= kMaxPictureSide)
        result.refusal.text += "\n" + sidesHint(w, h, settings.resizeOffered);
    return result;
}

}  // namespace

bool isTextureFileName(const std::string& fileName) {
    return wildcardMatch("*.dds", fileName) || pictureKindOfName(fileName) != PictureKind::none;
}

LogLine leftOutLine(const std::string& fileName) {
    const std::string extension = lowerExtension(fileName);
    const std::string shown = printableText(fileName);
    for (const UnreadFormat& format : kUnreadFormats)
        if (extension == format.extension)
            return {Severity::error, shown + ": texforge does not read " + format.name + " pictures; save it as PNG"};
    return {Severity::warning, shown + ": not a DDS file or a picture texforge reads; left out"};
}

std::string sidesHint(uint32_t width, uint32_t height, bool resizeOffered) {
    const std::string nearest = sidesText(nearestAllowedSide(width), nearestAllowedSide(height));
    if (resizeOffered) return "use --resize to scale it to " + nearest + ", or resize the picture";
    return "resize the picture to " + nearest;
}

PictureIntake pictureIntakeFromBytes(const std::string& fileName, const uint8_t* data, size_t size,
                                     const PictureSettings& settings) {
    const Result<PictureHeader> read = readPictureHeader(data, size);
    if (read.problem.code == ProblemCode::tooLarge)
        return refused(ProblemCode::tooLarge, kPictureSideOverLimit, fileName, read.problem.text);
    if (!read) return refused(ProblemCode::damaged, kPictureUnreadable, fileName, read.problem.text);
    const PictureHeader& header = read.value;
    const uint32_t w = header.width, h = header.height;
    // The rules of a DDS file, in the same order; sides are read from the
    // header before a single pixel is decoded.
    const bool allowed = isPowerOfTwo(w) && isPowerOfTwo(h) && w <= kMaxTextureSide && h <= kMaxTextureSide;
    if (!allowed && (!settings.resize || w == 0 || h == 0)) {
        if (!isPowerOfTwo(w) || !isPowerOfTwo(h))
            return refusedSides("Height and width must be power of 2: ", fileName, w, h, settings);
        return refusedSides("Height and width can't be over 2048 pixels: ", fileName, w, h, settings);
    }
    if (w > kMaxPictureSide || h > kMaxPictureSide)
        return refused(ProblemCode::tooLarge, kPictureSideOverLimit, fileName, sidesText(w, h));

    // The file must hold what it claims before any memory is taken for it,
    // then the picture waits for its share of the memory all threads share,
    // held until its DDS file is made.
    const uint32_t outWidth = allowed ? w : nearestAllowedSide(w), outHeight = allowed ? h : nearestAllowedSide(h);
    const uint64_t need = memoryNeeded(header, pictureDecodeBytes(data, size, header), outWidth, outHeight);
    std::optional<BudgetShare> share;
    RgbaImage picture;
    PictureRefusal refusal;
    if (!decodeWithinBudget(data, size, header, allowed ? kMaxTextureSide : kMaxPictureSide, need, share, picture,
                            refusal))
        return refused(ProblemCode::damaged, refusal.rule, fileName, refusal.found);
    PictureIntake result;
    if (!allowed) {
        picture = resizeToAllowedSize(std::move(picture));
        result.note.text = "Resized " + sidesText(w, h) + " to " + sidesText(picture.width, picture.height) + ": " +
                           printableText(fileName);
    }
    result.texture = encodeTexture(picture, settings.compression, settings.quality);
    if (result.texture.pixelData.empty())
        return refused(ProblemCode::unsupported, "Picture cannot be encoded: ", fileName, sidesText(w, h));
    result.accepted = true;
    return result;
}

PictureIntake pictureIntakeFromFile(const std::string& path, const PictureSettings& settings) {
    const std::string fileName = fileNameOf(path);
    // Opening a FIFO would wait for a writer: only regular files are read.
    const Result<uint64_t> found = examineFile(path, kMaxPictureFileBytes);
    if (found.problem.code == ProblemCode::notFound || found.problem.code == ProblemCode::notAFile)
        return notOpened(ProblemCode::notAFile, fileName, "");
    const Result<std::vector<uint8_t>> read =
        found ? readWholeFile(path, kMaxPictureFileBytes) : Result<std::vector<uint8_t>>(found.problem);
    // A file that grew past the limit while it was read is named by its size as examined.
    if (read.problem.code == ProblemCode::tooLarge)
        return refused(ProblemCode::tooLarge, "Invalid size: ", fileName, std::to_string(found.value) + " bytes");
    if (!read) return notOpened(ProblemCode::cannotOpen, fileName, read.problem.text);
    return pictureIntakeFromBytes(fileName, read.value.data(), read.value.size(), settings);
}
