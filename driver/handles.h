#pragma once
// The three handle records: environment, connection and statement. A handle is
// the address of its record. Each subsystem keeps the state it owns in its own
// structure (declared in its own folder) embedded here, so the records stay the
// one place where a connection's or statement's state lives.

#include <sql.h>
#include <sqlext.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/type_table.h"
#include "connect/connection.h"
#include "driver/stmt_options.h"
#include "exec/exec_state.h"
#include "platform/codepage.h"
#include "schema/session.h"
#include "schema/tabledef.h"
#include "sql/compiled.h"
#include "store/fileset.h"
#include "store/first_record.h"

namespace vantor {

// The ODBC version an application declares with SQL_ATTR_ODBC_VERSION: its
// connections and statements see the states, catalog column names and type
// codes of that version. An environment that never declares one is served
// as ODBC 2.
using OdbcVersion = SQLINTEGER;
constexpr OdbcVersion kOdbc2 = static_cast<OdbcVersion>(SQL_OV_ODBC2);
constexpr OdbcVersion kOdbc3 = static_cast<OdbcVersion>(SQL_OV_ODBC3);

struct ENV {
    uint16_t wError = 0;
    OdbcVersion odbcVersion = kOdbc2;
};

// What a diagnostic adds to the error table's message: ": <detail>" after
// it (the file and the system's reason), for the error it was given with.
struct ErrorDetail {
    uint16_t wFor = 0;  // the error number the text belongs to
    std::string text;
};

// A connection: what connecting fills (connect/connection.h), the
// diagnostics and the statement option defaults.
struct DBC : Connection {
    ENV* lpEnv = nullptr;
    OdbcVersion odbcVersion = kOdbc2;  // the environment's, when the connection was made
    uint16_t wError = 0;
    bool fDiagRead = false;  // the pending diagnostics were read through SQLGetDiagRec/Field
    ErrorDetail detail;
    // A second diagnostic that follows the pending one (the key file refused
    // at a logon, behind "User ID or Password invalid").
    uint16_t wNextError = 0;
    ErrorDetail nextDetail;
    // The statement options set on the connection: those of every
    // statement allocated from now on.
    StmtOptions stmtDefaults;
};

// The four descriptors every statement has (application and implementation
// row and parameter descriptors): handed out as handles for the ODBC 3
// statement attributes; each is the address of its record. A descriptor is a
// view of the statement's own state (column and parameter bindings, row
// array attributes, the result's and the markers' descriptions); see
// driver/descriptors.h.
enum class DescKind : uint8_t { AppRow, AppParam, ImpRow, ImpParam };

// An application descriptor record as the application last set it. Once its
// data pointer is set, the statement's binding of that column or parameter
// is the record (type, buffer, buffer length, length pointer); the fields a
// binding does not hold (precision, scale, the indicator pointer apart from
// the length pointer) stay here.
struct DescRecord {
    SQLSMALLINT conciseType = SQL_C_DEFAULT;
    SQLSMALLINT intervalCode = 0;  // SQL_DESC_DATETIME_INTERVAL_CODE
    SQLLEN octetLength = 0;        // the buffer's length in bytes
    SQLULEN length = 0;            // SQL_DESC_LENGTH
    SQLSMALLINT precision = 0;
    SQLSMALLINT scale = 0;
    SQLPOINTER dataPtr = nullptr;
    SQLLEN* indicatorPtr = nullptr;
    SQLLEN* octetLengthPtr = nullptr;
};

struct STMT;
struct DESC {
    STMT* lpStmt = nullptr;
    DescKind kind = DescKind::AppRow;
    uint16_t wError = 0;  // the last descriptor call's diagnostic
    ErrorDetail detail;
    // Application descriptors: record n as last set (index 0: the ARD's
    // bookmark record); grows as records are set.
    std::vector<DescRecord> records;
};

struct STMT {
    DBC* lpDbc = nullptr;
    uint16_t wError = 0;
    bool fDiagRead = false;  // the pending diagnostics were read through SQLGetDiagRec/Field
    ErrorDetail detail;
    uint16_t wRepeat = 0;  // how many times the pending diagnostic is reported

    StmtOptions options;  // statement options, report options, progress area

    std::atomic<uint16_t> wCancel{0};     // 1 = cancel requested and pending
    std::atomic<uint16_t> wExecuting{0};  // set while SQLExecute runs
    // Held by every call on the statement but SQLCancel, which comes from
    // other threads: it works on the statement only between calls (a
    // progress callback may call back on the executing thread, so the lock
    // may be taken again by its holder).
    std::recursive_mutex callLock;
    uint32_t fDropping = 0;

    std::array<DESC, 4> descriptors;  // in DescKind order

    sql::CompiledStatement compiled;  // the compiled statement and parameters
    exec::ExecState exec;             // result files, cache, cursor, bindings
};

inline OdbcVersion VersionOf(const DBC* d) {
    return d != nullptr ? d->odbcVersion : kOdbc2;
}
inline OdbcVersion VersionOf(const STMT* s) {
    return s != nullptr ? VersionOf(s->lpDbc) : kOdbc2;
}
// SQL_OV_ODBC3 and SQL_OV_ODBC3_80 applications.
inline bool IsOdbc3(OdbcVersion v) {
    return v >= kOdbc3;
}
template <class Handle>
inline bool IsOdbc3(const Handle* h) {
    return IsOdbc3(VersionOf(h));
}

// Whether the narrow interface of the statement's or connection's
// application exchanges its texts in UTF-8.
inline bool NarrowIsUtf8(const DBC* d) {
    return d != nullptr && d->charset == platform::codepage::NarrowCharset::Utf8;
}
inline bool NarrowIsUtf8(const STMT* s) {
    return s != nullptr && NarrowIsUtf8(s->lpDbc);
}
inline platform::codepage::NarrowCharset NarrowCharsetOf(const STMT* s) {
    return s != nullptr && s->lpDbc != nullptr ? s->lpDbc->charset
                                               : platform::codepage::NarrowCharset::CodePage;
}

// The character types a caller is told (column descriptions, the catalog's
// data types and sizes, the type list): a W function's caller is a Unicode
// caller; so is every call of an ODBC 3 application that connected through a
// W function, so that all its calls tell one story. Other callers read
// narrow text, in UTF-8 when the connection says so. ODBC 2 applications are
// told the wide types by the W functions alone.
inline CharacterTypes CharacterTypesFor(const DBC* d, bool wideCall) {
    if (wideCall || (d != nullptr && d->unicodeApp && IsOdbc3(VersionOf(d))))
        return CharacterTypes::Wide;
    return NarrowIsUtf8(d) ? CharacterTypes::Utf8 : CharacterTypes::Ansi;
}
inline CharacterTypes CharacterTypesFor(const STMT* s, bool wideCall) {
    return CharacterTypesFor(s != nullptr ? s->lpDbc : nullptr, wideCall);
}
// The same for the catalog's data types and the type list, which tell an
// ODBC 2 application the character types whichever function it calls.
inline CharacterTypes CatalogCharacterTypes(const STMT* s, bool wideCall) {
    if (!IsOdbc3(s)) return wideCall ? CharacterTypes::Ansi : CharacterTypesFor(s, false);
    return CharacterTypesFor(s, wideCall);
}

// Records an error on a handle and returns the ODBC return code that goes with
// it (SQL_SUCCESS_WITH_INFO for the two warnings, else SQL_ERROR).
inline SQLRETURN SetError(STMT* s, Err e) {
    s->wError = static_cast<uint16_t>(e);
    s->detail.wFor = 0;
    return IsWarning(e) ? SQL_SUCCESS_WITH_INFO : SQL_ERROR;
}
inline SQLRETURN SetError(DBC* d, Err e) {
    d->wError = static_cast<uint16_t>(e);
    d->detail.wFor = 0;
    d->wNextError = 0;
    return IsWarning(e) ? SQL_SUCCESS_WITH_INFO : SQL_ERROR;
}
// Records an error with the text its message is followed by.
template <class Handle>
inline SQLRETURN SetError(Handle* h, Err e, std::string detail) {
    SQLRETURN rc = SetError(h, e);
    h->detail.wFor = h->wError;
    h->detail.text = std::move(detail);
    return rc;
}
// Drops the connection's pending diagnostics (both records).
inline void ClearErrors(DBC* d) {
    d->wError = 0;
    d->detail = ErrorDetail{};
    d->wNextError = 0;
    d->nextDetail = ErrorDetail{};
}
// Adds a second diagnostic behind the connection's pending one.
inline void SetNextError(DBC* d, Err e, std::string detail) {
    d->wNextError = static_cast<uint16_t>(e);
    d->nextDetail.wFor = d->wNextError;
    d->nextDetail.text = std::move(detail);
}
// The "more specific error wins" convention: set only when none is pending.
inline void SetErrorIfNone(STMT* s, Err e) {
    if (s->wError != 0) return;
    s->wError = static_cast<uint16_t>(e);
    s->detail.wFor = 0;
}
// Records an error about a name unless one is pending.
inline void SetNamedErrorIfNone(STMT* s, Err e, const std::string& name) {
    if (s->wError != 0) return;
    SetError(s, e, name);
}
inline void SetErrorIfNone(DBC* d, Err e) {
    if (d->wError == 0) d->wError = static_cast<uint16_t>(e);
}

}  // namespace vantor
