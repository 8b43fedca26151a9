// VAT flags, VAT lines of splits and VAT summary headings.

#include "decode/vat.h"

#include <cmath>

#include "decode/layouts/audit_split.h"
#include "decode/money.h"
#include "schema/decode_kinds.h"

namespace vantor::decode {

namespace {

// The sales-side types are 1 to 5, 12, 14, 16 and 18. VatLines and AddSettledVat send every other
// type, including 0 and any type above 18, down the purchase branch. For example, type 13 gives
// false and so fills boxes 4 and 7.
bool SalesSide(uint8_t type) {
    switch (type) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 12:
        case 14:
        case 16:
        case 18:
            return true;
        default:
            return false;
    }
}

// Types 2, 5, 7 and 10 flip the sign of the amounts. In VatLines this applies to the split's own
// net and tax; in AddSettledVat it applies to the paying split's type.
bool Negative(uint8_t type) {
    return type == 2 || type == 5 || type == 7 || type == 10;
}

// Maps a split type to the transaction code carried on each VatLine. Types 1 and 6 give 1; types
// 2, 5, 7 and 10 give 2; types 15 and 16 give 4; every other type, including unknown ones, gives
// 3.
uint16_t TranKind(uint8_t type) {
    switch (type) {
        case 1:
        case 6:
            return 1;
        case 2:
        case 5:
        case 7:
        case 10:
            return 2;
        case 15:
        case 16:
            return 4;
        default:
            return 3;
    }
}

// Looks up the split's tax code in the execution's table only when the code is below kTaxCodes.
// Otherwise it returns null, and callers treat null as "no EC flags and not in the return".
const TaxEntry* TaxOf(Rec split, const ExecContext& cx) {
    const uint16_t code = U16(split, layout::split::kTaxCode);
    return code < kTaxCodes ? &cx.tax[code] : nullptr;
}

// Whether the split takes part in the VAT return, the inclusion flag of its
// tax code aside.
bool TakesPart(Rec split, const ExecContext& cx) {
    // A deleted split is excluded when the byte at kDeleted is nonzero, whatever its value.
    if (U8(split, layout::split::kDeleted) != 0) return false;
    if (IsOpeningBalance(split, layout::split::kDetails)) return false;
    const TaxEntry* t = TaxOf(split, cx);
    const bool ecSales = t != nullptr && t->ecSales;
    const bool ecPurchase = t != nullptr && t->ecPurchase;
    const uint8_t type = U8(split, 0);
    // With cash accounting, types 1 and 2 drop out, and types 3 and 4 drop out under an EC
    // purchase code. For example, a type 4 split with an EC purchase code returns false here but
    // would take part without cash accounting.
    if (cx.vatCash) {
        if (type < 3 || type > 18) return false;
        if ((type == 3 || type == 4) && ecPurchase) return false;
        if ((type == 8 || type == 9) && ecSales) return false;
    } else {
        // Without cash accounting, a type of 0 or above 18 never takes part.
        if (type < 1 || type > 18) return false;
        if ((type == 1 || type == 2 || type == 5) && ecPurchase) return false;
        if ((type == 6 || type == 7 || type == 10) && ecSales) return false;
    }
    return true;
}

}  // namespace

bool IsOpeningBalance(Rec r, size_t detailsOff) {
    // Holds up to 61 bytes of details plus the terminator.
    char text[62];
    TrimmedFieldText(r, detailsOff, 61, text, sizeof text);
    return EqualNoCase(text, "Opening Balance");
}

bool TaxCodeInReturn(Rec split, const ExecContext& cx) {
    const TaxEntry* t = TaxOf(split, cx);
    return t != nullptr && t->inReturn;
}

const char* VatFlag(Rec split, const ExecContext& cx) {
    // The split must both take part and have an included tax code before the reconciled byte is
    // consulted. Any positive byte value gives "R".
    if (!TakesPart(split, cx) || !TaxCodeInReturn(split, cx)) return "-";
    return U8(split, layout::split::kVatReconciled) > 0 ? "R" : "N";
}

uint32_t VatLines(Rec split, const ExecContext& cx, std::array<VatLine, kMaxVatLines>* lines) {
    if (!TakesPart(split, cx)) return 0;
    const uint8_t type = U8(split, 0);
    const TaxEntry* t = TaxOf(split, cx);
    // Adding 0.0 turns a negated zero into +0.0, so a zero-amount credit note yields 0 rather than
    // -0.
    const double sign = Negative(type) ? -1.0 : 1.0;
    const double net = F64(split, layout::split::kNet) * sign + 0.0;
    const double tax = F64(split, layout::split::kTax) * sign + 0.0;
    const uint16_t tran = TranKind(type);
    const bool included = t != nullptr && t->inReturn;
    uint32_t n = 0;
    // The lambda writes without a bounds check. A split adds at most four lines (purchase side
    // with an EC purchase code), so kMaxVatLines must be at least 4.
    auto add = [&](uint16_t box, double amount) {
        (*lines)[n++] = VatLine{box, tran, amount, included};
    };
    // For example, type 10 with net 100, tax 20 and an EC purchase code has sign -1. It yields box
    // 2 = -20, box 4 = -20, box 7 = -100 and box 9 = -100, in that order.
    if (SalesSide(type)) {
        add(1, tax);
        add(6, net);
        if (t != nullptr && t->ecSales) add(8, net);
    } else {
        const bool ec = t != nullptr && t->ecPurchase;
        if (ec) add(2, tax);
        add(4, tax);
        add(7, net);
        if (ec) add(9, net);
    }
    return n;
}

bool VatFromAllocations(Rec split, const ExecContext& cx) {
    // Only cash accounting in mode 2 qualifies. Within it, only undeleted, non-opening-balance
    // splits of types 3, 4 and 5 take their VAT from allocations.
    if (!cx.vatCash || cx.vatCashMode != 2) return false;
    switch (U8(split, 0)) {
        case 3:
        case 4:
        case 5:
            return U8(split, layout::split::kDeleted) == 0 &&
                   !IsOpeningBalance(split, layout::split::kDetails);
        default:
            return false;
    }
}

// The settled split's tax code alone decides inclusion and the EC boxes. The paying split's type
// decides only the sign and which side's boxes are used.
void AddSettledVat(VatBoxes& boxes, uint8_t payType, Rec settled, double allocated,
                   const ExecContext& cx) {
    const TaxEntry* t = TaxOf(settled, cx);
    if (t == nullptr || !t->inReturn) return;
    const double net = F64(settled, layout::split::kNet), tax = F64(settled, layout::split::kTax);
    const double gross = net + tax;
    // A gross of (near) zero is skipped, because it is the divisor of the tax share below.
    if (std::fabs(gross) < 5e-9) return;
    // Settling a credit note (a refund) takes VAT back.
    const uint8_t settledType = U8(settled, 0);
    double sign = Negative(payType) ? -1.0 : 1.0;
    // The two flips cancel. For example, a type 5 payment settling a type 2 credit note counts
    // positive.
    if (settledType == 2 || settledType == 7) sign = -sign;
    // For example, allocating 60 against net 100 and tax 20 (gross 120) gives taxPart 60 × 20 /
    // 120 = 10 and netPart 50. A sales-side payer then adds 10 to box 1 and 50 to box 6.
    const double taxPart = allocated * tax / gross * sign;
    const double netPart = allocated * sign - taxPart;
    // Box numbers 1 to 9 index arrays of 10. Setting used means a box whose allocations sum to
    // zero still produces a line.
    auto add = [&](int box, double amount) {
        boxes.amount[box] += amount;
        boxes.used[box] = true;
    };
    if (SalesSide(payType)) {
        add(1, taxPart);
        add(6, netPart);
        if (t->ecSales) add(8, netPart);
    } else {
        if (t->ecPurchase) add(2, taxPart);
        add(4, taxPart);
        add(7, netPart);
        if (t->ecPurchase) add(9, netPart);
    }
}

uint32_t VatLinesOfBoxes(const VatBoxes& boxes, uint8_t payType,
                         std::array<VatLine, kMaxVatLines>* lines) {
    uint32_t n = 0;
    // Box 0 is never read. The loop stops early once kMaxVatLines lines are made.
    for (uint16_t box = 1; box <= 9 && n < kMaxVatLines; ++box)
        if (boxes.used[box])
            (*lines)[n++] = VatLine{box, TranKind(payType), RoundMoney(boxes.amount[box], 2), true};
    return n;
}

const char* VatSummaryHeading(uint16_t kind, int box) {
    static const char* const kSales[] = {"Sales Invoices", "Sales Credits", "Bank Receipts",
                                         "Journal Credits"};
    static const char* const kPurchases[] = {"Purchase Invoices", "Purchase Credits",
                                             "Bank Payments", "Journal Debits"};
    static const char* const kOther[] = {"Invoices", "Credits", "Bank", "Journals"};
    using schema::DecodeKind;
    // Any kind outside the heading range gives an empty string before the arrays are indexed.
    if (!schema::KindIn(kind, DecodeKind::VatHeadingInvoice, DecodeKind::VatHeadingJournal))
        return "";
    // The ordinal indexes four-entry arrays, so the checked kind range must span at most four
    // kinds. For example, VatHeadingInvoice (ordinal 0) with box 7 gives "Purchase Invoices".
    const size_t i = schema::KindOrdinal(kind, DecodeKind::VatHeadingInvoice);
    // Boxes 1, 6 and 8 are sales and boxes 2, 4, 7 and 9 are purchases. Boxes 3 and 5, and any
    // other value, take the neutral headings.
    switch (box) {
        case 1:
        case 6:
        case 8:
            return kSales[i];
        case 2:
        case 4:
        case 7:
        case 9:
            return kPurchases[i];
        default:
            return kOther[i];
    }
}

}  // namespace vantor::decode
