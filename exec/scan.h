#pragma once
// Table scans: opening the statement's data files, preparing the source
// tables, and the nested-loop scan over them along each table's access path.

#include <cstddef>
#include <cstdint>

#include "driver/handles.h"

namespace vantor::exec {

// Allocates every source table's scan state and buffers (record buffer,
// decoding's buffers, column slot buffers). 0, or -1 with the error set.
int PrepareSourceTables(STMT* s);

// Opens every data file the statement reads (does nothing when they are open
// already). 0, or -1 with "Cannot open data file" or "Out of memory".
int OpenStatementFiles(STMT* s);
// Closes what OpenStatementFiles opened.
void CloseStatementFiles(STMT* s);

// Scans source table t and, for each qualifying record, the tables after it;
// every complete combination that meets all conditions is counted and handed
// to row building. Stops once the records selected reach limit (0 = none).
// 0 when done, -1 with the error set.
int ScanSourceTable(STMT* s, uint16_t t, uint32_t limit);

// Text index walks for a wanted key in any letter case: `lower` holds the
// wanted key's first len bytes in lower case; a key matches when each of
// those bytes is that byte or its upper-case spelling (the bytes after them
// are free). Replaces key (width bytes, a key that does not match) with the
// smallest key above it, in the index's byte order, that matches; false when
// there is none. A walk that looks each such key up skips the entries that
// cannot match instead of reading them.
bool NextCaseCandidate(uint8_t* key, size_t width, const uint8_t* lower, size_t len);

}  // namespace vantor::exec
