#pragma once
// The VAT return as the audit trail gives it: the VAT flag of a split, the
// VAT lines a split yields (AUDIT_VAT: one row per VAT return box the split
// adds to), and the headings of the VAT summary.
//
// A split is on the VAT return unless it is deleted (byte 207), is an opening
// balance (details "Opening Balance"), or its type does not take part: with
// VAT cash accounting types 3 to 18 take part (receipts and payments carry
// the VAT, invoices and credits do not), without it types 1 to 18; a sales-
// side type with an EC purchase tax code, or a purchase-side type with an EC
// sales code, does not. Sales-side types (1 to 5, 12, 14, 16, 18) add their
// tax to box 1 and their net to box 6 (and to box 8 for an EC sales code);
// purchase-side types (6 to 11, 13, 15, 17) add their tax to box 4 and their
// net to box 7; with an EC purchase code their tax is also VAT due on
// acquisitions (box 2) and their net goes to box 9. Credits and discounts
// (2, 5, 7, 10) count negative.

#include <cstdint>

#include "decode/fields.h"
#include "decode/state.h"

namespace vantor::decode {

// Whether details text reads "Opening Balance" (trailing blanks dropped,
// without regard to case).
bool IsOpeningBalance(Rec r, size_t detailsOff);

// VAT_FLAG of a split: "-" when it is not on the VAT return (or its tax code
// is not included in it), else "R" when reconciled (byte 105 above 0) or "N".
const char* VatFlag(Rec split, const ExecContext& cx);

// The VAT lines of a split (up to kMaxVatLines, in box order); 0 when it is
// not on the VAT return. Lines are made whatever the inclusion flag of the
// tax code, which VAT_INCLUDE reports.
uint32_t VatLines(Rec split, const ExecContext& cx, std::array<VatLine, kMaxVatLines>* lines);

// VAT_INCLUDE: whether the split's tax code is included in the VAT return.
bool TaxCodeInReturn(Rec split, const ExecContext& cx);

// With VAT cash accounting, sales VAT is due when the customer pays: sales
// invoices and credit notes are not on the return, receipts, payments on
// account and discounts (types 3, 4, 5) are (purchases stay on the invoice
// basis). In calculation mode (the connection's VAT cash mode 2) such a
// receipt carries the VAT of the invoices and credit notes it settles, in
// proportion to the amount allocated to each, and its own tax code and
// amounts do not count; in mode 1 it counts its own amounts, as posted.
bool VatFromAllocations(Rec split, const ExecContext& cx);

// The VAT return boxes one split adds to, summed over its allocations.
struct VatBoxes {
    double amount[10] = {};
    bool used[10] = {};
};

// Adds one allocation of `allocated` by a split of type payType to the split
// `settled` (an invoice or credit note): the settled split's tax share of the
// amount (allocated x its tax / its gross) and the rest as net, in the boxes
// of its tax code. Allocations to splits whose tax code is not included in
// the VAT return add nothing.
void AddSettledVat(VatBoxes& boxes, uint8_t payType, Rec settled, double allocated,
                   const ExecContext& cx);

// The VAT lines of the boxes, in box order; rounded to pennies.
uint32_t VatLinesOfBoxes(const VatBoxes& boxes, uint8_t payType,
                         std::array<VatLine, kMaxVatLines>* lines);

// Headings of the VAT summary's amount columns (the kinds VatHeadingInvoice
// to VatHeadingJournal) for a box; empty for another kind.
const char* VatSummaryHeading(uint16_t kind, int box);

}  // namespace vantor::decode
