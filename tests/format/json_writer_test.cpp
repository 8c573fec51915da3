// The JSON writer and the UTF-8 rules under it: every string comes out as
// valid UTF-8 and the document parses, whatever bytes went in.
#include <gtest/gtest.h>

#include <string>

#include "json_check.h"
#include "json_writer.h"
#include "utf8.h"

namespace {

// Valid UTF-8 passes through untouched. In the cases that are not valid, each byte is converted
// from Windows-1252 on its own.
TEST(Utf8, WindowsBytesBecomeUtf8AndUtf8Stays) {
    struct Case {
        const char* what;
        std::string in, out;
    };
    // In the case past U+10FFFF, F4 becomes C3 B4, 90 is undefined in Windows-1252 and becomes
    // U+FFFD (EF BF BD), and each 80 becomes a euro sign (E2 82 AC).
    const Case cases[] = {
        {"ASCII", "Zonda F", "Zonda F"},
        {"Windows-1252 e acute", "Murci\xE9lago", "Murci\xC3\xA9lago"},
        {"Windows-1252 euro and quotes", "\x80 \x93x\x94", "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D"},
        {"undefined in Windows-1252: U+FFFD", "\x81\x8D\x8F\x90\x9D",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"UTF-8 two, three and four bytes", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9A\x97", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9A\x97"},
        {"UTF-8 cut short", "\xC3", "\xC3\x83"},
        {"overlong slash", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xEF\xBF\xBD\xE2\x82\xAC\xE2\x82\xAC"},
        {"lone continuation byte", "a\xA9z", "a\xC2\xA9z"},
        {"NUL stays", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(validUtf8(c.in), c.out) << c.what;
        EXPECT_TRUE(isValidUtf8(validUtf8(c.in))) << c.what;
        // An input counts as valid exactly when the table expects it back unchanged, so no
        // separate flag is needed. A new case has to keep to this.
        EXPECT_EQ(isValidUtf8(c.in), c.in == c.out) << c.what;
    }
    // The same two bytes stay as they are in the table above, because they are valid UTF-8. This
    // function doesn't look for that, so C3 and A9 each turn into a character.
    EXPECT_EQ(utf8FromWindows1252("\xC3\xA9"), "\xC3\x83\xC2\xA9");  // every byte taken as Windows-1252
}

TEST(JsonString, EscapesAndAlwaysValidUtf8) {
    struct Case {
        const char* what;
        std::string in, out;
    };
    // The expected backslash before xHH is doubled because JSON has no \x escape; a parser reads
    // back a single one. Literals such as "U\x9b" "2J" are split because C++ would otherwise take
    // the 2 as part of the hex escape.
    const Case cases[] = {
        {"plain", "ZONDA", "\"ZONDA\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"control characters", std::string("\t\r\n\x1F\0", 5), "\"\\u0009\\u000d\\u000a\\u001f\\u0000\""},
        // Bytes that are no UTF-8 are shown as \xHH, never as other characters.
        {"Windows-1252 mod name", "Caf\xE9 \x96 Kim", "\"Caf\\\\xe9 \\\\x96 Kim\""},
        {"raw CSI byte", "U\x9b" "2J", "\"U\\\\x9b2J\""},
        {"UTF-8 cut short", "\xC3", "\"\\\\xc3\""},
        {"overlong slash", "\xC0\xAF", "\"\\\\xc0\\\\xaf\""},
        {"UTF-8 mod name", "Caf\xC3\xA9", "\"Caf\xC3\xA9\""},
        {"C1 control as UTF-8", "U\xC2\x9b" "2J", "\"U\\u009b2J\""},
        {"slash stays, DEL escaped", "a/b\x7F", "\"a/b\\u007f\""},
        {"empty", "", "\"\""},
    };
    for (const Case& c : cases) {
        const std::string json = jsonString(c.in);
        EXPECT_EQ(json, c.out) << c.what;
        EXPECT_TRUE(json_check::isJsonDocument(json)) << c.what;
        EXPECT_TRUE(isValidUtf8(json)) << c.what;
    }
}

TEST(JsonWriter, LayoutsOfTheTools) {
    // Compact, as carkit-cli status writes it.
    JsonWriter compact;
    compact.compact = true;
    compact.beginObject();
    compact.key("mod");
    // One call yields two members: the shown string, and "mod_bytes" with the hex of all four
    // bytes, 43 61 66 e9. The second key is built from the one given just before.
    compact.string("Caf\xE9");
    compact.key("ok");
    compact.boolean(true);
    compact.key("files");
    compact.beginArray();
    compact.number(uint64_t{1});
    compact.null();
    compact.endArray();
    compact.key("notes");
    compact.beginArray();
    compact.endArray();
    compact.endObject();
    EXPECT_EQ(compact.text(),
              "{\"mod\":\"Caf\\\\xe9\",\"mod_bytes\":\"436166e9\",\"ok\":true,\"files\":[1,null],\"notes\":[]}");

    // One member per line outside, one line per row inside, as texforge-cli list.
    JsonWriter lines;
    // Passing true puts each member on its own indented line. The row objects below leave it out
    // and so stay on one line.
    lines.beginObject(true);
    lines.key("pack");
    lines.string("a.bin");
    lines.key("rows");
    lines.beginArray(true);
    for (int i = 0; i < 2; ++i) {
        lines.beginObject();
        lines.key("n");
        lines.number(uint64_t(i));
        lines.key("ratio");
        lines.number(0.53254, 4);
        lines.endObject();
    }
    lines.endArray();
    lines.key("none");
    // With true, even an empty array closes on its own line, unlike the compact "[]" above.
    lines.beginArray(true);
    lines.endArray();
    lines.endObject();
    EXPECT_EQ(lines.text(),
              "{\n"
              "  \"pack\": \"a.bin\",\n"
              "  \"rows\": [\n"
              "    {\"n\": 0, \"ratio\": 0.5325},\n"
              "    {\"n\": 1, \"ratio\": 0.5325}\n"
              "  ],\n"
              "  \"none\": [\n"
              "  ]\n"
              "}");
    for (const JsonWriter* w : {&compact, &lines}) {
        EXPECT_TRUE(json_check::isJsonDocument(w->text())) << w->text();
        EXPECT_TRUE(isValidUtf8(w->text())) << w->text();
    }
}

// A name that is not UTF-8 keeps its exact bytes beside the shown string;
// a name that is UTF-8 gets no second member, its string being exact.
TEST(JsonWriter, NamesThatAreNotUtf8CarryTheirBytes) {
    struct Case {
        const char* what;
        std::string name;
        bool bytesMember;
    };
    // In the last case the typed characters \xe9 and the bad byte E9 look alike in the shown
    // string. Only the hex, 5c786539e9, tells them apart.
    const Case cases[] = {
        {"UTF-8", "caf\xC3\xA9\xC2\x9b\n", false},
        {"Windows-1252", "caf\xE9", true},
        {"raw CSI", "\x9b" "2J", true},
        {"a literal backslash-x beside a bad byte", "\\xe9\xE9", true},
    };
    for (const Case& c : cases) {
        JsonWriter json;
        json.compact = true;
        json.beginObject();
        json.key("name");
        json.string(c.name);
        json.endObject();
        EXPECT_TRUE(json_check::isJsonDocument(json.text())) << c.what;
        EXPECT_TRUE(isValidUtf8(json.text())) << c.what;
        const std::string member = "\"name_bytes\":\"" + hexBytes(c.name) + "\"";
        // Compared in both directions: the member must be there for a bad name and absent for a
        // UTF-8 one.
        EXPECT_EQ(json.text().find(member) != std::string::npos, c.bytesMember) << c.what << ": " << json.text();
    }
    // The explicit length keeps the leading NUL, which must still give two digits.
    EXPECT_EQ(hexBytes(std::string("\x00\xff" "a", 3)), "00ff61");
}

// The tests above rely on this checker, so it is tested itself, on both refusals and acceptances.
TEST(JsonCheck, RefusesWhatAParserWould) {
    for (const char* bad : {"", "{", "{\"a\" 1}", "[1,]", "\"a\x01\"", "\"\\x\"", "\"\\u12\"", "01", "1.", "tru",
                            "{} {}", "{\"a\":1,}", "[\"a\"]]"})
        EXPECT_FALSE(json_check::isJsonDocument(bad)) << bad;
    for (const char* good : {"0", "-1.5e+3", "\"\\u00e9\"", "{\"a\":[true,false,null]}", " [ ] "})
        EXPECT_TRUE(json_check::isJsonDocument(good)) << good;
}

}  // namespace
