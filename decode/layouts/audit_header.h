#pragma once
// Layout of an audit header record ("HEADER.DTA", "HEADERHI.DTH"): one
// transaction, the splits it is made of chained from kFirstSplit. Byte
// offsets in the record.

#include <cstddef>

namespace vantor::layout::header {

constexpr size_t kType = 0;           // 8-bit transaction type, 1 to 20
constexpr size_t kAccount = 1;        // account reference (9 bytes)
constexpr size_t kBankCode = 10;      // bank account nominal code (9 bytes)
constexpr size_t kInvRef = 19;        // invoice reference (9 bytes); "CANCEL" a cancelled cheque
constexpr size_t kDetails = 28;       // details text, 61 bytes
constexpr size_t kPaidFlag = 91;      // 8-bit, non-zero: paid in full
constexpr size_t kDate = 126;         // day number
constexpr size_t kNet = 130;          // double, base currency
constexpr size_t kTax = 138;          // double
constexpr size_t kPaid = 146;         // double, amount paid
constexpr size_t kForeignNet = 154;   // double, transaction currency
constexpr size_t kForeignTax = 162;   // double
constexpr size_t kForeignPaid = 170;  // double
constexpr size_t kFirstSplit = 182;   // 32-bit record number of the first split, 0 = none
constexpr size_t kNextOfAccount =
    194;  // 32-bit record number of the account's next header, 0 = last

}  // namespace vantor::layout::header
