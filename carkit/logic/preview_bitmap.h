// Whether a mod's view.bmp is a picture carkit's window can show: the window
// loads it as a Windows bitmap file (LoadImage of a BMP) and paints it at its
// natural size in the area above the info panel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "problem.h"

// The window's picture area: its client area above the info panel.
inline constexpr int32_t kPreviewAreaWidth = 514;
inline constexpr int32_t kPreviewAreaHeight = 250;

struct PreviewBitmap {
    int32_t width = 0;
    int32_t height = 0;  // always positive; top_down says how the rows lie
    uint16_t bits_per_pixel = 0;
    bool top_down = false;
};

// The bitmap's shape when bytes hold an uncompressed, run-length or
// bit-field BMP whose headers, palette and pixel rows lie inside the file;
// otherwise the problem says what is wrong ("not a BMP file", "JPEG or PNG
// data inside a BMP", ...).
Result<PreviewBitmap> probePreviewBitmap(const uint8_t* bytes, size_t size);
