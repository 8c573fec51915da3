/*
 * String hashes, a table-driven CRC-32 that can be continued, and small padding and random number
 * helpers.
 */
#include "hash.h"

#include <cstdlib>

#include "text.h"

namespace {

// Arithmetic wraps modulo 2^32: "A" with multiplier 33 gives -33 + 65 = 32. Text must end in a
// zero byte; an empty one returns the seed.
uint32_t stringHash(const char* text, uint32_t multiplier) {
    uint32_t h = 0xFFFFFFFFu;
    // Bytes are signed chars sign-extended: 0x80-0xFF add a negative number.
    for (const char* p = text; *p; ++p)
        h = h * multiplier + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    return h;
}

}  // namespace

uint32_t StrHash33(const char* text) { return stringHash(text, 33); }
// Passed on as a C string, so a zero byte inside text ends the hash there.
uint32_t upperStrHash33(const std::string& text) { return StrHash33(toUpper(text).c_str()); }
uint32_t StrHash34(const char* text) { return stringHash(text, 34); }
uint32_t upperStrHash34(const std::string& text) { return StrHash34(toUpper(text).c_str()); }

namespace {

struct CrcTable {
    uint32_t entries[256];
    CrcTable() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            // One step per bit of the index, lowest first, so the CRC loop can take a whole byte
            // per lookup.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[i] = c;
        }
    }
};

}  // namespace

uint32_t crc32Continue(uint32_t previous, const void* bytes, size_t count) {
    // Built once, safely also when several threads ask first.
    static const CrcTable table;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    // Undoes the final inversion of the previous call, which lets pieces chain; a previous of 0
    // becomes the all-ones start.
    uint32_t crc = ~previous;
    for (size_t i = 0; i < count; ++i) crc = table.entries[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint32_t crc32(const void* bytes, size_t count) { return crc32Continue(0, bytes, count); }

uint32_t paddingTo(uint32_t value, uint32_t multiple) {
    if (multiple == 0) return 0;
    // The outer remainder turns a full multiple into 0: for multiple 4, value 10 gives 2 and value
    // 8 gives 0.
    return (multiple - value % multiple) % multiple;
}

float randomFloat(float a, float b) {
    // Keeps r within 0 to 32767, so the fraction of b - a added stays below 1.
    const int r = std::rand() % 32768;
    return a + static_cast<float>(r) / 32768.0f * (b - a);
}
