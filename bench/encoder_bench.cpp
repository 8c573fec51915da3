// The block encoder's yardstick (scripts/encoder-bench.sh drives it):
//   encoder_bench encode [--fast] [--dxt1|--dxt5|--auto] in.png out.dds
//       the whole job texforge will do for a picture: read the PNG, build
//       the mip chain, compress every level, write the DDS file
//   encoder_bench rmse in.png file.dds
//       decodes the top level of any DXT1/DXT5 DDS file with our decoder and
//       prints "rgb_rmse alpha_rmse" against the original picture
//   encoder_bench decode file.dds out.png
//       the top level as a PNG, to look at
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "bc_decoder.h"
#include "dds_encode.h"

namespace {

bool loadPng(const std::string& path, RgbaImage& picture) {
    int w = 0, h = 0, n = 0;
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!data) return false;
    picture.width = static_cast<uint32_t>(w);
    picture.height = static_cast<uint32_t>(h);
    picture.pixels.assign(data, data + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    stbi_image_free(data);
    return true;
}

bool readFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

bool decodeDdsTop(const std::string& path, RgbaImage& picture, BcFormat& format) {
    std::vector<uint8_t> file;
    if (!readFile(path, file) || file.size() < kDdsHeaderSize || le32(file, 0) != kDdsMagic) return false;
    const uint32_t height = le32(file, 12), width = le32(file, 16), fourCC = le32(file, 84);
    if (fourCC != kFourCcDxt1 && fourCC != kFourCcDxt5) return false;
    format = fourCC == kFourCcDxt1 ? BcFormat::bc1 : BcFormat::bc3;
    return decodeBcImage(file.data() + kDdsHeaderSize, file.size() - kDdsHeaderSize, width, height, format,
                         picture);
}

int usage() {
    std::fprintf(stderr,
                 "usage: encoder_bench encode [--fast] [--dxt1|--dxt5|--auto] in.png out.dds\n"
                 "       encoder_bench rmse in.png file.dds\n"
                 "       encoder_bench decode file.dds out.png\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    if (command == "encode") {
        BcQuality quality = BcQuality::normal;
        DdsCompression compression = DdsCompression::automatic;
        std::vector<std::string> files;
        for (int i = 2; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg == "--fast") quality = BcQuality::fast;
            else if (arg == "--dxt1") compression = DdsCompression::dxt1;
            else if (arg == "--dxt5") compression = DdsCompression::dxt5;
            else if (arg == "--auto") compression = DdsCompression::automatic;
            else files.push_back(arg);
        }
        if (files.size() != 2) return usage();
        RgbaImage picture;
        if (!loadPng(files[0], picture)) {
            std::fprintf(stderr, "cannot read %s\n", files[0].c_str());
            return 1;
        }
        const std::vector<uint8_t> dds = encodeDds(picture, compression, quality);
        std::ofstream out(files[1], std::ios::binary);
        out.write(reinterpret_cast<const char*>(dds.data()), static_cast<std::streamsize>(dds.size()));
        return out ? 0 : 1;
    }
    if (command == "rmse" && argc == 4) {
        RgbaImage original, decoded;
        BcFormat format;
        if (!loadPng(argv[2], original) || !decodeDdsTop(argv[3], decoded, format) ||
            decoded.width != original.width || decoded.height != original.height) {
            std::fprintf(stderr, "cannot compare %s with %s\n", argv[2], argv[3]);
            return 1;
        }
        double rgb = 0, alpha = 0;
        for (size_t i = 0; i < original.pixels.size(); i += 4) {
            for (int ch = 0; ch < 3; ++ch) {
                const double d = static_cast<double>(original.pixels[i + ch]) - decoded.pixels[i + ch];
                rgb += d * d;
            }
            const double d = static_cast<double>(original.pixels[i + 3]) - decoded.pixels[i + 3];
            alpha += d * d;
        }
        const double pixels = static_cast<double>(original.pixels.size() / 4);
        std::printf("%.4f %.4f\n", std::sqrt(rgb / (3 * pixels)), std::sqrt(alpha / pixels));
        return 0;
    }
    if (command == "decode" && argc == 4) {
        RgbaImage decoded;
        BcFormat format;
        if (!decodeDdsTop(argv[2], decoded, format)) return 1;
        return stbi_write_png(argv[3], static_cast<int>(decoded.width), static_cast<int>(decoded.height), 4,
                              decoded.pixels.data(), static_cast<int>(decoded.width * 4))
                   ? 0
                   : 1;
    }
    return usage();
}
