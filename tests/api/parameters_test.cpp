// Parameters as clients use them, through the driver manager on a generated
// company: the description of each marker (SQLDescribeParam), values sent at
// execution (SQLParamData and SQLPutData, in pieces, null, cancelled, called
// out of order) and the marker count after whatever followed the prepare.
// The sequence rules are checked on the driver itself too, since the driver
// manager answers most of them before the driver sees the call.

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/api/dm_fixture.h"

using vantor::test::Diagnostic;
using vantor::test::DmConnection;
using vantor::test::DriverText;
using vantor::test::OdbcConfig;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Fixture for the parameter tests: each test gets its own generated company, a DSN named "Par"
// plus the first 20 characters of the test's name, a driver-manager connection and one statement
// handle that every helper below works on.
class ParameterApi : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef VANTOR_MKCOMPANY
        // A skip in SetUp still runs TearDown, which finds stmt_ null and conn_ empty and so frees
        // nothing.
        GTEST_SKIP() << "the company generator is not built";
#else
        // The test's name keys both the configuration and the DSN, so each test runs on a company
        // made for it alone.
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        cfg_ = std::make_unique<OdbcConfig>("params-" + name);
        dir_ = vantor::test::GenerateCompany(*cfg_, "company");
        // A fatal failure here stops SetUp, and gtest then skips the test body.
        ASSERT_FALSE(dir_.empty());
        dsn_ = "Par" + name.substr(0, 20);
        cfg_->AddDsn(dsn_, {{"DataPathname", dir_}});
        conn_ = std::make_unique<DmConnection>();
        ASSERT_EQ(conn_->Connect(dsn_, "OVERSEE", "Secret1"), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocStmt(conn_->dbc, &stmt_), SQL_SUCCESS);
#endif
    }
    // The statement is dropped before its connection is reset, so the handle is never freed after
    // its connection is gone.
    void TearDown() override {
        if (stmt_) SQLFreeStmt(stmt_, SQL_DROP);
        conn_.reset();
    }

    // SQLSTATE of the latest diagnostic on the statement, as the sequence checks compare it, e.g.
    // "S1010".
    std::string State() {
        return Diagnostic(conn_->env, conn_->dbc, stmt_).state;
    }
    // State and message together, the message passed through DriverText; this is the form matched
    // exactly, as in "S1000 Non-character and non-binary data sent in pieces".
    std::string Error() {
        auto d = Diagnostic(conn_->env, conn_->dbc, stmt_);
        return d.state + " " + DriverText(d.message);
    }

    // ASSERT inside a void helper only returns from the helper; the calling test goes on after a
    // failed prepare.
    void Prepare(const std::string& sql) {
        ASSERT_EQ(SQLPrepare(stmt_, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_SUCCESS)
            << sql << ": " << Error();
    }

    // The rows of the executed statement's result, columns as text.
    Rows Fetch() {
        // Reads until the first fetch that is not SQL_SUCCESS, then closes the cursor so the
        // prepared statement can be executed again. Each value is read as text into 300 bytes; SQL
        // NULL becomes the text "<null>", and the return of SQLGetData is not checked.
        Rows rows;
        SQLSMALLINT n = 0;
        EXPECT_EQ(SQLNumResultCols(stmt_, &n), SQL_SUCCESS);
        while (SQLFetch(stmt_) == SQL_SUCCESS) {
            std::vector<std::string> row;
            for (SQLUSMALLINT c = 1; c <= n; ++c) {
                char buf[300] = {};
                SQLLEN len = 0;
                SQLGetData(stmt_, c, SQL_C_CHAR, buf, sizeof buf, &len);
                row.push_back(len == SQL_NULL_DATA ? "<null>" : buf);
            }
            rows.push_back(std::move(row));
        }
        SQLFreeStmt(stmt_, SQL_CLOSE);
        return rows;
    }
    // A failed execution is only EXPECTed, so Fetch still runs and yields whatever the statement
    // gives.
    Rows Query(const std::string& sql) {
        EXPECT_EQ(SQLExecDirect(stmt_, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_SUCCESS)
            << sql << ": " << Error();
        return Fetch();
    }

    // Starts at -1, so an output left unwritten shows as -1 and not as a real count of zero.
    SQLSMALLINT NumParams() {
        SQLSMALLINT n = -1;
        EXPECT_EQ(SQLNumParams(stmt_, &n), SQL_SUCCESS);
        return n;
    }

    std::unique_ptr<OdbcConfig> cfg_;
    std::unique_ptr<DmConnection> conn_;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
    std::string dsn_;
    std::string dir_;
};

// One marker's or column's description; digits and nullable start at -1 so an output the call
// never wrote cannot pass for 0.
struct ParamDescription {
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = -1;
    SQLSMALLINT nullable = -1;
};

TEST_F(ParameterApi, MarkerTakesTheDescriptionOfTheColumnItIsComparedWith) {
    // Each statement selects the column its marker is compared with, so the
    // marker's description must equal the result column's.
    struct Case {
        const char* sql;
        SQLUSMALLINT marker;
    } cases[] = {
        {"SELECT NAME FROM SALES_LEDGER WHERE NAME = ?", 1},
        {"SELECT BALANCE FROM SALES_LEDGER WHERE ? = BALANCE", 1},
        {"SELECT INVOICE_DATE FROM INVOICE WHERE INVOICE_DATE BETWEEN ? AND ?", 2},
        {"SELECT INVOICE_NUMBER FROM INVOICE WHERE INVOICE_NUMBER IN (1, ?, 3)", 1},
        {"SELECT ACCOUNT_REF FROM SALES_LEDGER WHERE ACCOUNT_REF LIKE ?", 1},
        {"SELECT S.CREDIT_LIMIT FROM SALES_LEDGER S WHERE S.NAME = ? AND S.CREDIT_LIMIT > ?", 2},
        {"SELECT DISCOUNT_TYPE FROM SALES_LEDGER WHERE DISCOUNT_TYPE <> ?", 1},
        {"SELECT ACCOUNT_REF FROM SALES_LEDGER GROUP BY ACCOUNT_REF HAVING ACCOUNT_REF > ?", 1},
        {"SELECT A.NAME FROM SALES_LEDGER A LEFT JOIN INVOICE I ON I.ACCOUNT_REF = A.ACCOUNT_REF "
         "AND A.NAME = ?",
         1},
    };
    // Both descriptions come from the same prepare: result column 1 is the column the chosen
    // marker is compared with, so all four fields must agree.
    for (const Case& c : cases) {
        Prepare(c.sql);
        ParamDescription col, par;
        SQLCHAR name[64];
        SQLSMALLINT nameLen = 0;
        ASSERT_EQ(SQLDescribeCol(stmt_, 1, name, sizeof name, &nameLen, &col.type, &col.size,
                                 &col.digits, &col.nullable),
                  SQL_SUCCESS);
        ASSERT_EQ(
            SQLDescribeParam(stmt_, c.marker, &par.type, &par.size, &par.digits, &par.nullable),
            SQL_SUCCESS)
            << c.sql << ": " << Error();
        EXPECT_EQ(par.type, col.type) << c.sql;
        EXPECT_EQ(par.size, col.size) << c.sql;
        EXPECT_EQ(par.digits, col.digits) << c.sql;
        EXPECT_EQ(par.nullable, col.nullable) << c.sql;
    }
}

// Expected types, sizes and nullability are fixed here: a typed column gives its own description,
// and a marker with no column to take one from is described as SQL_VARCHAR of 255 with nullability
// unknown.
TEST_F(ParameterApi, DescriptionsOfKnownTypesAndOfMarkersWithoutAColumn) {
    struct Case {
        const char* sql;
        SQLUSMALLINT marker;
        SQLSMALLINT type;
        SQLULEN size;
        SQLSMALLINT nullable;
    } cases[] = {
        {"SELECT NAME FROM INVOICE WHERE INVOICE_DATE = ?", 1, SQL_DATE, 10, SQL_NULLABLE},
        {"SELECT NAME FROM INVOICE WHERE INVOICE_NUMBER = ?", 1, SQL_INTEGER, 10, SQL_NULLABLE},
        {"SELECT NAME FROM SALES_LEDGER WHERE ACCOUNT_REF = ?", 1, SQL_VARCHAR, 8, SQL_NULLABLE},
        // No column: the select list, arithmetic, a marker against a literal.
        {"SELECT ?, NAME FROM SALES_LEDGER", 1, SQL_VARCHAR, 255, SQL_NULLABLE_UNKNOWN},
        {"SELECT NAME FROM SALES_LEDGER WHERE BALANCE > ? * 2", 1, SQL_VARCHAR, 255,
         SQL_NULLABLE_UNKNOWN},
        {"SELECT NAME FROM SALES_LEDGER WHERE ? = 'X'", 1, SQL_VARCHAR, 255, SQL_NULLABLE_UNKNOWN},
        {"SELECT NAME FROM SALES_LEDGER WHERE NAME = ? AND ? = 1", 2, SQL_VARCHAR, 255,
         SQL_NULLABLE_UNKNOWN},
    };
    for (const Case& c : cases) {
        Prepare(c.sql);
        ParamDescription par;
        ASSERT_EQ(
            SQLDescribeParam(stmt_, c.marker, &par.type, &par.size, &par.digits, &par.nullable),
            SQL_SUCCESS)
            << c.sql << ": " << Error();
        EXPECT_EQ(par.type, c.type) << c.sql;
        EXPECT_EQ(par.size, c.size) << c.sql;
        EXPECT_EQ(par.nullable, c.nullable) << c.sql;
    }
    // Only the markers there are; every output may be left out.
    Prepare("SELECT NAME FROM SALES_LEDGER WHERE NAME = ?");
    // All four output pointers null: the call must still succeed and write nothing.
    EXPECT_EQ(SQLDescribeParam(stmt_, 1, nullptr, nullptr, nullptr, nullptr), SQL_SUCCESS);
    SQLSMALLINT type = 0;
    // The statement has one marker, so marker 2 is out of range and yields S1093.
    EXPECT_EQ(SQLDescribeParam(stmt_, 2, &type, nullptr, nullptr, nullptr), SQL_ERROR);
    EXPECT_EQ(State(), "S1093");
    // (Marker 0 the driver manager refuses itself.)
    EXPECT_EQ(SQLDescribeParam(stmt_, 0, &type, nullptr, nullptr, nullptr), SQL_ERROR);
}

// Checks that SQLNumParams keeps reporting the prepared statement's two markers after an
// execution, after SQL_CLOSE and after SQL_RESET_PARAMS, and that executing with the bindings
// dropped fails with 07001.
TEST_F(ParameterApi, MarkerCountSurvivesResetExecutionAndClose) {
    Prepare("SELECT NAME FROM SALES_LEDGER WHERE ACCOUNT_REF <> ? AND BALANCE >= ?");
    EXPECT_EQ(NumParams(), 2);
    // The two values are chosen so the prepared statement returns rows; the test requires a
    // non-empty result before comparing the later run with it.
    char ref[16] = "NONE";
    SQLLEN refLen = SQL_NTS;
    double balance = -1e9;
    // The ASSERTs inside the lambda return only from the lambda; the same two bindings are made
    // before the first and the last execution.
    auto bind = [&] {
        ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 8, 0, ref,
                                   sizeof ref, &refLen),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 2,
                                   &balance, 0, nullptr),
                  SQL_SUCCESS);
    };
    bind();
    ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << Error();
    const Rows all = Fetch();
    EXPECT_FALSE(all.empty());
    EXPECT_EQ(NumParams(), 2) << "after an execution";
    EXPECT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);
    EXPECT_EQ(NumParams(), 2) << "after SQL_CLOSE";
    // SQL_RESET_PARAMS drops the bindings but not the prepared statement, so its markers remain
    // and marker 2 is still described as SQL_DOUBLE.
    EXPECT_EQ(SQLFreeStmt(stmt_, SQL_RESET_PARAMS), SQL_SUCCESS);
    EXPECT_EQ(NumParams(), 2) << "after SQL_RESET_PARAMS";
    ParamDescription par;
    EXPECT_EQ(SQLDescribeParam(stmt_, 2, &par.type, &par.size, &par.digits, &par.nullable),
              SQL_SUCCESS);
    EXPECT_EQ(par.type, SQL_DOUBLE);
    // Without bindings the execution is refused; bound again it runs as before.
    EXPECT_EQ(SQLExecute(stmt_), SQL_ERROR);
    EXPECT_EQ(State(), "07001");
    bind();
    ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << Error();
    EXPECT_EQ(Fetch(), all);
    EXPECT_EQ(NumParams(), 2);
}

// Data at execution: an invoice's customer name (text in pieces), number
// (a whole SQL_C_LONG) and date (a whole SQL_C_DATE) are sent when the
// statement runs; the result is the one the same values give bound as usual.
TEST_F(ParameterApi, DataAtExecutionInPieces) {
    // The first invoice with a non-empty name supplies the values; the same values then build the
    // literal query whose rows the data-at-execution run must equal.
    const Rows first = Query(
        "SELECT TOP 1 INVOICE_NUMBER, NAME, INVOICE_DATE FROM INVOICE WHERE NAME <> '' "
        "ORDER BY INVOICE_NUMBER");
    ASSERT_EQ(first.size(), 1u);
    const std::string number = first[0][0], name = first[0][1], date = first[0][2];
    // The name is sent in three pieces of at least one byte each, so it needs three characters: a
    // 5-character name goes as 1 byte, 1 byte, then 3 bytes.
    ASSERT_GE(name.size(), 3u);
    const char* sql =
        "SELECT INVOICE_NUMBER, NAME FROM INVOICE WHERE NAME = ? AND INVOICE_NUMBER = ? AND "
        "INVOICE_DATE = ?";
    const Rows expected =
        Query(std::string("SELECT INVOICE_NUMBER, NAME FROM INVOICE WHERE NAME = '") + name +
              "' AND INVOICE_NUMBER = " + number + " AND INVOICE_DATE = {d '" + date + "'}");
    ASSERT_FALSE(expected.empty());

    // Tokens the client recognises its parameters by.
    int tokens[3] = {101, 102, 103};
    // Both markings request data at execution; the middle one is the length form with zero as its
    // argument.
    SQLLEN lens[3] = {SQL_DATA_AT_EXEC, SQL_LEN_DATA_AT_EXEC(0), SQL_DATA_AT_EXEC};
    Prepare(sql);
    ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 60, 0,
                               &tokens[0], 0, &lens[0]),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 10, 0,
                               &tokens[1], 0, &lens[1]),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt_, 3, SQL_PARAM_INPUT, SQL_C_DATE, SQL_DATE, 10, 0, &tokens[2],
                               0, &lens[2]),
              SQL_SUCCESS);
    // The date text is read as year-month-day with dashes: characters 0-3 are the year, 5-6 the
    // month, 8-9 the day.
    const SQLINTEGER invoice = std::stoi(number);
    DATE_STRUCT day{};
    day.year = static_cast<SQLSMALLINT>(std::stoi(date.substr(0, 4)));
    day.month = static_cast<SQLUSMALLINT>(std::stoi(date.substr(5, 2)));
    day.day = static_cast<SQLUSMALLINT>(std::stoi(date.substr(8, 2)));

    // Each execution restarts the exchange, so the second round must be asked for all three values
    // again and give the same rows.
    for (int round = 0; round < 2; ++round) {  // a second execution asks again
        ASSERT_EQ(SQLExecute(stmt_), SQL_NEED_DATA) << Error();
        SQLPOINTER token = nullptr;
        // Markers are asked for in order 1, 2, 3, each named by its token before any SQLPutData
        // for it.
        ASSERT_EQ(SQLParamData(stmt_, &token), SQL_NEED_DATA) << Error();
        EXPECT_EQ(token, &tokens[0]);
        // Three pieces: with a length, to its zero, the rest.
        EXPECT_EQ(SQLPutData(stmt_, (SQLPOINTER)name.data(), 1), SQL_SUCCESS) << Error();
        const std::string middle = name.substr(1, 1);
        EXPECT_EQ(SQLPutData(stmt_, (SQLPOINTER)middle.c_str(), SQL_NTS), SQL_SUCCESS);
        EXPECT_EQ(SQLPutData(stmt_, (SQLPOINTER)(name.data() + 2), SQLLEN(name.size() - 2)),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLParamData(stmt_, &token), SQL_NEED_DATA) << Error();
        EXPECT_EQ(token, &tokens[1]);
        // For a fixed-size C type such as SQL_C_LONG the length argument is not used; the whole
        // value goes in one call.
        EXPECT_EQ(SQLPutData(stmt_, (SQLPOINTER)&invoice, 0), SQL_SUCCESS) << Error();
        ASSERT_EQ(SQLParamData(stmt_, &token), SQL_NEED_DATA) << Error();
        EXPECT_EQ(token, &tokens[2]);
        EXPECT_EQ(SQLPutData(stmt_, &day, sizeof day), SQL_SUCCESS) << Error();
        // The last SQLParamData, with every value sent, runs the statement and returns
        // SQL_SUCCESS; the result is fetched next.
        ASSERT_EQ(SQLParamData(stmt_, &token), SQL_SUCCESS) << Error();
        EXPECT_EQ(Fetch(), expected) << "round " << round;
    }

    // A null name matches nothing.
    {
        ASSERT_EQ(SQLExecute(stmt_), SQL_NEED_DATA) << Error();
        SQLPOINTER token = nullptr;
        ASSERT_EQ(SQLParamData(stmt_, &token), SQL_NEED_DATA);
        // SQL_NULL_DATA sends a null name; NAME = NULL is not true for any row, so nothing is
        // returned.
        EXPECT_EQ(SQLPutData(stmt_, nullptr, SQL_NULL_DATA), SQL_SUCCESS);
        ASSERT_EQ(SQLParamData(stmt_, &token), SQL_NEED_DATA);
        EXPECT_EQ(SQLPutData(stmt_, (SQLPOINTER)&invoice, 0), SQL_SUCCESS);
        ASSERT_EQ(SQLParamData(stmt_, &token), SQL_NEED_DATA);
        EXPECT_EQ(SQLPutData(stmt_, &day, sizeof day), SQL_SUCCESS);
        ASSERT_EQ(SQLParamData(stmt_, &token), SQL_SUCCESS) << Error();
        EXPECT_TRUE(Fetch().empty());
    }

    // Bound as usual again, the statement runs without asking.
    char text[64] = {};
    std::strncpy(text, name.c_str(), sizeof text - 1);
    SQLLEN textLen = SQL_NTS;
    ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 60, 0, text,
                               sizeof text, &textLen),
              SQL_SUCCESS);
    lens[1] = lens[2] = 0;
    // With a null length pointer these fixed-size values are taken whole and never as null, so no
    // data at execution remains and SQLExecute returns SQL_SUCCESS.
    ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 10, 0,
                               (SQLPOINTER)&invoice, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(
        SQLBindParameter(stmt_, 3, SQL_PARAM_INPUT, SQL_C_DATE, SQL_DATE, 10, 0, &day, 0, nullptr),
        SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << Error();
    EXPECT_EQ(Fetch(), expected);
}

TEST_F(ParameterApi, DataAtExecutionThroughExecDirect) {
    // The one-byte buffer is only a token here; its address is what SQLParamData returns, and its
    // contents are never read.
    char token[1];
    SQLLEN len = SQL_DATA_AT_EXEC;
    ASSERT_EQ(
        SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 8, 0, token, 0, &len),
        SQL_SUCCESS);
    // The literal query runs on the same handle; it has no marker, so the binding made above stays
    // in place for the statement after it.
    const Rows expected = Query("SELECT COUNT(*) FROM SALES_LEDGER WHERE ACCOUNT_REF >= 'B'");
    const char* sql = "SELECT COUNT(*) FROM SALES_LEDGER WHERE ACCOUNT_REF >= ?";
    ASSERT_EQ(SQLExecDirect(stmt_, (SQLCHAR*)sql, SQL_NTS), SQL_NEED_DATA) << Error();
    SQLPOINTER got = nullptr;
    ASSERT_EQ(SQLParamData(stmt_, &got), SQL_NEED_DATA);
    EXPECT_EQ(got, token);
    EXPECT_EQ(SQLPutData(stmt_, (SQLPOINTER) "B", SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLParamData(stmt_, &got), SQL_SUCCESS) << Error();
    EXPECT_EQ(Fetch(), expected);
}

// Out-of-order calls as the client sees them (the driver manager answers
// several itself), and a cancel that ends the wait for data.
TEST_F(ParameterApi, DataAtExecutionSequenceAndCancel) {
    // Again only the address matters: it is the token for the one data-at-execution marker.
    SQLINTEGER token = 0;
    SQLLEN len = SQL_DATA_AT_EXEC;
    Prepare("SELECT NAME FROM SALES_LEDGER WHERE CREDIT_LIMIT > ?");
    ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 10, 0, &token, 0,
                               &len),
              SQL_SUCCESS);
    SQLPOINTER got = nullptr;
    const SQLINTEGER limit = 0;
    // Nothing awaited yet.
    EXPECT_EQ(SQLParamData(stmt_, &got), SQL_ERROR);
    EXPECT_EQ(State(), "S1010");
    EXPECT_EQ(SQLPutData(stmt_, (SQLPOINTER)&limit, 0), SQL_ERROR);
    EXPECT_EQ(State(), "S1010");

    ASSERT_EQ(SQLExecute(stmt_), SQL_NEED_DATA);
    // Data before the parameter is named; another execution meanwhile.
    EXPECT_EQ(SQLPutData(stmt_, (SQLPOINTER)&limit, 0), SQL_ERROR);
    EXPECT_EQ(State(), "S1010");
    EXPECT_EQ(SQLExecute(stmt_), SQL_ERROR);
    EXPECT_EQ(State(), "S1010");
    ASSERT_EQ(SQLParamData(stmt_, &got), SQL_NEED_DATA);
    EXPECT_EQ(SQLPutData(stmt_, (SQLPOINTER)&limit, 0), SQL_SUCCESS);
    // A whole number comes in one piece; the error ends the wait.
    EXPECT_EQ(SQLPutData(stmt_, (SQLPOINTER)&limit, 0), SQL_ERROR);
    EXPECT_EQ(Error(), "S1000 Non-character and non-binary data sent in pieces");
    EXPECT_EQ(SQLParamData(stmt_, &got), SQL_ERROR);
    EXPECT_EQ(State(), "S1010");

    // A cancel ends the wait; nothing was executed and nothing is awaited.
    ASSERT_EQ(SQLExecute(stmt_), SQL_NEED_DATA);
    ASSERT_EQ(SQLParamData(stmt_, &got), SQL_NEED_DATA);
    // After the cancel nothing is awaited and no result exists, so both SQLParamData and SQLFetch
    // fail.
    EXPECT_EQ(SQLCancel(stmt_), SQL_SUCCESS);
    EXPECT_EQ(SQLParamData(stmt_, &got), SQL_ERROR);
    EXPECT_EQ(State(), "S1010");
    EXPECT_EQ(SQLFetch(stmt_), SQL_ERROR);

    // Asked again, it runs.
    const Rows expected = Query("SELECT NAME FROM SALES_LEDGER WHERE CREDIT_LIMIT > 0");
    ASSERT_FALSE(expected.empty());
    // The prepare is made again and the earlier binding is kept, so the run again asks for the
    // value; limit 0 must give the literal query's rows.
    Prepare("SELECT NAME FROM SALES_LEDGER WHERE CREDIT_LIMIT > ?");
    ASSERT_EQ(SQLExecute(stmt_), SQL_NEED_DATA);
    ASSERT_EQ(SQLParamData(stmt_, &got), SQL_NEED_DATA);
    EXPECT_EQ(SQLPutData(stmt_, (SQLPOINTER)&limit, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLParamData(stmt_, &got), SQL_SUCCESS) << Error();
    EXPECT_EQ(Fetch(), expected);
}

// The order of the calls on the driver itself: the driver manager refuses
// most wrong orders before the driver sees them, a direct caller does not.
TEST(ParameterDirect, DataAtExecutionSequence) {
#ifndef VANTOR_MKCOMPANY
    GTEST_SKIP() << "the company generator is not built";
#else
    // Same setup as the fixture, but the driver library is called directly through DRIVER_CALL, so
    // these checks reach the driver without the driver manager in front.
    OdbcConfig cfg("params-direct");
    const std::string dir = vantor::test::GenerateCompany(cfg, "company");
    ASSERT_FALSE(dir.empty());
    cfg.AddDsn("ParDirect", {{"DataPathname", dir}});
    vantor::test::DriverLib lib;
    vantor::test::DirectConnection c(lib);
    ASSERT_EQ(DRIVER_CALL(lib, SQLConnect, c.dbc, (SQLCHAR*)"ParDirect", SQLSMALLINT{SQL_NTS},
                          (SQLCHAR*)"OVERSEE", SQLSMALLINT{SQL_NTS}, (SQLCHAR*)"Secret1",
                          SQLSMALLINT{SQL_NTS}),
              SQL_SUCCESS)
        << c.Error(nullptr).message;
    SQLHSTMT s = nullptr;
    ASSERT_EQ(DRIVER_CALL(lib, SQLAllocStmt, c.dbc, &s), SQL_SUCCESS);
    const char* sql = "SELECT NAME FROM SALES_LEDGER WHERE NAME = ?";
    ASSERT_EQ(DRIVER_CALL(lib, SQLPrepare, s, (SQLCHAR*)sql, SQLINTEGER{SQL_NTS}), SQL_SUCCESS);
    char token[1];
    // The length form of the data-at-execution mark, giving 10 as its argument.
    SQLLEN len = SQL_LEN_DATA_AT_EXEC(10);
    ASSERT_EQ(DRIVER_CALL(lib, SQLBindParameter, s, SQLUSMALLINT{1}, SQLSMALLINT{SQL_PARAM_INPUT},
                          SQLSMALLINT{SQL_C_CHAR}, SQLSMALLINT{SQL_VARCHAR}, SQLULEN{60},
                          SQLSMALLINT{0}, (SQLPOINTER)token, SQLLEN{0}, &len),
              SQL_SUCCESS);
    auto paramData = [&] {
        SQLPOINTER got = nullptr;
        return DRIVER_CALL(lib, SQLParamData, s, &got);
    };
    auto putData = [&](const char* text, SQLLEN n) {
        return DRIVER_CALL(lib, SQLPutData, s, (SQLPOINTER)text, n);
    };
    auto execute = [&] { return DRIVER_CALL(lib, SQLExecute, s); };
    auto state = [&] { return c.Error(s).state; };

    // Before any execution nothing is awaited: S1010.
    EXPECT_EQ(paramData(), SQL_ERROR);
    EXPECT_EQ(state(), "S1010");
    ASSERT_EQ(execute(), SQL_NEED_DATA);
    // Nothing named yet; no second execution while data is awaited.
    EXPECT_EQ(putData("A", 1), SQL_ERROR);
    EXPECT_EQ(state(), "S1010");
    EXPECT_EQ(execute(), SQL_ERROR);
    EXPECT_EQ(state(), "S1010");
    // SQLExecDirect is refused like SQLExecute while data is awaited, and the pending execution
    // remains.
    EXPECT_EQ(DRIVER_CALL(lib, SQLExecDirect, s, (SQLCHAR*)sql, SQLINTEGER{SQL_NTS}), SQL_ERROR);
    EXPECT_EQ(state(), "S1010");
    // A null is a whole value: nothing goes before or after it, and the
    // error ends the wait for data.
    const SQLLEN nullFirst[][2] = {{SQL_NULL_DATA, 1}, {1, SQL_NULL_DATA}};
    // The first pass uses the execution still waiting from above; each error ends the wait, so
    // each later pass must execute again.
    bool waiting = true;  // the execution above still waits
    for (const auto& pieces : nullFirst) {
        if (!waiting) {
            ASSERT_EQ(execute(), SQL_NEED_DATA);
        }
        waiting = false;
        ASSERT_EQ(paramData(), SQL_NEED_DATA);
        EXPECT_EQ(putData("A", pieces[0]), SQL_SUCCESS);
        EXPECT_EQ(putData("A", pieces[1]), SQL_ERROR);
        EXPECT_EQ(c.Error(s).message, "Attempt to concatenate a null value");
        EXPECT_EQ(paramData(), SQL_ERROR);
        EXPECT_EQ(state(), "S1010");
    }
    // A close ends the wait as a cancel does.
    ASSERT_EQ(execute(), SQL_NEED_DATA);
    ASSERT_EQ(paramData(), SQL_NEED_DATA);
    // SQL_CLOSE while data is awaited ends the wait, so the next SQLPutData is out of sequence.
    EXPECT_EQ(DRIVER_CALL(lib, SQLFreeStmt, s, SQLUSMALLINT{SQL_CLOSE}), SQL_SUCCESS);
    EXPECT_EQ(putData("A", 1), SQL_ERROR);
    EXPECT_EQ(state(), "S1010");
    // A value that was never sent is null: nothing equals it.
    ASSERT_EQ(execute(), SQL_NEED_DATA);
    ASSERT_EQ(paramData(), SQL_NEED_DATA);
    // The marker was named but never sent; the second SQLParamData runs the statement with it
    // null, and NAME = NULL matches no row.
    ASSERT_EQ(paramData(), SQL_SUCCESS) << c.Error(s).message;
    EXPECT_EQ(DRIVER_CALL(lib, SQLFetch, s), SQL_NO_DATA_FOUND);
    EXPECT_EQ(DRIVER_CALL(lib, SQLFreeStmt, s, SQLUSMALLINT{SQL_DROP}), SQL_SUCCESS);
    EXPECT_EQ(DRIVER_CALL(lib, SQLDisconnect, c.dbc), SQL_SUCCESS);
#endif
}

}  // namespace
