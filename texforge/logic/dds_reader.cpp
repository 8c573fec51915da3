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
#include "pack_reader.h"
#include "platform.h"
#include "text.h"
#include "texture_pack.h"

namespace {

bool isPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

bool validFileSize(uint64_t size) { return size > kDdsHeaderSize && size <= kMaxDdsFileSize; }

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

std::string hexText(uint32_t value) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

}  // namespace

std::string notRegularFileMessage(const std::string& fileName) {
    return "WARNING: Not a regular file, skipped: " + fileName;
}

bool TexturePack::checkDds(const std::string& path) {
    checkedPath.clear();
    checkedFile.clear();
    std::vector<uint8_t> file;
    const FileRead read = readWholeFile(path, file, kMaxDdsFileSize);
    if (!checkDdsFile(path, read, file)) return false;
    checkedPath = path;
    checkedFile = std::move(file);
    return true;
}

bool TexturePack::checkDdsFile(const std::string& path, const FileRead& read, const std::vector<uint8_t>& file) {
    const std::string fileName = fileNameOf(path);
    // Opening a FIFO for reading waits for a writer, so the reader never
    // opens anything but a regular file; what else exists is skipped.
    if (read.status == ReadStatus::notAFile && !isDirectory(path)) {
        logLine(notRegularFileMessage(fileName));
        return false;
    }
    if (read.status == ReadStatus::tooLarge) {
        logLine("ERROR: Invalid size: " + fileName);
        explain(std::to_string(read.size) + " bytes");
        return false;
    }
    if (!read.ok()) {
        logLine("ERROR: Failed to open file: " + fileName);
        return false;
    }
    if (!validFileSize(file.size())) {
        logLine("ERROR: Invalid size: " + fileName);
        explain(std::to_string(file.size()) + " bytes");
        return false;
    }
    const DdsImage image = parseDdsHeader(file.data(), file.size());
    if (image.magic != kDdsMagic) {
        logLine("ERROR: File is not Direct Draw Surface: " + fileName);
        explain("the bytes " + bytesText(file.data(), 4) + " where \"DDS \" belongs");
        return false;
    }
    if (image.fourCC != kFourCcDxt1 && image.fourCC != kFourCcDxt5) {
        logLine("ERROR: Supported compression are: DXT1 and DXT5: " + fileName);
        explain(fourCcText(image.fourCC));
        return false;
    }
    if (!isPowerOfTwo(image.height) || !isPowerOfTwo(image.width)) {
        logLine("ERROR: Height and width must be power of 2: " + fileName);
        explain(std::to_string(image.width) + " x " + std::to_string(image.height));
        return false;
    }
    if (image.height > kMaxTextureSide || image.width > kMaxTextureSide) {
        logLine("ERROR: Height and width can't be over 2048 pixels: " + fileName);
        explain(std::to_string(image.width) + " x " + std::to_string(image.height));
        return false;
    }
    // A cut-off file would make a pack that promises the game more bytes
    // than its block holds.
    const uint64_t pixelBytes = file.size() - kDdsHeaderSize;
    const uint64_t topImage = dxtLevelBytes(image.width, image.height, image.fourCC == kFourCcDxt1);
    if (pixelBytes < topImage) {
        logLine("ERROR: Pixel data shorter than the top image (" + std::to_string(pixelBytes) + " of " +
                std::to_string(topImage) + " bytes): " + fileName);
        return false;
    }
    return true;
}

void TexturePack::explain(const std::string& found) const {
    if (explainRefusals) logLine("  found " + found);
}

bool TexturePack::addDds(const std::string& path) {
    std::vector<uint8_t> file;
    if (!path.empty() && path == checkedPath) {
        file = std::move(checkedFile);
        checkedPath.clear();
        checkedFile.clear();
    } else {
        const FileRead read = readWholeFile(path, file, kMaxDdsFileSize);
        if (read.status == ReadStatus::tooLarge) {
            logLine("ERROR: Invalid size: " + path);
            return false;
        }
        if (!read.ok()) {
            logLine("ERROR: Failed to open file: " + path);
            return false;
        }
    }
    return addDdsBytes(path, std::move(file));
}

bool TexturePack::addDdsBytes(const std::string& path, std::vector<uint8_t> file) {
    if (!validFileSize(file.size())) {
        logLine("ERROR: Invalid size: " + path);
        return false;
    }
    const DdsImage image = parseDdsHeader(file.data(), file.size());
    if (image.magic != kDdsMagic) {
        logLine("ERROR: File is not Direct Draw Surface file: " + path);
        return false;
    }

    TextureEntry entry;
    entry.fileName = fileNameOf(path);
    const std::string name = textureNameOf(path);
    const TextureInfo& info = entry.textureInfo = textureInfoFor(name, image);
    // The game finds a texture by its hash alone, so a second block under one
    // hash (or a second record under one stored name) makes a wrong pack.
    for (const TextureEntry& earlier : entries) {
        if (earlier.textureInfo.nameHash == info.nameHash) {
            logLine("ERROR: Texture name hash " + hexText(info.nameHash) + " already taken by " + earlier.fileName +
                    ": " + entry.fileName);
            return false;
        }
        if (std::memcmp(earlier.textureInfo.name, info.name, sizeof info.name) == 0) {
            logLine("ERROR: Texture name cut to 46 characters already taken by " + earlier.fileName + ": " +
                    entry.fileName);
            return false;
        }
    }
    if (name.size() > kTextureNameMax)
        logLine("WARNING: Texture name longer than 46 characters, stored cut to " + std::string(info.name) + ": " +
                entry.fileName);

    // Moved, not copied: a fresh copy of every texture would cost its page
    // faults on top of the read's.
    file.erase(file.begin(), file.begin() + kDdsHeaderSize);
    entry.pixelData = std::move(file);
    entry.pixelDataSize = static_cast<uint32_t>(entry.pixelData.size());

    entries.push_back(std::move(entry));
    logLine("Compiled texture: " + name);
    return true;
}
