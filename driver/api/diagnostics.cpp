// SQLError: the one diagnostic entry point of the driver.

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

}  // extern "C"
