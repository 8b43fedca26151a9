#pragma once
// Sorting a result file on its keys.
//
// The records of the input result file are put in key order and written back
// over the file, and the row index is written beside them: entry p holds the
// original record number of the p-th row (the join-record number in
// join-record mode) and its bookmark. So after a sort, the p-th row in fetch
// order is record p of the input file and every later pass (grouping, fetch)
// reads the file in order.
//
// The sort is an external merge sort. Records are read in order into a
// bounded memory area; each area-full (a section) is ordered in memory with a
// stable merge sort and, when the whole input fits, written straight back.
// Otherwise each ordered section becomes a run in the scratch file (the
// statement's free result file) and the runs are merged, as many at once as
// the memory allows, into the input file and the row index. Rows whose keys
// compare equal keep their original order.

#include <sql.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "base/errors.h"
#include "exec/result_file.h"

namespace vantor::exec {

// One sort key: where its value and 32-bit null indicator lie in a record.
struct RecordKey {
    uint32_t valueOffset = 0;
    uint32_t indicatorOffset = 0;
    SQLSMALLINT sqlType = SQL_VARCHAR;
    uint32_t length = 0;  // text: the most characters compared
    bool descending = false;
};

// What the sort reports to its caller and asks of it.
struct SortHooks {
    // Cancel status of the statement: 1 = a cancel is pending.
    const std::atomic<uint16_t>* cancel = nullptr;
    // After each section is ordered and each merge finished: one partition
    // step (the caller counts it and runs the progress check).
    void (*step)(void* user) = nullptr;
    // Every few thousand records during long reads and merges: the progress
    // check alone, so that a progress callback can cancel.
    void (*tick)(void* user) = nullptr;
    void* user = nullptr;
};

struct SortRequest {
    RESULTFILE* input = nullptr;    // records (rows = how many), open read-write
    RESULTFILE* index = nullptr;    // the row index, open read-write, written from byte 0
    RESULTFILE* scratch = nullptr;  // run file; opened and cut back to empty by the sort
    const RecordKey* keys = nullptr;
    size_t keyCount = 0;
    bool bookmarks = false;  // bookmark of entry p = p (else the original record number)
    size_t memory = 16u << 20;
    SortHooks hooks;
};

// Sorts the input on the keys and writes the row index (input->rows entries,
// cut at its end). Errors: "Disk full, writing result file", "Cannot open
// result file" (scratch), "Out of memory", "SQLCancel was called for this
// statement". A cancelled sort leaves the input's records as they were when
// no run file was needed, else possibly reordered.
Err SortRecords(const SortRequest& req);

// Writes the row index of an unsorted input: entry k = (k, k).
Err WriteIdentityIndex(RESULTFILE* index, uint32_t rows);

// Row-index entries: 8 bytes, little-endian record number then bookmark.
struct IndexEntry {
    uint32_t row = 0;
    uint32_t bookmark = 0;
};
void EncodeIndexEntry(const IndexEntry& e, uint8_t out[8]);
IndexEntry DecodeIndexEntry(const uint8_t in[8]);

}  // namespace vantor::exec
