// The one way the tools write JSON (--json). Strings are always valid UTF-8:
// text that is not is taken as Windows-1252 and converted (validUtf8), and
// control characters are escaped, so a mod name from an 8-bit mod.ini never
// breaks a script's parser. Pure: the caller prints the text.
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

// A JSON string literal of the text: quotes, backslashes and control
// characters escaped, the text made valid UTF-8 first.
std::string jsonString(const std::string& text);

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

    void beforeValue();
    void begin(char bracket, bool oneMemberPerLine);
    void end(char bracket);
};
