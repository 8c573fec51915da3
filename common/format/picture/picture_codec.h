// Pictures a modder paints (PNG, TGA, BMP, JPEG; a PSD's flattened image, a
// GIF's first frame; docs/pictures.md lists every form and limit) read from memory into
// RgbaImage, and RgbaImage written as PNG: bytes in, bytes out. The decoding
// and PNG writing are Debian's stb headers (libstb-dev), built only inside
// picture_codec.cpp with their file functions left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "problem.h"
#include "rgba_image.h"

enum class PictureKind { none, png, tga, bmp, jpeg, psd, gif };

// By the file name's extension, in any case: .png, .tga, .bmp, .jpg, .jpeg,
// .psd, .gif.
PictureKind pictureKindOfName(const std::string& fileName);

// No side beyond this is ever decoded: 16384 x 16384 RGBA is already 1 GiB.
inline constexpr uint32_t kMaxPictureSide = 16384;

// What a picture's header declares, read without decoding any pixel.
struct PictureHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 0;  // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA
};

// The header, or the Problem in words: unsupported when the bytes are no
// picture this reader knows ("no PNG, TGA, BMP, JPEG, PSD or GIF picture") or
// a form it does not read; tooLarge for a side over kMaxPictureSide (the
// reader stops there and never says the sides) or more bytes than it takes;
// damaged for an empty file or a broken header.
Result<PictureHeader> readPictureHeader(const uint8_t* data, size_t size);

// damaged, in words, when the file cannot hold the pixels its header
// claims, so a few bytes never make the decoder take gigabytes and
// a cut-off file is never decoded into black: a raw TGA or BMP needs every
// pixel byte, an RLE TGA packets up to the last pixel, a PNG's rows at most
// kMaxDeflateExpansion times its bytes, a JPEG at least one bit per block,
// a PSD every sample (raw) or its RLE rows' counts and bytes; unsupported
// for bytes that are no picture it knows.
Status pictureDataFits(const uint8_t* data, size_t size, const PictureHeader& header);

// The most that one byte of deflate data can expand to (a run of 258-byte
// copies, each in two bits, at most 1032 bytes of output per byte).
inline constexpr uint64_t kMaxDeflateExpansion = 1032;

// Decodes to 8-bit RGBA (grey and RGB get alpha 255). Refuses, before any
// pixel memory is taken, a picture with a side of 0 or over maxSide (at most
// kMaxPictureSide) or one its file cannot hold (pictureDataFits); while
// decoding, one whose data holds more than its header's pixels (a PNG
// inflating past its rows, a PSD RLE row past its width) and any decode
// that would take more than pictureDecodeBytes. The Problem in words on any
// fault: readPictureHeader's, tooLarge for a side over maxSide, damaged for
// a side of 0 or data that breaks the picture's rules.
Result<RgbaImage> decodePicture(const uint8_t* data, size_t size, uint32_t maxSide);

// The most memory decodePicture takes for this picture (the RGBA result
// included), from the header alone: what a budget must grant before the
// decode. The decode itself never takes more: a picture whose data would
// make it (a PNG inflating past its rows) is refused as damaged.
uint64_t pictureDecodeBytes(const uint8_t* data, size_t size, const PictureHeader& header);

// The picture as an RGBA PNG file; empty for an empty picture.
std::vector<uint8_t> encodePng(const RgbaImage& picture);
