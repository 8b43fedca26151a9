// Preparing statements and binding parameters through the driver manager on a
// generated company: the statement errors as a client sees them, parameter
// markers, bindings kept across prepares, names as the separator makes them
// and the access right on every table a statement names.

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/api/dm_fixture.h"

namespace fs = std::filesystem;
using vantor::test::Diagnostic;
using vantor::test::DmConnection;
using vantor::test::DriverText;
using vantor::test::OdbcConfig;

namespace {

// Fixture for the prepare tests: each test generates its own company and registers two data
// sources over the same directory, the second with SeparatorSpace set to Yes. A test calls Open
// first, then Prepare or LastError on the one statement handle in stmt_.
class PrepareApi : public ::testing::Test {
protected:
    // The config is named after the running test so tests share no files. The user option creates
    // CLERK with password pw, which the access-right test connects as. An empty directory from the
    // generator fails SetUp and the test.
    void SetUp() override {
#ifndef VANTOR_MKCOMPANY
        GTEST_SKIP() << "the company generator is not built";
#else
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        cfg_ = std::make_unique<OdbcConfig>("prepare-" + name);
        const std::string dir =
            vantor::test::GenerateCompany(*cfg_, "company", {"--user", "CLERK:pw:purchase"});
        ASSERT_FALSE(dir.empty());
        // Data source names of their own per test (at most 32 characters).
        dsn_ = "Prep" + name.substr(0, 20);
        // The longest name, "Prep" plus 20 characters of the test name plus "Blank", is 4 + 20 + 5
        // = 29 characters, within the limit.
        cfg_->AddDsn(dsn_, {{"DataPathname", dir}});
        cfg_->AddDsn(dsn_ + "Blank", {{"DataPathname", dir}, {"SeparatorSpace", "Yes"}});
#endif
    }
    // The statement is dropped while its connection still exists; stmt_ stays null when Open never
    // ran or failed before allocating it.
    void TearDown() override {
        if (stmt_) SQLFreeStmt(stmt_, SQL_DROP);
        conn_.reset();
    }

    // The ASSERTs end only this helper on failure, not the calling test, which then goes on with a
    // null or stale stmt_. The default credentials are the overseer's.
    void Open(const std::string& dsn, const char* uid = "OVERSEE", const char* pwd = "Secret1") {
        conn_ = std::make_unique<DmConnection>();
        ASSERT_EQ(conn_->Connect(dsn, uid, pwd), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocStmt(conn_->dbc, &stmt_), SQL_SUCCESS);
    }

    // "OK", or the SQLSTATE and the driver's message.
    std::string Prepare(const std::string& sql) {
        // Only SQL_SUCCESS counts as "OK", so SQL_SUCCESS_WITH_INFO also takes the diagnostic
        // path.
        SQLRETURN rc = SQLPrepare(stmt_, (SQLCHAR*)sql.c_str(), SQL_NTS);
        if (rc == SQL_SUCCESS) return "OK";
        // The diagnostic is read from the environment, connection and statement handles, and its
        // message is passed through DriverText before being joined to the state, as in "S0002
        // Table not found: NOTHING_HERE".
        auto d = Diagnostic(conn_->env, conn_->dbc, stmt_);
        return d.state + " " + DriverText(d.message);
    }
    // Uses the same format as Prepare, for checks after a call other than SQLPrepare has failed.
    std::string LastError() {
        auto d = Diagnostic(conn_->env, conn_->dbc, stmt_);
        return d.state + " " + DriverText(d.message);
    }

    std::unique_ptr<OdbcConfig> cfg_;
    std::unique_ptr<DmConnection> conn_;
    SQLHSTMT stmt_ = nullptr;
    std::string dsn_;
};

// All statements are prepared in turn on the same handle, so each failure leaves the handle
// holding a statement that did not compile. The final prepare passes length 29, which is exactly
// "SELECT NAME FROM SALES_LEDGER", so the trailing words fall outside the text.
TEST_F(PrepareApi, StatementErrorsReachTheClient) {
    Open(dsn_);
    EXPECT_EQ(Prepare("SELECT NAME, BALANCE FROM SALES_LEDGER WHERE BALANCE > 0 ORDER BY NAME"),
              "OK");
    EXPECT_EQ(Prepare("INSERT INTO SALES_LEDGER VALUES (1)"),
              "S1C00 The driver is read-only: INSERT is not supported");
    EXPECT_EQ(Prepare("SELECT * FROM"), "37000 Syntax error: No tables specified");
    EXPECT_EQ(Prepare("SELECT * FROM NOTHING_HERE"), "S0002 Table not found: NOTHING_HERE");
    EXPECT_EQ(Prepare("SELECT ACCOUNT_REF FROM SALES_LEDGER S, PURCHASE_LEDGER P"),
              "S1000 Column ambiguous: ACCOUNT_REF");
    EXPECT_EQ(Prepare("SELECT NAME, COUNT(*) FROM SALES_LEDGER"),
              "S1000 Column not part of aggregate function or group: NAME");
    EXPECT_EQ(Prepare("SELECT SUM(NAME) FROM SALES_LEDGER"),
              "X9999 Cannot Sum or Average a Text field: NAME");
    // A statement that failed to compile is refused by the executor.
    SQLUSMALLINT exec = SQL_FALSE;
    // exec stays SQL_FALSE when the driver manager does not report SQLExecute, and the check is
    // then skipped. At this point the last prepare, the SUM of a text field, has failed.
    SQLGetFunctions(conn_->dbc, SQL_API_SQLEXECUTE, &exec);
    if (exec) {
        EXPECT_EQ(SQLExecute(stmt_), SQL_ERROR);
    }
    // A length that cuts the text is honoured.
    EXPECT_EQ(SQLPrepare(stmt_, (SQLCHAR*)"SELECT NAME FROM SALES_LEDGER trailing words", 29),
              SQL_SUCCESS);
}

TEST_F(PrepareApi, ParameterMarkersAndBindings) {
    Open(dsn_);
    ASSERT_EQ(Prepare("SELECT NAME FROM SALES_LEDGER WHERE ACCOUNT_REF = ? AND BALANCE > ?"), "OK");
    // n starts at -1 so a call that never writes it fails the count check.
    SQLSMALLINT n = -1;
    EXPECT_EQ(SQLNumParams(stmt_, &n), SQL_SUCCESS);
    EXPECT_EQ(n, 2);

    char ref[16] = "A1";
    SQLLEN refLen = SQL_NTS;
    // Parameter numbers start at 1, so number 0 must be refused.
    EXPECT_EQ(SQLBindParameter(stmt_, 0, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 8, 0, ref,
                               sizeof ref, &refLen),
              SQL_ERROR);
    // Only the five-character SQLSTATE is compared, not the message.
    EXPECT_EQ(LastError().substr(0, 5), "S1093");
    EXPECT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 8, 0, ref,
                               sizeof ref, &refLen),
              SQL_SUCCESS);
    // A binding made before the prepare is kept by it.
    double balance = 10.0;
    // Parameter 2 is bound while the prepared text has two markers. The next prepare has one
    // marker and the one after has none, which shows that SQLNumParams follows the current text,
    // not the bindings kept from before.
    EXPECT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 8, 2, &balance,
                               0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(Prepare("SELECT NAME FROM SALES_LEDGER WHERE BALANCE > ?"), "OK");
    EXPECT_EQ(SQLNumParams(stmt_, &n), SQL_SUCCESS);
    EXPECT_EQ(n, 1);
    ASSERT_EQ(Prepare("SELECT NAME FROM SALES_LEDGER"), "OK");
    EXPECT_EQ(SQLNumParams(stmt_, &n), SQL_SUCCESS);
    EXPECT_EQ(n, 0);
}

// Only binding is checked: a wide-character text and a signed 64-bit integer must both be accepted
// as client types. sizeof ref gives the buffer length in bytes, not in characters.
TEST_F(PrepareApi, ClientTypesOfOdbc3Applications) {
    Open(dsn_);
    ASSERT_EQ(Prepare("SELECT NAME FROM SALES_LEDGER WHERE ACCOUNT_REF = ? AND BALANCE > ?"), "OK");
    SQLWCHAR ref[8] = {'A', '1', 0};
    SQLLEN refLen = SQL_NTS;
    SQLBIGINT limit = 10;
    EXPECT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_VARCHAR, 8, 0, ref,
                               sizeof ref, &refLen),
              SQL_SUCCESS);
    EXPECT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_DOUBLE, 8, 0, &limit,
                               0, nullptr),
              SQL_SUCCESS);
}

TEST_F(PrepareApi, SeparatorSpaceNames) {
    // The data source with SeparatorSpace accepts quoted names that contain spaces and still
    // accepts the underscore names.
    Open(dsn_ + "Blank");
    EXPECT_EQ(Prepare("SELECT \"ACCOUNT REF\", \"CREDIT LIMIT\" FROM \"SALES LEDGER\""), "OK");
    EXPECT_EQ(Prepare("SELECT ACCOUNT_REF FROM SALES_LEDGER"), "OK");
}

TEST_F(PrepareApi, RightOnEveryTable) {
    // CLERK has only the purchase right given in SetUp. Each refused statement names SALES_LEDGER
    // in a different place: alone, in a comma list, after LEFT JOIN, or joined with *=. The error
    // must name SALES_LEDGER even when PURCHASE_LEDGER comes first.
    Open(dsn_, "CLERK", "pw");
    // The driver manager reports 42000 to an ODBC 2 application as 37000.
    const char* const refused[] = {
        "SELECT NAME FROM SALES_LEDGER",
        "SELECT S.NAME FROM PURCHASE_LEDGER P, SALES_LEDGER S",
        "SELECT S.NAME FROM PURCHASE_LEDGER P LEFT JOIN SALES_LEDGER S ON P.ACCOUNT_REF = "
        "S.ACCOUNT_REF",
        "SELECT S.NAME FROM PURCHASE_LEDGER P, SALES_LEDGER S WHERE P.ACCOUNT_REF *= S.ACCOUNT_REF",
    };
    // The streamed sql is added to the failure message, so it shows which statement broke.
    for (const char* sql : refused)
        EXPECT_EQ(Prepare(sql), "37000 User does not have access rights: SALES_LEDGER") << sql;
    EXPECT_EQ(Prepare("SELECT NAME FROM PURCHASE_LEDGER"), "OK");
}

}  // namespace
