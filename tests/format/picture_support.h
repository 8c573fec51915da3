// Small pictures made by the tests of common/format, and how far apart two are.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>

#include "rgba_image.h"

struct Rgba8 {
    uint8_t r, g, b, a;
};

inline RgbaImage pictureOf(uint32_t width, uint32_t height, const std::function<Rgba8(uint32_t x, uint32_t y)>& colour) {
    RgbaImage picture(width, height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const Rgba8 c = colour(x, y);
            uint8_t* p = picture.at(x, y);
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    return picture;
}

inline RgbaImage solidPicture(uint32_t width, uint32_t height, Rgba8 c) {
    return pictureOf(width, height, [c](uint32_t, uint32_t) { return c; });
}

// A deterministic mix of smooth gradients, edges and noise.
inline RgbaImage busyPicture(uint32_t width, uint32_t height, bool withAlpha) {
    uint32_t seed = 12345;
    return pictureOf(width, height, [&](uint32_t x, uint32_t y) {
        seed = seed * 1103515245u + 12345u;
        const int noise = static_cast<int>((seed >> 16) % 9) - 4;
        const auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
        const bool edge = (x / 7 + y / 11) % 2 == 0;
        return Rgba8{clamp(static_cast<int>(x * 255 / (width > 1 ? width - 1 : 1)) + noise),
                     clamp(static_cast<int>(y * 200 / (height > 1 ? height - 1 : 1)) + (edge ? 40 : 0) + noise),
                     clamp((edge ? 180 : 60) + noise),
                     withAlpha ? clamp(static_cast<int>((x + y) * 255 / (width + height))) : uint8_t{255}};
    });
}

// Colours along one line through RGB with a little noise, the kind of
// picture four palette entries per block fit well.
inline RgbaImage smoothPicture(uint32_t width, uint32_t height, bool withAlpha) {
    uint32_t seed = 777;
    return pictureOf(width, height, [&](uint32_t x, uint32_t y) {
        seed = seed * 1103515245u + 12345u;
        const int noise = static_cast<int>((seed >> 16) % 5) - 2;
        const int t = static_cast<int>((x + y) * 160 / (width + height)) + noise;
        return Rgba8{static_cast<uint8_t>(40 + t), static_cast<uint8_t>(60 + t / 2), static_cast<uint8_t>(220 - t / 2),
                     withAlpha ? static_cast<uint8_t>(255 - (x * 200) / (width + 1)) : uint8_t{255}};
    });
}

// Root mean square difference of the red, green and blue (or of the alpha)
// channels of two pictures of the same size.
inline double rmse(const RgbaImage& a, const RgbaImage& b, bool alpha) {
    double sum = 0;
    size_t count = 0;
    for (size_t i = 0; i < a.pixels.size(); i += 4) {
        for (int ch = alpha ? 3 : 0; ch < (alpha ? 4 : 3); ++ch, ++count) {
            const double d = static_cast<double>(a.pixels[i + ch]) - b.pixels[i + ch];
            sum += d * d;
        }
    }
    return count ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
}
