// Small picture files made by the tests themselves, written with stb's
// writer: PNG, TGA, BMP and JPEG of any size and channel count, and PSD.
#pragma once

#include <cstdint>
#include <vector>

#include "picture_codec.h"
#include "rgba_image.h"

// A picture of width x height whose pixels depend on their place (so a
// turned or shifted decode shows), alpha 255 unless translucent.
RgbaImage patternPicture(uint32_t width, uint32_t height, bool translucent = false);

// The picture as a file of the given kind with 1 to 4 channels (grey, grey +
// alpha, RGB, RGBA: the picture's red channel stands for grey). JPEG keeps
// 1 or 3 channels of them; BMP and PSD 3 or 4. GIF gives no file.
std::vector<uint8_t> pictureFile(PictureKind kind, const RgbaImage& picture, int channels);
