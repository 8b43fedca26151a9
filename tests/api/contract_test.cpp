// The ODBC contract as clients read it, through the driver manager on a
// generated company, from ODBC 2 applications and (where they meet it
// differently) ODBC 3 applications: cut texts reported as such, statement
// options written whole, the connection-string grammar, the query timeout and
// SQL_MAX_ROWS, small points of the type list, parameters, scrolling and
// column sizes, and messages a person understands.

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/api/dm_fixture.h"

using vantor::test::Diagnostic;
using vantor::test::DiagRecord;
using vantor::test::DriverText;
using vantor::test::OdbcConfig;

namespace {

constexpr const char* kDsn = "Contract";
constexpr const char* kAdmin = "OVERSEE";
constexpr const char* kAdminPassword = "Secret1";
// A user whose password holds the characters the grammar treats specially.
constexpr const char* kClerk = "CLERK";
constexpr const char* kClerkPassword = "pa;ss}w";

// An environment of either ODBC version with one connection, freed at the end.
class Conn {
public:
    // Declares the environment's ODBC version before any connection is allocated, so the driver
    // manager treats the whole session as an ODBC 2 or an ODBC 3 application. The expected
    // SQLSTATEs later depend on that choice, for example S1T00 against HYT00.
    explicit Conn(bool odbc3) {
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
        EXPECT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                (SQLPOINTER)(odbc3 ? SQL_OV_ODBC3 : SQL_OV_ODBC2), 0),
                  SQL_SUCCESS);
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    }
    // Frees the handles children first: the statement, then the connection once disconnected, then
    // the environment. The connected flag guards SQLDisconnect, so a refused connect still frees
    // its handles.
    ~Conn() {
        if (stmt) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (connected) SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    // Copies are forbidden because two objects holding the same handles would each free them in
    // their destructors.
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;

    // Allocates a statement only when the connect succeeds, so after a failed Connect the stmt
    // field stays null and the destructor skips it.
    SQLRETURN Connect(const char* uid = kAdmin, const char* pwd = kAdminPassword) {
        SQLRETURN rc = SQLConnect(dbc, (SQLCHAR*)kDsn, SQL_NTS, (SQLCHAR*)uid, SQL_NTS,
                                  (SQLCHAR*)pwd, SQL_NTS);
        // Tests that connect with SQLDriverConnect bypass this method and set connected by hand,
        // so the destructor still disconnects.
        connected = SQL_SUCCEEDED(rc);
        if (connected) {
            EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
        }
        return rc;
    }
    DiagRecord StmtError() { return Diagnostic(env, dbc, stmt); }
    // Every pending diagnostic of the statement (or of the connection when
    // stmt is null) has been read; true when one of them had that state.
    bool Reported(const std::string& state, SQLHSTMT on) {
        // The loop ends only on a record with an empty state. It reads past a match, so no record
        // is left queued to confuse a later Reported or StmtError call on the same handle.
        bool seen = false;
        for (DiagRecord d = Diagnostic(env, dbc, on); !d.state.empty();
             d = Diagnostic(env, dbc, on))
            seen = seen || d.state == state;
        return seen;
    }
    DiagRecord DbcError() { return Diagnostic(env, dbc, SQL_NULL_HSTMT); }
    // Joins the SQLSTATE and the driver's message text with one space. Tests print it on failure,
    // and MessagesSayWhatIsWrong compares the whole string against its expected outcome.
    std::string Failure() {
        DiagRecord d = StmtError();
        return d.state + " " + DriverText(d.message);
    }

    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    bool connected = false;
};

class Contract : public ::testing::Test {
protected:
    // Runs once for the suite. It generates a company with an extra user whose password holds
    // grammar characters, then registers the Contract DSN on the generated directory. ok_ stays
    // false when generation gives no directory, so every test then fails in SetUp instead of
    // running against nothing.
    static void SetUpTestSuite() {
#ifdef VANTOR_MKCOMPANY
        config_ = new OdbcConfig("contract");
        const std::string user = std::string(kClerk) + ":" + kClerkPassword + ":all";
        const std::string dir =
            vantor::test::GenerateCompany(*config_, "company", {"--user", user});
        if (!dir.empty()) config_->AddDsn(kDsn, {{"DataPathname", dir}});
        ok_ = !dir.empty();
#endif
    }
    static void TearDownTestSuite() {
        delete config_;
        config_ = nullptr;
    }
    // Without the generator macro every test is skipped. With it, a failed generation stops each
    // test at the assertion.
    void SetUp() override {
#ifndef VANTOR_MKCOMPANY
        GTEST_SKIP() << "the company generator is not built";
#endif
        ASSERT_TRUE(ok_);
    }

    // Rows of a query (first column as text), or -1 with a failure recorded.
    static long CountRows(SQLHSTMT stmt) {
        // Counts only SQL_SUCCESS fetches. A SQL_SUCCESS_WITH_INFO row ends the loop early and
        // fails the expectation on the return code.
        long n = 0;
        SQLRETURN rc;
        while ((rc = SQLFetch(stmt)) == SQL_SUCCESS) ++n;
        EXPECT_EQ(rc, SQL_NO_DATA_FOUND);
        // Closes the cursor so the same statement can be prepared or executed again by the caller.
        SQLFreeStmt(stmt, SQL_CLOSE);
        return n;
    }

    // Shared by every test in the suite. SetUpTestSuite creates it and TearDownTestSuite deletes
    // it.
    static OdbcConfig* config_;
    static bool ok_;
};

OdbcConfig* Contract::config_ = nullptr;
bool Contract::ok_ = false;

// ---- item: a cut text is SQL_SUCCESS_WITH_INFO, 01004, full length ----

TEST_F(Contract, CutTextsAreReportedWithTheirFullLength) {
    // Each ODBC version gets its own environment and connection, built and torn down within one
    // iteration.
    for (bool odbc3 : {false, true}) {
        SCOPED_TRACE(odbc3 ? "ODBC 3" : "ODBC 2");
        Conn c(odbc3);
        const std::string in =
            std::string("DSN=") + kDsn + ";UID=" + kAdmin + ";PWD=" + kAdminPassword;
        // The input is 36 characters, so the expected output is 37. An 8-byte buffer keeps 7 of
        // them, "DSN=Con", plus the terminator. outLen must still report 37.
        const std::string fullOut = in + ";";  // DSN, UID and PWD, each ended by ";"
        SQLCHAR out[8] = {};
        SQLSMALLINT outLen = 0;
        ASSERT_EQ(SQLDriverConnect(c.dbc, nullptr, (SQLCHAR*)in.c_str(), SQL_NTS, out, sizeof out,
                                   &outLen, SQL_DRIVER_NOPROMPT),
                  SQL_SUCCESS_WITH_INFO);
        c.connected = true;
        EXPECT_TRUE(c.Reported("01004", SQL_NULL_HSTMT));
        EXPECT_EQ(outLen, SQLSMALLINT(fullOut.size()));
        EXPECT_EQ(std::string((char*)out), fullOut.substr(0, sizeof out - 1));
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &c.stmt), SQL_SUCCESS);

        // Each call that returns a text, with a buffer too small for it.
        struct Case {
            const char* what;
            std::function<SQLRETURN(char* buf, SQLSMALLINT size, SQLSMALLINT* len)> call;
            size_t full;      // the length reported
            bool diagnostic;  // records 01004 on the handle it was given
            // Selects which handle Reported drains: the statement for column calls, the connection
            // for SQLGetInfo.
            bool onStatement;
        };
        const char* longName = "SELECT NAME AS A_RATHER_LONG_COLUMN_NAME FROM COMPANY";
        // Preparing is enough for SQLDescribeCol and SQLColAttributes to describe column 1 without
        // executing the query.
        ASSERT_EQ(SQLPrepare(c.stmt, (SQLCHAR*)longName, SQL_NTS), SQL_SUCCESS);
        // The full driver version text, whose length is what SQLGetInfo must report when the
        // buffer cuts it.
        const std::string driverVer = "2.00.0217 Tarn Vantor v11 ODBC Driver";
        std::vector<Case> cases = {
            {"SQLGetInfo",
             [&](char* b, SQLSMALLINT n, SQLSMALLINT* l) {
                 return SQLGetInfo(c.dbc, SQL_DRIVER_VER, b, n, l);
             },
             driverVer.size(), true, false},
            {"SQLDescribeCol",
             [&](char* b, SQLSMALLINT n, SQLSMALLINT* l) {
                 return SQLDescribeCol(c.stmt, 1, (SQLCHAR*)b, n, l, nullptr, nullptr, nullptr,
                                       nullptr);
             },
             std::strlen("A_RATHER_LONG_COLUMN_NAME"), true, true},
        };
        // Runs only under ODBC 2.
        if (!odbc3) {
            // SQLColAttributes is the ODBC 2 call (the manager maps ODBC 3's).
            cases.push_back({"SQLColAttributes",
                             [&](char* b, SQLSMALLINT n, SQLSMALLINT* l) {
                                 return SQLColAttributes(c.stmt, 1, SQL_COLUMN_NAME, b, n, l,
                                                         nullptr);
                             },
                             std::strlen("A_RATHER_LONG_COLUMN_NAME"), true, true});
        }
        for (const Case& k : cases) {
            SCOPED_TRACE(k.what);
            // A 6-byte buffer holds 5 characters and a terminator. For the column name of 25
            // characters, buf should read "A_RAT" and len should be 25.
            char buf[6] = {};
            SQLSMALLINT len = 0;
            EXPECT_EQ(k.call(buf, sizeof buf, &len), SQL_SUCCESS_WITH_INFO);
            EXPECT_EQ(size_t(len), k.full);
            // A string length of exactly 5 shows the driver filled the buffer up to its last byte
            // and still terminated it.
            EXPECT_EQ(std::strlen(buf), sizeof buf - 1);
            EXPECT_TRUE(c.Reported("01004", k.onStatement ? c.stmt : SQL_NULL_HSTMT));
        }

        // SQLError itself: a cut message is a warning with the full length.
        EXPECT_EQ(SQLExecDirect(c.stmt, (SQLCHAR*)"SELECT * FROM NOWHERE", SQL_NTS), SQL_ERROR);
        // msg holds 7 characters. msgLen must reach at least the 15 characters of "Table not
        // found", so the reported length is the full message rather than the cut one.
        SQLCHAR state[6] = {}, msg[8] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT msgLen = 0;
        EXPECT_EQ(SQLError(c.env, c.dbc, c.stmt, state, &native, msg, sizeof msg, &msgLen),
                  SQL_SUCCESS_WITH_INFO);
        EXPECT_GE(size_t(msgLen), std::strlen("Table not found"));
        EXPECT_EQ(std::strlen((char*)msg), sizeof msg - 1);
    }
}

// ---- item: statement options written whole ----

TEST_F(Contract, StatementOptionsFillTheWholeSqlulen) {
    for (bool odbc3 : {false, true}) {
        SCOPED_TRACE(odbc3 ? "ODBC 3" : "ODBC 2");
        Conn c(odbc3);
        ASSERT_TRUE(SQL_SUCCEEDED(c.Connect()));
        struct Case {
            SQLUSMALLINT option;
            bool set;  // set to `value` first
            SQLULEN value;
        };
        // Options with set false are read back without being written first. They check defaults
        // (read-only concurrency, no maximum length, async off) and the row number that results
        // from the fetch.
        const Case cases[] = {
            {SQL_CURSOR_TYPE, true, SQL_CURSOR_STATIC},
            {SQL_CONCURRENCY, false, SQL_CONCUR_READ_ONLY},
            {SQL_RETRIEVE_DATA, true, SQL_RD_OFF},
            {SQL_USE_BOOKMARKS, true, SQL_UB_ON},
            {SQL_BIND_TYPE, true, 48},
            {SQL_MAX_ROWS, true, 7},
            {SQL_MAX_LENGTH, false, 0},
            {SQL_KEYSET_SIZE, true, 9},
            {SQL_ROWSET_SIZE, true, 3},
            {SQL_QUERY_TIMEOUT, true, 11},
            {SQL_NOSCAN, true, SQL_NOSCAN_ON},
            {SQL_ASYNC_ENABLE, false, SQL_ASYNC_ENABLE_OFF},
            {SQL_SIMULATE_CURSOR, true, SQL_SC_UNIQUE},
            {SQL_ROW_NUMBER, false, 2},  // after two fetches below
        };
        for (const Case& k : cases) {
            if (!k.set) continue;
            // ODBC 3 passes the value in the pointer argument of SQLSetStmtAttr, while ODBC 2
            // passes it as an integer to SQLSetStmtOption. Both must store the same value.
            const SQLRETURN rc = odbc3 ? SQLSetStmtAttr(c.stmt, k.option, (SQLPOINTER)k.value, 0)
                                       : SQLSetStmtOption(c.stmt, k.option, k.value);
            EXPECT_EQ(rc, SQL_SUCCESS) << k.option << " " << c.Failure();
        }
        ASSERT_EQ(SQLSetStmtOption(c.stmt, SQL_BIND_TYPE, SQL_BIND_BY_COLUMN), SQL_SUCCESS);
        ASSERT_EQ(SQLExecDirect(c.stmt, (SQLCHAR*)"SELECT ACCOUNT_REF FROM SALES_LEDGER", SQL_NTS),
                  SQL_SUCCESS)
            << c.Failure();
        SQLULEN count = 0;
        // Sized for the rowset of 3 set above, one status entry per row.
        SQLUSMALLINT status[3];
        // Absolute position 2 makes row 2 the first row of the rowset, and that is the value the
        // SQL_ROW_NUMBER case expects.
        ASSERT_EQ(SQLExtendedFetch(c.stmt, SQL_FETCH_ABSOLUTE, 2, &count, status), SQL_SUCCESS)
            << c.Failure();
        for (const Case& k : cases) {
            SQLULEN v;
            // Fills v with all-ones bytes first. A getter that writes only part of the SQLULEN
            // leaves the rest set and fails the comparison.
            std::memset(&v, 0xFF, sizeof v);
            const SQLRETURN rc = odbc3 ? SQLGetStmtAttr(c.stmt, k.option, &v, 0, nullptr)
                                       : SQLGetStmtOption(c.stmt, k.option, &v);
            ASSERT_EQ(rc, SQL_SUCCESS) << k.option << " " << c.Failure();
            const SQLULEN expected = k.option == SQL_BIND_TYPE ? SQL_BIND_BY_COLUMN : k.value;
            EXPECT_EQ(v, expected) << "option " << k.option;
        }
        // The bookmark of the current row too.
        SQLULEN bookmark;
        std::memset(&bookmark, 0xFF, sizeof bookmark);
        ASSERT_EQ(SQLGetStmtOption(c.stmt, SQL_GET_BOOKMARK, &bookmark), SQL_SUCCESS);
        // The bookmark was pre-filled with all-ones bytes. Any byte the driver leaves unwritten
        // keeps the value at or above 0xFFFFFFFF, so a smaller value shows the whole field was
        // written.
        EXPECT_LT(bookmark, SQLULEN{0xFFFFFFFF});
    }
}

// ---- item: the connection-string grammar ----

TEST_F(Contract, ConnectionStringsFollowTheOdbcGrammar) {
    struct Case {
        std::string in;
        bool connects;
        const char* outContains;  // in the output string when it connects
    };
    const std::string dsn = std::string("DSN=") + kDsn + ";";
    // In the first case "}}" inside braces is one literal "}". In the second, the unbraced
    // password stops at the first ";" and the rest is a stray fragment, so the login is refused.
    // Spaces around keywords and values are dropped from the output string. In the fourth case
    // "UID=CLERK" is part of the Description value, so no user is given. A repeated UID keeps its
    // first value.
    const Case cases[] = {
        // A password with ";" and "}" in braces; the output string braces it again.
        {dsn + "UID=CLERK;PWD={pa;ss}}w}", true, "PWD={pa;ss}}w};"},
        {dsn + "UID=CLERK;PWD=pa;ss}w", false, nullptr},  // unbraced, ";" ends it
        {dsn + "UID=OVERSEE; PWD = {Secret1} ", true, "UID=OVERSEE;PWD=Secret1;"},
        // A keyword inside another value is text of that value.
        {dsn + "Description=my UID=CLERK;PWD={pa;ss}}w}", false, nullptr},
        {dsn + "PWD=Secret1;UID=OVERSEE;UID=CLERK", true, "UID=OVERSEE;"},  // the first counts
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.in);
        for (bool odbc3 : {false, true}) {
            Conn c(odbc3);
            SQLCHAR out[512] = {};
            SQLSMALLINT len = 0;
            const SQLRETURN rc = SQLDriverConnect(c.dbc, nullptr, (SQLCHAR*)k.in.c_str(), SQL_NTS,
                                                  out, sizeof out, &len, SQL_DRIVER_NOPROMPT);
            c.connected = SQL_SUCCEEDED(rc);
            // A refused connection is expected as SQL_ERROR with 28000 on the connection handle,
            // under either ODBC version.
            if (!k.connects) {
                EXPECT_EQ(rc, SQL_ERROR);
                EXPECT_EQ(c.DbcError().state, "28000");
                continue;
            }
            ASSERT_TRUE(SQL_SUCCEEDED(rc)) << c.DbcError().message;
            // Checks only a fragment of the output string, so key order and the other pairs are
            // free.
            EXPECT_NE(std::string((char*)out).find(k.outContains), std::string::npos) << out;
        }
    }
}

// ---- item: query timeout and SQL_MAX_ROWS ----

// A statement slow enough for a 1-second timeout on any machine: a
// three-way cross join of the audit trail, counted.
constexpr const char* kSlowQuery =
    "SELECT COUNT(*) FROM AUDIT_SPLIT A, AUDIT_SPLIT B, AUDIT_SPLIT C "
    "WHERE A.NET_AMOUNT > B.NET_AMOUNT";

TEST_F(Contract, QueryTimeoutEndsASlowStatement) {
    // kConnectionBefore sets the connection default before SQLConnect. kConnectionAfter sets it on
    // a live connection.
    enum Where { kStatement, kConnectionBefore, kConnectionAfter };
    struct Case {
        const char* what;
        bool odbc3;
        Where where;  // on the statement, or on the connection before or after connecting
        const char* state;
    };
    const Case cases[] = {
        {"statement option", false, kStatement, "S1T00"},
        {"connection default", false, kConnectionBefore, "S1T00"},
        {"connection default once connected", false, kConnectionAfter, "S1T00"},
        {"ODBC 3 statement attribute", true, kStatement, "HYT00"},
        {"ODBC 3 connection attribute", true, kConnectionBefore, "HYT00"},
        {"ODBC 3 connection attribute once connected", true, kConnectionAfter, "HYT00"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Conn c(k.odbc3);
        // Sets a 1-second default on the connection, as an ODBC 3 attribute or as an ODBC 2 option
        // to match the case.
        auto setOnConnection = [&] {
            const SQLRETURN rc =
                k.odbc3 ? SQLSetConnectAttr(c.dbc, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)1, 0)
                        : SQLSetConnectOption(c.dbc, SQL_QUERY_TIMEOUT, 1);
            EXPECT_TRUE(SQL_SUCCEEDED(rc)) << c.DbcError().message;
        };
        if (k.where == kConnectionBefore) setOnConnection();
        ASSERT_TRUE(SQL_SUCCEEDED(c.Connect()));
        if (k.where == kConnectionAfter) {
            // The default applies to statements allocated afterwards.
            setOnConnection();
            // pyodbc's `timeout` sets the connection timeout too: accepted.
            if (k.odbc3) {
                EXPECT_EQ(SQLSetConnectAttr(c.dbc, SQL_ATTR_CONNECTION_TIMEOUT, (SQLPOINTER)1, 0),
                          SQL_SUCCESS);
            }
            // The statement allocated by Connect predates the new default, so it is freed and
            // replaced to make the check below meaningful.
            ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, c.stmt), SQL_SUCCESS);
            ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &c.stmt), SQL_SUCCESS);
        }
        if (k.where == kStatement) {
            const SQLRETURN rc =
                k.odbc3 ? SQLSetStmtAttr(c.stmt, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)1, 0)
                        : SQLSetStmtOption(c.stmt, SQL_QUERY_TIMEOUT, 1);
            ASSERT_EQ(rc, SQL_SUCCESS) << c.Failure();
        }
        // Whichever of the three places set the timeout, the statement must report 1 second.
        SQLULEN timeout = 0;
        ASSERT_EQ(k.odbc3 ? SQLGetStmtAttr(c.stmt, SQL_ATTR_QUERY_TIMEOUT, &timeout, 0, nullptr)
                          : SQLGetStmtOption(c.stmt, SQL_QUERY_TIMEOUT, &timeout),
                  SQL_SUCCESS);
        EXPECT_EQ(timeout, 1u);

        // Should the timeout not work, a cancel after 30 seconds bounds the test.
        std::promise<void> done;
        std::future<void> finished = done.get_future();
        // Waits up to 30 seconds for the promise. Only when it is not fulfilled by then does it
        // cancel the statement from this second thread.
        std::thread watchdog([&] {
            if (finished.wait_for(std::chrono::seconds(30)) == std::future_status::timeout)
                SQLCancel(c.stmt);
        });
        const auto start = std::chrono::steady_clock::now();
        const SQLRETURN rc = SQLExecDirect(c.stmt, (SQLCHAR*)kSlowQuery, SQL_NTS);
        const auto seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
        // Fulfilling the promise lets the watchdog return without cancelling. Joining before the
        // assertion below matters: an early return from ASSERT with the thread still joinable
        // would end the process in std::thread's destructor.
        done.set_value();
        watchdog.join();
        ASSERT_EQ(rc, SQL_ERROR);
        DiagRecord d = c.StmtError();
        EXPECT_EQ(d.state, k.state);
        EXPECT_EQ(DriverText(d.message), "Timeout expired");
        // The window of 0.9 to 5 seconds shows the 1-second timeout ended the statement, not the
        // 30-second watchdog.
        EXPECT_GE(seconds.count(), 0.9);
        EXPECT_LT(seconds.count(), 5.0);

        // Without the timeout the next statement runs to its end.
        ASSERT_EQ(SQLSetStmtOption(c.stmt, SQL_QUERY_TIMEOUT, 0), SQL_SUCCESS);
        ASSERT_EQ(SQLExecDirect(c.stmt, (SQLCHAR*)"SELECT COUNT(*) FROM AUDIT_SPLIT", SQL_NTS),
                  SQL_SUCCESS)
            << c.Failure();
        EXPECT_EQ(CountRows(c.stmt), 1);
    }
}

TEST_F(Contract, MaxRowsAppliesAtEachExecution) {
    Conn c(false);
    ASSERT_TRUE(SQL_SUCCEEDED(c.Connect()));
    struct Case {
        const char* sql;
        SQLULEN maxRowsAtPrepare;
        SQLULEN maxRowsAtExecute;
        long rows;
    };
    const Case cases[] = {
        {"SELECT ACCOUNT_REF FROM SALES_LEDGER", 0, 3, 3},         // set after the prepare
        {"SELECT ACCOUNT_REF FROM SALES_LEDGER", 3, 0, -1},        // cleared after it: every row
        {"SELECT TOP 10 ACCOUNT_REF FROM SALES_LEDGER", 0, 4, 4},  // smaller than TOP
        {"SELECT TOP 2 ACCOUNT_REF FROM SALES_LEDGER", 0, 5, 2},   // larger than TOP
        {"SELECT TOP 10 ACCOUNT_REF FROM SALES_LEDGER ORDER BY BALANCE", 0, 4, 4},
    };
    ASSERT_EQ(SQLExecDirect(c.stmt, (SQLCHAR*)"SELECT ACCOUNT_REF FROM SALES_LEDGER", SQL_NTS),
              SQL_SUCCESS);
    const long all = CountRows(c.stmt);
    // More than 10 rows guarantees that TOP 10 and the smaller limits actually cut the result.
    ASSERT_GT(all, 10);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sql);
        ASSERT_EQ(SQLSetStmtOption(c.stmt, SQL_MAX_ROWS, k.maxRowsAtPrepare), SQL_SUCCESS);
        ASSERT_EQ(SQLPrepare(c.stmt, (SQLCHAR*)k.sql, SQL_NTS), SQL_SUCCESS) << c.Failure();
        ASSERT_EQ(SQLSetStmtOption(c.stmt, SQL_MAX_ROWS, k.maxRowsAtExecute), SQL_SUCCESS);
        // Twice: each execution takes the option as it is.
        for (int run = 0; run < 2; ++run) {
            ASSERT_EQ(SQLExecute(c.stmt), SQL_SUCCESS) << c.Failure();
            EXPECT_EQ(CountRows(c.stmt), k.rows < 0 ? all : k.rows);
        }
    }
}

// ---- item: small contract points ----

TEST_F(Contract, TypeListAnswersTheOdbc3DateAndTimeCodes) {
    for (bool odbc3 : {false, true}) {
        SCOPED_TRACE(odbc3 ? "ODBC 3" : "ODBC 2");
        Conn c(odbc3);
        ASSERT_TRUE(SQL_SUCCEEDED(c.Connect()));
        // Lists the first column (TYPE_NAME) of each SQLGetTypeInfo row, each followed by ";". It
        // closes the cursor so the next call can reuse the statement.
        auto names = [&](SQLSMALLINT type) {
            std::string all;
            EXPECT_EQ(SQLGetTypeInfo(c.stmt, type), SQL_SUCCESS) << type << " " << c.Failure();
            char name[64];
            SQLLEN len;
            while (SQLFetch(c.stmt) == SQL_SUCCESS) {
                EXPECT_EQ(SQLGetData(c.stmt, 1, SQL_C_CHAR, name, sizeof name, &len), SQL_SUCCESS);
                all += std::string(name) + ";";
            }
            SQLFreeStmt(c.stmt, SQL_CLOSE);
            return all;
        };
        const struct {
            SQLSMALLINT odbc3Code, odbc2Code;
            const char* rows;
        } cases[] = {{91, 9, "DATE;"}, {92, 10, "TIME;"}, {93, 11, ""}};
        for (const auto& k : cases) {
            EXPECT_EQ(names(k.odbc3Code), k.rows) << k.odbc3Code;
            EXPECT_EQ(names(k.odbc2Code), k.rows) << k.odbc2Code;
        }
    }
}

TEST_F(Contract, SmallContractPoints) {
    Conn c(false);
    ASSERT_TRUE(SQL_SUCCEEDED(c.Connect()));
    SQLHSTMT s = c.stmt;

    // Markers stay counted after an execution and after SQL_RESET_PARAMS.
    ASSERT_EQ(SQLPrepare(s,
                         (SQLCHAR*)"SELECT NAME FROM SALES_LEDGER WHERE ACCOUNT_REF = ? OR "
                                   "BALANCE > ?",
                         SQL_NTS),
              SQL_SUCCESS);
    SQLSMALLINT n = -1;
    char ref[] = "A";
    double balance = 1e9;
    // The SQL_NTS indicator makes the driver read ref up to its terminator. The double parameter
    // needs no length, so its indicator is null.
    SQLLEN nts = SQL_NTS;
    ASSERT_EQ(SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 8, 0, ref, 0, &nts),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(s, 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &balance, 0,
                               nullptr),
              SQL_SUCCESS);
    // The steps run in order and each one builds on the state left by the step before. The marker
    // count must stay 2 after every step.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"prepared", [] {}},
        {"executed", [&] { ASSERT_EQ(SQLExecute(s), SQL_SUCCESS) << c.Failure(); }},
        {"closed", [&] { ASSERT_EQ(SQLFreeStmt(s, SQL_CLOSE), SQL_SUCCESS); }},
        {"parameters reset", [&] { ASSERT_EQ(SQLFreeStmt(s, SQL_RESET_PARAMS), SQL_SUCCESS); }},
    };
    for (const auto& [what, step] : steps) {
        step();
        ASSERT_EQ(SQLNumParams(s, &n), SQL_SUCCESS) << what;
        EXPECT_EQ(n, 2) << what;
    }
    // Executed without its bindings, it says so.
    EXPECT_EQ(SQLExecute(s), SQL_ERROR);
    EXPECT_EQ(c.StmtError().state, "07001");

    // Scrolling: absolute 0 is before the first row whatever the rowset; a
    // failed bookmark fetch leaves the cursor and its bookmark alone.
    ASSERT_EQ(SQLFreeStmt(s, SQL_DROP), SQL_SUCCESS);
    // Storing the new handle in c.stmt lets the Conn destructor free it, instead of the handle
    // already dropped.
    ASSERT_EQ(SQLAllocStmt(c.dbc, &c.stmt), SQL_SUCCESS);
    s = c.stmt;
    ASSERT_EQ(SQLSetStmtOption(s, SQL_CURSOR_TYPE, SQL_CURSOR_STATIC), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtOption(s, SQL_USE_BOOKMARKS, SQL_UB_ON), SQL_SUCCESS);
    // Rowsets of 1 and 3 rows. status has room for the larger.
    for (SQLULEN rowset : {1u, 3u}) {
        SCOPED_TRACE(rowset);
        ASSERT_EQ(SQLSetStmtOption(s, SQL_ROWSET_SIZE, rowset), SQL_SUCCESS);
        ASSERT_EQ(SQLExecDirect(s, (SQLCHAR*)"SELECT ACCOUNT_REF FROM SALES_LEDGER ORDER BY NAME",
                                SQL_NTS),
                  SQL_SUCCESS)
            << c.Failure();
        // count starts at 9 so the check below proves the call wrote 0.
        SQLULEN count = 9;
        SQLUSMALLINT status[3];
        EXPECT_EQ(SQLExtendedFetch(s, SQL_FETCH_ABSOLUTE, 0, &count, status), SQL_NO_DATA_FOUND);
        EXPECT_EQ(count, 0u);
        ASSERT_EQ(SQLExtendedFetch(s, SQL_FETCH_ABSOLUTE, 4, &count, status), SQL_SUCCESS);
        SQLULEN before = 0, after = 0, row = 0;
        ASSERT_EQ(SQLGetStmtOption(s, SQL_GET_BOOKMARK, &before), SQL_SUCCESS);
        // Bookmark 999999 is expected to fail with S1111. The bookmark and the row number read
        // afterwards must still be those of absolute row 4.
        EXPECT_EQ(SQLExtendedFetch(s, SQL_FETCH_BOOKMARK, 999999, &count, status), SQL_ERROR);
        EXPECT_EQ(c.StmtError().state, "S1111");
        ASSERT_EQ(SQLGetStmtOption(s, SQL_GET_BOOKMARK, &after), SQL_SUCCESS);
        EXPECT_EQ(after, before);
        ASSERT_EQ(SQLGetStmtOption(s, SQL_ROW_NUMBER, &row), SQL_SUCCESS);
        EXPECT_EQ(row, 4u);
        ASSERT_EQ(SQLFreeStmt(s, SQL_CLOSE), SQL_SUCCESS);
    }
}

// SQLColumns and SQLDescribeCol describe every column of every table alike
// (long texts such as SALES_CONTACT.DETAILS at 32767), and the catalog's own
// columns are described at sizes that print sensibly.
TEST_F(Contract, CatalogAndDescriptionAgree) {
    Conn c(false);
    ASSERT_TRUE(SQL_SUCCEEDED(c.Connect()));
    SQLHSTMT s = c.stmt;
    struct Listed {
        std::string table, column;
        SQLINTEGER precision;
        SQLSMALLINT type;
    };
    std::vector<Listed> listed;
    // Lists the columns of every table through the "%" table pattern.
    ASSERT_EQ(SQLColumns(s, nullptr, 0, nullptr, 0, (SQLCHAR*)"%", SQL_NTS, nullptr, 0),
              SQL_SUCCESS);
    SQLSMALLINT cols = 0;
    ASSERT_EQ(SQLNumResultCols(s, &cols), SQL_SUCCESS);
    // Describes the catalog result set's own columns, whose sizes must lie between 1 and 128.
    for (SQLUSMALLINT i = 1; i <= cols; ++i) {
        SQLULEN size = 0;
        SQLSMALLINT type = 0;
        ASSERT_EQ(SQLDescribeCol(s, i, nullptr, 0, nullptr, &type, &size, nullptr, nullptr),
                  SQL_SUCCESS);
        EXPECT_GT(size, 0u) << "column " << i;
        EXPECT_LE(size, 128u) << "column " << i;
    }
    while (SQLFetch(s) == SQL_SUCCESS) {
        char table[64], column[64];
        Listed l;
        SQLLEN len;
        // Columns 3, 4, 5 and 7 of the ODBC 2 SQLColumns result are TABLE_NAME, COLUMN_NAME,
        // DATA_TYPE and PRECISION.
        SQLGetData(s, 3, SQL_C_CHAR, table, sizeof table, &len);
        SQLGetData(s, 4, SQL_C_CHAR, column, sizeof column, &len);
        SQLGetData(s, 5, SQL_C_SSHORT, &l.type, 0, &len);
        SQLGetData(s, 7, SQL_C_SLONG, &l.precision, 0, &len);
        l.table = table;
        l.column = column;
        listed.push_back(l);
    }
    ASSERT_EQ(SQLFreeStmt(s, SQL_CLOSE), SQL_SUCCESS);
    ASSERT_GT(listed.size(), 1000u);

    size_t compared = 0, longTexts = 0;
    bool sawDetails = false;
    // The outer loop has no increment: the inner loop advances i over one run of rows sharing a
    // table name. The col-th row of that run is matched with result column col of "SELECT *". This
    // relies on each table's columns being listed together and in column order.
    for (size_t i = 0; i < listed.size();) {
        const std::string table = listed[i].table;
        const std::string sql = "SELECT * FROM " + table;
        ASSERT_EQ(SQLPrepare(s, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_SUCCESS) << c.Failure();
        // The inner loop stops at the first row of the next table, or at the end of the list.
        for (SQLUSMALLINT col = 1; i < listed.size() && listed[i].table == table; ++i, ++col) {
            SQLULEN size = 0;
            SQLSMALLINT type = 0;
            ASSERT_EQ(SQLDescribeCol(s, col, nullptr, 0, nullptr, &type, &size, nullptr, nullptr),
                      SQL_SUCCESS);
            EXPECT_EQ(type, listed[i].type) << table << "." << listed[i].column;
            EXPECT_EQ(SQLINTEGER(size), listed[i].precision) << table << "." << listed[i].column;
            ++compared;
            if (type == SQL_LONGVARCHAR) {
                ++longTexts;
                EXPECT_EQ(size, 32767u) << table << "." << listed[i].column;
            }
            sawDetails = sawDetails || (table == "SALES_CONTACT" && listed[i].column == "DETAILS");
        }
    }
    // Equal counts show every listed column was compared against a description.
    EXPECT_EQ(compared, listed.size());
    EXPECT_GT(longTexts, 1u);
    EXPECT_TRUE(sawDetails);

    // The table list too.
    ASSERT_EQ(SQLTables(s, nullptr, 0, nullptr, 0, (SQLCHAR*)"%", SQL_NTS, nullptr, 0),
              SQL_SUCCESS);
    ASSERT_EQ(SQLNumResultCols(s, &cols), SQL_SUCCESS);
    SQLULEN total = 0;
    // Sums the display sizes of the SQLTables result columns, each of which must be positive.
    for (SQLUSMALLINT i = 1; i <= cols; ++i) {
        SQLLEN display = 0;
        ASSERT_EQ(SQLColAttributes(s, i, SQL_COLUMN_DISPLAY_SIZE, nullptr, 0, nullptr, &display),
                  SQL_SUCCESS);
        EXPECT_GT(display, 0) << "column " << i;
        total += SQLULEN(display);
    }
    EXPECT_LT(total, 200u);  // a line of isql's table list
}

// ---- item: messages a person understands ----

TEST_F(Contract, MessagesSayWhatIsWrong) {
    for (bool odbc3 : {false, true}) {
        SCOPED_TRACE(odbc3 ? "ODBC 3" : "ODBC 2");
        Conn c(odbc3);
        ASSERT_TRUE(SQL_SUCCEEDED(c.Connect()));
        // The expected SQLSTATE follows the version the application declared: HYC00 or 42000 under
        // ODBC 3, S1C00 or 37000 under ODBC 2.
        const char* notCapable = odbc3 ? "HYC00" : "S1C00";
        const char* syntax = odbc3 ? "42000" : "37000";
        std::string manyItems = "SELECT ";
        // 30000 select items of NAME are meant to exceed the 65535 bytes a result row may hold.
        for (int i = 0; i < 30000; ++i) manyItems += i ? ", NAME" : "NAME";
        manyItems += " FROM COMPANY";
        struct Case {
            std::string sql;
            std::string outcome;  // "OK" or SQLSTATE and message
        };
        const Case cases[] = {
            {"INSERT INTO TAX_CODE VALUES (1)",
             std::string(notCapable) + " The driver is read-only: INSERT is not supported"},
            {"  update SALES_LEDGER SET NAME = 'x'",
             std::string(notCapable) + " The driver is read-only: UPDATE is not supported"},
            {"DELETE FROM SALES_LEDGER",
             std::string(notCapable) + " The driver is read-only: DELETE is not supported"},
            {"CREATE TABLE T (A INT)",
             std::string(notCapable) + " The driver is read-only: CREATE is not supported"},
            {"DROP TABLE SALES_LEDGER",
             std::string(notCapable) + " The driver is read-only: DROP is not supported"},
            {"ALTER TABLE SALES_LEDGER ADD X INT",
             std::string(notCapable) + " The driver is read-only: ALTER is not supported"},
            {"INSERTS", std::string(syntax) + " Syntax error: Invalid key word specification"},
            {"SELECT SUM(1), AVG(2), COUNT(*) FROM TAX_CODE", "OK"},
            {manyItems, std::string(syntax) +
                            " Too many columns: a result row holds at most 65535 bytes of values"},
        };
        for (const Case& k : cases) {
            // Traces only the first 60 characters, so the 30000-item query does not flood the
            // output.
            SCOPED_TRACE(k.sql.substr(0, 60));
            const SQLRETURN rc = SQLExecDirect(c.stmt, (SQLCHAR*)k.sql.c_str(), SQL_NTS);
            if (k.outcome != "OK") {
                EXPECT_EQ(rc, SQL_ERROR);
                EXPECT_EQ(c.Failure(), k.outcome);
                continue;
            }
            ASSERT_EQ(rc, SQL_SUCCESS) << c.Failure();
            ASSERT_EQ(SQLFetch(c.stmt), SQL_SUCCESS);
            // Over n rows SUM(1) is n and AVG(2) is 2, so the sum must equal the count and the
            // average must be exactly 2.
            double sum = 0, avg = 0;
            SQLINTEGER count = 0;
            SQLGetData(c.stmt, 1, SQL_C_DOUBLE, &sum, 0, nullptr);
            SQLGetData(c.stmt, 2, SQL_C_DOUBLE, &avg, 0, nullptr);
            SQLGetData(c.stmt, 3, SQL_C_SLONG, &count, 0, nullptr);
            EXPECT_GT(count, 0);
            EXPECT_EQ(sum, double(count));
            EXPECT_EQ(avg, 2.0);
            SQLFreeStmt(c.stmt, SQL_CLOSE);
        }
    }
}

// A connect refused because of the key file: the first diagnostic gives
// nothing away (28000), the Connect trace names the check that refused it.
TEST_F(Contract, KeyFileRefusalNamesItsCheckInTheTrace) {
    // Runs only when RunsInFreshProcess reports true. Otherwise the test returns and passes
    // without any checks.
    if (!vantor::test::RunsInFreshProcess()) return;
    namespace fs = std::filesystem;
    const fs::path trace = config_->dir() / "trace.log";
    // Turns on Connect tracing into trace.log in the test directory. The log is read after each
    // refused connect.
    config_->WriteTraceSettings("[Debug]\nConnect = 1\nOutputTo = " + trace.string() + "\n");
    const fs::path key = config_->dir() / "company.key";
    const fs::path tarn = config_->dir() / "TARN.INI";
    // Rewrites the settings file whole, with one [QDX3] section naming the key file. Each case
    // therefore starts from one KeyFile line.
    auto keyFile = [&](const fs::path& path) {
        std::ofstream(tarn, std::ios::trunc) << "[QDX3]\nKeyFile=" << path.string() << "\n";
    };
    // Writes size bytes of 'A' with mode 0600, so the permission check passes and only the size or
    // content check can refuse the file.
    auto writeFile = [&](const char* name, size_t size) {
        const fs::path p = config_->dir() / name;
        std::ofstream(p, std::ios::binary) << std::string(size, 'A');
        fs::permissions(p, fs::perms(0600));
        return p;
    };
    fs::create_directories(config_->dir() / "keydir");
    struct Case {
        const char* check;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"key file may be read or written by others",
         [&] {
             keyFile(key);
             // Mode 0644 lets others read the key file.
             fs::permissions(key, fs::perms(0644));
         }},
        {"no KeyFile setting", [&] { std::ofstream(tarn, std::ios::trunc) << "[QDX3]\n"; }},
        {"key file cannot be opened", [&] { keyFile(config_->dir() / "missing.key"); }},
        {"key file is not a regular file", [&] { keyFile(config_->dir() / "keydir"); }},
        {"key file has the wrong size", [&] { keyFile(writeFile("short.key", 10)); }},
        {"key file does not hold a valid key", [&] { keyFile(writeFile("junk.key", 308)); }},
    };
    {
        // A first connect must succeed, showing the key setup works before each case breaks it in
        // one way.
        Conn ok(false);
        ASSERT_EQ(ok.Connect(), SQL_SUCCESS);
    }
    for (const Case& k : cases) {
        SCOPED_TRACE(k.check);
        k.arrange();
        Conn c(false);
        EXPECT_EQ(c.Connect(), SQL_ERROR);
        EXPECT_EQ(c.DbcError().state, "28000");
        std::ifstream in(trace, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        // rfind takes the last matching line, because the trace gathers lines from every attempt
        // in turn.
        const size_t at = text.rfind("no session key: ");
        ASSERT_NE(at, std::string::npos);
        // 16 is the length of "no session key: ", so the comparison starts at the text naming the
        // check.
        EXPECT_EQ(text.compare(at + 16, std::strlen(k.check), k.check), 0) << text.substr(at, 80);
        // The password must not appear anywhere in the trace.
        EXPECT_EQ(text.find(kAdminPassword), std::string::npos);
        // Restores the key file's mode and the KeyFile line, so the next case changes a working
        // setup in one way only.
        fs::permissions(key, fs::perms(0600));
        keyFile(key);
    }
}

}  // namespace
