// Time-stamped log lines appended to a file in the program folder. The lines
// of a run on their way to a front-end are log_lines.h.
#pragma once

#include <string>

#include "platform.h"
#include "problem.h"

// "2010.5.3 9:5:7 message\r\n": no leading zeros, one clock reading.
std::string formatLogLine(const LocalTime& time, const std::string& message);

// Appends formatLogLine(localTime(), message) to programFolder() + fileName in
// one write; the problem says why the line was not written.
Status appendLogLine(const std::string& fileName, const std::string& message);
