#pragma once
// Label tables: texts that codes stand for (transaction types, stock
// movements, invoice and order types and statuses, depreciation methods,
// credit positions, VAT boxes, months). Codes outside a table give the
// table's "other" entry; nothing fails.

#include <cstdint>

namespace vantor::decode {

// Transaction type 1..20 -> "SI" .. "CD"; any other code -> "XX" (the caller
// makes code 255 NULL).
const char* TransactionType(uint8_t code);

// Stock movement 1..10 -> "AI" .. "WO"; other -> "XX".
const char* StockMovementType(uint8_t code);

// Invoice type code 0..10 -> "Product Invoice" .. "Purchase Order Quotation";
// 11 and above -> "Unknown type".
const char* InvoiceTypeName(uint8_t code);
// "Invoice", "Credit Note", "Proforma", "Quotation", or empty.
const char* InvoiceOrCredit(uint8_t code);
// "Proforma", "Quotation", or "Sales Order" / "Purchase Order".
const char* OrderOrQuote(uint8_t code, bool sales);

// Order status byte s of an order and the codes derived from it.
uint8_t AllocatedStatus(uint8_t s);  // 0 none, 1 part, 2 full, 3 cancelled, 4 held
uint8_t DespatchStatus(uint8_t s);   // 0 none, 1 part, 2 complete
uint8_t OrderStatus(uint8_t s);      // 0 none, 3 cancelled, 5 on order
uint8_t DeliveryStatus(uint8_t s);   // 0 none, 1 part, 2 complete
// "", "Part", "Full", "Cancelled", "Held", "On Order" (entries 0 to 5).
const char* OrderStatusLabel(uint8_t n);
// "", "Part", "Complete" (entries 0 to 2).
const char* DespatchStatusLabel(uint8_t n);

// 1 "Straight", 2 "Reducing", 3 "Write Off"; other -> empty.
const char* DepreciationMethod(int16_t code);
// 0 "Good", 1 "Reminder", 2 "Warning", 3 "Legal"; other -> empty.
const char* CreditPosition(int16_t code);

// VAT return boxes 1..9 (0 and any other number: the unknown box).
const char* VatBoxName(int box);
const char* VatBoxDescription(int box);

// VAT transaction kinds 1..4: "Invoice", "Credit", "Bank", "Journal"; other: empty.
const char* VatTranName(int tran);

// Month 1..12 -> "January" .. "December"; other -> empty.
const char* MonthName(int month);

}  // namespace vantor::decode
