// Query results through the driver manager, checked against the tables they
// are made of: each join, filter, grouping and ordering is compared with the
// same computation done here on full scans of its tables, with index use on
// and off. The company is generated once for the whole suite.

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/api/dm_fixture.h"

using vantor::test::Diagnostic;
using vantor::test::DmConnection;
using vantor::test::OdbcConfig;

namespace {

using Value = std::optional<std::string>;  // nullopt = NULL
using Row = std::vector<Value>;
using Rows = std::vector<Row>;

// One bound parameter: its client type and bytes (or NULL).
struct Param {
    SQLSMALLINT cType;
    SQLSMALLINT sqlType;
    std::vector<char> bytes;
    bool isNull = false;
};

template <typename T>
Param MakeParam(SQLSMALLINT cType, SQLSMALLINT sqlType, const T& v) {
    Param p{cType, sqlType, std::vector<char>(sizeof(T))};
    std::memcpy(p.bytes.data(), &v, sizeof(T));
    return p;
}
Param TextParam(const std::string& s) {
    return Param{SQL_C_CHAR, SQL_VARCHAR, std::vector<char>(s.begin(), s.end())};
}

double Num(const Value& v) {
    return v ? std::stod(*v) : 0.0;
}

Rows Sorted(Rows r) {
    std::sort(r.begin(), r.end());
    return r;
}

class QueryApi : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
#ifdef VANTOR_MKCOMPANY
        cfg_ = new OdbcConfig("query-suite");
        const std::string dir = vantor::test::GenerateCompany(*cfg_, "company");
        if (dir.empty()) return;
        cfg_->AddDsn("QueryIdx", {{"DataPathname", dir}});
        cfg_->AddDsn("QueryNoIdx", {{"DataPathname", dir}, {"UseIndex", "No"}});
        ready_ = true;
#endif
    }
    static void TearDownTestSuite() {
        delete cfg_;
        cfg_ = nullptr;
    }

    void SetUp() override {
        if (!ready_) GTEST_SKIP() << "no generated company";
        Open("QueryIdx");
    }
    void TearDown() override {
        Close();
    }

    void Open(const std::string& dsn) {
        Close();
        conn_ = std::make_unique<DmConnection>();
        ASSERT_EQ(conn_->Connect(dsn, "OVERSEE", "Secret1"), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocStmt(conn_->dbc, &stmt_), SQL_SUCCESS);
    }
    void Close() {
        if (stmt_) SQLFreeStmt(stmt_, SQL_DROP);
        stmt_ = SQL_NULL_HSTMT;
        conn_.reset();
    }

    std::string State() {
        return Diagnostic(conn_->env, conn_->dbc, stmt_).state;
    }

    // Every row of the statement's result, each column read as text.
    Rows Query(const std::string& sql, std::vector<Param> params = {}) {
        Rows rows;
        SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
        std::vector<SQLLEN> lens(params.size());
        char noBytes = 0;  // the buffer of an empty text: never null
        for (size_t i = 0; i < params.size(); ++i) {
            Param& p = params[i];
            lens[i] = p.isNull ? SQL_NULL_DATA : static_cast<SQLLEN>(p.bytes.size());
            EXPECT_EQ(
                SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, p.cType,
                                 p.sqlType, 20, 2, p.bytes.empty() ? &noBytes : p.bytes.data(),
                                 static_cast<SQLLEN>(p.bytes.size()), &lens[i]),
                SQL_SUCCESS);
        }
        SQLRETURN rc = SQLExecDirect(stmt_, (SQLCHAR*)sql.c_str(), SQL_NTS);
        EXPECT_EQ(rc, SQL_SUCCESS) << sql << ": " << State();
        if (rc != SQL_SUCCESS) return rows;
        SQLSMALLINT n = 0;
        EXPECT_EQ(SQLNumResultCols(stmt_, &n), SQL_SUCCESS);
        while ((rc = SQLFetch(stmt_)) == SQL_SUCCESS) {
            Row row;
            for (SQLUSMALLINT c = 1; c <= n; ++c) {
                char buf[512] = {};
                SQLLEN len = 0;
                EXPECT_EQ(SQLGetData(stmt_, c, SQL_C_CHAR, buf, sizeof buf, &len), SQL_SUCCESS);
                row.push_back(len == SQL_NULL_DATA ? Value() : Value(buf));
            }
            rows.push_back(std::move(row));
        }
        EXPECT_EQ(rc, SQL_NO_DATA_FOUND) << sql << ": " << State();
        SQLFreeStmt(stmt_, SQL_CLOSE);
        return rows;
    }

    // The query's rows with index use on and off; both must agree.
    Rows QueryBothWays(const std::string& sql) {
        Rows indexed = Sorted(Query(sql));
        Open("QueryNoIdx");
        Rows plain = Sorted(Query(sql));
        Open("QueryIdx");
        EXPECT_EQ(indexed, plain) << sql;
        return indexed;
    }

    static inline OdbcConfig* cfg_ = nullptr;
    static inline bool ready_ = false;
    std::unique_ptr<DmConnection> conn_;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
};

TEST_F(QueryApi, JoinsMatchTheJoinOfTheirTables) {
    // Headers to splits (linked), accounts to invoices and invoices to items
    // (keyed): the driver's join equals a nested loop over both full tables.
    struct Case {
        std::string sql;
        std::string left, right;  // full scans: key first, then the other columns
    };
    const std::vector<Case> cases = {
        {"SELECT H.HEADER_NUMBER, H.TYPE, S.TRAN_NUMBER, S.NOMINAL_CODE FROM AUDIT_HEADER H, "
         "AUDIT_SPLIT S WHERE H.HEADER_NUMBER = S.HEADER_NUMBER",
         "SELECT HEADER_NUMBER, TYPE FROM AUDIT_HEADER",
         "SELECT HEADER_NUMBER, TRAN_NUMBER, NOMINAL_CODE FROM AUDIT_SPLIT"},
        {"SELECT L.ACCOUNT_REF, L.NAME, I.INVOICE_NUMBER FROM SALES_LEDGER L, INVOICE I "
         "WHERE L.ACCOUNT_REF = I.ACCOUNT_REF",
         "SELECT ACCOUNT_REF, NAME FROM SALES_LEDGER",
         "SELECT ACCOUNT_REF, INVOICE_NUMBER FROM INVOICE"},
        {"SELECT I.INVOICE_NUMBER, I.ACCOUNT_REF, T.ITEM_NUMBER, T.STOCK_CODE FROM INVOICE I, "
         "INVOICE_ITEM T WHERE T.INVOICE_NUMBER = I.INVOICE_NUMBER",
         "SELECT INVOICE_NUMBER, ACCOUNT_REF FROM INVOICE",
         "SELECT INVOICE_NUMBER, ITEM_NUMBER, STOCK_CODE FROM INVOICE_ITEM"},
    };
    for (const Case& c : cases) {
        const Rows left = Query(c.left), right = Query(c.right);
        Rows expected;
        for (const Row& l : left)
            for (const Row& r : right)
                if (l[0] && r[0] && *l[0] == *r[0]) {
                    Row row = l;
                    row.insert(row.end(), r.begin() + 1, r.end());
                    expected.push_back(row);
                }
        ASSERT_FALSE(expected.empty()) << c.sql;
        EXPECT_EQ(QueryBothWays(c.sql), Sorted(expected)) << c.sql;
    }
}

TEST_F(QueryApi, OuterJoinsKeepRowsWithoutMatches) {
    const Rows accounts = Query("SELECT ACCOUNT_REF FROM SALES_LEDGER");
    const Rows invoices = Query("SELECT ACCOUNT_REF, INVOICE_NUMBER FROM INVOICE");
    Rows expected;
    size_t unmatched = 0;
    for (const Row& a : accounts) {
        bool any = false;
        for (const Row& i : invoices)
            if (i[0] == a[0]) {
                expected.push_back({a[0], i[1]});
                any = true;
            }
        if (!any) {
            expected.push_back({a[0], Value()});
            ++unmatched;
        }
    }
    ASSERT_GT(unmatched, 0u) << "the company needs accounts without invoices";
    ASSERT_LT(unmatched, accounts.size());
    expected = Sorted(expected);
    for (const std::string sql : {
             "SELECT L.ACCOUNT_REF, I.INVOICE_NUMBER FROM SALES_LEDGER L LEFT OUTER JOIN INVOICE I "
             "ON L.ACCOUNT_REF = I.ACCOUNT_REF",
             "SELECT L.ACCOUNT_REF, I.INVOICE_NUMBER FROM {oj SALES_LEDGER L LEFT OUTER JOIN "
             "INVOICE I ON L.ACCOUNT_REF = I.ACCOUNT_REF}",
             "SELECT L.ACCOUNT_REF, I.INVOICE_NUMBER FROM SALES_LEDGER L, INVOICE I "
             "WHERE L.ACCOUNT_REF *= I.ACCOUNT_REF",
             "SELECT L.ACCOUNT_REF, I.INVOICE_NUMBER FROM INVOICE I RIGHT OUTER JOIN SALES_LEDGER "
             "L "
             "ON I.ACCOUNT_REF = L.ACCOUNT_REF",
         }) {
        EXPECT_EQ(QueryBothWays(sql), expected) << sql;
    }
}

TEST_F(QueryApi, FiltersOnIndexedAndPlainColumns) {
    const Rows all =
        Query("SELECT ACCOUNT_REF, NAME, BALANCE, DATE_ACCOUNT_OPENED FROM SALES_LEDGER");
    ASSERT_GT(all.size(), 10u);
    const std::string mid = *all[all.size() / 2][0];
    const std::string name = *all[3][1];
    struct Case {
        std::string where;
        std::function<bool(const Row&)> keep;
    };
    auto upper = [](std::string s) {
        for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return s;
    };
    const std::vector<Case> cases = {
        {"ACCOUNT_REF >= '" + mid + "'", [&](const Row& r) { return *r[0] >= mid; }},
        {"ACCOUNT_REF < '" + mid + "' AND BALANCE > 0",
         [&](const Row& r) { return *r[0] < mid && Num(r[2]) > 0; }},
        {"BALANCE BETWEEN 1000 AND 20000",
         [](const Row& r) { return Num(r[2]) >= 1000 && Num(r[2]) <= 20000; }},
        {"NAME LIKE '%Ltd'",
         [](const Row& r) { return r[1]->size() >= 3 && r[1]->substr(r[1]->size() - 3) == "Ltd"; }},
        {"NAME = '" + upper(name) + "'", [&](const Row& r) { return *r[1] == name; }},
        {"ACCOUNT_REF IN ('" + *all[0][0] + "', '" + mid + "', 'NONE99')",
         [&](const Row& r) { return *r[0] == *all[0][0] || *r[0] == mid; }},
        {"BALANCE < 0 OR BALANCE > 20000",
         [](const Row& r) { return Num(r[2]) < 0 || Num(r[2]) > 20000; }},
        {"DATE_ACCOUNT_OPENED >= {d '2023-01-01'}",
         [](const Row& r) { return r[3] && *r[3] >= "2023-01-01"; }},
        {"DATE_ACCOUNT_OPENED IS NULL", [](const Row& r) { return !r[3]; }},
    };
    for (const Case& c : cases) {
        Rows expected;
        for (const Row& r : all)
            if (c.keep(r)) expected.push_back(r);
        EXPECT_EQ(
            QueryBothWays(
                "SELECT ACCOUNT_REF, NAME, BALANCE, DATE_ACCOUNT_OPENED FROM SALES_LEDGER WHERE " +
                c.where),
            Sorted(expected))
            << c.where;
    }
}

TEST_F(QueryApi, GroupsAndHavingMatchTheirRows) {
    const Rows splits = Query("SELECT NOMINAL_CODE, NET_AMOUNT, TRAN_NUMBER FROM AUDIT_SPLIT");
    struct Group {
        long count = 0;
        double sum = 0;
        long maxTran = 0;
    };
    std::map<std::string, Group> groups;
    for (const Row& r : splits) {
        Group& g = groups[r[0].value_or("")];
        ++g.count;
        g.sum += Num(r[1]);
        g.maxTran = std::max(g.maxTran, std::stol(*r[2]));
    }
    const Rows got = QueryBothWays(
        "SELECT NOMINAL_CODE, COUNT(*), SUM(NET_AMOUNT), MAX(TRAN_NUMBER) FROM AUDIT_SPLIT "
        "GROUP BY NOMINAL_CODE HAVING COUNT(*) > 5");
    size_t expectedGroups = 0;
    for (const auto& [code, g] : groups) expectedGroups += g.count > 5;
    ASSERT_GT(expectedGroups, 3u);
    ASSERT_EQ(got.size(), expectedGroups);
    for (const Row& r : got) {
        const Group& g = groups.at(r[0].value_or(""));
        EXPECT_EQ(std::stol(*r[1]), g.count) << *r[0];
        EXPECT_NEAR(Num(r[2]), g.sum, 0.005) << *r[0];
        EXPECT_EQ(std::stol(*r[3]), g.maxTran) << *r[0];
    }
    // TOP with GROUP BY cuts whole groups, never part of one.
    const Rows top = Query(
        "SELECT TOP 2 NOMINAL_CODE, COUNT(*) FROM AUDIT_SPLIT GROUP BY NOMINAL_CODE "
        "ORDER BY COUNT(*) DESC");
    ASSERT_EQ(top.size(), 2u);
    std::vector<long> counts;
    for (const auto& [code, g] : groups) counts.push_back(g.count);
    std::sort(counts.rbegin(), counts.rend());
    EXPECT_EQ(std::stol(*top[0][1]), counts[0]);
    EXPECT_EQ(std::stol(*top[1][1]), counts[1]);
}

TEST_F(QueryApi, OrderWithNullsTiesAndTop) {
    // DUE_DATE is empty on journals and bank entries: nulls first ascending,
    // last descending; the second key orders the ties.
    const Rows asc =
        Query("SELECT DUE_DATE, TRAN_NUMBER FROM AUDIT_HEADER ORDER BY DUE_DATE, TRAN_NUMBER DESC");
    const Rows desc =
        Query("SELECT DUE_DATE, TRAN_NUMBER FROM AUDIT_HEADER ORDER BY DUE_DATE DESC");
    ASSERT_EQ(asc.size(), desc.size());
    ASSERT_GT(asc.size(), 20u);
    size_t nulls = 0;
    for (const Row& r : asc) nulls += !r[0];
    ASSERT_GT(nulls, 0u);
    ASSERT_LT(nulls, asc.size());
    for (size_t i = 0; i < asc.size(); ++i) {
        EXPECT_EQ(!asc[i][0], i < nulls) << i;
        EXPECT_EQ(!desc[i][0], i >= asc.size() - nulls) << i;
        if (i == 0) continue;
        const Row &p = asc[i - 1], &r = asc[i];
        if (p[0] == r[0]) {
            EXPECT_GT(std::stol(*p[1]), std::stol(*r[1])) << i;
        } else if (p[0]) {
            EXPECT_LT(*p[0], *r[0]) << i;
        }
        if (desc[i - 1][0] && desc[i][0]) {
            EXPECT_GE(*desc[i - 1][0], *desc[i][0]) << i;
        }
    }
    // TOP after ORDER BY gives the largest values of the whole table.
    Rows balances = Query("SELECT BALANCE FROM SALES_LEDGER");
    std::vector<double> all;
    for (const Row& r : balances) all.push_back(Num(r[0]));
    std::sort(all.rbegin(), all.rend());
    const Rows top = Query("SELECT TOP 3 BALANCE FROM SALES_LEDGER ORDER BY BALANCE DESC");
    ASSERT_EQ(top.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(Num(top[i][0]), all[i], 0.005);
}

TEST_F(QueryApi, ParametersOfEveryClientTypeMatchLiterals) {
    const Rows headers = Query("SELECT TRAN_NUMBER, DATE, ACCOUNT_REF FROM AUDIT_HEADER");
    ASSERT_GT(headers.size(), 10u);
    const Row& pick = headers[headers.size() / 2];
    const long tran = std::stol(*pick[0]);
    const std::string date = *pick[1];
    SQL_DATE_STRUCT d{};
    d.year = static_cast<SQLSMALLINT>(std::stoi(date.substr(0, 4)));
    d.month = static_cast<SQLUSMALLINT>(std::stoi(date.substr(5, 2)));
    d.day = static_cast<SQLUSMALLINT>(std::stoi(date.substr(8, 2)));
    SQL_TIMESTAMP_STRUCT ts{};
    ts.year = d.year;
    ts.month = d.month;
    ts.day = d.day;

    const std::string byTran = "SELECT TRAN_NUMBER FROM AUDIT_HEADER WHERE TRAN_NUMBER = ";
    const Rows oneTran = Query(byTran + std::to_string(tran));
    ASSERT_EQ(oneTran.size(), 1u);
    const std::string byDate = "SELECT TRAN_NUMBER FROM AUDIT_HEADER WHERE DATE >= ";
    const Rows sinceDate = Sorted(Query(byDate + "{d '" + date + "'}"));
    ASSERT_FALSE(sinceDate.empty());

    // The document flags: an unset one is the empty text, in a comparison as
    // in a fetch; a set one is "Y".
    auto numbersWhere = [&](const std::string& table, const std::string& key,
                            const std::string& flag, bool set) {
        Rows out;
        for (const Row& r : Query("SELECT " + key + ", " + flag + " FROM " + table)) {
            EXPECT_TRUE(r[1] && (*r[1] == "" || *r[1] == "Y")) << table << "." << flag;
            if (r[1] && (*r[1] == "Y") == set) out.push_back({r[0]});
        }
        EXPECT_FALSE(out.empty()) << table << "." << flag << (set ? " set" : " unset");
        return Sorted(out);
    };
    const Rows invoicesUnposted = numbersWhere("INVOICE", "INVOICE_NUMBER", "POSTED", false);
    const Rows ordersPosted = numbersWhere("PURCHASE_ORDER", "ORDER_NUMBER", "POSTED", true);
    const Rows ordersPrinted = numbersWhere("SALES_ORDER", "ORDER_NUMBER", "PRINTED", true);
    const Rows ordersUnprinted = numbersWhere("SALES_ORDER", "ORDER_NUMBER", "PRINTED", false);

    struct Case {
        std::string sql;
        Param param;
        Rows expected;
    };
    const std::vector<Case> cases = {
        {"SELECT INVOICE_NUMBER FROM INVOICE WHERE POSTED = ?", TextParam(""), invoicesUnposted},
        {"SELECT INVOICE_NUMBER FROM INVOICE WHERE POSTED = '' AND POSTED LIKE ?", TextParam(""),
         invoicesUnposted},
        {"SELECT ORDER_NUMBER FROM PURCHASE_ORDER WHERE POSTED LIKE '_' AND POSTED > ?",
         TextParam(""), ordersPosted},
        {"SELECT ORDER_NUMBER FROM SALES_ORDER WHERE PRINTED NOT LIKE ?", TextParam(""),
         ordersPrinted},
        {"SELECT ORDER_NUMBER FROM SALES_ORDER WHERE PRINTED = '' OR PRINTED = ?", TextParam(""),
         ordersUnprinted},
        {byTran + "?", TextParam(std::to_string(tran)), oneTran},
        {byTran + "?", MakeParam(SQL_C_LONG, SQL_INTEGER, static_cast<SQLINTEGER>(tran)), oneTran},
        {byTran + "?", MakeParam(SQL_C_SHORT, SQL_SMALLINT, static_cast<SQLSMALLINT>(tran)),
         oneTran},
        {byTran + "?", MakeParam(SQL_C_SBIGINT, SQL_BIGINT, static_cast<int64_t>(tran)), oneTran},
        {byTran + "?", MakeParam(SQL_C_DOUBLE, SQL_DOUBLE, static_cast<double>(tran)), oneTran},
        {byTran + "?", MakeParam(SQL_C_FLOAT, SQL_REAL, static_cast<float>(tran)), oneTran},
        {byDate + "?", MakeParam(SQL_C_DATE, SQL_DATE, d), sinceDate},
        {byDate + "?", MakeParam(SQL_C_TIMESTAMP, SQL_TIMESTAMP, ts), sinceDate},
        {byDate + "?", TextParam(date), sinceDate},
        {"SELECT TRAN_NUMBER FROM AUDIT_HEADER WHERE ACCOUNT_REF = ? AND TRAN_NUMBER = " +
             std::to_string(tran),
         TextParam(pick[2].value_or("")), pick[2] ? oneTran : Rows{}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sorted(Query(c.sql, {c.param})), Sorted(c.expected))
            << c.sql << " with C type " << c.param.cType;
    }
    // A NULL parameter compares as unknown: no row qualifies.
    Param null = MakeParam(SQL_C_LONG, SQL_INTEGER, SQLINTEGER{0});
    null.isNull = true;
    EXPECT_TRUE(Query(byTran + "?", {null}).empty());
}

}  // namespace
