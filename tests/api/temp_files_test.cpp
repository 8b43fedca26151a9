// The statement's temporary files when a client ends without freeing its
// handles: the driver removes them as the process ends, and a child process
// forked from the client removes none of its parent's files when it ends.

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/api/dm_fixture.h"
#include "tests/api/hostile_support.h"

namespace fs = std::filesystem;
using vantor::test::DmConnection;
using vantor::test::FilesIn;
using vantor::test::OdbcConfig;

namespace {

constexpr const char* kQuery = "SELECT ACCOUNT_REF, BALANCE FROM SALES_LEDGER ORDER BY BALANCE";

class TempFilesApi : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef VANTOR_MKCOMPANY
        GTEST_SKIP() << "the company generator is not built";
#else
        cfg_ = std::make_unique<OdbcConfig>("tempfiles");
        company_ = vantor::test::SuiteCompany(*cfg_);
        ASSERT_FALSE(company_.dir.empty());
        temp_ = cfg_->dir() / "temp";
        fs::create_directories(temp_);
        cfg_->AddDsn("Temp", {{"DataPathname", company_.dir}, {"TempPathname", temp_.string()}});
#endif
    }

    // Waits for the child and returns its exit status (-1 when it did not exit).
    static int ExitStatusOf(pid_t pid) {
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

    std::unique_ptr<OdbcConfig> cfg_;
    vantor::test::SharedCompany company_;
    fs::path temp_;
};

TEST_F(TempFilesApi, ClientEndingWithoutFreeingLeavesNoFiles) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child connects, runs a sorted query, reads a row and ends
        // through exit() with every handle still allocated.
        SQLHENV env;
        SQLHDBC dbc;
        SQLHSTMT stmt;
        if (SQLAllocEnv(&env) != SQL_SUCCESS || SQLAllocConnect(env, &dbc) != SQL_SUCCESS)
            ::_exit(10);
        if (!SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR*)"Temp", SQL_NTS, (SQLCHAR*)"OVERSEE", SQL_NTS,
                                      (SQLCHAR*)"Secret1", SQL_NTS)))
            ::_exit(11);
        if (SQLAllocStmt(dbc, &stmt) != SQL_SUCCESS) ::_exit(12);
        if (SQLExecDirect(stmt, (SQLCHAR*)kQuery, SQL_NTS) != SQL_SUCCESS) ::_exit(13);
        if (SQLFetch(stmt) != SQL_SUCCESS) ::_exit(14);
        if (FilesIn(temp_) != 4) ::_exit(15);
        std::exit(0);
    }
    EXPECT_EQ(ExitStatusOf(pid), 0) << "the child's steps failed";
    EXPECT_EQ(FilesIn(temp_), 0u) << "temporary files left behind by a process that ended";
}

TEST_F(TempFilesApi, ForkedChildLeavesTheParentsFiles) {
    DmConnection c;
    ASSERT_EQ(c.Connect("Temp", "OVERSEE", "Secret1"), SQL_SUCCESS);
    SQLHSTMT s = SQL_NULL_HSTMT;
    ASSERT_EQ(SQLAllocStmt(c.dbc, &s), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(s, (SQLCHAR*)kQuery, SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(FilesIn(temp_), 4u);

    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) std::exit(0);  // a client's child that ends at once
    EXPECT_EQ(ExitStatusOf(pid), 0);
    EXPECT_EQ(FilesIn(temp_), 4u) << "the child removed its parent's files";

    int rows = 0;
    while (SQLFetch(s) == SQL_SUCCESS) ++rows;
    EXPECT_GT(rows, 0);
    EXPECT_EQ(SQLFreeStmt(s, SQL_DROP), SQL_SUCCESS);
    EXPECT_EQ(FilesIn(temp_), 0u);
}

}  // namespace
