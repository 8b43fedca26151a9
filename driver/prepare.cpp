// The statement's side of the compiler: the view of the connection it is
// given, the close step before a new statement, and the compiler's outcome
// recorded on the statement.

#include <cinttypes>
#include <cstring>
#include <new>
#include <string>

#include "base/trace.h"
#include "driver/statement.h"
#include "sql/compiler.h"

namespace vantor {

namespace {

// Err::None is success; any other error is recorded on the statement.
SQLRETURN Outcome(STMT* s, Err e) {
    // Err::None maps to SQL_SUCCESS; any other code is recorded on the statement, and whatever
    // SetError returns for it is the result.
    return e == Err::None ? SQL_SUCCESS : SetError(s, e);
}

}  // namespace

// A statement with no connection gets no view, and the compiler is then handed a null pointer.
// Otherwise the view copies the connection's tables, session, file set, separator, default
// expression scale and index flag.
std::optional<sql::ConnectionView> CompilerViewOf(const DBC* dbc) {
    if (dbc == nullptr) return std::nullopt;
    return sql::ConnectionView{.tables = dbc->tables,
                               .session = dbc->session,
                               .files = dbc->fileSet,
                               .separator = dbc->cSeparator,
                               .exprScale = dbc->wExprDefault,
                               .useIndex = dbc->fUseIndex != 0};
}

SQLRETURN PrepareStatement(STMT* s, const char* szSqlStr, SQLINTEGER cbSqlStr) {
    // The trace shows both handles and the text. With an explicit length the text is cut at
    // cbSqlStr bytes or at the first zero byte, whichever comes first.
    if (trace::On(trace::Family::Prepare)) {
        trace::Printf("\r\n{SQLPrepare: lpStmt=%08" PRIxPTR ", lpDbc=%08" PRIxPTR "\r\n",
                      reinterpret_cast<uintptr_t>(s), reinterpret_cast<uintptr_t>(s->lpDbc));
        if (szSqlStr == nullptr || cbSqlStr == SQL_NTS) {
            trace::Write(szSqlStr);
        } else if (cbSqlStr > 0) {
            trace::Write(std::string(szSqlStr, strnlen(szSqlStr, size_t(cbSqlStr))).c_str());
        }
    }
    // The text is checked before the statement is closed, so a rejected call leaves any previous
    // result and compiled statement in place.
    if (szSqlStr == nullptr) return SetError(s, Err::NullPointer);
    size_t len;
    // SQL_NTS is negative, so it must be tested before the "< 1" rule. Any other zero or negative
    // length is rejected.
    if (cbSqlStr == SQL_NTS) {
        len = std::strlen(szSqlStr);
    } else if (cbSqlStr < 1) {
        return SetError(s, Err::InvalidStringOrBufferLength);
    } else {
        len = static_cast<size_t>(cbSqlStr);
    }
    // An empty null-terminated string gets the same length error as cbSqlStr = 0.
    if (len < 1) return SetError(s, Err::InvalidStringOrBufferLength);

    // The close comes before the reset, so the previous result is released while the old compiled
    // statement still describes it.
    CloseStatement(s);  // discards a previous result and the markers found so far
    sql::ResetCompiled(s->compiled);
    // The marker count restarts at zero so that the compiler counts the markers of the new text
    // alone.
    s->compiled.wParamCount = 0;
    const std::optional<sql::ConnectionView> view = CompilerViewOf(s->lpDbc);
    sql::Compilation compilation(s->compiled, view ? &*view : nullptr, s->options.cursorType);
    try {
        // A negative result is failure and leaves the statement unprepared. Without a specific
        // error the caller gets SQL_ERROR and no new record. With errorName set, that name goes
        // into the message.
        if (sql::Compile(compilation, szSqlStr, len) < 0) {
            s->compiled.fPrepared = false;
            if (compilation.error == Err::None) return SQL_ERROR;
            if (compilation.errorName)
                SetError(s, compilation.error, *compilation.errorName);
            else
                SetError(s, compilation.error);
            return SQL_ERROR;
        }
    } catch (const std::bad_alloc&) {
        s->compiled.fPrepared = false;
        return SetError(s, Err::OutOfMemory);
    } catch (...) {
        s->compiled.fPrepared = false;
        if (trace::On(trace::Family::Debug)) trace::Write("\r\nCatching exception in SQLPrepare");
        return SetError(s, Err::InternalException);
    }
    return SQL_SUCCESS;
}

SQLRETURN BindParameter(STMT* s, SQLUSMALLINT ipar, SQLSMALLINT fCType, SQLSMALLINT fSqlType,
                        SQLULEN cbColDef, SQLSMALLINT ibScale, SQLPOINTER rgbValue,
                        SQLLEN cbValueMax, SQLLEN* pcbValue) {
    // The early-binding choice comes from the connection; a statement without one binds late.
    const bool bindEarly = s->lpDbc != nullptr && s->lpDbc->fBindParamEarly != 0;
    return Outcome(s, sql::BindParameter(s->compiled, bindEarly, ipar, fCType, fSqlType, cbColDef,
                                         ibScale, rgbValue, cbValueMax, pcbValue));
}

SQLRETURN DescribeParam(STMT* s, SQLUSMALLINT ipar, SQLSMALLINT* pfSqlType, SQLULEN* pcbParamDef,
                        SQLSMALLINT* pibScale, SQLSMALLINT* pfNullable) {
    // The ODBC version and the statement's character types decide which SQL types are reported for
    // the parameter.
    return Outcome(s, sql::DescribeParam(s->compiled, IsOdbc3(s), CharacterTypesFor(s, false), ipar,
                                         pfSqlType, pcbParamDef, pibScale, pfNullable));
}

SQLRETURN NumParams(STMT* s, SQLSMALLINT* pcpar) {
    return Outcome(s, sql::NumParams(s->compiled, pcpar));
}

}  // namespace vantor
