// Stock: "STOCK.DTA" (3747-byte items with their components) and its index
// of stock codes "STKINDEX.DTA", "STKTRANS.DTA" (222-byte movements chained
// per item) and "STKCAT.DTA" (31-byte category names, record n = category n).

#include "tools/mkcompany/file_set.h"
#include "tools/mkcompany/index_writer.h"
#include "tools/mkcompany/record.h"
#include "tools/mkcompany/writers.h"

namespace vantor::mkcompany {

namespace {

namespace stock {
constexpr TextField kCode{0, 31};
constexpr TextField kDescription{31, 61};
constexpr TextField kUnit{92, 9};
constexpr TextField kNominal{101, 9};
constexpr TextField kSupplier{110, 9};
constexpr TextField kPartNumber{119, 17};
constexpr TextField kLocation{136, 17};
constexpr size_t kComponentCodes = 153;  // ten codes of 31 bytes
constexpr TextField kCommodity{463, 31};
constexpr size_t kSalesPrice = 494;       // double
constexpr size_t kQtyReorderLevel = 502;  // double
constexpr size_t kDiscQty = 510;          // five tables of ten doubles (A to E)
constexpr size_t kDiscRate = 910;         // five tables of ten doubles
constexpr size_t kComponentQty = 1310;    // ten doubles
constexpr size_t kUnitWeight = 1390;
constexpr size_t kQtyLastStockTake = 1398;
constexpr size_t kQtyReorder = 1406;
// Period analysis, brought forward then months 1 to 12 then future: three
// interleaved doubles per period (quantity, sales, cost) from 1414, then
// budget pairs (quantity, sales) from 1750, then prior-year triples from 1974.
constexpr size_t kSoldBf = 1414;
constexpr size_t kBudgetBf = 1750;
constexpr size_t kPriorBf = 1974;
constexpr size_t kIgnoreLevel = 2310;  // 8-bit
constexpr size_t kDept = 2311;         // 16-bit
constexpr size_t kTaxCode = 2313;      // 16-bit code number
constexpr size_t kAssemblyLevel = 2315;
constexpr size_t kLinkLevel = 2317;
constexpr size_t kCategory = 2319;  // 16-bit record number in "STKCAT.DTA"
constexpr size_t kStockTakeDate = 2321;
constexpr size_t kWebSpecial = 2329;  // 16-bit
constexpr size_t kWebPublish = 2331;  // 16-bit
constexpr TextField kWebDescription{2333, 61};
constexpr size_t kWebCategories = 2394;  // three fields of 61 bytes
constexpr TextField kWebImage{2577, 61};
constexpr TextField kWebDetails{2638, 1024};
constexpr TextField kIntrastatCode{3662, 9};
constexpr size_t kLastPurchasePrice = 3671;
constexpr size_t kLastDiscPurchasePrice = 3679;
constexpr size_t kQtyInStock = 3687;
constexpr size_t kQtyOnOrder = 3695;
constexpr size_t kQtyAllocated = 3703;
constexpr size_t kQtyLastOrder = 3711;
constexpr size_t kLastSale = 3719;
constexpr size_t kLastPurchase = 3721;
constexpr size_t kFirstTran = 3727;  // unsigned 32-bit: first movement of the item
}  // namespace stock

namespace stock_tran {
constexpr TextField kStockCode{0, 31};
constexpr TextField kDetails{31, 61};
constexpr TextField kReference{92, 9};
constexpr size_t kQuantity = 101;  // double, always positive: the type gives the direction
constexpr size_t kCost = 109;      // double, unit cost
constexpr size_t kSalesPrice = 125;
constexpr size_t kQtyUsed = 133;
constexpr size_t kType = 141;  // 8-bit 1..10
constexpr size_t kDate = 143;
constexpr size_t kNext = 145;  // unsigned 32-bit: next movement of the same item
}  // namespace stock_tran

constexpr TextField kCategoryName{0, 31};

}  // namespace

void WriteStock(DataDir& dir, const CompanyModel& m) {
    using namespace stock;
    auto w = dir.Open(kStockDta);
    IndexBuilder index(kStkIndexDta);
    Record r(kFileSet[kStockDta].record_length);
    for (size_t i = 0; i < m.stock.size(); ++i) {
        const StockItem& s = m.stock[i];
        r.Clear();
        r.Text(kCode, s.code);
        r.Text(kDescription, s.description);
        r.Text(kUnit, s.unit);
        r.Text(kNominal, s.nominal);
        r.Text(kSupplier, s.supplier);
        r.Text(kPartNumber, s.part_number);
        r.Text(kLocation, s.location);
        for (int k = 0; k < 10; ++k) {
            r.Text(kComponentCodes + k * 31, 31, s.component[k]);
            r.F64(kComponentQty + k * 8, s.component_qty[k]);
        }
        r.Text(kCommodity, s.commodity);
        r.F64(kSalesPrice, Money(s.sales_price));
        r.F64(kQtyReorderLevel, s.qty_reorder_level);
        for (int d = 0; d < 5; ++d) {
            for (int l = 0; l < 10; ++l) {
                r.F64(kDiscQty + (d * 10 + l) * 8, s.disc_qty[d][l]);
                r.F64(kDiscRate + (d * 10 + l) * 8, s.disc_rate[d][l]);
            }
        }
        r.F64(kUnitWeight, s.unit_weight);
        r.F64(kQtyLastStockTake, s.qty_last_stock_take);
        r.F64(kQtyReorder, s.qty_reorder);
        for (int p = 0; p < kPeriods; ++p) {
            r.F64(kSoldBf + p * 24, s.qty_sold[p]);
            r.F64(kSoldBf + p * 24 + 8, Money(s.sales[p]));
            r.F64(kSoldBf + p * 24 + 16, Money(s.cost[p]));
            r.F64(kBudgetBf + p * 16, s.budget_qty[p]);
            r.F64(kBudgetBf + p * 16 + 8, Money(s.budget_sales[p]));
            r.F64(kPriorBf + p * 24, s.prior_qty[p]);
            r.F64(kPriorBf + p * 24 + 8, Money(s.prior_sales[p]));
            r.F64(kPriorBf + p * 24 + 16, Money(s.prior_cost[p]));
        }
        r.U8(kIgnoreLevel, s.ignore_level);
        r.I16(kDept, s.dept);
        r.U16(kTaxCode, s.tax_code);
        r.I16(kAssemblyLevel, s.assembly_level);
        r.I16(kLinkLevel, s.link_level);
        r.I16(kCategory, s.category);
        r.Date(kStockTakeDate, s.stock_take_date);
        r.I16(kWebSpecial, s.web_special);
        r.I16(kWebPublish, s.web_publish);
        r.Text(kWebDescription, s.web_description);
        for (int k = 0; k < 3; ++k) r.Text(kWebCategories + k * 61, 61, s.web_category[k]);
        r.Text(kWebImage, s.web_image);
        r.Text(kWebDetails, s.web_details);
        r.Text(kIntrastatCode, s.intrastat_code);
        r.F64(kLastPurchasePrice, Money(s.last_purchase_price));
        r.F64(kLastDiscPurchasePrice, Money(s.last_disc_purchase_price));
        r.F64(kQtyInStock, s.qty_in_stock);
        r.F64(kQtyOnOrder, s.qty_on_order);
        r.F64(kQtyAllocated, s.qty_allocated);
        r.F64(kQtyLastOrder, s.qty_last_order);
        r.Date(kLastSale, s.last_sale);
        r.Date(kLastPurchase, s.last_purchase);
        r.U32(kFirstTran, s.first_tran);
        w->Append(r);
        index.AddText(s.code, static_cast<uint32_t>(i + 1));
    }
    w->Close();
    index.AddUnused(2);
    index.Write(dir);

    auto c = dir.Open(kStkCatDta);
    Record cat(kFileSet[kStkCatDta].record_length);
    // Record n is category n; the list's entry 0 is not a record.
    for (size_t i = 1; i < m.stock_categories.size(); ++i) {
        cat.Clear();
        cat.Text(kCategoryName, m.stock_categories[i]);
        c->Append(cat);
    }
    c->Close();
}

void WriteStockTrans(DataDir& dir, const CompanyModel& m) {
    using namespace stock_tran;
    auto w = dir.Open(kStkTransDta);
    Record r(kFileSet[kStkTransDta].record_length);
    for (const StockTran& t : m.stock_trans) {
        r.Clear();
        r.Text(kStockCode, m.stock[t.stock - 1].code);
        r.Text(kDetails, t.details);
        r.Text(kReference, t.reference);
        r.F64(kQuantity, t.quantity);
        r.F64(kCost, Money(t.cost));
        r.F64(kSalesPrice, Money(t.sales_price));
        r.F64(kQtyUsed, t.qty_used);
        r.U8(kType, t.type);
        r.Date(kDate, t.date);
        r.U32(kNext, t.next);
        w->Append(r);
    }
    w->Close();
}

}  // namespace vantor::mkcompany
