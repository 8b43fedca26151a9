// Many threads through the driver manager: eight threads, each with its own
// connection, run a mix of joins, sorts, groups and catalog calls over and
// over and get exactly what one thread gets; users with different rights who
// log on at the same moment each keep their own rights. These tests, with
// the cancel tests, also run under ThreadSanitizer.

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/api/dm_fixture.h"
#include "tests/api/hostile_support.h"

using namespace std::chrono_literals;
using vantor::test::DmConnection;
using vantor::test::OdbcConfig;

namespace {

// Both many-thread tests use this count for their threads, their barriers and their per-thread
// failure slots. A barrier sized differently from the thread count would never release.
constexpr int kThreads = 8;

// One unit of work: a statement or a catalog call on a fresh statement
// handle, giving the rows as one text.
struct Work {
    // Identifies the unit in failure messages.
    const char* name;
    // Issues one call on a statement handle that RunWork allocates, and returns that call's
    // SQLRETURN.
    std::function<SQLRETURN(SQLHSTMT)> run;
};

// SQL_NTS makes the length come from the text's terminating zero.
SQLRETURN Exec(SQLHSTMT s, const char* sql) {
    return SQLExecDirect(s, (SQLCHAR*)sql, SQL_NTS);
}

// Built once as a function-local static, so its initialisation is thread-safe; the threads only
// read it. The index of each entry is also its index in the expected results.
const std::vector<Work>& Mix() {
    static const std::vector<Work> mix = {
        {"join and sort",
         [](SQLHSTMT s) {
             // The second ORDER BY key puts rows that share an amount in a fixed order. Results
             // are compared as exact text, so row order counts.
             return Exec(s,
                         "SELECT S.ACCOUNT_REF, H.HEADER_NUMBER, H.NET_AMOUNT FROM SALES_LEDGER S, "
                         "AUDIT_HEADER H WHERE S.ACCOUNT_REF = H.ACCOUNT_REF "
                         "ORDER BY H.NET_AMOUNT DESC, H.HEADER_NUMBER");
         }},
        {"group",
         [](SQLHSTMT s) {
             return Exec(s,
                         "SELECT NOMINAL_CODE, COUNT(*), SUM(NET_AMOUNT) FROM AUDIT_SPLIT "
                         "GROUP BY NOMINAL_CODE HAVING COUNT(*) > 1 ORDER BY 3");
         }},
        {"three tables",
         [](SQLHSTMT s) {
             return Exec(s,
                         "SELECT H.HEADER_NUMBER, S.SPLIT_NUMBER, U.AMOUNT FROM AUDIT_HEADER H, "
                         "AUDIT_SPLIT S, AUDIT_USAGE U WHERE H.HEADER_NUMBER = S.HEADER_NUMBER "
                         "AND S.SPLIT_NUMBER = U.SPLIT_NUMBER");
         }},
        {"outer join",
         [](SQLHSTMT s) {
             return Exec(
                 s,
                 "SELECT S.STOCK_CODE, T.QUANTITY FROM STOCK S LEFT OUTER JOIN STOCK_TRAN T "
                 "ON S.STOCK_CODE = T.STOCK_CODE ORDER BY S.STOCK_CODE");
         }},
        {"computed columns",
         [](SQLHSTMT s) {
             return Exec(s,
                         "SELECT HEADER_NUMBER, TYPE, BANK_NAME, TRAN_NUMBER, AGED_BALANCE "
                         "FROM AUDIT_HEADER");
         }},
        {"tables",
         [](SQLHSTMT s) { return SQLTables(s, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0); }},
        {"columns",
         [](SQLHSTMT s) {
             // Null catalog, schema and column arguments leave those parts unrestricted; only the
             // table name is given.
             return SQLColumns(s, nullptr, 0, nullptr, 0, (SQLCHAR*)"AUDIT_SPLIT", SQL_NTS, nullptr,
                               0);
         }},
    };
    return mix;
}

// Runs a unit of work on the connection and returns its rows as text (or the
// diagnostic when it failed).
std::string RunWork(DmConnection& c, const Work& w) {
    SQLHSTMT s = SQL_NULL_HSTMT;
    // A failed allocation gives a fixed text instead of rows, which then fails the comparison
    // against rows.
    if (SQLAllocStmt(c.dbc, &s) != SQL_SUCCESS) return "no statement";
    std::string out;
    SQLRETURN rc = w.run(s);
    if (SQL_SUCCEEDED(rc)) {
        SQLSMALLINT cols = 0;
        SQLNumResultCols(s, &cols);
        // The loop stops at the first return other than SQL_SUCCESS, including
        // SQL_SUCCESS_WITH_INFO, so a row that carries info ends the text there.
        while (SQLFetch(s) == SQL_SUCCESS) {
            for (SQLUSMALLINT col = 1; col <= static_cast<SQLUSMALLINT>(cols); ++col) {
                char buf[256] = {};
                SQLLEN len = 0;
                // Longer values are cut to 255 bytes plus the zero. The return code is ignored, so
                // a cut value still gives the same text in every thread.
                SQLGetData(s, col, SQL_C_CHAR, buf, sizeof buf, &len);
                // "|" ends each column and a newline ends each row. Example: a row ("A1", null)
                // adds "A1|<null>|\n".
                out += len == SQL_NULL_DATA ? "<null>" : buf;
                out += '|';
            }
            out += '\n';
        }
    } else {
        // Only the SQLSTATE is kept, so the same failure reads the same in every thread. Because
        // the text starts with "error", the single-thread pass can spot it.
        out = "error " + vantor::test::Diagnostic(c.env, c.dbc, s).state;
    }
    // Dropping the handle means every unit starts on a new statement.
    SQLFreeStmt(s, SQL_DROP);
    return out;
}

class ThreadsApi : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef VANTOR_MKCOMPANY
        GTEST_SKIP() << "the company generator is not built";
#else
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Each test gets a configuration named after itself.
        cfg_ = std::make_unique<OdbcConfig>("threads-" + name);
        company_ = vantor::test::SuiteCompany(*cfg_);
        ASSERT_FALSE(company_.dir.empty());
        // A name of its own: the manager keeps what it read of odbc.ini.
        dsn_ = "Threads" + name.substr(0, 12);
        cfg_->AddDsn(dsn_, {{"DataPathname", company_.dir}});
#endif
    }

    std::unique_ptr<OdbcConfig> cfg_;
    vantor::test::SharedCompany company_;
    std::string dsn_;
};

TEST_F(ThreadsApi, EightConnectionsGiveTheSameResultsAsOne) {
    const std::vector<Work>& mix = Mix();
    std::vector<std::string> expected;
    {
        // The reference results come from one connection, which closes at the end of this block
        // before any thread starts.
        DmConnection c;
        ASSERT_EQ(c.Connect(dsn_, "OVERSEE", "Secret1"), SQL_SUCCESS);
        for (const Work& w : mix) {
            expected.push_back(RunWork(c, w));
            // rfind with position 0 matches only at the start, so this checks for the "error"
            // prefix.
            EXPECT_EQ(expected.back().rfind("error", 0), std::string::npos) << w.name;
            EXPECT_FALSE(expected.back().empty()) << w.name;
        }
    }
    vantor::test::Watchdog dog(600s);
    constexpr int kRounds = 3;
    std::atomic<int> mismatches{0};
    // Each thread writes only its own slot, so no lock is needed. The slots are read after every
    // join.
    std::vector<std::string> firstMismatch(kThreads);
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            DmConnection c;
            // The barrier is passed before connecting, so a thread whose connect fails cannot
            // leave the others waiting.
            start.arrive_and_wait();
            if (c.Connect(dsn_, "OVERSEE", "Secret1") != SQL_SUCCESS) {
                ++mismatches;
                firstMismatch[t] = "connect failed";
                return;
            }
            // Each thread goes through the mix in its own order.
            for (int round = 0; round < kRounds; ++round) {
                for (size_t i = 0; i < mix.size(); ++i) {
                    // Rotates the start of the mix per thread and per round. Example: with seven
                    // units, thread 2 in round 1 starts at unit 3. Each round still runs every
                    // unit once.
                    const size_t w = (i + static_cast<size_t>(t) + round) % mix.size();
                    if (RunWork(c, mix[w]) != expected[w]) {
                        // Keeps only the name of the thread's first failing unit.
                        if (mismatches++ == 0 || firstMismatch[t].empty())
                            firstMismatch[t] = mix[w].name;
                    }
                }
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_TRUE(firstMismatch[t].empty()) << "thread " << t << ": " << firstMismatch[t];
}

TEST_F(ThreadsApi, SimultaneousLogonsKeepTheirOwnRights) {
    struct User {
        const char* uid;
        const char* pwd;
        bool sales, purchase, stock;
    };
    // The last entry has no rights, which marks it as a logon that must be refused.
    const User users[] = {
        {"OVERSEE", "Secret1", true, true, true},
        {"CLERK", "Clerk1", true, false, true},
        {"BUYER", "Buyer1", false, true, false},
        {"CLERK", "wrong", false, false, false},  // refused
    };
    vantor::test::Watchdog dog(600s);
    constexpr int kRounds = 4;
    std::atomic<int> failures{0};
    std::vector<std::string> firstFailure(kThreads);
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            auto fail = [&](const std::string& what) {
                if (failures++ == 0 || firstFailure[t].empty()) firstFailure[t] = what;
            };
            for (int round = 0; round < kRounds; ++round) {
                // Example: thread 5 in round 2 takes users[3]. With eight threads, each entry is
                // used by two threads in every round.
                const User& u = users[(t + round) % 4];
                const bool valid = u.sales || u.purchase || u.stock;
                DmConnection c;
                // Every thread reaches the barrier once per round before any continue, so all
                // threads arrive the same number of times.
                start.arrive_and_wait();  // every thread logs on at the same moment
                const SQLRETURN rc = c.Connect(dsn_, u.uid, u.pwd);
                // Both a refused valid logon and an accepted invalid one count as failures.
                if (SQL_SUCCEEDED(rc) != valid) {
                    fail(std::string(u.uid) + "/" + u.pwd + ": logon " +
                         (valid ? "refused: " + vantor::test::DriverText(c.Error().message)
                                : std::string("accepted")));
                    continue;
                }
                if (!valid) continue;
                const struct {
                    const char* sql;
                    const char* table;
                    bool allowed;
                } reads[] = {
                    {"SELECT ACCOUNT_REF FROM SALES_LEDGER", "SALES_LEDGER", u.sales},
                    {"SELECT ACCOUNT_REF FROM PURCHASE_LEDGER", "PURCHASE_LEDGER", u.purchase},
                    {"SELECT STOCK_CODE FROM STOCK", "STOCK", u.stock},
                    {"SELECT HEADER_NUMBER FROM AUDIT_HEADER", "AUDIT_HEADER", true},
                };
                // AUDIT_HEADER is readable by every user, so a wrong refusal there shows rights
                // leaking between sessions.
                for (const auto& [sql, table, allowed] : reads) {
                    const vantor::test::Outcome o = vantor::test::RunStatement(c.env, c.dbc, sql);
                    // A refused read must give exactly the message that names its table.
                    if (o.ok() != allowed ||
                        (!allowed &&
                         o.message != std::string("User does not have access rights: ") + table))
                        fail(std::string(u.uid) + ": " + sql + " -> " +
                             (o.ok() ? "rows" : o.message));
                }
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_TRUE(firstFailure[t].empty()) << "thread " << t << ": " << firstFailure[t];
}

// SQLCancel from a second thread at any moment of a SQLExecDirect - before
// the statement is prepared, while it executes, after it has finished: the
// execution is cancelled (HY008) or runs to its end, and the statement is
// sound afterwards.
TEST_F(ThreadsApi, CancelAtAnyMomentOfAnExecution) {
    DmConnection c;
    ASSERT_EQ(c.Connect(dsn_, "OVERSEE", "Secret1"), SQL_SUCCESS);
    SQLHSTMT s = SQL_NULL_HSTMT;
    ASSERT_EQ(SQLAllocStmt(c.dbc, &s), SQL_SUCCESS);
    const char* query =
        "SELECT H.HEADER_NUMBER, S.SPLIT_NUMBER FROM AUDIT_HEADER H, AUDIT_SPLIT S "
        "WHERE H.NET_AMOUNT + S.NET_AMOUNT = -123456.5 ORDER BY 1";
    vantor::test::Watchdog dog(600s);
    // A fixed seed makes the delays the same on every run.
    std::mt19937 rng(3);
    int cancelled = 0, finished = 0;
    for (int round = 0; round < 60; ++round) {
        // Every third round (0, 3, 6, …) cancels at once. The other rounds wait up to 20 ms.
        const int delayUs = round % 3 == 0 ? 0 : static_cast<int>(rng() % 20000);
        SQLRETURN rc = SQL_SUCCESS;
        std::string state;
        // rc and state are written by the runner and read only after join, which orders the
        // accesses.
        std::thread runner([&] {
            rc = SQLExecDirect(s, (SQLCHAR*)query, SQL_NTS);
            if (rc == SQL_ERROR) state = vantor::test::Diagnostic(c.env, c.dbc, s).state;
        });
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
        // The cancel must succeed whether the execution has not started, is running or has ended.
        EXPECT_EQ(SQLCancel(s), SQL_SUCCESS);
        runner.join();
        if (rc == SQL_ERROR) {
            // Either the ODBC 2 or the ODBC 3 form of the cancelled state is accepted.
            EXPECT_TRUE(state == "S1008" || state == "HY008") << "round " << round << ": " << state;
            ++cancelled;
        } else {
            EXPECT_EQ(rc, SQL_SUCCESS) << "round " << round;
            ++finished;
        }
        // Closes any cursor an execution that finished left open, so the next round's
        // SQLExecDirect can run.
        SQLFreeStmt(s, SQL_CLOSE);
    }
    // The statement runs a query to its end afterwards.
    const vantor::test::Outcome o = vantor::test::RunStatement(
        c.env, c.dbc, "SELECT ACCOUNT_REF FROM SALES_LEDGER ORDER BY ACCOUNT_REF");
    EXPECT_TRUE(o.ok()) << o.message;
    EXPECT_GT(o.rows, 0u);
    // The statement handle must still drop cleanly after all the cancels.
    EXPECT_EQ(SQLFreeStmt(s, SQL_DROP), SQL_SUCCESS);
    // The counts show which paths the rounds took. No split between them is required.
    std::printf("%d executions cancelled, %d finished\n", cancelled, finished);
}

}  // namespace
