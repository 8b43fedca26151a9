#pragma once
// Layout of an audit split record ("SPLITS.DTA", "SPLITSHI.DTH"): one line of
// a transaction, its header at kHeader, the next split of the header at
// kNext, its allocations (usages) chained from kFirstUsage. Byte offsets in
// the record.

#include <cstddef>

namespace vantor::layout::split {

constexpr size_t kType = 0;             // 8-bit transaction type, as the header's
constexpr size_t kNominal = 1;          // nominal account code (9 bytes)
constexpr size_t kDetails = 10;         // details text, 61 bytes
constexpr size_t kPaidFlag = 104;       // 8-bit, non-zero: paid in full
constexpr size_t kVatReconciled = 105;  // 8-bit, above 0: reconciled on a VAT return
constexpr size_t kDate = 107;           // day number
constexpr size_t kTaxCode = 115;        // 16-bit tax code number
constexpr size_t kNet = 119;            // double, base currency
constexpr size_t kTax = 127;            // double
constexpr size_t kPaid = 135;           // double, amount paid
constexpr size_t kForeignNet = 143;     // double, transaction currency
constexpr size_t kForeignTax = 151;     // double
constexpr size_t kForeignPaid = 159;    // double
constexpr size_t kHeader = 175;         // 32-bit record number of the header
constexpr size_t kNext = 179;           // 32-bit record number of the header's next split, 0 = last
constexpr size_t kFirstUsage = 187;     // 32-bit record number of the first usage, 0 = none
constexpr size_t kDeleted = 207;        // 8-bit, non-zero: deleted
constexpr size_t kTranNumber = 277;     // 32-bit transaction number
constexpr size_t kNextOfNominal =
    195;                              // 32-bit record number of the account's next split, 0 = last
constexpr size_t kDisputeCode = 275;  // signed 16-bit number of the dispute reason record

}  // namespace vantor::layout::split
