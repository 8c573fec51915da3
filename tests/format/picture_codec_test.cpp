// Reading pictures from memory and writing PNG: every format and channel
// count a painter's program saves, and the refusals before any pixel is
// decoded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "picture_codec.h"
#include "picture_files.h"

namespace {

// What a decode of the pattern written with `channels` channels must give:
// grey takes the red channel, and alpha is 255 where none was written.
RgbaImage expectedDecode(const RgbaImage& picture, int channels) {
    RgbaImage expected = picture;
    for (size_t i = 0; i < expected.pixels.size(); i += 4) {
        uint8_t* p = &expected.pixels[i];
        if (channels <= 2) p[1] = p[2] = p[0];
        if (channels == 1 || channels == 3) p[3] = 255;
    }
    return expected;
}

int largestDifference(const RgbaImage& a, const RgbaImage& b) {
    int largest = 0;
    for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
        largest = std::max(largest, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    return largest;
}

TEST(PictureCodec, EveryFormatAndChannelCountDecodesToRgba) {
    struct Case {
        PictureKind kind;
        int channels;
        int tolerance;  // JPEG is lossy
    };
    const Case cases[] = {
        {PictureKind::png, 1, 0},  {PictureKind::png, 2, 0},  {PictureKind::png, 3, 0}, {PictureKind::png, 4, 0},
        {PictureKind::tga, 1, 0},  {PictureKind::tga, 3, 0},  {PictureKind::tga, 4, 0}, {PictureKind::bmp, 3, 0},
        {PictureKind::bmp, 4, 0},  {PictureKind::jpeg, 1, 12}, {PictureKind::jpeg, 3, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(int(c.kind)) + ", channels " + std::to_string(c.channels));
        // Odd sides: rows are not all padded alike in BMP and TGA.
        const RgbaImage picture = patternPicture(13, 6, c.channels == 2 || c.channels == 4);
        const std::vector<uint8_t> file = pictureFile(c.kind, picture, c.channels);
        ASSERT_FALSE(file.empty());

        PictureHeader header;
        std::string problem;
        ASSERT_TRUE(readPictureHeader(file.data(), file.size(), header, problem)) << problem;
        EXPECT_EQ(header.width, 13u);
        EXPECT_EQ(header.height, 6u);

        RgbaImage decoded;
        ASSERT_TRUE(decodePicture(file.data(), file.size(), 2048, decoded, problem)) << problem;
        ASSERT_EQ(decoded.width, 13u);
        ASSERT_EQ(decoded.height, 6u);
        ASSERT_EQ(decoded.pixels.size(), size_t(13) * 6 * 4);
        EXPECT_LE(largestDifference(decoded, expectedDecode(picture, c.channels)), c.tolerance);
    }
}

TEST(PictureCodec, RefusesWhatIsNoPictureOrTooLargeBeforeDecoding) {
    const std::vector<uint8_t> png = pictureFile(PictureKind::png, patternPicture(64, 32), 4);
    std::vector<uint8_t> cut(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
    const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
    const char longText[] = "no picture, though bytes 12 to 15 read as sides are large";
    // Only a PNG signature and a header claiming 20000 x 2 pixels.
    const std::vector<uint8_t> giant = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                        0,    0,   0x4E, 0x20, 0, 0, 0, 2, 8, 2, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t maxSide;
        std::string problem;  // its start
    };
    const std::vector<Case> cases = {
        {"empty", {}, 2048, "an empty file"},
        {"text", text, 2048, "no PNG, TGA, BMP or JPEG picture"},
        {"longer text", std::vector<uint8_t>(longText, longText + sizeof longText - 1), 2048,
         "no PNG, TGA, BMP or JPEG picture"},
        {"cut off", cut, 2048, "a damaged picture ("},
        {"wider than allowed", png, 32, "more than 32 pixels a side"},
        {"wider than any picture read", giant, 2048, "a side over 16384 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RgbaImage decoded(1, 1);
        std::string problem;
        EXPECT_FALSE(decodePicture(c.bytes.data(), c.bytes.size(), c.maxSide, decoded, problem));
        EXPECT_EQ(problem.substr(0, c.problem.size()), c.problem);
        EXPECT_TRUE(decoded.pixels.empty());
    }
}

TEST(PictureCodec, PngWrittenReadsBackExactly) {
    for (const bool translucent : {false, true}) {
        const RgbaImage picture = patternPicture(17, 5, translucent);
        const std::vector<uint8_t> png = encodePng(picture);
        RgbaImage decoded;
        std::string problem;
        ASSERT_TRUE(decodePicture(png.data(), png.size(), 2048, decoded, problem)) << problem;
        EXPECT_EQ(decoded.pixels, picture.pixels);
    }
    EXPECT_TRUE(encodePng(RgbaImage()).empty());
}

TEST(PictureCodec, KindByExtensionInAnyCase) {
    const std::pair<const char*, PictureKind> cases[] = {
        {"a.png", PictureKind::png},   {"A.PNG", PictureKind::png},  {"b.Tga", PictureKind::tga},
        {"c.bmp", PictureKind::bmp},   {"d.jpg", PictureKind::jpeg}, {"e.JPEG", PictureKind::jpeg},
        {"x.png.dds", PictureKind::none}, {"png", PictureKind::none}, {"f.gif", PictureKind::none},
    };
    for (const auto& c : cases) EXPECT_EQ(pictureKindOfName(c.first), c.second) << c.first;
}

}  // namespace
