// Row evaluation: comparisons with the null rules, LIKE, arithmetic, IN lists
// and aggregates, on statements built directly from literals.

#include "exec/evaluate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "driver/handles.h"
#include "exec/aggregate.h"
#include "value/convert.h"

using namespace vantor;
using sql::ValueRef;

namespace {

// Only these two types take their length from the literal's text in Lit; every other type is
// treated as fixed-size.
bool IsText(int16_t t) {
    return t == SQL_VARCHAR || t == SQL_CHAR;
}

// A literal operand; a null text gives a null value.
ValueRef Lit(const char* text, int16_t type) {
    ValueRef r;
    r.wKind = sql::VAL_FIXED;
    r.lpSource = text;
    r.fSqlType = type;
    // "abc" as SQL_VARCHAR gets cbLength 3, and a null text gets 0. A numeric type gets the
    // StorageSize of the type, which is the same for "10" and "-5", so the text length plays no
    // part.
    r.cbLength = IsText(type) ? static_cast<int32_t>(text ? std::strlen(text) : 0)
                              : static_cast<int32_t>(exec::StorageSize(type));
    return r;
}

// Builds a single binary node whose result slot is shaped by the operator as well as by the type
// argument.
sql::ExprNode Node(ValueRef l, uint16_t op, ValueRef r, int16_t type) {
    sql::ExprNode n;
    n.left = l;
    n.right = r;
    n.wOp = op;
    n.result.fSqlType = type;
    // A condition holds a two-byte truth value whatever the type, which is why the AND/OR test can
    // pass 100 as the type. Other operators get a buffer of the type's storage size.
    if (sql::IsCondition(op)) {
        n.result.wKind = sql::VAL_COND;
        n.result.cbLength = 2;
    } else {
        n.result.wKind = sql::VAL_EXPR;
        n.result.cbLength = static_cast<int32_t>(exec::StorageSize(type));
    }
    return n;
}

// Binds and evaluates a statement holding the one node; false when it failed.
bool EvalOne(STMT& s, const sql::ExprNode& n) {
    // assign discards any earlier nodes, so one STMT can be evaluated again with a fresh node, as
    // the bound-parameter test does.
    s.compiled.nodes.assign(1, n);
    s.compiled.nodes[0].result.wIndex = 0;
    // LockDataPointer must succeed, returning 0, before EvaluateNodes runs. EvaluateNodes reports
    // success as 1, and any other value counts as failure here.
    if (exec::LockDataPointer(&s) != 0) return false;
    return exec::EvaluateNodes(&s, false) == 1;
}

// One row of the parameterised table. Both operands share one SQL type, and expected is the truth
// value, 1 or 0, that TruthOf should read back.
struct CondCase {
    const char* left;
    uint16_t op;
    const char* right;
    int16_t type;
    uint16_t expected;
};

// An empty fixture whose only role is to carry CondCase as the parameter type.
class EvaluateConditions : public ::testing::TestWithParam<CondCase> {};

TEST_P(EvaluateConditions, GivesTheTruthValue) {
    const CondCase& c = GetParam();
    STMT s;
    // A null pointer in the table becomes a null operand through Lit.
    ASSERT_TRUE(EvalOne(s, Node(Lit(c.left, c.type), c.op, Lit(c.right, c.type), c.type)));
    EXPECT_EQ(exec::TruthOf(s.compiled.nodes[0].result), c.expected)
        << (c.left ? c.left : "NULL") << " op " << c.op << " " << (c.right ? c.right : "NULL");
}

// In the null cases, two nulls are equal under EQ and LIKE but are not unequal under NE. A null
// against a value is unequal under NE, NE2 and NOT LIKE, and every ordering or EQ comparison with
// one null operand is false.
INSTANTIATE_TEST_SUITE_P(Table, EvaluateConditions,
                         ::testing::Values(
                             // Text compares without regard to case.
                             CondCase{"abc", sql::OP_EQ, "ABC", SQL_VARCHAR, 1},
                             CondCase{"abc", sql::OP_NE, "ABD", SQL_VARCHAR, 1},
                             CondCase{"b", sql::OP_GT, "A", SQL_VARCHAR, 1},
                             CondCase{"ab", sql::OP_LT, "abc", SQL_VARCHAR, 1},
                             CondCase{"Zeta", sql::OP_GE, "alpha", SQL_VARCHAR, 1},
                             // Numbers by value, signed text included; doubles equal within 5e-9.
                             CondCase{"10", sql::OP_GT, "9", SQL_INTEGER, 1},
                             CondCase{"-5", sql::OP_LT, "3", SQL_INTEGER, 1},
                             CondCase{"-5", sql::OP_EQ, "-5", SQL_SMALLINT, 1},
                             CondCase{"1.000000001", sql::OP_EQ, "1", SQL_DOUBLE, 1},
                             CondCase{"1.00001", sql::OP_EQ, "1", SQL_DOUBLE, 0},
                             CondCase{"2.5", sql::OP_LE, "2.5", SQL_DOUBLE, 1},
                             CondCase{"2004-01-31", sql::OP_LT, "2004-02-01", SQL_DATE, 1},
                             // Null rules.
                             CondCase{nullptr, sql::OP_EQ, nullptr, SQL_VARCHAR, 1},
                             CondCase{nullptr, sql::OP_LIKE, nullptr, SQL_VARCHAR, 1},
                             CondCase{nullptr, sql::OP_NE, nullptr, SQL_VARCHAR, 0},
                             CondCase{"1", sql::OP_NE, nullptr, SQL_INTEGER, 1},
                             CondCase{"1", sql::OP_NE2, nullptr, SQL_INTEGER, 1},
                             CondCase{"a", sql::OP_NOTLIKE, nullptr, SQL_VARCHAR, 1},
                             CondCase{"1", sql::OP_GT, nullptr, SQL_INTEGER, 0},
                             CondCase{nullptr, sql::OP_LT, "1", SQL_INTEGER, 0},
                             CondCase{"1", sql::OP_EQ, nullptr, SQL_INTEGER, 0},
                             // LIKE: the right operand is the pattern.
                             CondCase{"ABC", sql::OP_LIKE, "a%", SQL_VARCHAR, 1},
                             CondCase{"abc", sql::OP_LIKE, "a_c", SQL_VARCHAR, 1},
                             CondCase{"ab", sql::OP_LIKE, "ab%%%", SQL_VARCHAR, 1},
                             CondCase{"aba", sql::OP_LIKE, "%a", SQL_VARCHAR, 1},
                             CondCase{"abc", sql::OP_LIKE, "%b", SQL_VARCHAR, 0},
                             CondCase{"", sql::OP_LIKE, "%", SQL_VARCHAR, 1},
                             CondCase{"", sql::OP_LIKE, "", SQL_VARCHAR, 1},
                             CondCase{"", sql::OP_LIKE, "_", SQL_VARCHAR, 0},
                             CondCase{"a_b@x.com", sql::OP_LIKE, "a_b@%", SQL_VARCHAR, 1},
                             CondCase{"a%", sql::OP_LIKE, "abc", SQL_VARCHAR, 0},
                             CondCase{"abc", sql::OP_NOTLIKE, "A%", SQL_VARCHAR, 0},
                             CondCase{"xyz", sql::OP_NOTLIKE, "A%", SQL_VARCHAR, 1}));

// % matches any run of characters, including an empty one, _ matches exactly one character, and
// case is ignored. "%issip" fails on "mississippi" although "issip" occurs at offset 4, because
// the pattern must also reach the end of the string and "pi" is left over.
TEST(LikeMatch, BacktracksOverRunsOfAnyCharacters) {
    const struct {
        const char* s;
        const char* p;
        bool match;
    } cases[] = {{"mississippi", "%iss%ppi", true},
                 {"mississippi", "m%s_i%i", true},
                 {"mississippi", "%issip", false},
                 {"abc", "a%%c", true},
                 {"abc", "abcd", false},
                 {"abcd", "abc", false},
                 {"ABCDEF", "%c%e_", true}};
    // Lengths are passed explicitly, so the match works on counted text rather than on
    // terminators.
    for (const auto& c : cases)
        EXPECT_EQ(exec::LikeMatch(c.s, std::strlen(c.s), c.p, std::strlen(c.p)), c.match)
            << c.s << " LIKE " << c.p;
}

// A SMALLINT result is null on division by zero or on a null operand. A DOUBLE result gives 0 for
// 7/0 and treats the null as 0, so NULL + 2 gives 2. Integer division truncates: 7/2 gives 3.
TEST(EvaluateArithmetic, NullsAndDivisionByZero) {
    struct {
        const char* l;
        uint16_t op;
        const char* r;
        int16_t type;
        bool null;
        double value;
    } cases[] = {
        {"7", sql::OP_DIV, "0", SQL_SMALLINT, true, 0},
        {"7", sql::OP_DIV, "2", SQL_SMALLINT, false, 3},
        {"7", sql::OP_SUB, "9", SQL_SMALLINT, false, -2},
        {"7", sql::OP_DIV, "0", SQL_DOUBLE, false, 0},
        {"7", sql::OP_DIV, "2", SQL_DOUBLE, false, 3.5},
        {nullptr, sql::OP_ADD, "2", SQL_DOUBLE, false, 2},
        {"1.5", sql::OP_MUL, "-4", SQL_DOUBLE, false, -6},
        {nullptr, sql::OP_ADD, "2", SQL_SMALLINT, true, 0},
    };
    for (const auto& c : cases) {
        STMT s;
        // Operands are INTEGER for a SMALLINT result and DOUBLE otherwise. The result is read back
        // at its own width, 2 or 8 bytes.
        const int16_t opType = c.type == SQL_SMALLINT ? SQL_INTEGER : SQL_DOUBLE;
        ASSERT_TRUE(EvalOne(s, Node(Lit(c.l, opType), c.op, Lit(c.r, opType), c.type)));
        const ValueRef& res = s.compiled.nodes[0].result;
        ASSERT_EQ(exec::IndicatorOf(res) == SQL_NULL_DATA, c.null)
            << c.l << " op " << c.op << " " << c.r;
        // A null result's buffer is not examined.
        if (c.null) continue;
        double v;
        if (c.type == SQL_SMALLINT) {
            int16_t x;
            // memcpy copies the raw bytes without assuming lpValue is aligned for the type.
            std::memcpy(&x, res.lpValue, 2);
            v = x;
        } else {
            std::memcpy(&v, res.lpValue, 8);
        }
        EXPECT_DOUBLE_EQ(v, c.value) << c.l << " op " << c.op << " " << c.r;
    }
}

// A text operand in a DOUBLE expression makes EvaluateNodes fail and leaves the error number in
// s.wError.
TEST(EvaluateArithmetic, TextOperandOfADoubleExpressionFailsTheNode) {
    STMT s;
    sql::ExprNode n = Node(Lit("2", SQL_DOUBLE), sql::OP_ADD, Lit("x", SQL_VARCHAR), SQL_DOUBLE);
    EXPECT_FALSE(EvalOne(s, n));
    EXPECT_EQ(s.wError, static_cast<uint16_t>(Err::SyntaxInvalidExpression));
}

TEST(EvaluateConditions, IsNullAndInLists) {
    const struct {
        const char* tested;
        uint16_t op;
        uint16_t expected;
    } cases[] = {
        {"b", sql::OP_IN, 1},         {"b", sql::OP_NOTIN, 0},  {"c", sql::OP_IN, 0},
        {"c", sql::OP_NOTIN, 1},      {nullptr, sql::OP_IN, 0}, {nullptr, sql::OP_NOTIN, 1},
        {nullptr, sql::OP_ISNULL, 1}, {"b", sql::OP_ISNULL, 0}, {"b", sql::OP_NOTNULL, 1}};
    for (const auto& c : cases) {
        STMT s;
        // The list's node is a template comparison of the tested value against a list value, and
        // values holds "A" and "B". "b" is IN because text compares without regard to case. A null
        // tested value is never IN, so NOT IN is true for it.
        sql::InList list;
        list.node =
            Node(Lit(c.tested, SQL_VARCHAR), sql::OP_EQ, Lit("A", SQL_VARCHAR), SQL_VARCHAR);
        list.values = {Lit("A", SQL_VARCHAR), Lit("B", SQL_VARCHAR)};
        list.wOp = c.op;
        s.compiled.inLists.push_back(list);
        ValueRef right;
        // Only IN and NOT IN point the right operand at inLists[0]; IS NULL and NOT NULL keep a
        // default right operand.
        if (c.op == sql::OP_IN || c.op == sql::OP_NOTIN) {
            right.wKind = sql::VAL_INLIST;
            right.wIndex = 0;
        }
        ASSERT_TRUE(EvalOne(s, Node(Lit(c.tested, SQL_VARCHAR), c.op, right, SQL_VARCHAR)));
        EXPECT_EQ(exec::TruthOf(s.compiled.nodes[0].result), c.expected)
            << (c.tested ? c.tested : "NULL") << " op " << c.op;
    }
}

// Nodes 2 and 3 read the truth values of nodes 0 and 1 through VAL_COND operands indexed 0 and 1,
// so those nodes come first in the vector. 1=1 is true and 1=2 is false, giving false for AND and
// true for OR.
TEST(EvaluateConditions, AndOrCombineTruthValues) {
    STMT s;
    auto& nodes = s.compiled.nodes;
    nodes.push_back(Node(Lit("1", SQL_INTEGER), sql::OP_EQ, Lit("1", SQL_INTEGER), SQL_INTEGER));
    nodes.push_back(Node(Lit("1", SQL_INTEGER), sql::OP_EQ, Lit("2", SQL_INTEGER), SQL_INTEGER));
    ValueRef c0, c1;
    c0.wKind = c1.wKind = sql::VAL_COND;
    c0.wIndex = 0;
    c1.wIndex = 1;
    nodes.push_back(Node(c0, sql::OP_AND, c1, 100));
    nodes.push_back(Node(c0, sql::OP_OR, c1, 100));
    ASSERT_EQ(exec::LockDataPointer(&s), 0);
    ASSERT_EQ(exec::EvaluateNodes(&s, false), 1);
    EXPECT_EQ(exec::TruthOf(nodes[2].result), 0);
    EXPECT_EQ(exec::TruthOf(nodes[3].result), 1);
}

TEST(EvaluateBinding, UnboundParameterIsReported) {
    STMT s;
    ValueRef p;
    p.wKind = sql::VAL_PARAM;
    p.wIndex = 1;
    p.fSqlType = SQL_INTEGER;
    // Two parameter slots exist, but slot 1 was never given a source, so evaluating a reference to
    // it fails with FewerParametersBound.
    s.compiled.params.resize(2);
    EXPECT_FALSE(EvalOne(s, Node(Lit("1", SQL_INTEGER), sql::OP_EQ, p, SQL_INTEGER)));
    EXPECT_EQ(s.wError, static_cast<uint16_t>(Err::FewerParametersBound));
}

TEST(EvaluateBinding, BoundParametersConvertToTheComparisonType) {
    STMT s;
    char text[] = "-5";
    SQLLEN len = SQL_NTS;
    ValueRef& bound = s.compiled.params.emplace_back();
    bound.wKind = sql::VAL_PARAM;
    bound.lpSource = text;
    bound.fCType = SQL_C_CHAR;
    bound.fSqlType = SQL_VARCHAR;
    // The bound parameter reads its length through pcbClient at evaluation time. SQL_NTS makes it
    // measure the text "-5", which converts to the INTEGER -5 of the comparison.
    bound.pcbClient = &len;
    ValueRef p;
    p.wKind = sql::VAL_PARAM;
    p.wIndex = 0;
    p.fSqlType = SQL_INTEGER;
    ASSERT_TRUE(EvalOne(s, Node(Lit("-5", SQL_INTEGER), sql::OP_EQ, p, SQL_INTEGER)));
    EXPECT_EQ(exec::TruthOf(s.compiled.nodes[0].result), 1);
    // Changing len after binding turns the same parameter into a null, and null = -5 evaluates
    // false.
    len = SQL_NULL_DATA;
    ASSERT_TRUE(EvalOne(s, Node(Lit("-5", SQL_INTEGER), sql::OP_EQ, p, SQL_INTEGER)));
    EXPECT_EQ(exec::TruthOf(s.compiled.nodes[0].result), 0);
}

}  // namespace
