// view.bmp from a modder's picture: the bitmap carkit's window paints at its
// natural size in the picture area, so the picture is fitted into that area
// keeping its proportions, centred, with black bars where its proportions
// differ from the area's.
#pragma once

#include <cstdint>
#include <vector>

#include "rgba_image.h"

// The picture fitted into kPreviewAreaWidth x kPreviewAreaHeight: scaled by
// the larger factor at which it still fits whole (smaller pictures grow),
// centred on black; transparent parts are drawn over black.
RgbaImage fitPreview(const RgbaImage& picture);

// The image as an uncompressed 24-bit bottom-up BMP file, the kind every
// Windows bitmap loader reads.
std::vector<uint8_t> previewBmpFile(const RgbaImage& image);
