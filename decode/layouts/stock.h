#pragma once
// Layout of a stock record ("STOCK.DTA"): an item, its bill of materials (up
// to ten components) and its sales by period. Byte offsets in the record.

#include <cstddef>

namespace vantor::layout::stock {

constexpr size_t kCode = 0;          // stock code
constexpr size_t kCodeWidth = 31;    // 30 characters and a NUL
constexpr size_t kDescription = 31;  // 61 bytes
constexpr size_t kDescriptionWidth = 61;
constexpr size_t kComponentCodes = 153;  // ten component codes of kCodeWidth bytes
constexpr size_t kComponentQty = 1310;   // ten doubles: quantity one assembly takes
constexpr size_t kComponentQtyWidth = 8;
constexpr size_t kSoldBf = 1414;         // per period: quantity, sales, cost (doubles)
constexpr size_t kSoldPeriodWidth = 24;  // brought forward, months 1 to 12, future
constexpr size_t kSoldCost = 16;         // cost within a period
constexpr size_t kSoldPeriods = 14;
constexpr size_t kAssemblyLevel = 2315;      // 16-bit level in the bill of materials
constexpr size_t kLastPurchasePrice = 3671;  // double
constexpr size_t kInStock = 3687;            // double, quantity in stock
constexpr size_t kCategory = 2319;           // signed 16-bit number of the stock category record
constexpr size_t kFirstTransaction = 3727;   // 32-bit record number of the first stock transaction

}  // namespace vantor::layout::stock
