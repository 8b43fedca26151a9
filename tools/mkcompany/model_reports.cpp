// The numbered output files the application leaves after printing: a
// remittance run, a ledger update report, a VAT summary and a VAT return,
// all drawn from the company's own transactions.

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "tools/mkcompany/company_model.h"
#include "tools/mkcompany/rng.h"

namespace vantor::mkcompany {

namespace {

// Derives the printed-report records of a CompanyModel from its audit trail and invoice file, so
// BuildReports must run after those are filled. BuildRemittances follows the usage chains of the
// latest supplier payments to the invoices they settled. BuildUpdateReport lists the items of the
// first posted invoices and credit notes, and BuildVat totals the year's splits into return boxes
// and into a summary by box and tax code. Header, split and usage references are 1-based, with 0
// ending a chain, while document items are numbered from 2. DateText prints a day number as
// dd/mm/yyyy.
std::string DateText(uint16_t day) {
    int y, m, d;
    CivilDate(day, &y, &m, &d);
    char b[16];
    std::snprintf(b, sizeof b, "%02d/%02d/%04d", d, m, y);
    return b;
}

// Walks the headers from the newest backwards and keeps up to three undeleted supplier payments
// not marked "CANCEL", as 1-based header numbers; the newest gets urn 1. Each usage on each
// payment split becomes one line that describes the split it settled, with the usage amount as the
// payment.
void BuildRemittances(CompanyModel& m) {
    const AuditTrail& t = m.audit;
    // The three latest supplier payments that settled invoices.
    std::vector<uint32_t> payments;
    for (uint32_t i = static_cast<uint32_t>(t.headers.size()); i > 0 && payments.size() < 3; --i) {
        const Header& h = t.headers[i - 1];
        if (h.type == kPP && !h.deleted && h.inv_ref != "CANCEL") payments.push_back(i);
    }
    uint32_t urn = 0;
    for (uint32_t hn : payments) {
        const Header& h = t.headers[hn - 1];
        const LedgerAccount& a = m.suppliers[h.ledger_account - 1];
        ++urn;
        size_t first_line = m.remittances.size();
        for (uint32_t k = 0; k < h.split_count; ++k) {
            const Split& ps = t.splits[h.first_split + k - 1];
            for (uint32_t u = ps.first_usage; u != 0; u = t.usages[u - 1].next) {
                const Usage& us = t.usages[u - 1];
                const Split& is = t.splits[us.crossref - 1];
                const Header& ih = t.headers[is.header - 1];
                RemittanceLine r;
                r.urn = std::to_string(urn);
                r.bank = h.bank_code;
                r.account_ref = a.ref;
                r.name = a.name;
                r.address = a.address;
                r.telephone = a.telephone;
                r.fax = a.fax;
                r.cheque = h.inv_ref;
                r.date = h.date;
                // The type text comes from the settled document's header: "PC", "PD", or "PI" for
                // any other type.
                r.type = ih.type == kPC ? "PC" : (ih.type == kPD ? "PD" : "PI");
                r.invoice_date = ih.date;
                r.inv_ref = ih.inv_ref;
                r.extra_ref = is.extra_ref;
                r.details = is.details;
                r.tax_code = "T" + std::to_string(is.tax_code);
                r.gross = is.net + is.tax;
                r.payment = us.amount;
                r.net = is.net;
                r.tax = is.tax;
                r.foreign_rate = h.foreign_rate;
                r.printed = 1;
                r.paid = is.paid_flag ? 1 : 0;
                r.currency = h.currency;
                m.remittances.push_back(r);
            }
        }
        // A payment with no usages adds no lines, so only a payment that added lines marks its
        // last one.
        if (m.remittances.size() > first_line) m.remittances.back().last_line = 1;
    }
}

// Reads at most the first eight documents of the invoice file. Types above 4 are skipped, and
// types 3 and 4 post as sales credits. Transaction numbers continue from the last split's, so if
// that is 500 the first line gets 501.
void BuildUpdateReport(CompanyModel& m) {
    const DocumentFile& f = m.invoices;
    uint32_t tran = m.audit.splits.empty() ? 0 : m.audit.splits.back().tran_number;
    for (size_t i = 0; i < f.documents.size() && i < 8; ++i) {
        const Document& d = f.documents[i];
        if (d.type > 4) continue;  // proformas and quotations are not posted
        bool credit = d.type == 3 || d.type == 4;
        bool first = true;
        // Item numbers start at 2, so item k sits at items[k - 2], and a next of 0 ends the chain.
        for (uint32_t k = d.first_item; k != 0; k = f.items[k - 2].next) {
            const DocItem& it = f.items[k - 2];
            if (it.stock_code == "M") continue;
            UpdateLine l;
            l.invoice = d.number;
            l.tran = ++tran;
            l.type = credit ? kSC : kSI;
            l.date = DateText(d.date);
            l.account_ref = d.account_ref;
            l.nominal = it.nominal;
            l.description = it.description;
            l.stock_code = it.stock_code;
            l.quantity = it.qty;
            l.net = it.net;
            l.tax = it.tax;
            l.gross = it.net + it.tax;
            // Carriage is shown once per document, on its first listed line. Skipped lines leave
            // first unchanged.
            l.carr_gross = first ? d.carr_net + d.carr_tax : 0;
            first = false;
            m.update_lines.push_back(l);
        }
    }
    // The report ends with a message line that carries no numbers.
    UpdateLine note;
    note.null_numbers = true;
    note.description = "Update complete";
    note.error = "1 stock code not found: the line was posted without stock";
    m.update_lines.push_back(note);
}

// Totals every undeleted split in periods up to 12 whose tax code belongs in the return into boxes
// 1..9; box[0] is unused. Each box also counts the splits that feed it, those dated before
// year_start, and those with vat_flag set or not. The summary map is keyed by box and tax code, so
// its lines come out sorted by box and then by code.
void BuildVat(CompanyModel& m) {
    const Company& c = m.company;
    struct Box {
        int32_t all = 0, earlier = 0, recon = 0, unrecon = 0;
        Pennies amount = 0;
    } box[10];
    std::map<std::pair<int, uint16_t>, VatSummaryLine> summary;
    auto count = [&](int b, const Split& s, Pennies amount) {
        Box& x = box[b];
        x.all++;
        if (s.date < c.year_start) x.earlier++;
        (s.vat_flag ? x.recon : x.unrecon)++;
        x.amount += amount;
        VatSummaryLine& l = summary[{b, s.tax_code}];
        l.box = static_cast<int16_t>(b);
        l.tax_code = s.tax_code;
        // Invoices, credits and journals get their own columns, and every other type goes into the
        // bank column.
        const uint8_t t = s.type;
        if (t == kSI || t == kPI)
            l.invoice += amount;
        else if (t == kSC || t == kPC || t == kSD || t == kPD)
            l.credit += amount;
        else if (t == kJD || t == kJC)
            l.journal += amount;
        else
            l.bank += amount;
    };
    for (const Split& s : m.audit.splits) {
        const TaxCode& code = m.tax_codes[s.tax_code];
        if (s.deleted || !code.in_return || PeriodOf(c, s.date) > 12) continue;
        const uint8_t t = s.type;
        // With VAT cash accounting receipts and discounts carry the sales VAT
        // instead of sales invoices and credit notes.
        const bool cash = c.vat_cash;
        const bool sale = t == kBR || t == kCR || t == kVR ||
                          (cash ? (t == kSR || t == kSA || t == kSD) : (t == kSI || t == kSC));
        const bool purchase = t == kBP || t == kCP || t == kVP || t == kPI || t == kPC;
        if (!sale && !purchase) continue;
        // Credit notes and discounts subtract. A sales credit with net 1000 and tax 200 takes 200
        // off box 1 and 1000 off box 6.
        const int sign = (t == kSC || t == kPC || t == kSD || t == kPD) ? -1 : 1;
        if (sale) {
            count(1, s, sign * s.tax);
            count(6, s, sign * s.net);
            if (code.ec_sales) count(8, s, sign * s.net);
        } else {
            count(4, s, sign * s.tax);
            count(7, s, sign * s.net);
            if (code.ec_purchase) {
                count(2, s, sign * s.tax);
                count(9, s, sign * s.net);
            }
        }
    }
    // Boxes 3 and 5 are computed rather than counted. Box 1 = 1000, box 2 = 200 and box 4 = 700
    // give box 3 = 1200 and box 5 = 500, and their counts stay at zero.
    box[3].amount = box[1].amount + box[2].amount;
    box[5].amount = box[3].amount - box[4].amount;
    for (int b = 1; b <= 9; ++b) {
        VatReturnLine l;
        l.box = static_cast<int16_t>(b);
        l.count_all = box[b].all;
        l.count_earlier = box[b].earlier;
        l.count_recon = box[b].recon;
        l.count_unrecon = box[b].unrecon;
        l.amount = box[b].amount;
        m.vat_return.push_back(l);
    }
    for (const auto& [key, line] : summary) m.vat_summary.push_back(line);
}

}  // namespace

void BuildReports(Rng& rng, CompanyModel& m) {
    (void)rng;
    // Remittances, then the update report, then VAT; each one fills its own list in the model.
    BuildRemittances(m);
    BuildUpdateReport(m);
    BuildVat(m);
}

}  // namespace vantor::mkcompany
