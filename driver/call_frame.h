#pragma once
// The frame every exported entry point runs in: the body is one call into
// RunStmt/RunDbc/RunEnv, which runs the work and makes sure no exception
// crosses the C boundary (our own error, out of memory, anything else).

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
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

// What a call does, as it begins, with the diagnostic an earlier call left
// pending on its handle. An ODBC 3 application's diagnostics, and those it
// has read through SQLGetDiagRec/Field, end at the next call whatever this
// says (see BeginCall); the choice is what an ODBC 2 application sees.
enum class Pending : uint8_t {
    Clear,  // the call's own outcome replaces it: almost every call
    Keep,   // it stays for SQLError: the option and attribute calls,
            // SQLAllocStmt on the connection, SQLFreeStmt's unbind and reset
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
SQLRETURN RunStmt(SQLHSTMT hstmt, Pending pending, Fn&& fn) noexcept {
    STMT* s = static_cast<STMT*>(hstmt);
    std::unique_lock<std::recursive_mutex> lock;
    if (s != nullptr) {
        try {
            lock = std::unique_lock<std::recursive_mutex>(s->callLock);
        } catch (...) {
            return SQL_ERROR;
        }
        BeginCall(s, pending == Pending::Clear);
    }
    return RunStmtUnlocked(hstmt, std::forward<Fn>(fn));
}
// The frame of a call whose outcome replaces the pending diagnostic.
template <typename Fn>
SQLRETURN RunStmt(SQLHSTMT hstmt, Fn&& fn) noexcept {
    return RunStmt(hstmt, Pending::Clear, std::forward<Fn>(fn));
}

template <typename Fn>
SQLRETURN RunDbc(SQLHDBC hdbc, Pending pending, Fn&& fn) noexcept {
    DBC* d = static_cast<DBC*>(hdbc);
    try {
        BeginCall(d, pending == Pending::Clear);
        return fn(d);
    } catch (const DriverError& e) {
        return SetError(d, e.err);
    } catch (const std::bad_alloc&) {
        return SetError(d, Err::OutOfMemory);
    } catch (...) {
        return SetError(d, Err::InternalException);
    }
}
template <typename Fn>
SQLRETURN RunDbc(SQLHDBC hdbc, Fn&& fn) noexcept {
    return RunDbc(hdbc, Pending::Clear, std::forward<Fn>(fn));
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

// The statement a diagnostic function's handle is or belongs to (a
// descriptor's), or null.
inline SQLHSTMT DiagnosticStatement(SQLSMALLINT handleType, SQLHANDLE handle) {
    if (handleType == SQL_HANDLE_DESC && handle != nullptr)
        return static_cast<DESC*>(handle)->lpStmt;
    return handleType == SQL_HANDLE_STMT ? handle : nullptr;
}

// Runs a descriptor function's work on the descriptor's statement, holding
// its call lock. Descriptors are ODBC 3's, whose diagnostics last one call:
// the descriptor's clears as the call begins. The work runs the statement's
// own code (binding, description), which records what it reports on the
// statement; that belongs to the descriptor call, so it moves to the
// descriptor and the statement keeps the diagnostic it had.
template <typename Fn>
SQLRETURN RunDesc(SQLHDESC hdesc, Fn&& fn) noexcept {
    DESC* d = static_cast<DESC*>(hdesc);
    if (d == nullptr || d->lpStmt == nullptr) return SQL_INVALID_HANDLE;
    STMT* s = d->lpStmt;
    try {
        std::unique_lock<std::recursive_mutex> lock(s->callLock);
        d->wError = 0;
        d->detail = ErrorDetail{};
        const uint16_t error = s->wError, repeat = s->wRepeat;
        const bool read = s->fDiagRead;
        ErrorDetail detail = std::move(s->detail);
        s->wError = 0;
        s->detail = ErrorDetail{};
        const SQLRETURN rc = RunStmtUnlocked(s, [&](STMT*) { return fn(d); });
        if (s->wError != 0) {
            d->wError = s->wError;
            if (s->detail.wFor == s->wError) d->detail = std::move(s->detail);
        }
        s->wError = error;
        s->wRepeat = repeat;
        s->fDiagRead = read;
        s->detail = std::move(detail);
        return rc;
    } catch (...) {
        return SQL_ERROR;
    }
}

// The environment's calls are its attribute calls, which keep what is
// pending; the argument says so at each of them.
template <typename Fn>
SQLRETURN RunEnv(SQLHENV henv, Pending pending, Fn&& fn) noexcept {
    ENV* e = static_cast<ENV*>(henv);
    try {
        if (e != nullptr && pending == Pending::Clear) e->wError = 0;
        return fn(e);
    } catch (...) {
        return SQL_ERROR;
    }
}

}  // namespace vantor
