#pragma once
// Dictionary record types: one TABLEDEF per virtual table, one COLUMNDEF per
// column. The dictionary's constant data lives in schema/.

#include <cstdint>

namespace vantor {

struct COLUMNDEF;

struct TABLEDEF {
    const char* name = nullptr;  // dictionary name, e.g. "SALES_LEDGER"
    uint16_t number = 0;         // the table's number in the dictionary
    // Filled in by the dictionary: data file, index, columns and relationships.
};

}  // namespace vantor
