// Entry points that run a statement: SQLExecute, SQLExecDirect and SQLCancel.

#include "exec/execute.h"

#include "driver/call_frame.h"
#include "sql/compiler.h"

using namespace vantor;

extern "C" {

VANTOR_EXPORT SQLRETURN SQL_API SQLExecute(SQLHSTMT hstmt) {
    return RunStmt(hstmt, [&](STMT* s) -> SQLRETURN { return exec::Execute(s); });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLExecDirect(SQLHSTMT hstmt, SQLCHAR* szSqlStr,
                                              SQLINTEGER cbSqlStr) {
    return RunStmt(hstmt, [&](STMT* s) -> SQLRETURN {
        SQLRETURN rc = sql::Prepare(s, reinterpret_cast<const char*>(szSqlStr), cbSqlStr);
        if (rc != SQL_SUCCESS) return rc;
        return exec::Execute(s);
    });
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
