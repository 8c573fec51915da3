// Strings and paths: pieces of paths, numbers as text, printable text.
#include <gtest/gtest.h>

#include <clocale>

#include "platform.h"  // nativePath
#include "text.h"

namespace {

// Paths in these tests are written with backslashes and made native.
std::string p(const char* windowsStyle) { return nativePath(windowsStyle); }

// The base name loses only its last extension, so "CAR_SKIN.detail.dds" keeps ".detail" and ".dds"
// has an empty base. A path ending in a separator has no file name at all.
TEST(PathPieces, FileAndBaseNames) {
    const struct {
        const char* path;
        const char* fileName;
        const char* baseName;
    } cases[] = {
        {"C:\\tex\\CAR_SKIN.detail.dds", "CAR_SKIN.detail.dds", "CAR_SKIN.detail"},
        {"C:\\tex\\README", "README", "README"},
        {"C:\\tex\\.dds", ".dds", ""},
        {"C:\\tex\\", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fileNameOf(p(c.path)), c.fileName) << c.path;
        EXPECT_EQ(baseNameOf(p(c.path)), c.baseName) << c.path;
    }
}

// The folder keeps its closing separator, so a file name can be appended directly; the extension
// comes without its dot.
TEST(PathPieces, FolderAndExtension) {
    EXPECT_EQ(folderOf(p("C:\\Tools\\carkit.exe")), p("C:\\Tools\\"));
    EXPECT_EQ(extensionOf("a.b.dds"), "dds");
    EXPECT_EQ(extensionOf("README"), "");
}

TEST(ToUpper, CLocaleChangesOnlyAsciiLetters) {
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(toUpper("abcXYZ019_.-"), "ABCXYZ019_.-");
    std::string high;
    // The counter is an int because a uint8_t could never exceed 0xFF and the loop would not end.
    for (int b = 0x80; b <= 0xFF; ++b) high += static_cast<char>(b);
    EXPECT_EQ(toUpper(high), high);
    EXPECT_EQ(toUpperAscii("caf\xe9"), "CAF\xe9");
}

TEST(DecimalText, Limits) {
    // The braced types pin the argument width, and each upper value is the largest its type holds.
    EXPECT_EQ(decimalText(uint16_t{0}), "0");
    EXPECT_EQ(decimalText(uint16_t{65535}), "65535");
    EXPECT_EQ(decimalText(uint32_t{4294967295u}), "4294967295");
    EXPECT_EQ(textOf("x"), "x");
    EXPECT_EQ(textOf(nullptr), "");
}

// Digits are as many as the value needs, with zero still giving one; hexText pads the same values
// to eight.
TEST(HexadecimalText, NoLeadingZerosUpperCase) {
    EXPECT_EQ(hexadecimalText(0), "0x0");
    EXPECT_EQ(hexadecimalText(0x7DF50), "0x7DF50");
    EXPECT_EQ(hexadecimalText(0xFFFFFFFFu), "0xFFFFFFFF");
}

TEST(HexText, EightDigitsUpperCase) {
    EXPECT_EQ(hexText(0), "0x00000000");
    EXPECT_EQ(hexText(0x7DF50), "0x0007DF50");
    EXPECT_EQ(hexText(0x55441122u), "0x55441122");
    EXPECT_EQ(hexText(0xFFFFFFFFu), "0xFFFFFFFF");
}

TEST(IsPowerOfTwo, ZeroAndNeighboursAreNot) {
    // Shifting the top bit out makes power 0, which ends the loop after all 32 powers.
    for (uint32_t power = 1; power != 0; power <<= 1) {
        EXPECT_TRUE(isPowerOfTwo(power)) << power;
        // Skips 1 and 2, whose lower neighbours are 0 and 1: 1 is itself a power, and 0 is checked
        // after the loop.
        if (power > 2) {
            EXPECT_FALSE(isPowerOfTwo(power - 1)) << power;
        }
        // Skips 1, because 1 + 1 = 2 is a power of two.
        if (power > 1) {
            EXPECT_FALSE(isPowerOfTwo(power + 1)) << power;
        }
    }
    EXPECT_FALSE(isPowerOfTwo(0));
    // The lower neighbour of 2^32, which the loop cannot reach in 32 bits.
    EXPECT_FALSE(isPowerOfTwo(0xFFFFFFFFu));
}

TEST(WithoutCarriageReturns, KeepsLineFeeds) { EXPECT_EQ(withoutCarriageReturns("a\r\nb\rc\n"), "a\nbc\n"); }

// A text that has CR LF already keeps it; a lone CR stays as it is.
TEST(WithCarriageReturns, EveryLineFeedOnce) {
    EXPECT_EQ(withCarriageReturns("\na\nb\r\nc\rd\n\n"), "\r\na\r\nb\r\nc\rd\r\n\r\n");
    EXPECT_EQ(withCarriageReturns(withoutCarriageReturns("x\r\ny")), "x\r\ny");
}

// A name from a file cannot drive the terminal it is printed on.
TEST(PrintableText, ControlsAndBytesThatAreNoUtf8AreShownAsHex) {
    // The explicit length 6 keeps the text going past its NUL. Literals are split before "2J"
    // because a hex escape would otherwise take the 2 as another digit.
    const std::pair<std::string, std::string> cases[] = {
        {"wheel.rim_01", "wheel.rim_01"},
        {"\x1b]2;owned\x07", "\\x1b]2;owned\\x07"},
        {std::string("a\0b\nc\x7f", 6), "a\\x00b\\x0ac\\x7f"},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},  // UTF-8 passes as it is
        {"C:\\Games\\VKR", "C:\\Games\\VKR"},                      // and so do backslashes
        {"U\xc2\x9b"
         "2J",
         "U\\xc2\\x9b2J"},  // C1 control in UTF-8
        {"U\x9b"
         "2J",
         "U\\x9b2J"},                                             // raw CSI byte
        {"caf\xe9", "caf\\xe9"},                                  // Windows-1252, not UTF-8
        {"\xc3", "\\xc3"},                                        // cut short
        {"\xc0\xaf \xed\xa0\x80", "\\xc0\\xaf \\xed\\xa0\\x80"},  // overlong, surrogate
        {"\xc2\xa0", "\xc2\xa0"},                                 // U+00A0 is no control
    };
    // A failure prints the expected escaped form, so raw control bytes are not sent as the
    // message.
    for (const auto& c : cases) EXPECT_EQ(printableText(c.first), c.second) << c.second;
}

TEST(ReplaceAll, Cases) {
    EXPECT_EQ(replaceAll("a-b-c", "-", "--"), "a--b--c");
    // Inserted text is not searched again: three letters become six, where rescanning would never
    // finish. An empty search text changes nothing.
    EXPECT_EQ(replaceAll("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(replaceAll("abc", "", "x"), "abc");
}

// Sizes step by 1024, so 1536 / 1024 gives 1.500 KB. Durations are milliseconds: 61005 = 60000 +
// 1000 + 5. Zero parts are left out, which leaves "1m " with its trailing space and 0 with no
// text.
TEST(SizeAndDurationText, Table) {
    EXPECT_EQ(sizeText(512), "512 B");
    EXPECT_EQ(sizeText(1536), "1.500 KB");
    EXPECT_EQ(sizeText(0x200000), "2.000 MB");
    EXPECT_EQ(sizeText(0x40000000), "1.000 GB");
    EXPECT_EQ(durationText(61005), "1m 1s 5ms");
    EXPECT_EQ(durationText(0), "");
    EXPECT_EQ(durationText(60000), "1m ");
}

TEST(WildcardMatch, CaseInsensitiveLikeWindows) {
    EXPECT_TRUE(wildcardMatch("*.dds", "a.dds"));
    EXPECT_TRUE(wildcardMatch("*.dds", "A B.DDS"));
    // The star also matches nothing, but the pattern must cover the whole name, so "a.ddsx" fails.
    EXPECT_TRUE(wildcardMatch("*.dds", ".dds"));
    EXPECT_TRUE(wildcardMatch("*.dds", "x.y.Dds"));
    EXPECT_FALSE(wildcardMatch("*.dds", "a.ddsx"));
    EXPECT_FALSE(wildcardMatch("*.dds", "a.dd"));
    EXPECT_TRUE(wildcardMatch("a?c", "abc"));
}

}  // namespace
