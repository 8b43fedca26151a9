#pragma once
// Dictionary record types: one TABLEDEF per virtual table, one COLUMNDEF per
// column. The dictionary's constant data lives in schema/ (dictionary.h gives
// the lists and the lookups); the connection holds a copy of the table list.

#include <cstdint>

namespace vantor {

// One column of a virtual table. Column arrays are constant and end with an
// entry whose name is null; several tables may share one array, in which case
// `tableOnly` says which entries belong to which table.
struct COLUMNDEF {
    const char* name = nullptr;  // upper case, words joined by "_"; null ends the array
    int16_t sqlType = 0;         // SQL_VARCHAR, SQL_SMALLINT, SQL_INTEGER, SQL_DOUBLE,
                                 // SQL_TINYINT, SQL_LONGVARCHAR, SQL_DATE or SQL_TIME
    uint16_t size = 0;           // VARCHAR: field width including the terminating zero (61 holds
                                 // 60 characters); LONGVARCHAR: 16; else the binary width
                                 // (1 tinyint, 2 smallint and date, 4 integer and time, 8 double)
    uint16_t scale = 0;          // decimal digits reported; schema::kScaleUnitDecimals and
                                 // schema::kScaleQtyDecimals stand for the company's settings
    uint16_t keyIndex = 0;       // file number of an index keyed by this column, 0 = none;
                                 // schema::kRecordNumberKey = the value is the record number
    uint16_t tableOnly = 0;      // 0 = in every table using the array, else the only table's id
    uint16_t kind = 0;           // decode kind: 0 = the stored field at `offset`, else a rule
                                 // that computes the value (it may start from `offset`)
    uint16_t offset = 0;         // byte offset of the source field within the record
    const char* description = nullptr;  // remark reported by the catalog
};

// One virtual table.
struct TABLEDEF {
    const char* name = nullptr;  // upper case, unique; null only in the end entry of a list
    uint16_t dataFile = 0;       // file number of the data file (one source record per row or
                                 // per group of rows), or of a generated-file slot
    uint16_t indexFile = 0;      // file number of the index ordered by the table's key, 0 = none,
                                 // schema::kRecordNumberKey = the key is the record number
    const COLUMNDEF* columns = nullptr;  // ended by an entry whose name is null
    uint32_t recordLength = 0;           // bytes read per record
    uint16_t id = 0;                     // unique table id (schema::table::...)
};

// Whether a column of the table's (possibly shared) array belongs to the table.
inline bool TableHasColumn(const TABLEDEF& t, const COLUMNDEF& c) {
    return c.tableOnly == 0 || c.tableOnly == t.id;
}

}  // namespace vantor
