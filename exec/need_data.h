#pragma once
// Parameters whose data comes at execution. A client binds a parameter with
// a length of SQL_DATA_AT_EXEC (or SQL_LEN_DATA_AT_EXEC(n)) and sends its
// value only when the statement runs: SQLExecute and SQLExecDirect then
// return SQL_NEED_DATA instead of executing; each SQLParamData names the next
// such parameter by the value pointer it was bound with, SQLPutData sends its
// value (text and binary data in as many pieces as the client likes), and
// the SQLParamData after the last parameter executes the statement with the
// values sent. A cancel or a close ends the exchange without executing.

#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sql/compiled.h"

namespace vantor {
struct STMT;
}

namespace vantor::exec {

// A data-at-execution parameter's value as SQLPutData sent it: the bytes of
// its client type (text without a terminating zero), or null.
struct SentValue {
    std::vector<uint8_t> bytes;
    bool isNull = false;
    uint32_t pieces = 0;  // SQLPutData calls that sent it
};

// The exchange between SQL_NEED_DATA and the execution.
struct NeedData {
    bool active = false;            // SQLExecute returned SQL_NEED_DATA; nothing executed yet
    std::vector<uint16_t> asked;    // parameter indexes (from 0) whose data comes now, in order
    size_t next = 0;                // the entry of `asked` the next SQLParamData names
    uint16_t current = sql::kNone;  // the parameter SQLPutData sends for (named last)
    // By parameter index; read when the execution binds its parameters.
    std::vector<SentValue> values;
};

// Whether a parameter's length asks for its data at execution.
inline bool IsDataAtExec(SQLLEN len) {
    return len == SQL_DATA_AT_EXEC || len <= SQL_LEN_DATA_AT_EXEC_OFFSET;
}

// The length a bound parameter has for an execution: *pcbValue as it is now,
// or as it was at the bind with "BindParamEarly"; cbColDef without a length
// pointer.
SQLLEN BoundLength(const STMT* s, const sql::ValueRef& p);

// The value sent for a data-at-execution parameter (index from 0), or null
// when the statement holds none for it.
const SentValue* SentValueOf(const STMT* s, uint16_t param);

// SQLExecute: refused while data is awaited; SQL_NEED_DATA when a bound
// parameter's data comes at execution; otherwise the execution's outcome.
SQLRETURN ExecuteStatement(STMT* s);

// SQLExecDirect: prepares the text, then as SQLExecute.
SQLRETURN ExecuteDirect(STMT* s, const char* text, SQLINTEGER len);

// SQLParamData: names the next parameter whose data is awaited (its bound
// value pointer into *prgbValue, SQL_NEED_DATA), or executes the statement
// once every one has been named. "Function sequence error" when no data is
// awaited.
SQLRETURN ParamData(STMT* s, SQLPOINTER* prgbValue);

// SQLPutData: the value, or the next piece of it, of the parameter the last
// SQLParamData named. cbValue is its length in bytes, SQL_NTS or
// SQL_NULL_DATA.
SQLRETURN PutData(STMT* s, SQLPOINTER rgbValue, SQLLEN cbValue);

// Ends an exchange without executing (a cancel, a close, a new prepare).
void EndNeedData(NeedData& n);

}  // namespace vantor::exec
