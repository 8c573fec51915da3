// Laying out textures.bin (docs/texture-pack.md, "File layout").
#include "pack_writer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "byte_io.h"
#include "hash.h"
#include "jdlz.h"
#include "text.h"

namespace {

// An alignment chunk whose zero bytes bring the end of the chunk to a
// multiple of `multiple`.
void appendAlignmentChunk(std::vector<uint8_t>& out, uint32_t multiple) {
    // The chunk's size is unknown until its own 8-byte head is in place, so a zero holds its slot.
    // The slot is kept as an index, not a pointer, because appending may reallocate the vector.
    appendU32(out, kChunkAlignment);
    const size_t sizeField = out.size();
    appendU32(out, 0);
    // Measured after the head was appended: with 200 bytes in out and a multiple of 128, 56 zeros
    // follow and the chunk ends at 256.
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

// The root chunk (its size still 0), the header chunk with its block index
// still zero, and the alignment chunk that brings the blocks to
// kBlockAlignment.
std::vector<uint8_t> packHeadFor(const std::vector<uint32_t>& hashes, size_t& blockIndexPosition) {
    const uint32_t n = static_cast<uint32_t>(hashes.size());
    std::vector<uint8_t> head;
    appendU32(head, kChunkRoot);
    appendU32(head, 0);
    appendAlignmentChunk(head, kHeaderChunkPosition);

    appendU32(head, kChunkHeader);
    // The 32 bytes per texture cover its 8-byte hash-list pair and its block record, so this must
    // change together with kBlockRecordSize. Three textures add 96 bytes to the fixed part.
    appendU32(head, 32 * n + kHeaderChunkBase);
    appendU32(head, kChunkPackInfo);
    appendU32(head, kPackInfoSize);
    appendPackInfo(head);

    appendU32(head, kChunkHashList);
    appendU32(head, 8 * n);
    for (uint32_t hash : hashes) {
        appendU32(head, hash);
        appendU32(head, 0);
    }

    appendU32(head, kChunkBlockIndex);
    appendU32(head, static_cast<uint32_t>(kBlockRecordSize) * n);
    // The records hold lengths known only after compression, so the position is handed back for
    // closing() to fill them in.
    blockIndexPosition = head.size();
    appendZeros(head, kBlockRecordSize * n);

    appendAlignmentChunk(head, kBlockAlignment);
    return head;
}

// file borrows from the caller's list and is not owned; the list must outlive this struct. That
// way sorting moves pointers, not whole files.
struct SmallTexture {
    TextureInfo info;
    const std::vector<uint8_t>* file = nullptr;
};

}  // namespace

// Moves the image's range and keeps its length. The returned end is the next image's offset: a
// range 0 to 5000 placed at 2000 becomes 2000 to 7000, and 7000 is returned.
uint32_t placeTextureImage(TextureInfo& info, uint32_t offset) {
    const uint32_t imageSize = info.dataEnd - info.dataOffset;
    info.dataOffset = offset;
    info.dataEnd = offset + imageSize;
    return offset + imageSize;
}

// Puts the pixel data first and the TextureInfo right behind it. payload is resized and
// overwritten, so one buffer can serve many blocks, but pixelData must not point into it.
void makeBlockPayload(const uint8_t* pixelData, size_t pixelDataSize, const TextureInfo& info,
                      std::vector<uint8_t>& payload) {
    payload.resize(pixelDataSize + kTextureInfoSize);
    if (pixelDataSize) std::memcpy(payload.data(), pixelData, pixelDataSize);
    storeTextureInfo(info, payload.data() + pixelDataSize);
}

PackWriter::PackWriter(std::vector<uint32_t> hashes) : hashes_(std::move(hashes)) {
    // Reads the member, since the parameter was moved from. The order of the hashes fixes the
    // order in which blocks must be added.
    head_ = packHeadFor(hashes_, blockIndexPosition_);
    size_ = head_.size();
    records_.reserve(hashes_.size());
}

// Only does the bookkeeping: the caller must write the returned header and then exactly
// streamLength bytes, directly after the previous block. Every check comes before the first
// change, so a refused block leaves the writer as it was.
Result<std::array<uint8_t, kBlockHeaderSize>> PackWriter::addBlock(size_t payloadLength, size_t streamLength) {
    if (records_.size() == hashes_.size())
        return problemOf(ProblemCode::refused,
                         "a block more than the " + std::to_string(hashes_.size()) + " textures of the head");
    if (streamLength < JdlzCodec::kMinBlockSize || streamLength > JdlzCodec::maxCompressedSize(payloadLength))
        return problemOf(ProblemCode::damaged, "a JDLZ stream of " + std::to_string(streamLength) +
                                                   " bytes for a payload of " + std::to_string(payloadLength));
    // Positions and lengths are stored in 32 bits, so the end is checked before the casts below:
    // an end of 4294967295 passes, one byte more is refused.
    const uint64_t blockEnd = size_ + kBlockHeaderSize + streamLength;
    if (blockEnd > std::numeric_limits<uint32_t>::max() || payloadLength > std::numeric_limits<uint32_t>::max())
        return problemOf(ProblemCode::tooLarge, "block " + std::to_string(records_.size() + 1) + " ends past 4 GiB");

    BlockHeader header;
    header.payloadLength = static_cast<uint32_t>(payloadLength);
    // blockLength counts the header too, while payloadLength is the size before compression.
    header.blockLength = static_cast<uint32_t>(kBlockHeaderSize + streamLength);
    std::array<uint8_t, kBlockHeaderSize> bytes{};
    storeBlockHeader(header, bytes.data());

    BlockRecord record;
    // The number of records so far is this block's index, so the hash must be taken before
    // push_back.
    record.nameHash = hashes_[records_.size()];
    record.position = static_cast<uint32_t>(size_);
    record.blockLength = header.blockLength;
    record.payloadLength = header.payloadLength;
    records_.push_back(record);
    size_ = blockEnd;
    return bytes;
}

// Refuses until every hash of the head has its block, then returns the two places to overwrite in
// the finished bytes: the block index and the root chunk's size.
Result<std::vector<PackPatch>> PackWriter::closing() const {
    if (records_.size() != hashes_.size())
        return problemOf(ProblemCode::refused,
                         std::to_string(records_.size()) + " of " + std::to_string(hashes_.size()) + " blocks written");
    PackPatch index{blockIndexPosition_, std::vector<uint8_t>(kBlockRecordSize * records_.size())};
    for (size_t i = 0; i < records_.size(); ++i)
        storeBlockRecord(records_[i], index.bytes.data() + i * kBlockRecordSize);
    PackPatch rootSize{4, std::vector<uint8_t>(4)};
    // The root size leaves out the chunk's own 8-byte head: a pack of 1000 bytes stores 992.
    storeU32(rootSize.bytes.data(), static_cast<uint32_t>(size_ - 8));
    return std::vector<PackPatch>{std::move(index), std::move(rootSize)};
}

Result<std::vector<uint8_t>> packOfDdsFiles(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& textures) {
    if (textures.empty()) return problemOf(ProblemCode::refused, "a pack holds at least one texture");
    std::vector<SmallTexture> small;
    for (const auto& [fileName, file] : textures) {
        const std::string name = textureNameOf(fileName);
        const std::string nameProblem = textureNameProblem(name);
        if (!nameProblem.empty()) return problemOf(ProblemCode::refused, nameProblem, fileName);
        DdsImage image;
        if (firstBrokenDdsRule(file.data(), file.size(), image) != DdsRule::passed)
            return problemOf(ProblemCode::unsupported, "not a DDS file a pack takes: " + printableText(fileName),
                             fileName);
        SmallTexture texture{textureInfoFor(name, image), &file};
        // Either match refuses the texture, so two different names that share a hash cannot go
        // into one pack.
        for (const SmallTexture& earlier : small)
            if (earlier.info.nameHash == texture.info.nameHash ||
                std::memcmp(earlier.info.name, texture.info.name, sizeof texture.info.name) == 0)
                return problemOf(ProblemCode::refused, "a second texture of the name " + printableText(name), fileName);
        small.push_back(texture);
    }
    // Must come before the offsets and hashes are worked out, as both follow block order.
    std::stable_sort(small.begin(), small.end(),
                     [](const SmallTexture& a, const SmallTexture& b) { return beforeInBlockOrder(a.info, b.info); });
    uint32_t offset = 0;
    std::vector<uint32_t> hashes;
    // Images are laid end to end: lengths of 5000 and 3000 give the ranges 0 to 5000 and 5000 to
    // 8000.
    for (SmallTexture& texture : small) {
        offset = placeTextureImage(texture.info, offset);
        hashes.push_back(texture.info.nameHash);
    }

    PackWriter writer(hashes);
    std::vector<uint8_t> pack = writer.head();
    std::vector<uint8_t> payload, stream;
    for (const SmallTexture& texture : small) {
        makeBlockPayload(texture.file->data() + kDdsHeaderSize, texture.file->size() - kDdsHeaderSize, texture.info,
                         payload);
        // Sized for the longest stream compress may produce; only the first length bytes go into
        // the pack.
        stream.resize(JdlzCodec::maxCompressedSize(payload.size()));
        const size_t length = JdlzCodec::compress(payload.data(), static_cast<int32_t>(payload.size()), stream.data());
        const Result<std::array<uint8_t, kBlockHeaderSize>> header = writer.addBlock(payload.size(), length);
        if (!header) return header.problem;
        appendBytes(pack, header.value.data(), header.value.size());
        appendBytes(pack, stream.data(), length);
    }
    const Result<std::vector<PackPatch>> patches = writer.closing();
    if (!patches) return patches.problem;
    // Patches overwrite bytes in place, so the pack keeps its length and the block positions stay
    // valid.
    for (const PackPatch& patch : patches.value)
        std::copy(patch.bytes.begin(), patch.bytes.end(), pack.begin() + static_cast<std::ptrdiff_t>(patch.offset));
    return pack;
}
