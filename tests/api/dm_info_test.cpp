// Driver information, options and SQLTransact through the driver manager, on
// a connection to a generated company, from ODBC 2 and ODBC 3 applications.

#include <cstring>
#include <memory>
#include <string>

#include "tests/api/dm_fixture.h"

using namespace vantor::test;

namespace {

// Checks what the driver reports through the driver manager for information types, connection and
// statement options, and transactions, on a freshly generated company. SetUp gives each test its
// own configuration folder, company and two data sources, one plain and one with SqlFileTable set.
// Text and Long wrap SQLGetInfo and only record failures, so a test goes on after a wrong answer.
// The ODBC 2 test uses DmConnection. The ODBC 3 test allocates its own handles and sets the
// version attribute before the connection is allocated, as ODBC 3 requires.
class DmInfo : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef VANTOR_MKCOMPANY
        GTEST_SKIP() << "the company generator is not built";
#else
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The test name keeps each test's folder apart, and OdbcConfig adds the process id to it.
        cfg_ = std::make_unique<OdbcConfig>("dminfo-" + name);
        const std::string dir = GenerateCompany(*cfg_, "company");
        ASSERT_FALSE(dir.empty());
        // Data source names of this test's own: the manager may keep settings
        // it read for an earlier test of the same process.
        plain_ = "Info" + name.substr(0, 20);
        // plain_ is "Info" plus at most 20 characters of the test name:
        // FileUsageFollowsTheDataSourceSetting gives "InfoFileUsageFollowsTheD", and files_
        // appends "Files".
        files_ = plain_ + "Files";
        cfg_->AddDsn(plain_, {{"DataPathname", dir}});
        // Both sources name the same company, and only SqlFileTable differs;
        // FileUsageFollowsTheDataSourceSetting reads it back as SQL_FILE_USAGE.
        cfg_->AddDsn(files_, {{"DataPathname", dir}, {"SqlFileTable", "Yes"}});
#endif
    }

    // The reported length must equal the text's own length, so a buffer that is too small shows up
    // as a failure rather than a cut string.
    std::string Text(SQLHDBC dbc, SQLUSMALLINT type) {
        char buf[128] = {};
        SQLSMALLINT len = -1;
        EXPECT_EQ(SQLGetInfo(dbc, type, buf, sizeof buf, &len), SQL_SUCCESS) << type;
        EXPECT_EQ(len, static_cast<SQLSMALLINT>(std::strlen(buf))) << type;
        return buf;
    }
    SQLUINTEGER Long(SQLHDBC dbc, SQLUSMALLINT type) {
        // Every bit is set first, so a call that writes nothing cannot pass for a real answer such
        // as 0.
        SQLUINTEGER v = 0xFFFFFFFF;
        EXPECT_EQ(SQLGetInfo(dbc, type, &v, sizeof v, nullptr), SQL_SUCCESS) << type;
        return v;
    }

    std::unique_ptr<OdbcConfig> cfg_;
    std::string plain_, files_;
};

}  // namespace

TEST_F(DmInfo, AnswersOptionsAndTransactionsForAnOdbc2Application) {
    DmConnection c;
    ASSERT_EQ(c.Connect(plain_, "OVERSEE", "Secret1"), SQL_SUCCESS) << c.Error().message;

    EXPECT_EQ(Text(c.dbc, SQL_DRIVER_NAME), "LIBVANTORODBC.SO");
    EXPECT_EQ(Text(c.dbc, SQL_DATA_SOURCE_NAME), plain_);
    EXPECT_EQ(Text(c.dbc, SQL_DBMS_NAME), "Marigold");
    EXPECT_EQ(Text(c.dbc, SQL_DBMS_VER), "01.00.0000 Tarn Marigold");
    EXPECT_EQ(Text(c.dbc, SQL_DRIVER_ODBC_VER), "02.00");
    EXPECT_EQ(Text(c.dbc, SQL_DATA_SOURCE_READ_ONLY), "Y");
    EXPECT_EQ(Long(c.dbc, SQL_FILE_USAGE), 0u);
    // SQL_SCROLL_OPTIONS is a bitmask: 19 is forward-only (1), keyset-driven (2) and static (16).
    EXPECT_EQ(Long(c.dbc, SQL_SCROLL_OPTIONS), 19u);
    // SQL_TXN_CAPABLE is a 16-bit value, so it is read into a SQLUSMALLINT; 2 is SQL_TC_ALL.
    SQLUSMALLINT txn = 0;
    EXPECT_EQ(SQLGetInfo(c.dbc, SQL_TXN_CAPABLE, &txn, sizeof txn, nullptr), SQL_SUCCESS);
    EXPECT_EQ(txn, 2);

    // A cut text: a warning, the full length, and "Data truncated" for SQLError.
    char small[10];
    SQLSMALLINT len = 0;
    // Ten bytes hold nine characters and the terminator, so only the first nine of the
    // 37-character version come back.
    EXPECT_EQ(SQLGetInfo(c.dbc, SQL_DRIVER_VER, small, sizeof small, &len), SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(small, "2.00.0217");
    EXPECT_EQ(len, 37);
    // Error() passes no statement, so the diagnostic is read from the connection.
    EXPECT_EQ(c.Error().state, "01004");

    // Connection options and transactions.
    SQLUINTEGER autocommit = 7;
    EXPECT_EQ(SQLGetConnectOption(c.dbc, SQL_AUTOCOMMIT, &autocommit), SQL_SUCCESS);
    EXPECT_EQ(autocommit, SQLUINTEGER{SQL_AUTOCOMMIT_ON});
    EXPECT_EQ(SQLSetConnectOption(c.dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
    EXPECT_EQ(SQLGetConnectOption(c.dbc, SQL_AUTOCOMMIT, &autocommit), SQL_SUCCESS);
    EXPECT_EQ(autocommit, SQLUINTEGER{SQL_AUTOCOMMIT_OFF});
    // With autocommit off and nothing pending, both commit and rollback succeed.
    EXPECT_EQ(SQLTransact(c.env, c.dbc, SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(SQLTransact(c.env, c.dbc, SQL_ROLLBACK), SQL_SUCCESS);

    // Statement options and their diagnostics.
    SQLHSTMT s = SQL_NULL_HSTMT;
    ASSERT_EQ(SQLAllocStmt(c.dbc, &s), SQL_SUCCESS);
    // The driver substitutes a value it supports, warns with 01S02, and reading the option back
    // shows keyset-driven.
    EXPECT_EQ(SQLSetStmtOption(s, SQL_CURSOR_TYPE, SQL_CURSOR_DYNAMIC), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(Diagnostic(c.env, c.dbc, s).state, "01S02");
    SQLULEN v = 0;
    EXPECT_EQ(SQLGetStmtOption(s, SQL_CURSOR_TYPE, &v), SQL_SUCCESS);
    EXPECT_EQ(v, SQLULEN{SQL_CURSOR_KEYSET_DRIVEN});
    EXPECT_EQ(SQLSetStmtOption(s, SQL_CONCURRENCY, SQL_CONCUR_LOCK), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(Diagnostic(c.env, c.dbc, s).state, "01S02");
    EXPECT_EQ(SQLSetStmtOption(s, SQL_QUERY_TIMEOUT, 5), SQL_SUCCESS);
    EXPECT_EQ(SQLSetStmtOption(s, SQL_ASYNC_ENABLE, SQL_ASYNC_ENABLE_ON), SQL_ERROR);
    EXPECT_EQ(Diagnostic(c.env, c.dbc, s).state, "S1C00");
    // An option number the driver does not know gives S1092, unlike the known but unsupported
    // async option above, which gives S1C00.
    EXPECT_EQ(SQLSetStmtOption(s, 3161, 1), SQL_ERROR);
    DiagRecord d = Diagnostic(c.env, c.dbc, s);
    EXPECT_EQ(d.state, "S1092");
    EXPECT_EQ(DriverText(d.message), "Option out of range");
    EXPECT_EQ(SQLFreeStmt(s, SQL_DROP), SQL_SUCCESS);
}

TEST_F(DmInfo, FileUsageFollowsTheDataSourceSetting) {
    DmConnection c;
    ASSERT_EQ(c.Connect(files_, "OVERSEE", "Secret1"), SQL_SUCCESS) << c.Error().message;
    EXPECT_EQ(Long(c.dbc, SQL_FILE_USAGE), SQLUINTEGER{SQL_FILE_TABLE});
}

TEST_F(DmInfo, Odbc3ApplicationAsksAtConnect) {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    ASSERT_TRUE(
        SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR*)plain_.c_str(), SQL_NTS, (SQLCHAR*)"OVERSEE",
                                 SQL_NTS, (SQLCHAR*)"Secret1", SQL_NTS)));
    // The ODBC 2 application in the first test sees "02.00" from the same driver.
    EXPECT_EQ(Text(dbc, SQL_DRIVER_ODBC_VER), "03.80");  // the interface it uses
    EXPECT_EQ(Text(dbc, SQL_CATALOG_NAME), "N");
    EXPECT_EQ(Text(dbc, SQL_DESCRIBE_PARAMETER), "N");
    EXPECT_EQ(Text(dbc, SQL_NEED_LONG_DATA_LEN), "N");
    SQLUINTEGER autocommit = 0;
    EXPECT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &autocommit, sizeof autocommit, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(autocommit, SQLUINTEGER{SQL_AUTOCOMMIT_ON});
    EXPECT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0),
              SQL_SUCCESS);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK), SQL_SUCCESS);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}
