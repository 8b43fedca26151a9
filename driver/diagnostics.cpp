// Diagnostics: turns the error number pending on a handle into SQLSTATE and
// message. There is one slot per handle, no queue. SQLError's reading clears
// it, except that a statement's repeat count lets the same diagnostic be read
// several times (one per bound column a fetch truncated). SQLGetDiagRec and
// SQLGetDiagField see the same diagnostics as numbered records and leave them
// to the next call on the handle.

#include "driver/diagnostics.h"

#include <sqlext.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/string_return.h"
#include "base/trace.h"

namespace vantor {

namespace {

// One diagnostic record: the error number and the text after its message.
struct DiagRecord {
    // Zero never reaches a record built by Records, since a zero error number on a handle means it
    // has no diagnostic.
    uint16_t number = 0;
    std::string detail;
};

// The handle a diagnostic function was given, by its type.
struct DiagHandle {
    ENV* env = nullptr;
    DBC* dbc = nullptr;
    STMT* stmt = nullptr;
    DESC* desc = nullptr;
    bool valid = false;  // an environment, connection, statement or descriptor
};

// Only the pointer is cast; the object's kind is not checked. A null handle or an unknown type
// leaves every pointer null, so Records yields nothing, SQL_DIAG_NUMBER reports 0 and any record
// number gives SQL_NO_DATA.
DiagHandle FromHandle(SQLSMALLINT handleType, SQLHANDLE handle) {
    DiagHandle h;
    if (handle == nullptr) return h;
    switch (handleType) {
        case SQL_HANDLE_ENV:
            h.env = static_cast<ENV*>(handle);
            break;
        case SQL_HANDLE_DBC:
            h.dbc = static_cast<DBC*>(handle);
            break;
        case SQL_HANDLE_STMT:
            h.stmt = static_cast<STMT*>(handle);
            break;
        case SQL_HANDLE_DESC:
            h.desc = static_cast<DESC*>(handle);
            break;
        default:
            return h;
    }
    h.valid = true;
    return h;
}

// Detail text belongs to the error number stored in wFor. If the pending number has changed since
// the text was set, the text is dropped and the message is the plain one from the error table.
std::string DetailOf(const ErrorDetail& d, uint16_t number) {
    return d.wFor == number ? d.text : std::string();
}

// A statement yields its one diagnostic wRepeat times. For example, wRepeat 3 gives three
// identical records numbered 1 to 3, while wRepeat 0 or 1 gives one. A connection yields up to two
// records (current, then next), a descriptor one, and an environment one with no detail. Nothing
// is cleared here.
std::vector<DiagRecord> Records(const DiagHandle& h) {
    std::vector<DiagRecord> out;
    if (h.stmt != nullptr) {
        if (h.stmt->wError == 0) return out;
        const uint16_t n = h.stmt->wError;
        const size_t times = h.stmt->wRepeat > 1 ? h.stmt->wRepeat : 1;
        out.assign(times, DiagRecord{n, DetailOf(h.stmt->detail, n)});
    } else if (h.dbc != nullptr) {
        if (h.dbc->wError == 0) return out;
        out.push_back({h.dbc->wError, DetailOf(h.dbc->detail, h.dbc->wError)});
        if (h.dbc->wNextError != 0)
            out.push_back({h.dbc->wNextError, DetailOf(h.dbc->nextDetail, h.dbc->wNextError)});
    } else if (h.desc != nullptr) {
        if (h.desc->wError != 0)
            out.push_back({h.desc->wError, DetailOf(h.desc->detail, h.desc->wError)});
    } else if (h.env != nullptr && h.env->wError != 0) {
        out.push_back({h.env->wError, {}});
    }
    return out;
}

// Chooses between the ODBC 3 and ODBC 2 SQLSTATE spellings for this handle. A descriptor has no
// version setting of its own to consult.
bool HandleIsOdbc3(const DiagHandle& h) {
    if (h.stmt != nullptr) return IsOdbc3(h.stmt);
    if (h.dbc != nullptr) return IsOdbc3(h.dbc);
    if (h.desc != nullptr) return true;  // descriptors are ODBC 3's alone
    return h.env != nullptr && IsOdbc3(h.env->odbcVersion);
}

// The flag makes the next BeginCall clear the handle even under ODBC 2. Descriptors and
// environments are not marked.
void MarkRead(const DiagHandle& h) {
    if (h.stmt != nullptr) h.stmt->fDiagRead = true;
    if (h.dbc != nullptr) h.dbc->fDiagRead = true;
}

// For example, a table message "X" with detail "column 2" becomes "X: column 2". An empty detail
// adds nothing.
std::string MessageOf(const DiagRecord& r) {
    std::string message = LookupError(r.number).message;
    if (!r.detail.empty()) message += ": " + r.detail;
    return message;
}

// ISO 9075 defines every class the driver reports but the driver manager's
// IM; the subclasses ODBC added are those with an "S" after the class and
// HYT00 and HYC00.
bool OdbcDefinedClass(const char* state) {
    // Only the driver manager's IM class counts as ODBC-defined here.
    return std::strncmp(state, "IM", 2) == 0;
}
// Index 2 is the first subclass character, so a state like "01S02" counts as ODBC-defined. The
// caller must pass a full five-character state.
bool OdbcDefinedSubclass(const char* state) {
    return OdbcDefinedClass(state) || state[2] == 'S' || std::strcmp(state, "HYT00") == 0 ||
           std::strcmp(state, "HYC00") == 0;
}

// A text field: the string-return rule, a cut text being a warning.
SQLRETURN ReturnField(std::string_view text, SQLPOINTER buf, SQLSMALLINT cbMax, SQLSMALLINT* pcb) {
    // ReturnString reports whether the text was cut to fit cbMax.
    return ReturnString(text, buf, cbMax, pcb) ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}
template <typename T>
SQLRETURN ReturnValue(T value, SQLPOINTER buf) {
    // The caller's buffer must hold a whole T. A null buffer is skipped and still counts as
    // success.
    if (buf != nullptr) std::memcpy(buf, &value, sizeof value);
    return SQL_SUCCESS;
}

// Resetting wRepeat and detail.wFor together keeps a later error from reusing stale repeat counts
// or detail text.
void ClearStatement(STMT* s) {
    s->wError = 0;
    s->wRepeat = 0;
    s->detail.wFor = 0;
    s->fDiagRead = false;
}

}  // namespace

// Serves SQLError, which consumes what it reads. The outputs are first set to "00000", native 0
// and an empty message, so a SQL_NO_DATA_FOUND return leaves them in that state. Only the first
// non-null handle among stmt, dbc and env is read.
SQLRETURN GetDiagnostic(ENV* env, DBC* dbc, STMT* stmt, SQLCHAR* szSqlState,
                        SQLINTEGER* pfNativeError, SQLCHAR* szErrorMsg, SQLSMALLINT cbErrorMsgMax,
                        SQLSMALLINT* pcbErrorMsg) {
    const bool traced = trace::On(trace::Family::API);
    if (traced) trace::Write("\r\n{SQLError ");
    if (pfNativeError) *pfNativeError = 0;
    if (szSqlState) std::memcpy(szSqlState, "00000", 6);
    ReturnString("", szErrorMsg, cbErrorMsgMax, pcbErrorMsg);

    uint16_t number = 0;
    std::string detail;
    bool odbc3 = false;
    if (stmt) {
        if (traced) trace::Write(" lpStmt ");
        odbc3 = IsOdbc3(stmt);
        number = stmt->wError;
        if (number != 0) {
            if (stmt->detail.wFor == number) detail = stmt->detail.text;
            // For example, with wRepeat 2 the first read leaves 1 and keeps the error, and the
            // second read reaches 0 and clears it. With wRepeat 0 the first read clears it.
            if (stmt->wRepeat != 0) --stmt->wRepeat;
            if (stmt->wRepeat == 0) {
                stmt->wError = 0;
                stmt->detail.wFor = 0;
            }
        }
    } else if (dbc) {
        if (traced) trace::Write(" lpDbc ");
        odbc3 = IsOdbc3(dbc);
        number = dbc->wError;
        // The text is moved out, since the slot is refilled from the next diagnostic below.
        if (number != 0 && dbc->detail.wFor == number) detail = std::move(dbc->detail.text);
        // The second diagnostic, if any, is the next one handed out.
        dbc->wError = number != 0 ? dbc->wNextError : 0;
        dbc->detail = number != 0 ? std::move(dbc->nextDetail) : ErrorDetail{};
        dbc->wNextError = 0;
        dbc->nextDetail = ErrorDetail{};
    } else if (env) {
        if (traced) trace::Write(" lpEnv ");
        odbc3 = IsOdbc3(env->odbcVersion);
        number = env->wError;
        env->wError = 0;
    }
    if (number == 0) return SQL_NO_DATA_FOUND;

    const std::string message = MessageOf({number, detail});
    // Six bytes copy the five-character state and its terminator.
    if (szSqlState) std::memcpy(szSqlState, SqlState(LookupError(number), odbc3), 6);
    // A cut message is reported by the return code alone: SQLError records
    // no diagnostic of its own.
    const bool cut = ReturnString(message, szErrorMsg, cbErrorMsgMax, pcbErrorMsg);
    if (traced) trace::Write(message.c_str());
    return cut ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

// Unlike GetDiagnostic, this reads the records without consuming them. They stay until BeginCall
// clears the handle on a later call.
SQLRETURN GetDiagRec(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT recNumber,
                     SQLCHAR* szSqlState, SQLINTEGER* pfNativeError, SQLCHAR* szMessage,
                     SQLSMALLINT cbMessageMax, SQLSMALLINT* pcbMessage) {
    if (trace::On(trace::Family::API)) trace::Printf("\r\n{SQLGetDiagRec %d ", recNumber);
    const DiagHandle h = FromHandle(handleType, handle);
    // The null check comes after FromHandle, which already tolerates null. An unknown handle type
    // is not rejected here; it reaches the record count check with no records.
    if (handle == nullptr) return SQL_INVALID_HANDLE;
    if (recNumber <= 0) return SQL_ERROR;
    if (cbMessageMax < 0) return SQL_ERROR;
    const std::vector<DiagRecord> records = Records(h);
    // Record numbers start at 1, so recNumber equal to the count is the last record.
    if (static_cast<size_t>(recNumber) > records.size()) return SQL_NO_DATA;
    MarkRead(h);
    const DiagRecord& r = records[static_cast<size_t>(recNumber - 1)];
    if (szSqlState) std::memcpy(szSqlState, SqlState(LookupError(r.number), HandleIsOdbc3(h)), 6);
    if (pfNativeError) *pfNativeError = 0;
    return ReturnField(MessageOf(r), szMessage, cbMessageMax, pcbMessage);
}

// Header fields are answered whatever recNumber is. Record fields need recNumber from 1 to the
// record count, like GetDiagRec.
SQLRETURN GetDiagField(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT recNumber,
                       SQLSMALLINT diagId, SQLPOINTER diagInfo, SQLSMALLINT cbDiagInfoMax,
                       SQLSMALLINT* pcbDiagInfo) {
    if (trace::On(trace::Family::API))
        trace::Printf("\r\n{SQLGetDiagField %d, %d ", recNumber, diagId);
    if (handle == nullptr) return SQL_INVALID_HANDLE;
    const DiagHandle h = FromHandle(handleType, handle);
    const std::vector<DiagRecord> records = Records(h);

    // Header fields.
    switch (diagId) {
        case SQL_DIAG_NUMBER:
            return ReturnValue(static_cast<SQLINTEGER>(records.size()), diagInfo);
        case SQL_DIAG_CURSOR_ROW_COUNT:
        case SQL_DIAG_ROW_COUNT:
            if (h.stmt == nullptr) return SQL_ERROR;
            // SQL_DIAG_ROW_COUNT is always 0. Only the cursor row count comes from the last
            // execution's row count.
            return ReturnValue(
                static_cast<SQLLEN>(diagId == SQL_DIAG_CURSOR_ROW_COUNT ? h.stmt->exec.dwRowCount
                                                                        : 0),
                diagInfo);
        case SQL_DIAG_DYNAMIC_FUNCTION:
        case SQL_DIAG_DYNAMIC_FUNCTION_CODE: {
            if (h.stmt == nullptr) return SQL_ERROR;
            // The driver runs SELECT statements only.
            const bool select = h.stmt->compiled.wVisibleCols != 0;
            if (diagId == SQL_DIAG_DYNAMIC_FUNCTION_CODE)
                return ReturnValue(static_cast<SQLINTEGER>(select ? SQL_DIAG_SELECT_CURSOR
                                                                  : SQL_DIAG_UNKNOWN_STATEMENT),
                                   diagInfo);
            return ReturnField(select ? "SELECT CURSOR" : "", diagInfo, cbDiagInfoMax, pcbDiagInfo);
        }
        default:
            break;
    }

    // Record fields.
    if (recNumber <= 0) return SQL_ERROR;
    if (static_cast<size_t>(recNumber) > records.size()) return SQL_NO_DATA;
    MarkRead(h);
    const DiagRecord& r = records[static_cast<size_t>(recNumber - 1)];
    const char* state = SqlState(LookupError(r.number), HandleIsOdbc3(h));
    switch (diagId) {
        case SQL_DIAG_SQLSTATE:
            return ReturnField(state, diagInfo, cbDiagInfoMax, pcbDiagInfo);
        case SQL_DIAG_NATIVE:
            return ReturnValue(SQLINTEGER{0}, diagInfo);
        case SQL_DIAG_MESSAGE_TEXT:
            return ReturnField(MessageOf(r), diagInfo, cbDiagInfoMax, pcbDiagInfo);
        case SQL_DIAG_CLASS_ORIGIN:
            return ReturnField(OdbcDefinedClass(state) ? "ODBC 3.0" : "ISO 9075", diagInfo,
                               cbDiagInfoMax, pcbDiagInfo);
        case SQL_DIAG_SUBCLASS_ORIGIN:
            return ReturnField(OdbcDefinedSubclass(state) ? "ODBC 3.0" : "ISO 9075", diagInfo,
                               cbDiagInfoMax, pcbDiagInfo);
        case SQL_DIAG_CONNECTION_NAME:
            return ReturnField("", diagInfo, cbDiagInfoMax, pcbDiagInfo);
        case SQL_DIAG_SERVER_NAME: {
            // A descriptor is followed to its statement and then to that statement's connection,
            // so every handle kind but the environment can name its data source. With no
            // connection the name is empty.
            const STMT* stmt = h.desc != nullptr ? h.desc->lpStmt : h.stmt;
            const DBC* dbc = stmt != nullptr ? stmt->lpDbc : h.dbc;
            return ReturnField(dbc != nullptr ? dbc->szDSN : "", diagInfo, cbDiagInfoMax,
                               pcbDiagInfo);
        }
        case SQL_DIAG_COLUMN_NUMBER:
            if (h.stmt == nullptr) return SQL_ERROR;
            // The driver does not track which column or row caused a diagnostic, so both fields
            // report the ODBC unknown constants.
            return ReturnValue(SQLINTEGER{SQL_COLUMN_NUMBER_UNKNOWN}, diagInfo);
        case SQL_DIAG_ROW_NUMBER:
            if (h.stmt == nullptr) return SQL_ERROR;
            return ReturnValue(SQLLEN{SQL_ROW_NUMBER_UNKNOWN}, diagInfo);
        default:
            return SQL_ERROR;
    }
}

// Lists exactly the fields that GetDiagField returns through ReturnField. Callers use it to tell a
// text value from a fixed-size one.
bool IsTextDiagField(SQLSMALLINT diagId) {
    switch (diagId) {
        case SQL_DIAG_DYNAMIC_FUNCTION:
        case SQL_DIAG_SQLSTATE:
        case SQL_DIAG_MESSAGE_TEXT:
        case SQL_DIAG_CLASS_ORIGIN:
        case SQL_DIAG_SUBCLASS_ORIGIN:
        case SQL_DIAG_CONNECTION_NAME:
        case SQL_DIAG_SERVER_NAME:
            return true;
        default:
            return false;
    }
}

// Clears when the caller asks, when the diagnostic was already read, or always under ODBC 3. An
// unread ODBC 2 statement diagnostic therefore survives into the next call.
void BeginCall(STMT* stmt, bool clear) {
    if (stmt != nullptr && (clear || stmt->fDiagRead || IsOdbc3(stmt))) ClearStatement(stmt);
}

// Follows the same rule as the statement form. ClearErrors is followed by resetting fDiagRead
// explicitly, whereas ClearStatement resets that flag itself.
void BeginCall(DBC* dbc, bool clear) {
    if (dbc == nullptr || !(clear || dbc->fDiagRead || IsOdbc3(dbc))) return;
    ClearErrors(dbc);
    dbc->fDiagRead = false;
}

}  // namespace vantor
