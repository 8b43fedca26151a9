#pragma once
// Statement lifecycle: allocation with its four temporary files, the close
// step that discards a result, and the release at SQL_DROP; preparing a
// statement and binding, counting and describing its parameters
// (driver/prepare.cpp: the compiler works on the compiled statement and a
// view of the connection, and these record its outcome on the statement).

#include <sql.h>

#include <optional>

#include "driver/handles.h"
#include "sql/compiler.h"

namespace vantor {

// Creates a statement on the connection with its option defaults, row-status
// array and four temporary files without names on disk: the result file
// "MGDxxxx.TMP" in the connection's temporary path (or the platform's
// temporary directory) and the work files with the extensions .000, .001 and
// .002 beside it (the names the trace shows). On failure records "Out of
// memory" or "Cannot open result file" on the connection, releases whatever it
// made and returns null.
STMT* AllocStatement(DBC* dbc);

// What a close step may leave as it is (combined by OR).
constexpr unsigned kCloseKeepError = 1;      // the error and repeat count (cancelled execution)
constexpr unsigned kCloseKeepCancel = 2;     // the cancel status (an execution starting)
constexpr unsigned kCloseKeepDataFiles = 4;  // the data files an execution holds open

// The close step: discards the current result and cursor and ends a wait
// for data at execution; keeps the compiled statement, the bound columns and
// the parameter bindings. Clears the error
// and the repeat count and releases the data files the statement's
// executions hold, unless `keep` says otherwise.
void CloseStatement(STMT* stmt, unsigned keep = 0);

// SQL_DROP: closes the statement, deletes its temporary files and frees it.
void DropStatement(STMT* stmt);

// SQL_UNBIND: forgets every bound column.
void UnbindColumns(STMT* stmt);

// SQL_RESET_PARAMS: forgets every parameter binding; the prepared statement
// keeps its marker count.
void ResetParams(STMT* stmt);

// Sizes the row-status array to the statement's rowset size. False when the
// memory cannot be had (the caller records "Out of memory").
bool SizeRowStatus(STMT* stmt);

// What the compiler reads of the statement's connection (null: none).
std::optional<sql::ConnectionView> CompilerViewOf(const DBC* dbc);

// Compiles the statement text (cbSqlStr may be SQL_NTS) into the statement:
// the previous result is closed and the previous compiled statement goes
// (parameter bindings stay). SQL_ERROR with the compiler's error on the
// statement.
SQLRETURN PrepareStatement(STMT* s, const char* szSqlStr, SQLINTEGER cbSqlStr);

// SQLBindParameter, SQLDescribeParam and SQLNumParams on the statement.
SQLRETURN BindParameter(STMT* s, SQLUSMALLINT ipar, SQLSMALLINT fCType, SQLSMALLINT fSqlType,
                        SQLULEN cbColDef, SQLSMALLINT ibScale, SQLPOINTER rgbValue,
                        SQLLEN cbValueMax, SQLLEN* pcbValue);
SQLRETURN DescribeParam(STMT* s, SQLUSMALLINT ipar, SQLSMALLINT* pfSqlType, SQLULEN* pcbParamDef,
                        SQLSMALLINT* pibScale, SQLSMALLINT* pfNullable);
SQLRETURN NumParams(STMT* s, SQLSMALLINT* pcpar);

}  // namespace vantor
