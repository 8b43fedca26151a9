#pragma once
// Invoices and orders: the totals worked out from a document record, the
// analysis of its items by tax rate, and what items need when they are read
// (message lines, credit-note signs).

#include <array>
#include <cstdint>
#include <vector>

#include "decode/fields.h"
#include "decode/state.h"
#include "store/datafile.h"

namespace vantor::decode {

// An invoice of type 3 or 4 is a credit note.
inline bool IsCreditNoteType(uint8_t code) {
    return code == 3 || code == 4;
}

// A document total (a kind with schema::kTraitDocumentTotal), rounded to 2
// decimals. Returns false for another kind.
bool InvoiceTotal(uint16_t kind, Rec doc, double* value);

// The line kind of an item: the byte at 311 when it is 0, 1 or 2, else 0.
uint8_t LineKind(Rec item);

// A product line whose stock code (first 31 bytes, trimmed) is "M" in any
// letter case is a message line.
bool IsMessageLine(Rec item);

// A message line's amount fields (bytes 223 to 278 and 316 to 355) become
// 0xFF and its 16-bit value at 390 0xFFFF, so that they read as NULL.
void BlankMessageLine(std::span<uint8_t> item);

// Negates the seven amount doubles of an item of a credit note (223, 324,
// 332, 340, 356, 364, 372); fields holding NULL (eight 0xFF) or zero are left.
void NegateItemAmounts(std::span<uint8_t> item);

// Adds one item (its rate, net and tax) to the analysis slots: a slot of the
// same rate takes its sums; a greater rate inserts a new slot there (the
// fifth is lost); a slot of net 0 with a greater rate is taken over; after
// the fifth slot the item is dropped. Slots keep rates in descending order.
void AddToTaxSlots(std::array<TaxSlot, kTaxSlots>& slots, double rate, double net, double tax);

// The tax-rate analysis of a document: follows its item chain in `items`
// (first at 1331 of the document, next at 398; record 1 is the file's header
// and never an item), negates the amounts of a credit note's items, skips
// message lines, and adds every item at the rate of its tax code. The walk
// takes no more steps than the item file has records.
void AnalyseTaxRates(store::DATAFILE* items, Rec doc, bool creditNote,
                     const std::array<TaxEntry, kTaxCodes>& taxTable, std::vector<uint8_t>& buf,
                     std::array<TaxSlot, kTaxSlots>* slots);

}  // namespace vantor::decode
