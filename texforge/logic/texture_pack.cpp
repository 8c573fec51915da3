// The texture pack model and the writer of textures.bin.
#include "texture_pack.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "byte_io.h"
#include "file_ops.h"
#include "hash.h"
#include "jdlz.h"
#include "platform.h"
#include "early_compression.h"
#include "ordered_compression.h"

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
    earlyCompression.reset();  // its threads may still read the pixel data
    entries.clear();
    entries.shrink_to_fit();
    blockRecords.clear();
    runningOffset = 0;
}

bool TexturePack::save() { return save(programFolder() + "textures.bin"); }

bool TexturePack::save(const std::string& outputPath) {
    // Block order is ascending unsigned nameHash. Equal hashes keep the order
    // they were added in, so a run over the same folder always gives the same file.
    std::stable_sort(entries.begin(), entries.end(), [](const TextureEntry& a, const TextureEntry& b) {
        return a.textureInfo.nameHash < b.textureInfo.nameHash;
    });
    for (TextureEntry& e : entries) {
        // dataEnd still holds the image size that the reader stored.
        const uint32_t imageSize = e.textureInfo.dataEnd;
        e.textureInfo.dataOffset = runningOffset;
        e.textureInfo.dataEnd = runningOffset + imageSize;
        runningOffset += imageSize;
    }

    earlyCompression.reset();  // every early block done
    logLine("Saving: " + outputPath);
    if (entries.empty()) {
        logLine("ERROR: 0 textures to save.");
        return false;
    }
    std::vector<uint8_t> file;
    if (!buildFile(file)) return false;
    std::string error;
    if (!writeFileReplacing(outputPath, file.data(), file.size(), &error)) {
        logLine("ERROR: Failed to write file (" + writeFailureReason(outputPath, error) + "): " + outputPath);
        return false;
    }
    logLine("Done.");
    return true;
}

bool TexturePack::buildFile(std::vector<uint8_t>& file) {
    const uint32_t n = static_cast<uint32_t>(entries.size());
    file.clear();
    blockRecords.clear();

    appendU32(file, kChunkRoot);
    appendU32(file, 0);  // root size, filled in at the end
    appendAlignmentChunk(file, kFirstAlignment);

    appendU32(file, kChunkHeader);
    appendU32(file, 32 * n + kHeaderChunkBase);
    appendU32(file, kChunkPackInfo);
    appendU32(file, kPackInfoSize);
    appendPackInfo(file);

    appendU32(file, kChunkHashList);
    appendU32(file, 8 * n);
    for (const TextureEntry& e : entries) {
        appendU32(file, e.textureInfo.nameHash);
        appendU32(file, 0);
    }

    appendU32(file, kChunkBlockIndex);
    appendU32(file, static_cast<uint32_t>(kBlockRecordSize) * n);
    const size_t blockIndexPosition = file.size();
    appendZeros(file, kBlockRecordSize * n);  // records are stored once the blocks are placed

    appendAlignmentChunk(file, kBlockAlignment);

    // Each block can take up to its worst case; reserving that much costs
    // address space only, and spares the copies of a growing buffer.
    size_t reserved = file.size();
    for (const TextureEntry& e : entries) {
        const size_t payloadSize = static_cast<size_t>(e.pixelDataSize) + kTextureInfoSize;
        if (e.pixelData.size() != e.pixelDataSize ||
            payloadSize > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
            logLine("ERROR: Invalid size: " + nameText(e.textureInfo));
            return false;
        }
        reserved += kBlockHeaderSize + JdlzCodec::maxCompressedSize(payloadSize);
    }
    file.reserve(reserved);

    // Worker threads compress the blocks; this thread lays them out in block
    // order, so the file is the same whatever the number of threads.
    OrderedCompression work;
    work.makePayload = [this](size_t index, std::vector<uint8_t>& payload) {
        const TextureEntry& e = entries[index];
        payload.resize(static_cast<size_t>(e.pixelDataSize) + kTextureInfoSize);
        std::copy(e.pixelData.begin(), e.pixelData.end(), payload.begin());
        storeTextureInfo(e.textureInfo, payload.data() + e.pixelDataSize);
    };
    work.compress = [this](size_t index, const std::vector<uint8_t>& payload, std::unique_ptr<uint8_t[]>& stream) {
        const int32_t length = static_cast<int32_t>(payload.size());
        const std::shared_ptr<EarlyBlock>& early = entries[index].early;
        if (early && early->started && early->stream) {
            // Finish the block begun while the files were read.
            stream = std::move(early->stream);
            early->started = false;
            return JdlzCodec::compressRest(payload.data(), length, stream.get(), early->point);
        }
        stream.reset(new uint8_t[JdlzCodec::maxCompressedSize(payload.size())]);
        return JdlzCodec::compress(payload.data(), length, stream.get());
    };
    work.take = [this, &file](size_t index, const uint8_t* stream, size_t streamLength) {
        const TextureEntry& e = entries[index];
        const size_t position = file.size();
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
        appendBlockHeader(file, header);
        appendBytes(file, stream, streamLength);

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
    if (!compressInOrder(entries.size(), compressionThreads(compressThreads), work)) return false;

    for (size_t i = 0; i < blockRecords.size(); ++i)
        storeBlockRecord(blockRecords[i], file.data() + blockIndexPosition + i * kBlockRecordSize);
    storeU32(file.data() + 4, static_cast<uint32_t>(file.size() - 8));
    return true;
}
