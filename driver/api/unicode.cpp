// The wide (W) entry points of Unicode clients. Each narrows its SQLWCHAR
// arguments to the company's code page, runs the code its ANSI form runs, and
// widens the text it returns (driver/wide_text.h); lengths are in characters
// except where ODBC counts bytes (SQLGetInfoW, SQLColAttributesW). Column
// descriptions tell a Unicode caller the wide character types, so that it
// fetches text as SQL_C_WCHAR. Functions without text arguments have no W
// form (the driver manager calls the one entry point for both kinds of
// client), except the type list and the connection options, whose W forms a
// driver manager calls for a Unicode application when the driver has them.

#include "driver/call_frame.h"
#include "driver/catalog.h"
#include "driver/connect.h"
#include "driver/diagnostics.h"
#include "driver/info.h"
#include "driver/options.h"
#include "driver/statement.h"
#include "driver/wide_text.h"
#include "exec/describe.h"
#include "exec/execute.h"

using namespace vantor;

namespace {

// Callers invoke this before RunStmt, so a catalog call's trace entry appears even when the handle
// is refused.
void TraceCatalogEntry(const char* text) {
    if (trace::On(trace::Family::Catalog)) trace::Write(text);
}

}  // namespace

extern "C" {

// ---- connecting ----

VANTOR_EXPORT SQLRETURN SQL_API SQLConnectW(SQLHDBC hdbc, SQLWCHAR* szDSN, SQLSMALLINT cchDSN,
                                            SQLWCHAR* szUID, SQLSMALLINT cchUID,
                                            SQLWCHAR* szAuthStr, SQLSMALLINT cchAuthStr) {
    return RunDbc(hdbc, [&](DBC* dbc) {
        // FirstUnrepresentable checks the arguments in the order dsn, uid, pwd, and the first that
        // cannot be narrowed is refused; nothing after it is looked at.
        NarrowArg dsn(szDSN, cchDSN), uid(szUID, cchUID), pwd(szAuthStr, cchAuthStr);
        if (const NarrowArg* bad = FirstUnrepresentable({&dsn, &uid, &pwd}))
            return RefuseArgument(dbc, *bad);
        ConnectArgs args;
        args.dsn = reinterpret_cast<const char*>(dsn.Text());
        args.dsnLen = dsn.Length<SQLSMALLINT>();
        args.uid = reinterpret_cast<const char*>(uid.Text());
        args.uidLen = uid.Length<SQLSMALLINT>();
        args.pwd = reinterpret_cast<const char*>(pwd.Text());
        args.pwdLen = pwd.Length<SQLSMALLINT>();
        // The flag is set only after every argument has narrowed, so a refused call leaves it as
        // it was; once set, it stays set even if InternalConnect fails.
        dbc->unicodeApp = true;
        return InternalConnect(dbc, args);
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC hdbc, SQLHWND hwnd, SQLWCHAR* szConnStrIn,
                                                  SQLSMALLINT cchConnStrIn, SQLWCHAR* szConnStrOut,
                                                  SQLSMALLINT cchConnStrOutMax,
                                                  SQLSMALLINT* pcchConnStrOut,
                                                  SQLUSMALLINT fDriverCompletion) {
    return RunDbc(hdbc, [&](DBC* dbc) {
        // Only the input string is checked; the output buffer goes through WideResult, which
        // counts its size in characters.
        NarrowArg in(szConnStrIn, cchConnStrIn);
        if (!in.Ok()) return RefuseArgument(dbc, in);
        WideResult out(szConnStrOut, cchConnStrOutMax, WideUnit::Chars);
        dbc->unicodeApp = true;
        SQLRETURN rc = DriverConnect(dbc, hwnd, in.Text(), in.Length<SQLSMALLINT>(), out.Buffer(),
                                     out.Max(), out.Length(), fDriverCompletion);
        // Finish runs whatever rc is, and rc is returned unchanged; this path does not use
        // ReportCut as the narrow forms do.
        out.Finish(rc, pcchConnStrOut);
        return rc;
    });
}

// ---- statements ----

VANTOR_EXPORT SQLRETURN SQL_API SQLPrepareW(SQLHSTMT hstmt, SQLWCHAR* szSqlStr,
                                            SQLINTEGER cchSqlStr) {
    return RunStmt(hstmt, [&](STMT* s) {
        // The narrowed text is handed to PrepareStatement as char data, with its length taken from
        // the NarrowArg.
        NarrowArg text(szSqlStr, cchSqlStr);
        if (!text.Ok()) return RefuseArgument(s, text);
        return PrepareStatement(s, reinterpret_cast<const char*>(text.Text()),
                                text.Length<SQLINTEGER>());
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT hstmt, SQLWCHAR* szSqlStr,
                                               SQLINTEGER cchSqlStr) {
    // Unlike the narrow SQLExecDirect, which calls ExecuteDirect, this form prepares and then runs
    // exec::Execute. Any code other than SQL_SUCCESS, SQL_SUCCESS_WITH_INFO included, returns
    // before execution.
    return RunStmt(hstmt, [&](STMT* s) -> SQLRETURN {
        NarrowArg text(szSqlStr, cchSqlStr);
        if (!text.Ok()) return RefuseArgument(s, text);
        SQLRETURN rc = PrepareStatement(s, reinterpret_cast<const char*>(text.Text()),
                                        text.Length<SQLINTEGER>());
        if (rc != SQL_SUCCESS) return rc;
        return exec::Execute(s);
    });
}

// ---- results ----

VANTOR_EXPORT SQLRETURN SQL_API SQLDescribeColW(SQLHSTMT hstmt, SQLUSMALLINT icol,
                                                SQLWCHAR* szColName, SQLSMALLINT cchColNameMax,
                                                SQLSMALLINT* pcchColName, SQLSMALLINT* pfSqlType,
                                                SQLULEN* pcbColDef, SQLSMALLINT* pibScale,
                                                SQLSMALLINT* pfNullable) {
    return RunStmt(hstmt, [&](STMT* s) {
        // The name buffer is counted in characters, and CharacterTypesFor(s, true) makes the
        // column types reported here the wide character ones.
        WideResult name(szColName, cchColNameMax, WideUnit::Chars);
        SQLRETURN rc =
            exec::DescribeCol(s, icol, name.Buffer(), name.Max(), name.Length(), pfSqlType,
                              pcbColDef, pibScale, pfNullable, CharacterTypesFor(s, true));
        name.Finish(rc, pcchColName);
        return rc;
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLColAttributesW(SQLHSTMT hstmt, SQLUSMALLINT icol,
                                                  SQLUSMALLINT fDescType, SQLPOINTER rgbDesc,
                                                  SQLSMALLINT cbDescMax, SQLSMALLINT* pcbDesc,
                                                  SQLLEN* pfDesc) {
    return RunStmt(hstmt, [&](STMT* s) {
        // A numeric attribute goes straight to the caller's buffer. Only a text attribute passes
        // through a WideResult, whose size is counted in bytes.
        if (!exec::IsTextColAttribute(fDescType))
            return exec::ColAttributes(s, icol, fDescType, rgbDesc, cbDescMax, pcbDesc, pfDesc,
                                       CharacterTypesFor(s, true));
        WideResult text(rgbDesc, cbDescMax, WideUnit::Bytes);
        SQLRETURN rc = exec::ColAttributes(s, icol, fDescType, text.Buffer(), text.Max(),
                                           text.Length(), pfDesc, CharacterTypesFor(s, true));
        text.Finish(rc, pcbDesc);
        return rc;
    });
}

// The ODBC 3 form; text fields' lengths are in bytes.
VANTOR_EXPORT SQLRETURN SQL_API SQLColAttributeW(SQLHSTMT hstmt, SQLUSMALLINT icol,
                                                 SQLUSMALLINT fField, SQLPOINTER rgbCharAttr,
                                                 SQLSMALLINT cbCharAttrMax,
                                                 SQLSMALLINT* pcbCharAttr, SQLLEN* pNumAttr) {
    return RunStmt(hstmt, [&](STMT* s) {
        // The same split as SQLColAttributesW: numeric fields go directly to the caller, and text
        // fields use a byte-counted WideResult.
        if (!exec::IsTextColAttribute(fField))
            return exec::ColAttribute(s, icol, fField, rgbCharAttr, cbCharAttrMax, pcbCharAttr,
                                      pNumAttr, CharacterTypesFor(s, true));
        WideResult text(rgbCharAttr, cbCharAttrMax, WideUnit::Bytes);
        SQLRETURN rc = exec::ColAttribute(s, icol, fField, text.Buffer(), text.Max(), text.Length(),
                                          pNumAttr, CharacterTypesFor(s, true));
        text.Finish(rc, pcbCharAttr);
        return rc;
    });
}

// ---- diagnostics and information ----

VANTOR_EXPORT SQLRETURN SQL_API SQLErrorW(SQLHENV henv, SQLHDBC hdbc, SQLHSTMT hstmt,
                                          SQLWCHAR* szSqlState, SQLINTEGER* pfNativeError,
                                          SQLWCHAR* szErrorMsg, SQLSMALLINT cchErrorMsgMax,
                                          SQLSMALLINT* pcchErrorMsg) {
    // The state is gathered into a local narrow buffer sized for SQL_SQLSTATE_SIZE plus a
    // terminator. A null szSqlState passes nullptr, so no state is asked for.
    return RunDiagnostics(hstmt, [&] {
        SQLCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
        WideResult msg(szErrorMsg, cchErrorMsgMax, WideUnit::Chars);
        SQLRETURN rc = GetDiagnostic(static_cast<ENV*>(henv), static_cast<DBC*>(hdbc),
                                     static_cast<STMT*>(hstmt), szSqlState ? state : nullptr,
                                     pfNativeError, msg.Buffer(), msg.Max(), msg.Length());
        // Unlike SQLGetDiagRecW, the state is widened whatever rc GetDiagnostic returned.
        if (szSqlState) WidenSqlState(state, szSqlState);
        msg.Finish(rc, pcchErrorMsg);
        return rc;
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT fHandleType, SQLHANDLE hHandle,
                                               SQLSMALLINT iRecord, SQLWCHAR* szSqlState,
                                               SQLINTEGER* pfNativeError, SQLWCHAR* szErrorMsg,
                                               SQLSMALLINT cchErrorMsgMax,
                                               SQLSMALLINT* pcchErrorMsg) {
    // DiagnosticStatement picks the statement that RunDiagnostics works under from the handle type
    // and handle.
    return RunDiagnostics(DiagnosticStatement(fHandleType, hHandle), [&] {
        SQLCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
        WideResult msg(szErrorMsg, cchErrorMsgMax, WideUnit::Chars);
        SQLRETURN rc = GetDiagRec(fHandleType, hHandle, iRecord, szSqlState ? state : nullptr,
                                  pfNativeError, msg.Buffer(), msg.Max(), msg.Length());
        // The caller's state buffer is written only when GetDiagRec succeeded.
        if (szSqlState && SQL_SUCCEEDED(rc)) WidenSqlState(state, szSqlState);
        msg.Finish(rc, pcchErrorMsg);
        return rc;
    });
}

// Text fields' lengths are in bytes, as ODBC counts them for this function.
VANTOR_EXPORT SQLRETURN SQL_API SQLGetDiagFieldW(SQLSMALLINT fHandleType, SQLHANDLE hHandle,
                                                 SQLSMALLINT iRecord, SQLSMALLINT fDiagField,
                                                 SQLPOINTER rgbDiagInfo, SQLSMALLINT cbDiagInfoMax,
                                                 SQLSMALLINT* pcbDiagInfo) {
    return RunDiagnostics(DiagnosticStatement(fHandleType, hHandle), [&] {
        // A numeric field goes straight to the caller's buffer; only a text field passes through
        // WideResult.
        if (!IsTextDiagField(fDiagField))
            return GetDiagField(fHandleType, hHandle, iRecord, fDiagField, rgbDiagInfo,
                                cbDiagInfoMax, pcbDiagInfo);
        WideResult text(rgbDiagInfo, cbDiagInfoMax, WideUnit::Bytes);
        SQLRETURN rc = GetDiagField(fHandleType, hHandle, iRecord, fDiagField, text.Buffer(),
                                    text.Max(), text.Length());
        text.Finish(rc, pcbDiagInfo);
        return rc;
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLGetInfoW(SQLHDBC hdbc, SQLUSMALLINT fInfoType,
                                            SQLPOINTER rgbInfoValue, SQLSMALLINT cbInfoValueMax,
                                            SQLSMALLINT* pcbInfoValue) {
    return RunDbc(hdbc, [&](DBC* dbc) {
        // Numeric information goes straight to the caller; text goes through a WideResult whose
        // size is counted in bytes.
        if (!IsTextInfo(fInfoType))
            return GetInfo(dbc, fInfoType, rgbInfoValue, cbInfoValueMax, pcbInfoValue);
        WideResult text(rgbInfoValue, cbInfoValueMax, WideUnit::Bytes);
        SQLRETURN rc = GetInfo(dbc, fInfoType, text.Buffer(), text.Max(), text.Length());
        text.Finish(rc, pcbInfoValue);
        return rc;
    });
}

// The connection has no text option: the W forms of the option functions
// take and give the same numbers as the ANSI ones.
VANTOR_EXPORT SQLRETURN SQL_API SQLSetConnectOptionW(SQLHDBC hdbc, SQLUSMALLINT fOption,
                                                     SQLULEN vParam) {
    return RunDbc(hdbc, Pending::Keep,
                  [&](DBC* dbc) { return SetConnectOption(dbc, fOption, vParam); });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLGetConnectOptionW(SQLHDBC hdbc, SQLUSMALLINT fOption,
                                                     SQLPOINTER pvParam) {
    return RunDbc(hdbc, Pending::Keep,
                  [&](DBC* dbc) { return GetConnectOption(dbc, fOption, pvParam); });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLSetConnectAttrW(SQLHDBC hdbc, SQLINTEGER fAttribute,
                                                   SQLPOINTER vParam, SQLINTEGER /*cbParam*/) {
    return RunDbc(hdbc, Pending::Keep,
                  [&](DBC* dbc) { return SetConnectAttr(dbc, fAttribute, vParam); });
}

// ---- catalog ----

VANTOR_EXPORT SQLRETURN SQL_API SQLTablesW(SQLHSTMT hstmt, SQLWCHAR* szTableQualifier,
                                           SQLSMALLINT cchTableQualifier, SQLWCHAR* szTableOwner,
                                           SQLSMALLINT cchTableOwner, SQLWCHAR* szTableName,
                                           SQLSMALLINT cchTableName, SQLWCHAR* szTableType,
                                           SQLSMALLINT cchTableType) {
    // All four names are narrowed and checked in order (qualifier, owner, table, type), and all
    // four reach CatalogTables.
    TraceCatalogEntry("\r\n{SQLTablesW: ");
    return RunStmt(hstmt, [&](STMT* s) {
        NarrowArg qualifier(szTableQualifier, cchTableQualifier),
            owner(szTableOwner, cchTableOwner), table(szTableName, cchTableName),
            type(szTableType, cchTableType);
        if (const NarrowArg* bad = FirstUnrepresentable({&qualifier, &owner, &table, &type}))
            return RefuseArgument(s, *bad);
        return CatalogTables(s, qualifier.Text(), qualifier.Length<SQLSMALLINT>(), owner.Text(),
                             owner.Length<SQLSMALLINT>(), table.Text(), table.Length<SQLSMALLINT>(),
                             type.Text(), type.Length<SQLSMALLINT>());
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLColumnsW(SQLHSTMT hstmt, SQLWCHAR* szTableQualifier,
                                            SQLSMALLINT cchTableQualifier, SQLWCHAR* szTableOwner,
                                            SQLSMALLINT cchTableOwner, SQLWCHAR* szTableName,
                                            SQLSMALLINT cchTableName, SQLWCHAR* szColumnName,
                                            SQLSMALLINT cchColumnName) {
    TraceCatalogEntry("\r\n{SQLColumnsW: ");
    // The qualifier and the owner are checked but not passed on; only the table and column names
    // reach CatalogColumns, along with the wide character types.
    return RunStmt(hstmt, [&](STMT* s) {
        NarrowArg qualifier(szTableQualifier, cchTableQualifier),
            owner(szTableOwner, cchTableOwner), table(szTableName, cchTableName),
            column(szColumnName, cchColumnName);
        if (const NarrowArg* bad = FirstUnrepresentable({&qualifier, &owner, &table, &column}))
            return RefuseArgument(s, *bad);
        return CatalogColumns(s, table.Text(), table.Length<SQLSMALLINT>(), column.Text(),
                              column.Length<SQLSMALLINT>(), CatalogCharacterTypes(s, true));
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLStatisticsW(SQLHSTMT hstmt, SQLWCHAR* szTableQualifier,
                                               SQLSMALLINT cchTableQualifier,
                                               SQLWCHAR* szTableOwner, SQLSMALLINT cchTableOwner,
                                               SQLWCHAR* szTableName, SQLSMALLINT cchTableName,
                                               SQLUSMALLINT fUnique, SQLUSMALLINT /*fAccuracy*/) {
    TraceCatalogEntry("\r\n{SQLStatisticsW: ");
    // fUnique is passed on and fAccuracy is ignored; of the three names, only the table reaches
    // CatalogStatistics.
    return RunStmt(hstmt, [&](STMT* s) {
        NarrowArg qualifier(szTableQualifier, cchTableQualifier),
            owner(szTableOwner, cchTableOwner), table(szTableName, cchTableName);
        if (const NarrowArg* bad = FirstUnrepresentable({&qualifier, &owner, &table}))
            return RefuseArgument(s, *bad);
        return CatalogStatistics(s, table.Text(), table.Length<SQLSMALLINT>(), fUnique);
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLPrimaryKeysW(SQLHSTMT hstmt, SQLWCHAR* szTableQualifier,
                                                SQLSMALLINT cchTableQualifier,
                                                SQLWCHAR* szTableOwner, SQLSMALLINT cchTableOwner,
                                                SQLWCHAR* szTableName, SQLSMALLINT cchTableName) {
    TraceCatalogEntry("\r\n{SQLPrimaryKeysW: ");
    // All three names must narrow, but only the table name is passed on.
    return RunStmt(hstmt, [&](STMT* s) {
        NarrowArg qualifier(szTableQualifier, cchTableQualifier),
            owner(szTableOwner, cchTableOwner), table(szTableName, cchTableName);
        if (const NarrowArg* bad = FirstUnrepresentable({&qualifier, &owner, &table}))
            return RefuseArgument(s, *bad);
        return CatalogPrimaryKeys(s, table.Text(), table.Length<SQLSMALLINT>());
    });
}

VANTOR_EXPORT SQLRETURN SQL_API
SQLForeignKeysW(SQLHSTMT hstmt, SQLWCHAR* szPkTableQualifier, SQLSMALLINT cchPkTableQualifier,
                SQLWCHAR* szPkTableOwner, SQLSMALLINT cchPkTableOwner, SQLWCHAR* szPkTableName,
                SQLSMALLINT cchPkTableName, SQLWCHAR* szFkTableQualifier,
                SQLSMALLINT cchFkTableQualifier, SQLWCHAR* szFkTableOwner,
                SQLSMALLINT cchFkTableOwner, SQLWCHAR* szFkTableName, SQLSMALLINT cchFkTableName) {
    TraceCatalogEntry("\r\n{SQLForeignKeysW: ");
    // All six names must narrow before anything runs, but only the two table names reach
    // CatalogForeignKeys.
    return RunStmt(hstmt, [&](STMT* s) {
        NarrowArg pkQualifier(szPkTableQualifier, cchPkTableQualifier),
            pkOwner(szPkTableOwner, cchPkTableOwner), pkTable(szPkTableName, cchPkTableName),
            fkQualifier(szFkTableQualifier, cchFkTableQualifier),
            fkOwner(szFkTableOwner, cchFkTableOwner), fkTable(szFkTableName, cchFkTableName);
        if (const NarrowArg* bad = FirstUnrepresentable(
                {&pkQualifier, &pkOwner, &pkTable, &fkQualifier, &fkOwner, &fkTable}))
            return RefuseArgument(s, *bad);
        return CatalogForeignKeys(s, pkTable.Text(), pkTable.Length<SQLSMALLINT>(), fkTable.Text(),
                                  fkTable.Length<SQLSMALLINT>());
    });
}

VANTOR_EXPORT SQLRETURN SQL_API
SQLSpecialColumnsW(SQLHSTMT hstmt, SQLUSMALLINT /*fColType*/, SQLWCHAR* szTableQualifier,
                   SQLSMALLINT cchTableQualifier, SQLWCHAR* szTableOwner, SQLSMALLINT cchTableOwner,
                   SQLWCHAR* szTableName, SQLSMALLINT cchTableName, SQLUSMALLINT /*fScope*/,
                   SQLUSMALLINT /*fNullable*/) {
    TraceCatalogEntry("\r\n{SQLSpecialColumnsW: ");
    // fColType, fScope and fNullable are ignored, and the three names are only checked;
    // CatalogSpecialColumns receives the statement alone.
    return RunStmt(hstmt, [&](STMT* s) {
        NarrowArg qualifier(szTableQualifier, cchTableQualifier),
            owner(szTableOwner, cchTableOwner), table(szTableName, cchTableName);
        if (const NarrowArg* bad = FirstUnrepresentable({&qualifier, &owner, &table}))
            return RefuseArgument(s, *bad);
        return CatalogSpecialColumns(s);
    });
}

VANTOR_EXPORT SQLRETURN SQL_API SQLGetTypeInfoW(SQLHSTMT hstmt, SQLSMALLINT fSqlType) {
    // This call traces under the API family, not Catalog. Masking with 0xFFFF prints a negative
    // type as four hex digits: -1 gives "ffff" and -9 gives "fff7".
    if (trace::On(trace::Family::API))
        trace::Printf("\r\n{SQLGetTypeInfoW %04x, ", fSqlType & 0xFFFF);
    return RunStmt(hstmt, [&](STMT* s) {
        // Passing true asks for the wide character types in the type list returned to a Unicode
        // caller.
        return CatalogTypeInfo(s, fSqlType, CatalogCharacterTypes(s, true));
    });
}

}  // extern "C"
