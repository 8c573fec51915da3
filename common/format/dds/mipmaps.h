// The mip chain of a picture and resizing, both filtered in linear light.
//
// Why linear light: sRGB values are not proportional to light, so averaging
// them darkens every mix of bright and dark (a black and white checker would
// turn into sRGB 128, half as bright as it looks; averaged as light it is
// sRGB 188). Colour is turned into linear light through the sRGB curve,
// filtered, and turned back; alpha is coverage and is filtered as it is.
//
// Why colour weighted by alpha (premultiplied): the colour of a transparent
// pixel is invisible, often black, and must not bleed into the visible
// neighbours, or every cut-out edge grows a dark fringe in the smaller
// levels. Where all the pixels filtered together are fully transparent the
// plain average of their colours is kept, so transparent regions keep a
// colour for readers that filter without alpha.
//
// Filters: each mip level is the area average (a box) of the level above,
// computed from the unrounded linear values of the level above, so rounding
// does not pile up down the chain; with odd sides the box covers the
// fractions of source pixels it overlaps. Resizing uses the Mitchell-
// Netravali cubic (B = C = 1/3), widened by the scale when shrinking: sharper
// than a box, with little ringing next to hard edges.
#pragma once

#include <cstdint>
#include <vector>

#include "rgba_image.h"
#include "texture_pack_format.h"

// Every level from the picture itself down to 1 x 1: each side halves
// (rounded down, at least 1) from one level to the next. Empty for an empty
// picture.
std::vector<RgbaImage> mipChain(const RgbaImage& picture);
// The same without the picture itself (nothing for a 1 x 1 picture).
std::vector<RgbaImage> mipLevelsBelow(const RgbaImage& picture);

// The picture scaled to width x height (both at least 1). An empty picture
// gives an empty result.
RgbaImage resizeImage(const RgbaImage& picture, uint32_t width, uint32_t height);

// The allowed side nearest to side (a tie goes to the larger side, which
// keeps the detail); sides above the maximum give the maximum.
uint32_t nearestAllowedSide(uint32_t side);
// The picture resized so that both sides are allowed; unchanged when they
// are. A picture at least twice the allowed size each way is first halved
// (halveImage) until it is not: the cubic holds seven floats a pixel, so an
// honest 8192 x 8192 picture would need gigabytes, while a halving holds
// a quarter of its input in bytes.
RgbaImage resizeToAllowedSize(RgbaImage picture);
// The 2 x 2 box of each pixel in linear light, colour weighted by alpha as
// in the mip levels, in 8 bits; an odd last row or column is left out (a
// fraction of a pixel once the cubic has shrunk it further). Empty for a
// side under 2.
RgbaImage halveImage(const RgbaImage& picture);
// How many halvings resizeToAllowedSize makes before its cubic resize.
unsigned halvingsBeforeResize(uint32_t width, uint32_t height);
