// Entry points of the catalog functions (traced under the "Catalog" family)
// and of the type list (under "API"); the result is ready for fetching when
// they return. Names are the connection's narrow text (UTF-8 when it says so).

#include "driver/catalog.h"

#include "driver/call_frame.h"
#include "driver/narrow_text.h"

using namespace vantor;

namespace {

// Writes the entry text only when the Catalog trace family is on. SQLGetTypeInfo traces under API
// instead, with its type argument.
void TraceEntry(const char* text) {
    if (trace::On(trace::Family::Catalog)) trace::Write(text);
}

}  // namespace

extern "C" {

// All four arguments reach CatalogTables as patterns. Their converted lengths are passed as
// SQLSMALLINT.
VANTOR_EXPORT SQLRETURN SQL_API SQLTables(SQLHSTMT hstmt, SQLCHAR* szTableQualifier,
                                          SQLSMALLINT cbTableQualifier, SQLCHAR* szTableOwner,
                                          SQLSMALLINT cbTableOwner, SQLCHAR* szTableName,
                                          SQLSMALLINT cbTableName, SQLCHAR* szTableType,
                                          SQLSMALLINT cbTableType) {
    TraceEntry("\r\n{SQLTables: ");
    return RunStmt(hstmt, [&](STMT* s) {
        const bool utf8 = NarrowIsUtf8(s);
        // Each argument is converted according to whether the connection's narrow text is UTF-8.
        Utf8Arg qualifier(utf8, szTableQualifier, cbTableQualifier),
            owner(utf8, szTableOwner, cbTableOwner), table(utf8, szTableName, cbTableName),
            type(utf8, szTableType, cbTableType);
        // The first argument that fails its Ok() check ends the call through RefuseArgument,
        // before CatalogTables runs. Later arguments are not examined.
        for (const Utf8Arg* a : {&qualifier, &owner, &table, &type})
            if (!a->Ok()) return RefuseArgument(s, *a);
        return CatalogTables(s, qualifier.Text(), qualifier.Length<SQLSMALLINT>(), owner.Text(),
                             owner.Length<SQLSMALLINT>(), table.Text(), table.Length<SQLSMALLINT>(),
                             type.Text(), type.Length<SQLSMALLINT>());
    });
}

// Qualifier and owner are accepted but ignored; only the table and column names reach
// CatalogColumns.
VANTOR_EXPORT SQLRETURN SQL_API SQLColumns(SQLHSTMT hstmt, SQLCHAR* /*szTableQualifier*/,
                                           SQLSMALLINT /*cbTableQualifier*/,
                                           SQLCHAR* /*szTableOwner*/, SQLSMALLINT /*cbTableOwner*/,
                                           SQLCHAR* szTableName, SQLSMALLINT cbTableName,
                                           SQLCHAR* szColumnName, SQLSMALLINT cbColumnName) {
    TraceEntry("\r\n{SQLColumns: ");
    return RunStmt(hstmt, [&](STMT* s) {
        const bool utf8 = NarrowIsUtf8(s);
        Utf8Arg table(utf8, szTableName, cbTableName), column(utf8, szColumnName, cbColumnName);
        for (const Utf8Arg* a : {&table, &column})
            if (!a->Ok()) return RefuseArgument(s, *a);
        return CatalogColumns(s, table.Text(), table.Length<SQLSMALLINT>(), column.Text(),
                              column.Length<SQLSMALLINT>(), CatalogCharacterTypes(s, false));
    });
}

// Only the table name and fUnique are used. Qualifier, owner and fAccuracy are ignored.
VANTOR_EXPORT SQLRETURN SQL_API SQLStatistics(SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                              SQLSMALLINT, SQLCHAR* szTableName,
                                              SQLSMALLINT cbTableName, SQLUSMALLINT fUnique,
                                              SQLUSMALLINT /*fAccuracy*/) {
    TraceEntry("\r\n{SQLStatistics: ");
    return RunStmt(hstmt, [&](STMT* s) {
        Utf8Arg table(NarrowIsUtf8(s), szTableName, cbTableName);
        if (!table.Ok()) return RefuseArgument(s, table);
        return CatalogStatistics(s, table.Text(), table.Length<SQLSMALLINT>(), fUnique);
    });
}

// Only the table name is passed on; the qualifier and owner arguments are ignored.
VANTOR_EXPORT SQLRETURN SQL_API SQLPrimaryKeys(SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                               SQLSMALLINT, SQLCHAR* szTableName,
                                               SQLSMALLINT cbTableName) {
    TraceEntry("\r\n{SQLPrimaryKeys: ");
    return RunStmt(hstmt, [&](STMT* s) {
        Utf8Arg table(NarrowIsUtf8(s), szTableName, cbTableName);
        if (!table.Ok()) return RefuseArgument(s, table);
        return CatalogPrimaryKeys(s, table.Text(), table.Length<SQLSMALLINT>());
    });
}

// The primary-key and foreign-key table names are converted and checked in that order. The
// qualifier and owner arguments of both tables are ignored.
VANTOR_EXPORT SQLRETURN SQL_API SQLForeignKeys(SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                               SQLSMALLINT, SQLCHAR* szPkTableName,
                                               SQLSMALLINT cbPkTableName, SQLCHAR*, SQLSMALLINT,
                                               SQLCHAR*, SQLSMALLINT, SQLCHAR* szFkTableName,
                                               SQLSMALLINT cbFkTableName) {
    TraceEntry("\r\n{SQLForeignKeys: ");
    return RunStmt(hstmt, [&](STMT* s) {
        const bool utf8 = NarrowIsUtf8(s);
        Utf8Arg pkTable(utf8, szPkTableName, cbPkTableName),
            fkTable(utf8, szFkTableName, cbFkTableName);
        for (const Utf8Arg* a : {&pkTable, &fkTable})
            if (!a->Ok()) return RefuseArgument(s, *a);
        return CatalogForeignKeys(s, pkTable.Text(), pkTable.Length<SQLSMALLINT>(), fkTable.Text(),
                                  fkTable.Length<SQLSMALLINT>());
    });
}

// Every argument besides the handle is ignored, so the result depends on the statement alone.
VANTOR_EXPORT SQLRETURN SQL_API SQLSpecialColumns(SQLHSTMT hstmt, SQLUSMALLINT /*fColType*/,
                                                  SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                                  SQLCHAR*, SQLSMALLINT, SQLUSMALLINT /*fScope*/,
                                                  SQLUSMALLINT /*fNullable*/) {
    TraceEntry("\r\n{SQLSpecialColumns: ");
    return RunStmt(hstmt, [&](STMT* s) { return CatalogSpecialColumns(s); });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLGetTypeInfo(SQLHSTMT hstmt, SQLSMALLINT fSqlType) {
    if (trace::On(trace::Family::API))
        trace::Printf("\r\n{SQLGetTypeInfo %04x, ", fSqlType & 0xFFFF);
    return RunStmt(hstmt, [&](STMT* s) {
        return CatalogTypeInfo(s, fSqlType, CatalogCharacterTypes(s, false));
    });
}

}  // extern "C"
