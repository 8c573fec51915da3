#include "preview_bitmap.h"

#include "byte_io.h"
#include "text.h"

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr uint16_t kBmpMagic = 0x4D42;  // "BM"
constexpr uint32_t kCoreHeaderSize = 12;
// BITMAPINFOHEADER and its later, longer forms (V2, V3, V4, V5).
constexpr uint32_t kInfoHeaderSizes[] = {40, 52, 56, 108, 124};
// Far beyond any screen: a picture larger than this is not a preview.
constexpr int32_t kMaxSide = 16384;

enum Compression : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kJpeg = 4, kPng = 5 };

std::string number(uint64_t value) { return decimalText(static_cast<uint32_t>(value)); }

// A BMP the window cannot show; the text says what is wrong with it.
Problem unfit(const std::string& what) { return Problem{Severity::error, ProblemCode::unsupported, what, ""}; }

}  // namespace

Result<PreviewBitmap> probePreviewBitmap(const uint8_t* bytes, size_t size) {
    PreviewBitmap bitmap;
    ByteReader file(bytes, size);
    if (size < kFileHeaderSize + kCoreHeaderSize || file.u16() != kBmpMagic) return unfit("not a BMP file");
    file.u32();  // the declared file size: Windows does not rely on it
    file.u32();  // reserved
    const uint32_t pixelOffset = file.u32();
    const uint32_t headerSize = file.u32();

    int64_t width = 0, height = 0;
    uint16_t planes = 0, bits = 0;
    uint32_t compression = kRgb, coloursUsed = 0;
    if (headerSize == kCoreHeaderSize) {
        width = file.u16();
        height = file.u16();
        planes = file.u16();
        bits = file.u16();
    } else {
        bool known = false;
        for (uint32_t s : kInfoHeaderSizes) known = known || s == headerSize;
        if (!known) return unfit("unknown BMP header size " + number(headerSize));
        width = static_cast<int32_t>(file.u32());
        height = static_cast<int32_t>(file.u32());
        planes = file.u16();
        bits = file.u16();
        compression = file.u32();
        file.u32();  // image size
        file.u32();  // horizontal resolution
        file.u32();  // vertical resolution
        coloursUsed = file.u32();
    }
    if (!file.ok() || kFileHeaderSize + uint64_t(headerSize) > size)
        return unfit("the BMP header runs past the end of the file");
    if (compression == kJpeg || compression == kPng)
        return unfit("JPEG or PNG data inside a BMP, which the window cannot show");
    const bool bitsKnown = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    const bool compressionFits = compression == kRgb || (compression == kRle8 && bits == 8) ||
                                 (compression == kRle4 && bits == 4) ||
                                 (compression == kBitFields && (bits == 16 || bits == 32));
    if (planes != 1 || !bitsKnown || !compressionFits)
        return unfit("unsupported BMP format (" + number(bits) + " bits per pixel, compression " + number(compression) +
                     ", " + number(planes) + " planes)");
    const bool topDown = height < 0;
    if (topDown) height = -height;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return unfit("picture size " + std::to_string(width) + " x " + std::to_string(height) + " is not possible");

    // Palette (or the three masks of bit fields) between the header and the pixels.
    const uint64_t entrySize = headerSize == kCoreHeaderSize ? 3 : 4;
    uint64_t tableSize = 0;
    if (bits <= 8) tableSize = (coloursUsed ? coloursUsed : (1u << bits)) * entrySize;
    if (compression == kBitFields && headerSize == 40) tableSize = 12;
    if (bits <= 8 && coloursUsed > (1u << bits))
        return unfit("palette of " + number(coloursUsed) + " colours for " + number(bits) + " bits per pixel");
    if (pixelOffset < kFileHeaderSize + headerSize + tableSize || pixelOffset > size)
        return unfit("pixel data offset " + number(pixelOffset) + " does not fit the headers and the file");
    // Run-length data has no fixed size; the rows of the others do.
    if (compression == kRgb || compression == kBitFields) {
        const uint64_t stride = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
        const uint64_t pixelBytes = stride * static_cast<uint64_t>(height);
        if (pixelBytes > size - pixelOffset)
            return unfit("the pixel rows need " + std::to_string(pixelBytes) + " bytes but the file holds " +
                         std::to_string(size - pixelOffset) + " after the headers");
    }
    bitmap.width = static_cast<int32_t>(width);
    bitmap.height = static_cast<int32_t>(height);
    bitmap.bits_per_pixel = bits;
    bitmap.top_down = topDown;
    return bitmap;
}
