// Data-at-execution parameters: the exchange between SQL_NEED_DATA and the
// execution (see need_data.h). The values sent are kept by parameter until
// the execution binds its parameters (exec/evaluate.cpp reads them through
// SentValueOf), then released.

#include "exec/need_data.h"

#include <algorithm>
#include <cstring>

#include "base/trace.h"
#include "driver/statement.h"
#include "exec/execute.h"
#include "sql/compiler.h"
#include "value/convert.h"

namespace vantor::exec {

namespace {

// The most bytes kept of a value sent in pieces: the longest text a
// parameter may give in its longest client form, UTF-8 (what lies beyond it
// is never read).
constexpr size_t kMaxSentBytes = platform::codepage::kMaxUtf8Bytes * kMaxClientText;

SQLSMALLINT ClientType(const sql::ValueRef& p) {
    return p.fCType == SQL_C_DEFAULT ? DefaultClientType(p.fSqlType) : p.fCType;
}

void Trace(const char* text) {
    if (trace::On(trace::Family::API)) trace::Write(text);
}

// Whether marker i (from 0) is bound with a length that asks for its data at
// execution.
bool AsksForData(const STMT* s, uint16_t i) {
    const sql::CompiledStatement& cs = s->compiled;
    if (i >= cs.params.size()) return false;
    const sql::ValueRef& p = cs.params[i];
    return p.wKind == sql::VAL_PARAM && p.pcbClient != nullptr && IsDataAtExec(BoundLength(s, p));
}

// The markers (from 0) bound with a length that asks for their data at
// execution, in order; none when a marker is not bound at all (the
// execution reports that).
std::vector<uint16_t> MarkersAskingForData(const STMT* s) {
    const sql::CompiledStatement& cs = s->compiled;
    std::vector<uint16_t> asked;
    for (uint16_t i = 0; i < cs.wParamCount; ++i) {
        if (i >= cs.params.size() || cs.params[i].wKind != sql::VAL_PARAM) return {};
        if (AsksForData(s, i)) asked.push_back(i);
    }
    return asked;
}

// The length of a piece whose length is SQL_NTS: up to the terminating zero
// of its client type; -1 for a type without one.
SQLLEN TerminatedLength(SQLSMALLINT cType, const void* data) {
    if (cType == SQL_C_CHAR)
        return static_cast<SQLLEN>(std::strlen(static_cast<const char*>(data)));
    if (cType == SQL_C_WCHAR) {
        const auto* w = static_cast<const uint8_t*>(data);
        size_t units = 0;
        while ((w[2 * units] | w[2 * units + 1]) != 0) ++units;
        return static_cast<SQLLEN>(2 * units);
    }
    return -1;
}

}  // namespace

SQLLEN BoundLength(const STMT* s, const sql::ValueRef& p) {
    const bool early = s->lpDbc != nullptr && s->lpDbc->fBindParamEarly != 0;
    return (!early && p.pcbClient != nullptr) ? *p.pcbClient : p.cbLength2;
}

const SentValue* SentValueOf(const STMT* s, uint16_t param) {
    const std::vector<SentValue>& values = s->exec.needData.values;
    return param < values.size() ? &values[param] : nullptr;
}

void EndNeedData(NeedData& n) {
    n.active = false;
    n.asked.clear();
    n.next = 0;
    n.current = sql::kNone;
}

SQLRETURN ExecuteStatement(STMT* s) {
    if (s->exec.needData.active) return SetError(s, Err::FunctionSequenceError);
    std::vector<uint16_t> asked;
    if (s->compiled.fPrepared) asked = MarkersAskingForData(s);
    if (asked.empty()) return Execute(s);
    // No result until the data has come: the previous one goes now.
    CloseStatement(s, kCloseKeepDataFiles);
    NeedData& n = s->exec.needData;
    n = NeedData{};
    n.asked = std::move(asked);
    n.values.resize(s->compiled.wParamCount);
    n.active = true;
    Trace("\r\n{SQLExecute: data at execution SQL_NEED_DATA}");
    return SQL_NEED_DATA;
}

SQLRETURN ExecuteDirect(STMT* s, const char* text, SQLINTEGER len) {
    if (s->exec.needData.active) return SetError(s, Err::FunctionSequenceError);
    const SQLRETURN rc = PrepareStatement(s, text, len);
    if (rc != SQL_SUCCESS) return rc;
    return ExecuteStatement(s);
}

SQLRETURN ParamData(STMT* s, SQLPOINTER* prgbValue) {
    Trace("\r\n{SQLParamData ");
    NeedData& n = s->exec.needData;
    if (!n.active) return SetError(s, Err::FunctionSequenceError);
    const sql::CompiledStatement& cs = s->compiled;
    if (n.next < n.asked.size()) {
        n.current = n.asked[n.next++];
        if (n.current >= cs.params.size()) return SetError(s, Err::FunctionSequenceError);
        if (prgbValue) *prgbValue = const_cast<void*>(cs.params[n.current].lpSource);
        Trace(" SQL_NEED_DATA}");
        return SQL_NEED_DATA;
    }
    // Every value has come: execute with them, then let them go (the
    // execution has converted what it needs).
    EndNeedData(n);
    Trace(" execute}");
    const SQLRETURN rc = Execute(s);
    std::vector<SentValue>().swap(s->exec.needData.values);
    return rc;
}

SQLRETURN PutData(STMT* s, SQLPOINTER rgbValue, SQLLEN cbValue) {
    Trace("\r\n{SQLPutData }");
    NeedData& n = s->exec.needData;
    const sql::CompiledStatement& cs = s->compiled;
    if (!n.active || n.current >= cs.params.size() || n.current >= n.values.size())
        return SetError(s, Err::FunctionSequenceError);
    // An error ends the exchange: the statement is back where it was before
    // the execution asked for data.
    auto fail = [&](Err e) {
        EndNeedData(n);
        return SetError(s, e);
    };
    SentValue& v = n.values[n.current];
    const SQLSMALLINT cType = ClientType(cs.params[n.current]);
    // A null value is the one piece of its value.
    if (v.isNull || (cbValue == SQL_NULL_DATA && v.pieces > 0)) return fail(Err::ConcatenateNull);
    if (cbValue == SQL_NULL_DATA) {
        v.isNull = true;
        ++v.pieces;
        return SQL_SUCCESS;
    }
    // Text and binary data may come in pieces; any other type whole, once.
    const SQLLEN fixedSize = ClientTypeSize(cType);
    if (fixedSize > 0 && v.pieces > 0) return fail(Err::NonCharacterPieces);
    if (rgbValue == nullptr) return fail(Err::NullPointer);
    SQLLEN len = cbValue;
    if (fixedSize > 0)
        len = fixedSize;
    else if (cbValue == SQL_NTS)
        len = TerminatedLength(cType, rgbValue);
    if (len < 0) return fail(Err::InvalidStringOrBufferLength);
    const size_t room = kMaxSentBytes - std::min(kMaxSentBytes, v.bytes.size());
    const auto* data = static_cast<const uint8_t*>(rgbValue);
    v.bytes.insert(v.bytes.end(), data, data + std::min(room, static_cast<size_t>(len)));
    ++v.pieces;
    return SQL_SUCCESS;
}

}  // namespace vantor::exec
