/*
 * Checks the two text styles for a moment in UTC, first with fixed moments whose exact text is
 * known, then with the current time, where only the shape can be checked.
 */
#include "store/TimeText.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using namespace std::chrono;

TEST(TimeText, WritesUtcToTheSecondInBothStyles) {
    // The 1969 row lies 6900 seconds before the epoch, so its day must be rounded down to the day
    // before; rounding toward zero would give 1970-01-01.
    const struct {
        sys_seconds moment;
        const char* forPeople;
        const char* stamp;
    } cases[] = {
        {sys_seconds{}, "1970-01-01 00:00:00 UTC", "1970-01-01T00:00:00Z"},
        {sys_days{2024y / February / 29d} + 23h + 59min + 59s, "2024-02-29 23:59:59 UTC", "2024-02-29T23:59:59Z"},
        {sys_days{2026y / December / 15d} + 13h + 20min + 1s, "2026-12-15 13:20:01 UTC", "2026-12-15T13:20:01Z"},
        // Past the 32-bit end of time, and before the epoch.
        {sys_days{2040y / January / 1d} + 7h, "2040-01-01 07:00:00 UTC", "2040-01-01T07:00:00Z"},
        {sys_days{1969y / December / 31d} + 22h + 5min, "1969-12-31 22:05:00 UTC", "1969-12-31T22:05:00Z"},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, since all rows share the same two expectations.
        SCOPED_TRACE(c.stamp);
        EXPECT_EQ(TimeText(c.moment, TimeTextStyle::ForPeople), c.forPeople);
        EXPECT_EQ(TimeText(c.moment, TimeTextStyle::Stamp), c.stamp);
    }
}

TEST(TimeText, NowHasTheShapeOfEachStyle) {
    EXPECT_TRUE(std::regex_match(TimeNowText(TimeTextStyle::ForPeople),
                                 std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC)")));
    EXPECT_TRUE(std::regex_match(TimeNowText(TimeTextStyle::Stamp), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
}

} // namespace
