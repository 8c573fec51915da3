// The block encoder's yardstick (scripts/encoder-bench.sh drives it):
//   encoder_bench encode [--fast] [--dxt1|--dxt5|--auto] in.png out.dds
//       the whole job texforge will do for a picture: read the PNG, build
//       the mip chain, compress every level, write the DDS file
//   encoder_bench rmse in.png file.dds
//       decodes the top level of any DXT1/DXT5 DDS file with our decoder and
//       prints "rgb_rmse alpha_rmse" against the original picture
//   encoder_bench decode file.dds out.png
//       the top level as a PNG, to look at
//   encoder_bench blocks [--repeat N] [--only NAME,...] in.png...
//       the top level of each picture (DXT5 where it has alpha below 255,
//       else DXT1) by our block encoder (default and fast) and by libsquish
//       (iterative cluster fit, cluster fit, range fit; uniform channel
//       weights, one block at a time on this thread), all decoded by our
//       decoder; one row per picture: name, format, then for each encoder
//       the RGB RMSE, alpha RMSE and CPU nanoseconds per block (the least
//       of N passes, default 3, the encoders taking turns in each pass);
//       --only NAME,... runs only those encoders
//       (ours, ours-fast, squish-icf, squish-cf, squish-rf)
#include <squish.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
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
#include "bc_encoder.h"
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

// Summed squared RGB and alpha differences of two pictures of one size.
void squaredErrors(const RgbaImage& a, const RgbaImage& b, double& rgb, double& alpha) {
    rgb = alpha = 0;
    for (size_t i = 0; i < a.pixels.size(); i += 4) {
        for (int ch = 0; ch < 3; ++ch) {
            const double d = static_cast<double>(a.pixels[i + ch]) - b.pixels[i + ch];
            rgb += d * d;
        }
        const double d = static_cast<double>(a.pixels[i + 3]) - b.pixels[i + 3];
        alpha += d * d;
    }
}

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The picture's 4 x 4 blocks, padded by repeating the last column and row.
std::vector<std::array<uint8_t, 64>> blocksOf(const RgbaImage& picture) {
    std::vector<std::array<uint8_t, 64>> blocks;
    for (uint32_t by = 0; by < (picture.height + 3) / 4; ++by)
        for (uint32_t bx = 0; bx < (picture.width + 3) / 4; ++bx) {
            std::array<uint8_t, 64> block{};
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < 4; ++x) {
                    const uint8_t* p = picture.at(std::min(bx * 4 + x, picture.width - 1),
                                                  std::min(by * 4 + y, picture.height - 1));
                    std::copy(p, p + 4, block.data() + 4 * (4 * y + x));
                }
            blocks.push_back(block);
        }
    return blocks;
}

int compareBlocks(int repeat, const std::string& only, const std::vector<std::string>& files) {
    struct Encoder {
        const char* name;
        void (*encode)(const uint8_t* rgba, uint8_t* out, bool bc3);
    };
    static const Encoder kEncoders[] = {
        {"ours", [](const uint8_t* rgba, uint8_t* out, bool bc3) {
             bc3 ? encodeBc3Block(rgba, out, BcQuality::normal) : encodeBc1Block(rgba, out, BcQuality::normal);
         }},
        {"ours-fast", [](const uint8_t* rgba, uint8_t* out, bool bc3) {
             bc3 ? encodeBc3Block(rgba, out, BcQuality::fast) : encodeBc1Block(rgba, out, BcQuality::fast);
         }},
        {"squish-icf", [](const uint8_t* rgba, uint8_t* out, bool bc3) {
             squish::Compress(rgba, out, (bc3 ? squish::kDxt5 : squish::kDxt1) | squish::kColourIterativeClusterFit);
         }},
        {"squish-cf", [](const uint8_t* rgba, uint8_t* out, bool bc3) {
             squish::Compress(rgba, out, (bc3 ? squish::kDxt5 : squish::kDxt1) | squish::kColourClusterFit);
         }},
        {"squish-rf", [](const uint8_t* rgba, uint8_t* out, bool bc3) {
             squish::Compress(rgba, out, (bc3 ? squish::kDxt5 : squish::kDxt1) | squish::kColourRangeFit);
         }},
    };
    std::vector<const Encoder*> chosen;
    for (const Encoder& e : kEncoders)
        if (only.empty() || ("," + only + ",").find("," + std::string(e.name) + ",") != std::string::npos)
            chosen.push_back(&e);
    if (chosen.empty()) {
        std::fprintf(stderr, "no encoder named in --only %s\n", only.c_str());
        return 2;
    }
    std::printf("# picture format");
    for (const Encoder* e : chosen) std::printf(" %s:rgb %s:alpha %s:ns", e->name, e->name, e->name);
    std::printf("\n");
    for (const std::string& file : files) {
        RgbaImage picture;
        if (!loadPng(file, picture) || picture.width == 0 || picture.height == 0) {
            std::fprintf(stderr, "cannot read %s\n", file.c_str());
            return 1;
        }
        const bool bc3 = std::any_of(picture.pixels.begin() + 3, picture.pixels.end(), [&](const uint8_t& v) {
            return (&v - picture.pixels.data()) % 4 == 3 && v != 255;
        });
        const BcFormat format = bc3 ? BcFormat::bc3 : BcFormat::bc1;
        const auto blocks = blocksOf(picture);
        const size_t blockBytes = bcBlockBytes(format);
        std::string name = file.substr(file.find_last_of('/') + 1);
        std::printf("%s %s", name.substr(0, name.rfind('.')).c_str(), bc3 ? "dxt5" : "dxt1");
        // The passes take the encoders in turn, so a busy spell on the machine
        // lands on every encoder's passes alike instead of on one encoder's.
        std::vector<std::vector<uint8_t>> encoded(chosen.size(), std::vector<uint8_t>(blocks.size() * blockBytes));
        std::vector<double> least(chosen.size(), 1e30);
        for (int pass = 0; pass < repeat; ++pass)
            for (size_t k = 0; k < chosen.size(); ++k) {
                const double start = cpuSeconds();
                for (size_t n = 0; n < blocks.size(); ++n)
                    chosen[k]->encode(blocks[n].data(), &encoded[k][n * blockBytes], bc3);
                least[k] = std::min(least[k], cpuSeconds() - start);
            }
        for (size_t k = 0; k < chosen.size(); ++k) {
            RgbaImage decoded;
            if (!decodeBcImage(encoded[k].data(), encoded[k].size(), picture.width, picture.height, format, decoded)) {
                std::fprintf(stderr, "cannot decode %s's blocks of %s\n", chosen[k]->name, file.c_str());
                return 1;
            }
            double rgb, alpha;
            squaredErrors(picture, decoded, rgb, alpha);
            const double pixels = static_cast<double>(picture.pixels.size() / 4);
            std::printf(" %.4f %.4f %.1f", std::sqrt(rgb / (3 * pixels)), std::sqrt(alpha / pixels),
                        least[k] * 1e9 / static_cast<double>(blocks.size()));
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}

int usage() {
    std::fprintf(stderr,
                 "usage: encoder_bench encode [--fast] [--dxt1|--dxt5|--auto] in.png out.dds\n"
                 "       encoder_bench rmse in.png file.dds\n"
                 "       encoder_bench decode file.dds out.png\n"
                 "       encoder_bench blocks [--repeat N] [--only NAME,...] in.png...\n");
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
        double rgb, alpha;
        squaredErrors(original, decoded, rgb, alpha);
        const double pixels = static_cast<double>(original.pixels.size() / 4);
        std::printf("%.4f %.4f\n", std::sqrt(rgb / (3 * pixels)), std::sqrt(alpha / pixels));
        return 0;
    }
    if (command == "blocks") {
        int repeat = 3;
        std::string only;
        std::vector<std::string> files;
        for (int i = 2; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg == "--repeat" && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
            else if (arg == "--only" && i + 1 < argc) only = argv[++i];
            else files.push_back(arg);
        }
        if (files.empty()) return usage();
        return compareBlocks(repeat, only, files);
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
