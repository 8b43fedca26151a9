#pragma once
// Layout of an invoice or order record ("INVOICE.DTA", "SAORDER.DTA",
// "PUORDER.DTA"): the document's totals and the chain of its item lines.
// Byte offsets in the record; amounts are doubles.

#include <cstddef>

namespace vantor::layout::document {

constexpr size_t kType = 1198;             // 8-bit invoice type code (3, 4: credit notes)
constexpr size_t kForeignGoodsNet = 1201;  // document currency
constexpr size_t kForeignGoodsTax = 1209;
constexpr size_t kSettlementRate = 1217;  // settlement discount, percent
constexpr size_t kForeignCarrNet = 1233;
constexpr size_t kForeignCarrTax = 1241;
constexpr size_t kGoodsNet = 1257;  // base currency
constexpr size_t kGoodsTax = 1265;
constexpr size_t kCarrNet = 1289;
constexpr size_t kCarrTax = 1297;
constexpr size_t kFirstItem = 1331;  // 32-bit record number of the first item line

}  // namespace vantor::layout::document
