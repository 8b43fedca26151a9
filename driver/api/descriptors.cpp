// The descriptor entry points of ODBC 3 applications: SQLGetDescField,
// SQLSetDescField, SQLGetDescRec, SQLSetDescRec (with their W forms where a
// text passes) and SQLCopyDesc, on the four descriptors of a statement.
// Text fields' lengths are in bytes, names' in characters for SQLGetDescRecW.

#include "driver/descriptors.h"

#include <algorithm>
#include <limits>

#include "driver/call_frame.h"
#include "driver/narrow_text.h"
#include "driver/wide_text.h"

using namespace vantor;

namespace {

// The whole trace entry, including its closing brace, is written in one Printf, and only when API
// tracing is on.
void TraceEntry(const char* name, SQLSMALLINT rec, SQLSMALLINT field) {
    if (trace::On(trace::Family::API)) trace::Printf("\r\n{%s %d, %d }", name, rec, field);
}

STMT* StatementOf(DESC* d) {
    return d->lpStmt;
}

// A text answer's length as the narrow code reports it (SQLSMALLINT) and
// as the descriptor functions take it (SQLINTEGER).
SQLSMALLINT Narrowed(SQLINTEGER n) {
    // Clamps to 0 through 32767. For example, 40000 becomes 32767 and -1 becomes 0.
    constexpr SQLINTEGER kMax = std::numeric_limits<SQLSMALLINT>::max();
    return static_cast<SQLSMALLINT>(std::clamp<SQLINTEGER>(n, 0, kMax));
}

// A text field through a converting result buffer (UTF-8 or wide): the
// descriptor code writes its narrow text into the scratch buffer.
template <class Result>
SQLRETURN GetTextField(DESC* d, SQLSMALLINT rec, SQLSMALLINT field, Result& text,
                       CharacterTypes types, SQLSMALLINT* narrowLen) {
    // GetDescField writes its narrow text into the scratch buffer and its length into len. That
    // length is clamped and stored where the result object's Length() pointed, for Finish to use.
    SQLINTEGER len = 0;
    const SQLRETURN rc = GetDescField(d, rec, field, text.Buffer(), text.Max(), &len, types);
    *narrowLen = Narrowed(len);
    return rc;
}

}  // namespace

extern "C" {

VANTOR_EXPORT SQLRETURN SQL_API SQLGetDescField(SQLHDESC hdesc, SQLSMALLINT iRecord,
                                                SQLSMALLINT fField, SQLPOINTER rgbValue,
                                                SQLINTEGER cbValueMax, SQLINTEGER* pcbValue) {
    TraceEntry("SQLGetDescField", iRecord, fField);
    return RunDesc(hdesc, [&](DESC* d) {
        const STMT* s = StatementOf(d);
        const CharacterTypes types = CharacterTypesFor(s, false);
        // Non-text fields, and text fields on a connection whose narrow text is not UTF-8, go
        // straight to GetDescField with the caller's buffer.
        if (!IsTextDescField(fField) || !NarrowIsUtf8(s))
            return GetDescField(d, iRecord, fField, rgbValue, cbValueMax, pcbValue, types);
        // The buffer size is clamped to the SQLSMALLINT range before the UTF-8 buffer wraps it.
        Utf8Result text(true, rgbValue, Narrowed(cbValueMax));
        SQLSMALLINT len = 0;
        const SQLRETURN rc = GetTextField(d, iRecord, fField, text, types, text.Length(&len));
        SQLSMALLINT full = 0;
        const bool cut = text.Finish(rc, &full);
        // The converted full length is stored only on success. Any truncation is then raised
        // through ReportCut on the descriptor's statement.
        if (pcbValue != nullptr && SQL_SUCCEEDED(rc)) *pcbValue = full;
        return ReportCut(d->lpStmt, rc, cut);
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLGetDescFieldW(SQLHDESC hdesc, SQLSMALLINT iRecord,
                                                 SQLSMALLINT fField, SQLPOINTER rgbValue,
                                                 SQLINTEGER cbValueMax, SQLINTEGER* pcbValue) {
    TraceEntry("SQLGetDescFieldW", iRecord, fField);
    return RunDesc(hdesc, [&](DESC* d) {
        const CharacterTypes types = CharacterTypesFor(StatementOf(d), true);
        // Non-text fields go straight through. Text fields are widened with lengths in bytes, as
        // descriptor fields are.
        if (!IsTextDescField(fField))
            return GetDescField(d, iRecord, fField, rgbValue, cbValueMax, pcbValue, types);
        WideResult text(rgbValue, cbValueMax, WideUnit::Bytes);
        const SQLRETURN rc = GetTextField(d, iRecord, fField, text, types, text.Length());
        text.Finish(rc, pcbValue);
        return rc;
    });
}

// Passes the value straight to SetDescField.
VANTOR_EXPORT SQLRETURN SQL_API SQLSetDescField(SQLHDESC hdesc, SQLSMALLINT iRecord,
                                                SQLSMALLINT fField, SQLPOINTER rgbValue,
                                                SQLINTEGER cbValueMax) {
    TraceEntry("SQLSetDescField", iRecord, fField);
    return RunDesc(hdesc,
                   [&](DESC* d) { return SetDescField(d, iRecord, fField, rgbValue, cbValueMax); });
}

// No field the driver lets an application set is text, so the wide form
// differs from the narrow one by its name alone.
VANTOR_EXPORT SQLRETURN SQL_API SQLSetDescFieldW(SQLHDESC hdesc, SQLSMALLINT iRecord,
                                                 SQLSMALLINT fField, SQLPOINTER rgbValue,
                                                 SQLINTEGER cbValueMax) {
    // The wide form calls the same SetDescField as the narrow form.
    TraceEntry("SQLSetDescFieldW", iRecord, fField);
    return RunDesc(hdesc,
                   [&](DESC* d) { return SetDescField(d, iRecord, fField, rgbValue, cbValueMax); });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLGetDescRec(SQLHDESC hdesc, SQLSMALLINT iRecord, SQLCHAR* szName,
                                              SQLSMALLINT cbNameMax, SQLSMALLINT* pcbName,
                                              SQLSMALLINT* pfType, SQLSMALLINT* pfSubType,
                                              SQLLEN* pLength, SQLSMALLINT* pPrecision,
                                              SQLSMALLINT* pScale, SQLSMALLINT* pNullable) {
    TraceEntry("SQLGetDescRec", iRecord, 0);
    return RunDesc(hdesc, [&](DESC* d) {
        const STMT* s = StatementOf(d);
        Utf8Result name(NarrowIsUtf8(s), szName, cbNameMax);
        SQLINTEGER len = 0;
        const SQLRETURN rc = GetDescRec(d, iRecord, static_cast<SQLCHAR*>(name.Buffer()),
                                        name.Max(), &len, pfType, pfSubType, pLength, pPrecision,
                                        pScale, pNullable, CharacterTypesFor(s, false));
        // pcbName may be null, so the narrowed length is written only when there is a place for it
        // and the call succeeded. Finish then completes the reported length.
        SQLSMALLINT* length = name.Length(pcbName);
        if (length != nullptr && SQL_SUCCEEDED(rc)) *length = Narrowed(len);
        return ReportCut(d->lpStmt, rc, name.Finish(rc, pcbName));
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLGetDescRecW(SQLHDESC hdesc, SQLSMALLINT iRecord,
                                               SQLWCHAR* szName, SQLSMALLINT cchNameMax,
                                               SQLSMALLINT* pcchName, SQLSMALLINT* pfType,
                                               SQLSMALLINT* pfSubType, SQLLEN* pLength,
                                               SQLSMALLINT* pPrecision, SQLSMALLINT* pScale,
                                               SQLSMALLINT* pNullable) {
    TraceEntry("SQLGetDescRecW", iRecord, 0);
    return RunDesc(hdesc, [&](DESC* d) {
        // Names in SQLGetDescRecW are measured in characters, so the wide buffer uses
        // WideUnit::Chars.
        WideResult name(szName, cchNameMax, WideUnit::Chars);
        SQLINTEGER len = 0;
        const SQLRETURN rc =
            GetDescRec(d, iRecord, name.Buffer(), name.Max(), &len, pfType, pfSubType, pLength,
                       pPrecision, pScale, pNullable, CharacterTypesFor(StatementOf(d), true));
        *name.Length() = Narrowed(len);
        name.Finish(rc, pcchName);
        return rc;
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLSetDescRec(SQLHDESC hdesc, SQLSMALLINT iRecord,
                                              SQLSMALLINT fType, SQLSMALLINT fSubType,
                                              SQLLEN cbLength, SQLSMALLINT ibPrecision,
                                              SQLSMALLINT ibScale, SQLPOINTER rgbData,
                                              SQLLEN* pcbStringLength, SQLLEN* pcbIndicator) {
    TraceEntry("SQLSetDescRec", iRecord, 0);
    return RunDesc(hdesc, [&](DESC* d) {
        return SetDescRec(d, iRecord, fType, fSubType, cbLength, ibPrecision, ibScale, rgbData,
                          pcbStringLength, pcbIndicator);
    });
}

// The source may belong to another statement: its call lock is held too.
VANTOR_EXPORT SQLRETURN SQL_API SQLCopyDesc(SQLHDESC hdescSource, SQLHDESC hdescTarget) {
    // RunDesc validates only the target, so the source and its statement are checked here first.
    TraceEntry("SQLCopyDesc", 0, 0);
    DESC* source = static_cast<DESC*>(hdescSource);
    if (source == nullptr || source->lpStmt == nullptr) return SQL_INVALID_HANDLE;
    return RunDesc(hdescTarget, [&](DESC* target) {
        // The lock starts empty. It takes the source statement's call lock only when the source
        // belongs to another statement, and releases it when the lambda returns after CopyDesc.
        std::unique_lock<std::recursive_mutex> lock;
        if (source->lpStmt != target->lpStmt)
            lock = std::unique_lock<std::recursive_mutex>(source->lpStmt->callLock);
        return CopyDesc(source, target);
    });
}

}  // extern "C"
