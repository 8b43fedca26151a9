#pragma once
// Aggregates, group reduction and the records of a result: what happens to a
// combination the scan selected, how sorted row records become one output
// record per group, and how a keyset cursor rebuilds a row from its join
// record at fetch time.

#include <cstdint>

#include "driver/handles.h"

namespace vantor::exec {

// Sets every aggregate to its empty state (counts 0, COUNT and SUM 0, AVG,
// MIN and MAX null).
void ResetAggregates(STMT* s);

// Adds the row record in the first row buffer to the aggregates.
void AccumulateRow(STMT* s);

// Finishes the current group: final aggregate values, the nodes derived from
// aggregation, the output record, appended when HAVING holds; then resets the
// aggregates. 0, or -1 with the error set.
int FinishGroup(STMT* s);

// Called for every combination the scan selected: folds it into the
// aggregates or appends its row record (and join record) to the output file.
// 0, or -1 with the error set.
int WriteSelectedRow(STMT* s);

// Reduces the input file, sorted on the GROUP BY keys, to one output record
// per group in the output file. 0, or -1 with the error set.
int ReduceGroups(STMT* s);

// Rebuilds the row of join record r from the data files into the first row
// buffer (keyset cursors). 1, or 100 (SQL_NO_DATA_FOUND) when the join record
// cannot be read; -1 when evaluating the row failed (error set).
int BuildResultRecord(STMT* s, uint32_t r);

}  // namespace vantor::exec
