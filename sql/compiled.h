#pragma once
// The compiled statement: what SQLPrepare builds and SQLExecute runs.

#include <cstdint>

namespace vantor::sql {

struct CompiledStatement {
    uint16_t wNameCounter = 1000;  // next number for "Expr%04d"
};

}  // namespace vantor::sql
