// One story of character types for each application, through the driver
// manager: an ODBC 3 Unicode application (connected with SQLDriverConnectW)
// is told WCHAR, WVARCHAR and WLONGVARCHAR by SQLDescribeColW,
// SQLColAttributeW, SQLColumnsW and SQLGetTypeInfoW alike; an ODBC 3 ANSI
// application is told CHAR, VARCHAR and LONG VARCHAR everywhere; an ODBC 2
// Unicode application keeps what it always saw (the wide types from the
// column descriptions, the character types from the catalog and type list).

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/api/dm_fixture.h"

using vantor::test::CompanySuite;
using vantor::test::OdbcConfig;

namespace {

constexpr const char* kDsn = "WideTypes";

std::u16string Widen(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}
SQLWCHAR* W(const std::u16string& s) {
    return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(s.c_str()));
}

enum class Kind { Unicode, Ansi };

// An application of one version and kind through the manager.
class App {
public:
    App(SQLINTEGER version, Kind kind, const std::string& more = "") {
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
        EXPECT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(version)), 0),
                  SQL_SUCCESS);
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
        const std::string connect = std::string("DSN=") + kDsn + ";UID=OVERSEE;PWD=Secret1" + more;
        SQLRETURN rc;
        if (kind == Kind::Unicode) {
            SQLWCHAR out[256];
            SQLSMALLINT len = 0;
            const std::u16string in = Widen(connect);
            rc = SQLDriverConnectW(dbc, nullptr, W(in), SQL_NTS, out, 256, &len,
                                   SQL_DRIVER_NOPROMPT);
        } else {
            SQLCHAR out[256];
            SQLSMALLINT len = 0;
            rc = SQLDriverConnect(dbc, nullptr, (SQLCHAR*)connect.c_str(), SQL_NTS, out, 256, &len,
                                  SQL_DRIVER_NOPROMPT);
        }
        connected = SQL_SUCCEEDED(rc);
        EXPECT_TRUE(connected);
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

    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    bool connected = false;
};

// The small integer in column `col` of the current row.
SQLSMALLINT SmallInt(SQLHSTMT stmt, SQLUSMALLINT col) {
    SQLSMALLINT v = 0;
    SQLLEN ind = 0;
    EXPECT_EQ(SQLGetData(stmt, col, SQL_C_SSHORT, &v, 0, &ind), SQL_SUCCESS);
    return ind == SQL_NULL_DATA ? -9999 : v;
}
SQLINTEGER Integer(SQLHSTMT stmt, SQLUSMALLINT col) {
    SQLINTEGER v = 0;
    SQLLEN ind = 0;
    EXPECT_EQ(SQLGetData(stmt, col, SQL_C_SLONG, &v, 0, &ind), SQL_SUCCESS);
    return ind == SQL_NULL_DATA ? -9999 : v;
}

// The DATA_TYPE column of every row of the type list for `filter`.
std::vector<SQLSMALLINT> TypeList(const App& app, Kind kind, SQLSMALLINT filter) {
    SQLFreeStmt(app.stmt, SQL_CLOSE);
    const SQLRETURN rc = kind == Kind::Unicode ? SQLGetTypeInfoW(app.stmt, filter)
                                               : SQLGetTypeInfo(app.stmt, filter);
    EXPECT_EQ(rc, SQL_SUCCESS);
    std::vector<SQLSMALLINT> types;
    while (SQLFetch(app.stmt) == SQL_SUCCESS) types.push_back(SmallInt(app.stmt, 2));
    return types;
}

class WideTypes : public CompanySuite<WideTypes> {
public:
    static constexpr const char* kArea = "widetypes";
    static void AddSources(OdbcConfig& config, const std::string& dir) {
        config.AddDsn(kDsn, {{"DataPathname", dir}});
    }
};

struct AppCase {
    const char* what;
    SQLINTEGER version;
    Kind kind;
    // What the description and the catalog tell of a VARCHAR and a LONG
    // VARCHAR column.
    SQLSMALLINT describedText, describedLong;
    SQLSMALLINT catalogText, catalogLong;
    SQLINTEGER textOctets;  // BUFFER_LENGTH of a 60-character text column
};
const AppCase kApps[] = {
    {"ODBC 3 Unicode", SQL_OV_ODBC3, Kind::Unicode, SQL_WVARCHAR, SQL_WLONGVARCHAR, SQL_WVARCHAR,
     SQL_WLONGVARCHAR, 120},
    {"ODBC 3.8 Unicode", SQL_OV_ODBC3_80, Kind::Unicode, SQL_WVARCHAR, SQL_WLONGVARCHAR,
     SQL_WVARCHAR, SQL_WLONGVARCHAR, 120},
    {"ODBC 3 ANSI", SQL_OV_ODBC3, Kind::Ansi, SQL_VARCHAR, SQL_LONGVARCHAR, SQL_VARCHAR,
     SQL_LONGVARCHAR, 60},
    {"ODBC 2 Unicode", SQL_OV_ODBC2, Kind::Unicode, SQL_WVARCHAR, SQL_WLONGVARCHAR, SQL_VARCHAR,
     SQL_LONGVARCHAR, 60},
};

TEST_F(WideTypes, DescriptionsAndCatalogAgree) {
    struct Column {
        const char* table;
        const char* column;
        bool isLong;
    } columns[] = {{"COMPANY", "DEL_ADDRESS_4", false}, {"SALES_CONTACT", "DETAILS", true}};
    for (const AppCase& a : kApps) {
        SCOPED_TRACE(a.what);
        App app(a.version, a.kind);
        ASSERT_TRUE(app.connected);
        const bool odbc3 = a.version != SQL_OV_ODBC2;
        for (const Column& c : columns) {
            SCOPED_TRACE(c.column);
            const std::string sql = std::string("SELECT ") + c.column + " FROM " + c.table;
            SQLFreeStmt(app.stmt, SQL_CLOSE);
            SQLSMALLINT type = 0;
            SQLULEN size = 0;
            SQLLEN concise = 0, verbose = 0;
            if (a.kind == Kind::Unicode) {
                ASSERT_EQ(SQLExecDirectW(app.stmt, W(Widen(sql)), SQL_NTS), SQL_SUCCESS);
                ASSERT_EQ(SQLDescribeColW(app.stmt, 1, nullptr, 0, nullptr, &type, &size, nullptr,
                                          nullptr),
                          SQL_SUCCESS);
                ASSERT_EQ(SQLColAttributeW(app.stmt, 1, SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr,
                                           &concise),
                          SQL_SUCCESS);
                ASSERT_EQ(
                    SQLColAttributeW(app.stmt, 1, SQL_DESC_TYPE, nullptr, 0, nullptr, &verbose),
                    SQL_SUCCESS);
            } else {
                ASSERT_EQ(SQLExecDirect(app.stmt, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_SUCCESS);
                ASSERT_EQ(SQLDescribeCol(app.stmt, 1, nullptr, 0, nullptr, &type, &size, nullptr,
                                         nullptr),
                          SQL_SUCCESS);
                ASSERT_EQ(SQLColAttribute(app.stmt, 1, SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr,
                                          &concise),
                          SQL_SUCCESS);
                ASSERT_EQ(
                    SQLColAttribute(app.stmt, 1, SQL_DESC_TYPE, nullptr, 0, nullptr, &verbose),
                    SQL_SUCCESS);
            }
            const SQLSMALLINT described = c.isLong ? a.describedLong : a.describedText;
            EXPECT_EQ(type, described);
            EXPECT_EQ(concise, described);
            EXPECT_EQ(verbose, described);

            SQLFreeStmt(app.stmt, SQL_CLOSE);
            if (a.kind == Kind::Unicode) {
                const std::u16string table = Widen(c.table), column = Widen(c.column);
                ASSERT_EQ(SQLColumnsW(app.stmt, nullptr, 0, nullptr, 0, W(table), SQL_NTS,
                                      W(column), SQL_NTS),
                          SQL_SUCCESS);
            } else {
                ASSERT_EQ(SQLColumns(app.stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)c.table, SQL_NTS,
                                     (SQLCHAR*)c.column, SQL_NTS),
                          SQL_SUCCESS);
            }
            ASSERT_EQ(SQLFetch(app.stmt), SQL_SUCCESS);
            const SQLSMALLINT listed = c.isLong ? a.catalogLong : a.catalogText;
            EXPECT_EQ(SmallInt(app.stmt, 5), listed);  // DATA_TYPE
            if (!c.isLong) {
                EXPECT_EQ(Integer(app.stmt, 8), a.textOctets);  // BUFFER_LENGTH
            }
            if (odbc3) {
                EXPECT_EQ(SmallInt(app.stmt, 14), listed);  // SQL_DATA_TYPE
            }

            // The type the catalog names is in the type list, asked by itself.
            const std::vector<SQLSMALLINT> rows = TypeList(app, a.kind, listed);
            EXPECT_EQ(rows, std::vector<SQLSMALLINT>{listed});
        }
    }
}

// The whole type list: a Unicode application's holds the wide types after the
// character types, with their names; each type asked alone gives its row;
// no other application's list changes.
TEST_F(WideTypes, TheTypeListOffersTheWideTypesToUnicodeApplications) {
    const std::vector<SQLSMALLINT> character = {SQL_CHAR, SQL_VARCHAR, SQL_LONGVARCHAR};
    const std::vector<SQLSMALLINT> wide = {SQL_WCHAR, SQL_WVARCHAR, SQL_WLONGVARCHAR};
    for (const AppCase& a : kApps) {
        SCOPED_TRACE(a.what);
        App app(a.version, a.kind);
        ASSERT_TRUE(app.connected);
        const bool offersWide = a.catalogText == SQL_WVARCHAR;
        const std::vector<SQLSMALLINT> all = TypeList(app, a.kind, SQL_ALL_TYPES);
        ASSERT_GE(all.size(), 6u);
        std::vector<SQLSMALLINT> head(all.begin(), all.begin() + 3);
        EXPECT_EQ(head, character);
        std::vector<SQLSMALLINT> next(all.begin() + 3, all.begin() + 6);
        if (offersWide)
            EXPECT_EQ(next, wide);
        else
            for (SQLSMALLINT t : next) EXPECT_EQ(std::count(wide.begin(), wide.end(), t), 0);
        // Each row of the whole list is the one row its type gives alone.
        for (SQLSMALLINT t : all) EXPECT_EQ(TypeList(app, a.kind, t), std::vector<SQLSMALLINT>{t});
        for (SQLSMALLINT t : wide)
            EXPECT_EQ(TypeList(app, a.kind, t).size(), offersWide ? 1u : 0u) << t;

        // A wide row carries the name and attributes of its character type.
        if (offersWide) {
            SQLFreeStmt(app.stmt, SQL_CLOSE);
            ASSERT_EQ(SQLGetTypeInfoW(app.stmt, SQL_WVARCHAR), SQL_SUCCESS);
            ASSERT_EQ(SQLFetch(app.stmt), SQL_SUCCESS);
            SQLWCHAR name[32] = {};
            SQLLEN ind = 0;
            ASSERT_EQ(SQLGetData(app.stmt, 1, SQL_C_WCHAR, name, sizeof name, &ind), SQL_SUCCESS);
            EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(name)), u"VARCHAR");
            EXPECT_EQ(SmallInt(app.stmt, 8), 1);               // CASE_SENSITIVE
            EXPECT_EQ(SmallInt(app.stmt, 9), SQL_SEARCHABLE);  // SEARCHABLE
            EXPECT_EQ(SmallInt(app.stmt, 16), SQL_WVARCHAR);   // SQL_DATA_TYPE
        }
    }
}

// The narrow interface's character set leaves the W interface as it is: a
// Unicode application on a UTF-8 connection gets the same characters, sizes
// in characters, and its wide parameters.
TEST_F(WideTypes, TheNarrowCharacterSetLeavesTheWideInterfaceAlone) {
    for (const char* more : {"", ";Charset=UTF-8"}) {
        SCOPED_TRACE(more);
        App app(SQL_OV_ODBC3, Kind::Unicode, more);
        ASSERT_TRUE(app.connected);
        const std::u16string text = u"Caf\u00e9 \u00a35 \u20ac9";
        const std::u16string sql = u"SELECT DEL_ADDRESS_4 FROM COMPANY WHERE DEL_ADDRESS_4 = ?";
        ASSERT_EQ(SQLPrepareW(app.stmt, W(sql), SQL_NTS), SQL_SUCCESS);
        SQLLEN len = SQL_NTS;
        ASSERT_EQ(SQLBindParameter(app.stmt, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 60, 0,
                                   W(text), 0, &len),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLExecute(app.stmt), SQL_SUCCESS);
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        ASSERT_EQ(SQLDescribeColW(app.stmt, 1, nullptr, 0, nullptr, &type, &size, nullptr, nullptr),
                  SQL_SUCCESS);
        EXPECT_EQ(type, SQL_WVARCHAR);
        EXPECT_EQ(size, 60u);
        ASSERT_EQ(SQLFetch(app.stmt), SQL_SUCCESS);
        SQLWCHAR buf[64] = {};
        SQLLEN ind = 0;
        ASSERT_EQ(SQLGetData(app.stmt, 1, SQL_C_WCHAR, buf, sizeof buf, &ind), SQL_SUCCESS);
        EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buf)), text);
        EXPECT_EQ(ind, SQLLEN(2 * text.size()));
    }
}

}  // namespace
