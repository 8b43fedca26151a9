// The type table as constant data.

#include "driver/type_table.h"

#include <sqlext.h>

namespace vantor {

const TypeInfo kTypeTable[] = {
    {SQL_CHAR, "CHAR", 0, 0},
    {SQL_VARCHAR, "VARCHAR", 0, 0},
    {SQL_LONGVARCHAR, "LONG VARCHAR", 0, 0},
    {SQL_DECIMAL, "DECIMAL", 0, 0},
    {SQL_NUMERIC, "NUMERIC", 0, 0},
    {SQL_TINYINT, "TINYINT", 3, 4},
    {SQL_SMALLINT, "SMALLINT", 5, 6},
    {SQL_INTEGER, "INTEGER", 10, 11},
    {SQL_REAL, "REAL", 7, 13},
    {SQL_FLOAT, "FLOAT", 15, 22},
    {SQL_DOUBLE, "DOUBLE", 15, 22},
    {SQL_DATE, "DATE", 10, 10},
    {SQL_TIME, "TIME", 8, 8},
};
// The element count comes from the array's size, so an entry added to the table is counted with no
// other change.
const size_t kTypeCount = sizeof kTypeTable / sizeof kTypeTable[0];

const TypeInfo* FindType(SQLSMALLINT fSqlType) {
    // A linear scan of the thirteen entries where the first match wins, so a type listed twice
    // would keep its earlier entry.
    for (const TypeInfo& t : kTypeTable)
        if (t.fSqlType == fSqlType) return &t;
    return nullptr;
}

bool IsCharacterType(SQLSMALLINT fSqlType) {
    return fSqlType == SQL_CHAR || fSqlType == SQL_VARCHAR || fSqlType == SQL_LONGVARCHAR;
}

namespace {

// Each character type and its wide form.
struct WideType {
    SQLSMALLINT ansi;
    SQLSMALLINT wide;
};
constexpr WideType kWideTypes[] = {
    {SQL_CHAR, SQL_WCHAR},
    {SQL_VARCHAR, SQL_WVARCHAR},
    {SQL_LONGVARCHAR, SQL_WLONGVARCHAR},
};

// Bytes of one character of a wide type (a UTF-16 unit).
constexpr SQLLEN kWideCharBytes = 2;

}  // namespace

SQLSMALLINT ReportedType(SQLSMALLINT fSqlType, CharacterTypes types) {
    // Only the three ANSI character types have a wide form; any other type, and any type for an
    // ANSI caller, comes back unchanged.
    if (types == CharacterTypes::Wide)
        for (const WideType& w : kWideTypes)
            if (w.ansi == fSqlType) return w.wide;
    return fSqlType;
}

ColumnSizes DescribeSizes(SQLSMALLINT sqlType, int32_t length, CharacterTypes types) {
    ColumnSizes z;
    // Long text always reports 32767, whatever length it declares; a zero or negative length
    // becomes 0.
    z.length = sqlType == SQL_LONGVARCHAR ? kLongTextLength : length > 0 ? length : 0;
    if (IsCharacterType(sqlType)) {
        z.precision = z.displaySize = z.length;
        // Precision and display size stay in characters while the length counts bytes: a VARCHAR
        // of 30 for a wide caller reports 30, 30 and 60.
        if (types == CharacterTypes::Wide) z.length *= kWideCharBytes;
    } else if (sqlType == SQL_NUMERIC) {
        z.precision = 15;
        z.displaySize = 16;
    } else if (const TypeInfo* t = FindType(sqlType)) {
        z.precision = t->precision;
        z.displaySize = t->displaySize;
    }
    return z;
}

}  // namespace vantor
