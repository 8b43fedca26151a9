// Fetch: moves the cursor over a finished result, reads the current row and
// hands its columns to the client, through bound columns or SQLGetData.
//
// The cursor (ExecState::dwCurrentRow) is the 1-based number of the first row
// of the current rowset in fetch order; 0 is before the first row and any
// number beyond the result rows is after the last. Reading rowset row k means
// reading the row at 0-based position current + k - 1; the row read last is
// the one SQLGetData serves.

#include "exec/fetch.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/trace.h"
#include "exec/aggregate.h"
#include "exec/result_set.h"
#include "value/convert.h"

namespace vantor::exec {

namespace {

// The 64-bit bookmark type of 64-bit ODBC headers (SQL_C_UBIGINT).
constexpr SQLSMALLINT kCBookmark64 = -27;

bool BookmarksOn(const STMT* s) {
    return s->options.useBookmarks != SQL_UB_OFF;
}

bool MemoryRows(const STMT* s) {
    return !s->exec.resultCache.empty();
}

// How a row read ended.
enum class RowRead { Ok, NoData, Error };

// Makes row p (0-based, in fetch order) the current row: in memory, rebuilt
// from its join record, or read into the first row buffer.
RowRead LoadRow(STMT* s, uint32_t p) {
    sql::CompiledStatement& cs = s->compiled;
    ExecState& x = s->exec;
    FetchState& f = x.fetch;
    f.fRowLoaded = false;
    f.NewRow();
    if (MemoryRows(s)) {
        const size_t size = cs.wOutRecSize;
        if ((static_cast<size_t>(p) + 1) * size > x.resultCache.size()) return RowRead::NoData;
        f.lpMemoryRow = x.resultCache.data() + static_cast<size_t>(p) * size;
        // Rows in memory have no row index: a row's bookmark is its position.
        if (BookmarksOn(s)) x.dwBookmark = p;
    } else if (cs.fJoinRecord) {
        IndexEntry entry;
        if (ReadIndexEntry(s, p, &entry) != ReadResult::Ok) return RowRead::NoData;
        const int rc = BuildResultRecord(s, entry.row);
        if (rc < 0) return RowRead::Error;
        if (rc != 1) return RowRead::NoData;
    } else {
        if (cs.rowBuffer[0].size() < cs.wOutRecSize) return RowRead::NoData;
        if (ReadRow(s, p, cs.rowBuffer[0].data()) != ReadResult::Ok) return RowRead::NoData;
    }
    f.fRowLoaded = true;
    return RowRead::Ok;
}

// The column slot that holds a long text result column's value while rows
// are served from join records, else null. A result record keeps only the
// first bytes of a long text; the slot holds the whole text of the row that
// the fetch rebuilt.
const sql::ColumnSlot* LongTextSlot(const sql::CompiledStatement& cs, const sql::ValueRef& c) {
    if (!cs.fJoinRecord || c.fSqlType != SQL_LONGVARCHAR) return nullptr;
    const sql::ValueRef* r = &c;
    if (r->wKind == sql::VAL_COLAGG) {
        if (r->wIndex >= cs.colAggs.size()) return nullptr;
        r = &cs.colAggs[r->wIndex];
    }
    if (r->wKind != sql::VAL_FIELD || r->wIndex >= cs.slots.size()) return nullptr;
    const sql::ColumnSlot& slot = cs.slots[r->wIndex];
    return slot.lpValue ? &slot : nullptr;
}

// Result column i (0-based) of the current row as a value.
ValueView ColumnValue(const STMT* s, size_t i) {
    const sql::CompiledStatement& cs = s->compiled;
    const sql::ValueRef& c = cs.resultCols[i];
    ValueView v;
    v.sqlType = c.fSqlType;
    v.length = c.cbLength > 0 ? static_cast<uint32_t>(c.cbLength) : 0;
    v.scale = c.wScale;
    if (MemoryRows(s)) {
        const uint8_t* row = s->exec.fetch.lpMemoryRow;
        v.data = row + c.wOffset;
        std::memcpy(&v.indicator, row + cs.wOutRecLen + 4 * i, 4);
    } else if (const sql::ColumnSlot* slot = LongTextSlot(cs, c)) {
        // The whole text, decoded again from the row's records.
        v.data = slot->lpValue;
        v.length = static_cast<uint32_t>(kMaxLongText);
        v.indicator = slot->indicator;
    } else {
        v.data = c.lpValue;
        v.indicator = SQL_NULL_DATA;
        if (c.lpIndicator) std::memcpy(&v.indicator, c.lpIndicator, 4);
    }
    return v;
}

// The cursor stands on a row that a fetch has read.
bool OnRow(const STMT* s) {
    const ExecState& x = s->exec;
    return x.fetch.fRowLoaded && x.dwCurrentRow >= 1 && x.dwCurrentRow <= x.dwRowCount;
}

// Client types whose results are handed out piecewise.
bool IsPiecewise(SQLSMALLINT cType, SQLSMALLINT sqlType) {
    if (cType == SQL_C_DEFAULT) cType = DefaultClientType(sqlType);
    return cType == SQL_C_CHAR || cType == SQL_C_BINARY || cType == SQL_C_WCHAR;
}

// Reads column icol of the current row into the client's buffer (the work of
// SQLGetData, also used for every bound column at fetch). Errors are recorded;
// a truncated text returns SQL_SUCCESS_WITH_INFO without a diagnostic, the
// caller decides what to record. With piecewise, text continues where the
// previous call on the same column stopped.
SQLRETURN ReadColumn(STMT* s, SQLUSMALLINT icol, SQLSMALLINT fCType, SQLPOINTER rgbValue,
                     SQLLEN cbValueMax, SQLLEN* pcbValue, bool piecewise) {
    const sql::CompiledStatement& cs = s->compiled;
    ExecState& x = s->exec;
    const bool detail = trace::On(trace::Family::GetData);
    if (detail) {
        trace::Write("\r\n{SQLGetData, wCol=");
        trace::HexWord(icol);
        trace::Write(", len=");
        trace::HexLong(static_cast<uint32_t>(cbValueMax));
        trace::Write(", fCType=");
        trace::HexWord(static_cast<uint16_t>(fCType));
    } else if (trace::On(trace::Family::Result)) {
        trace::Write("/");
    }

    if (rgbValue == nullptr) return SetError(s, Err::NullPointer);
    if (icol == 0) {
        if (!BookmarksOn(s)) return SetError(s, Err::BadColumnNumber);
        if (!OnRow(s)) return SetError(s, Err::InvalidCursorState);
        const Err e = BookmarkToClient(x.dwBookmark, fCType, rgbValue, pcbValue);
        if (e != Err::None) return SetError(s, e);
        if (detail) trace::Write(" }");
        return SQL_SUCCESS;
    }
    if (icol > cs.wVisibleCols || icol > cs.resultCols.size())
        return SetError(s, Err::BadColumnNumber);
    if (cbValueMax < 0) return SetError(s, Err::InvalidStringOrBufferLength);
    if (!OnRow(s)) return SetError(s, Err::InvalidCursorState);
    if (pcbValue) *pcbValue = 0;

    const ValueView v = ColumnValue(s, icol - 1u);
    FetchState& f = x.fetch;
    SQLLEN* offset = nullptr;
    if (piecewise && IsPiecewise(fCType, v.sqlType)) {
        if (f.wGetDataCol != icol) {
            f.wGetDataCol = icol;
            f.fGetDataDone = false;
            f.cbGetDataOffset = 0;
        } else if (f.fGetDataDone) {
            return SQL_NO_DATA_FOUND;
        }
        offset = &f.cbGetDataOffset;
    } else if (piecewise) {
        f.wGetDataCol = 0;  // another kind of call: the next text read starts afresh
    }

    const Err e =
        ConvertToClient(v, fCType, rgbValue, cbValueMax, pcbValue, offset, NarrowCharsetOf(s));
    if (e == Err::None || e == Err::DataTruncated) {
        if (offset && e == Err::None) f.fGetDataDone = true;
        if (detail) trace::Write(" }");
        return e == Err::None ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
    }
    if (trace::On(trace::Family::Result))
        trace::Printf("Failed SQLGetData, wCol=%04x, fCType=%04x", unsigned(icol - 1u),
                      unsigned(static_cast<uint16_t>(fCType)));
    return SetError(s, e);
}

// The distance between two elements of a column-wise bound array: the buffer
// length for texts, the size of the client type for fixed-size types (whose
// buffer length the client need not give).
SQLLEN ColumnStride(const STMT* s, const BOUNDCOL& b) {
    SQLSMALLINT cType = b.fCType;
    if (cType == SQL_C_DEFAULT && b.wCol >= 1 && b.wCol <= s->compiled.resultCols.size())
        cType = DefaultClientType(s->compiled.resultCols[b.wCol - 1].fSqlType);
    if (cType == kCBookmark64) return sizeof(uint64_t);
    const SQLLEN fixed = ClientTypeSize(cType);
    return fixed > 0 ? fixed : b.cbValueMax;
}

// Copies the current row into the bound columns as element k of the rowset.
// Every truncated column adds one to the repeat count. SQL_ERROR stops at the
// first column that fails; SQL_SUCCESS_WITH_INFO when a column was cut.
SQLRETURN CopyBoundColumns(STMT* s, uint32_t k) {
    const SQLULEN bindType = s->options.bindType;
    SQLRETURN outcome = SQL_SUCCESS;
    for (const BOUNDCOL& b : s->exec.boundColumns) {
        if (b.rgbValue == nullptr || b.wCol > s->compiled.wVisibleCols) continue;
        size_t valueOffset, lengthOffset;
        if (bindType != SQL_BIND_BY_COLUMN) {
            valueOffset = lengthOffset = static_cast<size_t>(k) * bindType;
        } else {
            valueOffset = static_cast<size_t>(k) * static_cast<size_t>(ColumnStride(s, b));
            lengthOffset = static_cast<size_t>(k) * sizeof(SQLLEN);
        }
        auto* value = static_cast<uint8_t*>(b.rgbValue) + valueOffset;
        auto* length =
            b.pcbValue
                ? reinterpret_cast<SQLLEN*>(reinterpret_cast<uint8_t*>(b.pcbValue) + lengthOffset)
                : nullptr;
        const SQLRETURN rc = ReadColumn(s, b.wCol, b.fCType, value, b.cbValueMax, length, false);
        if (rc == SQL_ERROR) return SQL_ERROR;
        if (rc == SQL_SUCCESS_WITH_INFO) {
            ++s->wRepeat;
            outcome = SQL_SUCCESS_WITH_INFO;
        }
    }
    return outcome;
}

// Reads rowset row k at position p and copies it into the bound columns.
SQLRETURN FetchRowsetRow(STMT* s, uint32_t k, uint32_t p, RowRead* read) {
    *read = LoadRow(s, p);
    if (*read == RowRead::Error) return SQL_ERROR;
    if (*read == RowRead::NoData) return SQL_NO_DATA_FOUND;
    return CopyBoundColumns(s, k);
}

// "Data truncated" for the cut bound columns, unless a failure is already
// recorded (then the repeat count no longer applies).
SQLRETURN RecordTruncation(STMT* s) {
    if (s->wError != 0) {
        s->wRepeat = 0;
        return SQL_SUCCESS_WITH_INFO;
    }
    const uint16_t repeat = s->wRepeat;
    SetError(s, Err::DataTruncated);
    s->wRepeat = repeat;
    return SQL_SUCCESS_WITH_INFO;
}

// SQL_FETCH_BOOKMARK: the 0-based position of the row with that bookmark.
bool FindBookmark(STMT* s, uint32_t bookmark, uint32_t* position) {
    const uint32_t rows = s->exec.dwRowCount;
    if (rows == 0) return false;
    if (MemoryRows(s)) {
        if (bookmark >= rows) return false;
        *position = bookmark;
        return true;
    }
    // Bookmarks grow with the position: search downwards from the highest
    // position the bookmark could have.
    uint32_t p = std::min(bookmark, rows - 1);
    for (;;) {
        IndexEntry entry;
        if (ReadIndexEntry(s, p, &entry) != ReadResult::Ok) return false;
        if (entry.bookmark < bookmark) return false;
        if (entry.bookmark == bookmark) {
            *position = p;
            return true;
        }
        if (p == 0) return false;
        --p;
    }
}

}  // namespace

bool ScrollTarget(SQLUSMALLINT fetchType, SQLLEN offset, uint32_t current, uint32_t rowset,
                  uint32_t rows, uint32_t kept, uint32_t* target) {
    // Offsets far beyond any row count act alike; bounding them keeps the
    // arithmetic exact.
    constexpr int64_t kFar = int64_t{1} << 40;
    const int64_t off = std::clamp<int64_t>(offset, -kFar, kFar);
    const int64_t c = current, s = rowset, R = rows, K = kept;
    int64_t n;
    switch (fetchType) {
        case SQL_FETCH_NEXT:
            if (c == 0)
                n = 1;
            else
                n = (c + s > K || c > K) ? K + 1 : c + s;
            break;
        case SQL_FETCH_FIRST:
            n = 1;
            break;
        case SQL_FETCH_LAST:
            n = R - s + 1;
            break;
        case SQL_FETCH_PRIOR:
            n = c > R ? R - s + 1 : c - s;
            break;
        case SQL_FETCH_ABSOLUTE:
            // Row 0 is before the first row, whatever the rowset size.
            if (off == 0) {
                *target = 0;
                return true;
            }
            n = off < 0 ? R + off + 1 : off;
            break;
        case SQL_FETCH_RELATIVE:
            n = c + off;
            break;
        default:
            return false;
    }
    // A rowset that starts before the first row but reaches into the result
    // starts at the first row.
    if (n < 1) n = s + n > 1 ? 1 : 0;
    *target = static_cast<uint32_t>(n <= R ? n : R + 1);
    return true;
}

SQLRETURN Fetch(STMT* s) {
    if (trace::On(trace::Family::Result)) trace::Write("*");
    s->wRepeat = 0;
    ExecState& x = s->exec;
    if (x.dwCurrentRow <= x.dwRowCount) ++x.dwCurrentRow;
    if (x.dwCurrentRow == 0 || x.dwCurrentRow > x.dwRowCount) {
        x.fetch.fRowLoaded = false;
        return SQL_NO_DATA_FOUND;
    }
    RowRead read;
    const SQLRETURN rc = FetchRowsetRow(s, 0, x.dwCurrentRow - 1, &read);
    return rc == SQL_SUCCESS_WITH_INFO ? RecordTruncation(s) : rc;
}

namespace {

// A rowset fetch of `size` rows: SQLExtendedFetch's work, and SQLFetchScroll's
// with the ODBC 3 row array.
SQLRETURN FetchRowset(STMT* s, SQLUSMALLINT fFetchType, SQLLEN irow, SQLULEN size, SQLULEN* pcrow,
                      SQLUSMALLINT* rgfRowStatus) {
    if (trace::On(trace::Family::Result)) trace::Write("*");
    s->wRepeat = 0;
    ExecState& x = s->exec;
    x.rgfRowStatus = rgfRowStatus;
    const uint32_t rows = x.dwRowCount;
    const uint32_t rowset = size == 0 ? 1u
                            : size > std::numeric_limits<uint32_t>::max()
                                ? std::numeric_limits<uint32_t>::max()
                                : static_cast<uint32_t>(size);

    if (fFetchType == SQL_FETCH_BOOKMARK) {
        if (!BookmarksOn(s)) return SetError(s, Err::FetchTypeOutOfRange);
        uint32_t position = 0;
        // The search reads row-index entries; a failed one leaves the
        // current bookmark as it was.
        const uint32_t bookmark = x.dwBookmark;
        if (irow < 0 || static_cast<uint64_t>(irow) > std::numeric_limits<uint32_t>::max() ||
            !FindBookmark(s, static_cast<uint32_t>(irow), &position)) {
            x.dwBookmark = bookmark;
            return SetError(s, Err::InvalidBookmark);
        }
        x.dwCurrentRow = position + 1;
    } else {
        uint32_t target = 0;
        if (!ScrollTarget(fFetchType, irow, x.dwCurrentRow, rowset, rows, x.dwKeptRowCount,
                          &target))
            return SetError(s, Err::FetchTypeOutOfRange);
        x.dwCurrentRow = target;
    }
    x.dwKeptRowCount = rows;
    if (x.dwCurrentRow == 0 || x.dwCurrentRow > rows) {
        x.fetch.fRowLoaded = false;
        if (pcrow) *pcrow = 0;
        return SQL_NO_DATA_FOUND;
    }

    if (x.rowStatus.size() < rowset) x.rowStatus.resize(rowset);
    uint32_t fetched = 0, failed = 0, missing = 0;
    bool truncated = false;
    for (uint32_t k = 0; k < rowset; ++k) {
        uint16_t status = SQL_ROW_NOROW;
        if (static_cast<uint64_t>(x.dwCurrentRow) + k <= rows) {
            ++fetched;
            status = SQL_ROW_SUCCESS;
            RowRead read;
            const SQLRETURN rc = FetchRowsetRow(s, k, x.dwCurrentRow - 1 + k, &read);
            if (rc == SQL_SUCCESS_WITH_INFO) truncated = true;
            if (rc == SQL_ERROR || rc == SQL_NO_DATA_FOUND) {
                status = SQL_ROW_ERROR;
                ++failed;
                if (read == RowRead::NoData) ++missing;
            }
        }
        x.rowStatus[k] = status;
        if (rgfRowStatus) rgfRowStatus[k] = status & 0x0FFF;
    }
    if (pcrow) *pcrow = fetched;

    // A rowset whose every row failed is a failed fetch; rows that were not
    // there at all end the data as a short read does for SQLFetch.
    if (failed == fetched) {
        if (s->wError != 0) {
            s->wRepeat = 0;
            return SQL_ERROR;
        }
        if (missing == failed) return SQL_NO_DATA_FOUND;
    }
    if (s->wError != 0) {
        s->wRepeat = 0;
        return SQL_SUCCESS_WITH_INFO;
    }
    return truncated ? RecordTruncation(s) : SQL_SUCCESS;
}

}  // namespace

SQLRETURN ExtendedFetch(STMT* s, SQLUSMALLINT fFetchType, SQLLEN irow, SQLULEN* pcrow,
                        SQLUSMALLINT* rgfRowStatus) {
    return FetchRowset(s, fFetchType, irow, s->options.rowsetSize, pcrow, rgfRowStatus);
}

SQLRETURN FetchScroll(STMT* s, SQLSMALLINT fFetchOrientation, SQLLEN offset) {
    const StmtOptions& o = s->options;
    // ODBC 3 names a bookmark through SQL_ATTR_FETCH_BOOKMARK_PTR, which the
    // driver does not keep.
    if (fFetchOrientation == SQL_FETCH_BOOKMARK || fFetchOrientation < 0)
        return SetError(s, Err::FetchTypeOutOfRange);
    return FetchRowset(s, static_cast<SQLUSMALLINT>(fFetchOrientation), offset, o.rowArraySize,
                       o.rowsFetched, o.rowStatus);
}

SQLRETURN FetchNext(STMT* s) {
    const StmtOptions& o = s->options;
    const bool arrays = o.rowArraySize > 1 || o.rowsFetched != nullptr || o.rowStatus != nullptr;
    if (IsOdbc3(s) && arrays) return FetchScroll(s, SQL_FETCH_NEXT, 0);
    return Fetch(s);
}

SQLRETURN GetData(STMT* s, SQLUSMALLINT icol, SQLSMALLINT fCType, SQLPOINTER rgbValue,
                  SQLLEN cbValueMax, SQLLEN* pcbValue) {
    const SQLRETURN rc = ReadColumn(s, icol, fCType, rgbValue, cbValueMax, pcbValue, true);
    if (rc == SQL_SUCCESS_WITH_INFO) {
        s->wRepeat = 0;
        return SetError(s, Err::DataTruncated);
    }
    return rc;
}

SQLRETURN BindCol(STMT* s, SQLUSMALLINT icol, SQLSMALLINT fCType, SQLPOINTER rgbValue,
                  SQLLEN cbValueMax, SQLLEN* pcbValue) {
    if (trace::On(trace::Family::Result)) trace::Write("\\");
    std::vector<BOUNDCOL>& bound = s->exec.boundColumns;
    auto it = std::find_if(bound.begin(), bound.end(),
                           [icol](const BOUNDCOL& b) { return b.wCol == icol; });
    if (it == bound.end()) {
        bound.emplace_back();
        it = bound.end() - 1;
    }
    it->wCol = icol;
    it->fCType = fCType;
    it->rgbValue = rgbValue;
    it->cbValueMax = cbValueMax;
    it->pcbValue = pcbValue;
    return SQL_SUCCESS;
}

}  // namespace vantor::exec
