#pragma once
// Layout of a usage record ("USAGE.DTA", "USAGEHI.DTH"): one allocation of a
// split, chained from the split's first usage through kNext. Byte offsets in
// the record.

#include <cstddef>

namespace vantor::layout::usage {

constexpr size_t kDate = 104;     // day number of the allocation
constexpr size_t kAmount = 106;   // double, base currency
constexpr size_t kForeign = 114;  // double, transaction currency
constexpr size_t kNext = 146;     // 32-bit record number of the split's next usage, 0 = last
constexpr size_t kDeleted = 158;  // 8-bit, non-zero: deleted

}  // namespace vantor::layout::usage
