// The local time as records and lock files write it.
#pragma once

#include <string>

#include "platform.h"

// "2010-05-03 09:05:07": zero-padded, 24-hour, to the second.
std::string timestampText(const LocalTime& time);
// timestampText(localTime()).
std::string nowText();
