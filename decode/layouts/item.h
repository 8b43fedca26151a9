#pragma once
// Layout of an item line of an invoice or order ("INVITEM.DTA",
// "SAOITEM.DTA", "PUOITEM.DTA"). Record 1 of these files is the file's
// header, never an item. Byte offsets in the record; amounts are doubles.
// A message line's amounts (kQuantity to kAmountsEnd, kTaxRate to
// kTaxAmountsEnd) and department are blanked so that they read as NULL.

#include <cstddef>

namespace vantor::layout::item {

constexpr size_t kStockCode = 0;  // 31 bytes; "M" marks a message line
constexpr size_t kStockCodeWidth = 31;
constexpr size_t kDescription = 31;  // the description and two comment lines,
constexpr size_t kComment1 = 92;     // kTextLineWidth bytes each
constexpr size_t kComment2 = 153;
constexpr size_t kTextLineWidth = 61;
constexpr size_t kQuantity = 223;      // first amount of the line
constexpr size_t kAmountsEnd = 278;    // last byte of the amounts from kQuantity
constexpr size_t kDiscountRate = 271;  // percent
constexpr size_t kForeignDiscount = 279;
constexpr size_t kDocNumber = 305;  // 32-bit number of the line's document
constexpr size_t kLineKind = 311;   // 8-bit: 0 product, 1 service, 2 product with text
constexpr size_t kTaxRate = 316;    // first of the tax and currency amounts
constexpr size_t kForeignFullNet = 324;
constexpr size_t kForeignNet = 332;
constexpr size_t kForeignTax = 340;
constexpr size_t kTaxAmountsEnd = 355;  // last byte of the amounts from kTaxRate
constexpr size_t kFullNet = 356;
constexpr size_t kNet = 364;
constexpr size_t kTax = 372;
constexpr size_t kDepartment = 390;  // 16-bit department number
constexpr size_t kTaxCode = 392;     // 16-bit tax code number
constexpr size_t kText = 394;        // 32-bit first record of the line's text in "SRVTEXT.DTA"
constexpr size_t kNext = 398;        // 32-bit record number of the document's next line, 0 = last

}  // namespace vantor::layout::item
