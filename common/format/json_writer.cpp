/*
 * Builds a JSON document in one growing string and places the separators itself. Keys, values and
 * opening brackets all pass through beforeValue, which asks the innermost open level whether a
 * comma or a line break is due. A key sets afterKey, so the value after it gets neither. The
 * caller must pair each begin with its end and give a key before each member of an object.
 */
#include "json_writer.h"

#include <cstdio>

#include "utf8.h"

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : validUtf8(text)) {
        // Where char is signed, the UTF-8 bytes from 0x80 up are negative and would pass for
        // control characters below 0x20.
        const unsigned char b = static_cast<unsigned char>(c);
        if (b == '"' || b == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

void JsonWriter::beforeValue() {
    if (afterKey) {
        afterKey = false;
        return;
    }
    if (levels.empty()) return;
    Level& level = levels.back();
    if (!level.empty) out += compact || level.oneMemberPerLine ? "," : ", ";
    if (level.oneMemberPerLine) out += "\n" + std::string(2 * levels.size(), ' ');
    level.empty = false;
}

void JsonWriter::begin(char bracket, bool oneMemberPerLine) {
    beforeValue();
    out += bracket;
    levels.push_back({oneMemberPerLine, true});
}

void JsonWriter::end(char bracket) {
    // Needs an open level. It is popped before indenting, so the bracket lines up with the line
    // that opened the container.
    const Level level = levels.back();
    levels.pop_back();
    if (level.oneMemberPerLine) out += "\n" + std::string(2 * levels.size(), ' ');
    out += bracket;
}

void JsonWriter::beginObject(bool oneMemberPerLine) { begin('{', oneMemberPerLine); }
void JsonWriter::endObject() { end('}'); }
void JsonWriter::beginArray(bool oneMemberPerLine) { begin('[', oneMemberPerLine); }
void JsonWriter::endArray() { end(']'); }

void JsonWriter::key(const std::string& name) {
    beforeValue();
    out += jsonString(name) + (compact ? ":" : ": ");
    afterKey = true;
}

void JsonWriter::string(const std::string& text) {
    beforeValue();
    out += jsonString(text);
}

void JsonWriter::number(uint64_t value) {
    beforeValue();
    out += std::to_string(value);
}

void JsonWriter::number(double value, int decimals) {
    beforeValue();
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    out += text;
}

void JsonWriter::boolean(bool value) {
    beforeValue();
    out += value ? "true" : "false";
}

void JsonWriter::null() {
    beforeValue();
    out += "null";
}
