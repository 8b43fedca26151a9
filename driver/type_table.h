#pragma once
// The driver's one table of SQL types: name, precision and display size of
// each type it offers. SQLGetTypeInfo lists it as it stands; column
// descriptions take names, precisions and display sizes from it, putting the
// column length in place of the zero entries of the character types and a
// precision of 15 (display size 16) in place of NUMERIC's.

#include <sql.h>

#include <cstddef>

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

}  // namespace vantor
