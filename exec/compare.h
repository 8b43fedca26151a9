#pragma once
// The value comparison: how two values of one SQL type order. Used by
// conditions, MIN and MAX, the sort of result files and group detection.

#include <sql.h>
#include <sqlext.h>

#include <cstdint>

namespace vantor::exec {

// Differences smaller than this count as equal for numbers.
constexpr double kCompareTolerance = 5e-9;

// Compares value a with value b, both of the SQL type, each with its null
// indicator (SQL_NULL_DATA = null); length bounds text comparisons. Returns a
// negative number, 0 or a positive number:
//   - a null sorts before every value, two nulls are equal;
//   - text (long text too) compares without regard to letter case, at most
//     length characters;
//   - TINYINT as a signed byte, SMALLINT signed, DATE as an unsigned day
//     number, INTEGER signed, TIME as unsigned seconds;
//   - REAL, FLOAT, DOUBLE and TIMESTAMP: numbers closer than 5e-9 are equal
//     (a NaN sorts before every number);
//   - other types: -1.
int CompareValues(SQLSMALLINT sqlType, uint32_t length, const void* a, const void* b, int32_t indA,
                  int32_t indB);

// Whether CompareValues gives a consistent order for the type.
bool IsOrderedType(SQLSMALLINT sqlType);

// Case-insensitive comparison of two texts of at most n characters each,
// stopping at a terminating zero.
int CompareTextNoCase(const char* a, const char* b, uint32_t n);

}  // namespace vantor::exec
