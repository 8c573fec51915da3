// The lines of a run as the front-ends show them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_lines.h"

namespace {

// The panel and the console show a line by its severity; the text itself
// never carries the prefix.
TEST(DisplayText, PrefixBySeverity) {
    const struct {
        Severity severity;
        const char* shown;
        bool problem;
    } cases[] = {
        {Severity::note, "Compiled texture: A", false},
        {Severity::success, "Compiled texture: A", false},
        {Severity::warning, "WARNING: Compiled texture: A", true},
        {Severity::error, "ERROR: Compiled texture: A", true},
        {Severity::detail, "  Compiled texture: A", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(displayText({c.severity, "Compiled texture: A"}), c.shown);
        EXPECT_EQ(isProblem(c.severity), c.problem) << c.shown;
    }
}

// A Problem's further lines are the details under it, whatever its severity.
TEST(LogLinesOf, FirstLineAtItsSeverityTheRestAsDetails) {
    const struct {
        Severity severity;
        const char* text;
        std::vector<std::string> shown;
    } cases[] = {
        {Severity::error, "Invalid size: a.dds", {"ERROR: Invalid size: a.dds"}},
        {Severity::error,
         "Height and width must be power of 2: b.dds\nfound 640 x 480\nresize the picture to 512 x 512",
         {"ERROR: Height and width must be power of 2: b.dds", "  found 640 x 480",
          "  resize the picture to 512 x 512"}},
        {Severity::warning, "Not a regular file, skipped: p.dds", {"WARNING: Not a regular file, skipped: p.dds"}},
        // An empty detail line stays a line of its own.
        {Severity::error, "x\n", {"ERROR: x", "  "}},
        {Severity::note, "", {""}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> shown;
        for (const LogLine& line : logLinesOf(Problem{c.severity, ProblemCode::refused, c.text, ""}))
            shown.push_back(displayText(line));
        EXPECT_EQ(shown, c.shown) << c.text;
    }
}

}  // namespace
