// Entry points that describe and fetch results: SQLNumResultCols,
// SQLDescribeCol, SQLColAttributes and SQLColAttribute, SQLBindCol,
// SQLFetch, SQLFetchScroll, SQLExtendedFetch, SQLGetData, SQLRowCount,
// SQLMoreResults and SQLCloseCursor. Queries and the driver's own
// results (catalog functions, type list) are served alike.

#include "driver/call_frame.h"
#include "driver/narrow_text.h"
#include "driver/statement.h"
#include "exec/describe.h"
#include "exec/fetch.h"

using namespace vantor;

extern "C" {

VANTOR_EXPORT SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT hstmt, SQLSMALLINT* pccol) {
    return RunStmt(hstmt, [&](STMT* s) { return exec::NumResultCols(s, pccol); });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT hstmt, SQLUSMALLINT icol,
                                               SQLCHAR* szColName, SQLSMALLINT cbColNameMax,
                                               SQLSMALLINT* pcbColName, SQLSMALLINT* pfSqlType,
                                               SQLULEN* pcbColDef, SQLSMALLINT* pibScale,
                                               SQLSMALLINT* pfNullable) {
    return RunStmt(hstmt, [&](STMT* s) {
        // DescribeCol writes into the buffer, size and length that Utf8Result hands it, not into
        // the caller's directly. Finish is then given rc and the caller's length pointer, and
        // ReportCut forms the returned code from rc and Finish's result.
        Utf8Result name(NarrowIsUtf8(s), szColName, cbColNameMax);
        const SQLRETURN rc = exec::DescribeCol(
            s, icol, static_cast<SQLCHAR*>(name.Buffer()), name.Max(), name.Length(pcbColName),
            pfSqlType, pcbColDef, pibScale, pfNullable, CharacterTypesFor(s, false));
        return ReportCut(s, rc, name.Finish(rc, pcbColName));
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLColAttributes(SQLHSTMT hstmt, SQLUSMALLINT icol,
                                                 SQLUSMALLINT fDescType, SQLPOINTER rgbDesc,
                                                 SQLSMALLINT cbDescMax, SQLSMALLINT* pcbDesc,
                                                 SQLLEN* pfDesc) {
    return RunStmt(hstmt, [&](STMT* s) {
        // The UTF-8 flag is on only for a text attribute, so a numeric attribute is built with the
        // flag off and its value reaches pfDesc.
        Utf8Result text(NarrowIsUtf8(s) && exec::IsTextColAttribute(fDescType), rgbDesc, cbDescMax);
        const SQLRETURN rc =
            exec::ColAttributes(s, icol, fDescType, text.Buffer(), text.Max(), text.Length(pcbDesc),
                                pfDesc, CharacterTypesFor(s, false));
        return ReportCut(s, rc, text.Finish(rc, pcbDesc));
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLColAttribute(SQLHSTMT hstmt, SQLUSMALLINT icol,
                                                SQLUSMALLINT fField, SQLPOINTER rgbCharAttr,
                                                SQLSMALLINT cbCharAttrMax, SQLSMALLINT* pcbCharAttr,
                                                SQLLEN* pNumAttr) {
    return RunStmt(hstmt, [&](STMT* s) {
        // The ODBC 3 form follows the same path as SQLColAttributes, with fField deciding whether
        // the text flag applies.
        Utf8Result text(NarrowIsUtf8(s) && exec::IsTextColAttribute(fField), rgbCharAttr,
                        cbCharAttrMax);
        const SQLRETURN rc =
            exec::ColAttribute(s, icol, fField, text.Buffer(), text.Max(), text.Length(pcbCharAttr),
                               pNumAttr, CharacterTypesFor(s, false));
        return ReportCut(s, rc, text.Finish(rc, pcbCharAttr));
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLBindCol(SQLHSTMT hstmt, SQLUSMALLINT icol, SQLSMALLINT fCType,
                                           SQLPOINTER rgbValue, SQLLEN cbValueMax,
                                           SQLLEN* pcbValue) {
    // BindCol receives the caller's buffer and length pointer unchanged.
    return RunStmt(hstmt, [&](STMT* s) {
        return exec::BindCol(s, icol, fCType, rgbValue, cbValueMax, pcbValue);
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLFetch(SQLHSTMT hstmt) {
    // FetchNext is called for each fetch, with no orientation passed.
    return RunStmt(hstmt, [&](STMT* s) { return exec::FetchNext(s); });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT hstmt, SQLSMALLINT fFetchOrientation,
                                               SQLLEN iOffset) {
    // Orientation and offset go straight to FetchScroll.
    return RunStmt(hstmt,
                   [&](STMT* s) { return exec::FetchScroll(s, fFetchOrientation, iOffset); });
}

// SQLFreeStmt's SQL_CLOSE in its ODBC 3 form (the driver manager refuses it
// without an open cursor).
VANTOR_EXPORT SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT hstmt) {
    // CloseStatement is the same call SQLFreeStmt makes for SQL_CLOSE, but RunStmt runs here
    // without Pending::Clear. The body always yields SQL_SUCCESS once RunStmt reaches it.
    return RunStmt(hstmt, [&](STMT* s) {
        CloseStatement(s);
        return SQL_SUCCESS;
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLExtendedFetch(SQLHSTMT hstmt, SQLUSMALLINT fFetchType,
                                                 SQLLEN irow, SQLULEN* pcrow,
                                                 SQLUSMALLINT* rgfRowStatus) {
    // The row argument, row count pointer and status array go to ExtendedFetch unchanged.
    return RunStmt(hstmt, [&](STMT* s) {
        return exec::ExtendedFetch(s, fFetchType, irow, pcrow, rgfRowStatus);
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLGetData(SQLHSTMT hstmt, SQLUSMALLINT icol, SQLSMALLINT fCType,
                                           SQLPOINTER rgbValue, SQLLEN cbValueMax,
                                           SQLLEN* pcbValue) {
    // GetData receives the caller's buffer, size and length pointer as given.
    return RunStmt(hstmt, [&](STMT* s) {
        return exec::GetData(s, icol, fCType, rgbValue, cbValueMax, pcbValue);
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLRowCount(SQLHSTMT hstmt, SQLLEN* pcrow) {
    // RowCount alone writes *pcrow.
    return RunStmt(hstmt, [&](STMT* s) { return exec::RowCount(s, pcrow); });
}

// MoreResults decides whether another result follows.
VANTOR_EXPORT SQLRETURN SQL_API SQLMoreResults(SQLHSTMT hstmt) {
    return RunStmt(hstmt, [&](STMT* s) { return exec::MoreResults(s); });
}

}  // extern "C"
