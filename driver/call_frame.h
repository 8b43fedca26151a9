#pragma once
// The frame every exported entry point runs in: the body is one call into
// RunStmt/RunDbc/RunEnv, which runs the work and makes sure no exception
// crosses the C boundary (our own error, out of memory, anything else).

#include <sql.h>
#include <sqlext.h>

#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

#include "base/trace.h"
#include "driver/diagnostics.h"
#include "driver/handles.h"

#define VANTOR_EXPORT __attribute__((visibility("default")))

namespace vantor {

// Thrown by internal code to end a call with an error number.
struct DriverError {
    Err err;
};

// Runs fn on the statement without taking its call lock: for the call that
// frees the statement (the lock goes with it).
template <typename Fn>
SQLRETURN RunStmtUnlocked(SQLHSTMT hstmt, Fn&& fn) noexcept {
    STMT* s = static_cast<STMT*>(hstmt);
    try {
        return fn(s);
    } catch (const DriverError& e) {
        return SetError(s, e.err);
    } catch (const std::bad_alloc&) {
        return SetError(s, Err::OutOfMemory);
    } catch (...) {
        return SetError(s, Err::InternalException);
    }
}

// Runs fn on the statement holding its call lock, so that a SQLCancel from
// another thread never works on the statement during the call. Diagnostics
// already read, and an ODBC 3 application's, end as the call begins.
template <typename Fn>
SQLRETURN RunStmt(SQLHSTMT hstmt, Fn&& fn) noexcept {
    STMT* s = static_cast<STMT*>(hstmt);
    std::unique_lock<std::recursive_mutex> lock;
    if (s != nullptr) {
        try {
            lock = std::unique_lock<std::recursive_mutex>(s->callLock);
        } catch (...) {
            return SQL_ERROR;
        }
        BeginCall(s);
    }
    return RunStmtUnlocked(hstmt, std::forward<Fn>(fn));
}

template <typename Fn>
SQLRETURN RunDbc(SQLHDBC hdbc, Fn&& fn) noexcept {
    DBC* d = static_cast<DBC*>(hdbc);
    try {
        BeginCall(d);
        return fn(d);
    } catch (const DriverError& e) {
        return SetError(d, e.err);
    } catch (const std::bad_alloc&) {
        return SetError(d, Err::OutOfMemory);
    } catch (...) {
        return SetError(d, Err::InternalException);
    }
}

// Runs a diagnostic function's work (SQLError, SQLGetDiagRec/Field and their
// W forms), which reads diagnostics and so clears none: not while a cancel
// from another thread closes the statement, whose call lock it holds when
// the handle read is a statement (null: none).
template <typename Fn>
SQLRETURN RunDiagnostics(SQLHSTMT hstmt, Fn&& fn) noexcept {
    try {
        std::unique_lock<std::recursive_mutex> lock;
        if (hstmt != nullptr) lock = std::unique_lock(static_cast<STMT*>(hstmt)->callLock);
        return fn();
    } catch (...) {
        return SQL_ERROR;
    }
}

// The statement a diagnostic function's handle is, or null.
inline SQLHSTMT DiagnosticStatement(SQLSMALLINT handleType, SQLHANDLE handle) {
    return handleType == SQL_HANDLE_STMT ? handle : nullptr;
}

template <typename Fn>
SQLRETURN RunEnv(SQLHENV henv, Fn&& fn) noexcept {
    ENV* e = static_cast<ENV*>(henv);
    (void)e;
    try {
        return fn(e);
    } catch (...) {
        return SQL_ERROR;
    }
}

}  // namespace vantor
