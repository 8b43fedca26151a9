// Connecting and disconnecting: SQLConnect, SQLDriverConnect, SQLDisconnect,
// and the connect prompt's dialog procedure.

#include "driver/connect.h"

#include <cstdint>

#include "driver/call_frame.h"

using namespace vantor;

extern "C" {

// The narrow entry point marks the connection as a non-Unicode application before connecting. It
// passes the raw pointers and lengths unchanged to InternalConnect.
VANTOR_EXPORT SQLRETURN SQL_API SQLConnect(SQLHDBC hdbc, SQLCHAR* szDSN, SQLSMALLINT cbDSN,
                                           SQLCHAR* szUID, SQLSMALLINT cbUID, SQLCHAR* szAuthStr,
                                           SQLSMALLINT cbAuthStr) {
    return RunDbc(hdbc, [&](DBC* lpDbc) {
        ConnectArgs args;
        args.dsn = reinterpret_cast<const char*>(szDSN);
        args.dsnLen = cbDSN;
        args.uid = reinterpret_cast<const char*>(szUID);
        args.uidLen = cbUID;
        args.pwd = reinterpret_cast<const char*>(szAuthStr);
        args.pwdLen = cbAuthStr;
        args.narrowCall = true;
        lpDbc->unicodeApp = false;
        return InternalConnect(lpDbc, args);
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLDriverConnect(SQLHDBC hdbc, SQLHWND hwnd, SQLCHAR* szConnStrIn,
                                                 SQLSMALLINT cbConnStrIn, SQLCHAR* szConnStrOut,
                                                 SQLSMALLINT cbConnStrOutMax,
                                                 SQLSMALLINT* pcbConnStrOut,
                                                 SQLUSMALLINT fDriverCompletion) {
    return RunDbc(hdbc, [&](DBC* lpDbc) {
        // The application's character width is set before DriverConnect runs.
        lpDbc->unicodeApp = false;
        return DriverConnect(lpDbc, hwnd, szConnStrIn, cbConnStrIn, szConnStrOut, cbConnStrOutMax,
                             pcbConnStrOut, fDriverCompletion);
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLDisconnect(SQLHDBC hdbc) {
    return RunDbc(hdbc, [&](DBC* lpDbc) {
        const bool tracing = trace::On(trace::Family::Connect);
        if (tracing) trace::Write("\r\n{SQLDisconnect");
        // Data files are opened and closed by each operation, and statements
        // are freed by the driver manager; descriptors kept for statements'
        // next executions are closed here whatever is left.
        store::CloseKeptDescriptors(lpDbc->fileSet.span());
        // The connection is marked as no longer connected, and the call reports SQL_SUCCESS.
        lpDbc->connected = false;
        if (tracing) trace::Write("}");
        return SQL_SUCCESS;
    });
}

// Any exception from the dialog procedure is caught and turned into 0, so none escapes across the
// exported C boundary.
VANTOR_EXPORT intptr_t FDriverConnectProc(void* hwnd, unsigned int msg, uintptr_t wParam,
                                          intptr_t lParam) {
    try {
        return DriverConnectDlgProc(hwnd, msg, wParam, lParam);
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
