// A lock call that fails for a reason other than another program's hold (no
// lock service on a network file system, ...) is an error at once, naming the
// file and the system's reason, never a wait without end. The failure is
// injected by a preloaded shim, so each case runs this binary again as a
// child client with the shim in place.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "tests/api/dm_fixture.h"
#include "tests/api/hostile_support.h"

namespace {

using vantor::test::DmConnection;
using vantor::test::DriverText;
using vantor::test::OdbcConfig;

constexpr const char* kChildFlag = "VANTOR_LOCKFAIL_CHILD";
constexpr const char* kQuery = "SELECT ACCOUNT_REF, BALANCE FROM SALES_LEDGER";

// The child's half: connects to the data source in $VANTOR_LOCKFAIL_DSN and
// runs a query; the step named by $VANTOR_LOCKFAIL_AT ("connect" or "query")
// must fail at once with S1000 and the message in $VANTOR_LOCKFAIL_MESSAGE.
TEST(LockFailureChild, FailsAtOnceNamingFileAndReason) {
    if (!std::getenv(kChildFlag)) GTEST_SKIP() << "run by LockFailures.AreErrorsAtOnce";
    const std::string dsn = std::getenv("VANTOR_LOCKFAIL_DSN");
    const std::string at = std::getenv("VANTOR_LOCKFAIL_AT");
    const std::string message = std::getenv("VANTOR_LOCKFAIL_MESSAGE");
    DmConnection c;
    const SQLRETURN rc = c.Connect(dsn, "OVERSEE", "Secret1");
    if (at == "connect") {
        ASSERT_EQ(rc, SQL_ERROR);
        const vantor::test::DiagRecord d = c.Error();
        EXPECT_EQ(d.state, "S1000");
        EXPECT_EQ(DriverText(d.message), message);
        return;
    }
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << c.Error().message;
    SQLHSTMT s = SQL_NULL_HSTMT;
    ASSERT_EQ(SQLAllocStmt(c.dbc, &s), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(s, (SQLCHAR*)kQuery, SQL_NTS), SQL_ERROR);
    const vantor::test::DiagRecord d = vantor::test::Diagnostic(c.env, c.dbc, s);
    EXPECT_EQ(d.state, "S1000");
    EXPECT_EQ(DriverText(d.message), message);
    // Another table, whose files lock, still reads.
    EXPECT_EQ(SQLExecDirect(s, (SQLCHAR*)"SELECT NAME FROM COMPANY", SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(SQLFetch(s), SQL_SUCCESS);
    SQLFreeStmt(s, SQL_DROP);
}

TEST(LockFailures, AreErrorsAtOnce) {
#ifndef VANTOR_MKCOMPANY
    GTEST_SKIP() << "the company generator is not built";
#else
    if (std::getenv(kChildFlag)) GTEST_SKIP() << "the child runs only its own half";
    OdbcConfig cfg("lockfail");
    const vantor::test::SharedCompany company = vantor::test::SuiteCompany(cfg);
    ASSERT_FALSE(company.dir.empty());
    cfg.AddDsn("LockFail", {{"DataPathname", company.dir}});
    const std::string data = company.dir + "/";

    struct Case {
        const char* file;  // whose lock calls fail
        int error;
        const char* at;
    };
    const Case cases[] = {
        {"SETUP.DTA", ENOLCK, "connect"}, {"SETUP.DTA", EINVAL, "connect"},
        {"SALES.DTA", ENOLCK, "query"},   {"SALES.DTA", EBADF, "query"},
        {"SALES.DTA", EIO, "query"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::strerror(c.error));
        const std::string message =
            "Cannot open data file: " + data + c.file + ": " + std::strerror(c.error);
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::setenv(kChildFlag, "1", 1);
            ::setenv("LD_PRELOAD", VANTOR_LOCKFAIL_SHIM, 1);
            // Under AddressSanitizer the preloaded shim comes before its
            // runtime, which the runtime refuses unless told it may.
            const char* asan = std::getenv("ASAN_OPTIONS");
            const std::string asanOptions =
                std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
            ::setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
            ::setenv("VANTOR_LOCKFAIL_NAME", (std::string("/") + c.file).c_str(), 1);
            ::setenv("VANTOR_LOCKFAIL_ERRNO", std::to_string(c.error).c_str(), 1);
            ::setenv("VANTOR_LOCKFAIL_DSN", "LockFail", 1);
            ::setenv("VANTOR_LOCKFAIL_AT", c.at, 1);
            ::setenv("VANTOR_LOCKFAIL_MESSAGE", message.c_str(), 1);
            ::execl("/proc/self/exe", "lock_failure_child",
                    "--gtest_filter=LockFailureChild.FailsAtOnceNamingFileAndReason",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // A wait without end would be a hang: the child is stopped after 30 s.
        int status = 0;
        pid_t done = 0;
        while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (done == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "the " << c.at << " waited for a lock that cannot be had";
            continue;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the child's checks failed (its output is above)";
    }
#endif
}

}  // namespace
