#pragma once
// Record decoding as the executor uses it: preparing a source table for an
// execution, telling how many rows a record yields, and filling the column
// slots of a source table from its current record.
//
// The scan (exec/scan.cpp) reads records into the table's record buffer
// (exec::TableScan::record) and keeps its position (dwRecord, dwSubRow); this
// interface turns that into column values. Column slots are bound before the
// scan: each slot's lpValue is a buffer of SlotSize bytes owned by the
// execution, and DecodeTable writes the value there and the indicator
// (the column's length, or SQL_NULL_DATA) into the slot.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "driver/handles.h"

namespace vantor::decode {

// Bytes a column slot's buffer needs for the column's value.
size_t SlotSize(const COLUMNDEF& column);

// Sets up source table t for an execution: its record buffer (the table's
// record length, zero-filled) and whatever further buffers or control records
// decoding the table needs. Preparing table 0 also reads what decoding needs
// once per execution (setup record, first "ACCOUNT.DTA" record, control
// accounts, report dates). 0, or -1 with the statement's error set ("Out of
// memory", "Cannot open data file").
int PrepareTable(STMT& s, uint16_t t);

// Data files (by file number) that decoding records of source table t of
// the statement reads besides the table's own data file, appended to files:
// those the table's records always lead to (chains, related records of its
// derived values), and the file of each column of the statement on the table
// that reads its value from another file (LookupFileOf). A file no column
// needs is neither opened nor locked.
void CompanionFiles(const sql::CompiledStatement& cs, uint16_t t, std::vector<int>& files);

// The file a column of the decoding kind reads its value from (a name by its
// number, a text by its first record), or -1 when the kind reads none.
int LookupFileOf(uint16_t kind);

// After a record of table t was read into its record buffer: prepares it
// (item message lines and credit-note signs), works out the values the bound
// columns need once per record (the split's header, aged balances, tax-rate
// analysis, VAT lines) and returns the number of rows the record yields; 0
// when the record is to be skipped.
uint32_t RowsInRecord(STMT& s, uint16_t t);

// Whether a table's data file may hold empty slots (records of all 0xFF bytes,
// which yield no row and have no index entry).
bool HoldsEmptySlots(uint16_t tableId);

// After a read of table t found no record (or passed the file's record
// limit): true when the table moved on to a further file of a chained set
// (CATEGORY: the next chart file), so that the scan restarts on that file;
// false at the end of the set, which is then rewound to its first file.
bool NextSubFile(STMT& s, uint16_t t);

// For a row rebuilt from its join record: points a CATEGORY reference at the
// chart the row came from (its join record keeps the chart number). True for
// every other table; false when the chart's file cannot be opened.
bool SeekChart(STMT& s, uint16_t t, uint32_t chart);

// Fills every column slot of source table t from its current record and row
// (exec::TableScan::dwSubRow).
void DecodeTable(STMT& s, uint16_t t);

}  // namespace vantor::decode
