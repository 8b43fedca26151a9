// The catalog functions on a statement: the connection's view for the
// catalog, the statement's result builder, and the outcome on the statement.

#include "driver/catalog.h"

#include "driver/result_builder.h"

namespace vantor {

namespace {

// Runs one catalog function into the statement's result builder and records
// its error on the statement.
template <typename Fn>
SQLRETURN BuildResult(STMT* stmt, Fn&& build) {
    // The builder lives only for this call and is handed to the catalog as its
    // schema::ResultBuilder, so the catalog's rows are built on the statement itself.
    StatementResultBuilder rb(stmt);
    const Err e = build(rb);
    // Err::None becomes SQL_SUCCESS; any other error is recorded on the statement, and what
    // SetError returns becomes the call's result.
    return e == Err::None ? SQL_SUCCESS : SetError(stmt, e);
}

}  // namespace

// A fresh source is built on each call, so the catalog sees the connection's current tables,
// session, file set and separator; stmt->lpDbc must not be null.
schema::CatalogSource CatalogSourceOf(STMT* stmt) {
    DBC& dbc = *stmt->lpDbc;
    return schema::CatalogSource{.tables = dbc.tables,
                                 .session = dbc.session,
                                 .files = dbc.fileSet,
                                 .separator = dbc.cSeparator,
                                 .odbc3 = IsOdbc3(stmt)};
}

SQLRETURN CatalogTables(STMT* stmt, const SQLCHAR* szQualifier, SQLSMALLINT cbQualifier,
                        const SQLCHAR* szOwner, SQLSMALLINT cbOwner, const SQLCHAR* szName,
                        SQLSMALLINT cbName, const SQLCHAR* szType, SQLSMALLINT cbType) {
    return BuildResult(stmt, [&](schema::ResultBuilder& rb) {
        // CatalogSourceOf runs inside the lambda, so the source is built only when BuildResult
        // calls build, after the builder exists.
        return schema::CatalogTables(CatalogSourceOf(stmt), rb, szQualifier, cbQualifier, szOwner,
                                     cbOwner, szName, cbName, szType, cbType);
    });
}

SQLRETURN CatalogColumns(STMT* stmt, const SQLCHAR* szTable, SQLSMALLINT cbTable,
                         const SQLCHAR* szColumn, SQLSMALLINT cbColumn, CharacterTypes types) {
    return BuildResult(stmt, [&](schema::ResultBuilder& rb) {
        return schema::CatalogColumns(CatalogSourceOf(stmt), rb, szTable, cbTable, szColumn,
                                      cbColumn, types);
    });
}

SQLRETURN CatalogStatistics(STMT* stmt, const SQLCHAR* szTable, SQLSMALLINT cbTable,
                            SQLUSMALLINT fUnique) {
    return BuildResult(stmt, [&](schema::ResultBuilder& rb) {
        return schema::CatalogStatistics(CatalogSourceOf(stmt), rb, szTable, cbTable, fUnique);
    });
}

SQLRETURN CatalogSpecialColumns(STMT* stmt) {
    // Special columns need no source or table argument: the catalog builds their result from the
    // builder alone.
    return BuildResult(
        stmt, [&](schema::ResultBuilder& rb) { return schema::CatalogSpecialColumns(rb); });
}

SQLRETURN CatalogPrimaryKeys(STMT* stmt, const SQLCHAR* szTable, SQLSMALLINT cbTable) {
    return BuildResult(stmt, [&](schema::ResultBuilder& rb) {
        return schema::CatalogPrimaryKeys(CatalogSourceOf(stmt), rb, szTable, cbTable);
    });
}

SQLRETURN CatalogForeignKeys(STMT* stmt, const SQLCHAR* szPkTable, SQLSMALLINT cbPkTable,
                             const SQLCHAR* szFkTable, SQLSMALLINT cbFkTable) {
    return BuildResult(stmt, [&](schema::ResultBuilder& rb) {
        return schema::CatalogForeignKeys(CatalogSourceOf(stmt), rb, szPkTable, cbPkTable,
                                          szFkTable, cbFkTable);
    });
}

SQLRETURN CatalogTypeInfo(STMT* stmt, SQLSMALLINT fSqlType, CharacterTypes types) {
    return BuildResult(stmt, [&](schema::ResultBuilder& rb) {
        // Type info reads nothing of the connection; it needs only the statement's ODBC version
        // flag and the character types.
        return schema::CatalogTypeInfo(rb, IsOdbc3(stmt), fSqlType, types);
    });
}

}  // namespace vantor
