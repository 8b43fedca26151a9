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
// bytes a default fetch returns, doubles).
struct ColumnSizes {
    SQLLEN length = 0;
    SQLLEN precision = 0;
    SQLLEN displaySize = 0;
};
enum class CharacterTypes { Ansi, Wide };
ColumnSizes DescribeSizes(SQLSMALLINT sqlType, int32_t length,
                          CharacterTypes types = CharacterTypes::Ansi);

// The SQL type a caller is told: the wide type of a character type for a
// Unicode caller, else the type itself.
SQLSMALLINT ReportedType(SQLSMALLINT fSqlType, CharacterTypes types);

}  // namespace vantor
