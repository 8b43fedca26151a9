// Query results through the driver manager, checked against the tables they
// are made of: each join, filter, grouping and ordering is compared with the
// same computation done here on full scans of its tables, with index use on
// and off. The company is generated once for the whole suite.

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <strings.h>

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
    // The C type and SQL type are passed unchanged to SQLBindParameter.
    SQLSMALLINT cType;
    SQLSMALLINT sqlType;
    // The raw value bytes, with no terminator for text; their count is used as both the buffer
    // length and the length indicator.
    std::vector<char> bytes;
    // When set, SQL_NULL_DATA is sent as the length, but bytes is still bound as the buffer.
    bool isNull = false;
};

// Copies the object representation of v byte for byte. A double becomes 8 bytes, and a
// SQL_DATE_STRUCT becomes its struct size.
template <typename T>
Param MakeParam(SQLSMALLINT cType, SQLSMALLINT sqlType, const T& v) {
    Param p{cType, sqlType, std::vector<char>(sizeof(T))};
    std::memcpy(p.bytes.data(), &v, sizeof(T));
    return p;
}
// The length is the byte count, so the empty text gives an empty vector, which Query replaces with
// a one-byte buffer.
Param TextParam(const std::string& s) {
    return Param{SQL_C_CHAR, SQL_VARCHAR, std::vector<char>(s.begin(), s.end())};
}

// A NULL reads as 0.0. Text that is not a number makes std::stod throw, and the throw fails the
// test.
double Num(const Value& v) {
    return v ? std::stod(*v) : 0.0;
}

// Rows compare element by element, and an empty optional sorts before any text, so NULLs come
// first. Sorting both sides lets results be compared without regard to row order.
Rows Sorted(Rows r) {
    std::sort(r.begin(), r.end());
    return r;
}

// Fixture shared by the suite: the company is generated once and exposed through QueryIdx and
// QueryNoIdx, which differ only in UseIndex. cfg_ and ready_ are static; each test starts on a new
// QueryIdx connection.
class QueryApi : public ::testing::Test {
protected:
    // ready_ stays false when the generator is not built or returns no directory, and then every
    // test skips.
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
        // Deleting a null pointer does nothing, so this also runs after a setup that never built a
        // config.
        delete cfg_;
        cfg_ = nullptr;
    }

    void SetUp() override {
        if (!ready_) GTEST_SKIP() << "no generated company";
        // Not reached after GTEST_SKIP, which ends SetUp; the test body is then skipped.
        Open("QueryIdx");
    }
    void TearDown() override {
        Close();
    }

    // Closes any current connection first, so a test can call it midway to switch data source;
    // stmt_ is then a new handle.
    void Open(const std::string& dsn) {
        Close();
        conn_ = std::make_unique<DmConnection>();
        ASSERT_EQ(conn_->Connect(dsn, "OVERSEE", "Secret1"), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocStmt(conn_->dbc, &stmt_), SQL_SUCCESS);
    }
    void Close() {
        // stmt_ is reset to null so a second Close, for example from TearDown after a switch,
        // frees nothing twice.
        if (stmt_) SQLFreeStmt(stmt_, SQL_DROP);
        stmt_ = SQL_NULL_HSTMT;
        conn_.reset();
    }

    // Returns only the SQLSTATE, which is streamed into failure messages.
    std::string State() {
        return Diagnostic(conn_->env, conn_->dbc, stmt_).state;
    }

    // Every row of the statement's result, each column read as text.
    Rows Query(const std::string& sql, std::vector<Param> params = {}) {
        Rows rows;
        // Query reuses stmt_, and bindings outlast a statement, so an earlier call's parameters
        // would otherwise still be bound.
        SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
        // The driver reads the length indicators and the buffers when the statement runs, so lens
        // and the by-value params must live until SQLExecDirect returns.
        std::vector<SQLLEN> lens(params.size());
        char noBytes = 0;  // the buffer of an empty text: never null
        for (size_t i = 0; i < params.size(); ++i) {
            Param& p = params[i];
            // An explicit byte count is given because TextParam bytes have no terminator; SQL_NTS
            // would read past them.
            lens[i] = p.isNull ? SQL_NULL_DATA : static_cast<SQLLEN>(p.bytes.size());
            // Every parameter is bound with column size 20 and 2 decimal digits, numbered from 1.
            EXPECT_EQ(
                SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, p.cType,
                                 p.sqlType, 20, 2, p.bytes.empty() ? &noBytes : p.bytes.data(),
                                 static_cast<SQLLEN>(p.bytes.size()), &lens[i]),
                SQL_SUCCESS);
        }
        SQLRETURN rc = SQLExecDirect(stmt_, (SQLCHAR*)sql.c_str(), SQL_NTS);
        EXPECT_EQ(rc, SQL_SUCCESS) << sql << ": " << State();
        // The EXPECT above has already recorded the failure and its SQLSTATE; the caller gets no
        // rows.
        if (rc != SQL_SUCCESS) return rows;
        SQLSMALLINT n = 0;
        EXPECT_EQ(SQLNumResultCols(stmt_, &n), SQL_SUCCESS);
        // Any return other than SQL_SUCCESS, including SQL_SUCCESS_WITH_INFO, ends the loop and
        // then fails the SQL_NO_DATA_FOUND check.
        while ((rc = SQLFetch(stmt_)) == SQL_SUCCESS) {
            Row row;
            for (SQLUSMALLINT c = 1; c <= n; ++c) {
                // A value longer than 511 characters would be cut short, and SQLGetData would then
                // report info rather than success. Long texts are therefore read elsewhere with
                // their own buffer.
                char buf[512] = {};
                SQLLEN len = 0;
                EXPECT_EQ(SQLGetData(stmt_, c, SQL_C_CHAR, buf, sizeof buf, &len), SQL_SUCCESS);
                // A NULL becomes an empty optional; anything else is the text up to its
                // terminator.
                row.push_back(len == SQL_NULL_DATA ? Value() : Value(buf));
            }
            rows.push_back(std::move(row));
        }
        EXPECT_EQ(rc, SQL_NO_DATA_FOUND) << sql << ": " << State();
        // SQL_CLOSE closes the cursor but keeps the handle for the next query.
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

    // Owned by the suite: created in SetUpTestSuite and deleted in TearDownTestSuite.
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
        // Column 0 of each scan is the join key; the remaining columns follow in the order the
        // joined SELECT lists them.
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
        // Each side is a full scan of its table, read with index use on.
        const Rows left = Query(c.left), right = Query(c.right);
        Rows expected;
        // Nested loop over both scans: keys must both be non-NULL and equal. The joined row is the
        // left row followed by the right row without its key. For example, {H1, type} and {H1,
        // tran, code} give {H1, type, tran, code}.
        for (const Row& l : left)
            for (const Row& r : right)
                if (l[0] && r[0] && *l[0] == *r[0]) {
                    Row row = l;
                    row.insert(row.end(), r.begin() + 1, r.end());
                    expected.push_back(row);
                }
        // An empty expectation would let an empty driver result pass.
        ASSERT_FALSE(expected.empty()) << c.sql;
        EXPECT_EQ(QueryBothWays(c.sql), Sorted(expected)) << c.sql;
    }
}

// Expected result: each account paired with each of its invoice numbers, or one row with a NULL
// invoice when it has none.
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
    // Both matched and unmatched accounts must exist, or the outer-join rows would not be tested.
    ASSERT_GT(unmatched, 0u) << "the company needs accounts without invoices";
    ASSERT_LT(unmatched, accounts.size());
    expected = Sorted(expected);
    // Four spellings of the same left outer join: the keyword form, the ODBC oj escape, *=, and
    // RIGHT OUTER JOIN with the tables swapped. All must give the same rows.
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
    // mid is the account reference of the middle row in scan order, used as a range boundary. The
    // dereferences assume these fields are not NULL.
    const std::string mid = *all[all.size() / 2][0];
    const std::string name = *all[3][1];
    struct Case {
        std::string where;
        std::function<bool(const Row&)> keep;
    };
    // The NAME case uses the upper-cased name as its literal but expects the rows whose stored
    // name equals it exactly, so the driver's equality must ignore letter case.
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
    // Each expectation is filtered from the one scan of all four columns, then compared sorted
    // with the driver's rows under both data sources. The date case relies on fetched dates being
    // year-month-day text, which orders as dates.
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
    // Reference aggregates are computed from one full scan of the splits.
    const Rows splits = Query("SELECT NOMINAL_CODE, NET_AMOUNT, TRAN_NUMBER FROM AUDIT_SPLIT");
    struct Group {
        long count = 0;
        double sum = 0;
        long maxTran = 0;
    };
    std::map<std::string, Group> groups;
    for (const Row& r : splits) {
        // A NULL code is grouped under the empty text, and the map creates a zeroed Group on first
        // use.
        Group& g = groups[r[0].value_or("")];
        ++g.count;
        g.sum += Num(r[1]);
        // std::stol requires TRAN_NUMBER to be non-NULL numeric text.
        g.maxTran = std::max(g.maxTran, std::stol(*r[2]));
    }
    const Rows got = QueryBothWays(
        "SELECT NOMINAL_CODE, COUNT(*), SUM(NET_AMOUNT), MAX(TRAN_NUMBER) FROM AUDIT_SPLIT "
        "GROUP BY NOMINAL_CODE HAVING COUNT(*) > 5");
    size_t expectedGroups = 0;
    // Adding a bool counts the groups above 5 as 0 or 1 each.
    for (const auto& [code, g] : groups) expectedGroups += g.count > 5;
    // More than three groups must pass the HAVING filter, so the test is not trivial.
    ASSERT_GT(expectedGroups, 3u);
    ASSERT_EQ(got.size(), expectedGroups);
    for (const Row& r : got) {
        // at() throws, and so fails the test, if the driver returns a code the scan never saw.
        const Group& g = groups.at(r[0].value_or(""));
        EXPECT_EQ(std::stol(*r[1]), g.count) << *r[0];
        // The tolerance of 0.005 is half of the smallest two-decimal step.
        EXPECT_NEAR(Num(r[2]), g.sum, 0.005) << *r[0];
        EXPECT_EQ(std::stol(*r[3]), g.maxTran) << *r[0];
    }
    // TOP with GROUP BY cuts whole groups, never part of one.
    const Rows top = Query(
        "SELECT TOP 2 NOMINAL_CODE, COUNT(*) FROM AUDIT_SPLIT GROUP BY NOMINAL_CODE "
        "ORDER BY COUNT(*) DESC");
    // Codes with equal counts may come in either order, so only the counts are compared with the
    // two largest.
    ASSERT_EQ(top.size(), 2u);
    std::vector<long> counts;
    for (const auto& [code, g] : groups) counts.push_back(g.count);
    // Sorting through reverse iterators gives descending order.
    std::sort(counts.rbegin(), counts.rend());
    EXPECT_EQ(std::stol(*top[0][1]), counts[0]);
    EXPECT_EQ(std::stol(*top[1][1]), counts[1]);
}

TEST_F(QueryApi, OrderWithNullsTiesAndTop) {
    // DUE_DATE is empty on journals and bank entries: nulls first ascending,
    // last descending; the second key orders the ties.
    const Rows asc =
        Query("SELECT DUE_DATE, TRAN_NUMBER FROM AUDIT_HEADER ORDER BY DUE_DATE, TRAN_NUMBER DESC");
    // This query has only one key, so ties may come in any order; below, only neighbouring
    // non-NULL dates are checked.
    const Rows desc =
        Query("SELECT DUE_DATE, TRAN_NUMBER FROM AUDIT_HEADER ORDER BY DUE_DATE DESC");
    ASSERT_EQ(asc.size(), desc.size());
    ASSERT_GT(asc.size(), 20u);
    size_t nulls = 0;
    for (const Row& r : asc) nulls += !r[0];
    ASSERT_GT(nulls, 0u);
    ASSERT_LT(nulls, asc.size());
    for (size_t i = 0; i < asc.size(); ++i) {
        // With 25 rows and 4 NULLs, for example, ascending rows 0 to 3 must be NULL and descending
        // rows 21 to 24 must be NULL.
        EXPECT_EQ(!asc[i][0], i < nulls) << i;
        EXPECT_EQ(!desc[i][0], i >= asc.size() - nulls) << i;
        if (i == 0) continue;
        const Row &p = asc[i - 1], &r = asc[i];
        // Equal dates, including two NULLs, must be ordered by TRAN_NUMBER strictly descending, as
        // the second key asks.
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
    // Descending order, so that all[0] to all[2] are the three largest balances.
    std::sort(all.rbegin(), all.rend());
    const Rows top = Query("SELECT TOP 3 BALANCE FROM SALES_LEDGER ORDER BY BALANCE DESC");
    ASSERT_EQ(top.size(), 3u);
    // The three TOP rows must match the three largest balances in order, within half a penny.
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(Num(top[i][0]), all[i], 0.005);
}

TEST_F(QueryApi, ParametersOfEveryClientTypeMatchLiterals) {
    const Rows headers = Query("SELECT TRAN_NUMBER, DATE, ACCOUNT_REF FROM AUDIT_HEADER");
    ASSERT_GT(headers.size(), 10u);
    // The middle header by scan order; its date and account reference feed the other cases.
    const Row& pick = headers[headers.size() / 2];
    const long tran = std::stol(*pick[0]);
    // The date is read as YYYY-MM-DD text. For example, "2023-04-17" gives year 2023, month 4 and
    // day 17.
    const std::string date = *pick[1];
    SQL_DATE_STRUCT d{};
    d.year = static_cast<SQLSMALLINT>(std::stoi(date.substr(0, 4)));
    d.month = static_cast<SQLUSMALLINT>(std::stoi(date.substr(5, 2)));
    d.day = static_cast<SQLUSMALLINT>(std::stoi(date.substr(8, 2)));
    // The timestamp has the same day with a zeroed time of day, so it must select the same rows as
    // the date.
    SQL_TIMESTAMP_STRUCT ts{};
    ts.year = d.year;
    ts.month = d.month;
    ts.day = d.day;

    const std::string byTran = "SELECT TRAN_NUMBER FROM AUDIT_HEADER WHERE TRAN_NUMBER = ";
    // The results of the literal forms are the references that every parameter form must
    // reproduce.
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
        // Each flag must be non-NULL and either empty or "Y". The keys whose flag matches set are
        // collected, and an empty result fails the test.
        for (const Row& r : Query("SELECT " + key + ", " + flag + " FROM " + table)) {
            EXPECT_TRUE(r[1] && (*r[1] == "" || *r[1] == "Y")) << table << "." << flag;
            if (r[1] && (*r[1] == "Y") == set) out.push_back({r[0]});
        }
        EXPECT_FALSE(out.empty()) << table << "." << flag << (set ? " set" : " unset");
        return Sorted(out);
    };
    // Each table-and-flag combination used by the empty-text parameter cases below.
    const Rows invoicesUnposted = numbersWhere("INVOICE", "INVOICE_NUMBER", "POSTED", false);
    const Rows ordersPosted = numbersWhere("PURCHASE_ORDER", "ORDER_NUMBER", "POSTED", true);
    const Rows ordersPrinted = numbersWhere("SALES_ORDER", "ORDER_NUMBER", "PRINTED", true);
    const Rows ordersUnprinted = numbersWhere("SALES_ORDER", "ORDER_NUMBER", "PRINTED", false);

    struct Case {
        std::string sql;
        Param param;
        Rows expected;
    };
    // The first five cases bind the empty text against the flags through =, LIKE, NOT LIKE, > and
    // OR. The rest bind the same transaction number or date through each C type. In the last case,
    // a NULL account reference means an empty text is bound, which must match no row.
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
    // Each case binds its one parameter; the C type is streamed as its number to identify a
    // failing case.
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

namespace {

// Mends of wrong results: each case's rows are computed here from a plain
// scan of the table and must match with index use on and off.
class ValuesApi : public QueryApi {
protected:
    // The query's rows under both data sources, with the parameters bound.
    Rows BothWays(const std::string& sql, const std::vector<Param>& params) {
        // Like QueryBothWays but with parameters. Query takes them by value and resets earlier
        // bindings, so each run binds them anew.
        Rows indexed = Sorted(Query(sql, params));
        Open("QueryNoIdx");
        Rows plain = Sorted(Query(sql, params));
        Open("QueryIdx");
        EXPECT_EQ(indexed, plain) << sql;
        return indexed;
    }

    // The driver's SQLSTATE and message text of a statement that fails.
    std::pair<std::string, std::string> Failure(const std::string& sql) {
        // The diagnostic is read before SQL_CLOSE, since a later call on the handle may clear it.
        EXPECT_EQ(SQLExecDirect(stmt_, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_ERROR) << sql;
        const vantor::test::DiagRecord d = Diagnostic(conn_->env, conn_->dbc, stmt_);
        SQLFreeStmt(stmt_, SQL_CLOSE);
        return {d.state, vantor::test::DriverText(d.message)};
    }
};

TEST_F(ValuesApi, NumbersCompareAsNumbersWhateverTheirTypes) {
    struct Column {
        std::string table, column;
    };
    // An indexed integer key, a text index of digits, a record-number key,
    // a 16-bit column and a TINYINT.
    const std::vector<Column> columns = {{"AUDIT_SPLIT", "TRAN_NUMBER"},
                                         {"INVOICE", "INVOICE_NUMBER"},
                                         {"AUDIT_HEADER", "TRAN_NUMBER"},
                                         {"SALES_LEDGER", "DEPT_NUMBER"},
                                         {"SALES_LEDGER", "ACCOUNT_ON_HOLD"}};
    struct Case {
        // For each column, keep receives the number Num reads from that row's text, with NULL as
        // 0.
        std::string where;  // "X" stands for the column
        std::function<bool(double)> keep;
        std::vector<Param> params;
    };
    // 3.7 and 3.5 fall between whole numbers, so = 3.7 matches nothing and IN (2, 3.5, 4.0) keeps
    // only 2 and 4. 70000 lies beyond 16-bit range and 1.0E39 beyond single-precision range, and
    // they must still compare numerically. Text parameters compare as numbers too: IN with "2.5"
    // and 5.0 keeps only 5.
    const std::vector<Case> cases = {
        {"X < 3.7", [](double v) { return v < 3.7; }, {}},
        {"X <= 3.7", [](double v) { return v <= 3.7; }, {}},
        {"X > 3.7", [](double v) { return v > 3.7; }, {}},
        {"X >= 3.7", [](double v) { return v >= 3.7; }, {}},
        {"X = 3.0", [](double v) { return v == 3; }, {}},
        {"X = 3.7", [](double) { return false; }, {}},
        {"X <> 3.7", [](double) { return true; }, {}},
        {"X BETWEEN 1.5 AND 4.5", [](double v) { return v >= 1.5 && v <= 4.5; }, {}},
        {"X NOT BETWEEN 1.5 AND 4.5", [](double v) { return v < 1.5 || v > 4.5; }, {}},
        {"X IN (2, 3.5, 4.0)", [](double v) { return v == 2 || v == 4; }, {}},
        {"X > -1", [](double v) { return v > -1; }, {}},
        {"X < 70000", [](double v) { return v < 70000; }, {}},
        {"X > 70000", [](double v) { return v > 70000; }, {}},
        {"X < 1.0E39", [](double) { return true; }, {}},
        {"X = 1.0E39", [](double) { return false; }, {}},
        {"X > 2.5E0", [](double v) { return v > 2.5; }, {}},
        {"X < 3.7E+0", [](double v) { return v < 3.7; }, {}},
        {"X < ?", [](double v) { return v < 3.7; }, {MakeParam(SQL_C_DOUBLE, SQL_DOUBLE, 3.7)}},
        {"X < ?", [](double v) { return v < 3.7; }, {TextParam("3.7")}},
        {"X = ?", [](double) { return false; }, {MakeParam(SQL_C_DOUBLE, SQL_DOUBLE, 3.7)}},
        {"X = ?", [](double v) { return v == 3; }, {MakeParam(SQL_C_DOUBLE, SQL_DOUBLE, 3.0)}},
        {"X = ?", [](double v) { return v == 3; }, {MakeParam(SQL_C_LONG, SQL_INTEGER, 3)}},
        {"X < ?",
         [](double v) { return v < 70000; },
         {MakeParam(SQL_C_LONG, SQL_INTEGER, SQLINTEGER{70000})}},
        {"X IN (?, ?)",
         [](double v) { return v == 5; },
         {TextParam("2.5"), MakeParam(SQL_C_DOUBLE, SQL_DOUBLE, 5.0)}},
    };
    for (const Column& col : columns) {
        const Rows all = Query("SELECT " + col.column + " FROM " + col.table);
        ASSERT_GT(all.size(), 5u) << col.table;
        for (const Case& c : cases) {
            std::string where = c.where;
            where.replace(where.find('X'), 1, col.column);
            Rows expected;
            for (const Row& r : all)
                if (c.keep(Num(r[0]))) expected.push_back(r);
            // The expected rows are the bare column values kept from the unfiltered scan.
            EXPECT_EQ(BothWays("SELECT " + col.column + " FROM " + col.table + " WHERE " + where,
                               c.params),
                      Sorted(expected))
                << col.table << " WHERE " << where;
        }
    }
}

TEST_F(ValuesApi, OrderByAliasNameAndLongText) {
    // An alias sorts by its expression.
    const Rows rows =
        Query("SELECT ACCOUNT_REF, BALANCE * -1 AS NEGATED FROM SALES_LEDGER ORDER BY NEGATED");
    ASSERT_GT(rows.size(), 5u);
    // NEGATED must rise numerically, showing that the alias sorted by BALANCE * -1.
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_LE(Num(rows[i - 1][1]), Num(rows[i][1])) << i;
    const Rows desc =
        Query("SELECT NAME AS WHO, ACCOUNT_REF FROM SALES_LEDGER ORDER BY WHO DESC, ACCOUNT_REF");
    // Names are compared without regard to case, and ACCOUNT_REF ties are not checked.
    for (size_t i = 1; i < desc.size(); ++i)
        EXPECT_GE(strcasecmp(desc[i - 1][0]->c_str(), desc[i][0]->c_str()), 0) << i;

    // A name that is neither a column nor an alias is an error that names it.
    for (const std::string& sql : {std::string("SELECT NAME FROM SALES_LEDGER ORDER BY NAMEX"),
                                   std::string("SELECT NAME AS N FROM SALES_LEDGER ORDER BY M")}) {
        const auto [state, message] = Failure(sql);
        EXPECT_EQ(state, "S0022") << sql;
        // The message must end with the statement's last word, which is NAMEX or M here.
        EXPECT_EQ(message, std::string("Column not found: ") + sql.substr(sql.rfind(' ') + 1));
    }

    // A long text sorts by its whole text, without regard to letter case.
    std::vector<std::string> texts;
    const std::string sql = "SELECT DETAILS FROM SALES_CONTACT";
    // The unordered query runs first and fixes the reference texts; the two ordered queries are
    // checked against them.
    for (const std::string& q : {sql, sql + " ORDER BY DETAILS", sql + " ORDER BY DETAILS DESC"}) {
        std::vector<std::string> got;
        ASSERT_EQ(SQLExecDirect(stmt_, (SQLCHAR*)q.c_str(), SQL_NTS), SQL_SUCCESS) << State();
        while (SQLFetch(stmt_) == SQL_SUCCESS) {
            // 70000 bytes per value, far beyond Query's 512, so whole long texts are read; a NULL
            // reads as the empty text.
            std::vector<char> buf(70000);
            SQLLEN len = 0;
            ASSERT_EQ(SQLGetData(stmt_, 1, SQL_C_CHAR, buf.data(), buf.size(), &len), SQL_SUCCESS);
            got.emplace_back(len == SQL_NULL_DATA ? "" : buf.data());
        }
        SQLFreeStmt(stmt_, SQL_CLOSE);
        if (texts.empty()) {
            texts = got;
            ASSERT_GT(texts.size(), 5u);
            continue;
        }
        std::vector<std::string> want = texts;
        // Compares without regard to letter case; a stable sort keeps equal texts in scan order.
        auto less = [](const std::string& a, const std::string& b) {
            return strcasecmp(a.c_str(), b.c_str()) < 0;
        };
        std::stable_sort(want.begin(), want.end(), less);
        // For DESC, only the absence of an ascending neighbouring pair is checked. Ascending
        // results must equal the sorted reference at each position, again ignoring case.
        if (q.find("DESC") != std::string::npos) {
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 1; i < got.size(); ++i) EXPECT_FALSE(less(got[i - 1], got[i])) << i;
        } else {
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < got.size(); ++i)
                EXPECT_EQ(strcasecmp(got[i].c_str(), want[i].c_str()), 0) << i;
        }
    }
}

TEST_F(ValuesApi, DistinctRowsAndDistinctAggregates) {
    // Codes are lower-cased on both sides, so DISTINCT is expected to merge codes that differ only
    // in letter case.
    auto lower = [](std::string s) {
        for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return s;
    };
    const Rows splits = Query("SELECT NOMINAL_CODE, TRAN_NUMBER, NET_AMOUNT FROM AUDIT_SPLIT");
    std::set<std::string> codes;
    std::map<std::string, std::set<long>> transByCode;
    std::map<std::string, std::set<double>> netsByCode;
    std::set<double> nets;
    // Reference sets from one scan: all codes, and per code its transaction numbers and net
    // amounts, plus all distinct net amounts.
    for (const Row& r : splits) {
        codes.insert(lower(r[0].value_or("")));
        transByCode[lower(r[0].value_or(""))].insert(std::stol(*r[1]));
        netsByCode[lower(r[0].value_or(""))].insert(Num(r[2]));
        nets.insert(Num(r[2]));
    }
    ASSERT_GT(codes.size(), 3u);
    // Fewer codes than splits means duplicates exist for DISTINCT to remove.
    ASSERT_LT(codes.size(), splits.size());

    const Rows distinct = QueryBothWays("SELECT DISTINCT NOMINAL_CODE FROM AUDIT_SPLIT");
    std::set<std::string> got;
    for (const Row& r : distinct) got.insert(lower(r[0].value_or("")));
    EXPECT_EQ(distinct.size(), codes.size());
    EXPECT_EQ(got, codes);

    // DISTINCT with ORDER BY and TOP: the first distinct values in order.
    const Rows top =
        Query("SELECT DISTINCT TOP 3 NOMINAL_CODE FROM AUDIT_SPLIT ORDER BY NOMINAL_CODE DESC");
    ASSERT_EQ(top.size(), 3u);
    // codes is ordered ascending, so its reverse gives the descending order that the TOP 3 rows
    // must follow.
    auto it = codes.rbegin();
    for (size_t i = 0; i < 3; ++i, ++it) EXPECT_EQ(lower(top[i][0].value_or("")), *it) << i;

    // Every combination once.
    std::set<std::pair<std::string, long>> pairs;
    for (const Row& r : splits) pairs.insert({lower(r[0].value_or("")), std::stol(*r[1])});
    EXPECT_EQ(QueryBothWays("SELECT DISTINCT NOMINAL_CODE, TRAN_NUMBER FROM AUDIT_SPLIT").size(),
              pairs.size());

    // COUNT, SUM and AVG of distinct values, with and without GROUP BY.
    const Rows whole = Query(
        "SELECT COUNT(DISTINCT NET_AMOUNT), SUM(DISTINCT NET_AMOUNT), COUNT(*) FROM AUDIT_SPLIT");
    ASSERT_EQ(whole.size(), 1u);
    double sum = 0;
    for (double v : nets) sum += v;
    // COUNT and SUM of distinct net amounts must equal the size and the sum of the set of doubles
    // from the scan.
    EXPECT_EQ(std::stol(*whole[0][0]), static_cast<long>(nets.size()));
    EXPECT_NEAR(Num(whole[0][1]), sum, 0.005);
    EXPECT_EQ(std::stol(*whole[0][2]), static_cast<long>(splits.size()));
    const Rows grouped = QueryBothWays(
        "SELECT NOMINAL_CODE, COUNT(DISTINCT TRAN_NUMBER), COUNT(*) FROM AUDIT_SPLIT GROUP BY "
        "NOMINAL_CODE");
    ASSERT_EQ(grouped.size(), codes.size());
    // Each group's distinct transaction count must equal the size of its reference set.
    for (const Row& r : grouped)
        EXPECT_EQ(std::stol(*r[1]), static_cast<long>(transByCode[lower(r[0].value_or(""))].size()))
            << r[0].value_or("");
    // Over no rows: one row of 0 and NULL.
    const Rows none = Query(
        "SELECT COUNT(DISTINCT NET_AMOUNT), SUM(DISTINCT NET_AMOUNT) FROM AUDIT_SPLIT WHERE "
        "TRAN_NUMBER < 0");
    // An aggregate over no rows still yields exactly one row, and the count in it is "0".
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0][0], Value("0"));

    // Unsupported forms name what they are.
    const auto [state, message] =
        Failure("SELECT COUNT(DISTINCT NET_AMOUNT), COUNT(DISTINCT TRAN_NUMBER) FROM AUDIT_SPLIT");
    EXPECT_EQ(state, "S1C00");
    EXPECT_EQ(message, "Driver not capable: DISTINCT aggregates of different columns");
    // Only the message is checked here: it must name the long-text column that DISTINCT was
    // refused on.
    EXPECT_NE(Failure("SELECT DISTINCT DETAILS FROM SALES_CONTACT").second.find("DETAILS"),
              std::string::npos);
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"SELECT UPPER(NAME) FROM SALES_LEDGER", "S1C00 Driver not capable: function UPPER"},
        {"SELECT NAME FROM SALES_LEDGER WHERE LEFT(NAME, 1) = 'A'",
         "S1C00 Driver not capable: function LEFT"},
        {"SELECT CASE WHEN BALANCE > 0 THEN 1 END FROM SALES_LEDGER",
         "S1C00 Driver not capable: CASE"},
        {"SELECT NOPE FROM SALES_LEDGER", "S0022 Column not found: NOPE"},
    };
    // Each refused statement must give exactly this SQLSTATE and message.
    for (const auto& [sql, want] : refused) {
        const auto [st, msg] = Failure(sql);
        EXPECT_EQ(st + " " + msg, want) << sql;
    }
}

TEST_F(ValuesApi, ParameterInTheSelectListAndLedgerRounding) {
    const Rows refs = Query("SELECT ACCOUNT_REF FROM SALES_LEDGER");
    for (const auto& [param, text] : std::vector<std::pair<Param, std::string>>{
             {TextParam("hello"), "hello"},
             {MakeParam(SQL_C_LONG, SQL_INTEGER, SQLINTEGER{42}), "42"},
             {MakeParam(SQL_C_DOUBLE, SQL_DOUBLE, 3.75), "3.75"}}) {
        // Every row returns the bound value as text, for example 42 as "42" and 3.75 as "3.75".
        const Rows got = Query("SELECT ?, ACCOUNT_REF FROM SALES_LEDGER", {param});
        ASSERT_EQ(got.size(), refs.size());
        for (const Row& r : got) EXPECT_EQ(r[0], Value(text));
    }

    // Money rounded by the ledger's rules is the double of its own text, so
    // comparing with the text finds the row.
    ASSERT_EQ(SQLExecDirect(stmt_, (SQLCHAR*)"SELECT OUTSTANDING, TRAN_NUMBER FROM AUDIT_HEADER",
                            SQL_NTS),
              SQL_SUCCESS);
    std::vector<std::pair<std::string, long>> samples;
    size_t rows = 0;
    while (SQLFetch(stmt_) == SQL_SUCCESS) {
        double d = 0;
        char text[64] = {};
        SQLINTEGER tran = 0;
        SQLLEN len = 0;
        // A fixed-size C type needs no buffer length, so 0 is passed; a NULL OUTSTANDING skips the
        // row.
        ASSERT_EQ(SQLGetData(stmt_, 1, SQL_C_DOUBLE, &d, 0, &len), SQL_SUCCESS);
        if (len == SQL_NULL_DATA) continue;
        // The same column is read a second time as text, so the driver must allow repeated
        // SQLGetData on one column.
        ASSERT_EQ(SQLGetData(stmt_, 1, SQL_C_CHAR, text, sizeof text, &len), SQL_SUCCESS);
        ASSERT_EQ(SQLGetData(stmt_, 2, SQL_C_LONG, &tran, 0, &len), SQL_SUCCESS);
        // The double must equal exactly the value parsed from the text of the same field.
        EXPECT_EQ(d, std::strtod(text, nullptr)) << text;
        ++rows;
        // At most 20 non-zero amounts are kept as samples.
        if (d != 0 && samples.size() < 20) samples.push_back({text, tran});
    }
    SQLFreeStmt(stmt_, SQL_CLOSE);
    ASSERT_GT(rows, 10u);
    ASSERT_FALSE(samples.empty());
    for (const auto& [text, tran] : samples) {
        // The amount's text is used as a literal, and TRAN_NUMBER pins the row, so exactly one row
        // must match.
        const Rows hit = Query("SELECT TRAN_NUMBER FROM AUDIT_HEADER WHERE OUTSTANDING = " + text +
                               " AND TRAN_NUMBER = " + std::to_string(tran));
        EXPECT_EQ(hit.size(), 1u) << text;
    }
}

}  // namespace
