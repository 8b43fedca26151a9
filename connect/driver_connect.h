#pragma once
// SQLDriverConnect's work: the connection string, the completion rules and
// the connect prompt; and the data source setup behind ConfigDSN.

#include <sql.h>

#include <cstdint>
#include <functional>

#include "connect/connect.h"
#include "driver/handles.h"

namespace vantor {

// How the completed values are connected: InternalConnect, or a stand-in.
using ConnectFn = std::function<SQLRETURN(DBC*, const ConnectArgs&)>;

// Parses the connection string, completes it as fDriverCompletion asks
// (prompting through hwnd when needed), connects, and returns the output
// connection string. SQL_NO_DATA_FOUND when the prompt was cancelled or
// cannot be shown.
SQLRETURN DriverConnect(DBC* lpDbc, void* hwnd, const SQLCHAR* szConnStrIn, SQLSMALLINT cbConnStrIn,
                        SQLCHAR* szConnStrOut, SQLSMALLINT cbConnStrOutMax,
                        SQLSMALLINT* pcbConnStrOut, SQLUSMALLINT fDriverCompletion,
                        const ConnectFn& connect = InternalConnect);

// The dialog procedure of the connect prompts (templates 1003 and 1004).
intptr_t DriverConnectDlgProc(void* hwnd, unsigned msg, uintptr_t wParam, intptr_t lParam);

}  // namespace vantor
