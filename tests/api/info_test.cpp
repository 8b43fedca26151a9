// Driver information and options on the built driver, called directly.

#include <cstring>
#include <string>

#include "tests/api/dm_fixture.h"

using namespace vantor::test;

// SQLGetInfo and SQLTransact answer on a connection handle that never connected.
TEST(DriverInfo, AnswersWithoutAConnection) {
    DriverLib lib;
    DirectConnection c(lib);

    char buf[64] = {};
    SQLSMALLINT len = 0;
    EXPECT_EQ(DRIVER_CALL(lib, SQLGetInfo, c.dbc, SQLUSMALLINT{SQL_DRIVER_NAME}, buf,
                          SQLSMALLINT{sizeof buf}, &len),
              SQL_SUCCESS);
    EXPECT_STREQ(buf, "LIBVANTORODBC.SO");  // the library's own file name, upper case

    // Cut to a 10-byte buffer: a warning, full length, "Data truncated".
    char small[10];
    // A 10-byte buffer holds 9 characters plus the terminator. The call warns with 01004 and
    // reports the full length, 37, rather than the copied 9.
    EXPECT_EQ(DRIVER_CALL(lib, SQLGetInfo, c.dbc, SQLUSMALLINT{SQL_DRIVER_VER}, small,
                          SQLSMALLINT{sizeof small}, &len),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(small, "2.00.0217");
    EXPECT_EQ(len, 37);
    EXPECT_EQ(c.Error(nullptr).state, "01004");

    SQLULEN handle = 0;
    // SQL_DRIVER_HSTMT is refused outright with IM001 rather than answered.
    EXPECT_EQ(DRIVER_CALL(lib, SQLGetInfo, c.dbc, SQLUSMALLINT{SQL_DRIVER_HSTMT}, &handle,
                          SQLSMALLINT{sizeof handle}, &len),
              SQL_ERROR);
    DiagRecord d = c.Error(nullptr);
    EXPECT_EQ(d.state, "IM001");
    EXPECT_EQ(d.message, "Function not supported");

    // Commit and rollback both succeed with no connection made.
    EXPECT_EQ(DRIVER_CALL(lib, SQLTransact, c.env, c.dbc, SQLUSMALLINT{SQL_COMMIT}), SQL_SUCCESS);
    EXPECT_EQ(DRIVER_CALL(lib, SQLTransact, c.env, c.dbc, SQLUSMALLINT{SQL_ROLLBACK}), SQL_SUCCESS);
}

// Each case gives an option, a value, the expected return and the expected SQLSTATE. A null state
// expects no diagnostic record at all.
TEST(DriverOptions, StatementOptionDiagnostics) {
    OdbcConfig cfg("api-options");
    ::setenv("TMPDIR", cfg.dir().c_str(), 1);
    DriverLib lib;
    DirectConnection c(lib);
    SQLHSTMT s = nullptr;
    ASSERT_EQ(DRIVER_CALL(lib, SQLAllocStmt, c.dbc, &s), SQL_SUCCESS);

    struct Case {
        SQLUSMALLINT option;
        SQLULEN value;
        SQLRETURN rc;
        const char* state;
    } cases[] = {
        {SQL_CURSOR_TYPE, SQL_CURSOR_DYNAMIC, SQL_SUCCESS_WITH_INFO, "01S02"},
        {SQL_CONCURRENCY, SQL_CONCUR_LOCK, SQL_SUCCESS_WITH_INFO, "01S02"},
        {SQL_QUERY_TIMEOUT, 10, SQL_SUCCESS, nullptr},
        {SQL_NOSCAN, 7, SQL_ERROR, "S1009"},
        {3163, 1, SQL_ERROR, "S1092"},
        {SQL_CURSOR_TYPE, 9, SQL_ERROR, "S1009"},
        {SQL_ROWSET_SIZE, 5, SQL_SUCCESS, nullptr},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(DRIVER_CALL(lib, SQLSetStmtOption, s, k.option, k.value), k.rc) << k.option;
        DiagRecord d = c.Error(s);
        if (k.state)
            EXPECT_EQ(d.state, k.state) << k.option;
        else
            EXPECT_EQ(d.rc, SQL_NO_DATA_FOUND) << k.option;
    }
    SQLULEN v = 0;
    EXPECT_EQ(DRIVER_CALL(lib, SQLGetStmtOption, s, SQLUSMALLINT{SQL_CURSOR_TYPE}, &v),
              SQL_SUCCESS);
    // SQL_CURSOR_DYNAMIC was swapped for keyset-driven (01S02), and the later value 9 was
    // rejected, so the swapped value remains.
    EXPECT_EQ(v, SQLULEN{SQL_CURSOR_KEYSET_DRIVEN});
    EXPECT_EQ(DRIVER_CALL(lib, SQLGetStmtOption, s, SQLUSMALLINT{SQL_ROWSET_SIZE}, &v),
              SQL_SUCCESS);
    EXPECT_EQ(v, 5u);

    // Preset to 7 so the check proves the driver wrote the value.
    SQLUINTEGER autocommit = 7;
    EXPECT_EQ(
        DRIVER_CALL(lib, SQLGetConnectOption, c.dbc, SQLUSMALLINT{SQL_AUTOCOMMIT}, &autocommit),
        SQL_SUCCESS);
    EXPECT_EQ(autocommit, SQLUINTEGER{SQL_AUTOCOMMIT_ON});

    EXPECT_EQ(DRIVER_CALL(lib, SQLFreeStmt, s, SQLUSMALLINT{SQL_DROP}), SQL_SUCCESS);
    ::unsetenv("TMPDIR");
}
