/*
 * Checks the date and time text against fixed examples, and calls the combo box query with a null
 * first argument.
 */
#include <gtest/gtest.h>

#include "ui_text.h"

namespace {

TEST(DateTimeText, FixedPicturesWithLeadingZeros) {
    // Year 987 is expected as 0987, so the year too is padded, to four digits.
    const struct {
        LocalTime time;
        const char* text;
    } cases[] = {
        {{2026, 1, 5, 7, 8, 9, 999}, "2026-01-05 07:08:09"},  // milliseconds are not shown
        {{2026, 12, 31, 23, 59, 59, 0}, "2026-12-31 23:59:59"},
        {{2000, 2, 29, 0, 0, 0, 0}, "2000-02-29 00:00:00"},
        {{987, 10, 10, 12, 0, 0, 0}, "0987-10-10 12:00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(dateTimeText(c.time), c.text);
}

TEST(ComboSelectionText, NoComboBoxesOutsideWindows) { EXPECT_EQ(comboSelectionText(nullptr, 1001), ""); }

}  // namespace
