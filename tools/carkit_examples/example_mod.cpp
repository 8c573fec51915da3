#include "example_mod.h"

#include <cstring>

#include "common/byte_io.h"

namespace {

const char* const kSettingsName = "speedster";

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A stand-in geometry file: the game reads its own format, which the setup
// program copies without looking inside.
std::vector<uint8_t> exampleGeometry() {
    std::vector<uint8_t> bytes = bytesOf("carkit example geometry (placeholder, not a game model)\r\n");
    for (uint32_t i = 0; i < 1024; ++i) bytes.push_back(static_cast<uint8_t>((i * 37 + 11) & 0xFF));
    return bytes;
}

std::vector<uint8_t> placeholderTextures() {
    return bytesOf("carkit example textures placeholder: build the real pack with texforge-cli\r\n");
}

void put(std::vector<uint8_t>& pixels, int width, int height, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    const size_t rowSize = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
    // Bottom-up rows: the first stored row is the picture's lowest one.
    uint8_t* p = pixels.data() + static_cast<size_t>(height - 1 - y) * rowSize + static_cast<size_t>(x) * 3;
    p[0] = b;
    p[1] = g;
    p[2] = r;
}

}  // namespace

CarSettings exampleCarSettings() {
    CarSettingsBytes bytes{};
    // Opaque record bytes: the mod's handling and look values for the game.
    for (size_t i = 0; i < 64; ++i) bytes[i] = static_cast<uint8_t>(0x40 + (i * 7) % 96);
    const uint8_t at296[6] = {0x10, 0x27, 0x00, 0x00, 0x64, 0x00};
    const uint8_t at310[6] = {0xC8, 0x00, 0x2C, 0x01, 0x90, 0x01};
    std::memcpy(bytes.data() + kDataAt296Offset, at296, 6);
    std::memcpy(bytes.data() + kDataAt310Offset, at310, 6);
    CarSettings settings = carSettingsFromBytes(bytes);
    settings.extra_marker = 0;           // the two 6-byte ranges are used
    settings.record_offset = 0x7DF50;    // ZONDA's record
    return settings;
}

std::vector<uint8_t> examplePreviewBitmap(int width, int height) {
    const size_t rowSize = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
    std::vector<uint8_t> pixels(rowSize * static_cast<size_t>(height), 0);
    const int horizon = height * 3 / 5;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (y < horizon) {
                const int t = y * 255 / horizon;
                put(pixels, width, height, x, y, static_cast<uint8_t>(40 + t / 3), static_cast<uint8_t>(60 + t / 2),
                    static_cast<uint8_t>(120 + t / 2));
            } else {
                const bool stripe = y == horizon + (height - horizon) / 2 && (x / 8) % 2 == 0;
                put(pixels, width, height, x, y, stripe ? 230 : 60, stripe ? 230 : 60, stripe ? 200 : 66);
            }
        }
    }
    // A low red car body with a dark cabin and two wheels.
    const int carLeft = width / 5, carRight = width * 4 / 5, carBottom = horizon + (height - horizon) / 3;
    const int bodyTop = carBottom - height / 8, cabinTop = bodyTop - height / 10;
    for (int y = cabinTop; y < carBottom; ++y) {
        for (int x = carLeft; x < carRight; ++x) {
            const bool cabin = y < bodyTop;
            if (cabin && (x < carLeft + (carRight - carLeft) / 3 || x > carRight - (carRight - carLeft) / 4)) continue;
            put(pixels, width, height, x, y, cabin ? 30 : 200, cabin ? 40 : 20, cabin ? 60 : 30);
        }
    }
    const int radius = height / 12;
    for (int wheel = 0; wheel < 2; ++wheel) {
        const int cx = wheel == 0 ? carLeft + (carRight - carLeft) / 5 : carRight - (carRight - carLeft) / 5;
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx)
                if (dx * dx + dy * dy <= radius * radius) put(pixels, width, height, cx + dx, carBottom + dy, 15, 15, 15);
    }

    std::vector<uint8_t> file;
    file.push_back('B');
    file.push_back('M');
    appendU32(file, static_cast<uint32_t>(54 + pixels.size()));  // file size
    appendU32(file, 0);                                           // reserved
    appendU32(file, 54);                                          // pixel data offset
    appendU32(file, 40);                                          // BITMAPINFOHEADER size
    appendU32(file, static_cast<uint32_t>(width));
    appendU32(file, static_cast<uint32_t>(height));              // positive: bottom-up
    file.push_back(1);                                            // planes
    file.push_back(0);
    file.push_back(24);                                           // bits per pixel
    file.push_back(0);
    appendU32(file, 0);                                           // BI_RGB
    appendU32(file, static_cast<uint32_t>(pixels.size()));
    appendU32(file, 2835);                                        // 72 dpi
    appendU32(file, 2835);
    appendU32(file, 0);                                           // palette colours
    appendU32(file, 0);
    appendBytes(file, pixels.data(), pixels.size());
    return file;
}

std::vector<ExampleModFile> exampleModFiles(const std::vector<uint8_t>& texturesPack) {
    std::vector<ExampleModFile> files;
    files.push_back({"mod.ini", bytesOf(std::string("[info]\r\n"
                                                    "car_folder=ZONDA\r\n"
                                                    "target_car_name=Speedster\r\n"
                                                    "author=VKR Modkit\r\n"
                                                    "settings=") +
                                        kSettingsName + "\r\n")});
    files.push_back({std::string(kSettingsName) + ".umbral", encodeCarSettingsFile(exampleCarSettings())});
    files.push_back({"geometry.bin", exampleGeometry()});
    files.push_back({"textures.bin", texturesPack.empty() ? placeholderTextures() : texturesPack});
    files.push_back({"readme.txt", bytesOf("Speedster - an example car mod for VKR:Umbral\r\n"
                                           "\r\n"
                                           "Replaces: 2005 Pagani Zonda F (ZONDA)\r\n"
                                           "Author: VKR Modkit\r\n"
                                           "\r\n"
                                           "Run carkit beside this mod folder, press Install and choose the\r\n"
                                           "game's main folder. Restore original puts the game's files back.\r\n"
                                           "\r\n"
                                           "This package only shows the layout of a mod: geometry.bin is a\r\n"
                                           "placeholder and the record bytes in speedster.umbral are made up.\r\n")});
    files.push_back({"view.bmp", examplePreviewBitmap(160, 96)});
    return files;
}
