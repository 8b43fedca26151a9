// The result builder: rows built by the driver itself, held in the
// statement's result cache and, when they outgrow it, in its result files.

#include "schema/result_builder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "driver/statement.h"

namespace vantor::schema {

namespace {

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
    sql::CompiledStatement fresh;
    fresh.params.swap(stmt->compiled.params);
    stmt->compiled = std::move(fresh);
}

}  // namespace

ResultBuilder::~ResultBuilder() {
    // A result abandoned half-way must not leave files open for writing.
    if (spilled_) CloseFiles();
}

void ResultBuilder::CloseFiles() {
    stmt_->exec.Index().Close();
    stmt_->exec.Input().Close();
}

namespace {

// The ODBC 2 names of the catalog result columns ODBC 3 renamed, with their
// ODBC 3 names: one table for every catalog function and the type list.
struct ColumnRename {
    const char* odbc2;
    const char* odbc3;
};
constexpr ColumnRename kOdbc3ColumnNames[] = {
    {"TABLE_QUALIFIER", "TABLE_CAT"},     {"TABLE_OWNER", "TABLE_SCHEM"},
    {"PKTABLE_QUALIFIER", "PKTABLE_CAT"}, {"PKTABLE_OWNER", "PKTABLE_SCHEM"},
    {"FKTABLE_QUALIFIER", "FKTABLE_CAT"}, {"FKTABLE_OWNER", "FKTABLE_SCHEM"},
    {"PRECISION", "COLUMN_SIZE"},         {"LENGTH", "BUFFER_LENGTH"},
    {"SCALE", "DECIMAL_DIGITS"},          {"RADIX", "NUM_PREC_RADIX"},
    {"MONEY", "FIXED_PREC_SCALE"},        {"AUTO_INCREMENT", "AUTO_UNIQUE_VALUE"},
    {"SEQ_IN_INDEX", "ORDINAL_POSITION"}, {"COLLATION", "ASC_OR_DESC"},
};

}  // namespace

const char* CatalogColumnName(const char* name, bool odbc3) {
    if (!odbc3) return name;
    for (const ColumnRename& r : kOdbc3ColumnNames)
        if (std::strcmp(r.odbc2, name) == 0) return r.odbc3;
    return name;
}

bool ResultBuilder::Begin(std::span<const ResultColumnDesc> columns) {
    CloseStatement(stmt_);
    ResetCompiled(stmt_);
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
            const ResultColumnDesc& d = columns[i];
            sql::ValueRef& v = cs.resultCols[i];
            std::strncpy(v.szName, CatalogColumnName(d.name, IsOdbc3(stmt_)), sql::kNameLen);
            v.fSqlType = d.sqlType;
            v.cbLength = d.width;
            v.wScale = 0;
            v.fNullable = d.nullable ? SQL_NULLABLE : SQL_NO_NULLS;
            v.wOffset = static_cast<uint16_t>(offset);
            offset += d.width;
        }
        cs.wVisibleCols = columns_;
        cs.wOutRecLen = static_cast<uint16_t>(offset);
        cs.wOutRecSize = static_cast<uint16_t>(offset + 4 * columns.size());
        rowSize_ = cs.wOutRecSize;
        for (std::vector<uint8_t>& b : cs.rowBuffer) b.assign(rowSize_, 0);
        ex.resultCache.assign(kResultCacheSize, 0);
    } catch (const std::bad_alloc&) {
        SetError(stmt_, Err::OutOfMemory);
        return false;
    } catch (const std::length_error&) {
        SetError(stmt_, Err::OutOfMemory);
        return false;
    }
    return true;
}

bool ResultBuilder::Spill() {
    exec::ExecState& ex = stmt_->exec;
    exec::RESULTFILE& data = ex.Input();
    exec::RESULTFILE& index = ex.Index();
    spilled_ = true;
    if (data.Open(exec::kOpenReadWrite) != Err::None ||
        index.Open(exec::kOpenReadWrite) != Err::None) {
        SetError(stmt_, Err::CannotOpenResultFile);
        return false;
    }
    data.recLen = static_cast<uint16_t>(rowSize_);
    data.rows = 0;
    index.recLen = 8;
    index.rows = 0;
    try {
        rowBuf_.assign(rowSize_, 0xFF);
    } catch (const std::bad_alloc&) {
        SetError(stmt_, Err::OutOfMemory);
        return false;
    }
    // The rows held so far go first, straight from the cache.
    for (uint32_t p = 0; p < rows_; ++p) {
        if (!Write(ex.resultCache.data() + static_cast<size_t>(p) * rowSize_)) return false;
    }
    std::vector<uint8_t>().swap(ex.resultCache);
    return true;
}

bool ResultBuilder::Write(const uint8_t* row) {
    exec::ExecState& ex = stmt_->exec;
    uint8_t entry[8];
    const uint32_t p = ex.Input().rows;
    PutU32(entry, p);
    PutU32(entry + 4, p);
    Err e = ex.Input().Append(row);
    if (e == Err::None) e = ex.Index().Append(entry);
    if (e != Err::None) {
        SetError(stmt_, e);
        return false;
    }
    return true;
}

bool ResultBuilder::NewRow() {
    exec::ExecState& ex = stmt_->exec;
    if (!spilled_ && (static_cast<size_t>(rows_) + 1) * rowSize_ > ex.resultCache.size()) {
        if (!Spill()) return false;
    }
    row_ =
        spilled_ ? rowBuf_.data() : ex.resultCache.data() + static_cast<size_t>(rows_) * rowSize_;
    std::memset(row_, 0xFF, rowSize_);
    ++rows_;
    return true;
}

void ResultBuilder::SetBytes(uint16_t col, const void* value, size_t len) {
    if (row_ == nullptr || col < 1 || col > columns_) return;
    const sql::CompiledStatement& cs = stmt_->compiled;
    const sql::ValueRef& v = cs.resultCols[col - 1];
    const size_t width = static_cast<size_t>(v.cbLength);
    if (width == 0) return;
    uint8_t* slot = row_ + v.wOffset;
    const size_t n = std::min(len, width);
    std::memcpy(slot, value, n);
    std::memset(slot + n, 0, width - n);
    const int32_t length = static_cast<int32_t>(width);
    std::memcpy(row_ + cs.wOutRecLen + 4 * (col - 1), &length, 4);
}

void ResultBuilder::SetText(uint16_t col, std::string_view text) {
    SetBytes(col, text.data(), text.size());
}

void ResultBuilder::SetSmallInt(uint16_t col, int16_t value) {
    SetBytes(col, &value, sizeof value);
}

void ResultBuilder::SetInteger(uint16_t col, int32_t value) {
    SetBytes(col, &value, sizeof value);
}

bool ResultBuilder::EndRow() {
    if (row_ == nullptr) return true;
    if (spilled_ && !Write(row_)) return false;
    row_ = nullptr;
    return true;
}

bool ResultBuilder::Finish() {
    exec::ExecState& ex = stmt_->exec;
    sql::CompiledStatement& cs = stmt_->compiled;
    if (spilled_) {
        exec::RESULTFILE& data = ex.Input();
        exec::RESULTFILE& index = ex.Index();
        Err e = data.Truncate();
        if (e == Err::None) e = index.Truncate();
        if (e == Err::None && (data.Open(exec::kOpenRead) != Err::None ||
                               index.Open(exec::kOpenReadWrite) != Err::None)) {
            e = Err::CannotOpenResultFile;
        }
        if (e != Err::None) {
            CloseFiles();
            SetError(stmt_, e);
            return false;
        }
        data.rows = rows_;
        index.rows = rows_;
        ex.dwIndexEntries = rows_;
        spilled_ = false;  // the files now belong to the fetch side
        // A row read for fetching goes into the first row buffer.
        uint8_t* buf = cs.rowBuffer[0].data();
        for (size_t i = 0; i < cs.resultCols.size(); ++i) {
            cs.resultCols[i].lpValue = buf + cs.resultCols[i].wOffset;
            cs.resultCols[i].lpIndicator = reinterpret_cast<int32_t*>(buf + cs.wOutRecLen + 4 * i);
        }
    }
    ex.dwRowCount = rows_;
    ex.dwKeptRowCount = rows_;
    ex.dwCurrentRow = 0;
    return true;
}

}  // namespace vantor::schema
