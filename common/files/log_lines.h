// The lines of a run on their way to a front-end (texforge's log panel, its
// console, a test's recorder): each with its Severity, the one of
// problem.h, beside its text; a Problem becomes lines here.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "problem.h"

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
