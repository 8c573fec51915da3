// The reader of textures.bin, beside its writer (texture_pack.cpp). It takes
// the whole file as bytes in memory and checks every size, count, position
// and magic against the file's length before it uses them; the checks are
// listed in docs/texture-pack.md, "Reading a pack".
//
// Three levels, each a superset of the one before:
//   readTexturePack    the chunks and the block index: where each block lies
//   decodePackTexture  one block back to its pixel data and TextureInfo
//                      (decodePackTextures: all of them, on every core)
//   verifyTexturePack  everything the writer promises, every block decoded
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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
    uint32_t headerChunk = 0;  // position of the header chunk's head
    uint32_t packInfo = 0;     // position of the pack-info record
    uint32_t hashList = 0;     // position of the first hash-list pair
    uint32_t blockIndex = 0;   // position of the first block record
    uint32_t firstBlock = 0;   // where the block area starts
    std::vector<uint32_t> hashes;      // the hash list
    std::vector<BlockRecord> records;  // the block index
};

// One texture taken out of its block.
struct PackTexture {
    std::vector<uint8_t> pixelData;  // the payload without its TextureInfo
    TextureInfo info;
};

// The texture's name as stored: the name field up to its first zero byte.
std::string storedName(const TextureInfo& info);
// "DXT1", "DXT5", or the four characters of another fourCC ("?" for bytes
// that are not printable).
std::string fourCcText(uint32_t fourCC);

// Reads the chunks and the block index. Each record's block must lie inside
// the file, in the block area, and start with a block header that repeats
// the record's lengths; nothing is decompressed. On false, out is empty and
// fault says what and where.
bool readTexturePack(const std::vector<uint8_t>& file, PackContents& out, PackFault& fault);
// The same with the fault as one line of text, for callers that only show it.
bool readTexturePack(const std::vector<uint8_t>& file, PackContents& out, std::string& error);

// Decodes block `index` of a pack that readTexturePack accepted: the JDLZ
// stream must declare and produce exactly the record's payload length, which
// is never allocated before it is known to be within what the stream's
// length can produce.
bool decodePackTexture(const std::vector<uint8_t>& file, const PackContents& contents, size_t index, PackTexture& out,
                       PackFault& fault);

// Decodes every block of a pack that readTexturePack accepted on `threads`
// threads (0: one per core) and hands each texture to take, on the calling
// thread and in block order; at most threads + 2 decoded textures exist at
// once, never the whole pack. False with fault at the first block that does
// not decode, once the blocks before it were taken; false with an empty
// fault when take returned false.
bool decodePackTextures(const std::vector<uint8_t>& file, const PackContents& contents, unsigned threads,
                        const std::function<bool(size_t index, PackTexture& texture)>& take, PackFault& fault);

// Checks the whole pack against what the writer makes, in file order, and
// decodes every block (on `threads` threads, 0: one per core); false with
// the first fault.
bool verifyTexturePack(const std::vector<uint8_t>& file, PackFault& fault, unsigned threads = 0);
