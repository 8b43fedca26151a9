// Invoices, sales orders and purchase orders with their item lines, goods
// received and despatched notes, and the Intrastat lines of EC trade.

#include <algorithm>
#include <cstdio>
#include <string>

#include "tools/mkcompany/company_model.h"
#include "tools/mkcompany/names.h"
#include "tools/mkcompany/rng.h"

namespace vantor::mkcompany {

namespace {

// Selects the ledger (suppliers only for purchase orders), the price and nominal taken from a
// stock item, and whether the order-only fields are filled.
enum class DocKind { Invoice, SalesOrder, PurchaseOrder };

// Rounds half away from zero, so 2.5 becomes 3 and -2.5 becomes -3. Every penny amount below is
// rounded through here.
Pennies Round(double v) {
    return static_cast<Pennies>(v >= 0 ? v + 0.5 : v - 0.5);
}

// Formats one long into a 64-byte buffer; snprintf truncates longer output. The format must take
// exactly one %ld.
std::string Text(const char* fmt, long v) {
    char b[64];
    std::snprintf(b, sizeof b, fmt, v);
    return b;
}

// Invoice type codes: product invoice, from an order, service invoice,
// product and service credit notes, proformas and quotations.
uint8_t InvoiceType(Rng& rng) {
    // The 24 entries weight the draw: code 0 appears nine times, code 2 four times, codes 1 and 3
    // twice each, and codes 4 to 10 once each.
    static const uint8_t kTypes[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2,  2,
                                     2, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10, 0};
    return rng.Pick(kTypes);
}

// Invoices of these four codes get hourly service lines in AddItems instead of stock lines.
bool ServiceType(uint8_t t) {
    return t == 2 || t == 4 || t == 7 || t == 8;
}

// Appends the item lines of one document to file.items and adds each priced line into the
// document's home and foreign net and tax totals. BuildFile sets first_item before calling this so
// that the chain covers exactly these lines.
void AddItems(Rng& rng, CompanyModel& m, DocumentFile& file, Document& d, const LedgerAccount& a,
              DocKind kind) {
    const double rate = m.currencies[d.currency].rate;
    // The document's currency rate converts each penny amount to its foreign counterpart.
    const int lines = rng.Between(1, 6);
    for (int i = 0; i < lines; ++i) {
        DocItem it;
        it.document_number = d.number;
        it.item_number = static_cast<int16_t>(i + 1);
        it.dept = static_cast<int16_t>(rng.Below(static_cast<uint32_t>(m.departments.size())));
        it.tax_code = a.tax_code;
        it.tax_rate = m.tax_codes[it.tax_code].rate;
        it.delivery_date = static_cast<uint16_t>(d.date + rng.Between(0, 20));
        // Service lines occur only on invoices. Sales and purchase orders always take stock lines.
        const bool service = kind == DocKind::Invoice && ServiceType(d.type);
        // Only the last line of a document with two or more lines can become a message line. It
        // keeps the department, tax code and delivery date set above but has no amounts. The
        // continue skips the document totals, and later passes skip stock code "M".
        if (i == lines - 1 && lines > 1 && rng.Percent(15)) {
            // A message line: stock code "M", text only, no amounts.
            it.stock_code = "M";
            it.description = "Thank you for your order";
            it.comment1 = "Delivery to rear entrance";
            file.items.push_back(it);
            continue;
        }
        if (service) {
            it.line_kind = 1;
            it.description = rng.Percent(50) ? "Consultancy" : "Installation and setup";
            it.unit = "Hour";
            it.qty = rng.Between(1, 16);
            // Draws a price between 2500 and 9000 pennies and divides by 100, so unit_price is
            // held in pounds, for example 47.30.
            it.unit_price = rng.Between(2500, 9000) / 100.0;
            it.nominal = "4001";
        } else {
            const StockItem& s = m.stock[rng.Below(static_cast<uint32_t>(m.stock.size()))];
            it.line_kind = rng.Percent(10) ? 2 : 0;
            it.stock_code = s.code;
            it.description = s.description;
            it.unit = s.unit;
            it.qty = rng.Between(1, 25);
            // Stock prices are in pennies and are converted to pounds here. Purchase orders cost
            // at the last purchase price, while invoices and sales orders use the sales price.
            it.unit_price =
                static_cast<double>(kind == DocKind::PurchaseOrder ? s.last_purchase_price
                                                                   : s.sales_price) /
                100.0;
            it.nominal = kind == DocKind::PurchaseOrder ? "5000" : s.nominal;
            // EC accounts keep their own tax code on every stock line. Other accounts take the
            // stock item's code, so the rate must be looked up again.
            it.tax_code = a.ec ? a.tax_code : s.tax_code;
            it.tax_rate = m.tax_codes[it.tax_code].rate;
        }
        it.comment1 = rng.Percent(30) ? "Comment line one" : std::string();
        it.comment2 = rng.Percent(10) ? "Comment line two" : std::string();
        it.job = rng.Percent(20) ? Text("JOB%ld", rng.Between(1, 500)) : std::string();
        it.discount_rate = a.discount_rate;
        it.add_disc_rate = rng.Percent(10) ? 2.5 : 0.0;
        // For example, qty 3 at 12.50 gives full_net 3750. A 10 % discount gives 375, so net is
        // 3375. At 17.5 % the tax of 590.625 rounds to 591.
        it.full_net = Round(it.qty * it.unit_price * 100.0);
        it.discount = Round(static_cast<double>(it.full_net) * it.discount_rate / 100.0);
        it.net = it.full_net - it.discount;
        it.tax = Round(static_cast<double>(it.net) * it.tax_rate / 100.0);
        it.foreign_unit_price = it.unit_price * rate;
        // Foreign amounts scale the already rounded home penny values. Recomputing them from the
        // unit price could differ by a penny.
        it.foreign_full_net = Round(static_cast<double>(it.full_net) * rate);
        it.foreign_discount = Round(static_cast<double>(it.discount) * rate);
        it.foreign_net = Round(static_cast<double>(it.net) * rate);
        it.foreign_tax = Round(static_cast<double>(it.tax) * rate);
        if (kind != DocKind::Invoice) {
            // Allocation is capped at the ordered quantity. Orders at status 4 or above count as
            // fully delivered, and the rest count the allocated quantity as delivered.
            it.qty_allocated = std::min(it.qty, static_cast<double>(rng.Between(0, 25)));
            it.qty_delivered = d.status >= 4 ? it.qty : std::min(it.qty_allocated, it.qty);
            it.qty_despatch = it.qty_allocated - std::min(it.qty_allocated, it.qty_delivered);
            it.qty_last_despatch = it.qty_delivered;
        }
        if (kind == DocKind::SalesOrder && rng.Percent(20)) {
            it.ext_order_ref = Text("WEB-%ld", rng.Between(10000, 99999));
            // The external line number equals item_number, so the web reference points back to
            // this line.
            it.ext_order_line = i + 1;
        }
        if (kind != DocKind::PurchaseOrder && rng.Percent(10))
            it.project_id = 1 + static_cast<int32_t>(rng.Below(3));
        d.items_net += it.net;
        d.items_tax += it.tax;
        d.foreign_items_net += it.foreign_net;
        d.foreign_items_tax += it.foreign_tax;
        file.items.push_back(it);
    }
}

// Builds count documents numbered 1 to count, appending them and their lines to file, and then
// links each document's lines into a chain through next.
void BuildFile(Rng& rng, CompanyModel& m, DocumentFile& file, DocKind kind, uint32_t count) {
    const Company& c = m.company;
    const bool purchase = kind == DocKind::PurchaseOrder;
    for (uint32_t i = 0; i < count; ++i) {
        Document d;
        d.number = i + 1;
        const std::vector<LedgerAccount>& ledger = purchase ? m.suppliers : m.customers;
        // Picks the account at random. Several documents may share one account.
        const LedgerAccount& a = ledger[rng.Below(static_cast<uint32_t>(ledger.size()))];
        if (kind == DocKind::Invoice) {
            d.type = InvoiceType(rng);
        } else {
            static const uint8_t kOrderTypes[] = {0, 0, 0, 0, 0, 0,  0,  0,
                                                  5, 6, 7, 8, 9, 10, 11, 12};
            // Order type codes are weighted: 0 fills half of the 16 entries, and 5 to 12 take one
            // each. Invoices leave status unset.
            d.type = rng.Pick(kOrderTypes);
            // Order status: allocation and despatch (sales) or delivery
            // (purchase) progress, held, cancelled.
            d.status = static_cast<uint8_t>(rng.Below(11));
        }
        d.account_ref = a.ref;
        d.name = a.name;
        d.address = a.address;
        // When the account has no delivery name, both the delivery name and address fall back to
        // the invoice ones, so the pair never mixes two sources.
        d.del_name = a.del_name.empty() ? a.name : a.del_name;
        d.del_address = a.del_name.empty() ? a.address : a.del_address;
        d.contact = a.contact;
        d.taken_by = names::kUsers[rng.Below(5)];
        d.cust_order = rng.Percent(60) ? Text("CO-%ld", rng.Between(1000, 99999)) : std::string();
        d.cust_tel = a.telephone;
        d.notes = {rng.Percent(30) ? "Deliver between 9am and 5pm" : "",
                   rng.Percent(10) ? "Fragile" : "", ""};
        if (kind == DocKind::Invoice && d.type == 1)
            d.other_ref = Text("%ld", rng.Between(1, 9999));
        if (kind == DocKind::SalesOrder && d.status >= 4)
            d.other_ref = Text("%ld", rng.Between(1, 9999));
        // Purchase orders always carry "R" plus their own number, for example R12.
        if (purchase) d.other_ref = Text("R%ld", d.number);
        d.cust_disc_rate = a.discount_rate;
        d.settlement_rate = a.settlement_rate;
        d.settlement_days = a.settlement_days;
        d.currency = a.currency;
        // Currency 0 is treated as home currency; any other index is foreign.
        d.currency_type = d.currency == 0 ? 0 : 1;
        d.foreign_rate = m.currencies[d.currency].rate;
        // The euro rate always comes from currency entry 1, whatever the document's own currency.
        d.euro_rate = m.currencies[1].rate;
        // Dates are day numbers, up to 330 days after the company's year start. The second date
        // follows by 1 to 21 days.
        d.date = static_cast<uint16_t>(c.year_start + rng.Between(0, 330));
        d.second_date = static_cast<uint16_t>(d.date + rng.Between(1, 21));
        const Company::InvoiceDefaults& def = purchase ? c.pop : c.sop;
        d.carr_nominal = def.carriage_nominal;
        d.global_nominal = def.global_nominal;
        d.global_details = def.global_details;
        d.global_tax_code = static_cast<uint16_t>(def.global_tax);
        // Carriage to and from the EC takes the account's own tax code.
        d.carr_tax_code = a.ec ? a.tax_code : static_cast<uint16_t>(def.carriage_tax);
        d.carr_dept = static_cast<int16_t>(rng.Below(3));
        d.global_dept = static_cast<int16_t>(rng.Below(3));
        // Courier 0 means none, and only a nonzero courier gets a consignment number.
        d.courier = static_cast<int16_t>(rng.Between(0, static_cast<int32_t>(m.couriers.size())));
        d.consignment = d.courier ? Text("CN%08ld", rng.Between(1, 99999999)) : std::string();
        d.printed = rng.Percent(70);
        d.posted = rng.Percent(60);
        // Item records are numbered two above their vector index: record k lives at items[k - 2].
        // With four lines already in the file, first_item is 6 and points at items[4].
        d.first_item = static_cast<uint32_t>(file.items.size()) + 2;
        AddItems(rng, m, file, d, a, kind);
        if (rng.Percent(60)) {
            // When the draw fails, the carriage amounts keep their initial values, but the foreign
            // carriage below is computed either way.
            d.carr_net = rng.Between(500, 2500);
            d.carr_tax =
                Round(static_cast<double>(d.carr_net) * m.tax_codes[d.carr_tax_code].rate / 100.0);
        }
        d.foreign_carr_net = Round(static_cast<double>(d.carr_net) * d.foreign_rate);
        d.foreign_carr_tax = Round(static_cast<double>(d.carr_tax) * d.foreign_rate);
        if (!purchase && rng.Percent(10)) {
            // Prepayment is half the item gross, truncated by integer division: 3375 + 591 = 3966
            // gives 1983.
            d.prepaid = (d.items_net + d.items_tax) / 2;
            d.foreign_prepaid = Round(static_cast<double>(d.prepaid) * d.foreign_rate);
            d.payment_ref = Text("PAY%ld", rng.Between(100, 999));
        }
        // The euro gross includes carriage. MixTaxRates recomputes it after changing item tax.
        d.euro_gross = Round(
            static_cast<double>(d.items_net + d.items_tax + d.carr_net + d.carr_tax) * d.euro_rate);
        file.documents.push_back(d);
    }
    // Items of one document are consecutive records, chained in order.
    for (Document& d : file.documents) {
        // Walks forward while the next record belongs to the same document, pointing each line at
        // the record number after it. For lines at indices 4, 5 and 6 from first_item 6, next
        // becomes 7 and 8. The last line is left untouched, and the chain walks elsewhere stop
        // when next is 0.
        uint32_t k = d.first_item;
        while (k - 2 + 1 < file.items.size() && file.items[k - 2 + 1].document_number == d.number) {
            file.items[k - 2].next = k + 1;
            ++k;
        }
    }
}

// Every fifth document of a file, and the first with five lines or more,
// has its lines at mixed tax rates: 17.5 %, 0 %, 5 %, 15 %, 20 % in turn, so
// that documents of up to five rates occur (customers and suppliers in the
// EC keep their own code).
void MixTaxRates(CompanyModel& m, DocumentFile& file, const std::vector<LedgerAccount>& ledger) {
    // Tax code indices cycled over the priced lines. Message lines do not advance the cycle.
    static const uint16_t kMix[] = {3, 0, 5, 6, 1};
    bool five = false;
    for (size_t i = 0; i < file.documents.size(); ++i) {
        Document& d = file.documents[i];
        // Looks the document's account up by reference to find whether it is in the EC. EC
        // documents are never remixed.
        const bool ec = std::any_of(ledger.begin(), ledger.end(), [&](const LedgerAccount& a) {
            return a.ref == d.account_ref && a.ec;
        });
        if (ec) continue;
        size_t lines = 0;
        // Counts only priced lines, since message lines carry no tax.
        for (uint32_t k = d.first_item; k != 0; k = file.items[k - 2].next)
            if (file.items[k - 2].stock_code != "M") ++lines;
        // Remixes documents at indices 2, 7, 12 and so on, plus the first document with five or
        // more priced lines if none has been remixed yet. A qualifying document at one of those
        // indices also sets five.
        if (i % 5 != 2 && (five || lines < 5)) continue;
        five = five || lines >= 5;
        size_t j = 0;
        for (uint32_t k = d.first_item; k != 0; k = file.items[k - 2].next) {
            DocItem& it = file.items[k - 2];
            if (it.stock_code == "M") continue;
            // Takes out the old tax before adding the new, so the document totals stay equal to
            // the sum of their lines. Net and carriage are unchanged.
            d.items_tax -= it.tax;
            d.foreign_items_tax -= it.foreign_tax;
            it.tax_code = kMix[j++ % 5];
            it.tax_rate = m.tax_codes[it.tax_code].rate;
            it.tax = Round(static_cast<double>(it.net) * it.tax_rate / 100.0);
            // d.foreign_rate is the same currency rate AddItems used, so foreign tax is derived
            // just as it was first.
            it.foreign_tax = Round(static_cast<double>(it.tax) * d.foreign_rate);
            d.items_tax += it.tax;
            d.foreign_items_tax += it.foreign_tax;
        }
        d.euro_gross = Round(
            static_cast<double>(d.items_net + d.items_tax + d.carr_net + d.carr_tax) * d.euro_rate);
    }
}

// Derives goods received lines from purchase orders with status 1 to 8, and despatch lines from
// sales orders with status 4 to 9. Note numbers run consecutively over the qualifying orders of
// each kind.
void BuildNotes(Rng& rng, CompanyModel& m) {
    uint32_t grn = 0, gdn = 0;
    for (const Document& d : m.purchase_orders.documents) {
        if (d.status == 0 || d.status > 8) continue;
        ++grn;
        uint32_t item = 0;
        for (uint32_t k = d.first_item; k != 0; k = m.purchase_orders.items[k - 2].next) {
            const DocItem& it = m.purchase_orders.items[k - 2];
            // Only stock lines are noted. Item numbers restart at 1 on each note and skip message
            // lines, so they can differ from order_item.
            if (it.stock_code.empty() || it.stock_code == "M") continue;
            NoteItem n;
            n.order_number = d.number;
            n.note_number = grn;
            n.item_number = ++item;
            n.order_item = it.item_number;
            n.account_ref = d.account_ref;
            // Each received line gets its own random supplier note number. Despatch lines reuse
            // the customer's order reference instead.
            n.supplier_note = std::string("DN") + std::to_string(rng.Between(1000, 9999));
            n.stock_code = it.stock_code;
            n.description = it.description;
            n.date = d.second_date;
            n.qty = it.qty_delivered;
            // The quantity still outstanding: for example, 10 ordered with 6 delivered leaves 4.
            n.qty_on_order = it.qty - it.qty_delivered;
            m.grn_items.push_back(n);
        }
    }
    for (const Document& d : m.sales_orders.documents) {
        if (d.status < 4 || d.status > 9) continue;
        ++gdn;
        uint32_t item = 0;
        for (uint32_t k = d.first_item; k != 0; k = m.sales_orders.items[k - 2].next) {
            const DocItem& it = m.sales_orders.items[k - 2];
            if (it.stock_code.empty() || it.stock_code == "M") continue;
            NoteItem n;
            n.order_number = d.number;
            n.note_number = gdn;
            n.item_number = ++item;
            n.order_item = it.item_number;
            n.account_ref = d.account_ref;
            n.supplier_note = d.cust_order;
            n.stock_code = it.stock_code;
            n.description = it.description;
            n.date = d.second_date;
            n.qty = it.qty_delivered;
            n.qty_on_order = it.qty - it.qty_delivered;
            n.printed = rng.Percent(70);
            m.gdn_items.push_back(n);
        }
    }
    // A deleted slot in the goods received file: every byte 0xFF.
    if (!m.grn_items.empty()) {
        NoteItem gap;
        gap.deleted = true;
        // Inserted after numbering, so no note or item number changes. With 7 lines it lands at
        // index 3.
        m.grn_items.insert(m.grn_items.begin() + static_cast<long>(m.grn_items.size() / 2), gap);
    }
}

void BuildIntrastat(Rng& rng, CompanyModel& m) {
    // Adds one Intrastat line per stock line of each order whose account is in the EC; sales
    // orders count as despatches and purchase orders as arrivals. Invoices are not included.
    auto add = [&](const DocumentFile& f, const std::vector<LedgerAccount>& ledger, bool dispatch) {
        for (const Document& d : f.documents) {
            auto it = std::find_if(ledger.begin(), ledger.end(),
                                   [&](const LedgerAccount& a) { return a.ref == d.account_ref; });
            // Documents whose account reference matches no ledger account are skipped, like non-EC
            // ones.
            if (it == ledger.end() || !it->ec) continue;
            for (uint32_t k = d.first_item; k != 0; k = f.items[k - 2].next) {
                const DocItem& item = f.items[k - 2];
                if (item.stock_code.empty() || item.stock_code == "M") continue;
                IntrastatLine l;
                l.order_number = std::to_string(d.number);
                l.account_ref = d.account_ref;
                l.stock_code = item.stock_code;
                l.description = item.description;
                l.notc = "10";
                l.country = it->country;
                l.commodity = Text("%08ld", rng.Between(10000000, 99999999));
                l.delivery_status = dispatch ? "Despatch" : "Arrival";
                l.delivery_terms = "EXW";
                l.date = d.date;
                l.quantity = item.qty;
                l.qty_ordered = item.qty;
                l.qty_delivered = item.qty_delivered;
                l.qty_to_confirm = item.qty - item.qty_delivered;
                l.unit = 1;
                // Net mass assumes 2.5 per unit, so qty 4 gives 10.0.
                l.net_mass = item.qty * 2.5;
                // Goods value is the line's net in home pennies, after discount and before tax.
                l.goods_value = item.net;
                m.intrastat.push_back(l);
            }
        }
    };
    add(m.sales_orders, m.customers, true);
    add(m.purchase_orders, m.suppliers, false);
}

}  // namespace

// The order matters. MixTaxRates walks the chains BuildFile links, BuildNotes and BuildIntrastat
// read the final order lines and delivered quantities, and each step draws from the shared rng, so
// reordering changes every later value. The scale multiplies 40 invoices, 20 sales orders and 15
// purchase orders.
void BuildDocuments(Rng& rng, CompanyModel& m) {
    BuildFile(rng, m, m.invoices, DocKind::Invoice, 40 * m.scale);
    BuildFile(rng, m, m.sales_orders, DocKind::SalesOrder, 20 * m.scale);
    BuildFile(rng, m, m.purchase_orders, DocKind::PurchaseOrder, 15 * m.scale);
    MixTaxRates(m, m.invoices, m.customers);
    MixTaxRates(m, m.sales_orders, m.customers);
    MixTaxRates(m, m.purchase_orders, m.suppliers);
    BuildNotes(rng, m);
    BuildIntrastat(rng, m);
}

}  // namespace vantor::mkcompany
