// The SQL compiler: tokens and clauses, statement errors, the shape of the
// compiled statement (result columns, nodes, join order, access paths) and
// parameters.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/errors.h"
#include "driver/diagnostics.h"
#include "driver/handles.h"
#include "driver/statement.h"
#include "schema/dictionary.h"
#include "sql/compiler.h"

using namespace vantor;
using namespace vantor::sql;

namespace {

// ---- tokenizer ----

// The clause lists as text: clauses in clause-start order, tokens joined by
// "|", an absent clause as "-", e.g. "[a|,|b] [T] [] - - -".
std::string Clauses(const std::string& text, uint32_t* rowLimit = nullptr, uint32_t maxRows = 0) {
    CompiledStatement cs;
    if (TokenizeStatement(cs, text.c_str(), text.size(), maxRows) < 0) return "FAIL";
    if (rowLimit) *rowLimit = cs.dwRowLimit;
    std::string out;
    for (int c = 0; c < kClauseCount; ++c) {
        if (c) out += " ";
        if (cs.clauseStart[c] == kNoClause) {
            out += "-";
            continue;
        }
        out += "[";
        for (uint32_t p = uint32_t(cs.clauseStart[c]); !AtEnd(cs, p); ++p) {
            if (p != uint32_t(cs.clauseStart[c])) out += "|";
            out += cs.tokens[p].text;
        }
        out += "]";
    }
    return out;
}

TEST(SqlTokenizer, ClausesAndQuirks) {
    struct Case {
        const char* text;
        const char* clauses;
    } cases[] = {
        // A doubled quote closes and reopens the string: two tokens.
        {"SELECT a,b FROM T WHERE x='It''s'", "[a|,|b] [T] [x|=|It|s] - - -"},
        {"SELECT TOP 5 * FROM T", "[*] [T] - - - -"},
        {"SELECT a, TOP FROM T", "[a|,|TOP] [T] - - - -"},
        // Out of order keywords stay tokens of their clause.
        {"SELECT a FROM T ORDER BY a WHERE b=1", "[a] [T] [] [] [] [BY|a|WHERE|b|=|1]"},
        {"SELECT a FROM T GROUP BY a", "[a] [T] [] [BY|a] - -"},
        {"select a from T where b = 1 order by a", "[a] [T] [b|=|1] [] [] [by|a]"},
        // Operator characters make one token; "-" is a delimiter.
        {"SELECT a FROM T WHERE a<=b", "[a] [T] [a|<=|b] - - -"},
        {"SELECT a FROM T WHERE a<>b", "[a] [T] [a|<>|b] - - -"},
        {"SELECT a FROM T WHERE a!=b", "[a] [T] [a|!=|b] - - -"},
        {"SELECT a FROM T WHERE a*=b", "[a] [T] [a|*=|b] - - -"},
        {"SELECT a FROM T WHERE a=*b", "[a] [T] [a|=*|b] - - -"},
        {"SELECT a FROM T WHERE a=-1", "[a] [T] [a|=|-|1] - - -"},
        {"SELECT a FROM T WHERE a<=>b", "[a] [T] [a|<=>|b] - - -"},
        // Trailing semicolons directly at the end are dropped.
        {"SELECT a FROM T;;;", "[a] [T] - - - -"},
        {"SELECT a FROM T; ", "[a] [T|;] - - - -"},
        // Quoted keywords are never keywords; a keyword at the very end stays.
        {"SELECT 'FROM' FROM T", "[FROM] [T] - - - -"},
        {"SELECT a FROM T WHERE", "[a] [T|WHERE] - - - -"},
        // The keyword step eats the character that ended the keyword.
        {"SELECT a FROM T WHERE(a=1)", "[a] [T] [a|=|1|)] - - -"},
        {"SELECT* FROM T", "[] [T] - - - -"},
        // Qualifier dots split; a dot inside a number does not.
        {"SELECT T.NAME, 12.50, .5, T1.X, 1.5A FROM T",
         "[T|.|NAME|,|12.50|,|.5|,|T1|.|X|,|1|.|5A] [T] - - - -"},
        // Unbalanced quote: the rest is quoted text; empty strings are tokens.
        {"SELECT a FROM T WHERE x = 'abc def", "[a] [T] [x|=|abc def] - - -"},
        {"SELECT a FROM T WHERE x = '' AND y = \"\"", "[a] [T] [x|=||AND|y|=|] - - -"},
        // A quote may be closed by the other quote character.
        {"SELECT a FROM T WHERE x = 'a\" b", "[a] [T] [x|=|a|b] - - -"},
        // Clause keywords inside the select list use the next free clause start.
        {"SELECT a WHERE x", "[a] [x] - - - -"},
        {"SELECT {d '2004-01-01'} FROM T", "[{|d|2004-01-01|}] [T] - - - -"},
    };
    for (const Case& c : cases) EXPECT_EQ(Clauses(c.text), c.clauses) << c.text;
}

TEST(SqlTokenizer, StatementKeywordAndRowLimit) {
    EXPECT_EQ(Clauses("INSERT INTO T VALUES (1)"), "FAIL");
    EXPECT_EQ(Clauses("   "), "FAIL");
    EXPECT_EQ(Clauses("SELECT"), "FAIL");  // never followed by a boundary
    uint32_t limit = 0;
    EXPECT_NE(Clauses("SELECT TOP 5 * FROM T", &limit, 100), "FAIL");
    EXPECT_EQ(limit, 5u);
    EXPECT_NE(Clauses("SELECT * FROM T", &limit, 100), "FAIL");
    EXPECT_EQ(limit, 100u);
    EXPECT_NE(Clauses("SELECT TOP x * FROM T", &limit, 100), "FAIL");
    EXPECT_EQ(limit, 0u);
    EXPECT_NE(Clauses("SELECT TOP 99999999999 * FROM T", &limit), "FAIL");
    EXPECT_EQ(limit, 0x7FFFFFFFu);
}

TEST(SqlTokenizer, QualifierDot) {
    const char* t = "T.NAME 12.50 .5 1.5A 1.";
    EXPECT_EQ(IsQualifierDot(t, std::strlen(t), 0, 1), 1);    // T.NAME
    EXPECT_EQ(IsQualifierDot(t, std::strlen(t), 7, 9), 0);    // 12.50
    EXPECT_EQ(IsQualifierDot(t, std::strlen(t), 13, 13), 0);  // .5
    EXPECT_EQ(IsQualifierDot(t, std::strlen(t), 16, 17), 1);  // 1.5A
    EXPECT_EQ(IsQualifierDot(t, std::strlen(t), 21, 22), 0);  // "1." at the end
}

// ---- the compiler on a connection with the dictionary ----

class SqlCompiler : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(schema::LoadDictionary(dbc.tables));
        dbc.fUseIndex = 1;
        dbc.wExprDefault = 4;
        stmt.lpDbc = &dbc;
    }

    // A prepare as the call frame runs it: what an earlier call left pending
    // ends as the call begins.
    SQLRETURN Prep(const std::string& sql) {
        BeginCall(&stmt, true);
        return PrepareStatement(&stmt, sql.c_str(), SQL_NTS);
    }

    // "OK", or the SQLSTATE and message of the pending error, with the name
    // it is about as the diagnostic adds it.
    std::string Outcome(const std::string& sql) {
        const SQLRETURN rc = Prep(sql);
        if (rc == SQL_SUCCESS && stmt.wError == 0) return "OK";
        const ErrorEntry& e = LookupError(stmt.wError);
        std::string out = std::string(e.sqlstate) + " " + e.message;
        if (stmt.detail.wFor == stmt.wError && !stmt.detail.text.empty())
            out += ": " + stmt.detail.text;
        return out;
    }

    const CompiledStatement& cs() const { return stmt.compiled; }

    // Visible result columns as "NAME:type", hidden ones after a "|".
    std::string Columns() const {
        std::string out;
        for (size_t i = 0; i < cs().resultCols.size(); ++i) {
            if (i) out += i == cs().wVisibleCols ? " | " : " ";
            out += cs().resultCols[i].szName;
            out += ":" + std::to_string(cs().resultCols[i].fSqlType);
        }
        return out;
    }

    // Tables in join order with their plan: "NAME path=.. b=.. link=..".
    std::string Plan() const {
        std::string out;
        for (const SRCTABLE& t : cs().tables) {
            if (!out.empty()) out += "; ";
            out += t.szName;
            auto num = [](uint16_t v) { return v == kNone ? std::string("-") : std::to_string(v); };
            out += " path=" + num(t.wAccessPath);
            out += " b=" + Node(t.wBound[0]) + "," + Node(t.wBound[1]);
            if (t.wInListNode != kNone) out += " in=" + Node(t.wInListNode);
            if (t.wLinkKind != kNone) out += " link=" + num(t.wLinkKind) + ">" + num(t.wJoinTable);
            if (t.wJoinKind) out += " join=" + num(t.wJoinKind) + ">" + num(t.wJoinTable);
        }
        return out;
    }

    // The hash-joined tables: "NAME:equality", with " path=N" when the table
    // kept an access path beside the hash.
    std::string Hashed() const {
        std::string out;
        for (const SRCTABLE& t : cs().tables) {
            if (t.wHashNode == kNone) continue;
            if (!out.empty()) out += "; ";
            out += std::string(t.szName) + ":" + Node(t.wHashNode);
            if (t.wAccessPath != 0) out += " path=" + std::to_string(t.wAccessPath);
        }
        return out;
    }

    // Compiles "SELECT * FROM <tables> WHERE <where>" with the tables written
    // in every order, and calls check(sql) after each compilation.
    template <class Check>
    void ForEveryTableOrder(std::vector<std::string> order, const std::string& where, Check check) {
        std::sort(order.begin(), order.end());
        do {
            std::string from;
            for (const std::string& t : order) from += (from.empty() ? "" : ", ") + t;
            const std::string sql = "SELECT * FROM " + from + " WHERE " + where;
            ASSERT_EQ(Outcome(sql), "OK") << sql;
            check(sql);
        } while (std::next_permutation(order.begin(), order.end()));
    }

    // The scan steps of every table in join order: "NAME{check@scope ...}",
    // a mark of an outer group's match as "match@group".
    std::string Steps() const {
        std::string out;
        for (size_t t = 0; t < cs().tables.size(); ++t) {
            if (!out.empty()) out += "; ";
            out += std::string(cs().tables[t].szName) + "{";
            for (uint32_t i = cs().stepStart[t]; i < cs().stepStart[t + 1]; ++i) {
                const ScanStep& st = cs().steps[i];
                if (i != cs().stepStart[t]) out += " ";
                out += (st.fMark ? std::string("match") : Operand(st.truth)) + "@" +
                       std::to_string(st.wGroup);
            }
            out += "}";
        }
        return out;
    }

    // A node as "left op right" with column names and literal texts.
    std::string Node(uint16_t i) const {
        if (i == kNone) return "-";
        const ExprNode& n = cs().nodes[i];
        return Operand(n.left) + OpText(n.wOp) + Operand(n.right);
    }

    std::string Operand(const ValueRef& r) const {
        switch (r.wKind) {
            case VAL_FIXED:
                return static_cast<const char*>(r.lpSource);
            case VAL_FIELD: {
                const ColumnSlot& s = cs().slots[r.wIndex];
                return std::string(cs().tables[s.wTable].szName) + "." + s.column->name;
            }
            case VAL_PARAM:
                return "?" + std::to_string(r.wIndex + 1);
            case VAL_EXPR:
            case VAL_COND:
                return "(" + Node(r.wIndex) + ")";
            case VAL_TRUE:
                return "TRUE";
            case VAL_INLIST:
                return "list" + std::to_string(r.wIndex);
            case VAL_AGG:
                return r.szName;
            case VAL_COLAGG:
                return "colagg" + std::to_string(r.wIndex);
            default:
                return "";
        }
    }

    static std::string OpText(uint16_t op) {
        switch (op) {
            case OP_ADD:
                return "+";
            case OP_SUB:
                return "-";
            case OP_MUL:
                return "*";
            case OP_DIV:
                return "/";
            case OP_BITAND:
                return "&";
            case OP_AND:
                return " AND ";
            case OP_OR:
                return " OR ";
            case OP_LIKE:
                return " LIKE ";
            case OP_EQ:
                return "=";
            case OP_NE:
                return "<>";
            case OP_GE:
                return ">=";
            case OP_LE:
                return "<=";
            case OP_GT:
                return ">";
            case OP_LT:
                return "<";
            case OP_OUTER_LEFT:
                return "*=";
            case OP_OUTER_RIGHT:
                return "=*";
            case OP_IN:
                return " IN ";
            case OP_NOTIN:
                return " NOT IN ";
            case OP_ISNULL:
                return " IS NULL";
            case OP_NOTNULL:
                return " IS NOT NULL";
            case OP_NOTLIKE:
                return " NOT LIKE ";
            default:
                return "?" + std::to_string(op) + "?";
        }
    }

    // The WHERE condition as a tree.
    std::string Where() const { return Operand(cs().where); }

    // All nodes in array order.
    std::string Nodes() const {
        std::string out;
        for (size_t i = 0; i < cs().nodes.size(); ++i) {
            if (i) out += "; ";
            out += Node(uint16_t(i));
        }
        return out;
    }

    DBC dbc;
    STMT stmt;
};

TEST_F(SqlCompiler, StatementErrors) {
    struct Case {
        const char* sql;
        const char* outcome;
    } cases[] = {
        {"SELECT * FROM SALES_LEDGER", "OK"},
        {"INSERT INTO SALES_LEDGER VALUES (1)",
         "S1C00 The driver is read-only: INSERT is not supported"},
        {"SELECT", "37000 Syntax error: Invalid key word specification"},
        // Tables.
        {"SELECT * FROM", "37000 Syntax error: No tables specified"},
        {"SELECT ACCOUNT_REF", "37000 Syntax error: No tables specified"},
        {"SELECT * FROM {oj }", "37000 Syntax error: No tables specified"},
        {"SELECT * FROM SALES_LEDGER AS S", "37000 Syntax error: Invalid table specification"},
        {"SELECT * FROM SALES_LEDGER S OUTER JOIN AUDIT_HEADER H ON S.ACCOUNT_REF = H.ACCOUNT_REF",
         "37000 Syntax error: Invalid table specification"},
        {"SELECT * FROM SALES_LEDGER S JOIN JOIN AUDIT_HEADER H ON S.ACCOUNT_REF = H.ACCOUNT_REF",
         "37000 Syntax error: Invalid table specification"},
        {"SELECT * FROM SALES_LEDGER S JOIN AUDIT_HEADER H",
         "37000 Syntax error: Invalid table specification"},
        {"SELECT * FROM (SALES_LEDGER S JOIN AUDIT_HEADER H ON S.ACCOUNT_REF = H.ACCOUNT_REF",
         "37000 Syntax error: Invalid table specification"},
        {"SELECT * FROM {xx SALES_LEDGER}", "37000 Syntax error: Invalid table specification"},
        {"SELECT * FROM {oj SALES_LEDGER S LEFT JOIN AUDIT_HEADER H ON S.ACCOUNT_REF = "
         "H.ACCOUNT_REF",
         "37000 Syntax error: Invalid table specification"},
        {"SELECT * FROM SALES_LEDGER, SALES_LEDGER",
         "37000 Syntax error: Duplicate table name aliases: SALES_LEDGER"},
        {"SELECT * FROM SALES_LEDGER, SALES_LEDGER X", "OK"},
        {"SELECT * FROM SALES_LEDGER S, PURCHASE_LEDGER s",
         "37000 Syntax error: Duplicate table name aliases: s"},
        {"SELECT * FROM NO_SUCH_TABLE", "S0002 Table not found: NO_SUCH_TABLE"},
        // Columns.
        {"SELECT FROM SALES_LEDGER", "37000 Syntax error: Invalid column specification"},
        {"SELECT NAME NAME2 FROM SALES_LEDGER", "37000 Syntax error: Invalid column specification"},
        {"SELECT (NAME FROM SALES_LEDGER", "37000 Syntax error: Invalid column specification"},
        {"SELECT NAME) FROM SALES_LEDGER", "37000 Syntax error: Invalid column specification"},
        {"SELECT NOPE FROM SALES_LEDGER", "S0022 Column not found: NOPE"},
        {"SELECT 'abc' FROM SALES_LEDGER", "S0022 Column not found: abc"},
        {"SELECT X.* FROM SALES_LEDGER", "S0022 Column not found: X.*"},
        {"SELECT S.NOPE FROM SALES_LEDGER S", "S0022 Column not found: S.NOPE"},
        {"SELECT ACCOUNT_REF FROM SALES_LEDGER S, PURCHASE_LEDGER P",
         "S1000 Column ambiguous: ACCOUNT_REF"},
        {"SELECT S.ACCOUNT_REF, ACCOUNT_REF FROM SALES_LEDGER S, PURCHASE_LEDGER P", "OK"},
        {"SELECT NAME + 1 FROM SALES_LEDGER", "37000 Syntax error: Invalid expression"},
        {"SELECT BALANCE + 'x' FROM SALES_LEDGER", "S0022 Column not found: x"},
        {"SELECT NAME FROM SALES_LEDGER WHERE BALANCE + 'x' > 1",
         "37000 Syntax error: Invalid expression"},
        {"SELECT LAST_INV_DATE * 2 FROM SALES_LEDGER",
         "37000 Syntax error: Invalid date expression"},
        {"SELECT LAST_INV_DATE + LAST_INV_DATE FROM SALES_LEDGER",
         "37000 Syntax error: Invalid date expression"},
        {"SELECT 5 - LAST_INV_DATE FROM SALES_LEDGER",
         "37000 Syntax error: Invalid date expression"},
        {"SELECT NAME & 1 FROM SALES_LEDGER", "37000 Syntax error: Invalid condition"},
        // Aggregates and grouping.
        {"SELECT SUM(NAME) FROM SALES_LEDGER", "X9999 Cannot Sum or Average a Text field: NAME"},
        {"SELECT AVG(LAST_INV_DATE) FROM SALES_LEDGER",
         "X9999 Cannot Sum or Average a Date/Time field: LAST_INV_DATE"},
        {"SELECT MAX(SUM(BALANCE)) FROM SALES_LEDGER",
         "37000 Syntax error: Cannot nest aggregate functions"},
        {"SELECT MAX(SUM(BALANCE) + 1) FROM SALES_LEDGER",
         "37000 Syntax error: Cannot nest aggregate functions"},
        {"SELECT NAME, COUNT(*) FROM SALES_LEDGER",
         "S1000 Column not part of aggregate function or group: NAME"},
        {"SELECT NAME, COUNT(*) FROM SALES_LEDGER GROUP BY NAME", "OK"},
        {"SELECT NAME, COUNT(*) FROM SALES_LEDGER GROUP BY NAME ORDER BY BALANCE",
         "S1000 Column not part of aggregate function or group: BALANCE"},
        {"SELECT SUM(BALANCE) + CREDIT_LIMIT FROM SALES_LEDGER GROUP BY ACCOUNT_REF",
         "37000 Syntax error: Expression cannot contain mixture of aggregate and non-aggregate "
         "values"},
        {"SELECT NAME FROM SALES_LEDGER WHERE SUM(BALANCE) > 1",
         "37000 Syntax error: WHERE condition cannot be derived from aggregation"},
        {"SELECT COUNT(*) FROM SALES_LEDGER HAVING BALANCE > 1",
         "37000 Syntax error: HAVING condition must be derived from aggregation or grouping "
         "column"},
        {"SELECT NAME FROM SALES_LEDGER HAVING NAME > 'A'",
         "S1000 Column not part of aggregate function or group: NAME"},
        {"SELECT NAME FROM SALES_LEDGER GROUP BY NAME HAVING NAME > 'A'", "OK"},
        {"SELECT COUNT(*) FROM SALES_LEDGER HAVING COUNT(*) > 1", "OK"},
        {"SELECT COUNT(*) FROM SALES_LEDGER HAVING COUNT(*)",
         "37000 Syntax error: Invalid HAVING condition"},
        {"SELECT COUNT(*) FROM SALES_LEDGER HAVING COUNT(*) > 1)",
         "37000 Syntax error: Invalid filter in HAVING clause"},
        {"SELECT NAME FROM SALES_LEDGER GROUP NAME",
         "37000 Syntax error: Invalid group specification"},
        {"SELECT NAME, SUM(BALANCE) FROM SALES_LEDGER GROUP BY NAME + 1",
         "37000 Syntax error: Grouping column cannot be expression or aggregation"},
        {"SELECT SUM(BALANCE) FROM SALES_LEDGER GROUP BY SUM(BALANCE)",
         "37000 Syntax error: Grouping column cannot be expression or aggregation"},
        {"SELECT NAME FROM SALES_LEDGER GROUP BY NOPE", "S0022 Column not found: NOPE"},
        {"SELECT NAME FROM SALES_LEDGER ORDER NAME",
         "37000 Syntax error: Invalid order specification"},
        {"SELECT NAME FROM SALES_LEDGER ORDER BY", "OK"},
        {"SELECT NAME FROM SALES_LEDGER ORDER BY NAME DESC BALANCE",
         "37000 Syntax error: Invalid order specification"},
        // WHERE.
        {"SELECT NAME FROM SALES_LEDGER WHERE", "OK"},  // WHERE at the end is an alias
        {"SELECT NAME FROM SALES_LEDGER WHERE NOT NAME = 'A'",
         "37000 Syntax error: Invalid filter in WHERE clause"},
        {"SELECT NAME FROM SALES_LEDGER WHERE NAME = 'A' BALANCE",
         "37000 Syntax error: Invalid filter in WHERE clause"},
        {"SELECT NAME FROM SALES_LEDGER WHERE (NAME = 'A'",
         "37000 Syntax error: Invalid filter in WHERE clause"},
        {"SELECT NAME FROM SALES_LEDGER WHERE NAME = 'A')",
         "37000 Syntax error: Invalid filter in WHERE clause"},
        {"SELECT NAME FROM SALES_LEDGER WHERE BALANCE",
         "37000 Syntax error: Invalid WHERE condition"},
        {"SELECT NAME FROM SALES_LEDGER WHERE BALANCE + 1",
         "37000 Syntax error: Invalid WHERE condition"},
        {"SELECT NAME FROM SALES_LEDGER WHERE NAME = BALANCE",
         "37000 Syntax error: Invalid condition"},
        {"SELECT NAME FROM SALES_LEDGER WHERE LAST_INV_DATE = BALANCE",
         "37000 Syntax error: Invalid condition"},
        {"SELECT NAME FROM SALES_LEDGER WHERE BALANCE AND NAME = 'A'",
         "37000 Syntax error: Invalid condition"},
        {"SELECT NAME FROM SALES_LEDGER WHERE (NAME = 'A') = 1",
         "37000 Syntax error: Invalid condition"},
        {"SELECT NAME FROM SALES_LEDGER WHERE NAME IS 'A'",
         "37000 Syntax error: Invalid filter in WHERE clause"},
        {"SELECT NAME FROM SALES_LEDGER WHERE BALANCE BETWEEN 1 5",
         "37000 Syntax error: Invalid filter in WHERE clause"},
        {"SELECT NAME FROM SALES_LEDGER WHERE BALANCE IN ()",
         "37000 Syntax error: Invalid filter in WHERE clause"},
        {"SELECT NAME FROM SALES_LEDGER WHERE BALANCE IN (1, = 2)",
         "37000 Syntax error: Invalid filter in WHERE clause"},
        {"SELECT NAME FROM SALES_LEDGER WHERE BALANCE IN (1 2)",
         "37000 Syntax error: Invalid filter in WHERE clause"},
        {"SELECT NAME FROM SALES_LEDGER WHERE LAST_INV_DATE >= {D '2004-01-01'}",
         "37000 Syntax error: Invalid filter in WHERE clause"},
        {"SELECT NAME FROM SALES_LEDGER WHERE LAST_INV_DATE >= {d '2004-01-01'}", "OK"},
        // Outer joins.
        {"SELECT S.NAME FROM SALES_LEDGER S, AUDIT_HEADER H WHERE S.ACCOUNT_REF(+) = "
         "H.ACCOUNT_REF(+)",
         "37000 Syntax error: Can define only Left or Right Outer Join"},
        {"SELECT S.NAME FROM SALES_LEDGER S, AUDIT_HEADER H WHERE S.ACCOUNT_REF(+) < H.ACCOUNT_REF",
         "37000 Syntax error: Can define Outer Join only on equals condition"},
        {"SELECT S.NAME FROM SALES_LEDGER S, AUDIT_HEADER H WHERE S.ACCOUNT_REF(+) *= "
         "H.ACCOUNT_REF",
         "37000 Syntax error: Can define Outer Join only on equals condition"},
        {"SELECT S.NAME FROM SALES_LEDGER S WHERE S.ACCOUNT_REF *= 'A'",
         "37000 Syntax error: Outer Join must not include fixed data"},
        {"SELECT S.NAME FROM SALES_LEDGER S WHERE S.ACCOUNT_REF *= S.NAME",
         "37000 Syntax error: Tables in Outer Join must be different: S"},
        {"SELECT S.NAME FROM SALES_LEDGER S, AUDIT_HEADER H, AUDIT_SPLIT T "
         "WHERE S.ACCOUNT_REF *= H.ACCOUNT_REF AND T.ACCOUNT_REF *= H.ACCOUNT_REF",
         "37000 Syntax error: Only one Outer Join allowed on each table: H"},
        {"SELECT S.NAME FROM SALES_LEDGER S, AUDIT_HEADER H "
         "WHERE S.ACCOUNT_REF *= H.ACCOUNT_REF AND H.DETAILS *= S.NAME",
         "37000 Syntax error: Circular Outer Joins"},
        {"SELECT * FROM SALES_LEDGER S LEFT JOIN AUDIT_HEADER H ON S.ACCOUNT_REF",
         "37000 Syntax error: Invalid outer join specification"},
        {"SELECT * FROM SALES_LEDGER S LEFT JOIN AUDIT_HEADER H ON S.ACCOUNT_REF = ",
         "37000 Syntax error: Invalid outer join specification"},
        {"SELECT * FROM SALES_LEDGER S LEFT JOIN AUDIT_HEADER H ON S.NOPE = H.ACCOUNT_REF",
         "S0022 Column not found: S.NOPE"},
    };
    for (const Case& c : cases) EXPECT_EQ(Outcome(c.sql), c.outcome) << c.sql;
}

// A table the user may not read is refused wherever the statement names it:
// any position of the FROM list and every join notation.
TEST_F(SqlCompiler, AccessRightOnEveryTable) {
    dbc.session.rights[13] &= static_cast<uint8_t>(~4);  // SALES_LEDGER not readable
    const char* const refused[] = {
        "SELECT * FROM SALES_LEDGER",
        "SELECT S.BALANCE FROM PURCHASE_LEDGER P, SALES_LEDGER S",
        "SELECT S.BALANCE FROM STOCK_CAT C, PURCHASE_LEDGER P, SALES_LEDGER S",
        "SELECT * FROM AUDIT_HEADER H, SALES_LEDGER S WHERE H.ACCOUNT_REF = S.ACCOUNT_REF",
        "SELECT * FROM AUDIT_HEADER H INNER JOIN SALES_LEDGER S ON H.ACCOUNT_REF = S.ACCOUNT_REF",
        "SELECT * FROM AUDIT_HEADER H LEFT OUTER JOIN SALES_LEDGER S ON H.ACCOUNT_REF = "
        "S.ACCOUNT_REF",
        "SELECT * FROM SALES_LEDGER S LEFT JOIN AUDIT_HEADER H ON S.ACCOUNT_REF = H.ACCOUNT_REF",
        "SELECT * FROM AUDIT_HEADER H RIGHT JOIN SALES_LEDGER S ON H.ACCOUNT_REF = S.ACCOUNT_REF",
        "SELECT * FROM {oj AUDIT_HEADER H LEFT OUTER JOIN SALES_LEDGER S ON H.ACCOUNT_REF = "
        "S.ACCOUNT_REF}",
        "SELECT * FROM AUDIT_HEADER H, SALES_LEDGER S WHERE H.ACCOUNT_REF *= S.ACCOUNT_REF",
        "SELECT * FROM AUDIT_HEADER H, SALES_LEDGER S WHERE H.ACCOUNT_REF = S.ACCOUNT_REF (+)",
        "SELECT COUNT(*) FROM PURCHASE_LEDGER P, AUDIT_HEADER H, SALES_LEDGER S",
    };
    for (const char* sql : refused)
        EXPECT_EQ(Outcome(sql), "42000 User does not have access rights: SALES_LEDGER") << sql;
    EXPECT_EQ(Outcome("SELECT * FROM PURCHASE_LEDGER"), "OK");
    EXPECT_EQ(Outcome("SELECT * FROM AUDIT_HEADER H, PURCHASE_LEDGER P"), "OK");
}

TEST_F(SqlCompiler, PrepareArguments) {
    EXPECT_EQ(PrepareStatement(&stmt, nullptr, SQL_NTS), SQL_ERROR);
    EXPECT_EQ(LookupError(stmt.wError).message, std::string("Null pointer"));
    EXPECT_EQ(PrepareStatement(&stmt, "", SQL_NTS), SQL_ERROR);
    EXPECT_EQ(LookupError(stmt.wError).message, std::string("Invalid string or buffer length"));
    EXPECT_EQ(PrepareStatement(&stmt, "SELECT NAME FROM SALES_LEDGER", 0), SQL_ERROR);
    EXPECT_EQ(LookupError(stmt.wError).message, std::string("Invalid string or buffer length"));
    // An explicit length cuts the text.
    EXPECT_EQ(PrepareStatement(&stmt, "SELECT NAME FROM SALES_LEDGER WHERE garbage", 29),
              SQL_SUCCESS);
    EXPECT_EQ(Columns(), "NAME:12");
}

TEST_F(SqlCompiler, ResultColumnsAndNames) {
    ASSERT_EQ(Outcome("SELECT BALANCE*2+1 AS X FROM SALES_LEDGER"), "OK");
    EXPECT_EQ(Columns(), "X:8");
    ASSERT_EQ(Outcome("SELECT 1, #S_C_H#, -2 FROM SALES_LEDGER"), "OK");
    EXPECT_EQ(Columns(), "Expr1000:8 #S_C_H#:12 Expr1001:8");
    EXPECT_EQ(cs().resultCols[1].cbLength, 7);
    // Prepared again: the names start over.
    ASSERT_EQ(Outcome("SELECT 1, #S_C_H#, -2 FROM SALES_LEDGER"), "OK");
    EXPECT_EQ(Columns(), "Expr1000:8 #S_C_H#:12 Expr1001:8");
    ASSERT_EQ(
        Outcome(
            "SELECT NAME, BALANCE + 1, COUNT(*), SUM(*) FROM SALES_LEDGER GROUP BY NAME, BALANCE"),
        "OK");
    EXPECT_EQ(Columns(), "NAME:12 Expr1000:8 Expr1001:4 Expr1002:4 | NAME:12 BALANCE:8");
    EXPECT_EQ(cs().aggs[0].result.wAggKind, AGG_COUNT_ALL);
    EXPECT_EQ(cs().aggs[1].result.wAggKind, AGG_COUNT_ALL);  // SUM(*) counts rows
    // Date arithmetic.
    ASSERT_EQ(Outcome("SELECT LAST_INV_DATE + 30, LAST_INV_DATE - 1, LAST_INV_DATE - LAST_INV_DATE "
                      "FROM SALES_LEDGER"),
              "OK");
    EXPECT_EQ(Columns(), "Expr1000:9 Expr1001:9 Expr1002:5");
    // * and T.* in table and dictionary order; ORDER BY keys are hidden, but
    // a select-list name (CODE) sorts by its visible column.
    ASSERT_EQ(Outcome("SELECT C.* FROM CURRENCY C, DEPARTMENT D ORDER BY C.NAME DESC, CODE"), "OK");
    EXPECT_EQ(Columns(),
              "NUMBER:5 CODE:12 SYMBOL:12 NAME:12 EMU_MEMBER:5 BASE_CURRENCY:5 RATE:8 | NAME:12");
    ASSERT_EQ(cs().orderKeys.size(), 2u);
    EXPECT_EQ(cs().orderKeys[0].fDescending, 1);
    EXPECT_EQ(cs().orderKeys[1].fDescending, 0);
    EXPECT_EQ(cs().wVisibleCols, 7);
    ASSERT_EQ(Outcome("SELECT * FROM CURRENCY C, DEPARTMENT D"), "OK");
    EXPECT_EQ(cs().resultCols.size(), 9u);
    // Text columns hold their size less the terminating zero.
    ASSERT_EQ(Outcome("SELECT NAME FROM SALES_LEDGER"), "OK");
    EXPECT_EQ(cs().resultCols[0].cbLength, 60);
    EXPECT_EQ(cs().wRowRecLen, 60);
    EXPECT_EQ(cs().wRowRecSize, 64);
}

TEST_F(SqlCompiler, SeparatorCharacter) {
    dbc.cSeparator = ' ';
    ASSERT_EQ(Outcome("SELECT \"ACCOUNT REF\", \"credit limit\" FROM \"SALES LEDGER\""), "OK");
    EXPECT_EQ(Columns(), "ACCOUNT REF:12 CREDIT LIMIT:8");
    dbc.cSeparator = '_';
    ASSERT_EQ(Outcome("SELECT account_ref, Account_Ref, \"ACCOUNT_REF\" FROM sales_ledger"), "OK");
    EXPECT_EQ(cs().slots.size(), 1u);  // one column, one slot
}

// Names in double quotes or in the identifier quote character (the single
// quote) wherever a name stands, compared as unquoted names are: any letter
// case, the quotes not part of the name.
TEST_F(SqlCompiler, QuotedNames) {
    struct Case {
        const char* sql;
        const char* outcome;
        const char* columns;  // the result columns when accepted
    } cases[] = {
        {"SELECT * FROM 'TAX_CODE'", "OK", nullptr},
        {"SELECT \"TAX_CODE\" FROM \"TAX_CODE\"", "OK", "TAX_CODE:12"},
        {"SELECT 'tax_code' FROM 'Tax_Code'", "OK", "TAX_CODE:12"},
        {"SELECT S.\"NAME\" FROM SALES_LEDGER S", "OK", "NAME:12"},
        {"SELECT \"S\".\"NAME\", 'S'.'BALANCE' FROM \"SALES_LEDGER\" \"S\"", "OK",
         "NAME:12 BALANCE:8"},
        {"SELECT \"SALES_LEDGER\".\"NAME\" FROM \"SALES_LEDGER\" WHERE \"ACCOUNT_REF\" = 'A1' "
         "ORDER BY \"NAME\"",
         "OK", "NAME:12"},
        {"SELECT \"ACCOUNT_REF\", COUNT(\"NAME\") FROM \"SALES_LEDGER\" GROUP BY \"ACCOUNT_REF\" "
         "HAVING COUNT(*) > 1",
         "OK", "ACCOUNT_REF:12 Expr1000:4 | ACCOUNT_REF:12"},
        {"SELECT \"X\".\"NAME\" FROM \"SALES_LEDGER\" \"X\" LEFT JOIN \"AUDIT_HEADER\" \"H\" ON "
         "\"X\".\"ACCOUNT_REF\" = \"H\".\"ACCOUNT_REF\"",
         "OK", "NAME:12"},
        {"SELECT \"S\".* FROM 'SALES_LEDGER' S WHERE S.'BALANCE' > 0", "OK", nullptr},
        // Refused as the same names unquoted are, the name in the message.
        {"SELECT * FROM \"SALES_LEDGR\"", "S0002 Table not found: SALES_LEDGR", nullptr},
        {"SELECT * FROM 'SALES LEDGER'", "S0002 Table not found: SALES LEDGER", nullptr},
        {"SELECT \"S\".\"NAM\" FROM SALES_LEDGER S", "S0022 Column not found: S.NAM", nullptr},
        {"SELECT \"ACCOUNT_REF\" FROM \"SALES_LEDGER\", \"PURCHASE_LEDGER\"",
         "S1000 Column ambiguous: ACCOUNT_REF", nullptr},
        {"SELECT * FROM \"SALES_LEDGER\" \"S\", 'PURCHASE_LEDGER' 's'",
         "37000 Syntax error: Duplicate table name aliases: s", nullptr},
        // A quoted keyword is a name, never the keyword.
        {"SELECT NAME \"FROM\" SALES_LEDGER", "37000 Syntax error: No tables specified", nullptr},
        {"SELECT * FROM \"WHERE\"", "S0002 Table not found: WHERE", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Outcome(c.sql), c.outcome) << c.sql;
        if (c.columns) {
            EXPECT_EQ(Columns(), c.columns) << c.sql;
        }
    }
}

TEST_F(SqlCompiler, PrecedenceAndOperandOrder) {
    ASSERT_EQ(Outcome("SELECT NAME FROM SALES_LEDGER WHERE BALANCE + 1 * 2 - 3 > 0"), "OK");
    // "-" binds tighter than "+", "/" tighter than "*".
    EXPECT_EQ(Where(), "((SALES_LEDGER.BALANCE+((1*2)-3))>0)");
    ASSERT_EQ(Outcome("SELECT NAME FROM SALES_LEDGER WHERE BALANCE - 1 + 2 * 3 / 4 > 0"), "OK");
    EXPECT_EQ(Where(), "(((SALES_LEDGER.BALANCE-1)+(2*(3/4)))>0)");
    ASSERT_EQ(Outcome("SELECT NAME FROM SALES_LEDGER WHERE BALANCE - 1 - 2 > (1 + 2) * 3"), "OK");
    EXPECT_EQ(Where(), "(((SALES_LEDGER.BALANCE-1)-2)>((1+2)*3))");
    // OR binds tighter than AND.
    ASSERT_EQ(
        Outcome("SELECT NAME FROM SALES_LEDGER WHERE BALANCE = 1 OR BALANCE = 2 AND BALANCE = 3"),
        "OK");
    EXPECT_EQ(
        Where(),
        "(((SALES_LEDGER.BALANCE=1) OR (SALES_LEDGER.BALANCE=2)) AND (SALES_LEDGER.BALANCE=3))");
    ASSERT_EQ(
        Outcome("SELECT NAME FROM SALES_LEDGER WHERE BALANCE = 1 AND BALANCE = 2 OR BALANCE = 3"),
        "OK");
    EXPECT_EQ(
        Where(),
        "((SALES_LEDGER.BALANCE=1) AND ((SALES_LEDGER.BALANCE=2) OR (SALES_LEDGER.BALANCE=3)))");
    // A literal on the left is moved right and the comparison mirrored.
    ASSERT_EQ(Outcome("SELECT NAME FROM SALES_LEDGER WHERE 5 < BALANCE"), "OK");
    EXPECT_EQ(Where(), "(SALES_LEDGER.BALANCE>5)");
    // LIKE keeps its pattern on the right.
    ASSERT_EQ(Outcome("SELECT NAME FROM SALES_LEDGER WHERE 'A%' LIKE NAME"), "OK");
    EXPECT_EQ(Where(), "(A% LIKE SALES_LEDGER.NAME)");
    // A quoted name that is a column is the column.
    ASSERT_EQ(Outcome("SELECT NAME FROM SALES_LEDGER WHERE NAME = 'NAME'"), "OK");
    EXPECT_EQ(Where(), "(SALES_LEDGER.NAME=SALES_LEDGER.NAME)");
    // BETWEEN and NOT BETWEEN add three nodes; NOT and IS combine with the next word.
    ASSERT_EQ(Outcome("SELECT NAME FROM SALES_LEDGER WHERE BALANCE BETWEEN 1 AND 5"), "OK");
    EXPECT_EQ(Where(), "((SALES_LEDGER.BALANCE>=1) AND (SALES_LEDGER.BALANCE<=5))");
    EXPECT_EQ(cs().where.wIndex, 2);
    ASSERT_EQ(Outcome("SELECT NAME FROM SALES_LEDGER WHERE BALANCE NOT BETWEEN -1 AND 5"), "OK");
    EXPECT_EQ(Where(), "((SALES_LEDGER.BALANCE<-1) OR (SALES_LEDGER.BALANCE>5))");
    EXPECT_EQ(cs().where.wIndex, 2);
    ASSERT_EQ(Outcome("SELECT NAME FROM SALES_LEDGER WHERE NAME IS NOT NULL AND NAME NOT NULL "
                      "AND NAME NULL AND NAME IS NULL AND BALANCE NOT < 1 AND NAME NOT LIKE 'x'"),
              "OK");
    EXPECT_EQ(Node(0), "SALES_LEDGER.NAME IS NOT NULL");
    EXPECT_EQ(Node(1), "SALES_LEDGER.NAME IS NOT NULL");
    EXPECT_EQ(Node(3), "SALES_LEDGER.NAME IS NULL");
    EXPECT_EQ(Node(5), "SALES_LEDGER.NAME IS NULL");
    EXPECT_NE(Nodes().find("SALES_LEDGER.BALANCE>=1"), std::string::npos);
    EXPECT_NE(Nodes().find("SALES_LEDGER.NAME NOT LIKE x"), std::string::npos);
    // Literals take the comparison type.
    ASSERT_EQ(Outcome("SELECT NAME FROM SALES_LEDGER WHERE LAST_INV_DATE >= '2004-01-01'"), "OK");
    EXPECT_EQ(cs().nodes[0].right.fSqlType, SQL_DATE);
    EXPECT_EQ(cs().nodes[0].result.fSqlType, SQL_DATE);
}

TEST_F(SqlCompiler, InListsAndOuterJoinMarks) {
    ASSERT_EQ(
        Outcome("SELECT NAME FROM SALES_LEDGER WHERE ACCOUNT_REF IN ('A', ?, 'C') AND BALANCE > ?"),
        "OK");
    ASSERT_EQ(cs().inLists.size(), 1u);
    EXPECT_EQ(cs().inLists[0].values.size(), 3u);
    EXPECT_EQ(cs().inLists[0].values[1].wIndex, 0);  // the first marker
    EXPECT_EQ(cs().wParamCount, 2);
    EXPECT_EQ(Node(0), "SALES_LEDGER.ACCOUNT_REF IN list0");
    EXPECT_EQ(Node(1), "SALES_LEDGER.BALANCE>?2");

    ASSERT_EQ(Outcome("SELECT S.NAME FROM SALES_LEDGER S, AUDIT_HEADER H WHERE S.ACCOUNT_REF(+) = "
                      "H.ACCOUNT_REF"),
              "OK");
    // The outer-join equality is "=" once checked; S became the optional side behind H.
    EXPECT_EQ(Where(), "(S.ACCOUNT_REF=H.ACCOUNT_REF)");
    EXPECT_EQ(cs().tables[0].szName, std::string("H"));
    EXPECT_EQ(cs().tables[1].wJoinKind, JOIN_LEFT);
    EXPECT_EQ(cs().tables[1].wJoinTable, 0);

    // A thousand IN values.
    std::string sql = "SELECT NAME FROM SALES_LEDGER WHERE ACCOUNT_REF IN (";
    for (int i = 0; i < 1000; ++i) sql += (i ? ",'" : "'") + std::to_string(i) + "'";
    ASSERT_EQ(Outcome(sql + ")"), "OK");
    EXPECT_EQ(cs().inLists[0].values.size(), 1000u);
}

TEST_F(SqlCompiler, LinkedAndKeyJoins) {
    // The detail follows its master in either orientation, placed after it.
    ASSERT_EQ(
        Outcome(
            "SELECT * FROM AUDIT_SPLIT T, AUDIT_HEADER H WHERE T.HEADER_NUMBER = H.HEADER_NUMBER"),
        "OK");
    EXPECT_EQ(Plan(), "H path=0 b=-,-; T path=- b=-,- link=7>0");
    ASSERT_EQ(
        Outcome(
            "SELECT * FROM AUDIT_HEADER H, AUDIT_SPLIT T WHERE H.HEADER_NUMBER = T.HEADER_NUMBER"),
        "OK");
    EXPECT_EQ(Plan(), "H path=0 b=-,-; T path=- b=-,- link=7>0");
    // No linked relationship: the table whose column has a key index goes
    // second and is positioned by the other table's column.
    ASSERT_EQ(
        Outcome("SELECT * FROM SALES_LEDGER S, INVOICE I WHERE S.ACCOUNT_REF = I.ACCOUNT_REF"),
        "OK");
    EXPECT_EQ(Plan(), "I path=2 b=-,-; S path=13 b=S.ACCOUNT_REF=I.ACCOUNT_REF,-");
    // Relationships 19 and 20 together make 21; one alone links nothing.
    ASSERT_EQ(Outcome("SELECT * FROM CAT_TITLE T, CATEGORY C WHERE T.CHART = C.CHART AND "
                      "T.CATEGORY = C.CATEGORY"),
              "OK");
    EXPECT_EQ(Plan(), "T path=0 b=-,-; C path=- b=-,- link=21>0");
    ASSERT_EQ(Outcome("SELECT * FROM CAT_TITLE T, CATEGORY C WHERE T.CHART = C.CHART"), "OK");
    EXPECT_EQ(Plan(), "T path=0 b=-,-; C path=0 b=-,-");
    // Under an OR nothing is planned.
    ASSERT_EQ(Outcome("SELECT * FROM AUDIT_SPLIT T, AUDIT_HEADER H WHERE T.HEADER_NUMBER = "
                      "H.HEADER_NUMBER OR "
                      "T.DISPUTED = 1"),
              "OK");
    EXPECT_EQ(Plan(), "T path=108 b=-,-; H path=0 b=-,-");
}

TEST_F(SqlCompiler, JoinOrderAndPathsWhateverTheWrittenOrder) {
    // Each join written in every order of its tables gets one plan: the
    // order and paths of least estimated cost (file sizes unknown here, so
    // every table counts as equally large). Columns that are the record
    // number read only the records named; a detail follows its master's
    // chain unless a record-number range makes it the cheaper first table.
    struct Case {
        const char* name;
        std::vector<std::string> tables;  // "TABLE ALIAS" in any order
        const char* where;
        // The plan; tables whose reading costs the same keep their written
        // order, so a case may allow more than one.
        std::vector<std::string> plans;
    };
    const std::vector<Case> cases = {
        {"a split range and the splits' headers by record number",
         {"AUDIT_SPLIT S", "AUDIT_HEADER H"},
         "S.HEADER_NUMBER = H.HEADER_NUMBER AND S.SPLIT_NUMBER BETWEEN 1 AND 200",
         {"S path=32769 b=S.SPLIT_NUMBER>=1,S.SPLIT_NUMBER<=200; "
          "H path=32769 b=H.HEADER_NUMBER=S.HEADER_NUMBER,-"}},
        {"a VAT range: VAT lines first, their headers by record number",
         {"AUDIT_VAT V", "AUDIT_HEADER H"},
         "V.HEADER_NUMBER = H.HEADER_NUMBER AND V.SPLIT_NUMBER BETWEEN 1 AND 200",
         {"V path=32769 b=V.SPLIT_NUMBER>=1,V.SPLIT_NUMBER<=200; "
          "H path=32769 b=H.HEADER_NUMBER=V.HEADER_NUMBER,-"}},
        {"every VAT line with its header: along the header's chain",
         {"AUDIT_VAT V", "AUDIT_HEADER H"},
         "V.HEADER_NUMBER = H.HEADER_NUMBER",
         {"H path=0 b=-,-; V path=- b=-,- link=14>0"}},
        {"an IN list of split numbers",
         {"AUDIT_SPLIT S", "AUDIT_HEADER H"},
         "S.HEADER_NUMBER = H.HEADER_NUMBER AND S.SPLIT_NUMBER IN (3, 9, 27)",
         {"S path=32769 b=-,- in=S.SPLIT_NUMBER IN list0; "
          "H path=32769 b=H.HEADER_NUMBER=S.HEADER_NUMBER,-"}},
        {"one header: fixed value first, then its splits",
         {"AUDIT_SPLIT S", "AUDIT_HEADER H"},
         "S.HEADER_NUMBER = H.HEADER_NUMBER AND H.HEADER_NUMBER = 12",
         {"H path=32769 b=H.HEADER_NUMBER=12,-; S path=- b=-,- link=7>0"}},
        {"an index outside every relationship",
         {"INVOICE N", "SALES_LEDGER L"},
         "N.ACCOUNT_REF = L.ACCOUNT_REF",
         {"N path=2 b=-,-; L path=13 b=L.ACCOUNT_REF=N.ACCOUNT_REF,-"}},
        {"record numbers outside every relationship",
         {"AUDIT_VAT V", "AUDIT_SPLIT S"},
         "V.SPLIT_NUMBER = S.SPLIT_NUMBER AND V.SPLIT_NUMBER < 50",
         {"V path=32769 b=V.SPLIT_NUMBER<50,-; S path=32769 b=S.SPLIT_NUMBER=V.SPLIT_NUMBER,-"}},
        {"three tables along two relationships",
         {"AUDIT_HEADER H", "AUDIT_SPLIT S", "NOMINAL_LEDGER A"},
         "S.HEADER_NUMBER = H.HEADER_NUMBER AND S.NOMINAL_CODE = A.ACCOUNT_REF",
         {"A path=15 b=-,-; S path=- b=-,- link=9>0; "
          "H path=32769 b=H.HEADER_NUMBER=S.HEADER_NUMBER,-"}},
        {"three tables with a split range",
         {"AUDIT_HEADER H", "AUDIT_SPLIT S", "NOMINAL_LEDGER A"},
         "S.HEADER_NUMBER = H.HEADER_NUMBER AND S.NOMINAL_CODE = A.ACCOUNT_REF AND "
         "S.SPLIT_NUMBER <= 20",
         {"S path=32769 b=S.SPLIT_NUMBER<=20,-; H path=32769 b=H.HEADER_NUMBER=S.HEADER_NUMBER,-; "
          "A path=15 b=A.ACCOUNT_REF=S.NOMINAL_CODE,-",
          "S path=32769 b=S.SPLIT_NUMBER<=20,-; A path=15 b=A.ACCOUNT_REF=S.NOMINAL_CODE,-; "
          "H path=32769 b=H.HEADER_NUMBER=S.HEADER_NUMBER,-"}},
    };
    for (const Case& c : cases) {
        ForEveryTableOrder(c.tables, c.where, [&](const std::string& sql) {
            EXPECT_NE(std::find(c.plans.begin(), c.plans.end(), Plan()), c.plans.end())
                << c.name << ": " << sql << "\n  plan: " << Plan();
        });
        if (HasFatalFailure()) return;
    }
    // The same written as INNER JOINs.
    ASSERT_EQ(Outcome("SELECT * FROM AUDIT_VAT V INNER JOIN AUDIT_HEADER H ON V.HEADER_NUMBER = "
                      "H.HEADER_NUMBER WHERE V.SPLIT_NUMBER BETWEEN 1 AND 200"),
              "OK");
    EXPECT_EQ(Plan(),
              "V path=32769 b=V.SPLIT_NUMBER>=1,V.SPLIT_NUMBER<=200; "
              "H path=32769 b=H.HEADER_NUMBER=V.HEADER_NUMBER,- join=1>0");
    // An outer join keeps its preserved side first; only the inner tables
    // before it are ordered.
    ASSERT_EQ(Outcome("SELECT * FROM AUDIT_SPLIT S, AUDIT_HEADER H LEFT OUTER JOIN SALES_LEDGER L "
                      "ON H.ACCOUNT_REF = L.ACCOUNT_REF WHERE S.HEADER_NUMBER = H.HEADER_NUMBER"),
              "OK");
    EXPECT_EQ(Plan(),
              "H path=0 b=-,-; S path=- b=-,- link=7>0; "
              "L path=13 b=L.ACCOUNT_REF=H.ACCOUNT_REF,- join=3>0");
}

TEST_F(SqlCompiler, IndexBounds) {
    ASSERT_EQ(Outcome("SELECT NAME FROM SALES_LEDGER S WHERE ACCOUNT_REF = 'A'"), "OK");
    EXPECT_EQ(Plan(), "S path=13 b=S.ACCOUNT_REF=A,-");
    EXPECT_EQ(cs().tables[0].wJoinTable, kFixedValues);
    ASSERT_EQ(
        Outcome("SELECT NAME FROM SALES_LEDGER S WHERE ACCOUNT_REF < 'M' AND 'A' <= ACCOUNT_REF"),
        "OK");
    EXPECT_EQ(Plan(), "S path=13 b=S.ACCOUNT_REF>=A,S.ACCOUNT_REF<M");
    // "=" is preferred to a range whatever the order written.
    ASSERT_EQ(
        Outcome("SELECT NAME FROM SALES_LEDGER S WHERE ACCOUNT_REF > 'A' AND ACCOUNT_REF = ?"),
        "OK");
    EXPECT_EQ(Plan(), "S path=13 b=S.ACCOUNT_REF=?1,-");
    ASSERT_EQ(Outcome("SELECT NAME FROM SALES_LEDGER S WHERE ACCOUNT_REF LIKE 'AB%'"), "OK");
    EXPECT_EQ(Plan(), "S path=13 b=S.ACCOUNT_REF LIKE AB%,-");
    // A pattern column is no key: 'AB' LIKE ACCOUNT_REF matches texts against patterns.
    ASSERT_EQ(Outcome("SELECT NAME FROM SALES_LEDGER S WHERE 'AB' LIKE ACCOUNT_REF"), "OK");
    EXPECT_EQ(Plan(), "S path=13 b=-,-");
    ASSERT_EQ(Outcome("SELECT NAME FROM SALES_LEDGER S WHERE ACCOUNT_REF IN ('A', 'B')"), "OK");
    EXPECT_EQ(Plan(), "S path=13 b=-,- in=S.ACCOUNT_REF IN list0");
    ASSERT_EQ(Outcome("SELECT NAME FROM SALES_LEDGER S WHERE ACCOUNT_REF = 'A' OR NAME = 'B'"),
              "OK");
    EXPECT_EQ(Plan(), "S path=13 b=-,-");
    // The record number key.
    ASSERT_EQ(Outcome("SELECT NAME FROM CURRENCY C WHERE NUMBER >= 2"), "OK");
    EXPECT_EQ(Plan(), "C path=32769 b=C.NUMBER>=2,-");
    // Two key columns: path and bounds stay with the first one chosen.
    ASSERT_EQ(Outcome("SELECT * FROM PROJECT_TRAN P WHERE PROJECT_ID > 5 AND PROJECT_TRAN_ID = 7"),
              "OK");
    EXPECT_EQ(Plan(), "P path=99 b=P.PROJECT_TRAN_ID=7,-");
    ASSERT_EQ(Outcome("SELECT * FROM PROJECT_TRAN P WHERE PROJECT_ID > 5 AND PROJECT_TRAN_ID < 7"),
              "OK");
    EXPECT_EQ(Plan(), "P path=112 b=P.PROJECT_ID>5,-");
    // Composite keys of the price index.
    ASSERT_EQ(
        Outcome("SELECT * FROM PRICE P WHERE STOCK_CODE = 'X' AND 'S' = TYPE AND PRICING_REF = ?"),
        "OK");
    EXPECT_EQ(Plan(), "P path=59 b=P.TYPE=S,-");
    EXPECT_EQ(Node(cs().tables[0].wKeyNode[0]), "P.PRICING_REF=?1");
    EXPECT_EQ(Node(cs().tables[0].wKeyNode[1]), "P.STOCK_CODE=X");
    ASSERT_EQ(Outcome("SELECT * FROM PRICE P WHERE TYPE = 'S' AND STOCK_CODE = 'X'"), "OK");
    EXPECT_EQ(cs().tables[0].wKeyNode[0], kNone);
    EXPECT_EQ(cs().tables[0].wKeyNode[1], kNone);
}

// A table that no relationship, index bound or IN list reaches, tied by an
// equality to a column of an earlier table, is hash-joined on that equality
// (its own column left, whole numbers against amounts too); not when the
// equality stands under an OR, when a relationship or an index bound serves
// the table, or with index use off. (Text against a number is refused by the
// compiler; the coding's own refusals are HashKeyKinds' cases.)
TEST_F(SqlCompiler, HashJoinWhereNoPathExists) {
    const struct {
        const char* sql;
        const char* hashed;
    } cases[] = {
        {"SELECT S.SPLIT_NUMBER FROM AUDIT_SPLIT S, AUDIT_HEADER H WHERE S.DETAILS = H.DETAILS",
         "H:H.DETAILS=S.DETAILS"},
        {"SELECT S.SPLIT_NUMBER FROM AUDIT_SPLIT S INNER JOIN AUDIT_HEADER H ON "
         "H.NET_AMOUNT = S.NET_AMOUNT",
         "H:H.NET_AMOUNT=S.NET_AMOUNT"},
        {"SELECT L.NAME FROM SALES_LEDGER L LEFT OUTER JOIN AUDIT_HEADER H ON L.NAME = H.DETAILS",
         "H:H.DETAILS=L.NAME"},
        {"SELECT A.TRAN_NUMBER FROM AUDIT_HEADER A, AUDIT_HEADER B, AUDIT_SPLIT S WHERE "
         "A.DATE_FROM = B.DATE_FROM AND S.DETAILS = B.DETAILS",
         "B:B.DATE_FROM=A.DATE_FROM; S:S.DETAILS=B.DETAILS"},
        {"SELECT S.SPLIT_NUMBER FROM AUDIT_SPLIT S, AUDIT_HEADER H WHERE S.DETAILS = H.DETAILS "
         "OR S.SPLIT_NUMBER = 1",
         ""},
        {"SELECT S.SPLIT_NUMBER FROM AUDIT_SPLIT S, AUDIT_HEADER H WHERE "
         "S.HEADER_NUMBER = H.HEADER_NUMBER",
         ""},
        // The ledger, positioned by its index, is read first; the splits
        // it names are then found by the hash.
        {"SELECT S.SPLIT_NUMBER FROM AUDIT_SPLIT S, SALES_LEDGER L WHERE S.DETAILS = L.NAME "
         "AND L.ACCOUNT_REF = 'A'",
         "S:S.DETAILS=L.NAME"},
        {"SELECT S.SPLIT_NUMBER FROM AUDIT_SPLIT S, AUDIT_HEADER H WHERE "
         "S.NET_AMOUNT = H.TRAN_NUMBER",
         "H:H.TRAN_NUMBER=S.NET_AMOUNT"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Outcome(c.sql), "OK") << c.sql;
        EXPECT_EQ(Hashed(), c.hashed) << c.sql;
    }
    dbc.fUseIndex = 0;
    ASSERT_EQ(Outcome(cases[0].sql), "OK");
    EXPECT_EQ(Hashed(), "");
    dbc.fUseIndex = 1;
}

// With the sizes of the tables known from their data files, a large table
// joined to a smaller one on a column that the smaller one's index serves
// entry by entry reads the large one in order and finds its matches through a
// hash of the smaller one, whichever is written first: a lookup for each of
// many rows costs more than reading the smaller table once. Where the lookups
// cost less - two tables of like size, where reading and filing either whole
// costs more than an index lookup for each row of the other, or few earlier
// rows (a fixed value, a short record-number range) - the index serves. With
// index use off nothing is hashed.
TEST_F(SqlCompiler, HashJoinBesideAnIndexWhenLookupsCostMore) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("vantor-plan-sizes-" + std::to_string(static_cast<long>(::getpid())));
    std::filesystem::create_directories(dir);
    // Sparse data files of the record counts of a large company.
    const struct {
        const char* table;
        uintmax_t records;
    } sizes[] = {{"AUDIT_HEADER", 100000},
                 {"AUDIT_SPLIT", 315000},
                 {"INVOICE", 100000},
                 {"SALES_LEDGER", 2000}};
    for (const auto& z : sizes) {
        const TABLEDEF* def = schema::FindTable(dbc.tables, z.table, dbc.cSeparator);
        ASSERT_NE(def, nullptr) << z.table;
        store::DATAFILE& df = dbc.fileSet.files[def->dataFile];
        df.szPath = (dir / z.table).string();
        df.dwRecLen = def->recordLength;
        { std::ofstream(df.szPath, std::ios::binary); }
        std::filesystem::resize_file(df.szPath, z.records * def->recordLength);
    }
    const std::string splitLookup = "S path=" + std::to_string(int{schema::file::SPLITIDX_DTA}) +
                                    " b=S.TRAN_NUMBER=H.TRAN_NUMBER,-";
    const struct {
        const char* name;
        std::vector<std::string> tables;  // "TABLE ALIAS", tried in every order
        const char* where;
        const char* hashed;
        std::string lastTable;  // the plan of the last table
    } cases[] = {
        {"every invoice with its customer: the ledger hashed",
         {"INVOICE N", "SALES_LEDGER L"},
         "N.ACCOUNT_REF = L.ACCOUNT_REF",
         "L:L.ACCOUNT_REF=N.ACCOUNT_REF",
         "L path=0 b=-,-"},
        {"every header with its splits: the splits' index",
         {"AUDIT_HEADER H", "AUDIT_SPLIT S"},
         "H.TRAN_NUMBER = S.TRAN_NUMBER",
         "",
         splitLookup},
        {"one header: its splits through the index",
         {"AUDIT_HEADER H", "AUDIT_SPLIT S"},
         "H.TRAN_NUMBER = S.TRAN_NUMBER AND H.HEADER_NUMBER = 12",
         "",
         splitLookup},
        {"a short range of headers: their splits through the index",
         {"AUDIT_HEADER H", "AUDIT_SPLIT S"},
         "H.TRAN_NUMBER = S.TRAN_NUMBER AND H.HEADER_NUMBER BETWEEN 1 AND 50",
         "",
         splitLookup},
    };
    for (const auto& c : cases) {
        ForEveryTableOrder(c.tables, c.where, [&](const std::string& sql) {
            EXPECT_EQ(Hashed(), c.hashed) << c.name << ": " << sql;
            const std::string plan = Plan();
            const size_t last = plan.rfind("; ");
            ASSERT_NE(last, std::string::npos) << plan;
            EXPECT_EQ(plan.substr(last + 2), c.lastTable) << c.name << ": " << sql;
        });
        if (HasFatalFailure()) return;
    }
    dbc.fUseIndex = 0;
    ASSERT_EQ(
        Outcome("SELECT * FROM INVOICE N, SALES_LEDGER L WHERE N.ACCOUNT_REF = L.ACCOUNT_REF"),
        "OK");
    EXPECT_EQ(Hashed(), "");
    dbc.fUseIndex = 1;
    for (const auto& z : sizes) {
        store::DATAFILE& df =
            dbc.fileSet.files[schema::FindTable(dbc.tables, z.table, dbc.cSeparator)->dataFile];
        df.szPath.clear();
        df.dwRecLen = 0;
    }
    std::filesystem::remove_all(dir);
}

TEST_F(SqlCompiler, IndexUseOffAndScanLimit) {
    const char* sql =
        "SELECT TOP 3 NAME FROM SALES_LEDGER S WHERE ACCOUNT_REF = 'A' AND ACCOUNT_REF IN ('A')";
    ASSERT_EQ(Outcome(sql), "OK");
    EXPECT_EQ(cs().dwRowLimit, 3u);
    EXPECT_EQ(cs().fScanMayStop, 1);
    dbc.fUseIndex = 0;
    ASSERT_EQ(Outcome(sql), "OK");
    EXPECT_EQ(Plan(), "S path=- b=-,-");
    EXPECT_EQ(cs().dwRowLimit, 3u);
    EXPECT_EQ(cs().fScanMayStop, 0);
    dbc.fUseIndex = 1;
    // The limit cuts the sorted or grouped result, never the scan.
    for (const char* q : {"SELECT TOP 3 NAME FROM SALES_LEDGER ORDER BY BALANCE DESC",
                          "SELECT TOP 3 NAME FROM SALES_LEDGER GROUP BY NAME",
                          "SELECT TOP 3 COUNT(*) FROM SALES_LEDGER"}) {
        ASSERT_EQ(Outcome(q), "OK") << q;
        EXPECT_EQ(cs().dwRowLimit, 3u) << q;
        EXPECT_EQ(cs().fScanMayStop, 0) << q;
    }
    // SQL_MAX_ROWS is the execution's: the compiled statement keeps TOP alone.
    stmt.options.maxRows = 7;
    ASSERT_EQ(Outcome("SELECT NAME FROM SALES_LEDGER"), "OK");
    EXPECT_EQ(cs().dwRowLimit, 0u);
    EXPECT_EQ(cs().fScanMayStop, 1);
}

TEST_F(SqlCompiler, OuterJoinsAndConditionGroups) {
    // "*=": the right side is optional and moves behind the table it is joined to.
    ASSERT_EQ(
        Outcome(
            "SELECT * FROM AUDIT_HEADER H, SALES_LEDGER S WHERE S.ACCOUNT_REF *= H.ACCOUNT_REF"),
        "OK");
    EXPECT_EQ(Plan(), "S path=13 b=-,-; H path=- b=-,- link=5>0 join=3>0");
    EXPECT_EQ(Steps(), "S{}; H{(S.ACCOUNT_REF=H.ACCOUNT_REF)@1 match@1}");
    // Standard notation: the ON condition decides H's matches; the WHERE
    // filters: the one on S at S, the one on H once H has given its real or
    // null row.
    ASSERT_EQ(Outcome("SELECT * FROM SALES_LEDGER S LEFT OUTER JOIN AUDIT_HEADER H ON "
                      "S.ACCOUNT_REF = H.ACCOUNT_REF "
                      "WHERE S.BALANCE > 0 AND H.NET_AMOUNT > 5"),
              "OK");
    EXPECT_EQ(Plan(), "S path=13 b=-,-; H path=- b=-,- link=5>0 join=3>0");
    EXPECT_EQ(Steps(),
              "S{(S.BALANCE>0)@0}; H{(S.ACCOUNT_REF=H.ACCOUNT_REF)@1 match@1 (H.NET_AMOUNT>5)@0}");
    EXPECT_EQ(cs().tables[0].wCondGroup, 0);
    EXPECT_EQ(cs().tables[1].wCondGroup, 1);
    EXPECT_EQ(cs().groups[1].fOuter, 1);
    EXPECT_EQ(Operand(cs().tables[0].filter), "(S.BALANCE>0)");
    // The old notation: a WHERE condition on the optional table is part of its join.
    ASSERT_EQ(Outcome("SELECT * FROM SALES_LEDGER S, AUDIT_HEADER H WHERE S.ACCOUNT_REF *= "
                      "H.ACCOUNT_REF AND S.BALANCE > 0 AND H.NET_AMOUNT > 5"),
              "OK");
    EXPECT_EQ(Steps(),
              "S{(S.BALANCE>0)@0}; H{(S.ACCOUNT_REF=H.ACCOUNT_REF)@1 (H.NET_AMOUNT>5)@1 match@1}");
    // An ON condition on the preserved table only decides matches.
    ASSERT_EQ(Outcome("SELECT * FROM SALES_LEDGER S LEFT JOIN AUDIT_HEADER H ON S.ACCOUNT_REF = "
                      "H.ACCOUNT_REF AND S.BALANCE > 0"),
              "OK");
    EXPECT_EQ(Steps(), "S{}; H{(S.ACCOUNT_REF=H.ACCOUNT_REF)@1 (S.BALANCE>0)@1 match@1}");
    EXPECT_EQ(cs().tables[0].filter.wKind, VAL_NONE);
    // Without a WHERE clause the table keeps the group of its ON condition.
    ASSERT_EQ(
        Outcome(
            "SELECT * FROM {oj SALES_LEDGER S LEFT OUTER JOIN AUDIT_HEADER H ON S.ACCOUNT_REF = "
            "H.ACCOUNT_REF}"),
        "OK");
    EXPECT_EQ(cs().groups.size(), 2u);
    EXPECT_EQ(cs().tables[1].wCondGroup, 1);
    EXPECT_EQ(Operand(cs().groups[1].truth), "(S.ACCOUNT_REF=H.ACCOUNT_REF)");
    EXPECT_EQ(cs().tables[0].fFirstOfGroup, 1);
    EXPECT_EQ(cs().tables[1].fFirstOfGroup, 1);
    // Parenthesised joins.
    ASSERT_EQ(Outcome("SELECT * FROM (SALES_LEDGER S INNER JOIN AUDIT_HEADER H ON S.ACCOUNT_REF = "
                      "H.ACCOUNT_REF) "
                      "LEFT JOIN AUDIT_SPLIT T ON H.HEADER_NUMBER = T.HEADER_NUMBER"),
              "OK");
    EXPECT_EQ(
        Plan(),
        "S path=13 b=-,-; H path=- b=-,- link=5>0 join=1>0; T path=- b=-,- link=7>1 join=3>1");
    // RIGHT JOIN: the table on the left is the optional side.
    ASSERT_EQ(
        Outcome("SELECT * FROM AUDIT_HEADER H RIGHT OUTER JOIN SALES_LEDGER S ON S.ACCOUNT_REF = "
                "H.ACCOUNT_REF"),
        "OK");
    EXPECT_EQ(Plan(), "S path=13 b=-,-; H path=- b=-,- link=5>0 join=3>0");
    EXPECT_EQ(Steps(), "S{}; H{(S.ACCOUNT_REF=H.ACCOUNT_REF)@1 match@1}");
    // ... and a parenthesised left side is optional as a whole, its inner
    // join part of the matching.
    ASSERT_EQ(Outcome("SELECT * FROM (AUDIT_HEADER H JOIN AUDIT_SPLIT T ON H.HEADER_NUMBER = "
                      "T.HEADER_NUMBER) "
                      "RIGHT JOIN SALES_LEDGER S ON S.ACCOUNT_REF = H.ACCOUNT_REF"),
              "OK");
    EXPECT_EQ(Steps(),
              "S{}; H{(S.ACCOUNT_REF=H.ACCOUNT_REF)@2}; "
              "T{(H.HEADER_NUMBER=T.HEADER_NUMBER)@2 match@2}");
    // A second join at one level chains to the left; a "," binds looser.
    ASSERT_EQ(Outcome("SELECT * FROM SALES_LEDGER S INNER JOIN AUDIT_HEADER H ON S.ACCOUNT_REF = "
                      "H.ACCOUNT_REF "
                      "LEFT JOIN AUDIT_SPLIT T ON H.HEADER_NUMBER = T.HEADER_NUMBER"),
              "OK");
    EXPECT_EQ(Steps(),
              "S{}; H{(S.ACCOUNT_REF=H.ACCOUNT_REF)@0}; "
              "T{(H.HEADER_NUMBER=T.HEADER_NUMBER)@2 match@2}");
    ASSERT_EQ(Outcome("SELECT * FROM SALES_LEDGER S LEFT JOIN AUDIT_HEADER H ON S.ACCOUNT_REF = "
                      "H.ACCOUNT_REF LEFT JOIN AUDIT_SPLIT T ON H.HEADER_NUMBER = T.HEADER_NUMBER "
                      "WHERE S.BALANCE > 0"),
              "OK");
    EXPECT_EQ(Steps(),
              "S{(S.BALANCE>0)@0}; H{(S.ACCOUNT_REF=H.ACCOUNT_REF)@1 match@1}; "
              "T{(H.HEADER_NUMBER=T.HEADER_NUMBER)@2 match@2}");
    ASSERT_EQ(Outcome("SELECT * FROM SALES_LEDGER S, AUDIT_HEADER H RIGHT JOIN AUDIT_SPLIT T ON "
                      "H.HEADER_NUMBER = T.HEADER_NUMBER"),
              "OK");
    EXPECT_EQ(cs().tables[0].szName, std::string("S"));
    EXPECT_EQ(cs().tables[1].szName, std::string("T"));
    EXPECT_EQ(Steps(), "S{}; T{}; H{(H.HEADER_NUMBER=T.HEADER_NUMBER)@1 match@1}");
    // "*=" chains: each optional table lies inside the group of the one it
    // is joined to, so a null row of H stands for T too.
    ASSERT_EQ(Outcome("SELECT * FROM SALES_LEDGER S, AUDIT_HEADER H, AUDIT_SPLIT T WHERE "
                      "S.ACCOUNT_REF *= H.ACCOUNT_REF AND H.HEADER_NUMBER *= T.HEADER_NUMBER"),
              "OK");
    EXPECT_EQ(cs().groups[cs().tables[2].wCondGroup].wParent, cs().tables[1].wCondGroup);
    EXPECT_EQ(Steps(),
              "S{}; H{(S.ACCOUNT_REF=H.ACCOUNT_REF)@1}; "
              "T{(H.HEADER_NUMBER=T.HEADER_NUMBER)@2 match@2 match@1}");
    // ON conditions that depend on each other's later tables cannot be ordered.
    EXPECT_EQ(Outcome("SELECT * FROM SALES_LEDGER S LEFT JOIN AUDIT_HEADER H ON H.ACCOUNT_REF = "
                      "T.DETAILS LEFT JOIN AUDIT_SPLIT T ON T.HEADER_NUMBER = H.HEADER_NUMBER"),
              "37000 Syntax error: Invalid outer join specification");
}

TEST_F(SqlCompiler, IndexUseNeverSkipsRowsAnOuterJoinLetsThrough) {
    // A WHERE condition on the optional side filters joined rows: a record
    // it skips would still have been a match, so it must not position N.
    ASSERT_EQ(Outcome("SELECT * FROM SALES_LEDGER S LEFT JOIN NOMINAL_LEDGER N ON S.NAME = N.NAME "
                      "WHERE N.ACCOUNT_REF = '4000'"),
              "OK");
    EXPECT_EQ(cs().tables[1].szName, std::string("N"));
    EXPECT_EQ(cs().tables[1].wBound[0], kNone);
    // In the ON condition the same condition only narrows N's matches.
    ASSERT_EQ(Outcome("SELECT * FROM SALES_LEDGER S LEFT JOIN NOMINAL_LEDGER N ON S.NAME = N.NAME "
                      "AND N.ACCOUNT_REF = '4000'"),
              "OK");
    EXPECT_EQ(Node(cs().tables[1].wBound[0]), "N.ACCOUNT_REF=4000");
    // A condition on the preserved table in ON never positions it.
    ASSERT_EQ(Outcome("SELECT * FROM NOMINAL_LEDGER N LEFT JOIN SALES_LEDGER S ON S.NAME = N.NAME "
                      "AND N.ACCOUNT_REF = '4000'"),
              "OK");
    EXPECT_EQ(cs().tables[0].wBound[0], kNone);
    // With "*=", N compared with H joins H's optional side: the condition
    // holds for every row N makes, so it may position N.
    ASSERT_EQ(Outcome("SELECT * FROM SALES_LEDGER S, AUDIT_HEADER H, NOMINAL_LEDGER N "
                      "WHERE S.ACCOUNT_REF *= H.ACCOUNT_REF AND N.ACCOUNT_REF = H.DETAILS"),
              "OK");
    EXPECT_EQ(cs().tables[2].szName, std::string("N"));
    EXPECT_EQ(cs().tables[2].wCondGroup, cs().tables[1].wCondGroup);
    EXPECT_EQ(Node(cs().tables[2].wBound[0]), "N.ACCOUNT_REF=H.DETAILS");
}

TEST_F(SqlCompiler, Parameters) {
    ASSERT_EQ(Outcome("SELECT NAME FROM SALES_LEDGER WHERE ACCOUNT_REF = ? AND BALANCE > ?"), "OK");
    SQLSMALLINT n = -1;
    EXPECT_EQ(NumParams(&stmt, &n), SQL_SUCCESS);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(NumParams(&stmt, nullptr), SQL_ERROR);
    EXPECT_EQ(LookupError(stmt.wError).message, std::string("Null pointer"));
    // Parameter 1 is the one of ACCOUNT_REF, typed by its comparison.
    EXPECT_EQ(Node(0), "SALES_LEDGER.ACCOUNT_REF=?1");
    EXPECT_EQ(cs().nodes[1].right.fSqlType, SQL_DOUBLE);

    char buf[16] = "X";
    SQLLEN len = 1;
    EXPECT_EQ(BindParameter(&stmt, 0, SQL_C_CHAR, SQL_VARCHAR, 8, 0, buf, 16, &len), SQL_ERROR);
    EXPECT_EQ(LookupError(stmt.wError).message, std::string("Bad Parameter Number"));
    EXPECT_EQ(BindParameter(&stmt, 1, SQL_C_CHAR, SQL_VARCHAR, 8, 0, nullptr, 16, nullptr),
              SQL_ERROR);
    EXPECT_EQ(LookupError(stmt.wError).message, std::string("Null pointer"));
    EXPECT_EQ(BindParameter(&stmt, 1, SQL_C_CHAR, SQL_VARCHAR, 8, 0, buf, SQL_NTS, &len),
              SQL_ERROR);
    EXPECT_EQ(LookupError(stmt.wError).message, std::string("Invalid string or buffer length"));
    EXPECT_EQ(cs().params[0].lpSource, nullptr);  // the failed calls bound nothing
    EXPECT_EQ(BindParameter(&stmt, 1, SQL_C_CHAR, SQL_VARCHAR, 8, 0, buf, -1, &len), SQL_SUCCESS);
    // Binding beyond the markers grows the array; the entries between stay unbound.
    EXPECT_EQ(BindParameter(&stmt, 5, SQL_C_LONG, SQL_INTEGER, 0, 0, buf, 4, nullptr), SQL_SUCCESS);
    ASSERT_EQ(cs().params.size(), 5u);
    EXPECT_EQ(cs().params[2].lpSource, nullptr);
    EXPECT_EQ(cs().params[0].cbLength2, 8);
    // A new prepare keeps the bindings and counts its own markers.
    ASSERT_EQ(Outcome("SELECT NAME FROM SALES_LEDGER WHERE ACCOUNT_REF = ?"), "OK");
    EXPECT_EQ(cs().params[0].lpSource, buf);
    EXPECT_EQ(NumParams(&stmt, &n), SQL_SUCCESS);
    EXPECT_EQ(n, 1);
    // With "BindParamEarly" the length is taken at bind time.
    dbc.fBindParamEarly = 1;
    len = 3;
    EXPECT_EQ(BindParameter(&stmt, 1, SQL_C_CHAR, SQL_VARCHAR, 8, 0, buf, 16, &len), SQL_SUCCESS);
    len = 9;
    EXPECT_EQ(cs().params[0].cbLength2, 3);
}

}  // namespace
