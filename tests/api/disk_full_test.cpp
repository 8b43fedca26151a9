// A disk that fills while a result is written: the statement fails with
// "Disk full, writing result file", a small query on the same statement
// still runs, and dropping the statement leaves no temporary file behind.
// The full disk is a file-size limit on a child process (SIGXFSZ ignored,
// so writes past the limit fail with EFBIG), which needs no privileges.

#include <gtest/gtest.h>
#include <signal.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "tests/api/dm_fixture.h"
#include "tests/api/hostile_support.h"

namespace fs = std::filesystem;
using vantor::test::DmConnection;
using vantor::test::FilesIn;
using vantor::test::OdbcConfig;

namespace {

// Each file the process writes may grow to this size at most.
constexpr rlim_t kFileSizeLimit = 256 * 1024;

class DiskFullApi : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef VANTOR_MKCOMPANY
        GTEST_SKIP() << "the company generator is not built";
#else
        cfg_ = std::make_unique<OdbcConfig>("diskfull");
        company_ = vantor::test::SuiteCompany(*cfg_);
        ASSERT_FALSE(company_.dir.empty());
        temp_ = cfg_->dir() / "temp";
        fs::create_directories(temp_);
        cfg_->AddDsn("Full", {{"DataPathname", company_.dir}, {"TempPathname", temp_.string()}});
#endif
    }

    // Runs the checks in a child process whose files may not grow past the
    // limit; failures inside it are reported on its output.
    void InChildWithFileSizeLimit(const std::function<void()>& checks) {
        pid_t pid = ::fork();
        if (pid == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            struct rlimit rl {
                kFileSizeLimit, kFileSizeLimit
            };
            if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) ::_exit(3);
            checks();
            ::_exit(::testing::Test::HasFailure() ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "failures in the child are listed above";
    }

    std::unique_ptr<OdbcConfig> cfg_;
    vantor::test::SharedCompany company_;
    fs::path temp_;
};

TEST_F(DiskFullApi, ResultThatDoesNotFitFailsAndLeavesNoFile) {
    const char* const bigResults[] = {
        // The scan writes far more rows than a file may hold.
        "SELECT * FROM AUDIT_SPLIT S, AUDIT_HEADER H",
        // The same, sorted.
        "SELECT S.DETAILS, H.DETAILS FROM AUDIT_SPLIT S, AUDIT_HEADER H ORDER BY 1, 2",
        // Grouped: the rows to group do not fit.
        "SELECT S.DETAILS, H.DETAILS, COUNT(*) FROM AUDIT_SPLIT S, AUDIT_HEADER H GROUP BY "
        "S.DETAILS, H.DETAILS",
    };
    InChildWithFileSizeLimit([&] {
        DmConnection c;
        ASSERT_EQ(c.Connect("Full", "OVERSEE", "Secret1"), SQL_SUCCESS);
        for (const char* sql : bigResults) {
            SCOPED_TRACE(sql);
            SQLHSTMT s = SQL_NULL_HSTMT;
            ASSERT_EQ(SQLAllocStmt(c.dbc, &s), SQL_SUCCESS);
            EXPECT_EQ(vantor::test::NamelessFilesIn(temp_).size(), 4u)
                << "the statement's four temporary files";
            EXPECT_EQ(SQLExecDirect(s, (SQLCHAR*)sql, SQL_NTS), SQL_ERROR);
            const vantor::test::DiagRecord d = vantor::test::Diagnostic(c.env, c.dbc, s);
            EXPECT_EQ(d.state, "S1000");
            EXPECT_EQ(vantor::test::DriverText(d.message), "Disk full, writing result file");
            // The same statement runs a query whose result fits.
            EXPECT_EQ(SQLExecDirect(s, (SQLCHAR*)"SELECT ACCOUNT_REF FROM SALES_LEDGER ORDER BY 1",
                                    SQL_NTS),
                      SQL_SUCCESS);
            int rows = 0;
            while (SQLFetch(s) == SQL_SUCCESS) ++rows;
            EXPECT_GT(rows, 0);
            SQLFreeStmt(s, SQL_CLOSE);
            EXPECT_EQ(SQLFreeStmt(s, SQL_DROP), SQL_SUCCESS);
            EXPECT_EQ(vantor::test::NamelessFilesIn(temp_).size(), 0u)
                << "temporary files kept after SQL_DROP";
            EXPECT_EQ(FilesIn(temp_), 0u);
        }
    });
}

}  // namespace
