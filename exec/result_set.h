#pragma once
// A statement's finished result: building and sorting the row index over the
// input result file, and reading rows, index entries and join records back
// for grouping and fetch.
//
// After SortResultSet the p-th row in fetch order is record p of the input
// file (a sort writes the records back in order); the row index's entry p
// gives the row's original record number (the join-record number in
// join-record mode) and its bookmark.

#include <vector>

#include "base/errors.h"
#include "exec/result_file.h"
#include "exec/sort.h"

namespace vantor {
struct STMT;
}

namespace vantor::exec {

// Builds the row index over the input file and, when keys are given, sorts
// it: the ORDER BY keys in sort mode 0 (the order pass), the GROUP BY keys in
// sort mode 1 (the group pass), as the statement's sort mode says. Keeps the
// progress area's counters of that pass. Errors are returned (and not yet
// recorded on the statement): "Cannot open result file", "Disk full, writing
// result file", "Out of memory", "SQLCancel was called for this statement".
Err SortResultSet(STMT* s, const std::vector<RecordKey>& keys);

// Reads row-index entry k; with bookmarks on, its bookmark becomes the
// statement's current bookmark. NoData past the last entry.
ReadResult ReadIndexEntry(STMT* s, uint32_t k, IndexEntry* entry);
// Reads the k-th row in fetch order (0-based) into buffer.
ReadResult ReadRow(STMT* s, uint32_t k, void* buffer);
// Reads join record r into buffer.
ReadResult ReadJoinRecord(STMT* s, uint32_t r, void* buffer);

}  // namespace vantor::exec
