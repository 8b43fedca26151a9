#pragma once
// The SQL compiler's phases and the interfaces between them. SQLPrepare
// (sql/prepare.cpp) runs them in a fixed order of passes over the clause token
// lists that the tokenizer produced; each pass sets the parse phase of the
// compiled statement and leaves its error in the compilation when it fails.
// The compiler sees of the connection only what ConnectionView holds, and of
// the statement only its compiled statement and cursor type.
//
// Internal routines return 0 for success and -1 for failure with the error
// number already in the compilation; a caller sets its own, more general
// error only when none is set yet, so the most specific error survives.

#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/type_table.h"
#include "schema/session.h"
#include "schema/tabledef.h"
#include "sql/compiled.h"
#include "store/fileset.h"

namespace vantor::sql {

// What the compiler reads of the connection.
struct ConnectionView {
    const std::vector<TABLEDEF>& tables;     // the tables offered, from the dictionary at logon
    const Session& session;                  // the user's rights; the setup record's decimals
    const store::FileSet& files;             // the data files, whose sizes the planner weighs
    char separator = '_';                    // stands for "_" in the names clients write
    uint16_t exprScale = kDefaultExprScale;  // decimals of computed values and averages
    bool useIndex = false;                   // "UseIndex": plan index paths and early stops

    // The decimals of computed values without a connection.
    static constexpr uint16_t kDefaultExprScale = 4;
};

// One compilation: the statement being compiled, what it reads of the
// connection (null: compiled without one, so no table is found), and the
// first error recorded.
struct Compilation {
    explicit Compilation(CompiledStatement& cs, const ConnectionView* view = nullptr,
                         SQLULEN cursor = SQL_CURSOR_FORWARD_ONLY)
        : compiled(cs), connection(view), cursorType(cursor) {}

    CompiledStatement& compiled;
    const ConnectionView* connection;
    SQLULEN cursorType;  // the statement's SQL_CURSOR_TYPE
    Err error = Err::None;
    // The name the error's message ends with, when it names one.
    std::optional<std::string> errorName;

    char Separator() const { return connection != nullptr ? connection->separator : '_'; }
    uint16_t ExprScale() const {
        return connection != nullptr ? connection->exprScale : ConnectionView::kDefaultExprScale;
    }
};

// ---- tokenizer.cpp ----

// Cuts text[0, len) into the statement's token list and clause starts,
// setting the statement kind and the row limit (rowLimit, replaced by a TOP
// count). 0 when a statement keyword was recognised, else -1.
int TokenizeStatement(CompiledStatement& cs, const char* text, size_t len, uint32_t rowLimit);

// Whether the full stop at text[dot] separates a qualifier from a name (1) or
// belongs to a number (0); tokenStart is where the current token began.
int IsQualifierDot(const char* text, size_t len, size_t tokenStart, size_t dot);

// ---- token access (parser.cpp) ----

// True at the end of a clause's token list.
bool AtEnd(const CompiledStatement& cs, uint32_t pos);
// The token text at pos ("" at the end of a clause).
const std::string& TokenText(const CompiledStatement& cs, uint32_t pos);
// Whether the token at pos equals word without regard to case (never at the end).
bool TokenIs(const CompiledStatement& cs, uint32_t pos, const char* word);

// Records the error unless a more specific one is pending and returns -1.
int Fail(Compilation& s, Err e);
// Records an error about a name (its message ends with the name) and returns -1.
int FailNamed(Compilation& s, Err e, const std::string& name);

// ---- parser.cpp ----

int ParseTableList(Compilation& s);
int ParseSelectList(Compilation& s);
int ParseOrderBy(Compilation& s);
int ParseGroupBy(Compilation& s);
// SELECT DISTINCT: the visible columns become the group keys of a statement
// that has none, so the group pass's sort brings equal rows together and
// keeps one of each. A grouped statement whose group keys are all selected
// is distinct already; any other grouped one is refused, naming DISTINCT.
int ApplyDistinct(Compilation& s);

// ---- expressions.cpp ----

// Parses one expression (or condition) from pos; on success pos is behind it
// (and behind an "AS name" alias) and out designates its value.
int ParseExpression(Compilation& s, uint32_t& pos, ValueRef& out, int depth);
// Appends the node (when its operator is not OP_FREE), types it and hands
// back its result; the node is free again afterwards.
int AddExpr(Compilation& s, ValueRef& out, ExprNode& node);
// Makes the value a referenced column (row record) unless it is one already.
int AddColAgg(Compilation& s, ValueRef& r);
// Appends a copy of the value as a result column.
int AddColRes(Compilation& s, const ValueRef& r);
// Converts a select-list literal into its own storage in its SQL type.
int ConvertLiteral(Compilation& s, ValueRef& r);
// Writes the next generated name "Expr%04d" into name.
void GenerateName(CompiledStatement& cs, char* name);
// The consistency checks of a grouped statement.
int CheckGroupedStatement(Compilation& s);
// Whether a value's source is a literal or a parameter (fixed while a row is scanned).
inline bool IsFixed(const ValueRef& r) {
    return r.wKind == VAL_FIXED || r.wKind == VAL_PARAM;
}

// ---- resolve.cpp ----

// Adds the table named at pos (with its alias) to the statement; pos moves
// behind it. Returns the new table count or -1.
int AddTable(Compilation& s, uint32_t& pos);
// Resolves the column named at pos ("name" or "qualifier" "." "name"); pos
// ends on the name. Returns the column slot, or kNone with *err set
// (Err::ColumnNotFound or Err::ColumnAmbiguous).
uint16_t FindField(Compilation& s, uint32_t& pos, Err* err);
// Appends a column slot; kNone when the slot array is full.
uint16_t AddField(Compilation& s, uint16_t table, const COLUMNDEF* column);
// Fills a value reference for a column slot (kind VAL_FIELD).
void FieldOperand(Compilation& s, ValueRef& r, uint16_t slot);
// Names as a client writes them against dictionary names.
bool SameStatementName(const char* a, const char* b);

// ---- planning.cpp ----

// Checks the outer-join equalities (*=, =*) and moves each optional table
// behind the table it is joined to (marking it fLegacyOuter).
int CheckOuterJoins(Compilation& s);
// Rewrites the outer-join equalities to "=".
void RewriteOuterJoinEqualities(Compilation& s);
// Marks the first table of every condition group.
void MarkFirstOfGroup(Compilation& s);
// Checks that only AND and OR combine conditions (and writes the "Prepare"
// trace of every such node).
int CheckConditionNodes(Compilation& s);
// ANDs the WHERE filters on the first table alone into its filter.
int FilterFirstTable(Compilation& s);
// Join order, linked joins, access paths and index bounds (index use on).
int PlanIndexes(Compilation& s);
// The join analysis trace lines.
void TraceJoinAnalysis(Compilation& s);
// Moves table `from` to position `to`, the tables in between moving one place.
void MoveTable(CompiledStatement& cs, uint16_t from, uint16_t to);
// The source table of a field operand, kNone for any other value.
uint16_t TableOf(const CompiledStatement& cs, const ValueRef& r);

// ---- join_scopes.cpp ----

// The outer group (0: none) a source table belongs to.
uint16_t TableScope(const CompiledStatement& cs, uint16_t t);
// Whether outer scope a is scope b or lies inside it.
bool ScopeWithin(const CompiledStatement& cs, uint16_t a, uint16_t b);
// Outer groups for the tables that "*=", "=*" and "(+)" make optional.
void SetupLegacyGroups(Compilation& s);
// The AND-ed terms of the ON conditions and of WHERE as scan checks.
int CollectChecks(Compilation& s);
// Orders the tables so that every outer group is scanned as one piece, after
// the tables its conditions read.
int OrderJoinScopes(Compilation& s);
// The outer groups' places and the scan steps of every table (from the
// checks; with fromGroups, first one check per group's truth value, for a
// statement built without the compiler).
void BuildScanSteps(CompiledStatement& cs, bool fromGroups);

// ---- parameters.cpp ----

// Makes sure the parameter array has at least n entries.
void GrowParams(CompiledStatement& cs, size_t n);
// Binds parameter ipar (from 1) of the statement. With bindEarly
// ("BindParamEarly") the length the client's indicator holds now is the
// value's length. Err::None or the error.
Err BindParameter(CompiledStatement& cs, bool bindEarly, SQLUSMALLINT ipar, SQLSMALLINT fCType,
                  SQLSMALLINT fSqlType, SQLULEN cbColDef, SQLSMALLINT ibScale, SQLPOINTER rgbValue,
                  SQLLEN cbValueMax, SQLLEN* pcbValue);
// The SQL type (as an ODBC 3 application's codes when odbc3), size, digits
// and nullability of the marker's value, sized by the rule of SQLDescribeCol
// for the caller's character types.
Err DescribeParam(const CompiledStatement& cs, bool odbc3, CharacterTypes types, SQLUSMALLINT ipar,
                  SQLSMALLINT* pfSqlType, SQLULEN* pcbParamDef, SQLSMALLINT* pibScale,
                  SQLSMALLINT* pfNullable);
// The marker count of the prepared statement, whatever happened since.
Err NumParams(const CompiledStatement& cs, SQLSMALLINT* pcpar);

// ---- prepare.cpp ----

// Resets the compiled statement to its state before any prepare (parameter
// bindings stay).
void ResetCompiled(CompiledStatement& cs);
// Compiles text[0, len) (len >= 1) into s.compiled, which the caller has
// reset. 0, or -1 with the error in s (Err::None only when no pass named
// one). Out of memory is thrown.
int Compile(Compilation& s, const char* text, size_t len);

}  // namespace vantor::sql
