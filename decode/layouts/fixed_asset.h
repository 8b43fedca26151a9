#pragma once
// Layout of a fixed asset record ("ASTDATA.DTA"). Byte offsets in the record.

#include <cstddef>

namespace vantor::layout::fixed_asset {

constexpr size_t kDepMethod = 296;  // 16-bit: 1 straight line, 2 reducing balance, 3 write off
constexpr size_t kDepRate = 306;    // double, percent a year
constexpr size_t kCost = 314;       // double
constexpr size_t kNetBook = 338;    // double, net book value
constexpr size_t kCategory = 300;   // signed 16-bit number of the asset category record

}  // namespace vantor::layout::fixed_asset
