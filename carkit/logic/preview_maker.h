// view.bmp from a modder's picture: the bitmap carkit's window paints at its
// natural size in the picture area, so the picture is fitted into that area
// keeping its proportions, centred, with black bars where its proportions
// differ from the area's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rgba_image.h"

// A picture file made into the preview, or the refusal in the words
// texforge uses for the same file ("Picture cannot be read: NAME" and
// "  found ..." on the next line; the name shown through printableText).
struct PreviewFromPicture {
    bool made = false;
    uint32_t width = 0;   // the picture's own sides
    uint32_t height = 0;
    RgbaImage preview;    // fitPreview of it
    std::string refusal;
};

// Reads the picture file's bytes under the process's picture budget, the
// one texforge's compile and convert share, and fits it (fileName names
// it in the refusal).
PreviewFromPicture previewFromPicture(const std::string& fileName, const uint8_t* data, size_t size);

// The picture fitted into kPreviewAreaWidth x kPreviewAreaHeight: scaled by
// the larger factor at which it still fits whole (smaller pictures grow),
// centred on black; transparent parts are drawn over black.
RgbaImage fitPreview(const RgbaImage& picture);

// The image as an uncompressed 24-bit bottom-up BMP file, the kind every
// Windows bitmap loader reads.
std::vector<uint8_t> previewBmpFile(const RgbaImage& image);
