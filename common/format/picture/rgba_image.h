// An 8-bit RGBA picture in memory: the input of the block encoder, the mip
// chain and the DDS maker, and the output of the block decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    // Four bytes per pixel (red, green, blue, alpha; colour in sRGB, alpha
    // linear), rows one after the other, top row first.
    std::vector<uint8_t> pixels;

    RgbaImage() = default;
    RgbaImage(uint32_t w, uint32_t h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4) {}

    uint8_t* at(uint32_t x, uint32_t y) { return pixels.data() + (static_cast<size_t>(y) * width + x) * 4; }
    const uint8_t* at(uint32_t x, uint32_t y) const {
        return pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
    }
};
