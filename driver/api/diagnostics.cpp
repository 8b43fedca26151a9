// The diagnostic entry points: SQLError, and SQLGetDiagRec and
// SQLGetDiagField for ODBC 3 applications (and the driver manager).

#include "driver/diagnostics.h"

#include "driver/call_frame.h"

using namespace vantor;

extern "C" {

VANTOR_EXPORT SQLRETURN SQL_API SQLError(SQLHENV henv, SQLHDBC hdbc, SQLHSTMT hstmt,
                                         SQLCHAR* szSqlState, SQLINTEGER* pfNativeError,
                                         SQLCHAR* szErrorMsg, SQLSMALLINT cbErrorMsgMax,
                                         SQLSMALLINT* pcbErrorMsg) {
    return RunDiagnostics(hstmt, [&] {
        return GetDiagnostic(static_cast<ENV*>(henv), static_cast<DBC*>(hdbc),
                             static_cast<STMT*>(hstmt), szSqlState, pfNativeError, szErrorMsg,
                             cbErrorMsgMax, pcbErrorMsg);
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT fHandleType, SQLHANDLE hHandle,
                                              SQLSMALLINT iRecord, SQLCHAR* szSqlState,
                                              SQLINTEGER* pfNativeError, SQLCHAR* szErrorMsg,
                                              SQLSMALLINT cbErrorMsgMax, SQLSMALLINT* pcbErrorMsg) {
    return RunDiagnostics(DiagnosticStatement(fHandleType, hHandle), [&] {
        return GetDiagRec(fHandleType, hHandle, iRecord, szSqlState, pfNativeError, szErrorMsg,
                          cbErrorMsgMax, pcbErrorMsg);
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT fHandleType, SQLHANDLE hHandle,
                                                SQLSMALLINT iRecord, SQLSMALLINT fDiagField,
                                                SQLPOINTER rgbDiagInfo, SQLSMALLINT cbDiagInfoMax,
                                                SQLSMALLINT* pcbDiagInfo) {
    return RunDiagnostics(DiagnosticStatement(fHandleType, hHandle), [&] {
        return GetDiagField(fHandleType, hHandle, iRecord, fDiagField, rgbDiagInfo, cbDiagInfoMax,
                            pcbDiagInfo);
    });
}

}  // extern "C"
