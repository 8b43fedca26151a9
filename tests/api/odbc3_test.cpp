// The ODBC 3.8 interface beside the ODBC 2 one, on a generated company: what
// an application sees follows the version it declares (SQL_ATTR_ODBC_VERSION).
// ODBC 2 applications (SQLAllocEnv, or SQL_OV_ODBC2) keep the ODBC 2 states,
// catalog column names and type codes; ODBC 3 applications get the ODBC 3
// ones, straight from the driver (the driver manager passes them through).

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/api/dm_fixture.h"

using vantor::test::CompanySuite;
using vantor::test::DiagRecord;
using vantor::test::DriverLib;
using vantor::test::DriverText;
using vantor::test::OdbcConfig;

namespace {

// The one data source every test here opens. The driver-manager App and the direct driver calls
// both use it with this administrator name and password, and AddSources registers it over the
// suite's company directory.
constexpr const char* kDsn = "Odbc3";
constexpr const char* kUser = "OVERSEE";
constexpr const char* kPassword = "Secret1";

// The versions an application may declare; 0 is an ODBC 2 application that
// never declares one (SQLAllocEnv).
constexpr SQLINTEGER kUndeclared = 0;
// Each version test loops over these four in this order. Odbc3() splits them into two groups:
// kUndeclared and SQL_OV_ODBC2 expect the ODBC 2 answers, and SQL_OV_ODBC3 and SQL_OV_ODBC3_80
// expect the ODBC 3 answers.
constexpr SQLINTEGER kVersions[] = {kUndeclared, SQL_OV_ODBC2, SQL_OV_ODBC3, SQL_OV_ODBC3_80};

// This works because of the constants in sql.h: SQL_OV_ODBC2 is 2, SQL_OV_ODBC3 is 3 and
// SQL_OV_ODBC3_80 is 380. So 0 and 2 give false, and 3 and 380 give true.
bool Odbc3(SQLINTEGER version) {
    return version >= static_cast<SQLINTEGER>(SQL_OV_ODBC3);
}
// Used only for SCOPED_TRACE labels. The number is appended as it stands, so 380 reads
// "SQL_OV_ODBC380" and 2 reads "SQL_OV_ODBC2".
std::string Name(SQLINTEGER version) {
    return version == kUndeclared ? "undeclared" : "SQL_OV_ODBC" + std::to_string(version);
}

// An application of one version through the driver manager: environment,
// connection and statement, freed at the end.
class App {
public:
    // Failures here are recorded with EXPECT and construction goes on. Each test then checks
    // `connected` with ASSERT before using the handles.
    explicit App(SQLINTEGER version) {
        if (version == kUndeclared) {
            // The ODBC 2 allocation call, with no version attribute set afterwards. This is the
            // application that never declares a version.
            EXPECT_EQ(SQLAllocEnv(&env), SQL_SUCCESS);
        } else {
            EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
            // The version travels as an integer cast into the pointer argument, as ODBC does for
            // integer attributes. It is set before SQLAllocConnect because ODBC needs the
            // environment's version declared before a connection is allocated from it.
            EXPECT_EQ(
                SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                              reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(version)), 0),
                SQL_SUCCESS);
        }
        EXPECT_EQ(SQLAllocConnect(env, &dbc), SQL_SUCCESS);
        const SQLRETURN rc = SQLConnect(dbc, (SQLCHAR*)kDsn, SQL_NTS, (SQLCHAR*)kUser, SQL_NTS,
                                        (SQLCHAR*)kPassword, SQL_NTS);
        // `connected` decides two things: whether a statement is allocated and whether the
        // destructor disconnects. After a failed connect, stmt stays SQL_NULL_HSTMT.
        connected = SQL_SUCCEEDED(rc);
        // With no statement handle, this reads the diagnostic of the failed SQLConnect for the
        // failure text.
        EXPECT_TRUE(connected) << vantor::test::Diagnostic(env, dbc, nullptr).message;
        if (connected) {
            EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
        }
    }
    // Frees in the reverse order of allocation: the statement, then the connection (disconnected
    // first if it was connected), then the environment.
    ~App() {
        if (stmt) SQLFreeStmt(stmt, SQL_DROP);
        if (connected) SQLDisconnect(dbc);
        SQLFreeConnect(dbc);
        SQLFreeEnv(env);
    }
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // The first diagnostic record of the statement, read as an application
    // of this version reads it.
    DiagRecord StmtDiag() const {
        // Six bytes hold the five-character SQLSTATE and its terminator.
        SQLCHAR state[6] = {}, msg[512] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        DiagRecord d;
        // Reads only record 1. The return code is kept in d.rc so a caller can test for
        // SQL_NO_DATA when there is no record; state and message stay empty in that case.
        d.rc = SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, msg, sizeof msg, &len);
        if (SQL_SUCCEEDED(d.rc)) {
            d.state = (char*)state;
            // The same DriverText filter the other tests apply, so the result compares directly
            // with the plain messages of StateCases.
            d.message = DriverText((char*)msg);
        }
        return d;
    }
    // Meant to run right after a call that opens a result set, such as a catalog function. It asks
    // for the column count, then each column's name in order from 1. Each name is read into a
    // 64-byte buffer.
    std::vector<std::string> ColumnNames() const {
        SQLSMALLINT n = 0;
        EXPECT_EQ(SQLNumResultCols(stmt, &n), SQL_SUCCESS);
        std::vector<std::string> names;
        for (SQLUSMALLINT i = 1; i <= n; ++i) {
            char name[64] = {};
            EXPECT_EQ(SQLDescribeCol(stmt, i, (SQLCHAR*)name, sizeof name, nullptr, nullptr,
                                     nullptr, nullptr, nullptr),
                      SQL_SUCCESS);
            names.push_back(name);
        }
        return names;
    }
    // Column `col` of the next row as a number (SQL_NULL_DATA: -9999).
    long NextNumber(SQLUSMALLINT col) const {
        EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS);
        return Number(col);
    }
    // Reads from the current row without fetching. This is how one NextNumber call is followed by
    // several Number calls on the same row. With SQL_C_SLONG the buffer length 0 is ignored
    // because the type has a fixed size.
    long Number(SQLUSMALLINT col) const {
        SQLINTEGER v = 0;
        SQLLEN ind = 0;
        EXPECT_EQ(SQLGetData(stmt, col, SQL_C_SLONG, &v, 0, &ind), SQL_SUCCESS);
        return ind == SQL_NULL_DATA ? -9999 : v;
    }

    // The handles are public so tests can pass them straight to ODBC calls.
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    bool connected = false;
};

// AddSources is given the directory of the generated company and registers only kDsn over it.
class Odbc3Interface : public CompanySuite<Odbc3Interface> {
public:
    static constexpr const char* kArea = "odbc3";
    static void AddSources(OdbcConfig& config, const std::string& dir) {
        config.AddDsn(kDsn, {{"DataPathname", dir}});
    }
};

// Each failure in its ODBC 2 and its ODBC 3 state, with the same message.
struct StateCase {
    const char* what;
    // Makes the failing call on the statement it is given and returns the call's code. Each test
    // expects SQL_ERROR.
    std::function<SQLRETURN(SQLHSTMT)> call;
    const char* odbc2;
    const char* odbc3;
    const char* message;
};

// Built once, on first use, and shared by both state tests. The direct-driver test does not run
// these lambdas. It matches the cases by their `what` text, so renaming a case there changes which
// SQL that test sends.
const std::vector<StateCase>& StateCases() {
    static const std::vector<StateCase> cases = {
        {"unknown table",
         [](SQLHSTMT s) { return SQLExecDirect(s, (SQLCHAR*)"SELECT * FROM NOWHERE", SQL_NTS); },
         "S0002", "42S02", "Table not found: NOWHERE"},
        {"unknown column",
         [](SQLHSTMT s) {
             return SQLExecDirect(s, (SQLCHAR*)"SELECT NOWHERE FROM COMPANY", SQL_NTS);
         },
         "S0022", "42S22", "Column not found: NOWHERE"},
        {"syntax error", [](SQLHSTMT s) { return SQLExecDirect(s, (SQLCHAR*)"INSERTS", SQL_NTS); },
         "37000", "42000", "Syntax error: Invalid key word specification"},
        {"read-only driver",
         [](SQLHSTMT s) { return SQLExecDirect(s, (SQLCHAR*)"DELETE FROM COMPANY", SQL_NTS); },
         "S1C00", "HYC00", "The driver is read-only: DELETE is not supported"},
        {"unknown statement option",
         [](SQLHSTMT s) {
             SQLULEN v = 0;
             // 3000 is not a known statement option, so the driver must refuse it as out of range.
             return SQLGetStmtOption(s, 3000, &v);
         },
         "S1092", "HY092", "Option out of range"},
        {"column number out of range",
         [](SQLHSTMT s) {
             // Opens a one-column result so that column 7 is out of range; the code this returns
             // is ignored. The result set is still open afterwards, so the test closes it with
             // SQL_CLOSE.
             SQLExecDirect(s, (SQLCHAR*)"SELECT NAME FROM COMPANY", SQL_NTS);
             return SQLDescribeCol(s, 7, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
         },
         "S1002", "07009", "Bad Column Number"},
    };
    return cases;
}

// The states through the driver manager, as each application reads them.
TEST_F(Odbc3Interface, StatesFollowTheDeclaredVersion) {
    for (SQLINTEGER version : kVersions) {
        SCOPED_TRACE(Name(version));
        App app(version);
        ASSERT_TRUE(app.connected);
        for (const StateCase& k : StateCases()) {
            SCOPED_TRACE(k.what);
            // The same driver, data and message for every version. Only the SQLSTATE read back is
            // expected to differ.
            EXPECT_EQ(k.call(app.stmt), SQL_ERROR);
            const DiagRecord d = app.StmtDiag();
            EXPECT_EQ(d.state, Odbc3(version) ? k.odbc3 : k.odbc2);
            EXPECT_EQ(d.message, k.message);
            // Closes any cursor a case left open, as the column-number case does. Without this,
            // the next SQLExecDirect on the statement would find an open cursor.
            SQLFreeStmt(app.stmt, SQL_CLOSE);
        }
    }
}

// The same states from the driver itself, without the driver manager's
// translation: the version set on the driver's environment decides them, and
// SQLGetDiagRec reads what SQLError reads without clearing it.
TEST_F(Odbc3Interface, TheDriverGivesTheStatesOfTheEnvironmentsVersion) {
    // Loads the driver library itself. DRIVER_CALL invokes the named function from lib, so these
    // handles belong to the driver and the driver manager never sees them.
    DriverLib lib;
    for (SQLINTEGER version : kVersions) {
        SCOPED_TRACE(Name(version));
        SQLHENV env = nullptr;
        SQLHDBC dbc = nullptr;
        SQLHSTMT stmt = nullptr;
        ASSERT_EQ(DRIVER_CALL(lib, SQLAllocHandle, SQLSMALLINT{SQL_HANDLE_ENV}, nullptr, &env),
                  SQL_SUCCESS);
        // The undeclared case sets no version. The check below then shows what the driver assumes
        // on its own.
        if (version != kUndeclared) {
            ASSERT_EQ(DRIVER_CALL(lib, SQLSetEnvAttr, env, SQLINTEGER{SQL_ATTR_ODBC_VERSION},
                                  reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(version)),
                                  SQLINTEGER{0}),
                      SQL_SUCCESS);
        }
        SQLUINTEGER declared = 0;
        ASSERT_EQ(DRIVER_CALL(lib, SQLGetEnvAttr, env, SQLINTEGER{SQL_ATTR_ODBC_VERSION}, &declared,
                              SQLINTEGER{0}, nullptr),
                  SQL_SUCCESS);
        // An environment with no version set reports SQL_OV_ODBC2. Any declared version reads back
        // unchanged.
        EXPECT_EQ(declared, version == kUndeclared ? SQLUINTEGER{SQL_OV_ODBC2}
                                                   : static_cast<SQLUINTEGER>(version));
        ASSERT_EQ(DRIVER_CALL(lib, SQLAllocHandle, SQLSMALLINT{SQL_HANDLE_DBC}, env, &dbc),
                  SQL_SUCCESS);
        ASSERT_TRUE(SQL_SUCCEEDED(
            DRIVER_CALL(lib, SQLConnect, dbc, (SQLCHAR*)kDsn, SQLSMALLINT{SQL_NTS}, (SQLCHAR*)kUser,
                        SQLSMALLINT{SQL_NTS}, (SQLCHAR*)kPassword, SQLSMALLINT{SQL_NTS})));
        ASSERT_EQ(DRIVER_CALL(lib, SQLAllocHandle, SQLSMALLINT{SQL_HANDLE_STMT}, dbc, &stmt),
                  SQL_SUCCESS);
        for (const StateCase& k : StateCases()) {
            // This case is left out because it depends on an open result. The lambdas call the
            // driver manager's functions, which cannot act on these driver handles, so the other
            // cases are redone by hand below.
            if (std::strcmp(k.what, "column number out of range") == 0) continue;
            SCOPED_TRACE(k.what);
            // The cases through the driver's own entry points.
            SQLRETURN rc;
            if (std::strcmp(k.what, "unknown statement option") == 0) {
                SQLULEN v = 0;
                rc = DRIVER_CALL(lib, SQLGetStmtOption, stmt, SQLUSMALLINT{3000}, &v);
            } else {
                // Maps each case name to the same SQL its lambda sends. Any name not listed falls
                // through to the DELETE, which only the read-only case reaches.
                const char* sql =
                    std::strcmp(k.what, "unknown table") == 0    ? "SELECT * FROM NOWHERE"
                    : std::strcmp(k.what, "unknown column") == 0 ? "SELECT NOWHERE FROM COMPANY"
                    : std::strcmp(k.what, "syntax error") == 0   ? "INSERTS"
                                                                 : "DELETE FROM COMPANY";
                rc = DRIVER_CALL(lib, SQLExecDirect, stmt, (SQLCHAR*)sql, SQLINTEGER{SQL_NTS});
            }
            EXPECT_EQ(rc, SQL_ERROR);
            const char* want = Odbc3(version) ? k.odbc3 : k.odbc2;
            // Record 1, twice: reading does not clear it; there is no record 2.
            for (int read = 0; read < 2; ++read) {
                SQLCHAR state[6] = {}, msg[256] = {};
                SQLINTEGER native = -1;
                SQLSMALLINT len = 0;
                ASSERT_EQ(
                    DRIVER_CALL(lib, SQLGetDiagRec, SQLSMALLINT{SQL_HANDLE_STMT}, stmt,
                                SQLSMALLINT{1}, state, &native, msg, SQLSMALLINT{sizeof msg}, &len),
                    SQL_SUCCESS);
                EXPECT_STREQ((char*)state, want);
                EXPECT_STREQ((char*)msg, k.message);
                // The reported length is the full message length without a terminator. For
                // example, "Table not found: NOWHERE" gives 24.
                EXPECT_EQ(size_t(len), std::strlen(k.message));
                EXPECT_EQ(native, 0);
            }
            // Header field: record number 0 with SQL_DIAG_NUMBER gives the count of records.
            // Exactly one is expected.
            SQLINTEGER count = 0;
            char field[16] = {};
            EXPECT_EQ(DRIVER_CALL(lib, SQLGetDiagField, SQLSMALLINT{SQL_HANDLE_STMT}, stmt,
                                  SQLSMALLINT{0}, SQLSMALLINT{SQL_DIAG_NUMBER}, &count,
                                  SQLSMALLINT{0}, nullptr),
                      SQL_SUCCESS);
            EXPECT_EQ(count, 1);
            EXPECT_EQ(DRIVER_CALL(lib, SQLGetDiagField, SQLSMALLINT{SQL_HANDLE_STMT}, stmt,
                                  SQLSMALLINT{1}, SQLSMALLINT{SQL_DIAG_SQLSTATE}, field,
                                  SQLSMALLINT{sizeof field}, nullptr),
                      SQL_SUCCESS);
            EXPECT_STREQ(field, want);
            // The 8-byte message buffer is enough here: both SQLGetDiagRec calls that use it
            // expect SQL_NO_DATA and write no message.
            SQLCHAR state[6] = {}, msg[8] = {};
            EXPECT_EQ(
                DRIVER_CALL(lib, SQLGetDiagRec, SQLSMALLINT{SQL_HANDLE_STMT}, stmt, SQLSMALLINT{2},
                            state, nullptr, msg, SQLSMALLINT{sizeof msg}, nullptr),
                SQL_NO_DATA);
            // SQLError of the same application gives the same state, then clears it.
            DiagRecord d;
            SQLINTEGER native = 0;
            SQLCHAR text[256] = {};
            // With all three handles given, SQLError reads the statement's record. The state is
            // checked in the same buffer that the record-2 call used.
            EXPECT_EQ(DRIVER_CALL(lib, SQLError, env, dbc, stmt, state, &native, text,
                                  SQLSMALLINT{sizeof text}, nullptr),
                      SQL_SUCCESS);
            EXPECT_STREQ((char*)state, want);
            // After SQLError has taken record 1, record 1 is gone. This is the difference from
            // SQLGetDiagRec, which left it in place twice.
            EXPECT_EQ(
                DRIVER_CALL(lib, SQLGetDiagRec, SQLSMALLINT{SQL_HANDLE_STMT}, stmt, SQLSMALLINT{1},
                            state, nullptr, msg, SQLSMALLINT{sizeof msg}, nullptr),
                SQL_NO_DATA);
        }
        // Frees the driver's handles in reverse order, once for each version.
        DRIVER_CALL(lib, SQLFreeHandle, SQLSMALLINT{SQL_HANDLE_STMT}, stmt);
        DRIVER_CALL(lib, SQLDisconnect, dbc);
        DRIVER_CALL(lib, SQLFreeHandle, SQLSMALLINT{SQL_HANDLE_DBC}, dbc);
        DRIVER_CALL(lib, SQLFreeHandle, SQLSMALLINT{SQL_HANDLE_ENV}, env);
    }
}

// An ODBC 3 application's diagnostics last one call; an ODBC 2
// application's stay until read, as SQLError always had them.
TEST_F(Odbc3Interface, DiagnosticsEndWithTheNextCallOfAnOdbc3Application) {
    // Only one application of each kind is needed: ODBC 2 and ODBC 3.
    for (SQLINTEGER version : {SQLINTEGER{SQL_OV_ODBC2}, SQLINTEGER{SQL_OV_ODBC3}}) {
        SCOPED_TRACE(Name(version));
        App app(version);
        ASSERT_TRUE(app.connected);
        // This failure leaves a diagnostic record on the statement. The successful SQLExecDirect
        // that follows is what must remove it.
        ASSERT_EQ(SQLExecDirect(app.stmt, (SQLCHAR*)"SELECT * FROM NOWHERE", SQL_NTS), SQL_ERROR);
        ASSERT_EQ(SQLExecDirect(app.stmt, (SQLCHAR*)"SELECT NAME FROM COMPANY", SQL_NTS),
                  SQL_SUCCESS);
        // A successful call leaves no diagnostic behind, for either version.
        EXPECT_EQ(app.StmtDiag().rc, SQL_NO_DATA);
        // The result of the successful query is still intact and fetches its first row.
        EXPECT_EQ(SQLFetch(app.stmt), SQL_SUCCESS);
    }
}

// The catalog's column names and count and the date and time type codes.
TEST_F(Odbc3Interface, CatalogNamesAndTypeCodesFollowTheDeclaredVersion) {
    struct Expect {
        std::vector<std::string> tables;   // SQLTables' first two columns
        std::vector<std::string> columns;  // SQLColumns: columns 1, 2, 7 to 10
        size_t columnCount;
        std::vector<std::string> types;  // the type list: columns 3, 11, 12
        size_t typeCount;
        long date, time;  // type codes
    };
    // The counts 12 and 18 are the SQLColumns result widths, and 13 and 19 are the SQLGetTypeInfo
    // result widths. The ODBC 3 results add six columns to each.
    const Expect odbc2 = {
        {"TABLE_QUALIFIER", "TABLE_OWNER"},
        {"TABLE_QUALIFIER", "TABLE_OWNER", "PRECISION", "LENGTH", "SCALE", "RADIX"},
        12,
        {"PRECISION", "MONEY", "AUTO_INCREMENT"},
        13,
        SQL_DATE,
        SQL_TIME};
    const Expect odbc3 = {{"TABLE_CAT", "TABLE_SCHEM"},
                          {"TABLE_CAT", "TABLE_SCHEM", "COLUMN_SIZE", "BUFFER_LENGTH",
                           "DECIMAL_DIGITS", "NUM_PREC_RADIX"},
                          18,
                          {"COLUMN_SIZE", "FIXED_PREC_SCALE", "AUTO_UNIQUE_VALUE"},
                          19,
                          SQL_TYPE_DATE,
                          SQL_TYPE_TIME};
    for (SQLINTEGER version : kVersions) {
        SCOPED_TRACE(Name(version));
        const Expect& want = Odbc3(version) ? odbc3 : odbc2;
        App app(version);
        ASSERT_TRUE(app.connected);
        SQLHSTMT s = app.stmt;

        // Asks for the one table COMPANY. Only the names of the first two result columns are
        // compared.
        ASSERT_EQ(SQLTables(s, nullptr, 0, nullptr, 0, (SQLCHAR*)"COMPANY", SQL_NTS, nullptr, 0),
                  SQL_SUCCESS);
        std::vector<std::string> names = app.ColumnNames();
        EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 2), want.tables);
        // Each catalog call opens a result, so the cursor is closed before the next call on the
        // same statement.
        SQLFreeStmt(s, SQL_CLOSE);

        // SALES_CONTACT: CALL_DATE is its 5th column, START its 7th.
        ASSERT_EQ(SQLColumns(s, nullptr, 0, nullptr, 0, (SQLCHAR*)"SALES_CONTACT", SQL_NTS,
                             (SQLCHAR*)"CALL_DATE", SQL_NTS),
                  SQL_SUCCESS);
        names = app.ColumnNames();
        // The size is asserted first because the next lines index up to names[9].
        ASSERT_EQ(names.size(), want.columnCount);
        EXPECT_EQ(
            (std::vector<std::string>{names[0], names[1], names[6], names[7], names[8], names[9]}),
            want.columns);
        // Column 5 of SQLColumns is DATA_TYPE. Its first row must give the date code of the
        // declared version: SQL_DATE for ODBC 2 or SQL_TYPE_DATE for ODBC 3.
        EXPECT_EQ(app.NextNumber(5), want.date);
        // Columns 13 to 18 exist only in the 18-column ODBC 3 result, so they are read only for
        // those versions.
        if (Odbc3(version)) {
            EXPECT_EQ(app.Number(14), SQL_DATETIME);   // SQL_DATA_TYPE
            EXPECT_EQ(app.Number(15), SQL_CODE_DATE);  // SQL_DATETIME_SUB
            EXPECT_EQ(app.Number(17), 5);              // ORDINAL_POSITION
        }
        SQLFreeStmt(s, SQL_CLOSE);

        // The type list answers both codes of a type with its one row.
        for (SQLSMALLINT asked : {SQLSMALLINT{SQL_TYPE_TIME}, SQLSMALLINT{SQL_TIME}}) {
            // Either code, SQL_TYPE_TIME or SQL_TIME, must return the same single TIME row. Its
            // DATA_TYPE in column 2 is the declared version's code; columns 16 and 17 exist only
            // in the 19-column ODBC 3 list.
            ASSERT_EQ(SQLGetTypeInfo(s, asked), SQL_SUCCESS);
            names = app.ColumnNames();
            ASSERT_EQ(names.size(), want.typeCount);
            EXPECT_EQ((std::vector<std::string>{names[2], names[10], names[11]}), want.types);
            EXPECT_EQ(app.NextNumber(2), want.time);
            if (Odbc3(version)) {
                EXPECT_EQ(app.Number(16), SQL_DATETIME);
                EXPECT_EQ(app.Number(17), SQL_CODE_TIME);
            }
            // Exactly one row per request: a second fetch finds no data.
            EXPECT_EQ(SQLFetch(s), SQL_NO_DATA_FOUND);
            SQLFreeStmt(s, SQL_CLOSE);
        }

        // A query's date column.
        ASSERT_EQ(SQLExecDirect(s, (SQLCHAR*)"SELECT CALL_DATE, START FROM SALES_CONTACT", SQL_NTS),
                  SQL_SUCCESS);
        SQLSMALLINT type = 0;
        ASSERT_EQ(SQLDescribeCol(s, 1, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr),
                  SQL_SUCCESS);
        // Describing a query's columns gives the same version-dependent codes as the catalog:
        // CALL_DATE has the date code and START has the time code.
        EXPECT_EQ(type, want.date);
        ASSERT_EQ(SQLDescribeCol(s, 2, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr),
                  SQL_SUCCESS);
        EXPECT_EQ(type, want.time);
        SQLFreeStmt(s, SQL_CLOSE);
    }
}

// The descriptor fields clients ask of SQLColAttribute, from an ODBC 3
// application.
TEST_F(Odbc3Interface, ColAttributeAnswersTheFieldsClientsAsk) {
    App app(SQL_OV_ODBC3);
    ASSERT_TRUE(app.connected);
    SQLHSTMT s = app.stmt;
    ASSERT_EQ(SQLExecDirect(s,
                            (SQLCHAR*)"SELECT ACCOUNT_REF, CALL_DATE, DURATION AS LENGTH_OF_CALL "
                                      "FROM SALES_CONTACT",
                            SQL_NTS),
              SQL_SUCCESS);
    // The width and nullability of column 1 come from SQLDescribeCol rather than fixed numbers.
    // The LENGTH, OCTET_LENGTH, PRECISION and NULLABLE cases below must agree with them.
    SQLULEN refSize = 0;
    SQLSMALLINT refNullable = -1;
    ASSERT_EQ(SQLDescribeCol(s, 1, nullptr, 0, nullptr, nullptr, &refSize, nullptr, &refNullable),
              SQL_SUCCESS);
    ASSERT_GT(refSize, 0u);
    auto number = [&](SQLUSMALLINT col, SQLUSMALLINT field) {
        // Numeric fields come back through the last argument. The sentinel -12345 would show a
        // field that was left unwritten.
        SQLLEN n = -12345;
        EXPECT_EQ(SQLColAttribute(s, col, field, nullptr, 0, nullptr, &n), SQL_SUCCESS)
            << "field " << field;
        return long(n);
    };
    auto text = [&](SQLUSMALLINT col, SQLUSMALLINT field) {
        char buf[64] = {};
        SQLSMALLINT len = 0;
        EXPECT_EQ(SQLColAttribute(s, col, field, buf, sizeof buf, &len, nullptr), SQL_SUCCESS)
            << "field " << field;
        // The reported length must equal the text actually written, so no padding or stray bytes
        // are allowed.
        EXPECT_EQ(size_t(len), std::strlen(buf));
        return std::string(buf);
    };
    struct NumberCase {
        SQLUSMALLINT col, field;
        long value;
    };
    // SQL_DESC_COUNT is the number of selected columns, 3, whichever column is named. For the date
    // column, LENGTH 10 is the character count of yyyy-mm-dd, while OCTET_LENGTH is the size of
    // the C date structure.
    const NumberCase numbers[] = {
        {1, SQL_DESC_COUNT, 3},
        {1, SQL_DESC_CONCISE_TYPE, SQL_VARCHAR},
        {1, SQL_DESC_TYPE, SQL_VARCHAR},
        {1, SQL_DESC_LENGTH, long(refSize)},
        {1, SQL_DESC_OCTET_LENGTH, long(refSize)},
        {1, SQL_DESC_UNSIGNED, SQL_TRUE},
        {1, SQL_DESC_SEARCHABLE, SQL_PRED_SEARCHABLE},
        {1, SQL_DESC_UPDATABLE, SQL_ATTR_READONLY},
        {1, SQL_DESC_NULLABLE, refNullable},
        {1, SQL_DESC_NUM_PREC_RADIX, 0},
        {2, SQL_DESC_CONCISE_TYPE, SQL_TYPE_DATE},
        {2, SQL_DESC_TYPE, SQL_DATETIME},
        {2, SQL_DESC_DATETIME_INTERVAL_CODE, SQL_CODE_DATE},
        {2, SQL_DESC_OCTET_LENGTH, long(sizeof(SQL_DATE_STRUCT))},
        {2, SQL_DESC_LENGTH, 10},
        {2, SQL_DESC_PRECISION, 0},
        {2, SQL_DESC_SEARCHABLE, SQL_PRED_BASIC},
        {3, SQL_DESC_CONCISE_TYPE, SQL_TYPE_TIME},
        {3, SQL_DESC_UNNAMED, SQL_NAMED},
        // The ODBC 2 fields SQLColAttribute keeps.
        {1, SQL_COLUMN_LENGTH, long(refSize)},
        {1, SQL_COLUMN_PRECISION, long(refSize)},
        {2, SQL_COLUMN_SCALE, 0},
        {1, SQL_COLUMN_COUNT, 3},
    };
    for (const NumberCase& k : numbers) {
        SCOPED_TRACE("column " + std::to_string(k.col) + " field " + std::to_string(k.field));
        EXPECT_EQ(number(k.col, k.field), k.value);
    }
    struct TextCase {
        SQLUSMALLINT col, field;
        const char* value;
    };
    // Column 3's label and its ODBC 2 name are the alias, not DURATION. Column 1 has no alias, so
    // its label is the column name.
    const TextCase texts[] = {
        {1, SQL_DESC_NAME, "ACCOUNT_REF"},
        {1, SQL_DESC_LABEL, "ACCOUNT_REF"},
        {1, SQL_DESC_BASE_COLUMN_NAME, "ACCOUNT_REF"},
        {1, SQL_DESC_TYPE_NAME, "VARCHAR"},
        {1, SQL_DESC_TABLE_NAME, "SALES_CONTACT"},
        {1, SQL_DESC_BASE_TABLE_NAME, "SALES_CONTACT"},
        {1, SQL_DESC_LITERAL_PREFIX, "\""},
        {1, SQL_DESC_LITERAL_SUFFIX, "\""},
        {1, SQL_DESC_SCHEMA_NAME, ""},
        {1, SQL_DESC_CATALOG_NAME, ""},
        {2, SQL_DESC_TYPE_NAME, "DATE"},
        {2, SQL_DESC_LITERAL_PREFIX, ""},
        {3, SQL_DESC_LABEL, "LENGTH_OF_CALL"},
        {3, SQL_COLUMN_NAME, "LENGTH_OF_CALL"},
    };
    for (const TextCase& k : texts) {
        SCOPED_TRACE("column " + std::to_string(k.col) + " field " + std::to_string(k.field));
        EXPECT_EQ(text(k.col, k.field), k.value);
    }
    // A name cut short is a warning with the full length.
    char small[4] = {};
    SQLSMALLINT len = 0;
    EXPECT_EQ(SQLColAttribute(s, 1, SQL_DESC_NAME, small, sizeof small, &len, nullptr),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(len, SQLSMALLINT(std::strlen("ACCOUNT_REF")));
    EXPECT_EQ(app.StmtDiag().state, "01004");
    SQLLEN n = 0;
    // The query has three columns, so column 9 is refused with 07009, the ODBC 3 state seen in
    // StateCases.
    EXPECT_EQ(SQLColAttribute(s, 9, SQL_DESC_TYPE, nullptr, 0, nullptr, &n), SQL_ERROR);
    EXPECT_EQ(app.StmtDiag().state, "07009");
}

// Statement attributes: the row array of SQLFetchScroll and SQLFetch, the
// four descriptor handles, and attributes the driver has in one setting only.
TEST_F(Odbc3Interface, StatementAttributes) {
    App app(SQL_OV_ODBC3);
    ASSERT_TRUE(app.connected);
    SQLHSTMT s = app.stmt;
    // Every statement has its four descriptors, distinct and non-null.
    SQLHDESC descs[4] = {};
    const SQLINTEGER descAttrs[4] = {SQL_ATTR_APP_ROW_DESC, SQL_ATTR_APP_PARAM_DESC,
                                     SQL_ATTR_IMP_ROW_DESC, SQL_ATTR_IMP_PARAM_DESC};
    // Compares each handle with every earlier one, so all four are checked to be pairwise
    // distinct.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(SQLGetStmtAttr(s, descAttrs[i], &descs[i], 0, nullptr), SQL_SUCCESS);
        EXPECT_NE(descs[i], nullptr);
        for (int j = 0; j < i; ++j) EXPECT_NE(descs[i], descs[j]);
    }
    struct Case {
        SQLINTEGER attribute;
        SQLULEN value;
        SQLRETURN rc;
        const char* state;  // of a refused value
    };
    // Each value is passed as an integer cast into the pointer argument. A case expecting anything
    // other than SQL_SUCCESS gives the SQLSTATE it must leave.
    const Case cases[] = {
        {SQL_ATTR_MAX_ROWS, 5, SQL_SUCCESS, ""},
        {SQL_ATTR_QUERY_TIMEOUT, 7, SQL_SUCCESS, ""},
        {SQL_ATTR_CURSOR_SCROLLABLE, SQL_SCROLLABLE, SQL_SUCCESS, ""},
        {SQL_ATTR_CURSOR_SENSITIVITY, SQL_INSENSITIVE, SQL_SUCCESS, ""},
        {SQL_ATTR_CURSOR_SENSITIVITY, SQL_SENSITIVE, SQL_ERROR, "HYC00"},
        {SQL_ATTR_PARAMSET_SIZE, 1, SQL_SUCCESS, ""},
        {SQL_ATTR_PARAMSET_SIZE, 10, SQL_ERROR, "HYC00"},
        {SQL_ATTR_ROW_ARRAY_SIZE, 0, SQL_ERROR, "HY009"},
        {SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK, SQL_SUCCESS_WITH_INFO, "01S02"},
        {9999, 1, SQL_ERROR, "HY092"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("attribute " + std::to_string(k.attribute));
        EXPECT_EQ(SQLSetStmtAttr(s, k.attribute, (SQLPOINTER)k.value, 0), k.rc);
        // SQL_SUCCESS_WITH_INFO counts as a refusal here too. CONCUR_LOCK's state 01S02 means the
        // driver substituted a value, so that value is not read back.
        if (k.rc != SQL_SUCCESS) {
            EXPECT_EQ(app.StmtDiag().state, k.state);
            continue;
        }
        SQLULEN v = 0;
        ASSERT_EQ(SQLGetStmtAttr(s, k.attribute, &v, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(v, k.value);
    }
    // After SQL_SCROLLABLE was accepted, the cursor type reads as static.
    SQLULEN cursor = 0;
    ASSERT_EQ(SQLGetStmtAttr(s, SQL_ATTR_CURSOR_TYPE, &cursor, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(cursor, SQLULEN{SQL_CURSOR_STATIC});
    // 0 means no row limit, so the cap of 5 set above does not govern the fetches below.
    ASSERT_EQ(SQLSetStmtAttr(s, SQL_ATTR_MAX_ROWS, (SQLPOINTER)0, 0), SQL_SUCCESS);

    // Three rows a fetch; the last rowset is short.
    ASSERT_EQ(SQLSetStmtAttr(s, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)3, 0), SQL_SUCCESS);
    SQLULEN fetched = 0;
    SQLUSMALLINT status[3] = {};
    ASSERT_EQ(SQLSetStmtAttr(s, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(s, SQL_ATTR_ROW_STATUS_PTR, status, 0), SQL_SUCCESS);
    SQLINTEGER codes[3] = {};
    SQLLEN inds[3] = {};
    // Column-wise binding of column 1 to three-element arrays, one slot per row of the rowset.
    ASSERT_EQ(SQLBindCol(s, 1, SQL_C_SLONG, codes, 0, inds), SQL_SUCCESS);
    // TOP 4 gives rows 1 to 4. The first fetch takes rows 1 to 3 (fetched 3). The next takes row 4
    // alone (fetched 1, slot 1 has no row). ABSOLUTE 2 takes rows 2 to 4 (fetched 3). The next
    // step would start at row 5, so it finds no data.
    ASSERT_EQ(SQLExecDirect(s, (SQLCHAR*)"SELECT TOP 4 1 FROM SALES_LEDGER", SQL_NTS), SQL_SUCCESS)
        << app.StmtDiag().message;
    ASSERT_EQ(SQLFetch(s), SQL_SUCCESS);
    EXPECT_EQ(fetched, 3u);
    ASSERT_EQ(SQLFetchScroll(s, SQL_FETCH_NEXT, 0), SQL_SUCCESS);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(status[0], SQL_ROW_SUCCESS);
    EXPECT_EQ(status[1], SQL_ROW_NOROW);
    ASSERT_EQ(SQLFetchScroll(s, SQL_FETCH_ABSOLUTE, 2), SQL_SUCCESS);
    EXPECT_EQ(fetched, 3u);
    EXPECT_EQ(SQLFetchScroll(s, SQL_FETCH_NEXT, 0), SQL_NO_DATA);
    EXPECT_EQ(SQLCloseCursor(s), SQL_SUCCESS);
}

// The connection: SQL_DRIVER_ODBC_VER as each application knows the driver,
// the query timeout as the default of new statements, attributes clients ask.
TEST_F(Odbc3Interface, ConnectionAttributesAndInformation) {
    for (SQLINTEGER version : kVersions) {
        SCOPED_TRACE(Name(version));
        App app(version);
        ASSERT_TRUE(app.connected);
        char ver[16] = {};
        ASSERT_EQ(SQLGetInfo(app.dbc, SQL_DRIVER_ODBC_VER, ver, sizeof ver, nullptr), SQL_SUCCESS);
        // "03.80" for SQL_OV_ODBC3 and SQL_OV_ODBC3_80; "02.00" for the undeclared and ODBC 2
        // applications. The remaining checks are for ODBC 3 applications only.
        EXPECT_STREQ(ver, Odbc3(version) ? "03.80" : "02.00");
        if (!Odbc3(version)) continue;

        // The timeout set on the connection becomes the default of statements allocated
        // afterwards. Only the new statement is checked, not app.stmt, which existed before.
        ASSERT_EQ(SQLSetConnectAttr(app.dbc, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)9, 0),
                  SQL_SUCCESS);
        SQLHSTMT later = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, app.dbc, &later), SQL_SUCCESS);
        SQLULEN timeout = 0;
        ASSERT_EQ(SQLGetStmtAttr(later, SQL_ATTR_QUERY_TIMEOUT, &timeout, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(timeout, 9u);
        SQLFreeHandle(SQL_HANDLE_STMT, later);

        struct Case {
            SQLINTEGER attribute;
            SQLUINTEGER value;
        };
        const Case cases[] = {
            {SQL_ATTR_ACCESS_MODE, SQL_MODE_READ_ONLY},
            {SQL_ATTR_CONNECTION_DEAD, SQL_CD_FALSE},
            {SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_ON},
            {SQL_ATTR_QUERY_TIMEOUT, 9},
        };
        for (const Case& k : cases) {
            // The sentinel 12345 shows any attribute the driver leaves unwritten.
            SQLUINTEGER v = 12345;
            EXPECT_EQ(SQLGetConnectAttr(app.dbc, k.attribute, &v, sizeof v, nullptr), SQL_SUCCESS)
                << k.attribute;
            EXPECT_EQ(v, k.value) << k.attribute;
        }
        SQLUINTEGER moves = 0;
        ASSERT_EQ(SQLGetInfo(app.dbc, SQL_STATIC_CURSOR_ATTRIBUTES1, &moves, sizeof moves, nullptr),
                  SQL_SUCCESS);
        // Only the absolute bit is required of the static cursor. The forward-only cursor must
        // report exactly SQL_CA1_NEXT and nothing more.
        EXPECT_EQ(moves & SQL_CA1_ABSOLUTE, SQLUINTEGER{SQL_CA1_ABSOLUTE});
        ASSERT_EQ(
            SQLGetInfo(app.dbc, SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1, &moves, sizeof moves, nullptr),
            SQL_SUCCESS);
        EXPECT_EQ(moves, SQLUINTEGER{SQL_CA1_NEXT});
        // The connection is read-only with autocommit on, and a commit still succeeds.
        EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, app.dbc, SQL_COMMIT), SQL_SUCCESS);
        // The driver manager answers SQLGetFunctions from the exported functions.
        for (SQLUSMALLINT f : {SQL_API_SQLFETCHSCROLL, SQL_API_SQLCOLATTRIBUTE,
                               SQL_API_SQLGETDIAGREC, SQL_API_SQLEXTENDEDFETCH}) {
            // Starts false so that only a reported yes passes.
            SQLUSMALLINT supported = SQL_FALSE;
            EXPECT_EQ(SQLGetFunctions(app.dbc, f, &supported), SQL_SUCCESS);
            EXPECT_EQ(supported, SQL_TRUE) << "function " << f;
        }
    }
}

}  // namespace
