#pragma once
// Moments as the program writes them down: in UTC and to the second, so the same moment reads
// the same on every machine, whatever its time zone.
#include <chrono>
#include <string>

enum class TimeTextStyle {
    ForPeople,   // "2026-12-15 13:20:01 UTC": shown to the user, kept in the undo records
    Stamp,       // "2026-12-15T13:20:01Z" (ISO 8601): kept in the shared catalogue
};

std::string TimeText(std::chrono::sys_seconds moment, TimeTextStyle style);
// The time now in that style.
std::string TimeNowText(TimeTextStyle style);
