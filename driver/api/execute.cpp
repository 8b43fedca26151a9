// Entry points that run a statement: SQLExecute, SQLExecDirect, the
// data-at-execution calls SQLParamData and SQLPutData, and SQLCancel.

#include "exec/execute.h"

#include "driver/call_frame.h"
#include "driver/narrow_text.h"
#include "exec/need_data.h"

using namespace vantor;

extern "C" {

VANTOR_EXPORT SQLRETURN SQL_API SQLExecute(SQLHSTMT hstmt) {
    return RunStmt(hstmt, [&](STMT* s) { return exec::ExecuteStatement(s); });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLExecDirect(SQLHSTMT hstmt, SQLCHAR* szSqlStr,
                                              SQLINTEGER cbSqlStr) {
    return RunStmt(hstmt, [&](STMT* s) {
        Utf8Arg text(NarrowIsUtf8(s), szSqlStr, cbSqlStr);
        if (!text.Ok()) return RefuseArgument(s, text);
        return exec::ExecuteDirect(s, text.Chars(), text.Length<SQLINTEGER>());
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLParamData(SQLHSTMT hstmt, SQLPOINTER* prgbValue) {
    return RunStmt(hstmt, [&](STMT* s) { return exec::ParamData(s, prgbValue); });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLPutData(SQLHSTMT hstmt, SQLPOINTER rgbValue, SQLLEN cbValue) {
    return RunStmt(hstmt, [&](STMT* s) { return exec::PutData(s, rgbValue, cbValue); });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLCancel(SQLHSTMT hstmt) {
    STMT* s = static_cast<STMT*>(hstmt);
    try {
        return exec::Cancel(s);
    } catch (...) {
        // The cursor close releases memory and files only; report nothing
        // that the manager would read as information.
        return SQL_SUCCESS;
    }
}

}  // extern "C"
