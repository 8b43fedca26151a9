// Entry points that create and release the environment, connection and
// statement records. All of them trace under the "Connect" family.

#include <cstring>
#include <new>

#include "driver/call_frame.h"
#include "driver/module.h"
#include "driver/statement.h"

using namespace vantor;

namespace {

bool ConnectTraced() {
    return trace::On(trace::Family::Connect);
}

void TraceEnd() {
    if (ConnectTraced()) trace::Write(" }");
}

const char* FreeOptionName(SQLUSMALLINT fOption) {
    switch (fOption) {
        case SQL_CLOSE:
            return "SQL_CLOSE";
        case SQL_DROP:
            return "SQL_DROP";
        case SQL_UNBIND:
            return "SQL_UNBIND";
        case SQL_RESET_PARAMS:
            return "SQL_RESET_PARAMS";
        default:
            return nullptr;
    }
}

}  // namespace

extern "C" {

VANTOR_EXPORT SQLRETURN SQL_API SQLAllocEnv(SQLHENV* phenv) {
    if (ConnectTraced()) trace::Write("\r\n{SQLAllocEnv ");
    if (!phenv) return SQL_ERROR;
    ENV* env = new (std::nothrow) ENV;
    *phenv = env;
    if (!env) return SQL_ERROR;
    TraceEnd();
    return SQL_SUCCESS;
}

VANTOR_EXPORT SQLRETURN SQL_API SQLAllocConnect(SQLHENV henv, SQLHDBC* phdbc) {
    if (ConnectTraced()) trace::Write("\r\n{SQLAllocConnect ");
    if (!phdbc) return SQL_ERROR;
    DBC* dbc = nullptr;
    try {
        dbc = new DBC;
    } catch (...) {
        return SQL_ERROR;
    }
    dbc->lpEnv = static_cast<ENV*>(henv);
    std::strncpy(dbc->szDriverFile, DriverFileName(), kDbcTextLen);
    *phdbc = dbc;
    TraceEnd();
    return SQL_SUCCESS;
}

VANTOR_EXPORT SQLRETURN SQL_API SQLAllocStmt(SQLHDBC hdbc, SQLHSTMT* phstmt) {
    const bool traced = ConnectTraced();
    if (traced) trace::Write("\r\n{SQLAllocStmt ");
    return RunDbc(hdbc, [&](DBC* dbc) -> SQLRETURN {
        if (!phstmt) throw DriverError{Err::NullPointer};
        STMT* stmt = AllocStatement(dbc);
        *phstmt = stmt;
        if (!stmt) return SQL_ERROR;
        if (traced) {
            trace::Write(stmt->exec.result.path.c_str());
            for (const exec::RESULTFILE& w : stmt->exec.work) {
                trace::Write(",   ");
                trace::Write(w.path.c_str());
            }
            trace::Write(" }");
        }
        return SQL_SUCCESS;
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT hstmt, SQLUSMALLINT fOption) {
    if (ConnectTraced()) {
        trace::Write("\r\n{SQLFreeStmt ");
        if (const char* name = FreeOptionName(fOption)) trace::Write(name);
    }
    if (fOption == SQL_DROP) {
        // The statement and its call lock go: wait for a cancel working on
        // it, then free it without holding the lock.
        return RunStmtUnlocked(hstmt, [&](STMT* stmt) -> SQLRETURN {
            if (stmt != nullptr) {
                std::lock_guard<std::recursive_mutex> wait(stmt->callLock);
            }
            DropStatement(stmt);
            TraceEnd();
            return SQL_SUCCESS;
        });
    }
    return RunStmt(hstmt, [&](STMT* stmt) -> SQLRETURN {
        switch (fOption) {
            case SQL_CLOSE:
                CloseStatement(stmt);
                break;
            case SQL_UNBIND:
                UnbindColumns(stmt);
                break;
            case SQL_RESET_PARAMS:
                ResetParams(stmt);
                break;
            default:
                return SetError(stmt, Err::OptionOutOfRange);
        }
        TraceEnd();
        return SQL_SUCCESS;
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLFreeConnect(SQLHDBC hdbc) {
    if (ConnectTraced()) trace::Write("\r\n{SQLFreeConnect ");
    delete static_cast<DBC*>(hdbc);  // with it the table list and every other block
    TraceEnd();
    return SQL_SUCCESS;
}

VANTOR_EXPORT SQLRETURN SQL_API SQLFreeEnv(SQLHENV henv) {
    if (ConnectTraced()) trace::Write("\r\n{SQLFreeEnv ");
    delete static_cast<ENV*>(henv);
    TraceEnd();
    return SQL_SUCCESS;
}

}  // extern "C"
