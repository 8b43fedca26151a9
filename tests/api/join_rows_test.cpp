// Joins whose rows once depended on how the tables were read: a table read
// again as the inner table of a join (the chart files of CATEGORY), one table
// used twice in a statement, the joins along the dictionary's relationships
// with index use on and off, and joins written in every table order (the
// planner chooses the order and each table's path). Every expected result is
// worked out here from plain reads made with index use off.

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "schema/dictionary.h"
#include "tests/api/dm_fixture.h"

using vantor::test::Diagnostic;
using vantor::test::DmConnection;
using vantor::test::OdbcConfig;

namespace {

using Value = std::optional<std::string>;  // nullopt = NULL
using Row = std::vector<Value>;
using Rows = std::vector<Row>;

Rows Sorted(Rows r) {
    std::sort(r.begin(), r.end());
    return r;
}

class JoinRows : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
#ifdef VANTOR_MKCOMPANY
        cfg_ = new OdbcConfig("join-rows");
        const std::string dir = vantor::test::GenerateCompany(*cfg_, "company");
        if (dir.empty()) return;
        cfg_->AddDsn("JoinIdx", {{"DataPathname", dir}});
        cfg_->AddDsn("JoinNoIdx", {{"DataPathname", dir}, {"UseIndex", "No"}});
        ready_ = true;
#endif
    }
    static void TearDownTestSuite() {
        delete cfg_;
        cfg_ = nullptr;
    }

    void SetUp() override {
        if (!ready_) GTEST_SKIP() << "no generated company";
        for (const char* dsn : {"JoinIdx", "JoinNoIdx"}) {
            auto c = std::make_unique<DmConnection>();
            ASSERT_EQ(c->Connect(dsn, "OVERSEE", "Secret1"), SQL_SUCCESS) << dsn;
            conns_.push_back(std::move(c));
        }
    }

    // Every row of the statement, each column read as text, on the
    // connection with index use on (indexed) or off; through a keyset cursor
    // (rows rebuilt from their records at every fetch) when asked.
    Rows Query(const std::string& sql, bool indexed, bool keyset = false) {
        DmConnection& c = *conns_[indexed ? 0 : 1];
        Rows rows;
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        EXPECT_EQ(SQLAllocStmt(c.dbc, &stmt), SQL_SUCCESS);
        if (keyset) {
            EXPECT_TRUE(
                SQL_SUCCEEDED(SQLSetStmtOption(stmt, SQL_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN)));
        }
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
        EXPECT_EQ(rc, SQL_SUCCESS) << sql << ": " << Diagnostic(c.env, c.dbc, stmt).message;
        SQLSMALLINT n = 0;
        if (rc == SQL_SUCCESS) {
            EXPECT_EQ(SQLNumResultCols(stmt, &n), SQL_SUCCESS);
        }
        while (rc == SQL_SUCCESS && (rc = SQLFetch(stmt)) == SQL_SUCCESS) {
            Row row;
            for (SQLUSMALLINT col = 1; col <= n; ++col) {
                char buf[512] = {};
                SQLLEN len = 0;
                EXPECT_TRUE(
                    SQL_SUCCEEDED(SQLGetData(stmt, col, SQL_C_CHAR, buf, sizeof buf, &len)));
                row.push_back(len == SQL_NULL_DATA ? Value() : Value(buf));
            }
            rows.push_back(std::move(row));
        }
        SQLFreeStmt(stmt, SQL_DROP);
        return rows;
    }
    // A plain read of one table with index use off: the reference rows.
    Rows Plain(const std::string& sql) {
        return Query(sql, false);
    }

    static inline OdbcConfig* cfg_ = nullptr;
    static inline bool ready_ = false;
    std::vector<std::unique_ptr<DmConnection>> conns_;
};

// The rows of a nested loop over two full reads that keeps the pairs `match`
// accepts, each the left row's columns then the right row's.
Rows NestedLoop(const Rows& left, const Rows& right,
                const std::function<bool(const Row&, const Row&)>& match) {
    Rows out;
    for (const Row& l : left)
        for (const Row& r : right)
            if (match(l, r)) {
                Row row = l;
                row.insert(row.end(), r.begin(), r.end());
                out.push_back(std::move(row));
            }
    return Sorted(out);
}

// The same with the left rows that match nothing kept once, with nulls.
Rows LeftLoop(const Rows& left, const Rows& right, size_t rightWidth,
              const std::function<bool(const Row&, const Row&)>& match) {
    Rows out = NestedLoop(left, right, match);
    for (const Row& l : left) {
        bool any = false;
        for (const Row& r : right) any = any || match(l, r);
        if (any) continue;
        Row row = l;
        row.resize(l.size() + rightWidth);
        out.push_back(std::move(row));
    }
    return Sorted(out);
}

bool SameText(const Value& a, const Value& b) {
    return a && b && *a == *b;
}

bool IsOneOf(const Value& v, std::initializer_list<const char*> texts) {
    for (const char* t : texts)
        if (v && *v == t) return true;
    return false;
}

TEST_F(JoinRows, TablesReadAgainAndUsedTwiceGiveTheRowsOfTheirTables) {
    const Rows ledger = Plain("SELECT ACCOUNT_REF FROM SALES_LEDGER");
    const Rows categories = Plain("SELECT CHART, CATEGORY, NAME FROM CATEGORY");
    const Rows titles = Plain("SELECT CHART, CATEGORY, TITLE FROM CAT_TITLE");
    const Rows charts = Plain("SELECT CHART, NAME FROM CHART_LIST");
    const Rows headers = Plain("SELECT ACCOUNT_REF, TYPE, TRAN_NUMBER FROM AUDIT_HEADER");
    const Rows suppliers = Plain("SELECT ACCOUNT_REF FROM PURCHASE_LEDGER");
    ASSERT_GT(ledger.size(), 1u);
    ASSERT_GT(categories.size(), 1u);
    std::set<std::string> chartsSeen;
    for (const Row& c : categories) chartsSeen.insert(*c[0]);
    ASSERT_GT(chartsSeen.size(), 1u) << "the company needs several charts";
    auto all = [](const Row&, const Row&) { return true; };
    auto byFirst = [](const Row& l, const Row& r) { return SameText(l[0], r[0]); };
    auto byTwo = [](const Row& l, const Row& r) {
        return SameText(l[0], r[0]) && SameText(l[1], r[1]);
    };
    struct Case {
        std::string name, sql;
        Rows expected;
    };
    const std::vector<Case> cases = {
        {"the chart files read again for every ledger account",
         "SELECT L.ACCOUNT_REF, C.CHART, C.CATEGORY, C.NAME FROM SALES_LEDGER L, CATEGORY C",
         NestedLoop(ledger, categories, all)},
        {"the chart files read again under every category title",
         "SELECT T.CHART, T.CATEGORY, T.TITLE, C.CHART, C.CATEGORY, C.NAME FROM CAT_TITLE T, "
         "CATEGORY C WHERE T.CHART = C.CHART",
         NestedLoop(titles, categories, byFirst)},
        {"titles and lines by chart and category",
         "SELECT T.CHART, T.CATEGORY, T.TITLE, C.CHART, C.CATEGORY, C.NAME FROM CAT_TITLE T, "
         "CATEGORY C WHERE T.CHART = C.CHART AND T.CATEGORY = C.CATEGORY",
         NestedLoop(titles, categories, byTwo)},
        {"CATEGORY joined to itself by chart",
         "SELECT A.CHART, A.CATEGORY, A.NAME, B.CHART, B.CATEGORY, B.NAME FROM CATEGORY A, "
         "CATEGORY B WHERE A.CHART = B.CHART",
         NestedLoop(categories, categories, byFirst)},
        {"CATEGORY twice without a condition",
         "SELECT A.CHART, A.CATEGORY, A.NAME, B.CHART, B.CATEGORY, B.NAME FROM CATEGORY A, "
         "CATEGORY B",
         NestedLoop(categories, categories, all)},
        {"the chart list over every category line",
         "SELECT C.CHART, C.CATEGORY, C.NAME, L.CHART, L.NAME FROM CATEGORY C, CHART_LIST L",
         NestedLoop(categories, charts, all)},
        {"a ledger joined to itself",
         "SELECT A.ACCOUNT_REF, B.ACCOUNT_REF FROM SALES_LEDGER A, SALES_LEDGER B WHERE "
         "A.ACCOUNT_REF = B.ACCOUNT_REF",
         NestedLoop(ledger, ledger, byFirst)},
        // A ledger's transactions are those of its own kind: a supplier that
        // shares a customer's reference adds none to the customer.
        {"a customer's own transactions",
         "SELECT M.ACCOUNT_REF, D.ACCOUNT_REF, D.TYPE, D.TRAN_NUMBER FROM SALES_LEDGER M, "
         "AUDIT_HEADER D WHERE M.ACCOUNT_REF = D.ACCOUNT_REF",
         NestedLoop(
             ledger, headers,
             [](const Row& l, const Row& r) {
                 return SameText(l[0], r[0]) && IsOneOf(r[1], {"SI", "SC", "SR", "SA", "SD"});
             })},
        {"every customer with its own transactions or none",
         "SELECT M.ACCOUNT_REF, D.ACCOUNT_REF, D.TYPE, D.TRAN_NUMBER FROM SALES_LEDGER M "
         "LEFT OUTER JOIN AUDIT_HEADER D ON M.ACCOUNT_REF = D.ACCOUNT_REF",
         LeftLoop(ledger, headers, 3,
                  [](const Row& l, const Row& r) {
                      return SameText(l[0], r[0]) && IsOneOf(r[1], {"SI", "SC", "SR", "SA", "SD"});
                  })},
        // Named first in JOIN ... ON notation the headers are read before
        // the ledger, still keeping only the ledger's own kind.
        {"the headers first, joined to their customer by ON",
         "SELECT D.ACCOUNT_REF, D.TYPE, D.TRAN_NUMBER, M.ACCOUNT_REF FROM AUDIT_HEADER D "
         "INNER JOIN SALES_LEDGER M ON D.ACCOUNT_REF = M.ACCOUNT_REF",
         NestedLoop(
             headers, ledger,
             [](const Row& l, const Row& r) {
                 return SameText(l[0], r[0]) && IsOneOf(l[1], {"SI", "SC", "SR", "SA", "SD"});
             })},
        {"the headers first, joined to their supplier by ON",
         "SELECT D.ACCOUNT_REF, D.TYPE, D.TRAN_NUMBER, M.ACCOUNT_REF FROM AUDIT_HEADER D "
         "JOIN PURCHASE_LEDGER M ON D.ACCOUNT_REF = M.ACCOUNT_REF",
         NestedLoop(
             headers, suppliers,
             [](const Row& l, const Row& r) {
                 return SameText(l[0], r[0]) && IsOneOf(l[1], {"PI", "PC", "PP", "PA", "PD"});
             })},
        {"a supplier's own transactions",
         "SELECT M.ACCOUNT_REF, D.ACCOUNT_REF, D.TYPE, D.TRAN_NUMBER FROM PURCHASE_LEDGER M, "
         "AUDIT_HEADER D WHERE M.ACCOUNT_REF = D.ACCOUNT_REF",
         NestedLoop(
             suppliers, headers,
             [](const Row& l, const Row& r) {
                 return SameText(l[0], r[0]) && IsOneOf(r[1], {"PI", "PC", "PP", "PA", "PD"});
             })},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.expected.empty()) << c.name;
        for (bool indexed : {true, false})
            EXPECT_EQ(Sorted(Query(c.sql, indexed)), c.expected)
                << c.name << (indexed ? " (index use on)" : " (index use off)") << ": " << c.sql;
        EXPECT_EQ(Sorted(Query(c.sql, true, true)), c.expected)
            << c.name << " (keyset cursor): " << c.sql;
    }
}

TEST_F(JoinRows, SuppliersSharingCustomerReferencesAreInTheCompany) {
    // The ledger cases above only tell the two meanings apart when a
    // reference is both a customer's and a supplier's with transactions.
    std::set<std::string> customers;
    for (const Row& r : Plain("SELECT ACCOUNT_REF FROM SALES_LEDGER")) customers.insert(*r[0]);
    size_t shared = 0;
    for (const Row& r : Plain("SELECT ACCOUNT_REF, TYPE FROM AUDIT_HEADER"))
        if (customers.count(*r[0]) && IsOneOf(r[1], {"PI", "PC", "PP", "PA", "PD"})) ++shared;
    EXPECT_GT(shared, 0u);
}

// The first `n` columns a table shows (long texts left out), each prefixed
// with the alias: enough to tell its rows apart.
std::string ColumnsOf(const std::string& table, const std::string& alias, size_t n) {
    for (const vantor::TABLEDEF* t = vantor::schema::kBaseTables; t->name != nullptr; ++t) {
        if (table != t->name) continue;
        std::string out;
        for (const vantor::COLUMNDEF* c = t->columns; c->name != nullptr && n > 0; ++c) {
            if ((c->tableOnly != 0 && c->tableOnly != t->id) || c->sqlType == SQL_LONGVARCHAR)
                continue;
            out += (out.empty() ? "" : ", ") + alias + "." + c->name;
            --n;
        }
        return out;
    }
    return alias + ".*";
}

TEST_F(JoinRows, EveryRelationshipJoinIsTheSameWithIndexUseOnAndOff) {
    // Each linked relationship of the dictionary, master first and detail
    // first: the rows read along the relationship equal those the join
    // condition selects from plain reads.
    size_t tried = 0;
    for (const vantor::schema::RELATIONSHIP* r = vantor::schema::kRelationships;
         r->masterTable != nullptr; ++r) {
        if (!r->linked) continue;
        const std::string m = r->masterTable, d = r->detailTable;
        const std::string cond =
            "M." + std::string(r->masterColumn) + " = D." + std::string(r->detailColumn);
        for (bool masterFirst : {true, false}) {
            const std::string sql =
                "SELECT " + ColumnsOf(m, "M", 6) + ", " + ColumnsOf(d, "D", 6) + " FROM " +
                (masterFirst ? m + " M, " + d + " D" : d + " D, " + m + " M") + " WHERE " + cond;
            const Rows indexed = Sorted(Query(sql, true));
            const Rows plain = Sorted(Query(sql, false));
            EXPECT_EQ(indexed.size(), plain.size()) << "relationship " << r->id << ": " << sql;
            EXPECT_EQ(indexed, plain) << "relationship " << r->id << ": " << sql;
            if (!indexed.empty()) ++tried;
        }
    }
    EXPECT_GT(tried, 20u) << "most relationships should have rows in the generated company";
}

}  // namespace

namespace {

TEST_F(JoinRows, EveryTableReadAgainAsTheInnerTableOfAJoin) {
    // Each table of the dictionary (data files, chart files, report output
    // files, tables made from one record) joined to itself without a
    // condition: every row pairs with every row, so the inner reference is
    // read again in full once for every outer row.
    size_t tried = 0;
    for (const auto* list : {vantor::schema::kBaseTables, vantor::schema::kRemittanceTables})
        for (const vantor::TABLEDEF* t = list; t->name != nullptr; ++t) {
            const std::string name = t->name;
            const Rows count = Plain("SELECT COUNT(*) FROM " + name);
            ASSERT_EQ(count.size(), 1u) << name;
            const long n = std::stol(*count[0][0]);
            if (n == 0 || n > 150) continue;
            ++tried;
            const std::string sql = "SELECT COUNT(*) FROM " + name + " A, " + name + " B";
            for (bool indexed : {true, false}) {
                const Rows pairs = Query(sql, indexed);
                ASSERT_EQ(pairs.size(), 1u) << sql;
                EXPECT_EQ(std::stol(*pairs[0][0]), n * n)
                    << sql << (indexed ? " (index use on)" : " (index use off)");
            }
        }
    EXPECT_GT(tried, 30u);
}

}  // namespace

namespace {

// A join whose tables the planner may read in any order: the tables in the
// order the relationships expect (masters first), the equalities that join
// them, and the WHERE filters tried on top ("" for none). Every filter keeps
// some rows.
struct JoinShape {
    std::string name;
    std::vector<std::pair<std::string, std::string>> tables;  // table, alias
    std::vector<std::string> joins;
    std::string columns;
    std::vector<std::string> filters;
};

// Whether the condition names the alias ("S." in "S.HEADER_NUMBER = ...").
bool Names(const std::string& cond, const std::string& alias) {
    return cond.find(alias + ".") != std::string::npos;
}

// The statement with the tables in `order`: in the comma notation with every
// condition in WHERE, or (join) as INNER JOINs, each ON holding the equalities
// that reach back to the tables before it; "" when a table has none.
std::string JoinSql(const JoinShape& j, const std::vector<size_t>& order, const std::string& filter,
                    bool join) {
    std::string from, where;
    std::vector<bool> used(j.joins.size(), false);
    for (size_t k = 0; k < order.size(); ++k) {
        const auto& [table, alias] = j.tables[order[k]];
        if (k == 0 || !join) {
            from += (k == 0 ? "" : ", ") + table + " " + alias;
            continue;
        }
        std::string on;
        for (size_t c = 0; c < j.joins.size(); ++c) {
            if (used[c] || !Names(j.joins[c], alias)) continue;
            bool placed = true;
            for (const auto& t2 : j.tables) {
                const std::string& a2 = t2.second;
                if (a2 == alias || !Names(j.joins[c], a2)) continue;
                bool before = false;
                for (size_t p = 0; p < k; ++p) before = before || j.tables[order[p]].second == a2;
                placed = placed && before;
            }
            if (!placed) continue;
            used[c] = true;
            on += (on.empty() ? "" : " AND ") + j.joins[c];
        }
        if (on.empty()) return "";
        from += " INNER JOIN " + table + " " + alias + " ON " + on;
    }
    for (size_t c = 0; c < j.joins.size(); ++c)
        if (!used[c]) where += (where.empty() ? "" : " AND ") + j.joins[c];
    if (!filter.empty()) where += (where.empty() ? "" : " AND ") + filter;
    return "SELECT " + j.columns + " FROM " + from + (where.empty() ? "" : " WHERE " + where);
}

TEST_F(JoinRows, EveryTableOrderGivesTheRowsOfTheRelationshipOrder) {
    const std::vector<JoinShape> shapes = {
        {"header and splits along their relationship",
         {{"AUDIT_HEADER", "H"}, {"AUDIT_SPLIT", "S"}},
         {"S.HEADER_NUMBER = H.HEADER_NUMBER"},
         "H.HEADER_NUMBER, H.TYPE, S.SPLIT_NUMBER, S.NET_AMOUNT",
         {"", "S.SPLIT_NUMBER BETWEEN 5 AND 300", "H.HEADER_NUMBER < 40",
          "S.SPLIT_NUMBER IN (1, 2, 3, 50, 3.5, 2, 700)", "S.SPLIT_NUMBER > 900",
          "H.HEADER_NUMBER = 7"}},
        {"VAT lines and their header (record-number key)",
         {{"AUDIT_HEADER", "H"}, {"AUDIT_VAT", "V"}},
         {"V.HEADER_NUMBER = H.HEADER_NUMBER"},
         "H.HEADER_NUMBER, H.DETAILS, V.SPLIT_NUMBER, V.TAX_CODE",
         {"", "V.SPLIT_NUMBER BETWEEN 1 AND 200", "V.SPLIT_NUMBER <= 150"}},
        {"invoice items and their invoice",
         {{"INVOICE", "N"}, {"INVOICE_ITEM", "I"}},
         {"I.INVOICE_NUMBER = N.INVOICE_NUMBER"},
         "N.INVOICE_NUMBER, N.ACCOUNT_REF, I.STOCK_CODE, I.QUANTITY",
         {"", "N.INVOICE_NUMBER BETWEEN 3 AND 20"}},
        {"stock transactions and their stock item",
         {{"STOCK", "K"}, {"STOCK_TRAN", "T"}},
         {"T.STOCK_CODE = K.STOCK_CODE"},
         "K.STOCK_CODE, K.DESCRIPTION, T.TRAN_NUMBER, T.QUANTITY",
         {"", "T.TRAN_NUMBER BETWEEN 10 AND 60"}},
        {"allocations of splits (record number of the split)",
         {{"AUDIT_SPLIT", "S"}, {"AUDIT_USAGE", "U"}},
         {"U.SPLIT_NUMBER = S.SPLIT_NUMBER"},
         "S.SPLIT_NUMBER, S.NET_AMOUNT, U.USAGE_NUMBER, U.AMOUNT",
         {"", "U.USAGE_NUMBER < 100"}},
        {"VAT lines and splits by record number, outside every relationship",
         {{"AUDIT_SPLIT", "S"}, {"AUDIT_VAT", "V"}},
         {"V.SPLIT_NUMBER = S.SPLIT_NUMBER"},
         "S.SPLIT_NUMBER, S.DETAILS, V.SPLIT_NUMBER, V.TAX_CODE",
         {"", "S.SPLIT_NUMBER BETWEEN 20 AND 400"}},
        {"invoices and customers by a text key outside every relationship",
         {{"SALES_LEDGER", "L"}, {"INVOICE", "N"}},
         {"N.ACCOUNT_REF = L.ACCOUNT_REF"},
         "L.ACCOUNT_REF, L.NAME, N.INVOICE_NUMBER",
         {"", "N.INVOICE_NUMBER < 30"}},
        {"invoices and orders by numbers kept in a text index",
         {{"INVOICE", "N"}, {"SALES_ORDER", "O"}},
         {"O.ORDER_NUMBER = N.INVOICE_NUMBER"},
         "N.INVOICE_NUMBER, N.ACCOUNT_REF, O.ORDER_NUMBER, O.ACCOUNT_REF",
         {"", "O.ORDER_NUMBER IN (2, 3, 5, 8)"}},
        {"headers and splits by a numeric index outside every relationship",
         {{"AUDIT_HEADER", "H"}, {"AUDIT_SPLIT", "S"}},
         {"S.TRAN_NUMBER = H.TRAN_NUMBER"},
         "H.HEADER_NUMBER, H.TRAN_NUMBER, S.SPLIT_NUMBER",
         {"", "H.HEADER_NUMBER BETWEEN 10 AND 90"}},
        {"header, splits and nominal accounts",
         {{"AUDIT_HEADER", "H"}, {"AUDIT_SPLIT", "S"}, {"NOMINAL_LEDGER", "A"}},
         {"S.HEADER_NUMBER = H.HEADER_NUMBER", "S.NOMINAL_CODE = A.ACCOUNT_REF"},
         "H.HEADER_NUMBER, S.SPLIT_NUMBER, A.ACCOUNT_REF, A.NAME",
         {"", "S.SPLIT_NUMBER BETWEEN 30 AND 330", "H.HEADER_NUMBER IN (2, 9, 40, 41)"}},
        {"headers, splits of the same details (a hash join) and nominal accounts",
         {{"AUDIT_HEADER", "H"}, {"AUDIT_SPLIT", "S"}, {"NOMINAL_LEDGER", "A"}},
         {"S.DETAILS = H.DETAILS", "S.NOMINAL_CODE = A.ACCOUNT_REF"},
         "H.HEADER_NUMBER, S.SPLIT_NUMBER, A.ACCOUNT_REF",
         {"H.HEADER_NUMBER < 40", "S.SPLIT_NUMBER BETWEEN 30 AND 330"}},
        {"invoices, their items and the items' stock",
         {{"INVOICE", "N"}, {"INVOICE_ITEM", "I"}, {"STOCK", "K"}},
         {"I.INVOICE_NUMBER = N.INVOICE_NUMBER", "I.STOCK_CODE = K.STOCK_CODE"},
         "N.INVOICE_NUMBER, I.STOCK_CODE, K.DESCRIPTION",
         {"", "N.INVOICE_NUMBER > 10"}},
    };
    for (const JoinShape& j : shapes) {
        std::vector<size_t> written(j.tables.size());
        for (size_t k = 0; k < written.size(); ++k) written[k] = k;
        for (const std::string& filter : j.filters) {
            const Rows expected = Sorted(Query(JoinSql(j, written, filter, false), false));
            ASSERT_FALSE(expected.empty()) << j.name << " " << filter;
            std::vector<size_t> order = written;
            do {
                for (bool join : {false, true}) {
                    const std::string sql = JoinSql(j, order, filter, join);
                    if (sql.empty()) continue;
                    for (bool indexed : {true, false})
                        EXPECT_EQ(Sorted(Query(sql, indexed)), expected)
                            << j.name << (indexed ? " (index use on): " : " (index use off): ")
                            << sql;
                }
            } while (std::next_permutation(order.begin(), order.end()));
        }
    }
}

// Both null, or numbers closer than the comparison's tolerance.
bool SameNumber(const Value& a, const Value& b) {
    if (!a || !b) return !a && !b;
    return std::fabs(std::stod(*a) - std::stod(*b)) < 5e-9;
}

// Both null, or texts equal without regard to letter case.
bool SameTextAnyCase(const Value& a, const Value& b) {
    if (!a || !b) return !a && !b;
    return a->size() == b->size() &&
           std::equal(a->begin(), a->end(), b->begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Joins on columns that no relationship, index or record number serves: the
// inner table is hash-joined with index use on and read whole for every row
// with it off; both give the rows worked out here from plain reads. Text
// without regard to case, amounts with duplicates on both sides, dates that
// are NULL on both sides (NULL = NULL holds), an outer join whose optional
// side is hash-joined, and a join whose inner side has no rows.
TEST_F(JoinRows, JoinsOutsideEveryPathGiveTheNestedLoopsRows) {
    const Rows splits = Plain("SELECT SPLIT_NUMBER, DETAILS, NET_AMOUNT FROM AUDIT_SPLIT");
    const Rows headers =
        Plain("SELECT HEADER_NUMBER, DETAILS, NET_AMOUNT, DATE_FROM FROM AUDIT_HEADER");
    const Rows customers = Plain("SELECT ACCOUNT_REF, NAME FROM SALES_LEDGER");
    ASSERT_GT(splits.size(), 1u);
    ASSERT_GT(headers.size(), 1u);
    Rows firstHeaders;
    for (const Row& h : headers)
        if (h[0] && std::stol(*h[0]) <= 30) firstHeaders.push_back(h);
    const Rows noRows;
    struct Case {
        std::string name, sql;
        Rows expected;
    };
    const std::vector<Case> cases = {
        {"splits and headers by their details",
         "SELECT S.SPLIT_NUMBER, S.DETAILS, S.NET_AMOUNT, H.HEADER_NUMBER, H.DETAILS, "
         "H.NET_AMOUNT, H.DATE_FROM FROM AUDIT_SPLIT S, AUDIT_HEADER H WHERE S.DETAILS = H.DETAILS",
         NestedLoop(splits, headers,
                    [](const Row& l, const Row& r) { return SameTextAnyCase(l[1], r[1]); })},
        {"the same written with ON and the headers first",
         "SELECT H.HEADER_NUMBER, H.DETAILS, H.NET_AMOUNT, H.DATE_FROM, S.SPLIT_NUMBER, "
         "S.DETAILS, S.NET_AMOUNT FROM AUDIT_HEADER H INNER JOIN AUDIT_SPLIT S ON "
         "H.DETAILS = S.DETAILS",
         NestedLoop(headers, splits,
                    [](const Row& l, const Row& r) { return SameTextAnyCase(l[1], r[1]); })},
        {"splits and headers by amount",
         "SELECT S.SPLIT_NUMBER, S.DETAILS, S.NET_AMOUNT, H.HEADER_NUMBER, H.DETAILS, "
         "H.NET_AMOUNT, H.DATE_FROM FROM AUDIT_SPLIT S, AUDIT_HEADER H WHERE "
         "H.NET_AMOUNT = S.NET_AMOUNT",
         NestedLoop(splits, headers,
                    [](const Row& l, const Row& r) { return SameNumber(l[2], r[2]); })},
        {"headers by a date that is null on both sides",
         "SELECT A.HEADER_NUMBER, A.DETAILS, A.NET_AMOUNT, A.DATE_FROM, B.HEADER_NUMBER, "
         "B.DETAILS, B.NET_AMOUNT, B.DATE_FROM FROM AUDIT_HEADER A, AUDIT_HEADER B WHERE "
         "A.HEADER_NUMBER <= 30 AND A.DATE_FROM = B.DATE_FROM",
         NestedLoop(firstHeaders, headers,
                    [](const Row& l, const Row& r) { return SameTextAnyCase(l[3], r[3]); })},
        {"every customer with the headers that carry its name, or none",
         "SELECT L.ACCOUNT_REF, L.NAME, H.HEADER_NUMBER, H.DETAILS, H.NET_AMOUNT, H.DATE_FROM "
         "FROM SALES_LEDGER L LEFT OUTER JOIN AUDIT_HEADER H ON L.NAME = H.DETAILS",
         LeftLoop(customers, headers, 4,
                  [](const Row& l, const Row& r) { return SameTextAnyCase(l[1], r[1]); })},
        {"an inner side without rows",
         "SELECT S.SPLIT_NUMBER, S.DETAILS, S.NET_AMOUNT, H.HEADER_NUMBER, H.DETAILS, "
         "H.NET_AMOUNT, H.DATE_FROM FROM AUDIT_SPLIT S, AUDIT_HEADER H WHERE "
         "S.DETAILS = H.DETAILS AND H.HEADER_NUMBER < 0",
         noRows},
    };
    for (const Case& c : cases) {
        for (bool indexed : {true, false})
            EXPECT_EQ(Sorted(Query(c.sql, indexed)), c.expected)
                << c.name << (indexed ? " (index use on)" : " (index use off)") << ": " << c.sql;
        EXPECT_EQ(Sorted(Query(c.sql, true, true)), c.expected)
            << c.name << " (keyset cursor): " << c.sql;
    }
}

}  // namespace
