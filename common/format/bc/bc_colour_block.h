// What every colour fit of the block encoder shares: the block's opaque
// pixels as points, end points in 5:6:5, the palette the decoder makes of
// them, each point's nearest entry, the statistics of the colours and the
// colour block's bytes. Private to the encoder's files.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace bc_encoder {

// The opaque pixels of a block as points in RGB (a channel at a time, so
// that the loops over the points vectorise), with where each came from.
struct Points {
    int count = 0;
    float rgb[3][16];
    int value[3][16];  // the same as integers, for the sums that must be exact
    uint8_t pixel[16];
};

// End points as 5:6:5 values in the order of the fit: a is palette entry 0
// (weight 1 of a), b entry 1. The block writer puts them in the order the
// mode needs.
struct ColourFit {
    uint16_t a = 0, b = 0;
    bool threeColour = false;
    uint8_t index[16] = {};  // per point
    int error = 0x7FFFFFFF;
};

inline int expand5(int v) { return (v << 3) | (v >> 2); }
inline int expand6(int v) { return (v << 2) | (v >> 4); }
inline int expandChannel(int ch, int v) { return ch == 1 ? expand6(v) : expand5(v); }

inline uint16_t pack565(int r, int g, int b) { return static_cast<uint16_t>((r << 11) | (g << 5) | b); }

inline int quantise(float v, int levels) {
    const float clamped = std::min(255.0f, std::max(0.0f, v));
    return static_cast<int>(clamped * static_cast<float>(levels) / 255.0f + 0.5f);
}
inline uint16_t to565(const float c[3]) { return pack565(quantise(c[0], 31), quantise(c[1], 63), quantise(c[2], 31)); }

// One channel of the palette of expanded end points ea and eb, rounded as
// the decoder rounds it (three colours: entry 3 repeats entry 2, as in
// assignIndices).
inline void channelEntries(int ea, int eb, bool threeColour, int entry[4]) {
    entry[0] = ea;
    entry[1] = eb;
    if (threeColour) {
        entry[2] = entry[3] = (ea + eb + 1) / 2;
    } else {
        entry[2] = (2 * ea + eb + 1) / 3;
        entry[3] = (ea + 2 * eb + 1) / 3;
    }
}

// Gives every point its nearest entry of the palette of a and b and keeps
// the fit if it is closer than best.
void tryEndPoints(const Points& points, uint16_t a, uint16_t b, bool threeColour, ColourFit& best);

// The colours' statistics, for the principal axis of the quality fit and of
// the fast fit's plain kernels.

// The covariance's row (rr rg rb gg gb bb) of the channel that varies
// most: where the power iteration starts.
inline void largestVarianceRow(const float c[6], float v[3]) {
    if (c[0] >= c[3] && c[0] >= c[5]) {
        v[0] = c[0], v[1] = c[1], v[2] = c[2];
    } else if (c[3] >= c[5]) {
        v[0] = c[1], v[1] = c[3], v[2] = c[4];
    } else {
        v[0] = c[2], v[1] = c[4], v[2] = c[5];
    }
}

// v times the covariance: one step of the power iteration.
inline void covarianceTimes(const float c[6], float v[3]) {
    const float x = c[0] * v[0] + c[1] * v[1] + c[2] * v[2];
    const float y = c[1] * v[0] + c[3] * v[1] + c[4] * v[2];
    const float z = c[2] * v[0] + c[4] * v[1] + c[5] * v[2];
    v[0] = x, v[1] = y, v[2] = z;
}

// A pixel added to the channels' sums and their products (rr rg rb gg gb bb).
inline void addPixel(int r, int g, int b, int sum[3], int products[6]) {
    sum[0] += r;
    sum[1] += g;
    sum[2] += b;
    products[0] += r * r;
    products[1] += r * g;
    products[2] += r * b;
    products[3] += g * g;
    products[4] += g * b;
    products[5] += b * b;
}

// The covariance of count pixels times count^2, from their sums and
// products: integers of at most 16 * 16 * 255^2 < 2^24, exact as floats.
// Its scale does not change the axis.
inline void scaledCovariance(int count, const int sum[3], const int products[6], float cov[6]) {
    static constexpr int kPair[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
    for (int c = 0; c < 6; ++c) cov[c] = static_cast<float>(count * products[c] - sum[kPair[c][0]] * sum[kPair[c][1]]);
}

inline void storeU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Writes the colour block: end points in the order that selects the fit's
// mode, indices remapped to that order, transparent pixels on index 3.
void storeColourBlock(const Points& points, const ColourFit& fit, uint8_t out[8]);
// A block with no pixel that counts: three-colour mode, every index on
// transparent.
inline void storeTransparentColourBlock(uint8_t out[8]) {
    std::memset(out, 0, 4);
    std::memset(out + 4, 0xFF, 4);
}

}  // namespace bc_encoder
