#include "picture_intake.h"

#include <utility>

#include "file_ops.h"
#include "mipmaps.h"
#include "picture_codec.h"
#include "platform.h"
#include "text.h"

namespace {

std::string sidesText(uint32_t width, uint32_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

PictureIntake refused(const std::string& line, const std::string& fileName, const std::string& found) {
    PictureIntake result;
    result.refusal = {LogSeverity::error, line + fileName};
    result.found = {LogSeverity::detail, "found " + found};
    return result;
}

}  // namespace

bool isTextureFileName(const std::string& fileName) {
    return wildcardMatch("*.dds", fileName) || pictureKindOfName(fileName) != PictureKind::none;
}

PictureIntake pictureIntakeFromBytes(const std::string& fileName, const uint8_t* data, size_t size,
                                     const PictureSettings& settings) {
    std::string problem;
    PictureHeader header;
    if (!readPictureHeader(data, size, header, problem)) {
        if (header.sideOverLimit)
            return refused("Height and width can't be over 16384 pixels, even to resize: ", fileName, problem);
        return refused("Picture cannot be read: ", fileName, problem);
    }
    const uint32_t w = header.width, h = header.height;
    // The rules of a DDS file, in the same order; sides are read from the
    // header before a single pixel is decoded.
    const bool allowed = isPowerOfTwo(w) && isPowerOfTwo(h) && w <= kMaxTextureSide && h <= kMaxTextureSide;
    if (!allowed && (!settings.resize || w == 0 || h == 0)) {
        if (!isPowerOfTwo(w) || !isPowerOfTwo(h))
            return refused("Height and width must be power of 2: ", fileName, sidesText(w, h));
        return refused("Height and width can't be over 2048 pixels: ", fileName, sidesText(w, h));
    }
    if (w > kMaxPictureSide || h > kMaxPictureSide)
        return refused("Height and width can't be over 16384 pixels, even to resize: ", fileName, sidesText(w, h));

    RgbaImage picture;
    if (!decodePicture(data, size, allowed ? kMaxTextureSide : kMaxPictureSide, picture, problem))
        return refused("Picture cannot be read: ", fileName, problem);
    PictureIntake result;
    if (!allowed) {
        picture = resizeToAllowedSize(picture);
        result.note.text =
            "Resized " + sidesText(w, h) + " to " + sidesText(picture.width, picture.height) + ": " + fileName;
    }
    result.texture = encodeTexture(picture, settings.compression, settings.quality);
    if (result.texture.pixelData.empty()) return refused("Picture cannot be encoded: ", fileName, sidesText(w, h));
    result.accepted = true;
    return result;
}

PictureIntake pictureIntakeFromFile(const std::string& path, const PictureSettings& settings) {
    const std::string fileName = fileNameOf(path);
    // Opening a FIFO would wait for a writer: only regular files are read.
    if (!isRegularFile(path)) {
        PictureIntake result;
        result.refusal = {LogSeverity::error, "Failed to open file: " + fileName};
        return result;
    }
    std::vector<uint8_t> bytes;
    const FileRead read = readWholeFile(path, bytes, kMaxPictureFileBytes);
    if (read.status == ReadStatus::tooLarge)
        return refused("Invalid size: ", fileName, std::to_string(read.size) + " bytes");
    if (!read.ok()) {
        PictureIntake result;
        result.refusal = {LogSeverity::error, "Failed to open file: " + fileName};
        if (!read.reason.empty()) result.found = {LogSeverity::detail, "found " + read.reason};
        return result;
    }
    return pictureIntakeFromBytes(fileName, bytes.data(), bytes.size(), settings);
}
