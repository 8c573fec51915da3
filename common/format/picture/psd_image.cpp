#include "psd_image.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The file header: "8BPS", version 1, six reserved bytes, then the
// channel count, the sides, the bits a channel and the colour mode.
constexpr size_t kHeaderSize = 26;
constexpr uint32_t kMaxChannels = 56;
constexpr uint32_t kModeGrayscale = 1, kModeRgb = 3;

uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t be32(const uint8_t* p) { return be16(p) << 16 | be16(p + 2); }

// damaged for a picture that breaks the format's rules, unsupported for a
// form that is not read.
Problem damaged(const std::string& text) { return Problem{Severity::error, ProblemCode::damaged, text, ""}; }
Problem unsupported(const std::string& text) { return Problem{Severity::error, ProblemCode::unsupported, text, ""}; }

const char* modeName(uint32_t mode) {
    static const char* const kModes[] = {"Bitmap", "Grayscale", "Indexed",      "RGB",     "CMYK",
                                         "",       "",          "Multichannel", "Duotone", "Lab"};
    return mode < 10 ? kModes[mode] : "";
}

// Unpacks one PackBits row from in[0, count) into exactly rowBytes bytes.
bool unpackRow(const uint8_t* in, size_t count, uint8_t* out, size_t rowBytes) {
    size_t at = 0, made = 0;
    while (at < count) {
        const int n = static_cast<int8_t>(in[at++]);
        if (n == -128) continue;             // a no-op by the format's rule
        if (made == rowBytes) return false;  // more data than the row holds
        if (n >= 0) {
            const size_t run = size_t(n) + 1;
            if (run > count - at || run > rowBytes - made) return false;
            std::memcpy(out + made, in + at, run);
            at += run;
            made += run;
        } else {
            const size_t run = size_t(1 - n);
            if (at >= count || run > rowBytes - made) return false;
            std::memset(out + made, in[at++], run);
            made += run;
        }
    }
    return made == rowBytes;
}

uint8_t eightBits(const uint8_t* sample, uint32_t depth) {
    if (depth == 8) return sample[0];
    return static_cast<uint8_t>((be16(sample) * 255 + 32767) / 65535);
}

}  // namespace

int PsdLayout::readChannels() const {
    const bool alpha = channels > (mode == kModeRgb ? 3u : 1u);
    return (mode == kModeRgb ? 3 : 1) + (alpha ? 1 : 0);
}

bool isPsdFile(const uint8_t* data, size_t size) { return size >= 4 && std::memcmp(data, "8BPS", 4) == 0; }

Result<PsdLayout> readPsdLayout(const uint8_t* d, size_t size) {
    PsdLayout layout;
    if (!isPsdFile(d, size) || size < kHeaderSize) return damaged("a PSD picture whose header is cut off");
    if (be16(d + 4) != 1) return unsupported("a large-document PSB picture, which is not read (save it as PNG)");
    layout.channels = be16(d + 12);
    layout.height = be32(d + 14);
    layout.width = be32(d + 18);
    layout.depth = be16(d + 22);
    layout.mode = be16(d + 24);
    if (layout.depth != 8 && layout.depth != 16)
        return unsupported("a PSD picture of " + std::to_string(layout.depth) +
                           " bits a channel; only 8 and 16 are read (save it as PNG)");
    if (layout.mode != kModeRgb && layout.mode != kModeGrayscale) {
        const std::string name = *modeName(layout.mode) ? modeName(layout.mode) : "mode " + std::to_string(layout.mode);
        return unsupported("a PSD picture in " + name +
                           " colour; only RGB and Grayscale are read (convert it to RGB, or save it as PNG)");
    }
    if (layout.channels < (layout.mode == kModeRgb ? 3u : 1u) || layout.channels > kMaxChannels)
        return damaged("a damaged picture (a PSD picture of " + std::to_string(layout.channels) + " channels in " +
                       modeName(layout.mode) + " colour)");
    // Colour-mode data, image resources, layers and masks: each a 32-bit
    // length, then that many bytes.
    uint64_t at = kHeaderSize;
    for (int section = 0; section < 3; ++section) {
        if (at + 4 > size) return damaged("its sections end early");
        at += 4 + uint64_t(be32(d + at));
    }
    if (at + 2 > size) return damaged("its sections end early");
    layout.compression = be16(d + at);
    layout.imageData = static_cast<size_t>(at + 2);
    if (layout.compression == 2 || layout.compression == 3)
        return unsupported("a PSD picture compressed with ZIP, which is not read (save it as PNG)");
    if (layout.compression > 3)
        return damaged("a damaged picture (PSD compression " + std::to_string(layout.compression) + ")");
    return layout;
}

Status psdDataFits(const uint8_t* d, size_t size, const PsdLayout& layout) {
    const uint64_t has = size - layout.imageData;
    const uint64_t bytesPerSample = layout.depth / 8;
    const uint64_t rowBytes = uint64_t(layout.width) * bytesPerSample;
    const uint64_t rows = uint64_t(layout.height) * uint64_t(layout.readChannels());
    if (layout.compression == 0) {
        if (has < rows * rowBytes)
            return damaged("its pixel data ends early (" + std::to_string(has) + " of " +
                           std::to_string(rows * rowBytes) + " bytes)");
        return Status();
    }
    // Every row of every stored channel has its 16-bit count first.
    const uint64_t counts = uint64_t(layout.height) * layout.channels * 2;
    if (has < counts) return damaged("its pixel data ends early (the RLE row counts are cut off)");
    uint64_t packed = 0;
    const uint8_t* table = d + layout.imageData;
    for (uint64_t row = 0; row < rows; ++row) packed += be16(table + 2 * row);
    if (has - counts < packed)
        return damaged("its pixel data ends early (" + std::to_string(has - counts) + " of " + std::to_string(packed) +
                       " bytes of RLE data)");
    // A PackBits pair (count, byte) makes at most 128 bytes.
    if (packed * 64 < rows * rowBytes)
        return damaged("claims " + std::to_string(layout.width) + " x " + std::to_string(layout.height) +
                       " pixels, more than its " + std::to_string(size) + " bytes can hold");
    return Status();
}

Result<RgbaImage> decodePsd(const uint8_t* d, size_t size, const PsdLayout& layout) {
    if (Status fits = psdDataFits(d, size, layout); !fits) return fits.problem;
    RgbaImage picture(layout.width, layout.height);
    const uint32_t bytesPerSample = layout.depth / 8;
    const size_t rowBytes = size_t(layout.width) * bytesPerSample;
    const int channels = layout.readChannels();
    const bool rgb = layout.mode == kModeRgb;
    const int alphaChannel = rgb ? 3 : 1;
    for (size_t i = 3; i < picture.pixels.size(); i += 4) picture.pixels[i] = 255;

    std::vector<uint8_t> row(layout.compression == 1 ? rowBytes : 0);
    const uint8_t* table = d + layout.imageData;
    size_t packedAt = layout.imageData + size_t(layout.height) * layout.channels * 2;
    for (int channel = 0; channel < channels; ++channel) {
        for (uint32_t y = 0; y < layout.height; ++y) {
            const uint8_t* samples;
            if (layout.compression == 0) {
                samples = d + layout.imageData + (size_t(channel) * layout.height + y) * rowBytes;
            } else {
                const size_t count = be16(table + 2 * (size_t(channel) * layout.height + y));
                if (!unpackRow(d + packedAt, count, row.data(), rowBytes)) {
                    return damaged("a damaged picture (RLE row " + std::to_string(y) + " of channel " +
                                   std::to_string(channel) + " does not make " + std::to_string(layout.width) +
                                   " pixels)");
                }
                packedAt += count;
                samples = row.data();
            }
            uint8_t* out = picture.at(0, y);
            for (uint32_t x = 0; x < layout.width; ++x, out += 4) {
                const uint8_t value = eightBits(samples + size_t(x) * bytesPerSample, layout.depth);
                if (channel == alphaChannel)
                    out[3] = value;
                else if (rgb)
                    out[channel] = value;
                else
                    out[0] = out[1] = out[2] = value;
            }
        }
    }
    // The flattened image is composed over white: a partly transparent
    // pixel's colour holds white by 1 - alpha, which is taken out again.
    if (channels == 2 || channels == 4)
        for (size_t i = 0; i < picture.pixels.size(); i += 4) {
            const int a = picture.pixels[i + 3];
            if (a == 0 || a == 255) continue;
            for (int c = 0; c < 3; ++c) {
                const int value = 255 - ((255 - picture.pixels[i + c]) * 255 + a / 2) / a;
                picture.pixels[i + c] = static_cast<uint8_t>(std::max(0, value));
            }
        }
    return picture;
}
