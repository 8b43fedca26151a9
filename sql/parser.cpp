// Statement parser: the clause parsers that SQLPrepare calls in its order of
// passes. The FROM list becomes source tables (with their join kinds and the
// positions of their ON conditions, parsed later); the select list, ORDER BY
// and GROUP BY become result columns, order keys and group keys through the
// expression parser. Each parser reports its clause's own error when a deeper
// step has not set a more specific one.

#include <strings.h>

#include <cctype>
#include <cstdio>

#include "schema/dictionary.h"
#include "sql/compiler.h"
#include "value/convert.h"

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

bool IsJoinWord(const CompiledStatement& cs, uint32_t pos) {
    for (const char* w : {"JOIN", "INNER", "OUTER", "LEFT", "RIGHT"})
        if (TokenIs(cs, pos, w)) return true;
    return false;
}

// Where an ON condition that starts at pos ends: at the first join word, ","
// or closing bracket outside its own parentheses, or at the end of the clause.
uint32_t OnConditionEnd(const CompiledStatement& cs, uint32_t pos) {
    int depth = 0;
    for (; !AtEnd(cs, pos); ++pos) {
        if (TokenIs(cs, pos, "(")) {
            ++depth;
        } else if (TokenIs(cs, pos, ")")) {
            if (depth == 0) break;
            --depth;
        } else if (depth == 0 &&
                   (TokenIs(cs, pos, ",") || TokenIs(cs, pos, "}") || IsJoinWord(cs, pos))) {
            break;
        }
    }
    return pos;
}

uint16_t NewJoinGroup(CompiledStatement& cs, uint16_t anchor, uint32_t on, uint32_t end) {
    CondGroup g;
    g.truth.wKind = VAL_TRUE;
    g.wAnchor = anchor;
    g.dwOnToken = on;
    g.dwOnEnd = end;
    cs.groups.push_back(g);
    return static_cast<uint16_t>(cs.groups.size() - 1);
}

// The group directly below `top` on the way from g up to it (g itself when
// its parent is top); kNone when g does not lie below top.
uint16_t ChildOnPath(const CompiledStatement& cs, uint16_t g, uint16_t top) {
    for (size_t guard = 0; guard <= cs.groups.size() && g != top; ++guard) {
        if (cs.groups[g].wParent == top) return g;
        if (g == 0) break;
        g = cs.groups[g].wParent;
    }
    return kNone;
}

// Joins table t (the last one added) to the tables [left, t) before it at
// the same level. LEFT: t is the optional side. INNER: t's rows must meet
// the ON condition. RIGHT: the tables [left, t) together become the optional
// side of t, which moves before them.
void ApplyJoin(CompiledStatement& cs, uint16_t kind, uint16_t left, uint32_t on, uint32_t end) {
    const uint16_t t = static_cast<uint16_t>(cs.tables.size() - 1);
    SRCTABLE& right = cs.tables[t];
    right.wJoinKind = kind;
    right.wJoinTable = static_cast<uint16_t>(t - 1);
    right.dwOnToken = on;
    const uint16_t g = NewJoinGroup(cs, left, on, end);
    if (kind != JOIN_RIGHT) {
        cs.groups[g].fOuter = kind == JOIN_LEFT;
        right.wCondGroup = g;
        return;
    }
    cs.groups[g].fOuter = 1;
    cs.groups[g].wAnchor = t;
    for (uint16_t k = left; k < t; ++k) {
        SRCTABLE& e = cs.tables[k];
        if (e.wCondGroup == 0) {
            e.wCondGroup = g;
            e.wJoinKind = JOIN_LEFT;
            e.wJoinTable = t;
        } else {
            const uint16_t top = ChildOnPath(cs, e.wCondGroup, 0);
            if (top != kNone && top != g) cs.groups[top].wParent = g;
        }
    }
    right.wJoinKind = JOIN_NONE;
    right.wJoinTable = kNone;
    right.dwOnToken = kNoToken;
    MoveTable(cs, t, left);
}

// One level of the FROM list, up to its closing bracket (closer ")" or "}")
// or, at the top (closer null), the end of the clause. Items are tables or
// bracketed lists, separated by "," or joined by join words to a table with
// an ON condition; joins chain to the left (A LEFT JOIN B ON .. LEFT JOIN C
// ON .. joins C to A and B), and "," binds looser than a join.
int TableList(Compilation& s, uint32_t& pos, int depth, const char* closer) {
    CompiledStatement& cs = s.compiled;
    if (depth > kMaxTableDepth) return Fail(s, Err::SyntaxInvalidTableSpecification);
    bool expectItem = true;
    uint16_t left = static_cast<uint16_t>(cs.tables.size());  // first table of the join's left side
    for (;;) {
        if (expectItem) {
            if (AtEnd(cs, pos) || TokenIs(cs, pos, ")") || TokenIs(cs, pos, ";") ||
                TokenIs(cs, pos, "}"))
                break;
            left = static_cast<uint16_t>(cs.tables.size());
            if (TokenIs(cs, pos, "(")) {
                ++pos;
                if (TableList(s, pos, depth + 1, ")") < 0)
                    return Fail(s, Err::SyntaxInvalidTableSpecification);
                if (!TokenIs(cs, pos, ")")) return Fail(s, Err::SyntaxInvalidTableSpecification);
                ++pos;
                if (cs.tables.size() == left) return Fail(s, Err::SyntaxNoTablesSpecified);
            } else if (TokenIs(cs, pos, "{")) {
                ++pos;
                if (!TokenIs(cs, pos, "OJ")) return Fail(s, Err::SyntaxInvalidTableSpecification);
                ++pos;
                if (AtEnd(cs, pos) || TokenIs(cs, pos, "}"))
                    return Fail(s, Err::SyntaxNoTablesSpecified);
                if (TableList(s, pos, depth + 1, "}") < 0)
                    return Fail(s, Err::SyntaxInvalidTableSpecification);
                // An escape must be closed by its brace.
                if (!TokenIs(cs, pos, "}")) return Fail(s, Err::SyntaxInvalidTableSpecification);
                ++pos;
            } else {
                if (AddTable(s, pos) < 0) return -1;
            }
            expectItem = false;
            continue;
        }
        if (AtEnd(cs, pos) || TokenIs(cs, pos, ";")) break;
        if (TokenIs(cs, pos, ")") || TokenIs(cs, pos, "}")) {
            if (closer == nullptr || !TokenIs(cs, pos, closer))
                return Fail(s, Err::SyntaxInvalidTableSpecification);
            break;
        }
        bool any = false;
        const uint16_t joinKind = ReadJoinWords(cs, pos, &any);
        if (any && joinKind == 0) return Fail(s, Err::SyntaxInvalidTableSpecification);
        if (!any) {
            if (!TokenIs(cs, pos, ",")) return Fail(s, Err::SyntaxInvalidTableSpecification);
            ++pos;
            if (AtEnd(cs, pos) || TokenIs(cs, pos, ")")) break;
            expectItem = true;
            continue;
        }
        if (AddTable(s, pos) < 0) return -1;
        if (!TokenIs(cs, pos, "ON")) return Fail(s, Err::SyntaxInvalidTableSpecification);
        ++pos;
        const uint32_t on = pos;
        pos = OnConditionEnd(cs, pos);
        ApplyJoin(cs, joinKind, left, on, pos);
    }
    return 0;
}

// Adds one column of a table as a field operand, referenced and result column.
int AddStarColumn(Compilation& s, uint16_t table, const COLUMNDEF& col) {
    uint16_t slot = AddField(s, table, &col);
    if (slot == kNone) return Fail(s, Err::OutOfMemory);
    ValueRef r;
    FieldOperand(s, r, slot);
    if (AddColAgg(s, r) < 0) return -1;
    return AddColRes(s, r);
}

// "*" or qualifier "." "*" at pos: every column of every (matching) table.
int AddStarItem(Compilation& s, uint32_t& pos) {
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
    if (!any) return FailNamed(s, Err::ColumnNotFound, *qualifier + ".*");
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

int Fail(Compilation& s, Err e) {
    if (s.error == Err::None) s.error = e;
    return -1;
}

int ParseTableList(Compilation& s) {
    CompiledStatement& cs = s.compiled;
    cs.wPhase = PHASE_TABLES;
    uint32_t pos = 0;
    if (!ClauseTokens(cs, CL_FROM, &pos)) return Fail(s, Err::SyntaxNoTablesSpecified);
    if (TableList(s, pos, 0, nullptr) < 0) return -1;
    if (cs.tables.empty()) return Fail(s, Err::SyntaxNoTablesSpecified);
    return 0;
}

int ParseSelectList(Compilation& s) {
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
                        r.wScale = s.ExprScale();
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

int FailNamed(Compilation& s, Err e, const std::string& name) {
    if (s.error != Err::None) return -1;
    s.error = e;
    s.errorName = name;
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
int OrderByResultColumn(Compilation& s, uint32_t pos, uint16_t* column) {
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

int ParseOrderBy(Compilation& s) {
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

int ApplyDistinct(Compilation& s) {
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

int ParseGroupBy(Compilation& s) {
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
