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
        return GetDiagnostic(static_cast<ENV*>(henv), static_cast<DBC*>(hdbc),
                             static_cast<STMT*>(hstmt), szSqlState, pfNativeError, szErrorMsg,
                             cbErrorMsgMax, pcbErrorMsg);
    } catch (...) {
        return SQL_ERROR;
    }
}

}  // extern "C"
