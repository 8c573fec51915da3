// Reading and checking textures.bin (docs/texture-pack.md, "Reading a pack").
#include "pack_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "byte_io.h"
#include "hash.h"
#include "jdlz.h"
#include "text.h"

namespace {

// The least length a block record may give. As checkBlockRecords holds all records to it, later
// code can read the block header and the JDLZ header without asking again whether they lie in the
// file.
constexpr uint64_t kSmallestBlock = kBlockHeaderSize + JdlzCodec::kMinBlockSize;

std::string num(uint64_t value) { return std::to_string(value); }

// Checks no bounds: the caller must already have shown that the four bytes from at on lie in the
// file.
uint32_t u32At(const std::vector<uint8_t>& file, uint64_t at) { return loadU32(file.data() + at); }

// The result is false in every case, so a check can record its fault and leave its function in one
// return statement.
bool fail(PackFault& fault, const std::string& where, uint64_t offset, const std::string& what) {
    fault.where = where;
    fault.offset = offset;
    fault.what = what;
    return false;
}

// Messages count blocks from 1 while the code counts from 0: index 0 reads "block 1".
std::string blockName(size_t index) { return "block " + num(index + 1); }

// The range must lie inside the file, as the iterators are formed without a check. A count of 0
// gives true.
bool allZero(const std::vector<uint8_t>& file, uint64_t from, uint64_t count) {
    return std::all_of(file.begin() + static_cast<std::ptrdiff_t>(from),
                       file.begin() + static_cast<std::ptrdiff_t>(from + count), [](uint8_t b) { return b == 0; });
}

// A chunk of the root: its head must lie in the file, carry the expected id,
// and its size must end by the end of the file.
bool readChunk(const std::vector<uint8_t>& file, uint64_t at, uint32_t id, const char* name, uint32_t& size,
               PackFault& fault) {
    const uint64_t length = file.size();
    // Written as a subtraction, which needs at to be no larger than length. That holds because
    // readTexturePack starts at 8 in a file of at least 8 bytes and moves on only past chunks that
    // ended inside it.
    if (length - at < 8) return fail(fault, name, at, "file ends before the chunk's head");
    if (u32At(file, at) != id)
        return fail(fault, name, at, "id is " + hexText(u32At(file, at)) + ", not " + hexText(id));
    size = u32At(file, at + 4);
    // The head was found to fit, so length - at - 8 cannot wrap. Adding at and size instead would
    // be no simpler to bound. With 100 bytes in the file and at 40, the largest size that passes
    // is 52.
    if (size > length - at - 8)
        return fail(fault, name, at + 4,
                    "size " + num(size) + " runs past the end of the file (" + num(length - at - 8) + " bytes left)");
    return true;
}

// A chunk inside the header chunk: its head must lie before end, carry the
// expected id, and its size must end by end as well.
bool readSubChunk(const std::vector<uint8_t>& file, uint64_t at, uint64_t end, uint32_t id, const char* name,
                  uint32_t& size, PackFault& fault) {
    // A missing head is blamed on the header chunk, which is too short, while later faults carry
    // the inner chunk's own name. The limit is the end of the header chunk and not of the file, so
    // an inner chunk cannot reach into what follows.
    if (end - at < 8)
        return fail(fault, "header chunk", at, std::string("ends before the head of its ") + name + " chunk");
    if (u32At(file, at) != id)
        return fail(fault, name, at, "chunk id is " + hexText(u32At(file, at)) + ", not " + hexText(id));
    size = u32At(file, at + 4);
    if (size > end - at - 8)
        return fail(
            fault, name, at + 4,
            "size " + num(size) + " runs past the end of the header chunk (" + num(end - at - 8) + " bytes left)");
    return true;
}

// Reads the three inner chunks in their fixed order, each starting where the one before it ended.
// Positions and lists go into out as they are found, so a failure midway leaves out half filled;
// readTexturePack clears it then.
bool readHeaderChunk(const std::vector<uint8_t>& file, uint64_t position, uint64_t end, PackContents& out,
                     PackFault& fault) {
    uint64_t at = position + 8;
    uint32_t infoSize = 0, hashSize = 0, indexSize = 0;
    if (!readSubChunk(file, at, end, kChunkPackInfo, "pack info", infoSize, fault)) return false;
    // The stored positions point at a chunk's contents, past its 8-byte head. verifyLayout relies
    // on this when it steps back 4 bytes to read the size of the pack info.
    out.packInfo = static_cast<uint32_t>(at + 8);
    at += 8 + infoSize;

    if (!readSubChunk(file, at, end, kChunkHashList, "hash list", hashSize, fault)) return false;
    // A hash list entry is two 32-bit words, so 24 bytes make 3 textures. Without this test the
    // division below would drop a partial entry unnoticed.
    if (hashSize % 8 != 0) return fail(fault, "hash list", at + 4, "size " + num(hashSize) + " is not a multiple of 8");
    if (hashSize == 0) return fail(fault, "hash list", at + 4, "holds no texture");
    const uint64_t count = hashSize / 8;
    out.hashList = static_cast<uint32_t>(at + 8);
    at += 8 + hashSize;

    if (!readSubChunk(file, at, end, kChunkBlockIndex, "block index", indexSize, fault)) return false;
    // Ties both lists to one count: 3 hashes need exactly 72 bytes of records. The loops here and
    // in verifyLayout depend on it when they use one index for both lists.
    if (indexSize != count * kBlockRecordSize)
        return fail(fault, "block index", at + 4,
                    "size " + num(indexSize) + " is not 24 bytes for each of the " + num(count) +
                        " hashes of the hash list (" + num(count * kBlockRecordSize) + ")");
    out.blockIndex = static_cast<uint32_t>(at + 8);
    at += 8 + indexSize;
    // Each inner chunk may fit and still leave bytes after the last one. Asking for an exact end
    // refuses those, and it lets verifyLayout find the next chunk right behind the last block
    // record.
    if (at != end)
        return fail(
            fault, "header chunk", position + 4,
            "size " + num(end - position - 8) + " does not end with its block index (" + num(at - position - 8) + ")");

    // Both lists lie inside the file, so count is bounded by its length.
    out.hashes.reserve(count);
    out.records.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        // Only the first word of an entry is kept; verifyLayout goes back to the file to check
        // that the second is zero.
        out.hashes.push_back(u32At(file, out.hashList + 8 * i));
        out.records.push_back(loadBlockRecord(file.data() + out.blockIndex + kBlockRecordSize * i));
    }
    return true;
}

// Each record's block: inside the file and the block area, headed by the
// block magic and the record's own lengths.
bool checkBlockRecords(const std::vector<uint8_t>& file, const PackContents& contents, PackFault& fault) {
    // Wants the records and firstBlock filled in already. The checks run so that each makes the
    // next one's arithmetic and reads valid. Whether the blocks follow each other without gaps is
    // left to verifyLayout.
    const uint64_t size = file.size();
    for (size_t i = 0; i < contents.records.size(); ++i) {
        const BlockRecord& r = contents.records[i];
        const uint64_t at = contents.blockIndex + kBlockRecordSize * i;
        const std::string record = "block record " + num(i + 1);
        if (r.position < contents.firstBlock)
            return fail(
                fault, record, at + 4,
                "block position " + num(r.position) + " lies before the block area (" + num(contents.firstBlock) + ")");
        // Also keeps blockLength - kBlockHeaderSize from wrapping in decodePackTexture and
        // verifyStreamLength.
        if (r.blockLength < kSmallestBlock)
            return fail(fault, record, at + 8,
                        "block length " + num(r.blockLength) +
                            " is shorter than a block header and an empty JDLZ stream (" + num(kSmallestBlock) + ")");
        // The position is compared first, so size - r.position cannot wrap. In a file of 1000
        // bytes, a block at 900 with a length of 200 fails, because only 100 bytes are left.
        if (r.position > size || r.blockLength > size - r.position)
            return fail(fault, record, at + 8,
                        "block at " + num(r.position) + ", " + num(r.blockLength) +
                            " bytes long, runs past the end of the file (" + num(size) + " bytes)");
        // decodePackTexture takes a TextureInfo off the end of the payload, and its subtraction
        // depends on this minimum.
        if (r.payloadLength < kTextureInfoSize)
            return fail(fault, record, at + 12,
                        "payload length " + num(r.payloadLength) + " is shorter than a TextureInfo (148)");
        // Caps the memory that decoding one block can ask for, whatever its record says.
        if (r.payloadLength > kMaxBlockPayload)
            return fail(fault, record, at + 12,
                        "payload length " + num(r.payloadLength) +
                            " is larger than the largest texture (2048 x 2048 with mips and its TextureInfo, " +
                            num(kMaxBlockPayload) + " bytes)");
        const std::string header = blockName(i) + " header";
        // The block was just shown to lie in the file and to be no shorter than its header, so its
        // three words can be read.
        if (u32At(file, r.position) != kBlockMagic)
            return fail(fault, header, r.position,
                        "magic is " + hexText(u32At(file, r.position)) + ", not " + hexText(kBlockMagic));
        if (u32At(file, r.position + 4) != r.payloadLength)
            return fail(fault, header, r.position + 4,
                        "payload length " + num(u32At(file, r.position + 4)) + " differs from its record's (" +
                            num(r.payloadLength) + ")");
        if (u32At(file, r.position + 8) != r.blockLength)
            return fail(fault, header, r.position + 8,
                        "block length " + num(u32At(file, r.position + 8)) + " differs from its record's (" +
                            num(r.blockLength) + ")");
    }
    return true;
}

// ---- verification of the writer's promises -----------------------------------

bool verifyLayout(const std::vector<uint8_t>& file, const PackContents& c, PackFault& fault) {
    // Takes contents that readTexturePack filled from the same file, since it reads at their
    // positions without testing them against the file's length. It goes through the file from
    // front to back, so the first fault reported is the earliest in that order.
    if (c.headerChunk != kHeaderChunkPosition)
        return fail(fault, "header chunk", c.headerChunk,
                    "starts at " + num(c.headerChunk) + ", not at " + num(kHeaderChunkPosition));
    // The first 16 bytes are the root's head and this chunk's head, and the chunk's contents fill
    // the rest up to the header chunk: 64 - 16 = 48.
    if (u32At(file, 8) != kChunkAlignment || u32At(file, 12) != kHeaderChunkPosition - 16)
        return fail(fault, "first alignment chunk", 8, "is not one alignment chunk of 48 bytes");
    if (!allZero(file, 16, kHeaderChunkPosition - 16))
        return fail(fault, "first alignment chunk", 16, "holds bytes other than zero");

    // Must come before the other pack info checks, as they read at fixed offsets up to
    // kPackInfoSize. Reading alone accepts a pack info chunk of another size.
    if (u32At(file, c.packInfo - 4) != kPackInfoSize)
        return fail(fault, "pack info", c.packInfo - 4,
                    "size is " + num(u32At(file, c.packInfo - 4)) + ", not " + num(kPackInfoSize));
    if (u32At(file, c.packInfo) != kPackInfoVersion)
        return fail(fault, "pack info", c.packInfo, "version is " + num(u32At(file, c.packInfo)) + ", not 8");
    if (!allZero(file, c.packInfo + 4, kPackInfoTextOffset - 4))
        return fail(fault, "pack info", c.packInfo + 4, "holds bytes other than zero before its text");
    if (std::memcmp(file.data() + c.packInfo + kPackInfoTextOffset, kPackInfoText, sizeof kPackInfoText) != 0)
        return fail(fault, "pack info", c.packInfo + kPackInfoTextOffset,
                    std::string("text is not \"") + kPackInfoText + "\"");
    const size_t tail = kPackInfoTextOffset + sizeof kPackInfoText;
    if (!allZero(file, c.packInfo + tail, kPackInfoSize - tail))
        return fail(fault, "pack info", c.packInfo + tail, "holds bytes other than zero after its text");

    for (size_t i = 0; i < c.hashes.size(); ++i) {
        const uint64_t at = c.hashList + 8 * i;
        if (u32At(file, at + 4) != 0)
            return fail(fault, "hash list", at + 4, "entry " + num(i + 1) + "'s second word is not zero");
        // Less or equal fails, so a hash that appears twice is refused along with one that is out
        // of order.
        if (i > 0 && c.hashes[i] <= c.hashes[i - 1])
            return fail(fault, "hash list", at,
                        "entry " + num(i + 1) + ", " + hexText(c.hashes[i]) + ", does not follow " +
                            hexText(c.hashes[i - 1]) + " in ascending order");
    }
    for (size_t i = 0; i < c.records.size(); ++i) {
        const BlockRecord& r = c.records[i];
        const uint64_t at = c.blockIndex + kBlockRecordSize * i;
        const std::string record = "block record " + num(i + 1);
        // Entry i of the hash list and record i must belong to the same texture; up to here only
        // their counts were known to agree.
        if (r.nameHash != c.hashes[i])
            return fail(fault, record, at,
                        "hash " + hexText(r.nameHash) + " differs from the hash list's " + hexText(c.hashes[i]));
        if (r.alignment != kBlockAlignmentField)
            return fail(fault, record, at + 16, "alignment word is " + hexText(r.alignment) + ", not 0x00000200");
        if (r.zero != 0) return fail(fault, record, at + 20, "last word is not zero");
    }

    // The block index ends the header chunk, so the head of the second alignment chunk starts
    // right here.
    const uint64_t alignment = c.blockIndex + kBlockRecordSize * c.records.size();
    // The padding is counted from the end of that chunk's head. If the head starts at 300, its
    // contents start at 308, 76 bytes of padding follow and the blocks begin at 384, which is 3
    // times 128.
    const uint64_t blocks = alignment + 8 + paddingTo(static_cast<uint32_t>(alignment + 8), kBlockAlignment);
    if (c.firstBlock != blocks || u32At(file, alignment + 4) != blocks - alignment - 8)
        return fail(fault, "alignment chunk", alignment,
                    "does not bring the blocks to the next multiple of 128 (" + num(blocks) + ")");
    if (!allZero(file, alignment + 8, blocks - alignment - 8))
        return fail(fault, "alignment chunk", alignment + 8, "holds bytes other than zero");

    // Follows the blocks in record order, each to start where the one before it ended. With the
    // first block at 384 and lengths of 200 and 100, the second must start at 584 and the file
    // must end at 684. Gaps, overlaps and reordered blocks all fail this.
    uint64_t expected = c.firstBlock;
    for (size_t i = 0; i < c.records.size(); ++i) {
        const BlockRecord& r = c.records[i];
        if (r.position != expected)
            return fail(
                fault, "block record " + num(i + 1), c.blockIndex + kBlockRecordSize * i + 4,
                "block position " + num(r.position) + " is not where the block before it ends (" + num(expected) + ")");
        if (!allZero(file, r.position + 12, 12))
            return fail(fault, blockName(i) + " header", r.position + 12,
                        "holds bytes other than zero after its lengths");
        expected += r.blockLength;
    }
    // The last block is known to end inside the file, so expected can only be smaller here and the
    // difference in the message cannot wrap.
    if (expected != file.size())
        return fail(fault, "file", expected, num(file.size() - expected) + " bytes follow the last block");
    return true;
}

// One stretch of bytes in a stored TextureInfo. The table below covers all 148 bytes without a
// gap, so no differing byte escapes the comparison in verifyTexture. A change to the stored layout
// has to be made in the table too, or faults will carry the wrong name.
struct InfoField {
    size_t offset, size;
    const char* name;
};

// The TextureInfo fields by payload offset, to name the first one that differs.
const InfoField kInfoFields[] = {
    {0, 12, "zero0"},      {12, 4, "nameHash"}, {16, 4, "formatCode"},  {20, 4, "dataOffset"},
    {24, 4, "fixed24"},    {28, 4, "dataEnd"},  {32, 4, "zero32"},      {36, 4, "imageSize"},
    {40, 2, "width"},      {42, 2, "height"},   {44, 1, "widthShift"},  {45, 1, "heightShift"},
    {46, 2, "formatKind"}, {48, 4, "fixed48"},  {52, 4, "formatFlags"}, {56, 4, "formatLayout"},
    {60, 4, "zero60"},     {64, 4, "zero64"},   {68, 4, "fixed68"},     {72, 4, "fixed72"},
    {76, 12, "zero76"},    {88, 1, "fixed88"},  {89, 47, "name"},       {136, 4, "fourCC"},
    {140, 8, "zero140"},
};

// Picks the form by the field's size: four bytes as hex, two as a little-endian number, one as a
// plain number. The two bytes 00 04 read as 1024. Longer fields are not printed.
std::string fieldValue(const uint8_t* record, const InfoField& field) {
    if (field.size == 4) return hexText(loadU32(record + field.offset));
    if (field.size == 2) return num(static_cast<uint32_t>(record[field.offset] | record[field.offset + 1] << 8));
    if (field.size == 1) return num(record[field.offset]);
    return "other bytes";
}

// Rebuilds the TextureInfo from the texture's own name, sides and fourCC, then compares it with
// the one found. dataOffset must be the sum of the image sizes of all textures before this one.
bool verifyTexture(const PackTexture& t, const BlockRecord& record, size_t index, uint32_t dataOffset,
                   PackFault& fault) {
    const std::string where = blockName(index) + " TextureInfo";
    const TextureInfo& info = t.info;
    // The TextureInfo follows the pixels, so their length is where it starts. After 1000 bytes of
    // pixels, a fault in the width, at 40, is reported at payload offset 1040.
    const size_t base = t.pixelData.size();  // the record's offset in the payload
    // The payload exists only decoded and has no offsets in the file. The fault therefore gives
    // the block's position, and the place inside the payload goes into the text.
    auto failField = [&](size_t offset, const std::string& what) {
        return fail(fault, where, record.position, what + " (payload offset " + num(base + offset) + ")");
    };
    // The format and both sides are checked before anything is derived from them, since
    // textureInfoFor and bcLevelBytes below work from these values.
    if (!isPackFourCc(info.fourCC))
        return failField(136, "fourCC \"" + fourCcText(info.fourCC) + "\" is neither DXT1 nor DXT5");
    if (!isPowerOfTwo(info.width) || info.width > kMaxTextureSide)
        return failField(40, "width " + num(info.width) + " is not a power of 2 up to 2048");
    if (!isPowerOfTwo(info.height) || info.height > kMaxTextureSide)
        return failField(42, "height " + num(info.height) + " is not a power of 2 up to 2048");
    // The name must end inside its field with nothing but zeros behind it. One that fills the
    // whole field has no terminator and fails too.
    const char* nameEnd = std::find(info.name, info.name + sizeof info.name, '\0');
    if (nameEnd == info.name + sizeof info.name ||
        !std::all_of(nameEnd, info.name + sizeof info.name, [](char c) { return c == '\0'; }))
        return failField(89, "name field is not zero after the name");

    DdsImage image;
    image.width = info.width;
    image.height = info.height;
    image.fourCC = info.fourCC;
    const std::string name = storedName(info);
    TextureInfo expected = textureInfoFor(name, image);
    // The hash covers the whole name, which a name of 46 characters may have
    // had before it was cut; the block record holds the hash to compare with.
    if (name.size() < kTextureNameMax && StrHash33(name.c_str()) != record.nameHash)
        return failField(89, "name \"" + name + "\" does not hash to the block's " + hexText(record.nameHash));
    // A name that was cut cannot give the hash back, so the block record's hash is used. The
    // comparison below then also proves that the TextureInfo carries that same hash.
    expected.nameHash = record.nameHash;
    expected.dataOffset = dataOffset;
    // The data range comes from the rebuilt image size, not from the one in the pack, so a wrong
    // imageSize cannot vouch for a wrong dataEnd.
    expected.dataEnd = dataOffset + expected.imageSize;

    uint8_t want[kTextureInfoSize], got[kTextureInfoSize];
    storeTextureInfo(expected, want);
    storeTextureInfo(info, got);
    // The table is in offset order, so the field named in the fault is the first one that differs.
    for (const InfoField& field : kInfoFields)
        if (std::memcmp(want + field.offset, got + field.offset, field.size) != 0)
            return failField(field.offset, std::string(field.name) + " is " + fieldValue(got, field) + ", not " +
                                               fieldValue(want, field));

    // A lower bound only, as smaller mip levels may follow the top image. A DXT1 image of 2048 x
    // 2048 has 512 x 512 blocks of 8 bytes, so it needs at least 2097152 bytes.
    const uint64_t topImage = bcLevelBytes(info.width, info.height, bcFormatOfFourCc(info.fourCC));
    if (t.pixelData.size() < topImage)
        return fail(fault, blockName(index) + " pixel data", record.position,
                    num(t.pixelData.size()) + " bytes, shorter than the top image (" + num(topImage) + ")");
    return true;
}

// The JDLZ header's compressed size must be the rest of the block.
bool verifyStreamLength(const std::vector<uint8_t>& file, const PackContents& contents, size_t index,
                        PackFault& fault) {
    // Decoding accepts a compressed size that is smaller than the room in the block, and the bytes
    // behind the stream would then go unnoticed. Verification asks for an exact fit.
    const BlockRecord& r = contents.records[index];
    const uint64_t stream = static_cast<uint64_t>(r.position) + kBlockHeaderSize;
    const uint32_t compressedSize = u32At(file, stream + 12);
    if (compressedSize != r.blockLength - kBlockHeaderSize)
        return fail(fault, blockName(index) + " stream", stream + 12,
                    "compressed size " + num(compressedSize) + " is not the rest of the block (" +
                        num(r.blockLength - kBlockHeaderSize) + ")");
    return true;
}

}  // namespace

std::string PackFault::text() const { return where + " at offset " + num(offset) + ": " + what; }

std::string fourCcText(uint32_t fourCC) {
    std::string text;
    // The lowest byte is the first character, so 0x31545844 reads "DXT1". Bytes outside printable
    // ASCII become question marks, which keeps the text fit for a message.
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((fourCC >> (8 * i)) & 0xFF);
        text += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return text;
}

// Follows the chunks from the root to the blocks and checks the heads of the blocks without
// decoding them. A false result leaves out empty and the reason in fault. Passing means the
// positions can be used for reading; the stricter rules on padding, order and fixed values belong
// to the verify functions.
bool readTexturePack(const std::vector<uint8_t>& file, PackContents& out, PackFault& fault) {
    out = PackContents();
    fault = PackFault();
    const uint64_t size = file.size();
    if (size < 8) return fail(fault, "root chunk", 0, "file of " + num(size) + " bytes is shorter than a chunk head");
    // Every position in a pack is a u32.
    if (size - 8 > std::numeric_limits<uint32_t>::max())
        return fail(fault, "root chunk", 4, "file of " + num(size) + " bytes is too large for a pack");
    if (u32At(file, 0) != kChunkRoot)
        return fail(fault, "root chunk", 0, "id is " + hexText(u32At(file, 0)) + ", not " + hexText(kChunkRoot));
    // The size has to match exactly, so both a cut file and one with bytes added at its end are
    // refused.
    if (u32At(file, 4) != size - 8)
        return fail(fault, "root chunk", 4,
                    "size is " + num(u32At(file, 4)) + ", not the file length less 8 (" + num(size - 8) + ")");

    // An alignment chunk, the header chunk, an alignment chunk, the blocks.
    uint64_t at = 8;
    uint32_t chunkSize = 0;
    if (!readChunk(file, at, kChunkAlignment, "first alignment chunk", chunkSize, fault)) return false;
    // readChunk has shown that the chunk ends inside the file, so at stays within it, as the next
    // readChunk requires.
    at += 8 + chunkSize;
    if (!readChunk(file, at, kChunkHeader, "header chunk", chunkSize, fault)) return false;
    out.headerChunk = static_cast<uint32_t>(at);
    if (!readHeaderChunk(file, at, at + 8 + chunkSize, out, fault)) {
        const PackFault kept = fault;
        out = PackContents();
        fault = kept;
        return false;
    }
    at += 8 + chunkSize;
    if (!readChunk(file, at, kChunkAlignment, "alignment chunk", chunkSize, fault)) {
        const PackFault kept = fault;
        out = PackContents();
        fault = kept;
        return false;
    }
    at += 8 + chunkSize;
    // The blocks start where the second alignment chunk ends. checkBlockRecords uses this as the
    // lowest position allowed, so it must be set before that call.
    out.firstBlock = static_cast<uint32_t>(at);
    out.fileSize = size;
    if (!checkBlockRecords(file, out, fault)) {
        out = PackContents();
        return false;
    }
    return true;
}

Result<PackContents> readTexturePack(const std::vector<uint8_t>& file) {
    PackContents contents;
    PackFault fault;
    // The fault is turned into a single line of text here; a caller that needs the offset as a
    // number has to use the other overload.
    if (!readTexturePack(file, contents, fault))
        return Problem{Severity::error, ProblemCode::damaged, fault.text(), ""};
    return contents;
}

// Relies on contents read from this same file, because the record's lengths are used without
// another check. It does not ask that the stream fill the block; verifyStreamLength does.
bool decodePackTexture(const std::vector<uint8_t>& file, const PackContents& contents, size_t index, PackTexture& out,
                       PackFault& fault) {
    out = PackTexture();
    fault = PackFault();
    if (index >= contents.records.size())
        return fail(fault, blockName(index), 0, "the pack has " + num(contents.records.size()) + " blocks");
    const BlockRecord& r = contents.records[index];
    const std::string where = blockName(index) + " stream";
    const uint64_t stream = static_cast<uint64_t>(r.position) + kBlockHeaderSize;
    const uint64_t streamLength = r.blockLength - kBlockHeaderSize;
    // readTexturePack made sure the stream lies in the file and holds at
    // least a JDLZ header and its two flag bytes.
    if (u32At(file, stream) != JdlzCodec::kMagic || file[stream + 4] != JdlzCodec::kVersion)
        return fail(fault, where, stream, "is not a JDLZ block of version 2");
    // Compared before decoding, so a wrong size is reported against the block's record and no
    // payload is allocated for it. From here on declared and r.payloadLength are the same number.
    const uint32_t declared = u32At(file, stream + 8);
    if (declared != r.payloadLength)
        return fail(fault, where, stream + 8,
                    "declares " + num(declared) + " bytes, the block's payload length is " + num(r.payloadLength));

    // The payload is allocated only after its size passed both bounds: the
    // largest texture (readTexturePack) and what the stream can produce.
    std::vector<uint8_t> payload;
    const JdlzCodec::WholeDecode decoded =
        JdlzCodec::decodeWhole(file.data() + stream, streamLength, r.payloadLength, payload);
    switch (decoded.status) {
        case JdlzCodec::WholeStatus::ok:
            break;
        case JdlzCodec::WholeStatus::moreThanStreamHolds:
        // The limit handed to decodeWhole is the payload length that declared was just found equal
        // to, so this case needs no message of its own.
        case JdlzCodec::WholeStatus::overLimit:
            return fail(fault, where, stream + 8,
                        "declares " + num(declared) + " bytes, more than its " + num(u32At(file, stream + 12)) +
                            " bytes can hold (" + num(decoded.streamBound) + ")");
        case JdlzCodec::WholeStatus::broken:
            return fail(fault, where, stream, JdlzCodec::statusText(decoded.result.status));
        case JdlzCodec::WholeStatus::endsEarly:
            return fail(fault, where, stream,
                        "decodes to " + num(decoded.result.produced) + " bytes, not the declared " + num(declared));
    }

    // Cannot wrap, as checkBlockRecords refused payloads shorter than a TextureInfo. A payload of
    // 1148 bytes splits into 1000 bytes of pixels and the 148 bytes after them.
    const size_t pixelBytes = declared - kTextureInfoSize;
    loadTextureInfo(payload.data() + pixelBytes, kTextureInfoSize, out.info);
    // The TextureInfo must have been loaded by now, since this cuts it off. The pixels stay where
    // they were decoded and are then moved out, not copied.
    payload.resize(pixelBytes);
    out.pixelData = std::move(payload);
    return true;
}

bool verifyPackLayout(const std::vector<uint8_t>& file, const PackContents& contents, PackFault& fault) {
    fault = PackFault();
    return verifyLayout(file, contents, fault);
}

bool verifyPackTexture(const std::vector<uint8_t>& file, const PackContents& contents, size_t index,
                       const PackTexture& texture, uint32_t dataOffset, PackFault& fault) {
    fault = PackFault();
    if (index >= contents.records.size())
        return fail(fault, blockName(index), 0, "the pack has " + num(contents.records.size()) + " blocks");
    return verifyStreamLength(file, contents, index, fault) &&
           verifyTexture(texture, contents.records[index], index, dataOffset, fault);
}

// Verifies a block that the caller has already tried to decode. Call it for the blocks in index
// order with dataOffset starting at 0, and stop at the first false, because dataOffset moves on
// only when a block passes.
bool verifyDecodedBlock(const std::vector<uint8_t>& file, const PackContents& contents, size_t index, bool decoded,
                        const PackTexture& texture, const PackFault& decodeFault, uint32_t& dataOffset,
                        PackFault& fault) {
    fault = PackFault();
    if (index >= contents.records.size())
        return fail(fault, blockName(index), 0, "the pack has " + num(contents.records.size()) + " blocks");
    // Comes before the decoder's fault, so a wrong compressed size is reported as such even when
    // it also made the decoding fail.
    if (!verifyStreamLength(file, contents, index, fault)) return false;
    if (!decoded) {
        fault = decodeFault;
        return false;
    }
    if (!verifyTexture(texture, contents.records[index], index, dataOffset, fault)) return false;
    // With image sizes of 1000 and 500, the third texture is expected to have a dataOffset of
    // 1500.
    dataOffset += texture.info.imageSize;
    return true;
}

bool decodePackTextures(const std::vector<uint8_t>& file, const PackContents& contents,
                        const std::function<bool(size_t index, PackTexture& texture)>& take, PackFault& fault) {
    fault = PackFault();
    for (size_t i = 0; i < contents.records.size(); ++i) {
        PackTexture texture;
        if (!decodePackTexture(file, contents, i, texture, fault)) return false;
        // When take stops the loop, the result is false but fault stays empty, which sets this
        // apart from a block that failed to decode. The texture is new for each block, so take may
        // move its pixels away.
        if (!take(i, texture)) return false;
    }
    return true;
}

// Reads the structure first, then checks the layout, then decodes and checks each block. Each
// stage depends on the one before it, and only one decoded texture is held at a time.
bool verifyTexturePack(const std::vector<uint8_t>& file, PackFault& fault) {
    PackContents contents;
    if (!readTexturePack(file, contents, fault)) return false;
    if (!verifyLayout(file, contents, fault)) return false;
    uint32_t dataOffset = 0;
    for (size_t i = 0; i < contents.records.size(); ++i) {
        PackTexture texture;
        PackFault decodeFault;
        // A failed decode does not end the loop by itself. Its fault is handed on, so that
        // verifyDecodedBlock can report a wrong stream length ahead of it.
        const bool decoded = decodePackTexture(file, contents, i, texture, decodeFault);
        if (!verifyDecodedBlock(file, contents, i, decoded, texture, decodeFault, dataOffset, fault)) return false;
    }
    return true;
}
