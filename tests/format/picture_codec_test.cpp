// Reading pictures from memory and writing PNG: every format and channel
// count a painter's program saves, and the refusals before any pixel is
// decoded.
#include <gtest/gtest.h>

#include <algorithm>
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
        // With 2 channels, (10, 20, 30, 40) becomes (10, 10, 10, 40): the colour collapses to red,
        // while the alpha written with it stays.
        if (channels <= 2) p[1] = p[2] = p[0];
        if (channels == 1 || channels == 3) p[3] = 255;
    }
    return expected;
}

// Gives the worst single byte, alpha included. It stops at the end of the shorter picture, so
// missing pixels do not show up here: the caller has to check the size first.
int largestDifference(const RgbaImage& a, const RgbaImage& b) {
    int largest = 0;
    for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
        largest = std::max(largest, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    return largest;
}

TEST(PictureCodec, EveryFormatAndChannelCountDecodesToRgba) {
    // One row of the table: the format to write, the channels to write it with, and how far a
    // decoded byte may stray from the pattern.
    struct Case {
        PictureKind kind;
        int channels;
        int tolerance;  // JPEG is lossy
    };
    const Case cases[] = {
        {PictureKind::png, 1, 0}, {PictureKind::png, 2, 0},   {PictureKind::png, 3, 0},   {PictureKind::png, 4, 0},
        {PictureKind::tga, 1, 0}, {PictureKind::tga, 3, 0},   {PictureKind::tga, 4, 0},   {PictureKind::bmp, 3, 0},
        {PictureKind::bmp, 4, 0}, {PictureKind::jpeg, 1, 12}, {PictureKind::jpeg, 3, 40}, {PictureKind::psd, 3, 0},
        {PictureKind::psd, 4, 2},  // colour un-matted from white: rounding
    };
    // Each case goes round once: the pattern is written, its header is read alone, then the whole
    // file is decoded. The ASSERTs end the test at the first case that fails, since the lines
    // after them use what they checked.
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(int(c.kind)) + ", channels " + std::to_string(c.channels));
        // Odd sides: rows are not all padded alike in BMP and TGA.
        const RgbaImage picture = patternPicture(13, 6, c.channels == 2 || c.channels == 4);
        const std::vector<uint8_t> file = pictureFile(c.kind, picture, c.channels);
        ASSERT_FALSE(file.empty());

        // The header is read on its own first, so a wrong side is seen apart from any trouble in
        // the pixel data.
        const Result<PictureHeader> header = readPictureHeader(file.data(), file.size());
        ASSERT_TRUE(header) << header.problem.text;
        EXPECT_EQ(header.value.width, 13u);
        EXPECT_EQ(header.value.height, 6u);

        const Result<RgbaImage> read = decodePicture(file.data(), file.size(), 2048);
        ASSERT_TRUE(read) << read.problem.text;
        const RgbaImage& decoded = read.value;
        ASSERT_EQ(decoded.width, 13u);
        ASSERT_EQ(decoded.height, 6u);
        // 312 bytes. Without this check a short pixel buffer could pass below, as
        // largestDifference compares only the bytes both pictures have.
        ASSERT_EQ(decoded.pixels.size(), size_t(13) * 6 * 4);
        EXPECT_LE(largestDifference(decoded, expectedDecode(picture, c.channels)), c.tolerance);
    }
}

TEST(PictureCodec, RefusesWhatIsNoPictureOrTooLargeBeforeDecoding) {
    const std::vector<uint8_t> png = pictureFile(PictureKind::png, patternPicture(64, 32), 4);
    // Half of the file still begins with the PNG signature, so it is known as a PNG and must be
    // refused as damaged, not as unsupported.
    std::vector<uint8_t> cut(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
    const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
    // Bytes 12 to 15 are "thou". Read as two little-endian sides, where a TGA header has them,
    // they give 26740 and 30063. Both are over 16384, yet the answer must be "no picture", not
    // "too large".
    const char longText[] = "no picture, though bytes 12 to 15 read as sides are large";
    // Only a PNG signature and a header claiming 20000 x 2 pixels.
    const std::vector<uint8_t> giant = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0,    0, 0,
                                        13,   'I', 'H', 'D', 'R',  0,    0,    0x4E, 0x20, 0, 0,
                                        0,    2,   8,   2,   0,    0,    0,    0,    0,    0, 0};
    // One refusal: the bytes, the longest side the caller allows, and the code and opening words
    // of the problem that must come back.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t maxSide;
        ProblemCode code;
        std::string problem;  // its start (the decoder's own reason follows)
    };
    // The longer text drops its closing zero byte with sizeof - 1. The 64 x 32 PNG is whole and
    // fails only because of the caller's limit of 32. The giant is over both 2048 and 16384, and
    // the text expected for it names 16384, so that limit has to be tested before the caller's.
    const std::vector<Case> cases = {
        {"empty", {}, 2048, ProblemCode::damaged, "an empty file"},
        {"text", text, 2048, ProblemCode::unsupported, "no PNG, TGA, BMP, JPEG, PSD or GIF picture"},
        {"longer text", std::vector<uint8_t>(longText, longText + sizeof longText - 1), 2048, ProblemCode::unsupported,
         "no PNG, TGA, BMP, JPEG, PSD or GIF picture"},
        {"cut off", cut, 2048, ProblemCode::damaged, "a damaged picture ("},
        {"wider than allowed", png, 32, ProblemCode::tooLarge, "more than 32 pixels a side"},
        {"wider than any picture read", giant, 2048, ProblemCode::tooLarge, "a side over 16384 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result<RgbaImage> decoded = decodePicture(c.bytes.data(), c.bytes.size(), c.maxSide);
        EXPECT_EQ(decoded.problem.code, c.code);
        // Only the opening is compared. substr cuts at the text's own end, so a shorter message
        // gives a failed comparison, not an exception.
        EXPECT_EQ(decoded.problem.text.substr(0, c.problem.size()), c.problem);
        EXPECT_TRUE(decoded.value.pixels.empty());
    }
    // The header alone tells a side over any picture read from no picture at all.
    EXPECT_EQ(readPictureHeader(giant.data(), giant.size()).problem.code, ProblemCode::tooLarge);
    // Five bytes are fewer than a TGA header's 18, and they match no signature either, so the
    // header reader must answer as the decoder does.
    EXPECT_EQ(readPictureHeader(text.data(), text.size()).problem.code, ProblemCode::unsupported);
}

// Builds the 18 bytes before a TGA's pixels. Both sides are stored low byte first: 16384 is 0x4000
// and becomes 0x00, 0x40. Byte 17 stays 0, which means that rows are stored from the bottom up.
std::vector<uint8_t> tgaHeader(uint8_t type, uint16_t width, uint16_t height, uint8_t bitsPerPixel) {
    std::vector<uint8_t> h(18, 0);
    // The tests pass 2 for raw colour and 10 for the same in RLE packets.
    h[2] = type;
    h[12] = uint8_t(width), h[13] = uint8_t(width >> 8);
    h[14] = uint8_t(height), h[15] = uint8_t(height >> 8);
    h[16] = bitsPerPixel;
    return h;
}

// A PSD's fixed header: channels, bits per channel, colour mode, sides.
std::vector<uint8_t> psdHeader(uint16_t mode, uint16_t depth, uint16_t channels, uint32_t width, uint32_t height) {
    // Signature, version 1 and six reserved bytes make 12. The five fields put below add 14, so
    // the header is 26 bytes long.
    std::vector<uint8_t> h = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    // Writes the low bytes of the value, highest first, as PSD stores its numbers: put(16384, 4)
    // appends 0, 0, 0x40, 0.
    const auto put = [&](uint32_t value, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) h.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    put(channels, 2);
    // The file holds the height before the width, and depth before mode, which is not the order of
    // the parameters. Swapping these two lines would turn every picture that is not square.
    put(height, 4);
    put(width, 4);
    put(depth, 2);
    put(mode, 2);
    return h;
}

// The first argument is taken by value and extended, so the caller's own vector is left as it was.
std::vector<uint8_t> joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A file cannot claim more pixels than its bytes can hold: a few bytes
// claiming 16384 x 16384 (a gigabyte of RGBA) and a file cut short are
// refused before any pixel memory is taken, never decoded into black.
TEST(PictureCodec, FilesThatCannotHoldWhatTheyClaimAreRefusedBeforeDecoding) {
    // The 18-byte header leaves 40 bytes for pixels, while 16384 x 16384 x 3 asks for 805306368.
    // Both numbers are in the message expected below.
    std::vector<uint8_t> tgaBomb = tgaHeader(2, 16384, 16384, 24);  // 58 bytes in all
    tgaBomb.resize(58);
    // 13 x 6 pixels of 3 bytes need 234 bytes, and 82 are given.
    const std::vector<uint8_t> cutTga = joined(tgaHeader(2, 13, 6, 24), std::vector<uint8_t>(82, 7));
    // RLE: one run of 8 pixels, where 16 are claimed; then a run cut off.
    const std::vector<uint8_t> shortRle = joined(tgaHeader(10, 4, 4, 24), {0x87, 1, 2, 3});
    // In 0x87 the high bit marks a repeat and the low seven bits hold the count less one, so it
    // stands for 8 pixels. The second packet has one of its three colour bytes.
    const std::vector<uint8_t> cutRle = joined(tgaHeader(10, 4, 4, 24), {0x87, 1, 2, 3, 0x87, 1});
    // Rows of 16384 RGB pixels: 805 MB inflated from 33 bytes.
    const std::vector<uint8_t> pngBomb = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0,
                                          13,   'I', 'H', 'D', 'R',  0,    0,    0x40, 0, 0, 0,
                                          0x40, 0,   8,   2,   0,    0,    0,    0,    0, 0, 0};
    // A start-of-frame claiming 16384 x 16384 grey, and nothing more.
    const std::vector<uint8_t> jpegBomb = {0xFF, 0xD8, 0xFF, 0xC0, 0,    11, 8,    0x40, 0,
                                           0x40, 0,    1,    1,    0x11, 0,  0xFF, 0xD9};
    const std::vector<uint8_t> bmp = pictureFile(PictureKind::bmp, patternPicture(13, 6), 3);
    // A row of 13 pixels takes 39 bytes, padded to 40, so six rows take 240. Dropping 50 leaves
    // the 190 that the message gives.
    const std::vector<uint8_t> cutBmp(bmp.begin(), bmp.end() - 50);
    std::vector<uint8_t> rleBmp = bmp;
    // The compression field starts at byte 30: 14 bytes of file header, then 16 into the info
    // header.
    rleBmp[30] = 1;  // BI_RLE8
    // 16384 x 16384 RGB behind the row-length table alone.
    std::vector<uint8_t> psdBomb = joined(psdHeader(3, 8, 3, 16384, 16384), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    // One two-byte length for each of 16384 rows in 3 channels: 98304 bytes. The next line adds as
    // many zeros again, so with the 40 bytes in front the file has 196648.
    psdBomb.resize(psdBomb.size() + 16384 * 3 * 2, 0);
    psdBomb.resize(psdBomb.size() + 16384 * 3 * 2, 0);
    const std::vector<uint8_t> psd = pictureFile(PictureKind::psd, patternPicture(13, 6), 3);
    // After the 26-byte header 34 bytes are left, fewer than the 36 that the lengths of 6 rows in
    // 3 channels take, so the cut falls before the table ends.
    const std::vector<uint8_t> cutPsd(psd.begin(), psd.begin() + 60);
    // Twelve zeros are the lengths of three empty sections and two more choose raw data. That
    // leaves 2 pixel bytes where 2 x 2 x 3 = 12 are claimed.
    const std::vector<uint8_t> rawPsd =
        joined(psdHeader(3, 8, 3, 2, 2), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2});
    const std::vector<uint8_t> gifBomb = {'G', 'I', 'F', '8', '9', 'a', 0, 0x40, 0, 0x40, 0, 0, 0};
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string problem;
    };
    // The two mode cases and the depth case consist of the 26-byte header alone, so they must be
    // refused by what it says, before the missing sections are noticed. The {0, 0, 0, 9} case
    // announces a section of 9 bytes with nothing behind it.
    const std::vector<Case> cases = {
        {"58-byte TGA claiming 16384 x 16384", tgaBomb, "its pixel data ends early (40 of 805306368 bytes)"},
        {"TGA cut off", cutTga, "its pixel data ends early (82 of 234 bytes)"},
        {"RLE TGA whose packets end early", shortRle, "its pixel data ends early (RLE packets for 8 of 16 pixels)"},
        {"RLE TGA whose last packet is cut", cutRle, "its pixel data ends early (the last RLE packet is cut off)"},
        {"PNG claiming more than deflate can give", pngBomb,
         "claims 16384 x 16384 pixels, more than its 33 bytes can hold"},
        {"JPEG claiming more blocks than it has bits", jpegBomb,
         "claims 16384 x 16384 pixels, more than its 17 bytes can hold"},
        {"BMP cut off", cutBmp, "its pixel data ends early (190 of 240 bytes)"},
        {"RLE BMP", rleBmp, "a BMP picture compressed with RLE, which is not read (save it uncompressed)"},
        {"PSD claiming more than PackBits can give", psdBomb,
         "claims 16384 x 16384 pixels, more than its 196648 bytes can hold"},
        {"PSD cut off", cutPsd, "its pixel data ends early (the RLE row counts are cut off)"},
        {"raw PSD cut off", rawPsd, "its pixel data ends early (2 of 12 bytes)"},
        {"PSD whose sections end early", joined(psdHeader(3, 8, 3, 2, 2), {0, 0, 0, 9}), "its sections end early"},
        {"indexed PSD", psdHeader(2, 8, 1, 2, 2),
         "a PSD picture in Indexed colour; only RGB and Grayscale are read "
         "(convert it to RGB, or save it as PNG)"},
        {"CMYK PSD", psdHeader(4, 8, 4, 2, 2),
         "a PSD picture in CMYK colour; only RGB and Grayscale are read "
         "(convert it to RGB, or save it as PNG)"},
        {"32-bit PSD", psdHeader(3, 32, 3, 2, 2),
         "a PSD picture of 32 bits a channel; only 8 and 16 are read (save it as PNG)"},
        {"GIF claiming more than LZW can give", gifBomb,
         "claims 16384 x 16384 pixels, more than its 13 bytes can hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The largest limit is passed so that sides of 16384 get past the size check and reach the
        // check of claims against bytes.
        const Result<RgbaImage> decoded = decodePicture(c.bytes.data(), c.bytes.size(), kMaxPictureSide);
        EXPECT_FALSE(decoded);
        // The whole text is compared, so a change in the wording or in a byte count of the
        // reader's messages has to be made here too.
        EXPECT_EQ(decoded.problem.text, c.problem);
        EXPECT_TRUE(decoded.value.pixels.empty());
    }
}

TEST(PictureCodec, RunLengthTgaAndTopDownBmpAreRead) {
    // Two runs of 8 pixels: the bottom half (stored first) and the top half.
    const std::vector<uint8_t> rle = joined(tgaHeader(10, 4, 4, 24), {0x87, 30, 20, 10, 0x87, 3, 2, 1});
    Result<RgbaImage> read = decodePicture(rle.data(), rle.size(), 2048);
    ASSERT_TRUE(read) << read.problem.text;
    // The second packet fills the top two rows. Its bytes 3, 2, 1 are blue, green, red, so the
    // pixel reads 1, 2, 3, and alpha is filled in as 255.
    EXPECT_EQ(std::vector<uint8_t>(read.value.at(0, 0), read.value.at(0, 0) + 4), (std::vector<uint8_t>{1, 2, 3, 255}));
    EXPECT_EQ(std::vector<uint8_t>(read.value.at(3, 3), read.value.at(3, 3) + 4),
              (std::vector<uint8_t>{10, 20, 30, 255}));

    // The same picture with its rows stored top first and a negative height.
    const RgbaImage picture = patternPicture(13, 6);
    const std::vector<uint8_t> bmp = pictureFile(PictureKind::bmp, picture, 3);
    // Bytes 10 and 11 are the low half of the offset to the pixel data, enough for a file this
    // small. A row is 39 bytes, rounded up to 40.
    const size_t start = bmp[10] | bmp[11] << 8, rowBytes = (13 * 3 + 3) / 4 * 4;
    std::vector<uint8_t> topDown = bmp;
    // Row 0 goes to place 5, row 1 to place 4, and so on. Copying from the untouched file keeps a
    // row from being overwritten before it is read.
    for (size_t row = 0; row < 6; ++row)
        std::copy_n(bmp.begin() + long(start + row * rowBytes), rowBytes,
                    topDown.begin() + long(start + (5 - row) * rowBytes));
    // Unsigned wrap-around gives 0xFFFFFFFA, the 32-bit pattern of -6. It is stored low byte first
    // in the height field at byte 22.
    const uint32_t negative = 0u - 6u;
    for (int i = 0; i < 4; ++i) topDown[22 + size_t(i)] = uint8_t(negative >> (8 * i));
    const Result<PictureHeader> header = readPictureHeader(topDown.data(), topDown.size());
    ASSERT_TRUE(header) << header.problem.text;
    // The sign only tells the order of the rows, so the height reported must be 6.
    EXPECT_EQ(header.value.height, 6u);
    read = decodePicture(topDown.data(), topDown.size(), 2048);
    ASSERT_TRUE(read) << read.problem.text;
    EXPECT_EQ(read.value.pixels, expectedDecode(picture, 3).pixels);
}

// PNG is lossless, so every byte must come back, alpha included, for an opaque and for a
// translucent picture.
TEST(PictureCodec, PngWrittenReadsBackExactly) {
    for (const bool translucent : {false, true}) {
        const RgbaImage picture = patternPicture(17, 5, translucent);
        const std::vector<uint8_t> png = encodePng(picture);
        const Result<RgbaImage> decoded = decodePicture(png.data(), png.size(), 2048);
        ASSERT_TRUE(decoded) << decoded.problem.text;
        EXPECT_EQ(decoded.value.pixels, picture.pixels);
    }
    // A picture without pixels gives no bytes at all, so a caller can tell by the empty result
    // that there is nothing to save.
    EXPECT_TRUE(encodePng(RgbaImage()).empty());
}

TEST(PictureCodec, KindByExtensionInAnyCase) {
    // Only the last extension counts, so "x.png.dds" is no PNG, and a bare "png" without a dot has
    // none.
    const std::pair<const char*, PictureKind> cases[] = {
        {"a.png", PictureKind::png},      {"A.PNG", PictureKind::png},   {"b.Tga", PictureKind::tga},
        {"c.bmp", PictureKind::bmp},      {"d.jpg", PictureKind::jpeg},  {"e.JPEG", PictureKind::jpeg},
        {"x.png.dds", PictureKind::none}, {"png", PictureKind::none},    {"f.gif", PictureKind::gif},
        {"g.PSD", PictureKind::psd},      {"h.webp", PictureKind::none},
    };
    for (const auto& c : cases) EXPECT_EQ(pictureKindOfName(c.first), c.second) << c.first;
}

}  // namespace
