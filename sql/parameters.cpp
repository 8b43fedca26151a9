// Parameters: the markers "?" of a statement are numbered in order of
// appearance by the expression parser, which also notes the column each one
// is compared with (SQLDescribeParam reports it); SQLBindParameter gives them
// the client's buffers, before or after the prepare, and the bindings
// survive later prepares. The values are read when the statement is bound
// for execution.

#include <cstring>

#include "base/trace.h"
#include "base/type_table.h"
#include "sql/compiler.h"
#include "value/convert.h"

namespace vantor::sql {

namespace {

// Names a client type for the bind trace, padded with spaces; a type not listed gives an empty
// string, so the trace shows nothing after "cType=".
const char* ClientTypeName(SQLSMALLINT t) {
    switch (t) {
        case SQL_C_BIT:
            return " SQL_C_BIT ";
        case SQL_C_TINYINT:
            return " SQL_C_TINYINT ";
        case SQL_C_CHAR:
            return " SQL_C_CHAR ";
        case SQL_C_LONG:
            return " SQL_C_LONG ";
        case SQL_C_SHORT:
            return " SQL_C_SHORT ";
        case SQL_C_FLOAT:
            return " SQL_C_FLOAT ";
        case SQL_C_DOUBLE:
            return " SQL_C_DOUBLE ";
        case SQL_C_DATE:
            return " SQL_C_DATE ";
        case SQL_C_TIME:
            return " SQL_C_TIME ";
        case SQL_C_TIMESTAMP:
            return " SQL_C_TIMESTAMP ";
        case SQL_C_DEFAULT:
            return " SQL_C_DEFAULT ";
        default:
            return "";
    }
}

// Names an SQL type for the bind trace in the same padded form; an unlisted type leaves the trace
// empty after "SQLType=".
const char* SqlTypeName(SQLSMALLINT t) {
    switch (t) {
        case SQL_BIT:
            return " SQL_BIT ";
        case SQL_TINYINT:
            return " SQL_TINYINT ";
        case SQL_BIGINT:
            return " SQL_BIGINT ";
        case SQL_LONGVARBINARY:
            return " SQL_LONGBINARY ";
        case SQL_BINARY:
            return " SQL_BINARY ";
        case SQL_LONGVARCHAR:
            return " SQL_LONGVARCHAR ";
        case SQL_NUMERIC:
            return " SQL_NUMERIC ";
        case SQL_DECIMAL:
            return " SQL_DECIMAL ";
        case SQL_INTEGER:
            return " SQL_INTEGER ";
        case SQL_FLOAT:
            return " SQL_FLOAT ";
        case SQL_DOUBLE:
            return " SQL_DOUBLE ";
        case SQL_DATE:
            return " SQL_DATE ";
        case SQL_TIME:
            return " SQL_TIME ";
        case SQL_TIMESTAMP:
            return " SQL_TIMESTAMP ";
        case SQL_VARCHAR:
            return " SQL_VARCHAR ";
        default:
            return "";
    }
}

// The bound value, written by its client type.
void TraceBoundValue(SQLSMALLINT cType, SQLSMALLINT sqlType, const void* value, const SQLLEN* pcb) {
    // A default binding is traced as the client type its SQL type resolves to, so its value is
    // printed in that type's form.
    if (cType == SQL_C_DEFAULT) cType = exec::DefaultClientType(sqlType);
    if (cType == SQL_C_CHAR) {
        // Without a length pointer the text is taken as null-terminated.
        SQLLEN len = SQL_NTS;
        if (pcb != nullptr) {
            len = *pcb;
            trace::Printf(", length=%d, ", int(len));
        }
        if (len == SQL_NULL_DATA) {
            trace::Write("NULL data");
            return;
        }
        if (value == nullptr) return;
        const char* text = static_cast<const char*>(value);
        // At most 31 bytes are traced: strnlen stops at 31, so an unterminated buffer is not read
        // further. An explicit length of 0 or less prints nothing, and a length of 50 prints the
        // first 31 bytes. The zeroed buffer keeps the terminator after them.
        size_t n = len == SQL_NTS ? strnlen(text, 31) : size_t(len < 1 ? 0 : len);
        if (n > 31) n = 31;
        char buf[32] = {};
        std::memcpy(buf, text, n);
        trace::Write(buf);
        return;
    }
    // A null parameter may come without a value buffer.
    if (value == nullptr) return;
    // Only the types listed here print a value; any other client type adds nothing after the
    // lengths.
    switch (cType) {
        case SQL_C_LONG:
            trace::Printf(" %ld", long(*static_cast<const int32_t*>(value)));
            break;
        case SQL_C_SHORT:
            trace::Printf(" %ld", long(*static_cast<const int16_t*>(value)));
            break;
        case SQL_C_BIT:
        // Bit and tiny integer values are both read as one signed byte.
        case SQL_C_TINYINT:
            trace::Printf(" %ld", long(*static_cast<const int8_t*>(value)));
            break;
        case SQL_C_DOUBLE:
            trace::Real(*static_cast<const double*>(value));
            break;
        case SQL_C_DATE: {
            const auto* d = static_cast<const DATE_STRUCT*>(value);
            trace::Printf(" %04ld-%02ld-%02ld", long(d->year), long(d->month), long(d->day));
            break;
        }
        default:
            break;
    }
}

}  // namespace

// Only grows, so binding a lower number keeps the bindings of higher ones.
void GrowParams(CompiledStatement& cs, size_t n) {
    if (cs.params.size() < n) cs.params.resize(n);
}

// Binds parameter ipar, counted from 1, into params[ipar - 1]. The call is traced before it is
// checked, so rejected calls are traced too, without their closing brace.
Err BindParameter(CompiledStatement& cs, bool bindEarly, SQLUSMALLINT ipar, SQLSMALLINT fCType,
                  SQLSMALLINT fSqlType, SQLULEN cbColDef, SQLSMALLINT ibScale, SQLPOINTER rgbValue,
                  SQLLEN cbValueMax, SQLLEN* pcbValue) {
    const bool traced = trace::On(trace::Family::BindParam);
    if (traced) {
        trace::Printf("\r\n{SQLBindParam, wParam=%04x, cType=", unsigned(ipar));
        trace::Write(ClientTypeName(fCType));
        trace::Write(", SQLType=");
        trace::Write(SqlTypeName(fSqlType));
    }
    if (ipar == 0) return Err::BadParameterNumber;
    // The array grows before the pointer and length checks, so a rejected call still leaves it at
    // least ipar long.
    GrowParams(cs, ipar);
    // Without a value buffer the parameter can only be null: the length
    // pointer must be there to say so at execution (clients bind a null value
    // this way).
    if (rgbValue == nullptr && pcbValue == nullptr) return Err::NullPointer;
    // -1 is the only negative buffer length accepted.
    if (cbValueMax < 0 && cbValueMax != -1) return Err::InvalidStringOrBufferLength;
    ValueRef& p = cs.params[ipar - 1];
    // The slot is reset first, so nothing of an earlier binding of this number survives.
    p = ValueRef();
    p.wKind = VAL_PARAM;
    p.wIndex = static_cast<uint16_t>(ipar - 1);
    p.lpSource = rgbValue;
    p.fSqlType = fSqlType;
    p.fCType = fCType;
    p.wScale = static_cast<uint16_t>(ibScale);
    p.pcbClient = pcbValue;
    // cbLength2 holds the column size by default. With bindEarly and a length pointer it holds the
    // length read now instead: with cbColDef 20 and *pcbValue 5 it is 5.
    p.cbLength2 = static_cast<SQLLEN>(cbColDef);
    if (bindEarly && pcbValue != nullptr) p.cbLength2 = *pcbValue;
    if (traced) {
        TraceBoundValue(fCType, fSqlType, rgbValue, pcbValue);
        trace::Write(" }");
    }
    return Err::None;
}

// Reports a marker of the prepared statement. The number is checked against the parsed markers,
// not against the bindings. Any null output pointer is skipped.
Err DescribeParam(const CompiledStatement& cs, bool odbc3, CharacterTypes types, SQLUSMALLINT ipar,
                  SQLSMALLINT* pfSqlType, SQLULEN* pcbParamDef, SQLSMALLINT* pibScale,
                  SQLSMALLINT* pfNullable) {
    if (trace::On(trace::Family::BindParam))
        trace::Printf("\r\n{SQLDescribeParam, wParam=%04x }", unsigned(ipar));
    if (!cs.fPrepared) return Err::FunctionSequenceError;
    if (ipar < 1 || ipar > cs.markers.size()) return Err::BadParameterNumber;
    const MarkerType& m = cs.markers[ipar - 1];
    // The application's date and time codes (ODBC 3: 91, 92, 93).
    if (pfSqlType) *pfSqlType = ClientSqlType(m.fSqlType, odbc3);
    if (pcbParamDef)
        *pcbParamDef = static_cast<SQLULEN>(DescribeSizes(m.fSqlType, m.cbLength, types).precision);
    if (pibScale) *pibScale = static_cast<SQLSMALLINT>(m.wScale);
    if (pfNullable) *pfNullable = static_cast<SQLSMALLINT>(m.fNullable);
    return Err::None;
}

// The count comes from wParamCount, not from how many parameters have been bound.
Err NumParams(const CompiledStatement& cs, SQLSMALLINT* pcpar) {
    if (pcpar == nullptr) return Err::NullPointer;
    *pcpar = static_cast<SQLSMALLINT>(cs.wParamCount);
    return Err::None;
}

}  // namespace vantor::sql
