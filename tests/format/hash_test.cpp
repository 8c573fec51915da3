/*
 * Pins the string hashes, crc32, paddingTo and randomFloat to fixed results, so that a change in
 * their arithmetic, signedness or wraparound shows up as a failed comparison.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "hash.h"

namespace {

struct HashCase {
    const char* text;
    uint32_t hash33;
};

TEST(StrHash33, KnownValues) {
    // Start at 0xFFFFFFFF, multiply by 33 and add each character, modulo 2^32: "A" gives -33 + 65
    // = 32, or 0x20.
    const HashCase cases[] = {
        {"", 0xFFFFFFFFu},
        {"A", 0x20u},
        {"ABC", 0x90E5u},
        {"\xE9", 0xFFFFFFC8u},  // bytes above 0x7F add a negative number
    };
    for (const HashCase& c : cases) EXPECT_EQ(StrHash33(c.text), c.hash33) << c.text;
}

TEST(StrHash34, KnownValues) {
    EXPECT_EQ(StrHash34("A"), 0x1Fu);
    EXPECT_EQ(StrHash34("ABC"), 0x9503u);
}

TEST(UpperStrHash33, IgnoresCaseOfLetters) {
    EXPECT_EQ(upperStrHash33("abc"), upperStrHash33("ABC"));
    EXPECT_EQ(upperStrHash33("abc"), StrHash33("ABC"));
    EXPECT_NE(StrHash33("zonda"), upperStrHash33("zonda"));
}

TEST(Crc32, CheckValueAndEmpty) {
    EXPECT_EQ(crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc32("", 0), 0u);
    EXPECT_EQ(crc32("The quick brown fox jumps over the lazy dog", 43), 0x414FA339u);
}

TEST(PaddingTo, Table) {
    // A multiple of 0 must give 0 rather than divide by zero, and 0xFFFFFFFF must give 1 although
    // rounding it up wraps past 32 bits.
    const struct {
        uint32_t value, multiple, padding;
    } cases[] = {{0, 16, 0}, {1, 16, 15},          {16, 16, 0},          {17, 16, 15},
                 {5, 0, 0},  {228 + 32, 128, 124}, {0xFFFFFFFFu, 128, 1}};
    for (const auto& c : cases) EXPECT_EQ(paddingTo(c.value, c.multiple), c.padding) << c.value << " " << c.multiple;
}

TEST(RandomFloat, StaysInHalfOpenRange) {
    for (int i = 0; i < 1000; ++i) {
        const float r = randomFloat(2.0f, 5.0f);
        EXPECT_GE(r, 2.0f);
        EXPECT_LT(r, 5.0f);
    }
}

}  // namespace
