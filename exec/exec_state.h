#pragma once
// A statement's execution state: its temporary files, result cache, cursor
// position, bound columns, row-status array and the data-at-execution
// exchange.
//
// The four temporary files: the row index (8-byte entries giving the rows in
// fetch order), result files A and B (row and output records) and the
// join-record file. The input file is the result file that fetch and the sort
// read, the output file the one rows are appended to; after the previous
// result is discarded both are result file A.

#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "exec/fetch_state.h"
#include "exec/need_data.h"
#include "exec/result_file.h"
#include "exec/runtime.h"

namespace vantor::exec {

// Memory the sort may hold at once (records being ordered, merge buffers).
constexpr size_t kDefaultSortMemory = 32u << 20;

// One column bound with SQLBindCol.
struct BOUNDCOL {
    uint16_t wCol = 0;           // column number
    int16_t fCType = 0;          // client data type
    void* rgbValue = nullptr;    // value buffer
    SQLLEN cbValueMax = 0;       // buffer length
    SQLLEN* pcbValue = nullptr;  // length/indicator pointer
};

// The query timeout of the running execution. The clock is read where the
// cancel status is checked, once every kDeadlineCheckEvery checks.
struct Deadline {
    uint32_t startTick = 0;  // platform tick count when the execution began
    uint32_t limitMs = 0;    // 0 = no timeout
    uint32_t countdown = 0;  // checks left until the clock is read again
    bool expired = false;    // the timeout raised the cancel status
};

struct ExecState {
    RESULTFILE result;   // the row index
    RESULTFILE work[3];  // result file A, result file B, join-record file
    // workPtr[0] is the input file, workPtr[1] the output file.
    RESULTFILE* workPtr[2] = {&work[0], &work[0]};

    RESULTFILE& Index() { return result; }
    RESULTFILE& Input() { return *workPtr[0]; }
    RESULTFILE& Output() { return *workPtr[1]; }
    RESULTFILE& JoinFile() { return work[2]; }
    // The result file that is not the input: free while the input is sorted.
    RESULTFILE& OtherResultFile() { return workPtr[0] == &work[0] ? work[1] : work[0]; }

    std::vector<uint8_t> resultCache;  // rows of the current result held in memory
    std::vector<uint16_t> rowStatus;   // one status per row of the rowset
    std::vector<BOUNDCOL> boundColumns;

    // Cursor position and fetch bookkeeping.
    uint32_t dwRowCount = 0;      // result rows
    uint32_t dwKeptRowCount = 0;  // row count before the row limit cut
    uint32_t dwCurrentRow = 0;    // 1-based first row of the current rowset; 0 = before the first
    uint32_t dwBookmark = 0;      // bookmark of the row-index entry read last
    SQLUSMALLINT* rgfRowStatus = nullptr;  // the client's row status array of the last fetch
    FetchState fetch;  // current row and piecewise SQLGetData

    // Execution bookkeeping.
    uint32_t dwIndexEntries = 0;  // entries in the row index
    // The row index is the identity (entry k = row k, bookmark k): it is not
    // written out, its entries are made when read.
    bool identityIndex = false;
    uint32_t dwRecordsSelected = 0;  // combinations that met every condition in the scan
    uint16_t wSortMode = 0;          // 0 = order pass (ORDER BY keys), 1 = group pass
    size_t sortMemory = kDefaultSortMemory;
    size_t hashJoinMemory = kHashJoinMemory;  // what a hash join may hold (hash_join.h)
    Deadline deadline;
    NeedData needData;  // parameters whose data comes at execution

    Runtime run;  // scan state and bound storage of the last execution
};

}  // namespace vantor::exec
