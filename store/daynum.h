#pragma once
// Day numbers and calendar functions, and the small text helpers used on
// fixed-width fields.
//
// Every date in the data files is an unsigned 16-bit day number: 1 is
// 1 January 1970, 0 means no date, 65535 is 4 June 2149. Every year divisible
// by 4 is a leap year (true for the years day numbers cover, 1901 to 2099,
// and kept beyond them as the application does).

#include <cstddef>
#include <cstdint>

namespace vantor::store {

// A calendar date. From a day number the year is counted from 1900
// (1970 -> 70); into a day number it is the full year (1970).
struct DateComponents {
    uint16_t day = 0;    // 1..31
    uint16_t month = 0;  // 1..12
    uint16_t year = 0;
};

// n = 275m/9 - (7(y + (m - 9)/7) + 7)/4 + 367y + d + 1323, modulo 65536,
// with integer division truncating toward zero; y is the full year.
uint16_t DateComponentsToNumber(const DateComponents& date);

// The date of day number n (n >= 1) with the year counted from 1900; for 0
// the components are left untouched.
void DateNumberToComponents(uint16_t n, DateComponents* date);

// Today's day number from the local clock.
uint16_t TodayNumber();

// Days in a month of a year (full or counted from 1900: only divisibility by
// 4 matters); 0 when the month is outside 1..12.
uint16_t MonthLength(int year, int month);

// month + 12 * (year - 70) of a day number: consecutive calendar months give
// consecutive indexes (January 1970 is 1). For 0 the components start at 0.
int MonthIndex(uint16_t n);

// Removes trailing spaces from a zero-terminated text.
void TrimRight(char* text);
// Removes trailing spaces and NULs from a fixed field of `width` bytes and
// ends the text with a NUL (inside the field when a trailing byte was
// removed, else at text[width], which the buffer must hold). Returns the new
// length.
size_t TrimRight(char* text, size_t width);

// Makes a fixed field of `width` bytes: after the first NUL every byte up to
// width - 2 becomes a space and the byte at width - 1 a NUL. A width below 2
// leaves an empty text.
void FillUp(char* field, size_t width);

// `count` copies of `ch` followed by a NUL (the buffer holds count + 1).
void FillChar(char* buf, size_t count, char ch);

}  // namespace vantor::store
