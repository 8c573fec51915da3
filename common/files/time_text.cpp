/*
 * Turns a given or the current local time into text.
 */
#include "time_text.h"

#include <cstdio>

std::string timestampText(const LocalTime& t) {
    char text[64];
    // The widths are minimums: a larger value prints in full and lengthens the text.
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

std::string nowText() { return timestampText(localTime()); }
