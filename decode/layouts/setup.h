#pragma once
// Layout of the setup record (record 1 of "SETUP.DTA"): the company and its
// settings. Byte offsets in the record.

#include <cstddef>

namespace vantor::layout::setup {

constexpr size_t kAddress = 64;             // five address lines of 61 bytes
constexpr size_t kSalesAgingMode = 527;     // 8-bit: 0 by days, 1 by month, 2 from month end
constexpr size_t kSalesAgingPeriods = 712;  // four 16-bit period lengths in days
constexpr size_t kPurchaseAgingMode = 829;
constexpr size_t kPurchaseAgingPeriods = 854;
constexpr size_t kEndOfReport = 907;    // 16-bit, non-zero: print "End of Report"
constexpr size_t kStartMonth = 3353;    // 8-bit, 0 to 11
constexpr size_t kYear = 3354;          // 16-bit, years since 1900 or the year itself
constexpr size_t kVatCash = 3360;       // 8-bit, non-zero: VAT cash accounting
constexpr size_t kPrintAddress = 3706;  // 8-bit, non-zero: the company address goes on labels

}  // namespace vantor::layout::setup
