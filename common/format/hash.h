// String hashes and checksums.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// h = h * 33 + c over the bytes taken as signed chars, seeded with 0xFFFFFFFF.
uint32_t StrHash33(const char* text);
// StrHash33 of toUpper(text).
uint32_t upperStrHash33(const std::string& text);
// The same with the multiplier 34.
uint32_t StrHash34(const char* text);
uint32_t upperStrHash34(const std::string& text);

// CRC-32 of ISO-HDLC / zlib (reflected 0xEDB88320, init and final xor ~0).
uint32_t crc32(const void* bytes, size_t count);
// Continues a CRC-32 over more bytes: crc32Continue(crc32(a), b) is the
// CRC-32 of a followed by b; crc32Continue(0, b) is crc32(b).
uint32_t crc32Continue(uint32_t previous, const void* bytes, size_t count);

// Bytes to add to value to reach the next multiple; 0 when it is one already
// or when multiple is 0.
uint32_t paddingTo(uint32_t value, uint32_t multiple);

// a + r / 32768 * (b - a) with r from the C library's rand().
float randomFloat(float a, float b);
