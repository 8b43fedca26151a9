#pragma once
// The compiled statement: what SQLPrepare builds from a SELECT text and what
// SQLExecute runs. It is a set of flat arrays connected by value references:
//
//   tables     - the source tables (SRCTABLE) in join order
//   slots      - one column slot per distinct column of a source table that the
//                statement uses (decoded from the table's current record)
//   nodes      - expression nodes in evaluation order: a node only ever refers
//                to nodes added before it, so one pass over the array in order
//                evaluates everything
//   inLists    - the IN lists, each with its own comparison node and values
//   colAggs    - referenced columns: the values copied into the row record
//   aggs       - aggregates, fed from referenced columns or column slots
//   resultCols - result columns: the visible ones, then hidden ORDER BY and
//                GROUP BY keys; copied into the output record
//   groups     - condition groups: the truth values that must hold together
//                (group 0 for the plain WHERE conditions, one per joined table)
//   params     - parameter markers "?" and their bindings
//
// A ValueRef says where a value comes from (its source kind and index into one
// of these arrays) and, once the executor has bound it, where it lives (value
// and indicator pointers). The compiler fills the descriptive fields; the
// fields marked "executor" are left zero for execution to set.

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>
#include <vector>

#include "schema/tabledef.h"

namespace vantor::sql {

// "None" in every 16-bit index or code field of the compiled statement.
constexpr uint16_t kNone = 65535;
// SRCTABLE::wJoinTable when the table is positioned by fixed values
// (literals or parameters) rather than by an earlier table.
constexpr uint16_t kFixedValues = 65534;
// SRCTABLE::dwOnToken when the table has no ON condition.
constexpr uint32_t kNoToken = 0xFFFFFFFF;
// The name counter's value at the start of every prepare: "Expr1000" first.
constexpr uint16_t kFirstExprNumber = 1000;
// Characters of a name (column or table alias), without the terminating zero.
constexpr size_t kNameLen = 32;

// Where a value comes from (ValueRef::wKind).
enum SourceKind : uint16_t {
    VAL_NONE = 0,    // no operand (the right side of IS NULL / IS NOT NULL)
    VAL_FIXED = 1,   // literal text of the statement; szSource = the text
    VAL_FIELD = 2,   // column slot; wIndex = slot
    VAL_EXPR = 3,    // result of an arithmetic or bitwise node; wIndex = node
    VAL_COND = 4,    // result of a condition node (16-bit truth value); wIndex = node
    VAL_COLAGG = 5,  // referenced column (value in the row record); wIndex = colAggs index
    VAL_AGG = 6,     // result of an aggregate; wIndex = aggs index
    VAL_PARAM = 7,   // parameter marker; wIndex = parameter number from 0 (params index)
    VAL_INLIST = 8,  // IN list; wIndex = inLists index
    VAL_TRUE = 9,    // the constant truth value 1
};

// Operator codes of expression nodes (ExprNode::wOp).
enum OpCode : uint16_t {
    OP_ADD = 0,
    OP_SUB = 1,
    OP_MUL = 2,
    OP_DIV = 3,
    OP_BITAND = 4,  // "&"
    OP_BITOR = 5,   // "|"
    OP_BITXOR = 6,  // "^"
    OP_NOT = 10,    // only ever a prefix of the next operator word; never in a node
    OP_AND = 11,
    OP_OR = 12,
    OP_LIKE = 13,  // the right operand is the pattern
    OP_EQ = 14,
    OP_NE = 15,   // "<>"
    OP_NE2 = 16,  // "!="
    OP_GE = 20,
    OP_LE = 21,
    OP_GT = 22,
    OP_LT = 23,
    OP_OUTER_LEFT = 24,   // "*=": rewritten to OP_EQ before prepare ends
    OP_OUTER_RIGHT = 25,  // "=*": rewritten to OP_EQ before prepare ends
    OP_IN = 30,           // right operand is VAL_INLIST
    OP_BETWEEN = 31,      // never in a node: expanded to >=, <=, AND
    OP_ISNULL = 33,       // right operand VAL_NONE
    OP_NOTLIKE = 34,      // the right operand is the pattern
    OP_NOTIN = 35,        // right operand is VAL_INLIST
    OP_NOTBETWEEN = 36,   // never in a node: expanded to <, >, OR
    OP_NOTNULL = 37,      // right operand VAL_NONE
    OP_FREE = 65535,      // a node buffer that holds nothing
};

inline bool IsArithmetic(uint16_t op) {
    return op <= OP_DIV;
}
inline bool IsBitwise(uint16_t op) {
    return op >= OP_BITAND && op <= OP_BITXOR;
}
inline bool IsCondition(uint16_t op) {
    return op >= OP_NOT && op != OP_FREE;
}
// The comparison that holds with its operands exchanged: ">=" and "<=", ">"
// and "<" trade places; every other code stays.
inline uint16_t MirroredComparison(uint16_t op) {
    switch (op) {
        case OP_GE:
            return OP_LE;
        case OP_LE:
            return OP_GE;
        case OP_GT:
            return OP_LT;
        case OP_LT:
            return OP_GT;
        default:
            return op;
    }
}

// The type a literal or parameter takes in a comparison of the given type.
// Against whole numbers (TINYINT, SMALLINT, INTEGER) it stays a number with
// its fraction and its whole range: INVOICE_NUMBER < 3.7 holds for 3, = 3.7
// for nothing, SMALLINT < 70000 for every row. Otherwise it takes the
// comparison's type.
inline int16_t FixedOperandType(int16_t comparison) {
    switch (comparison) {
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
            return SQL_DOUBLE;
        default:
            return comparison;
    }
}

// Aggregate kinds (Aggregate result's wAggKind) and the other values of that
// field: on a node result it is the node's phase (AGG_ALREADY = evaluated only
// when a group is finished, i.e. derived from aggregates: HAVING nodes).
enum AggKind : uint16_t {
    AGG_COUNT = 0,
    AGG_SUM = 1,
    AGG_AVG = 2,
    AGG_MIN = 3,
    AGG_MAX = 4,
    AGG_COUNT_ALL = 6,  // COUNT(*)
    AGG_GROUP = 100,
    AGG_ALREADY = 101,
    AGG_NONE = 65535,
};

// Parse phases (CompiledStatement::wPhase).
enum Phase : uint16_t {
    PHASE_TABLES = 0,
    PHASE_COLUMNS = 1,
    PHASE_WHERE = 2,  // join (ON) conditions and WHERE
    PHASE_ORDER = 3,
    PHASE_GROUP = 4,
    PHASE_HAVING = 5,
};

// Join kinds (SRCTABLE::wJoinKind).
enum JoinKind : uint16_t {
    JOIN_NONE = 0,
    JOIN_INNER = 1,
    JOIN_LEFT = 3,  // this table is the optional side: it receives null rows
    JOIN_RIGHT = 4,
};

// One value: an operand, a node result, a referenced or result column, an
// aggregate's input or result, a parameter. Copied freely (AddColRes copies).
struct ValueRef {
    // VAL_FIXED: the literal's text (zero-terminated, owned by the token list,
    // alive until the next prepare). Bound parameter (params[i]): the client's
    // value buffer rgbValue; null while the parameter is not bound.
    const void* lpSource = nullptr;
    void* lpValue = nullptr;  // executor: where the value lives once bound
    int16_t fSqlType = 0;     // SQL type of the value (comparison type for a condition)
    int16_t fCType = 0;       // bound parameters: the client type fCType
    int32_t cbLength = 0;     // bytes (text: characters without the terminating zero)
    // Bound parameters: cbColDef, or *pcbValue at bind time with "BindParamEarly".
    SQLLEN cbLength2 = 0;
    int32_t* lpIndicator = nullptr;  // executor: the value's null indicator once bound
    SQLLEN* pcbClient = nullptr;     // bound parameters: the client's pcbValue
    uint16_t wScale = 0;
    uint16_t fNullable = 0;
    uint16_t wKind = VAL_NONE;  // SourceKind
    uint16_t wIndex = 0;        // index into the array that wKind names
    char szName[kNameLen + 1] = {};
    // Own storage for a small value (literal or parameter after conversion,
    // node result, aggregate result) and its indicator. 16 bytes hold every
    // fixed-size form, TIMESTAMP_STRUCT included; longer texts live elsewhere.
    alignas(8) uint8_t storage[16] = {};
    int32_t storageInd = 0;
    uint16_t wAggKind = AGG_NONE;  // AggKind
    uint16_t fGrouping = 0;        // value built on grouping columns only
    uint16_t wOffset = 0;  // offset in the row record (colAggs) or output record (resultCols)
};

// One expression node: left op right -> result. Arithmetic and bitwise nodes
// give VAL_EXPR results, conditions 16-bit truth values (VAL_COND) whose
// fSqlType is the type in which the comparison is made (100 for AND/OR).
struct ExprNode {
    ValueRef left;
    ValueRef right;
    ValueRef result;  // result.wAggKind = AGG_ALREADY for nodes evaluated after grouping
    uint16_t wOp = OP_FREE;
    // Planning words (compiler only): wDepend[0] = the node that uses this
    // node's result as an operand (kNone: none), wDepend[1] = 1 when the node
    // stands under an OR; wPos = the condition group the node belongs to.
    uint16_t wDepend[2] = {kNone, kNone};
    uint16_t wPos = 0;
    // Compiler: when the node is a scan check (ScanCheck), the check's scope.
    uint16_t wScope = kNone;
};

// An IN list: node.left is the tested value (VAL_FIXED, VAL_FIELD or VAL_PARAM
// ... any value), node.wOp = OP_EQ, node.right the first value; the node's
// result type is the comparison type. The executor evaluates the list by
// putting each value in turn in node.right. Values are VAL_FIXED, VAL_PARAM or
// VAL_FIELD (a column of a source table).
struct InList {
    ExprNode node;
    uint16_t wOp = OP_IN;  // OP_IN or OP_NOTIN
    std::vector<ValueRef> values;
};

// A column of a source table used by the statement.
struct ColumnSlot {
    uint16_t wTable = 0;                // source table index
    const COLUMNDEF* column = nullptr;  // dictionary column
    uint16_t fGrouping = 0;             // resolved in GROUP BY
    // Executor fields (value buffer and indicator, filled by decoding).
    void* lpValue = nullptr;
    int32_t indicator = 0;
};

struct Aggregate {
    ValueRef input;        // VAL_FIELD or VAL_COLAGG; VAL_NONE for COUNT(*)
    ValueRef result;       // result.wAggKind = the aggregate kind; own storage
    uint32_t dwCount = 0;  // executor
    // COUNT(DISTINCT x), SUM(DISTINCT x), AVG(DISTINCT x): each value once per
    // group. The rows reach the aggregate sorted on x within their group
    // (CompiledStatement::wDistinctKey), so a value equal to the last one
    // taken is skipped.
    uint16_t fDistinct = 0;
    std::vector<uint8_t> lastValue;  // executor: the last value taken in the group
    bool haveLast = false;           // executor
};

// A group of conditions that must hold together. Group 0 holds the plain
// WHERE conditions; every join of the FROM list has its own group (holding its
// ON condition), and so has every table that a "*=", "=*" or "(+)" makes
// optional. An outer group is the optional side of an outer join: its tables
// (those whose group is it or lies below it) are contiguous in the scan order,
// and when no combination of their records matches, they give one row of
// nulls together, exactly once.
struct CondGroup {
    uint16_t wParent = 0;
    ValueRef truth;            // VAL_COND (a node) or VAL_TRUE: the ON condition of a join
    uint16_t fOuter = 0;       // the optional side of an outer join
    uint16_t fLegacy = 0;      // made optional by "*=", "=*" or "(+)": WHERE conditions on it join
    uint16_t wAnchor = kNone;  // FROM-list joins: the first table of the join's left side
    uint32_t dwOnToken = kNoToken;  // token index of the ON condition's first token
    uint32_t dwOnEnd = kNoToken;    // token index just behind the ON condition
    uint16_t wFirst = kNone;  // outer groups: the first and last of their tables in scan order
    uint16_t wLast = kNone;
    uint16_t fMatched = 0;  // executor: a combination of its tables matched
};

// A condition the scan checks: one AND-ed term of an ON condition or of the
// WHERE clause. wScope is the outer group whose matches it decides (an ON
// condition, or a WHERE term on a table made optional by "*=" / "(+)"), or 0
// for a filter on the joined rows, which is checked once every outer join
// its tables belong to has given its real or null row.
struct ScanCheck {
    ValueRef truth;  // VAL_COND
    uint16_t wScope = 0;
};

// One step of the scan after a row of a table: check a condition (a failed
// check drops the combination), or note that the combination matched for an
// outer group (fMark) so that it gives no null row. Steps belong to wGroup.
struct ScanStep {
    ValueRef truth;  // executor binds it; unused by a mark
    uint16_t wGroup = 0;
    uint16_t fMark = 0;
};

struct SortKey {
    uint16_t wIndex = 0;  // order keys: result column; group keys: referenced column
    uint16_t fDescending = 0;
};

// One source table of the FROM list, in join order after planning.
struct SRCTABLE {
    char szName[kNameLen + 1] = {};   // statement name: the alias, else the table name as written
    const TABLEDEF* table = nullptr;  // dictionary entry (the connection's table list)
    // Linked access: a relationship id (the table follows wJoinTable's current
    // record through that relationship), kNone when not linked.
    uint16_t wLinkKind = kNone;
    // The table this one is joined to (outer joins) or linked from (wLinkKind);
    // kFixedValues when its index walk is positioned by literals/parameters.
    uint16_t wJoinTable = kNone;
    // Access path: kNone or 0 = read the data file in record order; 1..32767 =
    // walk that index file; 32768 and above (0x8001) = the record-number key.
    uint16_t wAccessPath = kNone;
    uint16_t wCondGroup = 0;     // condition group of this table
    uint16_t fFirstOfGroup = 0;  // first table (in join order) of its condition group
    uint16_t wJoinKind = JOIN_NONE;
    uint32_t dwOnToken = kNoToken;  // token index of the ON condition's first token
    uint16_t wInListNode = kNone;   // node (OP_IN) whose IN list drives the index walk
    // Nodes that position and end the index walk: the first bound starts it,
    // the second ends it (both the same node for = and LIKE). A bound node's
    // key column is always its left operand and the fixed side its right.
    // Bounds only narrow the walk: every bound node also stays a condition of
    // the table's group, so a statement's rows never depend on index use.
    uint16_t wBound[2] = {kNone, kNone};
    uint16_t wKeyNode[2] = {kNone, kNone};  // further key parts of composite keys
    uint16_t fLegacyOuter = 0;              // made optional by "*=", "=*" or "(+)"
    // A hash join: the equality (its left operand this table's column, its
    // right one a column of an earlier table) whose values key the table's
    // rows; kNone when the table is not hash-joined. Like a bound it only
    // narrows the rows read: the equality stays a condition.
    uint16_t wHashNode = kNone;
    ValueRef filter;  // VAL_TRUE, or a condition node checked before inner tables are scanned

    // Executor fields (scan state) go here.
};

// The value a parameter marker stands for, as SQLDescribeParam reports it:
// the column the statement compares the marker with, or a text as long as a
// parameter's text may be when it compares it with no column (a marker in
// the select list or in arithmetic).
struct MarkerType {
    int16_t fSqlType = SQL_VARCHAR;
    int32_t cbLength = 0;  // as ValueRef::cbLength (characters for text)
    uint16_t wScale = 0;
    uint16_t fNullable = SQL_NULLABLE_UNKNOWN;
    bool fColumn = false;  // taken from a column
};

// A token of the statement text. The token list holds the clauses one after
// another, each closed by an end token; the parser may turn a token into an
// end token (a closing parenthesis or brace that ends an ON condition).
struct Token {
    std::string text;
    bool fEnd = false;  // end of a clause's token list
};

// Clause indexes of CompiledStatement::clauseStart.
enum Clause : int {
    CL_SELECT = 0,
    CL_FROM = 1,
    CL_WHERE = 2,
    CL_GROUP = 3,
    CL_HAVING = 4,
    CL_ORDER = 5,
    kClauseCount = 6,
};
constexpr int32_t kNoClause = -1;

struct CompiledStatement {
    uint16_t wNameCounter = kFirstExprNumber;  // next number for "Expr%04d"
    uint32_t dwRowLimit = 0;                   // TOP n; 0 = none
    // Nothing is sorted or grouped after the scan (and indexes are used), so
    // the scan may stop once it has selected as many rows as the execution's
    // row limit (the smaller of TOP and the statement's SQL_MAX_ROWS).
    uint16_t fScanMayStop = 0;
    uint16_t wStmtKind = kNone;  // 0 = SELECT after a successful tokenize
    uint16_t fGrouped = 0;       // GROUP BY, an aggregate or HAVING present
    uint16_t wPhase = PHASE_TABLES;
    uint16_t fRowStatus = 0;       // cursor is not forward-only
    uint16_t fJoinRecord = 0;      // rows are rebuilt from join records at fetch
    uint16_t fSortNeeded = 0;
    uint16_t fDistinct = 0;  // SELECT DISTINCT
    // The referenced column that the DISTINCT aggregates take (sorted after
    // the group keys, not a group key itself); kNone without one.
    uint16_t wDistinctKey = kNone;
    bool fPrepared = false;  // the last prepare succeeded (refuse to execute otherwise)

    // Tokens of the statement text; clauseStart[c] is the index of clause c's
    // first token, or kNoClause when the clause is absent.
    std::vector<Token> tokens;
    int32_t clauseStart[kClauseCount] = {kNoClause, kNoClause, kNoClause,
                                         kNoClause, kNoClause, kNoClause};

    std::vector<SRCTABLE> tables;
    std::vector<CondGroup> groups;
    std::vector<ScanCheck> checks;  // the AND-ed terms of ON conditions and WHERE
    // The scan's steps by table: those of table t are steps[stepStart[t]]
    // up to steps[stepStart[t + 1]] (built by BuildScanSteps).
    std::vector<ScanStep> steps;
    std::vector<uint32_t> stepStart;
    uint32_t dwWhereNodes[2] = {0, 0};  // the nodes the WHERE clause made: [first, end)
    std::vector<ValueRef> resultCols;   // visible columns first, then hidden keys
    uint16_t wVisibleCols = 0;
    std::vector<ValueRef> colAggs;
    std::vector<ColumnSlot> slots;
    std::vector<Aggregate> aggs;
    ValueRef where;   // VAL_TRUE or VAL_COND
    ValueRef having;  // VAL_TRUE or VAL_COND
    std::vector<InList> inLists;
    std::vector<ExprNode> nodes;
    std::vector<SortKey> orderKeys;
    std::vector<SortKey> groupKeys;

    uint16_t wRowRecLen = 0;   // sum of the referenced columns' lengths
    uint16_t wRowRecSize = 0;  // + 4 bytes of indicator per referenced column
    uint16_t wOutRecLen = 0;   // sum of the result columns' lengths
    uint16_t wOutRecSize = 0;  // + 4 bytes of indicator per result column

    std::vector<uint8_t> joinRecord;    // 8 bytes per source table
    std::vector<uint8_t> rowBuffer[3];  // each max(wRowRecSize, wOutRecSize) bytes

    // Parameters: entry i is marker i + 1. Bindings (SQLBindParameter) survive
    // prepares; wParamCount is the number of markers the last prepare found.
    std::vector<ValueRef> params;
    uint16_t wParamCount = 0;
    // What each marker of the last prepare stands for (SQLDescribeParam),
    // entry i for marker i + 1.
    std::vector<MarkerType> markers;
};

}  // namespace vantor::sql
