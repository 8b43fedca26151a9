// Periods of the financial year.

#include "decode/periods.h"

#include <algorithm>
#include <cstdio>

#include "decode/fields.h"
#include "decode/labels.h"

namespace vantor::decode {

size_t PeriodDescription(uint32_t i, uint8_t startMonth, uint16_t year, char* out, size_t outSize) {
    if (i == 0) return CopyText(out, outSize, "Brought forward");
    if (i > 12) return CopyText(out, outSize, "Complete (all transactions)");
    // Example: start month 9 and i 5 give m 14, which becomes 2 with the year plus one.
    int m = int(startMonth) + int(i);
    int y = year;
    while (m > 12) {
        m -= 12;
        ++y;
    }
    int n = std::snprintf(out, outSize, "Month %d, %s %d", int(i), MonthName(m), y);
    // snprintf returns the untruncated length, so it is clamped to what fits (outSize - 1), or 0
    // for an empty buffer.
    return n < 0 ? 0 : std::min<size_t>(size_t(n), outSize > 0 ? outSize - 1 : 0);
}

}  // namespace vantor::decode
