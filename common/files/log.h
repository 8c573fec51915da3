// Time-stamped log lines appended to a file in the program folder, and the
// sink through which the texture compiler's lines reach its front-end.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform.h"
#include "problem.h"

// "2010.5.3 9:5:7 message\r\n": no leading zeros, one clock reading.
std::string formatLogLine(const LocalTime& time, const std::string& message);

// Appends formatLogLine(localTime(), message) to programFolder() + fileName in
// one write. True when the line was written; error says why it was not.
bool appendLogLine(const std::string& fileName, const std::string& message, std::string* error = nullptr);

// One line of a run: how much it matters (the front-ends route on it, the
// console sends problems to stderr, and never read it back out of the text)
// and its text without the severity's prefix.
struct LogLine {
    Severity severity = Severity::note;
    std::string text;
};

// A Problem as the lines of a log: its first line at its severity, each
// further line (what was found, what to do) as a detail under it.
std::vector<LogLine> logLinesOf(const Problem& problem);

// The line as the log panel and the console show it: the severity's prefix
// and the text.
std::string displayText(const LogLine& line);
// A warning, an error or the detail that follows one.
bool isProblem(Severity severity);

// Where a run's progress and error lines go: the window's panel, the console
// or a test's recorder.
using LogSink = std::function<void(const LogLine& line)>;
