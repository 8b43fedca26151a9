// Aggregates, groups and result records.

#include "exec/aggregate.h"

#include <algorithm>
#include <cstring>

#include "base/trace.h"
#include "decode/decode.h"
#include "exec/compare.h"
#include "exec/evaluate.h"
#include "exec/progress.h"
#include "schema/dictionary.h"
#include "store/datafile.h"
#include "value/convert.h"
#include "value/value_bytes.h"

namespace vantor::exec {

namespace {

double AsDouble(int16_t type, const void* p) {
    switch (type) {
        case SQL_TINYINT:
            return LoadTinyInt(p);
        case SQL_SMALLINT:
            return Load<int16_t>(p);
        case SQL_INTEGER:
            return Load<int32_t>(p);
        case SQL_FLOAT:
        case 7:
            return Load<float>(p);
        case SQL_DOUBLE:
            return Load<double>(p);
        default:
            return 0;
    }
}

int32_t AsInt32(int16_t type, const void* p) {
    switch (type) {
        case SQL_TINYINT:
            return LoadTinyInt(p);
        case SQL_SMALLINT:
            return Load<int16_t>(p);
        case SQL_INTEGER:
            return Load<int32_t>(p);
        default:
            return 0;
    }
}

// A positive declared length wins; otherwise the storage size of the type gives the length.
int32_t ResultLength(const sql::ValueRef& r) {
    return r.cbLength > 0 ? r.cbLength : static_cast<int32_t>(StorageSize(r.fSqlType));
}

// Integer results hold an int32 zero; every other result is treated as holding a double.
void SetZero(sql::ValueRef& r) {
    if (r.fSqlType == SQL_INTEGER)
        Store<int32_t>(r.lpValue, 0);
    else
        Store<double>(r.lpValue, 0.0);
}

// Copies the aggregate's input into its result (MIN, MAX).
void TakeInput(sql::Aggregate& a) {
    // Text is copied only up to its terminating zero within the result length and then terminated,
    // while other types are copied whole; the indicator becomes the full result length either way.
    sql::ValueRef& res = a.result;
    const sql::ValueRef& in = a.input;
    const int32_t len = ResultLength(res);
    if (IsTextSqlType(res.fSqlType)) {
        const char* text = static_cast<const char*>(in.lpValue);
        size_t n = strnlen(text, static_cast<size_t>(len));
        std::memcpy(res.lpValue, text, n);
        static_cast<char*>(res.lpValue)[n] = 0;
    } else {
        std::memcpy(res.lpValue, in.lpValue, static_cast<size_t>(len));
    }
    res.storageInd = len;
}

// A DISTINCT aggregate's input: false when it equals the last value taken in
// the group (the rows come sorted on it), else it becomes the last value.
bool TakeDistinct(sql::Aggregate& a) {
    const sql::ValueRef& in = a.input;
    const uint32_t len = static_cast<uint32_t>(ResultLength(in));
    const int32_t ind = IndicatorOf(in);
    // A value equal to the last one taken is a repeat, because sorted input puts equal values next
    // to each other.
    if (a.haveLast &&
        CompareValues(in.fSqlType, len, a.lastValue.data(), in.lpValue, ind, ind) == 0)
        return false;
    // The copy stops one byte short of the buffer so the terminating zero always fits;
    // ResetAggregates sized the buffer to at least cbLength plus one.
    const size_t n = std::min<size_t>(
        IsTextSqlType(in.fSqlType) ? strnlen(static_cast<const char*>(in.lpValue), len) : len,
        a.lastValue.size() - 1);
    std::memcpy(a.lastValue.data(), in.lpValue, n);
    a.lastValue[n] = 0;
    a.haveLast = true;
    return true;
}

// The output record of the current row or group from the result columns.
void ComposeOutput(STMT* s, uint8_t* out, bool nullPlain) {
    // The value area comes first, then one four-byte indicator per result column starting at
    // wOutRecLen. Plain columns are written as null only when nullPlain is set and they carry no
    // aggregate.
    const size_t indArea = s->compiled.wOutRecLen;
    const std::vector<sql::ValueRef>& cols = s->exec.run.resultSources;
    for (size_t i = 0; i < cols.size(); ++i) {
        const sql::ValueRef& r = cols[i];
        CopyToRecord(r, out, r.wOffset, indArea + 4 * i, nullPlain && r.wAggKind == sql::AGG_NONE);
    }
}

int Append(STMT* s, RESULTFILE& f, const void* record) {
    // On failure the file's error is recorded only if the statement has none yet, and -1 is
    // returned.
    Err e = f.Append(record);
    if (e != Err::None) {
        SetErrorIfNone(s, e);
        return -1;
    }
    return 0;
}

}  // namespace

void ResetAggregates(STMT* s) {
    for (sql::Aggregate& a : s->compiled.aggs) {
        sql::ValueRef& res = a.result;
        // Every group starts with its count at zero and no remembered DISTINCT value.
        a.dwCount = 0;
        a.haveLast = false;
        if (a.fDistinct) {
            // The buffer holds at least 8 bytes plus one for the terminating zero: a cbLength of
            // 20 gives 21 bytes, and 4 gives 9. It only ever grows.
            const size_t need = static_cast<size_t>(std::max(a.input.cbLength, 8)) + 1;
            if (a.lastValue.size() < need) a.lastValue.resize(need);
        }
        if (res.lpValue == nullptr) continue;
        switch (res.wAggKind) {
            case sql::AGG_COUNT:
            case sql::AGG_COUNT_ALL:
                Store<int32_t>(res.lpValue, 0);
                res.storageInd = 4;
                break;
            case sql::AGG_SUM:
                SetZero(res);
                res.storageInd = ResultLength(res);
                break;
            default:
                // AVG, MIN and MAX stay null until a non-null input arrives.
                res.storageInd = SQL_NULL_DATA;
                break;
        }
    }
    s->exec.run.anySelected = false;
}

void AccumulateRow(STMT* s) {
    s->exec.run.anySelected = true;
    for (sql::Aggregate& a : s->compiled.aggs) {
        sql::ValueRef& res = a.result;
        if (res.lpValue == nullptr) continue;
        // COUNT(*) counts every row, nulls included. The other kinds skip null inputs and repeated
        // DISTINCT values before dwCount moves.
        if (res.wAggKind == sql::AGG_COUNT_ALL) {
            ++a.dwCount;
            continue;
        }
        const sql::ValueRef& in = a.input;
        if (IndicatorOf(in) == SQL_NULL_DATA) continue;
        if (a.fDistinct && !TakeDistinct(a)) continue;
        switch (res.wAggKind) {
            case sql::AGG_SUM:
            case sql::AGG_AVG:
                // The first counted input clears the running sum, which turns AVG from null into a
                // value.
                if (a.dwCount == 0) {
                    SetZero(res);
                    res.storageInd = ResultLength(res);
                }
                if (res.fSqlType == SQL_DOUBLE && in.fSqlType == SQL_DOUBLE) {
                    Store<double>(res.lpValue,
                                  Load<double>(res.lpValue) + Load<double>(in.lpValue));
                } else if (res.fSqlType == SQL_INTEGER) {
                    // The addition goes through unsigned arithmetic, so a sum past the int32 range
                    // wraps modulo 2^32 rather than being a signed overflow.
                    Store<int32_t>(res.lpValue,
                                   static_cast<int32_t>(
                                       static_cast<uint32_t>(Load<int32_t>(res.lpValue)) +
                                       static_cast<uint32_t>(AsInt32(in.fSqlType, in.lpValue))));
                } else {
                    Store<double>(res.lpValue,
                                  Load<double>(res.lpValue) + AsDouble(in.fSqlType, in.lpValue));
                }
                break;
            case sql::AGG_MIN:
            case sql::AGG_MAX: {
                // The first non-null input becomes the value. Later inputs replace it only when
                // they are strictly smaller (MIN) or strictly larger (MAX).
                if (a.dwCount == 0) {
                    TakeInput(a);
                    break;
                }
                const int c =
                    CompareValues(res.fSqlType, static_cast<uint32_t>(ResultLength(res)),
                                  res.lpValue, in.lpValue, res.storageInd, IndicatorOf(in));
                if ((res.wAggKind == sql::AGG_MIN && c > 0) ||
                    (res.wAggKind == sql::AGG_MAX && c < 0))
                    TakeInput(a);
                break;
            }
            default:
                break;
        }
        // dwCount ends as the number of inputs taken, which is both the divisor of AVG and the
        // value of COUNT.
        ++a.dwCount;
    }
}

int FinishGroup(STMT* s) {
    sql::CompiledStatement& cs = s->compiled;
    Runtime& run = s->exec.run;
    for (sql::Aggregate& a : cs.aggs) {
        sql::ValueRef& res = a.result;
        if (res.lpValue == nullptr) continue;
        switch (res.wAggKind) {
            case sql::AGG_AVG:
                // With no inputs, AVG stays null. An integer average truncates: a sum of 7 over 2
                // inputs gives 3.
                if (a.dwCount > 0) {
                    if (res.fSqlType == SQL_INTEGER)
                        Store<int32_t>(res.lpValue, Load<int32_t>(res.lpValue) /
                                                        static_cast<int32_t>(a.dwCount));
                    else
                        Store<double>(res.lpValue, Load<double>(res.lpValue) / a.dwCount);
                    res.storageInd = ResultLength(res);
                }
                break;
            case sql::AGG_COUNT:
            case sql::AGG_COUNT_ALL:
                Store<int32_t>(res.lpValue, static_cast<int32_t>(a.dwCount));
                res.storageInd = 4;
                break;
            default:
                break;
        }
    }
    if (!EvaluateAggregateNodes(s)) return -1;
    // When the group had no selected row, its non-aggregate columns come out null.
    ComposeOutput(s, run.outRecord.data(), !run.anySelected);
    int rc = 0;
    // Only a HAVING that evaluates true appends the record; the aggregates are reset whether or
    // not it was written.
    if (TruthOf(cs.having) == 1) rc = Append(s, s->exec.Output(), run.outRecord.data());
    ResetAggregates(s);
    return rc;
}

int WriteSelectedRow(STMT* s) {
    sql::CompiledStatement& cs = s->compiled;
    ExecState& x = s->exec;
    if (cs.fGrouped) {
        // With no group keys and no distinct key, the whole scan is a single group, so each row
        // folds straight into the aggregates; otherwise the row record itself is appended.
        if (cs.groupKeys.empty() && cs.wDistinctKey == sql::kNone) {
            AccumulateRow(s);
            return 0;
        }
        return Append(s, x.Output(), cs.rowBuffer[0].data());
    }
    if (cs.fJoinRecord && Append(s, x.JoinFile(), cs.joinRecord.data()) < 0) return -1;
    // The output record is written when there is no join record or when there are order keys.
    // Otherwise only the row count grows, and BuildResultRecord rebuilds the row at fetch time.
    if (!cs.fJoinRecord || !cs.orderKeys.empty()) {
        // When the row record already is the output record, it is appended unchanged.
        if (x.run.rowIsOutput) return Append(s, x.Output(), cs.rowBuffer[0].data());
        ComposeOutput(s, x.run.outRecord.data(), false);
        return Append(s, x.Output(), x.run.outRecord.data());
    }
    ++x.Output().rows;
    return 0;
}

int ReduceGroups(STMT* s) {
    sql::CompiledStatement& cs = s->compiled;
    ExecState& x = s->exec;
    RESULTFILE& in = x.Input();
    const uint32_t n = in.rows;
    uint8_t* cur = cs.rowBuffer[0].data();
    uint8_t* first = cs.rowBuffer[1].data();
    uint8_t* next = cs.rowBuffer[2].data();
    const size_t size = cs.wRowRecSize;
    // Compares the next record with the group's first record on each group key, by value and
    // indicator; a key with no column entry is skipped.
    auto differs = [&]() {
        for (const sql::SortKey& k : cs.groupKeys) {
            if (k.wIndex >= cs.colAggs.size()) continue;
            const sql::ValueRef& c = cs.colAggs[k.wIndex];
            const size_t ind = size_t(cs.wRowRecLen) + 4u * k.wIndex;
            if (CompareValues(c.fSqlType, static_cast<uint32_t>(c.cbLength), next + c.wOffset,
                              first + c.wOffset, Load<int32_t>(next + ind),
                              Load<int32_t>(first + ind)) != 0)
                return true;
        }
        return false;
    };
    // With keys A, A, B, records 0 and 1 accumulate into A. Record 2 differs, so A's first row
    // goes back into the first buffer, A is finished and B becomes the first row. After the loop,
    // B is finished the same way.
    for (uint32_t k = 0; k < n; ++k) {
        // A stop request is checked before each record, so a cancel ends the reduction with an
        // error instead of a partial result.
        if (StopRequested(s)) {
            SetErrorIfNone(s, Err::Cancelled);
            return -1;
        }
        // A failed read ends the loop early; the group read so far is still finished below.
        if (in.ReadRecord(k, next) != ReadResult::Ok) break;
        if (k == 0 || differs()) {
            if (k > 0) {
                std::memcpy(cur, first, size);
                if (FinishGroup(s) < 0) return -1;
            }
            std::memcpy(first, next, size);
        }
        std::memcpy(cur, next, size);
        AccumulateRow(s);
    }
    if (n > 0) {
        std::memcpy(cur, first, size);
        if (FinishGroup(s) < 0) return -1;
    }
    return 0;
}

int BuildResultRecord(STMT* s, uint32_t r) {
    sql::CompiledStatement& cs = s->compiled;
    Runtime& run = s->exec.run;
    if (trace::On(trace::Family::Write)) {
        trace::Printf("\r\n{BuildResultRecord, dwRec=%04lx, ", static_cast<unsigned long>(r));
        if (!run.tables.empty()) {
            const auto rec = run.tables[0].Current();
            std::string text(rec.begin(), rec.end());
            trace::Write(text.c_str());
        }
    }
    // Nothing can be rebuilt without bound tables, or without a join record of 8 bytes per table
    // (a record number, then a second word).
    if (!run.bound || cs.joinRecord.size() < 8 * cs.tables.size()) return SQL_NO_DATA_FOUND;
    if (s->exec.JoinFile().ReadRecord(r, cs.joinRecord.data()) != ReadResult::Ok)
        return SQL_NO_DATA_FOUND;
    const size_t n = cs.tables.size();
    for (size_t t = 0; t < n; ++t) {
        TableScan& ts = run.tables[t];
        const uint32_t rec = Load<uint32_t>(&cs.joinRecord[8 * t]);
        const uint32_t sub = Load<uint32_t>(&cs.joinRecord[8 * t + 4]);
        // 0xFFFFFFFF marks a table with no matching row, and its scan is left as it is.
        if (rec == 0xFFFFFFFFu) continue;
        ts.dwRecord = rec;
        // The second word depends on the table: the sub-file row for INVOICE_ITEM, the chart for
        // CATEGORY, and the sub-row for any other table.
        if (cs.tables[t].table->id == schema::table::INVOICE_ITEM) {
            ts.dwSubFileRow = sub;
            ts.dwSubRow = 0;
        } else if (cs.tables[t].table->id == schema::table::CATEGORY) {
            // A CATEGORY row's join record holds its chart.
            if (!decode::SeekChart(*s, static_cast<uint16_t>(t), sub)) return SQL_NO_DATA_FOUND;
            ts.dwSubRow = 0;
        } else {
            ts.dwSubRow = sub;
        }
        const uint32_t len = ts.data ? ts.data->dwRecLen : 0;
        ts.current = nullptr;
        // A read shorter than the record length counts as no data.
        if (len == 0 || store::ReadRec(ts.data, rec, ts.record.data()) < len)
            return SQL_NO_DATA_FOUND;
        ts.dwSubRows = decode::RowsInRecord(*s, static_cast<uint16_t>(t));
    }
    // Every table is present but those the join record marks as a null row.
    for (size_t t = 0; t < n; ++t) {
        const bool present = Load<uint32_t>(&cs.joinRecord[8 * t]) != 0xFFFFFFFFu;
        if (!EvaluateRow(s, static_cast<uint16_t>(t), present)) return -1;
    }
    // When the row record is not itself the output record, the composed output record is copied
    // into the first row buffer, cut to the smaller of the two sizes.
    if (!run.rowIsOutput) {
        ComposeOutput(s, run.outRecord.data(), false);
        std::memcpy(cs.rowBuffer[0].data(), run.outRecord.data(),
                    std::min(run.outRecord.size(), cs.rowBuffer[0].size()));
    }
    return 1;
}

}  // namespace vantor::exec
