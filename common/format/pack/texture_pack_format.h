// The records and constants of the texture pack, textures.bin, and the DDS
// header fields the pack takes from its inputs: pure bytes, shared by the
// writer (pack_writer.h), the reader and verifier (pack_reader.h) and carkit's
// package check. The file layout is described in docs/texture-pack.md; the
// constants below name the section of that document they come from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bc_decoder.h"

// ---- DDS input (docs/texture-pack.md, "DDS input") ---------------------------

inline constexpr size_t kDdsHeaderSize = 128;
inline constexpr uint32_t kDdsMagic = 0x20534444u;    // "DDS "
inline constexpr uint32_t kFourCcDxt1 = 0x31545844u;  // "DXT1"
inline constexpr uint32_t kFourCcDxt5 = 0x35545844u;  // "DXT5"
inline constexpr uint32_t kMaxTextureSide = 2048;
// The most pixel data a texture has: a 2048 x 2048 DXT5 image with its whole
// mip chain down to 1 x 1 (4194304 + 1048576 + ... + 16 bytes). A DDS file
// holding more is refused, and a pack block promising more is broken, so
// a reader never allocates more than this for one texture.
inline constexpr uint64_t kMaxPixelDataSize = 5592432;

// The few fields texforge takes from a DDS header; the rest is never read.
struct DdsImage {
    uint32_t magic = 0;   // offset 0
    uint32_t height = 0;  // offset 12
    uint32_t width = 0;   // offset 16
    uint32_t fourCC = 0;  // offset 84, compared as a whole 32-bit value
};

// Reads the DdsImage fields from the start of a file; when the bytes end
// before the last field (fourCC, at 84), every field reads as 0.
DdsImage parseDdsHeader(const uint8_t* bytes, size_t size);

// The largest DDS file accepted: its header and the most pixel data a
// texture has. Reading stops there, so no file costs more memory than a
// texture can use.
inline constexpr uint64_t kMaxDdsFileSize = kDdsHeaderSize + kMaxPixelDataSize;

// The rules a DDS file must pass to enter a pack, in the order they are
// checked; each front of the pack words them for its own readers.
enum class DdsRule {
    passed,
    size,        // more than the header, at most kMaxDdsFileSize
    magic,       // "DDS "
    fourCc,      // DXT1 or DXT5
    powerOfTwo,  // both sides
    side,        // both sides at most kMaxTextureSide
    topImage,    // the pixel data holds at least the top image
};
// The first rule the whole file (header and pixel data) breaks; image gets
// the header's fields (all 0 when the file is shorter than the header).
DdsRule firstBrokenDdsRule(const uint8_t* file, size_t size, DdsImage& image);

// The texture name of a DDS path: the file name cut before its last ".",
// with a-z turned into A-Z and every other byte unchanged.
std::string textureNameOf(const std::string& path);
// Why a texture name cannot be stored, "" when it can: the pack keeps the
// name's bytes in a zero-terminated field that the game and every tool show
// as text, so a control character (0x00-0x1F, DEL) cannot be in one, and a
// name must have at least one byte.
std::string textureNameProblem(const std::string& name);

// The shift stored for a side: doubles a power from 1 while it stays below
// value, counting the doublings, at least one. 1 and 2 give 1, 2048 gives 11.
uint8_t shiftFor(uint32_t value);

// The block format of a FourCC the pack takes (DXT1 is BC1; DXT5, and what
// checkDds let through as such, BC3), and the FourCC a DDS file of a block
// format carries. A level's bytes are bcLevelBytes (bc_decoder.h): the top
// image of a file must be that long for the game to find every pixel it
// was promised.
inline bool isPackFourCc(uint32_t fourCC) { return fourCC == kFourCcDxt1 || fourCC == kFourCcDxt5; }
inline BcFormat bcFormatOfFourCc(uint32_t fourCC) { return fourCC == kFourCcDxt1 ? BcFormat::bc1 : BcFormat::bc3; }
inline uint32_t fourCcOf(BcFormat format) { return format == BcFormat::bc1 ? kFourCcDxt1 : kFourCcDxt5; }

// ---- Records (docs/texture-pack.md, "TextureInfo", "Block index") --------------

inline constexpr size_t kTextureNameField = 47;  // 46 characters and a zero
inline constexpr size_t kTextureNameMax = kTextureNameField - 1;

// The 148-byte description of a texture that travels at the end of its
// compressed block. The members sit at their file offsets (see the comments),
// but the record is always written and read field by field, little-endian.
struct TextureInfo {
    uint8_t zero0[12] = {};             // 0
    uint32_t nameHash = 0;              // 12  StrHash33 of the texture name
    uint32_t formatCode = 0;            // 16  0x001A93CF DXT1, 0x6B6D3253 DXT5
    uint32_t dataOffset = 0;            // 20  sum of the image sizes placed before
    uint32_t fixed24 = 0xFFFFFFFFu;     // 24
    uint32_t dataEnd = 0;               // 28  image size, then dataOffset + image size
    uint32_t zero32 = 0;                // 32
    uint32_t imageSize = 0;             // 36  nominal size of the top image
    uint16_t width = 0;                 // 40
    uint16_t height = 0;                // 42
    uint8_t widthShift = 0;             // 44
    uint8_t heightShift = 0;            // 45
    uint16_t formatKind = 0;            // 46  34 DXT1, 38 DXT5
    uint32_t fixed48 = 0x00010000u;     // 48
    uint32_t formatFlags = 0;           // 52  0 DXT1, 0x700 DXT5
    uint32_t formatLayout = 0;          // 56  0x03000000 DXT1, 0x00010201 DXT5
    uint32_t zero60 = 0;                // 60
    uint32_t zero64 = 0;                // 64
    uint32_t fixed68 = 0x01000000u;     // 68
    uint32_t fixed72 = 0x00000100u;     // 72
    uint8_t zero76[12] = {};            // 76
    uint8_t fixed88 = 11;               // 88
    char name[kTextureNameField] = {};  // 89  zero-padded, byte 135 always zero
    uint32_t fourCC = 0;                // 136 "DXT1" or "DXT5" as read
    uint8_t zero140[8] = {};            // 140
};
inline constexpr size_t kTextureInfoSize = 148;
// The largest payload of a block: the largest texture and its TextureInfo.
inline constexpr uint64_t kMaxBlockPayload = kMaxPixelDataSize + kTextureInfoSize;
static_assert(sizeof(TextureInfo) == kTextureInfoSize, "TextureInfo must keep its file size");

// The texture's name as stored: the name field up to its first zero byte
// (a record built by hand may lack the zero).
std::string storedName(const TextureInfo& info);

// Writes the record's 148 bytes, little-endian, at out.
void storeTextureInfo(const TextureInfo& info, uint8_t* out);
// Reads a record from 148 bytes; false (info left as a new record) when size is short.
bool loadTextureInfo(const uint8_t* bytes, size_t size, TextureInfo& info);

// The TextureInfo that addDds makes for a texture name and header: the name
// cut to 46 characters, its hash over the whole name, the format values,
// sides, shifts and image size, dataOffset 0 and dataEnd the image size.
TextureInfo textureInfoFor(const std::string& name, const DdsImage& image);

inline constexpr uint32_t kBlockMagic = 0x55441122u;
inline constexpr uint32_t kBlockAlignmentField = 0x200u;
inline constexpr size_t kBlockRecordSize = 24;
inline constexpr size_t kBlockHeaderSize = 24;

// One entry of the block index: where a texture's block lies.
struct BlockRecord {
    uint32_t nameHash = 0;
    uint32_t position = 0;       // of the BlockHeader in the file
    uint32_t blockLength = 0;    // 24 + JDLZ stream length
    uint32_t payloadLength = 0;  // pixelDataSize + 148
    uint32_t alignment = kBlockAlignmentField;
    uint32_t zero = 0;
};
static_assert(sizeof(BlockRecord) == kBlockRecordSize, "BlockRecord must keep its file size");

// The record's 24 bytes, little-endian, at out, and back from 24 bytes at bytes.
void storeBlockRecord(const BlockRecord& record, uint8_t* out);
BlockRecord loadBlockRecord(const uint8_t* bytes);

// The 24 bytes in front of each compressed block.
struct BlockHeader {
    uint32_t magic = kBlockMagic;
    uint32_t payloadLength = 0;
    uint32_t blockLength = 0;
    uint32_t zero[3] = {};
};
static_assert(sizeof(BlockHeader) == kBlockHeaderSize, "BlockHeader must keep its file size");
// The header's 24 bytes, little-endian, at out.
void storeBlockHeader(const BlockHeader& header, uint8_t* out);

// ---- Chunks (docs/texture-pack.md, "Chunks") ---------------------------------

inline constexpr uint32_t kChunkRoot = 0xB3300000u;
inline constexpr uint32_t kChunkAlignment = 0x00000000u;
inline constexpr uint32_t kChunkHeader = 0xB3310000u;
inline constexpr uint32_t kChunkPackInfo = 0x33310001u;
inline constexpr uint32_t kChunkHashList = 0x33310002u;
inline constexpr uint32_t kChunkBlockIndex = 0x33310003u;
inline constexpr size_t kPackInfoSize = 124;
inline constexpr char kPackInfoText[] = "VKR:Umbral/Duskroute Texture Compiler by korvin9";
static_assert(sizeof kPackInfoText == 49, "the pack-info text is 48 characters and a zero");

// ---- File layout (docs/texture-pack.md, "File layout") -------------------------

// The first alignment chunk ends the first 64 bytes; the header chunk follows.
inline constexpr uint32_t kHeaderChunkPosition = 64;
// The blocks start at a multiple of 128.
inline constexpr uint32_t kBlockAlignment = 128;
// The header chunk's size is 32 n + 148 for n textures.
inline constexpr uint32_t kHeaderChunkBase = 148;
inline constexpr uint32_t kPackInfoVersion = 8;
inline constexpr size_t kPackInfoTextOffset = 32;
