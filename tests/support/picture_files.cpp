/*
 * Makes pictures in memory and encodes them as files. pictureFile first repacks the RGBA pixels to
 * the wanted channel count, then passes them to stb's writer, whose output comes back through
 * append. PSD takes another path: psdFile reads the picture itself and writes the format by hand.
 * stb's implementation is compiled in here as static functions, without its file output.
 */
#include "picture_files.h"

#include <algorithm>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

// stb may deliver one file in several pieces, so each goes after the last. context is the vector
// whose address was passed to the stbi_write call.
void append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// Highest byte first, as PSD stores its numbers: 300 in two bytes gives 1, 44.
void bigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Photoshop stores the colour of a translucent pixel of the flattened
// image over white, and readers take the white out again.
uint8_t psdSample(const uint8_t* pixel, int channel, int channels) {
    if (channels < 4 || channel == 3) return pixel[channel];
    const unsigned a = pixel[3];
    // The 127 rounds to the nearest value: colour 100 at alpha 128 gives (12800 + 32385 + 127) /
    // 255 = 177. Alpha 0 gives plain white.
    return static_cast<uint8_t>((pixel[channel] * a + 255 * (255 - a) + 127) / 255);
}

// An RGB(A) PSD as a paint program saves its flattened image: no layers,
// each channel's rows PackBits-compressed (literal runs only) after the
// table of their lengths.
std::vector<uint8_t> psdFile(const RgbaImage& picture, int channels) {
    std::vector<uint8_t> out = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    bigEndian(out, static_cast<uint32_t>(channels), 2);
    bigEndian(out, picture.height, 4);
    bigEndian(out, picture.width, 4);
    bigEndian(out, 8, 2);
    bigEndian(out, 3, 2);             // RGB
    // Twelve zero bytes are three four-byte section lengths of 0.
    out.insert(out.end(), 12, 0);     // colour-mode data, image resources, layers: none
    bigEndian(out, 1, 2);             // PackBits
    std::vector<uint8_t> rows;
    std::vector<uint32_t> lengths;
    for (int channel = 0; channel < channels; ++channel)
        for (uint32_t y = 0; y < picture.height; ++y) {
            const size_t before = rows.size();
            // A literal run holds at most 128 bytes, after a head byte of its length less one. A
            // row of 200 becomes runs of 128 and 72 with heads 127 and 71, 202 bytes in all.
            for (uint32_t x = 0; x < picture.width; x += 128) {
                const uint32_t n = std::min<uint32_t>(128, picture.width - x);
                rows.push_back(static_cast<uint8_t>(n - 1));
                for (uint32_t i = 0; i < n; ++i) rows.push_back(psdSample(picture.at(x + i, y), channel, channels));
            }
            lengths.push_back(static_cast<uint32_t>(rows.size() - before));
        }
    // The table covers the rows of all channels and precedes their data, which is why the rows
    // were gathered separately. Two bytes per entry limit a packed row to 65535 bytes.
    for (uint32_t length : lengths) bigEndian(out, length, 2);
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

}  // namespace

RgbaImage patternPicture(uint32_t width, uint32_t height, bool translucent) {
    RgbaImage picture(width, height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = picture.at(x, y);
            // Red runs from 0 at the left edge to 255 at the right; the inner test avoids dividing
            // by zero when the picture is one pixel wide.
            p[0] = static_cast<uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
            p[1] = static_cast<uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
            p[2] = static_cast<uint8_t>((x + y) % 2 ? 200 : 40);
            p[3] = translucent ? static_cast<uint8_t>(255 - (x * 7 + y * 3) % 256) : 255;
        }
    return picture;
}

std::vector<uint8_t> pictureFile(PictureKind kind, const RgbaImage& picture, int channels) {
    const int w = static_cast<int>(picture.width), h = static_cast<int>(picture.height);
    std::vector<uint8_t> packed;
    // Pixels are four bytes each, whatever channels asks for; the output has no padding between
    // rows.
    for (size_t i = 0; i < picture.pixels.size(); i += 4) {
        const uint8_t* p = &picture.pixels[i];
        switch (channels) {
            case 1: packed.push_back(p[0]); break;
            case 2: packed.insert(packed.end(), {p[0], p[3]}); break;
            case 3: packed.insert(packed.end(), {p[0], p[1], p[2]}); break;
            default: packed.insert(packed.end(), {p[0], p[1], p[2], p[3]}); break;
        }
    }
    std::vector<uint8_t> out;
    switch (kind) {
        // The last argument is the distance between rows in bytes, here exactly one packed row.
        case PictureKind::png: stbi_write_png_to_func(append, &out, w, h, channels, packed.data(), w * channels); break;
        case PictureKind::tga: stbi_write_tga_to_func(append, &out, w, h, channels, packed.data()); break;
        case PictureKind::bmp: stbi_write_bmp_to_func(append, &out, w, h, channels, packed.data()); break;
        case PictureKind::jpeg: stbi_write_jpg_to_func(append, &out, w, h, channels, packed.data(), 95); break;
        case PictureKind::psd: out = psdFile(picture, channels); break;
        case PictureKind::gif:  // palette pictures: the tests write their few GIFs byte by byte
        case PictureKind::none: break;
    }
    return out;
}
