#include "example_textures.h"

#include "dxt_encoder.h"

namespace {

uint8_t clampByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Two-colour checkerboard of 8-pixel squares with a soft vertical shade.
Picture checkerboard(uint32_t w, uint32_t h) {
    Picture p(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const bool dark = ((x / 8) + (y / 8)) % 2 == 1;
            const int shade = static_cast<int>(y * 48 / h);
            p.at(x, y) = dark ? Rgba{clampByte(40 + shade), clampByte(40 + shade), clampByte(60 + shade), 255}
                              : Rgba{clampByte(220 - shade), clampByte(180 - shade), clampByte(30), 255};
        }
    return p;
}

// Colour ramp left to right, alpha falling off with the distance from the centre.
Picture radialGlass(uint32_t w, uint32_t h) {
    Picture p(w, h);
    const int cx = static_cast<int>(w) / 2, cy = static_cast<int>(h) / 2;
    const int reach2 = cx * cx + cy * cy;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const int dx = static_cast<int>(x) - cx, dy = static_cast<int>(y) - cy;
            const int alpha = 255 - (dx * dx + dy * dy) * 255 / reach2;
            p.at(x, y) = Rgba{clampByte(static_cast<int>(x * 255 / w)), clampByte(120),
                              clampByte(static_cast<int>(255 - y * 255 / h)), clampByte(alpha)};
        }
    return p;
}

// Diagonal stripes, for the decal.
Picture stripes(uint32_t w, uint32_t h, Rgba a, Rgba b) {
    Picture p(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) p.at(x, y) = ((x + y) / 4) % 2 ? a : b;
    return p;
}

// Spokes around the centre: a wheel rim with see-through gaps.
Picture rim(uint32_t w, uint32_t h) {
    Picture p(w, h);
    const int cx = static_cast<int>(w) / 2, cy = static_cast<int>(h) / 2;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const int dx = static_cast<int>(x) - cx, dy = static_cast<int>(y) - cy;
            const int r2 = dx * dx + dy * dy;
            const bool spoke = (dx == 0 || dy == 0 || dx == dy || dx == -dy) && r2 <= cx * cx;
            const bool ring = r2 >= (cx - 3) * (cx - 3) && r2 <= cx * cx;
            const uint8_t grey = clampByte(150 + (dx - dy) * 2);
            p.at(x, y) = Rgba{grey, grey, clampByte(grey + 20), static_cast<uint8_t>(spoke || ring ? 255 : 0)};
        }
    return p;
}

}  // namespace

std::vector<ExampleFile> exampleTextures() {
    const Rgba red{200, 30, 30, 255}, white{240, 240, 240, 255};
    return {
        {"checker_dxt1.dds", makeDds(checkerboard(64, 64), DxtFormat::dxt1, true), true},
        {"glass_dxt5.dds", makeDds(radialGlass(64, 64), DxtFormat::dxt5, true), true},
        // The name is cut at its last ".": WHEEL.RIM_01.
        {"wheel.rim_01.dds", makeDds(rim(32, 32), DxtFormat::dxt5, true), true},
        // Upper-case extension and a non-square side; no mip levels.
        {"Decal_Stripes.DDS", makeDds(stripes(64, 16, red, white), DxtFormat::dxt1, false), true},
        // Rejected: a side that is not a power of two.
        {"banner_48x32.dds", makeDds(stripes(48, 32, white, red), DxtFormat::dxt1, false), false},
        // Rejected: DXT3 is not one of the two formats the game takes.
        {"smoke_dxt3.dds", makeDds(radialGlass(32, 32), DxtFormat::dxt3, false), false},
    };
}
