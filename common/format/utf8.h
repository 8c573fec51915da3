// Text for the world outside the game: terminals, JSON and logs want UTF-8,
// while the game's files and the Windows programs use 8-bit Windows-1252
// (the e acute of "Murci\xE9lago"). Pure; no OS call.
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
// Text that may be UTF-8 (a mod.ini from a modern editor) for a reader of
// Windows-1252 (the windows): when text is well-formed UTF-8 throughout, a
// leading byte-order mark is dropped and every character becomes its
// Windows-1252 byte, or '?' where the code page has none; any other text is
// taken to be Windows-1252 already and comes back unchanged. ASCII is both.
std::string windows1252FromUtf8(const std::string& text);
// The length of the well-formed UTF-8 sequence at text[at] (RFC 3629's
// table: no overlong form, no surrogate, nothing past U+10FFFF), or 0 when
// the byte there starts none. at must be inside text.
size_t utf8SequenceAt(const std::string& text, size_t at);
