// Driver information and options: SQLGetInfo, the four option functions and
// SQLTransact.

#include "driver/info.h"

#include "driver/call_frame.h"
#include "driver/options.h"

using namespace vantor;

extern "C" {

VANTOR_EXPORT SQLRETURN SQL_API SQLGetInfo(SQLHDBC hdbc, SQLUSMALLINT fInfoType,
                                           SQLPOINTER rgbInfoValue, SQLSMALLINT cbInfoValueMax,
                                           SQLSMALLINT* pcbInfoValue) {
    return RunDbc(hdbc, [&](DBC* dbc) {
        return GetInfo(dbc, fInfoType, rgbInfoValue, cbInfoValueMax, pcbInfoValue);
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLSetConnectOption(SQLHDBC hdbc, SQLUSMALLINT fOption,
                                                    SQLULEN vParam) {
    return RunDbc(hdbc, [&](DBC* dbc) { return SetConnectOption(dbc, fOption, vParam); });
}

// The ODBC 3 form of SQLSetConnectOption, for the integer attributes the
// driver has: without it the driver manager refuses SQL_ATTR_QUERY_TIMEOUT
// and SQL_ATTR_CONNECTION_TIMEOUT on a connected connection itself (pyodbc's
// `timeout`). Every other attribute is "Driver not capable".
VANTOR_EXPORT SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC hdbc, SQLINTEGER fAttribute,
                                                  SQLPOINTER vParam, SQLINTEGER /*cbParam*/) {
    return RunDbc(hdbc, [&](DBC* dbc) { return SetConnectAttr(dbc, fAttribute, vParam); });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLGetConnectOption(SQLHDBC hdbc, SQLUSMALLINT fOption,
                                                    SQLPOINTER pvParam) {
    return RunDbc(hdbc, [&](DBC* dbc) { return GetConnectOption(dbc, fOption, pvParam); });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLSetStmtOption(SQLHSTMT hstmt, SQLUSMALLINT fOption,
                                                 SQLULEN vParam) {
    return RunStmt(hstmt, [&](STMT* stmt) { return SetStmtOption(stmt, fOption, vParam); });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLGetStmtOption(SQLHSTMT hstmt, SQLUSMALLINT fOption,
                                                 SQLPOINTER pvParam) {
    return RunStmt(hstmt, [&](STMT* stmt) { return GetStmtOption(stmt, fOption, pvParam); });
}

// The driver never writes, so nothing is ever pending: commit and rollback
// succeed at once. Without this entry point the driver manager refuses every
// commit and rollback itself.
VANTOR_EXPORT SQLRETURN SQL_API SQLTransact(SQLHENV /*henv*/, SQLHDBC /*hdbc*/,
                                            SQLUSMALLINT /*fType*/) {
    return SQL_SUCCESS;
}

}  // extern "C"
