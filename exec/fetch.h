#pragma once
// Fetching a statement's result: the cursor and its movement (SQLFetch,
// SQLExtendedFetch with every fetch type, rowsets and bookmarks), the copy of
// the current row into bound columns, SQLGetData and SQLBindCol.
//
// A result is served from one of three places, the same for queries and for
// the results the driver builds itself (catalog functions, type list):
//   - rows held in memory (exec.resultCache): row p is the output record at
//     p x wOutRecSize;
//   - join-record mode: row-index entry p names a join record, from which the
//     row is rebuilt out of the data files;
//   - otherwise row p is read through the row index into the first row
//     buffer, where the result columns point.
// Every function records its error on the statement and returns the ODBC
// return code; none of them allocates or makes a system call per row beyond
// the buffered reads of the result files.

#include <sql.h>
#include <sqlext.h>

#include <cstdint>

#include "driver/handles.h"

namespace vantor::exec {

// Where SQLExtendedFetch moves the cursor for a fetch type other than
// SQL_FETCH_BOOKMARK: the new 1-based first row of the rowset (0 = before the
// first row, rows + 1 = after the last). current is the cursor, rowset the
// rowset size, rows the result rows, kept the kept row count. False for a
// fetch type out of range.
bool ScrollTarget(SQLUSMALLINT fetchType, SQLLEN offset, uint32_t current, uint32_t rowset,
                  uint32_t rows, uint32_t kept, uint32_t* target);

SQLRETURN Fetch(STMT* s);
// SQLFetch: Fetch, or for an ODBC 3 application that set a row array (or
// asked for the rows fetched or their status) the next rowset of it.
SQLRETURN FetchNext(STMT* s);
// SQLFetchScroll: SQLExtendedFetch's movement with the ODBC 3 row array
// (SQL_ATTR_ROW_ARRAY_SIZE rows, reported through SQL_ATTR_ROWS_FETCHED_PTR
// and SQL_ATTR_ROW_STATUS_PTR). SQL_FETCH_BOOKMARK is "Fetch type out of
// range".
SQLRETURN FetchScroll(STMT* s, SQLSMALLINT fFetchOrientation, SQLLEN offset);
SQLRETURN ExtendedFetch(STMT* s, SQLUSMALLINT fFetchType, SQLLEN irow, SQLULEN* pcrow,
                        SQLUSMALLINT* rgfRowStatus);

// SQLGetData: text (character, wide character, binary) of a column is handed
// out piecewise: each call continues where the last one stopped on the same
// column of the same row and reports the length that remains; once all of it
// has gone the next call returns SQL_NO_DATA_FOUND. Other types are converted
// whole every time.
SQLRETURN GetData(STMT* s, SQLUSMALLINT icol, SQLSMALLINT fCType, SQLPOINTER rgbValue,
                  SQLLEN cbValueMax, SQLLEN* pcbValue);

SQLRETURN BindCol(STMT* s, SQLUSMALLINT icol, SQLSMALLINT fCType, SQLPOINTER rgbValue,
                  SQLLEN cbValueMax, SQLLEN* pcbValue);

}  // namespace vantor::exec
