/*
 * Checks how a log line is formatted and displayed, and how it is appended to a file. The
 * formatting functions get fixed times and literal texts, and their results are compared with
 * exact strings, so padding, separators and line ends all count. The file tests work in a
 * temporary folder: their fixture points the program folder there and fixes the clock, which makes
 * the bytes on disk predictable.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log.h"
#include "platform.h"
#include "temp_folder.h"
#include "time_text.h"

namespace {

LocalTime fixedTime(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute, uint16_t second) {
    LocalTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    // Close to the next full second, so a formatter that rounded up or printed a fraction would
    // miss the expected text.
    t.milliseconds = 999;
    return t;
}

LocalTime mayMorning() { return fixedTime(2010, 5, 3, 9, 5, 7); }

TEST(FormatLogLine, StampWithoutLeadingZeros) {
    const struct {
        LocalTime time;
        const char* message;
        const char* line;
    } cases[] = {
        {mayMorning(), "Copy failed", "2010.5.3 9:5:7 Copy failed\r\n"},
        {mayMorning(), "", "2010.5.3 9:5:7 \r\n"},
        // Only the first line of a several-line message carries the stamp.
        {mayMorning(), "first\r\nsecond", "2010.5.3 9:5:7 first\r\nsecond\r\n"},
        {fixedTime(2099, 12, 31, 23, 59, 59), "x", "2099.12.31 23:59:59 x\r\n"},
        {fixedTime(2000, 1, 1, 0, 0, 0), "midnight", "2000.1.1 0:0:0 midnight\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatLogLine(c.time, c.message), c.line) << c.message;
}

TEST(TimestampText, ZeroPaddedToTheSecond) {
    EXPECT_EQ(timestampText(mayMorning()), "2010-05-03 09:05:07");
    EXPECT_EQ(timestampText(fixedTime(1999, 12, 31, 23, 59, 59)), "1999-12-31 23:59:59");
}

// The panel and the console show a line by its severity; the text itself
// never carries the prefix.
TEST(DisplayText, PrefixBySeverity) {
    const struct {
        Severity severity;
        const char* shown;
        // A detail counts as a problem although its prefix is only two spaces. Note and success
        // give the same bare text, so the shown line cannot tell them apart.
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
        // The shown lines in order. An empty text still gives one empty line, not an empty list.
        std::vector<std::string> shown;
    } cases[] = {
        {Severity::error, "Invalid size: a.dds", {"ERROR: Invalid size: a.dds"}},
        {Severity::error,
         "Height and width must be power of 2: b.dds\nfound 640 x 480\nresize the picture to 512 x 512",
         {"ERROR: Height and width must be power of 2: b.dds", "  found 640 x 480", "  resize the picture to 512 x 512"}},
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

struct AppendLogLine : ::testing::Test {
    TempFolder dir;
    void SetUp() override {
        setProgramFolderOverride(dir.path);
        setClockOverride(mayMorning);
    }
    // The overrides are not tied to the fixture's lifetime, so without this a later test would
    // inherit this folder and the fixed time.
    void TearDown() override {
        setProgramFolderOverride("");
        setClockOverride(nullptr);
    }
};

TEST_F(AppendLogLine, CreatesThenAppends) {
    ASSERT_TRUE(appendLogLine("setup_log.txt", "first"));
    EXPECT_EQ(readText(dir / "setup_log.txt"), "2010.5.3 9:5:7 first\r\n");
    ASSERT_TRUE(appendLogLine("setup_log.txt", "two\r\nlines"));
    ASSERT_TRUE(appendLogLine("setup_log.txt", ""));
    // The whole file is compared, which proves that each call added its line after the earlier
    // ones.
    EXPECT_EQ(readText(dir / "setup_log.txt"),
              "2010.5.3 9:5:7 first\r\n2010.5.3 9:5:7 two\r\nlines\r\n2010.5.3 9:5:7 \r\n");
}

TEST_F(AppendLogLine, KeepsExistingLines) {
    dir.write("setup_log.txt", "earlier line\r\n");
    ASSERT_TRUE(appendLogLine("setup_log.txt", "later"));
    EXPECT_EQ(readText(dir / "setup_log.txt"), "earlier line\r\n2010.5.3 9:5:7 later\r\n");
}

TEST_F(AppendLogLine, FalseWhenTheFileCannotBeOpened) {
    // Root ignores permission bits, so the folder is made unusable instead:
    // its path names a regular file.
    setProgramFolderOverride(dir.write("not_a_folder", "x"));
    EXPECT_FALSE(appendLogLine("setup_log.txt", "lost"));
    EXPECT_EQ(readText(dir / "not_a_folder"), "x");

    // The second way to fail: the folder is usable again, but a folder already holds the log's own
    // name.
    setProgramFolderOverride(dir.path);
    dir.makeFolder("log.txt");
    EXPECT_FALSE(appendLogLine("log.txt", "lost"));
}

}  // namespace
