#pragma once
// Layout of a stock movement record ("STKTRANS.DTA"). Byte offsets in the
// record.

#include <cstddef>

namespace vantor::layout::stock_tran {

constexpr size_t kQuantity = 101;  // double, unsigned: the type gives the direction
constexpr size_t kType =
    141;  // 8-bit movement type, 1 to 10 (AI, AO, GI, GO, MI, MO, GR, DI, DO, WO)
constexpr size_t kNext = 145;  // 32-bit record number of the item's next transaction, 0 = last

}  // namespace vantor::layout::stock_tran
