#include "picture_files.h"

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

void append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

}  // namespace

RgbaImage patternPicture(uint32_t width, uint32_t height, bool translucent) {
    RgbaImage picture(width, height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = picture.at(x, y);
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
        case PictureKind::png: stbi_write_png_to_func(append, &out, w, h, channels, packed.data(), w * channels); break;
        case PictureKind::tga: stbi_write_tga_to_func(append, &out, w, h, channels, packed.data()); break;
        case PictureKind::bmp: stbi_write_bmp_to_func(append, &out, w, h, channels, packed.data()); break;
        case PictureKind::jpeg: stbi_write_jpg_to_func(append, &out, w, h, channels, packed.data(), 95); break;
        case PictureKind::none: break;
    }
    return out;
}
