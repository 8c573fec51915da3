// The JDLZ compressor: the format's match search, item by item.
#include <cstdlib>
#include <cstring>
#include <limits>

#include "byte_io.h"
#include "jdlz.h"
#include "jdlz_block.h"

namespace JdlzCodec {

using namespace block;

namespace {

// The match index. Only a candidate whose first three bytes equal those at
// the search position can ever be taken (a match is at least three bytes
// long), so which positions share a chain cannot change the result. The
// format's 8192 buckets keep only 13 bits of a trigram and put a quarter of
// the candidates a walk meets on texture data on chains of other trigrams;
// this index hashes all 24 bits into up to 16384 heads (at most 2064
// trigrams are ever reachable), so the walk meets few it must turn away.
constexpr uint32_t kMaxHeadBits = 14;
// A small input has few distinct trigrams: fewer heads cost less to zero.
constexpr uint32_t kMinHeadBits = 10;

// A close candidate may replace a best match longer than kMaxFarLength.
constexpr uint32_t kCloseDistance = 16;

inline uint32_t trigramOf(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
}

// The indexed positions chained per trigram hash, newest first. Every
// position with three bytes left is entered in increasing order, so when the
// search stands at i the positions i - 2064 to i - 1 are exactly the ring of
// the format's description, and a chain walked from its head until the
// first link farther back than 2064 visits, in the ring's order, every ring
// position of its hash, among them all of the same trigram. Links older than that are never followed, so
// they need no unlinking: an entry costs two stores. Links are stored as
// position + kLinkOffset, so the zero-filled tables read as "farther than any
// ring entry", and `older` is indexed by the link itself, which keeps the
// walk's chain of dependent loads one mask long.
constexpr uint32_t kLinkOffset = kRingSize + 1;
constexpr uint32_t kOlderSlots = 4096;  // a power of two above kRingSize
constexpr uint32_t kOlderMask = kOlderSlots - 1;

// The tables live in one zero-filled allocation, `older` first, then the
// heads: 80 KB at most, below the size for which common allocators map
// fresh pages from the system (and fault them in) on every call.
struct MatchIndex {
    uint32_t* older = nullptr;  // per link to p: the link its chain's head held before p
    uint32_t* head = nullptr;
    uint32_t headShift = 0;     // 32 - log2 of the number of heads

    // False when the tables cannot be allocated.
    bool allocate(uint32_t inputLength) {
        uint32_t bits = kMinHeadBits;
        while (bits < kMaxHeadBits && (uint32_t{1} << bits) < inputLength) ++bits;
        older = static_cast<uint32_t*>(std::calloc(kOlderSlots + (size_t{1} << bits), sizeof(uint32_t)));
        head = older ? older + kOlderSlots : nullptr;
        headShift = 32 - bits;
        return older != nullptr;
    }
    MatchIndex() = default;
    MatchIndex(const MatchIndex&) = delete;
    MatchIndex& operator=(const MatchIndex&) = delete;
    ~MatchIndex() { std::free(older); }

    // Multiplicative hashing: the top bits of the product depend on all 24.
    uint32_t headOf(uint32_t trigram) const { return (trigram * 0x9E3779B1u) >> headShift; }
    void enter(uint32_t p, uint32_t h) {
        const uint32_t link = p + kLinkOffset;
        older[link & kOlderMask] = head[h];
        head[h] = link;
    }
};

// Number of leading bytes on which a and b agree, at most limit. The areas
// may overlap (b lies after a).
inline uint32_t commonLength(const uint8_t* a, const uint8_t* b, uint32_t limit) {
    uint32_t n = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    while (limit - n >= 8) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (const uint64_t diff = x ^ y) return n + static_cast<uint32_t>(__builtin_ctzll(diff) >> 3);
        n += 8;
    }
#endif
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

// Four bytes in the machine's order, for comparing only.
inline uint32_t loadNative32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Flag bits gathered from bit 0 upwards; the high byte counts the free bits.
struct FlagAccumulator {
    uint32_t bits = 0xFF00;

    void record(uint32_t bit) { bits = ((bits >> 1) & ~0x80u) | (bit << 7); }
    bool full() const { return bits < 0x100; }
    // The unused bits come out as 1s, shifted in from the counter.
    uint8_t finalByte() const {
        uint32_t b = bits;
        while (b > 0xFF) b >>= 1;
        return static_cast<uint8_t>(b);
    }
};
}  // namespace

// Saturates where a 32-bit size_t would wrap: a wrapped bound would call an
// honest stream for a payload of gigabytes longer than its worst case.
size_t maxCompressedSize(size_t n) {
    const size_t headroom = std::numeric_limits<size_t>::max() - kMinBlockSize;
    if (n > headroom / 9 * 8) return std::numeric_limits<size_t>::max();
    return kMinBlockSize + n + n / 8;
}

namespace {

// The item at position i reads the input up to i + kItemReach - 1 at most:
// a window of 4098 bytes and the three bytes of each position it indexes.
constexpr uint32_t kItemReach = kMaxNearLength + kMinMatch - 1;

struct Match {
    uint32_t length;    // below kMinMatch: none
    uint32_t distance;
};

// The format's choice among the chain's candidates for position i (window:
// the bytes a match may cover there), starting from the link `link`.
inline Match longestMatch(const uint8_t* input, uint32_t i, uint32_t window, uint32_t link, const uint32_t* older) {
    uint32_t best = kMinMatch - 1;
    uint32_t bestDistance = 0;
    // A far candidate is emitted with at most kMaxFarLength bytes, and
    // once the best is longer than that no farther candidate can
    // replace it, so its length only matters up to kMaxFarLength + 1.
    const uint32_t farWindow = window < kMaxFarLength + 1 ? window : kMaxFarLength + 1;
    const uint32_t base = i + kLinkOffset;
    const uint8_t* const here = input + i;
    // Candidates lie ever farther back along a chain. Past the ring's
    // reach the chain ends; once a best longer than a far match
    // stands, only a candidate closer than 16 may replace it.
    uint32_t reach = kRingSize;
    // A candidate can only be longer than best if it agrees on every
    // byte up to offset best: first only that byte is compared, then
    // (best 3 or more) the four bytes ending there, which in texture
    // data of few distinct bytes turns away far more candidates.
    uint32_t wantedAt = best;
    uint32_t wanted = here[best];
    bool fourBytes = false;
    while (base - link <= reach) {
        const uint32_t candidate = link - kLinkOffset;
        link = older[link & kOlderMask];
        const uint8_t* at = input + candidate + wantedAt;
        if (fourBytes ? loadNative32(at) != wanted : *at != wanted) continue;
        const uint32_t distance = i - candidate;
        const uint32_t length =
            commonLength(input + candidate, here, distance > kMaxNearDistance ? farWindow : window);
        if (length > best && (length <= kMaxFarLength || distance < kCloseDistance || best <= kMaxFarLength)) {
            best = length;
            bestDistance = distance;
            if (best >= window) break;  // nothing can be longer
            if (best > kMaxFarLength) reach = kCloseDistance - 1;
            wantedAt = best - 3;
            wanted = loadNative32(here + wantedAt);
            fourBytes = true;
        }
    }
    return {best, bestDistance};
}

// Compresses from point on, stopping before the first item that would read
// at or beyond `available` (all of the input when available is n), and
// finishes the block when the input is used up. Returns the block length
// once finished, else 0 with point moved on.
size_t compressFromPoint(const uint8_t* input, uint32_t n, uint32_t available, uint8_t* output,
                         CompressionPoint& point) {
    MatchIndex index;
    if (!index.allocate(n)) return 0;

    if (point.position == 0 && point.cursor == 0) {
        storeU32(output, kMagic);
        output[4] = kVersion;
        output[5] = kHeaderFixedByte;
        storeU16(output + 6, 0);
        storeU32(output + kUncompressedSizeAt, n);
        storeU32(output + kCompressedSizeAt, 0);
        point.cursor = kMinBlockSize;
        point.itemFlagAt = kFirstItemFlagAt;
        point.formFlagAt = kFirstFormFlagAt;
        point.itemFlagBits = point.formFlagBits = 0xFF00;
    } else {
        // The search only ever follows links to the last kRingSize positions,
        // so entering those again rebuilds every chain it can walk.
        const uint32_t from = point.position > kRingSize ? point.position - kRingSize : 0;
        for (uint32_t p = from; p < point.position; ++p) index.enter(p, index.headOf(trigramOf(input + p)));
    }

    size_t itemFlagAt = point.itemFlagAt;
    size_t formFlagAt = point.formFlagAt;
    size_t cursor = point.cursor;
    FlagAccumulator itemFlags, formFlags;
    itemFlags.bits = point.itemFlagBits;
    formFlags.bits = point.formFlagBits;

    uint32_t i = point.position;
    while (i < n) {
        if (available < n && (available < kItemReach || i > available - kItemReach)) {
            point.position = i;
            point.cursor = static_cast<uint32_t>(cursor);
            point.itemFlagAt = static_cast<uint32_t>(itemFlagAt);
            point.formFlagAt = static_cast<uint32_t>(formFlagAt);
            point.itemFlagBits = itemFlags.bits;
            point.formFlagBits = formFlags.bits;
            return 0;
        }
        const uint32_t left = n - i;
        if (left < kMinMatch) {
            // Too short to start a match or to be indexed.
            output[cursor++] = input[i++];
            itemFlags.record(0);
        } else {
            const uint32_t window = left < kMaxNearLength ? left : kMaxNearLength;
            uint32_t trigram = trigramOf(input + i);
            const uint32_t h = index.headOf(trigram);
            const Match best = longestMatch(input, i, window, index.head[h], index.older);
            if (best.length < kMinMatch) {
                index.enter(i, h);
                output[cursor++] = input[i++];
                itemFlags.record(0);
            } else {
                uint32_t length = best.length;
                itemFlags.record(1);
                if (best.distance <= kMaxNearDistance) {
                    formFlags.record(1);
                    output[cursor++] = static_cast<uint8_t>((((length - kMinMatch) >> 8) << 4) | (best.distance - 1));
                    output[cursor++] = static_cast<uint8_t>((length - kMinMatch) & 0xFF);
                } else {
                    if (length > kMaxFarLength) length = kMaxFarLength;
                    formFlags.record(0);
                    const uint32_t far = best.distance - kMinFarDistance;
                    output[cursor++] = static_cast<uint8_t>(((far >> 8) << 5) | (length - kMinMatch));
                    output[cursor++] = static_cast<uint8_t>(far & 0xFF);
                }
                // Every position covered by the match is indexed, except the
                // last two of the input.
                const uint32_t end = i + length;
                const uint32_t indexEnd = end < n - kMinMatch + 1 ? end : n - kMinMatch + 1;
                index.enter(i, h);
                for (uint32_t p = i + 1; p < indexEnd; ++p) {
                    trigram = trigram >> 8 | static_cast<uint32_t>(input[p + 2]) << 16;
                    index.enter(p, index.headOf(trigram));
                }
                i = end;
            }
        }

        if (itemFlags.full()) {
            output[itemFlagAt] = static_cast<uint8_t>(itemFlags.bits);
            itemFlagAt = cursor++;
            itemFlags = FlagAccumulator();
        }
        if (formFlags.full()) {
            output[formFlagAt] = static_cast<uint8_t>(formFlags.bits);
            formFlagAt = cursor++;
            formFlags = FlagAccumulator();
        }
    }

    output[itemFlagAt] = itemFlags.finalByte();
    output[formFlagAt] = formFlags.finalByte();
    storeU32(output + kCompressedSizeAt, static_cast<uint32_t>(cursor));
    return cursor;
}

}  // namespace

size_t compress(const uint8_t* input, int32_t inputLength, uint8_t* output) {
    if (inputLength < 0 || !output || (inputLength > 0 && !input)) return 0;
    CompressionPoint point;
    const uint32_t n = static_cast<uint32_t>(inputLength);
    return compressFromPoint(input, n, n, output, point);
}

bool compressBeginning(const uint8_t* input, uint32_t available, int32_t inputLength, uint8_t* output,
                       CompressionPoint& point) {
    point = CompressionPoint();
    if (inputLength < 0 || !output || (available > 0 && !input)) return false;
    const uint32_t n = static_cast<uint32_t>(inputLength);
    if (available >= n) return false;  // nothing to gain: compress it whole
    compressFromPoint(input, n, available, output, point);
    return point.cursor != 0;
}

size_t compressRest(const uint8_t* input, int32_t inputLength, uint8_t* output, const CompressionPoint& point) {
    if (inputLength < 0 || !output || (inputLength > 0 && !input)) return 0;
    const uint32_t n = static_cast<uint32_t>(inputLength);
    if (point.position > n) return 0;
    CompressionPoint at = point;
    return compressFromPoint(input, n, n, output, at);
}

}  // namespace JdlzCodec
