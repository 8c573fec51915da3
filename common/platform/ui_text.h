// Texts taken from the platform: a time in the user's own date and time
// settings, the selected entry of a combo box. platform-specific files
// (ui_text_win32.cpp, ui_text_posix.cpp) implement them.
#pragma once

#include <string>

#include "platform.h"  // LocalTime, WindowHandle

// The date as "yyyy-MM-dd", a blank, and the time as "HH:mm:ss". On Windows
// both go through the user's default locale (GetDateFormatW, GetTimeFormatW),
// so the digits are the ones the user's settings show; elsewhere plain ASCII
// digits with leading zeros.
std::string dateTimeText(const LocalTime& time);

// The text (UTF-8) of the combo box controlId of window (at most 128 UTF-16
// units), or
// "" when nothing is selected or the text is empty. There are no combo boxes
// outside Windows: there it is always "".
std::string comboSelectionText(WindowHandle window, int controlId);
