// Contacts, delivery addresses, price lists and prices, projects with their
// codes and transactions, fixed assets, prepayments, accruals, recurring
// entries and the charts of accounts.

#include <cstdio>
#include <string>

#include "tools/mkcompany/company_model.h"
#include "tools/mkcompany/names.h"
#include "tools/mkcompany/rng.h"

namespace vantor::mkcompany {

namespace {

// Formats one long into a 64-byte buffer and copies it out; snprintf cuts anything longer, and fmt
// must take exactly one long argument. E.g. Text("PRJ%03ld", 7) gives "PRJ007".
std::string Text(const char* fmt, long v) {
    char b[64];
    std::snprintf(b, sizeof b, fmt, v);
    return b;
}

// Each customer gets 0 to 2 contact entries of kind 'C', and the supplier at the same index 0 or 1
// of kind 'S'. Suppliers past the number of customers get none. Each entry copies the account's
// reference, telephone and contact name.
void BuildContacts(Rng& rng, CompanyModel& m) {
    const Company& c = m.company;
    auto add = [&](const LedgerAccount& a, char kind, int count) {
        for (int i = 0; i < count; ++i) {
            ContactEntry e;
            e.kind = kind;
            e.account_ref = a.ref;
            e.telephone = a.telephone;
            e.name = a.contact;
            e.delegated = names::kUsers[rng.Below(5)];
            // Calls fall within the 300 days from the start of the year.
            e.call_date = static_cast<uint16_t>(c.year_start + rng.Between(0, 300));
            // 60% of calls get a follow-up 1 to 30 days later. A value of 0 means no follow-up.
            e.follow_up =
                rng.Percent(60) ? static_cast<uint16_t>(e.call_date + rng.Between(1, 30)) : 0;
            // Start is seconds after midnight, between 08:00 and 17:00. A call at 17:00 (61200)
            // lasting 3600 seconds ends at 64800, which is 18:00.
            e.start = static_cast<uint32_t>(rng.Between(8 * 3600, 17 * 3600));
            e.duration = static_cast<uint32_t>(rng.Between(60, 3600));
            e.end = e.start + e.duration;
            m.contacts.push_back(e);
        }
    };
    for (size_t i = 0; i < m.customers.size(); ++i) {
        add(m.customers[i], 'C', rng.Between(0, 2));
        if (i < m.suppliers.size()) add(m.suppliers[i], 'S', rng.Between(0, 1));
    }
}

void BuildDeliveryAddresses(Rng& rng, CompanyModel& m) {
    // With a null account the address is the company's own, with the fixed contact "Goods
    // inwards", country "GB" and tax code 1.
    auto make = [&](const std::string& ref, const LedgerAccount* a, int32_t number) {
        DeliveryAddress d;
        d.account_ref = ref;
        d.address_ref = number;
        d.description = number == 1 ? "Main delivery address" : "Branch";
        d.name = a ? a->name : m.company.del_name;
        // An account with an empty delivery name gives its ordinary address; otherwise its
        // delivery address is used.
        d.address = a ? (a->del_name.empty() ? a->address : a->del_address) : m.company.del_address;
        d.telephone = a ? a->telephone : m.company.del_telephone;
        d.fax = a ? a->fax : m.company.del_fax;
        d.email = a ? a->email : m.company.del_email;
        d.contact = a ? a->contact : std::string("Goods inwards");
        d.country = a ? a->country : std::string("GB");
        // VAT numbers are cut to their first 20 characters; shorter ones pass unchanged.
        d.vat_reg = a ? a->vat_reg.substr(0, 20) : m.company.vat_reg.substr(0, 20);
        d.tax_code = static_cast<int16_t>(a ? a->tax_code : 1);
        return d;
    };
    // Addresses are numbered from 1 per customer. Only number 1 is described as the main address.
    for (const LedgerAccount& a : m.customers) {
        int n = rng.Between(0, 2);
        for (int i = 1; i <= n; ++i) m.sales_del.push_back(make(a.ref, &a, i));
    }
    for (const LedgerAccount& a : m.suppliers) {
        if (rng.Percent(40)) m.purchase_del.push_back(make(a.ref, &a, 1));
    }
    m.company_del.push_back(make("", nullptr, 1));
    m.company_del.push_back(make("", nullptr, 2));
    m.company_del.back().description = "Second warehouse";
    // Each file also holds an empty slot left by a deleted address.
    for (auto* list : {&m.sales_del, &m.purchase_del, &m.company_del}) {
        // The gap goes at index size/2. With 5 addresses it lands after the first two, with the
        // company's 2 between them, and with an empty list at position 0.
        DeliveryAddress gap;
        gap.deleted = true;
        list->insert(list->begin() + static_cast<long>(list->size() / 2), gap);
    }
}

void BuildPrices(Rng& rng, CompanyModel& m) {
    // Five lists, the third a deleted slot with an empty reference. Four are customer lists ('C')
    // and one is a supplier list ('S').
    m.price_lists = {
        {false, 'C', "TRADE", "Trade customers", 0, 1},
        {false, 'C', "RETAIL", "Retail customers", 0, 0},
        {true, 'C', "", "", 0, 0},
        {false, 'C', "EXPORT", "Export customers (EUR)", 1, 1},
        {false, 'S', "SUPPLY", "Supplier price list", 0, 1},
    };
    for (const PriceList& l : m.price_lists) {
        // Deleted lists get no prices.
        if (l.deleted) continue;
        for (size_t i = 0; i < m.stock.size(); ++i) {
            // Each stock item has a 35% chance of a price on each live list.
            if (!rng.Percent(35)) continue;
            const StockItem& s = m.stock[i];
            Price p;
            p.type = l.type;
            p.ref = l.ref;
            p.stock_code = s.code;
            p.method = static_cast<int32_t>(rng.Below(4));
            // The value runs from 0.5 to 15.0 in steps of 0.5.
            p.value = rng.Between(1, 30) * 0.5;
            // The stored price is the sales price in pounds, less value percent. E.g. 2000 pennies
            // at 7.5 gives 20.00 × 0.925 = 18.50.
            p.stored = static_cast<double>(s.sales_price) / 100.0 * (1.0 - p.value / 100.0);
            p.rounder_method = static_cast<uint8_t>(rng.Below(3));
            p.rounder_direction = static_cast<uint8_t>(rng.Below(3));
            // Rounder methods 1 and 2 get a multiple of 0.05. Method 2 also gets an adjustment of
            // -0.01, and method 0 gets neither.
            p.multiple_of = p.rounder_method ? 0.05 : 0.0;
            p.adjustment = p.rounder_method == 2 ? -0.01 : 0.0;
            m.prices.push_back(p);
        }
    }
    // The deleted gap is only added when at least one price exists.
    if (!m.prices.empty()) {
        Price gap;
        gap.deleted = true;
        m.prices.insert(m.prices.begin() + static_cast<long>(m.prices.size() / 2), gap);
    }
}

// Builds fixed status, resource and code tables, then 3 + 2 × scale projects, e.g. 7 at scale 2.
// Each project gets four project transactions and three project-only transactions. A customer is
// picked by index below customers.size(), so the customer list must not be empty.
void BuildProjects(Rng& rng, CompanyModel& m) {
    const Company& c = m.company;
    m.project_statuses = {{1, "ACTIVE", "Active", 1, 1, 0},
                          {2, "COMPLETED", "Completed", 0, 0, 1},
                          {3, "ON HOLD", "On hold", 0, 0, 0},
                          {4, "QUOTED", "Quoted, not started", 0, 1, 1}};
    m.resource_types = {{1, "Labour"}, {2, "Materials"}, {3, "Equipment"}};
    // The second field matches a resource type id. Resource ids 1 to 5 also index this table at
    // o.rate below, so it must keep five entries.
    m.resources = {{1, 1, "ENG", "Engineer", "Hour", 45.0},
                   {2, 1, "TECH", "Technician", "Hour", 32.5},
                   {3, 2, "MAT", "General materials", "Each", 1.0},
                   {4, 3, "CRANE", "Crane hire", "Day", 650.0},
                   {5, 1, "ADMIN", "Administration", "Hour", 25.0}};
    m.cost_codes = {{1, "LAB", "Labour costs"},
                    {2, "MAT", "Material costs"},
                    {3, "EQP", "Equipment hire"},
                    {4, "SUB", "Subcontractors"}};
    m.revenue_codes = {{1, "SALE", "Sales of goods"}, {2, "FEE", "Fees"}, {3, "RECH", "Recharges"}};
    const uint32_t count = 3 + 2 * m.scale;
    for (uint32_t i = 0; i < count; ++i) {
        Project p;
        p.id = i + 1;
        p.ref = Text("PRJ%03ld", static_cast<long>(i + 1));
        const LedgerAccount& a = m.customers[rng.Below(static_cast<uint32_t>(m.customers.size()))];
        p.name = std::string(rng.Pick(names::kTowns)) + " site works";
        // Status ids 1 to 4 match the four statuses above.
        p.status_id = 1 + rng.Below(4);
        p.customer = a.ref;
        p.order_number = Text("PO-%ld", rng.Between(1000, 9999));
        p.analysis = {"Construction", rng.Percent(50) ? "North" : "South", ""};
        p.address = a.address;
        p.contact = a.contact;
        p.telephone = a.telephone;
        p.fax = a.fax;
        p.email = a.email;
        p.country = a.country;
        p.start = static_cast<uint16_t>(c.year_start + rng.Between(0, 200));
        p.end = static_cast<uint16_t>(p.start + rng.Between(30, 300));
        // A quote of 1,000,000 gives a budget of 800,000. Billed net is 0 to 100% of the quote,
        // with tax one fifth of that. Cost is 0 to 120% of the budget, so it can exceed the
        // budget.
        p.price_quoted = rng.Between(500000, 5000000);
        p.budget = p.price_quoted * 8 / 10;
        p.billed_net = p.price_quoted * rng.Between(0, 100) / 100;
        p.billed_tax = p.billed_net / 5;
        p.cost = p.budget * rng.Between(0, 120) / 100;
        // These dates are set only when the amount is non-zero, at fixed offsets from the start.
        p.last_billed = p.billed_net ? static_cast<uint16_t>(p.start + 30) : 0;
        p.last_cost = p.cost ? static_cast<uint16_t>(p.start + 20) : 0;
        m.projects.push_back(p);
        for (int k = 0; k < 4; ++k) {
            ProjectTran t;
            // Ids run on across all projects, 1-based in the order appended.
            t.id = static_cast<uint32_t>(m.project_trans.size() + 1);
            t.project_id = p.id;
            t.date = static_cast<uint16_t>(p.start + k * 7);
            // Transactions a week apart. Even ones link to a random stock transaction under cost
            // code 2, when stock transactions exist. Otherwise they link to an audit transaction
            // number: the second gets a revenue code, the rest a cost code. With both sources
            // empty, only id, project and date are set.
            if (k % 2 == 0 && !m.stock_trans.empty()) {
                t.stock_trail_id = 1 + rng.Below(static_cast<uint32_t>(m.stock_trans.size()));
                t.cost_code_id = 2;
            } else if (!m.audit.splits.empty()) {
                t.audit_trail_id =
                    m.audit.splits[rng.Below(static_cast<uint32_t>(m.audit.splits.size()))]
                        .tran_number;
                if (k == 1)
                    t.revenue_code_id = 1 + rng.Below(3);
                else
                    t.cost_code_id = 1 + rng.Below(4);
            }
            m.project_trans.push_back(t);
        }
        for (int k = 0; k < 3; ++k) {
            ProjectOnlyTran o;
            o.id = static_cast<uint32_t>(m.project_only_trans.size() + 1);
            // The first two are time booked on 6000 and the third is interim billing on 4001.
            o.type = k == 2 ? kSI : kPI;
            o.resource_id = 1 + rng.Below(5);
            o.reference = Text("T%ld", static_cast<long>(o.id));
            o.details = k == 2 ? "Interim billing" : "Time booked";
            o.account_ref = a.ref;
            o.extra_ref = p.ref;
            o.nominal = k == 2 ? "4001" : "6000";
            o.quantity = rng.Between(1, 40);
            o.rate = m.resources[o.resource_id - 1].rate;
            // Time booked is an internal cost: no VAT.
            o.tax_code = k == 2 ? 1 : 9;
            // quantity × rate is in pounds; times 100 for pennies and 20% for tax gives × 20. E.g.
            // 10 hours at 45.0 gives tax 9000.
            o.tax = k == 2 ? static_cast<Pennies>(o.quantity * o.rate * 20.0) : 0;
            o.dept = static_cast<int32_t>(rng.Below(3));
            m.project_only_trans.push_back(o);
        }
    }
}

// Builds 8 + 2 × scale fixed assets, then fixed prepayments, accruals and six recurring entries.
// Purchase references index the suppliers, so that list must not be empty.
void BuildAssetsAndDeferrals(Rng& rng, CompanyModel& m) {
    const Company& c = m.company;
    m.asset_categories = {"", "Property", "Plant and Machinery", "Office Equipment",
                          "Motor Vehicles"};
    const char* bs[] = {"", "0010", "0020", "0030", "0050"};
    const char* depn[] = {"", "0010", "0021", "0031", "0051"};
    const uint32_t count = 8 + 2 * m.scale;
    for (uint32_t i = 0; i < count; ++i) {
        FixedAsset a;
        a.ref = Text("AST%04ld", static_cast<long>(i + 1));
        // Categories 1 to 4 index asset_categories and bs; their blank slot 0 is never chosen.
        a.category = static_cast<int16_t>(1 + rng.Below(4));
        a.details = {std::string(rng.Pick(names::kAdjectives)) + " " + rng.Pick(names::kProducts),
                     "Serviced annually", ""};
        a.employee = rng.Pick(names::kFirstNames);
        a.serial = Text("SN-%08ld", rng.Between(1, 99999999));
        a.purchase_ref = m.suppliers[rng.Below(static_cast<uint32_t>(m.suppliers.size()))].ref;
        // E.g. category 2 gives "0020", inside the Plant and Machinery range 0020–0029 of the
        // standard chart.
        a.bs_nominal = bs[a.category];
        a.pl_nominal = "8000";
        (void)depn;
        // Methods 1 to 3; one asset in ten has a method the application
        // does not name.
        a.method = static_cast<int16_t>(i % 10 == 9 ? 4 : 1 + rng.Below(3));
        a.dept = static_cast<int16_t>(rng.Below(3));
        // Purchase dates fall 30 to 1500 days before the year starts.
        a.purchase_date = static_cast<uint16_t>(c.year_start - rng.Between(30, 1500));
        a.rate = a.method == 3 ? 100.0 : rng.Between(10, 33);
        a.cost = rng.Between(50000, 5000000);
        // One month's share of an annual percentage: cost 1,200,000 at rate 25 gives 25,000.
        // Depreciation to date is 1 to 24 months of that, capped at cost, which matters for method
        // 3 at rate 100.
        a.dep_last = a.cost * static_cast<Pennies>(a.rate) / 1200;
        a.dep_to_date = std::min<Pennies>(a.cost, a.dep_last * rng.Between(1, 24));
        m.assets.push_back(a);
    }
    // The balance sheet codes 1103 and 2109 lie in the Debtors and Creditors ranges of the
    // standard chart.
    m.prepayments = {{"Insurance", "1103", "7100", 360000, 0, 12, 4},
                     {"Rates", "1103", "7200", 120000, 1, 12, 6},
                     {"Software licence", "1103", "7500", 48000, 3, 12, 11}};
    m.accruals = {{"Audit fee", "2109", "7900", 300000, 0, 12, 5},
                  {"Electricity", "2109", "7200", 90000, 0, 3, 1},
                  {"Telephone", "2109", "7502", 30000, 3, 6, 2}};
    // The three arrays run in parallel, indexed by entry.
    const uint8_t types[] = {kBP, kBP, kBR, kJD, kJC, kBP};
    const char* nominal[] = {"7100", "7502", "4900", "7000", "2300", "7900"};
    const char* details[] = {"Rent",          "Telephone rental", "Sub-let income",
                             "Wages accrual", "Loan repayment",   "Bank charges"};
    for (int i = 0; i < 6; ++i) {
        RecurringEntry r;
        r.type = types[i];
        r.nominal = nominal[i];
        // Journals (kJD, kJC) have no bank account; the other types use 1200.
        r.bank = (r.type == kJD || r.type == kJC) ? "" : "1200";
        r.reference = Text("REC%ld", i + 1);
        r.details = details[i];
        r.suspended = i == 4;
        r.net = rng.Between(5000, 250000);
        // Only the rent entry carries tax, one fifth of its net amount.
        r.tax = r.type == kBP && i == 0 ? r.net / 5 : 0;
        r.last_posted = static_cast<uint16_t>(c.program_date - rng.Between(1, 30));
        r.dept = static_cast<int16_t>(rng.Below(3));
        // Days 1 to 28 exist in every month.
        r.day = static_cast<int16_t>(rng.Between(1, 28));
        m.recurring.push_back(r);
    }
}

// Builds three charts in this order: the standard layout, a deleted blank slot, and a management
// layout. Each line's first field is 1 to 9, the position of its title counting from 1.
void BuildCharts(CompanyModel& m) {
    const std::array<std::string, 9> titles = {"Sales",
                                               "Purchases",
                                               "Direct Expenses",
                                               "Overheads",
                                               "Fixed Assets",
                                               "Current Assets",
                                               "Current Liabilities",
                                               "Long Term Liabilities",
                                               "Capital & Reserves"};
    Chart standard;
    standard.name = "Standard layout";
    standard.titles = titles;
    standard.lines = {
        {1, 0, "Product Sales", "4000", "4099"},
        {1, 1, "Other Sales", "4100", "4999"},
        {2, 0, "Purchases", "5000", "5299"},
        {3, 0, "Direct Labour", "6000", "6999"},
        {4, 0, "Salaries and Wages", "7000", "7099"},
        {4, 1, "Rent and Rates", "7100", "7199"},
        {4, 2, "Heat, Light and Power", "7200", "7299"},
        {4, 3, "Printing and Stationery", "7500", "7599"},
        {4, 4, "Bank Charges and Interest", "7900", "7999"},
        {4, 5, "Depreciation", "8000", "8099"},
        {4, 6, "Bad Debts", "8100", "8199"},
        {4, 7, "Not yet used", "8200", ""},  // no high code: not a category line
        {5, 0, "Property", "0010", "0019"},
        {5, 1, "Plant and Machinery", "0020", "0029"},
        {5, 2, "Office Equipment", "0030", "0049"},
        {5, 3, "Motor Vehicles", "0050", "0059"},
        {6, 0, "Stock", "1000", "1099"},
        {6, 1, "Debtors", "1100", "1199"},
        {6, 70, "Bank Account", "1200", "1299"},
        {7, 0, "Creditors", "2100", "2199"},
        {7, 70, "VAT Liability", "2200", "2299"},
        {8, 0, "Loans", "2300", "2399"},
        {9, 0, "Share Capital", "3000", "3099"},
        {9, 1, "Reserves", "3100", "3299"},
    };
    Chart deleted;
    deleted.deleted = true;
    // Copies the standard chart so it keeps its titles, then replaces the fourth title and every
    // line.
    Chart management = standard;
    management.name = "Management accounts";
    management.titles[3] = "Overheads (summary)";
    management.lines = {
        {1, 0, "All Sales", "4000", "4999"},
        {2, 0, "All Purchases", "5000", "5999"},
        {3, 0, "Direct Costs", "6000", "6999"},
        {4, 0, "Overheads", "7000", "8999"},
        {5, 0, "Fixed Assets", "0010", "0099"},
        {6, 0, "Current Assets", "1000", "1199"},
        {6, 71, "Bank and Cash", "1200", "1299"},
        {7, 0, "Current Liabilities", "2100", "2199"},
        {7, 72, "Tax Accounts", "2200", "2299"},
        {8, 0, "Long Term", "2300", "2999"},
        {9, 0, "Capital", "3000", "3999"},
        {9, 79, "Suspense and Mispostings", "9998", "9999"},
    };
    m.charts = {standard, deleted, management};
}

}  // namespace

// BuildPrices and BuildProjects read m.stock, m.stock_trans and m.audit.splits, so those must be
// built first. All steps share rng, so reordering them changes every later draw.
void BuildSundries(Rng& rng, CompanyModel& m) {
    BuildContacts(rng, m);
    BuildDeliveryAddresses(rng, m);
    BuildPrices(rng, m);
    BuildProjects(rng, m);
    BuildAssetsAndDeferrals(rng, m);
    BuildCharts(m);
}

}  // namespace vantor::mkcompany
