#pragma once
// Row evaluation: binding the compiled statement's value references to their
// storage, evaluating expression nodes with the null rules, LIKE, and copying
// referenced columns into the row record.
//
// Internal routines return 0 (or 1 where said) for success and -1 (0) for
// failure with the error already recorded on the statement.

#include <cstddef>
#include <cstdint>

#include "driver/handles.h"
#include "value/compared_types.h"

namespace vantor::exec {

// Binds every value reference of the compiled statement to the storage that
// holds its value: literals and parameters converted into their own storage,
// column slots to the slot buffers, node and aggregate results to their own
// storage, referenced columns into the row record (first row buffer). Prepares
// the source tables first. 0, or -1 with the error set.
int LockDataPointer(STMT* s);

// Evaluates one row of source table t: decodes the table's columns (or, for a
// null row, makes them null), evaluates every expression node that is not
// derived from aggregation, and copies the referenced columns into the row
// record. 1, or 0 when a node failed (error set).
int EvaluateRow(STMT* s, uint16_t t, bool notNullRow);

// How a comparison reads its operands, for whatever must agree with it (the
// hash join's keys):
// the characters of a bound text value that take part (its length bound,
// and for literals and parameters their indicator);
size_t ComparedTextLength(const sql::ValueRef& r);
// a numeric value (DATE as its day number, TIME as seconds) as a double, and
// as a whole number;
double ComparedNumber(int16_t type, const void* p);
int64_t ComparedWholeNumber(int16_t type, const void* p);
// which types compare as numbers, and which exactly: value/compared_types.h.

// Evaluates every expression node that is not derived from aggregation, in
// array order; nullRowPass marks the evaluation for a null row of an outer
// join. 1, or 0 when a node failed (error set).
int EvaluateNodes(STMT* s, bool nullRowPass);

// Evaluates the nodes derived from aggregation (HAVING and aggregate
// expressions) once a group is finished. 1, or 0 when a node failed.
int EvaluateAggregateNodes(STMT* s);

// The 16-bit truth value a bound condition reference holds (constant true: 1).
uint16_t TruthOf(const sql::ValueRef& r);

// The null indicator of a bound value reference (SQL_NULL_DATA when unbound).
int32_t IndicatorOf(const sql::ValueRef& r);

// Copies a bound value (its length bytes; text up to its end, the rest
// zero-filled) and its indicator to a record: value at dst + offset,
// indicator at dst + indicatorOffset.
void CopyToRecord(const sql::ValueRef& r, uint8_t* dst, size_t offset, size_t indicatorOffset,
                  bool makeNull);

// LIKE: whether subject matches pattern ("%" any run of characters, "_" one
// character, letters without regard to case).
bool LikeMatch(const char* subject, size_t subjectLen, const char* pattern, size_t patternLen);

// Comparison outcomes a condition operator accepts: 1 less, 2 equal, 4 greater.
unsigned AcceptedOutcomes(uint16_t op);

}  // namespace vantor::exec
