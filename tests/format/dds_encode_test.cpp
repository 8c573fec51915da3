// DDS files made from pictures, read back by texforge's DDS reader.
#include <gtest/gtest.h>

#include <vector>

#include "dds_encode.h"
#include "hash.h"
#include "mipmaps.h"
#include "picture_support.h"
#include "dds_writer.h"
#include "texture_pack_format.h"

namespace {

// Each case is checked from several sides: parsed header, file size worked out from the mip chain,
// header rebuilt through ddsFileOf, and decoded top image against the source picture.
TEST(DdsEncode, WholeFileReadsBackWithEveryLevel) {
    struct Case {
        const char* label;
        RgbaImage picture;
        DdsCompression compression;
        uint32_t fourCC;
    };
    // The fourCC column is the expected outcome. The automatic rows depend on the picture's alpha,
    // while the forced rows pair a format with a picture for which automatic would choose the
    // other one.
    const Case cases[] = {
        {"opaque, automatic", smoothPicture(64, 32, false), DdsCompression::automatic, kFourCcDxt1},
        {"alpha, automatic", smoothPicture(64, 32, true), DdsCompression::automatic, kFourCcDxt5},
        {"opaque as DXT5", smoothPicture(16, 16, false), DdsCompression::dxt5, kFourCcDxt5},
        {"alpha as DXT1", smoothPicture(16, 16, true), DdsCompression::dxt1, kFourCcDxt1},
        {"1 x 1", solidPicture(1, 1, {9, 8, 7, 255}), DdsCompression::automatic, kFourCcDxt1},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> file = encodeDds(c.picture, c.compression);
        const DdsImage image = parseDdsHeader(file.data(), file.size());
        EXPECT_EQ(image.magic, kDdsMagic) << c.label;
        EXPECT_EQ(image.width, c.picture.width) << c.label;
        EXPECT_EQ(image.height, c.picture.height) << c.label;
        // The rest of the loop body takes its block format from c.fourCC, so a mismatch ends the
        // test here instead of decoding with the wrong format.
        ASSERT_EQ(image.fourCC, c.fourCC) << c.label;

        const bool dxt1 = c.fourCC == kFourCcDxt1;
        const std::vector<RgbaImage> levels = mipChain(c.picture);
        // Sizes are summed level by level because small levels still fill a whole 4 x 4 block. For
        // 64 x 32 in DXT1 that is 1024 + 256 + 64 + 16 + 8 + 8 + 8 = 1384 bytes over 7 levels.
        uint64_t pixelBytes = 0;
        for (const RgbaImage& level : levels) pixelBytes += bcLevelBytes(level.width, level.height, dxt1 ? BcFormat::bc1 : BcFormat::bc3);
        EXPECT_EQ(file.size(), kDdsHeaderSize + pixelBytes) << c.label;
        EXPECT_EQ(mipLevelsIn(image.width, image.height, dxt1, pixelBytes), levels.size()) << c.label;

        // The same header texforge writes when it extracts a texture.
        const TextureInfo info = textureInfoFor("T", image);
        const std::vector<uint8_t> pixels(file.begin() + kDdsHeaderSize, file.end());
        const std::vector<uint8_t> extracted = ddsFileOf(info, pixels);
        // Only the header bytes are compared, since the pixels handed to ddsFileOf were cut from
        // this same file.
        EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + kDdsHeaderSize),
                  std::vector<uint8_t>(extracted.begin(), extracted.begin() + kDdsHeaderSize))
            << c.label;

        RgbaImage top;
        // The buffer holds the whole chain, but the dimensions are those of the largest level,
        // which comes first, so the result can be compared with the source picture.
        ASSERT_TRUE(decodeBcImage(pixels.data(), pixels.size(), image.width, image.height,
                                  dxt1 ? BcFormat::bc1 : BcFormat::bc3, top));
        // DXT1 cuts transparent pixels out, so their colours can't be expected back; the forced
        // DXT1 case with alpha skips this comparison.
        if (c.compression != DdsCompression::dxt1 || !hasTransparency(c.picture)) {
            EXPECT_LT(rmse(c.picture, top, false), 3.0) << c.label;
        }
        if (!dxt1) {
            EXPECT_LT(rmse(c.picture, top, true), 2.0) << c.label;
        }
    }
    // A picture without pixels gives an empty vector, not a lone header.
    EXPECT_TRUE(encodeDds(RgbaImage(), DdsCompression::automatic).empty());
}

TEST(DdsEncode, AutomaticChoiceFollowsAlpha) {
    RgbaImage picture = solidPicture(8, 8, {1, 2, 3, 255});
    EXPECT_EQ(compressionFormatFor(picture, DdsCompression::automatic), BcFormat::bc1);
    // One pixel in the last corner, a single step below opaque, is enough to switch the automatic
    // choice to BC3, so the check has to reach every pixel and can't use a looser threshold.
    picture.at(7, 7)[3] = 254;
    EXPECT_EQ(compressionFormatFor(picture, DdsCompression::automatic), BcFormat::bc3);
    // An explicit choice wins over the pixels in both directions.
    EXPECT_EQ(compressionFormatFor(picture, DdsCompression::dxt1), BcFormat::bc1);
    EXPECT_EQ(compressionFormatFor(solidPicture(2, 2, {0, 0, 0, 255}), DdsCompression::dxt5), BcFormat::bc3);
}

}  // namespace

namespace {

// The Windows program and the command-line tool, 32- or 64-bit, must make the
// same pack from the same pictures, so the encoder's floating point may not
// depend on the build (x87 registers would round differently). The
// checksums come from the 64-bit Linux build; every build's run of this test
// compares with them.
TEST(DdsEncode, SameBytesOnEveryBuild) {
    struct Case {
        const char* label;
        RgbaImage picture;
        DdsCompression compression;
        BcQuality quality;
        // Covers the complete file, header included.
        uint32_t crc;
    };
    // The checksums also depend on busyPicture and, in the last case, on resizeToAllowedSize, so a
    // change to either alters them even if the encoder stays the same.
    const std::vector<Case> cases = {
        {"opaque, default quality", busyPicture(96, 64, false), DdsCompression::automatic, BcQuality::normal, 0x4902F1E1u},
        {"translucent, default quality", busyPicture(64, 64, true), DdsCompression::automatic, BcQuality::normal, 0xEAE54E5Cu},
        {"opaque, fast", busyPicture(64, 32, false), DdsCompression::dxt1, BcQuality::fast, 0xED8EF212u},
        {"resized from 300 x 200", resizeToAllowedSize(busyPicture(300, 200, true)), DdsCompression::automatic,
         BcQuality::normal, 0x898D877Du},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> dds = encodeDds(c.picture, c.compression, c.quality);
        EXPECT_EQ(crc32(dds.data(), dds.size()), c.crc) << c.label;
    }
}

}  // namespace
