/*
 * Checks how CompareValues orders two values of one SQL type, given the type, a byte length,
 * pointers to both values and their length indicators. The numeric cases show which types are read
 * as signed or unsigned and that doubles compare within a tolerance. The other cases show that
 * nulls sort before any value, that text compares without case up to the given length, and that
 * long text compares as text while binary has no order. Only the sign of each result is checked.
 */
#include "exec/compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace vantor::exec;

namespace {

// Takes a and b by value so that their addresses can be passed, and uses sizeof(T) as the length.
// The indicators default to 0, which no case here treats as null.
template <typename T>
int Cmp(SQLSMALLINT type, T a, T b, int32_t ia = 0, int32_t ib = 0) {
    return CompareValues(type, sizeof(T), &a, &b, ia, ib);
}

// Reduces any result to -1, 0 or 1, so a comparison can return any magnitude; for example 7 gives
// (1) - (0) = 1.
int Sign(int c) {
    return (c > 0) - (c < 0);
}

}  // namespace

TEST(CompareValues, ByType) {
    // SQL_TINYINT is read as signed, so the byte 200 is -56. SQL_DATE and SQL_TIME compare as
    // unsigned. Doubles 4.9e-9 apart are equal at 1.0, but 5.1e-9 apart are not. NaN sorts below
    // -1e300.
    EXPECT_EQ(Sign(Cmp<uint8_t>(SQL_TINYINT, 200, 100)), -1);  // a signed byte: -56 < 100
    EXPECT_EQ(Sign(Cmp<uint8_t>(SQL_TINYINT, 0xFF, 0)), -1);   // -1 < 0
    EXPECT_EQ(Sign(Cmp<int16_t>(SQL_SMALLINT, -1, 1)), -1);
    EXPECT_EQ(Sign(Cmp<uint16_t>(SQL_DATE, 40000, 30000)), 1);  // day numbers are unsigned
    EXPECT_EQ(Sign(Cmp<int32_t>(SQL_INTEGER, INT32_MIN, INT32_MAX)), -1);
    EXPECT_EQ(Sign(Cmp<uint32_t>(SQL_TIME, 86399, 1)), 1);
    EXPECT_EQ(Cmp<double>(SQL_DOUBLE, 1.0, 1.0 + 4.9e-9), 0);
    EXPECT_EQ(Sign(Cmp<double>(SQL_DOUBLE, 1.0, 1.0 + 5.1e-9)), -1);
    EXPECT_EQ(Cmp<double>(SQL_DOUBLE, INFINITY, INFINITY), 0);
    EXPECT_EQ(Sign(Cmp<double>(SQL_DOUBLE, NAN, -1e300)), -1);
    EXPECT_EQ(Sign(Cmp<double>(SQL_TIMESTAMP, 86400.0 * 3, 86400.0 * 2)), 1);
    EXPECT_EQ(Sign(Cmp<float>(SQL_FLOAT, 1.5f, 2.5f)), -1);
    // Long text orders as text (the sort of ORDER BY a long text).
    EXPECT_EQ(Cmp<int32_t>(SQL_LONGVARCHAR, 1, 1), 0);
    EXPECT_EQ(Sign(CompareValues(SQL_LONGVARCHAR, 10, "Apple", "banana", 5, 6)), -1);
    EXPECT_EQ(CompareValues(SQL_LONGVARCHAR, 10, "APPLE", "apple", 5, 5), 0);
    EXPECT_EQ(Cmp<int32_t>(SQL_BINARY, 1, 1), -1);  // no order: always "less"
}

// A null on either side sorts first, and two nulls are equal whatever the buffers hold.
TEST(CompareValues, NullsFirst) {
    EXPECT_EQ(Cmp<int32_t>(SQL_INTEGER, 5, 9, SQL_NULL_DATA, SQL_NULL_DATA), 0);
    EXPECT_EQ(Sign(Cmp<int32_t>(SQL_INTEGER, 5, -9, SQL_NULL_DATA, 4)), -1);
    EXPECT_EQ(Sign(Cmp<int32_t>(SQL_INTEGER, -5, 9, 4, SQL_NULL_DATA)), 1);
}

TEST(CompareValues, TextWithoutCase) {
    struct Case {
        const char* a;
        const char* b;
        uint32_t len;
        int sign;
    } cases[] = {
        {"ABC01", "abc01", 9, 0}, {"abc", "abd", 9, -1},    {"abc", "ab", 9, 1},
        {"abcX", "abcY", 3, 0},   {"_x", "ax", 9, -1},      {"\xe9", "z", 9, 1},
        {"", "", 9, 0},           {"Zebra", "apple", 9, 1},
    };
    for (const Case& c : cases) {
        char a[16] = {}, b[16] = {};
        std::strcpy(a, c.a);
        std::strcpy(b, c.b);
        // With a length of 3, "abcX" and "abcY" are equal. '_' sorts before 'a', and 0xE9 sorts
        // after 'z'.
        EXPECT_EQ(Sign(CompareValues(SQL_VARCHAR, c.len, a, b, 1, 1)), c.sign) << c.a << " " << c.b;
        // The same pair is compared again with the operands swapped and SQL_CHAR, which must give
        // the opposite sign.
        EXPECT_EQ(Sign(CompareValues(SQL_CHAR, c.len, b, a, 1, 1)), -c.sign);
    }
}
