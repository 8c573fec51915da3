/*
 * Recognises a picture by its name or its bytes, decodes it to RGBA and writes RGBA back out as
 * PNG, with stb doing the format work. Decoding goes through the header reader first, so the sides
 * are checked before pixel memory is asked for. The readers report failure as false plus a few
 * words in problem; the encoder reports it as an empty vector.
 */
#include "picture_codec.h"

#include <algorithm>
#include <cctype>
#include <cstring>

// stb's implementation lives in this file alone, static so that no other
// copy (a benchmark's) can clash with it. Only the four formats a modder
// paints in are built; the others would be more decoder to fuzz for nothing.
// No file functions: this layer reads bytes only.
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_ONLY_JPEG
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
// stb checks each declared side against this before allocating.
#define STBI_MAX_DIMENSIONS 16384
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <stb_image.h>
#include <stb_image_write.h>
#pragma GCC diagnostic pop

// stb takes its limit as a macro, so the number stands in two places; changing only one of them
// stops the build.
static_assert(STBI_MAX_DIMENSIONS == kMaxPictureSide, "stb's own limit is the reader's limit");

namespace {

// stb takes int sizes.
constexpr size_t kMaxInputBytes = 0x7FFFFFFF;

const char kUnknownPicture[] = "no PNG, TGA, BMP or JPEG picture";

std::string lowerAscii(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Callback for stb's PNG writer: context is the output vector handed over by encodePng. Appending
// lets the data arrive in any number of pieces.
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

// Goes by the name alone: Car.Body.JPG gives jpg after the last dot and counts as jpeg, while a
// name without a dot is none.
PictureKind pictureKindOfName(const std::string& fileName) {
    const size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos) return PictureKind::none;
    const std::string extension = lowerAscii(fileName.substr(dot + 1));
    if (extension == "png") return PictureKind::png;
    if (extension == "tga") return PictureKind::tga;
    if (extension == "bmp") return PictureKind::bmp;
    if (extension == "jpg" || extension == "jpeg") return PictureKind::jpeg;
    return PictureKind::none;
}

bool readPictureHeader(const uint8_t* data, size_t size, PictureHeader& header, std::string& problem) {
    header = PictureHeader();
    problem.clear();
    if (data == nullptr || size == 0 || size > kMaxInputBytes) {
        problem = size == 0 ? "an empty file" : "a file too large to read";
        return false;
    }
    int w = 0, h = 0, n = 0;
    // Sides of 0 pass here and are turned down by decodePicture, which has its own words for them.
    if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &n) || w < 0 || h < 0 || n < 1 || n > 4) {
        problem = kUnknownPicture;
        return false;
    }
    header.width = static_cast<uint32_t>(w);
    header.height = static_cast<uint32_t>(h);
    header.channels = n;
    return true;
}

bool decodePicture(const uint8_t* data, size_t size, uint32_t maxSide, RgbaImage& picture, std::string& problem) {
    picture = RgbaImage();
    PictureHeader header;
    if (!readPictureHeader(data, size, header, problem)) return false;
    // A caller can lower the cap but not raise it: 4096 stays 4096, 20000 becomes 16384.
    const uint32_t limit = std::min(maxSide, kMaxPictureSide);
    if (header.width == 0 || header.height == 0) {
        problem = "a side of 0 pixels";
        return false;
    }
    if (header.width > limit || header.height > limit) {
        problem = "more than " + std::to_string(limit) + " pixels a side";
        return false;
    }
    int w = 0, h = 0, n = 0;
    // The final 4 asks for four bytes a pixel whatever the file stores; n receives the file's own
    // channel count and is not used afterwards.
    stbi_uc* pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &n, 4);
    if (pixels == nullptr) {
        // The reason may be null, and building a string from a null pointer is undefined.
        const char* reason = stbi_failure_reason();
        problem = std::string("a damaged picture (") + (reason ? reason : "unknown fault") + ")";
        return false;
    }
    // The header read above and the decoder must agree, or the limits
    // checked were not the ones decoded.
    if (static_cast<uint32_t>(w) != header.width || static_cast<uint32_t>(h) != header.height) {
        stbi_image_free(pixels);
        problem = "a damaged picture (its sides change while it is read)";
        return false;
    }
    picture = RgbaImage(header.width, header.height);
    // The length is width * height * 4 of the new image, which matches stb's buffer only because
    // the sides were compared above.
    std::memcpy(picture.pixels.data(), pixels, picture.pixels.size());
    stbi_image_free(pixels);
    return true;
}

std::vector<uint8_t> encodePng(const RgbaImage& picture) {
    std::vector<uint8_t> out;
    // Too short a pixel vector would make stb read past its end, so it is refused along with empty
    // and oversized sides. A longer one is accepted and its surplus ignored.
    if (picture.width == 0 || picture.height == 0 || picture.width > kMaxPictureSide ||
        picture.height > kMaxPictureSide || picture.pixels.size() < static_cast<size_t>(picture.width) * picture.height * 4)
        return out;
    const int w = static_cast<int>(picture.width), h = static_cast<int>(picture.height);
    // Drops whatever was appended before a failure, so no partial PNG is handed back.
    if (!stbi_write_png_to_func(appendBytes, &out, w, h, 4, picture.pixels.data(), w * 4)) out.clear();
    return out;
}
