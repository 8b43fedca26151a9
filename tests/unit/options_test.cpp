/*
 * Tests the statement and connection option setters and getters. It checks which values each
 * option accepts, downgrades or rejects, the error code left in the handle, and how many bytes a
 * getter writes. It also checks that the private options reach the handle's fields, that cursor
 * state is read back only under the right conditions, and the trace lines written when option
 * tracing is on.
 */
#include "driver/options.h"

#include <gtest/gtest.h>
#include <sqlext.h>

#include <cstring>

#include "test_support.h"

using namespace vantor;

TEST(StmtOptions, SetRulesTable) {
    // Each row gives an option, the value set, the expected return and error, and the value read
    // back afterwards. Downgrades show in the read-back: SQL_CURSOR_DYNAMIC reads back as
    // keyset-driven, lock and values concurrency read back as read-only, and SQL_MAX_LENGTH 100
    // reads back as 0. The values above 32 bits, such as 0x100000005, prove that the upper half
    // survives the round trip. The final row, 3163, is just an id that is not handled.
    struct Case {
        SQLUSMALLINT option;
        SQLULEN value;
        SQLRETURN rc;
        Err err;
        SQLULEN readBack;  // what SQLGetStmtOption then gives (when readable)
    } cases[] = {
        {SQL_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY, SQL_SUCCESS, Err::None, SQL_CURSOR_FORWARD_ONLY},
        {SQL_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN, SQL_SUCCESS, Err::None,
         SQL_CURSOR_KEYSET_DRIVEN},
        {SQL_CURSOR_TYPE, SQL_CURSOR_DYNAMIC, SQL_SUCCESS_WITH_INFO, Err::OptionValueChanged,
         SQL_CURSOR_KEYSET_DRIVEN},
        {SQL_CURSOR_TYPE, SQL_CURSOR_STATIC, SQL_SUCCESS, Err::None, SQL_CURSOR_STATIC},
        {SQL_CURSOR_TYPE, 4, SQL_ERROR, Err::InvalidArgumentValue, 0},
        {SQL_CONCURRENCY, SQL_CONCUR_READ_ONLY, SQL_SUCCESS, Err::None, SQL_CONCUR_READ_ONLY},
        {SQL_CONCURRENCY, SQL_CONCUR_LOCK, SQL_SUCCESS_WITH_INFO, Err::OptionValueChanged,
         SQL_CONCUR_READ_ONLY},
        {SQL_CONCURRENCY, SQL_CONCUR_VALUES, SQL_SUCCESS_WITH_INFO, Err::OptionValueChanged,
         SQL_CONCUR_READ_ONLY},
        {SQL_CONCURRENCY, 5, SQL_ERROR, Err::InvalidArgumentValue, 0},
        {SQL_SIMULATE_CURSOR, 2, SQL_SUCCESS, Err::None, 2},
        {SQL_SIMULATE_CURSOR, 3, SQL_ERROR, Err::InvalidArgumentValue, 0},
        {SQL_RETRIEVE_DATA, SQL_RD_OFF, SQL_SUCCESS, Err::None, SQL_RD_OFF},
        {SQL_RETRIEVE_DATA, 2, SQL_ERROR, Err::InvalidArgumentValue, 0},
        {SQL_KEYSET_SIZE, 0x100000005ull, SQL_SUCCESS, Err::None, 0x100000005ull},
        {SQL_ROWSET_SIZE, 7, SQL_SUCCESS, Err::None, 7},
        {SQL_ROWSET_SIZE, 0, SQL_ERROR, Err::InvalidArgumentValue, 0},
        {SQL_BIND_TYPE, 48, SQL_SUCCESS, Err::None, 48},
        {SQL_USE_BOOKMARKS, SQL_UB_ON, SQL_SUCCESS, Err::None, SQL_UB_ON},
        {SQL_MAX_ROWS, 0x100000009ull, SQL_SUCCESS, Err::None, 0x100000009ull},
        {SQL_QUERY_TIMEOUT, 30, SQL_SUCCESS, Err::None, 30},
        {SQL_NOSCAN, SQL_NOSCAN_ON, SQL_SUCCESS, Err::None, SQL_NOSCAN_ON},
        {SQL_NOSCAN, 2, SQL_ERROR, Err::InvalidArgumentValue, 0},
        {SQL_MAX_LENGTH, 0, SQL_SUCCESS, Err::None, 0},
        {SQL_MAX_LENGTH, 100, SQL_SUCCESS_WITH_INFO, Err::OptionValueChanged, 0},  // never cut
        {SQL_ASYNC_ENABLE, SQL_ASYNC_ENABLE_OFF, SQL_SUCCESS, Err::None, SQL_ASYNC_ENABLE_OFF},
        {SQL_ASYNC_ENABLE, SQL_ASYNC_ENABLE_ON, SQL_ERROR, Err::DriverNotCapable, 0},
        {kOptPrivateConstant, 1, SQL_ERROR, Err::OptionOutOfRange, 0},
        {3163, 1, SQL_ERROR, Err::OptionOutOfRange, 0},
    };
    // A fresh STMT per case keeps one case's wError or stored value from leaking into the next.
    for (const Case& c : cases) {
        STMT stmt;
        stmt.exec.rowStatus.resize(1);
        EXPECT_EQ(SetStmtOption(&stmt, c.option, c.value), c.rc) << c.option << "=" << c.value;
        EXPECT_EQ(stmt.wError, static_cast<uint16_t>(c.err)) << c.option << "=" << c.value;
        // A rejected value has no stored result to compare, so only the return code and the error
        // are checked.
        if (c.rc == SQL_ERROR) continue;
        // Every ODBC statement option is an SQLULEN: all 8 bytes are written.
        SQLULEN got = 0xDEADBEEFDEADBEEFull;
        // ASSERT stops the loop, so a getter that fails does not go on to compare the sentinel.
        ASSERT_EQ(GetStmtOption(&stmt, c.option, &got), SQL_SUCCESS) << c.option;
        EXPECT_EQ(got, c.readBack) << c.option;
    }
}

// Setting SQL_ROWSET_SIZE resizes exec.rowStatus to the same count, here 25 entries.
TEST(StmtOptions, RowsetSizeSizesTheRowStatusArray) {
    STMT stmt;
    ASSERT_EQ(SetStmtOption(&stmt, SQL_ROWSET_SIZE, 25), SQL_SUCCESS);
    EXPECT_EQ(stmt.exec.rowStatus.size(), 25u);
    // A size no memory can hold leaves the old one.
    EXPECT_EQ(SetStmtOption(&stmt, SQL_ROWSET_SIZE, ~SQLULEN{0} >> 1), SQL_ERROR);
    // A request of half the SQLULEN range fails as OutOfMemory. Both the stored option and the
    // array keep the previous 25.
    EXPECT_EQ(stmt.wError, static_cast<uint16_t>(Err::OutOfMemory));
    EXPECT_EQ(stmt.options.rowsetSize, 25u);
    EXPECT_EQ(stmt.exec.rowStatus.size(), 25u);
}

// A pending SyntaxError set before the calls must survive a successful set and a successful get
// alike.
TEST(StmtOptions, OptionCallsDoNotClearAPendingError) {
    STMT stmt;
    stmt.wError = static_cast<uint16_t>(Err::SyntaxError);
    EXPECT_EQ(SetStmtOption(&stmt, SQL_BIND_TYPE, 0), SQL_SUCCESS);
    SQLULEN v = 0;  // a whole SQLULEN is written
    EXPECT_EQ(GetStmtOption(&stmt, SQL_BIND_TYPE, &v), SQL_SUCCESS);
    EXPECT_EQ(stmt.wError, static_cast<uint16_t>(Err::SyntaxError));
}

// Private options are stored straight into stmt.options fields, and most of them can be set but
// not read.
TEST(StmtOptions, PrivateOptionsAndCursorState) {
    STMT stmt;
    // The unary plus turns the captureless lambda into a plain function pointer, so it can travel
    // as an SQLULEN.
    auto cb = +[](void*, SQLULEN) {};
    EXPECT_EQ(SetStmtOption(&stmt, kOptProgressCallback, reinterpret_cast<SQLULEN>(cb)),
              SQL_SUCCESS);
    EXPECT_EQ(stmt.options.progressCallback, cb);
    EXPECT_EQ(SetStmtOption(&stmt, kOptProgressValue, 99), SQL_SUCCESS);
    EXPECT_EQ(stmt.options.progressValue, 99u);
    EXPECT_EQ(SetStmtOption(&stmt, kOptReportFromDate, 20000), SQL_SUCCESS);
    EXPECT_EQ(SetStmtOption(&stmt, kOptReportToDate, 20100), SQL_SUCCESS);
    EXPECT_EQ(SetStmtOption(&stmt, kOptReportAsAtDate, 20050), SQL_SUCCESS);
    EXPECT_EQ(SetStmtOption(&stmt, kOptReportNumber, 3), SQL_SUCCESS);
    EXPECT_EQ(stmt.options.reportFromDate, 20000);
    EXPECT_EQ(stmt.options.reportToDate, 20100);
    EXPECT_EQ(stmt.options.reportAsAtDate, 20050);
    EXPECT_EQ(stmt.options.reportNumber, 3);
    // Set-only options cannot be read.
    for (SQLUSMALLINT opt : {kOptProgressCallback, kOptProgressValue, kOptReportFromDate,
                             kOptReportToDate, kOptReportAsAtDate, kOptReportNumber}) {
        // wError is reset each pass, so each check sees only that option's error.
        stmt.wError = 0;
        SQLULEN v = 0;
        EXPECT_EQ(GetStmtOption(&stmt, opt, &v), SQL_ERROR) << opt;
        EXPECT_EQ(stmt.wError, static_cast<uint16_t>(Err::OptionOutOfRange));
    }

    // The progress area reads back as the address of the handle's own buffer, not as a copy.
    SQLULEN area = 0;
    EXPECT_EQ(GetStmtOption(&stmt, kOptProgressArea, &area), SQL_SUCCESS);
    EXPECT_EQ(area, reinterpret_cast<SQLULEN>(stmt.options.progressArea.data()));
    SQLUINTEGER c = 0;  // the private constant is 32-bit
    EXPECT_EQ(GetStmtOption(&stmt, kOptPrivateConstant, &c), SQL_SUCCESS);
    EXPECT_EQ(c, 32u);
    // A null output pointer is accepted for the constant and still returns SQL_SUCCESS.
    EXPECT_EQ(GetStmtOption(&stmt, kOptPrivateConstant, nullptr), SQL_SUCCESS);

    // Bookmark only with bookmarks on; row number always.
    stmt.exec.dwBookmark = 41;
    stmt.exec.dwCurrentRow = 6;
    stmt.wError = 0;
    // An all-ones sentinel shows whether anything was written.
    SQLULEN w = ~SQLULEN{0};
    // Bookmarks are off by default, so asking for one fails as OperationInvalidAtThisTime.
    EXPECT_EQ(GetStmtOption(&stmt, SQL_GET_BOOKMARK, &w), SQL_ERROR);
    EXPECT_EQ(stmt.wError, static_cast<uint16_t>(Err::OperationInvalidAtThisTime));
    // The return value is ignored here, because the table test already checks this set.
    SetStmtOption(&stmt, SQL_USE_BOOKMARKS, SQL_UB_ON);
    EXPECT_EQ(GetStmtOption(&stmt, SQL_GET_BOOKMARK, &w), SQL_SUCCESS);
    EXPECT_EQ(w, 41u);
    w = ~SQLULEN{0};
    EXPECT_EQ(GetStmtOption(&stmt, SQL_ROW_NUMBER, &w), SQL_SUCCESS);
    EXPECT_EQ(w, 6u);
}

// Connection getters write exactly 4 bytes. Unknown or unsupported options fail, except the ones
// that are silently accepted.
TEST(ConnectOptions, RulesAndThirtyTwoBitAnswers) {
    DBC dbc;
    // The answer is 4 bytes: a client reading into a 4-byte variable keeps its neighbours.
    struct {
        SQLUINTEGER value;
        SQLUINTEGER guard;
    } out{};

    // Each call refills the value and the guard with distinct patterns. A write wider than 4 bytes
    // would change the guard, which is checked on every call.
    auto get = [&](SQLUSMALLINT opt) {
        out.value = 0xAAAAAAAA;
        out.guard = 0x55555555;
        SQLRETURN rc = GetConnectOption(&dbc, opt, &out.value);
        EXPECT_EQ(out.guard, 0x55555555u) << opt;
        return rc;
    };

    ASSERT_EQ(get(SQL_AUTOCOMMIT), SQL_SUCCESS);
    EXPECT_EQ(out.value, SQLUINTEGER{SQL_AUTOCOMMIT_ON});
    EXPECT_EQ(SetConnectOption(&dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
    // Turning autocommit off is stored as fManualCommit = 1, and the getter maps it back to
    // SQL_AUTOCOMMIT_OFF.
    EXPECT_EQ(dbc.fManualCommit, 1u);
    get(SQL_AUTOCOMMIT);
    EXPECT_EQ(out.value, SQLUINTEGER{SQL_AUTOCOMMIT_OFF});
    EXPECT_EQ(SetConnectOption(&dbc, SQL_AUTOCOMMIT, 7), SQL_SUCCESS);  // anything else: on
    EXPECT_EQ(dbc.fManualCommit, 0u);

    EXPECT_EQ(SetConnectOption(&dbc, SQL_TXN_ISOLATION, SQL_TXN_SERIALIZABLE), SQL_SUCCESS);
    get(SQL_TXN_ISOLATION);
    EXPECT_EQ(out.value, SQLUINTEGER{SQL_TXN_SERIALIZABLE});
    get(kOptPrivateConstant);
    EXPECT_EQ(out.value, 32u);
    // A null output pointer is tolerated, as it is for statements.
    EXPECT_EQ(GetConnectOption(&dbc, SQL_AUTOCOMMIT, nullptr), SQL_SUCCESS);

    // Option 0 and a read-write access mode are both accepted without setting any error.
    EXPECT_EQ(SetConnectOption(&dbc, 0, 5), SQL_SUCCESS);
    EXPECT_EQ(SetConnectOption(&dbc, SQL_ACCESS_MODE, SQL_MODE_READ_WRITE), SQL_SUCCESS);
    EXPECT_EQ(dbc.wError, 0);
    // The login timeout is refused as DriverNotCapable.
    EXPECT_EQ(SetConnectOption(&dbc, SQL_LOGIN_TIMEOUT, 5), SQL_ERROR);
    EXPECT_EQ(dbc.wError, static_cast<uint16_t>(Err::DriverNotCapable));
    dbc.wError = 0;
    // The access mode can be set but not read back, so reading it fails as OptionOutOfRange.
    EXPECT_EQ(get(SQL_ACCESS_MODE), SQL_ERROR);
    EXPECT_EQ(dbc.wError, static_cast<uint16_t>(Err::OptionOutOfRange));
}

TEST(OptionTrace, EntryLinesWithOptionNames) {
    test::ScratchDir out("options-trace");
    const std::string file = (out.path() / "trace.log").string();
    // The settings text turns on GetOption and SetOption tracing and sends it to the scratch file.
    test::TraceSettings t("options-trace-ini",
                          "[Debug]\nGetOption=1\nSetOption=1\nOutputTo=" + file + "\n");
    STMT stmt;
    DBC dbc;
    SetStmtOption(&stmt, SQL_CURSOR_TYPE, SQL_CURSOR_DYNAMIC);
    SetStmtOption(&stmt, SQL_ROWSET_SIZE, 0x12345);
    SetConnectOption(&dbc, SQL_AUTOCOMMIT, 0);
    GetStmtOption(&stmt, SQL_ROWSET_SIZE, nullptr);
    GetConnectOption(&dbc, SQL_AUTOCOMMIT, nullptr);
    // The whole file is compared exactly, with CRLF before each entry and the exact spacing.
    // Option ids print as four hex digits, so SQL_AUTOCOMMIT (102) prints as 0066. Values print as
    // two four-digit halves, so 0x12345 prints as 0001:2345.
    EXPECT_EQ(test::ReadFile(file),
              "\r\n{SQLSetStmtOption 0006, 0000:0002 SQL_CURSOR_TYPE  SQL_CURSOR_DYNAMIC "
              "\r\n{SQLSetStmtOption 0009, 0001:2345 returns SQL_SUCCESS "
              "\r\n{SQLSetConnectOption 0066, 0000:0000"
              "\r\n{SQLGetStmtOption 0009"
              "\r\n{SQLGetConnectOption 0066");
}
