#pragma once
// The data decoding reads once at the start of every execution: the setup
// record, the first "ACCOUNT.DTA" record (tax table, control accounts), the
// control account codes from "NOMINAL.DTA", the report dates and the texts
// of the application's settings.

#include "decode/fields.h"
#include "decode/state.h"
#include "driver/handles.h"

namespace vantor::decode {

// The tax table of the first "ACCOUNT.DTA" record.
void ParseTaxTable(Rec account, std::array<TaxEntry, kTaxCodes>* table);

// Refreshes the context for an execution of the statement. The control
// account codes are read only when `controls` is set (a table of the
// statement shows them). Unreadable records leave zero-filled copies.
void LoadContext(ExecContext& cx, STMT& s, bool controls);

// The context with the setup record, the first "ACCOUNT.DTA" record and its
// tax table in place: read on the first call of an execution that needs them
// (every reader of those three calls this first).
const ExecContext& FirstRecords(ExecContext& cx);

}  // namespace vantor::decode
