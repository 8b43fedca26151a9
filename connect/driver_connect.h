#pragma once
// SQLDriverConnect's work: the connection string, the completion rules and
// the connect prompt; and the data source setup behind ConfigDSN.

#include <sql.h>

#include <cstdint>
#include <functional>

#include "connect/connect.h"
#include "connect/connection.h"

namespace vantor {

// How the completed values are connected: InternalConnect, or a stand-in.
using ConnectFn = std::function<ConnectOutcome(Connection&, const ConnectArgs&)>;

// Parses the connection string, completes it as fDriverCompletion asks
// (prompting through hwnd when needed), connects, and returns the output
// connection string: Err::None, "Data truncated" (a warning) when it was cut,
// the connect's error, or `cancelled` when the prompt was cancelled or
// cannot be shown.
ConnectOutcome DriverConnect(Connection& conn, void* hwnd, const SQLCHAR* szConnStrIn,
                             SQLSMALLINT cbConnStrIn, SQLCHAR* szConnStrOut,
                             SQLSMALLINT cbConnStrOutMax, SQLSMALLINT* pcbConnStrOut,
                             SQLUSMALLINT fDriverCompletion,
                             const ConnectFn& connect = InternalConnect);

// The dialog procedure of the connect prompts (templates 1003 and 1004).
intptr_t DriverConnectDlgProc(void* hwnd, unsigned msg, uintptr_t wParam, intptr_t lParam);

}  // namespace vantor
