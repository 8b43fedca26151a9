// The four descriptors of a statement through the driver manager, as ODBC 3
// applications use them: binding columns and parameters through the
// application descriptors, reading the result's and the markers'
// descriptions from the implementation descriptors, copying a descriptor to
// another statement, and the errors of the descriptor functions read from
// the descriptor handle. Also: which calls of an ODBC 2 application keep the
// error an earlier call left pending.

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/api/dm_fixture.h"

using vantor::test::CompanySuite;
using vantor::test::DriverText;
using vantor::test::OdbcConfig;

namespace {

// This DSN is both registered by the fixture's AddSources and used by every connect, including the
// direct driver connect in the ODBC 2 test, so the two must keep the same name; the user and
// password are passed to the connect calls unchanged.
constexpr const char* kDsn = "Descriptors";
constexpr const char* kUser = "OVERSEE";
constexpr const char* kPassword = "Secret1";

// An application of one ODBC version with one connection and two
// statements; `wide` connects through SQLConnectW (a Unicode application).
class App {
public:
    // Failures here are EXPECTs, not ASSERTs, so construction always completes; each test checks
    // `connected` before it touches the statement handles.
    explicit App(SQLINTEGER version, bool wide = false) {
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
        // ODBC passes integer attributes by value in the pointer argument; the version is widened
        // through intptr_t to pointer size. The version must be set before the connection handle
        // is allocated, or the driver manager refuses that allocation.
        EXPECT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(version)), 0),
                  SQL_SUCCESS);
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
        SQLRETURN rc;
        if (wide) {
            // Widens each byte to one SQLWCHAR and appends a terminator. For example,
            // "Descriptors" (11 characters) becomes 12 units. This is only right for ASCII text,
            // which all three constants are.
            auto w = [](const char* s) {
                std::vector<SQLWCHAR> out(s, s + std::strlen(s));
                out.push_back(0);
                return out;
            };
            auto dsn = w(kDsn), user = w(kUser), pwd = w(kPassword);
            rc = SQLConnectW(dbc, dsn.data(), SQL_NTS, user.data(), SQL_NTS, pwd.data(), SQL_NTS);
        } else {
            rc = SQLConnect(dbc, (SQLCHAR*)kDsn, SQL_NTS, (SQLCHAR*)kUser, SQL_NTS,
                            (SQLCHAR*)kPassword, SQL_NTS);
        }
        // Recorded so the destructor disconnects only a live connection and so tests can stop
        // early.
        connected = SQL_SUCCEEDED(rc);
        EXPECT_TRUE(connected);
        // On a failed connect both statements stay SQL_NULL_HSTMT, which the destructor skips.
        if (!connected) return;
        // Two statements on one connection let a test bind one way on `stmt` and another way on
        // `other`, then compare what the two fetch.
        for (SQLHSTMT* s : {&stmt, &other})
            EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, s), SQL_SUCCESS);
    }
    // Frees in the reverse order of allocation: statements first, then disconnect, then the
    // connection and environment handles.
    ~App() {
        for (SQLHSTMT s : {stmt, other})
            if (s) SQLFreeHandle(SQL_HANDLE_STMT, s);
        if (connected) SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    // Copying is deleted because two copies would free the same handles twice.
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Returns the statement's implicitly allocated descriptor named by a SQL_ATTR_*_DESC
    // attribute. If the call fails, the handle stays SQL_NULL_HDESC and the expectation fails.
    SQLHDESC Desc(SQLHSTMT s, SQLINTEGER attribute) const {
        SQLHDESC d = SQL_NULL_HDESC;
        EXPECT_EQ(SQLGetStmtAttr(s, attribute, &d, 0, nullptr), SQL_SUCCESS);
        return d;
    }

    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLHSTMT other = SQL_NULL_HSTMT;
    bool connected = false;
};

// The first diagnostic record of a handle: its state and the driver's text.
struct Diag {
    std::string state;
    std::string message;
};
// Reads only record 1. When the handle has no record, SQLGetDiagRec does not succeed and both
// strings come back empty, so tests use state "" to mean "no diagnostic". The six-byte state
// buffer holds the five-character SQLSTATE plus its terminator.
Diag FirstDiag(SQLSMALLINT type, SQLHANDLE h) {
    SQLCHAR state[6] = {}, msg[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(type, h, 1, state, &native, msg, sizeof msg, &len))) return {};
    return {(char*)state, DriverText((char*)msg)};
}

// Callers mask SQLSMALLINT fields with 0xFFFF because such a field fills only the low two bytes.
// On failure, the message shows the record, the field and the descriptor's own diagnostic.
SQLLEN DescNumber(SQLHDESC d, SQLSMALLINT rec, SQLSMALLINT field) {
    SQLLEN v = 0;  // wide enough for every numeric field; narrower ones fill its low bytes
    EXPECT_EQ(SQLGetDescField(d, rec, field, &v, sizeof v, nullptr), SQL_SUCCESS)
        << "record " << rec << " field " << field << ": " << FirstDiag(SQL_HANDLE_DESC, d).message;
    return v;
}
// Reads pointer-valued fields such as SQL_DESC_DATA_PTR, which tests compare against the addresses
// of their own buffers.
SQLPOINTER DescPointer(SQLHDESC d, SQLSMALLINT rec, SQLSMALLINT field) {
    SQLPOINTER p = nullptr;
    EXPECT_EQ(SQLGetDescField(d, rec, field, &p, sizeof p, nullptr), SQL_SUCCESS);
    return p;
}
// The value as wide as ODBC defines the field: narrower fields are read into
// a zeroed SQLLEN, whose low bytes they fill (little-endian), sign-extended.
SQLLEN AsField(SQLLEN raw, size_t width) {
    if (width == sizeof(SQLSMALLINT)) return static_cast<SQLSMALLINT>(raw);
    if (width == sizeof(SQLINTEGER)) return static_cast<SQLINTEGER>(raw);
    return raw;
}
// SQLSetDescField takes integer fields by value in the pointer argument with buffer length 0. For
// example, SetNumber(ard, 0, SQL_DESC_COUNT, 0) passes the value 0 itself, not a pointer to a
// zero.
SQLRETURN SetNumber(SQLHDESC d, SQLSMALLINT rec, SQLSMALLINT field, SQLLEN v) {
    return SQLSetDescField(d, rec, field, reinterpret_cast<SQLPOINTER>(v), 0);
}

// AddSources registers kDsn with its DataPathname attribute set to the directory it is given, so
// App's connects reach the data the queries name.
class Descriptors : public CompanySuite<Descriptors> {
public:
    static constexpr const char* kArea = "descriptors";
    static void AddSources(OdbcConfig& config, const std::string& dir) {
        config.AddDsn(kDsn, {{"DataPathname", dir}});
    }
};

// Ordering by ACCOUNT_REF makes the row order the same on every run, so two fetches can be
// compared as whole vectors.
constexpr const char* kLedgerQuery =
    "SELECT ACCOUNT_REF, BALANCE FROM SALES_LEDGER ORDER BY ACCOUNT_REF";

// The rows of kLedgerQuery as "ref|balance", fetched into buffers bound
// before the call by whatever means.
std::vector<std::string> FetchLedger(SQLHSTMT s, const char* ref, const double* balance,
                                     const SQLLEN* refLen) {
    // The loop stops at the first return other than SQL_SUCCESS, so a SQL_SUCCESS_WITH_INFO from a
    // fetch (for example, a truncated reference) ends it and fails the SQL_NO_DATA check. The
    // reference is cut to the length the driver wrote, so the result does not depend on a
    // terminator. The balance is formatted by std::to_string with six decimals. Closing the cursor
    // lets the statement execute again.
    std::vector<std::string> rows;
    EXPECT_EQ(SQLExecDirect(s, (SQLCHAR*)kLedgerQuery, SQL_NTS), SQL_SUCCESS)
        << FirstDiag(SQL_HANDLE_STMT, s).message;
    SQLRETURN rc;
    while ((rc = SQLFetch(s)) == SQL_SUCCESS)
        rows.push_back(std::string(ref, static_cast<size_t>(*refLen)) + "|" +
                       std::to_string(*balance));
    EXPECT_EQ(rc, SQL_NO_DATA);
    EXPECT_EQ(SQLCloseCursor(s), SQL_SUCCESS);
    return rows;
}

// Binding through the ARD is SQLBindCol: the same rows arrive, and the ARD
// reads back what SQLBindCol bound.
TEST_F(Descriptors, ApplicationRowDescriptorBindsColumns) {
    // The rows fetched through SQLBindCol on `stmt` are the reference that every other binding
    // below must reproduce.
    App app(SQL_OV_ODBC3);
    ASSERT_TRUE(app.connected);
    char refA[32] = {}, refB[32] = {};
    double balA = 0, balB = 0;
    // balIndB is used only as the indicator for record 2 of `other`.
    SQLLEN lenA = 0, lenB = 0, balIndB = 0;
    ASSERT_EQ(SQLBindCol(app.stmt, 1, SQL_C_CHAR, refA, sizeof refA, &lenA), SQL_SUCCESS);
    // Bound with no length or indicator pointer, so record 2's indicator pointer reads back as
    // null.
    ASSERT_EQ(SQLBindCol(app.stmt, 2, SQL_C_DOUBLE, &balA, 0, nullptr), SQL_SUCCESS);
    const std::vector<std::string> expected = FetchLedger(app.stmt, refA, &balA, &lenA);
    ASSERT_FALSE(expected.empty());

    SQLHDESC bound = app.Desc(app.stmt, SQL_ATTR_APP_ROW_DESC);
    // ARD records count from 1, so two SQLBindCol calls give a header count of 2.
    EXPECT_EQ(DescNumber(bound, 0, SQL_DESC_COUNT) & 0xFFFF, 2);
    EXPECT_EQ(DescNumber(bound, 0, SQL_DESC_ALLOC_TYPE) & 0xFFFF, SQL_DESC_ALLOC_AUTO);
    EXPECT_EQ(DescNumber(bound, 1, SQL_DESC_CONCISE_TYPE) & 0xFFFF, SQL_C_CHAR);
    // The octet length is the buffer length passed to SQLBindCol, which is 32 here.
    EXPECT_EQ(DescNumber(bound, 1, SQL_DESC_OCTET_LENGTH), SQLLEN(sizeof refA));
    EXPECT_EQ(DescPointer(bound, 1, SQL_DESC_DATA_PTR), refA);
    // SQLBindCol puts its one StrLen_or_Ind pointer into both the indicator field and the
    // octet-length-pointer field.
    EXPECT_EQ(DescPointer(bound, 1, SQL_DESC_INDICATOR_PTR), &lenA);
    EXPECT_EQ(DescPointer(bound, 1, SQL_DESC_OCTET_LENGTH_PTR), &lenA);
    EXPECT_EQ(DescNumber(bound, 2, SQL_DESC_CONCISE_TYPE) & 0xFFFF, SQL_C_DOUBLE);
    EXPECT_EQ(DescPointer(bound, 2, SQL_DESC_INDICATOR_PTR), nullptr);

    // The other statement binds field by field (column 1) and by record
    // (column 2); its data pointer, set last, binds.
    SQLHDESC ard = app.Desc(app.other, SQL_ATTR_APP_ROW_DESC);
    // Type, length and pointers are set first and SQL_DESC_DATA_PTR last, because setting the data
    // pointer is what binds the record.
    ASSERT_EQ(SetNumber(ard, 1, SQL_DESC_CONCISE_TYPE, SQL_C_CHAR), SQL_SUCCESS);
    ASSERT_EQ(SetNumber(ard, 1, SQL_DESC_OCTET_LENGTH, sizeof refB), SQL_SUCCESS);
    ASSERT_EQ(SQLSetDescField(ard, 1, SQL_DESC_OCTET_LENGTH_PTR, &lenB, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetDescField(ard, 1, SQL_DESC_INDICATOR_PTR, &lenB, 0), SQL_SUCCESS);
    // The record counts once set, bound or not.
    EXPECT_EQ(DescNumber(ard, 0, SQL_DESC_COUNT) & 0xFFFF, 1);
    // The data pointer is still null, so record 1 exists but is not yet bound.
    EXPECT_EQ(DescPointer(ard, 1, SQL_DESC_DATA_PTR), nullptr);
    ASSERT_EQ(SQLSetDescField(ard, 1, SQL_DESC_DATA_PTR, refB, 0), SQL_SUCCESS);
    // The arguments are type SQL_C_DOUBLE, subtype 0, length sizeof balB, precision 0, scale 0,
    // data &balB, no string-length pointer, and indicator &balIndB. The data pointer is part of
    // the call, so this binds record 2 in one step.
    ASSERT_EQ(SQLSetDescRec(ard, 2, SQL_C_DOUBLE, 0, sizeof balB, 0, 0, &balB, nullptr, &balIndB),
              SQL_SUCCESS);
    EXPECT_EQ(DescNumber(ard, 0, SQL_DESC_COUNT) & 0xFFFF, 2);
    // `other` fetches into its own buffers, yet its rows equal those of `stmt`'s SQLBindCol
    // binding.
    EXPECT_EQ(FetchLedger(app.other, refB, &balB, &lenB), expected);

    // A change of type unbinds the record: the column is no longer fetched.
    ASSERT_EQ(SetNumber(ard, 2, SQL_DESC_TYPE, SQL_C_SLONG), SQL_SUCCESS);
    // The type change cleared the data pointer, but the record is still counted.
    EXPECT_EQ(DescPointer(ard, 2, SQL_DESC_DATA_PTR), nullptr);
    EXPECT_EQ(DescNumber(ard, 0, SQL_DESC_COUNT) & 0xFFFF, 2);
    // -1 is a sentinel: with column 2 unbound, no fetch writes balB, so every row ends in
    // "|-1.000000".
    balB = -1;
    const std::vector<std::string> refsOnly = FetchLedger(app.other, refB, &balB, &lenB);
    ASSERT_EQ(refsOnly.size(), expected.size());
    EXPECT_EQ(refsOnly.front(),
              expected.front().substr(0, expected.front().find('|') + 1) + std::to_string(-1.0));
    // Setting the count lower unbinds the records beyond it.
    ASSERT_EQ(SetNumber(ard, 0, SQL_DESC_COUNT, 0), SQL_SUCCESS);
    // A count of 0 drops both records of `other`'s ARD.
    EXPECT_EQ(DescNumber(ard, 0, SQL_DESC_COUNT) & 0xFFFF, 0);
    // SQLFreeStmt's unbind empties the ARD.
    ASSERT_EQ(SQLFreeStmt(app.stmt, SQL_UNBIND), SQL_SUCCESS);
    // This checks `stmt`'s ARD, which SQLBindCol filled at the start of the test.
    EXPECT_EQ(DescNumber(bound, 0, SQL_DESC_COUNT) & 0xFFFF, 0);
}

// The row array is one state, set through either door.
TEST_F(Descriptors, HeaderFieldsAreTheStatementAttributes) {
    // The ARD header and the statement attribute are tested in both directions: the size is set to
    // 4 through the descriptor and read through the attribute, then set to 2 through the attribute
    // and read through the descriptor.
    App app(SQL_OV_ODBC3);
    ASSERT_TRUE(app.connected);
    SQLHDESC ard = app.Desc(app.stmt, SQL_ATTR_APP_ROW_DESC);
    SQLHDESC ird = app.Desc(app.stmt, SQL_ATTR_IMP_ROW_DESC);
    ASSERT_EQ(SetNumber(ard, 0, SQL_DESC_ARRAY_SIZE, 4), SQL_SUCCESS);
    SQLULEN size = 0;
    ASSERT_EQ(SQLGetStmtAttr(app.stmt, SQL_ATTR_ROW_ARRAY_SIZE, &size, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(size, 4u);
    ASSERT_EQ(SQLSetStmtAttr(app.stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)2, 0), SQL_SUCCESS);
    SQLULEN fromDesc = 0;
    ASSERT_EQ(SQLGetDescField(ard, 0, SQL_DESC_ARRAY_SIZE, &fromDesc, sizeof fromDesc, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(fromDesc, 2u);
    SQLULEN fetched = 0;
    SQLUSMALLINT status[2] = {};
    // The IRD's rows-processed and array-status pointers are the statement's
    // SQL_ATTR_ROWS_FETCHED_PTR and SQL_ATTR_ROW_STATUS_PTR; the first of these is checked through
    // SQLGetStmtAttr.
    ASSERT_EQ(SQLSetDescField(ird, 0, SQL_DESC_ROWS_PROCESSED_PTR, &fetched, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetDescField(ird, 0, SQL_DESC_ARRAY_STATUS_PTR, status, 0), SQL_SUCCESS);
    SQLPOINTER p = nullptr;
    ASSERT_EQ(SQLGetStmtAttr(app.stmt, SQL_ATTR_ROWS_FETCHED_PTR, &p, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(p, &fetched);
    SQLINTEGER codes[2] = {};
    // Column-wise binding of an array with one element per row of the array size of 2; a
    // fixed-size type needs no buffer length.
    ASSERT_EQ(SQLBindCol(app.stmt, 1, SQL_C_SLONG, codes, 0, nullptr), SQL_SUCCESS);
    // TOP 3 gives more rows than fit in one block, so the first fetch returns a full block: 2 rows
    // fetched, with status entry 1 set.
    ASSERT_EQ(SQLExecDirect(app.stmt, (SQLCHAR*)"SELECT TOP 3 1 FROM SALES_LEDGER", SQL_NTS),
              SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(app.stmt), SQL_SUCCESS);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(status[1], SQL_ROW_SUCCESS);
    // Offsets and operation arrays the driver does not have: refused as the
    // attributes are.
    SQLLEN offset = 0;
    EXPECT_EQ(SQLSetDescField(ard, 0, SQL_DESC_BIND_OFFSET_PTR, &offset, 0), SQL_ERROR);
    // HYC00 is "optional feature not implemented", and it is posted on the descriptor rather than
    // on the statement.
    EXPECT_EQ(FirstDiag(SQL_HANDLE_DESC, ard).state, "HYC00");
}

// Every field of the IRD is SQLColAttribute's answer, for every column of
// results holding each type the driver has.
TEST_F(Descriptors, ImplementationRowDescriptorIsTheColumnDescription) {
    // Each pass builds a fresh App and connection, once as an ANSI and once as a Unicode
    // application, so both driver-manager paths for text fields are covered.
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "Unicode application" : "ANSI application");
        App app(SQL_OV_ODBC3, wide);
        ASSERT_TRUE(app.connected);
        SQLHDESC ird = app.Desc(app.stmt, SQL_ATTR_IMP_ROW_DESC);
        // `width` is the size ODBC gives the field and is used by AsField to narrow the raw read;
        // a width of 0 marks a character field, compared as text instead.
        struct Field {
            SQLSMALLINT id;
            size_t width;  // 0: text
        };
        const Field fields[] = {
            {SQL_DESC_CONCISE_TYPE, sizeof(SQLSMALLINT)},
            {SQL_DESC_TYPE, sizeof(SQLSMALLINT)},
            {SQL_DESC_DATETIME_INTERVAL_CODE, sizeof(SQLSMALLINT)},
            {SQL_DESC_LENGTH, sizeof(SQLULEN)},
            {SQL_DESC_OCTET_LENGTH, sizeof(SQLLEN)},
            {SQL_DESC_PRECISION, sizeof(SQLSMALLINT)},
            {SQL_DESC_SCALE, sizeof(SQLSMALLINT)},
            {SQL_DESC_NULLABLE, sizeof(SQLSMALLINT)},
            {SQL_DESC_DISPLAY_SIZE, sizeof(SQLLEN)},
            {SQL_DESC_UNSIGNED, sizeof(SQLSMALLINT)},
            {SQL_DESC_SEARCHABLE, sizeof(SQLSMALLINT)},
            {SQL_DESC_UPDATABLE, sizeof(SQLSMALLINT)},
            {SQL_DESC_UNNAMED, sizeof(SQLSMALLINT)},
            {SQL_DESC_NUM_PREC_RADIX, sizeof(SQLINTEGER)},
            {SQL_DESC_CASE_SENSITIVE, sizeof(SQLINTEGER)},
            {SQL_DESC_AUTO_UNIQUE_VALUE, sizeof(SQLINTEGER)},
            {SQL_DESC_FIXED_PREC_SCALE, sizeof(SQLSMALLINT)},
            {SQL_DESC_NAME, 0},
            {SQL_DESC_LABEL, 0},
            {SQL_DESC_BASE_COLUMN_NAME, 0},
            {SQL_DESC_BASE_TABLE_NAME, 0},
            {SQL_DESC_TABLE_NAME, 0},
            {SQL_DESC_TYPE_NAME, 0},
            {SQL_DESC_LITERAL_PREFIX, 0},
        };
        for (const char* query : {"SELECT * FROM AUDIT_SPLIT", "SELECT * FROM SALES_CONTACT",
                                  "SELECT * FROM SALES_LEDGER"}) {
            SCOPED_TRACE(query);
            // Each execution repopulates the same IRD handle, and the cursor is closed at the end
            // of each pass so the next SQLExecDirect can run.
            ASSERT_EQ(SQLExecDirect(app.stmt, (SQLCHAR*)query, SQL_NTS), SQL_SUCCESS);
            SQLSMALLINT cols = 0;
            ASSERT_EQ(SQLNumResultCols(app.stmt, &cols), SQL_SUCCESS);
            EXPECT_EQ(DescNumber(ird, 0, SQL_DESC_COUNT) & 0xFFFF, cols);
            for (SQLSMALLINT col = 1; col <= cols; ++col) {
                for (const Field& f : fields) {
                    SCOPED_TRACE("column " + std::to_string(col) + " field " +
                                 std::to_string(f.id));
                    // SQLColAttribute returns numeric fields full-width in its SQLLEN argument,
                    // while DescNumber reads the field at its own width, so AsField narrows the
                    // raw value before comparing.
                    if (f.width != 0) {
                        SQLLEN attr = 0;
                        ASSERT_EQ(SQLColAttribute(app.stmt, col, f.id, nullptr, 0, nullptr, &attr),
                                  SQL_SUCCESS);
                        EXPECT_EQ(AsField(DescNumber(ird, col, f.id), f.width), attr);
                        continue;
                    }
                    // The W calls take and return byte counts here. Both buffers start zeroed, so
                    // comparing all 256 bytes with memcmp also requires that nothing is written
                    // past the text.
                    if (wide) {
                        SQLWCHAR a[128] = {}, b[128] = {};
                        SQLSMALLINT la = 0;
                        SQLINTEGER lb = 0;
                        ASSERT_EQ(SQLColAttributeW(app.stmt, col, f.id, a, sizeof a, &la, nullptr),
                                  SQL_SUCCESS);
                        ASSERT_EQ(SQLGetDescFieldW(ird, col, f.id, b, sizeof b, &lb), SQL_SUCCESS);
                        EXPECT_EQ(lb, la);
                        EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
                    } else {
                        char a[128] = {}, b[128] = {};
                        SQLSMALLINT la = 0;
                        SQLINTEGER lb = 0;
                        ASSERT_EQ(SQLColAttribute(app.stmt, col, f.id, a, sizeof a, &la, nullptr),
                                  SQL_SUCCESS);
                        ASSERT_EQ(SQLGetDescField(ird, col, f.id, b, sizeof b, &lb), SQL_SUCCESS);
                        EXPECT_EQ(lb, la);
                        EXPECT_STREQ(b, a);
                    }
                }
                // The record's summary agrees with SQLDescribeCol.
                SQLCHAR name[64] = {}, recName[64] = {};
                // `size`, `prec` and `sub` are read but not compared.
                SQLSMALLINT type = 0, scale = 0, nullable = 0, recType = 0, sub = 0, prec = 0,
                            recScale = 0, recNullable = 0, nameLen = 0;
                SQLULEN size = 0;
                SQLLEN octets = 0;
                ASSERT_EQ(SQLDescribeCol(app.stmt, col, name, sizeof name, nullptr, &type, &size,
                                         &scale, &nullable),
                          SQL_SUCCESS);
                ASSERT_EQ(SQLGetDescRec(ird, col, recName, sizeof recName, &nameLen, &recType, &sub,
                                        &octets, &prec, &recScale, &recNullable),
                          SQL_SUCCESS);
                EXPECT_STREQ((char*)recName, (char*)name);
                // The returned name length excludes the terminator.
                EXPECT_EQ(nameLen, SQLSMALLINT(std::strlen((char*)name)));
                // SQLGetDescRec returns the verbose SQL_DESC_TYPE, not the concise type
                // SQLDescribeCol gives, so it is compared against the IRD field instead.
                EXPECT_EQ(recType, static_cast<SQLSMALLINT>(DescNumber(ird, col, SQL_DESC_TYPE)));
                EXPECT_EQ(octets, DescNumber(ird, col, SQL_DESC_OCTET_LENGTH));
                EXPECT_EQ(recScale, scale);
                EXPECT_EQ(recNullable, nullable);
                if (wide) {
                    // The name in characters, as SQLDescribeColW gives it.
                    SQLWCHAR wname[64] = {}, wrec[64] = {};
                    SQLSMALLINT wlen = 0, wrecLen = 0;
                    // The W describe functions take buffer lengths in characters, so 64 is the
                    // array's element count.
                    ASSERT_EQ(SQLDescribeColW(app.stmt, col, wname, 64, &wlen, nullptr, nullptr,
                                              nullptr, nullptr),
                              SQL_SUCCESS);
                    ASSERT_EQ(SQLGetDescRecW(ird, col, wrec, 64, &wrecLen, nullptr, nullptr,
                                             nullptr, nullptr, nullptr, nullptr),
                              SQL_SUCCESS);
                    EXPECT_EQ(wrecLen, wlen);
                    EXPECT_EQ(std::memcmp(wrec, wname, sizeof wname), 0);
                }
            }
            // A record past the header count answers SQL_NO_DATA, not an error.
            EXPECT_EQ(SQLGetDescField(ird, cols + 1, SQL_DESC_TYPE, nullptr, 0, nullptr),
                      SQL_NO_DATA);
            ASSERT_EQ(SQLCloseCursor(app.stmt), SQL_SUCCESS);
        }
    }
}

// The IPD says what SQLDescribeParam says; parameters bound through the
// APD and IPD select the rows SQLBindParameter's would.
TEST_F(Descriptors, ParameterDescriptorsDescribeAndBind) {
    App app(SQL_OV_ODBC3);
    ASSERT_TRUE(app.connected);
    const char* query =
        "SELECT ACCOUNT_REF FROM SALES_LEDGER WHERE ACCOUNT_REF >= ? AND BALANCE >= ? "
        "ORDER BY ACCOUNT_REF";
    // The handles are taken before SQLPrepare and read after it, so the prepare must fill this
    // same IPD in place.
    SQLHDESC ipd = app.Desc(app.stmt, SQL_ATTR_IMP_PARAM_DESC);
    SQLHDESC apd = app.Desc(app.stmt, SQL_ATTR_APP_PARAM_DESC);
    ASSERT_EQ(SQLPrepare(app.stmt, (SQLCHAR*)query, SQL_NTS), SQL_SUCCESS);
    // One record per marker in the query.
    EXPECT_EQ(DescNumber(ipd, 0, SQL_DESC_COUNT) & 0xFFFF, 2);
    for (SQLUSMALLINT p = 1; p <= 2; ++p) {
        SCOPED_TRACE("parameter " + std::to_string(p));
        SQLSMALLINT type = 0, scale = 0, nullable = 0;
        SQLULEN size = 0;
        ASSERT_EQ(SQLDescribeParam(app.stmt, p, &type, &size, &scale, &nullable), SQL_SUCCESS);
        EXPECT_EQ(static_cast<SQLSMALLINT>(DescNumber(ipd, p, SQL_DESC_CONCISE_TYPE)), type);
        EXPECT_EQ(static_cast<SQLSMALLINT>(DescNumber(ipd, p, SQL_DESC_SCALE)), scale);
        EXPECT_EQ(static_cast<SQLSMALLINT>(DescNumber(ipd, p, SQL_DESC_NULLABLE)), nullable);
        // The IPD's SQL_DESC_LENGTH holds the size that SQLDescribeParam reports.
        EXPECT_EQ(static_cast<SQLULEN>(DescNumber(ipd, p, SQL_DESC_LENGTH)), size);
        EXPECT_EQ(static_cast<SQLSMALLINT>(DescNumber(ipd, p, SQL_DESC_PARAMETER_TYPE)),
                  SQL_PARAM_INPUT);
    }

    // The rows with SQLBindParameter's binding...
    char from[] = "B";
    double least = 0;
    SQLLEN fromLen = SQL_NTS;
    // No columns are bound, so the lambda reads column 1 with SQLGetData, which terminates `ref`.
    // It then closes the cursor so the prepared statement can be executed again.
    auto rows = [&](SQLHSTMT s) {
        std::vector<std::string> out;
        EXPECT_EQ(SQLExecute(s), SQL_SUCCESS) << FirstDiag(SQL_HANDLE_STMT, s).message;
        char ref[32] = {};
        SQLLEN len = 0;
        while (SQLFetch(s) == SQL_SUCCESS) {
            EXPECT_EQ(SQLGetData(s, 1, SQL_C_CHAR, ref, sizeof ref, &len), SQL_SUCCESS);
            out.push_back(ref);
        }
        EXPECT_EQ(SQLCloseCursor(s), SQL_SUCCESS);
        return out;
    };
    // Column size 8 goes to the IPD, while the C buffer is only sizeof from, which is 2 bytes.
    ASSERT_EQ(SQLBindParameter(app.stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 8, 0, from,
                               sizeof from, &fromLen),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(app.stmt, 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0,
                               &least, 0, nullptr),
              SQL_SUCCESS);
    // The bound SQL type is what the IPD holds now.
    EXPECT_EQ(DescNumber(ipd, 2, SQL_DESC_CONCISE_TYPE) & 0xFFFF, SQL_DOUBLE);
    EXPECT_EQ(DescNumber(apd, 1, SQL_DESC_CONCISE_TYPE) & 0xFFFF, SQL_C_CHAR);
    EXPECT_EQ(DescPointer(apd, 1, SQL_DESC_DATA_PTR), from);
    const std::vector<std::string> expected = rows(app.stmt);
    ASSERT_FALSE(expected.empty());

    // ... and with the descriptors' on the other statement.
    ASSERT_EQ(SQLPrepare(app.other, (SQLCHAR*)query, SQL_NTS), SQL_SUCCESS);
    SQLHDESC ipd2 = app.Desc(app.other, SQL_ATTR_IMP_PARAM_DESC);
    SQLHDESC apd2 = app.Desc(app.other, SQL_ATTR_APP_PARAM_DESC);
    // Record 1 is given its SQL type through the concise field and its length separately; record 2
    // is given its type through SQL_DESC_TYPE instead, so both ways of setting the type are
    // exercised.
    ASSERT_EQ(SetNumber(ipd2, 1, SQL_DESC_CONCISE_TYPE, SQL_VARCHAR), SQL_SUCCESS);
    ASSERT_EQ(SetNumber(ipd2, 1, SQL_DESC_LENGTH, 8), SQL_SUCCESS);
    ASSERT_EQ(SetNumber(ipd2, 2, SQL_DESC_TYPE, SQL_DOUBLE), SQL_SUCCESS);
    // Both the string-length pointer and the indicator pointer point to fromLen, which holds
    // SQL_NTS, matching the single StrLen_or_Ind that SQLBindParameter took. The record is bound
    // because the data pointer is among the arguments.
    ASSERT_EQ(SQLSetDescRec(apd2, 1, SQL_C_CHAR, 0, sizeof from, 0, 0, from, &fromLen, &fromLen),
              SQL_SUCCESS)
        << FirstDiag(SQL_HANDLE_DESC, apd2).message;
    // The type is set before the data pointer, because setting the data pointer last is what binds
    // record 2.
    ASSERT_EQ(SetNumber(apd2, 2, SQL_DESC_CONCISE_TYPE, SQL_C_DOUBLE), SQL_SUCCESS);
    ASSERT_EQ(SQLSetDescField(apd2, 2, SQL_DESC_DATA_PTR, &least, 0), SQL_SUCCESS);
    EXPECT_EQ(DescNumber(apd2, 0, SQL_DESC_COUNT) & 0xFFFF, 2);
    // Both statements must select the same references in the same order.
    EXPECT_EQ(rows(app.other), expected);
    // Output parameters and names are not in the dialect.
    EXPECT_EQ(SetNumber(ipd2, 1, SQL_DESC_PARAMETER_TYPE, SQL_PARAM_OUTPUT), SQL_ERROR);
    // HYC00 is posted on the IPD that was changed.
    EXPECT_EQ(FirstDiag(SQL_HANDLE_DESC, ipd2).state, "HYC00");
}

// SQLCopyDesc: the ARD of one statement bound onto another, which fetches
// into the same buffers.
TEST_F(Descriptors, CopiedRowDescriptorFetches) {
    App app(SQL_OV_ODBC3);
    ASSERT_TRUE(app.connected);
    char ref[32] = {};
    double bal = 0;
    SQLLEN len = 0;
    ASSERT_EQ(SQLBindCol(app.stmt, 1, SQL_C_CHAR, ref, sizeof ref, &len), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(app.stmt, 2, SQL_C_DOUBLE, &bal, 0, nullptr), SQL_SUCCESS);
    // The array size of 1 is part of the ARD header that SQLCopyDesc carries over, so `other`
    // fetches one row per SQLFetch, as `stmt` did.
    ASSERT_EQ(SQLSetStmtAttr(app.stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)1, 0), SQL_SUCCESS);
    const std::vector<std::string> expected = FetchLedger(app.stmt, ref, &bal, &len);
    ASSERT_FALSE(expected.empty());
    SQLHDESC from = app.Desc(app.stmt, SQL_ATTR_APP_ROW_DESC);
    SQLHDESC to = app.Desc(app.other, SQL_ATTR_APP_ROW_DESC);
    // A column the copy replaces.
    SQLINTEGER stray = 0;
    // Column 3 is not in kLedgerQuery's result. After the copy, the target's count is 2, which
    // shows the copy replaced the target's records rather than merging into them.
    ASSERT_EQ(SQLBindCol(app.other, 3, SQL_C_SLONG, &stray, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLCopyDesc(from, to), SQL_SUCCESS) << FirstDiag(SQL_HANDLE_DESC, to).message;
    EXPECT_EQ(DescNumber(to, 0, SQL_DESC_COUNT) & 0xFFFF, 2);
    EXPECT_EQ(DescPointer(to, 1, SQL_DESC_DATA_PTR), ref);
    // `other` now fetches into the same `ref`, `bal` and `len` buffers that `stmt` bound.
    EXPECT_EQ(FetchLedger(app.other, ref, &bal, &len), expected);
    // An IRD is never a copy's target; its source may be.
    SQLHDESC ird = app.Desc(app.other, SQL_ATTR_IMP_ROW_DESC);
    EXPECT_EQ(SQLCopyDesc(from, ird), SQL_ERROR);
    // HY016 ("cannot modify an implementation row descriptor") is posted on the target handle.
    EXPECT_EQ(FirstDiag(SQL_HANDLE_DESC, ird).state, "HY016");
}

// The descriptor functions' errors, each read from the descriptor handle;
// the statement's own diagnostics are not touched by them.
TEST_F(Descriptors, ErrorsAreTheDescriptors) {
    App app(SQL_OV_ODBC3);
    ASSERT_TRUE(app.connected);
    // The single marker gives the IPD a record 1, and the prepare also describes the result in the
    // IRD.
    ASSERT_EQ(SQLPrepare(app.stmt, (SQLCHAR*)"SELECT ACCOUNT_REF FROM SALES_LEDGER WHERE NAME = ?",
                         SQL_NTS),
              SQL_SUCCESS);
    const SQLHDESC ard = app.Desc(app.stmt, SQL_ATTR_APP_ROW_DESC);
    const SQLHDESC apd = app.Desc(app.stmt, SQL_ATTR_APP_PARAM_DESC);
    const SQLHDESC ird = app.Desc(app.stmt, SQL_ATTR_IMP_ROW_DESC);
    const SQLHDESC ipd = app.Desc(app.stmt, SQL_ATTR_IMP_PARAM_DESC);
    SQLLEN v = 0;
    struct Case {
        const char* what;
        SQLHDESC desc;
        bool set;
        SQLSMALLINT rec, field;
        const char* state;
    };
    // HY016 is "cannot modify an implementation row descriptor", HY091 is "invalid descriptor
    // field identifier", and 07009 is "invalid descriptor index". Record 0 is the bookmark record,
    // and a record below 0 is never valid.
    const Case cases[] = {
        {"IRD record field set", ird, true, 1, SQL_DESC_CONCISE_TYPE, "HY016"},
        {"IRD header count set", ird, true, 0, SQL_DESC_COUNT, "HY016"},
        {"unknown field read", ard, false, 1, 9999, "HY091"},
        {"unknown field set", apd, true, 1, 9999, "HY091"},
        {"IRD field on the ARD", ard, false, 1, SQL_DESC_NULLABLE, "HY091"},
        {"read-only IPD field", ipd, true, 1, SQL_DESC_NULLABLE, "HY091"},
        {"ARD field on the IRD", ird, false, 1, SQL_DESC_DATA_PTR, "HY091"},
        {"negative record", ard, false, -1, SQL_DESC_TYPE, "07009"},
        {"APD record 0", apd, true, 0, SQL_DESC_TYPE, "07009"},
        {"IPD record 0", ipd, false, 0, SQL_DESC_TYPE, "07009"},
        {"IRD record 0", ird, false, 0, SQL_DESC_TYPE, "07009"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Set cases write the value 1; get cases read into the shared `v`.
        const SQLRETURN rc = k.set ? SetNumber(k.desc, k.rec, k.field, 1)
                                   : SQLGetDescField(k.desc, k.rec, k.field, &v, sizeof v, nullptr);
        EXPECT_EQ(rc, SQL_ERROR);
        EXPECT_EQ(FirstDiag(SQL_HANDLE_DESC, k.desc).state, k.state);
        // An empty state means the statement has no diagnostic record at all.
        EXPECT_EQ(FirstDiag(SQL_HANDLE_STMT, app.stmt).state, "");
    }
    // A successful call ends the descriptor's diagnostic.
    EXPECT_EQ(SQLGetDescField(ard, 0, SQL_DESC_COUNT, &v, sizeof v, nullptr), SQL_SUCCESS);
    // The earlier ARD error is gone after this successful call.
    EXPECT_EQ(FirstDiag(SQL_HANDLE_DESC, ard).state, "");
    // A date record whose subcode is no date, time or timestamp.
    ASSERT_EQ(SetNumber(ard, 1, SQL_DESC_TYPE, SQL_DATETIME), SQL_SUCCESS);
    // HY021 is "inconsistent descriptor information": the subcode does not fit SQL_DATETIME.
    EXPECT_EQ(SetNumber(ard, 1, SQL_DESC_DATETIME_INTERVAL_CODE, 7), SQL_ERROR);
    EXPECT_EQ(FirstDiag(SQL_HANDLE_DESC, ard).state, "HY021");
    // A name cut short is a warning on the descriptor, with the full length.
    ASSERT_EQ(SQLExecDirect(app.stmt, (SQLCHAR*)"SELECT ACCOUNT_REF FROM SALES_LEDGER", SQL_NTS),
              SQL_SUCCESS);
    // The 4-byte buffer holds three characters and the terminator. The 11-character name
    // "ACCOUNT_REF" is cut short, the full length of 11 is still reported, and 01004 (string data,
    // right truncated) is posted.
    char small[4] = {};
    SQLINTEGER len = 0;
    EXPECT_EQ(SQLGetDescField(ird, 1, SQL_DESC_NAME, small, sizeof small, &len),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(len, SQLINTEGER(std::strlen("ACCOUNT_REF")));
    EXPECT_EQ(FirstDiag(SQL_HANDLE_DESC, ird).state, "01004");
}

// An ODBC 2 application keeps reading, through SQLError, the error a call
// left, across the calls that keep it (the option calls, unbinding and
// resetting the parameters); every other call replaces it. The driver is
// called directly: the driver manager reads a driver's diagnostics itself.
TEST_F(Descriptors, Odbc2CallsThatKeepThePendingError) {
    using vantor::test::DriverLib;
    // `keeps` is true when the error must survive the call.
    struct Case {
        const char* what;
        std::function<SQLRETURN(const DriverLib&, SQLHSTMT)> call;
        bool keeps;
    };
    const std::vector<Case> cases = {
        {"SQLSetStmtOption",
         [](const DriverLib& lib, SQLHSTMT s) {
             return DRIVER_CALL(lib, SQLSetStmtOption, s, SQLUSMALLINT{SQL_MAX_ROWS}, SQLULEN{0});
         },
         true},
        {"SQLGetStmtOption",
         [](const DriverLib& lib, SQLHSTMT s) {
             SQLULEN v = 0;
             return DRIVER_CALL(lib, SQLGetStmtOption, s, SQLUSMALLINT{SQL_MAX_ROWS},
                                (SQLPOINTER)&v);
         },
         true},
        {"SQLFreeStmt unbind",
         [](const DriverLib& lib, SQLHSTMT s) {
             return DRIVER_CALL(lib, SQLFreeStmt, s, SQLUSMALLINT{SQL_UNBIND});
         },
         true},
        {"SQLFreeStmt reset",
         [](const DriverLib& lib, SQLHSTMT s) {
             return DRIVER_CALL(lib, SQLFreeStmt, s, SQLUSMALLINT{SQL_RESET_PARAMS});
         },
         true},
        {"SQLFreeStmt close",
         [](const DriverLib& lib, SQLHSTMT s) {
             return DRIVER_CALL(lib, SQLFreeStmt, s, SQLUSMALLINT{SQL_CLOSE});
         },
         false},
        {"SQLNumResultCols",
         [](const DriverLib& lib, SQLHSTMT s) {
             SQLSMALLINT n = 0;
             return DRIVER_CALL(lib, SQLNumResultCols, s, &n);
         },
         false},
        {"SQLRowCount",
         [](const DriverLib& lib, SQLHSTMT s) {
             SQLLEN n = 0;
             return DRIVER_CALL(lib, SQLRowCount, s, &n);
         },
         false},
        {"SQLBindCol",
         [](const DriverLib& lib, SQLHSTMT s) {
             // Static, because the driver keeps the bound address after the lambda returns and the
             // statement is reused by every later case.
             static SQLINTEGER v = 0;
             return DRIVER_CALL(lib, SQLBindCol, s, SQLUSMALLINT{1}, SQLSMALLINT{SQL_C_SLONG},
                                (SQLPOINTER)&v, SQLLEN{0}, (SQLLEN*)nullptr);
         },
         false},
        {"SQLNumParams",
         [](const DriverLib& lib, SQLHSTMT s) {
             SQLSMALLINT n = 0;
             return DRIVER_CALL(lib, SQLNumParams, s, &n);
         },
         false},
    };
    // The statement here is allocated with the ODBC 2 function SQLAllocStmt and driven through
    // DRIVER_CALL, not through the driver manager.
    DriverLib lib;
    vantor::test::DirectConnection c(lib);
    ASSERT_EQ(
        DRIVER_CALL(lib, SQLConnect, c.dbc, (SQLCHAR*)kDsn, SQLSMALLINT{SQL_NTS}, (SQLCHAR*)kUser,
                    SQLSMALLINT{SQL_NTS}, (SQLCHAR*)kPassword, SQLSMALLINT{SQL_NTS}),
        SQL_SUCCESS)
        << c.Error(nullptr).message;
    SQLHSTMT s = nullptr;
    ASSERT_EQ(DRIVER_CALL(lib, SQLAllocStmt, c.dbc, &s), SQL_SUCCESS);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A table that does not exist fails with S0002 (base table not found), the ODBC 2 state,
        // before each case, so every case starts with the same pending error.
        ASSERT_EQ(DRIVER_CALL(lib, SQLExecDirect, s, (SQLCHAR*)"SELECT * FROM NOWHERE",
                              SQLINTEGER{SQL_NTS}),
                  SQL_ERROR);
        // The call itself must succeed; only its effect on the pending error differs from case to
        // case.
        EXPECT_TRUE(SQL_SUCCEEDED(k.call(lib, s)));
        EXPECT_EQ(c.Error(s).state, k.keeps ? "S0002" : "");
        // SQLError removes the record it returns, so a second read finds no error even in the
        // cases that kept it.
        EXPECT_EQ(c.Error(s).rc, SQL_NO_DATA_FOUND);  // read once, it is gone
    }
    // The statement is dropped and the connection closed without checking the return codes.
    DRIVER_CALL(lib, SQLFreeStmt, s, SQLUSMALLINT{SQL_DROP});
    DRIVER_CALL(lib, SQLDisconnect, c.dbc);
}

}  // namespace
