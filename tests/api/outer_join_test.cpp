// Outer joins through the driver manager, checked against a reference join
// computed here: the three tables of a sales ledger report (accounts,
// invoices, invoice items) are read with plain single-table SELECTs and
// joined by a small nested loop, in every notation the driver accepts - LEFT
// and RIGHT JOIN, the {oj} escape, chains with and without parentheses, INNER
// joins among them, and the old "*=" and "(+)" marks - with WHERE clauses on
// either side, with index use on and off. Rows and totals must both agree.

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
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

// The reference's tables, in the slots of a joined row.
enum Slot { kL = 0, kI = 1, kT = 2 };
// A joined row: one record per table, null for a table that stands for nulls.
using Joined = std::array<const Row*, 3>;
using Pred = std::function<bool(const Joined&)>;

// Columns read from each table (the key first).
//   L: ACCOUNT_REF, BALANCE
//   I: INVOICE_NUMBER, ACCOUNT_REF
//   T: INVOICE_NUMBER, ITEM_NUMBER
Value Col(const Joined& j, Slot s, size_t c) {
    return j[s] ? (*j[s])[c] : Value();
}

double Num(const Value& v) {
    return v ? std::stod(*v) : 0.0;
}

// The dialect's comparisons: NULL equals NULL, a NULL against a value is
// false, texts compare without regard to case (the keys here are upper-case).
bool Eq(const Value& a, const Value& b) {
    if (!a || !b) return !a && !b;
    return *a == *b;
}
bool NumGt(const Value& a, double b) {
    return a && std::stod(*a) > b;
}
bool TextGe(const Value& a, const std::string& b) {
    return a && *a >= b;
}

// Account to invoice, invoice to item.
bool LtoI(const Joined& j) {
    return Eq(Col(j, kL, 0), Col(j, kI, 1));
}
bool ItoT(const Joined& j) {
    return Eq(Col(j, kI, 0), Col(j, kT, 0));
}
// Every invoice has items: only the items after the second leave some
// invoices without a match.
bool ItoLaterT(const Joined& j) {
    return ItoT(j) && NumGt(Col(j, kT, 1), 2);
}

// A set of joined rows and the joins that build it.
struct Rel {
    std::vector<Joined> rows;

    static Rel Of(const Rows& table, Slot s) {
        Rel r;
        for (const Row& row : table) {
            Joined j{};
            j[s] = &row;
            r.rows.push_back(j);
        }
        return r;
    }
    // Every row of this relation with its matches in the table (slot s), or
    // once with nulls when it has none.
    Rel Left(const Rows& table, Slot s, const Pred& on) const {
        Rel out;
        for (const Joined& l : rows) {
            bool any = false;
            for (const Row& r : table) {
                Joined j = l;
                j[s] = &r;
                if (on(j)) {
                    out.rows.push_back(j);
                    any = true;
                }
            }
            if (!any) {
                Joined j = l;
                j[s] = nullptr;
                out.rows.push_back(j);
            }
        }
        return out;
    }
    Rel Inner(const Rows& table, Slot s, const Pred& on) const {
        Rel out;
        for (const Joined& l : rows)
            for (const Row& r : table) {
                Joined j = l;
                j[s] = &r;
                if (on(j)) out.rows.push_back(j);
            }
        return out;
    }
    // Every record of the table (slot s) with its matches in this relation,
    // or once with this relation's tables null.
    Rel Right(const Rows& table, Slot s, const Pred& on) const {
        Rel out;
        for (const Row& r : table) {
            bool any = false;
            for (const Joined& l : rows) {
                Joined j = l;
                j[s] = &r;
                if (on(j)) {
                    out.rows.push_back(j);
                    any = true;
                }
            }
            if (!any) {
                Joined j{};
                j[s] = &r;
                out.rows.push_back(j);
            }
        }
        return out;
    }
    Rel Where(const Pred& p) const {
        Rel out;
        for (const Joined& j : rows)
            if (p(j)) out.rows.push_back(j);
        return out;
    }
};

class OuterJoinApi : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
#ifdef VANTOR_MKCOMPANY
        cfg_ = new OdbcConfig("outer-join-suite");
        const std::string dir = vantor::test::GenerateCompany(*cfg_, "company");
        if (dir.empty()) return;
        cfg_->AddDsn("OuterIdx", {{"DataPathname", dir}});
        cfg_->AddDsn("OuterNoIdx", {{"DataPathname", dir}, {"UseIndex", "No"}});
        ready_ = true;
#endif
    }
    static void TearDownTestSuite() {
        delete cfg_;
        cfg_ = nullptr;
    }

    void SetUp() override {
        if (!ready_) GTEST_SKIP() << "no generated company";
        Open("OuterIdx");
        L_ = Query("SELECT ACCOUNT_REF, BALANCE FROM SALES_LEDGER");
        I_ = Query("SELECT INVOICE_NUMBER, ACCOUNT_REF FROM INVOICE");
        T_ = Query("SELECT INVOICE_NUMBER, ITEM_NUMBER FROM INVOICE_ITEM");
    }
    void TearDown() override {
        if (stmt_) SQLFreeStmt(stmt_, SQL_DROP);
        stmt_ = SQL_NULL_HSTMT;
        conn_.reset();
    }

    void Open(const std::string& dsn) {
        if (stmt_) SQLFreeStmt(stmt_, SQL_DROP);
        stmt_ = SQL_NULL_HSTMT;
        conn_ = std::make_unique<DmConnection>();
        ASSERT_EQ(conn_->Connect(dsn, "OVERSEE", "Secret1"), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocStmt(conn_->dbc, &stmt_), SQL_SUCCESS);
    }

    Rows Query(const std::string& sql) {
        Rows rows;
        SQLRETURN rc = SQLExecDirect(stmt_, (SQLCHAR*)sql.c_str(), SQL_NTS);
        EXPECT_EQ(rc, SQL_SUCCESS)
            << sql << ": " << Diagnostic(conn_->env, conn_->dbc, stmt_).message;
        if (rc != SQL_SUCCESS) return rows;
        SQLSMALLINT n = 0;
        EXPECT_EQ(SQLNumResultCols(stmt_, &n), SQL_SUCCESS);
        while ((rc = SQLFetch(stmt_)) == SQL_SUCCESS) {
            Row row;
            for (SQLUSMALLINT c = 1; c <= n; ++c) {
                char buf[8192] = {};
                SQLLEN len = 0;
                EXPECT_EQ(SQLGetData(stmt_, c, SQL_C_CHAR, buf, sizeof buf, &len), SQL_SUCCESS);
                row.push_back(len == SQL_NULL_DATA ? Value() : Value(buf));
            }
            rows.push_back(std::move(row));
        }
        EXPECT_EQ(rc, SQL_NO_DATA_FOUND) << sql;
        SQLFreeStmt(stmt_, SQL_CLOSE);
        return rows;
    }

    // The keys of every joined row, as the driver returns them for
    // SELECT L.ACCOUNT_REF, I.INVOICE_NUMBER, T.ITEM_NUMBER ... (sorted).
    static Rows Keys(const Rel& r, bool withItems) {
        Rows out;
        for (const Joined& j : r.rows) {
            Row k{Col(j, kL, 0), Col(j, kI, 0)};
            if (withItems) k.push_back(Col(j, kT, 1));
            out.push_back(k);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    struct Case {
        std::string from;  // FROM ... [WHERE ...]
        Rel expected;
        bool items;  // the statement joins INVOICE_ITEM T
        // Also select T's long text: the rows are then rebuilt at fetch from
        // the records each one was made of (null rows included).
        bool memo = false;
    };

    // Each statement's rows and totals, with index use on and off, against
    // the reference.
    void Check(const std::vector<Case>& cases) {
        for (const char* dsn : {"OuterIdx", "OuterNoIdx"}) {
            Open(dsn);
            for (const Case& c : cases) {
                const std::string cols = c.items ? "L.ACCOUNT_REF, I.INVOICE_NUMBER, T.ITEM_NUMBER"
                                                 : "L.ACCOUNT_REF, I.INVOICE_NUMBER";
                Rows got = Query("SELECT " + cols + (c.memo ? ", T.TEXT " : " ") + c.from);
                if (c.memo)
                    for (Row& r : got) r.pop_back();
                std::sort(got.begin(), got.end());
                const Rows want = Keys(c.expected, c.items);
                EXPECT_EQ(got.size(), want.size()) << dsn << ": " << c.from;
                EXPECT_EQ(got, want) << dsn << ": " << c.from;

                // COUNT(*) and SUMs over every table of the join.
                const std::string sums = c.items ? ", SUM(T.ITEM_NUMBER)" : "";
                const Rows agg = Query("SELECT COUNT(*), SUM(L.BALANCE), SUM(I.INVOICE_NUMBER)" +
                                       sums + " " + c.from);
                ASSERT_EQ(agg.size(), 1u) << c.from;
                double balance = 0, invoices = 0, items = 0;
                for (const Joined& j : c.expected.rows) {
                    balance += Num(Col(j, kL, 1));
                    invoices += Num(Col(j, kI, 0));
                    items += Num(Col(j, kT, 1));
                }
                EXPECT_EQ(Num(agg[0][0]), double(c.expected.rows.size())) << dsn << ": " << c.from;
                EXPECT_NEAR(Num(agg[0][1]), balance, 0.005) << dsn << ": " << c.from;
                EXPECT_NEAR(Num(agg[0][2]), invoices, 0.005) << dsn << ": " << c.from;
                if (c.items) {
                    EXPECT_NEAR(Num(agg[0][3]), items, 0.005) << dsn << ": " << c.from;
                }
            }
        }
    }

    static inline OdbcConfig* cfg_ = nullptr;
    static inline bool ready_ = false;
    std::unique_ptr<DmConnection> conn_;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
    Rows L_, I_, T_;
};

TEST_F(OuterJoinApi, TheCompanyHasRowsOfEveryKind) {
    // Accounts without invoices and invoices without items make null rows.
    const Rel li = Rel::Of(L_, kL).Left(I_, kI, LtoI);
    const Rel lit = li.Left(T_, kT, ItoLaterT);
    const auto nulls = [](const Rel& r, Slot s) {
        return std::count_if(r.rows.begin(), r.rows.end(), [s](const Joined& j) { return !j[s]; });
    };
    EXPECT_GT(nulls(li, kI), 0);
    EXPECT_LT(size_t(nulls(li, kI)), L_.size());
    EXPECT_GT(nulls(lit, kT), nulls(lit, kI));
    EXPECT_GT(lit.rows.size(), L_.size());
}

TEST_F(OuterJoinApi, StandardNotationMatchesOnAndFiltersWithWhere) {
    const std::string LI = "SALES_LEDGER L LEFT JOIN INVOICE I ON L.ACCOUNT_REF = I.ACCOUNT_REF";
    const Rel li = Rel::Of(L_, kL).Left(I_, kI, LtoI);
    const std::string mid = *L_[L_.size() / 2][0];
    const auto fromMid = [&](const Joined& j) { return TextGe(Col(j, kL, 0), mid); };
    const auto bigInvoice = [](const Joined& j) { return NumGt(Col(j, kI, 0), 20); };
    Check({
        {"FROM " + LI, li, false},
        {"FROM {oj " + LI + "}", li, false},
        {"FROM INVOICE I RIGHT OUTER JOIN SALES_LEDGER L ON I.ACCOUNT_REF = L.ACCOUNT_REF", li,
         false},
        // A filter on the preserved side keeps its rows' null rows.
        {"FROM " + LI + " WHERE L.ACCOUNT_REF >= '" + mid + "'", li.Where(fromMid), false},
        // A filter on the optional side removes the null rows.
        {"FROM " + LI + " WHERE I.INVOICE_NUMBER > 20", li.Where(bigInvoice), false},
        // IS NULL on the optional side: the accounts without invoices.
        {"FROM " + LI + " WHERE I.INVOICE_NUMBER IS NULL",
         li.Where([](const Joined& j) { return !j[kI]; }), false},
        // In ON, a condition on the optional side only narrows the matches...
        {"FROM " + LI + " AND I.INVOICE_NUMBER > 20",
         Rel::Of(L_, kL).Left(I_, kI, [&](const Joined& j) { return LtoI(j) && bigInvoice(j); }),
         false},
        // ... and one on the preserved side never removes its rows.
        {"FROM " + LI + " AND L.ACCOUNT_REF >= '" + mid + "'",
         Rel::Of(L_, kL).Left(I_, kI, [&](const Joined& j) { return LtoI(j) && fromMid(j); }),
         false},
    });
}

TEST_F(OuterJoinApi, ChainsNeverMultiplyRows) {
    const std::string LI = "SALES_LEDGER L LEFT JOIN INVOICE I ON L.ACCOUNT_REF = I.ACCOUNT_REF";
    const std::string IT =
        "INVOICE_ITEM T ON I.INVOICE_NUMBER = T.INVOICE_NUMBER AND T.ITEM_NUMBER > 2";
    const Rel l = Rel::Of(L_, kL);
    const Rel lit = l.Left(I_, kI, LtoI).Left(T_, kT, ItoLaterT);
    const auto anyRef = [](const Joined& j) { return TextGe(Col(j, kL, 0), "A"); };
    const Rel lit2 = lit.Where(anyRef);
    ASSERT_EQ(lit2.rows.size(), lit.rows.size());
    Check({
        {"FROM (" + LI + ") LEFT JOIN " + IT, lit, true},
        {"FROM (" + LI + ") LEFT JOIN " + IT + " WHERE L.ACCOUNT_REF >= 'A'", lit2, true},
        {"FROM " + LI + " LEFT JOIN " + IT + " WHERE L.ACCOUNT_REF >= 'A'", lit2, true},
        {"FROM " + LI + " LEFT JOIN " + IT + " WHERE L.ACCOUNT_REF >= 'A'", lit2, true, true},
        {"FROM {oj " + LI + " LEFT OUTER JOIN " + IT + "} WHERE L.ACCOUNT_REF >= 'A'", lit2, true},
        // Invoices without items, and accounts without invoices.
        {"FROM " + LI + " LEFT JOIN " + IT + " WHERE T.ITEM_NUMBER IS NULL",
         lit.Where([](const Joined& j) { return !j[kT]; }), true},
        {"FROM " + LI + " LEFT JOIN " + IT + " WHERE I.INVOICE_NUMBER IS NULL",
         lit.Where([](const Joined& j) { return !j[kI]; }), true},
        // INNER joins in a chain: after a LEFT join it drops the null rows;
        // before one it narrows the preserved side.
        {"FROM " + LI + " INNER JOIN " + IT, l.Left(I_, kI, LtoI).Inner(T_, kT, ItoLaterT), true},
        {"FROM SALES_LEDGER L INNER JOIN INVOICE I ON L.ACCOUNT_REF = I.ACCOUNT_REF LEFT JOIN " +
             IT + " WHERE L.ACCOUNT_REF >= 'A'",
         l.Inner(I_, kI, LtoI).Left(T_, kT, ItoLaterT), true},
        // RIGHT JOIN with a parenthesised left side: the whole side is
        // optional, and its own outer join stays inside it.
        {"FROM (INVOICE I LEFT JOIN " + IT +
             ") RIGHT JOIN SALES_LEDGER L ON I.ACCOUNT_REF = L.ACCOUNT_REF",
         Rel::Of(I_, kI).Left(T_, kT, ItoLaterT).Right(L_, kL, LtoI), true},
        {"FROM (INVOICE I INNER JOIN " + IT +
             ") RIGHT JOIN SALES_LEDGER L ON I.ACCOUNT_REF = L.ACCOUNT_REF WHERE L.ACCOUNT_REF "
             ">= 'A'",
         Rel::Of(I_, kI).Inner(T_, kT, ItoLaterT).Right(L_, kL, LtoI), true},
        {"FROM INVOICE_ITEM T RIGHT JOIN INVOICE I ON T.INVOICE_NUMBER = I.INVOICE_NUMBER AND "
         "T.ITEM_NUMBER > 2 RIGHT JOIN SALES_LEDGER L ON I.ACCOUNT_REF = L.ACCOUNT_REF WHERE "
         "T.ITEM_NUMBER IS NULL OR T.ITEM_NUMBER > 3",
         Rel::Of(T_, kT).Right(I_, kI, ItoLaterT).Right(L_, kL, LtoI).Where([](const Joined& j) {
             return !j[kT] || NumGt(Col(j, kT, 1), 3);
         }),
         true},
    });
}

TEST_F(OuterJoinApi, OldNotationKeepsItsMeaningWithoutMultiplying) {
    // With "*=", "=*" and "(+)" a WHERE condition on the optional table is
    // part of its join: it narrows the matches and never removes a row of
    // the preserved table; conditions on the preserved table filter.
    const Rel l = Rel::Of(L_, kL);
    const auto bigInvoice = [](const Joined& j) { return NumGt(Col(j, kI, 0), 20); };
    const auto anyRef = [](const Joined& j) { return TextGe(Col(j, kL, 0), "A"); };
    const Rel lit = l.Left(I_, kI, LtoI).Left(T_, kT, ItoT);
    const std::string from3 = "FROM SALES_LEDGER L, INVOICE I, INVOICE_ITEM T WHERE ";
    Check({
        {"FROM SALES_LEDGER L, INVOICE I WHERE L.ACCOUNT_REF *= I.ACCOUNT_REF",
         l.Left(I_, kI, LtoI), false},
        {"FROM SALES_LEDGER L, INVOICE I WHERE I.ACCOUNT_REF =* L.ACCOUNT_REF AND "
         "I.INVOICE_NUMBER > 20",
         l.Left(I_, kI, [&](const Joined& j) { return LtoI(j) && bigInvoice(j); }), false},
        {"FROM SALES_LEDGER L, INVOICE I WHERE L.ACCOUNT_REF = I.ACCOUNT_REF (+) AND "
         "I.INVOICE_NUMBER IS NULL",
         l.Left(I_, kI, [](const Joined&) { return false; }), false},
        {from3 + "L.ACCOUNT_REF *= I.ACCOUNT_REF AND I.INVOICE_NUMBER *= T.INVOICE_NUMBER", lit,
         true},
        {from3 + "L.ACCOUNT_REF *= I.ACCOUNT_REF AND I.INVOICE_NUMBER *= T.INVOICE_NUMBER AND "
                 "L.ACCOUNT_REF >= 'A'",
         lit.Where(anyRef), true},
        {from3 + "L.ACCOUNT_REF = I.ACCOUNT_REF(+) AND I.INVOICE_NUMBER = T.INVOICE_NUMBER(+) AND "
                 "L.ACCOUNT_REF >= 'A'",
         lit.Where(anyRef), true},
        {from3 + "L.ACCOUNT_REF *= I.ACCOUNT_REF AND I.INVOICE_NUMBER *= T.INVOICE_NUMBER AND "
                 "I.INVOICE_NUMBER > 20 AND T.ITEM_NUMBER > 1",
         l.Left(I_, kI, [&](const Joined& j) { return LtoI(j) && bigInvoice(j); })
             .Left(T_, kT, [](const Joined& j) { return ItoT(j) && NumGt(Col(j, kT, 1), 1); }),
         true},
    });
}

}  // namespace
