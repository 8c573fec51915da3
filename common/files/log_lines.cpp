/*
 * Splits a Problem into lines that carry their severity beside the text, and adds the visible
 * prefix only when a line is displayed.
 */
#include "log_lines.h"

std::vector<LogLine> logLinesOf(const Problem& problem) {
    std::vector<LogLine> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = problem.text.find('\n', start);
        // An error with the text "bad\nwhy" gives "bad" as an error and "why" as a detail. Text
        // without a newline, even empty, still gives one line.
        lines.push_back({lines.empty() ? problem.severity : Severity::detail, problem.text.substr(start, end - start)});
        if (end == std::string::npos) return lines;
        start = end + 1;
    }
}

std::string displayText(const LogLine& line) {
    switch (line.severity) {
        case Severity::warning:
            return "WARNING: " + line.text;
        case Severity::error:
            return "ERROR: " + line.text;
        case Severity::detail:
            return "  " + line.text;
        case Severity::note:
        case Severity::success:
            break;
    }
    return line.text;
}

bool isProblem(Severity severity) {
    return severity == Severity::warning || severity == Severity::error || severity == Severity::detail;
}
