// The writer of textures.bin, beside its reader (pack_reader.h): pure bytes,
// one thread, no file. It says which bytes go where; its caller compresses
// the blocks (on as many threads as it likes), hands their streams over in
// block order and puts the bytes wherever the pack goes:
//   head()        everything before the first block, the block index still zero
//   addBlock()    a block's 24-byte header, to go right before its JDLZ stream
//   closing()     the block index and the root size, to patch in at the end
// So a pack is laid out front to back as its blocks come in and is never
// held whole in memory. packOfDdsFiles makes a whole small pack at once.
// The layout is described in docs/texture-pack.md, "File layout".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "problem.h"
#include "texture_pack_format.h"

// Block order: ascending unsigned name hash. Sorted stably, textures of
// equal hashes keep the order they came in, so the same textures always make
// the same file.
inline bool beforeInBlockOrder(const TextureInfo& a, const TextureInfo& b) { return a.nameHash < b.nameHash; }

// Places a texture's image after the images before it in block order:
// dataOffset becomes offset and dataEnd offset plus the image size (dataEnd
// - dataOffset, so a placed record placed again keeps its layout). Returns
// the offset of the image after it.
uint32_t placeTextureImage(TextureInfo& info, uint32_t offset);

// A block's payload: the pixel data, then the texture's 148-byte record.
void makeBlockPayload(const uint8_t* pixelData, size_t pixelDataSize, const TextureInfo& info,
                      std::vector<uint8_t>& payload);

// Bytes to write at an offset of the file once every block is in.
struct PackPatch {
    size_t offset = 0;
    std::vector<uint8_t> bytes;
};

class PackWriter {
public:
    // For textures whose name hashes are given in block order.
    explicit PackWriter(std::vector<uint32_t> hashes);

    const std::vector<uint8_t>& head() const { return head_; }

    // The header of the next block, whose payload of payloadLength bytes
    // compressed into a JDLZ stream of streamLength bytes; the block starts
    // at size(). Refused, and nothing recorded: a stream no compressor makes
    // of such a payload (empty, or longer than its worst case: damaged), a
    // block ending past 4 GiB (every position is a u32: tooLarge), a block
    // more than the hashes promised (refused).
    Result<std::array<uint8_t, kBlockHeaderSize>> addBlock(size_t payloadLength, size_t streamLength);

    // The file's length so far: the head and the blocks added.
    uint64_t size() const { return size_; }
    const std::vector<BlockRecord>& records() const { return records_; }

    // The block index and the root size, once every block is in (refused
    // before).
    Result<std::vector<PackPatch>> closing() const;

private:
    std::vector<uint32_t> hashes_;
    std::vector<uint8_t> head_;
    size_t blockIndexPosition_ = 0;
    uint64_t size_ = 0;
    std::vector<BlockRecord> records_;
};

// A whole pack in memory, on one thread, from (texture name, DDS file)
// pairs, as texforge would compile those files: for tests and tools that
// need a sound pack of a few textures. Refused (naming the texture) for no
// texture, a name the pack cannot store, a DDS file a pack does not take,
// two textures of one hash or one stored name.
Result<std::vector<uint8_t>> packOfDdsFiles(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& textures);
