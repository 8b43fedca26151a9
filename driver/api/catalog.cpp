// Entry points of the catalog functions (traced under the "Catalog" family)
// and of the type list (under "API"); the result is ready for fetching when
// they return.

#include "schema/catalog.h"

#include "driver/call_frame.h"

using namespace vantor;

namespace {

void TraceEntry(const char* text) {
    if (trace::On(trace::Family::Catalog)) trace::Write(text);
}

}  // namespace

extern "C" {

VANTOR_EXPORT SQLRETURN SQL_API SQLTables(SQLHSTMT hstmt, SQLCHAR* szTableQualifier,
                                          SQLSMALLINT cbTableQualifier, SQLCHAR* szTableOwner,
                                          SQLSMALLINT cbTableOwner, SQLCHAR* szTableName,
                                          SQLSMALLINT cbTableName, SQLCHAR* szTableType,
                                          SQLSMALLINT cbTableType) {
    TraceEntry("\r\n{SQLTables: ");
    return RunStmt(hstmt, [&](STMT* s) {
        s->wError = 0;
        return schema::CatalogTables(s, szTableQualifier, cbTableQualifier, szTableOwner,
                                     cbTableOwner, szTableName, cbTableName, szTableType,
                                     cbTableType);
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLColumns(SQLHSTMT hstmt, SQLCHAR* /*szTableQualifier*/,
                                           SQLSMALLINT /*cbTableQualifier*/,
                                           SQLCHAR* /*szTableOwner*/, SQLSMALLINT /*cbTableOwner*/,
                                           SQLCHAR* szTableName, SQLSMALLINT cbTableName,
                                           SQLCHAR* szColumnName, SQLSMALLINT cbColumnName) {
    TraceEntry("\r\n{SQLColumns: ");
    return RunStmt(hstmt, [&](STMT* s) {
        s->wError = 0;
        return schema::CatalogColumns(s, szTableName, cbTableName, szColumnName, cbColumnName);
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLStatistics(SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                              SQLSMALLINT, SQLCHAR* szTableName,
                                              SQLSMALLINT cbTableName, SQLUSMALLINT fUnique,
                                              SQLUSMALLINT /*fAccuracy*/) {
    TraceEntry("\r\n{SQLStatistics: ");
    return RunStmt(hstmt, [&](STMT* s) {
        s->wError = 0;
        return schema::CatalogStatistics(s, szTableName, cbTableName, fUnique);
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLPrimaryKeys(SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                               SQLSMALLINT, SQLCHAR* szTableName,
                                               SQLSMALLINT cbTableName) {
    TraceEntry("\r\n{SQLPrimaryKeys: ");
    return RunStmt(hstmt, [&](STMT* s) {
        s->wError = 0;
        return schema::CatalogPrimaryKeys(s, szTableName, cbTableName);
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLForeignKeys(SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                               SQLSMALLINT, SQLCHAR* szPkTableName,
                                               SQLSMALLINT cbPkTableName, SQLCHAR*, SQLSMALLINT,
                                               SQLCHAR*, SQLSMALLINT, SQLCHAR* szFkTableName,
                                               SQLSMALLINT cbFkTableName) {
    TraceEntry("\r\n{SQLForeignKeys: ");
    return RunStmt(hstmt, [&](STMT* s) {
        s->wError = 0;
        return schema::CatalogForeignKeys(s, szPkTableName, cbPkTableName, szFkTableName,
                                          cbFkTableName);
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLSpecialColumns(SQLHSTMT hstmt, SQLUSMALLINT /*fColType*/,
                                                  SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                                  SQLCHAR*, SQLSMALLINT, SQLUSMALLINT /*fScope*/,
                                                  SQLUSMALLINT /*fNullable*/) {
    TraceEntry("\r\n{SQLSpecialColumns: ");
    return RunStmt(hstmt, [&](STMT* s) {
        s->wError = 0;
        return schema::CatalogSpecialColumns(s);
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLGetTypeInfo(SQLHSTMT hstmt, SQLSMALLINT fSqlType) {
    if (trace::On(trace::Family::API))
        trace::Printf("\r\n{SQLGetTypeInfo %04x, ", fSqlType & 0xFFFF);
    return RunStmt(hstmt, [&](STMT* s) {
        s->wError = 0;
        return schema::CatalogTypeInfo(s, fSqlType);
    });
}

}  // extern "C"
