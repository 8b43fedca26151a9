// The type table as constant data.

#include "base/type_table.h"

#include <sqlext.h>

namespace vantor {

// Rows are searched front to back, so a type listed twice resolves to its first row; zero
// precision and display size on the character and NUMERIC rows are filled in by DescribeSizes.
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
// Derived from the array's size, so adding a row needs no change here.
const size_t kTypeCount = sizeof kTypeTable / sizeof kTypeTable[0];

const TypeInfo* FindType(SQLSMALLINT fSqlType) {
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
// Used both ways: ANSI to wide for ReportedType, wide to ANSI for NarrowedType.
constexpr WideType kWideTypes[] = {
    {SQL_CHAR, SQL_WCHAR},
    {SQL_VARCHAR, SQL_WVARCHAR},
    {SQL_LONGVARCHAR, SQL_WLONGVARCHAR},
};

// Bytes of one character of a wide type (a UTF-16 unit), and the most bytes
// of one character in UTF-8.
constexpr SQLLEN kWideCharBytes = 2;
constexpr SQLLEN kUtf8CharBytes = 3;

// The date and time types in their ODBC 2 and ODBC 3 codes.
struct DateTimeCodes {
    SQLSMALLINT odbc2;
    SQLSMALLINT odbc3;
    SQLSMALLINT subcode;
    SQLLEN structSize;
};
// TIMESTAMP appears here but not in kTypeTable, so DescribeSizes gives it precision and display
// size 0 while OctetLength still returns its structure size.
constexpr DateTimeCodes kDateTimeCodes[] = {
    {SQL_DATE, SQL_TYPE_DATE, SQL_CODE_DATE, sizeof(SQL_DATE_STRUCT)},
    {SQL_TIME, SQL_TYPE_TIME, SQL_CODE_TIME, sizeof(SQL_TIME_STRUCT)},
    {SQL_TIMESTAMP, SQL_TYPE_TIMESTAMP, SQL_CODE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT)},
};
// Matches only the ODBC 2 code; an ODBC 3 code such as SQL_TYPE_DATE finds nothing.
const DateTimeCodes* FindDateTime(SQLSMALLINT sqlType) {
    for (const DateTimeCodes& d : kDateTimeCodes)
        if (d.odbc2 == sqlType) return &d;
    return nullptr;
}

}  // namespace

// Ansi and Utf8 callers get the type unchanged; only Wide maps character types.
SQLSMALLINT ReportedType(SQLSMALLINT fSqlType, CharacterTypes types) {
    if (types == CharacterTypes::Wide)
        for (const WideType& w : kWideTypes)
            if (w.ansi == fSqlType) return w.wide;
    return fSqlType;
}

SQLSMALLINT NarrowedType(SQLSMALLINT fSqlType) {
    for (const WideType& w : kWideTypes)
        if (w.wide == fSqlType) return w.ansi;
    return fSqlType;
}

// Non-date types, and every type for an ODBC 2 caller, pass through unchanged.
SQLSMALLINT ClientSqlType(SQLSMALLINT sqlType, bool odbc3) {
    const DateTimeCodes* d = FindDateTime(sqlType);
    return odbc3 && d != nullptr ? d->odbc3 : sqlType;
}

// Safe to call on a driver code too: ODBC 2 codes match no odbc3 entry and come back as they are.
SQLSMALLINT DriverSqlType(SQLSMALLINT clientType) {
    for (const DateTimeCodes& d : kDateTimeCodes)
        if (d.odbc3 == clientType) return d.odbc2;
    return clientType;
}

SQLSMALLINT VerboseSqlType(SQLSMALLINT sqlType) {
    return FindDateTime(sqlType) != nullptr ? SQL_DATETIME : sqlType;
}

SQLSMALLINT DateTimeSubcode(SQLSMALLINT sqlType) {
    const DateTimeCodes* d = FindDateTime(sqlType);
    return d != nullptr ? d->subcode : 0;
}

const char* LiteralQuote(SQLSMALLINT sqlType) {
    return IsCharacterType(sqlType) ? "\"" : nullptr;
}

SQLSMALLINT Searchability(SQLSMALLINT sqlType) {
    return IsCharacterType(sqlType) ? SQL_SEARCHABLE : SQL_ALL_EXCEPT_LIKE;
}

bool IsNumericType(SQLSMALLINT sqlType) {
    switch (sqlType) {
        case SQL_DECIMAL:
        case SQL_NUMERIC:
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE:
            return true;
        default:
            return false;
    }
}

// Dates and times are checked first, so their length in sizes is ignored; NUMERIC with precision
// 15 gives 17.
SQLLEN OctetLength(SQLSMALLINT sqlType, const ColumnSizes& sizes) {
    if (const DateTimeCodes* d = FindDateTime(sqlType)) return d->structSize;
    if (sqlType == SQL_NUMERIC || sqlType == SQL_DECIMAL) return sizes.precision + 2;
    return sizes.length;
}

ColumnSizes DescribeSizes(SQLSMALLINT sqlType, int32_t length, CharacterTypes types) {
    ColumnSizes z;
    // A zero or negative length becomes 0; LONG VARCHAR ignores the given length entirely.
    z.length = sqlType == SQL_LONGVARCHAR ? kLongTextLength : length > 0 ? length : 0;
    if (IsCharacterType(sqlType)) {
        // UTF-8 widens every size before precision and display size are copied, e.g. VARCHAR(10)
        // gives 30 for all three.
        if (types == CharacterTypes::Utf8) z.length *= kUtf8CharBytes;
        z.precision = z.displaySize = z.length;
        // Wide widens only the length after the copy, so VARCHAR(10) gives length 20 but precision
        // and display size 10.
        if (types == CharacterTypes::Wide) z.length *= kWideCharBytes;
    } else if (sqlType == SQL_NUMERIC) {
        // Set before the table lookup, so NUMERIC's zero row entries never reach the caller.
        z.precision = 15;
        z.displaySize = 16;
    } else if (const TypeInfo* t = FindType(sqlType)) {
        z.precision = t->precision;
        z.displaySize = t->displaySize;
    }
    return z;
}

}  // namespace vantor
