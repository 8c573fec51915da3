// Packs made from DDS files that real encoders wrote: the project's example
// textures and, where ImageMagick is installed, files from its DDS writer.
// Every pack is read back with the independent reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "text.h"
#include "dxt_encoder.h"
#include "example_textures.h"
#include "pack_test_support.h"
#include "dds_writer.h"
#include "pack_reader.h"
#include "compile.h"
#include "texture_pack.h"

#ifndef VKR_SOURCE_DIR
#error "VKR_SOURCE_DIR must name the repository"
#endif

namespace {

// Compiles folders of DDS files into a pack through compileTextureFolder and checks the result
// against the bytes that went in. expectPackHolds does the comparing: it puts the sources in the
// pack's order and walks both together. One test feeds it the example textures, another files from
// ImageMagick, and the latter also extracts the textures and compiles them again. The small
// decoders colorOf and alphaOf stand apart from this and check the blocks of the example encoder.
struct SourceFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Checks that the pack holds exactly these DDS files, block by block: the
// pixels unchanged and the record filled from the header, with the offsets
// summed in block order.
void expectPackHolds(const std::vector<uint8_t>& file, std::vector<SourceFile> sources) {
    // sources comes by value, since its names are rewritten and the list is sorted below.
    const ParsedPack p = parsePack(file);
    ASSERT_EQ(p.error, "");
    ASSERT_EQ(p.blocks.size(), sources.size());
    // Cuts at the last dot only, so a name with a dot inside keeps it, as WHEEL.RIM_01 does.
    for (SourceFile& s : sources) s.name = toUpperAscii(s.name.substr(0, s.name.rfind('.')));
    // Records stand in the pack by ascending name hash, so after this sort block i belongs to
    // sources[i].
    std::sort(sources.begin(), sources.end(),
              [](const SourceFile& a, const SourceFile& b) { return referenceHash(a.name) < referenceHash(b.name); });
    // Sums the top image sizes alone, without mip levels: after a 32 x 32 DXT1 texture the next
    // offset is 512 higher, however many levels its block holds.
    uint32_t offset = 0;
    for (size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(sources[i].name);
        const std::vector<uint8_t>& dds = sources[i].bytes;
        const std::vector<uint8_t>& payload = p.blocks[i].payload;
        // The 128-byte DDS header goes and a 148-byte record follows the pixels: a file of 208
        // bytes gives 80 + 148 = 228. The size must be settled first, because std::equal below
        // reads as many bytes from the payload as the file has after its header.
        ASSERT_EQ(payload.size(), dds.size() - 128 + 148);
        EXPECT_TRUE(std::equal(dds.begin() + 128, dds.end(), payload.begin()));

        const std::vector<uint8_t> info(payload.end() - 148, payload.end());
        const uint32_t height = u32At(dds, 12), width = u32At(dds, 16), fourCC = u32At(dds, 84);
        // DXT1 packs 16 pixels into 8 bytes, DXT5 into 16, so 128 x 8 makes 512 bytes or 1024.
        // This equals the size of the stored blocks when both sides are multiples of 4.
        const uint32_t imageSize = fourCC == kDxt1 ? width * height / 2 : width * height;
        EXPECT_EQ(p.hashes[i], referenceHash(sources[i].name));
        EXPECT_EQ(u32At(info, 12), referenceHash(sources[i].name));
        EXPECT_EQ(u32At(info, 20), offset);
        EXPECT_EQ(u32At(info, 28), offset + imageSize);
        EXPECT_EQ(u32At(info, 36), imageSize);
        EXPECT_EQ(u16At(info, 40), width);
        EXPECT_EQ(u16At(info, 42), height);
        // These bytes hold the logarithm to base 2: a width of 64 is stored as 6. A side of 1 is
        // expected as 1 and not 0, which is what the max with 2 says.
        EXPECT_EQ(1u << info[44], std::max(width, 2u));
        EXPECT_EQ(1u << info[45], std::max(height, 2u));
        EXPECT_EQ(u32At(info, 136), fourCC);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&info[89])), sources[i].name);
        offset += imageSize;
    }
}

// The next test depends on this one: it compiles the files on disk but takes the expected bytes
// from exampleTextures().
TEST(ExampleTextures, CommittedFilesAreWhatTheGeneratorMakes) {
    const std::string folder = std::string(VKR_SOURCE_DIR) + "/examples/textures/";
    for (const ExampleFile& example : exampleTextures())
        EXPECT_TRUE(readBytes(folder + example.name) == example.bytes)
            << example.name << " differs: regenerate with make-example-textures examples/textures";
}

TEST(ExampleTextures, CompileWithTheirRejections) {
    TempFolder out;
    LogRecorder log;
    TexturePack pack;
    RunHooks run;
    run.log = log.sink();
    CompileOptions options;
    options.textureFolder = std::string(VKR_SOURCE_DIR) + "/examples/textures";
    options.askWhenFolderMissing = false;
    options.outputPath = out.path + "textures.bin";
    const CompileSummary summary = compileTextureFolder(pack, options, run);
    ASSERT_TRUE(summary.completed);
    EXPECT_TRUE(summary.saved);

    std::vector<SourceFile> accepted;
    size_t rejected = 0;
    for (const ExampleFile& example : exampleTextures()) {
        if (example.accepted) {
            accepted.push_back({example.name, example.bytes});
        } else {
            ++rejected;
        }
    }
    EXPECT_EQ(summary.filesFound, accepted.size() + rejected);
    EXPECT_EQ(summary.filesAccepted, accepted.size());
    EXPECT_NE(
        std::find(log.lines.begin(), log.lines.end(), "ERROR: Height and width must be power of 2: banner_48x32.dds"),
        log.lines.end());
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(),
                        "ERROR: Supported compression are: DXT1 and DXT5: smoke_dxt3.dds"),
              log.lines.end());
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "Compiled texture: WHEEL.RIM_01"), log.lines.end());
    expectPackHolds(readBytes(options.outputPath), accepted);
}

// A tiny decoder, to see that the encoder's blocks mean what they should.
Rgba colorOf(const uint8_t* block, int pixel) {
    // Repeats the top bits at the bottom so that the ends of the range map to the ends: 31 becomes
    // 248 | 7 = 255 and 0 stays 0, where a bare shift would stop at 248.
    auto expand = [](uint16_t v) {
        const unsigned r = (v >> 11) & 31u, g = (v >> 5) & 63u, b = v & 31u;
        return Rgba{static_cast<uint8_t>(r << 3 | r >> 2), static_cast<uint8_t>(g << 2 | g >> 4),
                    static_cast<uint8_t>(b << 3 | b >> 2), 255};
    };
    const uint16_t c0 = static_cast<uint16_t>(block[0] | block[1] << 8),
                   c1 = static_cast<uint16_t>(block[2] | block[3] << 8);
    // Pixel n has its two bits at position 2 * n. The last byte is cast before the shift because
    // uint8_t is promoted to int, and a byte of 128 or more moved up by 24 would not fit.
    const uint32_t indices =
        static_cast<uint32_t>(block[4] | block[5] << 8 | block[6] << 16) | static_cast<uint32_t>(block[7]) << 24;
    const Rgba p0 = expand(c0), p1 = expand(c1);
    // Only four-colour blocks are understood, those with the first colour greater than the second;
    // the test checks this before it calls.
    switch ((indices >> (2 * pixel)) & 3u) {
        case 0:
            return p0;
        case 1:
            return p1;
        case 2:
            return Rgba{static_cast<uint8_t>((2 * p0.r + p1.r) / 3), static_cast<uint8_t>((2 * p0.g + p1.g) / 3),
                        static_cast<uint8_t>((2 * p0.b + p1.b) / 3), 255};
        default:
            return Rgba{static_cast<uint8_t>((p0.r + 2 * p1.r) / 3), static_cast<uint8_t>((p0.g + 2 * p1.g) / 3),
                        static_cast<uint8_t>((p0.b + 2 * p1.b) / 3), 255};
    }
}

// A greater first alpha selects six blends in between; otherwise there are four, and codes 6 and 7
// mean 0 and 255. For a0 = 255 and a1 = 0, k = 2 gives (6 * 255 + 1 * 0) / 7 = 218 and k = 7 gives
// 36.
unsigned alphaOf(const uint8_t* block, int pixel) {
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
    const unsigned a0 = block[0], a1 = block[1], k = (bits >> (3 * pixel)) & 7u;
    if (k == 0) return a0;
    if (k == 1) return a1;
    return a0 > a1 ? ((8 - k) * a0 + (k - 1) * a1) / 7
                   : (k == 6   ? 0
                      : k == 7 ? 255
                               : ((6 - k) * a0 + (k - 1) * a1) / 5);
}

TEST(ExampleEncoder, BlocksDecodeToThePicture) {
    Rgba pixels[16];
    for (int i = 0; i < 16; ++i) {
        // End points on the colour box's diagonal are exact in RGB565.
        pixels[i] =
            i % 3 ? Rgba{255, 255, 255, static_cast<uint8_t>(i * 17)} : Rgba{0, 0, 0, static_cast<uint8_t>(i * 17)};
    }
    uint8_t color[8], alpha[8];
    encodeColorBlock(pixels, color);
    encodeAlphaBlock(pixels, alpha);
    EXPECT_GT(color[0] | color[1] << 8, color[2] | color[3] << 8);  // four-colour mode
    for (int i = 0; i < 16; ++i) {
        const Rgba c = colorOf(color, i);
        EXPECT_EQ(c.r, pixels[i].r) << i;
        EXPECT_EQ(c.g, pixels[i].g) << i;
        EXPECT_EQ(c.b, pixels[i].b) << i;
        // Eight levels from 0 to 255 lie about 36 apart, so the nearest is at most half of that
        // away: 255 / 14 is 18, and 1 more allows for rounding.
        EXPECT_NEAR(static_cast<int>(alphaOf(alpha, i)), pixels[i].a, 255 / 14 + 1) << i;
    }
    const std::vector<uint8_t> dds = makeDds(Picture(8, 4), DxtFormat::dxt5, true);
    // 8 x 4, 4 x 2, 2 x 1, 1 x 1: 2 + 1 + 1 + 1 blocks of 16 bytes.
    EXPECT_EQ(dds.size(), 128u + 5 * 16);
    EXPECT_EQ(u32At(dds, 28), 4u);  // mip count
}

// ---- ImageMagick's DDS writer ---------------------------------------------------------

bool haveConvert() { return std::system("command -v convert >/dev/null 2>&1") == 0; }

TEST(ImageMagickDds, PackOfItsFilesReadsBack) {
    if (!haveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed (scripts/install-deps.sh installs it)";
    TempFolder in, out;
    struct Made {
        const char* name;
        std::string convertArgs;
        uint32_t fourCC;
    };
    const std::vector<Made> made = {
        {"fade_dxt5.dds", "-size 64x32 gradient:red-none -define dds:compression=dxt5", kDxt5},
        {"Sky Ramp.dds", "-size 32x32 gradient:blue-white -define dds:compression=dxt1", kDxt1},
        {"flat.DDS", "-size 128x8 gradient:black-white -define dds:compression=dxt1 -define dds:mipmaps=0", kDxt1},
        {"tiny.dds",
         "-size 4x4 xc:orange -alpha set -channel A -evaluate set 50% +channel -define dds:compression=dxt5", kDxt5},
    };
    std::vector<SourceFile> sources;
    for (const Made& m : made) {
        const std::string path = in.path + m.name;
        // The DDS: prefix sets the output format whatever the extension, and the quotes keep Sky
        // Ramp.dds one argument.
        const std::string command = "convert " + m.convertArgs + " 'DDS:" + path + "' 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        SourceFile s{m.name, readBytes(path)};
        ASSERT_GT(s.bytes.size(), 128u);
        ASSERT_EQ(u32At(s.bytes, 84), m.fourCC) << m.name << ": convert chose another format";
        sources.push_back(s);
    }

    LogRecorder log;
    TexturePack pack;
    RunHooks run;
    run.log = log.sink();
    CompileOptions options;
    options.textureFolder = in.path;
    options.askWhenFolderMissing = false;
    options.outputPath = out.path + "textures.bin";
    CompileSummary summary = compileTextureFolder(pack, options, run);
    ASSERT_TRUE(summary.completed);
    EXPECT_EQ(summary.filesAccepted, made.size());
    EXPECT_EQ(log.lines.back(), "Done.");
    const std::vector<uint8_t> file = readBytes(options.outputPath);
    expectPackHolds(file, sources);

    // The reader agrees, and each texture taken out as a DDS file opens in
    // ImageMagick again and compiles back into the very same pack.
    PackFault fault;
    ASSERT_TRUE(verifyTexturePack(file, fault)) << fault.text();
    PackContents contents;
    ASSERT_TRUE(readTexturePack(file, contents, fault)) << fault.text();
    TempFolder extracted;
    for (size_t i = 0; i < contents.records.size(); ++i) {
        PackTexture t;
        ASSERT_TRUE(decodePackTexture(file, contents, i, t, fault)) << fault.text();
        const std::string path = extracted.path + storedName(t.info) + ".dds";
        writeBytes(path, ddsFileOf(t.info, t.pixelData));
        const std::string command = "identify -format '%w %h' 'DDS:" + path + "' > '" + path + ".size' 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::vector<uint8_t> size = readBytes(path + ".size");
        EXPECT_EQ(std::string(size.begin(), size.end()),
                  std::to_string(t.info.width) + " " + std::to_string(t.info.height));
        // The folder is compiled next, and a file that is no texture must not be in it.
        std::remove((path + ".size").c_str());
    }
    TexturePack again;
    options.textureFolder = extracted.path;
    options.outputPath = out.path + "again.bin";
    ASSERT_TRUE(compileTextureFolder(again, options, run).completed);
    // Holds only if extraction lost nothing: names, pixels and mip levels must all be the same,
    // and the order then follows from the name hashes.
    EXPECT_EQ(readBytes(options.outputPath), file);
}

}  // namespace
