// The pack's records, field by field, and the DDS header fields.
#include "texture_pack_format.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "byte_io.h"
#include "hash.h"
#include "text.h"

namespace {

// The format-dependent TextureInfo values (docs/texture-pack.md, "TextureInfo").
constexpr uint32_t kFormatCodeDxt1 = 0x001A93CFu;
constexpr uint32_t kFormatCodeDxt5 = 0x6B6D3253u;
constexpr uint16_t kFormatKindDxt1 = 34;
constexpr uint16_t kFormatKindDxt5 = 38;
constexpr uint32_t kFormatFlagsDxt1 = 0;
constexpr uint32_t kFormatFlagsDxt5 = 0x00000700u;
constexpr uint32_t kFormatLayoutDxt1 = 0x03000000u;
constexpr uint32_t kFormatLayoutDxt5 = 0x00010201u;

// Writes through a two-byte buffer with storeU16, so the byte order is decided there and not by
// the host.
void appendU16(std::vector<uint8_t>& out, uint16_t v) {
    uint8_t b[2];
    storeU16(b, v);
    out.insert(out.end(), b, b + 2);
}

}  // namespace

// The search ends with the field, so a name without a zero gives all 47 bytes instead of running
// on into fourCC.
std::string storedName(const TextureInfo& info) {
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

// Takes no length and judges no value: the caller must have 24 readable bytes and check the fields
// itself.
BlockRecord loadBlockRecord(const uint8_t* bytes) {
    BlockRecord record;
    record.nameHash = loadU32(bytes);
    record.position = loadU32(bytes + 4);
    record.blockLength = loadU32(bytes + 8);
    record.payloadLength = loadU32(bytes + 12);
    record.alignment = loadU32(bytes + 16);
    record.zero = loadU32(bytes + 20);
    return record;
}

// The payload length comes before the block length here, the reverse of their order in a
// BlockRecord.
void storeBlockHeader(const BlockHeader& h, uint8_t* out) {
    storeU32(out + 0, h.magic);
    storeU32(out + 4, h.payloadLength);
    storeU32(out + 8, h.blockLength);
    for (size_t i = 0; i < 3; ++i) storeU32(out + 12 + 4 * i, h.zero[i]);
}

DdsImage parseDdsHeader(const uint8_t* bytes, size_t size) {
    DdsImage image;
    ByteReader reader(bytes, size);
    image.magic = reader.u32();
    reader.seek(12);
    image.height = reader.u32();
    image.width = reader.u32();
    reader.seek(84);
    image.fourCC = reader.u32();
    if (!reader.ok()) image = DdsImage();
    return image;
}

DdsRule firstBrokenDdsRule(const uint8_t* file, size_t size, DdsImage& image) {
    // Parsed before any rule is checked, so the caller has the fields even when the file is
    // refused.
    image = parseDdsHeader(file, size);
    // A bare header is refused too. This has to come first: it keeps the unsigned subtraction of
    // the header size further down from wrapping.
    if (size <= kDdsHeaderSize || size > kMaxDdsFileSize) return DdsRule::size;
    if (image.magic != kDdsMagic) return DdsRule::magic;
    // Must precede the top image check, because bcFormatOfFourCc takes every code but DXT1 for
    // BC3.
    if (!isPackFourCc(image.fourCC)) return DdsRule::fourCc;
    // A side of 3000 is reported here, one of 4096 by the next rule.
    if (!isPowerOfTwo(image.height) || !isPowerOfTwo(image.width)) return DdsRule::powerOfTwo;
    if (image.height > kMaxTextureSide || image.width > kMaxTextureSide) return DdsRule::side;
    // A cut-off file would make a pack that promises the game more bytes
    // than its block holds.
    if (size - kDdsHeaderSize < bcLevelBytes(image.width, image.height, bcFormatOfFourCc(image.fourCC)))
        return DdsRule::topImage;
    return DdsRule::passed;
}

std::string textureNameOf(const std::string& path) { return toUpperAscii(baseNameOf(path)); }

// Length is no reason to refuse: a name over 46 bytes passes, and textureInfoFor cuts it.
std::string textureNameProblem(const std::string& name) {
    if (name.empty()) return "Texture name is empty";
    // Bytes from 0x80 up are allowed. The cast matters where char is signed, since they would be
    // negative there and count as below 0x20.
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return "Texture name cannot hold control characters (line breaks, tabs, escape codes)";
    return "";
}

TextureInfo textureInfoFor(const std::string& name, const DdsImage& image) {
    TextureInfo info;
    // copy writes no terminator; the zero at the end comes from the zeroed field, of which at most
    // 46 bytes are filled.
    name.copy(info.name, kTextureNameMax);
    info.nameHash = StrHash33(name.c_str());

    // checkDds let only DXT1 and DXT5 through; anything else is treated as DXT5.
    const bool dxt1 = image.fourCC == kFourCcDxt1;
    const uint32_t pixels = image.height * image.width;  // wraps as 32-bit, by design
    // Half a byte a pixel for DXT1 and one for DXT5, not rounded up to whole 4 x 4 blocks: 256 x
    // 256 gives 32768 or 65536.
    info.imageSize = dxt1 ? pixels / 2 : pixels;
    // With dataOffset still 0 this makes dataEnd - dataOffset the image size, which
    // placeTextureImage relies on.
    info.dataEnd = info.imageSize;
    info.formatCode = dxt1 ? kFormatCodeDxt1 : kFormatCodeDxt5;
    info.formatKind = dxt1 ? kFormatKindDxt1 : kFormatKindDxt5;
    info.formatFlags = dxt1 ? kFormatFlagsDxt1 : kFormatFlagsDxt5;
    info.formatLayout = dxt1 ? kFormatLayoutDxt1 : kFormatLayoutDxt5;
    info.fourCC = image.fourCC;

    // The casts lose nothing for sides that passed firstBrokenDdsRule, which are at most 2048.
    info.width = static_cast<uint16_t>(image.width);
    info.height = static_cast<uint16_t>(image.height);
    info.widthShift = shiftFor(image.width);
    info.heightShift = shiftFor(image.height);
    return info;
}

uint8_t shiftFor(uint32_t value) {
    uint8_t count = 0;
    uint64_t power = 1;  // 64 bits: doubling past 2^31 must not wrap to 0
    // Doubles before it compares, hence the minimum of 1. A side between powers counts up to the
    // next one: 300 takes 9 doublings, to 512.
    do {
        power *= 2;
        ++count;
    } while (power < value);
    return count;
}

// The order of the appends is the file layout, and loadTextureInfo must read in the same order.
// Together they must come to 148 bytes, since the final copy takes that many whatever was
// appended.
void storeTextureInfo(const TextureInfo& info, uint8_t* out) {
    std::vector<uint8_t> b;
    b.reserve(kTextureInfoSize);
    appendBytes(b, info.zero0, sizeof info.zero0);
    appendU32(b, info.nameHash);
    appendU32(b, info.formatCode);
    appendU32(b, info.dataOffset);
    appendU32(b, info.fixed24);
    appendU32(b, info.dataEnd);
    appendU32(b, info.zero32);
    appendU32(b, info.imageSize);
    appendU16(b, info.width);
    appendU16(b, info.height);
    b.push_back(info.widthShift);
    b.push_back(info.heightShift);
    appendU16(b, info.formatKind);
    appendU32(b, info.fixed48);
    appendU32(b, info.formatFlags);
    appendU32(b, info.formatLayout);
    appendU32(b, info.zero60);
    appendU32(b, info.zero64);
    appendU32(b, info.fixed68);
    appendU32(b, info.fixed72);
    appendBytes(b, info.zero76, sizeof info.zero76);
    // This single byte puts the name at the odd offset 89; its 47 bytes then bring fourCC to 136.
    b.push_back(info.fixed88);
    appendBytes(b, info.name, sizeof info.name);
    appendU32(b, info.fourCC);
    appendBytes(b, info.zero140, sizeof info.zero140);
    std::memcpy(out, b.data(), kTextureInfoSize);
}

bool loadTextureInfo(const uint8_t* bytes, size_t size, TextureInfo& info) {
    // Reset first, so that a short input leaves nothing of an earlier record in info.
    info = TextureInfo();
    if (size < kTextureInfoSize) return false;
    ByteReader r(bytes, size);
    // The zero and fixed fields are loaded like the others, replacing their defaults, so
    // unexpected values show up in info and are not refused here.
    r.bytes(info.zero0, sizeof info.zero0);
    info.nameHash = r.u32();
    info.formatCode = r.u32();
    info.dataOffset = r.u32();
    info.fixed24 = r.u32();
    info.dataEnd = r.u32();
    info.zero32 = r.u32();
    info.imageSize = r.u32();
    info.width = r.u16();
    info.height = r.u16();
    info.widthShift = r.u8();
    info.heightShift = r.u8();
    info.formatKind = r.u16();
    info.fixed48 = r.u32();
    info.formatFlags = r.u32();
    info.formatLayout = r.u32();
    info.zero60 = r.u32();
    info.zero64 = r.u32();
    info.fixed68 = r.u32();
    info.fixed72 = r.u32();
    r.bytes(info.zero76, sizeof info.zero76);
    info.fixed88 = r.u8();
    r.bytes(info.name, sizeof info.name);
    info.fourCC = r.u32();
    r.bytes(info.zero140, sizeof info.zero140);
    return r.ok();
}
