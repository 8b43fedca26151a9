#pragma once
// The catalog functions: SQLTables, SQLColumns, SQLStatistics and
// SQLSpecialColumns answer with results built by the result builder
// (schema/result_builder.h), ready for fetching at once.

#include <sql.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "driver/handles.h"
#include "driver/type_table.h"
#include "schema/result_builder.h"

namespace vantor::schema {

// A table-name or column-name pattern as a client passes it: at most
// kMaxNameLen characters (longer ones are cut). Null or empty matches every
// name; a pattern ending in "%" matches every name beginning with the
// characters before it; any other pattern must match the whole name. Letters
// match without regard to case, and the separator character in the pattern
// matches "_" in the name. "%" elsewhere and "_" are ordinary characters.
class NamePattern {
public:
    NamePattern() = default;
    NamePattern(std::string_view text, char separator);
    bool Matches(const char* name) const;

private:
    std::string text_;  // without a trailing "%"
    bool prefix_ = true;
    char separator_ = '_';
};

// A client's text argument (pointer and length, SQL_NTS for zero-terminated,
// null for none) as a view. False for a negative length other than SQL_NTS.
bool ArgumentText(const SQLCHAR* text, SQLSMALLINT cb, std::string_view* out);

// Kinds of catalog scan.
enum class ScanKind { Tables, Columns };

// Lists the connection's tables (SCAN_DATAFILE) or their columns
// (SCAN_COLUMN) whose names match the patterns, one row each, into a result
// begun with the matching descriptors. False on a failed row.
bool ScanCatalog(STMT* stmt, ResultBuilder& rb, ScanKind kind, const NamePattern& tables,
                 const NamePattern& columns);

// The work of the four catalog functions after the entry trace; each returns
// SQL_SUCCESS or SQL_ERROR with the error on the statement.
SQLRETURN CatalogTables(STMT* stmt, const SQLCHAR* szQualifier, SQLSMALLINT cbQualifier,
                        const SQLCHAR* szOwner, SQLSMALLINT cbOwner, const SQLCHAR* szName,
                        SQLSMALLINT cbName);
SQLRETURN CatalogColumns(STMT* stmt, const SQLCHAR* szTable, SQLSMALLINT cbTable,
                         const SQLCHAR* szColumn, SQLSMALLINT cbColumn);
SQLRETURN CatalogStatistics(STMT* stmt);
SQLRETURN CatalogSpecialColumns(STMT* stmt);

// SQLGetTypeInfo: the type table's rows (SQL_ALL_TYPES) or the row of one
// type (none when the type is not in the table), as a result.
SQLRETURN CatalogTypeInfo(STMT* stmt, SQLSMALLINT fSqlType);

// Length, precision and display size SQLColumns reports for a dictionary
// column: the column-size rule of SQLDescribeCol (DescribeSizes) applied to
// its length in characters (text) or bytes.
ColumnSizes CatalogSizes(const COLUMNDEF& c);

// The result column descriptors of the four functions.
extern const ResultColumnDesc kTablesColumns[5];
extern const ResultColumnDesc kColumnsColumns[12];
extern const ResultColumnDesc kStatisticsColumns[13];
extern const ResultColumnDesc kSpecialColumnsColumns[7];
extern const ResultColumnDesc kTypeInfoColumns[13];
// The columns ODBC 3 applications get after them.
extern const ResultColumnDesc kColumnsOdbc3Columns[6];
extern const ResultColumnDesc kTypeInfoOdbc3Columns[6];

}  // namespace vantor::schema
