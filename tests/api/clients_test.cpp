// What real ODBC clients ask of the driver, through the driver manager on a
// generated company: long texts read whole with the default forward-only
// cursor (sorted and joined too), the refusal of long texts in grouped
// queries, and null parameters bound without a value buffer (pyodbc's None).

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/api/dm_fixture.h"

using vantor::test::Diagnostic;
using vantor::test::DmConnection;
using vantor::test::DriverText;
using vantor::test::OdbcConfig;

namespace {

class ClientsApi : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
#ifdef VANTOR_MKCOMPANY
        config_ = new OdbcConfig("clients");
        const std::string dir = vantor::test::GenerateCompany(*config_, "company");
        if (!dir.empty()) config_->AddDsn(kDsn, {{"DataPathname", dir}});
        ok_ = !dir.empty();
#endif
    }
    static void TearDownTestSuite() {
        delete config_;
        config_ = nullptr;
    }

    void SetUp() override {
#ifndef VANTOR_MKCOMPANY
        GTEST_SKIP() << "the company generator is not built";
#endif
        ASSERT_TRUE(ok_);
        conn_ = std::make_unique<DmConnection>();
        ASSERT_EQ(conn_->Connect(kDsn, "OVERSEE", "Secret1"), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocStmt(conn_->dbc, &stmt_), SQL_SUCCESS);
    }
    void TearDown() override {
        if (stmt_) SQLFreeStmt(stmt_, SQL_DROP);
        conn_.reset();
    }

    std::string Failure() {
        vantor::test::DiagRecord d = Diagnostic(conn_->env, conn_->dbc, stmt_);
        return d.state + " " + DriverText(d.message);
    }

    // Every row of the statement's result, each column read with SQLGetData
    // as text in pieces of `piece` bytes; "<NULL>" for null values.
    std::vector<std::vector<std::string>> Rows(const std::string& sql, size_t piece = 512) {
        std::vector<std::vector<std::string>> rows;
        if (SQLExecDirect(stmt_, (SQLCHAR*)sql.c_str(), SQL_NTS) != SQL_SUCCESS) {
            ADD_FAILURE() << sql << ": " << Failure();
            return rows;
        }
        SQLSMALLINT cols = 0;
        EXPECT_EQ(SQLNumResultCols(stmt_, &cols), SQL_SUCCESS);
        SQLRETURN rc;
        while ((rc = SQLFetch(stmt_)) == SQL_SUCCESS) {
            std::vector<std::string>& row = rows.emplace_back();
            for (SQLUSMALLINT c = 1; c <= cols; ++c) {
                std::string value;
                std::vector<char> buf(piece);
                SQLLEN len = 0;
                SQLRETURN g;
                while ((g = SQLGetData(stmt_, c, SQL_C_CHAR, buf.data(), SQLLEN(buf.size()),
                                       &len)) == SQL_SUCCESS_WITH_INFO)
                    value += buf.data();
                if (g == SQL_SUCCESS)
                    value += len == SQL_NULL_DATA ? "<NULL>" : buf.data();
                else
                    EXPECT_EQ(g, SQL_NO_DATA_FOUND) << Failure();
                row.push_back(value);
            }
        }
        EXPECT_EQ(rc, SQL_NO_DATA_FOUND) << Failure();
        EXPECT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);
        return rows;
    }

    // COUNT(*) of the statement with parameter 1 bound as given.
    SQLRETURN CountWith(const char* sql, SQLSMALLINT cType, SQLSMALLINT sqlType, void* value,
                        SQLLEN* len, long* count) {
        SQLRETURN rc =
            SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, cType, sqlType, 10, 0, value, 0, len);
        if (rc != SQL_SUCCESS) return rc;
        rc = SQLExecDirect(stmt_, (SQLCHAR*)sql, SQL_NTS);
        if (rc != SQL_SUCCESS) return rc;
        SQLINTEGER n = -1;
        EXPECT_EQ(SQLFetch(stmt_), SQL_SUCCESS);
        EXPECT_EQ(SQLGetData(stmt_, 1, SQL_C_LONG, &n, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);
        *count = n;
        return SQL_SUCCESS;
    }

    static constexpr const char* kDsn = "Clients";
    static OdbcConfig* config_;
    static bool ok_;

    std::unique_ptr<DmConnection> conn_;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
};

OdbcConfig* ClientsApi::config_ = nullptr;
bool ClientsApi::ok_ = false;

// The text of an order line is its description and comment lines, one line
// each. A forward-only cursor (every client's default) reads it whole, not
// only the first 16 bytes a result record keeps of it; so do a sorted and a
// joined result, and a client reading it in small pieces.
TEST_F(ClientsApi, LongTextReadWholeWithForwardOnlyCursor) {
    const auto rows =
        Rows("SELECT TEXT, DESCRIPTION, COMMENT_1, COMMENT_2 FROM SOP_ITEM WHERE SERVICE_FLAG > 0");
    ASSERT_FALSE(rows.empty());
    size_t longest = 0;
    for (const auto& r : rows) {
        // The line's text: its description, then further lines.
        EXPECT_EQ(r[0].substr(0, r[0].find("\r\n")), r[1]);
        longest = std::max(longest, r[0].size());
    }
    EXPECT_GT(longest, 16u);

    const auto sorted = Rows(
        "SELECT ORDER_NUMBER, TEXT FROM SOP_ITEM WHERE SERVICE_FLAG > 0 ORDER BY ORDER_NUMBER DESC",
        7);
    ASSERT_EQ(sorted.size(), rows.size());
    for (size_t i = 1; i < sorted.size(); ++i)
        EXPECT_GE(std::stol(sorted[i - 1][0]), std::stol(sorted[i][0]));
    std::multiset<std::string> a, b;
    for (const auto& r : rows) a.insert(r[0]);
    for (const auto& r : sorted) b.insert(r[1]);
    EXPECT_EQ(a, b);

    const auto joined = Rows(
        "SELECT O.ORDER_NUMBER, I.TEXT FROM SALES_ORDER O, SOP_ITEM I "
        "WHERE O.ORDER_NUMBER = I.ORDER_NUMBER AND I.SERVICE_FLAG > 0");
    std::multiset<std::string> c;
    for (const auto& r : joined) c.insert(r[1]);
    EXPECT_EQ(c, a);
}

TEST_F(ClientsApi, LongTextRefusedInGroupedQueries) {
    for (const char* sql :
         {"SELECT MAX(TEXT) FROM SOP_ITEM", "SELECT TEXT, COUNT(*) FROM SOP_ITEM GROUP BY TEXT"}) {
        EXPECT_EQ(SQLExecDirect(stmt_, (SQLCHAR*)sql, SQL_NTS), SQL_ERROR) << sql;
        EXPECT_EQ(Failure(),
                  "37000 Syntax error: Query cannot contain mixture of aggregate and memo values")
            << sql;
    }
}

// A null parameter may be bound without a value buffer when its length says
// SQL_NULL_DATA (pyodbc binds None so). Null = null holds in this dialect.
TEST_F(ClientsApi, NullParameterWithoutValueBuffer) {
    long nulls = -1, others = -1, n = -1;
    SQLLEN nullData = SQL_NULL_DATA;
    const auto all = Rows("SELECT DATE_LAST_CREDIT FROM SALES_LEDGER");
    long expectedNulls = 0;
    for (const auto& r : all) expectedNulls += r[0] == "<NULL>";
    ASSERT_GT(expectedNulls, 0);
    ASSERT_LT(size_t(expectedNulls), all.size());

    ASSERT_EQ(CountWith("SELECT COUNT(*) FROM SALES_LEDGER WHERE DATE_LAST_CREDIT = ?",
                        SQL_C_DEFAULT, SQL_VARCHAR, nullptr, &nullData, &nulls),
              SQL_SUCCESS)
        << Failure();
    EXPECT_EQ(nulls, expectedNulls);
    ASSERT_EQ(CountWith("SELECT COUNT(*) FROM SALES_LEDGER WHERE DATE_LAST_CREDIT <> ?", SQL_C_CHAR,
                        SQL_VARCHAR, nullptr, &nullData, &others),
              SQL_SUCCESS)
        << Failure();
    EXPECT_EQ(size_t(nulls + others), all.size());

    // Without a length either there is no value at all (the manager refuses
    // that binding itself).
    EXPECT_EQ(CountWith("SELECT COUNT(*) FROM SALES_LEDGER WHERE DATE_LAST_CREDIT = ?", SQL_C_CHAR,
                        SQL_VARCHAR, nullptr, nullptr, &n),
              SQL_ERROR);
    EXPECT_EQ(Failure().substr(0, 5), "S1009");
    // A length that is not SQL_NULL_DATA needs the value buffer.
    SQLLEN three = 3;
    EXPECT_EQ(CountWith("SELECT COUNT(*) FROM SALES_LEDGER WHERE ACCOUNT_REF = ?", SQL_C_CHAR,
                        SQL_VARCHAR, nullptr, &three, &n),
              SQL_ERROR);
    EXPECT_EQ(Failure(), "S1009 Null pointer");
}

}  // namespace
