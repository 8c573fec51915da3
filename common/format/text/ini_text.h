// The text rules of INI files (mod.ini, carkit.ini), read and written by
// the programs themselves on every platform: Windows' profile service would
// hand the values over in the system's code page. Portable, no file access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A settings file of a few lines; a larger one is not read.
inline constexpr uint64_t kIniMaxFileSize = 1 << 20;
// At most this many bytes of a value are handed back (the profile service's
// 255 characters), cut before a character, never inside one.
inline constexpr size_t kIniMaxValue = 255;

// True when bytes begin with the UTF-8 byte-order mark EF BB BF.
bool startsWithUtf8Bom(const uint8_t* bytes, size_t size);

// The file's lines in UTF-8, without their line ends (LF or CR LF). A file
// that is UTF-8 throughout (with or without a byte-order mark, which is not
// part of the first line) is taken as it is; any other is an older
// Windows-1252 file and converted.
std::vector<std::string> iniLines(const std::vector<uint8_t>& bytes);

std::string iniTrimBlanks(const std::string& text);
// Section and key names match without regard to ASCII case.
bool iniSameName(const std::string& a, const std::string& b);
// "[name]" gives the name; any other line gives false.
bool iniSectionOf(const std::string& line, std::string& name);
// "key=value" (not a ";" comment) gives both, blanks around each dropped.
bool iniKeyOf(const std::string& line, std::string& key, std::string& value);

// The value of key in section: matching quotes around it dropped, cut at
// kIniMaxValue bytes; fallback when the section or key is missing.
std::string iniLookup(const std::vector<std::string>& lines, const std::string& section, const std::string& key,
                      const std::string& fallback);
