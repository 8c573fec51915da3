// UTF-8 and UTF-16 at the Windows boundary.
#include <windows.h>

#include "win_text.h"

// The first call only measures and the second fills a string of exactly that size. Passing the
// length explicitly keeps embedded zeros and adds no terminator to the count.
std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    const int size = static_cast<int>(utf8.size());
    const int count = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    if (count <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, &wide[0], count);
    return wide;
}

std::string narrow(const wchar_t* utf16, size_t count) {
    // A zero length is an error to WideCharToMultiByte, so empty text is answered here.
    if (count == 0) return std::string();
    const int size = static_cast<int>(count);
    // Sizes differ between the encodings: the single unit U+20AC needs three bytes.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, utf16, size, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string text(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16, size, &text[0], bytes, nullptr, nullptr);
    return text;
}

std::string narrow(const std::wstring& utf16) { return narrow(utf16.data(), utf16.size()); }
