#pragma once
// The diagnostic functions' work: SQLError hands out and clears the pending
// diagnostic of one handle; SQLGetDiagRec and SQLGetDiagField read the same
// diagnostics by record number without clearing them.

#include <sql.h>

#include "driver/handles.h"

namespace vantor {

// Examines the statement when given, else the connection, else the
// environment, and only that handle. Returns SQL_NO_DATA_FOUND when it holds
// no error; otherwise SQL_SUCCESS with the SQLSTATE and message. A statement's
// error is reported as many times as its repeat count says (at least once).
SQLRETURN GetDiagnostic(ENV* env, DBC* dbc, STMT* stmt, SQLCHAR* szSqlState,
                        SQLINTEGER* pfNativeError, SQLCHAR* szErrorMsg, SQLSMALLINT cbErrorMsgMax,
                        SQLSMALLINT* pcbErrorMsg);

// One handle's diagnostics as records 1, 2, ...: the statement's pending
// error as many times as its repeat count says (at least once), the
// connection's pending error and the one behind it, the environment's error.
// Reading marks them read: the next call on the handle clears them (see
// BeginCall), as SQLError's reading would have.
SQLRETURN GetDiagRec(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT recNumber,
                     SQLCHAR* szSqlState, SQLINTEGER* pfNativeError, SQLCHAR* szMessage,
                     SQLSMALLINT cbMessageMax, SQLSMALLINT* pcbMessage);

// The header fields (record 0: SQL_DIAG_NUMBER, SQL_DIAG_CURSOR_ROW_COUNT,
// SQL_DIAG_ROW_COUNT, SQL_DIAG_DYNAMIC_FUNCTION(_CODE)) and the record fields
// (state, native error, message, class and subclass origin, connection and
// server name, row and column number).
SQLRETURN GetDiagField(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT recNumber,
                       SQLSMALLINT diagId, SQLPOINTER diagInfo, SQLSMALLINT cbDiagInfoMax,
                       SQLSMALLINT* pcbDiagInfo);

// Whether SQLGetDiagField answers the field with text (else a number).
bool IsTextDiagField(SQLSMALLINT diagId);

// Called as every other function on a handle begins: clears the handle's
// diagnostics when `clear` says the call replaces them, when they were read
// through SQLGetDiagRec/Field, or when the application is an ODBC 3 one
// (whose diagnostics last one call).
void BeginCall(STMT* stmt, bool clear);
void BeginCall(DBC* dbc, bool clear);

}  // namespace vantor
