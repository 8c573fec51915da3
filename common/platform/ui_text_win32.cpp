#include <windows.h>

#include "ui_text.h"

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
    char date[64] = {};
    char clock[64] = {};
    // A failed call (an invalid date) leaves its part empty.
    GetDateFormatA(LOCALE_USER_DEFAULT, 0, &s, "yyyy-MM-dd", date, sizeof date);
    GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &s, "HH:mm:ss", clock, sizeof clock);
    return std::string(date) + " " + clock;
}

std::string comboSelectionText(WindowHandle window, int controlId) {
    HWND combo = GetDlgItem(static_cast<HWND>(window), controlId);
    if (!combo || SendMessageA(combo, CB_GETCURSEL, 0, 0) == CB_ERR) return std::string();
    char text[129] = {};
    GetWindowTextA(combo, text, sizeof text);
    return text;
}
