// Descriptor fields as views of the statement's state (see descriptors.h).
// Which descriptor may read and set each field, and how wide its value is,
// is one table (kFields); the header fields that are statement attributes
// are another (kHeaderAttrs), so that a descriptor and SQLSetStmtAttr share
// one rule.

#include "driver/descriptors.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "base/string_return.h"
#include "driver/options.h"
#include "driver/statement.h"
#include "exec/describe.h"
#include "exec/fetch.h"
#include "sql/compiler.h"

namespace vantor {

namespace {

// Descriptor kinds as bits, for the field table.
enum KindBits : uint8_t {
    // BitOf shifts 1 by the DescKind value, so these bits match only while DescKind numbers the
    // kinds ARD, APD, IRD, IPD as 0 to 3.
    kArd = 1,
    kApd = 2,
    kIrd = 4,
    kIpd = 8,
    kApp = kArd | kApd,
    kImp = kIrd | kIpd,
    kAll = kApp | kImp,
};
uint8_t BitOf(DescKind k) {
    // For example, a kind whose value is 2 gives 1 << 2 = 4, the kIrd bit, which is tested against
    // a rule's readable or settable mask.
    return static_cast<uint8_t>(1u << static_cast<unsigned>(k));
}

// How a field's value is passed.
enum class Width : uint8_t { Small, Int, Len, ULen, Ptr, Text };

// A header rule is read and set through GetHeader/SetHeader, ignoring the record number. The width
// tells PutNumber how many bytes to write and tells CopyDesc how to read the value back.
struct FieldRule {
    SQLSMALLINT field;
    bool header;
    Width width;
    uint8_t readable;  // KindBits of the descriptors that have the field
    uint8_t settable;  // KindBits of those an application may set it on
};

// The fields ODBC defines, with the descriptors that have them. The IRD's
// two settable header fields are statement attributes of the row array.
constexpr FieldRule kFields[] = {
    {SQL_DESC_ALLOC_TYPE, true, Width::Small, kAll, 0},
    {SQL_DESC_ARRAY_SIZE, true, Width::ULen, kApp, kApp},
    {SQL_DESC_ARRAY_STATUS_PTR, true, Width::Ptr, kAll, kAll},
    {SQL_DESC_BIND_OFFSET_PTR, true, Width::Ptr, kApp, kApp},
    {SQL_DESC_BIND_TYPE, true, Width::Int, kApp, kApp},
    {SQL_DESC_COUNT, true, Width::Small, kAll, kApp | kIpd},
    {SQL_DESC_ROWS_PROCESSED_PTR, true, Width::Ptr, kImp, kImp},
    {SQL_DESC_AUTO_UNIQUE_VALUE, false, Width::Int, kIrd, 0},
    {SQL_DESC_BASE_COLUMN_NAME, false, Width::Text, kIrd, 0},
    {SQL_DESC_BASE_TABLE_NAME, false, Width::Text, kIrd, 0},
    {SQL_DESC_CASE_SENSITIVE, false, Width::Int, kImp, 0},
    {SQL_DESC_CATALOG_NAME, false, Width::Text, kIrd, 0},
    {SQL_DESC_CONCISE_TYPE, false, Width::Small, kAll, kApp | kIpd},
    {SQL_DESC_DATA_PTR, false, Width::Ptr, kApp, kApp},
    {SQL_DESC_DATETIME_INTERVAL_CODE, false, Width::Small, kAll, kApp | kIpd},
    {SQL_DESC_DATETIME_INTERVAL_PRECISION, false, Width::Int, kAll, kApp | kIpd},
    {SQL_DESC_DISPLAY_SIZE, false, Width::Len, kIrd, 0},
    {SQL_DESC_FIXED_PREC_SCALE, false, Width::Small, kImp, 0},
    {SQL_DESC_INDICATOR_PTR, false, Width::Ptr, kApp, kApp},
    {SQL_DESC_LABEL, false, Width::Text, kIrd, 0},
    {SQL_DESC_LENGTH, false, Width::ULen, kAll, kApp | kIpd},
    {SQL_DESC_LITERAL_PREFIX, false, Width::Text, kIrd, 0},
    {SQL_DESC_LITERAL_SUFFIX, false, Width::Text, kIrd, 0},
    {SQL_DESC_LOCAL_TYPE_NAME, false, Width::Text, kImp, 0},
    {SQL_DESC_NAME, false, Width::Text, kImp, kIpd},
    {SQL_DESC_NULLABLE, false, Width::Small, kImp, 0},
    {SQL_DESC_NUM_PREC_RADIX, false, Width::Int, kAll, kApp | kIpd},
    {SQL_DESC_OCTET_LENGTH, false, Width::Len, kAll, kApp | kIpd},
    {SQL_DESC_OCTET_LENGTH_PTR, false, Width::Ptr, kApp, kApp},
    {SQL_DESC_PARAMETER_TYPE, false, Width::Small, kIpd, kIpd},
    {SQL_DESC_PRECISION, false, Width::Small, kAll, kApp | kIpd},
    {SQL_DESC_ROWVER, false, Width::Small, kImp, 0},
    {SQL_DESC_SCALE, false, Width::Small, kAll, kApp | kIpd},
    {SQL_DESC_SCHEMA_NAME, false, Width::Text, kIrd, 0},
    {SQL_DESC_SEARCHABLE, false, Width::Small, kIrd, 0},
    {SQL_DESC_TABLE_NAME, false, Width::Text, kIrd, 0},
    {SQL_DESC_TYPE, false, Width::Small, kAll, kApp | kIpd},
    {SQL_DESC_TYPE_NAME, false, Width::Text, kImp, 0},
    {SQL_DESC_UNNAMED, false, Width::Small, kImp, kIpd},
    {SQL_DESC_UNSIGNED, false, Width::Small, kImp, 0},
    {SQL_DESC_UPDATABLE, false, Width::Small, kIrd, 0},
};

// This is a linear search over kFields. A field absent from the table yields null, which every
// caller turns into InvalidDescriptorField.
const FieldRule* FindField(SQLSMALLINT field) {
    for (const FieldRule& f : kFields)
        if (f.field == field) return &f;
    return nullptr;
}

// Header fields that are statement attributes, per descriptor.
struct HeaderAttr {
    SQLSMALLINT field;
    DescKind kind;
    SQLINTEGER attribute;
};
// Each (field, kind) pair maps to one statement attribute. A header field that kFields allows but
// that has no entry here for the descriptor's kind is rejected by GetHeader and SetHeader.
constexpr HeaderAttr kHeaderAttrs[] = {
    {SQL_DESC_ARRAY_SIZE, DescKind::AppRow, SQL_ATTR_ROW_ARRAY_SIZE},
    {SQL_DESC_ARRAY_SIZE, DescKind::AppParam, SQL_ATTR_PARAMSET_SIZE},
    {SQL_DESC_ARRAY_STATUS_PTR, DescKind::AppRow, SQL_ATTR_ROW_OPERATION_PTR},
    {SQL_DESC_ARRAY_STATUS_PTR, DescKind::AppParam, SQL_ATTR_PARAM_OPERATION_PTR},
    {SQL_DESC_ARRAY_STATUS_PTR, DescKind::ImpRow, SQL_ATTR_ROW_STATUS_PTR},
    {SQL_DESC_ARRAY_STATUS_PTR, DescKind::ImpParam, SQL_ATTR_PARAM_STATUS_PTR},
    {SQL_DESC_BIND_OFFSET_PTR, DescKind::AppRow, SQL_ATTR_ROW_BIND_OFFSET_PTR},
    {SQL_DESC_BIND_OFFSET_PTR, DescKind::AppParam, SQL_ATTR_PARAM_BIND_OFFSET_PTR},
    {SQL_DESC_BIND_TYPE, DescKind::AppRow, SQL_ATTR_ROW_BIND_TYPE},
    {SQL_DESC_BIND_TYPE, DescKind::AppParam, SQL_ATTR_PARAM_BIND_TYPE},
    {SQL_DESC_ROWS_PROCESSED_PTR, DescKind::ImpRow, SQL_ATTR_ROWS_FETCHED_PTR},
    {SQL_DESC_ROWS_PROCESSED_PTR, DescKind::ImpParam, SQL_ATTR_PARAMS_PROCESSED_PTR},
};

const HeaderAttr* FindHeaderAttr(SQLSMALLINT field, DescKind kind) {
    for (const HeaderAttr& h : kHeaderAttrs)
        if (h.field == field && h.kind == kind) return &h;
    return nullptr;
}

// The record fields whose change unbinds an application record: all but the
// three pointers ODBC defers.
bool IsDeferred(SQLSMALLINT field) {
    // SetAppField clears the data pointer for any field where this is false, SetDescRec skips
    // these fields on the IPD, and CopyDesc copies them in a second pass after the others.
    return field == SQL_DESC_DATA_PTR || field == SQL_DESC_INDICATOR_PTR ||
           field == SQL_DESC_OCTET_LENGTH_PTR;
}

SQLRETURN PutNumber(SQLPOINTER value, Width w, SQLLEN n) {
    // A null buffer writes nothing and still succeeds. Otherwise n is narrowed to the field's
    // width and copied with memcpy, so the buffer need not be aligned; for example, Small writes
    // the low two bytes as an SQLSMALLINT.
    if (value == nullptr) return SQL_SUCCESS;
    switch (w) {
        case Width::Small: {
            const auto v = static_cast<SQLSMALLINT>(n);
            std::memcpy(value, &v, sizeof v);
            break;
        }
        case Width::Int: {
            const auto v = static_cast<SQLINTEGER>(n);
            std::memcpy(value, &v, sizeof v);
            break;
        }
        case Width::Len:
            std::memcpy(value, &n, sizeof n);
            break;
        case Width::ULen: {
            const auto v = static_cast<SQLULEN>(n);
            std::memcpy(value, &v, sizeof v);
            break;
        }
        // Pointer and text widths are written by PutPointer and PutText, so nothing is written
        // here for them.
        case Width::Ptr:
        case Width::Text:
            break;
    }
    return SQL_SUCCESS;
}

SQLRETURN PutPointer(SQLPOINTER value, const void* p) {
    // Copies the pointer's own bytes, sizeof(void*) of them, into the caller's buffer.
    if (value != nullptr) std::memcpy(value, &p, sizeof p);
    return SQL_SUCCESS;
}

SQLRETURN PutText(STMT* s, std::string_view text, SQLPOINTER value, SQLINTEGER cbMax,
                  SQLINTEGER* pcb) {
    // When ReturnString returns true, Err::DataTruncated is recorded on the statement and
    // SetError's result is returned.
    if (ReturnString<SQLINTEGER>(text, value, cbMax, pcb)) return SetError(s, Err::DataTruncated);
    return SQL_SUCCESS;
}

// A numeric field's value as SQLSetDescField passes it.
SQLLEN NumberOf(SQLPOINTER value) {
    // SQLSetDescField carries an integer in the pointer argument itself, and this cast recovers
    // it; for example, (SQLPOINTER)5 gives 5.
    return static_cast<SQLLEN>(reinterpret_cast<intptr_t>(value));
}

bool IsApp(const DESC* d) {
    return d->kind == DescKind::AppRow || d->kind == DescKind::AppParam;
}

// ---- the statement's state behind each descriptor ----

std::vector<exec::BOUNDCOL>::iterator FindBound(STMT* s, SQLSMALLINT col) {
    // Returns the first binding for column col, or end() when the column is unbound.
    auto& bound = s->exec.boundColumns;
    return std::find_if(bound.begin(), bound.end(),
                        [col](const exec::BOUNDCOL& b) { return b.wCol == col; });
}

bool ParamBound(const STMT* s, SQLSMALLINT rec) {
    const auto& params = s->compiled.params;
    // rec is 1-based. A slot can exist in params without being bound, so both the range and the
    // VAL_PARAM kind are checked; rec 0 or a negative rec gives false.
    return rec >= 1 && static_cast<size_t>(rec) <= params.size() &&
           params[static_cast<size_t>(rec) - 1].wKind == sql::VAL_PARAM;
}

SQLSMALLINT RecordCount(const DESC* d) {
    const STMT* s = d->lpStmt;
    // An application record set through the descriptor counts, bound or not.
    size_t n = d->records.empty() ? 0 : d->records.size() - 1;
    switch (d->kind) {
        case DescKind::AppRow:
            // The ARD count is the larger of the highest record set and the highest bound column.
            // For example, records of size 3 (records 1 and 2) with column 5 bound gives 5.
            for (const exec::BOUNDCOL& b : s->exec.boundColumns) n = std::max<size_t>(n, b.wCol);
            break;
        case DescKind::AppParam:
            // This scans down from the last slot, only above n. The first VAL_PARAM slot found
            // raises n to its 1-based number, and the scan stops there.
            for (size_t i = s->compiled.params.size(); i > n; --i)
                if (s->compiled.params[i - 1].wKind == sql::VAL_PARAM) {
                    n = i;
                    break;
                }
            break;
        case DescKind::ImpRow:
            // The IRD ignores records and counts the visible result columns.
            n = s->compiled.wVisibleCols;
            break;
        case DescKind::ImpParam:
            // For the IPD, the markers count when the statement is prepared, else 0. A bound
            // parameter numbered beyond that count then raises it.
            n = s->compiled.fPrepared ? s->compiled.wParamCount : 0;
            for (size_t i = s->compiled.params.size(); i > n; --i)
                if (s->compiled.params[i - 1].wKind == sql::VAL_PARAM) {
                    n = i;
                    break;
                }
            break;
    }
    // The count is clamped to the SQLSMALLINT range; for example, 40000 becomes 32767.
    return static_cast<SQLSMALLINT>(std::min<size_t>(n, std::numeric_limits<SQLSMALLINT>::max()));
}

// An application record as it stands: the binding's fields when the column
// or parameter is bound, else what was set last.
DescRecord AppRecordOf(const DESC* d, SQLSMALLINT rec) {
    STMT* s = d->lpStmt;
    // A record number past the end of records yields a default record instead of indexing out of
    // range; callers have already rejected negative numbers.
    DescRecord r = static_cast<size_t>(rec) < d->records.size() ? d->records[rec] : DescRecord{};
    const SQLPOINTER stagedData = r.dataPtr;
    // The staged data pointer is set aside and cleared, so a record that is not actually bound
    // reports a null data pointer even when one was set on it.
    r.dataPtr = nullptr;
    auto takeLengthPointer = [&r](SQLLEN* p) {
        // Set through the descriptor, the two pointers may differ; the
        // binding holds the one it reads lengths and nulls through.
        if (r.indicatorPtr != p && r.octetLengthPtr != p) r.indicatorPtr = r.octetLengthPtr = p;
    };
    if (d->kind == DescKind::AppRow) {
        auto it = FindBound(s, rec);
        if (it == s->exec.boundColumns.end()) return r;
        // The staged fields are kept only when the data pointer and C type match the binding.
        // Otherwise the binding was made some other way, such as SQLBindCol, and the record is
        // rebuilt from the binding's type.
        const bool same = stagedData == it->rgbValue && r.conciseType == it->fCType;
        if (!same) {
            r = DescRecord{};
            r.conciseType = it->fCType;
            r.intervalCode = DateTimeSubcode(it->fCType);
        }
        r.dataPtr = it->rgbValue;
        // On the ARD the octet length comes from the binding's buffer length; the APD branch keeps
        // the staged octet length.
        r.octetLength = it->cbValueMax;
        takeLengthPointer(it->pcbValue);
    } else if (d->kind == DescKind::AppParam) {
        if (!ParamBound(s, rec)) return r;
        const sql::ValueRef& p = s->compiled.params[static_cast<size_t>(rec) - 1];
        const bool same = stagedData == p.lpSource && r.conciseType == p.fCType;
        if (!same) {
            r = DescRecord{};
            r.conciseType = p.fCType;
            r.intervalCode = DateTimeSubcode(p.fCType);
        }
        r.dataPtr = const_cast<void*>(p.lpSource);
        takeLengthPointer(p.pcbClient);
    }
    return r;
}

// The SQL type, size and scale an IPD record holds: the binding's, else
// those set on the IPD, else the marker's description.
struct ParamView {
    SQLSMALLINT conciseType = 0;
    SQLULEN length = 0;
    SQLSMALLINT scale = 0;
    // Nullability stays unknown unless a marker description supplies it.
    SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN;
};

SQLRETURN IpdRecordOf(STMT* s, SQLSMALLINT rec, ParamView* v) {
    const auto& params = s->compiled.params;
    const sql::ValueRef* p =
        static_cast<size_t>(rec) <= params.size() ? &params[static_cast<size_t>(rec) - 1] : nullptr;
    // Only a marker of a prepared statement is described. A failed description returns early and
    // leaves the view as the caller made it.
    const bool marker = s->compiled.fPrepared && rec <= s->compiled.wParamCount;
    if (marker) {
        SQLSMALLINT type = 0, scale = 0, nullable = 0;
        SQLULEN size = 0;
        const SQLRETURN rc =
            DescribeParam(s, static_cast<SQLUSMALLINT>(rec), &type, &size, &scale, &nullable);
        if (!SQL_SUCCEEDED(rc)) return rc;
        *v = ParamView{type, size, scale, nullable};
    }
    // A SQL type set on the slot, by a binding or by SetIpdField, overrides the described type,
    // length and scale; nullability stays as described. With neither, conciseType stays 0.
    if (p != nullptr && p->fSqlType != 0) {
        v->conciseType = ClientSqlType(DriverSqlType(p->fSqlType), true);
        v->length = static_cast<SQLULEN>(p->cbLength2);
        v->scale = static_cast<SQLSMALLINT>(p->wScale);
    }
    return SQL_SUCCESS;
}

// Writes an application record: what was set is kept, and the column or
// parameter is bound to it when it has a data pointer (a parameter: or a
// length pointer alone, a null value), else unbound.
SQLRETURN StoreAppRecord(DESC* d, SQLSMALLINT rec, const DescRecord& r) {
    STMT* s = d->lpStmt;
    // The record is stored before any check, so a rejected bind still keeps what was set.
    if (d->records.size() <= static_cast<size_t>(rec)) d->records.resize(rec + 1);
    d->records[rec] = r;
    // The binding takes one length pointer: the indicator when set, else the octet length pointer.
    SQLLEN* lengths = r.indicatorPtr != nullptr ? r.indicatorPtr : r.octetLengthPtr;
    if (r.dataPtr != nullptr) {
        // A date, time or timestamp named by its verbose type and subcode.
        if (VerboseSqlType(r.conciseType) == SQL_DATETIME && DateTimeSubcode(r.conciseType) == 0)
            return SetError(s, Err::InconsistentDescriptor);
    }
    if (d->kind == DescKind::AppRow) {
        // A null data pointer removes the column's binding, if it has one.
        if (r.dataPtr == nullptr) {
            auto it = FindBound(s, rec);
            if (it != s->exec.boundColumns.end()) s->exec.boundColumns.erase(it);
            return SQL_SUCCESS;
        }
        return exec::BindCol(s, static_cast<SQLUSMALLINT>(rec), r.conciseType, r.dataPtr,
                             r.octetLength, lengths);
    }
    // A parameter with neither a data pointer nor a length pointer is unbound. A length pointer
    // alone still binds below, giving a null value.
    if (r.dataPtr == nullptr && lengths == nullptr) {
        if (ParamBound(s, rec)) {
            sql::ValueRef& p = s->compiled.params[static_cast<size_t>(rec) - 1];
            p.wKind = sql::VAL_NONE;
            p.lpSource = nullptr;
            p.pcbClient = nullptr;
        }
        return SQL_SUCCESS;
    }
    ParamView ipd;
    const SQLRETURN rc = IpdRecordOf(s, rec, &ipd);
    if (!SQL_SUCCEEDED(rc)) return rc;
    // Binding needs a SQL type from the IPD: a binding's, one set on the IPD, or the marker's
    // description.
    if (ipd.conciseType == 0) return SetError(s, Err::InconsistentDescriptor);
    // Binds with the application's C type and the IPD's SQL type, size and scale.
    return BindParameter(s, static_cast<SQLUSMALLINT>(rec), r.conciseType, ipd.conciseType,
                         ipd.length, ipd.scale, r.dataPtr, r.octetLength, lengths);
}

// Drops the application records beyond `count`.
void TruncateApp(DESC* d, SQLSMALLINT count) {
    STMT* s = d->lpStmt;
    if (d->kind == DescKind::AppRow) {
        auto& bound = s->exec.boundColumns;
        // Removes the bindings of columns above count. Column 0, the bookmark, is kept even for
        // count 0, because 0 > count never holds.
        bound.erase(std::remove_if(bound.begin(), bound.end(),
                                   [count](const exec::BOUNDCOL& b) { return b.wCol > count; }),
                    bound.end());
    } else {
        auto& params = s->compiled.params;
        // Slots from index count on, parameters count + 1 and up, are reset to unbound. The slots
        // themselves stay, with any SQL type set on them.
        for (size_t i = static_cast<size_t>(count); i < params.size(); ++i) {
            params[i].wKind = sql::VAL_NONE;
            params[i].lpSource = nullptr;
            params[i].pcbClient = nullptr;
        }
    }
    // Records 0..count are kept, so records holds at most count + 1 entries.
    if (d->records.size() > static_cast<size_t>(count) + 1) d->records.resize(count + 1);
}

// ---- reading ----

SQLRETURN GetHeader(DESC* d, const FieldRule& f, SQLPOINTER value) {
    STMT* s = d->lpStmt;
    // Every descriptor here reports SQL_DESC_ALLOC_AUTO.
    if (f.field == SQL_DESC_ALLOC_TYPE) return PutNumber(value, f.width, SQL_DESC_ALLOC_AUTO);
    if (f.field == SQL_DESC_COUNT) return PutNumber(value, f.width, RecordCount(d));
    const HeaderAttr* h = FindHeaderAttr(f.field, d->kind);
    if (h == nullptr) return SetError(s, Err::InvalidDescriptorField);
    SQLULEN v = 0;
    // Other header fields are read as the matching statement attribute, into a full SQLULEN. A
    // pointer-width field returns those bits as a pointer.
    const SQLRETURN rc = GetStmtAttr(s, h->attribute, &v, nullptr);
    if (!SQL_SUCCEEDED(rc)) return rc;
    if (f.width == Width::Ptr) return PutPointer(value, reinterpret_cast<void*>(v));
    return PutNumber(value, f.width, static_cast<SQLLEN>(v));
}

SQLRETURN GetAppField(DESC* d, SQLSMALLINT rec, const FieldRule& f, SQLPOINTER value) {
    const DescRecord r = AppRecordOf(d, rec);
    switch (f.field) {
        case SQL_DESC_CONCISE_TYPE:
            return PutNumber(value, f.width, r.conciseType);
        case SQL_DESC_TYPE:
            return PutNumber(value, f.width, VerboseSqlType(r.conciseType));
        case SQL_DESC_DATETIME_INTERVAL_CODE:
            return PutNumber(value, f.width, r.intervalCode);
        case SQL_DESC_DATETIME_INTERVAL_PRECISION:
        case SQL_DESC_NUM_PREC_RADIX:
            // Interval precision and radix are always answered with 0 here.
            return PutNumber(value, f.width, 0);
        case SQL_DESC_OCTET_LENGTH:
            return PutNumber(value, f.width, r.octetLength);
        case SQL_DESC_LENGTH:
            return PutNumber(value, f.width, static_cast<SQLLEN>(r.length));
        case SQL_DESC_PRECISION:
            return PutNumber(value, f.width, r.precision);
        case SQL_DESC_SCALE:
            return PutNumber(value, f.width, r.scale);
        case SQL_DESC_DATA_PTR:
            return PutPointer(value, r.dataPtr);
        case SQL_DESC_INDICATOR_PTR:
            return PutPointer(value, r.indicatorPtr);
        case SQL_DESC_OCTET_LENGTH_PTR:
            return PutPointer(value, r.octetLengthPtr);
        default:
            // This is reached only if kFields makes a record field readable on the application
            // descriptors that has no case here.
            return SetError(d->lpStmt, Err::InvalidDescriptorField);
    }
}

// The IRD's record fields are SQLColAttribute's answers.
SQLRETURN GetIrdField(DESC* d, SQLSMALLINT rec, const FieldRule& f, SQLPOINTER value,
                      SQLINTEGER cbMax, SQLINTEGER* pcb, CharacterTypes types) {
    STMT* s = d->lpStmt;
    // These two fields are answered with 0 without asking ColAttribute.
    if (f.field == SQL_DESC_DATETIME_INTERVAL_PRECISION || f.field == SQL_DESC_ROWVER)
        return PutNumber(value, f.width, 0);
    const auto col = static_cast<SQLUSMALLINT>(rec);
    if (f.width == Width::Text) {
        // ColAttribute takes a small buffer length, so cbMax is clamped; for example, 100000
        // becomes 32767.
        constexpr SQLINTEGER kMaxSmall = std::numeric_limits<SQLSMALLINT>::max();
        SQLSMALLINT len = 0;
        const SQLRETURN rc = exec::ColAttribute(
            s, col, static_cast<SQLUSMALLINT>(f.field), value,
            static_cast<SQLSMALLINT>(std::min(cbMax, kMaxSmall)), &len, nullptr, types);
        // The length reaches pcb only when ColAttribute succeeded.
        if (pcb != nullptr && SQL_SUCCEEDED(rc)) *pcb = len;
        return rc;
    }
    SQLLEN n = 0;
    // A numeric field is asked for with no buffer; its value comes back through n and is then
    // narrowed to the field's width.
    const SQLRETURN rc = exec::ColAttribute(s, col, static_cast<SQLUSMALLINT>(f.field), nullptr, 0,
                                            nullptr, &n, types);
    if (!SQL_SUCCEEDED(rc)) return rc;
    return PutNumber(value, f.width, n);
}

SQLRETURN GetIpdField(DESC* d, SQLSMALLINT rec, const FieldRule& f, SQLPOINTER value,
                      SQLINTEGER cbMax, SQLINTEGER* pcb, CharacterTypes types) {
    STMT* s = d->lpStmt;
    ParamView v;
    const SQLRETURN rc = IpdRecordOf(s, rec, &v);
    if (!SQL_SUCCEEDED(rc)) return rc;
    const SQLSMALLINT driverType = DriverSqlType(v.conciseType);
    // The size given to DescribeSizes is clamped to INT32_MAX, so a huge length cannot wrap
    // negative.
    const ColumnSizes sizes = DescribeSizes(
        driverType, static_cast<int32_t>(std::min<SQLULEN>(v.length, INT32_MAX)), types);
    switch (f.field) {
        case SQL_DESC_CONCISE_TYPE:
            return PutNumber(value, f.width, v.conciseType);
        case SQL_DESC_TYPE:
            return PutNumber(value, f.width, VerboseSqlType(v.conciseType));
        case SQL_DESC_DATETIME_INTERVAL_CODE:
            return PutNumber(value, f.width, DateTimeSubcode(v.conciseType));
        case SQL_DESC_LENGTH:
        case SQL_DESC_PRECISION:
            // Length and precision both report the one stored size.
            return PutNumber(value, f.width, static_cast<SQLLEN>(v.length));
        case SQL_DESC_OCTET_LENGTH:
            // The octet length is derived from the type and sizes, not stored.
            return PutNumber(value, f.width, OctetLength(driverType, sizes));
        case SQL_DESC_SCALE:
            return PutNumber(value, f.width, v.scale);
        case SQL_DESC_NULLABLE:
            return PutNumber(value, f.width, v.nullable);
        case SQL_DESC_PARAMETER_TYPE:
            return PutNumber(value, f.width, SQL_PARAM_INPUT);
        case SQL_DESC_UNNAMED:
            return PutNumber(value, f.width, SQL_UNNAMED);
        case SQL_DESC_UNSIGNED:
            // Numeric types report signed, SQL_FALSE; every other type reports SQL_TRUE.
            return PutNumber(value, f.width, IsNumericType(driverType) ? SQL_FALSE : SQL_TRUE);
        case SQL_DESC_NUM_PREC_RADIX:
            return PutNumber(value, f.width, IsNumericType(driverType) ? 10 : 0);
        case SQL_DESC_CASE_SENSITIVE:
        case SQL_DESC_FIXED_PREC_SCALE:
        case SQL_DESC_ROWVER:
        case SQL_DESC_DATETIME_INTERVAL_PRECISION:
            return PutNumber(value, f.width, SQL_FALSE);
        case SQL_DESC_NAME:
        case SQL_DESC_LOCAL_TYPE_NAME:
            // Names are always empty, and SetIpdField refuses to set SQL_DESC_NAME.
            return PutText(s, "", value, cbMax, pcb);
        case SQL_DESC_TYPE_NAME: {
            const TypeInfo* t = FindType(driverType);
            // The type name comes from the type table, or is empty when the type is unknown there.
            return PutText(s, t != nullptr ? t->szName : "", value, cbMax, pcb);
        }
        default:
            return SetError(s, Err::InvalidDescriptorField);
    }
}

// Record 0 is the ARD's bookmark column; the IRD describes it only when
// bookmarks are on, which the result columns do not hold: none has it.
bool RecordZeroAllowed(const DESC* d) {
    // Only the ARD accepts record 0, both in CheckRecord and as the first record CopyDesc copies.
    return d->kind == DescKind::AppRow;
}

// ---- setting ----

SQLRETURN SetHeader(DESC* d, const FieldRule& f, SQLPOINTER value) {
    STMT* s = d->lpStmt;
    if (f.field == SQL_DESC_COUNT) {
        // The count comes from the pointer argument itself, and a negative count is rejected.
        const SQLLEN n = NumberOf(value);
        if (n < 0) return SetError(s, Err::InvalidDescriptorIndex);
        // Only lowering the count has an effect. A higher count changes nothing, because
        // RecordCount derives the count from the records and bindings.
        if (IsApp(d)) TruncateApp(d, static_cast<SQLSMALLINT>(n));
        return SQL_SUCCESS;  // the IPD counts the statement's markers
    }
    const HeaderAttr* h = FindHeaderAttr(f.field, d->kind);
    if (h == nullptr) return SetError(s, Err::InvalidDescriptorField);
    // Going through SetStmtAttr gives a descriptor field the same checks as the statement
    // attribute.
    return SetStmtAttr(s, h->attribute, value);
}

SQLRETURN SetAppField(DESC* d, SQLSMALLINT rec, SQLSMALLINT field, SQLPOINTER value) {
    // This starts from the record as it stands, so a column bound by SQLBindCol keeps its
    // binding's fields.
    DescRecord r = AppRecordOf(d, rec);
    const SQLLEN n = NumberOf(value);
    switch (field) {
        case SQL_DESC_CONCISE_TYPE:
            r.conciseType = static_cast<SQLSMALLINT>(n);
            // A concise type also sets the interval code that belongs to it.
            r.intervalCode = DateTimeSubcode(r.conciseType);
            break;
        case SQL_DESC_TYPE:
            // SQL_DATETIME waits for its subcode to make the concise type.
            r.conciseType = static_cast<SQLSMALLINT>(n);
            r.intervalCode = 0;
            break;
        case SQL_DESC_DATETIME_INTERVAL_CODE:
            r.intervalCode = static_cast<SQLSMALLINT>(n);
            if (VerboseSqlType(r.conciseType) == SQL_DATETIME) {
                if (n < SQL_CODE_DATE || n > SQL_CODE_TIMESTAMP)
                    return SetError(d->lpStmt, Err::InconsistentDescriptor);
                // For example, SQL_CODE_DATE (1) gives SQL_TYPE_DATE (91), and SQL_CODE_TIMESTAMP
                // (3) gives 93.
                r.conciseType = static_cast<SQLSMALLINT>(SQL_TYPE_DATE - SQL_CODE_DATE + n);
            }
            break;
        case SQL_DESC_DATETIME_INTERVAL_PRECISION:
        case SQL_DESC_NUM_PREC_RADIX:
            break;  // no interval types; radix follows the type
        case SQL_DESC_OCTET_LENGTH:
            r.octetLength = n;
            break;
        case SQL_DESC_LENGTH:
            r.length = static_cast<SQLULEN>(n);
            break;
        case SQL_DESC_PRECISION:
            r.precision = static_cast<SQLSMALLINT>(n);
            break;
        case SQL_DESC_SCALE:
            r.scale = static_cast<SQLSMALLINT>(n);
            break;
        case SQL_DESC_DATA_PTR:
            r.dataPtr = value;
            break;
        case SQL_DESC_INDICATOR_PTR:
            r.indicatorPtr = static_cast<SQLLEN*>(value);
            break;
        case SQL_DESC_OCTET_LENGTH_PTR:
            r.octetLengthPtr = static_cast<SQLLEN*>(value);
            break;
        default:
            return SetError(d->lpStmt, Err::InvalidDescriptorField);
    }
    // A change of type or size unbinds the record until its data pointer is
    // set again.
    if (!IsDeferred(field)) r.dataPtr = nullptr;
    // For example, setting SQL_DESC_OCTET_LENGTH on a bound column unbinds it here, until
    // SQL_DESC_DATA_PTR is set again.
    return StoreAppRecord(d, rec, r);
}

SQLRETURN SetIpdField(DESC* d, SQLSMALLINT rec, SQLSMALLINT field, SQLPOINTER value) {
    STMT* s = d->lpStmt;
    const SQLLEN n = NumberOf(value);
    sql::CompiledStatement& cs = s->compiled;
    // Parameter names and output parameters are not in the dialect.
    if (field == SQL_DESC_NAME) return SetError(s, Err::DriverNotCapable);
    if (field == SQL_DESC_PARAMETER_TYPE)
        return n == SQL_PARAM_INPUT ? SQL_SUCCESS : SetError(s, Err::DriverNotCapable);
    if (field == SQL_DESC_UNNAMED)
        return n == SQL_UNNAMED ? SQL_SUCCESS : SetError(s, Err::DriverNotCapable);
    ParamView v;
    // The marker is described before the slots grow, so a failed description changes nothing.
    const SQLRETURN rc = IpdRecordOf(s, rec, &v);
    if (!SQL_SUCCEEDED(rc)) return rc;
    sql::GrowParams(cs, static_cast<size_t>(rec));
    // Indexing slot rec - 1 relies on GrowParams having made params at least rec long.
    sql::ValueRef& p = cs.params[static_cast<size_t>(rec) - 1];
    // fSqlType 0 means no SQL type has been set on the slot yet.
    if (p.fSqlType == 0) {
        // The first field set on the record starts from the marker's description.
        p.fSqlType = v.conciseType;
        p.cbLength2 = static_cast<SQLLEN>(v.length);
        p.wScale = static_cast<uint16_t>(v.scale);
    }
    switch (field) {
        case SQL_DESC_CONCISE_TYPE:
        case SQL_DESC_TYPE:
            // Both fields store the raw value. A verbose SQL_DATETIME waits for the interval code
            // to make a concrete type.
            p.fSqlType = static_cast<int16_t>(n);
            break;
        case SQL_DESC_DATETIME_INTERVAL_CODE:
            if (VerboseSqlType(p.fSqlType) == SQL_DATETIME) {
                if (n < SQL_CODE_DATE || n > SQL_CODE_TIMESTAMP)
                    return SetError(s, Err::InconsistentDescriptor);
                p.fSqlType = static_cast<int16_t>(SQL_TYPE_DATE - SQL_CODE_DATE + n);
            }
            break;
        case SQL_DESC_LENGTH:
        case SQL_DESC_PRECISION:
        case SQL_DESC_OCTET_LENGTH:
            // Length, precision and octet length all write the one size field, so the last one set
            // wins.
            p.cbLength2 = n;
            break;
        case SQL_DESC_SCALE:
            p.wScale = static_cast<uint16_t>(n);
            break;
        case SQL_DESC_DATETIME_INTERVAL_PRECISION:
        case SQL_DESC_NUM_PREC_RADIX:
            break;
        default:
            return SetError(s, Err::InvalidDescriptorField);
    }
    // Setting an IPD field never binds. A bind happens when the APD's data pointer is set, and
    // StoreAppRecord then reads these values through IpdRecordOf.
    return SQL_SUCCESS;
}

// The record number's check for reading (records beyond the count are
// SQL_NO_DATA) and for setting.
SQLRETURN CheckRecord(DESC* d, SQLSMALLINT rec) {
    // No upper bound is checked here: reads compare the record number with RecordCount, and sets
    // may create records beyond the count.
    if (rec < 0 || (rec == 0 && !RecordZeroAllowed(d)))
        return SetError(d->lpStmt, Err::InvalidDescriptorIndex);
    return SQL_SUCCESS;
}

}  // namespace

bool IsTextDescField(SQLSMALLINT field) {
    const FieldRule* f = FindField(field);
    // An unknown field gives false.
    return f != nullptr && f->width == Width::Text;
}

SQLRETURN GetDescField(DESC* d, SQLSMALLINT rec, SQLSMALLINT field, SQLPOINTER value,
                       SQLINTEGER cbMax, SQLINTEGER* pcb, CharacterTypes types) {
    STMT* s = d->lpStmt;
    const FieldRule* f = FindField(field);
    // The field must be known and readable on this descriptor's kind. A header field then ignores
    // rec entirely.
    if (f == nullptr || !(f->readable & BitOf(d->kind)))
        return SetError(s, Err::InvalidDescriptorField);
    if (f->header) return GetHeader(d, *f, value);
    if (const SQLRETURN rc = CheckRecord(d, rec); rc != SQL_SUCCESS) return rc;
    // A record beyond the count returns SQL_NO_DATA and records no diagnostic.
    if (rec > RecordCount(d)) return SQL_NO_DATA;
    switch (d->kind) {
        case DescKind::AppRow:
        case DescKind::AppParam:
            return GetAppField(d, rec, *f, value);
        case DescKind::ImpRow:
            return GetIrdField(d, rec, *f, value, cbMax, pcb, types);
        case DescKind::ImpParam:
            return GetIpdField(d, rec, *f, value, cbMax, pcb, types);
    }
    return SetError(s, Err::InvalidDescriptorField);
}

SQLRETURN SetDescField(DESC* d, SQLSMALLINT rec, SQLSMALLINT field, SQLPOINTER value,
                       SQLINTEGER /*cb*/) {
    STMT* s = d->lpStmt;
    const FieldRule* f = FindField(field);
    // On the IRD, any field it cannot set, including an unknown one, gets the IRD's own error
    // before the general check.
    if (d->kind == DescKind::ImpRow && (f == nullptr || !(f->settable & kIrd)))
        return SetError(s, Err::CannotModifyImplementationRowDescriptor);
    if (f == nullptr || !(f->settable & BitOf(d->kind)))
        return SetError(s, Err::InvalidDescriptorField);
    if (f->header) return SetHeader(d, *f, value);
    if (const SQLRETURN rc = CheckRecord(d, rec); rc != SQL_SUCCESS) return rc;
    // IPD records go to the parameter slot; ARD and APD records go through the stored application
    // record.
    if (d->kind == DescKind::ImpParam) return SetIpdField(d, rec, field, value);
    return SetAppField(d, rec, field, value);
}

SQLRETURN GetDescRec(DESC* d, SQLSMALLINT rec, SQLCHAR* name, SQLINTEGER cbNameMax,
                     SQLINTEGER* pcbName, SQLSMALLINT* type, SQLSMALLINT* subType, SQLLEN* length,
                     SQLSMALLINT* precision, SQLSMALLINT* scale, SQLSMALLINT* nullable,
                     CharacterTypes types) {
    if (const SQLRETURN rc = CheckRecord(d, rec); rc != SQL_SUCCESS) return rc;
    if (rec > RecordCount(d)) return SQL_NO_DATA;
    const bool imp = !IsApp(d);
    SQLRETURN result = SQL_SUCCESS;
    // Each field as SQLGetDescField answers it; the name and nullability
    // belong to the implementation descriptors alone.
    auto get = [&](SQLSMALLINT field, void* out) {
        // Skips absent outputs, and every field after the first failure. A SQL_SUCCESS_WITH_INFO
        // is kept as the result, and later fields are still read.
        if (out == nullptr || !SQL_SUCCEEDED(result)) return;
        // cbNameMax and pcbName are passed for every field, but only the text field uses them.
        const SQLRETURN rc = GetDescField(d, rec, field, out, cbNameMax, pcbName, types);
        if (rc != SQL_SUCCESS) result = rc;
    };
    if (imp)
        get(SQL_DESC_NAME, name);
    else if (name != nullptr)
        ReturnString<SQLINTEGER>("", name, cbNameMax, pcbName);
    get(SQL_DESC_TYPE, type);
    get(SQL_DESC_DATETIME_INTERVAL_CODE, subType);
    get(SQL_DESC_OCTET_LENGTH, length);
    get(SQL_DESC_PRECISION, precision);
    get(SQL_DESC_SCALE, scale);
    if (imp)
        get(SQL_DESC_NULLABLE, nullable);
    else if (nullable != nullptr)
        *nullable = SQL_NULLABLE_UNKNOWN;
    return result;
}

SQLRETURN SetDescRec(DESC* d, SQLSMALLINT rec, SQLSMALLINT type, SQLSMALLINT subType, SQLLEN length,
                     SQLSMALLINT precision, SQLSMALLINT scale, SQLPOINTER data,
                     SQLLEN* stringLength, SQLLEN* indicator) {
    if (d->kind == DescKind::ImpRow)
        return SetError(d->lpStmt, Err::CannotModifyImplementationRowDescriptor);
    if (const SQLRETURN rc = CheckRecord(d, rec); rc != SQL_SUCCESS) return rc;
    // Integers travel in the pointer argument, as SQLSetDescField expects them.
    auto toValue = [](SQLLEN n) { return reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(n)); };
    // The type first (it resets the others), the data pointer last (it binds).
    struct Step {
        SQLSMALLINT field;
        SQLPOINTER value;
    } steps[] = {
        {SQL_DESC_TYPE, toValue(type)},
        {SQL_DESC_DATETIME_INTERVAL_CODE, toValue(subType)},
        {SQL_DESC_OCTET_LENGTH, toValue(length)},
        {SQL_DESC_PRECISION, toValue(precision)},
        {SQL_DESC_SCALE, toValue(scale)},
        {SQL_DESC_OCTET_LENGTH_PTR, stringLength},
        {SQL_DESC_INDICATOR_PTR, indicator},
        {SQL_DESC_DATA_PTR, data},
    };
    for (const Step& st : steps) {
        // The IPD cannot set the three deferred pointers, so those steps are skipped for it.
        if (d->kind == DescKind::ImpParam && IsDeferred(st.field)) continue;
        // For example, type SQL_DATETIME with subType SQL_CODE_DATE: the type step stores the
        // verbose type, and this step turns it into SQL_TYPE_DATE.
        if (st.field == SQL_DESC_DATETIME_INTERVAL_CODE && VerboseSqlType(type) != SQL_DATETIME)
            continue;
        // On the ARD or APD each earlier step unbinds the record, and the data pointer step binds
        // it. The first failure stops the loop, leaving the earlier steps applied.
        const SQLRETURN rc = SetDescField(d, rec, st.field, st.value, 0);
        if (!SQL_SUCCEEDED(rc)) return rc;
    }
    return SQL_SUCCESS;
}

SQLRETURN CopyDesc(DESC* source, DESC* target) {
    STMT* s = target->lpStmt;
    if (target->kind == DescKind::ImpRow)
        return SetError(s, Err::CannotModifyImplementationRowDescriptor);
    const uint8_t from = BitOf(source->kind), to = BitOf(target->kind);
    // A field is copied when the source has it and the target may set it;
    // the pointers ODBC defers go last, so each record binds once whole.
    auto copyField = [&](SQLSMALLINT rec, const FieldRule& f) -> SQLRETURN {
        // Text fields are never copied.
        if (!(f.readable & from) || !(f.settable & to) || f.width == Width::Text)
            return SQL_SUCCESS;
        // The count follows the records; the concise type carries the
        // verbose type and subcode.
        if (f.field == SQL_DESC_COUNT || f.field == SQL_DESC_TYPE ||
            f.field == SQL_DESC_DATETIME_INTERVAL_CODE)
            return SQL_SUCCESS;
        // The buffer is zeroed, aligned and SQLLEN wide, so GetDescField can write any numeric or
        // pointer width into it.
        alignas(8) unsigned char buf[sizeof(SQLLEN)] = {};
        SQLRETURN rc = GetDescField(source, rec, f.field, buf, sizeof buf, nullptr,
                                    CharacterTypesFor(source->lpStmt, false));
        // A record beyond the source's count is skipped without an error.
        if (rc == SQL_NO_DATA) return SQL_SUCCESS;
        if (!SQL_SUCCEEDED(rc)) return rc;
        SQLLEN n = 0;
        switch (f.width) {
            case Width::Small: {
                SQLSMALLINT v;
                std::memcpy(&v, buf, sizeof v);
                n = v;
                break;
            }
            case Width::Int: {
                SQLINTEGER v;
                std::memcpy(&v, buf, sizeof v);
                n = v;
                break;
            }
            case Width::Len:
            case Width::ULen:
            case Width::Ptr:
            case Width::Text:
                std::memcpy(&n, buf, sizeof n);
                break;
        }
        // The value travels in the pointer argument, as SetDescField reads it.
        return SetDescField(target, rec, f.field, reinterpret_cast<SQLPOINTER>(n), 0);
    };
    // Copying a descriptor onto itself returns before the target is truncated, which would
    // otherwise empty the source.
    if (source == target) return SQL_SUCCESS;
    // The source's count is taken before the target is emptied.
    const SQLSMALLINT count = RecordCount(source);
    // An application target loses every binding above column 0, every parameter binding, and its
    // records above 0.
    if (IsApp(target)) TruncateApp(target, 0);
    for (const FieldRule& f : kFields) {
        if (!f.header) continue;
        // Header fields are copied first, with record 0, and each goes through SetDescField's
        // checks for the target.
        if (const SQLRETURN rc = copyField(0, f); !SQL_SUCCEEDED(rc)) return rc;
    }
    // Record 0 is copied only from an ARD to an ARD.
    const SQLSMALLINT first = RecordZeroAllowed(source) && RecordZeroAllowed(target) ? 0 : 1;
    for (SQLSMALLINT rec = first; rec <= count; ++rec) {
        // The non-deferred fields go first and the deferred pointers last, so the data pointer
        // binds each record once, with all its other fields already set.
        for (bool deferred : {false, true})
            for (const FieldRule& f : kFields) {
                if (f.header || IsDeferred(f.field) != deferred) continue;
                if (const SQLRETURN rc = copyField(rec, f); !SQL_SUCCEEDED(rc)) return rc;
            }
    }
    return SQL_SUCCESS;
}

}  // namespace vantor
