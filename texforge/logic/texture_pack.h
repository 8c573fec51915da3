// The texture model of texforge and the writer of its texture pack,
// textures.bin. The file layout is described in docs/texture-pack.md; the
// record and chunk constants below name the section of that document they
// come from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/log.h"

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

// The warning for a folder entry that is no regular file (a FIFO, a device,
// a dangling link): it is skipped without being opened.
std::string notRegularFileMessage(const std::string& fileName);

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

// ---- The pack ------------------------------------------------------------------

struct EarlyBlock;        // texforge/logic/early_compression.h
struct EarlyCompression;  // texforge/logic/early_compression.h

// One accepted DDS file.
struct TextureEntry {
    std::vector<uint8_t> pixelData;  // the file after its 128-byte header, unchanged
    uint32_t pixelDataSize = 0;
    TextureInfo textureInfo;
    std::string fileName;  // the DDS file it came from, for messages naming it
    // The block's compression begun while the run was still reading (see
    // TexturePack::compressEarly); null when it was not.
    std::shared_ptr<EarlyBlock> early;
};

// How a compile run finds its input and where its output goes. The window
// uses windowCompileOptions(); the command-line tool fills in its own.
struct CompileOptions {
    // The texture folder, with or without a final separator.
    std::string textureFolder;
    // When textureFolder does not exist: true asks with the folder browser
    // (the window), false logs an error and ends the run (the console).
    bool askWhenFolderMissing = true;
    std::string outputPath;
    // Handed over after a successful save when it can be opened; "" for none.
    std::string scriptPath;
    std::string scriptWorkingFolder;
    unsigned scriptDelayMilliseconds = 500;
    // Starts the script; false when it failed (logged as an error). Null:
    // the shell's open action, not awaited.
    std::function<bool(const std::string& script, const std::string& workingFolder)> runScript;
    // The pause before the script; null: sleepMilliseconds.
    std::function<void(unsigned milliseconds)> sleep;
};

// The window's run: textures from the folder "textures" beside the program
// (or a folder the user picks), textures.bin and tc.cmd beside the program.
CompileOptions windowCompileOptions();

// What a compile run did, for front-ends that report an exit status.
struct CompileSummary {
    size_t filesFound = 0;     // *.dds files listed (not folders, not hidden)
    size_t filesAccepted = 0;  // of those, read into the pack
    bool saved = false;        // textures.bin written completely
    uint64_t bytesWritten = 0;  // its length, once saved
    bool scriptFailed = false;
};

struct TexturePack {
    uint32_t runningOffset = 0;
    std::vector<TextureEntry> entries;
    std::vector<BlockRecord> blockRecords;
    // Every progress and error line of the pack goes here (null: dropped).
    LogSink log;
    // Called after each block save has compressed (null: nobody watches).
    std::function<void(size_t done, size_t total)> progress;
    // Threads that compress the blocks in save; 0: one per core. The file
    // is the same for any number.
    unsigned compressThreads = 0;
    // Called on the saving thread now and then while it waits for the
    // compressing threads, e.g. to let a window repaint (null: nothing).
    std::function<void()> whileWaiting;
    // The threads of compressEarly, from the first call until save or clear.
    // Declared after entries so that it ends before they go.
    std::shared_ptr<EarlyCompression> earlyCompression;

    void clear();

    // One log line naming the first rule the file breaks, or true and silence.
    bool checkDds(const std::string& path);
    // Reads an accepted file into a new entry and logs "Compiled texture: ".
    bool addDds(const std::string& path);

    // Starts compressing an entry's block in the background as far as its
    // pixel data decides (all but its last few KB), so that reading the next
    // files overlaps with compressing; save finishes it. Does nothing when
    // the pack compresses on one thread, or once 48 MiB of pixel data have
    // been begun (the beginnings wait in memory until save).
    void compressEarly(TextureEntry& entry);

    // Writes the pack to programFolder() + "textures.bin".
    bool save();
    // Sorts, places and compresses the entries and writes the file through a
    // temporary file, so a failed save leaves the old file as it was.
    bool save(const std::string& outputPath);
    // Lays the file out in memory; false (logged) when it cannot be built.
    bool buildFile(std::vector<uint8_t>& file);
    // Lays the file out in file order through append, as each block and the
    // blocks before it are compressed, then fills in the block index and
    // the root size through patch (offset, bytes). False (logged) when it
    // cannot be built or append or patch failed (they log their own fault).
    bool writePack(const std::function<bool(const uint8_t* bytes, size_t count)>& append,
                   const std::function<bool(size_t offset, const uint8_t* bytes, size_t count)>& patch);

    // The whole Compile command of the window.
    bool compileFolder();
    bool compileFolder(const CompileOptions& options, CompileSummary* summary = nullptr);

    void logLine(const std::string& line) const;
    // False (logged) when an entry's pixel data does not fit its block.
    bool checkSizes() const;
};
