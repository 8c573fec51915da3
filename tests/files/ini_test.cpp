/*
 * Writes small INI files into a temporary folder and checks what IniFile reads from them and
 * writes back. The Ini fixture opens one sample file and selects its info section; a test that
 * needs another file or section switches over itself. An IniFile keeps its path and section
 * between calls, so a lookup depends on the latest openPath or open and the latest setSection. The
 * later tests cover byte-order marks and text encoding with files of their own.
 */
#include <gtest/gtest.h>

#include <string>

#include "ini_file.h"
#include "platform.h"
#include "temp_folder.h"

namespace {

// googletest builds a new fixture object for every test, so a write into mod.ini in one test is
// not seen by the next.
struct Ini : ::testing::Test {
    TempFolder dir;
    IniFile ini;

    void SetUp() override {
        // The author key stands in two sections and once behind a semicolon, so a reader that
        // mixes up sections or takes comments for keys returns the wrong name. The last section
        // ends its lines with a bare line feed, the others with CR LF.
        ini.openPath(dir.write("mod.ini",
                               "; a comment line\r\n"
                               "[Other]\r\n"
                               "author=someone else\r\n"
                               "[INFO]\r\n"
                               ";author=commented out\r\n"
                               "  Car_Folder  =   zonda   \r\n"
                               "author=Jane Doe\r\n"
                               "empty=\r\n"
                               "quoted=\"  spaced  \"\r\n"
                               "one=1\r\n"
                               "padded_one= 1 \r\n"
                               "yes=yes\r\n"
                               "minus_one=-1\r\n"
                               "number=12abc\r\n"
                               "hex=0x10\r\n"
                               "real=2.5\r\n"
                               "long=" +
                                   std::string(300, 'x') +
                                   "\r\n"
                                   "[third]\n"
                                   "unix=line ends\n"));
        // The file spells this section [INFO], so tests that stay in it also rely on section names
        // matching in either case.
        ini.setSection("info");
    }
    // Runs even when a failed ASSERT ends a test early, so a folder set by one test does not stay
    // in force for the following ones.
    void TearDown() override { setProgramFolderOverride(""); }
};

TEST_F(Ini, ReadStringFindsKeysWithoutRegardToCase) {
    const struct {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"info", "car_folder", "zonda"},                                      // blanks around key and value dropped
        {"Info", "CAR_FOLDER", "zonda"},     {"info", "author", "Jane Doe"},  // the key of the section asked for
        {"other", "author", "someone else"}, {"info", "empty", ""},           {"info", "quoted", "  spaced  "},
        {"third", "unix", "line ends"},      {"info", "missing", "fallback"}, {"missing", "author", "fallback"},
    };
    for (const auto& c : cases) {
        ini.setSection(c.section);
        EXPECT_EQ(ini.readString(c.key, "fallback"), c.expected) << c.section << "/" << c.key;
    }
    // The loop ends on a section the file does not have. readText takes no fallback: a missing key
    // gives empty text.
    ini.setSection("info");
    EXPECT_EQ(ini.readText("missing"), "");
}

TEST_F(Ini, ValuesAreCutAt255Characters) { EXPECT_EQ(ini.readString("long", ""), std::string(255, 'x')); }

// Without a file the getters differ: readString gives the caller's fallback, intValue and
// floatValue give -1, and readInt stores 0.
TEST_F(Ini, MissingFileGivesDefaults) {
    ini.openPath(dir / "none.ini");
    EXPECT_EQ(ini.readString("author", "dflt"), "dflt");
    EXPECT_EQ(ini.intValue("number"), -1);
    // Starts at 5 so that the 0 below proves readInt stored something. Its true result therefore
    // does not mean that the key was found.
    int n = 5;
    EXPECT_TRUE(ini.readInt("number", n));
    EXPECT_EQ(n, 0);
    EXPECT_FLOAT_EQ(ini.floatValue("real"), -1.0f);
    EXPECT_FALSE(ini.isOne("one"));
}

// An empty value is not a missing one: with fallback true, "empty" still reads as false, while
// "missing" takes the fallback. isOne has no fallback and is false for both.
TEST_F(Ini, BooleansAcceptOnlyTheSingleCharacterOne) {
    const struct {
        const char* key;
        bool fallback;
        bool readBool;
        bool isOne;
    } cases[] = {
        {"one", false, true, true},
        {"padded_one", false, true, true},  // blanks are dropped before the
                                            // comparison
        {"yes", true, false, false},
        {"empty", true, false, false},
        {"missing", true, true, false},
        {"missing", false, false, false},
        {"minus_one", true, true, false},  // "-1" reads like a missing value
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected value, so a readBool that leaves the flag
        // untouched fails.
        bool flag = !c.readBool;
        EXPECT_TRUE(ini.readBool(c.key, flag, c.fallback));
        EXPECT_EQ(flag, c.readBool) << c.key << " fallback " << c.fallback;
        EXPECT_EQ(ini.isOne(c.key), c.isOne) << c.key;
    }
}

// Parsing stops at the first character that does not fit: "12abc" gives 12, and "0x10" gives 0
// because the x ends the number. A missing key gives -1, the same as a stored -1.
TEST_F(Ini, NumbersFollowAtoiAndAtof) {
    int n = 0;
    ini.readInt("number", n);
    EXPECT_EQ(n, 12);
    EXPECT_EQ(ini.intValue("number"), 12);
    EXPECT_EQ(ini.intValue("hex"), 0);
    EXPECT_EQ(ini.intValue("missing"), -1);
    float f = 0;
    ini.readFloat("real", f);
    EXPECT_FLOAT_EQ(f, 2.5f);
    EXPECT_FLOAT_EQ(ini.floatValue("missing"), -1.0f);
}

TEST_F(Ini, WriteThenReadBack) {
    IniFile fresh;
    fresh.openPath(dir / "new.ini");
    fresh.setSection("settings");
    ASSERT_TRUE(fresh.writeString("name", "value one"));
    // The third argument is the radix: 255 in radix 16 is stored as the text "ff", checked below
    // in lower case.
    ASSERT_TRUE(fresh.writeInt("hex", 255, 16));
    ASSERT_TRUE(fresh.writeInt("negative", -42, 10));
    ASSERT_TRUE(fresh.writeBool("flag", true));
    // Writing a key a second time in the same section replaces its value.
    ASSERT_TRUE(fresh.writeString("name", "replaced"));
    fresh.setSection("second");
    // The same key in a second section must leave the flag in settings at 1, which the reads below
    // check for both.
    ASSERT_TRUE(fresh.writeBool("flag", false));

    fresh.setSection("settings");
    EXPECT_EQ(fresh.readString("name", ""), "replaced");
    EXPECT_EQ(fresh.readString("hex", ""), "ff");
    EXPECT_EQ(fresh.intValue("negative"), -42);
    EXPECT_TRUE(fresh.isOne("flag"));
    fresh.setSection("second");
    EXPECT_EQ(fresh.readString("flag", ""), "0");
    // A radix of 1 is refused with a false result.
    EXPECT_FALSE(fresh.writeInt("bad radix", 1, 1));

    // Writing into an existing file keeps the other sections and keys.
    ini.setSection("other");
    ASSERT_TRUE(ini.writeString("author", "new author"));
    EXPECT_EQ(ini.readString("author", ""), "new author");
    ini.setSection("info");
    EXPECT_EQ(ini.readString("author", ""), "Jane Doe");
    EXPECT_EQ(ini.readString("long", "").size(), 255u);
}

TEST_F(Ini, WriteFailsWhereNoFileCanBeMade) {
    IniFile blocked;
    // The path leads through a regular file, so neither the folder nor the INI file can be created
    // there, whatever the user's rights.
    blocked.openPath(dir.write("plain_file", "x") + kPathSeparator + "a.ini");
    blocked.setSection("s");
    EXPECT_FALSE(blocked.writeString("k", "v"));
    EXPECT_FALSE(blocked.writeBool("k", true));
    EXPECT_EQ(blocked.readString("k", "dflt"), "dflt");
}

TEST_F(Ini, OpenIsRelativeToTheProgramFolder) {
    setProgramFolderOverride(dir.path);
    dir.makeFolder("mod");
    dir.write("mod/mod.ini", "[info]\r\ncar_folder=veyron\r\n");
    IniFile modIni;
    // The name is given with a backslash. The stored path must hold the platform's own separator,
    // or the file would not be found where a backslash is an ordinary character.
    modIni.open("mod\\mod.ini");
    EXPECT_EQ(modIni.path, dir.path + "mod" + kPathSeparator + "mod.ini");
    modIni.setSection("info");
    EXPECT_EQ(modIni.readString("car_folder", ""), "veyron");
}

}  // namespace

namespace {

// Many Windows editors save UTF-8 with a byte-order mark; it belongs to no
// line, so the first section is found and writes keep the values readable.
TEST(IniByteOrderMark, IsNotPartOfTheFirstLine) {
    TempFolder dir;
    const std::string bom = "\xEF\xBB\xBF";
    // An empty expected value means that the info section was not found. In half_bom.ini two of
    // the mark's three bytes are not a mark, so they stay in front of the bracket and the line is
    // no section header.
    const struct {
        const char* name;
        std::string content;
        const char* expected;
    } cases[] = {
        {"bom.ini", bom + "[info]\r\ncar_folder=ZONDA\r\n", "ZONDA"},
        {"bom_lf.ini", bom + "[info]\ncar_folder=ZONDA", "ZONDA"},
        {"bom_blank_first.ini", bom + "\r\n[info]\r\ncar_folder=ZONDA\r\n", "ZONDA"},
        // Only at the very start: later the same bytes are part of a name.
        {"bom_later.ini", "\r\n" + bom + "[info]\r\ncar_folder=ZONDA\r\n", ""},
        {"bom_only.ini", bom, ""},
        {"half_bom.ini", "\xEF\xBB[info]\r\ncar_folder=ZONDA\r\n", ""},
    };
    for (const auto& c : cases) {
        // A new object for each file, so no path or section is carried over from the case before.
        IniFile ini;
        ini.openPath(dir.write(c.name, c.content));
        ini.setSection("info");
        EXPECT_EQ(ini.readString("car_folder", ""), c.expected) << c.name;
    }

    // The write has to find the section behind the mark; both the old key and the new one must
    // then be readable from it.
    IniFile ini;
    ini.openPath(dir.write("written.ini", bom + "[info]\r\ncar_folder=ZONDA\r\n"));
    ini.setSection("info");
    ASSERT_TRUE(ini.writeString("author", "Kim"));
    EXPECT_EQ(ini.readString("car_folder", ""), "ZONDA");
    EXPECT_EQ(ini.readString("author", ""), "Kim");
}

// The programs read and write INI files themselves, in UTF-8 on every
// platform: a UTF-8 file's names come back as written, an older
// Windows-1252 one's converted, and a long value is cut before a character.
TEST(IniText, ValuesAreUtf8WhateverTheFileWasSavedAs) {
    TempFolder dir;
    const auto repeated = [](const std::string& text, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += text;
        return out;
    };
    // In cp1252.ini the byte FC is followed by a plain letter, which is not valid UTF-8, so the
    // text is converted: FC becomes C3 BC and 96 becomes E2 80 93. In long.ini 2 + 126 * 2 = 254
    // bytes remain, as the 127th letter would take bytes 255 and 256 and pass the limit of 255.
    const struct {
        const char* name;
        std::string content;
        std::string expected;
    } cases[] = {
        {"utf8.ini", "[info]\r\nauthor=J\xC3\xBCrgen \xF0\x9F\x9A\x97\r\n", "J\xC3\xBCrgen \xF0\x9F\x9A\x97"},
        {"cp1252.ini", "[info]\r\nauthor=J\xFCrgen \x96 Caf\xE9\r\n", "J\xC3\xBCrgen \xE2\x80\x93 Caf\xC3\xA9"},
        // 128 two-byte letters after "xy": byte 255 would be the first half of the 127th.
        {"long.ini", "[info]\r\nauthor=xy" + repeated("\xD0\xA1", 128) + "\r\n", "xy" + repeated("\xD0\xA1", 126)},
    };
    for (const auto& c : cases) {
        IniFile ini;
        ini.openPath(dir.write(c.name, c.content));
        ini.setSection("info");
        EXPECT_EQ(ini.readString("author", ""), c.expected) << c.name;
    }

    IniFile ini;
    ini.openPath(dir.write("written.ini", "[carkit]\r\n"));
    ini.setSection("carkit");
    // Mixes two-byte and three-byte characters with backslashes, one of them at the very end. All
    // must come back as written, so a backslash may not act as an escape.
    const std::string folder = "C:\\Games\\\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0 \xE6\x9D\xB1\\";
    ASSERT_TRUE(ini.writeString("game_folder", folder));
    EXPECT_EQ(ini.readString("game_folder", ""), folder);
}

}  // namespace
