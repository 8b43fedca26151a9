// Row evaluation: binding of value references and the evaluation of
// expression nodes.
//
// Values live in their SQL type's internal form (exec/convert.h) at unaligned
// addresses (record offsets), so every read and write goes through memcpy.
// Nodes are evaluated in array order; a node only ever uses results of nodes
// before it.

#include "exec/evaluate.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "base/trace.h"
#include "decode/decode.h"
#include "exec/compare.h"
#include "exec/need_data.h"
#include "exec/scan.h"
#include "platform/codepage.h"
#include "value/convert.h"
#include "value/value_bytes.h"

namespace vantor::exec {

using sql::ValueRef;

namespace {

// In DOUBLE arithmetic an operand closer to zero than this counts as exactly 0, and a divisor that
// small makes the quotient 0.
constexpr double kZero = 5e-9;
constexpr SQLSMALLINT kSqlReal = 7;

uint8_t Fold(uint8_t c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c;
}

// Case-insensitive comparison of two texts of known lengths.
int CompareText(const char* a, size_t an, const char* b, size_t bn) {
    // Folds only A to Z; after a common prefix the shorter text sorts first, so "abc" against
    // "ABCD" gives -1, while "abc" against "ABC" gives 0.
    const size_t n = an < bn ? an : bn;
    for (size_t i = 0; i < n; ++i) {
        uint8_t x = Fold(static_cast<uint8_t>(a[i])), y = Fold(static_cast<uint8_t>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return an == bn ? 0 : (an < bn ? -1 : 1);
}

// The most characters a bound text value may hold.
size_t TextBound(const ValueRef& r) {
    // Long text read from a table or expression has no length limit here; a column aggregate's
    // copy is bounded by its record field. A length of zero or less also means no limit, so
    // strnlen then relies on the terminating zero.
    if (r.fSqlType == SQL_LONGVARCHAR && r.wKind != sql::VAL_COLAGG)
        return std::numeric_limits<size_t>::max();
    return r.cbLength > 0 ? static_cast<size_t>(r.cbLength) : std::numeric_limits<size_t>::max();
}

size_t TextLength(const ValueRef& r, const char* p) {
    size_t bound = TextBound(r);
    // For literals and parameters a non-negative indicator can only shorten the bound: with
    // cbLength 10 and indicator 3 the text is at most 3 characters. A negative indicator such as
    // null leaves the bound alone.
    if (r.wKind == sql::VAL_FIXED || r.wKind == sql::VAL_PARAM) {
        int32_t ind = IndicatorOf(r);
        if (ind >= 0 && static_cast<size_t>(ind) < bound) bound = static_cast<size_t>(ind);
    }
    return strnlen(p, bound);
}

// A numeric value read by its own SQL type.
double AsDouble(int16_t type, const void* p) {
    // DATE reads as its day number and TIME as unsigned seconds, so both take part in numeric
    // comparisons; any other type reads as 0.
    switch (type) {
        case SQL_TINYINT:
            return LoadTinyInt(p);
        case SQL_SMALLINT:
            return Load<int16_t>(p);
        case SQL_INTEGER:
            return Load<int32_t>(p);
        case SQL_FLOAT:
        case kSqlReal:
            return Load<float>(p);
        case SQL_DOUBLE:
        case SQL_TIMESTAMP:
            return Load<double>(p);
        case SQL_DATE:
            return Load<uint16_t>(p);
        case SQL_TIME:
            return Load<uint32_t>(p);
        default:
            return 0;
    }
}

int64_t AsInteger(int16_t type, const void* p) {
    switch (type) {
        case SQL_TINYINT:
            return LoadTinyInt(p);
        case SQL_SMALLINT:
            return Load<int16_t>(p);
        case SQL_INTEGER:
            return Load<int32_t>(p);
        case SQL_DATE:
            return Load<uint16_t>(p);
        case SQL_TIME:
            return Load<uint32_t>(p);
        default: {
            double d = AsDouble(type, p);
            // Values beyond about ±9.2e18, and NaN (which fails both tests), give 0 instead of an
            // out-of-range cast.
            if (!(d > -9.2e18 && d < 9.2e18)) return 0;
            return static_cast<int64_t>(d);
        }
    }
}

template <typename T>
int Sign(T a, T b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

// Public wrappers around the private readers, so other callers measure and read values exactly as
// the evaluator does.
size_t ComparedTextLength(const ValueRef& r) {
    return r.lpValue == nullptr ? 0 : TextLength(r, static_cast<const char*>(r.lpValue));
}

double ComparedNumber(int16_t type, const void* p) {
    return AsDouble(type, p);
}

int64_t ComparedWholeNumber(int16_t type, const void* p) {
    return AsInteger(type, p);
}

int32_t IndicatorOf(const ValueRef& r) {
    // A constant true value reports 2, the byte size of a truth value; a reference left unbound
    // reads as null.
    if (r.wKind == sql::VAL_TRUE) return 2;
    if (r.lpIndicator == nullptr || r.lpValue == nullptr) return SQL_NULL_DATA;
    return Load<int32_t>(r.lpIndicator);
}

uint16_t TruthOf(const ValueRef& r) {
    if (r.wKind == sql::VAL_TRUE) return 1;
    // An unbound reference counts as false.
    if (r.lpValue == nullptr) return 0;
    return Load<uint16_t>(r.lpValue);
}

// Bit 1 is less, 2 equal and 4 greater, the outcomes Compare returns; e.g. GE accepts 2|4. For
// LIKE, Compare gives 2 on a match and 1 otherwise, so NOT LIKE accepts 1 and its 4 is never seen.
// An operator not listed accepts nothing and is always false.
unsigned AcceptedOutcomes(uint16_t op) {
    switch (op) {
        case sql::OP_LIKE:
        case sql::OP_EQ:
            return 2;
        case sql::OP_NE:
        case sql::OP_NE2:
        case sql::OP_NOTLIKE:
            return 1 | 4;
        case sql::OP_GE:
            return 2 | 4;
        case sql::OP_LE:
            return 1 | 2;
        case sql::OP_GT:
            return 4;
        case sql::OP_LT:
            return 1;
        default:
            return 0;
    }
}

// Matches case-insensitively, with % for any run and _ for one character, and no escape. On a
// mismatch it returns to the last %, letting it swallow one more character. Example, "abc" against
// "a%c": a matches, % records pattern 2 and text 1, c fails against b, so it retries at text 2, c
// matches, and pattern and text end together.
bool LikeMatch(const char* s, size_t sn, const char* p, size_t pn) {
    size_t si = 0, pi = 0;
    size_t starP = SIZE_MAX, starS = 0;
    while (si < sn) {
        if (pi < pn && p[pi] == '%') {
            starP = ++pi;
            starS = si;
        } else if (pi < pn && (p[pi] == '_' || Fold(static_cast<uint8_t>(p[pi])) ==
                                                   Fold(static_cast<uint8_t>(s[si])))) {
            ++pi;
            ++si;
        } else if (starP != SIZE_MAX) {
            pi = starP;
            si = ++starS;
        } else {
            return false;
        }
    }
    while (pi < pn && p[pi] == '%') ++pi;
    // Trailing % signs match the empty rest, so "ab" matches "ab%".
    return pi == pn;
}

// The value goes to dst+offset and its 4-byte indicator to dst+indicatorOffset. A null value,
// forced or real, zeroes the whole field; makeNull nulls even a value whose indicator says
// otherwise.
void CopyToRecord(const ValueRef& r, uint8_t* dst, size_t offset, size_t indicatorOffset,
                  bool makeNull) {
    int32_t ind = makeNull ? int32_t(SQL_NULL_DATA) : IndicatorOf(r);
    const size_t len = r.cbLength > 0 ? static_cast<size_t>(r.cbLength) : 0;
    uint8_t* out = dst + offset;
    // The usual numbers, whose field is exactly their storage, in one move.
    if (ind != SQL_NULL_DATA && r.lpValue != nullptr) {
        if (r.fSqlType == SQL_DOUBLE && len == 8) {
            std::memcpy(out, r.lpValue, 8);
            Store<int32_t>(dst + indicatorOffset, ind);
            return;
        }
        if (r.fSqlType == SQL_INTEGER && len == 4) {
            std::memcpy(out, r.lpValue, 4);
            Store<int32_t>(dst + indicatorOffset, ind);
            return;
        }
    }
    if (ind == SQL_NULL_DATA || r.lpValue == nullptr) {
        std::memset(out, 0, len);
        ind = SQL_NULL_DATA;
    } else if (IsTextSqlType(r.fSqlType)) {
        const char* text = static_cast<const char*>(r.lpValue);
        // Text is copied up to its zero and the rest zero-filled; text filling all len bytes is
        // stored with no terminator inside the field.
        size_t n = strnlen(text, len);
        std::memcpy(out, text, n);
        std::memset(out + n, 0, len - n);
    } else {
        size_t n = StorageSize(r.fSqlType);
        // An unknown storage size (0) or one larger than the field copies just the field's length,
        // so the record field is never overrun.
        if (n == 0 || n > len) n = len;
        std::memcpy(out, r.lpValue, n);
        if (n < len) std::memset(out + n, 0, len - n);
    }
    Store<int32_t>(dst + indicatorOffset, ind);
}

namespace {

// ---- binding ----

struct Binder {
    STMT* s;
    sql::CompiledStatement& cs;
    Runtime& run;

    // A literal or parameter converted into the reference's own storage (or a
    // block when the value is longer).
    // A parameter's SQL_C_CHAR text is in the connection's narrow character
    // set; a literal of the statement's text is already in the code page.
    int Convert(
        ValueRef& r, SQLSMALLINT cType, const void* src, SQLLEN srcLen, size_t textMax,
        platform::codepage::NarrowCharset charset = platform::codepage::NarrowCharset::CodePage) {
        ConvertTarget t;
        t.sqlType = r.fSqlType;
        t.length = r.cbLength > 0 ? static_cast<uint32_t>(r.cbLength) : 0;
        // Text needs room for textMax characters plus a zero; every other type uses the inline
        // storage.
        size_t need = IsTextSqlType(r.fSqlType) ? textMax + 1 : sizeof r.storage;
        if (need <= sizeof r.storage) {
            t.storage = r.storage;
            t.storageSize = sizeof r.storage;
        } else {
            t.storage = run.Allocate(need);
            t.storageSize = need;
        }
        ConvertedValue v;
        Err e = ConvertFromClient(cType, src, srcLen, t, &v, charset);
        // An unrepresentable character is reported with its code point's name; truncation is
        // accepted and the value bound as converted.
        if (e == Err::CharacterNotRepresentable) {
            SetNamedErrorIfNone(s, e, platform::codepage::CodePointName(v.unrepresentable));
            return -1;
        }
        if (e != Err::None && e != Err::DataTruncated) {
            SetErrorIfNone(s, e);
            return -1;
        }
        // The reference takes whatever value pointer the conversion returned, with its indicator
        // kept in storageInd.
        r.lpValue = const_cast<void*>(v.value);
        r.storageInd = v.indicator;
        r.lpIndicator = &r.storageInd;
        return 0;
    }

    int BindFixed(ValueRef& r) {
        const char* text = static_cast<const char*>(r.lpSource);
        // A literal with no source text binds as null, using the inline storage so lpValue stays
        // non-null.
        if (text == nullptr) {
            r.storageInd = SQL_NULL_DATA;
            r.lpValue = r.storage;
            r.lpIndicator = &r.storageInd;
            return 0;
        }
        // textMax is the literal's own length, so a long literal gets a block just big enough.
        return Convert(r, SQL_C_CHAR, text, SQL_NTS, std::strlen(text));
    }

    int BindParam(ValueRef& r) {
        // An index past the parameter list, or an entry never bound as a parameter, is reported as
        // too few parameters bound.
        if (r.wIndex >= cs.params.size() || cs.params[r.wIndex].wKind != sql::VAL_PARAM) {
            SetErrorIfNone(s, Err::FewerParametersBound);
            return -1;
        }
        const ValueRef& p = cs.params[r.wIndex];
        const SQLLEN len = BoundLength(s, p);
        SQLSMALLINT cType = p.fCType;
        if (cType == SQL_C_DEFAULT) cType = DefaultClientType(p.fSqlType);
        // The SQLPutData path applies only when the application passed a length pointer and the
        // bound length marks data at execution.
        if (p.pcbClient != nullptr && IsDataAtExec(len)) {
            // The value SQLPutData sent; none sent is a null value.
            const SentValue* v = SentValueOf(s, r.wIndex);
            // Without a sent value the call order is wrong, reported as a function sequence error.
            if (v == nullptr) {
                SetErrorIfNone(s, Err::FunctionSequenceError);
                return -1;
            }
            // An empty value still gets a non-null pointer, the single zero byte of kNoBytes.
            static const uint8_t kNoBytes[1] = {0};
            const void* data = v->bytes.empty() ? kNoBytes : v->bytes.data();
            // A value marked null or never sent in any piece converts as SQL_NULL_DATA; otherwise
            // its byte count is the length.
            const SQLLEN sent = (v->isNull || v->pieces == 0)
                                    ? SQL_NULL_DATA
                                    : static_cast<SQLLEN>(v->bytes.size());
            return Convert(r, cType, data, sent, kMaxClientText, NarrowCharsetOf(s));
        }
        return Convert(r, cType, p.lpSource, len, kMaxClientText, NarrowCharsetOf(s));
    }

    void Invalid(const char* what, size_t a, long b = -1) {
        // Reports only under the Debug trace family; b below 0 means the message has one index.
        if (!trace::On(trace::Family::Debug)) return;
        if (b < 0)
            trace::Printf("\r\nLockDataPointer: Invalid source for %s %04x", what, unsigned(a));
        else
            trace::Printf("\r\nLockDataPointer: Invalid source for %s %04x, %04x", what,
                          unsigned(a), unsigned(b));
    }

    // Binds r when its kind is in the allowed set (bit k = kind k).
    int Bind(ValueRef& r, unsigned allowed, const char* what, size_t a, long b = -1) {
        // Clearing both first means a reference that ends unbound reads as null through
        // IndicatorOf.
        r.lpValue = nullptr;
        r.lpIndicator = nullptr;
        const uint16_t k = r.wKind;
        if (k == sql::VAL_NONE && (allowed & 1u)) return 0;
        // Kinds above 9 fall outside the mask. A disallowed or unknown kind is traced and left
        // unbound, yet returns 0, so binding goes on.
        if (k > 9 || !(allowed & (1u << k))) {
            Invalid(what, a, b);
            return 0;
        }
        switch (k) {
            case sql::VAL_FIXED:
                return BindFixed(r);
            case sql::VAL_PARAM:
                return BindParam(r);
            case sql::VAL_FIELD:
                if (r.wIndex >= cs.slots.size()) break;
                r.lpValue = cs.slots[r.wIndex].lpValue;
                r.lpIndicator = &cs.slots[r.wIndex].indicator;
                return 0;
            case sql::VAL_EXPR:
            case sql::VAL_COND:
                if (r.wIndex >= cs.nodes.size()) break;
                r.lpValue = cs.nodes[r.wIndex].result.lpValue;
                r.lpIndicator = cs.nodes[r.wIndex].result.lpIndicator;
                return 0;
            case sql::VAL_COLAGG: {
                // Column aggregates live in the first row record: the value at its offset, its
                // indicator in the area after wRowRecLen, 4 bytes each, so index 2 with wRowRecLen
                // 40 puts the indicator at 48. An empty buffer leaves the reference unbound.
                if (r.wIndex >= cs.colAggs.size() || cs.rowBuffer[0].empty()) break;
                uint8_t* row = cs.rowBuffer[0].data();
                r.lpValue = row + cs.colAggs[r.wIndex].wOffset;
                r.lpIndicator =
                    reinterpret_cast<int32_t*>(row + cs.wRowRecLen + 4u * size_t(r.wIndex));
                return 0;
            }
            case sql::VAL_AGG:
                if (r.wIndex >= cs.aggs.size()) break;
                r.lpValue = cs.aggs[r.wIndex].result.lpValue;
                r.lpIndicator = cs.aggs[r.wIndex].result.lpIndicator;
                return 0;
            case sql::VAL_INLIST:
                if (r.wIndex >= cs.inLists.size()) break;
                r.lpValue = cs.inLists[r.wIndex].node.result.lpValue;
                r.lpIndicator = cs.inLists[r.wIndex].node.result.lpIndicator;
                return 0;
            case sql::VAL_TRUE:
                // A constant true binds to a truth value of 1 in its own storage, whatever the
                // reference held.
                Store<uint16_t>(r.storage, 1);
                r.storageInd = 2;
                r.lpValue = r.storage;
                r.lpIndicator = &r.storageInd;
                return 0;
            default:
                break;
        }
        Invalid(what, a, b);
        return 0;
    }

    // A result in the reference's own storage (a block when longer).
    void OwnResult(ValueRef& r) {
        // One byte beyond cbLength for a terminating zero; the result starts out null until
        // evaluation stores into it.
        size_t need = r.cbLength > 0 ? static_cast<size_t>(r.cbLength) + 1 : 1;
        r.lpValue = need <= sizeof r.storage ? static_cast<void*>(r.storage) : run.Allocate(need);
        std::memset(r.storage, 0, sizeof r.storage);
        r.storageInd = SQL_NULL_DATA;
        r.lpIndicator = &r.storageInd;
    }
};

// Builds the allowed-kinds mask for Bind: Kinds({4, 9}) sets bits 4 and 9, 0x210.
constexpr unsigned Kinds(std::initializer_list<int> ks) {
    unsigned m = 0;
    for (int k : ks) m |= 1u << k;
    return m;
}

}  // namespace

// Results are given their storage before any operand is bound, since binding a reference to a
// node, aggregate or IN list copies that result's pointers; the other order would copy null
// pointers. Any failure returns -1 at once with the error already set.
int LockDataPointer(STMT* s) {
    sql::CompiledStatement& cs = s->compiled;
    Runtime& run = s->exec.run;
    Binder b{s, cs, run};

    // 1. Source tables, their buffers and the column slots' buffers.
    if (PrepareSourceTables(s) < 0) return -1;
    // 2, 3. Node and aggregate results in their own storage.
    for (sql::ExprNode& n : cs.nodes) b.OwnResult(n.result);
    for (sql::Aggregate& a : cs.aggs) b.OwnResult(a.result);
    // 5. IN lists.
    const unsigned listValues = Kinds({1, 2, 7});
    for (size_t i = 0; i < cs.inLists.size(); ++i) {
        sql::InList& l = cs.inLists[i];
        b.OwnResult(l.node.result);
        if (b.Bind(l.node.left, Kinds({1, 2, 7}), "InClause", i) < 0) return -1;
        for (size_t v = 0; v < l.values.size(); ++v) {
            sql::ValueRef& val = l.values[v];
            // Each value takes the list's comparison type before it is converted.
            if (val.wKind == sql::VAL_FIXED || val.wKind == sql::VAL_PARAM)
                val.fSqlType = sql::FixedOperandType(l.node.result.fSqlType);
            if (b.Bind(val, listValues, "InClause", i, long(v)) < 0) return -1;
        }
    }
    // 6. Node operands.
    const unsigned operands = Kinds({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    for (size_t i = 0; i < cs.nodes.size(); ++i) {
        sql::ExprNode& n = cs.nodes[i];
        if (b.Bind(n.left, operands, "lpExpression", i, 0) < 0) return -1;
        if (b.Bind(n.right, operands, "lpExpression", i, 1) < 0) return -1;
    }
    // 4. The WHERE and HAVING truth values.
    if (b.Bind(cs.where, Kinds({4, 9}), "lpExpression", 0) < 0) return -1;
    if (b.Bind(cs.having, Kinds({4, 9}), "lpExpression", 0) < 0) return -1;
    // 7. Referenced columns.
    for (size_t i = 0; i < cs.colAggs.size(); ++i)
        if (b.Bind(cs.colAggs[i], Kinds({1, 2, 3, 4, 7}), "lpColAgg", i) < 0) return -1;
    // 8. Aggregate inputs.
    for (size_t i = 0; i < cs.aggs.size(); ++i) {
        // COUNT(*) has no input to bind.
        if (cs.aggs[i].result.wAggKind == sql::AGG_COUNT_ALL) continue;
        if (b.Bind(cs.aggs[i].input, Kinds({2, 5}), "input to lpAgg", i) < 0) return -1;
    }
    // 9. Result columns.
    for (size_t i = 0; i < cs.resultCols.size(); ++i)
        if (b.Bind(cs.resultCols[i], Kinds({1, 2, 3, 4, 5, 6, 7}), "lpColRes", i) < 0) return -1;
    // 10, 11. Filters and condition groups.
    for (size_t t = 0; t < cs.tables.size(); ++t) {
        // Each run starts with no table on its null row and every IN-list position at the start.
        run.tables[t].fNullRow = 0;
        run.tables[t].wInListPos = 0;
        if (b.Bind(cs.tables[t].filter, Kinds({4, 9}), "lpExpression", t) < 0) return -1;
    }
    for (size_t g = 0; g < cs.groups.size(); ++g) {
        // Groups start unmatched on each run.
        cs.groups[g].fMatched = 0;
        if (b.Bind(cs.groups[g].truth, Kinds({4, 9}), "lpExpression", g) < 0) return -1;
    }
    // resultSources takes the result columns with the pointers just bound, and bound marks the
    // binding complete.
    run.resultSources = cs.resultCols;
    run.bound = true;
    return 0;
}

// ---- evaluation ----

namespace {

struct Evaluator {
    STMT* s;
    sql::CompiledStatement& cs;
    Runtime& run;
    bool nullRowPass;  // evaluating for a null row of an outer join
    // Set only for the nodes evaluated after grouping; it changes how DOUBLE arithmetic treats a
    // null operand.
    bool afterGrouping;

    bool IsNull(const ValueRef& r) const {
        if (r.wKind == sql::VAL_TRUE) return false;
        if (IndicatorOf(r) == SQL_NULL_DATA) return true;
        // On a null-row pass a column of a table flagged with fNullRow is null even when its
        // slot's indicator says otherwise.
        if (nullRowPass && r.wKind == sql::VAL_FIELD && r.wIndex < cs.slots.size()) {
            uint16_t t = cs.slots[r.wIndex].wTable;
            if (t < run.tables.size() && run.tables[t].fNullRow) return true;
        }
        return false;
    }

    // Returns 0 so the caller's loop stops; the first error set is kept.
    int Fail() {
        SetErrorIfNone(s, Err::SyntaxInvalidExpression);
        return 0;
    }

    // Outcome of comparing a with b in the comparison type: 1 less, 2 equal,
    // 4 greater; 0 when either is unusable.
    unsigned Compare(const ValueRef& a, const ValueRef& b, int16_t type, uint16_t op) {
        const void* pa = a.lpValue;
        const void* pb = b.lpValue;
        int c = 0;
        switch (type) {
            case SQL_CHAR:
            case SQL_VARCHAR:
            case SQL_LONGVARCHAR: {
                // In a text comparison a non-text operand gives outcome 0, which no operator
                // accepts, so the comparison is false.
                if (!IsTextSqlType(a.fSqlType) || !IsTextSqlType(b.fSqlType)) return 0;
                const char* ta = static_cast<const char*>(pa);
                const char* tb = static_cast<const char*>(pb);
                const size_t la = TextLength(a, ta), lb = TextLength(b, tb);
                if (op == sql::OP_LIKE || op == sql::OP_NOTLIKE)
                    return LikeMatch(ta, la, tb, lb) ? 2 : 1;
                c = CompareText(ta, la, tb, lb);
                break;
            }
            case SQL_FLOAT:
            case kSqlReal:
            case SQL_DOUBLE:
            case SQL_TIMESTAMP: {
                if (!IsComparedNumberType(a.fSqlType) || !IsComparedNumberType(b.fSqlType))
                    return 0;
                // Mixed numbers compare as doubles with the tolerance: 2 against 2.000000001 is
                // equal.
                double d = AsDouble(a.fSqlType, pa) - AsDouble(b.fSqlType, pb);
                c = std::fabs(d) < kCompareTolerance ? 0 : (d < 0 ? -1 : 1);
                break;
            }
            case SQL_TINYINT:
            case SQL_SMALLINT:
            case SQL_INTEGER:
            case SQL_DATE:
            case SQL_TIME: {
                if (!IsComparedNumberType(a.fSqlType) || !IsComparedNumberType(b.fSqlType))
                    return 0;
                // When ComparesWholeNumbers says so, integers compare exactly, free of the
                // tolerance and of double rounding.
                if (ComparesWholeNumbers(a.fSqlType, b.fSqlType)) {
                    c = Sign(AsInteger(a.fSqlType, pa), AsInteger(b.fSqlType, pb));
                } else {
                    double d = AsDouble(a.fSqlType, pa) - AsDouble(b.fSqlType, pb);
                    c = std::fabs(d) < kCompareTolerance ? 0 : (d < 0 ? -1 : 1);
                }
                break;
            }
            default:
                c = 0;
                break;
        }
        return c < 0 ? 1 : (c == 0 ? 2 : 4);
    }

    // A comparison node (or an IN list's comparison) with its null rules.
    uint16_t Comparison(const ValueRef& a, const ValueRef& b, int16_t type, uint16_t op) {
        const unsigned accept = AcceptedOutcomes(op);
        const bool na = IsNull(a) || a.lpValue == nullptr;
        const bool nb = IsNull(b) || b.lpValue == nullptr;
        // Two nulls satisfy = and LIKE, one null satisfies only <>, != and NOT LIKE, and every
        // other case with a null is false; so NULL >= NULL is false while NULL = NULL is true.
        if (na && nb) return (op == sql::OP_LIKE || op == sql::OP_EQ) ? 1 : 0;
        if (na || nb)
            return (op == sql::OP_NE || op == sql::OP_NE2 || op == sql::OP_NOTLIKE) ? 1 : 0;
        const unsigned outcome = Compare(a, b, type, op);
        return (outcome & accept) ? 1 : 0;
    }

    void SetTruth(ValueRef& res, uint16_t v) {
        Store<uint16_t>(res.lpValue, v);
        // 2 is the byte size of the stored truth value, marking it not null.
        res.storageInd = 2;
    }

    int Arithmetic(sql::ExprNode& n) {
        ValueRef& res = n.result;
        const ValueRef& l = n.left;
        const ValueRef& r = n.right;
        switch (res.fSqlType) {
            case SQL_SMALLINT:
            // SMALLINT and DATE arithmetic runs on 16-bit unsigned values and keeps the low 16
            // bits: a day number plus 30 adds as expected, while 5 - 10 stores 65531. Division is
            // unsigned too, and dividing by zero gives null.
            case SQL_DATE: {
                if (IsNull(l) || IsNull(r)) {
                    res.storageInd = SQL_NULL_DATA;
                    return 1;
                }
                if (!IsComparedNumberType(l.fSqlType) || !IsComparedNumberType(r.fSqlType))
                    return Fail();
                const int32_t a = static_cast<uint16_t>(AsInteger(l.fSqlType, l.lpValue));
                const int32_t b = static_cast<uint16_t>(AsInteger(r.fSqlType, r.lpValue));
                int32_t v;
                switch (n.wOp) {
                    case sql::OP_ADD:
                        v = a + b;
                        break;
                    case sql::OP_SUB:
                        v = a - b;
                        break;
                    case sql::OP_MUL:
                        v = static_cast<int32_t>(static_cast<uint32_t>(a) *
                                                 static_cast<uint32_t>(b));
                        break;
                    default:
                        if (b == 0) {
                            res.storageInd = SQL_NULL_DATA;
                            return 1;
                        }
                        v = static_cast<int32_t>(static_cast<uint16_t>(a) /
                                                 static_cast<uint16_t>(b));
                        break;
                }
                Store<uint16_t>(res.lpValue, static_cast<uint16_t>(v));
                res.storageInd = 2;
                return 1;
            }
            case SQL_DOUBLE: {
                double x[2] = {0, 0};
                const ValueRef* ops[2] = {&l, &r};
                for (int i = 0; i < 2; ++i) {
                    const ValueRef& o = *ops[i];
                    if (IsNull(o)) {
                        // Before grouping a null operand counts as 0, so null + 5 is 5; after
                        // grouping it makes the result null.
                        if (afterGrouping) {
                            res.storageInd = SQL_NULL_DATA;
                            return 1;
                        }
                        continue;  // a null operand counts as 0
                    }
                    // Dates, times and timestamps are refused in DOUBLE arithmetic.
                    if (!IsComparedNumberType(o.fSqlType) || o.fSqlType == SQL_DATE ||
                        o.fSqlType == SQL_TIME || o.fSqlType == SQL_TIMESTAMP)
                        return Fail();
                    x[i] = AsDouble(o.fSqlType, o.lpValue);
                    if (std::fabs(x[i]) < kZero) x[i] = 0;
                }
                double v;
                switch (n.wOp) {
                    case sql::OP_ADD:
                        v = x[0] + x[1];
                        break;
                    case sql::OP_SUB:
                        v = x[0] - x[1];
                        break;
                    case sql::OP_MUL:
                        v = x[0] * x[1];
                        break;
                    default:
                        // A divisor near zero yields 0 rather than an infinity.
                        v = std::fabs(x[1]) < kZero ? 0 : x[0] / x[1];
                        break;
                }
                Store<double>(res.lpValue, v);
                res.storageInd = 8;
                return 1;
            }
            default:
                return Fail();
        }
    }

    int Bitwise(sql::ExprNode& n) {
        ValueRef& res = n.result;
        const ValueRef& l = n.left;
        const ValueRef& r = n.right;
        if (IsNull(l) || IsNull(r)) {
            res.storageInd = SQL_NULL_DATA;
            return 1;
        }
        // Only TINYINT, SMALLINT and INTEGER operands are read; anything else fails the
        // expression.
        auto read = [](const ValueRef& o, int64_t* v) {
            switch (o.fSqlType) {
                case SQL_TINYINT:
                case SQL_SMALLINT:
                case SQL_INTEGER:
                    *v = AsInteger(o.fSqlType, o.lpValue);
                    return true;
                default:
                    return false;
            }
        };
        int64_t a, b;
        if (!read(l, &a) || !read(r, &b)) return Fail();
        int64_t v;
        switch (n.wOp) {
            case sql::OP_BITAND:
                v = a & b;
                break;
            case sql::OP_BITOR:
                v = a | b;
                break;
            case sql::OP_BITXOR:
                v = a ^ b;
                break;
            default:
                return Fail();
        }
        // The 64-bit result keeps only the bits the result type holds.
        switch (res.fSqlType) {
            case SQL_TINYINT:
                Store<uint8_t>(res.lpValue, static_cast<uint8_t>(v));
                res.storageInd = 1;
                return 1;
            case SQL_SMALLINT:
                Store<int16_t>(res.lpValue, static_cast<int16_t>(v));
                res.storageInd = 2;
                return 1;
            case SQL_INTEGER:
                Store<int32_t>(res.lpValue, static_cast<int32_t>(v));
                res.storageInd = 4;
                return 1;
            default:
                return Fail();
        }
    }

    int Node(sql::ExprNode& n) {
        ValueRef& res = n.result;
        if (res.lpValue == nullptr) return 1;  // unbound: nothing to hold a result
        const uint16_t op = n.wOp;
        if (sql::IsArithmetic(op)) return Arithmetic(n);
        if (sql::IsBitwise(op)) return Bitwise(n);
        switch (op) {
            case sql::OP_ISNULL:
                SetTruth(res, IsNull(n.left) ? 1 : 0);
                return 1;
            case sql::OP_NOTNULL:
                SetTruth(res, IsNull(n.left) ? 0 : 1);
                return 1;
            case sql::OP_AND:
                // Truth values are 0 or 1, so bitwise & and | act as AND and OR; the operands'
                // indicators are not consulted, and an unbound operand reads as false.
                SetTruth(res, TruthOf(n.left) & TruthOf(n.right));
                return 1;
            case sql::OP_OR:
                SetTruth(res, TruthOf(n.left) | TruthOf(n.right));
                return 1;
            case sql::OP_IN:
            case sql::OP_NOTIN: {
                uint16_t found = 0;
                // Each list value is compared with the list's left operand through Comparison with
                // =, so a null left operand matches a null list value. The list's own result
                // records the outcome as well.
                if (n.right.wKind == sql::VAL_INLIST && n.right.wIndex < cs.inLists.size()) {
                    sql::InList& l = cs.inLists[n.right.wIndex];
                    const int16_t type = l.node.result.fSqlType;
                    for (const ValueRef& v : l.values) {
                        if (Comparison(l.node.left, v, type, sql::OP_EQ)) {
                            found = 1;
                            break;
                        }
                    }
                    if (l.node.result.lpValue) SetTruth(l.node.result, found);
                }
                // NOT IN is the inverse of found, so when the right operand is not an IN list
                // within range, IN is false and NOT IN true.
                SetTruth(res, op == sql::OP_IN ? found : uint16_t(found ^ 1));
                return 1;
            }
            default:
                // Every other operator is a comparison, whose result's fSqlType names the type to
                // compare in.
                SetTruth(res, Comparison(n.left, n.right, res.fSqlType, op));
                return 1;
        }
    }
};

}  // namespace

// For table t's current row: decodes it, or makes its columns null for an outer join's null row;
// evaluates every row node; then writes the column aggregates into the first row record. A failed
// node returns 0 before anything is written.
int EvaluateRow(STMT* s, uint16_t t, bool notNullRow) {
    sql::CompiledStatement& cs = s->compiled;
    Runtime& run = s->exec.run;
    TableScan& ts = run.tables[t];
    if (notNullRow) {
        decode::DecodeTable(*s, t);
    } else {
        // A null row: every column of the table is null, in every later pass too.
        for (uint16_t i : ts.slots) cs.slots[i].indicator = SQL_NULL_DATA;
    }
    if (!EvaluateNodes(s, !notNullRow)) return 0;
    uint8_t* row = cs.rowBuffer[0].data();
    // Without a row record there is nothing to copy.
    if (row == nullptr) return 1;
    const size_t indArea = cs.wRowRecLen;
    for (uint16_t i : ts.fieldAggs) {
        const ValueRef& r = cs.colAggs[i];
        // On a null row, this table's columns are written as null whatever their slots hold.
        CopyToRecord(r, row, r.wOffset, indArea + 4u * i, !notNullRow);
    }
    for (uint16_t i : run.otherAggs) {
        const ValueRef& r = cs.colAggs[i];
        // Column aggregates not tied to this table are copied as they are, even on a null row.
        CopyToRecord(r, row, r.wOffset, indArea + 4u * i, false);
    }
    return 1;
}

int EvaluateNodes(STMT* s, bool nullRowPass) {
    sql::CompiledStatement& cs = s->compiled;
    Evaluator ev{s, cs, s->exec.run, nullRowPass, false};
    for (sql::ExprNode& n : cs.nodes) {
        // Nodes marked AGG_ALREADY wait for EvaluateAggregateNodes after grouping; the first
        // failing node stops the pass.
        if (n.result.wAggKind == sql::AGG_ALREADY) continue;
        if (!ev.Node(n)) return 0;
    }
    return 1;
}

int EvaluateAggregateNodes(STMT* s) {
    sql::CompiledStatement& cs = s->compiled;
    Evaluator ev{s, cs, s->exec.run, false, true};
    for (sql::ExprNode& n : cs.nodes) {
        // Evaluates just the AGG_ALREADY nodes, with null DOUBLE operands making results null.
        if (n.result.wAggKind != sql::AGG_ALREADY) continue;
        if (!ev.Node(n)) return 0;
    }
    return 1;
}

}  // namespace vantor::exec
