#pragma once
// SQLError's work: hands out the pending diagnostic of one handle.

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

}  // namespace vantor
