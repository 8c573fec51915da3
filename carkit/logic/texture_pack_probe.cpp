/*
 * Checks a texture pack from its root chunk down to the decompressed data of each texture, and
 * stops at the first fault with a text for it. probeTexturePack walks the chunks, pairs the hash
 * list with the block index and calls probeBlock once for each texture. The loop and probeBlock
 * share one reader over the block index, so each must consume exactly its own fields. Sizes taken
 * from the file are compared with the space available before they are used.
 */
#include "texture_pack_probe.h"

#include <vector>

#include "byte_io.h"
#include "jdlz.h"
#include "text.h"
#include "texture_pack_format.h"

namespace {

// A head is two 32-bit values, the id and then the size of the contents without the head.
constexpr size_t kChunkHeadSize = 8;
// Pixel data of the largest texture texforge takes (2048 x 2048 DXT5 with a
// full mip chain is 5.6 MB) with room to spare, plus its TextureInfo. A block
// that declares more is refused before anything is allocated for it.
constexpr uint32_t kMaxPayload = 8u * 1024 * 1024 + kTextureInfoSize;

std::string number(size_t value) { return decimalText(static_cast<uint32_t>(value)); }

// Positions count from the start of the file, so start + size is where the next chunk's head would
// be.
struct Chunk {
    uint32_t id = 0;
    size_t start = 0;  // of the contents, after the head
    size_t size = 0;
};

// The chunk whose head is at offset, inside [offset, end).
bool chunkAt(const uint8_t* bytes, size_t offset, size_t end, Chunk& chunk, std::string& problem) {
    // Expects offset to be no greater than end, or the subtraction would wrap. Callers keep to
    // this by passing 0 or the end of a chunk already checked against the same limit.
    if (end - offset < kChunkHeadSize) {
        problem = "chunk head at " + number(offset) + " runs past the end";
        return false;
    }
    chunk.id = ByteReader::loadU32(bytes + offset);
    const uint32_t size = ByteReader::loadU32(bytes + offset + 4);
    chunk.start = offset + kChunkHeadSize;
    // Comparing with the space left avoids a sum that could overflow. With end 100 and a head at
    // 80, contents start at 88 and may take up to 12 bytes.
    if (size > end - chunk.start) {
        problem = "chunk " + hexadecimalText(chunk.id) + " at " + number(offset) + " runs past the end (size " +
                  decimalText(size) + ")";
        return false;
    }
    chunk.size = size;
    return true;
}

bool probeBlock(const uint8_t* bytes, size_t size, size_t index, uint32_t nameHash, ByteReader& record,
                std::vector<uint8_t>& payload, std::string& problem) {
    const std::string which = "texture " + number(index + 1) + " (hash " + hexadecimalText(nameHash) + "): ";
    // The caller has already taken the hash, the first field of the record; the five values read
    // here finish it and leave the reader at the next one.
    const uint32_t position = record.u32();
    const uint32_t blockLength = record.u32();
    const uint32_t payloadLength = record.u32();
    if (record.u32() != kBlockAlignmentField || record.u32() != 0) {
        problem = which + "block record has unexpected fixed fields";
        return false;
    }
    // The order matters: position is checked first so that size - position cannot wrap. In a file
    // of 1000 bytes, a block at 900 may have at most 100. The minimum length keeps the subtraction
    // of the header size below from wrapping.
    if (position > size || blockLength > size - position || blockLength < kBlockHeaderSize) {
        problem = which + "block at " + decimalText(position) + " of " + decimalText(blockLength) +
                  " bytes does not lie inside the file";
        return false;
    }
    ByteReader header(bytes + position, kBlockHeaderSize);
    // The comparisons run left to right, so the three reads follow the order of the fields in the
    // header.
    if (header.u32() != kBlockMagic || header.u32() != payloadLength || header.u32() != blockLength) {
        problem = which + "block header at " + decimalText(position) + " does not match the block index";
        return false;
    }
    // The lower limit guarantees room for the texture's own record at the end of the payload; the
    // upper one bounds the allocation that follows.
    if (payloadLength < kTextureInfoSize || payloadLength > kMaxPayload) {
        problem = which + "payload length " + decimalText(payloadLength) + " is not possible";
        return false;
    }
    payload.resize(payloadLength);
    const JdlzCodec::DecodeResult decoded = JdlzCodec::decode(
        bytes + position + kBlockHeaderSize, blockLength - kBlockHeaderSize, payload.data(), payload.size());
    if (decoded.status != JdlzCodec::DecodeStatus::ok) {
        problem = which + "compressed data: " + JdlzCodec::statusText(decoded.status);
        return false;
    }
    // The buffer is reused from texture to texture and resize does not clear old bytes, so a short
    // result could leave the previous texture's record at the end. Both the declared and the
    // produced size must therefore match.
    if (decoded.declaredSize != payloadLength || decoded.produced != payloadLength) {
        problem = which + "compressed data gives " + decimalText(decoded.produced) + " bytes instead of " +
                  decimalText(payloadLength);
        return false;
    }
    // TextureInfo::nameHash, 12 bytes into the record at the payload's end.
    const uint32_t ownHash = ByteReader::loadU32(payload.data() + payloadLength - kTextureInfoSize + 12);
    // The third place that must agree on the hash, after the hash list and the block index.
    if (ownHash != nameHash) {
        problem = which + "the texture's own record names hash " + hexadecimalText(ownHash);
        return false;
    }
    return true;
}

}  // namespace

bool probeTexturePack(const uint8_t* bytes, size_t size, TexturePackProbe& probe, std::string& problem) {
    // Reset first, so after a failure the count is back at its default and not left from an
    // earlier call.
    probe = TexturePackProbe();
    problem.clear();
    Chunk root;
    if (size < kChunkHeadSize || ByteReader::loadU32(bytes) != kChunkRoot) {
        problem = "no root chunk (" + hexadecimalText(kChunkRoot) + ") at the start";
        return false;
    }
    if (!chunkAt(bytes, 0, size, root, problem)) return false;
    // The root must fill the file exactly: one of 1000 bytes needs a root size of 992, and
    // trailing bytes are refused.
    if (root.size != size - kChunkHeadSize) {
        problem = "root chunk size " + number(root.size) + " does not match the file (" + number(size) + " bytes)";
        return false;
    }

    // The chunks before the blocks: alignment, header, alignment.
    Chunk chunk;
    // Alignment chunks are skipped however many there are. Each step moves on by at least a head's
    // 8 bytes, so the loop ends; without a header chunk, chunkAt finally reports a head that runs
    // past the end.
    size_t offset = root.start;
    Chunk header;
    bool headerFound = false;
    while (!headerFound) {
        if (!chunkAt(bytes, offset, size, chunk, problem)) return false;
        if (chunk.id == kChunkHeader) {
            header = chunk;
            headerFound = true;
        } else if (chunk.id != kChunkAlignment) {
            problem =
                "unexpected chunk " + hexadecimalText(chunk.id) + " at " + number(offset) + " before the header chunk";
            return false;
        }
        offset = chunk.start + chunk.size;
    }

    Chunk packInfo, hashList, blockIndex;
    // The three inner chunks are held to the header's end and not the file's, so none can reach
    // into the data behind it. Each starts where the one before stops.
    const size_t headerEnd = header.start + header.size;
    if (!chunkAt(bytes, header.start, headerEnd, packInfo, problem) ||
        !chunkAt(bytes, packInfo.start + packInfo.size, headerEnd, hashList, problem) ||
        !chunkAt(bytes, hashList.start + hashList.size, headerEnd, blockIndex, problem))
        return false;
    if (packInfo.id != kChunkPackInfo || hashList.id != kChunkHashList || blockIndex.id != kChunkBlockIndex) {
        problem = "the header chunk does not hold the pack-info, hash-list and block-index chunks";
        return false;
    }
    // Whole entries are required on both sides before the counts are compared. A hash entry takes
    // 8 bytes, so a list of 80 describes 10 textures and the index must hold 10 records.
    if (hashList.size % 8 != 0 || blockIndex.size % kBlockRecordSize != 0 ||
        hashList.size / 8 != blockIndex.size / kBlockRecordSize) {
        problem = "the hash list (" + number(hashList.size) + " bytes) and the block index (" +
                  number(blockIndex.size) + " bytes) do not describe the same textures";
        return false;
    }
    const size_t count = hashList.size / 8;
    // Without this test an empty pack would skip the loop and pass.
    if (count == 0) {
        problem = "the pack holds no textures";
        return false;
    }

    ByteReader hashes(bytes + hashList.start, hashList.size);
    ByteReader records(bytes + blockIndex.start, blockIndex.size);
    std::vector<uint8_t> payload;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t hash = hashes.u32();
        // The second half of the hash entry is not checked, but it must be read to reach the next
        // hash.
        hashes.u32();
        if (records.u32() != hash) {
            problem = "texture " + number(i + 1) + ": the hash list and the block index disagree";
            return false;
        }
        if (!probeBlock(bytes, size, i, hash, records, payload, problem)) return false;
    }
    // Stored only after every texture has passed, so a count is never given for a pack that was
    // refused.
    probe.textureCount = static_cast<uint32_t>(count);
    return true;
}
