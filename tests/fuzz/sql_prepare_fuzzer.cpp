// Fuzz target: any statement text handed to SQLPrepare's compiler must end in
// success or an error, never a crash, a hang or a read outside what it built.
// Each input is prepared with index use on and off, on one statement whose
// compiled lists are reused from input to input, as a client would.

#include <cstddef>
#include <cstdint>

#include "driver/handles.h"
#include "driver/statement.h"
#include "schema/dictionary.h"

namespace {

struct Target {
    vantor::DBC dbc;
    vantor::STMT stmt;
    Target() {
        vantor::schema::LoadDictionary(dbc.tables);
        dbc.wExprDefault = 4;
        stmt.lpDbc = &dbc;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Target* t = new Target;
    if (size == 0 || size > 1 << 16) return 0;
    const char* text = reinterpret_cast<const char*>(data);
    for (uint16_t useIndex : {1, 0}) {
        t->dbc.fUseIndex = useIndex;
        t->dbc.cSeparator = (size & 1) ? ' ' : '_';
        vantor::PrepareStatement(&t->stmt, text, static_cast<SQLINTEGER>(size));
    }
    return 0;
}
