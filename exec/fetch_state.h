#pragma once
// What fetching keeps between calls beside the cursor position of ExecState:
// where the current row lies and how far SQLGetData has read a column.

#include <sql.h>

#include <cstdint>

namespace vantor::exec {

struct FetchState {
    // The row last fetched: true once a fetch has read it (into the first row
    // buffer, or at lpMemoryRow when the rows are held in memory).
    bool fRowLoaded = false;
    const uint8_t* lpMemoryRow = nullptr;  // the current row's output record in the cache

    // SQLGetData reading a text in pieces: the column being read (0 = none),
    // the bytes of its client form already handed out, and whether all of it
    // has gone (the next call on the column then finds no more data).
    uint16_t wGetDataCol = 0;
    bool fGetDataDone = false;
    SQLLEN cbGetDataOffset = 0;

    // Starts afresh for a newly fetched row.
    void NewRow() {
        wGetDataCol = 0;
        fGetDataDone = false;
        cbGetDataOffset = 0;
    }
};

}  // namespace vantor::exec
