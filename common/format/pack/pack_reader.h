// The reader of textures.bin, beside its writer (pack_writer.h). It takes
// the whole file as bytes in memory and checks every size, count, position
// and magic against the file's length before it uses them; the checks are
// listed in docs/texture-pack.md, "Reading a pack".
//
// Three levels, each a superset of the one before:
//   readTexturePack    the chunks and the block index: where each block lies
//   decodePackTexture  one block back to its pixel data and TextureInfo
//                      (decodePackTextures: all of them, one after the
//                      other; pack_threads.h does it on every core)
//   verifyTexturePack  everything the writer promises, every block decoded
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "problem.h"
#include "texture_pack_format.h"

// What is wrong with a pack and where: the part of the file ("block index",
// "block 3 header") and the byte offset of the faulty field.
struct PackFault {
    std::string where;
    uint64_t offset = 0;
    std::string what;
    // "block 3 header at offset 1234: magic is 0x00000000, not 0x55441122"
    std::string text() const;
};

// The header chunk of a pack: the block index in block order, with the
// positions of the parts it was read from.
struct PackContents {
    uint64_t fileSize = 0;
    uint32_t headerChunk = 0;          // position of the header chunk's head
    uint32_t packInfo = 0;             // position of the pack-info record
    uint32_t hashList = 0;             // position of the first hash-list pair
    uint32_t blockIndex = 0;           // position of the first block record
    uint32_t firstBlock = 0;           // where the block area starts
    std::vector<uint32_t> hashes;      // the hash list
    std::vector<BlockRecord> records;  // the block index
};

// One texture taken out of its block.
struct PackTexture {
    std::vector<uint8_t> pixelData;  // the payload without its TextureInfo
    TextureInfo info;
};

// "DXT1", "DXT5", or the four characters of another fourCC ("?" for bytes
// that are not printable).
std::string fourCcText(uint32_t fourCC);

// Reads the chunks and the block index. Each record's block must lie inside
// the file, in the block area, and start with a block header that repeats
// the record's lengths; nothing is decompressed. On false, out is empty and
// fault says what and where.
bool readTexturePack(const std::vector<uint8_t>& file, PackContents& out, PackFault& fault);
// The same for callers that only show the fault: a damaged Problem whose text
// is the fault as one line.
Result<PackContents> readTexturePack(const std::vector<uint8_t>& file);

// Decodes block `index` of a pack that readTexturePack accepted: the JDLZ
// stream must declare and produce exactly the record's payload length, which
// is never allocated before it is known to be within what the stream's
// length can produce; readTexturePack refused any payload larger than the
// largest texture (kMaxBlockPayload), so one call holds at most that much.
bool decodePackTexture(const std::vector<uint8_t>& file, const PackContents& contents, size_t index, PackTexture& out,
                       PackFault& fault);

// Decodes every block of a pack that readTexturePack accepted, in block
// order, and hands each texture to take; one decoded texture at a time,
// never the whole pack. False with fault at the first block that does not
// decode, once the blocks before it were taken; false with an empty fault
// when take returned false.
bool decodePackTextures(const std::vector<uint8_t>& file, const PackContents& contents,
                        const std::function<bool(size_t index, PackTexture& texture)>& take, PackFault& fault);

// Checks the whole pack against what the writer makes, in file order, and
// decodes every block; false with the first fault.
bool verifyTexturePack(const std::vector<uint8_t>& file, PackFault& fault);

// verifyTexturePack in parts, for readers that decode every block anyway
// (texforge-cli list and extract) and must say whether the pack verifies
// without decoding it twice. Together, in this order, they find every fault
// verifyTexturePack finds (the first one of a block may differ in order).
//   verifyPackLayout   the chunks, records and block positions
//   verifyPackTexture  block `index` as decoded by decodePackTexture, where
//                      dataOffset is the sum of the imageSize of the blocks
//                      before it
bool verifyPackLayout(const std::vector<uint8_t>& file, const PackContents& contents, PackFault& fault);
bool verifyPackTexture(const std::vector<uint8_t>& file, const PackContents& contents, size_t index,
                       const PackTexture& texture, uint32_t dataOffset, PackFault& fault);

// verifyTexturePack's check of block `index` once it was decoded (decoded
// false: decodeFault says why not), for passes that decode blocks elsewhere
// (on worker threads): the stream's length first, then the decoding, then
// the texture; on success dataOffset moves past the block's image.
bool verifyDecodedBlock(const std::vector<uint8_t>& file, const PackContents& contents, size_t index, bool decoded,
                        const PackTexture& texture, const PackFault& decodeFault, uint32_t& dataOffset,
                        PackFault& fault);
