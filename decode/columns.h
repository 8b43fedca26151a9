#pragma once
// Column rules by decode kind (see decode/columns.cpp; the kinds and their
// traits are in schema/decode_kinds.h).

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

}  // namespace vantor::decode
