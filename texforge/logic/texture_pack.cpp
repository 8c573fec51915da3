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

namespace {

// Fixed sizes of the header area (docs/texture-pack.md, "File layout").
constexpr uint32_t kFirstAlignment = 64;    // the first alignment chunk ends the first 64 bytes
constexpr uint32_t kBlockAlignment = 128;   // the blocks start at a multiple of 128
constexpr uint32_t kHeaderChunkBase = 148;  // header chunk size: 32 n + 148
constexpr uint32_t kPackInfoVersion = 8;
constexpr size_t kPackInfoTextOffset = 32;

// An alignment chunk whose zero bytes bring the end of the chunk to a
// multiple of `multiple`.
void appendAlignmentChunk(std::vector<uint8_t>& out, uint32_t multiple) {
    appendU32(out, kChunkAlignment);
    const size_t sizeField = out.size();
    appendU32(out, 0);
    const uint32_t padding = paddingTo(static_cast<uint32_t>(out.size()), multiple);
    appendZeros(out, padding);
    storeU32(out.data() + sizeField, padding);
}

void appendPackInfo(std::vector<uint8_t>& out) {
    uint8_t record[kPackInfoSize] = {};
    storeU32(record, kPackInfoVersion);
    std::memcpy(record + kPackInfoTextOffset, kPackInfoText, sizeof kPackInfoText);
    appendBytes(out, record, sizeof record);
}

// The name field may lack its zero in a record built by hand.
std::string nameText(const TextureInfo& info) {
    return std::string(info.name, std::find(info.name, info.name + sizeof info.name, '\0'));
}

void storeBlockRecord(const BlockRecord& r, uint8_t* out) {
    storeU32(out + 0, r.nameHash);
    storeU32(out + 4, r.position);
    storeU32(out + 8, r.blockLength);
    storeU32(out + 12, r.payloadLength);
    storeU32(out + 16, r.alignment);
    storeU32(out + 20, r.zero);
}

void appendBlockHeader(std::vector<uint8_t>& out, const BlockHeader& h) {
    appendU32(out, h.magic);
    appendU32(out, h.payloadLength);
    appendU32(out, h.blockLength);
    for (uint32_t z : h.zero) appendU32(out, z);
}

// Why a pack could not be written, in the words a user acts on: the two
// usual mistakes are told apart before the file layer's own reason.
std::string writeFailureReason(const std::string& path, const std::string& fileLayerError) {
    if (isDirectory(path)) return "it is a folder";
    const size_t separator = path.find_last_of(std::string("/") + kPathSeparator);
    const std::string folder = separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
    if (!folder.empty() && !isDirectory(folder)) return "folder missing: " + folder;
    return fileLayerError.empty() ? std::string("write failed") : fileLayerError;
}

}  // namespace

void TexturePack::logLine(const std::string& line) const {
    if (log) log(line);
}

void TexturePack::clear() {
    entries.clear();
    entries.shrink_to_fit();
    blockRecords.clear();
    runningOffset = 0;
    checkedPath.clear();
    checkedFile.clear();
    checkedFile.shrink_to_fit();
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
    logLine("Saving: " + outputPath);
    if (entries.empty()) {
        logLine("ERROR: 0 textures to save.");
        return false;
    }
    if (!checkSizes()) return false;
    // Each block goes into the temporary file as soon as it and the blocks
    // before it are compressed, so writing overlaps compressing and the
    // compressed pack is never held in memory as a whole.
    AtomicFile out;
    std::string error;
    bool writeFailed = false;
    auto failWrite = [&] {
        writeFailed = true;
        return false;
    };
    const bool written =
        atomicCreate(outputPath, out, &error) &&
        writePack(
            [&](const uint8_t* bytes, size_t count) { return atomicWrite(out, bytes, count, &error) || failWrite(); },
            [&](size_t offset, const uint8_t* bytes, size_t count) {
                return writeFileAt(out.file, offset, bytes, count, &error) || failWrite();
            });
    if (out.file != kNoFile && !written && !writeFailed) return false;  // writePack logged why
    if (!written || !atomicCommit(out, true, &error)) {
        logLine("ERROR: Failed to write file (" + writeFailureReason(outputPath, error) + "): " + outputPath);
        return false;
    }
    logLine("Done.");
    return true;
}

bool TexturePack::checkSizes() const {
    for (const TextureEntry& e : entries) {
        const size_t payloadSize = static_cast<size_t>(e.pixelDataSize) + kTextureInfoSize;
        if (e.pixelData.size() != e.pixelDataSize ||
            payloadSize > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
            logLine("ERROR: Invalid size: " + nameText(e.textureInfo));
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
    size_t reserved = 64 + 32 * entries.size() + kHeaderChunkBase + kBlockAlignment;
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
    const uint32_t n = static_cast<uint32_t>(entries.size());
    blockRecords.clear();
    if (!checkSizes()) return false;

    // The header area, written first with the block index still zero.
    std::vector<uint8_t> head;
    appendU32(head, kChunkRoot);
    appendU32(head, 0);  // root size, filled in at the end
    appendAlignmentChunk(head, kFirstAlignment);

    appendU32(head, kChunkHeader);
    appendU32(head, 32 * n + kHeaderChunkBase);
    appendU32(head, kChunkPackInfo);
    appendU32(head, kPackInfoSize);
    appendPackInfo(head);

    appendU32(head, kChunkHashList);
    appendU32(head, 8 * n);
    for (const TextureEntry& e : entries) {
        appendU32(head, e.textureInfo.nameHash);
        appendU32(head, 0);
    }

    appendU32(head, kChunkBlockIndex);
    appendU32(head, static_cast<uint32_t>(kBlockRecordSize) * n);
    const size_t blockIndexPosition = head.size();
    appendZeros(head, kBlockRecordSize * n);  // records are stored once the blocks are placed

    appendAlignmentChunk(head, kBlockAlignment);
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
        const TextureEntry& e = entries[index];
        const uint64_t position = fileSize;
        const size_t payloadSize = static_cast<size_t>(e.pixelDataSize) + kTextureInfoSize;
        if (streamLength == 0 || streamLength > JdlzCodec::maxCompressedSize(payloadSize)) {
            logLine("ERROR: Failed to compress texture: " + nameText(e.textureInfo));
            return false;
        }
        const uint64_t blockEnd = static_cast<uint64_t>(position) + kBlockHeaderSize + streamLength;
        if (blockEnd > std::numeric_limits<uint32_t>::max()) {
            // Every position in the file is a u32.
            logLine("ERROR: Textures too large for one pack.");
            return false;
        }

        BlockHeader header;
        header.payloadLength = static_cast<uint32_t>(payloadSize);
        header.blockLength = static_cast<uint32_t>(kBlockHeaderSize + streamLength);
        std::vector<uint8_t> headerBytes;
        appendBlockHeader(headerBytes, header);
        if (!append(headerBytes.data(), headerBytes.size()) || !append(stream, streamLength)) return false;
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
