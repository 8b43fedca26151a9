// The wide (W) interface through the driver manager, from a test written as a
// Unicode application: it connects with SQLDriverConnectW, so the manager
// passes its wide calls to the driver's W functions. The company's texts are
// Windows-1252; the driver widens them itself ("€" is byte 0x80), narrows the
// client's wide text and parameters, and refuses a character the code page
// cannot hold. An ANSI application on the same driver still reaches the
// ANSI functions.

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/api/dm_fixture.h"

using vantor::test::DmConnection;
using vantor::test::DriverText;
using vantor::test::OdbcConfig;

namespace {

using WString = std::u16string;

// The generator's text beyond ASCII (the company's fourth delivery address
// line) as a Unicode client reads it, and as its code page bytes.
const WString kText = u"Caf\u00e9 \u00a35 \u20ac9";
const char* const kTextBytes =
    "Caf\xe9 \xa3"
    "5 \x80"
    "9";

// A marker the tests fill buffers with, to see what the driver wrote.
constexpr SQLWCHAR kFill = 0xBEEF;

SQLWCHAR* W(const WString& s) {
    return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(s.c_str()));
}
WString FromWide(const SQLWCHAR* w, size_t n) {
    return WString(reinterpret_cast<const char16_t*>(w), n);
}
WString Widen(const std::string& s) {
    WString out;
    for (char c : s) out += char16_t(static_cast<unsigned char>(c));
    return out;
}

// SQLSTATE and message read with SQLErrorW.
struct WideDiag {
    std::string state;
    WString message;
};

class UnicodeApi : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef VANTOR_MKCOMPANY
        GTEST_SKIP() << "the company generator is not built";
#else
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        cfg_ = std::make_unique<OdbcConfig>("unicode-" + name);
        dir_ = vantor::test::GenerateCompany(*cfg_, "company");
        ASSERT_FALSE(dir_.empty());
        dsn_ = "Uni" + name.substr(0, 20);
        cfg_->AddDsn(dsn_, {{"DataPathname", dir_}});
#endif
    }
    void TearDown() override {
        if (stmt_) SQLFreeStmt(stmt_, SQL_DROP);
        conn_.reset();
    }

    WString ConnectString() const {
        return Widen("DSN=" + dsn_ + ";UID=OVERSEE;PWD=Secret1");
    }

    // Connects as a Unicode application does.
    void OpenWide() {
        conn_ = std::make_unique<DmConnection>();
        SQLWCHAR out[512];
        SQLSMALLINT len = 0;
        const WString in = ConnectString();
        ASSERT_EQ(SQLDriverConnectW(conn_->dbc, nullptr, W(in), SQL_NTS, out, 512, &len,
                                    SQL_DRIVER_NOPROMPT),
                  SQL_SUCCESS);
        conn_->connected = true;
        ASSERT_EQ(SQLAllocStmt(conn_->dbc, &stmt_), SQL_SUCCESS);
    }

    WideDiag ErrorW() {
        SQLWCHAR state[6];
        SQLWCHAR msg[512];
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        WideDiag d;
        if (SQL_SUCCEEDED(
                SQLErrorW(conn_->env, conn_->dbc, stmt_, state, &native, msg, 512, &len))) {
            for (int i = 0; i < 5; ++i) d.state += static_cast<char>(state[i]);
            d.message = FromWide(msg, static_cast<size_t>(len));
        }
        return d;
    }

    SQLRETURN ExecW(const WString& sql) {
        SQLFreeStmt(stmt_, SQL_CLOSE);
        return SQLExecDirectW(stmt_, W(sql), SQL_NTS);
    }

    std::unique_ptr<OdbcConfig> cfg_;
    std::unique_ptr<DmConnection> conn_;
    SQLHSTMT stmt_ = nullptr;
    std::string dsn_, dir_;
};

const WString kSelectText = u"SELECT DEL_ADDRESS_4 FROM COMPANY";

// Wide fetches are tested on the driver opened directly: the driver manager
// of an ODBC 2 driver turns SQL_C_WCHAR into SQL_C_CHAR and widens the bytes
// itself, so through it these calls never reach the driver's conversion.
class DirectWide {
public:
    explicit DirectWide(const WString& connect) : conn_(lib_) {
        SQLWCHAR out[512];
        SQLSMALLINT len = 0;
        EXPECT_EQ(DRIVER_CALL(lib_, SQLDriverConnectW, conn_.dbc, nullptr, W(connect),
                              SQLSMALLINT{SQL_NTS}, out, SQLSMALLINT{512}, &len,
                              SQLUSMALLINT{SQL_DRIVER_NOPROMPT}),
                  SQL_SUCCESS);
        EXPECT_EQ(DRIVER_CALL(lib_, SQLAllocStmt, conn_.dbc, &stmt), SQL_SUCCESS);
    }
    ~DirectWide() {
        DRIVER_CALL(lib_, SQLFreeStmt, stmt, SQLUSMALLINT{SQL_DROP});
        DRIVER_CALL(lib_, SQLDisconnect, conn_.dbc);
    }
    SQLRETURN Exec(const WString& sql) {
        DRIVER_CALL(lib_, SQLFreeStmt, stmt, SQLUSMALLINT{SQL_CLOSE});
        return DRIVER_CALL(lib_, SQLExecDirectW, stmt, W(sql), SQLINTEGER{SQL_NTS});
    }
    SQLRETURN Fetch() { return DRIVER_CALL(lib_, SQLFetch, stmt); }
    SQLRETURN GetData(SQLUSMALLINT col, void* buf, SQLLEN max, SQLLEN* ind) {
        return DRIVER_CALL(lib_, SQLGetData, stmt, col, SQLSMALLINT{SQL_C_WCHAR}, buf, max, ind);
    }
    SQLRETURN Bind(SQLUSMALLINT col, void* buf, SQLLEN max, SQLLEN* ind) {
        return DRIVER_CALL(lib_, SQLBindCol, stmt, col, SQLSMALLINT{SQL_C_WCHAR}, buf, max, ind);
    }
    std::string State() { return conn_.Error(stmt).state; }
    const vantor::test::DriverLib& lib() const { return lib_; }

    SQLHSTMT stmt = nullptr;

private:
    vantor::test::DriverLib lib_;
    vantor::test::DirectConnection conn_;
};

TEST_F(UnicodeApi, WideTextIsTheCodePagesCharacters) {
    DirectWide d(ConnectString());
    ASSERT_EQ(d.Exec(kSelectText), SQL_SUCCESS);
    ASSERT_EQ(d.Fetch(), SQL_SUCCESS);
    SQLWCHAR buf[64];
    SQLLEN ind = 0;
    ASSERT_EQ(d.GetData(1, buf, sizeof buf, &ind), SQL_SUCCESS);
    EXPECT_EQ(ind, SQLLEN(kText.size() * 2));
    EXPECT_EQ(FromWide(buf, kText.size() + 1), kText + u'\0');
}

// Exact and short buffers: SQLGetData with lengths in bytes continues
// piecewise by characters; nothing is written past the buffer.
TEST_F(UnicodeApi, WideGetDataPiecewiseAndExactBuffers) {
    DirectWide d(ConnectString());
    const SQLLEN full = SQLLEN(kText.size() * 2);
    struct Case {
        SQLLEN bufBytes;
    } cases[] = {{full + 2}, {full}, {full + 1}, {5}, {3}, {2}, {1}, {0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bufBytes);
        ASSERT_EQ(d.Exec(kSelectText), SQL_SUCCESS);
        ASSERT_EQ(d.Fetch(), SQL_SUCCESS);
        const size_t units = static_cast<size_t>(c.bufBytes / 2);
        WString got;
        SQLLEN expectRemaining = full;
        for (int piece = 0; piece < 40; ++piece) {
            std::vector<SQLWCHAR> buf(units + 4, kFill);
            SQLLEN ind = 0;
            SQLRETURN rc = d.GetData(1, buf.data(), c.bufBytes, &ind);
            if (rc == SQL_NO_DATA_FOUND) break;
            ASSERT_TRUE(SQL_SUCCEEDED(rc));
            EXPECT_EQ(ind, expectRemaining);
            // The bytes past the buffer's size keep the marker.
            const unsigned char* raw = reinterpret_cast<const unsigned char*>(buf.data());
            for (size_t b = static_cast<size_t>(c.bufBytes); b < (units + 4) * 2; ++b)
                ASSERT_EQ(raw[b], b % 2 == 0 ? 0xEF : 0xBE) << "byte " << b;
            if (units <= 1) {
                // No room for a character: cut, and the same answer every time.
                EXPECT_EQ(rc, SQL_SUCCESS_WITH_INFO);
                break;
            }
            const size_t n = std::min<size_t>(units - 1, static_cast<size_t>(ind / 2));
            EXPECT_EQ(buf[n], 0) << "terminating zero";
            got += FromWide(buf.data(), n);
            const bool cut = static_cast<size_t>(ind / 2) > units - 1;
            EXPECT_EQ(rc, cut ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS);
            if (cut) {
                EXPECT_EQ(d.State(), "01004");
            }
            expectRemaining -= SQLLEN(n * 2);
        }
        if (units > 1) {
            EXPECT_EQ(got, kText);
        }
    }
}

// Bound columns, column-wise and row-wise, with a buffer that cuts the text.
TEST_F(UnicodeApi, WideBoundColumns) {
    DirectWide d(ConnectString());
    // Column-wise: the second buffer holds four characters and the zero.
    SQLWCHAR whole[32], cut[6];
    std::fill(std::begin(cut), std::end(cut), kFill);
    SQLLEN indWhole = 0, indCut = 0;
    ASSERT_EQ(d.Exec(u"SELECT DEL_ADDRESS_4, DEL_ADDRESS_4 FROM COMPANY"), SQL_SUCCESS);
    ASSERT_EQ(d.Bind(1, whole, sizeof whole, &indWhole), SQL_SUCCESS);
    ASSERT_EQ(d.Bind(2, cut, 10, &indCut), SQL_SUCCESS);
    EXPECT_EQ(d.Fetch(), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(FromWide(whole, kText.size()), kText);
    EXPECT_EQ(indCut, SQLLEN(kText.size() * 2));
    EXPECT_EQ(FromWide(cut, 5), kText.substr(0, 4) + u'\0');
    EXPECT_EQ(cut[5], kFill);
    DRIVER_CALL(d.lib(), SQLFreeStmt, d.stmt, SQLUSMALLINT{SQL_UNBIND});

    // Row-wise, through SQL_BIND_TYPE and SQLExtendedFetch.
    struct Row {
        SQLWCHAR text[16];
        SQLLEN ind;
    } rows[2] = {};
    ASSERT_EQ(DRIVER_CALL(d.lib(), SQLSetStmtOption, d.stmt, SQLUSMALLINT{SQL_BIND_TYPE},
                          SQLULEN{sizeof(Row)}),
              SQL_SUCCESS);
    ASSERT_EQ(d.Exec(kSelectText), SQL_SUCCESS);
    ASSERT_EQ(d.Bind(1, rows[0].text, sizeof rows[0].text, &rows[0].ind), SQL_SUCCESS);
    SQLULEN fetched = 0;
    SQLUSMALLINT status[2] = {};
    ASSERT_EQ(DRIVER_CALL(d.lib(), SQLExtendedFetch, d.stmt, SQLUSMALLINT{SQL_FETCH_NEXT},
                          SQLLEN{0}, &fetched, status),
              SQL_SUCCESS);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(FromWide(rows[0].text, kText.size()), kText);
    EXPECT_EQ(rows[0].ind, SQLLEN(kText.size() * 2));
}

// Numbers and dates read as wide text: the characters their ANSI text has.
TEST_F(UnicodeApi, NumbersAndDatesAsWideText) {
    DirectWide d(ConnectString());
    const WString sql =
        u"SELECT DISCOUNT_RATE, DATE_ACCOUNT_OPENED, CREDIT_LIMIT FROM SALES_LEDGER "
        u"WHERE DATE_ACCOUNT_OPENED > {d '1990-01-01'}";
    ASSERT_EQ(d.Exec(sql), SQL_SUCCESS);
    ASSERT_EQ(d.Fetch(), SQL_SUCCESS);
    std::string ansi[3];
    for (SQLUSMALLINT col = 1; col <= 3; ++col) {
        char buf[64];
        SQLLEN ind = 0;
        ASSERT_EQ(DRIVER_CALL(d.lib(), SQLGetData, d.stmt, col, SQLSMALLINT{SQL_C_CHAR}, buf,
                              SQLLEN{sizeof buf}, &ind),
                  SQL_SUCCESS);
        ansi[col - 1] = buf;
    }
    EXPECT_EQ(ansi[1].size(), 10u);  // yyyy-mm-dd
    ASSERT_EQ(d.Exec(sql), SQL_SUCCESS);
    ASSERT_EQ(d.Fetch(), SQL_SUCCESS);
    for (SQLUSMALLINT col = 1; col <= 3; ++col) {
        SCOPED_TRACE(col);
        SQLWCHAR buf[64];
        SQLLEN ind = 0;
        ASSERT_EQ(d.GetData(col, buf, sizeof buf, &ind), SQL_SUCCESS);
        EXPECT_EQ(ind, SQLLEN(ansi[col - 1].size() * 2));
        EXPECT_EQ(FromWide(buf, ansi[col - 1].size() + 1), Widen(ansi[col - 1]) + u'\0');
    }
}

// A Unicode caller is told the wide types, with lengths in characters; the
// column name comes back in characters with the string-return rule.
TEST_F(UnicodeApi, DescriptionsShowWideTypes) {
    OpenWide();
    ASSERT_EQ(ExecW(u"SELECT DEL_ADDRESS_4, NAME, START_MONTH FROM COMPANY"), SQL_SUCCESS);
    SQLWCHAR name[32];
    SQLSMALLINT nameLen = 0, type = 0, scale = 0, nullable = 0;
    SQLULEN size = 0;
    ASSERT_EQ(SQLDescribeColW(stmt_, 1, name, 32, &nameLen, &type, &size, &scale, &nullable),
              SQL_SUCCESS);
    EXPECT_EQ(FromWide(name, size_t(nameLen) + 1), WString(u"DEL_ADDRESS_4") + u'\0');
    EXPECT_EQ(type, SQL_WVARCHAR);
    EXPECT_EQ(size, 60u);

    // Exact and short name buffers, in characters: 13 characters need 14.
    struct Case {
        SQLSMALLINT chars;
        SQLRETURN rc;
        size_t written;  // characters before the zero; npos: nothing written
    } cases[] = {{14, SQL_SUCCESS, 13},
                 {13, SQL_SUCCESS_WITH_INFO, 12},
                 {1, SQL_SUCCESS_WITH_INFO, 0},
                 {0, SQL_SUCCESS_WITH_INFO, WString::npos}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chars);
        SQLWCHAR buf[20];
        std::fill(std::begin(buf), std::end(buf), kFill);
        nameLen = 0;
        EXPECT_EQ(
            SQLDescribeColW(stmt_, 1, buf, c.chars, &nameLen, &type, &size, &scale, &nullable),
            c.rc);
        EXPECT_EQ(nameLen, 13);
        if (c.written != WString::npos) {
            EXPECT_EQ(FromWide(buf, c.written), WString(u"DEL_ADDRESS_4").substr(0, c.written));
            EXPECT_EQ(buf[c.written], 0);
        }
        for (size_t i = static_cast<size_t>(c.chars); i < 20; ++i) EXPECT_EQ(buf[i], kFill) << i;
    }

    SQLLEN number = 0;
    struct TypeCase {
        SQLUSMALLINT col;
        SQLLEN type, length, precision;
    } types[] = {{1, SQL_WVARCHAR, 120, 60}, {3, SQL_TINYINT, 1, 3}};
    for (const TypeCase& t : types) {
        SCOPED_TRACE(t.col);
        ASSERT_EQ(SQLColAttributesW(stmt_, t.col, SQL_COLUMN_TYPE, nullptr, 0, nullptr, &number),
                  SQL_SUCCESS);
        EXPECT_EQ(number, t.type);
        ASSERT_EQ(SQLColAttributesW(stmt_, t.col, SQL_COLUMN_LENGTH, nullptr, 0, nullptr, &number),
                  SQL_SUCCESS);
        EXPECT_EQ(number, t.length);
        ASSERT_EQ(
            SQLColAttributesW(stmt_, t.col, SQL_COLUMN_PRECISION, nullptr, 0, nullptr, &number),
            SQL_SUCCESS);
        EXPECT_EQ(number, t.precision);
    }
    // Text attributes: lengths in bytes.
    SQLWCHAR label[8];
    std::fill(std::begin(label), std::end(label), kFill);
    SQLSMALLINT labelLen = 0;
    EXPECT_EQ(SQLColAttributesW(stmt_, 2, SQL_COLUMN_NAME, label, 6, &labelLen, nullptr),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(labelLen, 8);  // "NAME": four characters, eight bytes
    EXPECT_EQ(FromWide(label, 3), WString(u"NA") + u'\0');
    EXPECT_EQ(label[3], kFill);
    EXPECT_EQ(SQLColAttributesW(stmt_, 2, SQL_COLUMN_NAME, label, 10, &labelLen, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(FromWide(label, 5), WString(u"NAME") + u'\0');

    // Long text.
    ASSERT_EQ(ExecW(u"SELECT DETAILS FROM SALES_CONTACT"), SQL_SUCCESS);
    ASSERT_EQ(SQLDescribeColW(stmt_, 1, name, 32, &nameLen, &type, &size, &scale, &nullable),
              SQL_SUCCESS);
    EXPECT_EQ(type, SQL_WLONGVARCHAR);
    EXPECT_EQ(size, 32767u);
    ASSERT_EQ(SQLColAttributesW(stmt_, 1, SQL_COLUMN_LENGTH, nullptr, 0, nullptr, &number),
              SQL_SUCCESS);
    EXPECT_EQ(number, 65534);
}

// Information texts in bytes; numbers as the ANSI function gives them.
TEST_F(UnicodeApi, WideInformation) {
    OpenWide();
    SQLWCHAR buf[16];
    std::fill(std::begin(buf), std::end(buf), kFill);
    SQLSMALLINT len = 0;
    ASSERT_EQ(SQLGetInfoW(conn_->dbc, SQL_DRIVER_ODBC_VER, buf, sizeof buf, &len), SQL_SUCCESS);
    EXPECT_EQ(len, 10);
    EXPECT_EQ(FromWide(buf, 6), WString(u"02.00") + u'\0');
    // Exactly the text without room for the zero: cut, 01004-style info.
    std::fill(std::begin(buf), std::end(buf), kFill);
    EXPECT_EQ(SQLGetInfoW(conn_->dbc, SQL_DRIVER_ODBC_VER, buf, 10, &len), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(len, 10);
    EXPECT_EQ(FromWide(buf, 5), WString(u"02.0") + u'\0');
    EXPECT_EQ(buf[5], kFill);
    SQLUSMALLINT number = 0;
    ASSERT_EQ(SQLGetInfoW(conn_->dbc, SQL_MAX_COLUMN_NAME_LEN, &number, sizeof number, &len),
              SQL_SUCCESS);
    EXPECT_EQ(len, 2);
    EXPECT_GT(number, 0);
}

// A wide parameter holding "£é€" finds the row; the catalog takes wide names.
TEST_F(UnicodeApi, WideParametersAndCatalogNames) {
    OpenWide();
    const WString sql = u"SELECT COUNT(*) FROM COMPANY WHERE DEL_ADDRESS_4 = ?";
    ASSERT_EQ(SQLPrepareW(stmt_, W(sql), SQL_NTS), SQL_SUCCESS);
    WString param = kText;
    SQLLEN paramLen = SQL_NTS;
    ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 60, 0,
                               W(param), 0, &paramLen),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS);
    SQLINTEGER count = -1;
    ASSERT_EQ(SQLGetData(stmt_, 1, SQL_C_LONG, &count, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(count, 1);

    // A literal in the statement text, and a LIKE pattern with SQL_C_DEFAULT.
    ASSERT_EQ(ExecW(u"SELECT COUNT(*) FROM COMPANY WHERE DEL_ADDRESS_4 = '" + kText + u"'"),
              SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS);
    ASSERT_EQ(SQLGetData(stmt_, 1, SQL_C_LONG, &count, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(count, 1);
    SQLFreeStmt(stmt_, SQL_CLOSE);
    ASSERT_EQ(
        SQLPrepareW(stmt_, W(u"SELECT COUNT(*) FROM COMPANY WHERE DEL_ADDRESS_4 LIKE ?"), SQL_NTS),
        SQL_SUCCESS);
    WString pattern = u"%\u20ac%";
    SQLLEN patternLen = SQLLEN(pattern.size() * 2);
    ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_DEFAULT, SQL_WCHAR, 60, 0,
                               W(pattern), 0, &patternLen),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS);
    ASSERT_EQ(SQLGetData(stmt_, 1, SQL_C_LONG, &count, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(count, 1);
    SQLFreeStmt(stmt_, SQL_CLOSE);

    ASSERT_EQ(SQLColumnsW(stmt_, nullptr, 0, nullptr, 0, W(u"COMPANY"), SQL_NTS,
                          W(u"DEL_ADDRESS_4"), SQL_NTS),
              SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS);
    SQLWCHAR column[32];
    SQLLEN ind = 0;
    ASSERT_EQ(SQLGetData(stmt_, 4, SQL_C_WCHAR, column, sizeof column, &ind), SQL_SUCCESS);
    EXPECT_EQ(FromWide(column, static_cast<size_t>(ind / 2)), u"DEL_ADDRESS_4");
    EXPECT_EQ(SQLFetch(stmt_), SQL_NO_DATA_FOUND);
    SQLFreeStmt(stmt_, SQL_CLOSE);
    ASSERT_EQ(SQLTablesW(stmt_, nullptr, 0, nullptr, 0, W(u"COMPANY"), SQL_NTS, nullptr, 0),
              SQL_SUCCESS);
    EXPECT_EQ(SQLFetch(stmt_), SQL_SUCCESS);
}

// A character the code page has no byte for is an error naming it, as a
// parameter and in the statement text; never a silent substitute.
TEST_F(UnicodeApi, CharactersOutsideTheCodePageAreRefused) {
    OpenWide();
    ASSERT_EQ(
        SQLPrepareW(stmt_, W(u"SELECT COUNT(*) FROM COMPANY WHERE DEL_ADDRESS_4 = ?"), SQL_NTS),
        SQL_SUCCESS);
    struct Case {
        WString value;
        const char16_t* named;
    } cases[] = {{u"Caf\u00e9 \u4e2d", u"U+4E2D"}, {u"\U0001F600", u"U+1F600"}};
    for (const Case& c : cases) {
        WString value = c.value;
        SQLLEN len = SQL_NTS;
        ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 60, 0,
                                   W(value), 0, &len),
                  SQL_SUCCESS);
        EXPECT_EQ(SQLExecute(stmt_), SQL_ERROR);
        const WideDiag d = ErrorW();
        EXPECT_EQ(d.state, "22005");
        EXPECT_NE(d.message.find(u"Character not representable in the company's character set: " +
                                 WString(c.named)),
                  WString::npos);
        SQLFreeStmt(stmt_, SQL_CLOSE);
    }
    EXPECT_EQ(ExecW(u"SELECT COUNT(*) FROM COMPANY WHERE NAME = '\u03a9'"), SQL_ERROR);
    const WideDiag d = ErrorW();
    EXPECT_EQ(d.state, "22005");
    EXPECT_NE(d.message.find(u": U+03A9"), WString::npos);
}

// Diagnostics in wide characters: exact and short message buffers.
TEST_F(UnicodeApi, WideDiagnosticBuffers) {
    OpenWide();
    const std::string text = "Table not found";
    struct Case {
        SQLSMALLINT chars;
        SQLRETURN rc;
    } cases[] = {{64, SQL_SUCCESS}, {0, SQL_SUCCESS_WITH_INFO}, {5, SQL_SUCCESS_WITH_INFO}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chars);
        ASSERT_EQ(ExecW(u"SELECT * FROM NO_SUCH_TABLE"), SQL_ERROR);
        SQLWCHAR state[6], msg[80];
        std::fill(std::begin(msg), std::end(msg), kFill);
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        // The manager puts its prefix before the driver's text, and sizes
        // the buffer it hands to the driver from the client's.
        const SQLRETURN rc =
            SQLErrorW(conn_->env, conn_->dbc, stmt_, state, &native, msg, c.chars, &len);
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(FromWide(state, 6), WString(u"S0002") + u'\0');
        EXPECT_GE(len, SQLSMALLINT(text.size()));
        for (size_t i = static_cast<size_t>(c.chars); i < 80; ++i) ASSERT_EQ(msg[i], kFill) << i;
        if (c.chars == 64) {
            const WString m = FromWide(msg, static_cast<size_t>(len));
            EXPECT_NE(m.find(Widen(text)), WString::npos);
        }
    }
}

// SQLConnectW with wide names; the data source's name comes back as wide
// information text, and a refused logon is reported in wide characters.
TEST_F(UnicodeApi, ConnectWithWideNames) {
    const WString dsn = Widen(dsn_);
    struct Case {
        WString pwd;
        SQLRETURN rc;
        const char* state;
    } cases[] = {{u"Wrong1", SQL_ERROR, "28000"}, {u"Secret1", SQL_SUCCESS, ""}};
    for (const Case& c : cases) {
        conn_ = std::make_unique<DmConnection>();
        ASSERT_EQ(SQLConnectW(conn_->dbc, W(dsn), SQL_NTS, W(u"OVERSEE"), 7, W(c.pwd),
                              SQLSMALLINT(c.pwd.size())),
                  c.rc);
        if (c.rc != SQL_SUCCESS) {
            EXPECT_EQ(ErrorW().state, c.state);
            continue;
        }
        conn_->connected = true;
        SQLWCHAR name[40];
        SQLSMALLINT len = 0;
        ASSERT_EQ(SQLGetInfoW(conn_->dbc, SQL_DATA_SOURCE_NAME, name, sizeof name, &len),
                  SQL_SUCCESS);
        EXPECT_EQ(len, SQLSMALLINT(dsn.size() * 2));
        EXPECT_EQ(FromWide(name, dsn.size()), dsn);
    }
}

// An ANSI application on the same driver: its calls reach the ANSI
// functions, which report the ANSI types and hand out the code page's bytes.
TEST_F(UnicodeApi, AnsiApplicationsReachTheAnsiFunctions) {
    conn_ = std::make_unique<DmConnection>();
    ASSERT_EQ(conn_->Connect(dsn_, "OVERSEE", "Secret1"), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocStmt(conn_->dbc, &stmt_), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(stmt_, (SQLCHAR*)"SELECT DEL_ADDRESS_4 FROM COMPANY", SQL_NTS),
              SQL_SUCCESS);
    SQLCHAR name[32];
    SQLSMALLINT nameLen = 0, type = 0, scale = 0, nullable = 0;
    SQLULEN size = 0;
    ASSERT_EQ(
        SQLDescribeCol(stmt_, 1, name, sizeof name, &nameLen, &type, &size, &scale, &nullable),
        SQL_SUCCESS);
    EXPECT_EQ(type, SQL_VARCHAR);
    SQLLEN number = 0;
    ASSERT_EQ(SQLColAttributes(stmt_, 1, SQL_COLUMN_TYPE, nullptr, 0, nullptr, &number),
              SQL_SUCCESS);
    EXPECT_EQ(number, SQL_VARCHAR);
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS);
    char buf[64];
    SQLLEN ind = 0;
    ASSERT_EQ(SQLGetData(stmt_, 1, SQL_C_CHAR, buf, sizeof buf, &ind), SQL_SUCCESS);
    EXPECT_STREQ(buf, kTextBytes);
    // A code page byte in an ANSI statement is the character it stands for.
    SQLFreeStmt(stmt_, SQL_CLOSE);
    const std::string sql =
        std::string("SELECT COUNT(*) FROM COMPANY WHERE DEL_ADDRESS_4 = '") + kTextBytes + "'";
    ASSERT_EQ(SQLExecDirect(stmt_, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS);
    SQLINTEGER count = -1;
    ASSERT_EQ(SQLGetData(stmt_, 1, SQL_C_LONG, &count, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(count, 1);
}

}  // namespace
