// Text from outside reaches the programs as UTF-8: a file that is UTF-8
// keeps its bytes, an older Windows-1252 one is converted throughout, and a
// value cut to its length never ends inside a character.
#include <gtest/gtest.h>

#include <string>

#include "utf8.h"

namespace {

TEST(Utf8OrWindows1252, KeepsUtf8AndConvertsEverythingElseWhole) {
    struct Case {
        const char* what;
        std::string in, out;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"ASCII", "Speedster by: Kim", "Speedster by: Kim"},
        {"Latin, Cyrillic, Greek, CJK and emoji in UTF-8",
         "Bl\xC3\xA5 \xD0\xA1\xD0\xBF \xCE\xB1 \xE6\x9D\xB1 \xF0\x9F\x9A\x97",
         "Bl\xC3\xA5 \xD0\xA1\xD0\xBF \xCE\xB1 \xE6\x9D\xB1 \xF0\x9F\x9A\x97"},
        {"Windows-1252", "Bl\xE5 Viper \x97 \xC9" "dition", "Bl\xC3\xA5 Viper \xE2\x80\x94 \xC3\x89" "dition"},
        {"the 0x80-0x9F row", "\x80 \x93x\x94 \x9F", "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D \xC5\xB8"},
        {"undefined bytes of the code page", "\x81", "\xEF\xBF\xBD"},
        // One stray byte decides for the whole text: the UTF-8-looking pair
        // is two Windows-1252 letters too.
        {"UTF-8 and Windows-1252 mixed", "Zo\xC3\xAB \xE9", "Zo\xC3\x83\xC2\xAB \xC3\xA9"},
        {"UTF-8 cut short", "Zo\xC3", "Zo\xC3\x83"},
        {"overlong slash", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"NUL stays", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8OrWindows1252(c.in), c.out) << c.what;
        EXPECT_TRUE(isValidUtf8(utf8OrWindows1252(c.in))) << c.what;
    }
}

TEST(Utf8Prefix, CutsBeforeACharacterNeverInsideOne) {
    struct Case {
        const char* what;
        std::string in;
        size_t max;
        std::string out;
    };
    const Case cases[] = {
        {"shorter than the limit", "abc", 5, "abc"},
        {"exactly the limit", "abc", 3, "abc"},
        {"ASCII cut", "abcdef", 4, "abcd"},
        {"two-byte letter at the cut", "ab\xC3\xA9", 3, "ab"},
        {"three-byte letter at the cut", "a\xE6\x9D\xB1", 3, "a"},
        {"four-byte emoji at the cut", "a\xF0\x9F\x9A\x97", 4, "a"},
        {"cut right after a letter", "\xD0\xA1\xD0\xBF", 2, "\xD0\xA1"},
        {"nothing fits", "\xD0\xA1", 1, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8Prefix(c.in, c.max), c.out) << c.what;
}

}  // namespace
