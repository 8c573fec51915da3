// Checking DDS files and turning accepted ones into texture entries.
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
#include "dds_reader.h"
#include "texture_pack.h"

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

}  // namespace

LogLine notRegularFileMessage(const std::string& fileName) {
    return {LogSeverity::warning, "Not a regular file, skipped: " + printableText(fileName)};
}

bool TexturePack::checkDds(const std::string& path) {
    std::vector<uint8_t> file;
    const FileRead read = readWholeFile(path, file, kMaxDdsFileSize);
    return checkDdsFile(path, read, file);
}

bool TexturePack::checkDdsFile(const std::string& path, const FileRead& read, const std::vector<uint8_t>& file) {
    // The name as the lines show it: a name may hold any byte but the separator.
    const std::string fileName = printableText(fileNameOf(path));
    // Opening a FIFO for reading waits for a writer, so the reader never
    // opens anything but a regular file; what else exists is skipped.
    if (read.status == ReadStatus::notAFile && !isDirectory(path)) {
        logLine(notRegularFileMessage(fileNameOf(path)));
        return false;
    }
    if (read.status == ReadStatus::tooLarge) {
        logLine(LogSeverity::error, "Invalid size: " + fileName);
        explain(std::to_string(read.size) + " bytes");
        return false;
    }
    if (!read.ok()) {
        logLine(LogSeverity::error, "Failed to open file: " + fileName);
        return false;
    }
    DdsImage image;
    // A side the game can't take: the sizes it can, once for both rules.
    const auto suggestResize = [&] {
        if (explainRefusals && image.width != 0 && image.height != 0)
            logLine(LogSeverity::detail, "resize the picture to " + std::to_string(nearestAllowedSide(image.width)) +
                                             " x " + std::to_string(nearestAllowedSide(image.height)) +
                                             " and save it as DDS again");
    };
    switch (firstBrokenDdsRule(file.data(), file.size(), image)) {
        case DdsRule::passed:
            return true;
        case DdsRule::size:
            logLine(LogSeverity::error, "Invalid size: " + fileName);
            explain(std::to_string(file.size()) + " bytes");
            return false;
        case DdsRule::magic:
            logLine(LogSeverity::error, "File is not Direct Draw Surface: " + fileName);
            explain("the bytes " + bytesText(file.data(), 4) + " where \"DDS \" belongs");
            return false;
        case DdsRule::fourCc:
            logLine(LogSeverity::error, "Supported compression are: DXT1 and DXT5: " + fileName);
            explain(fourCcText(image.fourCC));
            return false;
        case DdsRule::powerOfTwo:
            logLine(LogSeverity::error, "Height and width must be power of 2: " + fileName);
            explain(sidesText(image));
            suggestResize();
            return false;
        case DdsRule::side:
            logLine(LogSeverity::error, "Height and width can't be over 2048 pixels: " + fileName);
            explain(sidesText(image));
            suggestResize();
            return false;
        case DdsRule::topImage:
            break;
    }
    const uint64_t pixelBytes = file.size() - kDdsHeaderSize;
    const uint64_t topImage = bcLevelBytes(image.width, image.height, bcFormatOfFourCc(image.fourCC));
    logLine(LogSeverity::error, "Pixel data shorter than the top image (" + std::to_string(pixelBytes) + " of " +
                                    std::to_string(topImage) + " bytes): " + fileName);
    return false;
}

void TexturePack::explain(const std::string& found) const {
    if (explainRefusals) logLine(LogSeverity::detail, "found " + found);
}

bool TexturePack::addDds(const std::string& path) {
    std::vector<uint8_t> file;
    const FileRead read = readWholeFile(path, file, kMaxDdsFileSize);
    if (read.status == ReadStatus::tooLarge) {
        logLine(LogSeverity::error, "Invalid size: " + printableText(path));
        return false;
    }
    if (!read.ok()) {
        logLine(LogSeverity::error, "Failed to open file: " + printableText(path));
        return false;
    }
    return addDdsBytes(path, std::move(file));
}

bool TexturePack::addDdsBytes(const std::string& path, std::vector<uint8_t> file) {
    // Only the rules without which no entry can be made; checkDds words the
    // others. This message has "file" before its colon, the check's has not.
    DdsImage image;
    const DdsRule rule = firstBrokenDdsRule(file.data(), file.size(), image);
    if (rule == DdsRule::size) {
        logLine(LogSeverity::error, "Invalid size: " + printableText(path));
        return false;
    }
    if (rule == DdsRule::magic) {
        logLine(LogSeverity::error, "File is not Direct Draw Surface file: " + printableText(path));
        return false;
    }
    // Moved, not copied: a fresh copy of every texture would cost its page
    // faults on top of the read's.
    file.erase(file.begin(), file.begin() + kDdsHeaderSize);
    return addTexture(path, image, std::move(file));
}

bool TexturePack::addTexture(const std::string& path, const DdsImage& image, std::vector<uint8_t> pixelData) {
    TextureEntry entry;
    entry.fileName = fileNameOf(path);
    const std::string name = textureNameOf(path);
    const TextureInfo& info = entry.textureInfo = textureInfoFor(name, image);
    // The game finds a texture by its hash alone, so a second block under one
    // hash (or a second record under one stored name) makes a wrong pack.
    for (const TextureEntry& earlier : entries) {
        if (earlier.textureInfo.nameHash == info.nameHash) {
            logLine(LogSeverity::error, "Texture name hash " + hexText(info.nameHash) + " already taken by " +
                                            printableText(earlier.fileName) + ": " + printableText(entry.fileName));
            return false;
        }
        if (std::memcmp(earlier.textureInfo.name, info.name, sizeof info.name) == 0) {
            logLine(LogSeverity::error, "Texture name cut to 46 characters already taken by " +
                                            printableText(earlier.fileName) + ": " + printableText(entry.fileName));
            return false;
        }
    }
    if (name.size() > kTextureNameMax)
        logLine(LogSeverity::warning, "Texture name longer than 46 characters, stored cut to " +
                                          printableText(info.name) + ": " + printableText(entry.fileName));

    entry.pixelData = std::move(pixelData);
    entry.pixelDataSize = static_cast<uint32_t>(entry.pixelData.size());

    entries.push_back(std::move(entry));
    logLine(LogSeverity::info, "Compiled texture: " + printableText(name));
    return true;
}
