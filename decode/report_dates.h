#pragma once
// The report date options of a statement (from-date, to-date, as-at date,
// statement options 3158 to 3160) and the flags they drive.

#include <cstdint>

namespace vantor::decode {

// DATE_FLAG of a transaction dated d against the report from-date: 0 when no
// from-date is set, 1 when d is before it (brought forward), 2 otherwise. An
// opening balance journal (AUDIT_HEADER only) counts as brought forward.
uint16_t DateFlag(uint16_t d, uint16_t fromDate, bool openingBalance);

// DATE_BF: the day before the from-date (0 stays 0).
uint16_t BroughtForwardDate(uint16_t fromDate);

}  // namespace vantor::decode
