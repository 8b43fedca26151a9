#pragma once
// The statement's result builder: the rows the catalog functions and the type
// list build, kept in the statement's result cache and, when they outgrow it,
// in its result files, so that the fetch functions serve them exactly like
// the result of a query.
//
// What it leaves in the statement, for the fetch functions:
//
// - Result columns: compiled.resultCols, one ValueRef per column with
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

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "driver/handles.h"
#include "schema/result_builder.h"

namespace vantor {

// Rows are held in memory up to this many bytes; a larger result goes to the
// statement's result files.
inline constexpr size_t kResultCacheSize = 65280;

class StatementResultBuilder final : public schema::ResultBuilder {
public:
    explicit StatementResultBuilder(STMT* stmt) : stmt_(stmt) {}
    ~StatementResultBuilder() override;
    StatementResultBuilder(const StatementResultBuilder&) = delete;
    StatementResultBuilder& operator=(const StatementResultBuilder&) = delete;

    // Begin is the close step and the statement reset; when the rows
    // outgrow the cache NewRow moves them to the result files ("Cannot open
    // result file", "Disk full, writing result file"), and Finish flushes
    // them and reopens the files for reading.
    bool Begin(std::span<const schema::ResultColumnDesc> columns) override;
    bool NewRow() override;
    void SetText(uint16_t col, std::string_view text) override;
    void SetSmallInt(uint16_t col, int16_t value) override;
    void SetInteger(uint16_t col, int32_t value) override;
    bool EndRow() override;
    bool Finish() override;
    Err Error() const override { return error_; }

    uint32_t RowCount() const { return rows_; }

private:
    bool Fail(Err e);
    void SetBytes(uint16_t col, const void* value, size_t len);
    bool Spill();
    bool Write(const uint8_t* row);  // one row and its index entry to the files
    void CloseFiles();

    STMT* stmt_;
    Err error_ = Err::None;
    uint16_t columns_ = 0;
    size_t rowSize_ = 0;
    uint32_t rows_ = 0;
    uint8_t* row_ = nullptr;  // the row being built
    bool spilled_ = false;
    std::vector<uint8_t> rowBuf_;    // the row being built once rows go to files
    std::vector<uint8_t> rowOut_;    // rows waiting to be written to the input file
    std::vector<uint8_t> indexOut_;  // row index entries waiting to be written
};

}  // namespace vantor
