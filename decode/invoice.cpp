// Invoice totals, the tax-rate analysis and the preparation of item records.

#include "decode/invoice.h"

#include <cstring>

#include "exec/convert.h"
#include "store/chain.h"

namespace vantor::decode {

namespace {

// Document fields.
constexpr size_t kForeignGoodsNet = 1201;
constexpr size_t kForeignGoodsTax = 1209;
constexpr size_t kSettlementRate = 1217;
constexpr size_t kForeignCarrNet = 1233;
constexpr size_t kForeignCarrTax = 1241;
constexpr size_t kGoodsNet = 1257;
constexpr size_t kGoodsTax = 1265;
constexpr size_t kCarrNet = 1289;
constexpr size_t kCarrTax = 1297;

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
    t.disc = goodsNet * rate * 0.01;
    t.total = t.gross - t.disc;
    return t;
}

}  // namespace

bool InvoiceTotal(uint16_t kind, Rec doc, double* value) {
    const double rate = F64(doc, kSettlementRate);
    const bool foreign = kind >= 142 && kind <= 148;
    if (!foreign && !(kind >= 150 && kind <= 156)) return false;
    const Totals t = foreign ? Compute(F64(doc, kForeignGoodsNet), F64(doc, kForeignGoodsTax),
                                       F64(doc, kForeignCarrNet), F64(doc, kForeignCarrTax), rate)
                             : Compute(F64(doc, kGoodsNet), F64(doc, kGoodsTax), F64(doc, kCarrNet),
                                       F64(doc, kCarrTax), rate);
    double v;
    switch (kind) {
        case 142:
        case 150:
            v = t.itemsGross;
            break;
        case 143:
        case 151:
            v = t.carrGross;
            break;
        case 146:
        case 152:
            v = t.net;
            break;
        case 147:
        case 153:
            v = t.tax;
            break;
        case 148:
        case 154:
            v = t.gross;
            break;
        case 144:
        case 155:
            v = t.disc;
            break;
        case 145:
        case 156:
            v = t.total;
            break;
        default:
            return false;
    }
    *value = exec::RoundDecimal(v, 2);
    if (*value == 0) *value = 0.0;
    return true;
}

uint8_t LineKind(Rec item) {
    const uint8_t k = U8(item, kItemLineKind);
    return k <= 2 ? k : 0;
}

bool IsMessageLine(Rec item) {
    if (LineKind(item) != 0) return false;
    char code[32];
    TrimmedFieldText(item, 0, 31, code, sizeof code);
    return EqualNoCase(code, "M");
}

void BlankMessageLine(std::span<uint8_t> item) {
    auto fill = [&](size_t from, size_t to, uint8_t v) {
        for (size_t i = from; i <= to && i < item.size(); ++i) item[i] = v;
    };
    fill(223, 278, 0xFF);
    fill(316, 355, 0xFF);
    fill(390, 391, 0xFF);
}

void NegateItemAmounts(std::span<uint8_t> item) {
    for (size_t off : {223, 324, 332, 340, 356, 364, 372}) {
        if (off + 8 > item.size() || AllFF(item.data() + off, 8)) continue;
        double v;
        std::memcpy(&v, item.data() + off, 8);
        if (v == 0) continue;
        v = -v;
        std::memcpy(item.data() + off, &v, 8);
    }
}

void AddToTaxSlots(std::array<TaxSlot, kTaxSlots>& slots, double rate, double net, double tax) {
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
    if (len == 0 || buf.size() < len) return;
    const uint32_t limit = store::RecordCount(items);
    uint32_t r = U32(doc, kDocFirstItem);
    store::ChainWalk walk(r);
    for (uint32_t steps = 0; r > 1 && steps < limit; ++steps) {
        if (store::ReadRec(items, r, buf.data()) < len) break;
        const Rec item(buf.data(), len);
        r = U32(item, kItemNext);
        if (r > 1 && !walk.Moves(r)) r = 0;  // a damaged chain that loops
        if (IsMessageLine(item)) continue;
        if (creditNote) NegateItemAmounts(std::span<uint8_t>(buf.data(), len));
        const uint16_t code = U16(item, kItemTaxCode);
        const double rate = code < kTaxCodes ? taxTable[code].rate : 0.0;
        AddToTaxSlots(*slots, rate, F64(item, kItemNet), F64(item, kItemTax));
    }
}

}  // namespace vantor::decode
