#pragma once
// The catalog functions: SQLTables, SQLColumns, SQLStatistics,
// SQLSpecialColumns, SQLPrimaryKeys and SQLForeignKeys answer with results built by the result
// builder they are given (schema/result_builder.h), ready for fetching at once. They read
// the connection through CatalogSource alone.

#include <sql.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/type_table.h"
#include "schema/result_builder.h"
#include "schema/session.h"
#include "schema/tabledef.h"
#include "store/fileset.h"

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

// What the catalog functions read of the connection.
struct CatalogSource {
    const std::vector<TABLEDEF>& tables;  // the tables offered
    // The logon's session: the setup record is read again from the files
    // (the company's current decimals) and kept in it.
    Session& session;
    store::FileSet& files;
    char separator = '_';  // stands for "_" in names clients see and write
    bool odbc3 = false;    // an ODBC 3 application: its column names and extra columns
};

// Kinds of catalog scan.
enum class ScanKind { Tables, Columns };

// Lists the connection's tables (SCAN_DATAFILE) or their columns
// (SCAN_COLUMN) whose names match the patterns, one row each, into a result
// begun with the matching descriptors. False on a failed row.
// Column rows tell the character types as `types` says (CatalogCharacterTypes).
bool ScanCatalog(const CatalogSource& src, ResultBuilder& rb, ScanKind kind,
                 const NamePattern& tables, const NamePattern& columns,
                 CharacterTypes types = CharacterTypes::Ansi);

// The work of the catalog functions after the entry trace, each into the
// result builder; Err::None, or the error (an argument's, or the builder's).
//
// SQLTables: the table-type list ("TABLE", "'TABLE','VIEW'"; empty for every
// type) restricts the rows to the types it names (every table is a TABLE);
// with an empty table name, a qualifier "%" lists the catalogs, an owner "%"
// the schemas (none of either) and a type "%" the table types.
Err CatalogTables(const CatalogSource& src, ResultBuilder& rb, const SQLCHAR* szQualifier,
                  SQLSMALLINT cbQualifier, const SQLCHAR* szOwner, SQLSMALLINT cbOwner,
                  const SQLCHAR* szName, SQLSMALLINT cbName, const SQLCHAR* szType,
                  SQLSMALLINT cbType);
// A text column's DATA_TYPE, SQL_DATA_TYPE and sizes are those SQLDescribeCol
// gives the same caller (`types`): the wide types and their octet lengths for
// a Unicode application, sizes in bytes of UTF-8 on a UTF-8 connection.
Err CatalogColumns(const CatalogSource& src, ResultBuilder& rb, const SQLCHAR* szTable,
                   SQLSMALLINT cbTable, const SQLCHAR* szColumn, SQLSMALLINT cbColumn,
                   CharacterTypes types = CharacterTypes::Ansi);
// The table's SQL_TABLE_STAT row, then each column of each of its indexes
// (fUnique SQL_INDEX_UNIQUE: of its unique indexes only). Table names here
// and below are whole names, not patterns.
Err CatalogStatistics(const CatalogSource& src, ResultBuilder& rb, const SQLCHAR* szTable,
                      SQLSMALLINT cbTable, SQLUSMALLINT fUnique);
Err CatalogSpecialColumns(ResultBuilder& rb);
// The columns of the table's primary key (schema/keys.h), in key order.
Err CatalogPrimaryKeys(const CatalogSource& src, ResultBuilder& rb, const SQLCHAR* szTable,
                       SQLSMALLINT cbTable);
// The foreign keys that refer to the primary key of the PK table, those of
// the FK table, or the one between the two when both are given.
Err CatalogForeignKeys(const CatalogSource& src, ResultBuilder& rb, const SQLCHAR* szPkTable,
                       SQLSMALLINT cbPkTable, const SQLCHAR* szFkTable, SQLSMALLINT cbFkTable);

// The company's decimal places for unit prices ("UNIT_DECIMAL_PLACE") or
// quantities ("QTY_DECIMAL_PLACE"): the signed 16-bit field of the setup
// record at that COMPANY column's offset; 2 when the record is too short or
// the value is outside 0..15 (a damaged record). The one rule SQLColumns and
// the compiler's result columns (SQLDescribeCol, text of doubles) share.
constexpr uint16_t kDefaultCompanyDecimals = 2;
constexpr int kMaxCompanyDecimals = 15;
uint16_t CompanyDecimals(const Session& session, const char* companyColumn);

// What SQLColumns and the compiler's result columns (SQLDescribeCol) both
// say of a dictionary column:
// - the length of its values: a text column's stored size less its
//   terminating zero, any other column's stored size;
// - its decimal digits: its scale, or for unit prices and quantities the
//   company's decimals (CompanyDecimals; the default without a session).
uint16_t ValueLength(const COLUMNDEF& c);
uint16_t ColumnScale(const COLUMNDEF& c, const Session* session);

// SQLGetTypeInfo: the type table's rows (SQL_ALL_TYPES) or the row of one
// type (none when the type is not in the table), as a result. A Unicode
// caller (`types` Wide) is also offered each character type in its wide
// form, right after the character types, with the same name: WCHAR, WVARCHAR
// and WLONGVARCHAR are what its columns are described as.
Err CatalogTypeInfo(ResultBuilder& rb, bool odbc3, SQLSMALLINT fSqlType,
                    CharacterTypes types = CharacterTypes::Ansi);

// Length, precision and display size SQLColumns reports for a dictionary
// column: the column-size rule of SQLDescribeCol (DescribeSizes) applied to
// its length in characters (text) or bytes.
ColumnSizes CatalogSizes(const COLUMNDEF& c, CharacterTypes types = CharacterTypes::Ansi);

// The result column descriptors of the catalog functions.
extern const ResultColumnDesc kTablesColumns[5];
extern const ResultColumnDesc kColumnsColumns[12];
extern const ResultColumnDesc kStatisticsColumns[13];
extern const ResultColumnDesc kSpecialColumnsColumns[7];
extern const ResultColumnDesc kPrimaryKeysColumns[6];
extern const ResultColumnDesc kForeignKeysColumns[13];
extern const ResultColumnDesc kTypeInfoColumns[13];
// The columns ODBC 3 applications get after them.
extern const ResultColumnDesc kColumnsOdbc3Columns[6];
extern const ResultColumnDesc kTypeInfoOdbc3Columns[6];

}  // namespace vantor::schema
