#pragma once
// Calendar arithmetic the conversions need: day numbers (day 1 = 1 January
// 1970, 0 = no date) to and from year, month and day, month lengths and
// today's day number. Thin wrappers so the conversions read in their own terms.

#include <cstdint>

namespace vantor::exec {

struct Ymd {
    int year = 0;   // full year (1970, 2004)
    int month = 0;  // 1..12
    int day = 0;    // 1..31
};

// Day number 1..65535 to its date; 0 gives {0,0,0}.
Ymd DayToYmd(uint16_t dayNumber);
// The date's day number, computed in full (no 16-bit wrap): values outside
// 1..65535 mean the date lies outside the range day numbers can hold.
long YmdToDayLong(int year, int month, int day);
int DaysInMonth(int year, int month);  // 0 for a month outside 1..12
uint16_t TodayDayNumber();

}  // namespace vantor::exec
