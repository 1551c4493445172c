/*
 * Turns a moment into fixed-width UTC text by splitting it into a calendar date and a time of day,
 * then joining the two in the style asked for.
 */
#include "store/TimeText.h"

#include <cstdio>

std::string TimeText(std::chrono::sys_seconds moment, TimeTextStyle style) {
    using namespace std::chrono;
    // floor rounds towards the past, so a moment before 1970 keeps a time of day that is not
    // negative: one second before it gives 1969-12-31 23:59:59.
    const auto day = floor<days>(moment);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{moment - day};
    char dateText[24], timeText[16];
    std::snprintf(dateText, sizeof dateText, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    std::snprintf(timeText, sizeof timeText, "%02d:%02d:%02d", static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
    if (style == TimeTextStyle::Stamp)
        return std::string(dateText) + "T" + timeText + "Z";
    return std::string(dateText) + " " + timeText + " UTC";
}

std::string TimeNowText(TimeTextStyle style) {
    return TimeText(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()), style);
}
