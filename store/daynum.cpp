// Day numbers, calendar functions and fixed-field text helpers.

#include "store/daynum.h"

#include <cstring>
#include <ctime>

namespace vantor::store {

namespace {

// Only February changes in leap years; both DateNumberToComponents and MonthLength add its extra
// day themselves.
constexpr uint16_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool IsLeap(int year) {
    return year % 4 == 0;
}

}  // namespace

uint16_t DateComponentsToNumber(const DateComponents& date) {
    const long d = date.day, m = date.month, y = date.year;
    // Traced for 1 January 1970: 275*1/9 = 30, (1 - 9)/7 truncates to -1, (7*1969 + 7)/4 = 3447
    // and 367*1970 = 722990, so n = 30 - 3447 + 722990 + 1 + 1323 = 720897.
    long n = 275 * m / 9 - (7 * (y + (m - 9) / 7) + 7) / 4 + 367 * y + d + 1323;
    // Only the low 16 bits are kept: 720897 = 11*65536 + 1, which gives day number 1.
    return static_cast<uint16_t>(static_cast<unsigned long>(n) & 0xFFFFu);
}

void DateNumberToComponents(uint16_t n, DateComponents* date) {
    if (n == 0 || !date) return;
    // Whole four-year cycles first (1461 days: two common years, a leap
    // year, a common year, as 1970 to 1973), then the remaining years and
    // months one by one.
    int rest = n;  // 1-based day counted from 1 January 1970
    int year = 70;
    // n = 1461 gives no whole cycle and ends on 31 December 1973; n = 1462 gives one cycle with
    // rest 1 and year 74, which is 1 January 1974.
    const int cycles = (rest - 1) / 1461;
    rest -= cycles * 1461;
    year += cycles * 4;
    for (;;) {
        const int len = IsLeap(year) ? 366 : 365;
        if (rest <= len) break;
        rest -= len;
        ++year;
    }
    int month = 1;
    for (;; ++month) {
        int len = kMonthDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
        if (rest <= len) break;
        rest -= len;
    }
    date->day = static_cast<uint16_t>(rest);
    date->month = static_cast<uint16_t>(month);
    // The year stays counted from 1900, so 1900 must be added back before the date goes through
    // DateComponentsToNumber again.
    date->year = static_cast<uint16_t>(year);
}

uint16_t TodayNumber() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    DateComponents date;
    date.day = static_cast<uint16_t>(local.tm_mday);
    date.month = static_cast<uint16_t>(local.tm_mon + 1);
    // tm_mon counts from 0 and tm_year from 1900; they become the month 1..12 and the full year
    // that the formula takes.
    date.year = static_cast<uint16_t>(local.tm_year + 1900);
    return DateComponentsToNumber(date);
}

uint16_t MonthLength(int year, int month) {
    if (month < 1 || month > 12) return 0;
    return kMonthDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
}

int MonthIndex(uint16_t n) {
    DateComponents date;
    DateNumberToComponents(n, &date);
    // 31 December 1970 gives 12 and 1 January 1971 gives 13; for n = 0 the zeroed components give
    // 0 + 12 * (0 - 70) = -840.
    return date.month + 12 * (date.year - 70);
}

void TrimRight(char* text) {
    if (!text) return;
    size_t len = std::strlen(text);
    while (len > 0 && text[len - 1] == ' ') --len;
    text[len] = '\0';
}

size_t TrimRight(char* text, size_t width) {
    if (!text) return 0;
    size_t len = width;
    while (len > 0 && (text[len - 1] == ' ' || text[len - 1] == '\0')) --len;
    // Within the kept bytes the text may still end earlier at a NUL.
    size_t end = strnlen(text, len);
    text[end] = '\0';
    return end;
}

void FillUp(char* field, size_t width) {
    if (!field) return;
    if (width < 2) {
        if (width == 1) field[0] = '\0';
        return;
    }
    // For "AB" with width 6, bytes 2 to 4 become spaces and byte 5 a NUL; text with no NUL before
    // width - 1 gets only the final NUL.
    size_t end = strnlen(field, width - 1);
    for (size_t i = end; i <= width - 2; ++i) field[i] = ' ';
    field[width - 1] = '\0';
}

void FillChar(char* buf, size_t count, char ch) {
    if (!buf) return;
    std::memset(buf, static_cast<unsigned char>(ch), count);
    buf[count] = '\0';
}

}  // namespace vantor::store
