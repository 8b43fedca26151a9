// The narrow interface in UTF-8 ("Charset = UTF-8", as a data source key or
// in the connection string) through the driver manager, from an ODBC 3 ANSI
// application such as the clients that decode SQLCHAR text as UTF-8: results,
// the sizes clients allocate from, parameters, statement text, names and
// messages. The same calls on a connection without the setting see the
// company's Windows-1252 bytes as they always did.

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/api/dm_fixture.h"

using vantor::test::CompanySuite;
using vantor::test::DriverText;
using vantor::test::OdbcConfig;

namespace {

constexpr const char* kUser = "OVERSEE";
constexpr const char* kPassword = "Secret1";

// The generator's text beyond ASCII (the company's fourth delivery address
// line, a column of 60 characters) in each character set.
const std::string kUtf8Text =
    "Caf\xc3\xa9 \xc2\xa3"
    "5 \xe2\x82\xac"
    "9";
const std::string kCodePageText =
    "Caf\xe9 \xa3"
    "5 \x80"
    "9";
constexpr SQLULEN kAddressChars = 60;
constexpr SQLULEN kUtf8BytesPerChar = 3;

// An ODBC 3 ANSI application connected with a connection string.
class App {
public:
    explicit App(const std::string& connect) {
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
        EXPECT_EQ(
            SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                          reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(SQL_OV_ODBC3)), 0),
            SQL_SUCCESS);
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
        SQLCHAR out[512];
        SQLSMALLINT len = 0;
        rc = SQLDriverConnect(dbc, nullptr, (SQLCHAR*)connect.c_str(), SQL_NTS, out, sizeof out,
                              &len, SQL_DRIVER_NOPROMPT);
        connected = SQL_SUCCEEDED(rc);
        if (connected) {
            EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
        }
    }
    ~App() {
        if (stmt) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (connected) SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    SQLRETURN Exec(const std::string& sql) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        return SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
    }
    // The first diagnostic of a handle: state and the driver's message.
    std::pair<std::string, std::string> Diag(SQLSMALLINT type, SQLHANDLE h) const {
        SQLCHAR state[6] = {}, msg[512] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRec(type, h, 1, state, &native, msg, sizeof msg, &len)))
            return {};
        return {(char*)state, DriverText((char*)msg)};
    }
    std::pair<std::string, std::string> StmtDiag() const { return Diag(SQL_HANDLE_STMT, stmt); }
    // Column 1 of the next row as text, whole.
    std::string NextText() {
        EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS);
        char buf[512] = {};
        SQLLEN ind = 0;
        EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, buf, sizeof buf, &ind), SQL_SUCCESS);
        EXPECT_EQ(ind, SQLLEN(std::strlen(buf)));
        return buf;
    }

    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLRETURN rc = SQL_ERROR;
    bool connected = false;
};

class NarrowCharset : public CompanySuite<NarrowCharset> {
public:
    static constexpr const char* kArea = "charset";
    static void AddSources(OdbcConfig& config, const std::string& dir) {
        config.AddDsn("Cp1252", {{"DataPathname", dir}});
        config.AddDsn("Utf8Dsn", {{"DataPathname", dir}, {"Charset", "utf-8"}});
        config.AddDsn("BadCharset", {{"DataPathname", dir}, {"Charset", "Latin-9"}});
    }

protected:
    static std::string Connect(const std::string& dsn, const std::string& more = "") {
        return "DSN=" + dsn + ";UID=" + kUser + ";PWD=" + kPassword + ";" + more;
    }
    // A connection in UTF-8 by the data source's key and one by the
    // connection string (overriding the data source's code page).
    static std::vector<std::string> Utf8Connections() {
        return {Connect("Utf8Dsn"), Connect("Cp1252", "Charset=UTF-8")};
    }
};

const char* const kSelectAddress = "SELECT DEL_ADDRESS_4 FROM COMPANY";

TEST_F(NarrowCharset, TextComesInTheConnectionsCharacterSet) {
    struct Case {
        std::string connect;
        std::string text;
    } cases[] = {
        {Connect("Cp1252"), kCodePageText},
        {Connect("Cp1252", "Charset=Windows-1252"), kCodePageText},
        {Connect("Utf8Dsn", "Charset=windows-1252"), kCodePageText},
        {Connect("Utf8Dsn"), kUtf8Text},
        {Connect("Cp1252", "Charset=UTF-8"), kUtf8Text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connect);
        App app(c.connect);
        ASSERT_TRUE(app.connected);
        ASSERT_EQ(app.Exec(kSelectAddress), SQL_SUCCESS) << app.StmtDiag().second;
        EXPECT_EQ(app.NextText(), c.text);

        // A bound column gets the same bytes.
        ASSERT_EQ(app.Exec(kSelectAddress), SQL_SUCCESS);
        char bound[64] = {};
        SQLLEN ind = 0;
        ASSERT_EQ(SQLBindCol(app.stmt, 1, SQL_C_CHAR, bound, sizeof bound, &ind), SQL_SUCCESS);
        ASSERT_EQ(SQLFetch(app.stmt), SQL_SUCCESS);
        EXPECT_EQ(std::string(bound), c.text);
        EXPECT_EQ(ind, SQLLEN(c.text.size()));
        SQLFreeStmt(app.stmt, SQL_UNBIND);
    }
}

// Pieces of a UTF-8 text end between characters: each piece holds what fits
// whole, reports the bytes that remain, and the pieces make up the text.
TEST_F(NarrowCharset, PiecesEndBetweenCharacters) {
    App app(Connect("Utf8Dsn"));
    ASSERT_TRUE(app.connected);
    struct Case {
        SQLLEN buffer;
        std::vector<std::string> pieces;
    } cases[] = {
        // "Caf" + "é" (2 bytes) + " " + "£" (2) + "5 " + "€" (3) + "9": 14 bytes.
        {5,
         {"Caf", "\xc3\xa9 ",
          "\xc2\xa3"
          "5 ",
          "\xe2\x82\xac"
          "9"}},
        {6,
         {"Caf\xc3\xa9",
          " \xc2\xa3"
          "5 ",
          "\xe2\x82\xac"
          "9"}},
        {15, {kUtf8Text}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buffer);
        ASSERT_EQ(app.Exec(kSelectAddress), SQL_SUCCESS);
        ASSERT_EQ(SQLFetch(app.stmt), SQL_SUCCESS);
        size_t remaining = kUtf8Text.size();
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            char buf[32];
            std::memset(buf, 'x', sizeof buf);
            SQLLEN ind = 0;
            const bool last = i + 1 == c.pieces.size();
            EXPECT_EQ(SQLGetData(app.stmt, 1, SQL_C_CHAR, buf, c.buffer, &ind),
                      last ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO)
                << i;
            EXPECT_EQ(ind, SQLLEN(remaining)) << i;
            EXPECT_EQ(std::string(buf), c.pieces[i]) << i;
            remaining -= c.pieces[i].size();
        }
        char buf[8];
        SQLLEN ind = 0;
        EXPECT_EQ(SQLGetData(app.stmt, 1, SQL_C_CHAR, buf, sizeof buf, &ind), SQL_NO_DATA);
    }
}

// Every size a client allocates from holds the longest value in UTF-8 (three
// bytes a character), in the result's description and in the catalog alike;
// numbers keep their sizes.
TEST_F(NarrowCharset, SizesHoldTheLongestUtf8Text) {
    struct Case {
        std::string connect;
        SQLULEN perChar;
    } cases[] = {{Connect("Cp1252"), 1}, {Connect("Utf8Dsn"), kUtf8BytesPerChar}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connect);
        App app(c.connect);
        ASSERT_TRUE(app.connected);
        const SQLULEN want = kAddressChars * c.perChar;
        ASSERT_EQ(app.Exec("SELECT DEL_ADDRESS_4, START_MONTH FROM COMPANY"), SQL_SUCCESS);
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        ASSERT_EQ(SQLDescribeCol(app.stmt, 1, nullptr, 0, nullptr, &type, &size, nullptr, nullptr),
                  SQL_SUCCESS);
        EXPECT_EQ(type, SQL_VARCHAR);
        EXPECT_EQ(size, want);
        for (SQLUSMALLINT field : {SQL_DESC_OCTET_LENGTH, SQL_DESC_DISPLAY_SIZE, SQL_DESC_LENGTH,
                                   SQL_COLUMN_LENGTH, SQL_COLUMN_PRECISION}) {
            SQLLEN n = 0;
            ASSERT_EQ(SQLColAttribute(app.stmt, 1, field, nullptr, 0, nullptr, &n), SQL_SUCCESS);
            EXPECT_EQ(SQLULEN(n), want) << field;
        }
        ASSERT_EQ(SQLDescribeCol(app.stmt, 2, nullptr, 0, nullptr, &type, &size, nullptr, nullptr),
                  SQL_SUCCESS);
        EXPECT_EQ(size, 3u);  // a TINYINT

        // SQLColumns tells the same sizes.
        SQLFreeStmt(app.stmt, SQL_CLOSE);
        ASSERT_EQ(SQLColumns(app.stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"COMPANY", SQL_NTS,
                             (SQLCHAR*)"DEL_ADDRESS_4", SQL_NTS),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLFetch(app.stmt), SQL_SUCCESS);
        for (SQLUSMALLINT col :
             {7 /*COLUMN_SIZE*/, 8 /*BUFFER_LENGTH*/, 16 /*CHAR_OCTET_LENGTH*/}) {
            SQLINTEGER n = 0;
            SQLLEN ind = 0;
            ASSERT_EQ(SQLGetData(app.stmt, col, SQL_C_SLONG, &n, 0, &ind), SQL_SUCCESS);
            EXPECT_EQ(SQLULEN(n), want) << col;
        }

        // The parameter a text column is compared with takes as many bytes.
        SQLFreeStmt(app.stmt, SQL_CLOSE);
        ASSERT_EQ(SQLPrepare(app.stmt, (SQLCHAR*)"SELECT NAME FROM COMPANY WHERE DEL_ADDRESS_4 = ?",
                             SQL_NTS),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLDescribeParam(app.stmt, 1, &type, &size, nullptr, nullptr), SQL_SUCCESS);
        EXPECT_EQ(size, want);
    }
}

// A UTF-8 parameter, statement text or catalog name is converted to the code
// page; a character the code page cannot hold (or bytes that are not UTF-8)
// is refused as the W functions refuse it, never replaced.
TEST_F(NarrowCharset, ParametersAndStatementTextInUtf8) {
    for (const std::string& connect : Utf8Connections()) {
        SCOPED_TRACE(connect);
        App app(connect);
        ASSERT_TRUE(app.connected);
        const std::string byText =
            "SELECT DEL_ADDRESS_4 FROM COMPANY WHERE DEL_ADDRESS_4 = '" + kUtf8Text + "'";
        ASSERT_EQ(app.Exec(byText), SQL_SUCCESS) << app.StmtDiag().second;
        EXPECT_EQ(app.NextText(), kUtf8Text);

        struct ParamCase {
            std::string value;
            SQLRETURN rc;
            const char* state;
            const char* message;
        } params[] = {
            {kUtf8Text, SQL_SUCCESS, "", ""},
            {"Caf\xc3\xa9 \xc2\xa3"
             "5 \xe2\x82\xac"
             "9   ",
             SQL_SUCCESS, "", ""},
            {"\xe4\xb8\xad", SQL_ERROR, "22018",
             "Character not representable in the company's character set: U+4E2D"},
            {"Caf\xe9", SQL_ERROR, "22018",
             "Character not representable in the company's character set: U+FFFD"},
        };
        for (const ParamCase& p : params) {
            SCOPED_TRACE(p.value);
            SQLFreeStmt(app.stmt, SQL_CLOSE);
            ASSERT_EQ(
                SQLPrepare(app.stmt,
                           (SQLCHAR*)"SELECT DEL_ADDRESS_4 FROM COMPANY WHERE DEL_ADDRESS_4 = ?",
                           SQL_NTS),
                SQL_SUCCESS);
            SQLLEN len = SQLLEN(p.value.size());
            ASSERT_EQ(SQLBindParameter(app.stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 180,
                                       0, (SQLPOINTER)p.value.data(), len, &len),
                      SQL_SUCCESS);
            EXPECT_EQ(SQLExecute(app.stmt), p.rc);
            if (p.rc == SQL_SUCCESS) {
                EXPECT_EQ(app.NextText(), kUtf8Text);
            } else {
                const auto [state, message] = app.StmtDiag();
                EXPECT_EQ(state, p.state);
                EXPECT_EQ(message, p.message);
            }
        }

        // The statement's text and a catalog name are refused alike.
        EXPECT_EQ(app.Exec("SELECT NAME FROM COMPANY WHERE NAME = '\xe4\xb8\xad'"), SQL_ERROR);
        EXPECT_EQ(app.StmtDiag().first, "22018");
        SQLFreeStmt(app.stmt, SQL_CLOSE);
        EXPECT_EQ(SQLColumns(app.stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"\xe4\xb8\xad", SQL_NTS,
                             nullptr, 0),
                  SQL_ERROR);
        EXPECT_EQ(app.StmtDiag().first, "22018");
    }
}

// Names in messages and descriptions go out in UTF-8, by the string-return
// rule in bytes and cut only between characters.
TEST_F(NarrowCharset, NamesAndMessagesInUtf8) {
    App app(Connect("Utf8Dsn"));
    ASSERT_TRUE(app.connected);
    EXPECT_EQ(app.Exec("SELECT * FROM CAF\xc3\x89"), SQL_ERROR);
    const auto [state, message] = app.StmtDiag();
    EXPECT_EQ(state, "42S02");
    EXPECT_EQ(message, "Table not found: CAF\xc3\x89");

    // A column label beyond ASCII, and buffers that cut it.
    ASSERT_EQ(app.Exec("SELECT NAME AS PR\xc3\x89"
                       "CIS FROM COMPANY"),
              SQL_SUCCESS)
        << app.StmtDiag().second;
    struct Case {
        SQLSMALLINT buffer;
        SQLRETURN rc;
        std::string written;
    } cases[] = {
        {16, SQL_SUCCESS,
         "PR\xc3\x89"
         "CIS"},
        {8, SQL_SUCCESS,
         "PR\xc3\x89"
         "CIS"},
        {7, SQL_SUCCESS_WITH_INFO,
         "PR\xc3\x89"
         "CI"},
        {4, SQL_SUCCESS_WITH_INFO, "PR"},  // "É" does not fit whole
        {3, SQL_SUCCESS_WITH_INFO, "PR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buffer);
        char name[16];
        std::memset(name, 'x', sizeof name);
        SQLSMALLINT len = 0;
        EXPECT_EQ(SQLDescribeCol(app.stmt, 1, (SQLCHAR*)name, c.buffer, &len, nullptr, nullptr,
                                 nullptr, nullptr),
                  c.rc);
        EXPECT_EQ(len, 7);  // bytes of UTF-8
        EXPECT_EQ(std::string(name), c.written);
        char label[16];
        std::memset(label, 'x', sizeof label);
        EXPECT_EQ(SQLColAttribute(app.stmt, 1, SQL_DESC_LABEL, label, c.buffer, &len, nullptr),
                  c.rc);
        EXPECT_EQ(std::string(label), c.written);
    }
    // A cut name is reported as one.
    char shortName[4];
    EXPECT_EQ(SQLDescribeCol(app.stmt, 1, (SQLCHAR*)shortName, sizeof shortName, nullptr, nullptr,
                             nullptr, nullptr, nullptr),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(app.StmtDiag().first, "01004");
}

TEST_F(NarrowCharset, AnUnknownCharacterSetRefusesTheConnection) {
    struct Case {
        std::string connect;
        std::string detail;
    } cases[] = {
        {Connect("BadCharset"), "Latin-9"},
        {Connect("Cp1252", "Charset=UTF-16"), "UTF-16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connect);
        App app(c.connect);
        EXPECT_FALSE(app.connected);
        const auto [state, message] = app.Diag(SQL_HANDLE_DBC, app.dbc);
        EXPECT_EQ(state, "08001");
        EXPECT_EQ(message, "Unknown character set: " + c.detail + " (Windows-1252 or UTF-8)");
    }
}

}  // namespace
