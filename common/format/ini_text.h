// The text rules of INI profile files, shared by the POSIX profile service
// and by the Windows side for the files its own service misreads (a UTF-8
// byte-order mark at the start). Portable, no file access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A settings file of a few lines; a larger one is not read.
inline constexpr uint64_t kIniMaxFileSize = 1 << 20;
// The profile service hands back at most this many characters of a value.
inline constexpr size_t kIniMaxValue = 255;

// True when bytes begin with the UTF-8 byte-order mark EF BB BF.
bool startsWithUtf8Bom(const uint8_t* bytes, size_t size);

// The file's lines without their line ends (LF or CR LF); a UTF-8
// byte-order mark at the start is not part of the first line.
std::vector<std::string> iniLines(const std::vector<uint8_t>& bytes);

std::string iniTrimBlanks(const std::string& text);
// Section and key names match without regard to ASCII case.
bool iniSameName(const std::string& a, const std::string& b);
// "[name]" gives the name; any other line gives false.
bool iniSectionOf(const std::string& line, std::string& name);
// "key=value" (not a ";" comment) gives both, blanks around each dropped.
bool iniKeyOf(const std::string& line, std::string& key, std::string& value);

// The value of key in section: matching quotes around it dropped, cut at
// kIniMaxValue characters; fallback when the section or key is missing.
std::string iniLookup(const std::vector<std::string>& lines, const std::string& section, const std::string& key,
                      const std::string& fallback);
