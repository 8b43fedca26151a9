// The diagnostic entry points: SQLError, and SQLGetDiagRec and
// SQLGetDiagField for ODBC 3 applications (and the driver manager).

#include "driver/diagnostics.h"

#include "driver/call_frame.h"
#include "driver/narrow_text.h"

using namespace vantor;

namespace {

// Whether the messages of a handle go to a client in UTF-8 (the
// environment's have no connection: the code page, all ASCII).
bool MessagesInUtf8(SQLSMALLINT handleType, SQLHANDLE handle) {
    // A null handle, and any handle type other than a statement or connection (the environment's
    // included), answers false.
    if (handle == nullptr) return false;
    if (handleType == SQL_HANDLE_STMT) return NarrowIsUtf8(static_cast<const STMT*>(handle));
    if (handleType == SQL_HANDLE_DBC) return NarrowIsUtf8(static_cast<const DBC*>(handle));
    return false;
}

}  // namespace

extern "C" {

VANTOR_EXPORT SQLRETURN SQL_API SQLError(SQLHENV henv, SQLHDBC hdbc, SQLHSTMT hstmt,
                                         SQLCHAR* szSqlState, SQLINTEGER* pfNativeError,
                                         SQLCHAR* szErrorMsg, SQLSMALLINT cbErrorMsgMax,
                                         SQLSMALLINT* pcbErrorMsg) {
    return RunDiagnostics(hstmt, [&] {
        // The statement handle, when given, decides the encoding; otherwise the connection's does.
        // With neither, messages stay narrow.
        const bool utf8 = hstmt != nullptr ? MessagesInUtf8(SQL_HANDLE_STMT, hstmt)
                                           : MessagesInUtf8(SQL_HANDLE_DBC, hdbc);
        Utf8Result msg(utf8, szErrorMsg, cbErrorMsgMax);
        const SQLRETURN rc = GetDiagnostic(
            static_cast<ENV*>(henv), static_cast<DBC*>(hdbc), static_cast<STMT*>(hstmt), szSqlState,
            pfNativeError, static_cast<SQLCHAR*>(msg.Buffer()), msg.Max(), msg.Length(pcbErrorMsg));
        // Truncation of the converted message is reported through ReportCut from Finish's result.
        return ReportCut(rc, msg.Finish(rc, pcbErrorMsg));
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT fHandleType, SQLHANDLE hHandle,
                                              SQLSMALLINT iRecord, SQLCHAR* szSqlState,
                                              SQLINTEGER* pfNativeError, SQLCHAR* szErrorMsg,
                                              SQLSMALLINT cbErrorMsgMax, SQLSMALLINT* pcbErrorMsg) {
    // DiagnosticStatement picks the statement, if any, that the handle stands for, so the call
    // runs under its frame.
    return RunDiagnostics(DiagnosticStatement(fHandleType, hHandle), [&] {
        Utf8Result msg(MessagesInUtf8(fHandleType, hHandle), szErrorMsg, cbErrorMsgMax);
        const SQLRETURN rc =
            GetDiagRec(fHandleType, hHandle, iRecord, szSqlState, pfNativeError,
                       static_cast<SQLCHAR*>(msg.Buffer()), msg.Max(), msg.Length(pcbErrorMsg));
        return ReportCut(rc, msg.Finish(rc, pcbErrorMsg));
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT fHandleType, SQLHANDLE hHandle,
                                                SQLSMALLINT iRecord, SQLSMALLINT fDiagField,
                                                SQLPOINTER rgbDiagInfo, SQLSMALLINT cbDiagInfoMax,
                                                SQLSMALLINT* pcbDiagInfo) {
    return RunDiagnostics(DiagnosticStatement(fHandleType, hHandle), [&] {
        // Conversion is applied only to text fields. Numeric fields pass through the buffer
        // unconverted, even on a UTF-8 connection.
        Utf8Result text(MessagesInUtf8(fHandleType, hHandle) && IsTextDiagField(fDiagField),
                        rgbDiagInfo, cbDiagInfoMax);
        const SQLRETURN rc = GetDiagField(fHandleType, hHandle, iRecord, fDiagField, text.Buffer(),
                                          text.Max(), text.Length(pcbDiagInfo));
        return ReportCut(rc, text.Finish(rc, pcbDiagInfo));
    });
}

}  // extern "C"
