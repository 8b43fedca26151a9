// Entry points of the SQL compiler: preparing a statement, binding its
// parameters, counting and describing its parameter markers.

#include "driver/call_frame.h"
#include "driver/narrow_text.h"
#include "driver/statement.h"

using namespace vantor;

extern "C" {

// Utf8Arg is built with the statement's NarrowIsUtf8 setting; if it reports the text not Ok,
// RefuseArgument answers and PrepareStatement is never called.
VANTOR_EXPORT SQLRETURN SQL_API SQLPrepare(SQLHSTMT hstmt, SQLCHAR* szSqlStr, SQLINTEGER cbSqlStr) {
    return RunStmt(hstmt, [&](STMT* s) {
        Utf8Arg text(NarrowIsUtf8(s), szSqlStr, cbSqlStr);
        if (!text.Ok()) return RefuseArgument(s, text);
        return PrepareStatement(s, text.Chars(), text.Length<SQLINTEGER>());
    });
}

// fParamType is dropped; every other argument reaches BindParameter unchanged.
VANTOR_EXPORT SQLRETURN SQL_API SQLBindParameter(SQLHSTMT hstmt, SQLUSMALLINT ipar,
                                                 SQLSMALLINT /*fParamType*/, SQLSMALLINT fCType,
                                                 SQLSMALLINT fSqlType, SQLULEN cbColDef,
                                                 SQLSMALLINT ibScale, SQLPOINTER rgbValue,
                                                 SQLLEN cbValueMax, SQLLEN* pcbValue) {
    return RunStmt(hstmt, [&](STMT* s) {
        return BindParameter(s, ipar, fCType, fSqlType, cbColDef, ibScale, rgbValue, cbValueMax,
                             pcbValue);
    });
}

// The four output pointers are passed to DescribeParam as the caller gave them, null ones
// included.
VANTOR_EXPORT SQLRETURN SQL_API SQLDescribeParam(SQLHSTMT hstmt, SQLUSMALLINT ipar,
                                                 SQLSMALLINT* pfSqlType, SQLULEN* pcbParamDef,
                                                 SQLSMALLINT* pibScale, SQLSMALLINT* pfNullable) {
    return RunStmt(hstmt, [&](STMT* s) {
        return DescribeParam(s, ipar, pfSqlType, pcbParamDef, pibScale, pfNullable);
    });
}

// RunStmt supplies the STMT, and NumParams alone writes the count.
VANTOR_EXPORT SQLRETURN SQL_API SQLNumParams(SQLHSTMT hstmt, SQLSMALLINT* pcpar) {
    return RunStmt(hstmt, [&](STMT* s) { return NumParams(s, pcpar); });
}
}
