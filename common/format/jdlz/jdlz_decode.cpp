// The JDLZ decoder: the exact item-by-item loop for the edges and a fast
// loop of whole 16-byte copies between them.
#include "jdlz.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__i386__) || defined(__x86_64__)
#include <tmmintrin.h>
#endif

#include "byte_io.h"
#include "jdlz_block.h"

namespace JdlzCodec {

using namespace block;

namespace {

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

namespace {

// Where a decode stands between items: both flag registers hold at least one
// unused bit (a register that empties is reloaded right after the item).
struct DecodeState {
    size_t cursor = kMinBlockSize;
    uint32_t o = 0;
    uint32_t itemFlags = 0, formFlags = 0;
};

// Decodes item by item, writing nothing beyond each item, until the stream
// ends or, between items, o has reached pauseAt. Returns ok in both cases.
DecodeStatus decodeExactly(const uint8_t* block, size_t end, uint8_t* output, uint32_t size, uint32_t pauseAt,
                           DecodeState& state) {
    size_t cursor = state.cursor;
    uint32_t o = state.o;
    uint32_t itemFlags = state.itemFlags, formFlags = state.formFlags;
    DecodeStatus status = DecodeStatus::ok;

    while (cursor < end && o < pauseAt) {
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
            if (end - cursor < 2) {
                status = DecodeStatus::streamPastEnd;
                break;
            }
            const uint32_t b0 = block[cursor], b1 = block[cursor + 1];
            cursor += 2;
            // Both forms decoded and one chosen by mask: the form bits are
            // as unpredictable as the data.
            const uint32_t nearMask = 0u - (formFlags & 1);
            const uint32_t length = (((((b0 & 0xF0) << 4) | b1) & nearMask) | ((b0 & 0x1F) & ~nearMask)) + kMinMatch;
            const uint32_t distance =
                (((b0 & 0x0F) + 1) & nearMask) | (((((b0 & 0xE0) << 3) | b1) + kMinFarDistance) & ~nearMask);
            formFlags >>= 1;
            if (distance > o) {
                status = DecodeStatus::matchBeforeStart;
                break;
            }
            if (length > size - o) {
                status = DecodeStatus::matchPastDeclaredSize;
                break;
            }
            copyMatch(output + o, distance, length, size - o);
            o += length;
            itemFlags >>= 1;
        }

        if (itemFlags == 1) {
            if (cursor >= end) {
                status = DecodeStatus::streamPastEnd;
                break;
            }
            itemFlags = block[cursor++] | 0x100u;
        }
        if (formFlags == 1) {
            if (cursor >= end) {
                status = DecodeStatus::streamPastEnd;
                break;
            }
            formFlags = block[cursor++] | 0x100u;
        }
    }
    state.cursor = cursor;
    state.o = o;
    state.itemFlags = itemFlags;
    state.formFlags = formFlags;
    return status;
}

// ---- The fast loop ------------------------------------------------------------
//
// Each step is a literal run (the item-flag register's zero bits up to its
// next one bit, at most 8 literals) copied as 16 bytes whatever its length,
// then either the next item-flag byte or one match copied in 16-byte pieces
// whatever its length. So a step writes up to 15 bytes past its last item,
// bytes the exact decoder would not write (yet). The loop only runs where
// that cannot show:
//
// - It starts once kFastStart bytes are out: a match reaches back at most
//   2064 bytes, so none can reach before the output's start, and the 16-byte
//   loads behind a match stay in the output.
// - Every byte written beyond the items lies in the 15 bytes after the
//   current item end, and the items that follow overwrite it before decoding
//   can end, fail or fall short, because:
//   * a step starts only while o <= S - kFastTail. A step adds at most
//     8 + 4098 bytes and writes at most 15 beyond them, so nothing it writes
//     reaches S, and when the exact loop takes over, o <= S - 4114: a match
//     beginning among the stray bytes (below o + 15) ends by S - 1. So no item
//     can fail until they are all overwritten (a match before the start no
//     longer can happen at all);
//   * a step starts only while kFastStreamTail stream bytes are left. A step
//     consumes at most 8 + 2 + 2 of them, so the exact loop takes over with at
//     least 52 left: items, each byte of which gives at least one output
//     byte, and one flag byte per 8 items at most; they write well over 15
//     bytes before the stream can end or turn out cut short.
// - It needs no check of its own on the stream, as the 16 + 2 + 2 bytes a
//   step may read from the cursor lie inside it, and none on the output.
// Both limits are checked before every step, in whichever of the unrolled
// copies of the step it runs (eightMatches below), so the grouping of steps
// changes none of this.
constexpr uint32_t kMaxMatchDistance = kRingSize;  // 2064
constexpr uint32_t kFastStart = kMaxMatchDistance;
constexpr uint32_t kMaxRunPerStep = 8;
constexpr uint32_t kStrayBytes = 15;
constexpr uint32_t kFastTail = kMaxRunPerStep + kMaxNearLength + kStrayBytes + kMaxNearLength + 1;  // 8220
constexpr uint32_t kFastStreamTail = 64;

// How a match's first byte b0 and its form decode, looked up instead of
// computed. Length and distance travel together in one 32-bit word, the
// length in the low half, the distance in the high one:
//   base + ((b1 | b1 << 16) & b1Mask)
// where b1Mask keeps the copy of b1 that the form places: the low byte of a
// near match's length, of a far match's distance. That decodes both with a
// handful of operations and no branch on the form.
struct MatchCode {
    uint32_t base;    // length | distance << 16 with b1 = 0
    uint32_t b1Mask;  // 0xFF for a near match, 0xFF << 16 for a far one
};

// How a match is copied. The first 16 bytes are the 16 bytes at the source
// passed through a pattern (for a near match of distance d below 16, byte k
// repeats source byte k mod d); the rest of a longer match goes in 16-byte
// pieces: each a copy of the 16 bytes one distance back (16 or more), or,
// below 16, the first piece again, `step` bytes (a whole number of periods)
// after the one before.
struct MatchCopy {
    uint8_t step;
    // Where the pattern starts in patterns: 16 times the distance below 16,
    // else 0 (bytes stay in place). An offset, not an index, so that finding
    // the pattern costs no shift.
    uint8_t patternAt;
};

// Both indexed [b0][form flag], so b0 * 2 + flag, one address computation,
// finds an entry in each.
struct MatchTables {
    MatchCopy copies[256][2];
    MatchCode codes[256][2];
    alignas(16) uint8_t patterns[16 * 16];
};

constexpr MatchTables makeMatchTables() {
    MatchTables t{};
    for (uint32_t k = 0; k < 16; ++k) t.patterns[k] = static_cast<uint8_t>(k);
    for (uint32_t d = 1; d < 16; ++d)
        for (uint32_t k = 0; k < 16; ++k) t.patterns[16 * d + k] = static_cast<uint8_t>(k % d);
    for (uint32_t b0 = 0; b0 < 256; ++b0) {
        // Far (form flag 0): b1 is the low byte of distance - 17.
        const uint32_t farLength = (b0 & 0x1F) + kMinMatch;
        const uint32_t farDistance = ((b0 & 0xE0) << 3) + kMinFarDistance;
        t.codes[b0][0] = {farLength | farDistance << 16, 0xFFu << 16};
        t.copies[b0][0] = {16, 0};

        // Near (form flag 1): b1 is the low byte of length - 3.
        const uint32_t nearLength = ((b0 & 0xF0) << 4) + kMinMatch;
        const uint32_t d = (b0 & 0x0F) + 1;
        t.codes[b0][1] = {nearLength | d << 16, 0xFFu};
        // Pieces a whole number of periods apart repeat the first one.
        t.copies[b0][1] = {static_cast<uint8_t>(16 / d * d), static_cast<uint8_t>(d < 16 ? 16 * d : 0)};
    }
    return t;
}

constexpr MatchTables kMatchTables = makeMatchTables();

// The 16-byte moves of each path. Bytes shifts are plain memcpy; the
// compiler turns them into the machine's widest moves.
struct PortableBytes {
    struct Piece {
        uint8_t b[16];
    };
    static Piece load(const uint8_t* p) {
        Piece v;
        std::memcpy(v.b, p, 16);
        return v;
    }
    static void store(uint8_t* p, const Piece& v) { std::memcpy(p, v.b, 16); }
    // Stores a match's first 16 bytes and returns them.
    static Piece firstPiece(uint8_t* to, const uint8_t* from, size_t patternAt) {
        if (patternAt) {
            // An overlapping near match: byte by byte, each written before
            // it is read again, as the format defines the copy.
            for (uint32_t k = 0; k < 16; ++k) to[k] = from[k];
            return load(to);
        }
        const Piece v = load(from);
        store(to, v);
        return v;
    }
};

#if defined(__SSE2__)
struct Sse2Bytes {
    using Piece = __m128i;
    static Piece load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(uint8_t* p, Piece v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static Piece firstPiece(uint8_t* to, const uint8_t* from, size_t patternAt) {
        Piece v;
        // Far matches and near ones of distance 16, most of all, tested
        // first: a switch would cost an indirect jump on every match.
        if (__builtin_expect(patternAt == 0, 1)) {
            v = load(from);
            store(to, v);
            return v;
        }
        // The periods that fill a register by broadcast, the usual ones in
        // texture data; the others byte by byte.
        switch (patternAt / 16) {
            case 1:
                v = _mm_set1_epi8(static_cast<char>(from[0]));
                break;
            case 2: {
                uint16_t x;
                std::memcpy(&x, from, 2);
                v = _mm_set1_epi16(static_cast<short>(x));
                break;
            }
            case 4: {
                uint32_t x;
                std::memcpy(&x, from, 4);
                v = _mm_set1_epi32(static_cast<int>(x));
                break;
            }
            case 8:
                v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from));
                v = _mm_unpacklo_epi64(v, v);
                break;
            default:
                for (uint32_t k = 0; k < 16; ++k) to[k] = from[k];
                return load(to);
        }
        store(to, v);
        return v;
    }
};
#endif

#if defined(__i386__) || defined(__x86_64__)
#define VKR_JDLZ_SSSE3 1
#define VKR_SSSE3_TARGET __attribute__((target("ssse3")))
// The shuffle makes near and far matches one copy: the pattern of a far
// match (or a near one of distance 16) leaves the bytes where they are.
// The bytes loaded beyond a near match's source lie in the output below
// S and are shuffled away.
struct Ssse3Bytes {
    using Piece = __m128i;
    VKR_SSSE3_TARGET static Piece load(const uint8_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    VKR_SSSE3_TARGET static void store(uint8_t* p, Piece v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    VKR_SSSE3_TARGET static Piece firstPiece(uint8_t* to, const uint8_t* from, size_t patternAt) {
        const __m128i pattern = _mm_load_si128(reinterpret_cast<const __m128i*>(kMatchTables.patterns + patternAt));
        const Piece v = _mm_shuffle_epi8(load(from), pattern);
        store(to, v);
        return v;
    }
};
#else
#define VKR_SSSE3_TARGET
#endif

// Where the fast loop stands, kept in registers once inlined. Pointers
// rather than offsets: every address is then one register, with no offset to
// widen and add on each use.
struct FastCursor {
    const uint8_t* in;
    uint8_t* out;
    uint32_t itemFlags, formFlags;
    const uint8_t* inLimit;
    uint8_t* outLimit;
};

// One step or more: literal runs, and the item-flag bytes that fall due after
// them, up to the next match, which it decodes with the current form bit.
// False, between items, when a limit stops the loop before that match.
template <typename Bytes>
inline bool literalsAndMatch(FastCursor& c) {
    for (;;) {
        if (c.out > c.outLimit || c.in > c.inLimit) return false;
        const size_t run = static_cast<uint32_t>(__builtin_ctz(c.itemFlags));
        Bytes::store(c.out, Bytes::load(c.in));
        c.out += run;
        c.in += run;
        c.itemFlags >>= run;
        if (c.itemFlags != 1) break;
        c.itemFlags = *c.in++ | 0x100u;
    }

    const size_t form = c.formFlags & 1;
    const MatchCode code = kMatchTables.codes[c.in[0]][form];
    const MatchCopy& copy = kMatchTables.copies[c.in[0]][form];
    const uint32_t b1 = c.in[1];
    c.in += 2;
    const uint32_t lengthAndDistance = code.base + (b1 * 0x10001u & code.b1Mask);
    const uint32_t length = lengthAndDistance & 0xFFFF;
    const uint32_t distance = lengthAndDistance >> 16;
    uint8_t* const to = c.out;
    const auto first = Bytes::firstPiece(to, to - distance, copy.patternAt);
    if (length > 16) {
        if (copy.patternAt) {
            // Pieces a whole number of periods apart are all the first.
            for (uint32_t done = copy.step; done < length; done += copy.step) Bytes::store(to + done, first);
        } else {
            for (uint32_t done = 16; done < length; done += 16)
                Bytes::store(to + done, Bytes::load(to + done - distance));
        }
    }
    c.out += length;
    c.itemFlags >>= 1;
    c.formFlags >>= 1;
    if (c.itemFlags == 1) c.itemFlags = *c.in++ | 0x100u;
    return true;
}

// Eight matches, one per bit of a just loaded form-flag register, so the register
// needs no test for running out: that test would go one way or the other as
// the data does, a likely misprediction every eighth match. The fold unrolls
// the eight, each with its own branches.
template <typename Bytes, size_t... K>
inline bool eightMatches(FastCursor& c, std::index_sequence<K...>) {
    return ((static_cast<void>(K), literalsAndMatch<Bytes>(c)) && ...);
}

// Runs steps while both limits allow (see above); returns with state between
// items, ready for decodeExactly. Each path's function below flattens it, so
// the SSSE3 one is compiled for SSSE3 as a whole and the others not at all.
template <typename Bytes>
inline void decodeFastSteps(const uint8_t* block, uint8_t* output, size_t cursorLimit, uint32_t outputLimit,
                            DecodeState& state) {
    FastCursor c{block + state.cursor, output + state.o, state.itemFlags, state.formFlags,
                 block + cursorLimit, output + outputLimit};
    // A form-flag register of 0x100 or more was just loaded: all eight bits
    // unused. Up to there one match at a time, then eight at a time. The
    // form-flag byte that falls due after the eighth comes after the
    // item-flag byte that the eighth may have read, as the format orders them.
    bool going = true;
    while (going && c.formFlags < 0x100u) {
        going = literalsAndMatch<Bytes>(c);
        if (going && c.formFlags == 1) c.formFlags = *c.in++ | 0x100u;
    }
    while (going && eightMatches<Bytes>(c, std::make_index_sequence<8>())) c.formFlags = *c.in++ | 0x100u;

    state.cursor = static_cast<size_t>(c.in - block);
    state.o = static_cast<uint32_t>(c.out - output);
    state.itemFlags = c.itemFlags;
    state.formFlags = c.formFlags;
}

__attribute__((flatten)) void decodeFastPortable(const uint8_t* block, uint8_t* output, size_t cursorLimit, uint32_t outputLimit,
                        DecodeState& state) {
    decodeFastSteps<PortableBytes>(block, output, cursorLimit, outputLimit, state);
}

#if defined(__SSE2__)
__attribute__((flatten)) void decodeFastSse2(const uint8_t* block, uint8_t* output, size_t cursorLimit, uint32_t outputLimit,
                    DecodeState& state) {
    decodeFastSteps<Sse2Bytes>(block, output, cursorLimit, outputLimit, state);
}
#endif

#if VKR_JDLZ_SSSE3
VKR_SSSE3_TARGET __attribute__((flatten)) void decodeFastSsse3(const uint8_t* block, uint8_t* output, size_t cursorLimit,
                                      uint32_t outputLimit, DecodeState& state) {
    decodeFastSteps<Ssse3Bytes>(block, output, cursorLimit, outputLimit, state);
}

bool processorHasSsse3() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
}
#endif

using FastSteps = void (*)(const uint8_t*, uint8_t*, size_t, uint32_t, DecodeState&);

FastSteps fastStepsFor(DecodePath path) {
    switch (path) {
        case DecodePath::exact:
        case DecodePath::automatic:
            return nullptr;
        case DecodePath::portable:
            return decodeFastPortable;
        case DecodePath::sse2:
#if defined(__SSE2__)
            return decodeFastSse2;
#else
            return nullptr;
#endif
        case DecodePath::ssse3:
#if VKR_JDLZ_SSSE3
            return decodeFastSsse3;
#else
            return nullptr;
#endif
    }
    return nullptr;
}

DecodePath detectAutomaticPath() {
#if VKR_JDLZ_SSSE3
    if (processorHasSsse3()) return DecodePath::ssse3;
#endif
#if defined(__SSE2__)
    return DecodePath::sse2;
#else
    return DecodePath::portable;
#endif
}

}  // namespace

DecodePath automaticDecodePath() {
    static const DecodePath path = detectAutomaticPath();
    return path;
}

bool decodePathAvailable(DecodePath path) {
    switch (path) {
        case DecodePath::automatic:
        case DecodePath::exact:
        case DecodePath::portable:
            return true;
        case DecodePath::sse2:
        case DecodePath::ssse3:
            return fastStepsFor(path) && (path != DecodePath::ssse3 || automaticDecodePath() == DecodePath::ssse3);
    }
    return false;
}

const char* decodePathName(DecodePath path) {
    switch (path) {
        case DecodePath::automatic:
            return "automatic";
        case DecodePath::exact:
            return "exact";
        case DecodePath::portable:
            return "portable";
        case DecodePath::sse2:
            return "sse2";
        case DecodePath::ssse3:
            return "ssse3";
    }
    return "unknown";
}

DecodeResult decodeOnPath(const uint8_t* block, size_t blockSize, uint8_t* output, size_t capacity,
                          DecodePath path) {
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
    DecodeState state;
    state.itemFlags = block[kFirstItemFlagAt] | 0x100u;
    state.formFlags = block[kFirstFormFlagAt] | 0x100u;
    if (!decodePathAvailable(path) || path == DecodePath::automatic) path = automaticDecodePath();
    const FastSteps fast = fastStepsFor(path);
    DecodeStatus status = DecodeStatus::ok;
    if (fast && size >= kFastStart + kFastTail && end >= kMinBlockSize + kFastStreamTail) {
        const size_t cursorLimit = end - kFastStreamTail;
        const uint32_t outputLimit = size - kFastTail;
        status = decodeExactly(block, end, output, size, kFastStart, state);
        if (status == DecodeStatus::ok && state.cursor < end) fast(block, output, cursorLimit, outputLimit, state);
    }
    if (status == DecodeStatus::ok) status = decodeExactly(block, end, output, size, ~uint32_t(0), state);
    result.status = status;
    result.produced = state.o;
    return result;
}

DecodeResult decode(const uint8_t* block, size_t blockSize, uint8_t* output, size_t capacity) {
    return decodeOnPath(block, blockSize, output, capacity, DecodePath::automatic);
}

uint32_t decompress(const uint8_t* block, size_t blockSize, uint8_t* output, size_t capacity) {
    const DecodeResult result = decode(block, blockSize, output, capacity);
    return result.status == DecodeStatus::ok ? result.declaredSize : 0;
}

}  // namespace JdlzCodec
