#pragma once
// The driver's one table of SQL types: name, precision and display size of
// each type it offers. SQLGetTypeInfo lists it as it stands; column
// descriptions take names, precisions and display sizes from it, putting the
// column length in place of the zero entries of the character types and a
// precision of 15 (display size 16) in place of NUMERIC's.

#include <sql.h>

#include <cstddef>
#include <cstdint>

namespace vantor {

struct TypeInfo {
    SQLSMALLINT fSqlType;
    const char* szName;
    SQLINTEGER precision;
    SQLINTEGER displaySize;
};

// In the driver's order: CHAR, VARCHAR, LONG VARCHAR, DECIMAL, NUMERIC,
// TINYINT, SMALLINT, INTEGER, REAL, FLOAT, DOUBLE, DATE, TIME.
extern const TypeInfo kTypeTable[];
extern const size_t kTypeCount;

// The first entry of that SQL type, or null.
const TypeInfo* FindType(SQLSMALLINT fSqlType);

// CHAR, VARCHAR and LONG VARCHAR: quoted literals, case-sensitive, searchable with LIKE.
bool IsCharacterType(SQLSMALLINT fSqlType);

// The length every long text column reports, whatever it holds: the most
// characters a long text value gives (SQLGetData reads it whole).
constexpr SQLLEN kLongTextLength = 32767;

// Sizes a client sees for a column of that SQL type and length (characters
// for the character types, bytes for the others): the length (32767 for long
// text), the precision and the display size, taken from the type table, with
// the length for character types and 15 and 16 for NUMERIC; a type the table
// does not list has precision and display size 0. The one rule for
// SQLDescribeCol, SQLColAttributes and the catalog's SQLColumns.
//
// Character types are reported as the caller reads them: an ANSI caller's
// CHAR, VARCHAR and LONG VARCHAR, or for a Unicode caller (the W functions)
// WCHAR, WVARCHAR and WLONGVARCHAR, whose values go to SQL_C_WCHAR by
// default: the same characters, two bytes each (the length, which counts the
// bytes a default fetch returns, doubles). A narrow caller that reads UTF-8
// (Utf8) is told CHAR, VARCHAR and LONG VARCHAR with every size in bytes of
// UTF-8, up to three per character: clients size their buffers from the
// column size, the display size or the octet length, and each must hold the
// longest value.
struct ColumnSizes {
    SQLLEN length = 0;
    SQLLEN precision = 0;
    SQLLEN displaySize = 0;
};
enum class CharacterTypes { Ansi, Utf8, Wide };
ColumnSizes DescribeSizes(SQLSMALLINT sqlType, int32_t length,
                          CharacterTypes types = CharacterTypes::Ansi);

// The SQL type a caller is told: the wide type of a character type for a
// Unicode caller, else the type itself.
SQLSMALLINT ReportedType(SQLSMALLINT fSqlType, CharacterTypes types);
// The other way: the character type a wide type stands for, else the type.
SQLSMALLINT NarrowedType(SQLSMALLINT fSqlType);

// The code of an SQL type for an application: ODBC 3 applications know
// DATE, TIME and TIMESTAMP as SQL_TYPE_DATE, SQL_TYPE_TIME and
// SQL_TYPE_TIMESTAMP (91, 92, 93); every other code is the same.
SQLSMALLINT ClientSqlType(SQLSMALLINT sqlType, bool odbc3);
// The other way: the driver's code of a type an application names (ODBC 3's
// date and time codes become 9, 10 and 11).
SQLSMALLINT DriverSqlType(SQLSMALLINT clientType);
// ODBC 3's verbose type (SQL_DATETIME for the date and time types) and
// date-time subcode (SQL_CODE_DATE, ...; 0 for the other types).
SQLSMALLINT VerboseSqlType(SQLSMALLINT sqlType);
SQLSMALLINT DateTimeSubcode(SQLSMALLINT sqlType);

// The quote that begins and ends a literal of the type (character types),
// null for types written without one.
const char* LiteralQuote(SQLSMALLINT sqlType);
// How a column of the type is searched: SQL_SEARCHABLE (character types,
// LIKE included) or SQL_ALL_EXCEPT_LIKE.
SQLSMALLINT Searchability(SQLSMALLINT sqlType);
// Whether the type is a number (signed: the driver's numbers all are).
bool IsNumericType(SQLSMALLINT sqlType);

// The bytes a value of the column takes in its default C type: the length
// for text, the C structure's size for dates and times, the binary width
// for numbers (NUMERIC and DECIMAL: precision + 2, as text).
SQLLEN OctetLength(SQLSMALLINT sqlType, const ColumnSizes& sizes);

}  // namespace vantor
