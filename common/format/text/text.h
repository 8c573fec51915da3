// Strings, paths and number formatting shared by both programs.
// All text is 8-bit; every function returns a new string.
#pragma once

#include <cstdint>
#include <string>

// The separator of the paths the tools are built for; the target's, known
// when compiling, so the path helpers below stay pure.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The text after the path's last separator; "" for an empty path or one that
// ends in a separator.
std::string fileNameOf(const std::string& path);
// fileNameOf(path) cut before its last "."; a name without "." stays whole.
std::string baseNameOf(const std::string& path);
// The text up to the last separator, followed by one separator.
std::string folderOf(const std::string& path);
// The text after the last "."; "" when there is none.
std::string extensionOf(const std::string& path);

// Each byte through the C library's toupper in the current locale.
std::string toUpper(const std::string& text);
// a-z to A-Z only, whatever the locale.
std::string toUpperAscii(const std::string& text);

std::string decimalText(uint16_t value);
std::string decimalText(uint32_t value);
// "0x" and upper-case hexadecimal digits without leading zeros: "0x7DF50", "0x0".
std::string hexadecimalText(uint32_t value);
// "0x" and eight upper-case hexadecimal digits: "0x0007DF50", as hashes and
// magic numbers are shown.
std::string hexText(uint32_t value);
// 1, 2, 4, ...; 0 is not.
inline bool isPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }
std::string textOf(const char* text);

// The text without its carriage returns: message-box line breaks are CR LF,
// a terminal wants plain LF.
std::string withoutCarriageReturns(const std::string& text);
// The other way: every line feed not already after a carriage return becomes
// CR LF, for a message box, a Windows text file or setup_log.txt.
std::string withCarriageReturns(const std::string& text);
// The one way a name or path from outside (a file's or folder's name, a
// mod.ini or record value, a texture's name, a settings file's name) is
// shown on a terminal, in a log panel or in a message: every C0 control
// (line breaks included), DEL, every C1 control (U+0080-U+009F, the UTF-8
// bytes C2 80-C2 9F) and every byte that is not part of well-formed UTF-8
// is written as \xHH, lower-case, one per byte ("a\x0ab", "U\xc2\x9b2J",
// "caf\xe9"). The result is valid UTF-8 and no byte of it can move the
// cursor, set a window title or start a line; well-formed UTF-8 (and the
// backslashes of a Windows path) pass as they are. For reading, not for
// undoing: JSON carries the exact bytes (json_writer.h).
std::string printableText(const std::string& text);
// Every occurrence of from replaced by to; an empty from changes nothing.
std::string replaceAll(std::string text, const std::string& from, const std::string& to);
// "512 B", "1.500 KB", "2.000 MB", "1.000 GB".
std::string sizeText(int32_t byteCount);
// "1m 1s 5ms"; parts that are 0 are left out; 0 gives "".
std::string durationText(uint32_t milliseconds);

// Case-insensitive match of a name against a pattern with * and ?, as the
// Windows directory search does for plain ASCII letters.
bool wildcardMatch(const std::string& pattern, const std::string& name);
