// Rows per record: what happens when a source table reads a record - the
// records a table skips, the rows a record yields (periods, chart titles, tax
// codes, journal postings, VAT lines, stock components), the preparation of
// item records (message lines, credit-note signs) and the values worked out
// once per record (the split's header, aged balances, tax-rate analysis, the
// quantity an assembly can be made up to).

#include <cmath>
#include <cstring>

#include "decode/aging.h"
#include "decode/context.h"
#include "decode/invoice.h"
#include "decode/journal.h"
#include "decode/layouts/audit_header.h"
#include "decode/layouts/audit_split.h"
#include "decode/layouts/document.h"
#include "decode/layouts/item.h"
#include "decode/layouts/stock.h"
#include "decode/lookups.h"
#include "decode/outstanding.h"
#include "decode/periods.h"
#include "decode/table.h"
#include "decode/vat.h"
#include "schema/dictionary.h"

namespace vantor::decode {

namespace table = schema::table;

namespace {

namespace header = layout::header;
namespace split = layout::split;
namespace stock = layout::stock;

// Reads the split's header record for itself unless a master supplies it.
void LoadSplitHeader(TableRef& tr) {
    TableState& ds = tr.ds;
    if (ds.headerMaster != kNoTable || !tr.hasFiles()) return;
    const uint32_t n = U32(tr.record(), split::kHeader);
    if (ds.headerValid && n == ds.headerRec) return;
    ds.headerRec = n;
    ds.headerValid = true;
    store::DATAFILE* df = &tr.files()[store::kHeaderFile];
    const uint32_t len = df->dwRecLen;
    if (n == 0 || len == 0 || len > ds.header.size() ||
        store::ReadRec(df, n, ds.header.data()) < len)
        std::fill(ds.header.begin(), ds.header.end(), 0);
}

void AgeRecord(TableRef& tr, bool header) {
    const Rec r = tr.record();
    const ExecContext& cx = FirstRecords(tr.cx);
    AgingInput in;
    in.type = U8(r, 0);
    if (header) {
        in.date = U16(r, header::kDate);
        in.net = F64(r, header::kNet);
        in.tax = F64(r, header::kTax);
        in.paid = F64(r, header::kPaid);
        in.foreignNet = F64(r, header::kForeignNet);
        in.foreignTax = F64(r, header::kForeignTax);
        in.foreignPaid = F64(r, header::kForeignPaid);
    } else {
        in.date = U16(r, split::kDate);
        in.net = F64(r, split::kNet);
        in.tax = F64(r, split::kTax);
        in.paid = F64(r, split::kPaid);
        in.foreignNet = F64(r, split::kForeignNet);
        in.foreignTax = F64(r, split::kForeignTax);
        in.foreignPaid = F64(r, split::kForeignPaid);
    }
    const uint16_t asAt = cx.dates.asAt;
    if (asAt != 0 && tr.hasFiles()) {
        // The part outstanding at the as-at date: what was allocated by then.
        store::FileSet& fs = tr.files();
        Allocated a;
        if (header)
            a = HeaderAllocations(&fs[store::kSplitsFile], &fs[schema::file::USAGE_DTA],
                                  U32(r, header::kFirstSplit), asAt, tr.ds.chain, tr.ds.link);
        else
            AddAllocations(&fs[schema::file::USAGE_DTA], U32(r, split::kFirstUsage), asAt,
                           tr.ds.link, &a);
        in.paid = a.base;
        in.foreignPaid = a.foreign;
    }
    const uint16_t agingDate = cx.dates.to != 0 ? cx.dates.to : cx.dates.today;
    AgeTransaction(in, SalesAging(cx.setup), PurchaseAging(cx.setup), agingDate, asAt, &tr.ds.aged);
}

// Whether the current INVOICE_ITEM belongs to a credit note, for an item
// joined to its invoice.
bool ItemOfCreditNote(TableRef& tr) {
    TableState& ds = tr.ds;
    exec::Runtime& run = tr.s.exec.run;
    if (ds.invoiceMaster != kNoTable && ds.invoiceMaster < run.tables.size()) {
        const exec::TableScan& m = run.tables[ds.invoiceMaster];
        if (m.fNullRow || m.dwRecord == 0) return false;
        return IsCreditNoteType(U8(m.Current(), layout::document::kType));
    }
    if (!ds.invoiceByLookup || !tr.hasFiles()) return false;
    const uint32_t number = U32(tr.record(), layout::item::kDocNumber);
    if (!ds.creditInvoiceKnown || ds.creditInvoiceNumber != number) {
        ds.creditInvoiceKnown = true;
        ds.creditInvoiceNumber = number;
        ds.creditInvoiceIsCredit =
            ReadDocumentByNumber(ds, tr.files(), schema::file::INVOICE_DTA,
                                 schema::file::INVINDEX_DTA, static_cast<int32_t>(number)) &&
            IsCreditNoteType(U8(Rec(ds.aux), layout::document::kType));
    }
    return ds.creditInvoiceIsCredit;
}

uint32_t PrepareItem(TableRef& tr) {
    if (tr.ts.dwRecord == 1) return 0;  // the item file's header
    TableState& ds = tr.ds;
    const Rec r = tr.record();
    ds.lineKind = LineKind(r);
    ds.messageLine = IsMessageLine(r);
    if (ds.messageLine) BlankMessageLine(tr.recordBytes());
    ds.creditNote = tr.id() == table::INVOICE_ITEM && ItemOfCreditNote(tr);
    if (ds.creditNote) NegateItemAmounts(tr.recordBytes());
    return 1;
}

int ItemFileOf(uint16_t id) {
    switch (id) {
        case table::INVOICE:
            return schema::file::INVITEM_DTA;
        case table::SALES_ORDER:
            return schema::file::SAOITEM_DTA;
        default:
            return schema::file::PUOITEM_DTA;
    }
}

uint32_t ComponentsInUse(Rec r) {
    uint32_t n = 0;
    while (n < kStockComponents &&
           !FieldBlank(r, stock::kComponentCodes + stock::kCodeWidth * n, stock::kCodeWidth))
        ++n;
    return n;
}

// How many of the assembly the components in stock can make up: the least,
// over its components, of the component's stock divided by the quantity one
// assembly takes (whole assemblies); 0 for an item without components or
// with a component that is not found.
double MakeUp(TableRef& tr) {
    const Rec r = tr.record();
    const uint32_t n = ComponentsInUse(r);
    if (n == 0 || !tr.hasFiles()) return 0;
    double least = -1;
    for (uint32_t i = 0; i < n; ++i) {
        char code[32];
        TrimmedFieldText(r, stock::kComponentCodes + stock::kCodeWidth * i, stock::kCodeWidth, code,
                         sizeof code);
        const char* description;
        double inStock;
        if (!StockByCode(tr.ds, tr.files(), code, &description, &inStock)) return 0;
        const double per = F64(r, stock::kComponentQty + stock::kComponentQtyWidth * i);
        if (!(per > 5e-9)) continue;
        const double can = inStock > 0 ? std::floor(inStock / per + 5e-9) : 0;
        if (least < 0 || can < least) least = can;
    }
    return least < 0 ? 0 : least;
}

// The VAT lines of a receipt, payment or discount from the invoices and
// credit notes it settles (VAT cash accounting, calculation mode).
uint32_t AllocatedVatLines(TableRef& tr) {
    TableState& ds = tr.ds;
    const Rec r = tr.record();
    const uint8_t type = U8(r, 0);
    VatBoxes boxes;
    if (tr.hasFiles()) {
        store::FileSet& fs = tr.files();
        store::DATAFILE* splits = &fs[store::kSplitsFile];
        const uint32_t len = splits->dwRecLen;
        ForEachAllocation(&fs[schema::file::USAGE_DTA], U32(r, split::kFirstUsage), ds.link,
                          [&](uint32_t other, double amount) {
                              if (other == 0 || len == 0 || len > ds.chain.size() ||
                                  store::ReadRec(splits, other, ds.chain.data()) < len)
                                  return;
                              AddSettledVat(boxes, type, Rec(ds.chain.data(), len), amount,
                                            FirstRecords(tr.cx));
                          });
    }
    return VatLinesOfBoxes(boxes, type, &ds.vat);
}

}  // namespace

Rec SplitHeader(TableRef& tr) {
    const TableState& ds = tr.ds;
    exec::Runtime& run = tr.s.exec.run;
    if (ds.headerMaster != kNoTable && ds.headerMaster < run.tables.size())
        return run.tables[ds.headerMaster].Current();
    return Rec(ds.header);
}

bool HoldsEmptySlots(uint16_t id) {
    switch (id) {
        case table::SALES_DEL_ADDR:
        case table::PURCHASE_DEL_ADDR:
        case table::COMPANY_DEL_ADDR:
        case table::PRICE:
        case table::PRICE_LIST:
        case table::GRN_ITEM:
            return true;
        default:
            return false;
    }
}

uint32_t PrepareRecord(TableRef& tr) {
    TableState& ds = tr.ds;
    const Rec r = tr.record();
    if (HoldsEmptySlots(tr.id()))
        return AllFF(r.data(), std::min<size_t>(r.size(), tr.def().recordLength)) ? 0 : 1;
    switch (tr.id()) {
        case table::PERIOD:
            return kPeriodRows;
        case table::CHART_LIST:
            return store::IsDeletedChart(r.data()) ? 0 : 1;
        case table::CAT_TITLE:
            return store::IsDeletedChart(r.data()) ? 0 : 9;
        case table::CATEGORY:
            return FieldBlank(r, 61, 9) || FieldBlank(r, 70, 9) ? 0 : 1;
        case table::TAX_CODE:
            // The tax table is the first record's; further records hold none.
            return tr.ts.dwRecord == 1 ? kTaxCodes : 0;
        case table::SALES_CONTACT:
            return U8(r, 0) == 'S' ? 0 : 1;
        case table::PURCHASE_CONTACT:
            return U8(r, 0) == 'C' ? 0 : 1;
        case table::INVOICE_ITEM:
        case table::SOP_ITEM:
        case table::POP_ITEM:
            return PrepareItem(tr);
        case table::INVOICE:
        case table::SALES_ORDER:
        case table::PURCHASE_ORDER:
            if (ds.wantTaxAnalysis && tr.hasFiles()) {
                const bool credit =
                    tr.id() == table::INVOICE && IsCreditNoteType(U8(r, layout::document::kType));
                AnalyseTaxRates(&tr.files()[ItemFileOf(tr.id())], r, credit,
                                FirstRecords(tr.cx).tax, ds.chain, &ds.taxSlots);
            }
            return 1;
        case table::AUDIT_HEADER:
            if (ds.wantAging) AgeRecord(tr, true);
            return 1;
        case table::AUDIT_SPLIT:
            if (ds.wantHeader) LoadSplitHeader(tr);
            if (ds.wantAging) AgeRecord(tr, false);
            return 1;
        case table::AUDIT_JOURNAL:
            if (ds.wantHeader) LoadSplitHeader(tr);
            return JournalRows(U8(r, 0));
        case table::AUDIT_VAT:
            if (ds.wantHeader) LoadSplitHeader(tr);
            ds.vatCount = VatFromAllocations(r, FirstRecords(tr.cx)) ? AllocatedVatLines(tr)
                                                                     : VatLines(r, tr.cx, &ds.vat);
            return ds.vatCount;
        case table::STOCK_COMP:
            ds.components = ComponentsInUse(r);
            return ds.components;
        case table::STOCK:
            if (ds.wantMakeup) ds.makeup = MakeUp(tr);
            return 1;
        default:
            return 1;
    }
}

}  // namespace vantor::decode
