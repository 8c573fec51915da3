#include "jdlz.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "byte_io.h"

namespace JdlzCodec {

namespace {

// Block layout (docs/jdlz.md, "Block header").
constexpr size_t kUncompressedSizeAt = 8;
constexpr size_t kCompressedSizeAt = 12;
constexpr size_t kFirstItemFlagAt = 16;
constexpr size_t kFirstFormFlagAt = 17;
constexpr uint8_t kHeaderFixedByte = 0x10;

// Match limits (docs/jdlz.md, "Items").
constexpr uint32_t kMinMatch = 3;
constexpr uint32_t kMaxNearDistance = 16;
constexpr uint32_t kMaxNearLength = 4098;
constexpr uint32_t kMinFarDistance = 17;
constexpr uint32_t kMaxFarLength = 34;

// Match index (docs/jdlz.md, "Match search").
constexpr uint32_t kRingSize = 2064;  // the largest far distance
constexpr uint32_t kBucketCount = 8192;
constexpr uint32_t kBucketMask = kBucketCount - 1;
constexpr uint32_t kBucketMultiplier = 0xFFFFFE5Fu;  // -417
// A candidate this close may replace a best match longer than kMaxFarLength.
constexpr uint32_t kCloseDistance = 16;

uint32_t bucketOf(const uint8_t* p) {
    const uint32_t x = ((((static_cast<uint32_t>(p[2]) << 4) ^ p[1]) << 4) ^ p[0]);
    return (x * kBucketMultiplier) & kBucketMask;
}

// The indexed positions chained per bucket, newest first. Every position
// with three bytes left is entered in increasing order, so when the search
// stands at i the positions i - 2064 to i - 1 are exactly the ring of the
// format's description, and a chain walked from its head until the first
// link farther back than 2064 visits that ring's bucket chain in its order.
// Links older than that are never followed, so they need no unlinking: an
// entry costs two stores. Links are stored as position + kLinkOffset, so the
// zero-filled tables read as "farther than any ring entry".
constexpr uint32_t kLinkOffset = kRingSize + 1;
constexpr uint32_t kOlderSlots = 4096;  // a power of two above kRingSize
constexpr uint32_t kOlderMask = kOlderSlots - 1;

struct MatchIndex {
    uint32_t head[kBucketCount];
    uint32_t older[kOlderSlots];  // per position p: the link its bucket's head held before p

    void enter(uint32_t p, uint32_t bucket) {
        older[p & kOlderMask] = head[bucket];
        head[bucket] = p + kLinkOffset;
    }
};

struct MatchIndexFree {
    void operator()(MatchIndex* index) const { std::free(index); }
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

// Copies n bytes, n at most 8, writing exactly those n.
inline void copyShort(uint8_t* to, const uint8_t* from, uint32_t n) {
    if (n >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else if (n) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}

// Copies n bytes, n at most 8, from a place with eight readable bytes to a
// place with eight writable ones. The bytes at to beyond n are read and
// written back unchanged, which spares a branch on n.
inline void copyShortMerged(uint8_t* to, const uint8_t* from, uint32_t n) {
    uint64_t fresh, old;
    std::memcpy(&fresh, from, 8);
    std::memcpy(&old, to, 8);
    // The low n bytes (n from 0 to 8), looked up rather than branched on.
    static constexpr uint64_t kLowBytes[9] = {0,
                                              0xFF,
                                              0xFFFF,
                                              0xFFFFFF,
                                              0xFFFFFFFF,
                                              0xFFFFFFFFFFull,
                                              0xFFFFFFFFFFFFull,
                                              0xFFFFFFFFFFFFFFull,
                                              ~uint64_t(0)};
    const uint64_t keep = kLowBytes[n];
    const uint64_t merged = (fresh & keep) | (old & ~keep);
    std::memcpy(to, &merged, 8);
}

// Writes length bytes at to, each a copy of the byte distance places before
// it, as a byte-by-byte copy front to back would. Changes nothing beyond
// to + length; roomAfter is how many bytes from to on may be touched.
inline void copyMatch(uint8_t* to, uint32_t distance, uint32_t length, uint32_t roomAfter) {
    const uint8_t* from = to - distance;
    if (distance >= 8) {
        // Eight bytes at a time never read a byte this copy has yet to write.
        if (roomAfter >= length + 8) {
            // Whole eights, then the last one to eight bytes merged into place.
            uint32_t done = 0;
            for (; done + 8 < length; done += 8) {
                uint64_t chunk;
                std::memcpy(&chunk, from + done, 8);
                std::memcpy(to + done, &chunk, 8);
            }
            copyShortMerged(to + done, from + done, length - done);
            return;
        }
        if (length < 8) {
            copyShort(to, from, length);
            return;
        }
        uint32_t done = 0;
        for (; done + 8 <= length; done += 8) {
            uint64_t chunk;
            std::memcpy(&chunk, from + done, 8);
            std::memcpy(to + done, &chunk, 8);
        }
        if (done < length) {
            // The last eight bytes again, ending at the end of the match.
            uint64_t chunk;
            std::memcpy(&chunk, from + length - 8, 8);
            std::memcpy(to + length - 8, &chunk, 8);
        }
    } else if (distance == 1) {
        std::memset(to, from[0], length);
    } else if (length <= 16) {
        for (uint32_t k = 0; k < length; ++k) to[k] = from[k];
    } else {
        // A distance shorter than the length repeats the last distance bytes.
        // Chunks that double keep source and target apart while the span
        // written stays a whole number of periods.
        for (uint32_t done = 0, span = distance; done < length; done += span, span += span) {
            const uint32_t chunk = span < length - done ? span : length - done;
            std::memcpy(to + done, from, chunk);
        }
    }
}

}  // namespace

size_t maxCompressedSize(size_t n) { return kMinBlockSize + n + n / 8; }

namespace {

// The item at position i reads the input up to i + kItemReach - 1 at most:
// a window of 4098 bytes and the three bytes of each position it indexes.
constexpr uint32_t kItemReach = kMaxNearLength + kMinMatch - 1;

// Compresses from point on, stopping before the first item that would read
// at or beyond `available` (all of the input when available is n), and
// finishes the block when the input is used up. Returns the block length
// once finished, else 0 with point moved on.
size_t compressFromPoint(const uint8_t* input, uint32_t n, uint32_t available, uint8_t* output,
                         CompressionPoint& point) {
    std::unique_ptr<MatchIndex, MatchIndexFree> index(static_cast<MatchIndex*>(std::calloc(1, sizeof(MatchIndex))));
    if (!index) return 0;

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
        for (uint32_t p = from; p < point.position; ++p) index->enter(p, bucketOf(input + p));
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
            const uint32_t bucket = bucketOf(input + i);
            uint32_t best = kMinMatch - 1;
            uint32_t bestDistance = 0;
            // A far candidate is emitted with at most kMaxFarLength bytes, and
            // once the best is longer than that no farther candidate can
            // replace it, so its length only matters up to kMaxFarLength + 1.
            const uint32_t farWindow = window < kMaxFarLength + 1 ? window : kMaxFarLength + 1;
            const uint32_t base = i + kLinkOffset;
            // Candidates lie ever farther back along a chain. Past the ring's
            // reach the chain ends; once a best longer than a far match
            // stands, only a candidate closer than 16 may replace it.
            uint32_t reach = kRingSize;
            uint8_t wanted = input[i + best];
            for (uint32_t link = index->head[bucket]; base - link <= reach;) {
                const uint32_t candidate = link - kLinkOffset;
                link = index->older[candidate & kOlderMask];
                // Only a candidate that also agrees at offset best can be longer.
                if (input[candidate + best] != wanted) continue;
                const uint32_t distance = i - candidate;
                const uint32_t length = commonLength(input + candidate, input + i,
                                                     distance > kMaxNearDistance ? farWindow : window);
                if (length > best && (length <= kMaxFarLength || distance < kCloseDistance || best <= kMaxFarLength)) {
                    best = length;
                    bestDistance = distance;
                    if (best >= window) break;  // nothing can be longer
                    if (best > kMaxFarLength) reach = kCloseDistance - 1;
                    wanted = input[i + best];
                }
            }

            if (best < kMinMatch) {
                index->enter(i, bucket);
                output[cursor++] = input[i++];
                itemFlags.record(0);
            } else {
                uint32_t length = best;
                itemFlags.record(1);
                if (bestDistance <= kMaxNearDistance) {
                    formFlags.record(1);
                    output[cursor++] = static_cast<uint8_t>((((length - kMinMatch) >> 8) << 4) | (bestDistance - 1));
                    output[cursor++] = static_cast<uint8_t>((length - kMinMatch) & 0xFF);
                } else {
                    if (length > kMaxFarLength) length = kMaxFarLength;
                    formFlags.record(0);
                    const uint32_t far = bestDistance - kMinFarDistance;
                    output[cursor++] = static_cast<uint8_t>(((far >> 8) << 5) | (length - kMinMatch));
                    output[cursor++] = static_cast<uint8_t>(far & 0xFF);
                }
                // Every position covered by the match is indexed, except the
                // last two of the input.
                const uint32_t end = i + length;
                const uint32_t indexEnd = end < n - kMinMatch + 1 ? end : n - kMinMatch + 1;
                for (uint32_t p = i; p < indexEnd; ++p) index->enter(p, bucketOf(input + p));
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

uint32_t declaredSize(const uint8_t* block, size_t blockSize) {
    if (!block || blockSize < kHeaderSize) return 0;
    if (loadU32(block) != kMagic || block[4] != kVersion) return 0;
    return loadU32(block + kUncompressedSizeAt);
}

const char* statusText(DecodeStatus status) {
    switch (status) {
        case DecodeStatus::ok:
            return "ok";
        case DecodeStatus::notJdlz:
            return "not a JDLZ block";
        case DecodeStatus::badCompressedSize:
            return "compressed size does not fit the block";
        case DecodeStatus::outputTooSmall:
            return "declared size exceeds the output buffer";
        case DecodeStatus::streamPastEnd:
            return "stream runs past the compressed size";
        case DecodeStatus::matchBeforeStart:
            return "match reaches before the start of the output";
        case DecodeStatus::matchPastDeclaredSize:
            return "match runs past the declared size";
    }
    return "unknown status";
}

DecodeResult decode(const uint8_t* block, size_t blockSize, uint8_t* output, size_t capacity) {
    DecodeResult result;
    if (!block || blockSize < kHeaderSize || loadU32(block) != kMagic || block[4] != kVersion) return result;
    const uint32_t size = loadU32(block + kUncompressedSizeAt);
    const uint32_t compressedSize = loadU32(block + kCompressedSizeAt);
    result.declaredSize = size;
    if (compressedSize < kMinBlockSize || compressedSize > blockSize) {
        result.status = DecodeStatus::badCompressedSize;
        return result;
    }
    if (size > capacity || (size > 0 && !output)) {
        result.status = DecodeStatus::outputTooSmall;
        return result;
    }

    const size_t end = compressedSize;
    uint32_t itemFlags = block[kFirstItemFlagAt] | 0x100u;
    uint32_t formFlags = block[kFirstFormFlagAt] | 0x100u;
    size_t cursor = kMinBlockSize;
    uint32_t o = 0;
    auto fail = [&](DecodeStatus status) {
        result.status = status;
        result.produced = o;
        return result;
    };

    while (cursor < end) {
        if (!(itemFlags & 1)) {
            // A run of literals: every item up to the register's next match
            // bit, or up to its stop bit when none is left. Copied at once,
            // with the bytes that would land beyond the declared size skipped.
            uint32_t run = static_cast<uint32_t>(__builtin_ctz(itemFlags));
            if (run > end - cursor) run = static_cast<uint32_t>(end - cursor);
            const uint32_t kept = run < size - o ? run : size - o;
            if (end - cursor >= 8 && size - o >= 8)
                copyShortMerged(output + o, block + cursor, kept);
            else
                copyShort(output + o, block + cursor, kept);
            o += kept;
            cursor += run;
            itemFlags >>= run;
        } else {
            if (end - cursor < 2) return fail(DecodeStatus::streamPastEnd);
            const uint32_t b0 = block[cursor], b1 = block[cursor + 1];
            cursor += 2;
            // Both forms decoded and one chosen by mask: the form bits are
            // as unpredictable as the data.
            const uint32_t nearMask = 0u - (formFlags & 1);
            const uint32_t length = (((((b0 & 0xF0) << 4) | b1) & nearMask) | ((b0 & 0x1F) & ~nearMask)) + kMinMatch;
            const uint32_t distance =
                (((b0 & 0x0F) + 1) & nearMask) | (((((b0 & 0xE0) << 3) | b1) + kMinFarDistance) & ~nearMask);
            formFlags >>= 1;
            if (distance > o) return fail(DecodeStatus::matchBeforeStart);
            if (length > size - o) return fail(DecodeStatus::matchPastDeclaredSize);
            copyMatch(output + o, distance, length, size - o);
            o += length;
            itemFlags >>= 1;
        }

        if (itemFlags == 1) {
            if (cursor >= end) return fail(DecodeStatus::streamPastEnd);
            itemFlags = block[cursor++] | 0x100u;
        }
        if (formFlags == 1) {
            if (cursor >= end) return fail(DecodeStatus::streamPastEnd);
            formFlags = block[cursor++] | 0x100u;
        }
    }
    result.status = DecodeStatus::ok;
    result.produced = o;
    return result;
}

uint32_t decompress(const uint8_t* block, size_t blockSize, uint8_t* output, size_t capacity) {
    const DecodeResult result = decode(block, blockSize, output, capacity);
    return result.status == DecodeStatus::ok ? result.declaredSize : 0;
}

}  // namespace JdlzCodec
