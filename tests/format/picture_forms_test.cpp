// Every form of every picture format the reader takes, written byte by byte
// here from one small picture, must decode to that picture's pixels; every
// form it does not take is refused with its name. A 16-bit RLE PSD once
// decoded to other colours without a word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "hash.h"
#include "picture_codec.h"
#include "picture_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Other places are tied to this value: pixels (4, 0) and (1, 1), row 3, and the expected messages
// that speak of 5 pixels and of 5 x 5.
constexpr uint32_t kSide = 5;  // odd: rows of BMP and TGA are not all padded alike

// Appends the low bytes of the value, highest first, for PSD and PNG, and for colours packed into
// one number. Higher bytes are dropped without notice: be(out, 0x12345, 2) writes 0x23, 0x45.
void be(Bytes& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
// The same with the lowest byte first, for TGA, BMP, the GIF sides and the lengths of stored
// deflate blocks.
void le(Bytes& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Colour: the pixel (1, 1) holds (255, 0, 128), the one a 16-bit RLE PSD got
// wrong; with alpha, (4, 0) is fully transparent (its colour kept as it is).
RgbaImage colourPicture(bool alpha) {
    RgbaImage p(kSide, kSide);
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x) {
            uint8_t* px = p.at(x, y);
            // With sides of 5 the largest values are 240 here and 203 for green, so neither wraps.
            // Red changes along x, green along y and blue like a chessboard, so swapped channels
            // or a flipped picture show up.
            px[0] = static_cast<uint8_t>(x * 60);
            px[1] = static_cast<uint8_t>(y * 50 + 3);
            px[2] = static_cast<uint8_t>((x + y) % 2 ? 200 : 17);
            px[3] = 255;
        }
    // Set after the loop, which had put (60, 53, 17) here.
    p.at(1, 1)[0] = 255, p.at(1, 1)[1] = 0, p.at(1, 1)[2] = 128;
    // A run of one colour, so that RLE writes a repeat.
    for (uint32_t x = 0; x < kSide; ++x) p.at(x, 3)[0] = p.at(x, 3)[1] = p.at(x, 3)[2] = 90;
    // The colour under it stays (240, 3, 17), so a reader that blackens transparent pixels fails
    // in the formats that keep that colour.
    if (alpha) p.at(4, 0)[3] = 0;
    return p;
}

// Red is copied over green and blue, as the grey writers store the red byte alone. The marked
// pixel (1, 1) turns into plain 255 here.
RgbaImage greyPicture(bool alpha) {
    RgbaImage p = colourPicture(alpha);
    for (size_t i = 0; i < p.pixels.size(); i += 4) p.pixels[i + 1] = p.pixels[i + 2] = p.pixels[i];
    return p;
}

// PackBits as paint programs write it: repeats of 3 or more, literals between.
Bytes packBits(const Bytes& row) {
    Bytes out;
    size_t at = 0;
    while (at < row.size()) {
        // Counts equal bytes from here on, up to 128, the most one packet can repeat.
        size_t run = 1;
        while (at + run < row.size() && row[at + run] == row[at] && run < 128) ++run;
        if (run >= 3) {
            // A repeat is stored as one minus its length: 5 gives -4, or 0xFC, and 128 gives -127.
            // The value -128, which means "do nothing" in PackBits, cannot arise.
            out.push_back(static_cast<uint8_t>(1 - int(run)));
            out.push_back(row[at]);
            at += run;
            continue;
        }
        // The literal ends where three equal bytes begin, as those are cheaper as a repeat. At the
        // first byte there are no three, or the branch above would have taken them. So the literal
        // has at least one byte, the length less one cannot wrap, and the outer loop always moves
        // on.
        size_t literal = 0;
        while (at + literal < row.size() && literal < 128 &&
               !(at + literal + 2 < row.size() && row[at + literal] == row[at + literal + 1] &&
                 row[at + literal] == row[at + literal + 2]))
            ++literal;
        out.push_back(static_cast<uint8_t>(literal - 1));
        out.insert(out.end(), row.begin() + at, row.begin() + at + literal);
        at += literal;
    }
    return out;
}

// ---- PSD: header, three empty sections, the flattened image by channel ----

Bytes psd(const RgbaImage& p, bool grey, bool alpha, int depth, bool rle) {
    const int channels = (grey ? 1 : 3) + (alpha ? 1 : 0);
    Bytes out = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    be(out, channels, 2);
    be(out, p.height, 4);
    be(out, p.width, 4);
    be(out, depth, 2);
    // The mode has to agree with the channel count above: 1 is Grayscale, 3 is RGB. Alpha adds a
    // channel without changing the mode.
    be(out, grey ? 1 : 3, 2);
    // Three four-byte lengths of zero: no colour data, no resources, no layers.
    out.insert(out.end(), 12, 0);
    be(out, rle ? 1 : 0, 2);
    // Rows are gathered before any is written, because an RLE file lists the packed lengths of all
    // rows, in all channels, ahead of the first row's data.
    std::vector<Bytes> rows;
    for (int c = 0; c < channels; ++c)
        for (uint32_t y = 0; y < p.height; ++y) {
            Bytes row;
            // The last channel is taken from byte 3 when there is alpha. With grey plus alpha,
            // channel 1 must therefore skip green and blue.
            const int source = alpha && c == channels - 1 ? 3 : c;
            // Multiplying by 257 repeats the byte in both halves: 128 becomes 0x8080 and 255
            // becomes 65535. A reader that brings 16 bits down to 8 gets the first value back
            // exactly, so the tolerance can stay 0.
            for (uint32_t x = 0; x < p.width; ++x) be(row, p.at(x, y)[source] * (depth == 16 ? 257 : 1), depth / 8);
            rows.push_back(rle ? packBits(row) : row);
        }
    if (rle)
        for (const Bytes& row : rows) be(out, static_cast<uint32_t>(row.size()), 2);
    for (const Bytes& row : rows) out.insert(out.end(), row.begin(), row.end());
    return out;
}

// ---- PNG: chunks with their CRC, the rows in stored deflate blocks ----

void chunk(Bytes& out, const char* type, const Bytes& data) {
    // The length counts the data alone, while the CRC below runs over the four type letters and
    // the data. That is why both are joined in one buffer first.
    be(out, static_cast<uint32_t>(data.size()), 4);
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    be(out, crc32(typed.data(), typed.size()), 4);
}

// Wraps the rows in a zlib stream without compressing them, so no compressor is needed and the
// bytes can be foreseen.
Bytes zlibStored(const Bytes& raw) {
    Bytes out = {0x78, 0x01};
    size_t at = 0;
    // The body runs once even for no data, as a stream needs a last block. A stored block holds at
    // most 65535 bytes, and its first byte is 1 only in the block that reaches the end.
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        out.push_back(at + n == raw.size() ? 1 : 0);
        le(out, static_cast<uint32_t>(n), 2);
        // The length is followed by its complement, which a decoder can use to check it: 5 is
        // followed by 0xFFFA.
        le(out, static_cast<uint32_t>(~n & 0xFFFF), 2);
        out.insert(out.end(), raw.begin() + at, raw.begin() + at + n);
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    // Adler-32: b must add the value of a just computed, so the order of the two counts. From a =
    // 1 and b = 0, a single byte 1 gives 2 and 2, stored as 0x00020002.
    for (uint8_t byte : raw) a = (a + byte) % 65521, b = (b + a) % 65521;
    be(out, b << 16 | a, 4);
    return out;
}

// The order matters: png() uses the number of the form as an index into its table of colour types.
enum class PngForm { grey, greyAlpha, rgb, rgba, palette };

Bytes png(const RgbaImage& p, PngForm form, int depth, bool interlaced) {
    const int channels = form == PngForm::grey || form == PngForm::palette ? 1
                         : form == PngForm::greyAlpha                      ? 2
                         : form == PngForm::rgb                            ? 3
                                                                           : 4;
    // The palette: each distinct colour once, in order of appearance.
    std::vector<uint32_t> palette;
    // Packs a pixel with red highest and alpha lowest, so two pixels that differ only in alpha get
    // two palette entries.
    auto colourOf = [&](uint32_t x, uint32_t y) {
        const uint8_t* px = p.at(x, y);
        return uint32_t(px[0]) << 24 | uint32_t(px[1]) << 16 | uint32_t(px[2]) << 8 | px[3];
    };
    auto sample = [&](Bytes& row, uint32_t x, uint32_t y) {
        const uint8_t* px = p.at(x, y);
        if (form == PngForm::palette) {
            const uint32_t c = colourOf(x, y);
            auto at = std::find(palette.begin(), palette.end(), c);
            // insert may move the vector's storage, so the iterator it returns replaces the old
            // one before the index is taken from it.
            if (at == palette.end()) at = palette.insert(palette.end(), c);
            row.push_back(static_cast<uint8_t>(at - palette.begin()));
            return;
        }
        // Row "channels - 1" tells which bytes of a pixel are stored: grey with alpha takes 0 and
        // 3 and leaves out green and blue.
        const int order[4][4] = {{0}, {0, 3}, {0, 1, 2}, {0, 1, 2, 3}};
        for (int c = 0; c < channels; ++c) be(row, px[order[channels - 1][c]] * (depth == 16 ? 257 : 1), depth / 8);
    };
    // Taking the samples also fills the palette, so all rows must be built before the PLTE chunk
    // is written, although the file holds them after it.
    Bytes raw;
    // First x, first y, step in x and step in y of the seven Adam7 passes. Pass 2, for one, starts
    // at x = 4 and takes every eighth pixel, which is a single pixel per row at a width of 5.
    static const uint32_t kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                         {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    static const uint32_t kWhole[1][4] = {{0, 0, 1, 1}};
    // The two tables differ in length, so the choice turns them into pointers to rows of four. The
    // length is lost, and the loop below has to name the number of passes itself.
    const auto& passes = interlaced ? kPass : kWhole;
    for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass)
        for (uint32_t y = passes[pass][1]; y < p.height; y += passes[pass][3]) {
            // A pass that starts beyond the right edge has no rows at all, not even filter bytes.
            // That would happen at a width of 4 or less.
            if (passes[pass][0] >= p.width) continue;
            raw.push_back(0);  // filter: none
            for (uint32_t x = passes[pass][0]; x < p.width; x += passes[pass][2]) sample(raw, x, y);
        }
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    be(header, p.width, 4);
    be(header, p.height, 4);
    // Indexed by PngForm: grey 0, grey with alpha 4, RGB 2, RGBA 6, palette 3.
    const uint8_t colourType[] = {0, 4, 2, 6, 3};
    header.insert(header.end(),
                  {static_cast<uint8_t>(depth), colourType[int(form)], 0, 0, uint8_t(interlaced ? 1 : 0)});
    chunk(out, "IHDR", header);
    if (form == PngForm::palette) {
        Bytes plte, trns;
        // Each entry is split in two: the upper three bytes go to PLTE and the alpha to tRNS at
        // the same index. Both chunks have to come before IDAT.
        for (uint32_t c : palette) {
            be(plte, c >> 8, 3);
            trns.push_back(static_cast<uint8_t>(c));
        }
        chunk(out, "PLTE", plte);
        chunk(out, "tRNS", trns);
    }
    chunk(out, "IDAT", zlibStored(raw));
    chunk(out, "IEND", {});
    return out;
}

// ---- TGA: raw or RLE, grey or BGR(A), bottom-up or top-down ----

Bytes tga(const RgbaImage& p, int bits, bool rle, bool topDown) {
    const bool grey = bits == 8;
    // The picture type is 2 for colour and 3 for grey, and RLE adds 8, giving 10 and 11. The sides
    // follow at byte 12.
    Bytes out = {0, 0, static_cast<uint8_t>((grey ? 3 : 2) + (rle ? 8 : 0)), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    le(out, p.width, 2);
    le(out, p.height, 2);
    out.push_back(static_cast<uint8_t>(bits));
    // The low bits give the number of alpha bits, 8 in a 32-bit file. 0x20 says that the first row
    // stored is the top one, which must match the order chosen in the loop.
    out.push_back(static_cast<uint8_t>((bits == 32 ? 8 : 0) | (topDown ? 0x20 : 0)));
    for (uint32_t i = 0; i < p.height; ++i) {
        const uint32_t y = topDown ? i : p.height - 1 - i;
        std::vector<Bytes> pixels;
        for (uint32_t x = 0; x < p.width; ++x) {
            const uint8_t* px = p.at(x, y);
            // Colour is stored blue first, with alpha last.
            pixels.push_back(grey         ? Bytes{px[0]}
                             : bits == 24 ? Bytes{px[2], px[1], px[0]}
                                          : Bytes{px[2], px[1], px[0], px[3]});
        }
        if (!rle) {
            for (const Bytes& px : pixels) out.insert(out.end(), px.begin(), px.end());
            continue;
        }
        // A packet per row: a repeat where the row is one colour, else raw.
        const bool same = std::all_of(pixels.begin(), pixels.end(), [&](const Bytes& px) { return px == pixels[0]; });
        // The low seven bits hold the count less one, so a row must be 1 to 128 pixels wide. A row
        // of 5 starts with 4 when raw and with 0x84 when repeated. Row 3, all of one colour,
        // brings the repeat, and the rows of varied colour bring raw packets.
        out.push_back(static_cast<uint8_t>((same ? 0x80 : 0) | (p.width - 1)));
        for (uint32_t x = 0; x < (same ? 1 : p.width); ++x) out.insert(out.end(), pixels[x].begin(), pixels[x].end());
    }
    return out;
}

// ---- BMP: 24 or 32 bits, bottom-up or top-down (a negative height) ----

Bytes bmp(const RgbaImage& p, int bits, bool topDown) {
    // Rounds up to a multiple of four: at 24 bits, 15 + 3 = 18 becomes 16, and at 32 bits 20 stays
    // 20.
    const uint32_t rowBytes = (p.width * bits / 8 + 3) & ~3u;
    Bytes out = {'B', 'M'};
    le(out, 54 + rowBytes * p.height, 4);
    le(out, 0, 4);
    // Where the pixels start: 14 bytes of file header and 40 of info header, with no colour table
    // between them.
    le(out, 54, 4);
    le(out, 40, 4);
    le(out, p.width, 4);
    // The height wraps to its negative as a 32-bit number: 5 is written as 0xFFFFFFFB.
    le(out, topDown ? 0u - p.height : p.height, 4);
    le(out, 1, 2);
    le(out, bits, 2);
    le(out, 0, 4);  // BI_RGB
    le(out, rowBytes * p.height, 4);
    out.insert(out.end(), 16, 0);
    for (uint32_t i = 0; i < p.height; ++i) {
        const uint32_t y = topDown ? i : p.height - 1 - i;
        const size_t start = out.size();
        for (uint32_t x = 0; x < p.width; ++x) {
            const uint8_t* px = p.at(x, y);
            out.insert(out.end(), {px[2], px[1], px[0]});
            if (bits == 32) out.push_back(px[3]);
        }
        // Pads with zeros, counted from the start of this row, since the 54 bytes before the first
        // row are not a multiple of four.
        out.resize(start + rowBytes, 0);
    }
    return out;
}

// ---- GIF: one frame, a 256-colour table, LZW codes of 9 bits ----

Bytes gif(const RgbaImage& p, bool transparent) {
    std::vector<uint32_t> colours;
    Bytes indices;
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) {
            const uint8_t* px = p.at(x, y);
            // Colours take 24 bits, so 0xFFFFFFFF cannot be one and can stand for the transparent
            // pixel in the list.
            const uint32_t c = px[3] == 0 ? 0xFFFFFFFF : uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
            auto at = std::find(colours.begin(), colours.end(), c);
            if (at == colours.end()) at = colours.insert(colours.end(), c);
            indices.push_back(static_cast<uint8_t>(at - colours.begin()));
        }
    const auto clear = std::find(colours.begin(), colours.end(), 0xFFFFFFFFu);
    Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
    le(out, p.width, 2);
    le(out, p.height, 2);
    out.insert(out.end(), {0xF7, 0, 0});  // a global table of 256 colours
    // Places beyond the colours in use are filled with black, and so is the transparent one. That
    // is why the test expects 0, 0, 0 under it.
    for (size_t i = 0; i < 256; ++i) be(out, i < colours.size() && colours[i] != 0xFFFFFFFF ? colours[i] : 0, 3);
    // The extension goes before the image it applies to. Its index is that of the marker found
    // above: 4 for colourPicture(true), whose first row has four other colours before it. Without
    // transparency the index is not used.
    if (transparent) out.insert(out.end(), {0x21, 0xF9, 4, 1, 0, 0, static_cast<uint8_t>(clear - colours.begin()), 0});
    out.push_back(0x2C);
    le(out, 0, 4);
    le(out, p.width, 2);
    le(out, p.height, 2);
    out.push_back(0);
    out.push_back(8);  // minimum code size
    // A clear code, a code per pixel, the end code: at most 511 entries, so
    // every code keeps 9 bits.
    Bytes data;
    uint32_t bits = 0, count = 0;
    // Packs codes from the lowest bit up. Fewer than 8 bits are left over between calls, so at
    // most 16 are held. put(256) on an empty store writes a 0 byte and keeps one bit, a 1, for the
    // next code.
    auto put = [&](uint32_t code) {
        bits |= code << count;
        for (count += 9; count >= 8; count -= 8, bits >>= 8) data.push_back(static_cast<uint8_t>(bits));
    };
    // With 8 bits per index, codes 0 to 255 are colours, 256 clears and 257 ends. For 25 pixels
    // that makes 27 codes, or 243 bits, in 31 bytes.
    put(256);
    for (uint8_t index : indices) put(index);
    put(257);
    if (count > 0) data.push_back(static_cast<uint8_t>(bits));
    // The length of a data block is one byte, so this holds only while the codes fit in 255 bytes.
    // A much larger picture would need several blocks.
    out.push_back(static_cast<uint8_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    // An empty block ends the image data, and 0x3B ends the file.
    out.insert(out.end(), {0, 0x3B});
    return out;
}

int largestDifference(const RgbaImage& a, const RgbaImage& b) {
    int largest = 0;
    for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
        largest = std::max(largest, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    return largest;
}

TEST(PictureForms, EveryFormReadGivesTheSamePixels) {
    // One way to write the picture. The flags grey and alpha choose which picture goes in and is
    // expected back, so they must agree with what "write" can store.
    struct Form {
        std::string what;
        std::function<Bytes(const RgbaImage&)> write;
        bool grey;
        bool alpha;
        int tolerance = 0;  // JPEG is lossy
    };
    std::vector<Form> forms;
    // All 16 mixes of depth, packing, colour and alpha. The lambdas capture by value, here and
    // below, because they run only after these loop variables are gone.
    for (int depth : {8, 16})
        for (bool rle : {false, true})
            for (bool grey : {false, true})
                for (bool alpha : {false, true})
                    forms.push_back({"PSD " + std::to_string(depth) + " bits " + (rle ? "RLE " : "raw ") +
                                         (grey ? "grey" : "RGB") + (alpha ? " + alpha" : ""),
                                     [=](const RgbaImage& p) { return psd(p, grey, alpha, depth, rle); }, grey, alpha});
    const struct {
        const char* name;
        PngForm form;
        bool grey, alpha;
    } pngForms[] = {{"grey", PngForm::grey, true, false},
                    {"grey + alpha", PngForm::greyAlpha, true, true},
                    {"RGB", PngForm::rgb, false, false},
                    {"RGBA", PngForm::rgba, false, true}};
    for (const auto& f : pngForms)
        for (int depth : {8, 16})
            for (bool interlaced : {false, true})
                forms.push_back({std::string("PNG ") + f.name + " " + std::to_string(depth) + " bits" +
                                     (interlaced ? " interlaced" : ""),
                                 [=](const RgbaImage& p) { return png(p, f.form, depth, interlaced); }, f.grey,
                                 f.alpha});
    for (bool interlaced : {false, true})
        forms.push_back({std::string("PNG palette with transparency") + (interlaced ? " interlaced" : ""),
                         [=](const RgbaImage& p) { return png(p, PngForm::palette, 8, interlaced); }, false, true});
    // For TGA the number of bits settles the rest: 8 means grey, and 32 is the only one with
    // alpha.
    for (int bits : {8, 24, 32})
        for (bool rle : {false, true})
            for (bool topDown : {false, true})
                forms.push_back({"TGA " + std::to_string(bits) + " bits " + (rle ? "RLE " : "raw ") +
                                     (topDown ? "top-down" : "bottom-up"),
                                 [=](const RgbaImage& p) { return tga(p, bits, rle, topDown); }, bits == 8,
                                 bits == 32});
    for (int bits : {24, 32})
        for (bool topDown : {false, true})
            forms.push_back({"BMP " + std::to_string(bits) + " bits " + (topDown ? "top-down" : "bottom-up"),
                             [=](const RgbaImage& p) { return bmp(p, bits, topDown); }, false, bits == 32});
    // One flag sets both the extension and the alpha of the picture, so the transparent pixel is
    // written only where the file can express it.
    for (bool transparent : {false, true})
        forms.push_back({std::string("GIF") + (transparent ? " with a transparent colour" : ""),
                         [=](const RgbaImage& p) { return gif(p, transparent); }, false, transparent});
    forms.push_back(
        {"JPEG grey", [](const RgbaImage& p) { return pictureFile(PictureKind::jpeg, p, 1); }, true, false, 6});
    forms.push_back(
        {"JPEG colour", [](const RgbaImage& p) { return pictureFile(PictureKind::jpeg, p, 3); }, false, false, 60});

    for (const Form& form : forms) {
        SCOPED_TRACE(form.what);
        RgbaImage expected = form.grey ? greyPicture(form.alpha) : colourPicture(form.alpha);
        // Written before the expected picture is changed below, so the file is made from the
        // untouched one.
        const Bytes file = form.write(expected);
        // A transparent pixel's colour is whatever the format keeps: GIF's
        // transparent index has none.
        if (form.what.rfind("GIF", 0) == 0 && form.alpha) std::fill_n(expected.at(4, 0), 3, 0);
        const Result<RgbaImage> read = decodePicture(file.data(), file.size(), kMaxPictureSide);
        ASSERT_TRUE(read) << read.problem.text;
        const RgbaImage& decoded = read.value;
        // The sides are checked first, since largestDifference would pass over pixels missing from
        // a smaller picture.
        ASSERT_EQ(decoded.width, kSide);
        ASSERT_EQ(decoded.height, kSide);
        EXPECT_LE(largestDifference(decoded, expected), form.tolerance);
        // The comparison above covers this pixel already. Checking it by itself makes a failure
        // show the three colour values that came out. Grey and JPEG forms do not keep them
        // exactly.
        if (form.tolerance == 0 && !form.grey) {
            const uint8_t* mark = decoded.at(1, 1);
            EXPECT_EQ(std::vector<int>(mark, mark + 3), (std::vector<int>{255, 0, 128}));
        }
    }
}

// A form the reader does not take is named, with what to do; the data
// after a PSD's or a PNG's rows is no second picture.
TEST(PictureForms, FormsNotReadAndExtraDataAreRefusedNamingThem) {
    const RgbaImage p = colourPicture(false);
    // Byte 25 is the low byte of the mode, the last field of the header. The rest stays a valid
    // RGB file with 3 channels, so nothing but the mode gives cause to refuse it.
    auto withMode = [&](int mode) {
        Bytes file = psd(p, false, false, 8, false);
        file[25] = static_cast<uint8_t>(mode);
        return file;
    };
    Bytes zip = psd(p, false, false, 8, false);
    // Behind the 26-byte header and 12 bytes of section lengths comes the two-byte compression
    // field. This sets its low byte to 2, the value for ZIP.
    zip[26 + 12 + 1] = 2;
    Bytes psb = psd(p, false, false, 8, false);
    // The low byte of the version: 1 is a PSD, 2 the large-document form.
    psb[5] = 2;
    Bytes rleBmp = bmp(p, 24, false);
    rleBmp[30] = 1;
    Bytes bits32 = psd(p, false, false, 8, false);
    // The low byte of the depth, which is at bytes 22 and 23. The pixel data stays as written for
    // 8 bits.
    bits32[23] = 32;
    // A PSD RLE row that makes more than its width, and a PNG whose data
    // inflates to more rows than its header has.
    Bytes longRow = psd(p, false, false, 8, true);
    // Header, section lengths and compression field, then 15 row lengths of two bytes: the first
    // packed row starts at byte 70.
    const size_t firstRow = 26 + 12 + 2 + kSide * 3 * 2;
    longRow[firstRow] = static_cast<uint8_t>(-5);  // a literal of 5 becomes a repeat of 6
    Bytes tallPng = png(p, PngForm::rgb, 8, false);
    {
        RgbaImage taller(kSide, kSide + 3);
        // Rows 5 to 7 repeat rows 0 to 2, so the 8 rows are all sound and only their number is
        // more than the header will claim.
        for (uint32_t y = 0; y < taller.height; ++y) std::copy_n(p.at(0, y % kSide), kSide * 4, taller.at(0, y));
        tallPng = png(taller, PngForm::rgb, 8, false);
        // The IHDR data starts at byte 16 and the height at byte 20, so its low byte is at 23. It
        // goes from 8 to 5.
        tallPng[16 + 7] = static_cast<uint8_t>(kSide);  // the header says the first rows only
        // The CRC covers the type and the 13 data bytes, 17 from byte 12 on, and is stored at byte
        // 29. It is made anew so that the header itself holds together and the surplus rows are
        // what the reader meets.
        const uint32_t crc = crc32(tallPng.data() + 12, 17);
        for (int i = 0; i < 4; ++i) tallPng[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    }
    const struct {
        const char* what;
        Bytes file;
        std::string problem;
    } cases[] = {
        {"PSD CMYK", withMode(4),
         "a PSD picture in CMYK colour; only RGB and Grayscale are read (convert it to RGB, or save it as PNG)"},
        {"PSD Lab", withMode(9),
         "a PSD picture in Lab colour; only RGB and Grayscale are read (convert it to RGB, or save it as PNG)"},
        {"PSD indexed", withMode(2),
         "a PSD picture in Indexed colour; only RGB and Grayscale are read (convert it to RGB, or save it as PNG)"},
        {"PSD bitmap", withMode(0),
         "a PSD picture in Bitmap colour; only RGB and Grayscale are read (convert it to RGB, or save it as PNG)"},
        {"PSD ZIP", zip, "a PSD picture compressed with ZIP, which is not read (save it as PNG)"},
        {"PSB", psb, "a large-document PSB picture, which is not read (save it as PNG)"},
        {"PSD 32 bits", bits32, "a PSD picture of 32 bits a channel; only 8 and 16 are read (save it as PNG)"},
        {"BMP RLE", rleBmp, "a BMP picture compressed with RLE, which is not read (save it uncompressed)"},
        {"PSD RLE row too long", longRow, "a damaged picture (RLE row 0 of channel 0 does not make 5 pixels)"},
        {"PNG data past its rows", tallPng, "a damaged picture (its compressed data holds more than its 5 x 5 pixels)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Result<RgbaImage> decoded = decodePicture(c.file.data(), c.file.size(), kMaxPictureSide);
        EXPECT_FALSE(decoded);
        // The full text is compared, as it has to name the form and, where there is one, the way
        // out.
        EXPECT_EQ(decoded.problem.text, c.problem);
        EXPECT_TRUE(decoded.value.pixels.empty());
    }
}

}  // namespace
