// Report date flags.

#include "decode/report_dates.h"

namespace vantor::decode {

uint16_t DateFlag(uint16_t d, uint16_t fromDate, bool openingBalance) {
    if (fromDate == 0) return 0;
    // The from-date day itself is not brought forward; only earlier days are.
    if (d < fromDate) return 1;
    return openingBalance ? 1 : 2;
}

uint16_t BroughtForwardDate(uint16_t fromDate) {
    // The test for 0 keeps the subtraction from wrapping to 65535.
    return fromDate == 0 ? 0 : static_cast<uint16_t>(fromDate - 1);
}

}  // namespace vantor::decode
