// Expressions, conditions and aggregates: one parser compiles every value of a
// statement - select items, ORDER BY and GROUP BY keys, WHERE, HAVING and ON
// conditions - into value references and expression nodes appended to the
// compiled statement (AddExpr). Nodes are appended in evaluation order, so the
// executor evaluates them in one pass over the array.
//
// Operators are reduced by precedence: arithmetic above conditions; among
// arithmetic "^" > "|" > "&" > "/" > "*" > "-" > "+"; among conditions a higher
// operator code binds tighter (so OR binds tighter than AND: a=1 OR b=2 AND c=3
// means (a=1 OR b=2) AND c=3); equal codes from left to right.

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/trace.h"
#include "sql/compiler.h"
#include "value/convert.h"

namespace vantor::sql {

namespace {

// Nesting of parentheses and aggregate calls accepted in one expression.
constexpr int kMaxDepth = 200;

const char* const kAggregateNames[] = {"COUNT", "SUM", "AVG", "MIN", "MAX"};

bool IsText(int16_t t) {
    return t == SQL_CHAR || t == SQL_VARCHAR || t == SQL_LONGVARCHAR;
}

bool StartsNumeric(const char* t) {
    return t != nullptr &&
           (std::isdigit(static_cast<unsigned char>(t[0])) || t[0] == '+' || t[0] == '-');
}

// Gives a value a new SQL type and the length of that type's internal form.
void TakeType(ValueRef& r, int16_t type) {
    r.fSqlType = type;
    if (!IsText(type)) r.cbLength = static_cast<int32_t>(exec::StorageSize(type));
}

const char* OperatorTrace(uint16_t op) {
    switch (op) {
        case OP_ADD:
            return " + ";
        case OP_SUB:
            return " - ";
        case OP_MUL:
            return " * ";
        case OP_DIV:
            return " / ";
        case OP_AND:
            return " AND ";
        case OP_OR:
            return " OR ";
        case OP_LIKE:
            return " LIKE ";
        case OP_EQ:
            return " == ";
        case OP_NE:
        case OP_NE2:
            return " != ";
        case OP_GE:
            return " >= ";
        case OP_LE:
            return " <= ";
        case OP_GT:
            return " > ";
        case OP_LT:
            return " < ";
        case OP_OUTER_LEFT:
            return " *= ";
        case OP_OUTER_RIGHT:
            return " =* ";
        case OP_IN:
            return " IN ";
        case OP_BETWEEN:
            return " BETWEEN ";
        case OP_ISNULL:
            return " IS NULL ";
        case OP_NOTLIKE:
            return " NOT LIKE ";
        case OP_NOTIN:
            return " NOT IN ";
        case OP_NOTBETWEEN:
            return " NOT BETWEEN ";
        case OP_NOTNULL:
            return " IS NOT NULL ";
        default:
            return "";
    }
}

const char* KindTrace(uint16_t kind) {
    switch (kind) {
        case VAL_FIXED:
            return " VAL_FIXED ";
        case VAL_FIELD:
            return " VAL_FIELD ";
        case VAL_EXPR:
            return " VAL_EXPR ";
        case VAL_COND:
            return " VAL_COND ";
        case VAL_COLAGG:
            return " VAL_COLAGG ";
        case VAL_AGG:
            return " VAL_AGG ";
        case VAL_PARAM:
            return " VAL_PARAM ";
        default:
            return " ";
    }
}

void TraceOperand(const ValueRef& r) {
    trace::Write(KindTrace(r.wKind));
    if (r.wKind == VAL_FIXED && r.lpSource != nullptr)
        trace::Write(static_cast<const char*>(r.lpSource));
    else
        trace::Write(r.szName);
}

// Operand rank for the operand order: a column 2, a literal or parameter 0,
// anything else 1. A column thus always stands left of a literal.
int OperandRank(const ValueRef& r) {
    if (r.wKind == VAL_FIELD) return 2;
    if (IsFixed(r)) return 0;
    return 1;
}

void OrderOperands(ExprNode& n) {
    // LIKE keeps its pattern on the right; IN and IS NULL keep their forms.
    switch (n.wOp) {
        case OP_LIKE:
        case OP_NOTLIKE:
        case OP_IN:
        case OP_NOTIN:
        case OP_ISNULL:
        case OP_NOTNULL:
            return;
        default:
            break;
    }
    if (OperandRank(n.left) < OperandRank(n.right)) {
        std::swap(n.left, n.right);
        n.wOp = MirroredComparison(n.wOp);
    }
}

bool IsConditionValue(const ValueRef& r) {
    return r.wKind == VAL_COND || r.wKind == VAL_TRUE;
}

int NumericRank(int16_t t) {
    switch (t) {
        case SQL_TINYINT:
            return 1;
        case SQL_SMALLINT:
            return 2;
        case SQL_INTEGER:
            return 3;
        case SQL_REAL:
        case SQL_FLOAT:
            return 4;
        case SQL_DOUBLE:
            return 5;
        default:
            return 0;
    }
}

// Raises the comparison type by one operand's type; false on a conflict.
// textSeen is set once a column or expression of text type took part: text
// and numbers or dates cannot be compared with each other.
bool RaiseComparison(int16_t& cmp, bool& textSeen, int16_t t) {
    if (IsText(t)) {
        textSeen = true;
        return IsText(cmp);
    }
    if (textSeen) return false;
    if (t == cmp) return true;
    if (t == SQL_DATE) {
        cmp = SQL_DATE;
        return true;
    }
    if (IsText(cmp)) {
        cmp = t;
        return true;
    }
    const int rt = NumericRank(t);
    const int rc = NumericRank(cmp);
    if (rt == 0 || rc == 0) return false;
    if (rt > rc) cmp = t;
    return true;
}

int TypeArithmetic(Compilation& s, ExprNode& n) {
    for (ValueRef* o : {&n.left, &n.right}) {
        if (o->wKind == VAL_FIXED && IsText(o->fSqlType) &&
            !StartsNumeric(static_cast<const char*>(o->lpSource)))
            return Fail(s, Err::SyntaxInvalidExpression);
        if (o->wKind == VAL_FIELD && NumericRank(o->fSqlType) == 0 && o->fSqlType != SQL_DATE)
            return Fail(s, Err::SyntaxInvalidExpression);
        if (o->wKind == VAL_NONE || IsConditionValue(*o) || o->wKind == VAL_INLIST)
            return Fail(s, Err::SyntaxInvalidExpression);
    }
    ValueRef& res = n.result;
    const bool dateL = n.left.fSqlType == SQL_DATE;
    const bool dateR = n.right.fSqlType == SQL_DATE;
    res.wKind = VAL_EXPR;
    res.fNullable = 1;
    if (dateL || dateR) {
        int16_t type = SQL_DATE;
        if (n.wOp == OP_ADD) {
            if (dateL && dateR) return Fail(s, Err::SyntaxInvalidDateExpression);
        } else if (n.wOp == OP_SUB) {
            if (dateR && !dateL) {
                // A parameter on the left of "-" is taken as a date.
                if (n.left.wKind != VAL_PARAM) return Fail(s, Err::SyntaxInvalidDateExpression);
                TakeType(n.left, SQL_DATE);
            }
            if (n.left.fSqlType == SQL_DATE && dateR) type = SQL_SMALLINT;  // days between
        } else {
            return Fail(s, Err::SyntaxInvalidDateExpression);
        }
        for (ValueRef* o : {&n.left, &n.right})
            if (IsFixed(*o) && o->fSqlType != SQL_DATE) TakeType(*o, SQL_INTEGER);
        TakeType(res, type);
        res.wScale = 0;
    } else {
        for (ValueRef* o : {&n.left, &n.right})
            if (IsFixed(*o) && IsText(o->fSqlType)) TakeType(*o, SQL_DOUBLE);
        TakeType(res, SQL_DOUBLE);
        res.wScale = s.ExprScale();
    }
    GenerateName(s.compiled, res.szName);
    return 0;
}

int TypeBitwise(Compilation& s, ExprNode& n) {
    OrderOperands(n);
    for (ValueRef* o : {&n.left, &n.right})
        if (o->wKind == VAL_NONE || IsConditionValue(*o) || o->wKind == VAL_INLIST)
            return Fail(s, Err::SyntaxInvalidCondition);
    const int16_t t = n.left.fSqlType;
    if (t != SQL_TINYINT && t != SQL_INTEGER && t != SQL_SMALLINT)
        return Fail(s, Err::SyntaxInvalidCondition);
    for (ValueRef* o : {&n.left, &n.right})
        if (IsFixed(*o)) TakeType(*o, t);
    n.result.wKind = VAL_EXPR;
    n.result.fNullable = 1;
    TakeType(n.result, t);
    GenerateName(s.compiled, n.result.szName);
    return 0;
}

// Whether the value is a column of a source table (in HAVING a referenced
// column that copies one, with its description).
bool IsColumnValue(const CompiledStatement& cs, const ValueRef& r) {
    if (r.wAggKind != AGG_NONE) return false;
    if (r.wKind == VAL_FIELD) return true;
    return r.wKind == VAL_COLAGG && r.wIndex < cs.colAggs.size() &&
           cs.colAggs[r.wIndex].wKind == VAL_FIELD;
}

// The column a comparison's markers stand for: the first column among its
// operands. A marker keeps the first column it meets.
void DescribeMarkers(CompiledStatement& cs, ValueRef* const* ops, size_t count) {
    const ValueRef* column = nullptr;
    for (size_t i = 0; i < count && column == nullptr; ++i)
        if (IsColumnValue(cs, *ops[i])) column = ops[i];
    if (column == nullptr) return;
    for (size_t i = 0; i < count; ++i) {
        const ValueRef& o = *ops[i];
        if (o.wKind != VAL_PARAM || o.wIndex >= cs.markers.size()) continue;
        MarkerType& m = cs.markers[o.wIndex];
        if (m.fColumn) continue;
        m.fSqlType = column->fSqlType;
        m.cbLength = column->cbLength;
        m.wScale = column->wScale;
        m.fNullable = column->fNullable;
        m.fColumn = true;
    }
}

// The comparison type of a set of operands; fixed text operands take it.
int TypeComparisonOperands(Compilation& s, ValueRef* const* ops, size_t count, int16_t* cmpOut) {
    DescribeMarkers(s.compiled, ops, count);
    int16_t cmp = SQL_VARCHAR;
    bool textSeen = false;
    for (size_t i = 0; i < count; ++i) {
        const ValueRef& o = *ops[i];
        if (IsConditionValue(o)) return Fail(s, Err::SyntaxInvalidCondition);
        if (o.wKind == VAL_NONE || o.wKind == VAL_PARAM) continue;
        if (o.wKind == VAL_FIXED && IsText(o.fSqlType)) continue;
        if (!RaiseComparison(cmp, textSeen, o.fSqlType))
            return Fail(s, Err::SyntaxInvalidCondition);
    }
    for (size_t i = 0; i < count; ++i) {
        ValueRef& o = *ops[i];
        if (o.wKind == VAL_PARAM || (o.wKind == VAL_FIXED && IsText(o.fSqlType)))
            TakeType(o, FixedOperandType(cmp));
    }
    *cmpOut = cmp;
    return 0;
}

int TypeCondition(Compilation& s, ExprNode& n) {
    ValueRef& res = n.result;
    res.wKind = VAL_COND;
    res.cbLength = 2;
    res.fNullable = 0;
    if (n.wOp == OP_AND || n.wOp == OP_OR) {
        if (!IsConditionValue(n.left) || !IsConditionValue(n.right))
            return Fail(s, Err::SyntaxInvalidCondition);
        res.fSqlType = 100;
        return 0;
    }
    if (n.right.wKind == VAL_INLIST) {
        // The list's own comparison node carries the comparison type.
        if (IsConditionValue(n.left)) return Fail(s, Err::SyntaxInvalidCondition);
        res.fSqlType = s.compiled.inLists[n.right.wIndex].node.result.fSqlType;
        return 0;
    }
    OrderOperands(n);
    if (n.right.wKind == VAL_NONE) {
        n.right.fSqlType = n.left.fSqlType;
        n.right.cbLength = n.left.cbLength;
    }
    ValueRef* ops[] = {&n.left, &n.right};
    int16_t cmp = SQL_VARCHAR;
    if (TypeComparisonOperands(s, ops, 2, &cmp) < 0) return -1;
    res.fSqlType = cmp;
    return 0;
}

// Creates an aggregate of kind k on r; r becomes the aggregate's result.
int MakeAggregate(Compilation& s, ValueRef& r, uint16_t k) {
    CompiledStatement& cs = s.compiled;
    if (r.wAggKind != AGG_NONE) return Fail(s, Err::SyntaxCannotNestAggregateFunctions);
    if ((k == AGG_SUM || k == AGG_AVG) && r.wKind == VAL_FIXED) {
        // SUM(1): a literal summed or averaged is a number (a text that is
        // none fails its conversion with a message that says so).
        r.fSqlType = SQL_DOUBLE;
        r.cbLength = 8;
        r.wScale = 0;
        if (ConvertLiteral(s, r) < 0) return -1;
    }
    if (k != AGG_COUNT_ALL && AddColAgg(s, r) < 0) return -1;
    Aggregate a;
    a.input = r;
    ValueRef& res = a.result;
    switch (k) {
        case AGG_COUNT:
        case AGG_COUNT_ALL:
            res.fSqlType = SQL_INTEGER;
            res.cbLength = 4;
            res.wScale = 0;
            res.fNullable = 0;
            break;
        case AGG_SUM:
        case AGG_AVG:
            if (IsText(r.fSqlType))
                return FailNamed(s, Err::CannotSumOrAverageATextField, r.szName);
            if (r.fSqlType == SQL_DATE || r.fSqlType == SQL_TIME || r.fSqlType == SQL_TIMESTAMP)
                return FailNamed(s, Err::CannotSumOrAverageADateTimeField, r.szName);
            res.fSqlType = SQL_DOUBLE;
            res.cbLength = 8;
            res.wScale = k == AGG_AVG ? (s.ExprScale()) : r.wScale;
            res.fNullable = 1;
            break;
        default:  // MIN, MAX
            res.fSqlType = r.fSqlType;
            res.cbLength = r.cbLength;
            res.wScale = r.wScale;
            res.fNullable = 1;
            break;
    }
    if (cs.aggs.size() >= kNone) return Fail(s, Err::OutOfMemory);
    res.wKind = VAL_AGG;
    res.wIndex = static_cast<uint16_t>(cs.aggs.size());
    res.wAggKind = k;
    GenerateName(cs, res.szName);
    cs.aggs.push_back(a);
    cs.fGrouped = 1;
    r = res;
    return 0;
}

// COUNT, SUM or AVG of DISTINCT values. Every DISTINCT aggregate of a
// statement takes the same column: the rows are sorted on it within their
// group, which brings its equal values together.
int MarkDistinct(Compilation& s, Aggregate& a) {
    CompiledStatement& cs = s.compiled;
    a.fDistinct = 1;
    if (a.input.wKind != VAL_COLAGG) return -1;
    const uint16_t mine = a.input.wIndex;
    if (cs.wDistinctKey == kNone) {
        cs.wDistinctKey = mine;
        return 0;
    }
    const ValueRef& first = cs.colAggs[cs.wDistinctKey];
    const ValueRef& other = cs.colAggs[mine];
    if (first.wKind == VAL_FIELD && other.wKind == VAL_FIELD && first.wIndex == other.wIndex)
        return 0;
    return FailNamed(s, Err::DriverNotCapable, "DISTINCT aggregates of different columns");
}

bool IsOperatorToken(const std::string& t) {
    return !t.empty() && std::strchr("<>=!*", t[0]) != nullptr;
}

bool StartsNumber(const std::string& t) {
    if (t.empty()) return false;
    if (std::isdigit(static_cast<unsigned char>(t[0]))) return true;
    return t[0] == '.' && t.size() > 1 && std::isdigit(static_cast<unsigned char>(t[1]));
}

// What the token at pos starts when it is a construct the driver does not
// support (the prefix of its message: "function " before a name followed by
// "(", "" before CASE, CAST, EXISTS or SELECT in the select list or ORDER BY,
// where no text stands); null otherwise.
const char* UnsupportedConstruct(const CompiledStatement& cs, uint32_t pos) {
    const std::string& tok = cs.tokens[pos].text;
    if (tok.empty() || !(std::isalpha(static_cast<unsigned char>(tok[0])) || tok[0] == '_'))
        return nullptr;
    if (TokenIs(cs, pos + 1, "(")) return "function ";
    if (cs.wPhase != PHASE_COLUMNS && cs.wPhase != PHASE_ORDER) return nullptr;
    for (const char* word : {"CASE", "CAST", "EXISTS", "SELECT"})
        if (TokenIs(cs, pos, word)) return "";
    return nullptr;
}

// A column name as the statement writes it at pos: "name" or
// "qualifier.name" (quotes are not part of token texts).
std::string WrittenName(const CompiledStatement& cs, uint32_t pos) {
    if (TokenIs(cs, pos + 1, ".")) return TokenText(cs, pos) + "." + TokenText(cs, pos + 2);
    return TokenText(cs, pos);
}

// One operand: an escape literal, a column, a parameter marker or a literal.
int ParseOperand(Compilation& s, uint32_t& pos, ValueRef& out) {
    CompiledStatement& cs = s.compiled;
    if (AtEnd(cs, pos)) return -1;
    out = ValueRef();
    if (TokenIs(cs, pos, "{")) {
        const std::string& kind = TokenText(cs, pos + 1);
        int16_t type;
        if (kind == "d")
            type = SQL_DATE;
        else if (kind == "t")
            type = SQL_TIME;
        else if (kind == "ts")
            type = SQL_TIMESTAMP;
        else
            return -1;
        if (AtEnd(cs, pos + 1) || AtEnd(cs, pos + 2) || !TokenIs(cs, pos + 3, "}")) return -1;
        out.wKind = VAL_FIXED;
        out.lpSource = cs.tokens[pos + 2].text.c_str();
        TakeType(out, type);
        out.fNullable = 1;
        pos += 4;
        return 0;
    }
    // A sign before a number makes a signed literal.
    {
        const std::string& t = cs.tokens[pos].text;
        if ((t == "-" || t == "+") && !AtEnd(cs, pos + 1) &&
            StartsNumber(cs.tokens[pos + 1].text)) {
            cs.tokens[pos + 1].text.insert(0, t);
            ++pos;
        }
    }
    Err err = Err::None;
    const bool qualified = TokenIs(cs, pos + 1, ".");
    uint16_t slot = FindField(s, pos, &err);
    if (slot != kNone) {
        FieldOperand(s, out, slot);
        ++pos;
        return 0;
    }
    if (err != Err::ColumnNotFound || qualified || cs.wPhase == PHASE_GROUP) {
        if (err != Err::ColumnNotFound && err != Err::ColumnAmbiguous) return Fail(s, err);
        return FailNamed(s, err, WrittenName(cs, pos));
    }
    const std::string& tok = cs.tokens[pos].text;
    if (tok == "?") {
        if (cs.wParamCount >= kNone) return Fail(s, Err::OutOfMemory);
        GrowParams(cs, cs.wParamCount + 1u);
        MarkerType unknown;
        unknown.cbLength = static_cast<int32_t>(exec::kMaxClientText);
        cs.markers.push_back(unknown);
        out.wKind = VAL_PARAM;
        out.wIndex = cs.wParamCount++;
        out.fSqlType = SQL_VARCHAR;
        out.fNullable = 1;
        ++pos;
        return 0;
    }
    // A construct the driver does not have is named as such, not taken for
    // a column or a text: a function call, CASE, CAST, a subquery.
    if (const char* what = UnsupportedConstruct(cs, pos))
        return FailNamed(s, Err::DriverNotCapable, std::string(what) + tok);
    // A name that is no column: in the select list and ORDER BY only numbers
    // are literals (ORDER BY a select-list name or alias is resolved before).
    if ((cs.wPhase == PHASE_COLUMNS || cs.wPhase == PHASE_ORDER) && !StartsNumeric(tok.c_str()) &&
        !StartsNumber(tok) && tok != "#S_C_H#")
        return FailNamed(s, Err::ColumnNotFound, tok);
    out.wKind = VAL_FIXED;
    out.lpSource = tok.c_str();
    out.fSqlType = SQL_VARCHAR;
    out.cbLength = static_cast<int32_t>(tok.size());
    out.fNullable = 0;
    ++pos;
    return 0;
}

// One operand, aggregate call or parenthesised expression.
int ParsePrimary(Compilation& s, uint32_t& pos, ValueRef& out, int depth) {
    CompiledStatement& cs = s.compiled;
    if (AtEnd(cs, pos) || TokenIs(cs, pos, ")") || TokenIs(cs, pos, ",")) return -1;
    for (uint16_t k = 0; k < 5; ++k) {
        if (!TokenIs(cs, pos, kAggregateNames[k])) continue;
        if (!TokenIs(cs, pos + 1, "(")) return -1;
        pos += 2;
        if (TokenIs(cs, pos, "*")) {
            if (!TokenIs(cs, pos + 1, ")")) return -1;
            pos += 2;
            out = ValueRef();
            out.fSqlType = SQL_INTEGER;
            out.cbLength = 4;
            return MakeAggregate(s, out, AGG_COUNT_ALL);
        }
        const bool distinct = TokenIs(cs, pos, "DISTINCT");
        if (distinct) ++pos;
        ValueRef inner;
        if (depth >= kMaxDepth || ParseExpression(s, pos, inner, depth + 1) < 0) return -1;
        if (!TokenIs(cs, pos, ")")) return -1;
        ++pos;
        out = inner;
        if (MakeAggregate(s, out, k) < 0) return -1;
        // MIN and MAX of the distinct values are those of all values.
        if (distinct && k != AGG_MIN && k != AGG_MAX) return MarkDistinct(s, cs.aggs.back());
        return 0;
    }
    if (TokenIs(cs, pos, "(")) {
        ++pos;
        if (depth >= kMaxDepth || ParseExpression(s, pos, out, depth + 1) < 0) return -1;
        if (!TokenIs(cs, pos, ")")) return -1;
        ++pos;
        return 0;
    }
    if (ParseOperand(s, pos, out) < 0) return -1;
    if (cs.wPhase == PHASE_HAVING && out.wKind == VAL_FIELD) return AddColAgg(s, out);
    return 0;
}

// Reads an operator at pos (one to three tokens); -1 when there is none.
int ReadOperator(const CompiledStatement& cs, uint32_t& pos) {
    static const struct {
        const char* word;
        uint16_t code;
    } kArithmetic[] = {{"+", OP_ADD},    {"-", OP_SUB},   {"*", OP_MUL},   {"/", OP_DIV},
                       {"&", OP_BITAND}, {"|", OP_BITOR}, {"^", OP_BITXOR}};
    static const struct {
        const char* word;
        uint16_t code;
    } kConditions[] = {{"AND", OP_AND}, {"OR", OP_OR},           {"LIKE", OP_LIKE},
                       {"=", OP_EQ},    {"<>", OP_NE},           {"!=", OP_NE2},
                       {">=", OP_GE},   {"<=", OP_LE},           {">", OP_GT},
                       {"<", OP_LT},    {"*=", OP_OUTER_LEFT},   {"=*", OP_OUTER_RIGHT},
                       {"IN", OP_IN},   {"BETWEEN", OP_BETWEEN}, {"NULL", OP_ISNULL}};
    static const struct {
        const char* word;
        uint16_t code;
    } kAfterNot[] = {
        {"=", OP_NE},        {"<", OP_GE},         {">", OP_LE},     {"<=", OP_GT},
        {">=", OP_LT},       {"LIKE", OP_NOTLIKE}, {"IN", OP_NOTIN}, {"BETWEEN", OP_NOTBETWEEN},
        {"NULL", OP_NOTNULL}};
    for (const auto& e : kArithmetic) {
        if (TokenIs(cs, pos, e.word)) {
            ++pos;
            return e.code;
        }
    }
    if (cs.wPhase != PHASE_WHERE && cs.wPhase != PHASE_HAVING) return -1;
    uint32_t p = pos;
    bool isWord = false;
    if (TokenIs(cs, p, "IS")) {
        ++p;
        isWord = true;
        if (TokenIs(cs, p, "NULL")) {
            pos = p + 1;
            return OP_ISNULL;
        }
        if (!TokenIs(cs, p, "NOT")) return -1;
    }
    if (TokenIs(cs, p, "NOT")) {
        ++p;
        for (const auto& e : kAfterNot) {
            if (TokenIs(cs, p, e.word)) {
                pos = p + 1;
                return e.code;
            }
        }
        return -1;
    }
    if (isWord) return -1;
    for (const auto& e : kConditions) {
        if (TokenIs(cs, p, e.word)) {
            pos = p + 1;
            return e.code;
        }
    }
    return -1;
}

// Precedence: arithmetic above every condition operator.
int Rank(uint16_t op) {
    return op < OP_NOT ? 1000 + op : op;
}

// "(" "+" ")" after an operand: the outer-join mark.
bool TakeMark(const CompiledStatement& cs, uint32_t& pos) {
    if (TokenIs(cs, pos, "(") && TokenIs(cs, pos + 1, "+") && TokenIs(cs, pos + 2, ")")) {
        pos += 3;
        return true;
    }
    return false;
}

bool EndsExpression(const CompiledStatement& cs, uint32_t pos) {
    if (AtEnd(cs, pos) || TokenIs(cs, pos, ")") || TokenIs(cs, pos, ",") || TokenIs(cs, pos, "AS"))
        return true;
    return cs.wPhase == PHASE_ORDER && (TokenIs(cs, pos, "ASC") || TokenIs(cs, pos, "DESC"));
}

struct Item {
    ValueRef ref;
    bool mark = false;  // an outer-join mark followed this operand
};

// Builds the node of the operator on top of the stack from the two operands
// below it; the result takes the left operand's place.
int Reduce(Compilation& s, std::vector<Item>& vals, std::vector<uint16_t>& ops) {
    ExprNode node;
    node.wOp = ops.back();
    ops.pop_back();
    Item right = vals.back();
    vals.pop_back();
    Item& left = vals.back();
    if (left.mark && right.mark) return Fail(s, Err::SyntaxOuterJoinLeftOrRight);
    if (left.mark || right.mark) {
        const uint16_t mark = left.mark ? OP_OUTER_RIGHT : OP_OUTER_LEFT;
        if (node.wOp == OP_EQ)
            node.wOp = mark;
        else if (node.wOp != mark)
            return Fail(s, Err::SyntaxOuterJoinEqualsOnly);
    }
    node.left = left.ref;
    node.right = right.ref;
    ValueRef out;
    if (AddExpr(s, out, node) < 0) return -1;
    left.ref = out;
    left.mark = false;
    return 0;
}

int ReduceWhile(Compilation& s, std::vector<Item>& vals, std::vector<uint16_t>& ops, uint16_t op) {
    while (!ops.empty() && Rank(ops.back()) >= Rank(op))
        if (Reduce(s, vals, ops) < 0) return -1;
    return 0;
}

// One bound of BETWEEN: a single operand, not an operator token.
int BetweenBound(Compilation& s, uint32_t& pos, ValueRef& out) {
    const CompiledStatement& cs = s.compiled;
    if (AtEnd(cs, pos) || IsOperatorToken(cs.tokens[pos].text)) return -1;
    return ParseOperand(s, pos, out);
}

// x BETWEEN low AND high: (x >= low) AND (x <= high); NOT BETWEEN: (x < low) OR (x > high).
int ParseBetween(Compilation& s, uint32_t& pos, Item& x, uint16_t op) {
    if (x.mark) return Fail(s, Err::SyntaxOuterJoinEqualsOnly);
    const bool neg = op == OP_NOTBETWEEN;
    ValueRef low, high, r1, r2, r3;
    if (BetweenBound(s, pos, low) < 0) return -1;
    ExprNode n1;
    n1.left = x.ref;
    n1.right = low;
    n1.wOp = neg ? OP_LT : OP_GE;
    if (AddExpr(s, r1, n1) < 0) return -1;
    if (!TokenIs(s.compiled, pos, "AND")) return -1;
    ++pos;
    if (BetweenBound(s, pos, high) < 0) return -1;
    ExprNode n2;
    n2.left = x.ref;
    n2.right = high;
    n2.wOp = neg ? OP_GT : OP_LE;
    if (AddExpr(s, r2, n2) < 0) return -1;
    ExprNode n3;
    n3.left = r1;
    n3.right = r2;
    n3.wOp = neg ? OP_OR : OP_AND;
    if (AddExpr(s, r3, n3) < 0) return -1;
    x.ref = r3;
    return 0;
}

// x IN (v1, v2, ...): the IN list; out designates it (VAL_INLIST).
int ParseInList(Compilation& s, uint32_t& pos, const ValueRef& tested, ValueRef& out) {
    CompiledStatement& cs = s.compiled;
    if (!TokenIs(cs, pos, "(")) return -1;
    // First walk: count the values.
    size_t count = 0;
    bool expectValue = true;
    uint32_t p = pos + 1;
    for (;; ++p) {
        if (AtEnd(cs, p)) return -1;
        const std::string& t = cs.tokens[p].text;
        if (t == ")" && !expectValue) break;
        if (t == ",") {
            if (expectValue) return -1;
            expectValue = true;
            continue;
        }
        if (IsOperatorToken(t) || t == "(" || t == ")") return -1;
        if (expectValue) ++count;
        expectValue = false;
    }
    if (count == 0 || cs.inLists.size() >= kNone) return -1;
    InList list;
    list.values.reserve(count);
    ++pos;
    for (size_t i = 0; i < count; ++i) {
        ValueRef v;
        if (ParseOperand(s, pos, v) < 0) return -1;
        list.values.push_back(v);
        if (TokenIs(cs, pos, ",")) {
            ++pos;
        } else if (!TokenIs(cs, pos, ")") || i + 1 != count) {
            return -1;
        }
    }
    if (!TokenIs(cs, pos, ")")) return -1;
    ++pos;
    // The list's comparison: the tested value against every value.
    list.node.left = tested;
    list.node.wOp = OP_EQ;
    std::vector<ValueRef*> ops;
    ops.push_back(&list.node.left);
    for (ValueRef& v : list.values) ops.push_back(&v);
    int16_t cmp = SQL_VARCHAR;
    if (TypeComparisonOperands(s, ops.data(), ops.size(), &cmp) < 0) return -1;
    list.node.right = list.values[0];
    list.node.result.wKind = VAL_COND;
    list.node.result.fSqlType = cmp;
    list.node.result.cbLength = 2;
    out = ValueRef();
    out.wKind = VAL_INLIST;
    out.wIndex = static_cast<uint16_t>(cs.inLists.size());
    out.fSqlType = cmp;
    cs.inLists.push_back(std::move(list));
    return 0;
}

}  // namespace

int ParseExpression(Compilation& s, uint32_t& pos, ValueRef& out, int depth) {
    CompiledStatement& cs = s.compiled;
    if (depth > kMaxDepth || AtEnd(cs, pos) || TokenIs(cs, pos, ")")) return -1;
    std::vector<Item> vals;
    std::vector<uint16_t> ops;
    Item first;
    if (ParsePrimary(s, pos, first.ref, depth) < 0) return -1;
    first.mark = TakeMark(cs, pos);
    vals.push_back(first);
    while (!EndsExpression(cs, pos)) {
        if (cs.tokens[pos].text.find('(') != std::string::npos) return -1;
        const int code = ReadOperator(cs, pos);
        if (code < 0) return -1;
        const uint16_t op = static_cast<uint16_t>(code);
        if (ReduceWhile(s, vals, ops, op) < 0) return -1;
        Item right;
        if (op == OP_ISNULL || op == OP_NOTNULL) {
            // No right operand.
        } else if (op == OP_BETWEEN || op == OP_NOTBETWEEN) {
            if (ParseBetween(s, pos, vals.back(), op) < 0) return -1;
            continue;
        } else if (op == OP_IN || op == OP_NOTIN) {
            if (vals.back().mark) return Fail(s, Err::SyntaxOuterJoinEqualsOnly);
            if (ParseInList(s, pos, vals.back().ref, right.ref) < 0) return -1;
        } else {
            if (ParsePrimary(s, pos, right.ref, depth) < 0) return -1;
            right.mark = TakeMark(cs, pos);
        }
        ops.push_back(op);
        vals.push_back(right);
    }
    while (!ops.empty())
        if (Reduce(s, vals, ops) < 0) return -1;
    if (vals.back().mark) return -1;  // a mark that no comparison took
    out = vals.back().ref;
    if (TokenIs(cs, pos, "AS")) {
        ++pos;
        if (AtEnd(cs, pos)) return -1;
        std::snprintf(out.szName, sizeof out.szName, "%s", cs.tokens[pos].text.c_str());
        ++pos;
    }
    return 0;
}

int AddExpr(Compilation& s, ValueRef& out, ExprNode& node) {
    CompiledStatement& cs = s.compiled;
    if (node.wOp == OP_FREE) return 0;
    if (cs.nodes.size() >= kNone) return Fail(s, Err::OutOfMemory);
    const uint16_t index = static_cast<uint16_t>(cs.nodes.size());
    if (trace::On(trace::Family::Field)) {
        trace::Printf("\r\n{AddExpr %04x", index);
        TraceOperand(node.left);
        trace::Write(OperatorTrace(node.wOp));
        TraceOperand(node.right);
        trace::Write("}");
    }
    node.wDepend[0] = kNone;
    node.wDepend[1] = kNone;
    node.wPos = 0;
    node.result = ValueRef();
    int rc;
    if (IsArithmetic(node.wOp))
        rc = TypeArithmetic(s, node);
    else if (IsBitwise(node.wOp))
        rc = TypeBitwise(s, node);
    else
        rc = TypeCondition(s, node);
    if (rc < 0) return -1;
    node.result.wIndex = index;
    if (node.left.wAggKind != AGG_NONE || node.right.wAggKind != AGG_NONE)
        node.result.wAggKind = AGG_ALREADY;
    cs.nodes.push_back(node);
    out = node.result;
    node.wOp = OP_FREE;
    return 0;
}

int AddColAgg(Compilation& s, ValueRef& r) {
    CompiledStatement& cs = s.compiled;
    if (r.wKind == VAL_COLAGG) return 0;
    if (cs.colAggs.size() >= kNone || uint32_t(cs.wRowRecLen) + uint32_t(r.cbLength) > 0xFFFF)
        return Fail(s, Err::TooManyColumns);
    const uint16_t index = static_cast<uint16_t>(cs.colAggs.size());
    ValueRef copy = r;
    copy.wOffset = cs.wRowRecLen;
    cs.wRowRecLen = static_cast<uint16_t>(cs.wRowRecLen + r.cbLength);
    cs.colAggs.push_back(copy);
    if (trace::On(trace::Family::Field)) {
        trace::Printf("\r\n{AddColAgg %04x, ", index);
        trace::Write(copy.szName);
        trace::Printf(" %04x}", copy.wOffset);
    }
    r.wKind = VAL_COLAGG;
    r.wIndex = index;
    return 0;
}

int AddColRes(Compilation& s, const ValueRef& r) {
    CompiledStatement& cs = s.compiled;
    if (cs.resultCols.size() >= kNone || uint32_t(cs.wOutRecLen) + uint32_t(r.cbLength) > 0xFFFF)
        return Fail(s, Err::TooManyColumns);
    const uint16_t index = static_cast<uint16_t>(cs.resultCols.size());
    ValueRef copy = r;
    copy.wOffset = cs.wOutRecLen;
    cs.wOutRecLen = static_cast<uint16_t>(cs.wOutRecLen + r.cbLength);
    cs.resultCols.push_back(copy);
    if (cs.wPhase == PHASE_COLUMNS) cs.wVisibleCols = static_cast<uint16_t>(cs.resultCols.size());
    if (trace::On(trace::Family::Field)) {
        trace::Printf("\r\n{AddColRes %04x, ", index);
        trace::Write(copy.szName);
        trace::Printf(" %04x}", copy.wOffset);
    }
    return 0;
}

void GenerateName(CompiledStatement& cs, char* name) {
    std::snprintf(name, kNameLen + 1, "Expr%04d", cs.wNameCounter);
    ++cs.wNameCounter;
}

int ConvertLiteral(Compilation& s, ValueRef& r) {
    exec::ConvertTarget target;
    target.sqlType = r.fSqlType;
    target.length = static_cast<uint32_t>(r.cbLength);
    target.storage = r.storage;
    target.storageSize = sizeof r.storage;
    exec::ConvertedValue v;
    const Err e = exec::ConvertFromClient(SQL_C_CHAR, r.lpSource, SQL_NTS, target, &v);
    if (e != Err::None && e != Err::DataTruncated) return Fail(s, e);
    r.storageInd = v.indicator;
    return 0;
}

namespace {

// Grouping value and aggregate carried by an operand, as seen by the checks.
struct Carried {
    bool grouping = false;
    bool aggregate = false;
};

Carried OperandFlags(const CompiledStatement& cs, const ValueRef& r) {
    Carried c;
    switch (r.wKind) {
        case VAL_FIELD:
            c.grouping = cs.slots[r.wIndex].fGrouping != 0;
            break;
        case VAL_COLAGG: {
            const ValueRef& ca = cs.colAggs[r.wIndex];
            c.grouping = ca.fGrouping != 0;
            // A referenced grouping column holds the group's value after grouping.
            c.aggregate = ca.wAggKind != AGG_NONE || c.grouping;
            break;
        }
        case VAL_EXPR:
        case VAL_COND: {
            const ValueRef& res = cs.nodes[r.wIndex].result;
            c.grouping = res.fGrouping != 0;
            c.aggregate = res.wAggKind != AGG_NONE;
            break;
        }
        case VAL_AGG:
            c.aggregate = true;
            break;
        default:
            break;
    }
    return c;
}

// Values fixed for a whole group: literals, parameters and IN lists of them.
bool IsConstant(const CompiledStatement& cs, const ValueRef& r) {
    if (IsFixed(r) || r.wKind == VAL_NONE || r.wKind == VAL_TRUE) return true;
    if (r.wKind == VAL_INLIST) {
        for (const ValueRef& v : cs.inLists[r.wIndex].values)
            if (!IsFixed(v)) return false;
        return true;
    }
    return false;
}

}  // namespace

int CheckGroupedStatement(Compilation& s) {
    CompiledStatement& cs = s.compiled;
    if (!cs.fGrouped) return 0;
    // 1. The WHERE clause (and ON conditions) are evaluated before grouping.
    if (cs.where.wKind == VAL_COND && cs.nodes[cs.where.wIndex].result.wAggKind != AGG_NONE)
        return Fail(s, Err::SyntaxWhereFromAggregate);
    for (const CondGroup& g : cs.groups)
        if (g.truth.wKind == VAL_COND && cs.nodes[g.truth.wIndex].result.wAggKind != AGG_NONE)
            return Fail(s, Err::SyntaxWhereFromAggregate);
    // 2. Grouping values among the referenced columns.
    for (ValueRef& ca : cs.colAggs) {
        if (ca.wKind == VAL_FIXED)
            ca.fGrouping = 1;
        else if (ca.wKind == VAL_FIELD)
            ca.fGrouping = cs.slots[ca.wIndex].fGrouping;
    }
    // 3. Nodes, in evaluation order.
    for (size_t i = 0; i < cs.nodes.size(); ++i) {
        ExprNode& n = cs.nodes[i];
        const Carried l = OperandFlags(cs, n.left);
        const Carried r = OperandFlags(cs, n.right);
        if (l.aggregate || r.aggregate) {
            n.result.wAggKind = AGG_ALREADY;
            for (const auto& [op, c] : {std::pair{&n.left, l}, std::pair{&n.right, r}}) {
                if (c.aggregate || c.grouping || IsConstant(cs, *op)) continue;
                return Fail(s, Err::SyntaxMixedAggregate);
            }
            // Evaluated after grouping: a grouping value computed while
            // scanning is read from the group's row record, not from the last
            // record scanned.
            for (ValueRef* op : {&n.left, &n.right}) {
                const bool scanned =
                    op->wKind == VAL_FIELD || ((op->wKind == VAL_EXPR || op->wKind == VAL_COND) &&
                                               cs.nodes[op->wIndex].result.wAggKind == AGG_NONE);
                if (scanned && AddColAgg(s, *op) < 0) return -1;
            }
        }
        if (l.grouping || r.grouping) n.result.fGrouping = 1;
    }
    // 4. Every result column is an aggregate, a constant or built on grouping values.
    for (const ValueRef& rc : cs.resultCols) {
        if (rc.wAggKind != AGG_NONE) continue;
        const ValueRef* v = &rc;
        if (v->wKind == VAL_COLAGG) v = &cs.colAggs[v->wIndex];
        bool ok = false;
        switch (v->wKind) {
            case VAL_FIXED:
            case VAL_PARAM:
                ok = true;
                break;
            case VAL_FIELD:
                ok = cs.slots[v->wIndex].fGrouping != 0;
                break;
            case VAL_EXPR:
            case VAL_COND: {
                const ValueRef& res = cs.nodes[v->wIndex].result;
                ok = res.wAggKind != AGG_NONE || res.fGrouping;
                break;
            }
            case VAL_AGG:
                ok = true;
                break;
            default:
                break;
        }
        if (!ok && v->fGrouping) ok = true;
        if (!ok) return FailNamed(s, Err::ColumnNotInGroup, rc.szName);
    }
    // 5. HAVING is about groups.
    if (cs.having.wKind == VAL_COND && cs.nodes[cs.having.wIndex].result.wAggKind != AGG_ALREADY)
        return Fail(s, Err::SyntaxHavingNotDerived);
    return 0;
}

}  // namespace vantor::sql
