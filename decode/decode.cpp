// Record decoding of stored fields: the value of a column of kind 0 is the
// field at its offset in the record, read as its SQL type; dates of day 0 and
// fields of all 0xFF bytes are null (whole numbers and long text never are,
// except in UPDATE_LEDGER); text runs to its first zero and loses trailing
// blanks. Computed kinds read as null here.

#include "decode/decode.h"

#include <algorithm>
#include <cstring>

#include "exec/convert.h"
#include "schema/dictionary.h"

namespace vantor::decode {

namespace {

bool IsText(int16_t t) {
    return t == SQL_CHAR || t == SQL_VARCHAR || t == SQL_LONGVARCHAR;
}

bool NeverNull(const TABLEDEF& table, int16_t type) {
    if (table.id == schema::table::UPDATE_LEDGER) return false;
    return type == SQL_TINYINT || type == SQL_LONGVARCHAR || type == SQL_INTEGER ||
           type == SQL_SMALLINT;
}

}  // namespace

size_t SlotSize(const COLUMNDEF& column) {
    if (column.sqlType == SQL_LONGVARCHAR) return exec::kMaxLongText + 1;
    // Computed values may be wider than the stored field they start from.
    return std::max<size_t>(size_t(column.size) + 1, 64);
}

int PrepareTable(STMT& s, uint16_t t) {
    const TABLEDEF& def = *s.compiled.tables[t].table;
    exec::TableScan& ts = s.exec.run.tables[t];
    ts.record.assign(def.recordLength, 0);
    return 0;
}

void CompanionFiles(const TABLEDEF&, std::vector<int>&) {}

uint32_t RowsInRecord(STMT&, uint16_t) {
    return 1;
}

bool NextSubFile(STMT&, uint16_t) {
    return false;
}

void DecodeTable(STMT& s, uint16_t t) {
    sql::CompiledStatement& cs = s.compiled;
    const TABLEDEF& def = *cs.tables[t].table;
    exec::TableScan& ts = s.exec.run.tables[t];
    const uint8_t* rec = ts.record.data();
    const size_t recLen = ts.record.size();
    for (uint16_t i : ts.slots) {
        sql::ColumnSlot& slot = cs.slots[i];
        const COLUMNDEF& c = *slot.column;
        auto* out = static_cast<uint8_t*>(slot.lpValue);
        const size_t size = c.size;
        if (c.kind != 0 || size_t(c.offset) + size > recLen) {
            std::memset(out, 0, std::min<size_t>(size + 1, SlotSize(c)));
            slot.indicator = SQL_NULL_DATA;
            continue;
        }
        const uint8_t* field = rec + c.offset;
        if (IsText(c.sqlType)) {
            const size_t width = size;
            size_t n = 0;
            while (n < width && field[n] != 0) ++n;
            while (n > 0 && field[n - 1] == ' ') --n;
            std::memcpy(out, field, n);
            out[n] = 0;
        } else {
            std::memcpy(out, field, size);
        }
        slot.indicator =
            static_cast<int32_t>(c.sqlType == SQL_VARCHAR && size > 0 ? size - 1 : size);
        bool isNull;
        if (c.sqlType == SQL_DATE) {
            isNull = size >= 2 && field[0] == 0 && field[1] == 0;
        } else if (NeverNull(def, c.sqlType)) {
            isNull = false;
        } else {
            isNull =
                size > 0 && std::all_of(field, field + size, [](uint8_t b) { return b == 0xFF; });
        }
        if (isNull) slot.indicator = SQL_NULL_DATA;
    }
}

}  // namespace vantor::decode
