// Calendar arithmetic for the conversions. Years divisible by 4 are leap years
// (true for every year day numbers can reach, 1970 to 2149).

#include "exec/calendar.h"

#include <ctime>

namespace vantor::exec {

namespace {
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
bool IsLeap(int year) {
    return year % 4 == 0;
}
}  // namespace

int DaysInMonth(int year, int month) {
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeap(year) ? 29 : kMonthDays[month - 1];
}

Ymd DayToYmd(uint16_t dayNumber) {
    Ymd r;
    if (dayNumber == 0) return r;
    int n = dayNumber;
    int year = 1970;
    for (;;) {
        int len = IsLeap(year) ? 366 : 365;
        if (n <= len) break;
        n -= len;
        ++year;
    }
    int month = 1;
    for (;;) {
        int len = DaysInMonth(year, month);
        if (n <= len) break;
        n -= len;
        ++month;
    }
    r.year = year;
    r.month = month;
    r.day = n;
    return r;
}

long YmdToDayLong(int year, int month, int day) {
    // Days from 1 January 1970 to 1 January of the year (leap every 4 years,
    // counted with floor division so years before 1970 work too).
    auto floorDiv = [](long a, long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    long y = year;
    long days = (y - 1970) * 365 + floorDiv(y - 1969, 4);
    for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
    return days + day;
}

uint16_t TodayDayNumber() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    long n = YmdToDayLong(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return static_cast<uint16_t>(n);
}

}  // namespace vantor::exec
