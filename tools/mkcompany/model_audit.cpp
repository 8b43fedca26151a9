// The audit trail: headers, splits and usages of every transaction type, in
// date order, with payments allocated to invoices, and the chains that link
// them (ledger account to headers, header to splits, nominal account to
// splits, bank to headers, split to usages). Then the totals that the
// ledgers and the nominal accounts keep, and the cleared (history) trail.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "tools/mkcompany/company_model.h"
#include "tools/mkcompany/names.h"
#include "tools/mkcompany/rng.h"

namespace vantor::mkcompany {

namespace {

// Rounds half away from zero. For example, Percentage(1000, 17.5) is 175, Percentage(333, 17.5) is
// 58.275, giving 58, and Percentage(-333, 17.5) gives -58.
Pennies Percentage(Pennies amount, double rate) {
    double v = static_cast<double>(amount) * rate / 100.0;
    return static_cast<Pennies>(v >= 0 ? v + 0.5 : v - 0.5);
}

// Uses the same rounding with a rate as a plain factor. For example, Convert(1000, 1.25) is 1250,
// Convert(1, 0.5) is 1 and Convert(-1, 0.5) is -1.
Pennies Convert(Pennies amount, double rate) {
    double v = static_cast<double>(amount) * rate;
    return static_cast<Pennies>(v >= 0 ? v + 0.5 : v - 0.5);
}

bool IsSalesType(uint8_t t) {
    // A type counts as sales when its code lies from kSI to kSD inclusive. The purchase test below
    // uses kPI to kPD in the same way.
    return t >= kSI && t <= kSD;
}
bool IsPurchaseType(uint8_t t) {
    return t >= kPI && t <= kPD;
}

class TrailBuilder {
public:
    TrailBuilder(Rng& rng, CompanyModel& m, AuditTrail& trail, bool history)
        : rng_(rng), m_(m), t_(trail), history_(history) {
        for (size_t i = 0; i < m.nominals.size(); ++i)
            nominal_[m.nominals[i].ref] = static_cast<uint32_t>(i + 1);
        open_sales_.resize(m.customers.size());
        open_purchase_.resize(m.suppliers.size());
    }

    // Runs events from first to last day until `headers` headers exist.
    void Run(uint32_t headers, uint16_t first, uint16_t last) {
        // Some events add two headers (a journal, or a payment with a discount), so the trail can
        // end a little above the target.
        first_day_ = first;
        span_ = static_cast<uint32_t>(last - first);
        target_ = headers;
        // Only the live trail gets opening balances. They are written first, so they carry the
        // earliest dates.
        if (!history_) OpeningBalances();
        while (t_.headers.size() < target_) Event();
        // The live trail holds both types that post to neither side, however
        // few events fell to them.
        if (!history_)
            for (uint8_t type : {kCC, kCD})
                if (std::none_of(t_.headers.begin(), t_.headers.end(),
                                 [&](const Header& h) { return h.type == type; }))
                    OtherEntry(type);
    }

    void Link();

private:
    // Dates advance with the header count rather than per event: first + count * span / target.
    // For example, first 100, span 400, target 200 and 50 headers give day 200. The max guards
    // against a zero target.
    uint16_t Today() const {
        return static_cast<uint16_t>(first_day_ +
                                     (t_.headers.size() * span_) / std::max<uint32_t>(target_, 1));
    }

    // at throws std::out_of_range for a ref that is not in the chart.
    uint32_t Nominal(const char* ref) const { return nominal_.at(ref); }

    const std::string& User() { return users_[rng_.Below(5)]; }

    // A new header of type t dated today.
    Header& NewHeader(uint8_t type, uint32_t account) {
        // The returned reference is to the vector's last element, so it holds only until the next
        // header is pushed.
        Header h;
        h.type = type;
        h.ledger_account = account;
        h.date = Today();
        // The entry date is the transaction date plus 0 to 3 days.
        h.date_entered = static_cast<uint16_t>(h.date + rng_.Below(4));
        h.user = User();
        // Only headers with a ledger account (1-based, 0 for none) take the account's ref and
        // currency.
        if (account != 0) {
            const LedgerAccount& a = Account(type, account);
            h.account_ref = a.ref;
            h.currency = a.currency;
        }
        h.foreign_rate = m_.currencies[h.currency].rate;
        // The value is 0 for the home currency, 1 for a currency flagged emu, and 2 for any other
        // currency.
        h.currency_type = h.currency == 0 ? 0 : (m_.currencies[h.currency].emu ? 1 : 2);
        h.euro_rate = m_.currencies[1].rate;
        // cate_id is 1 on the cleared trail and 0 on the live one.
        h.cate_id = history_ ? 1 : 0;
        t_.headers.push_back(h);
        return t_.headers.back();
    }

    const LedgerAccount& Account(uint8_t type, uint32_t account) const {
        // account is 1-based. Purchase types read suppliers; every other type reads customers.
        return IsPurchaseType(type) ? m_.suppliers[account - 1] : m_.customers[account - 1];
    }

    // Appends a split to the last header.
    Split& NewSplit(uint32_t nominal, Pennies net, uint16_t tax_code) {
        // Splits always join the last header, so each header's splits are consecutive records from
        // first_split on. All splits of a header must be added before the next NewHeader.
        Header& h = t_.headers.back();
        Split s;
        s.type = h.type;
        s.header = static_cast<uint32_t>(t_.headers.size());
        s.nominal = nominal;
        s.date = h.date;
        s.date_entered = h.date_entered;
        s.user = h.user;
        s.tax_code = tax_code;
        s.net = net;
        s.tax = Percentage(net, m_.tax_codes[tax_code].rate);
        s.foreign_net = Convert(s.net, h.foreign_rate);
        s.foreign_tax = Convert(s.tax, h.foreign_rate);
        s.dept = static_cast<int16_t>(rng_.Below(static_cast<uint32_t>(m_.departments.size())));
        t_.splits.push_back(s);
        uint32_t n = static_cast<uint32_t>(t_.splits.size());
        if (h.first_split == 0) h.first_split = n;
        h.split_count++;
        h.net += s.net;
        h.tax += s.tax;
        h.foreign_net += s.foreign_net;
        h.foreign_tax += s.foreign_tax;
        // The euro gross is recomputed from the running totals after each split, so it is one
        // rounding of the whole gross rather than a sum of roundings.
        h.euro_gross = Convert(h.net + h.tax, h.euro_rate);
        return t_.splits.back();
    }

    static Pennies Gross(const Split& s) { return s.net + s.tax; }
    static Pennies Gross(const Header& h) { return h.net + h.tax; }

    Pennies Outstanding(uint32_t header) const {
        // header is a 1-based record number, and the result is the gross still unpaid.
        const Header& h = t_.headers[header - 1];
        return Gross(h) - h.paid;
    }

    // Records that `amount` of the invoice-side header `target` is settled by
    // the payment-side split `pay_split` (whose header is `payer`): each
    // touched split of the target gets a usage naming the payment, and the
    // payment split gets one usage per touched split naming the target.
    void Allocate(uint32_t target, uint32_t pay_split, Pennies amount) {
        Header& th = t_.headers[target - 1];
        Split& ps = t_.splits[pay_split - 1];
        Header& ph = t_.headers[ps.header - 1];
        // Walks the target's splits in order, filling each one's room before moving on. With split
        // grosses of 600 and 400 and 700 to settle, the first takes 600, the second 100, and four
        // usages are written.
        for (uint32_t k = 0; k < th.split_count && amount > 0; ++k) {
            uint32_t sn = th.first_split + k;
            Split& ts = t_.splits[sn - 1];
            Pennies room = Gross(ts) - ts.paid;
            // Splits already paid in full are skipped.
            if (room <= 0) continue;
            Pennies take = std::min(room, amount);
            amount -= take;
            ts.paid += take;
            ts.foreign_paid = Convert(ts.paid, th.foreign_rate);
            ts.paid_flag = ts.paid == Gross(ts);
            th.paid += take;
            th.foreign_paid = Convert(th.paid, th.foreign_rate);
            th.paid_flag = th.paid == Gross(th);
            ps.paid += take;
            ps.foreign_paid = Convert(ps.paid, ph.foreign_rate);
            ps.paid_flag = ps.paid == Gross(ps);
            ph.paid += take;
            ph.foreign_paid = Convert(ph.paid, ph.foreign_rate);
            ph.paid_flag = ph.paid == Gross(ph);
            AddUsage(sn, pay_split, ph, take);
            AddUsage(pay_split, sn, th, take);
            // Only payment splits of the sales side collect cash VAT. It is keyed by the paying
            // split for PostCashVat.
            if (m_.company.vat_cash && IsSalesType(ps.type)) {
                // The VAT share of what the receipt settles.
                CashVat& v = cash_vat_[pay_split];
                // Only the first allocation sets the tax code, since the entry starts with code 0
                // and tax 0.
                if (v.tax_code == 0 && v.tax == 0) v.tax_code = ts.tax_code;
                // Adds the VAT share in proportion to what is taken. Settling 600 of a split with
                // gross 1175 and tax 175 adds round(600 * 175 / 1175) = 89.
                v.tax += Gross(ts) == 0 ? 0
                                        : static_cast<Pennies>(std::llround(
                                              static_cast<double>(take) *
                                              static_cast<double>(ts.tax) /
                                              static_cast<double>(Gross(ts))));
            }
        }
    }

    // With VAT cash accounting (sales VAT due when the customer pays) a
    // receipt or discount is posted with the VAT of the invoices it settles:
    // the tax share of each allocation, under the tax code of the first split
    // settled; its gross stays the amount paid.
    void PostCashVat(uint32_t split) {
        auto it = cash_vat_.find(split);
        // A split that settled no sales invoice under cash VAT is left unchanged.
        if (it == cash_vat_.end()) return;
        Split& s = t_.splits[split - 1];
        Header& h = t_.headers[s.header - 1];
        // The split's old amounts come off the header first, so the header totals still equal the
        // sum of its splits after the change.
        h.net -= s.net;
        h.tax -= s.tax;
        h.foreign_net -= s.foreign_net;
        h.foreign_tax -= s.foreign_tax;
        const Pennies gross = Gross(s);
        s.tax_code = it->second.tax_code;
        s.tax = it->second.tax;
        // The gross is kept. With a gross of 600 and a VAT share of 89, tax becomes 89 and net
        // becomes 511.
        s.net = gross - s.tax;
        s.foreign_net = Convert(s.net, h.foreign_rate);
        s.foreign_tax = Convert(s.tax, h.foreign_rate);
        h.net += s.net;
        h.tax += s.tax;
        h.foreign_net += s.foreign_net;
        h.foreign_tax += s.foreign_tax;
        h.euro_gross = Convert(h.net + h.tax, h.euro_rate);
        // The entry is erased, so a second call for the same split changes nothing.
        cash_vat_.erase(it);
    }

    void AddUsage(uint32_t split, uint32_t crossref, const Header& other, Pennies amount) {
        Usage u;
        // A usage on `split` describes the other side. Type, reference, details and user come from
        // `other`, the amount converts at `other`'s rate, and the date is the later of the two
        // dates.
        u.type = other.type;
        u.split = split;
        u.crossref = crossref;
        u.reference = other.inv_ref;
        u.details = other.details;
        u.user = other.user;
        u.date = std::max(other.date, t_.splits[split - 1].date);
        u.amount = amount;
        u.foreign_amount = Convert(amount, other.foreign_rate);
        t_.usages.push_back(u);
    }

    static std::string Num(const char* fmt, long v) {
        // fmt must take exactly one long.
        char b[32];
        std::snprintf(b, sizeof b, fmt, v);
        return b;
    }

    void OpeningBalances() {
        // Opening balances journalled against the suspense account before the
        // year starts; their details read "Opening Balance".
        const char* accounts[] = {"0030", "0050", "1001", "1200", "2300", "3000"};
        for (const char* ref : accounts) {
            Pennies amount = static_cast<Pennies>(rng_.Between(50000, 2500000));
            // Refs compare as strings. Those below "2000" are debits; the rest are passed
            // negative, so Journal swaps them onto the credit side against 9999.
            bool debit = std::string(ref) < "2000";
            Journal(Nominal(ref), Nominal("9999"), debit ? amount : -amount, "Opening Balance");
        }
    }

    void Journal(uint32_t first, uint32_t second, Pennies amount, const std::string& details) {
        // A negative amount swaps the two accounts, so both splits are positive.
        if (amount < 0) {
            std::swap(first, second);
            amount = -amount;
        }
        // Both halves share one reference, J<n>, numbered per builder.
        const std::string ref = Num("J%ld", static_cast<long>(++journal_no_));
        Header& d = NewHeader(kJD, 0);
        d.details = details;
        d.inv_ref = ref;
        // Each half is one split under tax code 9 and is settled at once.
        NewSplit(first, amount, 9).details = details;
        Settle(d);
        Header& c = NewHeader(kJC, 0);
        c.details = details;
        c.inv_ref = ref;
        NewSplit(second, amount, 9).details = details;
        Settle(c);
    }

    // Marks the last header and its splits as fully settled (bank entries,
    // journals and other transactions that need no allocation).
    void Settle(Header& h) {
        h.paid = Gross(h);
        // The foreign paid amount is the sum of the foreign parts, not a conversion of the paid
        // gross.
        h.foreign_paid = h.foreign_net + h.foreign_tax;
        h.paid_flag = true;
        for (uint32_t k = 0; k < h.split_count; ++k) {
            Split& s = t_.splits[h.first_split + k - 1];
            s.paid = Gross(s);
            s.foreign_paid = s.foreign_net + s.foreign_tax;
            s.paid_flag = true;
        }
    }

    void MarkDeleted(Header& h) {
        // Totals leaves deleted headers out, and Reconcile marks neither them nor their splits.
        h.deleted = true;
        for (uint32_t k = 0; k < h.split_count; ++k)
            t_.splits[h.first_split + k - 1].deleted = true;
    }

    uint32_t PickAccount(bool supplier) {
        size_t n = supplier ? m_.suppliers.size() : m_.customers.size();
        // Returns a 1-based account number chosen uniformly from the list.
        return 1 + rng_.Below(static_cast<uint32_t>(n));
    }

    void Invoice(bool purchase, bool credit) {
        uint32_t acct = PickAccount(purchase);
        uint8_t type = purchase ? (credit ? kPC : kPI) : (credit ? kSC : kSI);
        const LedgerAccount& a = Account(type, acct);
        Header& h = NewHeader(type, acct);
        // Sales and purchase documents are numbered by separate counters, shared by invoices and
        // credit notes. Purchase references get a "P" prefix, for example "P17".
        h.inv_ref = Num("%ld", static_cast<long>(purchase ? ++purchase_inv_ : ++sales_inv_));
        if (purchase) h.inv_ref = "P" + h.inv_ref;
        h.details = credit ? "Credit note" : (purchase ? "Purchase invoice" : "Sales invoice");
        h.due_date = static_cast<uint16_t>(h.date + a.payment_days);
        h.interest_rate = a.can_charge ? 8.5 : 0.0;
        h.finance_charge = a.can_charge && rng_.Percent(20);
        if (h.finance_charge) h.last_charge = static_cast<uint16_t>(h.due_date + 30);
        h.electronic = rng_.Percent(10);
        int lines =
            credit ? rng_.Between(1, 3) : (purchase ? rng_.Between(1, 7) : rng_.Between(1, 9));
        const char* sales_refs[] = {"4000", "4001", "4002", "4905"};
        const char* purchase_refs[] = {"5000", "5001", "5100", "7500"};
        for (int i = 0; i < lines; ++i) {
            const char* ref = purchase ? rng_.Pick(purchase_refs) : rng_.Pick(sales_refs);
            // A line normally takes the account's tax code. For non-EC accounts, 8% of lines
            // switch to code 0 or 5; for EC purchases, 30% of lines switch to code 8.
            uint16_t tax = a.tax_code;
            if (!a.ec && rng_.Percent(8)) tax = rng_.Percent(50) ? 0 : 5;
            if (purchase && a.ec && rng_.Percent(30)) tax = 8;
            Split& s = NewSplit(Nominal(ref), static_cast<Pennies>(rng_.Between(500, 250000)), tax);
            s.details =
                purchase ? "Materials" : std::string(rng_.Pick(names::kProducts)) + " supplied";
            s.extra_ref =
                rng_.Percent(20) ? Num("ORD%ld", rng_.Between(1000, 9999)) : std::string();
        }
        uint32_t hn = static_cast<uint32_t>(t_.headers.size());
        // A deleted invoice returns before it joins the open list, so no payment or credit is ever
        // set against it.
        if (!history_ && !credit && rng_.Percent(1)) {
            MarkDeleted(t_.headers.back());
            return;
        }
        // A disputed sales invoice marks its header and first split. The dispute code is drawn
        // from 1 to the number of dispute reasons less one.
        if (!credit && !purchase && rng_.Percent(3)) {
            Header& hh = t_.headers.back();
            hh.disputed = true;
            Split& s = t_.splits[hh.first_split - 1];
            s.disputed = true;
            s.dispute_code = static_cast<int16_t>(
                rng_.Between(1, static_cast<int32_t>(m_.dispute_reasons.size()) - 1));
        }
        auto& open = purchase ? open_purchase_[acct - 1] : open_sales_[acct - 1];
        if (!credit) {
            // Invoices queue oldest first per account, and payments and credits always take from
            // the front.
            open.push_back(hn);
            return;
        }
        // Half of the credit notes are set against an open invoice.
        if (!open.empty() && rng_.Percent(50)) {
            uint32_t target = open.front();
            Pennies amount = std::min(Outstanding(target), Gross(t_.headers[hn - 1]));
            for (uint32_t k = 0; k < t_.headers[hn - 1].split_count && amount > 0; ++k) {
                uint32_t sn = t_.headers[hn - 1].first_split + k;
                Pennies take = std::min(amount, Gross(t_.splits[sn - 1]));
                Allocate(target, sn, take);
                amount -= take;
            }
            // The invoice leaves the queue only once it is fully paid.
            if (Outstanding(target) == 0) open.erase(open.begin());
        }
    }

    // 90% of payments use bank 1200 and the rest use 1210.
    const char* PaymentBank() { return rng_.Percent(90) ? "1200" : "1210"; }

    void Payment(bool purchase) {
        // Payments go to accounts that have something to pay: the first
        // account with open items from a random starting point.
        auto& all_open = purchase ? open_purchase_ : open_sales_;
        uint32_t acct = PickAccount(purchase);
        // Steps through accounts cyclically, trying each at most once. For example, with five
        // accounts, 5 is followed by 1.
        for (uint32_t k = 0; k < all_open.size() && all_open[acct - 1].empty(); ++k)
            acct = acct % static_cast<uint32_t>(all_open.size()) + 1;
        auto& open = all_open[acct - 1];
        if (open.empty()) {
            // When no account has an open item, the event becomes a payment on account.
            PaymentOnAccount(purchase, acct);
            return;
        }
        uint8_t type = purchase ? kPP : kSR;
        const char* bank = PaymentBank();
        Header& h = NewHeader(type, acct);
        h.bank_code = bank;
        h.inv_ref = Num("%ld", rng_.Between(100000, 999999));
        h.details = purchase ? "Purchase payment" : "Sales receipt";
        h.electronic = rng_.Percent(40);
        uint32_t hn = static_cast<uint32_t>(t_.headers.size());
        // A cancelled cheque takes the oldest outstanding amount but leaves the open queue
        // unchanged.
        if (!history_ && rng_.Percent(1)) {
            // A cancelled cheque: recorded, settled in itself, allocated to nothing.
            h.inv_ref = "CANCEL";
            NewSplit(Nominal(bank), Outstanding(open.front()), 9).details = "Cancelled cheque";
            Settle(t_.headers.back());
            return;
        }
        // Pays 1 to 3 invoices, oldest first.
        int pay = rng_.Between(1, 3);
        struct Part {
            uint32_t target;
            Pennies amount;
        };
        std::vector<Part> parts;
        Pennies discount = 0;
        uint32_t discount_target = 0;
        for (int i = 0; i < pay && !open.empty(); ++i) {
            uint32_t target = open.front();
            Pennies due = Outstanding(target);
            Pennies amount = due;
            bool last = i == pay - 1 || open.size() == 1;
            // The last part may be half the amount due, at least 1.
            if (last && rng_.Percent(20)) amount = std::max<Pennies>(1, due / 2);
            // A last part that pays in full may carry a settlement discount of 2.5%, at least 1.
            // For example, 10000 due gives a discount of 250 and a payment of 9750.
            if (last && amount == due && rng_.Percent(10)) {
                discount = std::max<Pennies>(1, Percentage(due, 2.5));
                amount = due - discount;
                discount_target = target;
            }
            parts.push_back({target, amount});
            // An invoice paid in part stays open, and this payment ends with
            // it (a second part for it would pay more than it owes).
            if (amount + (target == discount_target ? discount : 0) != due) break;
            open.erase(open.begin());
        }
        // All bank splits are added before any allocation, so split i of this header is
        // first_split + i and pairs with parts[i].
        for (const Part& p : parts) {
            Split& s = NewSplit(Nominal(bank), p.amount, 9);
            s.details = t_.headers[p.target - 1].inv_ref;
        }
        for (size_t i = 0; i < parts.size(); ++i) {
            const uint32_t split = t_.headers[hn - 1].first_split + static_cast<uint32_t>(i);
            Allocate(parts[i].target, split, parts[i].amount);
            // Each split's cash VAT is posted as soon as its allocation is done.
            PostCashVat(split);
        }
        if (discount > 0) {
            // The discount is a header of its own, added after the payment and carrying the
            // invoice's reference. It is allocated to the same invoice.
            Header& d = NewHeader(purchase ? kPD : kSD, acct);
            d.inv_ref = t_.headers[discount_target - 1].inv_ref;
            d.details = "Settlement discount";
            NewSplit(Nominal(purchase ? "5009" : "4009"), discount, 9).details = "Discount";
            Allocate(discount_target, t_.headers.back().first_split, discount);
            PostCashVat(t_.headers.back().first_split);
        }
    }

    void PaymentOnAccount(bool purchase, uint32_t acct) {
        const char* bank = PaymentBank();
        // The payment is neither allocated nor settled, so its whole gross stays as left, which
        // Totals takes off the balance.
        Header& h = NewHeader(purchase ? kPA : kSA, acct);
        h.bank_code = bank;
        h.inv_ref = Num("%ld", rng_.Between(100000, 999999));
        h.details = "Payment on account";
        NewSplit(Nominal(bank), static_cast<Pennies>(rng_.Between(1000, 100000)), 9).details =
            "Payment on account";
    }

    void BankEntry() {
        // BP is picked 4 times in 10, BR 2 in 10, and CP, CR, VP and VR once each.
        static const uint8_t kTypes[] = {kBP, kBP, kBP, kBP, kBR, kBR, kCP, kCR, kVP, kVR};
        uint8_t type = rng_.Pick(kTypes);
        bool payment = type == kBP || type == kCP || type == kVP;
        // CP and CR use 1230, VP and VR use 1240, and the other types use 1200 or 1210.
        const char* bank = type == kCP || type == kCR   ? "1230"
                           : type == kVP || type == kVR ? "1240"
                                                        : PaymentBank();
        Header& h = NewHeader(type, 0);
        h.bank_code = bank;
        h.inv_ref = Num(payment ? "%ld" : "DEP%ld", rng_.Between(1000, 99999));
        h.details = payment ? "Bank payment" : "Bank receipt";
        const char* expense[] = {"7100", "7200", "7500", "7502", "7900", "6000", "0030"};
        const char* income[] = {"4900", "4001", "4400"};
        int lines = rng_.Between(1, 5);
        for (int i = 0; i < lines; ++i) {
            const char* ref = payment ? rng_.Pick(expense) : rng_.Pick(income);
            // Tax code 1 goes on 60% of lines, 0 on 20%, and 2 and 9 on 10% each.
            uint16_t tax =
                rng_.Percent(60) ? 1 : (rng_.Percent(50) ? 0 : (rng_.Percent(50) ? 2 : 9));
            NewSplit(Nominal(ref), static_cast<Pennies>(rng_.Between(200, 80000)), tax).details =
                payment ? "Expenses" : "Other income";
        }
        Settle(t_.headers.back());
        // Settlement comes before the 1% deletion, so deleted bank entries are still marked paid.
        if (!history_ && rng_.Percent(1)) MarkDeleted(t_.headers.back());
    }

    void OtherEntry() { OtherEntry(rng_.Percent(50) ? kCC : kCD); }

    void OtherEntry(uint8_t type) {
        // The two types that post to no ledger side: both rows name the
        // split's own nominal account.
        Header& h = NewHeader(type, 0);
        h.details = "Cost adjustment";
        // The reference is the header count modulo 100000; for example, 1234 headers give ADJ1234.
        h.inv_ref = Num("ADJ%ld", static_cast<long>(t_.headers.size() % 100000));
        int lines = rng_.Between(1, 2);
        for (int i = 0; i < lines; ++i)
            NewSplit(Nominal(rng_.Percent(50) ? "6000" : "7000"), rng_.Between(100, 5000), 9)
                .details = "Adjustment";
        Settle(t_.headers.back());
    }

    void Event() {
        // Out of 1000: sales invoices 29%, sales credits 3%, receipts 14%, sales payments on
        // account 2%, purchase invoices 20%, purchase credits 2%, purchase payments 10%, purchase
        // payments on account 1%, bank entries 15.5%, journals 3%, other entries 0.5%.
        uint32_t roll = rng_.Below(1000);
        if (roll < 290) return Invoice(false, false);
        if (roll < 320) return Invoice(false, true);
        if (roll < 460) return Payment(false);
        if (roll < 480) return PaymentOnAccount(false, PickAccount(false));
        if (roll < 680) return Invoice(true, false);
        if (roll < 700) return Invoice(true, true);
        if (roll < 800) return Payment(true);
        if (roll < 810) return PaymentOnAccount(true, PickAccount(true));
        if (roll < 965) return BankEntry();
        if (roll < 995) {
            const char* refs[] = {"7000", "6000", "2109", "1103", "8000", "0021", "0051"};
            uint32_t a = Nominal(rng_.Pick(refs)), b = Nominal(rng_.Pick(refs));
            // A journal needs two distinct accounts, so a repeated pick moves the second to 9998.
            if (a == b) b = Nominal("9998");
            return Journal(a, b, rng_.Between(1000, 300000), "Journal entry");
        }
        OtherEntry();
    }

    Rng& rng_;
    CompanyModel& m_;
    AuditTrail& t_;
    bool history_;
    std::map<std::string, uint32_t> nominal_;
    // Indexed by account - 1, each list holds the header numbers of invoices still owed, oldest
    // first. Each builder has its own lists, so the live trail never pays cleared invoices.
    std::vector<std::vector<uint32_t>> open_sales_, open_purchase_;
    const std::string users_[5] = {names::kUsers[0], names::kUsers[1], names::kUsers[2],
                                   names::kUsers[3], names::kUsers[4]};
    uint16_t first_day_ = 0;
    uint32_t span_ = 0, target_ = 0;
    long sales_inv_ = 0, purchase_inv_ = 0, journal_no_ = 0;
    struct CashVat {
        uint16_t tax_code = 0;
        Pennies tax = 0;
    };
    std::map<uint32_t, CashVat> cash_vat_;  // payment split -> VAT of what it settled
};

// Chains: every list is linked in record order, the owner holding the first
// record number and each record the next (0 ends the chain).
template <typename Owner, typename Item, typename KeyFn, typename FirstFn, typename NextFn>
void LinkChain(std::vector<Owner>& owners, std::vector<Item>& items, KeyFn key, FirstFn first,
               NextFn next) {
    // last[k] is the record number of owner k's latest item, 0 before its first; index 0 is
    // unused.
    std::vector<uint32_t> last(owners.size() + 1, 0);
    for (uint32_t i = 0; i < items.size(); ++i) {
        uint32_t k = key(items[i]);
        // Key 0 means no owner, and the item joins no chain.
        if (k == 0) continue;
        // For example, item keys 2, 1, 2 give owner 2 first = 1 and item 1 next = 3, and owner 1
        // first = 2. Items are numbered from 1.
        if (last[k] == 0)
            first(owners[k - 1]) = i + 1;
        else
            next(items[last[k] - 1]) = i + 1;
        last[k] = i + 1;
    }
}

void TrailBuilder::Link() {
    // Splits of a header are consecutive records.
    for (Header& h : t_.headers) {
        // Each split but the last points to the record after it.
        for (uint32_t k = 0; k + 1 < h.split_count; ++k)
            t_.splits[h.first_split + k - 1].next_in_header = h.first_split + k + 1;
    }
    std::vector<Split>& splits = t_.splits;
    LinkChain(
        splits, t_.usages, [](const Usage& u) { return u.split; },
        [](Split& s) -> uint32_t& { return s.first_usage; },
        [](Usage& u) -> uint32_t& { return u.next; });
    // The cleared trail gets only the header and usage chains. Nominal, ledger and bank chains are
    // built for the live trail alone.
    if (history_) return;
    LinkChain(
        m_.nominals, splits, [](const Split& s) { return s.nominal; },
        [](NominalAccount& n) -> uint32_t& { return n.first_split; },
        [](Split& s) -> uint32_t& { return s.next_for_nominal; });
    LinkChain(
        m_.customers, t_.headers,
        [](const Header& h) { return IsSalesType(h.type) ? h.ledger_account : 0u; },
        [](LedgerAccount& a) -> uint32_t& { return a.first_header; },
        [](Header& h) -> uint32_t& { return h.next_for_account; });
    LinkChain(
        m_.suppliers, t_.headers,
        [](const Header& h) { return IsPurchaseType(h.type) ? h.ledger_account : 0u; },
        [](LedgerAccount& a) -> uint32_t& { return a.first_header; },
        [](Header& h) -> uint32_t& { return h.next_for_account; });
    // Headers that name a bank account, chained per bank; the bank record
    // holds the first.
    std::map<std::string, uint32_t> last_for_bank;
    for (uint32_t i = 0; i < t_.headers.size(); ++i) {
        Header& h = t_.headers[i];
        if (h.bank_code.empty()) continue;
        auto it = last_for_bank.find(h.bank_code);
        if (it != last_for_bank.end()) {
            // A later header of a bank hangs off the previous one. The first header is stored in
            // every bank record whose ref matches the code.
            t_.headers[it->second - 1].next_for_bank = i + 1;
        } else {
            for (BankAccount& b : m_.banks)
                if (b.ref == h.bank_code) b.first_header = i + 1;
        }
        last_for_bank[h.bank_code] = i + 1;
    }
}

// The double entry of one split, as the journal shows it: up to three
// postings, each to a nominal account on the debit or the credit side.
void PostSplit(CompanyModel& m, const Header& h, const Split& s, int period,
               const std::map<std::string, uint32_t>& nominal) {
    const uint8_t t = s.type;
    // Type codes are used here as plain numbers, and a type in neither list posts nothing.
    const bool debit_side =
        t == 1 || t == 7 || t == 8 || t == 9 || t == 10 || t == 12 || t == 14 || t == 15 || t == 18;
    const bool credit_side =
        t == 2 || t == 3 || t == 4 || t == 5 || t == 6 || t == 11 || t == 13 || t == 16 || t == 17;
    if (!debit_side && !credit_side) return;  // posts to neither side
    const bool three = t == 1 || t == 2 || t == 6 || t == 7 || t == 11 || t == 12 || t == 13 ||
                       t == 14 || t == 17 || t == 18;
    // Types 15 and 16 post only their gross, to the split's own nominal account.
    const bool one = t == 15 || t == 16;
    const Pennies gross = s.net + s.tax;
    auto post = [&](uint32_t account, Pennies amount, bool debit) {
        NominalAccount& n = m.nominals[account - 1];
        (debit ? n.debit : n.credit)[period] += amount;
    };
    if (one) {
        post(s.nominal, gross, debit_side);
        return;
    }
    uint32_t first = s.nominal;
    // The first posting goes to control[0] for types 1 to 5, control[1] for 6 to 10, and the
    // bank's nominal account for 11 to 14, 17 and 18. For those bank types, at throws if bank_code
    // is not a nominal ref. Other types use the split's nominal account.
    if (t >= 1 && t <= 5)
        first = m.control[0];
    else if (t >= 6 && t <= 10)
        first = m.control[1];
    else if ((t >= 11 && t <= 14) || t == 17 || t == 18)
        first = nominal.at(h.bank_code);
    post(first, gross, debit_side);
    // For example, type 1 with net 1000 and tax 175 posts a debit of 1175 to control[0], a credit
    // of 1000 to the split's nominal and a credit of 175 to control[2]. Types outside `three` put
    // the gross on the split's nominal and post no tax.
    post(s.nominal, three ? s.net : gross, !debit_side);
    if (three) {
        bool sales_tax = t == 1 || t == 2 || t == 12 || t == 14 || t == 18;
        post(m.control[sales_tax ? 2 : 3], s.tax, !debit_side);
    }
}

void Totals(CompanyModel& m) {
    const Company& c = m.company;
    std::map<std::string, uint32_t> nominal;
    for (size_t i = 0; i < m.nominals.size(); ++i)
        nominal[m.nominals[i].ref] = static_cast<uint32_t>(i + 1);
    // Period 0 is the prior year and 1 to 12 the financial year, as the turnover tests below use
    // them. current is the period of the program date.
    const int current = PeriodOf(c, c.program_date);
    for (const Header& h : m.audit.headers) {
        if (h.deleted) continue;
        const int p = PeriodOf(c, h.date);
        for (uint32_t k = 0; k < h.split_count; ++k)
            PostSplit(m, h, m.audit.splits[h.first_split + k - 1], p, nominal);
        // Headers without a ledger account post only to nominal accounts.
        if (h.ledger_account == 0) continue;
        LedgerAccount& a = IsPurchaseType(h.type) ? m.suppliers[h.ledger_account - 1]
                                                  : m.customers[h.ledger_account - 1];
        const Pennies gross = h.net + h.tax, left = gross - h.paid;
        const uint8_t t = h.type;
        if (t == kSI || t == kPI) {
            // The balance gains what is still unpaid. An invoice of 1175 with 600 allocated adds
            // 575, and the receipt that paid it has nothing left, so it adds nothing.
            a.balance += left;
            a.invoices[p] += gross;
            if (p >= 1 && p <= 12) a.turnover_ytd += h.net;
            if (p == current) a.turnover_mtd += h.net;
            if (p == 0) a.prior_year += h.net;
            if (a.first_invoice == 0 || h.date < a.first_invoice) a.first_invoice = h.date;
            a.last_invoice = std::max(a.last_invoice, h.date);
        } else if (t == kSC || t == kPC) {
            a.balance -= left;
            a.credits[p] += gross;
            if (p >= 1 && p <= 12) a.turnover_ytd -= h.net;
            if (p == current) a.turnover_mtd -= h.net;
            if (p == 0) a.prior_year -= h.net;
        } else {
            // Of the remaining types only payments on account change the balance, by their
            // unallocated amount. Allocated payments and discounts already lowered it through the
            // invoices' paid amounts.
            if (t == kSA || t == kPA) a.balance -= left;
            a.payments[p] += gross;
            a.last_payment = std::max(a.last_payment, h.date);
        }
    }
}

// Reconciliation marks: VAT on splits of the first quarter, bank entries
// older than a month.
void Reconcile(CompanyModel& m) {
    const Company& c = m.company;
    // Splits dated before 92 days after the year start count as VAT-reconciled, and bank headers
    // dated before 30 days ahead of the program date count as bank-reconciled.
    const uint16_t vat_done = static_cast<uint16_t>(c.year_start + 92);
    const uint16_t bank_done = static_cast<uint16_t>(c.program_date - 30);
    for (Header& h : m.audit.headers) {
        bool bank = !h.bank_code.empty() && h.date < bank_done && !h.deleted;
        if (bank) {
            h.bank_reconciled = true;
            h.bank_reconciled_date = static_cast<uint16_t>(h.date + 7);
        }
        for (uint32_t k = 0; k < h.split_count; ++k) {
            Split& s = m.audit.splits[h.first_split + k - 1];
            // A split's bank flag follows its header, so splits of recent or deleted bank headers
            // are cleared.
            s.bank_reconciled = bank;
            if (!s.deleted && m.tax_codes[s.tax_code].in_return && s.date < vat_done) {
                s.vat_flag = 1;
                s.vat_reconciled_date = static_cast<uint16_t>(vat_done + 10);
            }
        }
    }
}

}  // namespace

void BuildAuditTrail(Rng& rng, CompanyModel& m) {
    const Company& c = m.company;
    // The cleared trail: older transactions, removed from the live files by
    // one clearing event; their transaction numbers come first.
    {
        TrailBuilder history(rng, m, m.history, true);
        // The cleared trail has 30 headers per unit of scale, dated from 500 to 100 days before
        // the year start. It is built first from the shared rng, so its draws come before the live
        // trail's.
        history.Run(30 * m.scale, static_cast<uint16_t>(c.year_start - 500),
                    static_cast<uint16_t>(c.year_start - 100));
        history.Link();
    }
    uint32_t tran = 0;
    // Transaction numbers run over splits: the cleared trail takes 1 to N and the live trail
    // continues from N + 1.
    for (Split& s : m.history.splits) s.tran_number = ++tran;
    m.clear_events.push_back({1, static_cast<uint16_t>(c.year_start - 95), "MANAGER",
                              "C:\\VANTOR\\ARCHIVE\\CLEARED1", 'F'});
    // One cleared range covers numbers 1 to tran.
    m.cleared_ranges.push_back({1, tran, 1});

    // The live trail: about 1,000 headers per unit of scale (300 at scale 1),
    // from three months before the year to a month after it.
    const uint32_t headers = 300 + (m.scale - 1) * 1010;
    TrailBuilder live(rng, m, m.audit, false);
    live.Run(headers, static_cast<uint16_t>(c.year_start - 90),
             static_cast<uint16_t>(c.year_start + 395));
    live.Link();
    // Numbering continues from the last cleared transaction.
    for (Split& s : m.audit.splits) s.tran_number = ++tran;
    m.audit.unused_header_slots = 3;
    m.audit.unused_split_slots = 5;
    // Reconciliation marks are set on the linked live trail, then Totals posts every non-deleted
    // header.
    Reconcile(m);
    Totals(m);
}

}  // namespace vantor::mkcompany
