/*
 * Builds a JSON document by appending to one string, with a stack that remembers for each open
 * container its layout and whether it is still empty. Keys, values and opening brackets go through
 * beforeValue, which writes the commas and line breaks between members. Inside an object, key
 * comes before each value, and every begin needs its matching end.
 */
#include "json_writer.h"

#include <cstdio>

#include "utf8.h"

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    char escaped[8];
    for (size_t at = 0; at < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[at]);
        const size_t length = utf8SequenceAt(text, at);
        if (length == 0) {
            // A byte that is no UTF-8: shown, never taken for a character.
            std::snprintf(escaped, sizeof escaped, "\\\\x%02x", b);
            out += escaped;
            ++at;
            continue;
        }
        const bool c1 = length == 2 && b == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
        if (b == '"' || b == '\\') {
            out += '\\';
            out += static_cast<char>(b);
        } else if (b < 0x20 || b == 0x7F || c1) {
            // Exact, and harmless when the document is shown on a terminal.
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c1 ? static_cast<unsigned char>(text[at + 1]) : b);
            out += escaped;
        } else {
            out.append(text, at, length);
        }
        at += length;
    }
    return out + "\"";
}

std::string hexBytes(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

void JsonWriter::beforeValue() {
    // The key already wrote the comma and indentation, so its value follows directly.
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
    // Must run before the push: the comma belongs to the enclosing container, and the new one
    // starts empty.
    beforeValue();
    out += bracket;
    levels.push_back({oneMemberPerLine, true});
}

void JsonWriter::end(char bracket) {
    // Needs an open container, as back() on an empty vector is undefined. Popping first puts the
    // closing bracket at the indentation of the enclosing level.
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
    // Set only after beforeValue, which would otherwise clear it and skip the comma.
    afterKey = true;
    lastKey = name;
}

void JsonWriter::string(const std::string& text) {
    // Read now because beforeValue clears it. Array elements have no key to extend, so they get no
    // second member.
    const bool member = afterKey;
    beforeValue();
    out += jsonString(text);
    if (member && !isValidUtf8(text)) {
        key(lastKey + kExactBytesSuffix);
        beforeValue();
        out += jsonString(hexBytes(text));
    }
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
