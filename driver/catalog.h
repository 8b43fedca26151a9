#pragma once
// The catalog functions on a statement: the catalog (schema/catalog.h) reads
// the statement's connection through its CatalogSource and builds the rows
// with the statement's result builder; an error is recorded on the
// statement. Each returns SQL_SUCCESS or SQL_ERROR.

#include <sql.h>

#include "base/type_table.h"
#include "driver/handles.h"
#include "schema/catalog.h"

namespace vantor {

// What the catalog reads of the statement's connection.
schema::CatalogSource CatalogSourceOf(STMT* stmt);

SQLRETURN CatalogTables(STMT* stmt, const SQLCHAR* szQualifier, SQLSMALLINT cbQualifier,
                        const SQLCHAR* szOwner, SQLSMALLINT cbOwner, const SQLCHAR* szName,
                        SQLSMALLINT cbName, const SQLCHAR* szType, SQLSMALLINT cbType);
SQLRETURN CatalogColumns(STMT* stmt, const SQLCHAR* szTable, SQLSMALLINT cbTable,
                         const SQLCHAR* szColumn, SQLSMALLINT cbColumn,
                         CharacterTypes types = CharacterTypes::Ansi);
SQLRETURN CatalogStatistics(STMT* stmt, const SQLCHAR* szTable, SQLSMALLINT cbTable,
                            SQLUSMALLINT fUnique);
SQLRETURN CatalogSpecialColumns(STMT* stmt);
SQLRETURN CatalogPrimaryKeys(STMT* stmt, const SQLCHAR* szTable, SQLSMALLINT cbTable);
SQLRETURN CatalogForeignKeys(STMT* stmt, const SQLCHAR* szPkTable, SQLSMALLINT cbPkTable,
                             const SQLCHAR* szFkTable, SQLSMALLINT cbFkTable);
SQLRETURN CatalogTypeInfo(STMT* stmt, SQLSMALLINT fSqlType,
                          CharacterTypes types = CharacterTypes::Ansi);

}  // namespace vantor
