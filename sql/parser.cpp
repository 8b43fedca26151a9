// Statement parser: the clause parsers that SQLPrepare calls in its order of
// passes. The FROM list becomes source tables (with their join kinds and the
// positions of their ON conditions, parsed later); the select list, ORDER BY
// and GROUP BY become result columns, order keys and group keys through the
// expression parser. Each parser reports its clause's own error when a deeper
// step has not set a more specific one.

#include <strings.h>

#include <cctype>
#include <cstdio>

#include "exec/convert.h"
#include "schema/dictionary.h"
#include "sql/compiler.h"

namespace vantor::sql {

namespace {

const std::string kEmpty;

// Nesting of parenthesised table lists accepted before the list is refused.
constexpr int kMaxTableDepth = 64;

// Join words: up to three of them make a join kind; 0 = not a valid combination.
uint16_t ReadJoinWords(const CompiledStatement& cs, uint32_t& pos, bool* any) {
    static const char* const kWords[] = {"JOIN", "INNER", "OUTER", "LEFT", "RIGHT"};
    int words[3];
    int n = 0;
    while (n < 3 && !AtEnd(cs, pos)) {
        int w = -1;
        for (int k = 0; k < 5; ++k)
            if (TokenIs(cs, pos, kWords[k])) w = k;
        if (w < 0) break;
        words[n++] = w;
        ++pos;
    }
    *any = n > 0;
    enum { J, I, O, L, R };
    if (n == 1 && words[0] == J) return JOIN_INNER;
    if (n == 2 && words[1] == J) {
        if (words[0] == I) return JOIN_INNER;
        if (words[0] == L) return JOIN_LEFT;
        if (words[0] == R) return JOIN_RIGHT;
    }
    if (n == 3 && words[1] == O && words[2] == J) {
        if (words[0] == L) return JOIN_LEFT;
        if (words[0] == R) return JOIN_RIGHT;
    }
    return 0;
}

// One level of the FROM list; inParens when the list stands inside "(" ")".
int TableList(STMT& s, uint32_t& pos, int depth, bool inParens) {
    CompiledStatement& cs = s.compiled;
    if (depth > kMaxTableDepth) return Fail(s, Err::SyntaxInvalidTableSpecification);
    int added = 0;
    bool escape = false;
    if (TokenIs(cs, pos, "(")) {
        ++pos;
        if (TableList(s, pos, depth + 1, true) < 0)
            return Fail(s, Err::SyntaxInvalidTableSpecification);
        if (!TokenIs(cs, pos, ")")) return Fail(s, Err::SyntaxInvalidTableSpecification);
        // The closing parenthesis ends the ON condition inside the parentheses.
        cs.tokens[pos].text.clear();
        cs.tokens[pos].fEnd = true;
        ++pos;
        added = 1;
    } else if (TokenIs(cs, pos, "{")) {
        ++pos;
        if (!TokenIs(cs, pos, "OJ")) return Fail(s, Err::SyntaxInvalidTableSpecification);
        ++pos;
        if (AtEnd(cs, pos) || TokenIs(cs, pos, "}")) return Fail(s, Err::SyntaxNoTablesSpecified);
        escape = true;
    }
    for (;;) {
        if (AtEnd(cs, pos) || TokenIs(cs, pos, ")") || TokenIs(cs, pos, ";")) break;
        uint16_t joinKind = JOIN_NONE;
        if (added > 0) {
            bool any = false;
            joinKind = ReadJoinWords(cs, pos, &any);
            if (any && joinKind == 0) return Fail(s, Err::SyntaxInvalidTableSpecification);
            if (!any) {
                if (!TokenIs(cs, pos, ",")) return Fail(s, Err::SyntaxInvalidTableSpecification);
                ++pos;
                if (AtEnd(cs, pos) || TokenIs(cs, pos, ")")) break;
            }
        }
        if (AddTable(s, pos) < 0) return -1;
        ++added;
        if (joinKind == JOIN_NONE) continue;

        if (!TokenIs(cs, pos, "ON")) return Fail(s, Err::SyntaxInvalidTableSpecification);
        ++pos;
        SRCTABLE& t = cs.tables.back();
        t.wJoinKind = joinKind;
        t.wJoinTable = static_cast<uint16_t>(cs.tables.size() - 2);
        t.dwOnToken = pos;
        if (escape) {
            while (!AtEnd(cs, pos) && !TokenIs(cs, pos, "}")) ++pos;
            if (!TokenIs(cs, pos, "}")) return Fail(s, Err::SyntaxInvalidTableSpecification);
            cs.tokens[pos].text.clear();
            cs.tokens[pos].fEnd = true;
            ++pos;
            return 0;
        }
        if (inParens) {
            while (!AtEnd(cs, pos) && !TokenIs(cs, pos, ")")) ++pos;
            if (!TokenIs(cs, pos, ")")) return Fail(s, Err::SyntaxInvalidTableSpecification);
        } else {
            while (!AtEnd(cs, pos)) ++pos;
        }
        break;
    }
    // An escape must be closed by its brace.
    if (escape) return Fail(s, Err::SyntaxInvalidTableSpecification);
    return 0;
}

// Adds one column of a table as a field operand, referenced and result column.
int AddStarColumn(STMT& s, uint16_t table, const COLUMNDEF& col) {
    uint16_t slot = AddField(s, table, &col);
    if (slot == kNone) return Fail(s, Err::OutOfMemory);
    ValueRef r;
    FieldOperand(s, r, slot);
    if (AddColAgg(s, r) < 0) return -1;
    return AddColRes(s, r);
}

// "*" or qualifier "." "*" at pos: every column of every (matching) table.
int AddStarItem(STMT& s, uint32_t& pos) {
    CompiledStatement& cs = s.compiled;
    const std::string* qualifier = nullptr;
    if (TokenIs(cs, pos, "*")) {
        ++pos;
    } else {
        qualifier = &cs.tokens[pos].text;
        pos += 3;
    }
    bool any = false;
    for (uint16_t t = 0; t < cs.tables.size(); ++t) {
        if (qualifier && strcasecmp(cs.tables[t].szName, qualifier->c_str()) != 0) continue;
        any = true;
        for (const COLUMNDEF& col : schema::TableColumns(*cs.tables[t].table))
            if (AddStarColumn(s, t, col) < 0) return -1;
    }
    if (!any) return Fail(s, Err::ColumnNotFound);
    return 0;
}

// A RIGHT JOIN B ON c is B LEFT JOIN A ON c: the table on the left becomes
// the optional side, takes the ON condition and moves behind the other one,
// so that the scan gives it a null row when it has no match. The left side
// must be a single table that nothing else is joined to.
int TurnRightJoins(STMT& s) {
    CompiledStatement& cs = s.compiled;
    for (uint16_t t = 0; t < cs.tables.size(); ++t) {
        if (cs.tables[t].wJoinKind != JOIN_RIGHT) continue;
        const uint16_t a = cs.tables[t].wJoinTable;
        bool single = a < t && cs.tables[a].wJoinKind == JOIN_NONE;
        for (uint16_t k = 0; k < cs.tables.size(); ++k)
            if (k != t && cs.tables[k].wJoinTable == a) single = false;
        if (!single) return Fail(s, Err::SyntaxInvalidOuterJoinSpecification);
        SRCTABLE& left = cs.tables[a];
        SRCTABLE& right = cs.tables[t];
        left.wJoinKind = JOIN_LEFT;
        left.wJoinTable = t;
        left.dwOnToken = right.dwOnToken;
        right.wJoinKind = JOIN_NONE;
        right.wJoinTable = kNone;
        right.dwOnToken = kNoToken;
        MoveTable(cs, a, t);
    }
    return 0;
}

bool IsStarItem(const CompiledStatement& cs, uint32_t pos) {
    if (TokenIs(cs, pos, "*")) return true;
    return !AtEnd(cs, pos) && TokenIs(cs, pos + 1, ".") && TokenIs(cs, pos + 2, "*");
}

// Where the clause's tokens start; false when the clause is absent or empty.
bool ClauseTokens(const CompiledStatement& cs, int clause, uint32_t* pos) {
    if (cs.clauseStart[clause] == kNoClause) return false;
    *pos = static_cast<uint32_t>(cs.clauseStart[clause]);
    return !AtEnd(cs, *pos);
}

}  // namespace

bool AtEnd(const CompiledStatement& cs, uint32_t pos) {
    return pos >= cs.tokens.size() || cs.tokens[pos].fEnd;
}

const std::string& TokenText(const CompiledStatement& cs, uint32_t pos) {
    return AtEnd(cs, pos) ? kEmpty : cs.tokens[pos].text;
}

bool TokenIs(const CompiledStatement& cs, uint32_t pos, const char* word) {
    return !AtEnd(cs, pos) && strcasecmp(cs.tokens[pos].text.c_str(), word) == 0;
}

int Fail(STMT& s, Err e) {
    SetErrorIfNone(&s, e);
    return -1;
}

int ParseTableList(STMT& s) {
    CompiledStatement& cs = s.compiled;
    cs.wPhase = PHASE_TABLES;
    uint32_t pos = 0;
    if (!ClauseTokens(cs, CL_FROM, &pos)) return Fail(s, Err::SyntaxNoTablesSpecified);
    if (TableList(s, pos, 0, false) < 0) return -1;
    if (cs.tables.empty()) return Fail(s, Err::SyntaxNoTablesSpecified);
    return TurnRightJoins(s);
}

int ParseSelectList(STMT& s) {
    CompiledStatement& cs = s.compiled;
    cs.wPhase = PHASE_COLUMNS;
    uint32_t pos = 0;
    if (!ClauseTokens(cs, CL_SELECT, &pos)) return Fail(s, Err::SyntaxInvalidColumnSpecification);
    if (TokenIs(cs, pos, "DISTINCT")) {
        cs.fDistinct = 1;
        ++pos;
    } else if (TokenIs(cs, pos, "ALL")) {
        ++pos;
    }
    if (AtEnd(cs, pos)) return Fail(s, Err::SyntaxInvalidColumnSpecification);
    while (!AtEnd(cs, pos)) {
        if (IsStarItem(cs, pos)) {
            if (AddStarItem(s, pos) < 0) return -1;
        } else {
            ValueRef r;
            if (ParseExpression(s, pos, r, 0) < 0)
                return Fail(s, Err::SyntaxInvalidColumnSpecification);
            if (r.wAggKind == AGG_NONE) {
                if (r.wKind == VAL_FIXED) {
                    // A number, or the special text that names itself.
                    const char* text = static_cast<const char*>(r.lpSource);
                    const bool aliased = r.szName[0] != '\0';
                    if (std::string_view(text) == "#S_C_H#") {
                        r.fSqlType = SQL_VARCHAR;
                        r.cbLength = 7;
                        if (!aliased) std::snprintf(r.szName, sizeof r.szName, "%s", text);
                    } else {
                        r.fSqlType = SQL_DOUBLE;
                        r.cbLength = 8;
                        r.wScale = s.lpDbc ? s.lpDbc->wExprDefault : 4;
                        if (!aliased) GenerateName(cs, r.szName);
                    }
                    if (ConvertLiteral(s, r) < 0) return -1;
                } else if (r.wKind == VAL_PARAM) {
                    // A parameter as a column: the bound value as text, as
                    // long as a parameter's text may be.
                    r.fSqlType = SQL_VARCHAR;
                    r.cbLength = static_cast<int32_t>(exec::kMaxClientText);
                    if (r.szName[0] == '\0') GenerateName(cs, r.szName);
                }
                if (AddColAgg(s, r) < 0) return -1;
            }
            if (AddColRes(s, r) < 0) return -1;
        }
        if (AtEnd(cs, pos)) break;
        if (!TokenIs(cs, pos, ",")) return Fail(s, Err::SyntaxInvalidColumnSpecification);
        ++pos;
    }
    cs.wVisibleCols = static_cast<uint16_t>(cs.resultCols.size());
    return 0;
}

int FailNamed(STMT& s, Err e, const std::string& name) {
    SetNamedErrorIfNone(&s, e, name);
    return -1;
}

namespace {

// Whether the ORDER BY item at pos is a single token (a name or a number).
bool SingleOrderItem(const CompiledStatement& cs, uint32_t pos) {
    const uint32_t next = pos + 1;
    return !AtEnd(cs, pos) && (AtEnd(cs, next) || TokenIs(cs, next, ",") ||
                               TokenIs(cs, next, "ASC") || TokenIs(cs, next, "DESC"));
}

// The visible result column an ORDER BY item names by its select-list name or
// alias ("ORDER BY TOTAL" after "... AS TOTAL"); kNone when it names none (or
// several). A number stays a constant.
int OrderByResultColumn(STMT& s, uint32_t pos, uint16_t* column) {
    const CompiledStatement& cs = s.compiled;
    *column = kNone;
    if (!SingleOrderItem(cs, pos)) return 0;
    const std::string& t = cs.tokens[pos].text;
    if (!t.empty() && (std::isdigit(static_cast<unsigned char>(t[0])) || t[0] == '.')) return 0;
    uint16_t found = kNone;
    for (uint16_t i = 0; i < cs.wVisibleCols; ++i) {
        if (!SameStatementName(cs.resultCols[i].szName, t.c_str())) continue;
        if (found != kNone) return 0;  // two columns of that name: resolved as a column
        found = i;
    }
    *column = found;
    return 0;
}

// A long text sorts by its whole text: its key holds the text, not the first
// bytes that a result record keeps.
void WholeTextKey(ValueRef& r) {
    if (r.fSqlType == SQL_LONGVARCHAR && r.wKind == VAL_FIELD)
        r.cbLength = static_cast<int32_t>(exec::kMaxLongText);
}

}  // namespace

int ParseOrderBy(STMT& s) {
    CompiledStatement& cs = s.compiled;
    cs.wPhase = PHASE_ORDER;
    uint32_t pos = 0;
    if (!ClauseTokens(cs, CL_ORDER, &pos)) return 0;
    if (!TokenIs(cs, pos, "BY")) return Fail(s, Err::SyntaxInvalidOrderSpecification);
    ++pos;
    while (!AtEnd(cs, pos)) {
        SortKey key;
        uint16_t named = kNone;
        if (OrderByResultColumn(s, pos, &named) < 0) return -1;
        if (named != kNone && cs.resultCols[named].fSqlType == SQL_LONGVARCHAR) {
            // A long text named by its select-list name: a key of its own
            // with the whole text (the visible column keeps only its start).
            const ValueRef& vis = cs.resultCols[named];
            ValueRef r = vis.wKind == VAL_COLAGG ? cs.colAggs[vis.wIndex] : vis;
            r.wOffset = 0;
            WholeTextKey(r);
            if (AddColAgg(s, r) < 0 || AddColRes(s, r) < 0) return -1;
            key.wIndex = static_cast<uint16_t>(cs.resultCols.size() - 1);
            ++pos;
        } else if (named != kNone) {
            key.wIndex = named;
            ++pos;
        } else {
            ValueRef r;
            if (ParseExpression(s, pos, r, 0) < 0)
                return Fail(s, Err::SyntaxInvalidOrderSpecification);
            WholeTextKey(r);
            if (r.wAggKind == AGG_NONE && AddColAgg(s, r) < 0) return -1;
            if (AddColRes(s, r) < 0) return -1;
            key.wIndex = static_cast<uint16_t>(cs.resultCols.size() - 1);
        }
        if (TokenIs(cs, pos, "ASC")) {
            ++pos;
        } else if (TokenIs(cs, pos, "DESC")) {
            key.fDescending = 1;
            ++pos;
        }
        cs.orderKeys.push_back(key);
        if (AtEnd(cs, pos)) break;
        if (!TokenIs(cs, pos, ",")) return Fail(s, Err::SyntaxInvalidOrderSpecification);
        ++pos;
    }
    return 0;
}

int ApplyDistinct(STMT& s) {
    CompiledStatement& cs = s.compiled;
    if (!cs.fDistinct) return 0;
    auto selected = [&](const ValueRef& key) {
        for (uint16_t i = 0; i < cs.wVisibleCols; ++i) {
            const ValueRef& v = cs.resultCols[i];
            if (v.wKind != VAL_COLAGG) continue;
            const ValueRef& ca = cs.colAggs[v.wIndex];
            if (ca.wKind == VAL_FIELD && key.wKind == VAL_FIELD && ca.wIndex == key.wIndex)
                return true;
        }
        return false;
    };
    if (cs.fGrouped) {
        for (const SortKey& k : cs.groupKeys)
            if (!selected(cs.colAggs[k.wIndex]))
                return FailNamed(s, Err::DriverNotCapable,
                                 "SELECT DISTINCT with GROUP BY a column it does not select");
        return 0;
    }
    for (uint16_t i = 0; i < cs.wVisibleCols; ++i) {
        const ValueRef& v = cs.resultCols[i];
        if (v.fSqlType == SQL_LONGVARCHAR)
            return FailNamed(s, Err::DriverNotCapable, std::string("SELECT DISTINCT ") + v.szName);
        if (v.wKind != VAL_COLAGG) continue;  // a constant: the same in every row
        ValueRef& ca = cs.colAggs[v.wIndex];
        ca.fGrouping = 1;
        if (ca.wKind == VAL_FIELD) cs.slots[ca.wIndex].fGrouping = 1;
        SortKey key;
        key.wIndex = v.wIndex;
        cs.groupKeys.push_back(key);
    }
    if (cs.groupKeys.empty())
        cs.dwRowLimit = 1;  // only constants selected: one row when there is any
    else
        cs.fGrouped = 1;
    return 0;
}

int ParseGroupBy(STMT& s) {
    CompiledStatement& cs = s.compiled;
    cs.wPhase = PHASE_GROUP;
    uint32_t pos = 0;
    if (!ClauseTokens(cs, CL_GROUP, &pos)) return 0;
    if (!TokenIs(cs, pos, "BY")) return Fail(s, Err::SyntaxInvalidGroupSpecification);
    ++pos;
    cs.fGrouped = 1;
    while (!AtEnd(cs, pos)) {
        // A column followed by an operator is an expression, not a column.
        {
            uint32_t peek = pos;
            Err err = Err::None;
            if (FindField(s, peek, &err) != kNone) {
                ++peek;
                if (!AtEnd(cs, peek) && !TokenIs(cs, peek, ","))
                    return Fail(s, Err::SyntaxGroupingExpression);
            }
        }
        ValueRef r;
        if (ParseExpression(s, pos, r, 0) < 0) return Fail(s, Err::SyntaxInvalidGroupSpecification);
        if (r.wKind != VAL_FIELD || r.wAggKind != AGG_NONE)
            return Fail(s, Err::SyntaxGroupingExpression);
        if (AddColAgg(s, r) < 0) return -1;
        if (AddColRes(s, r) < 0) return -1;
        SortKey key;
        key.wIndex = static_cast<uint16_t>(cs.colAggs.size() - 1);
        cs.groupKeys.push_back(key);
        if (AtEnd(cs, pos)) break;
        if (!TokenIs(cs, pos, ",")) return Fail(s, Err::SyntaxInvalidGroupSpecification);
        ++pos;
    }
    return 0;
}

}  // namespace vantor::sql
