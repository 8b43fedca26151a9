#pragma once
// Connecting a connection handle: the connect (connect/) fills the handle's
// Connection part and tells how it ended; its error is recorded here on the
// handle, the pending error cleared first as every connect does.

#include <sql.h>

#include "connect/connect.h"
#include "connect/driver_connect.h"
#include "driver/handles.h"

namespace vantor {

// Records a connect step's outcome on the connection: SQL_SUCCESS,
// SQL_SUCCESS_WITH_INFO for a warning, SQL_NO_DATA_FOUND for a cancelled
// prompt (an error an attempt before it left is recorded all the same), else
// SQL_ERROR.
SQLRETURN RecordOutcome(DBC* dbc, const ConnectOutcome& outcome);

// SQLConnect's and SQLDriverConnect's work on the handle.
SQLRETURN InternalConnect(DBC* dbc, const ConnectArgs& args);
SQLRETURN DriverConnect(DBC* dbc, void* hwnd, const SQLCHAR* szConnStrIn, SQLSMALLINT cbConnStrIn,
                        SQLCHAR* szConnStrOut, SQLSMALLINT cbConnStrOutMax,
                        SQLSMALLINT* pcbConnStrOut, SQLUSMALLINT fDriverCompletion);
// The same with a stand-in for the connect of the completed values.
SQLRETURN DriverConnect(DBC* dbc, void* hwnd, const SQLCHAR* szConnStrIn, SQLSMALLINT cbConnStrIn,
                        SQLCHAR* szConnStrOut, SQLSMALLINT cbConnStrOutMax,
                        SQLSMALLINT* pcbConnStrOut, SQLUSMALLINT fDriverCompletion,
                        const ConnectFn& connect);

}  // namespace vantor
