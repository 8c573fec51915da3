/*
 * Reads and writes single values of an INI file, with typed wrappers over one string lookup and
 * one string write. Nothing is cached: each read loads and splits the file again, and each write
 * rebuilds its text and replaces it through writeFileReplacing. IniFile holds only the path and
 * the section, so both must be set before a value is used.
 */
#include "ini_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "file_ops.h"
#include "ini_text.h"
#include "platform.h"

void IniFile::open(const std::string& name) { path = programFolder() + nativePath(name); }

std::string IniFile::readString(const std::string& key, const std::string& fallback) const {
    return iniReadString(path, section, key, fallback);
}

// The result is always true; a missing key gives 0 here, but -1 in intValue.
bool IniFile::readInt(const std::string& key, int& out) const {
    out = std::atoi(readString(key, "0").c_str());
    return true;
}

int IniFile::intValue(const std::string& key) const { return std::atoi(readString(key, "-1").c_str()); }

bool IniFile::readFloat(const std::string& key, float& out) const {
    out = floatValue(key);
    return true;
}

float IniFile::floatValue(const std::string& key) const {
    return static_cast<float>(std::atof(readString(key, "-1").c_str()));
}

// "-1" stands for a missing key, so a stored -1 gives the fallback too. Any other value than "1"
// is false, the word "true" included.
bool IniFile::readBool(const std::string& key, bool& out, bool fallback) const {
    const std::string value = readString(key, "-1");
    out = value == "-1" ? fallback : value == "1";
    return true;
}

bool IniFile::isOne(const std::string& key) const { return readString(key, "0") == "1"; }

bool IniFile::writeString(const std::string& key, const std::string& value) const {
    return iniWriteString(path, section, key, value);
}

bool IniFile::writeInt(const std::string& key, int number, int radix) const {
    if (radix < 2 || radix > 36) return false;
    // Same digits as the C library's itoa: a minus sign only in radix 10.
    const bool negative = number < 0 && radix == 10;
    // Negating in unsigned arithmetic also works for the lowest int, whose positive counterpart
    // does not fit an int. In other radixes the cast through unsigned int keeps 32-bit digits
    // where long is wider: -1 in radix 16 becomes ffffffff.
    unsigned long value = negative ? 0ul - static_cast<unsigned long>(number)
                                   : static_cast<unsigned long>(static_cast<unsigned int>(number));
    std::string digits;
    // The body runs at least once, so that 0 is written as "0" and not as an empty value.
    do {
        digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[value % static_cast<unsigned>(radix)]);
        value /= static_cast<unsigned>(radix);
    } while (value);
    if (negative) digits.insert(digits.begin(), '-');
    return writeString(key, digits);
}

bool IniFile::writeBool(const std::string& key, bool flag) const { return writeString(key, flag ? "1" : "0"); }

// ---- INI files ----------------------------------------------------------------

namespace {

std::vector<std::string> readLines(const std::string& path) {
    const Result<std::vector<uint8_t>> read = readWholeFile(path, kIniMaxFileSize);
    return read ? iniLines(read.value) : std::vector<std::string>();
}

}  // namespace

std::string iniReadString(const std::string& path, const std::string& section, const std::string& key,
                          const std::string& fallback) {
    return iniLookup(readLines(path), section, key, fallback);
}

bool iniWriteString(const std::string& path, const std::string& section, const std::string& key,
                    const std::string& value) {
    std::vector<std::string> lines = readLines(path);
    bool inSection = false, written = false;
    // Where a new key would go: behind the last line of the section that is not blank. For "[A]",
    // "x=1", "", "[B]" it ends as 2, so the key lands before the blank line that separates the
    // sections.
    size_t sectionEnd = std::string::npos;
    for (size_t i = 0; i < lines.size() && !written; ++i) {
        std::string name, k, v;
        if (iniSectionOf(lines[i], name)) {
            // Only the first section of that name is searched; the next header ends it.
            if (inSection) break;
            inSection = iniSameName(name, section);
            if (inSection) sectionEnd = i + 1;
        } else if (inSection) {
            if (iniKeyOf(lines[i], k, v) && iniSameName(k, key)) {
                // Keeps the key's name as the file spells it, since the match may differ in case.
                lines[i] = k + "=" + value;
                written = true;
            } else if (!iniTrimBlanks(lines[i]).empty()) {
                sectionEnd = i + 1;
            }
        }
    }
    if (!written) {
        // Without such a section, a header is added at the end and the key follows it.
        if (sectionEnd == std::string::npos) {
            lines.push_back("[" + section + "]");
            sectionEnd = lines.size();
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), key + "=" + value);
    }
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return writeFileReplacing(path, text.data(), text.size()).ok();
}
