// Stock transactions: movements of every kind in date order, chained per
// stock item, and the quantities and sales totals the stock records keep.

#include <cstdio>
#include <string>

#include "tools/mkcompany/company_model.h"
#include "tools/mkcompany/rng.h"

namespace vantor::mkcompany {

namespace {

// Stock transaction types: AI AO GI GO MI MO GR DI DO WO.
enum StockType : uint8_t { kAI = 1, kAO, kGI, kGO, kMI, kMO, kGR, kDI, kDO, kWO };

bool Inward(uint8_t t) {
    return t == kAI || t == kGI || t == kMI || t == kDI;
}

const char* DetailsOf(uint8_t t) {
    switch (t) {
        case kAI:
            return "Adjustment In";
        case kAO:
            return "Adjustment Out";
        case kGI:
            return "Goods In";
        case kGO:
            return "Goods Out";
        case kMI:
            return "Movement In";
        case kMO:
            return "Movement Out";
        case kGR:
            return "Goods Returned";
        case kDI:
            return "Damages In";
        case kDO:
            return "Damages Out";
        default:
            return "Write Off";
    }
}

}  // namespace

void BuildStockTrans(Rng& rng, CompanyModel& m) {
    const Company& c = m.company;
    if (m.stock.empty()) return;
    const uint32_t count = static_cast<uint32_t>(m.stock.size()) * 8;
    const uint16_t first = static_cast<uint16_t>(c.year_start - 60);
    const uint32_t span = 420;
    static const uint8_t kWeighted[] = {kGI, kGI, kGI, kGI, kGO, kGO, kGO, kGO, kGO, kGO,
                                        kAI, kAO, kMI, kMO, kGR, kDI, kDO, kWO, kGI, kGO};
    for (uint32_t i = 0; i < count; ++i) {
        StockTran t;
        // Every item gets at least one movement; the rest fall at random.
        t.stock = i < m.stock.size() ? i + 1 : 1 + rng.Below(static_cast<uint32_t>(m.stock.size()));
        StockItem& s = m.stock[t.stock - 1];
        t.type = i < m.stock.size() ? static_cast<uint8_t>(kGI) : rng.Pick(kWeighted);
        t.date = static_cast<uint16_t>(first + (static_cast<uint64_t>(i) * span) / count);
        t.details = DetailsOf(t.type);
        char ref[16];
        if (t.type == kGO) {
            // References of goods out are invoice numbers, right-aligned.
            std::snprintf(ref, sizeof ref, "%8d", rng.Between(1, 9999));
        } else if (t.type == kGI) {
            std::snprintf(ref, sizeof ref, "PO%d", rng.Between(1, 9999));
        } else {
            std::snprintf(ref, sizeof ref, "ADJ%d", rng.Between(1, 999));
        }
        t.reference = ref;
        // The first movement of an item is its opening delivery, large enough
        // that assemblies can be made up from the items in stock.
        t.quantity = rng.Between(1, 20) + (i < m.stock.size() ? 60 : 0);
        t.cost = s.last_purchase_price;
        t.sales_price = s.sales_price;
        if (t.type == kGI) t.qty_used = rng.Between(0, static_cast<int32_t>(t.quantity));
        const int p = PeriodOf(c, t.date);
        if (Inward(t.type)) {
            s.qty_in_stock += t.quantity;
            if (t.type == kGI) s.last_purchase = t.date;
        } else {
            s.qty_in_stock -= t.quantity;
            if (t.type == kGO) {
                s.last_sale = t.date;
                s.qty_sold[p] += t.quantity;
                s.sales[p] += static_cast<Pennies>(t.quantity) * s.sales_price;
                s.cost[p] += static_cast<Pennies>(t.quantity) * s.last_purchase_price;
            }
        }
        m.stock_trans.push_back(t);
    }
    // Chains per item in record order.
    std::vector<uint32_t> last(m.stock.size() + 1, 0);
    for (uint32_t i = 0; i < m.stock_trans.size(); ++i) {
        uint32_t k = m.stock_trans[i].stock;
        if (last[k] == 0)
            m.stock[k - 1].first_tran = i + 1;
        else
            m.stock_trans[last[k] - 1].next = i + 1;
        last[k] = i + 1;
    }
    for (StockItem& s : m.stock) {
        s.qty_on_order = rng.Between(0, 30);
        s.qty_allocated = rng.Between(0, 10);
        s.qty_last_order = rng.Between(1, 40);
    }
}

}  // namespace vantor::mkcompany
