#pragma once
// A statement's execution state: its temporary files, result cache, cursor
// position, bound columns and row-status array.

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

struct ExecState {
    RESULTFILE result;                  // the row index
    RESULTFILE work[3];                 // result file A, result file B, join-record file
    RESULTFILE* workPtr[2] = {&work[0], &work[0]};
};

}  // namespace vantor::exec
