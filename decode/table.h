#pragma once
// Inside record decoding: one source table of an executing statement, with
// its dictionary entry, scan state, decoding state and the execution's
// context, as the rules of the other decode files use them.

#include "decode/fields.h"
#include "decode/state.h"
#include "driver/handles.h"
#include "store/fileset.h"

namespace vantor::decode {

struct TableRef {
    STMT& s;
    uint16_t t;
    sql::SRCTABLE& src;
    exec::TableScan& ts;
    TableState& ds;
    ExecContext& cx;

    TableRef(STMT& stmt, uint16_t index)
        : s(stmt),
          t(index),
          src(stmt.compiled.tables[index]),
          ts(stmt.exec.run.tables[index]),
          ds(stmt.exec.run.tables[index].decode),
          cx(stmt.exec.run.decode) {}

    const TABLEDEF& def() const { return *src.table; }
    uint16_t id() const { return src.table->id; }
    Rec record() const { return ts.Current(); }
    std::span<uint8_t> recordBytes() { return ts.Writable(); }
    store::FileSet& files() { return s.lpDbc->fileSet; }
    bool hasFiles() const { return s.lpDbc != nullptr; }
};

// After a record of the table was read: prepares it (message lines, signs of
// credit-note items), works out its per-record values and returns the rows
// it yields (0 = skip the record).
uint32_t PrepareRecord(TableRef& tr);

// The header record of the current split (the master's record or the one the
// table read for itself); zero-filled when it could not be read.
Rec SplitHeader(TableRef& tr);

}  // namespace vantor::decode
