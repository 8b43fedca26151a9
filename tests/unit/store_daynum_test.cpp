// Day numbers, calendar functions and fixed-field text helpers.

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "store/daynum.h"

using namespace vantor::store;

namespace {

// The day number's date computed the long way: year by year from 1970, then
// month by month.
DateComponents Reference(uint16_t n) {
    // Starting at 69 makes the first pass land on year 70 (1970). Whole years are subtracted until
    // rest is no longer positive, and remembered keeps the day of the year from before that last
    // subtraction. For example, n = 366 gives year 70 and rest 1, then year 71 with remembered 1,
    // which means 1 January 1971.
    int rest = n, year = 69, remembered = 0;
    do {
        ++year;
        remembered = rest;
        rest -= year % 4 == 0 ? 366 : 365;
    } while (rest > 0);
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 0, day = 0;
    rest = remembered;
    // The months are peeled off the same way. For example, remembered = 60 in 1970 gives January
    // (rest 29), then February (rest 1), then March with day 1, which matches the case {60, 1, 3,
    // 70}.
    do {
        ++month;
        day = rest;
        rest -= days[month - 1] + (month == 2 && year % 4 == 0 ? 1 : 0);
    } while (rest > 0);
    // The year stays counted from 1900, which is the same form that DateNumberToComponents fills
    // in.
    return {static_cast<uint16_t>(day), static_cast<uint16_t>(month), static_cast<uint16_t>(year)};
}

}  // namespace

// Each case is checked both ways: the converted components carry the year counted from 1900, while
// DateComponentsToNumber is given the full year (c.year + 1900), so day 1 maps to 1/1/70 and {1,
// 1, 1970} maps back to 1.
TEST(DayNumbers, KnownDates) {
    struct Case {
        uint16_t n;
        uint16_t day, month, year;  // year counted from 1900
    } cases[] = {
        {1, 1, 1, 70},      {2, 2, 1, 70},      {31, 31, 1, 70},    {32, 1, 2, 70},
        {59, 28, 2, 70},    {60, 1, 3, 70},     {365, 31, 12, 70},  {366, 1, 1, 71},
        {790, 29, 2, 72},   {10958, 1, 1, 100}, {11018, 1, 3, 100}, {12478, 29, 2, 104},
        {12479, 1, 3, 104}, {65535, 4, 6, 249},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        DateComponents d;
        DateNumberToComponents(c.n, &d);
        EXPECT_EQ(d.day, c.day);
        EXPECT_EQ(d.month, c.month);
        EXPECT_EQ(d.year, c.year);
        DateComponents full{c.day, c.month, static_cast<uint16_t>(c.year + 1900)};
        EXPECT_EQ(DateComponentsToNumber(full), c.n);
    }
}

// The check covers all 65535 non-zero day numbers. The counter is uint32_t because a uint16_t
// counter would wrap after 65535 and the loop would never end. ASSERT stops the test at the first
// mismatch rather than reporting thousands of them.
TEST(DayNumbers, ConversionsAreInverseForEveryDayNumber) {
    for (uint32_t n = 1; n <= 65535; ++n) {
        DateComponents d;
        DateNumberToComponents(static_cast<uint16_t>(n), &d);
        DateComponents ref = Reference(static_cast<uint16_t>(n));
        ASSERT_EQ(d.day, ref.day) << n;
        ASSERT_EQ(d.month, ref.month) << n;
        ASSERT_EQ(d.year, ref.year) << n;
        DateComponents full = d;
        full.year = static_cast<uint16_t>(d.year + 1900);
        ASSERT_EQ(DateComponentsToNumber(full), n);
    }
}

TEST(DayNumbers, ZeroLeavesComponentsUntouchedAndDatesBefore1970Wrap) {
    DateComponents d{9, 8, 7};
    // Day number 0 counts as no date, so the output is left as it was.
    DateNumberToComponents(0, &d);
    EXPECT_EQ(d.day, 9);
    EXPECT_EQ(d.month, 8);
    EXPECT_EQ(d.year, 7);
    // A null output pointer is accepted here, even with a non-zero day number.
    DateNumberToComponents(5, nullptr);
    // 31 December 1969 is day 0; the day before wraps to 65535.
    EXPECT_EQ(DateComponentsToNumber({31, 12, 1969}), 0);
    EXPECT_EQ(DateComponentsToNumber({30, 12, 1969}), 65535);
}

TEST(DayNumbers, TodayFromTheLocalClock) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    uint16_t today = TodayNumber();
    DateComponents d;
    DateNumberToComponents(today, &d);
    // Allow for midnight passing between the two readings.
    uint16_t expect = DateComponentsToNumber({static_cast<uint16_t>(local.tm_mday),
                                              static_cast<uint16_t>(local.tm_mon + 1),
                                              static_cast<uint16_t>(local.tm_year + 1900)});
    // The subtraction is done in int. If midnight passes between the time() call and TodayNumber,
    // today is one more than expect.
    EXPECT_LE(today - expect, 1);
    EXPECT_GE(today, 19000);  // after 2022
}

// MonthLength accepts the year either counted from 1900 (104) or as a full year (2004), and gives
// 0 for any month outside 1 to 12.
TEST(Calendar, MonthLengths) {
    struct Case {
        int year, month;
        uint16_t days;
    } cases[] = {{104, 2, 29}, {103, 2, 28}, {2004, 2, 29}, {2003, 2, 28}, {70, 1, 31}, {70, 4, 30},
                 {70, 12, 31}, {72, 2, 29},  {70, 0, 0},    {70, 13, 0},   {70, -1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(MonthLength(c.year, c.month), c.days) << c.year << "/" << c.month;
}

// MonthIndex counts January 1970 as month 1. Day 12478 is 29 February 2004, which is 34 years
// later in February, so its index is 2 + 12 * 34 = 410.
TEST(Calendar, MonthIndexCountsCalendarMonths) {
    struct Case {
        uint16_t n;
        int index;
    } cases[] = {{1, 1}, {31, 1}, {32, 2}, {365, 12}, {366, 13}, {12478, 2 + 12 * 34}};
    for (const Case& c : cases) EXPECT_EQ(MonthIndex(c.n), c.index) << c.n;
}

TEST(FieldText, FillUpTrimAndFill) {
    char field[10];
    std::memset(field, 'x', sizeof field);
    // The 3-byte copy includes the terminator, so FillUp finds the text end at byte 2, pads with
    // spaces, and puts a NUL in the last byte.
    std::memcpy(field, "AB", 3);
    FillUp(field, 10);
    EXPECT_EQ(std::string(field, 10), std::string("AB       ") + '\0');

    std::memset(field, 'x', sizeof field);  // no NUL: the last byte becomes one
    FillUp(field, 10);
    EXPECT_EQ(std::string(field, 10), std::string(9, 'x') + '\0');

    std::memset(field, 'x', sizeof field);
    // A length of 1 leaves room only for the NUL, and the bytes after it are not touched.
    FillUp(field, 1);
    EXPECT_EQ(field[0], '\0');
    EXPECT_EQ(field[1], 'x');

    char text[] = "ABC   ";
    TrimRight(text);
    EXPECT_STREQ(text, "ABC");
    char blank[] = "   ";
    TrimRight(blank);
    EXPECT_STREQ(blank, "");

    char fixed[9] = {'A', ' ', 'B', ' ', ' ', '\0', ' ', '\0', 'z'};
    // Given a length, TrimRight stops at the first NUL within the 8 bytes, drops the trailing
    // blanks and returns the new length 3. The 'z' lies outside the length and is never looked at.
    EXPECT_EQ(TrimRight(fixed, 8), 3u);
    EXPECT_STREQ(fixed, "A B");

    char fill[6];
    // FillChar writes n characters and then a NUL, so the buffer needs n + 1 bytes.
    FillChar(fill, 5, '*');
    EXPECT_STREQ(fill, "*****");
    FillChar(fill, 0, '*');
    EXPECT_STREQ(fill, "");
}
