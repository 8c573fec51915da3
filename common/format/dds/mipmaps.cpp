#include "mipmaps.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// A picture in linear light: per pixel red, green and blue premultiplied by
// alpha, alpha, then the plain (unweighted) red, green and blue, used where
// alpha is 0 throughout.
constexpr int kChannels = 7;
struct LinearImage {
    uint32_t width = 0, height = 0;
    std::vector<float> values;
    LinearImage(uint32_t w, uint32_t h) : width(w), height(h), values(static_cast<size_t>(w) * h * kChannels) {}
    float* at(uint32_t x, uint32_t y) { return values.data() + (static_cast<size_t>(y) * width + x) * kChannels; }
};

float srgbToLinear(float s) { return s <= 0.04045f ? s / 12.92f : std::pow((s + 0.055f) / 1.055f, 2.4f); }

constexpr int kSrgbBuckets = 4096;
struct SrgbTables {
    std::array<float, 256> toLinear;
    // The linear values halfway (in sRGB) between codes k and k + 1: a
    // linear value rounds to the number of thresholds below it.
    std::array<float, 256> thresholds;  // the last one above every value
    // The code of the start of each of kSrgbBuckets equal slices of 0..1,
    // where the search for the code of a value in that slice begins.
    std::array<uint8_t, kSrgbBuckets + 1> bucketStart;
};

const SrgbTables& srgbTables() {
    static const SrgbTables tables = [] {
        SrgbTables t;
        for (int k = 0; k < 256; ++k) t.toLinear[static_cast<size_t>(k)] = srgbToLinear(static_cast<float>(k) / 255.0f);
        for (int k = 0; k < 255; ++k)
            t.thresholds[static_cast<size_t>(k)] = srgbToLinear((static_cast<float>(k) + 0.5f) / 255.0f);
        t.thresholds[255] = 1e30f;
        for (int b = 0; b <= kSrgbBuckets; ++b) {
            const float start = static_cast<float>(b) / kSrgbBuckets;
            size_t code = 0;
            while (code < 255 && start >= t.thresholds[code]) ++code;
            t.bucketStart[static_cast<size_t>(b)] = static_cast<uint8_t>(code);
        }
        return t;
    }();
    return tables;
}

// Exact rounding to the nearest sRGB code: the slice's first code, then up
// past the threshold if the value reaches it. One step at most: the
// thresholds are closest together at the dark end, where the curve is a
// line of slope 12.92 and they lie 1 / (255 * 12.92) = 0.0003 apart, wider
// than a slice (1 / 4096 = 0.00024), so no slice holds two. Without a loop
// the comparison needs no branch.
uint8_t linearToSrgb(const SrgbTables& t, float v) {
    v = std::min(1.0f, std::max(0.0f, v));
    size_t code = t.bucketStart[static_cast<size_t>(v * kSrgbBuckets)];
    code += v >= t.thresholds[code] ? 1 : 0;
    return static_cast<uint8_t>(code);
}
uint8_t linearToSrgb(float v) { return linearToSrgb(srgbTables(), v); }

uint8_t unitToByte(float v) { return static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, v * 255.0f + 0.5f))); }

LinearImage toLinear(const RgbaImage& picture) {
    const auto& lut = srgbTables().toLinear;
    LinearImage out(picture.width, picture.height);
    const size_t count = static_cast<size_t>(picture.width) * picture.height;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = picture.pixels.data() + 4 * i;
        float* v = out.values.data() + kChannels * i;
        const float a = static_cast<float>(p[3]) / 255.0f;
        for (int ch = 0; ch < 3; ++ch) {
            v[4 + ch] = lut[p[ch]];
            v[ch] = v[4 + ch] * a;
        }
        v[3] = a;
    }
    return out;
}

RgbaImage toSrgb(const LinearImage& image) {
    RgbaImage out(image.width, image.height);
    const size_t count = static_cast<size_t>(image.width) * image.height;
    for (size_t i = 0; i < count; ++i) {
        const float* v = image.values.data() + kChannels * i;
        uint8_t* p = out.pixels.data() + 4 * i;
        const float a = std::min(1.0f, v[3]);
        // Below this no colour survives rounding alpha to 8 bits anyway.
        const bool visible = a > 0.5f / 255.0f;
        for (int ch = 0; ch < 3; ++ch) p[ch] = linearToSrgb(visible ? v[ch] / a : v[4 + ch]);
        p[3] = unitToByte(a);
    }
    return out;
}

// The source pixels and weights that make one target pixel along one side.
struct Taps {
    uint32_t first = 0;
    std::vector<float> weights;
};

// Box of the target pixel's footprint: whole and partial source pixels.
std::vector<Taps> areaTaps(uint32_t from, uint32_t to) {
    std::vector<Taps> taps(to);
    const double scale = static_cast<double>(from) / to;
    for (uint32_t x = 0; x < to; ++x) {
        const double start = x * scale, end = (x + 1) * scale;
        Taps& t = taps[x];
        t.first = static_cast<uint32_t>(start);
        for (uint32_t s = t.first; s < from && s < end; ++s) {
            const double overlap = std::min<double>(end, s + 1.0) - std::max<double>(start, s);
            t.weights.push_back(static_cast<float>(std::max(0.0, overlap) / scale));
        }
    }
    return taps;
}

double mitchell(double x) {
    constexpr double B = 1.0 / 3.0, C = 1.0 / 3.0;
    x = std::fabs(x);
    if (x < 1)
        return ((12 - 9 * B - 6 * C) * x * x * x + (-18 + 12 * B + 6 * C) * x * x + (6 - 2 * B)) / 6;
    if (x < 2)
        return ((-B - 6 * C) * x * x * x + (6 * B + 30 * C) * x * x + (-12 * B - 48 * C) * x + (8 * B + 24 * C)) / 6;
    return 0;
}

// Mitchell-Netravali taps; past the edges the edge pixel repeats, which
// folds the outside weights onto it.
std::vector<Taps> cubicTaps(uint32_t from, uint32_t to) {
    std::vector<Taps> taps(to);
    const double scale = static_cast<double>(from) / to;
    const double widen = std::max(1.0, scale);  // shrinking: filter over the footprint
    const double radius = 2.0 * widen;
    for (uint32_t x = 0; x < to; ++x) {
        const double centre = (x + 0.5) * scale;
        const long lo = static_cast<long>(std::floor(centre - radius));
        const long hi = static_cast<long>(std::ceil(centre + radius));
        const long last = static_cast<long>(from) - 1;
        const long firstIn = std::max(0L, std::min(lo, last)), lastIn = std::max(0L, std::min(hi, last));
        Taps& t = taps[x];
        t.first = static_cast<uint32_t>(firstIn);
        t.weights.assign(static_cast<size_t>(lastIn - firstIn + 1), 0.0f);
        double sum = 0;
        for (long s = lo; s <= hi; ++s) {
            const double w = mitchell((s + 0.5 - centre) / widen);
            if (w == 0) continue;
            const long clamped = std::max(0L, std::min(s, last));
            t.weights[static_cast<size_t>(clamped - firstIn)] += static_cast<float>(w);
            sum += w;
        }
        for (float& w : t.weights) w = static_cast<float>(w / sum);
    }
    return taps;
}

// Separable filtering: along the rows, then down the columns.
LinearImage resample(const LinearImage& source, const std::vector<Taps>& across, const std::vector<Taps>& down) {
    const uint32_t width = static_cast<uint32_t>(across.size()), height = static_cast<uint32_t>(down.size());
    LinearImage rows(width, source.height);
    for (uint32_t y = 0; y < source.height; ++y) {
        const float* in = source.values.data() + static_cast<size_t>(y) * source.width * kChannels;
        for (uint32_t x = 0; x < width; ++x) {
            float* out = rows.at(x, y);
            const Taps& t = across[x];
            for (size_t k = 0; k < t.weights.size(); ++k) {
                const float* p = in + (t.first + k) * kChannels;
                for (int ch = 0; ch < kChannels; ++ch) out[ch] += t.weights[k] * p[ch];
            }
        }
    }
    LinearImage out(width, height);
    const size_t rowValues = static_cast<size_t>(width) * kChannels;
    for (uint32_t y = 0; y < height; ++y) {
        const Taps& t = down[y];
        float* target = out.values.data() + y * rowValues;
        for (size_t k = 0; k < t.weights.size(); ++k) {
            const float* in = rows.values.data() + (t.first + k) * rowValues;
            const float w = t.weights[k];
            for (size_t i = 0; i < rowValues; ++i) target[i] += w * in[i];
        }
    }
    // Negative lobes of the cubic can leave values outside what light and
    // coverage allow.
    for (size_t i = 0; i < out.values.size(); i += kChannels) {
        float* v = out.values.data() + i;
        v[3] = std::min(1.0f, std::max(0.0f, v[3]));
        for (int ch = 0; ch < 3; ++ch) {
            v[ch] = std::min(v[3], std::max(0.0f, v[ch]));
            v[4 + ch] = std::min(1.0f, std::max(0.0f, v[4 + ch]));
        }
    }
    return out;
}

}  // namespace

namespace {

// Unrounded values of a level in linear light, premultiplied: red, green,
// blue times alpha, then alpha, 4 floats per pixel.
constexpr int kPremultiplied = 4;

// One row of a level's premultiplied values: from its floats where the
// area filter left them, else from its bytes through the sRGB table.
void premultipliedRow(const RgbaImage& bytes, const std::vector<float>& floats, uint32_t y, float* out) {
    const size_t rowValues = static_cast<size_t>(bytes.width) * kPremultiplied;
    if (!floats.empty()) {
        std::copy(floats.data() + y * rowValues, floats.data() + (y + 1) * rowValues, out);
        return;
    }
    const auto& lut = srgbTables().toLinear;
    const uint8_t* p = bytes.at(0, y);
    for (uint32_t x = 0; x < bytes.width; ++x, p += 4, out += kPremultiplied) {
        const float a = static_cast<float>(p[3]) / 255.0f;
        for (int ch = 0; ch < 3; ++ch) out[ch] = lut[p[ch]] * a;
        out[3] = a;
    }
}

// A level made by halving the one above, row by row.
struct HalvingStage {
    RgbaImage image;
    uint32_t dx = 0, dy = 0;       // 1 where the level above halves that side, 0 where it is 1
    std::vector<float> made;       // the row just made, premultiplied
    std::vector<float> pair;       // two rows kept for the level below, if there is one
};

// Makes row y of stage `at` from rows `upper` and `lower` of the level
// above (premultiplied floats; the same row where that level is one pixel
// high), whose bytes are `above`: each pixel the average of two by two.
void halveRow(const RgbaImage& above, const float* upper, const float* lower, uint32_t y, HalvingStage& stage) {
    const SrgbTables& tables = srgbTables();
    const auto& lut = tables.toLinear;
    const uint32_t dx = stage.dx, dy = stage.dy;
    const uint32_t sy = y * (1 + dy);
    for (uint32_t x = 0; x < stage.image.width; ++x) {
        const uint32_t sx = x * (1 + dx);
        const float* in[4] = {upper + sx * kPremultiplied, upper + (sx + dx) * kPremultiplied,
                              lower + sx * kPremultiplied, lower + (sx + dx) * kPremultiplied};
        float* v = stage.made.data() + static_cast<size_t>(x) * kPremultiplied;
        for (int ch = 0; ch < kPremultiplied; ++ch) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += in[k][ch] * 0.25f;
            v[ch] = sum;
        }
        uint8_t* target = stage.image.at(x, y);
        const float a = std::min(1.0f, v[3]);
        if (a > 0.5f / 255.0f) {
            for (int ch = 0; ch < 3; ++ch) target[ch] = linearToSrgb(tables, v[ch] / a);
        } else {
            // Invisible: keep the plain average colour of the four.
            const uint8_t* p[4] = {above.at(sx, sy), above.at(sx + dx, sy), above.at(sx, sy + dy),
                                   above.at(sx + dx, sy + dy)};
            for (int ch = 0; ch < 3; ++ch) {
                float sum = 0;
                for (int k = 0; k < 4; ++k) sum += lut[p[k][ch]];
                target[ch] = linearToSrgb(tables, sum * 0.25f);
            }
        }
        target[3] = unitToByte(a);
    }
}

// Row y of stage `at` is made: keep it for the stage below and, once that
// stage has both of its source rows, make its row too.
void passDown(std::vector<HalvingStage>& stages, size_t at, uint32_t y) {
    if (at + 1 == stages.size()) return;
    HalvingStage& stage = stages[at];
    HalvingStage& below = stages[at + 1];
    const size_t rowValues = stage.made.size();
    if (below.dy == 0) {  // this level is one pixel high
        halveRow(stage.image, stage.made.data(), stage.made.data(), 0, below);
        passDown(stages, at + 1, 0);
        return;
    }
    std::copy(stage.made.begin(), stage.made.end(), stage.pair.begin() + static_cast<ptrdiff_t>((y % 2) * rowValues));
    if (y % 2 == 1) {
        halveRow(stage.image, stage.pair.data(), stage.pair.data() + rowValues, y / 2, below);
        passDown(stages, at + 1, y / 2);
    }
}

bool halvesEvenly(const RgbaImage& level) {
    return (level.width > 1 || level.height > 1) && (level.width % 2 == 0 || level.width == 1) &&
           (level.height % 2 == 0 || level.height == 1);
}

// Appends the levels below `source` for as long as each halves evenly (both
// sides even, or 1), in one pass over the source: each level's row is made
// as soon as the two rows above it are, and only those two rows of
// unrounded values are kept per level, so the chain of a large picture
// needs no whole level of floats. `sourceFloats` are the source's
// unrounded values, or empty to read its bytes.
void appendEvenLevels(const RgbaImage& source, const std::vector<float>& sourceFloats, std::vector<RgbaImage>& levels) {
    std::vector<HalvingStage> stages;
    for (const RgbaImage* above = &source; halvesEvenly(*above); above = &stages.back().image) {
        HalvingStage stage;
        stage.dx = above->width > 1 ? 1 : 0;
        stage.dy = above->height > 1 ? 1 : 0;
        stage.image = RgbaImage(std::max(1u, above->width / 2), std::max(1u, above->height / 2));
        stage.made.resize(static_cast<size_t>(stage.image.width) * kPremultiplied);
        stages.reserve(32);  // more than the levels of any 32-bit side: `above` stays valid
        stages.push_back(std::move(stage));
    }
    for (size_t i = 0; i + 1 < stages.size(); ++i) stages[i].pair.resize(2 * stages[i].made.size());
    const size_t sourceRow = static_cast<size_t>(source.width) * kPremultiplied;
    std::vector<float> upper(sourceRow), lower(sourceRow);
    HalvingStage& first = stages.front();
    for (uint32_t y = 0; y < first.image.height; ++y) {
        premultipliedRow(source, sourceFloats, y * (1 + first.dy), upper.data());
        premultipliedRow(source, sourceFloats, y * (1 + first.dy) + first.dy, lower.data());
        halveRow(source, upper.data(), lower.data(), y, first);
        passDown(stages, 0, y);
    }
    for (HalvingStage& stage : stages) levels.push_back(std::move(stage.image));
}

}  // namespace

std::vector<RgbaImage> mipChain(const RgbaImage& picture) {
    std::vector<RgbaImage> levels;
    if (picture.width == 0 || picture.height == 0) return levels;
    levels.push_back(picture);
    std::vector<RgbaImage> below = mipLevelsBelow(picture);
    for (RgbaImage& level : below) levels.push_back(std::move(level));
    return levels;
}

std::vector<RgbaImage> mipLevelsBelow(const RgbaImage& picture) {
    std::vector<RgbaImage> levels;
    if (picture.width == 0 || picture.height == 0) return levels;
    levels.reserve(32);  // more than the levels of any 32-bit side: no reallocation
    // The unrounded values of the last level, where the area filter made it;
    // empty where the level's bytes are to be read (the picture itself).
    std::vector<float> current;
    for (const RgbaImage* above = &picture; above->width > 1 || above->height > 1; above = &levels.back()) {
        if (halvesEvenly(*above)) {
            appendEvenLevels(*above, current, levels);
            current.clear();
            continue;
        }
        // Odd sides (never in a texture, whose sides are powers of two): the
        // general area filter, from this level's rounded bytes.
        const uint32_t width = std::max(1u, above->width / 2), height = std::max(1u, above->height / 2);
        const LinearImage smaller =
            resample(toLinear(*above), areaTaps(above->width, width), areaTaps(above->height, height));
        current.resize(static_cast<size_t>(width) * height * kPremultiplied);
        for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i)
            std::copy(smaller.values.data() + i * kChannels, smaller.values.data() + i * kChannels + kPremultiplied,
                      current.data() + i * kPremultiplied);
        levels.push_back(toSrgb(smaller));
    }
    return levels;
}

RgbaImage resizeImage(const RgbaImage& picture, uint32_t width, uint32_t height) {
    if (picture.width == 0 || picture.height == 0 || width == 0 || height == 0) return RgbaImage();
    if (width == picture.width && height == picture.height) return picture;
    return toSrgb(resample(toLinear(picture), cubicTaps(picture.width, width), cubicTaps(picture.height, height)));
}

uint32_t nearestAllowedSide(uint32_t side) {
    if (side <= 1) return 1;
    uint32_t lower = 1;
    while (lower * 2 <= side && lower < kMaxTextureSide) lower *= 2;
    if (lower >= kMaxTextureSide) return kMaxTextureSide;
    const uint32_t upper = lower * 2;
    return side - lower < upper - side ? lower : upper;
}

RgbaImage halveImage(const RgbaImage& picture) {
    if (picture.width < 2 || picture.height < 2) return RgbaImage();
    const SrgbTables& tables = srgbTables();
    RgbaImage half(picture.width / 2, picture.height / 2);
    for (uint32_t y = 0; y < half.height; ++y)
        for (uint32_t x = 0; x < half.width; ++x) {
            const uint8_t* quad[4] = {picture.at(2 * x, 2 * y), picture.at(2 * x + 1, 2 * y),
                                      picture.at(2 * x, 2 * y + 1), picture.at(2 * x + 1, 2 * y + 1)};
            float weighted[3] = {0, 0, 0}, plain[3] = {0, 0, 0};
            unsigned alphaSum = 0;
            for (const uint8_t* p : quad) {
                const float a = static_cast<float>(p[3]);
                alphaSum += p[3];
                for (int ch = 0; ch < 3; ++ch) {
                    const float v = tables.toLinear[p[ch]];
                    weighted[ch] += v * a;
                    plain[ch] += v;
                }
            }
            uint8_t* target = half.at(x, y);
            for (int ch = 0; ch < 3; ++ch)
                target[ch] = linearToSrgb(tables, alphaSum ? weighted[ch] / static_cast<float>(alphaSum)
                                                           : plain[ch] * 0.25f);
            target[3] = static_cast<uint8_t>((alphaSum + 2) / 4);
        }
    return half;
}

unsigned halvingsBeforeResize(uint32_t width, uint32_t height) {
    const uint32_t targetWidth = nearestAllowedSide(width), targetHeight = nearestAllowedSide(height);
    unsigned halvings = 0;
    while (width >= 2 * targetWidth && height >= 2 * targetHeight) {
        width /= 2;
        height /= 2;
        ++halvings;
    }
    return halvings;
}

RgbaImage resizeToAllowedSize(RgbaImage picture) {
    const uint32_t width = nearestAllowedSide(picture.width), height = nearestAllowedSide(picture.height);
    for (unsigned i = halvingsBeforeResize(picture.width, picture.height); i > 0; --i) picture = halveImage(picture);
    return resizeImage(picture, width, height);
}
