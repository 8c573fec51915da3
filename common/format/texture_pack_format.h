// The records and constants of the texture pack, textures.bin, and the DDS
// header fields the pack takes from its inputs: pure bytes, shared by the
// writer (texforge), the reader and verifier (pack_reader.h) and carkit's
// package check. The file layout is described in docs/texture-pack.md; the
// constants below name the section of that document they come from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// ---- DDS input (docs/texture-pack.md, "DDS input") ---------------------------

inline constexpr size_t kDdsHeaderSize = 128;
inline constexpr uint32_t kDdsMagic = 0x20534444u;    // "DDS "
inline constexpr uint32_t kFourCcDxt1 = 0x31545844u;  // "DXT1"
inline constexpr uint32_t kFourCcDxt5 = 0x35545844u;  // "DXT5"
inline constexpr uint32_t kMaxTextureSide = 2048;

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

// The texture name of a DDS path: the file name cut before its last ".",
// with a-z turned into A-Z and every other byte unchanged.
std::string textureNameOf(const std::string& path);

// The shift stored for a side: doubles a power from 1 while it stays below
// value, counting the doublings, at least one. 1 and 2 give 1, 2048 gives 11.
uint8_t shiftFor(uint32_t value);

// Bytes of one DXT level of the given sides: whole 4 x 4 blocks, at least one
// each way, of 8 bytes (DXT1) or 16 bytes (DXT5). The top image of a file
// must be this long for the game to find every pixel it was promised.
uint64_t dxtLevelBytes(uint32_t width, uint32_t height, bool dxt1);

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
static_assert(sizeof(TextureInfo) == kTextureInfoSize, "TextureInfo must keep its file size");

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

// The 24 bytes in front of each compressed block.
struct BlockHeader {
    uint32_t magic = kBlockMagic;
    uint32_t payloadLength = 0;
    uint32_t blockLength = 0;
    uint32_t zero[3] = {};
};
static_assert(sizeof(BlockHeader) == kBlockHeaderSize, "BlockHeader must keep its file size");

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

