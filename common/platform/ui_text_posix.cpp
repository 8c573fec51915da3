/*
 * Formats a time as fixed-width ASCII digits with snprintf and answers each combo box query with
 * an empty string.
 */
#include <cstdio>

#include "ui_text.h"

std::string dateTimeText(const LocalTime& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{t.year}, unsigned{t.month},
                  unsigned{t.day}, unsigned{t.hour}, unsigned{t.minute}, unsigned{t.second});
    return text;
}

std::string comboSelectionText(WindowHandle, int) { return std::string(); }
