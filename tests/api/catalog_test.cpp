// The catalog functions and the type list through the driver manager, read
// back with SQLFetch, SQLGetData and SQLNumResultCols on a generated company.

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/api/dm_fixture.h"

namespace fs = std::filesystem;
using vantor::test::DmConnection;
using vantor::test::DriverText;
using vantor::test::OdbcConfig;

namespace {

using Value = std::optional<std::string>;  // nullopt = NULL
using Rows = std::vector<std::vector<Value>>;

class CatalogApi : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef VANTOR_MKCOMPANY
        GTEST_SKIP() << "the company generator is not built";
#else
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        cfg_ = std::make_unique<OdbcConfig>("catalog-" + name);
        const std::string dir = vantor::test::GenerateCompany(*cfg_, "company");
        ASSERT_FALSE(dir.empty());
        // Every test uses data source names of its own: the driver manager may
        // keep settings it read for an earlier test of the same process.
        // Data source names are at most 32 characters.
        dsn_ = "Cat" + name.substr(0, 20);
        cfg_->AddDsn(dsn_, {{"DataPathname", dir}});
        cfg_->AddDsn(dsn_ + "Blank", {{"DataPathname", dir}, {"SeparatorSpace", "Yes"}});
#endif
    }
    void TearDown() override {
        if (stmt_) SQLFreeStmt(stmt_, SQL_DROP);
        conn_.reset();
    }

    // Connects as the administrator and allocates a statement; skips while the
    // driver cannot fetch yet.
    bool Open(const std::string& dsn) {
        conn_ = std::make_unique<DmConnection>();
        EXPECT_EQ(conn_->Connect(dsn, "OVERSEE", "Secret1"), SQL_SUCCESS);
        SQLUSMALLINT fetch = SQL_FALSE;
        SQLGetFunctions(conn_->dbc, SQL_API_SQLFETCH, &fetch);
        if (!fetch) return false;
        EXPECT_EQ(SQLAllocStmt(conn_->dbc, &stmt_), SQL_SUCCESS);
        return true;
    }

    SQLSMALLINT ColumnCount() {
        SQLSMALLINT n = -1;
        EXPECT_EQ(SQLNumResultCols(stmt_, &n), SQL_SUCCESS);
        return n;
    }

    // Every row of the current result, each column read as text.
    Rows FetchAll() {
        const SQLSMALLINT n = ColumnCount();
        Rows rows;
        SQLRETURN rc;
        while ((rc = SQLFetch(stmt_)) == SQL_SUCCESS) {
            std::vector<Value> row;
            for (SQLUSMALLINT c = 1; c <= n; ++c) {
                char buf[256] = {};
                SQLLEN len = 0;
                EXPECT_EQ(SQLGetData(stmt_, c, SQL_C_CHAR, buf, sizeof buf, &len), SQL_SUCCESS);
                row.push_back(len == SQL_NULL_DATA ? Value() : Value(buf));
            }
            rows.push_back(std::move(row));
        }
        EXPECT_EQ(rc, SQL_NO_DATA_FOUND);
        // The manager keeps a cursor open after the last row until it is closed.
        EXPECT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);
        return rows;
    }

    SQLRETURN Tables(const char* qualifier, const char* owner, const char* name,
                     const char* type = nullptr) {
        return SQLTables(stmt_, (SQLCHAR*)qualifier, SQL_NTS, (SQLCHAR*)owner, SQL_NTS,
                         (SQLCHAR*)name, SQL_NTS, (SQLCHAR*)type, SQL_NTS);
    }
    SQLRETURN Columns(const char* table, const char* column) {
        return SQLColumns(stmt_, nullptr, 0, nullptr, 0, (SQLCHAR*)table, SQL_NTS, (SQLCHAR*)column,
                          SQL_NTS);
    }
    std::vector<std::string> Column(const Rows& rows, size_t col) {
        std::vector<std::string> out;
        for (const auto& r : rows) out.push_back(r[col - 1].value_or("<NULL>"));
        return out;
    }

    std::unique_ptr<OdbcConfig> cfg_;
    std::unique_ptr<DmConnection> conn_;
    std::string dsn_;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
};

}  // namespace

TEST_F(CatalogApi, TablesByPatternTypeAndSeparator) {
    if (!Open(dsn_)) GTEST_SKIP() << "the driver does not fetch yet";
    ASSERT_EQ(Tables(nullptr, nullptr, "SALES%"), SQL_SUCCESS);
    EXPECT_EQ(ColumnCount(), 5);
    Rows rows = FetchAll();
    EXPECT_EQ(Column(rows, 3), (std::vector<std::string>{"SALES_LEDGER", "SALES_ORDER",
                                                         "SALES_CONTACT", "SALES_DEL_ADDR"}));
    ASSERT_EQ(Tables(nullptr, nullptr, "sales_ledger"), SQL_SUCCESS);
    EXPECT_EQ(Column(FetchAll(), 3), std::vector<std::string>{"SALES_LEDGER"});

    // The table type restricts the list: every table is a TABLE, none a VIEW.
    ASSERT_EQ(Tables(nullptr, nullptr, nullptr, "'TABLE','VIEW'"), SQL_SUCCESS);
    rows = FetchAll();
    ASSERT_EQ(rows.size(), 61u);
    for (const auto& r : rows) {
        EXPECT_FALSE(r[0].has_value());
        EXPECT_FALSE(r[1].has_value());
        EXPECT_EQ(r[3], Value("TABLE"));
    }
    ASSERT_EQ(Tables(nullptr, nullptr, nullptr, "VIEW"), SQL_SUCCESS);
    EXPECT_TRUE(FetchAll().empty());

    // The enumerations: no catalogs, no schemas, one table type.
    ASSERT_EQ(Tables("%", "", ""), SQL_SUCCESS);
    EXPECT_TRUE(FetchAll().empty());
    ASSERT_EQ(Tables("", "%", ""), SQL_SUCCESS);
    EXPECT_TRUE(FetchAll().empty());
    ASSERT_EQ(Tables("", "", "", "%"), SQL_SUCCESS);
    rows = FetchAll();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][3], Value("TABLE"));
}

TEST_F(CatalogApi, BlankSeparatorInNamesAndPatterns) {
    if (!Open(dsn_ + "Blank")) GTEST_SKIP() << "the driver does not fetch yet";
    ASSERT_EQ(Tables(nullptr, nullptr, "SALES LEDGER"), SQL_SUCCESS);
    EXPECT_EQ(Column(FetchAll(), 3), std::vector<std::string>{"SALES LEDGER"});
    ASSERT_EQ(Columns("SALES LEDGER", "ACCOUNT REF"), SQL_SUCCESS);
    Rows rows = FetchAll();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][3], Value("ACCOUNT REF"));
}

TEST_F(CatalogApi, ColumnsInDictionaryOrder) {
    if (!Open(dsn_)) GTEST_SKIP() << "the driver does not fetch yet";
    ASSERT_EQ(Columns("BANK", nullptr), SQL_SUCCESS);
    EXPECT_EQ(ColumnCount(), 12);
    Rows rows = FetchAll();
    ASSERT_EQ(rows.size(), 24u);
    EXPECT_EQ(rows[0][3], Value("ACCOUNT_REF"));
    EXPECT_EQ(rows[3][3], Value("NAME"));
    EXPECT_EQ(rows[23][3], Value("FOREIGN_BALANCE"));
    for (const auto& r : rows) {
        EXPECT_FALSE(r[0].has_value());  // TABLE_QUALIFIER
        EXPECT_FALSE(r[1].has_value());  // TABLE_OWNER
        EXPECT_EQ(r[2], Value("BANK"));
        EXPECT_EQ(r[9], Value("10"));    // RADIX
        EXPECT_EQ(r[10], Value("0"));    // NULLABLE
        EXPECT_TRUE(r[11].has_value());  // REMARKS
    }
    EXPECT_EQ(rows[0][5], Value("VARCHAR"));
    EXPECT_EQ(rows[0][7], Value("8"));

    // A pattern of 40 characters is cut to 32: still no such table, no error.
    ASSERT_EQ(Columns("SALES_LEDGERSALES_LEDGERSALES_LEDGERSALE", nullptr), SQL_SUCCESS);
    EXPECT_TRUE(FetchAll().empty());
}

TEST_F(CatalogApi, AllColumnsOfAllTablesAreReadCompletely) {
    if (!Open(dsn_)) GTEST_SKIP() << "the driver does not fetch yet";
    ASSERT_EQ(Columns(nullptr, nullptr), SQL_SUCCESS);
    Rows rows = FetchAll();
    // Every table's columns after restrictions (more rows than the cache holds).
    EXPECT_EQ(rows.size(), 1815u);
    EXPECT_EQ(rows.front()[2], Value("COMPANY"));
    EXPECT_EQ(rows.front()[11], Value("Company Name"));
    EXPECT_EQ(rows.back()[2], Value("REMITTANCE"));
    EXPECT_EQ(rows.back()[3], Value("LAST_LINE"));
}

TEST_F(CatalogApi, StatisticsSpecialColumnsAndTypes) {
    if (!Open(dsn_)) GTEST_SKIP() << "the driver does not fetch yet";
    ASSERT_EQ(SQLStatistics(stmt_, nullptr, 0, nullptr, 0, (SQLCHAR*)"BANK", SQL_NTS, SQL_INDEX_ALL,
                            SQL_QUICK),
              SQL_SUCCESS);
    EXPECT_EQ(ColumnCount(), 13);
    Rows stats = FetchAll();
    ASSERT_EQ(stats.size(), 2u);
    EXPECT_EQ(stats[0][6], Value(std::to_string(SQL_TABLE_STAT)));
    EXPECT_EQ(stats[1][3], Value("0"));  // NON_UNIQUE
    EXPECT_EQ(stats[1][5], Value("BNKINDEX.DTA"));
    EXPECT_EQ(stats[1][8], Value("ACCOUNT_REF"));
    ASSERT_EQ(SQLSpecialColumns(stmt_, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, (SQLCHAR*)"BANK",
                                SQL_NTS, SQL_SCOPE_SESSION, SQL_NULLABLE),
              SQL_SUCCESS);
    EXPECT_EQ(ColumnCount(), 7);
    EXPECT_TRUE(FetchAll().empty());

    ASSERT_EQ(SQLGetTypeInfo(stmt_, SQL_ALL_TYPES), SQL_SUCCESS);
    EXPECT_EQ(ColumnCount(), 13);
    Rows rows = FetchAll();
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(rows[0][0], Value("CHAR"));
    EXPECT_EQ(rows[12][0], Value("TIME"));
    ASSERT_EQ(SQLGetTypeInfo(stmt_, SQL_BIT), SQL_SUCCESS);
    EXPECT_TRUE(FetchAll().empty());
}

namespace {

// Runs a statement and returns its rows as text.
Rows Query(SQLHSTMT stmt, const std::string& sql) {
    SQLFreeStmt(stmt, SQL_CLOSE);
    Rows rows;
    const SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
    EXPECT_EQ(rc, SQL_SUCCESS) << sql;
    if (rc != SQL_SUCCESS) return rows;
    SQLSMALLINT n = 0;
    SQLNumResultCols(stmt, &n);
    while (SQLFetch(stmt) == SQL_SUCCESS) {
        std::vector<Value> row;
        for (SQLUSMALLINT c = 1; c <= n; ++c) {
            char buf[256] = {};
            SQLLEN len = 0;
            SQLGetData(stmt, c, SQL_C_CHAR, buf, sizeof buf, &len);
            row.push_back(len == SQL_NULL_DATA ? Value() : Value(buf));
        }
        rows.push_back(std::move(row));
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
    return rows;
}

std::string Joined(const std::vector<std::string>& names, const char* prefix = "") {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + std::string(prefix) + n;
    return out;
}

}  // namespace

// The keys the catalog reports hold in the data: no two rows of a table share
// a primary key or a unique index's key, and a join along every foreign key
// runs and pairs rows whose key values are equal.
TEST_F(CatalogApi, KeysHoldInTheGeneratedCompany) {
    if (!Open(dsn_)) GTEST_SKIP() << "the driver does not fetch yet";
    ASSERT_EQ(Tables(nullptr, nullptr, nullptr), SQL_SUCCESS);
    const std::vector<std::string> tables = Column(FetchAll(), 3);
    ASSERT_EQ(tables.size(), 61u);

    size_t keys = 0, foreign = 0;
    for (const std::string& table : tables) {
        SCOPED_TRACE(table);
        // Every unique index, the primary key among them.
        ASSERT_EQ(SQLPrimaryKeys(stmt_, nullptr, 0, nullptr, 0, (SQLCHAR*)table.c_str(), SQL_NTS),
                  SQL_SUCCESS);
        EXPECT_EQ(ColumnCount(), 6);
        const std::vector<std::string> pk = Column(FetchAll(), 4);
        ASSERT_EQ(SQLStatistics(stmt_, nullptr, 0, nullptr, 0, (SQLCHAR*)table.c_str(), SQL_NTS,
                                SQL_INDEX_UNIQUE, SQL_QUICK),
                  SQL_SUCCESS);
        std::vector<std::vector<std::string>> unique;
        for (const auto& r : FetchAll()) {
            if (!r[5]) continue;  // the table's own row
            if (r[7] == Value("1")) unique.emplace_back();
            unique.back().push_back(*r[8]);
        }
        if (!pk.empty()) {
            ++keys;
            EXPECT_NE(std::find(unique.begin(), unique.end(), pk), unique.end());
        }
        for (const auto& key : unique) {
            const std::string cols = Joined(key);
            EXPECT_TRUE(Query(stmt_, "SELECT " + cols + ", COUNT(*) FROM " + table + " GROUP BY " +
                                         cols + " HAVING COUNT(*) > 1")
                            .empty())
                << cols;
        }

        // The foreign keys of the table, each a join that pairs equal values.
        ASSERT_EQ(SQLForeignKeys(stmt_, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                 (SQLCHAR*)table.c_str(), SQL_NTS),
                  SQL_SUCCESS);
        EXPECT_EQ(ColumnCount(), 13);
        for (const auto& r : FetchAll()) {
            ASSERT_EQ(r[6], Value(table));
            ASSERT_EQ(r[8], Value("1")) << "keys over one column only";
            ++foreign;
            const std::string sql = "SELECT F." + *r[7] + ", P." + *r[3] + " FROM " + table +
                                    " F, " + *r[2] + " P WHERE F." + *r[7] + " = P." + *r[3];
            const Rows joined = Query(stmt_, sql);
            EXPECT_FALSE(joined.empty()) << sql;
            for (const auto& j : joined) EXPECT_EQ(j[0], j[1]) << sql;
        }
    }
    EXPECT_GT(keys, 0u);
    EXPECT_GT(foreign, 0u);
}
