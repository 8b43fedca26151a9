#pragma once
// Describing a statement's result: the number of columns, each column's name,
// type, size, scale and nullability (SQLDescribeCol, SQLColAttributes), the
// row count and SQLMoreResults. Queries and the driver's own results (catalog
// functions, type list) are described alike from the compiled statement's
// result columns.

#include <sql.h>
#include <sqlext.h>

#include <cstdint>

#include "driver/handles.h"

namespace vantor::exec {

// Sizes a client sees for a column of that SQL type and stored length: the
// length (32767 for long text), the precision and the display size, taken
// from the type table, with the length for character types and 15 and 16 for
// NUMERIC; a type the table does not list has precision and display size 0.
struct ColumnSizes {
    SQLLEN length = 0;
    SQLLEN precision = 0;
    SQLLEN displaySize = 0;
};
ColumnSizes DescribeSizes(SQLSMALLINT sqlType, int32_t cbLength);

SQLRETURN NumResultCols(STMT* s, SQLSMALLINT* pccol);
SQLRETURN DescribeCol(STMT* s, SQLUSMALLINT icol, SQLCHAR* szColName, SQLSMALLINT cbColNameMax,
                      SQLSMALLINT* pcbColName, SQLSMALLINT* pfSqlType, SQLULEN* pcbColDef,
                      SQLSMALLINT* pibScale, SQLSMALLINT* pfNullable);
SQLRETURN ColAttributes(STMT* s, SQLUSMALLINT icol, SQLUSMALLINT fDescType, SQLPOINTER rgbDesc,
                        SQLSMALLINT cbDescMax, SQLSMALLINT* pcbDesc, SQLLEN* pfDesc);
SQLRETURN RowCount(STMT* s, SQLLEN* pcrow);
SQLRETURN MoreResults(STMT* s);

}  // namespace vantor::exec
