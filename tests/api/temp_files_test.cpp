// The statement's temporary files have no name on disk once they are open, so
// they vanish with the process however it ends: exit without freeing the
// handles, SIGKILL or SIGPIPE in the middle of a large result, in the
// temporary folder and in the company's own folder (UseDataPath). A child
// forked from the client takes none of its parent's files away.

#include <gtest/gtest.h>
#include <signal.h>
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
using vantor::test::NamelessFilesIn;
using vantor::test::OdbcConfig;
using vantor::test::TempNamesIn;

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
        cfg_->AddDsn("InData", {{"DataPathname", company_.dir}, {"UseDataPath", "Yes"}});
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
        if (NamelessFilesIn(temp_).size() != 4) ::_exit(15);
        if (FilesIn(temp_) != 0) ::_exit(16);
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
    ASSERT_EQ(NamelessFilesIn(temp_).size(), 4u);
    for (const struct stat& st : NamelessFilesIn(temp_)) EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(FilesIn(temp_), 0u);

    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) std::exit(0);  // a client's child that ends at once
    EXPECT_EQ(ExitStatusOf(pid), 0);
    EXPECT_EQ(NamelessFilesIn(temp_).size(), 4u) << "the child took its parent's files";

    int rows = 0;
    while (SQLFetch(s) == SQL_SUCCESS) ++rows;
    EXPECT_GT(rows, 0);
    EXPECT_EQ(SQLFreeStmt(s, SQL_DROP), SQL_SUCCESS);
    EXPECT_EQ(NamelessFilesIn(temp_).size(), 0u);
    EXPECT_EQ(FilesIn(temp_), 0u);
}

// A client killed while it executes a large sorted query or while it reads its
// result leaves no file in the temporary folder nor in the company's folder.
TEST_F(TempFilesApi, KilledClientLeavesNoFile) {
    constexpr const char* kLarge = "SELECT * FROM AUDIT_SPLIT ORDER BY DETAILS DESC, TRAN_NUMBER";
    struct Case {
        const char* dsn;
        bool duringExecution;  // killed before the execution ends
        int signal;
    };
    const Case cases[] = {
        {"Temp", false, SIGKILL},   {"Temp", true, SIGKILL},   {"Temp", false, SIGPIPE},
        {"InData", false, SIGKILL}, {"InData", true, SIGKILL},
    };
    const fs::path data = company_.dir;
    const size_t namesBefore = TempNamesIn(data);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dsn) + (c.duringExecution ? " executing" : " fetching") +
                     " signal " + std::to_string(c.signal));
        const fs::path folder = std::string(c.dsn) == "Temp" ? temp_ : data;
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(ready[0]);
            SQLHENV env;
            SQLHDBC dbc;
            SQLHSTMT stmt;
            if (SQLAllocEnv(&env) != SQL_SUCCESS || SQLAllocConnect(env, &dbc) != SQL_SUCCESS)
                ::_exit(10);
            if (!SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR*)c.dsn, SQL_NTS, (SQLCHAR*)"OVERSEE",
                                          SQL_NTS, (SQLCHAR*)"Secret1", SQL_NTS)))
                ::_exit(11);
            if (SQLAllocStmt(dbc, &stmt) != SQL_SUCCESS) ::_exit(12);
            // The statement's files are open and nameless: tell the parent.
            char n = static_cast<char>(NamelessFilesIn(folder).size());
            if (c.duringExecution && ::write(ready[1], &n, 1) != 1) ::_exit(13);
            if (SQLExecDirect(stmt, (SQLCHAR*)kLarge, SQL_NTS) != SQL_SUCCESS) ::_exit(14);
            if (SQLFetch(stmt) != SQL_SUCCESS) ::_exit(15);
            n = static_cast<char>(NamelessFilesIn(folder).size());
            if (!c.duringExecution && ::write(ready[1], &n, 1) != 1) ::_exit(16);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char n = 0;
        if (::read(ready[0], &n, 1) != 1) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            ::close(ready[0]);
            FAIL() << "the child failed before it was ready, status " << status;
        }
        ::close(ready[0]);
        EXPECT_EQ(n, 4) << "the statement's files were not open in the folder";
        if (c.duringExecution) ::usleep(20000);
        ASSERT_EQ(::kill(pid, c.signal), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        EXPECT_EQ(TempNamesIn(folder), folder == data ? namesBefore : 0u);
        if (folder == temp_) {
            EXPECT_EQ(FilesIn(temp_), 0u);
        }
    }
}

}  // namespace
