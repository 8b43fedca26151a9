#pragma once
// Statement options: the ODBC statement options the driver keeps, its own
// report options and the progress area handed to a client's progress callback.

#include <sql.h>
#include <sqlext.h>

#include <array>
#include <cstdint>

namespace vantor {

// Progress callback set through statement option 3156: called with the
// progress area's address and the value set through option 3157.
using ProgressCallback = void (*)(void* area, SQLULEN value);

struct StmtOptions {
    SQLULEN bindType = SQL_BIND_BY_COLUMN;
    SQLULEN cursorType = SQL_CURSOR_FORWARD_ONLY;
    SQLULEN concurrency = SQL_CONCUR_READ_ONLY;
    SQLULEN keysetSize = 0;
    SQLULEN rowsetSize = 1;
    SQLULEN simulateCursor = 0;
    SQLULEN retrieveData = SQL_RD_ON;
    SQLULEN maxRows = 0;
    SQLULEN useBookmarks = SQL_UB_OFF;
    SQLULEN queryTimeout = 0;  // seconds; 0 = none
    SQLULEN noScan = SQL_NOSCAN_OFF;

    // ODBC 3: the rowset of SQLFetchScroll (and of SQLFetch once an
    // application asks for arrays), where it reports the rows it fetched and
    // their status (null: not reported).
    SQLULEN rowArraySize = 1;
    SQLULEN* rowsFetched = nullptr;
    SQLUSMALLINT* rowStatus = nullptr;

    ProgressCallback progressCallback = nullptr;  // option 3156
    SQLULEN progressValue = 0;                    // option 3157

    // Report options (dates are day numbers, 0 = none).
    uint16_t reportFromDate = 0;  // option 3158
    uint16_t reportToDate = 0;    // option 3159; 0 means today for the payment rules
    uint16_t reportAsAtDate = 0;  // option 3160
    uint16_t reportNumber = 0;    // option 3162; 0 means the first free number

    // Handed to the progress callback; all bytes 0xFF afterwards means cancel.
    std::array<uint8_t, 24> progressArea{};
};

}  // namespace vantor
