// Fetching through the driver manager on a generated company: SQLFetch and
// SQLGetData, scrolling with a static cursor and rowsets, row-status arrays,
// column- and row-wise binding, truncation with one diagnostic per cut
// column, bookmarks in their 64- and 32-bit forms, piecewise SQLGetData,
// column descriptions, and the same calls from an ODBC 3 application through
// the manager's mapping.

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/api/dm_fixture.h"

using vantor::test::Diagnostic;
using vantor::test::DmConnection;
using vantor::test::DriverText;
using vantor::test::OdbcConfig;

namespace {

constexpr SQLSMALLINT kBookmark32 = -18;  // SQL_C_BOOKMARK of ODBC 2
constexpr SQLSMALLINT kBookmark64 = -27;  // SQL_C_BOOKMARK of 64-bit headers

// Tables in the dictionary; SQLColumns lists this many columns of them all.
constexpr size_t kTables = 61;
// Checked against SQLRowCount for SQLColumns with pattern "%" in the bookmark test.
constexpr size_t kAllColumns = 1815;

// The company is generated once per suite; each test then opens its own connection and statement
// against the shared DSN.
class FetchApi : public ::testing::Test {
protected:
    // One company for the whole suite: nothing here changes it.
    static void SetUpTestSuite() {
#ifdef VANTOR_MKCOMPANY
        config_ = new OdbcConfig("fetch");
        const std::string dir = vantor::test::GenerateCompany(*config_, "company");
        if (!dir.empty()) config_->AddDsn(kDsn, {{"DataPathname", dir}});
        // ok_ records generation success so every test's SetUp can fail on it.
        ok_ = !dir.empty();
#endif
    }
    static void TearDownTestSuite() {
        // Deleting a null pointer is a no-op, so this is harmless when the generator is not built.
        delete config_;
        config_ = nullptr;
    }

    void SetUp() override {
#ifndef VANTOR_MKCOMPANY
        GTEST_SKIP() << "the company generator is not built";
#endif
        // Reached only when the generator is built, because GTEST_SKIP returns from SetUp.
        ASSERT_TRUE(ok_);
        conn_ = std::make_unique<DmConnection>();
        ASSERT_EQ(conn_->Connect(kDsn, kUser, kPassword), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocStmt(conn_->dbc, &stmt_), SQL_SUCCESS);
    }
    void TearDown() override {
        // The statement is dropped before its connection goes.
        if (stmt_) SQLFreeStmt(stmt_, SQL_DROP);
        conn_.reset();
    }

    std::string State() {
        return Diagnostic(conn_->env, conn_->dbc, stmt_).state;
    }
    std::string Message() {
        return DriverText(Diagnostic(conn_->env, conn_->dbc, stmt_).message);
    }

    SQLRETURN Tables() {
        // Null catalog, schema and type with table pattern "%" list every table; result column 3
        // is TABLE_NAME.
        return SQLTables(stmt_, nullptr, 0, nullptr, 0, (SQLCHAR*)"%", SQL_NTS, nullptr, 0);
    }
    SQLRETURN Columns(const char* table) {
        // Result column 4 is COLUMN_NAME, 5 DATA_TYPE and 6 TYPE_NAME.
        return SQLColumns(stmt_, nullptr, 0, nullptr, 0, (SQLCHAR*)table, SQL_NTS, nullptr, 0);
    }
    void Set(SQLUSMALLINT option, SQLULEN value) {
        ASSERT_EQ(SQLSetStmtOption(stmt_, option, value), SQL_SUCCESS) << option;
    }

    // Column `col` of every row, read with SQLFetch and SQLGetData, and the
    // cursor closed again.
    std::vector<std::string> ReadColumn(SQLUSMALLINT col) {
        // Reads with a 64-byte buffer until SQLFetch stops; the end must be SQL_NO_DATA_FOUND and
        // a NULL appears as "<NULL>".
        std::vector<std::string> out;
        SQLRETURN rc;
        while ((rc = SQLFetch(stmt_)) == SQL_SUCCESS) {
            char buf[64] = {};
            SQLLEN len = 0;
            EXPECT_EQ(SQLGetData(stmt_, col, SQL_C_CHAR, buf, sizeof buf, &len), SQL_SUCCESS);
            out.push_back(len == SQL_NULL_DATA ? "<NULL>" : buf);
        }
        EXPECT_EQ(rc, SQL_NO_DATA_FOUND);
        // Closing the cursor lets the caller run the statement again after changing options.
        EXPECT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);
        return out;
    }

    static constexpr const char* kDsn = "Fetch";
    static constexpr const char* kUser = "OVERSEE";
    static constexpr const char* kPassword = "Secret1";
    static OdbcConfig* config_;
    static bool ok_;

    std::unique_ptr<DmConnection> conn_;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
};

OdbcConfig* FetchApi::config_ = nullptr;
bool FetchApi::ok_ = false;

// First reads all 61 table names forward-only as the reference, then scrolls the same result with
// a static cursor and a rowset of 3.
TEST_F(FetchApi, ScrollingWithRowsetsStatusesAndColumnWiseBinding) {
    ASSERT_EQ(Tables(), SQL_SUCCESS);
    const std::vector<std::string> names = ReadColumn(3);
    ASSERT_EQ(names.size(), kTables);

    Set(SQL_CURSOR_TYPE, SQL_CURSOR_STATIC);
    Set(SQL_ROWSET_SIZE, 3);
    char name[3][40];
    SQLLEN nameLen[3];
    // Column-wise binding: with buffer length 40, row k of the rowset lands at name[k] and its
    // length at nameLen[k].
    ASSERT_EQ(SQLBindCol(stmt_, 3, SQL_C_CHAR, name, sizeof name[0], nameLen), SQL_SUCCESS);
    ASSERT_EQ(Tables(), SQL_SUCCESS);
    SQLULEN count = 0;
    SQLUSMALLINT status[3];
    // The rowset starting at `first` (1-based) as the bound arrays hold it.
    auto expectRowset = [&](size_t first, const char* what) {
        // Rows in the rowset: min(3, 61 - first + 1), e.g. first 61 gives 1 row and first 59 gives
        // 3; slots beyond it must be SQL_ROW_NOROW.
        const size_t rows = std::min<size_t>(3, kTables - first + 1);
        EXPECT_EQ(count, rows) << what;
        for (size_t k = 0; k < 3; ++k) {
            if (k < rows) {
                EXPECT_EQ(status[k], SQL_ROW_SUCCESS) << what << " " << k;
                EXPECT_EQ(std::string(name[k]), names[first - 1 + k]) << what << " " << k;
                EXPECT_EQ(nameLen[k], SQLLEN(names[first - 1 + k].size()));
            } else {
                EXPECT_EQ(status[k], SQL_ROW_NOROW) << what << " " << k;
            }
        }
    };

    // first runs 1, 4, ... 61: 21 rowsets, the last holding only row 61.
    for (size_t first = 1; first <= kTables; first += 3) {
        ASSERT_EQ(SQLExtendedFetch(stmt_, SQL_FETCH_NEXT, 0, &count, status), SQL_SUCCESS);
        expectRowset(first, "next");
    }
    EXPECT_EQ(SQLExtendedFetch(stmt_, SQL_FETCH_NEXT, 0, &count, status), SQL_NO_DATA_FOUND);
    // PRIOR after the end gives the last full rowset, rows 59 to 61.
    ASSERT_EQ(SQLExtendedFetch(stmt_, SQL_FETCH_PRIOR, 0, &count, status), SQL_SUCCESS);
    expectRowset(kTables - 2, "prior after the end");
    // ABSOLUTE -1 starts at the last row, so the rowset holds row 61 alone.
    ASSERT_EQ(SQLExtendedFetch(stmt_, SQL_FETCH_ABSOLUTE, -1, &count, status), SQL_SUCCESS);
    expectRowset(kTables, "absolute -1");
    // RELATIVE -10 from row 61 starts at row 51, giving rows 51 to 53.
    ASSERT_EQ(SQLExtendedFetch(stmt_, SQL_FETCH_RELATIVE, -10, &count, status), SQL_SUCCESS);
    expectRowset(kTables - 10, "relative -10");
    ASSERT_EQ(SQLExtendedFetch(stmt_, SQL_FETCH_ABSOLUTE, 20, &count, status), SQL_SUCCESS);
    expectRowset(20, "absolute 20");
    ASSERT_EQ(SQLExtendedFetch(stmt_, SQL_FETCH_FIRST, 0, &count, status), SQL_SUCCESS);
    expectRowset(1, "first");
    // PRIOR from the first rowset moves before the start and gives no data.
    EXPECT_EQ(SQLExtendedFetch(stmt_, SQL_FETCH_PRIOR, 0, &count, status), SQL_NO_DATA_FOUND);
    // LAST ends the rowset on the last row, so it holds rows 59 to 61.
    ASSERT_EQ(SQLExtendedFetch(stmt_, SQL_FETCH_LAST, 0, &count, status), SQL_SUCCESS);
    expectRowset(kTables - 2, "last");

    // SQLGetData reads the last row of the rowset.
    char buf[40];
    SQLLEN len;
    ASSERT_EQ(SQLGetData(stmt_, 3, SQL_C_CHAR, buf, sizeof buf, &len), SQL_SUCCESS);
    EXPECT_EQ(std::string(buf), names.back());
}

TEST_F(FetchApi, RowWiseBindingOfARowset) {
    // BANK must have 24 columns; their names are the reference for the rowset below.
    ASSERT_EQ(Columns("BANK"), SQL_SUCCESS);
    const std::vector<std::string> names = ReadColumn(4);
    ASSERT_EQ(names.size(), 24u);

    struct Row {
        char name[33];
        SQLLEN nameLen;
        SQLSMALLINT type;
        SQLLEN typeLen;
    };
    Row rows[5];
    Set(SQL_CURSOR_TYPE, SQL_CURSOR_STATIC);
    Set(SQL_ROWSET_SIZE, 5);
    // SQL_BIND_TYPE set to the struct size switches to row-wise binding: row k's fields sit
    // sizeof(Row) bytes after row k-1's, so only rows[0] addresses are bound.
    Set(SQL_BIND_TYPE, sizeof(Row));
    ASSERT_EQ(SQLBindCol(stmt_, 4, SQL_C_CHAR, rows[0].name, sizeof rows[0].name, &rows[0].nameLen),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt_, 5, SQL_C_SHORT, &rows[0].type, 0, &rows[0].typeLen), SQL_SUCCESS);
    ASSERT_EQ(Columns("BANK"), SQL_SUCCESS);
    SQLULEN count = 0;
    SQLUSMALLINT status[5];
    // ABSOLUTE 3 with a rowset of 5 holds rows 3 to 7, i.e. names[2] to names[6].
    ASSERT_EQ(SQLExtendedFetch(stmt_, SQL_FETCH_ABSOLUTE, 3, &count, status), SQL_SUCCESS);
    ASSERT_EQ(count, 5u);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(status[k], SQL_ROW_SUCCESS);
        EXPECT_EQ(std::string(rows[k].name), names[2 + k]);
        EXPECT_EQ(rows[k].nameLen, SQLLEN(names[2 + k].size()));
        // A SQL_C_SHORT column writes 2 bytes.
        EXPECT_EQ(rows[k].typeLen, 2);
    }
    EXPECT_EQ(rows[0].type, SQL_VARCHAR);  // ACCOUNT_REF
}

TEST_F(FetchApi, TruncationIsReportedOncePerCutColumnToAnOdbc2Application) {
    // 4-byte buffers hold 3 characters and the terminator, so every value of these columns is cut.
    char table[4], column[4], type[4];
    SQLLEN tableLen, columnLen, typeLen;
    ASSERT_EQ(SQLBindCol(stmt_, 3, SQL_C_CHAR, table, sizeof table, &tableLen), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt_, 4, SQL_C_CHAR, column, sizeof column, &columnLen), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt_, 6, SQL_C_CHAR, type, sizeof type, &typeLen), SQL_SUCCESS);
    ASSERT_EQ(Columns("BANK"), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(table, "BAN");
    // Each indicator reports the column's full length, not the 3 characters written.
    EXPECT_EQ(tableLen, 4);
    EXPECT_STREQ(column, "ACC");
    EXPECT_EQ(columnLen, 11);
    EXPECT_STREQ(type, "VAR");
    EXPECT_EQ(typeLen, 7);
    // Three cut columns must give exactly three 01004 records, one per Diagnostic call, and then
    // SQL_NO_DATA_FOUND, with no fourth.
    for (int i = 0; i < 3; ++i) {
        vantor::test::DiagRecord d = Diagnostic(conn_->env, conn_->dbc, stmt_);
        EXPECT_EQ(d.rc, SQL_SUCCESS) << i;
        EXPECT_EQ(d.state, "01004") << i;
        EXPECT_EQ(DriverText(d.message), "Data truncated") << i;
    }
    EXPECT_EQ(Diagnostic(conn_->env, conn_->dbc, stmt_).rc, SQL_NO_DATA_FOUND);

    // Wide enough buffers: a plain success and nothing to report.
    char wide[3][33];
    SQLLEN lens[3];
    for (int i = 0; i < 3; ++i) {
        const SQLUSMALLINT col = i == 0 ? 3 : i == 1 ? 4 : 6;
        ASSERT_EQ(SQLBindCol(stmt_, col, SQL_C_CHAR, wide[i], sizeof wide[i], &lens[i]),
                  SQL_SUCCESS);
    }
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS);
    EXPECT_STREQ(wide[0], "BANK");
    EXPECT_EQ(Diagnostic(conn_->env, conn_->dbc, stmt_).rc, SQL_NO_DATA_FOUND);
}

// A static cursor with bookmarks on; bookmarks here are 0-based row positions, so row 1000 gives
// 999 and row 1700 gives 1699.
TEST_F(FetchApi, BookmarksReadAndFetchedBackInBothForms) {
    Set(SQL_CURSOR_TYPE, SQL_CURSOR_STATIC);
    Set(SQL_USE_BOOKMARKS, SQL_UB_ON);
    // Every column of every table: more rows than are held in memory.
    ASSERT_EQ(Columns("%"), SQL_SUCCESS);
    SQLLEN rows = 0;
    ASSERT_EQ(SQLRowCount(stmt_, &rows), SQL_SUCCESS);
    ASSERT_EQ(rows, SQLLEN(kAllColumns));

    auto current = [&]() {
        char table[40] = {}, column[40] = {};
        SQLLEN len;
        EXPECT_EQ(SQLGetData(stmt_, 3, SQL_C_CHAR, table, sizeof table, &len), SQL_SUCCESS);
        EXPECT_EQ(SQLGetData(stmt_, 4, SQL_C_CHAR, column, sizeof column, &len), SQL_SUCCESS);
        return std::string(table) + "." + column;
    };
    SQLULEN count = 0;
    SQLUSMALLINT status[1];
    ASSERT_EQ(SQLExtendedFetch(stmt_, SQL_FETCH_ABSOLUTE, 1000, &count, status), SQL_SUCCESS);
    const std::string at1000 = current();
    uint64_t bm64 = 0;
    SQLLEN len = 0;
    // Column 0 is the bookmark column; the 64-bit form writes 8 bytes and the 32-bit form 4.
    ASSERT_EQ(SQLGetData(stmt_, 0, kBookmark64, &bm64, sizeof bm64, &len), SQL_SUCCESS) << State();
    EXPECT_EQ(bm64, 999u);
    EXPECT_EQ(len, 8);
    ASSERT_EQ(SQLExtendedFetch(stmt_, SQL_FETCH_ABSOLUTE, 1700, &count, status), SQL_SUCCESS);
    const std::string at1700 = current();
    uint32_t bm32 = 0;
    ASSERT_EQ(SQLGetData(stmt_, 0, kBookmark32, &bm32, sizeof bm32, &len), SQL_SUCCESS) << State();
    EXPECT_EQ(bm32, 1699u);
    EXPECT_EQ(len, 4);

    // Moving to the first row first shows the bookmark fetches reposition the cursor rather than
    // staying put.
    ASSERT_EQ(SQLExtendedFetch(stmt_, SQL_FETCH_FIRST, 0, &count, status), SQL_SUCCESS);
    ASSERT_EQ(SQLExtendedFetch(stmt_, SQL_FETCH_BOOKMARK, SQLLEN(bm64), &count, status),
              SQL_SUCCESS);
    EXPECT_EQ(current(), at1000);
    ASSERT_EQ(SQLExtendedFetch(stmt_, SQL_FETCH_BOOKMARK, SQLLEN(bm32), &count, status),
              SQL_SUCCESS);
    EXPECT_EQ(current(), at1700);
    // With 1815 rows the valid bookmarks are 0 to 1814, so 1815 must be rejected.
    EXPECT_EQ(SQLExtendedFetch(stmt_, SQL_FETCH_BOOKMARK, SQLLEN(kAllColumns), &count, status),
              SQL_ERROR);
    EXPECT_EQ(Message(), "Invalid bookmark");
}

TEST_F(FetchApi, GetDataHandsOutTextInPiecesThenNoData) {
    ASSERT_EQ(
        SQLTables(stmt_, nullptr, 0, nullptr, 0, (SQLCHAR*)"SALES_LEDGER", SQL_NTS, nullptr, 0),
        SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS);
    std::string text;
    std::vector<SQLLEN> remaining;
    // A 4-byte piece holds 3 characters, so "SALES_LEDGER" comes in four calls: three with 01004
    // and then SQL_SUCCESS.
    char piece[4];
    SQLLEN len = 0;
    SQLRETURN rc;
    while ((rc = SQLGetData(stmt_, 3, SQL_C_CHAR, piece, sizeof piece, &len)) ==
           SQL_SUCCESS_WITH_INFO) {
        text += piece;
        remaining.push_back(len);
        EXPECT_EQ(State(), "01004");
    }
    ASSERT_EQ(rc, SQL_SUCCESS);
    text += piece;
    remaining.push_back(len);
    EXPECT_EQ(text, "SALES_LEDGER");
    // Each length is what remained before that call: 12, 9, 6, 3.
    EXPECT_EQ(remaining, (std::vector<SQLLEN>{12, 9, 6, 3}));
    // Once a column is fully read, a further call on it gives no data.
    EXPECT_EQ(SQLGetData(stmt_, 3, SQL_C_CHAR, piece, sizeof piece, &len), SQL_NO_DATA_FOUND);
    // Another column starts afresh.
    char type[16];
    ASSERT_EQ(SQLGetData(stmt_, 4, SQL_C_CHAR, type, sizeof type, &len), SQL_SUCCESS);
    EXPECT_STREQ(type, "TABLE");
}

TEST_F(FetchApi, DescriptionsOfTheTypeList) {
    // The type list must have 13 columns and 13 rows.
    ASSERT_EQ(SQLGetTypeInfo(stmt_, SQL_ALL_TYPES), SQL_SUCCESS);
    SQLSMALLINT cols = 0;
    ASSERT_EQ(SQLNumResultCols(stmt_, &cols), SQL_SUCCESS);
    EXPECT_EQ(cols, 13);
    SQLLEN rows = 0;
    ASSERT_EQ(SQLRowCount(stmt_, &rows), SQL_SUCCESS);
    EXPECT_EQ(rows, 13);

    SQLCHAR name[40];
    SQLSMALLINT nameLen = 0, type = 0, scale = -1, nullable = -1;
    SQLULEN precision = 0;
    ASSERT_EQ(
        SQLDescribeCol(stmt_, 1, name, sizeof name, &nameLen, &type, &precision, &scale, &nullable),
        SQL_SUCCESS);
    EXPECT_STREQ((char*)name, "TYPE_NAME");
    EXPECT_EQ(nameLen, 9);
    EXPECT_EQ(type, SQL_VARCHAR);
    EXPECT_EQ(precision, 32u);
    EXPECT_EQ(nullable, SQL_NO_NULLS);
    ASSERT_EQ(
        SQLDescribeCol(stmt_, 2, name, sizeof name, &nameLen, &type, &precision, &scale, &nullable),
        SQL_SUCCESS);
    EXPECT_EQ(type, SQL_SMALLINT);
    EXPECT_EQ(precision, 5u);

    SQLLEN v = 0;
    ASSERT_EQ(SQLColAttributes(stmt_, 3, SQL_COLUMN_DISPLAY_SIZE, nullptr, 0, nullptr, &v),
              SQL_SUCCESS);
    EXPECT_EQ(v, 11);
    // SQL_COLUMN_COUNT gives the result's column count whichever column number is passed.
    ASSERT_EQ(SQLColAttributes(stmt_, 1, SQL_COLUMN_COUNT, nullptr, 0, nullptr, &v), SQL_SUCCESS);
    EXPECT_EQ(v, 13);
    char text[32];
    SQLSMALLINT textLen = 0;
    ASSERT_EQ(SQLColAttributes(stmt_, 2, SQL_COLUMN_TYPE_NAME, text, sizeof text, &textLen, &v),
              SQL_SUCCESS);
    EXPECT_STREQ(text, "SMALLINT");
    // Column 14 is past the 13 columns; S1002 is the ODBC 2 state for an invalid column number.
    EXPECT_EQ(SQLColAttributes(stmt_, 14, SQL_COLUMN_TYPE, nullptr, 0, nullptr, &v), SQL_ERROR);
    EXPECT_EQ(State(), "S1002");
    EXPECT_EQ(SQLMoreResults(stmt_), SQL_NO_DATA_FOUND);
}

// An ODBC 3 application: the manager maps SQLFetch, SQLFetchScroll and
// SQLColAttribute onto the driver's ODBC 2 functions.
TEST_F(FetchApi, Odbc3ApplicationThroughTheManagersMapping) {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT st = SQL_NULL_HSTMT;
    // Own handles, apart from the fixture's connection; SQL_ATTR_ODBC_VERSION must be set before a
    // connection handle is allocated from the environment.
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    auto connected = SQLConnect(dbc, (SQLCHAR*)kDsn, SQL_NTS, (SQLCHAR*)kUser, SQL_NTS,
                                (SQLCHAR*)kPassword, SQL_NTS);
    ASSERT_TRUE(SQL_SUCCEEDED(connected));
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st), SQL_SUCCESS);
    // SQLSTATE of the first statement diagnostic; s has room for five characters and the
    // terminator.
    auto state = [&]() {
        SQLCHAR s[6] = {}, msg[256];
        SQLINTEGER native;
        SQLSMALLINT len;
        SQLGetDiagRec(SQL_HANDLE_STMT, st, 1, s, &native, msg, sizeof msg, &len);
        return std::string((char*)s);
    };

    // A static cursor, 4 rows per fetch, and status and rows-fetched pointers that the manager
    // must fill from the driver's rowset fetch.
    ASSERT_EQ(SQLSetStmtAttr(st, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_STATIC, 0),
              SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)4, 0), SQL_SUCCESS);
    SQLUSMALLINT status[4];
    SQLULEN fetched = 0;
    ASSERT_EQ(SQLSetStmtAttr(st, SQL_ATTR_ROW_STATUS_PTR, status, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_SUCCESS);
    // 8-byte buffers hold 7 characters, so longer table names are cut.
    char names[4][8];
    SQLLEN lens[4];
    ASSERT_EQ(SQLBindCol(st, 3, SQL_C_CHAR, names, sizeof names[0], lens), SQL_SUCCESS);
    ASSERT_EQ(SQLTables(st, nullptr, 0, nullptr, 0, (SQLCHAR*)"%", SQL_NTS, nullptr, 0),
              SQL_SUCCESS);

    SQLLEN n = 0;
    ASSERT_EQ(SQLColAttribute(st, 1, SQL_DESC_COUNT, nullptr, 0, nullptr, &n), SQL_SUCCESS);
    // SQLTables gives 5 columns.
    EXPECT_EQ(n, 5);
    char label[32];
    SQLSMALLINT labelLen = 0;
    ASSERT_EQ(SQLColAttribute(st, 3, SQL_DESC_NAME, label, sizeof label, &labelLen, nullptr),
              SQL_SUCCESS);
    EXPECT_STREQ(label, "TABLE_NAME");
    ASSERT_EQ(SQLColAttribute(st, 3, SQL_DESC_TYPE, nullptr, 0, nullptr, &n), SQL_SUCCESS);
    EXPECT_EQ(n, SQL_VARCHAR);

    // Table names longer than 7 characters are cut: information, not success.
    SQLRETURN rc = SQLFetch(st);
    ASSERT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(fetched, 4u);
    bool cut = false;
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(status[k], SQL_ROW_SUCCESS);
        cut = cut || lens[k] > 7;
    }
    // The return must match the lengths: information exactly when some name was cut.
    EXPECT_EQ(rc, cut ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS);
    if (cut) {
        EXPECT_EQ(state(), "01004");
    }

    // LAST gives the final four rows; ABSOLUTE -1 then gives only the last, with the second status
    // slot SQL_ROW_NOROW.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetchScroll(st, SQL_FETCH_LAST, 0)));
    EXPECT_EQ(fetched, 4u);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetchScroll(st, SQL_FETCH_ABSOLUTE, -1)));
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(status[0], SQL_ROW_SUCCESS);
    EXPECT_EQ(status[1], SQL_ROW_NOROW);
    EXPECT_EQ(SQLFetchScroll(st, SQL_FETCH_NEXT, 0), SQL_NO_DATA);

    // Piecewise SQLGetData and its end, one row at a time.
    ASSERT_EQ(SQLFreeStmt(st, SQL_CLOSE), SQL_SUCCESS);
    ASSERT_EQ(SQLFreeStmt(st, SQL_UNBIND), SQL_SUCCESS);
    // Unbinding and a rowset of 1 leave SQLGetData reading column 3 of a single current row.
    ASSERT_EQ(SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)1, 0), SQL_SUCCESS);
    ASSERT_EQ(
        SQLTables(st, nullptr, 0, nullptr, 0, (SQLCHAR*)"PURCHASE_LEDGER", SQL_NTS, nullptr, 0),
        SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(st), SQL_SUCCESS);
    std::string text;
    // 6-byte pieces carry 5 characters, so "PURCHASE_LEDGER" arrives in three calls before
    // SQL_NO_DATA.
    char piece[6];
    SQLLEN len;
    while ((rc = SQLGetData(st, 3, SQL_C_CHAR, piece, sizeof piece, &len)) != SQL_NO_DATA) {
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << state();
        text += piece;
    }
    EXPECT_EQ(text, "PURCHASE_LEDGER");
    SQLLEN rows = -1;
    ASSERT_EQ(SQLRowCount(st, &rows), SQL_SUCCESS);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(SQLFetch(st), SQL_NO_DATA);
    EXPECT_EQ(SQLMoreResults(st), SQL_NO_DATA);

    // Handles are freed in the reverse order of allocation, after disconnecting.
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

}  // namespace
