#include "picture_codec.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "byte_io.h"
#include "psd_image.h"

// Every allocation stb makes goes through these, so that one decode can
// never take more than its header allows (below).
namespace {
void* limitedMalloc(size_t bytes);
void* limitedRealloc(void* block, size_t oldBytes, size_t newBytes);
void limitedFree(void* block);
}  // namespace
#define STBI_MALLOC(bytes) limitedMalloc(bytes)
#define STBI_REALLOC_SIZED(block, oldBytes, newBytes) limitedRealloc(block, oldBytes, newBytes)
#define STBI_FREE(block) limitedFree(block)

// stb's implementation lives in this file alone, static so that no other
// copy (a benchmark's) can clash with it. Only the formats a modder paints
// in are built; the others would be more decoder to fuzz for nothing. PSD
// is read by psd_image.cpp, which knows its 16-bit RLE and Grayscale.
// No file functions: this layer reads bytes only.
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
// stb checks each declared side against this before allocating.
#define STBI_MAX_DIMENSIONS 16384
#define STBI_WRITE_NO_STDIO
#define STBIW_MALLOC(bytes) limitedMalloc(bytes)
#define STBIW_REALLOC_SIZED(block, oldBytes, newBytes) limitedRealloc(block, oldBytes, newBytes)
#define STBIW_FREE(block) limitedFree(block)
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <stb_image.h>
#include <stb_image_write.h>
#pragma GCC diagnostic pop

static_assert(STBI_MAX_DIMENSIONS == kMaxPictureSide, "stb's own limit is the reader's limit");

namespace {

// What the decode running on this thread may take: every block stb holds
// at once counts against total; a PNG's compressed data (the one block
// stb grows from nothing) may grow to compressedCap, its inflated rows
// (every other block stb grows) to inflatedCap, which is what the header's
// rows hold: a PNG whose data inflates past its rows is refused when it
// tries, before the memory is taken. Outside a decode nothing is limited.
struct DecodeLimit {
    bool active = false;
    uint64_t total = 0;
    uint64_t compressedCap = 0;
    uint64_t inflatedCap = 0;
    uint64_t live = 0;
    void* compressed = nullptr;
    bool overInflated = false;
    bool overTotal = false;
};
thread_local DecodeLimit tLimit;

// Each block carries its size in front, so that a free knows what it gives back.
constexpr size_t kBlockHead = alignof(std::max_align_t) > sizeof(size_t) ? alignof(std::max_align_t) : sizeof(size_t);

void* limitedMalloc(size_t bytes) {
    if (tLimit.active && (bytes > tLimit.total || tLimit.live + bytes > tLimit.total)) {
        tLimit.overTotal = true;
        return nullptr;
    }
    if (bytes > SIZE_MAX - kBlockHead) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(bytes + kBlockHead));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &bytes, sizeof bytes);
    tLimit.live += bytes;
    return block + kBlockHead;
}

size_t blockSize(void* block) {
    size_t bytes = 0;
    std::memcpy(&bytes, static_cast<unsigned char*>(block) - kBlockHead, sizeof bytes);
    return bytes;
}

void limitedFree(void* block) {
    if (block == nullptr) return;
    const size_t bytes = blockSize(block);
    tLimit.live -= std::min<uint64_t>(bytes, tLimit.live);
    std::free(static_cast<unsigned char*>(block) - kBlockHead);
}

void* limitedRealloc(void* block, size_t, size_t newBytes) {
    if (tLimit.active) {
        const bool compressed = block == nullptr || block == tLimit.compressed;
        if (newBytes > (compressed ? tLimit.compressedCap : tLimit.inflatedCap)) {
            (compressed ? tLimit.overTotal : tLimit.overInflated) = true;
            return nullptr;
        }
    }
    void* grown = limitedMalloc(newBytes);
    if (grown == nullptr) return nullptr;
    if (block != nullptr) {
        std::memcpy(grown, block, std::min(blockSize(block), newBytes));
        limitedFree(block);
    }
    if (tLimit.active && (block == nullptr || block == tLimit.compressed)) tLimit.compressed = grown;
    return grown;
}

// Limits the decodes on this thread for as long as it lives.
class LimitedDecode {
public:
    LimitedDecode(uint64_t total, uint64_t compressedCap, uint64_t inflatedCap) {
        tLimit = DecodeLimit();
        tLimit.active = true;
        tLimit.total = total;
        tLimit.compressedCap = compressedCap;
        tLimit.inflatedCap = inflatedCap;
    }
    ~LimitedDecode() { tLimit.active = false; }
    LimitedDecode(const LimitedDecode&) = delete;
    LimitedDecode& operator=(const LimitedDecode&) = delete;
};

// stb takes int sizes.
constexpr size_t kMaxInputBytes = 0x7FFFFFFF;

const char kUnknownPicture[] = "no PNG, TGA, BMP, JPEG, PSD or GIF picture";

uint32_t bigEndian16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t bigEndian32(const uint8_t* p) { return bigEndian16(p) << 16 | bigEndian16(p + 2); }

// The sides a picture's header declares, read without stb, whose reader
// stops at a side over its limit without saying the sides. False when the
// header is not one of the four formats or is cut off.
bool declaredSides(const uint8_t* d, size_t size, uint32_t& width, uint32_t& height) {
    if (size >= 22 && std::memcmp(d, "8BPS", 4) == 0) {
        height = bigEndian32(d + 14);
        width = bigEndian32(d + 18);
        return true;
    }
    if (size >= 10 && std::memcmp(d, "GIF8", 4) == 0) {
        width = loadU16(d + 6);
        height = loadU16(d + 8);
        return true;
    }
    static const uint8_t kPngSignature[12] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
    if (size >= 24 && std::memcmp(d, kPngSignature, 12) == 0 && std::memcmp(d + 12, "IHDR", 4) == 0) {
        width = bigEndian32(d + 16);
        height = bigEndian32(d + 20);
        return true;
    }
    if (size >= 26 && d[0] == 'B' && d[1] == 'M') {
        width = loadU32(d + 18);
        const uint32_t h = loadU32(d + 22);
        height = h & 0x80000000u ? 0u - h : h;  // negative: stored top row first
        return true;
    }
    if (size >= 4 && d[0] == 0xFF && d[1] == 0xD8) {
        // JPEG: the segments up to the first start-of-frame, which holds the sides.
        size_t at = 2;
        while (at + 4 <= size && d[at] == 0xFF) {
            const uint8_t marker = d[at + 1];
            const size_t length = bigEndian16(d + at + 2);
            const bool startOfFrame =
                marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if (startOfFrame) {
                if (at + 9 > size) return false;
                height = bigEndian16(d + at + 5);
                width = bigEndian16(d + at + 7);
                return true;
            }
            if (length < 2) return false;
            at += 2 + length;
        }
        return false;
    }
    // TGA has no signature: a known colour-map flag, image type and pixel
    // size stand for one. Its sides are 16-bit, at 12 and 14.
    const uint8_t type = size >= 18 ? d[2] : 0;
    const bool knownType = (type >= 1 && type <= 3) || (type >= 9 && type <= 11);
    if (size >= 18 && d[1] <= 1 && knownType &&
        (d[16] == 8 || d[16] == 15 || d[16] == 16 || d[16] == 24 || d[16] == 32)) {
        width = loadU16(d + 12);
        height = loadU16(d + 14);
        return true;
    }
    return false;
}

bool isBmp(const uint8_t* d, size_t size) { return size >= 26 && d[0] == 'B' && d[1] == 'M'; }
bool isPng(const uint8_t* d, size_t size) { return size >= 8 && d[0] == 0x89 && d[1] == 'P' && d[2] == 'N'; }
bool isJpeg(const uint8_t* d, size_t size) { return size >= 2 && d[0] == 0xFF && d[1] == 0xD8; }
bool isPsd(const uint8_t* d, size_t size) { return size >= 26 && std::memcmp(d, "8BPS", 4) == 0; }
bool isGif(const uint8_t* d, size_t size) { return size >= 13 && std::memcmp(d, "GIF8", 4) == 0; }

// The BMP compression field, 0 for the old core header that has none.
uint32_t bmpCompression(const uint8_t* d, size_t size) {
    const uint32_t headerSize = size >= 18 ? loadU32(d + 14) : 0;
    return headerSize >= 40 && size >= 34 ? loadU32(d + 30) : 0;
}
// BI_RLE8 and BI_RLE4.
constexpr uint32_t kBmpRle8 = 1, kBmpRle4 = 2;

// What goes wrong with a picture: damaged when it breaks its format's rules,
// unsupported for a form this reader does not take, tooLarge for a side over
// kMaxPictureSide or the caller's limit.
Problem damaged(const std::string& text) { return Problem{Severity::error, ProblemCode::damaged, text, ""}; }
Problem unsupported(const std::string& text) { return Problem{Severity::error, ProblemCode::unsupported, text, ""}; }
Problem tooLarge(const std::string& text) { return Problem{Severity::error, ProblemCode::tooLarge, text, ""}; }

std::string claimText(const PictureHeader& header, size_t size) {
    return "claims " + std::to_string(header.width) + " x " + std::to_string(header.height) +
           " pixels, more than its " + std::to_string(size) + " bytes can hold";
}

std::string endsEarlyText(uint64_t has, uint64_t needs) {
    return "its pixel data ends early (" + std::to_string(has) + " of " + std::to_string(needs) + " bytes)";
}

// A TGA's pixels, raw or in RLE packets, after its header, identifier and
// colour map.
Status tgaDataFits(const uint8_t* d, size_t size, const PictureHeader& header) {
    const uint64_t pixels = uint64_t(header.width) * header.height;
    const uint64_t pixelBytes = (uint64_t(d[16]) + 7) / 8;
    const uint64_t mapBytes = d[1] == 1 ? uint64_t(loadU16(d + 5)) * ((uint64_t(d[7]) + 7) / 8) : 0;
    const uint64_t start = 18 + uint64_t(d[0]) + mapBytes;
    const uint64_t has = size > start ? size - start : 0;
    if (d[2] < 9) {
        if (has < pixels * pixelBytes) return damaged(endsEarlyText(has, pixels * pixelBytes));
        return Status();
    }
    // Each packet: a count byte, then one pixel repeated or that many
    // pixels; at most 128 pixels per packet, so this walk is bounded by
    // the file, not by the claim.
    uint64_t at = start, covered = 0;
    while (covered < pixels) {
        if (at >= size)
            return damaged("its pixel data ends early (RLE packets for " + std::to_string(covered) + " of " +
                           std::to_string(pixels) + " pixels)");
        const uint8_t count = d[at];
        const uint64_t n = uint64_t(count & 0x7F) + 1;
        at += 1 + (count & 0x80 ? pixelBytes : n * pixelBytes);
        covered += n;
    }
    if (at > size) return damaged("its pixel data ends early (the last RLE packet is cut off)");
    return Status();
}

Status bmpDataFits(const uint8_t* d, size_t size, const PictureHeader& header) {
    const uint32_t headerSize = loadU32(d + 14);
    const uint32_t bitsPerPixel = headerSize == 12 ? loadU16(d + 24) : (size >= 30 ? loadU16(d + 28) : 0);
    const uint64_t rowBytes = (uint64_t(header.width) * bitsPerPixel + 31) / 32 * 4;
    const uint64_t start = loadU32(d + 10);
    const uint64_t has = size > start ? size - start : 0;
    if (has < rowBytes * header.height) return damaged(endsEarlyText(has, rowBytes * header.height));
    return Status();
}

// What stb's header readers may hold (a JPEG decoder's state is some 20 KB).
constexpr uint64_t kHeaderReadBytes = uint64_t(1) << 20;

// What one stb decode may hold at once, from the header alone.
struct DecodeNeeds {
    uint64_t total = 0;
    uint64_t compressed = 0;  // a PNG's image data, gathered from its chunks
    uint64_t inflated = 0;    // a PNG's rows as inflated
};

// A PNG's rows as they inflate: a filter byte each, then the pixels at
// the header's bit depth and channel count; interlaced, the seven passes'
// rows each so.
uint64_t pngRowBytes(uint64_t width, uint64_t height, uint64_t bitsPerPixel, bool interlaced) {
    const auto rows = [&](uint64_t w, uint64_t h) {
        return w == 0 || h == 0 ? 0 : h * (1 + (w * bitsPerPixel + 7) / 8);
    };
    if (!interlaced) return rows(width, height);
    static const uint32_t kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                         {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};  // x0, y0, dx, dy
    uint64_t total = 0;
    for (const auto& p : kPass) total += rows((width + p[2] - p[0] - 1) / p[2], (height + p[3] - p[1] - 1) / p[3]);
    return total;
}

// A JPEG's components and whether it is progressive, from its first
// start-of-frame; 4 components and progressive when none is found.
void jpegFrame(const uint8_t* d, size_t size, uint64_t& components, bool& progressive) {
    components = 4;
    progressive = true;
    size_t at = 2;
    while (at + 4 <= size && d[at] == 0xFF) {
        const uint8_t marker = d[at + 1];
        const size_t length = bigEndian16(d + at + 2);
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            if (at + 10 <= size) components = std::min<uint64_t>(4, std::max<uint64_t>(1, d[at + 9]));
            progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            return;
        }
        if (length < 2) return;
        at += 2 + length;
    }
}

DecodeNeeds decodeNeeds(const uint8_t* data, size_t size, const PictureHeader& header) {
    const uint64_t pixels = uint64_t(header.width) * header.height;
    // Every decoder ends with RGBA, converted from what it made while that
    // is still held.
    const uint64_t rgba = pixels * 4;
    constexpr uint64_t kSmallParts = uint64_t(1) << 20;  // tables, palettes, a decoder's state
    DecodeNeeds needs;
    if (isPng(data, size) && size >= 29) {
        const uint64_t bitDepth = data[24];
        const uint8_t colourType = data[25];
        const bool interlaced = data[28] != 0;
        const uint64_t channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
        const uint64_t exact = pngRowBytes(header.width, header.height, channels * bitDepth, interlaced);
        // stb guesses the inflated size as if not interlaced and doubles its
        // buffer when the passes need more: an interlaced picture's rows may
        // take twice the guess, a plain one's not a byte more.
        const uint64_t guess = pngRowBytes(header.width, header.height, channels * bitDepth, false);
        needs.inflated = interlaced ? std::max(exact, 2 * guess) : exact;
        // The chunks' data, in a buffer that doubles from 4 KB.
        needs.compressed = 2 * uint64_t(size) + 8192;
        // The image at up to four channels (16 bits: two bytes each); while
        // the rows are read into it, interlaced, the whole and one pass.
        const uint64_t image = rgba * (bitDepth == 16 ? 2 : 1);
        needs.total =
            std::max({needs.compressed + needs.inflated, needs.inflated + image * (interlaced ? 2 : 1), image + rgba}) +
            kSmallParts;
        return needs;
    }
    if (isGif(data, size)) {
        // The frame, its background and its history, and the LZW tables.
        needs.total = pixels * 9 + kSmallParts;
        return needs;
    }
    if (isJpeg(data, size)) {
        // A sample a component at the sides padded to whole blocks, two
        // bytes more of coefficients when progressive; then RGBA.
        uint64_t components = 4;
        bool progressive = true;
        jpegFrame(data, size, components, progressive);
        const uint64_t padded = (uint64_t(header.width) + 16) * (uint64_t(header.height) + 16);
        needs.total = padded * components * (progressive ? 3 : 1) + rgba + kSmallParts;
        return needs;
    }
    // TGA and BMP: the image at its own channel count, a colour map, RGBA.
    needs.total = rgba + rgba + kSmallParts;
    return needs;
}

std::string lowerAscii(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

PictureKind pictureKindOfName(const std::string& fileName) {
    const size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos) return PictureKind::none;
    const std::string extension = lowerAscii(fileName.substr(dot + 1));
    if (extension == "png") return PictureKind::png;
    if (extension == "tga") return PictureKind::tga;
    if (extension == "bmp") return PictureKind::bmp;
    if (extension == "jpg" || extension == "jpeg") return PictureKind::jpeg;
    if (extension == "psd") return PictureKind::psd;
    if (extension == "gif") return PictureKind::gif;
    return PictureKind::none;
}

Result<PictureHeader> readPictureHeader(const uint8_t* data, size_t size) {
    if (data == nullptr || size == 0) return damaged("an empty file");
    if (size > kMaxInputBytes) return tooLarge("a file too large to read");
    const std::string sideOverLimit = "a side over " + std::to_string(kMaxPictureSide) + " pixels";
    PictureHeader header;
    int w = 0, h = 0, n = 0;
    if (isBmp(data, size)) {
        const uint32_t compression = bmpCompression(data, size);
        if (compression == kBmpRle8 || compression == kBmpRle4)
            return unsupported("a BMP picture compressed with RLE, which is not read (save it uncompressed)");
    }
    if (isPsd(data, size)) {
        const Result<PsdLayout> layout = readPsdLayout(data, size);
        if (!layout) return layout.problem;
        if (layout.value.width > kMaxPictureSide || layout.value.height > kMaxPictureSide)
            return tooLarge(sideOverLimit);
        header.width = layout.value.width;
        header.height = layout.value.height;
        header.channels = layout.value.readChannels();
        return header;
    }
    // stb's header readers allocate (a JPEG's state): a limit like a decode's.
    const LimitedDecode bounded(kHeaderReadBytes, 0, 0);
    const bool known = stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &n) != 0;
    // stb's header reader passes a BMP's height on with its sign; negative
    // means the top row comes first, which its decoder reads.
    if (known && h < 0 && h != INT_MIN && isBmp(data, size)) h = -h;
    if (!known || w < 0 || h < 0 || n < 1 || n > 4) {
        // stb refuses a side over its limit in the header, before any pixel,
        // and then only says it knows no such picture.
        uint32_t width = 0, height = 0;
        if (declaredSides(data, size, width, height) && (width > kMaxPictureSide || height > kMaxPictureSide))
            return tooLarge(sideOverLimit);
        return unsupported(kUnknownPicture);
    }
    header.width = static_cast<uint32_t>(w);
    header.height = static_cast<uint32_t>(h);
    header.channels = n;
    return header;
}

Result<RgbaImage> decodePicture(const uint8_t* data, size_t size, uint32_t maxSide) {
    const Result<PictureHeader> read = readPictureHeader(data, size);
    if (!read) return read.problem;
    const PictureHeader& header = read.value;
    const uint32_t limit = std::min(maxSide, kMaxPictureSide);
    if (header.width == 0 || header.height == 0) return damaged("a side of 0 pixels");
    if (header.width > limit || header.height > limit)
        return tooLarge("more than " + std::to_string(limit) + " pixels a side");
    if (Status fits = pictureDataFits(data, size, header); !fits) return fits.problem;
    if (isPsd(data, size)) {
        const Result<PsdLayout> layout = readPsdLayout(data, size);
        if (!layout) return layout.problem;
        return decodePsd(data, size, layout.value);
    }
    const DecodeNeeds needs = decodeNeeds(data, size, header);
    int w = 0, h = 0, n = 0;
    stbi_uc* pixels = nullptr;
    bool overInflated = false, overTotal = false;
    {
        const LimitedDecode bounded(needs.total, needs.compressed, needs.inflated);
        pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &n, 4);
        overInflated = tLimit.overInflated;
        overTotal = tLimit.overTotal;
    }
    if (pixels == nullptr) {
        const char* reason = stbi_failure_reason();
        if (overInflated)
            return damaged("a damaged picture (its compressed data holds more than its " +
                           std::to_string(header.width) + " x " + std::to_string(header.height) + " pixels)");
        if (overTotal)
            return damaged("a damaged picture (decoding it would take more memory than its " +
                           std::to_string(header.width) + " x " + std::to_string(header.height) + " pixels need)");
        return damaged(std::string("a damaged picture (") + (reason ? reason : "unknown fault") + ")");
    }
    // The header read above and the decoder must agree, or the limits
    // checked were not the ones decoded.
    if (static_cast<uint32_t>(w) != header.width || static_cast<uint32_t>(h) != header.height) {
        stbi_image_free(pixels);
        return damaged("a damaged picture (its sides change while it is read)");
    }
    RgbaImage picture(header.width, header.height);
    std::memcpy(picture.pixels.data(), pixels, picture.pixels.size());
    stbi_image_free(pixels);
    return picture;
}

uint64_t pictureDecodeBytes(const uint8_t* data, size_t size, const PictureHeader& header) {
    // The RGBA result, and what the decoder holds beside it.
    const uint64_t result = uint64_t(header.width) * header.height * 4;
    if (isPsd(data, size)) return result + uint64_t(header.width) * 2;
    return result + decodeNeeds(data, size, header).total;
}

Status pictureDataFits(const uint8_t* data, size_t size, const PictureHeader& header) {
    const uint64_t pixels = uint64_t(header.width) * header.height;
    if (isPng(data, size)) {
        if (size < 26) return unsupported(kUnknownPicture);
        // The rows inflate to: a filter byte each, then the pixels at the
        // header's bit depth and channel count.
        const uint64_t bitDepth = data[24];
        const uint8_t colourType = data[25];
        const uint64_t channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
        const uint64_t rows = uint64_t(header.height) * (1 + (uint64_t(header.width) * channels * bitDepth + 7) / 8);
        if (rows > uint64_t(size) * kMaxDeflateExpansion) return damaged(claimText(header, size));
        return Status();
    }
    if (isJpeg(data, size)) {
        // Every 8 x 8 block of the finest component costs at least one
        // bit of entropy-coded data.
        if (pixels > uint64_t(size) * 8 * 64) return damaged(claimText(header, size));
        return Status();
    }
    if (isBmp(data, size)) return bmpDataFits(data, size, header);
    if (isPsd(data, size)) {
        const Result<PsdLayout> layout = readPsdLayout(data, size);
        return layout ? psdDataFits(data, size, layout.value) : Status(layout.problem);
    }
    if (isGif(data, size)) {
        // An LZW code takes at least one bit and stands for at most 4096
        // pixels (the longest string its table can hold).
        if (pixels > uint64_t(size) * 8 * 4096) return damaged(claimText(header, size));
        return Status();
    }
    if (size >= 18) return tgaDataFits(data, size, header);
    return unsupported(kUnknownPicture);
}

std::vector<uint8_t> encodePng(const RgbaImage& picture) {
    std::vector<uint8_t> out;
    if (picture.width == 0 || picture.height == 0 || picture.width > kMaxPictureSide ||
        picture.height > kMaxPictureSide ||
        picture.pixels.size() < static_cast<size_t>(picture.width) * picture.height * 4)
        return out;
    const int w = static_cast<int>(picture.width), h = static_cast<int>(picture.height);
    if (!stbi_write_png_to_func(appendBytes, &out, w, h, 4, picture.pixels.data(), w * 4)) out.clear();
    return out;
}
