/*
 * Formats the date and time separately, and reads a combo box's own window text, converting both
 * to UTF-8 through narrow.
 */
#include <windows.h>

#include "ui_text.h"
#include "win_text.h"

namespace {

SYSTEMTIME systemTimeOf(const LocalTime& t) {
    SYSTEMTIME s{};
    s.wYear = t.year;
    s.wMonth = t.month;
    s.wDay = t.day;
    s.wHour = t.hour;
    s.wMinute = t.minute;
    s.wSecond = t.second;
    s.wMilliseconds = t.milliseconds;
    return s;
}

}  // namespace

std::string dateTimeText(const LocalTime& time) {
    const SYSTEMTIME s = systemTimeOf(time);
    // Zero-filled, so a part whose call fails reads as an empty string below.
    wchar_t date[64] = {};
    wchar_t clock[64] = {};
    // A failed call (an invalid date) leaves its part empty.
    GetDateFormatW(LOCALE_USER_DEFAULT, 0, &s, L"yyyy-MM-dd", date, 64);
    GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &s, L"HH:mm:ss", clock, 64);
    return narrow(date, wcslen(date)) + " " + narrow(clock, wcslen(clock));
}

std::string comboSelectionText(WindowHandle window, int controlId) {
    HWND combo = GetDlgItem(static_cast<HWND>(window), controlId);
    // CB_ERR means that no entry is selected.
    if (!combo || SendMessageW(combo, CB_GETCURSEL, 0, 0) == CB_ERR) return std::string();
    // 128 units plus the terminator; GetWindowTextW cuts longer text to fit.
    wchar_t text[129] = {};
    GetWindowTextW(combo, text, 129);
    return narrow(text, wcslen(text));
}
