// The texture pack model and the writer of textures.bin.
#include "texture_pack.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "atomic_file.h"
#include "byte_io.h"
#include "file_ops.h"
#include "hash.h"
#include "jdlz.h"
#include "platform.h"
#include "ordered_compression.h"
#include "ordered_work.h"
#include "text.h"

namespace {

// Why a pack could not be written, in the words a user acts on: the two
// usual mistakes are told apart before the file layer's own reason.
std::string writeFailureReason(const std::string& path, const std::string& fileLayerError) {
    if (isDirectory(path)) return "it is a folder";
    const size_t separator = path.find_last_of(std::string("/") + kPathSeparator);
    const std::string folder = separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
    if (!folder.empty() && !isDirectory(folder)) return "folder missing: " + printableText(folder);
    return fileLayerError.empty() ? std::string("write failed") : fileLayerError;
}

}  // namespace

void TexturePack::logLine(const LogLine& line) const {
    if (log) log(line);
}

void TexturePack::logLine(LogSeverity severity, const std::string& text) const { logLine(LogLine{severity, text}); }

void TexturePack::clear() {
    entries.clear();
    entries.shrink_to_fit();
    blockRecords.clear();
    runningOffset = 0;
}

bool TexturePack::save() { return save(programFolder() + "textures.bin"); }

void TexturePack::placeEntries() {
    // Block order is ascending unsigned nameHash. Equal hashes keep the order
    // they were added in, so a run over the same folder always gives the same file.
    std::stable_sort(entries.begin(), entries.end(), [](const TextureEntry& a, const TextureEntry& b) {
        return a.textureInfo.nameHash < b.textureInfo.nameHash;
    });
    runningOffset = 0;
    for (TextureEntry& e : entries) {
        // A new entry has offset 0 and its image size as end; a placed one
        // keeps its size, so placing again gives the same layout.
        const uint32_t imageSize = e.textureInfo.dataEnd - e.textureInfo.dataOffset;
        e.textureInfo.dataOffset = runningOffset;
        e.textureInfo.dataEnd = runningOffset + imageSize;
        runningOffset += imageSize;
    }
}

bool TexturePack::save(const std::string& outputPath) {
    placeEntries();
    logLine(LogSeverity::info, "Saving: " + printableText(outputPath));
    if (entries.empty()) {
        logLine(LogSeverity::error, "0 textures to save.");
        return false;
    }
    if (!checkSizes()) return false;
    // Each block goes into the temporary file as soon as it and the blocks
    // before it are compressed, so writing overlaps compressing and the
    // compressed pack is never held in memory as a whole.
    AtomicFile out;
    Status step;
    bool writeFailed = false;
    auto wrote = [&](Status status) {
        step = status;
        writeFailed = writeFailed || !status.ok();
        return status.ok();
    };
    const bool written =
        wrote(atomicCreate(outputPath, out)) &&
        writePack([&](const uint8_t* bytes, size_t count) { return wrote(atomicWrite(out, bytes, count)); },
                  [&](size_t offset, const uint8_t* bytes, size_t count) {
                      return wrote(writeFileAt(out.file, offset, bytes, count));
                  });
    if (out.file != kNoFile && !written && !writeFailed) return false;  // writePack logged why
    if (!written || !wrote(atomicCommit(out, true))) {
        logLine(LogSeverity::error, "Failed to write file (" + writeFailureReason(outputPath, step.problem.text) +
                                        "): " + printableText(outputPath));
        return false;
    }
    logLine(LogSeverity::info, "Done.");
    return true;
}

bool TexturePack::checkSizes() const {
    for (const TextureEntry& e : entries) {
        const size_t payloadSize = static_cast<size_t>(e.pixelDataSize) + kTextureInfoSize;
        if (e.pixelData.size() != e.pixelDataSize ||
            payloadSize > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
            logLine(LogSeverity::error, "Invalid size: " + printableText(storedName(e.textureInfo)));
            return false;
        }
    }
    return true;
}

bool TexturePack::buildFile(std::vector<uint8_t>& file) {
    file.clear();
    placeEntries();
    if (!checkSizes()) return false;
    // Each block can take up to its worst case; reserving that much costs
    // address space only, and spares the copies of a growing buffer.
    size_t reserved = kHeaderChunkPosition + 32 * entries.size() + kHeaderChunkBase + kBlockAlignment;
    for (const TextureEntry& e : entries)
        reserved +=
            kBlockHeaderSize + JdlzCodec::maxCompressedSize(static_cast<size_t>(e.pixelDataSize) + kTextureInfoSize);
    file.reserve(reserved);
    return writePack(
        [&file](const uint8_t* bytes, size_t count) {
            appendBytes(file, bytes, count);
            return true;
        },
        [&file](size_t offset, const uint8_t* bytes, size_t count) {
            std::memcpy(file.data() + offset, bytes, count);
            return true;
        });
}

bool TexturePack::writePack(const std::function<bool(const uint8_t* bytes, size_t count)>& append,
                            const std::function<bool(size_t offset, const uint8_t* bytes, size_t count)>& patch) {
    blockRecords.clear();
    if (!checkSizes()) return false;

    // The header area, written first with the block index still zero.
    std::vector<uint32_t> hashes;
    hashes.reserve(entries.size());
    for (const TextureEntry& e : entries) hashes.push_back(e.textureInfo.nameHash);
    size_t blockIndexPosition = 0;
    const std::vector<uint8_t> head = packHeadFor(hashes, blockIndexPosition);
    if (!append(head.data(), head.size())) return false;
    uint64_t fileSize = head.size();

    // Worker threads compress the blocks; this thread lays them out in block
    // order, so the file is the same whatever the number of threads.
    OrderedCompression work;
    work.makePayload = [this](size_t index, std::vector<uint8_t>& payload) {
        const TextureEntry& e = entries[index];
        payload.resize(static_cast<size_t>(e.pixelDataSize) + kTextureInfoSize);
        std::copy(e.pixelData.begin(), e.pixelData.end(), payload.begin());
        storeTextureInfo(e.textureInfo, payload.data() + e.pixelDataSize);
    };
    work.take = [this, &append, &fileSize](size_t index, const uint8_t* stream, size_t streamLength) {
        if (stopNow()) return false;  // the temporary file goes; the old pack stays
        const TextureEntry& e = entries[index];
        const uint64_t position = fileSize;
        const size_t payloadSize = static_cast<size_t>(e.pixelDataSize) + kTextureInfoSize;
        if (streamLength == 0 || streamLength > JdlzCodec::maxCompressedSize(payloadSize)) {
            logLine(LogSeverity::error, "Failed to compress texture: " + printableText(storedName(e.textureInfo)));
            return false;
        }
        const uint64_t blockEnd = static_cast<uint64_t>(position) + kBlockHeaderSize + streamLength;
        if (blockEnd > std::numeric_limits<uint32_t>::max()) {
            // Every position in the file is a u32.
            logLine(LogSeverity::error, "Textures too large for one pack.");
            return false;
        }

        BlockHeader header;
        header.payloadLength = static_cast<uint32_t>(payloadSize);
        header.blockLength = static_cast<uint32_t>(kBlockHeaderSize + streamLength);
        uint8_t headerBytes[kBlockHeaderSize];
        storeBlockHeader(header, headerBytes);
        if (!append(headerBytes, sizeof headerBytes) || !append(stream, streamLength)) return false;
        fileSize = blockEnd;

        BlockRecord record;
        record.nameHash = e.textureInfo.nameHash;
        record.position = static_cast<uint32_t>(position);
        record.blockLength = header.blockLength;
        record.payloadLength = header.payloadLength;
        blockRecords.push_back(record);
        if (progress) progress(blockRecords.size(), entries.size());
        return true;
    };
    work.whileWaiting = whileWaiting;
    if (!compressInOrder(entries.size(), workerThreads(compressThreads), work)) return false;

    std::vector<uint8_t> index(kBlockRecordSize * blockRecords.size());
    for (size_t i = 0; i < blockRecords.size(); ++i)
        storeBlockRecord(blockRecords[i], index.data() + i * kBlockRecordSize);
    uint8_t rootSize[4];
    storeU32(rootSize, static_cast<uint32_t>(fileSize - 8));
    return patch(blockIndexPosition, index.data(), index.size()) && patch(4, rootSize, sizeof rootSize);
}
