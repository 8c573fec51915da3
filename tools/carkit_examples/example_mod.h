// The files of the example car mod package (examples/mod): a small mod for
// the catalogue car ZONDA, made from fixed data so it can be regenerated.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "car_settings.h"

struct ExampleModFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

// The settings the example's ".umbral" file holds.
CarSettings exampleCarSettings();
// The preview picture's size: carkit's client area above its info panel.
constexpr int kPreviewWidth = 514;
constexpr int kPreviewHeight = 250;
// An 8-bit palettised bottom-up BMP of the given size (empty for no pixels):
// a car on a road at sunset. Fixed data, the same bytes on every build.
std::vector<uint8_t> examplePreviewBitmap(int width, int height);
// Every file of the package. texturesPack is the content of textures.bin;
// empty gives a small placeholder (not a real texture pack).
std::vector<ExampleModFile> exampleModFiles(const std::vector<uint8_t>& texturesPack);
