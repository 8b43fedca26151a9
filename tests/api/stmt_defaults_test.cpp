// Statement options set on the connection, through the driver manager: an
// ODBC 2 application's SQLSetConnectOption and an ODBC 3 application's
// SQLSetConnectAttr make the value the default of every statement allocated
// afterwards, by the statement's own rules (values refused, values changed);
// a statement allocated before keeps its own.

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <memory>
#include <string>

#include "tests/api/dm_fixture.h"

using vantor::test::CompanySuite;
using vantor::test::DriverText;
using vantor::test::OdbcConfig;

namespace {

// The data source name that AddSources registers and that App connects to; the two must stay the
// same string.
constexpr const char* kDsn = "StmtDefaults";

// App holds one environment and connection pair for one ODBC version and releases them in its
// destructor, so each test case gets fresh handles.
class App {
public:
    // odbc3 is true for any version other than SQL_OV_ODBC2, and it picks between the ODBC 3 and
    // ODBC 2 calls in SetOnConnection and ReadOnStatement.
    explicit App(SQLINTEGER version) : odbc3(version != SQL_OV_ODBC2) {
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
        // The version is passed as an integer inside the pointer argument. It is set before the
        // connection is allocated, because the driver manager requires it first.
        EXPECT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(version)), 0),
                  SQL_SUCCESS);
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
        // connected is true on SQL_SUCCESS or SQL_SUCCESS_WITH_INFO, and the destructor
        // disconnects only then.
        connected = SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR*)kDsn, SQL_NTS, (SQLCHAR*)"OVERSEE",
                                             SQL_NTS, (SQLCHAR*)"Secret1", SQL_NTS));
        EXPECT_TRUE(connected);
    }
    // Handles are freed in reverse order of allocation.
    ~App() {
        if (connected) SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    // Copying is deleted because two copies would free the same handles twice.
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Sets the option on the connection as an application of this version does.
    SQLRETURN SetOnConnection(SQLINTEGER option, SQLULEN value) {
        if (odbc3)
            return SQLSetConnectAttr(
                dbc, option, reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(value)), 0);
        // The ODBC 2 call takes a 16-bit option number, so the option is narrowed.
        return SQLSetConnectOption(dbc, static_cast<SQLUSMALLINT>(option), value);
    }
    SQLULEN ReadOnStatement(SQLHSTMT stmt, SQLINTEGER option) const {
        // 0xDEAD matches no taken or initial value in kOptions, so a read that writes nothing
        // fails the comparison.
        SQLULEN v = 0xDEAD;
        if (odbc3)
            EXPECT_EQ(SQLGetStmtAttr(stmt, option, &v, sizeof v, nullptr), SQL_SUCCESS);
        else
            EXPECT_EQ(SQLGetStmtOption(stmt, static_cast<SQLUSMALLINT>(option), &v), SQL_SUCCESS);
        return v;
    }
    // Returns the SQLSTATE of the connection's first diagnostic record. It returns "" when
    // SQLGetDiagRec finds no record, which matches the "" of a set that raised nothing.
    std::string ConnectionState() const {
        // state holds five SQLSTATE characters plus the terminator.
        SQLCHAR state[6] = {}, msg[256] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        if (!SQL_SUCCEEDED(
                SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, msg, sizeof msg, &len)))
            return "";
        return (char*)state;
    }

    bool odbc3;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool connected = false;
};

class StatementDefaults : public CompanySuite<StatementDefaults> {
public:
    static constexpr const char* kArea = "stmtdefaults";
    static void AddSources(OdbcConfig& config, const std::string& dir) {
        config.AddDsn(kDsn, {{"DataPathname", dir}});
    }
};

struct OptionCase {
    const char* name;
    SQLINTEGER option;
    SQLULEN set;
    SQLRETURN rc;        // of the set on the connection
    // Each application generation sees its own SQLSTATE. For example, the refused no-scan value
    // reports S1009 to ODBC 2 and HY024 to ODBC 3.
    const char* state2;  // its SQLSTATE for each generation ("" none)
    const char* state3;
    SQLULEN taken;    // what a statement allocated afterwards has
    SQLULEN initial;  // what a statement allocated before keeps
};
// Take "concurrency, changed": SQL_CONCUR_LOCK returns SQL_SUCCESS_WITH_INFO with 01S02, and the
// next statement reads SQL_CONCUR_READ_ONLY. Take "no scan, refused": 9 returns SQL_ERROR, and
// both statements keep SQL_NOSCAN_OFF.
const OptionCase kOptions[] = {
    {"max rows", SQL_MAX_ROWS, 5, SQL_SUCCESS, "", "", 5, 0},
    {"query timeout", SQL_QUERY_TIMEOUT, 7, SQL_SUCCESS, "", "", 7, 0},
    {
        "no scan",
        SQL_NOSCAN,
        SQL_NOSCAN_ON,
        SQL_SUCCESS,
        "",
        "",
        SQL_NOSCAN_ON,
        SQL_NOSCAN_OFF,
    },
    {"rowset size", SQL_ROWSET_SIZE, 4, SQL_SUCCESS, "", "", 4, 1},
    {"bind type", SQL_BIND_TYPE, 64, SQL_SUCCESS, "", "", 64, SQL_BIND_BY_COLUMN},
    {
        "retrieve data",
        SQL_RETRIEVE_DATA,
        SQL_RD_OFF,
        SQL_SUCCESS,
        "",
        "",
        SQL_RD_OFF,
        SQL_RD_ON,
    },
    {"cursor type", SQL_CURSOR_TYPE, SQL_CURSOR_STATIC, SQL_SUCCESS, "", "", SQL_CURSOR_STATIC,
     SQL_CURSOR_FORWARD_ONLY},
    {"bookmarks", SQL_USE_BOOKMARKS, SQL_UB_ON, SQL_SUCCESS, "", "", SQL_UB_ON, SQL_UB_OFF},
    {"concurrency, changed", SQL_CONCURRENCY, SQL_CONCUR_LOCK, SQL_SUCCESS_WITH_INFO, "01S02",
     "01S02", SQL_CONCUR_READ_ONLY, SQL_CONCUR_READ_ONLY},
    {
        "max length, changed",
        SQL_MAX_LENGTH,
        100,
        SQL_SUCCESS_WITH_INFO,
        "01S02",
        "01S02",
        0,
        0,
    },
    {"no scan, refused", SQL_NOSCAN, 9, SQL_ERROR, "S1009", "HY024", SQL_NOSCAN_OFF,
     SQL_NOSCAN_OFF},
};

TEST_F(StatementDefaults, EachOptionSetOnTheConnectionIsTheNextStatementsDefault) {
    // Every case runs once per version with a new App, so an option set in one case cannot carry
    // into the next.
    for (SQLINTEGER version : {SQL_OV_ODBC2, SQL_OV_ODBC3}) {
        for (const OptionCase& c : kOptions) {
            const bool odbc3 = version != SQL_OV_ODBC2;
            SCOPED_TRACE(std::string(c.name) + (odbc3 ? " (ODBC 3)" : " (ODBC 2)"));
            App app(version);
            ASSERT_TRUE(app.connected);
            SQLHSTMT before = SQL_NULL_HSTMT, after = SQL_NULL_HSTMT;
            // before is allocated ahead of the set, so it must still read the initial value.
            ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, app.dbc, &before), SQL_SUCCESS);
            EXPECT_EQ(app.SetOnConnection(c.option, c.set), c.rc);
            // The diagnostic is read straight after the set, because the next call on the
            // connection, SQLAllocHandle, clears its diagnostics.
            EXPECT_EQ(app.ConnectionState(), odbc3 ? c.state3 : c.state2);
            ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, app.dbc, &after), SQL_SUCCESS);
            EXPECT_EQ(app.ReadOnStatement(after, c.option), c.taken);
            EXPECT_EQ(app.ReadOnStatement(before, c.option), c.initial);
            // Statements are freed before App's destructor disconnects.
            SQLFreeHandle(SQL_HANDLE_STMT, after);
            SQLFreeHandle(SQL_HANDLE_STMT, before);
        }
    }
}

// The default does what the statement's own option does: a row limit set on
// the connection limits the next statement's result.
TEST_F(StatementDefaults, ARowLimitOnTheConnectionLimitsTheResult) {
    for (SQLINTEGER version : {SQL_OV_ODBC2, SQL_OV_ODBC3}) {
        App app(version);
        ASSERT_TRUE(app.connected);
        // The limit is set before the statement exists, so the statement only has it as a default.
        ASSERT_EQ(app.SetOnConnection(SQL_MAX_ROWS, 2), SQL_SUCCESS);
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, app.dbc, &stmt), SQL_SUCCESS);
        ASSERT_EQ(SQLExecDirect(stmt, (SQLCHAR*)"SELECT ACCOUNT_REF FROM SALES_LEDGER", SQL_NTS),
                  SQL_SUCCESS);
        int rows = 0;
        while (SQLFetch(stmt) == SQL_SUCCESS) ++rows;
        EXPECT_EQ(rows, 2);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
}

}  // namespace
