#pragma once
// The result builder: makes a statement's result from rows built in the
// driver itself (the catalog functions and the type list), fetched by the
// client exactly like the result of a query.
//
// What it leaves in the statement, for the fetch functions:
//
// - Result columns: stmt->compiled.resultCols, one ValueRef per column with
//   szName, fSqlType, cbLength (the column's width in bytes), wScale 0,
//   fNullable and wOffset (the slot's offset in the row);
//   compiled.wVisibleCols = the number of columns; compiled.wOutRecLen = the
//   sum of the widths; compiled.wOutRecSize = wOutRecLen + 4 per column. The
//   compiled statement is otherwise empty (fPrepared false).
// - Rows: each row is an output record: column i's value at
//   resultCols[i].wOffset, its 32-bit length (SQL_NULL_DATA = NULL, else the
//   column's width) at wOutRecLen + 4 * i. A text value is zero-padded to its
//   slot; readers drop trailing zero bytes and blanks. A width-0 column is
//   always NULL. Lengths may be unaligned: read them with memcpy.
// - exec.dwRowCount = exec.dwKeptRowCount = the number of rows; the cursor is
//   before the first row.
// - Rows in memory (exec.resultCache not empty): row p (0-based, in fetch
//   order) starts at resultCache.data() + p * wOutRecSize.
// - Rows in files (exec.resultCache empty, the result too large for the
//   cache): the rows are records of length wOutRecSize in the input file
//   *exec.workPtr[0] (opened read-only, rows and recLen set), and the row
//   index exec.result holds the 8-byte entries (p, p) (opened read-write,
//   recLen 8, exec.dwIndexEntries set), exactly as after executing a query
//   without ORDER BY: exec::ReadRow serves them. Each
//   result column's lpValue and lpIndicator point into
//   compiled.rowBuffer[0] (wOutRecSize bytes), where a row read for fetching
//   goes.

#include <sql.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "driver/handles.h"

namespace vantor::schema {

// One column of a built result.
struct ResultColumnDesc {
    const char* name;  // up to 31 characters
    int16_t sqlType;
    bool nullable;
    uint16_t width;  // bytes of the column's slot; 0 = the column is always NULL
};

// The name a result column of the catalog functions and the type list has
// for an application: the descriptor's (ODBC 2) name, or for an ODBC 3
// application its ODBC 3 name (TABLE_QUALIFIER becomes TABLE_CAT,
// PRECISION COLUMN_SIZE, ...). Begin names the columns by it.
const char* CatalogColumnName(const char* name, bool odbc3);

// Rows are held in memory up to this many bytes; a larger result goes to the
// statement's result files.
inline constexpr size_t kResultCacheSize = 65280;

// Builds one result: Begin, then per row NewRow, Set..., EndRow, then Finish.
// Every step that can fail records the error on the statement and returns
// false; the caller then returns SQL_ERROR.
class ResultBuilder {
public:
    explicit ResultBuilder(STMT* stmt) : stmt_(stmt) {}
    ~ResultBuilder();
    ResultBuilder(const ResultBuilder&) = delete;
    ResultBuilder& operator=(const ResultBuilder&) = delete;

    // Discards the statement's previous result and compiled statement (the
    // close step and the statement reset; parameter bindings stay), makes the
    // result columns and allocates the cache. "Out of memory" on failure.
    bool Begin(std::span<const ResultColumnDesc> columns);

    // Starts the next row, every byte 0xFF (every column NULL). When the cache
    // cannot take it, the rows so far go to the result files ("Cannot open
    // result file", "Disk full, writing result file").
    bool NewRow();

    // Set column `col` (from 1) of the current row: the value is copied into
    // its slot (cut at the width; a text shorter than the slot is followed by
    // zero bytes) and the length becomes the slot width. A width-0 column
    // stays NULL.
    void SetText(uint16_t col, std::string_view text);
    void SetSmallInt(uint16_t col, int16_t value);
    void SetInteger(uint16_t col, int32_t value);

    // Ends the current row (written out when rows go to the result files).
    bool EndRow();

    // Makes the rows ready for fetching. Rows in files are flushed and their
    // files reopened for reading ("Cannot open result file").
    bool Finish();

    uint32_t RowCount() const { return rows_; }

private:
    void SetBytes(uint16_t col, const void* value, size_t len);
    bool Spill();
    bool Write(const uint8_t* row);  // one row and its index entry to the files
    void CloseFiles();

    STMT* stmt_;
    uint16_t columns_ = 0;
    size_t rowSize_ = 0;
    uint32_t rows_ = 0;
    uint8_t* row_ = nullptr;  // the row being built
    bool spilled_ = false;
    std::vector<uint8_t> rowBuf_;    // the row being built once rows go to files
    std::vector<uint8_t> rowOut_;    // rows waiting to be written to the input file
    std::vector<uint8_t> indexOut_;  // row index entries waiting to be written
};

}  // namespace vantor::schema
