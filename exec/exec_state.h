#pragma once
// A statement's execution state: its temporary files, result cache, cursor
// position, bound columns and row-status array.

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vantor::exec {

// One temporary file of a statement.
struct RESULTFILE {
    std::string path;   // full path name
    int fd = -1;        // -1 when closed
    uint32_t rows = 0;  // row count
    uint16_t recLen = 0;
};

// One column bound with SQLBindCol.
struct BOUNDCOL {
    uint16_t wCol = 0;           // column number
    int16_t fCType = 0;          // client data type
    void* rgbValue = nullptr;    // value buffer
    SQLLEN cbValueMax = 0;       // buffer length
    SQLLEN* pcbValue = nullptr;  // length/indicator pointer
};

struct ExecState {
    RESULTFILE result;   // the row index
    RESULTFILE work[3];  // result file A, result file B, join-record file
    RESULTFILE* workPtr[2] = {&work[0], &work[0]};

    std::vector<uint8_t> resultCache;  // rows of the current result held in memory
    std::vector<uint16_t> rowStatus;   // one status per row of the rowset
    std::vector<BOUNDCOL> boundColumns;

    // Cursor position and fetch bookkeeping.
    uint32_t dwRowCount = 0;      // result rows
    uint32_t dwKeptRowCount = 0;  // row count before the row limit cut
    uint32_t dwCurrentRow = 0;    // 1-based first row of the current rowset; 0 = before the first
    uint32_t dwBookmark = 0;      // bookmark of the row-index entry read last
    SQLUSMALLINT* rgfRowStatus = nullptr;  // the client's row status array of the last fetch
    uint16_t wScanCounter = 0;
};

}  // namespace vantor::exec
