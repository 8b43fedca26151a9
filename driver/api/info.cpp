// Driver information and options: SQLGetInfo, the four option functions,
// their ODBC 3 attribute forms, SQLTransact and SQLEndTran.

#include "driver/info.h"

#include "driver/call_frame.h"
#include "driver/narrow_text.h"
#include "driver/options.h"

using namespace vantor;

extern "C" {

VANTOR_EXPORT SQLRETURN SQL_API SQLGetInfo(SQLHDBC hdbc, SQLUSMALLINT fInfoType,
                                           SQLPOINTER rgbInfoValue, SQLSMALLINT cbInfoValueMax,
                                           SQLSMALLINT* pcbInfoValue) {
    return RunDbc(hdbc, [&](DBC* dbc) {
        Utf8Result text(NarrowIsUtf8(dbc) && IsTextInfo(fInfoType), rgbInfoValue, cbInfoValueMax);
        const SQLRETURN rc =
            GetInfo(dbc, fInfoType, text.Buffer(), text.Max(), text.Length(pcbInfoValue));
        return ReportCut(dbc, rc, text.Finish(rc, pcbInfoValue));
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLSetConnectOption(SQLHDBC hdbc, SQLUSMALLINT fOption,
                                                    SQLULEN vParam) {
    return RunDbc(hdbc, Pending::Keep,
                  [&](DBC* dbc) { return SetConnectOption(dbc, fOption, vParam); });
}

// The ODBC 3 attribute functions. Without SQLSetConnectAttr the driver
// manager would refuse SQL_ATTR_QUERY_TIMEOUT on a connected connection
// itself (pyodbc's `timeout`).
VANTOR_EXPORT SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC hdbc, SQLINTEGER fAttribute,
                                                  SQLPOINTER vParam, SQLINTEGER /*cbParam*/) {
    return RunDbc(hdbc, Pending::Keep,
                  [&](DBC* dbc) { return SetConnectAttr(dbc, fAttribute, vParam); });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC hdbc, SQLINTEGER fAttribute,
                                                  SQLPOINTER pvParam, SQLINTEGER cbParamMax,
                                                  SQLINTEGER* pcbParam) {
    return RunDbc(hdbc, Pending::Keep, [&](DBC* dbc) {
        return GetConnectAttr(dbc, fAttribute, pvParam, cbParamMax, pcbParam);
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT hstmt, SQLINTEGER fAttribute,
                                               SQLPOINTER vParam, SQLINTEGER /*cbParam*/) {
    return RunStmt(hstmt, Pending::Keep,
                   [&](STMT* stmt) { return SetStmtAttr(stmt, fAttribute, vParam); });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT hstmt, SQLINTEGER fAttribute,
                                               SQLPOINTER pvParam, SQLINTEGER /*cbParamMax*/,
                                               SQLINTEGER* pcbParam) {
    return RunStmt(hstmt, Pending::Keep,
                   [&](STMT* stmt) { return GetStmtAttr(stmt, fAttribute, pvParam, pcbParam); });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLGetConnectOption(SQLHDBC hdbc, SQLUSMALLINT fOption,
                                                    SQLPOINTER pvParam) {
    return RunDbc(hdbc, Pending::Keep,
                  [&](DBC* dbc) { return GetConnectOption(dbc, fOption, pvParam); });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLSetStmtOption(SQLHSTMT hstmt, SQLUSMALLINT fOption,
                                                 SQLULEN vParam) {
    return RunStmt(hstmt, Pending::Keep,
                   [&](STMT* stmt) { return SetStmtOption(stmt, fOption, vParam); });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLGetStmtOption(SQLHSTMT hstmt, SQLUSMALLINT fOption,
                                                 SQLPOINTER pvParam) {
    return RunStmt(hstmt, Pending::Keep,
                   [&](STMT* stmt) { return GetStmtOption(stmt, fOption, pvParam); });
}

// The driver never writes, so nothing is ever pending: commit and rollback
// succeed at once. Without this entry point the driver manager refuses every
// commit and rollback itself.
VANTOR_EXPORT SQLRETURN SQL_API SQLTransact(SQLHENV /*henv*/, SQLHDBC /*hdbc*/,
                                            SQLUSMALLINT /*fType*/) {
    return SQL_SUCCESS;
}

// SQLTransact's ODBC 3 form, on an environment or a connection.
VANTOR_EXPORT SQLRETURN SQL_API SQLEndTran(SQLSMALLINT /*fHandleType*/, SQLHANDLE /*hHandle*/,
                                           SQLSMALLINT /*fCompletionType*/) {
    return SQL_SUCCESS;
}

}  // extern "C"
