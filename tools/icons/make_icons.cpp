// Draws the two programs' icons and writes them as Windows .ico files:
//   make_icons <carkit.ico> <texforge.ico>
// Every picture is computed here from a few shapes (anti-aliased by 4 x 4
// supersampling), so the icons have no source besides this file. Each .ico
// holds 16, 24, 32, 48 and 64 pixel images in 32-bit BGRA with an AND mask.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "file_ops.h"

namespace {

struct Color {
    float r = 0, g = 0, b = 0, a = 0;
};

Color rgb(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f, 1.0f}; }

// Paints colour over base with coverage alpha.
Color over(Color base, Color top) {
    const float a = top.a + base.a * (1 - top.a);
    if (a <= 0) return {};
    auto mix = [&](float t, float b) { return (t * top.a + b * base.a * (1 - top.a)) / a; };
    return {mix(top.r, base.r), mix(top.g, base.g), mix(top.b, base.b), a};
}

// ---- shapes in the unit square, y pointing down -------------------------------

bool inRoundedRect(float x, float y, float left, float top, float right, float bottom, float radius) {
    if (x < left || x > right || y < top || y > bottom) return false;
    const float cx = std::clamp(x, left + radius, right - radius);
    const float cy = std::clamp(y, top + radius, bottom - radius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

bool inCircle(float x, float y, float cx, float cy, float r) {
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// Inside the convex polygon given clockwise (in y-down coordinates).
bool inPolygon(float x, float y, const std::vector<std::pair<float, float>>& points) {
    for (size_t i = 0; i < points.size(); ++i) {
        const auto& [x0, y0] = points[i];
        const auto& [x1, y1] = points[(i + 1) % points.size()];
        if ((x1 - x0) * (y - y0) - (y1 - y0) * (x - x0) < 0) return false;
    }
    return true;
}

using Painter = std::function<Color(float x, float y)>;

// carkit: a red sports car on the dark blue of the program's buttons.
Color carkitPixel(float x, float y) {
    Color c;
    if (inRoundedRect(x, y, 0.02f, 0.02f, 0.98f, 0.98f, 0.18f)) {
        const float shade = 1.0f - 0.35f * y;
        c = {40 / 255.0f * shade, 40 / 255.0f * shade, 160 / 255.0f * shade, 1};
    }
    const Color red = rgb(255, 40, 40);
    const Color darkRed = rgb(170, 20, 20);
    const Color glass = rgb(170, 215, 255);
    // Body: a long low wedge with a rounded rear.
    if (inRoundedRect(x, y, 0.08f, 0.50f, 0.92f, 0.70f, 0.07f) ||
        inPolygon(x, y, {{0.30f, 0.50f}, {0.42f, 0.33f}, {0.66f, 0.33f}, {0.80f, 0.50f}}))
        c = over(c, y > 0.62f ? darkRed : red);
    // Side windows.
    if (inPolygon(x, y, {{0.36f, 0.49f}, {0.44f, 0.37f}, {0.54f, 0.37f}, {0.54f, 0.49f}}) ||
        inPolygon(x, y, {{0.57f, 0.49f}, {0.57f, 0.37f}, {0.65f, 0.37f}, {0.74f, 0.49f}}))
        c = over(c, glass);
    // Wheels with light hubs.
    for (float wx : {0.27f, 0.73f}) {
        if (inCircle(x, y, wx, 0.70f, 0.12f)) c = over(c, rgb(20, 20, 20));
        if (inCircle(x, y, wx, 0.70f, 0.055f)) c = over(c, rgb(200, 200, 200));
    }
    // White head light.
    if (inRoundedRect(x, y, 0.86f, 0.53f, 0.92f, 0.57f, 0.015f)) c = over(c, rgb(255, 255, 255));
    return c;
}

// texforge: texture blocks in a 4 x 4 grid on dark grey, with a white
// arrow pressing them into one pack.
Color texforgePixel(float x, float y) {
    Color c;
    if (inRoundedRect(x, y, 0.02f, 0.02f, 0.98f, 0.98f, 0.18f)) c = rgb(64, 64, 64);
    const Color tones[4] = {rgb(230, 140, 30), rgb(40, 170, 170), rgb(250, 200, 60), rgb(30, 110, 150)};
    const float left = 0.12f, top = 0.12f, cell = 0.19f, gap = 0.025f;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            const float l = left + col * cell, t = top + row * cell;
            if (inRoundedRect(x, y, l, t, l + cell - gap, t + cell - gap, 0.02f))
                c = over(c, tones[(row + col) % 2 + (row / 2) * 2]);
        }
    // Arrow from the top left to the bottom right corner.
    const float along = (x + y) / 2, across = (x - y) / std::sqrt(2.0f);
    if (along > 0.35f && along < 0.70f && std::fabs(across) < 0.05f) c = over(c, rgb(255, 255, 255));
    if (along >= 0.66f && along < 0.86f && std::fabs(across) < (0.86f - along) * 0.9f) c = over(c, rgb(255, 255, 255));
    return c;
}

std::vector<uint8_t> renderBgra(const Painter& paint, int size) {
    constexpr int kSamples = 4;
    std::vector<uint8_t> pixels(static_cast<size_t>(size) * size * 4);
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    const Color c = paint((px + (sx + 0.5f) / kSamples) / size, (py + (sy + 0.5f) / kSamples) / size);
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            // Straight (not premultiplied) alpha, as icons store it.
            uint8_t* out = &pixels[(static_cast<size_t>(py) * size + px) * 4];
            auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
            out[0] = a > 0 ? byte(b / a) : 0;
            out[1] = a > 0 ? byte(g / a) : 0;
            out[2] = a > 0 ? byte(r / a) : 0;
            out[3] = byte(a / (kSamples * kSamples));
        }
    return pixels;
}

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// One icon image: BITMAPINFOHEADER (double height: colour rows, then mask
// rows), bottom-up BGRA rows, then the 1-bit AND mask with 32-bit row padding.
std::vector<uint8_t> iconImage(const Painter& paint, int size) {
    const std::vector<uint8_t> bgra = renderBgra(paint, size);
    const uint32_t maskStride = static_cast<uint32_t>((size + 31) / 32 * 4);
    std::vector<uint8_t> out;
    put32(out, 40);
    put32(out, static_cast<uint32_t>(size));
    put32(out, static_cast<uint32_t>(size * 2));
    put16(out, 1);
    put16(out, 32);
    put32(out, 0);
    put32(out, static_cast<uint32_t>(size * size * 4) + maskStride * static_cast<uint32_t>(size));
    for (int i = 0; i < 4; ++i) put32(out, 0);
    for (int row = size - 1; row >= 0; --row)
        out.insert(out.end(), bgra.begin() + row * size * 4, bgra.begin() + (row + 1) * size * 4);
    for (int row = size - 1; row >= 0; --row) {
        std::vector<uint8_t> mask(maskStride, 0);
        for (int col = 0; col < size; ++col)
            if (bgra[(static_cast<size_t>(row) * size + col) * 4 + 3] < 128) mask[col / 8] |= 0x80 >> (col % 8);
        out.insert(out.end(), mask.begin(), mask.end());
    }
    return out;
}

bool writeIcon(const std::string& path, const Painter& paint) {
    const int sizes[] = {16, 24, 32, 48, 64};
    const size_t count = sizeof sizes / sizeof sizes[0];
    std::vector<std::vector<uint8_t>> images;
    for (int size : sizes) images.push_back(iconImage(paint, size));
    std::vector<uint8_t> file;
    put16(file, 0);
    put16(file, 1);  // icon
    put16(file, static_cast<uint32_t>(count));
    uint32_t offset = static_cast<uint32_t>(6 + 16 * count);
    for (size_t i = 0; i < count; ++i) {
        file.push_back(static_cast<uint8_t>(sizes[i]));
        file.push_back(static_cast<uint8_t>(sizes[i]));
        file.push_back(0);  // no palette
        file.push_back(0);
        put16(file, 1);   // planes
        put16(file, 32);  // bits per pixel
        put32(file, static_cast<uint32_t>(images[i].size()));
        put32(file, offset);
        offset += static_cast<uint32_t>(images[i].size());
    }
    for (const auto& image : images) file.insert(file.end(), image.begin(), image.end());
    const Status written = writeFileReplacing(path, file.data(), file.size());
    const std::string& error = written.problem.text;
    if (written) return true;
    std::fprintf(stderr, "make_icons: %s: %s\n", path.c_str(), error.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const char usage[] = "Usage: make-icons CARKIT_ICO TEXFORGE_ICO\n";
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc != 3) {
        std::fputs(usage, stderr);
        return 2;
    }
    if (!writeIcon(argv[1], carkitPixel) || !writeIcon(argv[2], texforgePixel)) {
        std::fprintf(stderr, "make_icons: cannot write the icon files\n");
        return 1;
    }
    return 0;
}
