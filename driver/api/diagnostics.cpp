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
    try {
        // Not while a cancel from another thread closes the statement.
        std::unique_lock<std::recursive_mutex> lock;
        if (hstmt != nullptr) lock = std::unique_lock(static_cast<STMT*>(hstmt)->callLock);
        return GetDiagnostic(static_cast<ENV*>(henv), static_cast<DBC*>(hdbc),
                             static_cast<STMT*>(hstmt), szSqlState, pfNativeError, szErrorMsg,
                             cbErrorMsgMax, pcbErrorMsg);
    } catch (...) {
        return SQL_ERROR;
    }
}

VANTOR_EXPORT SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT fHandleType, SQLHANDLE hHandle,
                                              SQLSMALLINT iRecord, SQLCHAR* szSqlState,
                                              SQLINTEGER* pfNativeError, SQLCHAR* szErrorMsg,
                                              SQLSMALLINT cbErrorMsgMax, SQLSMALLINT* pcbErrorMsg) {
    try {
        std::unique_lock<std::recursive_mutex> lock;
        if (fHandleType == SQL_HANDLE_STMT && hHandle != nullptr)
            lock = std::unique_lock(static_cast<STMT*>(hHandle)->callLock);
        return GetDiagRec(fHandleType, hHandle, iRecord, szSqlState, pfNativeError, szErrorMsg,
                          cbErrorMsgMax, pcbErrorMsg);
    } catch (...) {
        return SQL_ERROR;
    }
}

VANTOR_EXPORT SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT fHandleType, SQLHANDLE hHandle,
                                                SQLSMALLINT iRecord, SQLSMALLINT fDiagField,
                                                SQLPOINTER rgbDiagInfo, SQLSMALLINT cbDiagInfoMax,
                                                SQLSMALLINT* pcbDiagInfo) {
    try {
        std::unique_lock<std::recursive_mutex> lock;
        if (fHandleType == SQL_HANDLE_STMT && hHandle != nullptr)
            lock = std::unique_lock(static_cast<STMT*>(hHandle)->callLock);
        return GetDiagField(fHandleType, hHandle, iRecord, fDiagField, rgbDiagInfo, cbDiagInfoMax,
                            pcbDiagInfo);
    } catch (...) {
        return SQL_ERROR;
    }
}

}  // extern "C"
