// The value comparison shared by evaluation, aggregation and the sort.

#include "exec/compare.h"

#include <sqlext.h>

#include <cmath>
#include <cstring>

#include "value/value_bytes.h"

namespace vantor::exec {

namespace {

constexpr SQLSMALLINT kSqlReal = 7;

// Letters fold to lower case, as the platform's case-insensitive string
// comparison does; other bytes compare as unsigned values.
struct FoldTable {
    unsigned char map[256];
    // Being constexpr, the table is filled at compile time, so kFold needs no start-up code; map()
    // zero-fills the array first, which a constexpr constructor needs before the loop writes it.
    constexpr FoldTable() : map() {
        for (int i = 0; i < 256; ++i)
            map[i] = static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i + 32 : i);
    }
};
constexpr FoldTable kFold;

template <typename T>
int Sign(T a, T b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

int CompareReal(double a, double b) {
    bool na = std::isnan(a), nb = std::isnan(b);
    // Two NaNs compare equal and a NaN is less than any number, so NaNs gather at the front of a
    // sort.
    if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
    if (a == b) return 0;  // equal infinities too
    double d = a - b;
    // Example: 1.0 against 1.000000001 gives d = -1e-9, below the tolerance, so 0; because of the
    // tolerance, a chain of close values can be pairwise equal while its ends differ.
    if (std::fabs(d) < kCompareTolerance) return 0;
    return d < 0 ? -1 : 1;
}

}  // namespace

int CompareTextNoCase(const char* a, const char* b, uint32_t n) {
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    for (uint32_t i = 0; i < n; ++i) {
        unsigned char cx = kFold.map[x[i]], cy = kFold.map[y[i]];
        if (cx != cy) return cx < cy ? -1 : 1;
        // A zero reached in both texts at once ends the comparison as equal; a text ending earlier
        // puts its zero against a letter, so "ab" sorts before "abc".
        if (cx == 0) return 0;
    }
    return 0;
}

// Lists exactly the types CompareValues has cases for.
bool IsOrderedType(SQLSMALLINT sqlType) {
    switch (sqlType) {
        case SQL_TINYINT:
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_LONGVARCHAR:
        case SQL_INTEGER:
        case SQL_SMALLINT:
        case SQL_DATE:
        case SQL_FLOAT:
        case kSqlReal:
        case SQL_DOUBLE:
        case SQL_TIMESTAMP:
        case SQL_TIME:
            return true;
        default:
            return false;
    }
}

int CompareValues(SQLSMALLINT sqlType, uint32_t length, const void* a, const void* b, int32_t indA,
                  int32_t indB) {
    // Nulls are checked before the type, so a null orders the same way for every type, known or
    // not.
    if (indA == SQL_NULL_DATA) return indB == SQL_NULL_DATA ? 0 : -1;
    if (indB == SQL_NULL_DATA) return 1;
    switch (sqlType) {
        case SQL_TINYINT:
            return Sign(LoadTinyInt(a), LoadTinyInt(b));
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_LONGVARCHAR:
            return CompareTextNoCase(static_cast<const char*>(a), static_cast<const char*>(b),
                                     length);
        case SQL_INTEGER:
            return Sign(Load<int32_t>(a), Load<int32_t>(b));
        case SQL_SMALLINT:
            return Sign(Load<int16_t>(a), Load<int16_t>(b));
        case SQL_DATE:
            return Sign(Load<uint16_t>(a), Load<uint16_t>(b));
        case SQL_FLOAT:
        case kSqlReal:
            return CompareReal(Load<float>(a), Load<float>(b));
        case SQL_DOUBLE:
        case SQL_TIMESTAMP:
            return CompareReal(Load<double>(a), Load<double>(b));
        case SQL_TIME:
            return Sign(Load<uint32_t>(a), Load<uint32_t>(b));
        default:
            // Any other type gives -1 whatever the values, which is why IsOrderedType leaves those
            // types out.
            return -1;
    }
}

}  // namespace vantor::exec
