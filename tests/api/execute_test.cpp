// Executing statements through the driver manager on a generated company:
// cancel from another thread and from the progress callback, executing twice,
// and results that do not depend on index use.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/api/dm_fixture.h"

namespace fs = std::filesystem;
using vantor::test::Diagnostic;
using vantor::test::DmConnection;
using vantor::test::OdbcConfig;

namespace {

using Value = std::optional<std::string>;  // nullopt = NULL
using Rows = std::vector<std::vector<Value>>;

// Statement option numbers passed to SQLSetStmtOption; the tests install the address of
// CountProgress under the first and the value 77 under the second, which the callback then checks
// on every call.
constexpr SQLUSMALLINT kProgressCallback = 3156;
constexpr SQLUSMALLINT kProgressValue = 3157;

// A query that reads for a while: every split against every split, with a
// condition no pair meets.
constexpr const char* kLongQuery =
    "SELECT A.TRAN_NUMBER FROM AUDIT_SPLIT A, AUDIT_SPLIT B "
    "WHERE A.TRAN_NUMBER = B.TRAN_NUMBER + 987654321";

// Atomics because the callback runs on whichever thread executes the statement while the test body
// reads and resets them; tests zero the count before each execution they measure.
std::atomic<int> g_progressCalls{0};
std::atomic<int> g_cancelAfter{0};  // fill the area with 0xFF on this call (0 = never)

// Each call bumps the count; once the count reaches g_cancelAfter it fills the first 24 bytes of
// the area with 0xFF, which ProgressCallbackCancelsByFillingTheArea expects to stop the execution.
// With g_cancelAfter = 3, calls 1 and 2 leave the area alone and call 3 fills it.
extern "C" void CountProgress(void* area, SQLULEN value) {
    const int n = ++g_progressCalls;
    // Both tests that install the callback set the progress value to 77, so any other value means
    // the option value was not handed back to the callback.
    EXPECT_EQ(value, SQLULEN{77});
    if (g_cancelAfter != 0 && n >= g_cancelAfter) std::memset(area, 0xFF, 24);
}

// Each test gets its own generated company and config keyed by its name, with two DSNs on the same
// data directory, the second with index use turned off.
class ExecuteApi : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef VANTOR_MKCOMPANY
        GTEST_SKIP() << "the company generator is not built";
#else
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        cfg_ = std::make_unique<OdbcConfig>("execute-" + name);
        const std::string dir = vantor::test::GenerateCompany(*cfg_, "company");
        // An empty path means generation failed; a fatal failure in SetUp keeps gtest from running
        // the test body.
        ASSERT_FALSE(dir.empty());
        dir_ = dir;
        // The DSN takes the first 20 characters of the test name, e.g.
        // ExecutingTwiceGivesTheSameRows gives "ExeExecutingTwiceGivesT".
        dsn_ = "Exe" + name.substr(0, 20);
        cfg_->AddDsn(dsn_, {{"DataPathname", dir}});
        // Same data as dsn_ but with UseIndex=No, so ResultsDoNotDependOnIndexUse can compare
        // answers from both.
        cfg_->AddDsn(dsn_ + "NoIdx", {{"DataPathname", dir}, {"UseIndex", "No"}});
#endif
    }
    void TearDown() override {
        // The statement is dropped before the connection is reset, since a statement handle
        // belongs to its connection.
        if (stmt_) SQLFreeStmt(stmt_, SQL_DROP);
        stmt_ = SQL_NULL_HSTMT;
        conn_.reset();
    }

    // Replaces any earlier statement and connection so a test can switch DSN; the old statement is
    // dropped while its connection still exists, and assigning conn_ then destroys the previous
    // DmConnection.
    void Open(const std::string& dsn) {
        if (stmt_) SQLFreeStmt(stmt_, SQL_DROP);
        stmt_ = SQL_NULL_HSTMT;
        conn_ = std::make_unique<DmConnection>();
        ASSERT_EQ(conn_->Connect(dsn, "OVERSEE", "Secret1"), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocStmt(conn_->dbc, &stmt_), SQL_SUCCESS);
    }

    // Asks the manager whether SQLFetch is available; if SQLGetFunctions fails, fetch stays
    // SQL_FALSE and the answer is false, so row-reading tests skip.
    bool CanFetch() {
        SQLUSMALLINT fetch = SQL_FALSE;
        SQLGetFunctions(conn_->dbc, SQL_API_SQLFETCH, &fetch);
        return fetch == SQL_TRUE;
    }

    SQLRETURN Exec(const std::string& sql) {
        return SQLExecDirect(stmt_, (SQLCHAR*)sql.c_str(), SQL_NTS);
    }

    // SQLSTATE reported by the Diagnostic helper for this fixture's environment, connection and
    // statement handles.
    std::string State() {
        return Diagnostic(conn_->env, conn_->dbc, stmt_).state;
    }

    // Every row of the statement's result, columns as text.
    Rows Query(const std::string& sql) {
        // A failed execution is only an EXPECT, so the loop then simply finds no rows and an empty
        // result comes back.
        Rows rows;
        EXPECT_EQ(Exec(sql), SQL_SUCCESS) << sql << ": " << State();
        SQLSMALLINT n = 0;
        EXPECT_EQ(SQLNumResultCols(stmt_, &n), SQL_SUCCESS);
        while (SQLFetch(stmt_) == SQL_SUCCESS) {
            std::vector<Value> row;
            for (SQLUSMALLINT c = 1; c <= n; ++c) {
                // Each column is read as text into a fresh 512-byte buffer; an SQL_NULL_DATA
                // indicator becomes nullopt, keeping NULL distinct from an empty string.
                char buf[512] = {};
                SQLLEN len = 0;
                SQLGetData(stmt_, c, SQL_C_CHAR, buf, sizeof buf, &len);
                row.push_back(len == SQL_NULL_DATA ? Value() : Value(buf));
            }
            rows.push_back(std::move(row));
        }
        // Closing the cursor lets the same statement handle run the next query.
        SQLFreeStmt(stmt_, SQL_CLOSE);
        return rows;
    }

    // Accepts both the ODBC 3 (HY008) and ODBC 2 (S1008) SQLSTATE for a cancelled operation.
    static bool IsCancelState(const std::string& s) {
        return s == "HY008" || s == "S1008";
    }

    std::unique_ptr<OdbcConfig> cfg_;
    std::unique_ptr<DmConnection> conn_;
    std::string dsn_;
    std::string dir_;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
};

TEST_F(ExecuteApi, StatementThatFailsToCompileIsNotExecuted) {
    Open(dsn_);
    // S0022 is the ODBC 2 state for an unknown column; the next execution on the same handle shows
    // the failed compile left it reusable.
    EXPECT_EQ(Exec("SELECT NO_SUCH_COLUMN FROM SALES_LEDGER"), SQL_ERROR);
    EXPECT_EQ(State(), "S0022");
    EXPECT_EQ(Exec("SELECT ACCOUNT_REF FROM SALES_LEDGER"), SQL_SUCCESS) << State();
}

// Fifty rounds, each running the long query on a second thread and cancelling from this one; every
// round must end in SQL_ERROR with a cancel state.
TEST_F(ExecuteApi, CancelFromAnotherThreadAlwaysGivesTheCancelState) {
    Open(dsn_);
    // The callback's address travels through the SQLULEN option value.
    ASSERT_EQ(SQLSetStmtOption(stmt_, kProgressCallback, reinterpret_cast<SQLULEN>(&CountProgress)),
              SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtOption(stmt_, kProgressValue, 77), SQL_SUCCESS);
    // No cancel from inside the callback here, so only SQLCancel can stop the execution.
    g_cancelAfter = 0;
    for (int round = 0; round < 50; ++round) {
        // Reset every round so the wait below starts only once this round's execution has called
        // back.
        g_progressCalls = 0;
        std::atomic<bool> done{false};
        SQLRETURN rc = SQL_SUCCESS;
        std::string state;
        // rc and state are captured by reference and are read only after join, which orders the
        // runner's writes before them.
        std::thread runner([&] {
            rc = Exec(kLongQuery);
            state = State();
            done = true;
        });
        // Cancel once the execution is under way.
        while (g_progressCalls == 0 && !done) std::this_thread::yield();
        // If the execution finished before this cancel, rc would not be SQL_ERROR and the round
        // fails.
        EXPECT_EQ(SQLCancel(stmt_), SQL_SUCCESS);
        runner.join();
        EXPECT_EQ(rc, SQL_ERROR) << "round " << round;
        EXPECT_TRUE(IsCancelState(state)) << "round " << round << ": " << state;
    }
    // The statement is usable afterwards.
    g_progressCalls = 0;
    // The progress callback is still installed for this statement.
    EXPECT_EQ(Exec("SELECT ACCOUNT_REF FROM SALES_LEDGER"), SQL_SUCCESS) << State();
}

// Another program holds a data file locked for writing: the execution waits
// for it, and a cancel from another thread, or the query timeout, ends the
// wait with its own state.
TEST_F(ExecuteApi, CancelOrTimeoutEndsTheWaitForAFileAnotherProgramHolds) {
    Open(dsn_);
    struct Case {
        const char* what;
        SQLULEN timeoutSeconds;  // 0: a cancel from this thread ends the wait
        bool (*stateIs)(const std::string&);
    };
    // The cancel case uses timeout 0 and SQLCancel; the timeout case sets 1 second and expects
    // S1T00 or HYT00.
    const Case cases[] = {
        {"a cancel from another thread", 0, &IsCancelState},
        {"the query timeout", 1,
         [](const std::string& st) { return st == "S1T00" || st == "HYT00"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        // The lock must come from another process, because POSIX fcntl record locks never conflict
        // with locks held by the same process.
        const pid_t holder = ::fork();
        if (holder == 0) {
            ::close(ready[0]);
            const int fd = ::open((fs::path(dir_) / "SALES.DTA").c_str(), O_RDWR);
            // Zeroed l_start and l_len lock the whole file from its start.
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            // The child reports through the pipe whether it opened and locked SALES.DTA, then
            // holds the lock for up to 30 s until it is killed.
            const char ok = fd >= 0 && ::fcntl(fd, F_SETLK, &fl) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &ok, 1);
            ::sleep(30);
            // _exit keeps the forked child from running the parent's exit handlers and gtest
            // state.
            _exit(0);
        }
        ::close(ready[1]);
        // The parent closed its write end first, so a child dying before it writes makes read
        // return end of file and leaves ok at 'n'.
        char ok = 'n';
        (void)!::read(ready[0], &ok, 1);
        ::close(ready[0]);
        ASSERT_EQ(ok, 'y');

        // Timeout 0 means no timeout, so in the cancel case only SQLCancel ends the wait.
        ASSERT_EQ(SQLSetStmtOption(stmt_, SQL_QUERY_TIMEOUT, c.timeoutSeconds), SQL_SUCCESS);
        std::atomic<bool> done{false};
        SQLRETURN rc = SQL_SUCCESS;
        std::string state;
        const auto t0 = std::chrono::steady_clock::now();
        std::thread runner([&] {
            rc = Exec("SELECT ACCOUNT_REF, NAME FROM SALES_LEDGER");
            state = State();
            done = true;
        });
        // After 300 ms the execution must still be blocked on the lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(done) << "the execution did not wait for the file";
        if (c.timeoutSeconds == 0) {
            EXPECT_EQ(SQLCancel(stmt_), SQL_SUCCESS);
        }
        runner.join();
        // Measured from before the runner started until it was joined.
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - t0);
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        EXPECT_EQ(rc, SQL_ERROR);
        EXPECT_TRUE(c.stateIs(state)) << state;
        // Well before the wait's first step (3 s) would have ended.
        EXPECT_LT(waited.count(), 2500);

        // Once the file is free the statement runs.
        ASSERT_EQ(SQLSetStmtOption(stmt_, SQL_QUERY_TIMEOUT, 0), SQL_SUCCESS);
        EXPECT_FALSE(Query("SELECT ACCOUNT_REF FROM SALES_LEDGER").empty());
    }
}

// The callback fills the area on its third call; execution must end with a cancel state and
// without a fourth call, so the count is exactly 3.
TEST_F(ExecuteApi, ProgressCallbackCancelsByFillingTheArea) {
    Open(dsn_);
    ASSERT_EQ(SQLSetStmtOption(stmt_, kProgressCallback, reinterpret_cast<SQLULEN>(&CountProgress)),
              SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtOption(stmt_, kProgressValue, 77), SQL_SUCCESS);
    g_progressCalls = 0;
    g_cancelAfter = 3;
    EXPECT_EQ(Exec(kLongQuery), SQL_ERROR);
    EXPECT_TRUE(IsCancelState(State()));
    EXPECT_EQ(g_progressCalls, 3);
    // g_cancelAfter is global and outlives this test, so it is cleared; SQLCancel on the now idle
    // statement must still succeed.
    g_cancelAfter = 0;
    EXPECT_EQ(SQLCancel(stmt_), SQL_SUCCESS);
}

// The direct execution gives the reference rows; then one SQLPrepare and two SQLExecute calls must
// each yield the same row count, closing the cursor between runs.
TEST_F(ExecuteApi, ExecutingTwiceGivesTheSameRows) {
    Open(dsn_);
    if (!CanFetch()) GTEST_SKIP() << "fetching is not built yet";
    const std::string sql =
        "SELECT ACCOUNT_REF, BALANCE FROM SALES_LEDGER WHERE BALANCE > 0 ORDER BY ACCOUNT_REF";
    Rows first = Query(sql);
    EXPECT_FALSE(first.empty());
    ASSERT_EQ(SQLPrepare(stmt_, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_SUCCESS);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << State();
        int n = 0;
        while (SQLFetch(stmt_) == SQL_SUCCESS) ++n;
        EXPECT_EQ(n, static_cast<int>(first.size()));
        SQLFreeStmt(stmt_, SQL_CLOSE);
    }
}

// Runs each query with indexes and then through the NoIdx DSN; the answers must match as
// multisets.
TEST_F(ExecuteApi, ResultsDoNotDependOnIndexUse) {
    Open(dsn_);
    if (!CanFetch()) GTEST_SKIP() << "fetching is not built yet";
    Rows refs = Query("SELECT ACCOUNT_REF FROM SALES_LEDGER ORDER BY ACCOUNT_REF");
    ASSERT_GE(refs.size(), 2u);
    // The second reference in sort order, lower-cased, must still match exactly one row, so
    // equality and LIKE are expected to ignore case.
    std::string ref = *refs[1][0];
    std::string lower = ref;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    // Equality, a LIKE prefix of two characters, a range, a single number, an IN list repeating
    // 105, and stock codes in mixed case with a long code.
    const std::vector<std::string> queries = {
        "SELECT ACCOUNT_REF FROM SALES_LEDGER WHERE ACCOUNT_REF = '" + lower + "'",
        "SELECT ACCOUNT_REF FROM SALES_LEDGER WHERE ACCOUNT_REF LIKE '" + lower.substr(0, 2) + "%'",
        "SELECT INVOICE_NUMBER FROM INVOICE WHERE INVOICE_NUMBER < 10",
        "SELECT INVOICE_NUMBER FROM INVOICE WHERE INVOICE_NUMBER = 9",
        "SELECT TRAN_NUMBER, HEADER_NUMBER FROM AUDIT_SPLIT WHERE TRAN_NUMBER IN (105, 110, 111, "
        "105)",
        "SELECT STOCK_CODE FROM STOCK WHERE STOCK_CODE IN ('x-desk001', 'CHAIR003/LONG-PART-CODE')",
    };
    std::vector<Rows> withIndex;
    for (const std::string& q : queries) withIndex.push_back(Query(q));
    EXPECT_EQ(withIndex[0].size(), 1u) << queries[0];
    // Open drops the old statement and replaces the connection.
    Open(dsn_ + "NoIdx");
    for (size_t i = 0; i < queries.size(); ++i) {
        Rows plain = Query(queries[i]);
        // None of the queries has ORDER BY, so both sides are sorted before comparing.
        std::sort(plain.begin(), plain.end());
        std::sort(withIndex[i].begin(), withIndex[i].end());
        EXPECT_EQ(plain, withIndex[i]) << queries[i];
    }
}

TEST_F(ExecuteApi, AggregatesGroupsAndTop) {
    Open(dsn_);
    if (!CanFetch()) GTEST_SKIP() << "fetching is not built yet";
    Rows all = Query("SELECT DETAILS FROM AUDIT_HEADER");
    Rows count = Query("SELECT COUNT(*) FROM AUDIT_HEADER");
    ASSERT_EQ(count.size(), 1u);
    // COUNT(*) arrives as text and must equal the rows read one by one.
    EXPECT_EQ(std::stoul(*count[0][0]), all.size());
    Rows groups = Query("SELECT DATE, COUNT(*) FROM AUDIT_HEADER GROUP BY DATE");
    size_t total = 0;
    // The per-date counts must add up to the same total, over at least ten dates.
    for (const auto& g : groups) total += std::stoul(*g[1]);
    EXPECT_EQ(total, all.size());
    EXPECT_GE(groups.size(), 10u);
    // Aggregates over no rows still give one row: COUNT and SUM read as 0, MAX as NULL.
    Rows none = Query(
        "SELECT COUNT(*), SUM(BALANCE), MAX(ACCOUNT_REF) FROM SALES_LEDGER "
        "WHERE BALANCE > 999999999");
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(std::stod(*none[0][0]), 0);
    EXPECT_EQ(std::stod(*none[0][1]), 0);
    EXPECT_FALSE(none[0][2].has_value());
    Rows refs = Query("SELECT ACCOUNT_REF FROM SALES_LEDGER ORDER BY ACCOUNT_REF");
    // The first of the top three descending must be the last reference in ascending order.
    Rows top = Query("SELECT TOP 3 ACCOUNT_REF FROM SALES_LEDGER ORDER BY ACCOUNT_REF DESC");
    ASSERT_EQ(top.size(), 3u);
    ASSERT_FALSE(refs.empty());
    EXPECT_EQ(top[0][0], refs.back()[0]);
}

}  // namespace
