// Entry points that create and release the environment, connection and
// statement records, and the environment's attributes. The allocation and
// release calls trace under the "Connect" family.

#include <cstring>
#include <new>

#include "driver/call_frame.h"
#include "driver/module.h"
#include "driver/options.h"
#include "driver/statement.h"

using namespace vantor;

namespace {

// Every allocation and release call asks this before writing any trace text, so the Connect
// family's switch alone decides whether these calls trace.
bool ConnectTraced() {
    return trace::On(trace::Family::Connect);
}

// Closes the brace that each call's opening "{SQL..." trace text starts; it is reached only on the
// success paths, so the early SQL_ERROR returns do not write it.
void TraceEnd() {
    if (ConnectTraced()) trace::Write(" }");
}

// Gives the trace name of the four SQLFreeStmt options; any other value yields nullptr, and
// FreeStmt then traces the call without a name.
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

// The work of the allocation and release calls, shared by the ODBC 2
// functions and SQLAllocHandle/SQLFreeHandle.

SQLRETURN AllocEnv(SQLHENV* phenv) {
    // The trace text is written before the null check, so a call refused for a null pointer still
    // shows in the trace.
    if (ConnectTraced()) trace::Write("\r\n{SQLAllocEnv ");
    if (!phenv) return SQL_ERROR;
    // The nothrow form turns a failed allocation into nullptr, and that is stored in *phenv before
    // the check, so a failed call leaves the caller's handle null rather than unchanged.
    ENV* env = new (std::nothrow) ENV;
    *phenv = env;
    if (!env) return SQL_ERROR;
    TraceEnd();
    return SQL_SUCCESS;
}

SQLRETURN AllocConnect(SQLHENV henv, SQLHDBC* phdbc) {
    if (ConnectTraced()) trace::Write("\r\n{SQLAllocConnect ");
    if (!phdbc) return SQL_ERROR;
    DBC* dbc = nullptr;
    // Any exception from the allocation or from DBC's constructor becomes a bare SQL_ERROR, and
    // *phdbc is left as the caller passed it.
    try {
        dbc = new DBC;
    } catch (...) {
        return SQL_ERROR;
    }
    // The connection keeps a pointer to its environment and copies the environment's ODBC version
    // as it stands now; with a null henv, odbcVersion keeps whatever DBC starts with.
    dbc->lpEnv = static_cast<ENV*>(henv);
    if (dbc->lpEnv != nullptr) dbc->odbcVersion = dbc->lpEnv->odbcVersion;
    // Copies at most kDbcTextLen bytes of the driver file name into the connection's fixed buffer.
    std::strncpy(dbc->szDriverFile, DriverFileName(), kDbcTextLen);
    *phdbc = dbc;
    TraceEnd();
    return SQL_SUCCESS;
}

SQLRETURN AllocStmt(SQLHDBC hdbc, SQLHSTMT* phstmt) {
    // The flag is read once, so the opening text and the closing text of this call's trace entry
    // follow the same setting.
    const bool traced = ConnectTraced();
    if (traced) trace::Write("\r\n{SQLAllocStmt ");
    return RunDbc(hdbc, Pending::Keep, [&](DBC* dbc) -> SQLRETURN {
        // Unlike AllocEnv and AllocConnect, a null output pointer here is thrown as a DriverError
        // for RunDbc to handle, not returned as a bare SQL_ERROR.
        if (!phstmt) throw DriverError{Err::NullPointer};
        STMT* stmt = AllocStatement(dbc);
        *phstmt = stmt;
        if (!stmt) return SQL_ERROR;
        // This call closes its own trace entry: it writes the result file path, then ",   " and
        // each work file path in turn. Example: two work files give three paths separated by two
        // such separators, followed by " }".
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

SQLRETURN FreeStmt(SQLHSTMT hstmt, SQLUSMALLINT fOption) {
    if (ConnectTraced()) {
        trace::Write("\r\n{SQLFreeStmt ");
        if (const char* name = FreeOptionName(fOption)) trace::Write(name);
    }
    if (fOption == SQL_DROP) {
        // The statement and its call lock go: wait for a cancel working on
        // it, then free it without holding the lock.
        return RunStmtUnlocked(hstmt, [&](STMT* stmt) -> SQLRETURN {
            // Locking callLock and releasing it at once waits for any call still holding it, such
            // as a cancel. The guard ends at the closing brace, before DropStatement frees the
            // statement and with it the mutex.
            if (stmt != nullptr) {
                std::lock_guard<std::recursive_mutex> wait(stmt->callLock);
            }
            // DropStatement is reached even when stmt is null.
            DropStatement(stmt);
            TraceEnd();
            return SQL_SUCCESS;
        });
    }
    // Closing the cursor replaces the pending diagnostic; unbinding and
    // resetting the parameters keep it.
    const Pending pending = fOption == SQL_CLOSE ? Pending::Clear : Pending::Keep;
    return RunStmt(hstmt, pending, [&](STMT* stmt) -> SQLRETURN {
        // Only the three non-drop options act here; any other value sets OptionOutOfRange on the
        // statement and skips TraceEnd.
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

SQLRETURN FreeConnect(SQLHDBC hdbc) {
    if (ConnectTraced()) trace::Write("\r\n{SQLFreeConnect ");
    // Deleting a null pointer does nothing, so a null hdbc still returns SQL_SUCCESS.
    delete static_cast<DBC*>(hdbc);  // with it the table list and every other block
    TraceEnd();
    return SQL_SUCCESS;
}

SQLRETURN FreeEnv(SQLHENV henv) {
    if (ConnectTraced()) trace::Write("\r\n{SQLFreeEnv ");
    // As in FreeConnect, a null henv is a no-op delete and the call succeeds.
    delete static_cast<ENV*>(henv);
    TraceEnd();
    return SQL_SUCCESS;
}

}  // namespace

extern "C" {

// The ODBC 2 entry points only forward to the shared workers, so they trace and fail exactly as
// the SQLAllocHandle and SQLFreeHandle forms do.
VANTOR_EXPORT SQLRETURN SQL_API SQLAllocEnv(SQLHENV* phenv) {
    return AllocEnv(phenv);
}

VANTOR_EXPORT SQLRETURN SQL_API SQLAllocConnect(SQLHENV henv, SQLHDBC* phdbc) {
    return AllocConnect(henv, phdbc);
}

VANTOR_EXPORT SQLRETURN SQL_API SQLAllocStmt(SQLHDBC hdbc, SQLHSTMT* phstmt) {
    return AllocStmt(hdbc, phstmt);
}

VANTOR_EXPORT SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT hstmt, SQLUSMALLINT fOption) {
    return FreeStmt(hstmt, fOption);
}

VANTOR_EXPORT SQLRETURN SQL_API SQLFreeConnect(SQLHDBC hdbc) {
    return FreeConnect(hdbc);
}

VANTOR_EXPORT SQLRETURN SQL_API SQLFreeEnv(SQLHENV henv) {
    return FreeEnv(henv);
}

// The ODBC 3 forms. Descriptors are the statement's own four: none can be
// allocated or freed apart from it.
VANTOR_EXPORT SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT fHandleType, SQLHANDLE hInput,
                                               SQLHANDLE* phOutput) {
    // hInput is the environment for a connection and the connection for a statement; for an
    // environment it is not used.
    switch (fHandleType) {
        case SQL_HANDLE_ENV:
            return AllocEnv(phOutput);
        case SQL_HANDLE_DBC:
            return AllocConnect(hInput, phOutput);
        case SQL_HANDLE_STMT:
            return AllocStmt(hInput, phOutput);
        case SQL_HANDLE_DESC:
            // A descriptor request always fails, with DriverNotCapable recorded on the connection
            // passed as hInput.
            return RunDbc(hInput, [&](DBC* dbc) { return SetError(dbc, Err::DriverNotCapable); });
        default:
            // An unknown handle type returns SQL_ERROR without recording any diagnostic.
            return SQL_ERROR;
    }
}

VANTOR_EXPORT SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT fHandleType, SQLHANDLE hHandle) {
    switch (fHandleType) {
        case SQL_HANDLE_ENV:
            return FreeEnv(hHandle);
        case SQL_HANDLE_DBC:
            return FreeConnect(hHandle);
        case SQL_HANDLE_STMT:
            // A statement freed this way goes down the SQL_DROP path, so it too waits for a cancel
            // holding the call lock.
            return FreeStmt(hHandle, SQL_DROP);
        default:
            return SQL_ERROR;
    }
}

VANTOR_EXPORT SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV henv, SQLINTEGER fAttribute,
                                              SQLPOINTER vValue, SQLINTEGER /*cbValue*/) {
    // cbValue is not used; vValue goes to SetEnvAttr as it is.
    return RunEnv(henv, Pending::Keep,
                  [&](ENV* env) { return SetEnvAttr(env, fAttribute, vValue); });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV henv, SQLINTEGER fAttribute,
                                              SQLPOINTER pvValue, SQLINTEGER /*cbValueMax*/,
                                              SQLINTEGER* pcbValue) {
    // cbValueMax is not passed on, so GetEnvAttr writes to pvValue without knowing the buffer's
    // size.
    return RunEnv(henv, Pending::Keep,
                  [&](ENV* env) { return GetEnvAttr(env, fAttribute, pvValue, pcbValue); });
}

}  // extern "C"
