#pragma once
// Layout of the first "ACCOUNT.DTA" record: the tax table (codes T0 to T99).
// Byte offsets in the record and within one tax entry.

#include <cstddef>

namespace vantor::layout::account {

constexpr size_t kTaxTable = 100;  // entry i at kTaxTable + i * kTaxEntryWidth
constexpr size_t kTaxEntryWidth = 80;

// Within a tax entry.
constexpr size_t kTaxRate = 0;          // double, percent
constexpr size_t kTaxInReturn = 8;      // 8-bit, non-zero: included in the VAT return
constexpr size_t kTaxEcSales = 9;       // 8-bit, non-zero: an EC sales code
constexpr size_t kTaxEcPurchase = 10;   // 8-bit, non-zero: an EC purchase code
constexpr size_t kTaxRelated = 11;      // 8-bit number of the related code
constexpr size_t kTaxDescription = 12;  // 61 bytes

}  // namespace vantor::layout::account
