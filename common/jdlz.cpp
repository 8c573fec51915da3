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

// The last kRingSize indexed positions, chained per bucket newest first.
// Position p lives in ring slot p mod kRingSize; links name slots plus one,
// so that 0 ends a chain and the zero-filled tables start empty. The arrays
// are kept apart so that walking a chain touches only the links.
struct MatchIndex {
    uint16_t older[kRingSize + 1];
    uint16_t newer[kRingSize + 1];
    uint32_t position[kRingSize + 1];
    uint16_t bucketPlusOne[kRingSize + 1];  // 0 while the slot is empty
    uint16_t head[kBucketCount];

    void enter(uint32_t p, uint32_t bucket) {
        const uint32_t link = p % kRingSize + 1;
        if (bucketPlusOne[link]) {
            // The slot's previous position is the oldest in the ring, so
            // it ends its chain: only its newer neighbour points at it.
            if (newer[link])
                older[newer[link]] = older[link];
            else
                head[bucketPlusOne[link] - 1] = older[link];
            if (older[link]) newer[older[link]] = newer[link];
        }
        position[link] = p;
        bucketPlusOne[link] = static_cast<uint16_t>(bucket + 1);
        newer[link] = 0;
        older[link] = head[bucket];
        if (older[link]) newer[older[link]] = static_cast<uint16_t>(link);
        head[bucket] = static_cast<uint16_t>(link);
    }
};

struct MatchIndexFree {
    void operator()(MatchIndex* index) const { std::free(index); }
};

// Number of leading bytes on which a and b agree, at most limit. The areas
// may overlap (b lies after a).
uint32_t commonLength(const uint8_t* a, const uint8_t* b, uint32_t limit) {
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

}  // namespace

size_t maxCompressedSize(size_t n) { return kMinBlockSize + n + n / 8; }

size_t compress(const uint8_t* input, int32_t inputLength, uint8_t* output) {
    if (inputLength < 0 || !output || (inputLength > 0 && !input)) return 0;
    std::unique_ptr<MatchIndex, MatchIndexFree> index(static_cast<MatchIndex*>(std::calloc(1, sizeof(MatchIndex))));
    if (!index) return 0;
    const uint32_t n = static_cast<uint32_t>(inputLength);

    storeU32(output, kMagic);
    output[4] = kVersion;
    output[5] = kHeaderFixedByte;
    storeU16(output + 6, 0);
    storeU32(output + kUncompressedSizeAt, n);
    storeU32(output + kCompressedSizeAt, 0);

    size_t itemFlagAt = kFirstItemFlagAt;
    size_t formFlagAt = kFirstFormFlagAt;
    size_t cursor = kMinBlockSize;
    FlagAccumulator itemFlags, formFlags;

    uint32_t i = 0;
    while (i < n) {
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
            for (uint32_t link = index->head[bucket]; link; link = index->older[link]) {
                const uint32_t candidate = index->position[link];
                const uint32_t distance = i - candidate;
                // Chains run from near to far: once a best longer than a far
                // match stands, no farther candidate may replace it.
                if (best > kMaxFarLength && distance >= kCloseDistance) break;
                // Only a candidate that also agrees at offset best can be longer.
                if (input[candidate + best] != input[i + best]) continue;
                const uint32_t length = commonLength(input + candidate, input + i, window);
                if (length > best && (length <= kMaxFarLength || distance < kCloseDistance || best <= kMaxFarLength)) {
                    best = length;
                    bestDistance = distance;
                    if (best >= window) break;  // nothing can be longer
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
                const uint32_t lastIndexed = n - kMinMatch;
                for (uint32_t p = i; p < end && p <= lastIndexed; ++p) index->enter(p, bucketOf(input + p));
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
        if (itemFlags & 1) {
            if (end - cursor < 2) return fail(DecodeStatus::streamPastEnd);
            const uint32_t b0 = block[cursor], b1 = block[cursor + 1];
            cursor += 2;
            uint32_t length, distance;
            if (formFlags & 1) {
                length = (((b0 & 0xF0) << 4) | b1) + kMinMatch;
                distance = (b0 & 0x0F) + 1;
            } else {
                length = (b0 & 0x1F) + kMinMatch;
                distance = (((b0 & 0xE0) << 3) | b1) + kMinFarDistance;
            }
            formFlags >>= 1;
            if (distance > o) return fail(DecodeStatus::matchBeforeStart);
            if (length > size - o) return fail(DecodeStatus::matchPastDeclaredSize);
            uint8_t* to = output + o;
            const uint8_t* from = to - distance;
            // A distance shorter than the length repeats the last distance
            // bytes. Copying in chunks that double keep source and target
            // apart while the span written stays a whole number of periods.
            for (uint32_t done = 0, span = distance; done < length; done += span, span += span) {
                const uint32_t chunk = span < length - done ? span : length - done;
                std::memcpy(to + done, from, chunk);
            }
            o += length;
        } else {
            if (o < size) output[o++] = block[cursor];
            ++cursor;  // a literal beyond the declared size is skipped
        }

        itemFlags >>= 1;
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
