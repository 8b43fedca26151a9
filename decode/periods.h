#pragma once
// The periods of the financial year (the PERIOD table: 14 rows from the
// setup record).

#include <cstddef>
#include <cstdint>

namespace vantor::decode {

constexpr uint32_t kPeriodRows = 14;  // brought forward, months 1 to 12, all transactions

// The description of period i (0 .. 13): "Brought forward" for 0, "Complete
// (all transactions)" above 12, otherwise "Month i, <month name> <year>" with
// the month counted from the start month (setup byte 3353, January = 0) and
// the financial year as stored (setup 3354), moving into the next year past
// December. Returns the length written to out.
size_t PeriodDescription(uint32_t i, uint8_t startMonth, uint16_t year, char* out, size_t outSize);

}  // namespace vantor::decode
