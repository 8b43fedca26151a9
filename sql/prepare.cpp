// Prepare: compiles a statement text into the compiled statement in a fixed
// order of passes - tokens, tables, select list, join conditions, WHERE with
// the outer-join checks, ORDER BY, GROUP BY, index planning, HAVING, the
// checks of grouped statements, condition groups and filters - then sizes the
// records and buffers that the executor works with. Each pass reports its own
// error when its parser fails without a more specific one.

#include <strings.h>

#include <cctype>
#include <cstring>
#include <string_view>

#include "base/trace.h"
#include "sql/compiler.h"

namespace vantor::sql {

namespace {

ValueRef ConstantTrue() {
    ValueRef t;
    t.wKind = VAL_TRUE;
    t.fSqlType = SQL_SMALLINT;
    t.cbLength = 2;
    return t;
}

void Done(const char* text) {
    if (trace::On(trace::Family::Prepare)) trace::Write(text);
}

uint16_t NewGroup(CompiledStatement& cs, uint16_t parent) {
    CondGroup g;
    g.wParent = parent;
    g.truth = ConstantTrue();
    cs.groups.push_back(g);
    return static_cast<uint16_t>(cs.groups.size() - 1);
}

// Parses a condition from pos to the end of its token list; the clause error
// when it fails, leaves tokens over or is no condition at all.
int ParseCondition(Compilation& s, uint32_t pos, ValueRef& out, Err clauseError) {
    if (ParseExpression(s, pos, out, 0) < 0 || !AtEnd(s.compiled, pos)) return Fail(s, clauseError);
    return 0;
}

// The error for a statement that does not tokenize: a statement that would
// change data or definitions says that the driver is read-only, naming its
// first word; anything else is "Invalid key word specification".
Err ReadOnlyStatementError(const char* text, size_t len) {
    static constexpr struct {
        const char* word;
        Err err;
    } kWriters[] = {
        {"INSERT", Err::ReadOnlyInsert}, {"UPDATE", Err::ReadOnlyUpdate},
        {"DELETE", Err::ReadOnlyDelete}, {"CREATE", Err::ReadOnlyCreate},
        {"DROP", Err::ReadOnlyDrop},     {"ALTER", Err::ReadOnlyAlter},
    };
    size_t i = 0;
    while (i < len && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
        ++i;
    size_t end = i;
    while (end < len && std::isalpha(static_cast<unsigned char>(text[end]))) ++end;
    const std::string_view word(text + i, end - i);
    for (const auto& w : kWriters)
        if (word.size() == std::strlen(w.word) &&
            strncasecmp(word.data(), w.word, word.size()) == 0)
            return w.err;
    return Err::SyntaxInvalidKeyWordSpecification;
}

bool HasOuterJoinEqualities(const CompiledStatement& cs) {
    for (const ExprNode& n : cs.nodes)
        if (n.wOp == OP_OUTER_LEFT || n.wOp == OP_OUTER_RIGHT) return true;
    return false;
}

}  // namespace

int Compile(Compilation& s, const char* text, size_t len) {
    CompiledStatement& cs = s.compiled;
    const bool useIndex = s.connection != nullptr && s.connection->useIndex;

    // Tokens. SQL_MAX_ROWS is applied at each execution, not here: a client
    // may set it after preparing.
    if (TokenizeStatement(cs, text, len, 0) < 0) return Fail(s, ReadOnlyStatementError(text, len));

    // Tables: group 0 holds the plain WHERE conditions.
    NewGroup(cs, 0);
    if (ParseTableList(s) < 0) return Fail(s, Err::OutOfMemory);
    Done("\r\ndone tables, ");

    if (ParseSelectList(s) < 0) return Fail(s, Err::OutOfMemory);
    Done("\r\ndone columns, ");

    // Join conditions: each join's ON condition into its group. A condition
    // ends where the table list goes on (a join word, "," or a bracket),
    // which counts as the end of its tokens while it is parsed.
    cs.wPhase = PHASE_WHERE;
    for (size_t g = 1; g < cs.groups.size(); ++g) {
        if (cs.groups[g].dwOnToken == kNoToken) continue;
        const uint32_t end = cs.groups[g].dwOnEnd;
        const bool mark = end < cs.tokens.size() && !cs.tokens[end].fEnd;
        if (mark) cs.tokens[end].fEnd = true;
        ValueRef on;
        const int rc =
            ParseCondition(s, cs.groups[g].dwOnToken, on, Err::SyntaxInvalidOuterJoinSpecification);
        if (mark) cs.tokens[end].fEnd = false;
        if (rc < 0) return -1;
        if (on.wKind != VAL_COND) return Fail(s, Err::SyntaxInvalidOuterJoinSpecification);
        cs.groups[g].truth = on;
    }

    // WHERE, with the outer-join checks of "*=", "=*" and "(+)".
    const int32_t where = cs.clauseStart[CL_WHERE];
    if (where != kNoClause && !AtEnd(cs, static_cast<uint32_t>(where))) {
        cs.wPhase = PHASE_WHERE;
        cs.dwWhereNodes[0] = static_cast<uint32_t>(cs.nodes.size());
        if (ParseCondition(s, static_cast<uint32_t>(where), cs.where,
                           Err::SyntaxInvalidFilterInWHEREClause) < 0)
            return -1;
        cs.dwWhereNodes[1] = static_cast<uint32_t>(cs.nodes.size());
        if (cs.where.wKind != VAL_COND && cs.where.wKind != VAL_TRUE)
            return Fail(s, Err::SyntaxInvalidWHERECondition);
    }
    if (HasOuterJoinEqualities(cs)) {
        if (CheckOuterJoins(s) < 0) return -1;
        SetupLegacyGroups(s);
        RewriteOuterJoinEqualities(s);
    }
    if (CollectChecks(s) < 0 || OrderJoinScopes(s) < 0) return -1;
    Done("\r\ndone conditions, ");

    if (ParseOrderBy(s) < 0) return Fail(s, Err::OutOfMemory);
    Done("\r\ndone orders ");
    if (ParseGroupBy(s) < 0) return Fail(s, Err::OutOfMemory);
    if (ApplyDistinct(s) < 0) return -1;
    Done("\r\ndone groups ");

    if (useIndex && PlanIndexes(s) < 0) return -1;

    const int32_t having = cs.clauseStart[CL_HAVING];
    if (having != kNoClause && !AtEnd(cs, static_cast<uint32_t>(having))) {
        cs.wPhase = PHASE_HAVING;
        if (ParseCondition(s, static_cast<uint32_t>(having), cs.having,
                           Err::SyntaxInvalidFilterInHAVINGClause) < 0)
            return -1;
        if (cs.having.wKind != VAL_COND) return Fail(s, Err::SyntaxInvalidHAVINGCondition);
        cs.fGrouped = 1;
    }
    Done("\r\ndone having, ");

    if (CheckGroupedStatement(s) < 0) return -1;

    cs.joinRecord.assign(8 * cs.tables.size(), 0);
    MarkFirstOfGroup(s);
    if (CheckConditionNodes(s) < 0) return -1;
    if (trace::GetSettings().filterTable && FilterFirstTable(s) < 0) return -1;
    BuildScanSteps(cs, false);
    TraceJoinAnalysis(s);

    // Flags for the executor.
    const SQLULEN cursor = s.cursorType;
    cs.fRowStatus = cursor != SQL_CURSOR_FORWARD_ONLY;
    // A long text keeps only its first bytes in a row or result record, so a
    // result with one is always served from its join records: each fetch
    // decodes the row's records again and reads the whole text from them.
    // Grouping works on the records themselves and cannot take a long text.
    bool longText = false;
    for (const ValueRef& c : cs.resultCols) longText = longText || c.fSqlType == SQL_LONGVARCHAR;
    for (const ValueRef& c : cs.colAggs) longText = longText || c.fSqlType == SQL_LONGVARCHAR;
    if (longText && cs.fGrouped) return Fail(s, Err::SyntaxMixedAggregateMemo);
    cs.fJoinRecord =
        (longText || (cursor != SQL_CURSOR_FORWARD_ONLY && cursor != SQL_CURSOR_STATIC)) &&
        !cs.fGrouped;
    cs.fSortNeeded = cs.fGrouped || !cs.fJoinRecord;
    if (!cs.orderKeys.empty() && cs.groupKeys.empty()) {
        cs.fSortNeeded = 1;
    }
    // The scan may stop early only when nothing is sorted or grouped after it.
    cs.fScanMayStop = useIndex && !cs.fGrouped && cs.orderKeys.empty() && cs.groupKeys.empty();

    // Record sizes and the row buffers.
    const uint32_t rowSize = uint32_t(cs.wRowRecLen) + 4u * uint32_t(cs.colAggs.size());
    const uint32_t outSize = uint32_t(cs.wOutRecLen) + 4u * uint32_t(cs.resultCols.size());
    if (rowSize > 0xFFFF || outSize > 0xFFFF) return Fail(s, Err::TooManyColumns);
    cs.wRowRecSize = static_cast<uint16_t>(rowSize);
    cs.wOutRecSize = static_cast<uint16_t>(outSize);
    for (auto& b : cs.rowBuffer) b.assign(std::max(rowSize, outSize), 0);
    if (trace::On(trace::Family::Prepare)) trace::Write("\r\npass SQLPrepare}\r\n");
    cs.fPrepared = true;
    return 0;
}

void ResetCompiled(CompiledStatement& cs) {
    std::vector<ValueRef> params;
    params.swap(cs.params);
    cs = CompiledStatement();
    cs.params.swap(params);
    cs.wStmtKind = 0;
    cs.where = ConstantTrue();
    cs.having = ConstantTrue();
}

}  // namespace vantor::sql
