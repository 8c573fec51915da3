// The one way the tools write JSON (--json). Documents are always valid
// UTF-8 and a string never names other characters than its text's: text
// that is well-formed UTF-8 is written exactly (controls, C1 controls and
// DEL as \u00XX); a byte that is not part of well-formed UTF-8 (a file name
// from a Windows-1252 file system, a raw 0x9B in a mod.ini) is written as
// the four characters \xHH (in the document: "caf\\xe9"), and a member whose
// string holds such a byte is followed by a second member, its key with
// "_bytes" appended, giving the exact bytes in hexadecimal
// ("name": "caf\\xe9", "name_bytes": "636166e9"). A reader takes the
// "_bytes" member when there is one, else the string. Pure: the caller
// prints the text.
//
//   JsonWriter json;
//   json.beginObject(true);
//   json.key("pack");
//   json.string(path);
//   json.endObject();
//   fputs(json.text().c_str(), stdout);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A JSON string literal of the text: quotes, backslashes, C0 and C1
// controls and DEL escaped; a byte that is no UTF-8 as \\xHH.
std::string jsonString(const std::string& text);
// The text's bytes as lower-case hexadecimal, two digits a byte.
std::string hexBytes(const std::string& text);
// Appended to a member's key for the member that gives its string's exact
// bytes, when they are not UTF-8.
inline constexpr const char* kExactBytesSuffix = "_bytes";

// Builds one document. A container begun with oneMemberPerLine puts each
// member on its own line, indented by two blanks per level; the others keep
// their members on one line. Compact drops the blanks after ':' and ','.
struct JsonWriter {
    bool compact = false;

    void beginObject(bool oneMemberPerLine = false);
    void endObject();
    void beginArray(bool oneMemberPerLine = false);
    void endArray();
    // The name of the next member of an object.
    void key(const std::string& name);
    // After a key, text that is not UTF-8 adds the "_bytes" member too.
    void string(const std::string& text);
    void number(uint64_t value);
    // A number with a fixed count of decimals: 0.5325.
    void number(double value, int decimals);
    void boolean(bool value);
    void null();

    // The document so far, without a final line break.
    const std::string& text() const { return out; }

private:
    struct Level {
        bool oneMemberPerLine;
        bool empty;
    };
    std::string out;
    std::vector<Level> levels;
    bool afterKey = false;
    std::string lastKey;

    void beforeValue();
    void begin(char bracket, bool oneMemberPerLine);
    void end(char bracket);
};
