/*
 * Turns the bytes of an INI file into UTF-8 lines and finds single values in them. iniLines does
 * the decoding once; iniLookup then walks those lines from the top, asking of each whether it
 * opens a section or holds a key. Nothing is kept between lookups, so each one scans the lines
 * again.
 */
#include "ini_text.h"

#include <cstddef>

#include "text.h"
#include "utf8.h"

bool startsWithUtf8Bom(const uint8_t* bytes, size_t size) {
    return size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
}

std::vector<std::string> iniLines(const std::vector<uint8_t>& bytes) {
    const size_t start = startsWithUtf8Bom(bytes.data(), bytes.size()) ? 3 : 0;
    const std::string text = utf8OrWindows1252(std::string(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end()));
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // A last line without a line feed still counts, while a closing line feed adds no empty line:
    // "a\n\nb" gives a, an empty line and b.
    if (!line.empty()) lines.push_back(line);
    for (std::string& l : lines)
        if (!l.empty() && l.back() == '\r') l.pop_back();
    return lines;
}

std::string iniTrimBlanks(const std::string& s) {
    const char* blanks = " \t\r\n";
    const size_t first = s.find_first_not_of(blanks);
    // Blank-only text must leave here, since substr from npos would throw.
    if (first == std::string::npos) return std::string();
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

bool iniSameName(const std::string& a, const std::string& b) { return toUpperAscii(a) == toUpperAscii(b); }

bool iniSectionOf(const std::string& line, std::string& name) {
    const std::string t = iniTrimBlanks(line);
    if (t.size() < 2 || t.front() != '[') return false;
    const size_t close = t.find(']');
    // Text after the bracket is dropped, and without a closing bracket the rest of the line is the
    // name: "[Mod] x" and "[Mod" both give Mod.
    name = iniTrimBlanks(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return true;
}

bool iniKeyOf(const std::string& line, std::string& key, std::string& value) {
    const std::string t = iniTrimBlanks(line);
    if (t.empty() || t[0] == ';') return false;
    // The first = splits the line, so "a=b=c" gives key a and value b=c.
    const size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = iniTrimBlanks(t.substr(0, eq));
    value = iniTrimBlanks(t.substr(eq + 1));
    return true;
}

std::string iniLookup(const std::vector<std::string>& lines, const std::string& section, const std::string& key,
                      const std::string& fallback) {
    std::string value = fallback;
    bool inSection = false;
    for (const std::string& line : lines) {
        std::string name, k, v;
        if (iniSectionOf(line, name)) {
            // A section that appears twice is searched both times; the first matching key ends the
            // search.
            inSection = iniSameName(name, section);
        } else if (inSection && iniKeyOf(line, k, v) && iniSameName(k, key)) {
            // Matching quotes around a value are dropped, as the profile service does.
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            value = v;
            break;
        }
    }
    // The fallback passes through the same cut.
    return utf8Prefix(value, kIniMaxValue);
}
