// Invoice totals, the tax-rate analysis and the preparation of item records.

#include "decode/invoice.h"

#include <cstring>

#include "decode/layouts/document.h"
#include "decode/layouts/item.h"
#include "schema/decode_kinds.h"
#include "store/chain.h"
#include "value/convert.h"

namespace vantor::decode {

namespace {

namespace document = layout::document;
namespace item_layout = layout::item;
using Kind = schema::DecodeKind;

struct Totals {
    double itemsGross, carrGross, net, tax, gross, disc, total;
};

Totals Compute(double goodsNet, double goodsTax, double carrNet, double carrTax, double rate) {
    Totals t;
    t.itemsGross = goodsNet + goodsTax;
    t.carrGross = carrNet + carrTax;
    t.net = carrNet + goodsNet;
    t.tax = carrTax + goodsTax;
    t.gross = t.net + t.tax;
    // The discount applies to goods only, with carriage excluded. For goods 200 net and 40 tax,
    // carriage 10 net and 2 tax, and rate 2.5, this gives gross 252, discount 5 and total 247.
    t.disc = goodsNet * rate * 0.01;
    t.total = t.gross - t.disc;
    return t;
}

}  // namespace

bool InvoiceTotal(uint16_t kind, Rec doc, double* value) {
    const uint16_t traits = schema::KindTraits(kind);
    if ((traits & schema::kTraitDocumentTotal) == 0) return false;
    const double rate = F64(doc, document::kSettlementRate);
    // The foreign-currency trait switches all four amounts to their foreign fields; the settlement
    // rate is the same for both.
    const Totals t =
        (traits & schema::kTraitForeignCurrency)
            ? Compute(F64(doc, document::kForeignGoodsNet), F64(doc, document::kForeignGoodsTax),
                      F64(doc, document::kForeignCarrNet), F64(doc, document::kForeignCarrTax),
                      rate)
            : Compute(F64(doc, document::kGoodsNet), F64(doc, document::kGoodsTax),
                      F64(doc, document::kCarrNet), F64(doc, document::kCarrTax), rate);
    double v;
    // A kind that has the document-total trait but is not listed here returns false and leaves
    // value unchanged.
    switch (static_cast<Kind>(kind)) {
        case Kind::ForeignItemsGross:
        case Kind::ItemsGross:
            v = t.itemsGross;
            break;
        case Kind::ForeignCarriageGross:
        case Kind::CarriageGross:
            v = t.carrGross;
            break;
        case Kind::ForeignInvoiceNet:
        case Kind::InvoiceNet:
            v = t.net;
            break;
        case Kind::ForeignInvoiceTax:
        case Kind::InvoiceTax:
            v = t.tax;
            break;
        case Kind::ForeignInvoiceGross:
        case Kind::InvoiceGross:
            v = t.gross;
            break;
        case Kind::ForeignSettlementDiscount:
        case Kind::SettlementDiscount:
            v = t.disc;
            break;
        case Kind::ForeignSettlementTotal:
        case Kind::SettlementTotal:
            v = t.total;
            break;
        default:
            return false;
    }
    *value = exec::RoundDecimal(v, 2);
    // Turns a negative zero from rounding, such as that from -0.004, into a plain 0.
    if (*value == 0) *value = 0.0;
    return true;
}

uint8_t LineKind(Rec item) {
    const uint8_t k = U8(item, item_layout::kLineKind);
    // Any stored kind above 2 is treated as kind 0.
    return k <= 2 ? k : 0;
}

bool IsMessageLine(Rec item) {
    // Only kind 0 lines can be message lines; the stock code must be "M" in either case once
    // trailing spaces are dropped, so "m  " also counts.
    if (LineKind(item) != 0) return false;
    char code[32];
    TrimmedFieldText(item, item_layout::kStockCode, item_layout::kStockCodeWidth, code,
                     sizeof code);
    return EqualNoCase(code, "M");
}

void BlankMessageLine(std::span<uint8_t> item) {
    auto fill = [&](size_t from, size_t to, uint8_t v) {
        for (size_t i = from; i <= to && i < item.size(); ++i) item[i] = v;
    };
    // Each range is inclusive and clipped at the item's size; 0xFF is the null mark, so the line's
    // amounts, tax fields and two-byte department read as null.
    fill(item_layout::kQuantity, item_layout::kAmountsEnd, 0xFF);
    fill(item_layout::kTaxRate, item_layout::kTaxAmountsEnd, 0xFF);
    fill(item_layout::kDepartment, item_layout::kDepartment + 1, 0xFF);
}

void NegateItemAmounts(std::span<uint8_t> item) {
    for (size_t off :
         {item_layout::kQuantity, item_layout::kForeignFullNet, item_layout::kForeignNet,
          item_layout::kForeignTax, item_layout::kFullNet, item_layout::kNet, item_layout::kTax}) {
        // Null fields and zeros are skipped; skipping zeros keeps them from turning into -0.0.
        if (off + 8 > item.size() || AllFF(item.data() + off, 8)) continue;
        double v;
        std::memcpy(&v, item.data() + off, 8);
        if (v == 0) continue;
        v = -v;
        std::memcpy(item.data() + off, &v, 8);
    }
}

void AddToTaxSlots(std::array<TaxSlot, kTaxSlots>& slots, double rate, double net, double tax) {
    // Slots stay in falling rate order, and an equal rate adds to its slot. A higher rate is
    // inserted and shifts the later slots down, dropping the last one; a zero-net slot is taken
    // over. Empty slots have rate 0, so rates 20, then 5, then 0 fill slots 0, 1 and 2.
    for (size_t j = 0; j < kTaxSlots; ++j) {
        TaxSlot& s = slots[j];
        if (rate == s.rate) {
            s.net += net;
            s.tax += tax;
            return;
        }
        if (rate > s.rate) {
            for (size_t k = kTaxSlots - 1; k > j; --k) slots[k] = slots[k - 1];
            slots[j] = TaxSlot{rate, net, tax};
            return;
        }
        if (s.net == 0) {
            s = TaxSlot{rate, net, tax};
            return;
        }
    }
}

void AnalyseTaxRates(store::DATAFILE* items, Rec doc, bool creditNote,
                     const std::array<TaxEntry, kTaxCodes>& taxTable, std::vector<uint8_t>& buf,
                     std::array<TaxSlot, kTaxSlots>* slots) {
    slots->fill(TaxSlot{});
    if (items == nullptr) return;
    const uint32_t len = items->dwRecLen;
    // buf must hold a whole item record; otherwise every slot stays zero.
    if (len == 0 || buf.size() < len) return;
    const uint32_t limit = store::RecordCount(items);
    uint32_t r = U32(doc, document::kFirstItem);
    store::ChainWalk walk(r);
    // A link of 0 or 1 ends the walk, and the step limit of one item-file record count bounds it.
    for (uint32_t steps = 0; r > 1 && steps < limit; ++steps) {
        if (store::ReadRec(items, r, buf.data()) < len) break;
        const Rec item(buf.data(), len);
        r = U32(item, item_layout::kNext);
        if (r > 1 && !walk.Moves(r)) r = 0;  // a damaged chain that loops
        if (IsMessageLine(item)) continue;
        // Negation happens in buf, which item views, before the net and tax amounts are read, so
        // credit notes add negative amounts.
        if (creditNote) NegateItemAmounts(std::span<uint8_t>(buf.data(), len));
        const uint16_t code = U16(item, item_layout::kTaxCode);
        // A tax code beyond the table is analysed at rate 0.
        const double rate = code < kTaxCodes ? taxTable[code].rate : 0.0;
        AddToTaxSlots(*slots, rate, F64(item, item_layout::kNet), F64(item, item_layout::kTax));
    }
}

}  // namespace vantor::decode
