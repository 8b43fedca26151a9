#pragma once
// Column rules by decode kind (see decode/columns.cpp).

#include <cstdint>

#include "decode/table.h"

namespace vantor::decode {

enum class Status {
    Value,  // out holds the value; the null rules of the column's type apply
    Null,   // the rule makes the value NULL whatever its type
};

// Computes the value of column c for the table's current row into out (a
// column slot buffer of SlotSize bytes).
Status ColumnValue(TableRef& tr, const COLUMNDEF& c, uint8_t* out);

// What a kind needs when a record is read.
bool KindWantsHeader(uint16_t kind);       // the split's header record
bool KindWantsAging(uint16_t kind);        // the aged balance block
bool KindWantsTaxAnalysis(uint16_t kind);  // the tax-rate analysis

}  // namespace vantor::decode
