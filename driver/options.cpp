// Connection and statement options. The driver is read-only and answers every
// query from complete result files, so several options are accepted only in
// the one form it supports: cursors are forward-only, keyset-driven or static
// (a dynamic cursor is served as keyset-driven) and concurrency is always
// read-only; either substitution is reported as "Option value changed".

#include "driver/options.h"

#include <sqlext.h>

#include <cstdint>
#include <cstring>

#include "base/trace.h"
#include "driver/statement.h"

namespace vantor {

namespace {

// Splits an option value into the high and low halves of its low 32 bits, as
// the trace shows them.
unsigned High(SQLULEN v) {
    // Bits 16 to 31 for the trace. For example, 0x12345 gives a high half of 1 and a low half of
    // 0x2345.
    return static_cast<unsigned>((v >> 16) & 0xFFFFu);
}
unsigned Low(SQLULEN v) {
    return static_cast<unsigned>(v & 0xFFFFu);
}

// Writes exactly 4 bytes, and nothing when the pointer is null.
void Put32(SQLPOINTER p, uint32_t v) {
    if (p) std::memcpy(p, &v, sizeof v);
}
// Writes the full width of SQLULEN (8 bytes on 64-bit platforms), and nothing when the pointer is
// null.
void PutLen(SQLPOINTER p, SQLULEN v) {
    if (p) std::memcpy(p, &v, sizeof v);
}

// Padded names for the trace line. An unknown value gives an empty text, so the trace shows only
// its number.
const char* CursorTypeName(SQLULEN v) {
    switch (v) {
        case SQL_CURSOR_FORWARD_ONLY:
            return " SQL_CURSOR_FORWARD_ONLY ";
        case SQL_CURSOR_KEYSET_DRIVEN:
            return " SQL_CURSOR_KEYSET_DRIVEN ";
        case SQL_CURSOR_DYNAMIC:
            return " SQL_CURSOR_DYNAMIC ";
        case SQL_CURSOR_STATIC:
            return " SQL_CURSOR_STATIC ";
        default:
            return "";
    }
}

// Sets the rowset size and sizes the row-status array to it; the old size
// stays when the array cannot be had.
SQLRETURN ApplyRowsetSize(STMT* stmt, SQLULEN size) {
    // The new size is in place while SizeRowStatus runs. On failure the old size is put back, so
    // the option keeps its earlier value.
    const SQLULEN old = stmt->options.rowsetSize;
    stmt->options.rowsetSize = size;
    if (!SizeRowStatus(stmt)) {
        stmt->options.rowsetSize = old;
        return SetError(stmt, Err::OutOfMemory);
    }
    return SQL_SUCCESS;
}

// The option work without tracing. It stores values into stmt->options and reports substitutions
// and refusals on the statement.
SQLRETURN SetStmtOptionValue(STMT* stmt, SQLUSMALLINT fOption, SQLULEN v) {
    StmtOptions& o = stmt->options;
    switch (fOption) {
        case SQL_MAX_ROWS:
            o.maxRows = v;
            return SQL_SUCCESS;
        case SQL_BIND_TYPE:
            o.bindType = v;
            return SQL_SUCCESS;
        case SQL_CURSOR_TYPE: {
            SQLULEN stored;
            // Maps each cursor type to the one the driver serves. For example, SQL_CURSOR_DYNAMIC
            // (2) is stored as SQL_CURSOR_KEYSET_DRIVEN (1), and since stored differs from v the
            // call reports "Option value changed".
            switch (v) {
                case SQL_CURSOR_FORWARD_ONLY:
                    stored = SQL_CURSOR_FORWARD_ONLY;
                    break;
                case SQL_CURSOR_KEYSET_DRIVEN:
                case SQL_CURSOR_DYNAMIC:
                    stored = SQL_CURSOR_KEYSET_DRIVEN;
                    break;
                case SQL_CURSOR_STATIC:
                    stored = SQL_CURSOR_STATIC;
                    break;
                default:
                    return SetError(stmt, Err::InvalidArgumentValue);
            }
            o.cursorType = stored;
            // The row-status array is resized after every accepted cursor type.
            if (!SizeRowStatus(stmt)) return SetError(stmt, Err::OutOfMemory);
            return stored != v ? SetError(stmt, Err::OptionValueChanged) : SQL_SUCCESS;
        }
        case SQL_CONCURRENCY:
            // Values up to SQL_CONCUR_VALUES are legal, but read-only is always stored. For
            // example, SQL_CONCUR_LOCK is stored as SQL_CONCUR_READ_ONLY and reported as changed.
            if (v > SQL_CONCUR_VALUES) return SetError(stmt, Err::InvalidArgumentValue);
            o.concurrency = SQL_CONCUR_READ_ONLY;
            return v != SQL_CONCUR_READ_ONLY ? SetError(stmt, Err::OptionValueChanged)
                                             : SQL_SUCCESS;
        case SQL_KEYSET_SIZE:
            // Stored as given, with no check.
            o.keysetSize = v;
            return SQL_SUCCESS;
        case SQL_ROWSET_SIZE:
            // A rowset of no rows would leave a scrolling fetch where it is.
            if (v == 0) return SetError(stmt, Err::InvalidArgumentValue);
            return ApplyRowsetSize(stmt, v);
        case SQL_SIMULATE_CURSOR:
            // SQLULEN is unsigned, so the one upper check refuses every illegal value, and the
            // same holds for the range checks below.
            if (v > SQL_SC_UNIQUE) return SetError(stmt, Err::InvalidArgumentValue);
            o.simulateCursor = v;
            return SQL_SUCCESS;
        case SQL_RETRIEVE_DATA:
            if (v > SQL_RD_ON) return SetError(stmt, Err::InvalidArgumentValue);
            o.retrieveData = v;
            return SQL_SUCCESS;
        case SQL_USE_BOOKMARKS:
            // Stored unchecked. GetStmtOption's SQL_GET_BOOKMARK tests it against SQL_UB_OFF.
            o.useBookmarks = v;
            return SQL_SUCCESS;
        case SQL_QUERY_TIMEOUT:
            // Stored as given. Nothing in this code enforces the timeout.
            o.queryTimeout = v;
            return SQL_SUCCESS;
        case SQL_NOSCAN:
            if (v > SQL_NOSCAN_ON) return SetError(stmt, Err::InvalidArgumentValue);
            o.noScan = v;
            return SQL_SUCCESS;
        case SQL_MAX_LENGTH:
            // Long data is never cut: the value stays 0.
            return v != 0 ? SetError(stmt, Err::OptionValueChanged) : SQL_SUCCESS;
        case SQL_ASYNC_ENABLE:
            // Nothing is stored. Only SQL_ASYNC_ENABLE_OFF succeeds; SQL_ASYNC_ENABLE_ON is
            // refused as "Driver not capable".
            if (v > SQL_ASYNC_ENABLE_ON) return SetError(stmt, Err::InvalidArgumentValue);
            return v != SQL_ASYNC_ENABLE_OFF ? SetError(stmt, Err::DriverNotCapable) : SQL_SUCCESS;
        case kOptProgressCallback:
            // The option value carries a function pointer in its integer bits.
            o.progressCallback = reinterpret_cast<ProgressCallback>(v);
            return SQL_SUCCESS;
        case kOptProgressValue:
            o.progressValue = v;
            return SQL_SUCCESS;
        case kOptReportFromDate:
            // The report dates and number keep only the low 16 bits. For example, 0x10005 is
            // stored as 5.
            o.reportFromDate = static_cast<uint16_t>(v);
            return SQL_SUCCESS;
        case kOptReportToDate:
            o.reportToDate = static_cast<uint16_t>(v);
            return SQL_SUCCESS;
        case kOptReportAsAtDate:
            o.reportAsAtDate = static_cast<uint16_t>(v);
            return SQL_SUCCESS;
        case kOptReportNumber:
            o.reportNumber = static_cast<uint16_t>(v);
            return SQL_SUCCESS;
        default:  // 3161 and everything else
            return SetError(stmt, Err::OptionOutOfRange);
    }
}

// The statement options a connection takes as the default of the statements
// allocated after it: the ODBC 2 statement options, which ODBC 3 kept under
// the same numbers. ODBC 3's own statement attributes (the row array size,
// ...) are never set on a connection; the driver manager refuses them. The
// driver's own report and progress options belong to one statement each.
constexpr SQLINTEGER kStatementDefaults[] = {
    SQL_QUERY_TIMEOUT,   SQL_MAX_ROWS,      SQL_NOSCAN,        SQL_MAX_LENGTH,  SQL_ASYNC_ENABLE,
    SQL_BIND_TYPE,       SQL_CURSOR_TYPE,   SQL_CONCURRENCY,   SQL_KEYSET_SIZE, SQL_ROWSET_SIZE,
    SQL_SIMULATE_CURSOR, SQL_RETRIEVE_DATA, SQL_USE_BOOKMARKS,
};

// A linear search of the 13 option numbers in kStatementDefaults.
bool IsStatementDefault(SQLINTEGER attribute) {
    for (SQLINTEGER a : kStatementDefaults)
        if (a == attribute) return true;
    return false;
}

// A statement record standing for the statements to come: it holds the
// connection's defaults, so that setting and reading an option on the
// connection follows exactly the statement's own rules (values refused,
// values changed).
struct DefaultsProbe {
    explicit DefaultsProbe(DBC* dbc) {
        // The probe borrows the connection for its error context and starts from the connection's
        // current defaults. Nothing from an existing statement enters it.
        stmt.lpDbc = dbc;
        stmt.options = dbc->stmtDefaults;
    }
    STMT stmt;
};

SQLRETURN SetStatementDefault(DBC* dbc, SQLINTEGER attribute, SQLULEN value) {
    DefaultsProbe probe(dbc);
    // Runs the full statement attribute path on the probe, so the statement's checks and
    // substitutions apply to the connection default as well.
    const SQLRETURN rc = SetStmtAttr(&probe.stmt, attribute,
                                     reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(value)));
    // Copied back on SQL_SUCCESS and on SQL_SUCCESS_WITH_INFO. For example, SQL_CURSOR_TYPE set to
    // SQL_CURSOR_DYNAMIC leaves keyset-driven as the connection default, and the connection
    // records "Option value changed".
    if (SQL_SUCCEEDED(rc)) dbc->stmtDefaults = probe.stmt.options;
    if (rc == SQL_SUCCESS) return rc;
    const Err e = static_cast<Err>(probe.stmt.wError);
    // The probe's detail text goes along only when it was recorded for the same error code.
    if (probe.stmt.detail.wFor == probe.stmt.wError && probe.stmt.wError != 0)
        return SetError(dbc, e, probe.stmt.detail.text);
    return SetError(dbc, e);
}

SQLRETURN GetStatementDefault(DBC* dbc, SQLINTEGER attribute, SQLULEN* value) {
    DefaultsProbe probe(dbc);
    // The value is read from the probe's copy of the defaults. A failure's error code is moved
    // onto the connection.
    const SQLRETURN rc = GetStmtAttr(&probe.stmt, attribute, value, nullptr);
    if (rc != SQL_SUCCESS) return SetError(dbc, static_cast<Err>(probe.stmt.wError));
    return rc;
}

}  // namespace

SQLRETURN SetConnectOption(DBC* dbc, SQLUSMALLINT fOption, SQLULEN vParam) {
    if (trace::On(trace::Family::SetOption))
        trace::Printf("\r\n{SQLSetConnectOption %04x, %04x:%04x", fOption, High(vParam),
                      Low(vParam));
    switch (fOption) {
        case SQL_ACCESS_MODE:
            return SQL_SUCCESS;  // accepted; the driver is read-only anyway
        case SQL_AUTOCOMMIT:
            // Only SQL_AUTOCOMMIT_OFF selects manual commit. Every other value, including values
            // outside the ODBC set, means autocommit.
            dbc->fManualCommit = vParam == SQL_AUTOCOMMIT_OFF ? 1 : 0;
            return SQL_SUCCESS;
        case SQL_TXN_ISOLATION:
            // Stored unchecked as 32 bits and returned as-is by GetConnectOption.
            dbc->dwTxnIsolation = static_cast<uint32_t>(vParam);
            return SQL_SUCCESS;
        case kOptConnectionTimeout:
            // Nothing waits on a network: accepted; queries keep their own
            // SQL_QUERY_TIMEOUT.
            return SQL_SUCCESS;
        default:
            // The statement options become defaults for later statements. Anything else is refused
            // as "Driver not capable".
            if (IsStatementDefault(fOption)) return SetStatementDefault(dbc, fOption, vParam);
            return SetError(dbc, Err::DriverNotCapable);
    }
}

SQLRETURN GetConnectOption(DBC* dbc, SQLUSMALLINT fOption, SQLPOINTER pvParam) {
    if (trace::On(trace::Family::GetOption))
        trace::Printf("\r\n{SQLGetConnectOption %04x", fOption);
    switch (fOption) {
        case SQL_AUTOCOMMIT:
            // Derived back from fManualCommit, so the answer is always one of the two ODBC values.
            Put32(pvParam, dbc->fManualCommit == 0 ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF);
            return SQL_SUCCESS;
        case SQL_TXN_ISOLATION:
            Put32(pvParam, dbc->dwTxnIsolation);
            return SQL_SUCCESS;
        case kOptPrivateConstant:
            // The driver's private option answers the fixed number 32.
            Put32(pvParam, 32);
            return SQL_SUCCESS;
        default:
            if (IsStatementDefault(fOption)) {
                SQLULEN v = 0;
                const SQLRETURN rc = GetStatementDefault(dbc, fOption, &v);
                // The default is written in 32 bits here, while GetStmtOption writes a full
                // SQLULEN.
                if (rc == SQL_SUCCESS) Put32(pvParam, static_cast<uint32_t>(v));
                return rc;
            }
            // Unknown options are refused as "Option out of range" when read, though setting one
            // gives "Driver not capable".
            return SetError(dbc, Err::OptionOutOfRange);
    }
}

SQLRETURN SetStmtOption(STMT* stmt, SQLUSMALLINT fOption, SQLULEN vParam) {
    const bool traced = trace::On(trace::Family::SetOption);
    // Cursor type and concurrency get their names in the trace, so a substitution reported
    // afterwards can be matched to the request.
    if (traced) {
        trace::Printf("\r\n{SQLSetStmtOption %04x, %04x:%04x", fOption, High(vParam), Low(vParam));
        if (fOption == SQL_CURSOR_TYPE) {
            trace::Write(" SQL_CURSOR_TYPE ");
            trace::Write(CursorTypeName(vParam));
        } else if (fOption == SQL_CONCURRENCY) {
            trace::Write(" SQL_CONCURRENCY ");
        }
    }
    SQLRETURN rc = SetStmtOptionValue(stmt, fOption, vParam);
    // Only a plain success is traced. Errors and substitutions leave their own diagnostics.
    if (traced && rc == SQL_SUCCESS) trace::Write(" returns SQL_SUCCESS ");
    return rc;
}

SQLRETURN GetStmtOption(STMT* stmt, SQLUSMALLINT fOption, SQLPOINTER pvParam) {
    if (trace::On(trace::Family::GetOption)) trace::Printf("\r\n{SQLGetStmtOption %04x", fOption);
    // Every ODBC statement option is an SQLULEN on 64-bit platforms (an ODBC 3
    // application reads 8 bytes through the driver manager): written whole.
    const StmtOptions& o = stmt->options;
    switch (fOption) {
        case SQL_BIND_TYPE:
            PutLen(pvParam, o.bindType);
            break;
        case SQL_CURSOR_TYPE:
            PutLen(pvParam, o.cursorType);
            break;
        case SQL_CONCURRENCY:
            PutLen(pvParam, o.concurrency);
            break;
        case SQL_SIMULATE_CURSOR:
            PutLen(pvParam, o.simulateCursor);
            break;
        case SQL_RETRIEVE_DATA:
            PutLen(pvParam, o.retrieveData);
            break;
        case SQL_USE_BOOKMARKS:
            PutLen(pvParam, o.useBookmarks);
            break;
        case SQL_KEYSET_SIZE:
            PutLen(pvParam, o.keysetSize);
            break;
        case SQL_ROWSET_SIZE:
            PutLen(pvParam, o.rowsetSize);
            break;
        case SQL_MAX_ROWS:
            PutLen(pvParam, o.maxRows);
            break;
        case SQL_MAX_LENGTH:
            // Always 0, whatever a set call asked.
            PutLen(pvParam, 0);
            break;  // long data is never cut
        case SQL_QUERY_TIMEOUT:
            PutLen(pvParam, o.queryTimeout);
            break;
        case SQL_NOSCAN:
            PutLen(pvParam, o.noScan);
            break;
        case SQL_ASYNC_ENABLE:
            // Always off, because SQL_ASYNC_ENABLE_ON is never accepted.
            PutLen(pvParam, SQL_ASYNC_ENABLE_OFF);
            break;
        case SQL_GET_BOOKMARK:
            // Bookmarks must be on first.
            if (o.useBookmarks == SQL_UB_OFF)
                return SetError(stmt, Err::OperationInvalidAtThisTime);
            // The bookmark and row number come from the statement's execution state, not from its
            // options.
            PutLen(pvParam, stmt->exec.dwBookmark);
            break;
        case SQL_ROW_NUMBER:
            PutLen(pvParam, stmt->exec.dwCurrentRow);
            break;
        case kOptProgressArea:
            // The address of the statement's progress area, handed out as an integer. The area
            // belongs to the statement.
            PutLen(pvParam, reinterpret_cast<SQLULEN>(stmt->options.progressArea.data()));
            break;
        case kOptPrivateConstant:
            Put32(pvParam, 32);
            break;
        default:
            return SetError(stmt, Err::OptionOutOfRange);
    }
    return SQL_SUCCESS;
}

}  // namespace vantor

// ---- The ODBC 3 attributes ----

namespace vantor {

namespace {

SQLULEN ValueOf(SQLPOINTER p) {
    // Integer-valued attributes arrive in the bits of the pointer argument.
    return static_cast<SQLULEN>(reinterpret_cast<uintptr_t>(p));
}

template <typename T>
SQLRETURN Put(SQLPOINTER p, T v) {
    // Writes sizeof(T) bytes, so the caller's choice of T sets the width: SQLUINTEGER writes 4 and
    // SQLULEN 8 on 64-bit platforms. A null pointer writes nothing and still succeeds.
    if (p) std::memcpy(p, &v, sizeof v);
    return SQL_SUCCESS;
}

// ODBC 2 option numbers are 16-bit; anything wider is no option.
bool OptionNumber(SQLINTEGER attribute) {
    // Keeps the later cast to SQLUSMALLINT lossless. Without it, 65536 would wrap to 0 and reach
    // the options as SQL_QUERY_TIMEOUT.
    return attribute >= 0 && attribute <= 0xFFFF;
}

// Attributes the driver has only in one setting: setting that value (or a
// null pointer, for the pointer attributes) is accepted, any other is
// "Driver not capable".
struct FixedAttr {
    SQLINTEGER attribute;
    // The one value accepted when set, and the value always reported when read.
    SQLULEN value;
};
constexpr FixedAttr kFixedStmtAttrs[] = {
    {SQL_ATTR_METADATA_ID, SQL_FALSE},   {SQL_ATTR_ENABLE_AUTO_IPD, SQL_FALSE},
    {SQL_ATTR_PARAMSET_SIZE, 1},         {SQL_ATTR_PARAM_BIND_TYPE, SQL_PARAM_BIND_BY_COLUMN},
    {SQL_ATTR_PARAM_BIND_OFFSET_PTR, 0}, {SQL_ATTR_PARAM_OPERATION_PTR, 0},
    {SQL_ATTR_PARAM_STATUS_PTR, 0},      {SQL_ATTR_PARAMS_PROCESSED_PTR, 0},
    {SQL_ATTR_ROW_BIND_OFFSET_PTR, 0},   {SQL_ATTR_ROW_OPERATION_PTR, 0},
    {SQL_ATTR_FETCH_BOOKMARK_PTR, 0},    {SQL_ATTR_CURSOR_SENSITIVITY, SQL_INSENSITIVE},
};
const FixedAttr* FindFixed(SQLINTEGER attribute) {
    // A linear search of kFixedStmtAttrs; a null result means the attribute is not fixed.
    for (const FixedAttr& f : kFixedStmtAttrs)
        if (f.attribute == attribute) return &f;
    return nullptr;
}

// The statement attribute that hands out one of the four descriptors.
bool DescriptorAttr(SQLINTEGER attribute, DescKind* kind) {
    // kind is written only when true is returned.
    switch (attribute) {
        case SQL_ATTR_APP_ROW_DESC:
            *kind = DescKind::AppRow;
            return true;
        case SQL_ATTR_APP_PARAM_DESC:
            *kind = DescKind::AppParam;
            return true;
        case SQL_ATTR_IMP_ROW_DESC:
            *kind = DescKind::ImpRow;
            return true;
        case SQL_ATTR_IMP_PARAM_DESC:
            *kind = DescKind::ImpParam;
            return true;
        default:
            return false;
    }
}

DESC* Descriptor(STMT* stmt, DescKind kind) {
    // The four descriptors live inside the statement, indexed by kind. The back-pointer and kind
    // are set on each access, so a descriptor is ready whenever it is handed out.
    DESC& d = stmt->descriptors[static_cast<size_t>(kind)];
    d.lpStmt = stmt;
    d.kind = kind;
    return &d;
}

}  // namespace

SQLRETURN SetEnvAttr(ENV* env, SQLINTEGER attribute, SQLPOINTER value) {
    const SQLULEN v = ValueOf(value);
    switch (attribute) {
        case SQL_ATTR_ODBC_VERSION:
            // Only the ODBC 2, ODBC 3 and ODBC 3.8 versions are accepted. Environment errors are
            // stored directly in wError and returned as SQL_ERROR.
            if (v != SQL_OV_ODBC2 && v != SQL_OV_ODBC3 && v != SQL_OV_ODBC3_80) {
                env->wError = static_cast<uint16_t>(Err::InvalidArgumentValue);
                return SQL_ERROR;
            }
            env->odbcVersion = static_cast<OdbcVersion>(v);
            return SQL_SUCCESS;
        case SQL_ATTR_CONNECTION_POOLING:
        case SQL_ATTR_CP_MATCH:
            return SQL_SUCCESS;  // pooling is the driver manager's
        case SQL_ATTR_OUTPUT_NTS:
            // Only SQL_TRUE is accepted, matching what GetEnvAttr reports.
            if (v == SQL_TRUE) return SQL_SUCCESS;
            env->wError = static_cast<uint16_t>(Err::DriverNotCapable);
            return SQL_ERROR;
        default:
            env->wError = static_cast<uint16_t>(Err::OptionOutOfRange);
            return SQL_ERROR;
    }
}

SQLRETURN GetEnvAttr(ENV* env, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER* pcbValue) {
    // Set to 4 before the switch, so it is set even when the attribute is refused.
    if (pcbValue) *pcbValue = sizeof(SQLUINTEGER);
    switch (attribute) {
        case SQL_ATTR_ODBC_VERSION:
            return Put(value, static_cast<SQLUINTEGER>(env->odbcVersion));
        case SQL_ATTR_OUTPUT_NTS:
            return Put(value, static_cast<SQLUINTEGER>(SQL_TRUE));
        case SQL_ATTR_CONNECTION_POOLING:
            return Put(value, static_cast<SQLUINTEGER>(SQL_CP_OFF));
        case SQL_ATTR_CP_MATCH:
            return Put(value, static_cast<SQLUINTEGER>(SQL_CP_STRICT_MATCH));
        default:
            env->wError = static_cast<uint16_t>(Err::OptionOutOfRange);
            return SQL_ERROR;
    }
}

SQLRETURN SetConnectAttr(DBC* dbc, SQLINTEGER attribute, SQLPOINTER value) {
    switch (attribute) {
        case SQL_ATTR_LOGIN_TIMEOUT:
        case SQL_ATTR_QUIET_MODE:
        case SQL_ATTR_PACKET_SIZE:
        case SQL_ATTR_ANSI_APP:
            return SQL_SUCCESS;  // nothing waits on a network or shows a window
        case SQL_ATTR_METADATA_ID:
            // Only SQL_FALSE is accepted, matching GetConnectAttr's answer.
            return ValueOf(value) == SQL_FALSE ? SQL_SUCCESS : SetError(dbc, Err::DriverNotCapable);
        default:
            break;
    }
    // The ODBC 2 options under their ODBC 3 numbers (access mode,
    // autocommit, isolation, query timeout, connection timeout).
    if (!OptionNumber(attribute)) return SetError(dbc, Err::DriverNotCapable);
    return SetConnectOption(dbc, static_cast<SQLUSMALLINT>(attribute), ValueOf(value));
}

SQLRETURN GetConnectAttr(DBC* dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER /*cbMax*/,
                         SQLINTEGER* pcbValue) {
    // Every answer here, and every one from GetConnectOption, is 32 bits, so the length is set up
    // front and the buffer size is not consulted.
    if (pcbValue) *pcbValue = sizeof(SQLUINTEGER);
    switch (attribute) {
        case SQL_ATTR_ACCESS_MODE:
            return Put(value, static_cast<SQLUINTEGER>(SQL_MODE_READ_ONLY));
        case SQL_ATTR_CONNECTION_DEAD:
            return Put(value,
                       static_cast<SQLUINTEGER>(dbc->connected ? SQL_CD_FALSE : SQL_CD_TRUE));
        case SQL_ATTR_LOGIN_TIMEOUT:
        case SQL_ATTR_CONNECTION_TIMEOUT:
        case SQL_ATTR_PACKET_SIZE:
            return Put(value, SQLUINTEGER{0});
        case SQL_ATTR_AUTO_IPD:
        case SQL_ATTR_METADATA_ID:
            return Put(value, static_cast<SQLUINTEGER>(SQL_FALSE));
        case SQL_ATTR_ASYNC_ENABLE:
            return Put(value, static_cast<SQLUINTEGER>(SQL_ASYNC_ENABLE_OFF));
        default:
            break;
    }
    if (!OptionNumber(attribute)) return SetError(dbc, Err::OptionOutOfRange);
    return GetConnectOption(dbc, static_cast<SQLUSMALLINT>(attribute), value);
}

SQLRETURN SetStmtAttr(STMT* stmt, SQLINTEGER attribute, SQLPOINTER value) {
    StmtOptions& o = stmt->options;
    const SQLULEN v = ValueOf(value);
    DescKind kind;
    // Checks run in a fixed order: descriptors, then fixed attributes, then the driver's ODBC 3
    // attributes, and last the ODBC 2 option numbers.
    if (DescriptorAttr(attribute, &kind)) {
        // An application descriptor may be set back to the statement's own.
        const bool own = value == nullptr || value == Descriptor(stmt, kind);
        const bool app = kind == DescKind::AppRow || kind == DescKind::AppParam;
        return app && own ? SQL_SUCCESS : SetError(stmt, Err::DriverNotCapable);
    }
    if (const FixedAttr* f = FindFixed(attribute)) {
        // SQL_UNSPECIFIED is also accepted, though reads still report SQL_INSENSITIVE.
        if (attribute == SQL_ATTR_CURSOR_SENSITIVITY && v == SQL_UNSPECIFIED) return SQL_SUCCESS;
        return v == f->value ? SQL_SUCCESS : SetError(stmt, Err::DriverNotCapable);
    }
    switch (attribute) {
        case SQL_ATTR_ROW_ARRAY_SIZE:
            // Kept apart from the ODBC 2 rowset size, and zero is refused.
            if (v == 0) return SetError(stmt, Err::InvalidArgumentValue);
            o.rowArraySize = v;
            return SQL_SUCCESS;
        case SQL_ATTR_ROWS_FETCHED_PTR:
            // Only the client's pointer is kept; the client owns the memory behind it.
            o.rowsFetched = static_cast<SQLULEN*>(value);
            return SQL_SUCCESS;
        case SQL_ATTR_ROW_STATUS_PTR:
            o.rowStatus = static_cast<SQLUSMALLINT*>(value);
            return SQL_SUCCESS;
        case SQL_ATTR_CURSOR_SCROLLABLE:
            if (v == SQL_NONSCROLLABLE)
                return SetStmtOption(stmt, SQL_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY);
            if (v != SQL_SCROLLABLE) return SetError(stmt, Err::InvalidArgumentValue);
            // A keyset-driven or static cursor already scrolls and is left unchanged. A
            // forward-only cursor becomes static. Both changes go through SetStmtOption, so
            // tracing and row-status sizing apply.
            if (o.cursorType != SQL_CURSOR_FORWARD_ONLY) return SQL_SUCCESS;
            return SetStmtOption(stmt, SQL_CURSOR_TYPE, SQL_CURSOR_STATIC);
        default:
            break;
    }
    // The ODBC 2 options under their ODBC 3 numbers and the driver's own.
    if (!OptionNumber(attribute)) return SetError(stmt, Err::OptionOutOfRange);
    return SetStmtOption(stmt, static_cast<SQLUSMALLINT>(attribute), v);
}

SQLRETURN GetStmtAttr(STMT* stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER* pcbValue) {
    const StmtOptions& o = stmt->options;
    // The length is always that of an SQLULEN, even where GetStmtOption writes only 32 bits.
    if (pcbValue) *pcbValue = sizeof(SQLULEN);
    DescKind kind;
    if (DescriptorAttr(attribute, &kind))
        return Put(value, static_cast<SQLHDESC>(Descriptor(stmt, kind)));
    if (const FixedAttr* f = FindFixed(attribute)) return Put(value, f->value);
    switch (attribute) {
        case SQL_ATTR_ROW_ARRAY_SIZE:
            return Put(value, o.rowArraySize);
        case SQL_ATTR_ROWS_FETCHED_PTR:
            return Put(value, o.rowsFetched);
        case SQL_ATTR_ROW_STATUS_PTR:
            return Put(value, o.rowStatus);
        case SQL_ATTR_CURSOR_SCROLLABLE:
            // Derived from the cursor type, so it follows every change made by SQL_CURSOR_TYPE.
            return Put(value, static_cast<SQLULEN>(o.cursorType == SQL_CURSOR_FORWARD_ONLY
                                                       ? SQL_NONSCROLLABLE
                                                       : SQL_SCROLLABLE));
        default:
            break;
    }
    // A number wider than 16 bits is refused. Others, including the driver's own options, are read
    // through GetStmtOption.
    if (!OptionNumber(attribute)) return SetError(stmt, Err::OptionOutOfRange);
    return GetStmtOption(stmt, static_cast<SQLUSMALLINT>(attribute), value);
}

}  // namespace vantor
