/*
 * Cuts paths into parts, changes letter case and line ends, formats numbers, sizes and durations,
 * matches wildcards and escapes text for display. The functions stand alone apart from small
 * reuse, such as baseNameOf building on fileNameOf, and keep no state of their own. Positions are
 * byte positions; printableText is the one that steps by UTF-8 sequence.
 */
#include "text.h"

#include <cctype>
#include <cstdio>

#include "utf8.h"

std::string fileNameOf(const std::string& path) {
    const size_t sep = path.find_last_of(kPathSeparator);
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string baseNameOf(const std::string& path) {
    std::string name = fileNameOf(path);
    // Only the last dot counts: a.tar.gz gives a.tar, and .ini gives an empty name.
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

std::string folderOf(const std::string& path) {
    const size_t sep = path.find_last_of(kPathSeparator);
    return (sep == std::string::npos ? std::string() : path.substr(0, sep)) + kPathSeparator;
}

std::string extensionOf(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

std::string toUpper(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string toUpperAscii(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string decimalText(uint16_t value) { return std::to_string(value); }
std::string decimalText(uint32_t value) { return std::to_string(value); }

std::string hexText(uint32_t value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text = "0x";
    // Eight steps of four bits from the top, leading zeros included: 0x1F gives 0x0000001F.
    for (int shift = 28; shift >= 0; shift -= 4) text += digits[(value >> shift) & 0xF];
    return text;
}

std::string hexadecimalText(uint32_t value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    // Digits come out lowest first and go in at the front: 0x1F adds F, then 1. The loop runs once
    // even for 0, which gives 0x0.
    do {
        text.insert(text.begin(), digits[value & 0xF]);
        value >>= 4;
    } while (value);
    return "0x" + text;
}
std::string textOf(const char* text) { return text ? std::string(text) : std::string(); }

std::string withoutCarriageReturns(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

std::string withCarriageReturns(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        // Looks at the input rather than the output, so an existing CR LF stays as it is, and two
        // line feeds in a row each get their own CR.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // find matches an empty string at every position, so the loop below would not end.
    if (from.empty()) return text;
    // The search goes on after the inserted text, so a replacement that contains from is not
    // replaced again: a to aa turns "aa" into "aaaa".
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string sizeText(int32_t byteCount) {
    char buffer[51];
    const double count = byteCount;
    // Each unit starts at its exact power of 1024: 1048575 is 1023.999 KB and 1048576 is 1.000 MB.
    // Negative counts land in this first case and are shown in B.
    if (byteCount < 1024)
        std::snprintf(buffer, sizeof buffer, "%.0f B", count);
    else if (byteCount < 0x100000)
        std::snprintf(buffer, sizeof buffer, "%.3f KB", count / 1024.0);
    else if (byteCount < 0x40000000)
        std::snprintf(buffer, sizeof buffer, "%.3f MB", count / 1048576.0);
    else
        std::snprintf(buffer, sizeof buffer, "%.3f GB", count / 1073741824.0);
    return buffer;
}

std::string durationText(uint32_t milliseconds) {
    // Minutes are the largest unit: 3661005 gives 61 minutes, 3661 % 60 = 1 second and 5 ms, so
    // "61m 1s 5ms".
    const uint32_t minutes = milliseconds / 60000;
    const uint32_t seconds = milliseconds / 1000 % 60;
    const uint32_t rest = milliseconds % 1000;
    std::string out;
    if (minutes) out += std::to_string(minutes) + "m ";
    if (seconds) out += std::to_string(seconds) + "s ";
    if (rest) out += std::to_string(rest) + "ms";
    return out;
}

namespace {
char foldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

bool wildcardMatch(const std::string& pattern, const std::string& name) {
    // Iterative matcher with one backtrack point for the last '*'.
    size_t p = 0, n = 0, starP = std::string::npos, starN = 0;
    // On a mismatch the last star takes one more character and the pattern after it is tried
    // again. With *b on abb, the star first takes a; b then matches, but the pattern is used up
    // with one b left, so the star takes ab and the last b matches.
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || foldAscii(pattern[p]) == foldAscii(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The name is used up here; pattern left over apart from trailing stars means no match, so ab?
    // does not match ab.
    return p == pattern.size();
}

std::string printableText(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    const auto escape = [&](unsigned char byte) {
        out += "\\x";
        out += digits[byte >> 4];
        out += digits[byte & 15];
    };
    for (size_t at = 0; at < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        const size_t length = utf8SequenceAt(text, at);
        // A C1 control (U+0080-U+009F, bytes C2 80-C2 9F) is a CSI or an
        // OSC to a UTF-8 terminal, as its single byte is to an 8-bit one.
        const bool c1 = length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
        // Comes before the copy below because a C1 control is well-formed UTF-8 and would
        // otherwise pass through. It uses up two bytes, a stray byte just one, so reading resumes
        // right after it.
        if (length == 0 || c1) {
            for (size_t k = 0; k < (c1 ? 2u : 1u); ++k) escape(static_cast<unsigned char>(text[at + k]));
            at += c1 ? 2 : 1;
        } else if (byte < 0x20 || byte == 0x7F) {
            escape(byte);
            ++at;
        } else {
            out.append(text, at, length);
            at += length;
        }
    }
    return out;
}
