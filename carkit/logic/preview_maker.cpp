/*
 * Turns a picture's bytes into a canvas of the preview area's size, and an image into the bytes of
 * a BMP file. previewFromPicture goes from header to budget to pixels, then hands the decoded
 * picture to fitPreview, which fills each covered output pixel through averageArea. previewBmpFile
 * is a separate step for the caller, since previewFromPicture returns pixels and not file bytes. A
 * picture that fails on the way comes back as a refusal text with made still false.
 */
#include "preview_maker.h"

#include <algorithm>
#include <cmath>

#include <optional>

#include "byte_io.h"
#include "picture_budget.h"
#include "picture_codec.h"
#include "preview_bitmap.h"
#include "text.h"

namespace {

constexpr uint32_t kBmpFileHeaderSize = 14;
constexpr uint32_t kBmpInfoHeaderSize = 40;  // BITMAPINFOHEADER

// The colour of the source area [x0, x1) x [y0, y1), each pixel weighted by
// how much of it lies inside, its colour drawn over black.
void averageArea(const RgbaImage& picture, double x0, double x1, double y0, double y1, uint8_t* out) {
    // Edge pixels count by the fraction covered: from x0 = 0.5 to x1 = 2, column 0 weighs 0.5 and
    // column 1 weighs 1. The upper bounds are cut to the picture's sides, so a rounding error in
    // x1 or y1 cannot lead to a read past the last column or row.
    double sum[3] = {0, 0, 0}, weight = 0;
    const uint32_t xa = static_cast<uint32_t>(std::floor(x0)), ya = static_cast<uint32_t>(std::floor(y0));
    const uint32_t xb = std::min(picture.width, static_cast<uint32_t>(std::ceil(x1)));
    const uint32_t yb = std::min(picture.height, static_cast<uint32_t>(std::ceil(y1)));
    for (uint32_t y = ya; y < yb; ++y) {
        const double wy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
        for (uint32_t x = xa; x < xb; ++x) {
            const double w = wy * (std::min<double>(x + 1, x1) - std::max<double>(x, x0));
            const uint8_t* p = picture.at(x, y);
            // Alpha scales the colour but not the weight, which is what blends towards black: 200
            // at alpha 128 gives 100.
            for (int c = 0; c < 3; ++c) sum[c] += w * p[c] * p[3] / 255.0;
            weight += w;
        }
    }
    for (int c = 0; c < 3; ++c)
        out[c] = weight > 0 ? static_cast<uint8_t>(std::lround(std::min(255.0, sum[c] / weight))) : 0;
    out[3] = 255;
}

}  // namespace

RgbaImage fitPreview(const RgbaImage& picture) {
    RgbaImage out(kPreviewAreaWidth, kPreviewAreaHeight);
    // Alpha is set over the whole canvas first, because averageArea later writes only the pixels
    // the picture covers and the bars must be opaque too.
    for (size_t i = 0; i < out.pixels.size(); i += 4) out.pixels[i + 3] = 255;
    if (picture.width == 0 || picture.height == 0) return out;
    // The smaller ratio decides. A 1028 x 250 picture has ratios 0.5 and 1, so it becomes 514 x
    // 125 with left 0 and top 62; the odd row left over goes to the lower bar.
    const double scale =
        std::min(double(kPreviewAreaWidth) / picture.width, double(kPreviewAreaHeight) / picture.height);
    // The lower limit of 1 matters for extreme shapes: a 10000 x 1 picture scales to a height of
    // 0.05, which rounds to 0 and would make the division for sy one by zero.
    const uint32_t w =
        std::clamp<uint32_t>(static_cast<uint32_t>(std::lround(picture.width * scale)), 1, kPreviewAreaWidth);
    const uint32_t h =
        std::clamp<uint32_t>(static_cast<uint32_t>(std::lround(picture.height * scale)), 1, kPreviewAreaHeight);
    const uint32_t left = (kPreviewAreaWidth - w) / 2, top = (kPreviewAreaHeight - h) / 2;
    const double sx = double(picture.width) / w, sy = double(picture.height) / h;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // Growing, the nearest source pixel; shrinking, the area each
            // output pixel covers.
            double x0 = x * sx, x1 = (x + 1) * sx, y0 = y * sy, y1 = (y + 1) * sy;
            // Each axis chooses by its own ratio. With sx = 0.5, output column 3 has its centre at
            // 1.75 in the source and so takes the whole of column 1.
            if (sx < 1) x0 = std::floor((x + 0.5) * sx), x1 = x0 + 1;
            if (sy < 1) y0 = std::floor((y + 0.5) * sy), y1 = y0 + 1;
            averageArea(picture, x0, x1, y0, y1, out.at(left + x, top + y));
        }
    return out;
}

std::vector<uint8_t> previewBmpFile(const RgbaImage& image) {
    // BMP rows are padded to a multiple of 4 bytes: 514 pixels need 1542 bytes and take 1544. The
    // padding keeps the zeros the vector was filled with.
    const uint32_t rowSize = (image.width * 3 + 3) & ~3u;
    const uint32_t pixelBytes = rowSize * image.height;
    const uint32_t offset = kBmpFileHeaderSize + kBmpInfoHeaderSize;
    std::vector<uint8_t> file(offset + pixelBytes, 0);
    uint8_t* p = file.data();
    p[0] = 'B';
    p[1] = 'M';
    storeU32(p + 2, offset + pixelBytes);
    storeU32(p + 10, offset);
    storeU32(p + 14, kBmpInfoHeaderSize);
    storeU32(p + 18, image.width);
    storeU32(p + 22, image.height);  // positive: the bottom row first
    storeU16(p + 26, 1);             // planes
    storeU16(p + 28, 24);            // bits per pixel
    storeU32(p + 34, pixelBytes);    // compression 0 (BI_RGB) at 30 stays zero
    for (uint32_t y = 0; y < image.height; ++y) {
        // Rows are stored upside down to match the positive height, so image row 0 lands in the
        // last row of the file.
        uint8_t* row = p + offset + static_cast<size_t>(image.height - 1 - y) * rowSize;
        for (uint32_t x = 0; x < image.width; ++x) {
            const uint8_t* px = image.at(x, y);
            row[x * 3] = px[2];  // blue, green, red
            row[x * 3 + 1] = px[1];
            row[x * 3 + 2] = px[0];
        }
    }
    return file;
}

PreviewFromPicture previewFromPicture(const std::string& fileName, const uint8_t* data, size_t size) {
    PreviewFromPicture result;
    const auto refuse = [&](const std::string& rule, const std::string& found) {
        result.refusal = rule + printableText(fileName) + "\n  found " + found;
        return result;
    };
    // The header is read before any pixels, so the sides are known when the memory need is worked
    // out. Only tooLarge gets the side-limit rule; other failures count as unreadable.
    const Result<PictureHeader> read = readPictureHeader(data, size);
    if (!read)
        return refuse(read.problem.code == ProblemCode::tooLarge ? kPictureSideOverLimit : kPictureUnreadable,
                      read.problem.text);
    const PictureHeader& header = read.value;
    if (header.width == 0 || header.height == 0) return refuse(kPictureUnreadable, "a side of 0 pixels");
    // The picture is held while it is fitted, beside the preview.
    const uint64_t need = pictureDecodeBytes(data, size, header) + uint64_t(kPreviewAreaWidth) * kPreviewAreaHeight * 4;
    // Declared out here so that the share outlives the decoding and is still held while fitPreview
    // runs; need already includes the preview's 514 x 250 x 4 bytes.
    std::optional<BudgetShare> share;
    RgbaImage picture;
    PictureRefusal refusal;
    if (!decodeWithinBudget(data, size, header, kMaxPictureSide, need, share, picture, refusal))
        return refuse(refusal.rule, refusal.found);
    result.made = true;
    result.width = picture.width;
    result.height = picture.height;
    result.preview = fitPreview(picture);
    return result;
}
