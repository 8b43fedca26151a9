#pragma once
// Layout of the account records the audit trail is chained from: a customer
// or supplier ("SALES.DTA", "PURCHASE.DTA") and a nominal account
// ("NOMINAL.DTA"). Byte offsets in the record.

#include <cstddef>

namespace vantor::layout::ledger {

constexpr size_t kFirstHeader =
    2967;  // customer, supplier: 32-bit record number of the first header

}  // namespace vantor::layout::ledger

namespace vantor::layout::nominal {

constexpr size_t kFirstSplit = 1023;  // 32-bit record number of the account's first split

}  // namespace vantor::layout::nominal

namespace vantor::layout::project_tran {

constexpr size_t kStockTrail = 8;  // 32-bit record number of the stock transaction

}  // namespace vantor::layout::project_tran
