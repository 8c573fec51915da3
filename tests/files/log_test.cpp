/*
 * Checks the text of time stamps and the log file that appendLogLine writes. The formatting tests
 * pass a fixed time in directly. The AppendLogLine fixture instead overrides the program folder
 * and the clock, so the log lands in a temporary folder with a known stamp, and it drops both
 * overrides after each test.
 */
#include <gtest/gtest.h>

#include <string>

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
    // Almost a full second, so a stamp that rounds up instead of cutting off would show the next
    // second.
    t.milliseconds = 999;
    return t;
}

// Month, day, hour, minute and second all have one digit, so zero padding shows: 9:5:7 in a log
// line, 09:05:07 in timestampText. It is a plain function so that it can be passed to
// setClockOverride.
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

struct AppendLogLine : ::testing::Test {
    TempFolder dir;
    void SetUp() override {
        setProgramFolderOverride(dir.path);
        // With the clock standing still, whole files can be compared.
        setClockOverride(mayMorning);
    }
    void TearDown() override {
        setProgramFolderOverride("");
        setClockOverride(nullptr);
    }
};

TEST_F(AppendLogLine, CreatesThenAppends) {
    ASSERT_TRUE(appendLogLine("setup_log.txt", "first"));
    EXPECT_EQ(readText(dir / "setup_log.txt"), "2010.5.3 9:5:7 first\r\n");
    ASSERT_TRUE(appendLogLine("setup_log.txt", "two\r\nlines"));
    // An empty message still adds a line of its own, with just the stamp and a space.
    ASSERT_TRUE(appendLogLine("setup_log.txt", ""));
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

    setProgramFolderOverride(dir.path);
    // The second way to fail: the program folder is usable, but a folder already has the log's
    // name.
    dir.makeFolder("log.txt");
    EXPECT_FALSE(appendLogLine("log.txt", "lost"));
}

}  // namespace
