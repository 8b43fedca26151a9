#pragma once
// Describing a statement's result: the number of columns, each column's name,
// type, size, scale and nullability (SQLDescribeCol, SQLColAttributes), the
// row count and SQLMoreResults. Queries and the driver's own results (catalog
// functions, type list) are described alike from the compiled statement's
// result columns.

#include <sql.h>
#include <sqlext.h>

#include <cstdint>

#include "base/type_table.h"
#include "driver/handles.h"

namespace vantor::exec {

// Column sizes come from DescribeSizes (driver/type_table.h), the rule the
// catalog's SQLColumns shares.

SQLRETURN NumResultCols(STMT* s, SQLSMALLINT* pccol);
// `types` says whose character types the caller is told (CharacterTypesFor).
SQLRETURN DescribeCol(STMT* s, SQLUSMALLINT icol, SQLCHAR* szColName, SQLSMALLINT cbColNameMax,
                      SQLSMALLINT* pcbColName, SQLSMALLINT* pfSqlType, SQLULEN* pcbColDef,
                      SQLSMALLINT* pibScale, SQLSMALLINT* pfNullable,
                      CharacterTypes types = CharacterTypes::Ansi);
SQLRETURN ColAttributes(STMT* s, SQLUSMALLINT icol, SQLUSMALLINT fDescType, SQLPOINTER rgbDesc,
                        SQLSMALLINT cbDescMax, SQLSMALLINT* pcbDesc, SQLLEN* pfDesc,
                        CharacterTypes types = CharacterTypes::Ansi);
// Whether SQLColAttributes or SQLColAttribute answers the field with text
// (else a number).
bool IsTextColAttribute(SQLUSMALLINT fDescType);
// SQLColAttribute: every descriptor field of a result column that clients
// ask, from the same description as SQLDescribeCol. Type codes are the
// application's (ODBC 3: 91, 92, 93); the driver never writes, so no column
// is updatable. Text fields follow the string-return rule. Unknown fields
// are "Option out of range" (HY091 in ODBC 3 terms: an invalid field).
SQLRETURN ColAttribute(STMT* s, SQLUSMALLINT icol, SQLUSMALLINT field, SQLPOINTER charAttr,
                       SQLSMALLINT cbCharAttrMax, SQLSMALLINT* pcbCharAttr, SQLLEN* numAttr,
                       CharacterTypes types = CharacterTypes::Ansi);
SQLRETURN RowCount(STMT* s, SQLLEN* pcrow);
SQLRETURN MoreResults(STMT* s);

}  // namespace vantor::exec
