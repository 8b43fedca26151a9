// The statement's result builder: rows built by the driver itself, held in
// the statement's result cache and, when they outgrow it, in its result files.

#include "driver/result_builder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "driver/statement.h"

namespace vantor {

namespace {

// The value is stored least significant byte first, whatever the host order: 0x01020304 becomes
// bytes 04 03 02 01.
void PutU32(uint8_t* out, uint32_t v) {
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v >> 16);
    out[3] = static_cast<uint8_t>(v >> 24);
}

// The statement reset before a new result: the compiled statement of a
// previous prepare goes; parameter bindings survive it as they survive a
// prepare.
void ResetCompiled(STMT* stmt) {
    // A fresh compiled statement takes over the bindings by swap; everything else of the previous
    // prepare is dropped with the old object.
    sql::CompiledStatement fresh;
    fresh.params.swap(stmt->compiled.params);
    stmt->compiled = std::move(fresh);
}

}  // namespace

StatementResultBuilder::~StatementResultBuilder() {
    // A result abandoned half-way must not leave files open for writing.
    if (spilled_) CloseFiles();
}

void StatementResultBuilder::CloseFiles() {
    stmt_->exec.Index().Close();
    stmt_->exec.Input().Close();
}

bool StatementResultBuilder::Fail(Err e) {
    error_ = e;
    return false;
}

bool StatementResultBuilder::Begin(std::span<const schema::ResultColumnDesc> columns) {
    // The close and reset run first, so the previous result and compiled statement are gone even
    // if this call fails.
    CloseStatement(stmt_);
    ResetCompiled(stmt_);
    error_ = Err::None;
    spilled_ = false;
    rows_ = 0;
    row_ = nullptr;
    columns_ = static_cast<uint16_t>(columns.size());

    sql::CompiledStatement& cs = stmt_->compiled;
    exec::ExecState& ex = stmt_->exec;
    try {
        cs.resultCols.resize(columns.size());
        size_t offset = 0;
        for (size_t i = 0; i < columns.size(); ++i) {
            const schema::ResultColumnDesc& d = columns[i];
            sql::ValueRef& v = cs.resultCols[i];
            std::strncpy(v.szName, schema::CatalogColumnName(d.name, IsOdbc3(stmt_)),
                         sql::kNameLen);
            v.fSqlType = d.sqlType;
            v.cbLength = d.width;
            v.wScale = 0;
            v.fNullable = d.nullable ? SQL_NULLABLE : SQL_NO_NULLS;
            // Slots are packed in column order, and the lengths follow all the values. Widths 128,
            // 2 and 4 give offsets 0, 128 and 130, a wOutRecLen of 134 and a wOutRecSize of 146.
            v.wOffset = static_cast<uint16_t>(offset);
            offset += d.width;
        }
        cs.wVisibleCols = columns_;
        cs.wOutRecLen = static_cast<uint16_t>(offset);
        cs.wOutRecSize = static_cast<uint16_t>(offset + 4 * columns.size());
        rowSize_ = cs.wOutRecSize;
        for (std::vector<uint8_t>& b : cs.rowBuffer) b.assign(rowSize_, 0);
        // The cache is sized to its full capacity up front; NewRow measures room against this
        // size, not against the rows held.
        ex.resultCache.assign(kResultCacheSize, 0);
    } catch (const std::bad_alloc&) {
        return Fail(Err::OutOfMemory);
    } catch (const std::length_error&) {
        return Fail(Err::OutOfMemory);
    }
    return true;
}

bool StatementResultBuilder::Spill() {
    exec::ExecState& ex = stmt_->exec;
    exec::RESULTFILE& data = ex.Input();
    exec::RESULTFILE& index = ex.Index();
    // The flag is set before the opens, so the destructor closes the files even if only one of
    // them opened.
    spilled_ = true;
    if (data.Open(exec::kOpenReadWrite) != Err::None ||
        index.Open(exec::kOpenReadWrite) != Err::None) {
        return Fail(Err::CannotOpenResultFile);
    }
    data.recLen = static_cast<uint16_t>(rowSize_);
    data.rows = 0;
    // Each index entry is two 32-bit row numbers.
    index.recLen = 8;
    index.rows = 0;
    try {
        // Rows built from now on go into this buffer and are written out at EndRow.
        rowBuf_.assign(rowSize_, 0xFF);
    } catch (const std::bad_alloc&) {
        return Fail(Err::OutOfMemory);
    }
    // The rows held so far go first, straight from the cache.
    for (uint32_t p = 0; p < rows_; ++p) {
        if (!Write(ex.resultCache.data() + static_cast<size_t>(p) * rowSize_)) return false;
    }
    // Swapping with an empty vector frees the cache; an empty cache is what tells readers the rows
    // are in the files.
    std::vector<uint8_t>().swap(ex.resultCache);
    return true;
}

bool StatementResultBuilder::Write(const uint8_t* row) {
    exec::ExecState& ex = stmt_->exec;
    uint8_t entry[8];
    // The entry's number is the data file's row count before this append. Both halves are equal
    // because the order is unsorted, as for a query without ORDER BY.
    const uint32_t p = ex.Input().rows;
    PutU32(entry, p);
    PutU32(entry + 4, p);
    Err e = ex.Input().Append(row);
    // The index entry is appended only if the row was; the first error is kept.
    if (e == Err::None) e = ex.Index().Append(entry);
    if (e != Err::None) {
        return Fail(e);
    }
    return true;
}

bool StatementResultBuilder::NewRow() {
    exec::ExecState& ex = stmt_->exec;
    // The row moves to the files when it would not fit whole in the cache. With 146-byte rows, 447
    // fit (65262 bytes); the 448th would need 65408 and triggers the spill.
    if (!spilled_ && (static_cast<size_t>(rows_) + 1) * rowSize_ > ex.resultCache.size()) {
        if (!Spill()) return false;
    }
    row_ =
        spilled_ ? rowBuf_.data() : ex.resultCache.data() + static_cast<size_t>(rows_) * rowSize_;
    // Filling with 0xFF makes every length -1, which is SQL_NULL_DATA, so any column left unset
    // reads as NULL.
    std::memset(row_, 0xFF, rowSize_);
    ++rows_;
    return true;
}

void StatementResultBuilder::SetBytes(uint16_t col, const void* value, size_t len) {
    if (row_ == nullptr || col < 1 || col > columns_) return;
    const sql::CompiledStatement& cs = stmt_->compiled;
    const sql::ValueRef& v = cs.resultCols[col - 1];
    const size_t width = static_cast<size_t>(v.cbLength);
    // A width-0 column keeps its 0xFF length and stays NULL.
    if (width == 0) return;
    uint8_t* slot = row_ + v.wOffset;
    const size_t n = std::min(len, width);
    std::memcpy(slot, value, n);
    std::memset(slot + n, 0, width - n);
    // The stored length is always the full width: a 3-byte text in a 10-byte slot is padded with 7
    // zero bytes and recorded as 10.
    const int32_t length = static_cast<int32_t>(width);
    std::memcpy(row_ + cs.wOutRecLen + 4 * (col - 1), &length, 4);
}

void StatementResultBuilder::SetText(uint16_t col, std::string_view text) {
    SetBytes(col, text.data(), text.size());
}

void StatementResultBuilder::SetSmallInt(uint16_t col, int16_t value) {
    SetBytes(col, &value, sizeof value);
}

void StatementResultBuilder::SetInteger(uint16_t col, int32_t value) {
    SetBytes(col, &value, sizeof value);
}

bool StatementResultBuilder::EndRow() {
    // With no open row there is nothing to do. A row in the cache is already in place, so only
    // spilled rows are written here.
    if (row_ == nullptr) return true;
    if (spilled_ && !Write(row_)) return false;
    row_ = nullptr;
    return true;
}

bool StatementResultBuilder::Finish() {
    exec::ExecState& ex = stmt_->exec;
    sql::CompiledStatement& cs = stmt_->compiled;
    if (spilled_) {
        exec::RESULTFILE& data = ex.Input();
        exec::RESULTFILE& index = ex.Index();
        // The files are truncated first and then reopened, the data file for reading and the index
        // for reading and writing, as the fetch side expects.
        Err e = data.Truncate();
        if (e == Err::None) e = index.Truncate();
        if (e == Err::None && (data.Open(exec::kOpenRead) != Err::None ||
                               index.Open(exec::kOpenReadWrite) != Err::None)) {
            e = Err::CannotOpenResultFile;
        }
        if (e != Err::None) {
            CloseFiles();
            return Fail(e);
        }
        data.rows = rows_;
        index.rows = rows_;
        ex.dwIndexEntries = rows_;
        // From here the files are the fetch side's to close, not the builder's.
        spilled_ = false;  // the files now belong to the fetch side
        // A row read for fetching goes into the first row buffer.
        uint8_t* buf = cs.rowBuffer[0].data();
        for (size_t i = 0; i < cs.resultCols.size(); ++i) {
            // The value and indicator pointers match the output-record layout, so a row read into
            // rowBuffer[0] is seen through them without copying.
            cs.resultCols[i].lpValue = buf + cs.resultCols[i].wOffset;
            cs.resultCols[i].lpIndicator = reinterpret_cast<int32_t*>(buf + cs.wOutRecLen + 4 * i);
        }
    }
    // The counts are set on both paths; the cursor starts before the first row.
    ex.dwRowCount = rows_;
    ex.dwKeptRowCount = rows_;
    ex.dwCurrentRow = 0;
    return true;
}

}  // namespace vantor
