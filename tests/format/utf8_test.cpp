// UTF-8 text for the windows, whose text is Windows-1252: a mod.ini saved
// as UTF-8 must show its names, never the bytes of their UTF-8 form.
#include <gtest/gtest.h>

#include <string>

#include "utf8.h"

namespace {

TEST(Windows1252FromUtf8, ConvertsWellFormedUtf8AndLeavesEverythingElse) {
    struct Case {
        const char* what;
        std::string in, out;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"ASCII", "Speedster by: Kim", "Speedster by: Kim"},
        {"the modder's names", "Bl\xC3\xA5 Viper \xE2\x80\x94 \303\211dition", "Bl\xE5 Viper \x97 \311dition"},
        {"e diaeresis", "Zo\xC3\xAB", "Zo\xEB"},
        {"the 0x80-0x9F row: euro, quotes, Y diaeresis", "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D \xC5\xB8",
         "\x80 \x93x\x94 \x9F"},
        {"no-break space and y diaeresis", "\xC2\xA0\xC3\xBF", "\xA0\xFF"},
        {"letters the code page lacks", "\xC5\x81ukasz \xE6\x9D\xB1\xE4\xBA\xAC", "?ukasz ??"},
        {"four-byte character", "car \xF0\x9F\x9A\x97", "car ?"},
        {"C1 control the code page leaves undefined", "\xC2\x81", "?"},
        {"replacement character", "\xEF\xBF\xBD", "?"},
        {"Windows-1252 already", "Murci\xE9lago", "Murci\xE9lago"},
        {"UTF-8 and Windows-1252 mixed", "Zo\xC3\xAB \xE9", "Zo\xC3\xAB \xE9"},
        {"UTF-8 cut short", "Zo\xC3", "Zo\xC3"},
        {"overlong slash", "\xC0\xAF", "\xC0\xAF"},
        {"surrogate", "\xED\xA0\x80", "\xED\xA0\x80"},
        {"byte-order mark dropped", "\xEF\xBB\xBFZo\xC3\xAB", "Zo\xEB"},
        {"byte-order mark alone", "\xEF\xBB\xBF", ""},
        {"byte-order mark before Windows-1252", "\xEF\xBB\xBFZo\xEB", "\xEF\xBB\xBFZo\xEB"},
        {"byte-order mark inside the text", "a\357\273\277b", "a?b"},
        {"NUL stays", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) EXPECT_EQ(windows1252FromUtf8(c.in), c.out) << c.what;
}

// The terminal shows a name as utf8FromWindows1252 of the window's bytes:
// every character of the code page makes the way there and back.
TEST(Windows1252FromUtf8, EveryCharacterOfTheCodePageComesBack) {
    const std::string undefined = "\x81\x8D\x8F\x90\x9D";
    for (int b = 0x01; b <= 0xFF; ++b) {
        const std::string one(1, static_cast<char>(b));
        if (undefined.find(one) != std::string::npos) continue;
        EXPECT_EQ(windows1252FromUtf8(utf8FromWindows1252(one)), one) << "byte " << b;
    }
}

}  // namespace
