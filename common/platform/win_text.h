// Text at the Windows boundary: UTF-8 inside the programs, UTF-16 at every
// Windows call. Only files built for Windows include this.
#pragma once

#include <string>

// UTF-8 to UTF-16. Bytes that are not UTF-8 become U+FFFD, so a name that
// cannot be carried never turns into another valid name silently.
std::wstring widen(const std::string& utf8);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string narrow(const std::wstring& utf16);
std::string narrow(const wchar_t* utf16, size_t count);
