#include "bc_alpha.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bc_decoder.h"

namespace bc_encoder {
namespace {

struct AlphaFit {
    uint8_t a0 = 0, a1 = 0;
    uint8_t index[16] = {};
    int error = 0x7FFFFFFF;
};

int assignAlpha(const uint8_t alpha[16], uint8_t a0, uint8_t a1, uint8_t index[16]) {
    uint8_t palette[8];
    bc3AlphaPalette(a0, a1, palette);
    int total = 0;
    for (int i = 0; i < 16; ++i) {
        int best = 0, bestError = 1 << 20;
        for (int k = 0; k < 8; ++k) {
            const int d = alpha[i] - palette[k];
            if (d * d < bestError) {
                bestError = d * d;
                best = k;
            }
        }
        index[i] = static_cast<uint8_t>(best);
        total += bestError;
    }
    return total;
}

// eightValues: a0 > a1; otherwise a0 <= a1 (six values with 0 and 255).
void tryAlpha(const uint8_t alpha[16], int a0, int a1, bool eightValues, AlphaFit& best) {
    a0 = std::min(255, std::max(0, a0));
    a1 = std::min(255, std::max(0, a1));
    if (eightValues ? a0 <= a1 : a0 > a1) return;
    AlphaFit fit;
    fit.a0 = static_cast<uint8_t>(a0);
    fit.a1 = static_cast<uint8_t>(a1);
    fit.error = assignAlpha(alpha, fit.a0, fit.a1, fit.index);
    if (fit.error < best.error) best = fit;
}

// Weight of a0 for each index: eight values (k + 1 -> (7 - k) / 7) and six.
constexpr float kAlphaWeightEight[8] = {1.0f, 0.0f, 6 / 7.0f, 5 / 7.0f, 4 / 7.0f, 3 / 7.0f, 2 / 7.0f, 1 / 7.0f};
constexpr float kAlphaWeightSix[6] = {1.0f, 0.0f, 4 / 5.0f, 3 / 5.0f, 2 / 5.0f, 1 / 5.0f};

void refineAlpha(const uint8_t alpha[16], bool eightValues, AlphaFit& best) {
    for (int n = 0; n < 4; ++n) {
        float aa = 0, bb = 0, ab = 0, ax = 0, bx = 0;
        for (int i = 0; i < 16; ++i) {
            if (!eightValues && best.index[i] >= 6) continue;  // on the fixed 0 or 255
            const float wa = eightValues ? kAlphaWeightEight[best.index[i]] : kAlphaWeightSix[best.index[i]];
            const float wb = 1.0f - wa;
            aa += wa * wa;
            bb += wb * wb;
            ab += wa * wb;
            ax += wa * alpha[i];
            bx += wb * alpha[i];
        }
        const float det = aa * bb - ab * ab;
        if (std::fabs(det) < 1e-4f) break;
        const int before = best.error;
        const float a0 = (ax * bb - bx * ab) / det, a1 = (bx * aa - ax * ab) / det;
        const float c0 = std::min(255.0f, std::max(0.0f, a0)), c1 = std::min(255.0f, std::max(0.0f, a1));
        tryAlpha(alpha, static_cast<int>(c0 + 0.5f), static_cast<int>(c1 + 0.5f), eightValues, best);
        if (best.error >= before) break;
    }
    for (int round = 0; round < 8; ++round) {
        const int before = best.error;
        const int a0 = best.a0, a1 = best.a1;
        for (int d0 = -1; d0 <= 1; ++d0)
            for (int d1 = -1; d1 <= 1; ++d1)
                if (d0 != 0 || d1 != 0) tryAlpha(alpha, a0 + d0, a1 + d1, eightValues, best);
        if (best.error >= before) break;
    }
}

// The default quality's fit.
AlphaFit fitAlpha(const uint8_t rgba[64]) {
    uint8_t alpha[16];
    int lo = 255, hi = 0, innerLo = 255, innerHi = 0;
    for (int i = 0; i < 16; ++i) {
        alpha[i] = rgba[4 * i + 3];
        lo = std::min<int>(lo, alpha[i]);
        hi = std::max<int>(hi, alpha[i]);
        if (alpha[i] != 0 && alpha[i] != 255) {
            innerLo = std::min<int>(innerLo, alpha[i]);
            innerHi = std::max<int>(innerHi, alpha[i]);
        }
    }
    AlphaFit best;
    if (lo == hi) {
        tryAlpha(alpha, lo, lo, false, best);  // a0 == a1: every entry but 0 and 255 is that value
        return best;
    }
    AlphaFit eight;
    tryAlpha(alpha, hi, lo, true, eight);
    refineAlpha(alpha, true, eight);
    AlphaFit six;
    // Only the values between the fixed 0 and 255 need the interpolated range.
    if (innerLo > innerHi) innerLo = innerHi = lo;
    tryAlpha(alpha, innerLo, innerHi, false, six);
    refineAlpha(alpha, false, six);
    return eight.error <= six.error ? eight : six;
}

}  // namespace

void encodeAlphaBlock(const uint8_t rgba[64], uint8_t out[8]) {
    const AlphaFit fit = fitAlpha(rgba);
    out[0] = fit.a0;
    out[1] = fit.a1;
    uint64_t indices = 0;
    for (int i = 0; i < 16; ++i) indices |= static_cast<uint64_t>(fit.index[i]) << (3 * i);
    for (int i = 0; i < 6; ++i) out[2 + i] = static_cast<uint8_t>(indices >> (8 * i));
}

namespace {

// The fast quality (encodeAlphaBlockFast) sees a palette as a ladder: its
// entries in ascending order are rungs 0 to 7. Eight values run from a1
// (rung 0) up to a0 (rung 7); six from 0 (rung 0) over a0, the four between
// and a1 (rungs 1 to 6) to 255 (rung 7). A fit puts every value on its
// nearest rung, as the decoder rounds the entries.
struct AlphaLadder {
    int a0 = 0, a1 = 0;  // eight values when a0 > a1
    uint8_t rung[16];
    int error = 0x7FFFFFFF;  // summed squared error
};

// The decoder's divisions by 7 and 5 of the interpolated entries as a
// multiply and a shift, exact for every sum they meet: 7 x 255 + 3 and
// 5 x 255 + 2 at most.
constexpr bool dividesExactly(uint32_t multiplier, uint32_t divisor, uint32_t largest) {
    for (uint32_t x = 0; x <= largest; ++x)
        if ((x * multiplier) >> 16 != x / divisor) return false;
    return true;
}
constexpr uint32_t kBySeven = 9363, kByFive = 13108;
static_assert(dividesExactly(kBySeven, 7, 7 * 255 + 3), "");
static_assert(dividesExactly(kByFive, 5, 5 * 255 + 2), "");

// 65536 / span rounded up (65535 for 1): the estimate's division.
struct Reciprocals {
    uint16_t of[256];
};
constexpr Reciprocals reciprocals() {
    Reciprocals r{};
    for (int span = 1; span < 256; ++span)
        r.of[span] = static_cast<uint16_t>(std::min(65535, (65536 + span - 1) / span));
    return r;
}
constexpr Reciprocals kReciprocals = reciprocals();

// Puts the values on the rungs of a0 and a1 in one mode. The interpolated
// rungs sit at a1 + (j span + 3) / 7 for j = 0 to 7 with eight values
// (span = a0 - a1), at a0 + (j span + 2) / 5 for j = 0 to 5 with six (span =
// a1 - a0), as bc3AlphaPalette computes them. A value's place between the
// end points in whole steps leaves two candidates, that rung and the next
// one up, one of which is nearest (checked for every pair of end points and
// every value); one comparison with the midpoint of their entries settles
// which, the lower one on a tie. Six values then go to 0 or 255 below or
// past the midpoints to those. No search over the palette and no division:
// every loop is over the sixteen values in bytes or 16-bit lanes (all the
// products fit), which the compiler turns into a few vector instructions.
template <bool kEight>
AlphaLadder climbMode(const uint8_t alpha[16], int a0, int a1) {
    constexpr uint16_t kSteps = kEight ? 7 : 5, kBias = kEight ? 3 : 2;
    constexpr uint32_t kDivide = kEight ? kBySeven : kByFive;
    const uint8_t base = static_cast<uint8_t>(kEight ? a1 : a0);
    const uint8_t span = static_cast<uint8_t>(kEight ? a0 - a1 : a1 - a0);
    const uint16_t reciprocal = kReciprocals.of[span];
    uint16_t x[16];  // above the lower end point, at most the span
    for (int i = 0; i < 16; ++i) {
        const uint8_t above = static_cast<uint8_t>(std::max(alpha[i], base) - base);
        x[i] = std::min(above, span);
    }
    int16_t estimate[16];
    for (int i = 0; i < 16; ++i) {
        const uint16_t scaled = static_cast<uint16_t>(x[i] * kSteps);
        const int16_t steps = static_cast<int16_t>((static_cast<uint32_t>(scaled) * reciprocal) >> 16);
        estimate[i] = std::min<int16_t>(steps, kSteps - 1);
    }
    uint8_t rung[16];
    int16_t entry[16];
    for (int i = 0; i < 16; ++i) {
        // The decoder's entries of the estimate and the rung above it.
        const uint16_t sum = static_cast<uint16_t>(estimate[i] * span + kBias);
        const uint16_t sumAbove = static_cast<uint16_t>(sum + span);
        const int16_t lower = static_cast<int16_t>((sum * kDivide) >> 16);
        const int16_t upper = static_cast<int16_t>((sumAbove * kDivide) >> 16);
        // Nearer the upper one: past the midpoint (the lower one on a tie).
        const bool up = static_cast<int16_t>(2 * x[i]) > static_cast<int16_t>(lower + upper);
        rung[i] = static_cast<uint8_t>(estimate[i] + up);
        entry[i] = static_cast<int16_t>(base + (up ? upper : lower));
    }
    if (!kEight) {
        // Below the midpoint of 0 and a0 a value takes 0, past that of a1
        // and 255 it takes 255 (255 itself always does).
        const uint8_t toZero = static_cast<uint8_t>((a0 + 2) >> 1);
        const uint8_t toFull = static_cast<uint8_t>(std::min(255, (a1 + 257) >> 1));
        for (int i = 0; i < 16; ++i)
            rung[i] = static_cast<uint8_t>(alpha[i] < toZero ? 0 : alpha[i] >= toFull ? 7 : rung[i] + 1);
        const int16_t zero16 = toZero, full16 = toFull;
        for (int i = 0; i < 16; ++i) {
            const int16_t v = alpha[i];
            entry[i] = static_cast<int16_t>(v < zero16 ? 0 : v >= full16 ? 255 : entry[i]);
        }
    }
    AlphaLadder fit;
    fit.a0 = a0;
    fit.a1 = a1;
    int total = 0;
    for (int i = 0; i < 16; ++i) {
        const int16_t d = static_cast<int16_t>(alpha[i] - entry[i]);
        total += d * d;
        fit.rung[i] = rung[i];
    }
    fit.error = total;
    return fit;
}

AlphaLadder climb(const uint8_t alpha[16], int a0, int a1) {
    return a0 > a1 ? climbMode<true>(alpha, a0, a1) : climbMode<false>(alpha, a0, a1);
}

// Rounds num / den to the nearest integer (den > 0, halves up).
int roundedQuotient(int num, int den) {
    const int twice = 2 * num + den, twiceDen = 2 * den;
    return twice >= 0 ? twice / twiceDen : -((-twice + twiceDen - 1) / twiceDen);
}

// One least-squares refit of the interpolated end points for the rungs of
// fit, kept if it is closer. The interpolated rungs are t = 0 to steps
// parts of the way from the lower end point to the upper one: all eight
// (7 parts) with eight values; rungs 1 to 6 (5 parts) with six, whose 0 and
// 255 play no part. The sums are exact integers (16-bit lanes: 16 x 7 x
// 255 fits), so the result is the same on every build.
template <bool kEight>
void refitMode(const uint8_t alpha[16], AlphaLadder& fit) {
    constexpr int kFirst = kEight ? 0 : 1, kSteps = kEight ? 7 : 5;
    uint16_t n = 0, st = 0, stt = 0, sv = 0, stv = 0;
    for (int i = 0; i < 16; ++i) {
        const uint16_t t = static_cast<uint16_t>(fit.rung[i] - kFirst);  // wraps high below kFirst
        const uint16_t in = kEight || t <= kSteps ? 0xFFFF : 0;
        const uint16_t v = alpha[i];
        n = static_cast<uint16_t>(n + (in & 1));
        st = static_cast<uint16_t>(st + (in & t));
        stt = static_cast<uint16_t>(stt + (in & (t * t)));
        sv = static_cast<uint16_t>(sv + (in & v));
        stv = static_cast<uint16_t>(stv + (in & (t * v)));
    }
    const int det = n * stt - st * st;
    if (det <= 0) return;  // every value on one rung
    const int lower = std::min(255, std::max(0, roundedQuotient(stt * sv - st * stv, det)));
    const int upper =
        std::min(255, std::max(0, roundedQuotient((stt - kSteps * st) * sv + (kSteps * n - st) * stv, det)));
    const int a0 = kEight ? upper : lower, a1 = kEight ? lower : upper;
    if ((kEight ? a0 <= a1 : a0 > a1) || (a0 == fit.a0 && a1 == fit.a1)) return;
    const AlphaLadder moved = climbMode<kEight>(alpha, a0, a1);
    if (moved.error < fit.error) fit = moved;
}

void refit(const uint8_t alpha[16], AlphaLadder& fit) {
    if (fit.error == 0) return;
    if (fit.a0 > fit.a1)
        refitMode<true>(alpha, fit);
    else
        refitMode<false>(alpha, fit);
}

// The extremes of the values more than cut away from 0 and 255 (lo > hi
// when there are none): the others wrap around in bytes, past every such
// value.
void extremesBetween(const uint8_t alpha[16], int cut, int& lo, int& hi) {
    const uint8_t shift = static_cast<uint8_t>(cut + 1);
    uint8_t belowLo = 255, aboveHi = 0;
    for (int i = 0; i < 16; ++i) {
        const uint8_t below = static_cast<uint8_t>(alpha[i] - shift), above = static_cast<uint8_t>(alpha[i] + shift);
        belowLo = below < belowLo ? below : belowLo;
        aboveHi = above > aboveHi ? above : aboveHi;
    }
    lo = belowLo + shift;
    hi = aboveHi - shift;
}

// Writes the fit's end points and its rungs as the mode's 3-bit indices.
void storeLadder(const AlphaLadder& best, uint8_t out[8]) {
    out[0] = static_cast<uint8_t>(best.a0);
    out[1] = static_cast<uint8_t>(best.a1);
    uint8_t index[16];
    if (best.a0 > best.a1) {
        // Rungs 1 to 6 are indices 7 to 2; rung 0 is index 1, rung 7 index 0.
        for (int i = 0; i < 16; ++i) {
            const uint8_t r = best.rung[i];
            index[i] = static_cast<uint8_t>(((8 - r) & 7) ^ (r == 0 || r == 7));
        }
    } else {
        // Rungs 2 to 5 are indices 2 to 5; 0 to 6, 1 to 0, 6 to 1, 7 to 7.
        for (int i = 0; i < 16; ++i) {
            const uint8_t r = best.rung[i];
            index[i] = r == 0 ? 6 : r == 1 ? 0 : r == 6 ? 1 : r;
        }
    }
    // Sixteen 3-bit indices from bytes: in pairs, fours, then eights.
    for (int half = 0; half < 2; ++half) {
        uint64_t x = 0;
        for (int i = 0; i < 8; ++i) x |= static_cast<uint64_t>(index[8 * half + i]) << (8 * i);
        x = (x | x >> 5) & 0x003F003F003F003Full;
        x = (x | x >> 10) & 0x00000FFF00000FFFull;
        x = (x | x >> 20) & 0xFFFFFFull;
        for (int i = 0; i < 3; ++i) out[2 + 3 * half + i] = static_cast<uint8_t>(x >> (8 * i));
    }
}

}  // namespace

// The fast quality's alpha block: eight values from the extremes and, in
// blocks with values at or near 0 or 255, six values from the extremes of
// the others; the closer one gets one refit (both, when neither was twice
// as far).
void encodeAlphaBlockFast(const uint8_t rgba[64], uint8_t out[8]) {
    // The pixels as 32-bit words, alpha the top byte on a little-endian
    // machine and the bottom one otherwise (the test folds away): the
    // loops over them become a few vector instructions.
    uint32_t word[16];
    std::memcpy(word, rgba, 64);
    const uint32_t one = 1;
    uint8_t lowByte;
    std::memcpy(&lowByte, &one, 1);
    const int alphaShift = lowByte == 1 ? 24 : 0;
    uint32_t differ = 0;
    for (int i = 0; i < 16; ++i) differ |= word[i] ^ word[0];
    if (((differ >> alphaShift) & 0xFF) == 0) {
        // One value, as the default quality writes it: a0 == a1, every
        // index 0.
        out[0] = out[1] = static_cast<uint8_t>(word[0] >> alphaShift);
        std::memset(out + 2, 0, 6);
        return;
    }
    uint8_t alpha[16];
    for (int i = 0; i < 16; ++i) alpha[i] = static_cast<uint8_t>(word[i] >> alphaShift);
    uint8_t lo = 255, hi = 0;
    for (int i = 0; i < 16; ++i) {
        lo = alpha[i] < lo ? alpha[i] : lo;
        hi = alpha[i] > hi ? alpha[i] : hi;
    }
    AlphaLadder best = climb(alpha, hi, lo);
    // Six values hold 0 and 255 exactly, which pays when some values lie at
    // or near them: within a twentieth of the block's range (6 % lower RMSE
    // on sprites than at 0 and 255 alone; a sixteenth or a twenty-fourth
    // come within 0.2 % of that, a twelfth or a thirty-second are 1.5 to
    // 2.5 % worse). The interpolated entries then span the values further in.
    const int near = (hi - lo) / 20;
    if (best.error > 0 && (lo <= near || hi >= 255 - near)) {
        int innerLo, innerHi;
        extremesBetween(alpha, near, innerLo, innerHi);
        if (innerLo > innerHi) extremesBetween(alpha, 0, innerLo, innerHi);
        if (innerLo > innerHi) innerLo = innerHi = lo;  // only 0 and 255
        AlphaLadder six = climb(alpha, innerLo, innerHi);
        // A refit seldom turns round a mode that was twice as far, so only
        // closer pairs are both refitted (refitting only the closer mode
        // leaves 1.5 % more RMSE on sprites, refitting both always gains
        // under 0.1 %).
        if (six.error < 2 * best.error && best.error < 2 * six.error) {
            refit(alpha, best);
            refit(alpha, six);
        } else {
            refit(alpha, six.error < best.error ? six : best);
        }
        if (six.error < best.error) best = six;
    } else {
        refit(alpha, best);
    }
    storeLadder(best, out);
}

}  // namespace bc_encoder
