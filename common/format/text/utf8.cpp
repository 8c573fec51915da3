/*
 * Checks text against the rules of UTF-8 and turns Windows-1252 bytes into it. utf8SequenceAt
 * judges one sequence, and validUtf8 and isValidUtf8 walk the text by the length it returns: the
 * first converts a bad byte and goes on, the second stops there. utf8OrWindows1252 decides for the
 * whole text instead, so a single bad byte has every byte converted.
 */
#include "utf8.h"

#include <cstddef>
#include <cstdint>

namespace {

// 0x80-0x9F of Windows-1252; 0 where the code page leaves the byte undefined.
const uint16_t kWindows1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
constexpr uint32_t kReplacementCharacter = 0xFFFD;

// There is no four-byte form, so code must stay below 0x10000; the callers' largest value is
// 0xFFFD. 0x20AC comes out as E2 82 AC.
void appendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

void appendWindows1252(std::string& out, uint8_t b) {
    uint32_t code = b;
    // Outside 0x80-0x9F the byte is its own code point: 0xE9 is U+00E9.
    if (b >= 0x80 && b < 0xA0) code = kWindows1252High[b - 0x80] ? kWindows1252High[b - 0x80] : kReplacementCharacter;
    appendUtf8(out, code);
}

}  // namespace

size_t utf8SequenceAt(const std::string& text, size_t at) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[at + k]); };
    const size_t left = text.size() - at;
    const uint8_t b = byte(0);
    if (b < 0x80) return 1;
    size_t length = 0;
    uint8_t low = 0x80, high = 0xBF;  // the allowed range of the second byte
    // 0xC0 and 0xC1 could only start overlong forms of ASCII, so they get 0, as a stray
    // continuation byte does.
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0) low = 0xA0;   // overlong
        if (b == 0xED) high = 0x9F;  // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0) low = 0x90;   // overlong
        if (b == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
        return 0;
    }
    // The length test must come first, or byte(1) could lie past the end. E0 80 80 fails here,
    // since 0x80 is below 0xA0.
    if (left < length || byte(1) < low || byte(1) > high) return 0;
    for (size_t k = 2; k < length; ++k)
        if ((byte(k) & 0xC0) != 0x80) return 0;
    return length;
}


std::string utf8FromWindows1252(const std::string& text) {
    std::string out;
    for (char c : text) appendWindows1252(out, static_cast<uint8_t>(c));
    return out;
}

std::string validUtf8(const std::string& text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const size_t length = utf8SequenceAt(text, at);
        if (length) {
            out.append(text, at, length);
            at += length;
        } else {
            // Only one byte is consumed, so the next is tried as a start: E2 41 gives U+00E2, then
            // "A".
            appendWindows1252(out, static_cast<uint8_t>(text[at++]));
        }
    }
    return out;
}

bool isValidUtf8(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        const size_t length = utf8SequenceAt(text, at);
        if (!length) return false;
        at += length;
    }
    return true;
}

std::string utf8OrWindows1252(const std::string& text) {
    return isValidUtf8(text) ? text : utf8FromWindows1252(text);
}

std::string utf8Prefix(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // text[end] is the first byte dropped, and exists because text is longer than maxBytes. With
    // 61 C3 A9 and maxBytes 2, end moves from A9 to C3 and "a" remains.
    size_t end = maxBytes;
    // Back to the start of the character the cut would split.
    while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}
