// Diagnostics: turns the error number pending on a handle into SQLSTATE and
// message. There is one slot per handle, no queue; reading it clears it, except
// that a statement's repeat count lets the same diagnostic be read several
// times (one per bound column a fetch truncated).

#include "driver/diagnostics.h"

#include <cstring>
#include <string>

#include "driver/string_return.h"
#include "driver/trace.h"

namespace vantor {

SQLRETURN GetDiagnostic(ENV* env, DBC* dbc, STMT* stmt, SQLCHAR* szSqlState,
                        SQLINTEGER* pfNativeError, SQLCHAR* szErrorMsg, SQLSMALLINT cbErrorMsgMax,
                        SQLSMALLINT* pcbErrorMsg) {
    const bool traced = trace::On(trace::Family::API);
    if (traced) trace::Write("\r\n{SQLError ");
    if (pfNativeError) *pfNativeError = 0;
    if (szSqlState) std::memcpy(szSqlState, "00000", 6);
    ReturnString("", szErrorMsg, cbErrorMsgMax, pcbErrorMsg);

    uint16_t number = 0;
    std::string detail;
    if (stmt) {
        if (traced) trace::Write(" lpStmt ");
        number = stmt->wError;
        if (number != 0) {
            if (stmt->detail.wFor == number) detail = stmt->detail.text;
            if (stmt->wRepeat != 0) --stmt->wRepeat;
            if (stmt->wRepeat == 0) {
                stmt->wError = 0;
                stmt->detail.wFor = 0;
            }
        }
    } else if (dbc) {
        if (traced) trace::Write(" lpDbc ");
        number = dbc->wError;
        if (number != 0 && dbc->detail.wFor == number) detail = std::move(dbc->detail.text);
        // The second diagnostic, if any, is the next one handed out.
        dbc->wError = number != 0 ? dbc->wNextError : 0;
        dbc->detail = number != 0 ? std::move(dbc->nextDetail) : ErrorDetail{};
        dbc->wNextError = 0;
        dbc->nextDetail = ErrorDetail{};
    } else if (env) {
        if (traced) trace::Write(" lpEnv ");
        number = env->wError;
        env->wError = 0;
    }
    if (number == 0) return SQL_NO_DATA_FOUND;

    const ErrorEntry& e = LookupError(number);
    if (szSqlState) std::memcpy(szSqlState, e.sqlstate, 6);
    std::string message = e.message;
    if (!detail.empty()) message += ": " + detail;
    // A cut message is reported by the return code alone: SQLError records
    // no diagnostic of its own.
    const bool cut = ReturnString(message, szErrorMsg, cbErrorMsgMax, pcbErrorMsg);
    if (traced) trace::Write(message.c_str());
    return cut ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

}  // namespace vantor
