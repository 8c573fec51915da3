// The programs' text is UTF-8 inside, on every platform: arguments, names,
// paths, messages. Text from outside that is not UTF-8 (a mod.ini or a file
// name of an older Windows-1252 system) is taken as Windows-1252 and
// converted when it is read. Pure; no OS call.
#pragma once

#include <cstddef>
#include <string>

// Every byte taken as a Windows-1252 character, written as UTF-8. The five
// bytes Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become
// U+FFFD.
std::string utf8FromWindows1252(const std::string& text);
// Valid UTF-8 always: well-formed UTF-8 sequences stay as they are (a mod
// written in UTF-8 keeps its text), every other byte is taken as
// Windows-1252. Overlong forms, surrogates and code points past U+10FFFF
// are not well-formed.
std::string validUtf8(const std::string& text);
// True when text is well-formed UTF-8 throughout.
bool isValidUtf8(const std::string& text);
// A file's text as UTF-8: well-formed UTF-8 as it is; anything else is an
// older Windows-1252 file, converted throughout (utf8FromWindows1252).
std::string utf8OrWindows1252(const std::string& text);
// At most maxBytes of text, cut before a character rather than inside it.
std::string utf8Prefix(const std::string& text, size_t maxBytes);
// The length of the well-formed UTF-8 sequence at text[at] (RFC 3629's
// table: no overlong form, no surrogate, nothing past U+10FFFF), or 0 when
// the byte there starts none. at must be inside text.
size_t utf8SequenceAt(const std::string& text, size_t at);
