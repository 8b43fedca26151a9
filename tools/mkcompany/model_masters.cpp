// The company's settings and master records: tax codes, currencies,
// departments and other code lists, the nominal ledger, bank accounts,
// customers, suppliers, stock categories and stock items.

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "tools/mkcompany/company_model.h"
#include "tools/mkcompany/names.h"
#include "tools/mkcompany/rng.h"

namespace vantor::mkcompany {

namespace {

// Generates a company's master data into a CompanyModel from one shared Rng. BuildMasters runs the
// settings, the nominal ledger with its bank accounts, the customers, the suppliers and then the
// stock, in that order, because later builders read what earlier ones left. The settings fix the
// year start, departments, tax codes and currencies, which ledger and stock records point at by
// index. The nominal builder turns account references into 1-based record numbers for the control
// accounts, and stock items take supplier refs and are linked into assemblies. Small helpers
// format numbers, phone numbers and addresses and cut name prefixes for account codes.
std::string Format(const char* fmt, long a) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a);
    return buf;
}

// Builds an account-code prefix: letters are upper-cased, anything else is dropped, and it stops
// at three letters, so "O'Brien" gives "OBR" and a two-letter name gives only two.
std::string Upper3(const std::string& s) {
    std::string r;
    for (char c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (c >= 'A' && c <= 'Z') r += c;
        if (r.size() == 3) break;
    }
    return r;
}

// Fills the five address lines. EU addresses leave the county line empty and use an "EU-nnnnn"
// post code. The others take a county and a two-part post code.
Address MakeAddress(Rng& rng, bool eu) {
    Address a;
    a.line[0] = std::to_string(rng.Between(1, 240)) + " " + rng.Pick(names::kStreets);
    // Some addresses leave the second line blank, so compact addresses move
    // the later lines up.
    a.line[1] =
        rng.Percent(30) ? std::string() : std::string("Unit ") + std::to_string(rng.Between(1, 40));
    if (eu) {
        a.line[2] = rng.Pick(names::kEuTowns);
        a.line[3] = "";
        a.line[4] = Format("EU-%05ld", rng.Between(10000, 99999));
    } else {
        a.line[2] = rng.Pick(names::kTowns);
        a.line[3] = rng.Pick(names::kCounties);
        // Two draws build the post code: 12 and then 3 give "NE12 " plus "3AB", which makes "NE12
        // 3AB".
        a.line[4] = Format("NE%ld ", rng.Between(1, 99)) + Format("%ldAB", rng.Between(1, 9));
    }
    return a;
}

// Gives eleven digits with a space after the fifth, such as "01234 567890"; the draw ranges keep
// both parts at full width without relying on the zero padding.
std::string Phone(Rng& rng) {
    return Format("01%03ld ", rng.Between(100, 999)) + Format("%06ld", rng.Between(100000, 999999));
}

// Sets the company record and the code lists that the other builders depend on. Departments,
// account statuses, tax codes and currencies are referred to by index from ledger and stock
// records, and year_start is the base for every date drawn later.
void BuildSettings(Rng& rng, CompanyModel& m) {
    Company& c = m.company;
    c.name = std::string(rng.Pick(names::kSurnames)) + " " + rng.Pick(names::kTrades) + " Ltd";
    c.address = MakeAddress(rng, false);
    c.telephone = Phone(rng);
    c.fax = Phone(rng);
    c.email = "accounts@example.com";
    c.web = "www.example.com";
    c.vat_reg = Format("GB %09ld", rng.Between(100000000, 999999999));
    c.credit_ref = Format("CR%06ld", rng.Between(1, 999999));
    c.del_name = c.name + " (Warehouse)";
    c.del_address = MakeAddress(rng, false);
    // A text beyond ASCII in the company's code page (Windows-1252): "£" and
    // "é" of Latin-1 and "€" of the code page's own range 0x80..0x9F.
    c.del_address.line[3] =
        "Caf\xe9 \xa3"
        "5 \x80"
        "9";
    c.del_telephone = Phone(rng);
    c.del_fax = Phone(rng);
    c.del_email = "goods-in@example.com";
    c.del_web = "www.example.com/delivery";

    // start_month is 0-based (0..11) while DayNumber is given a 1-based month, hence the +1. A
    // start_month of 3 in 2024 gives the day number of 1 April 2024.
    c.start_month = static_cast<uint8_t>(rng.Below(12));
    c.financial_year = static_cast<uint16_t>(2023 + rng.Below(2));
    c.year_start = DayNumber(c.financial_year, c.start_month + 1, 1);
    // program_date lies 300 days into the financial year. Day numbers in this file are all kept as
    // uint16_t.
    c.program_date = static_cast<uint16_t>(c.year_start + 300);

    c.sales_age_mode = 0;
    c.purchase_age_mode = static_cast<uint8_t>(rng.Below(3));
    c.sales_periods = {30, 60, 90, 120};
    c.purchase_periods = {30, 60, 90, 120};
    c.payment_due_sales = 30;
    c.payment_due_purchase = 30;
    c.unit_decimals = 2;
    c.qty_decimals = 2;
    c.default_chart = 1;
    c.non_vat_code = 9;
    c.address_labels = {"Street1", "Street2", "Town", "County", "Post Code"};
    c.sales_labels = {"Analysis 1", "Analysis 2", "Analysis 3"};
    c.purchase_labels = {"Analysis 1", "Analysis 2", "Analysis 3"};
    c.stock_labels = {"Colour", "Size", "Finish"};
    c.stock_category_label = "Category";
    c.departments_label = "Department";
    c.fixed_assets_label = "Asset";
    c.stock_discount_names = {"Discount A", "Discount B", "Discount C", "Discount D", "Discount E"};
    // Ten sales bands: band i starts at (i+1)*100000, so from 100000 up to 1000000, with
    // additional discounts 0.0, 0.5, ... 4.5.
    for (int i = 0; i < 10; ++i) {
        c.sales_amount_sold[i] = (i + 1) * 100000;
        c.sales_add_disc[i] = i * 0.5;
    }
    c.sop = {1500, "4905", 1, 0, "4000", "Goods as ordered", 1, 0};
    c.pop = {2000, "5100", 1, 0, "5000", "Goods received", 1, 0};

    // Each tax code is stored at the index equal to its number, so the array must hold at least
    // ten entries. Ledger accounts use codes 0, 1, 4 and 7, stock items use 0 and 1, and
    // non_vat_code 9 names the last entry.
    TaxCode* t = m.tax_codes.data();
    t[0] = {0.0, true, false, false, 0, "Zero rated transactions"};
    t[1] = {20.0, true, false, false, 0, "Standard rated transactions"};
    t[2] = {0.0, true, false, false, 0, "Exempt transactions"};
    t[3] = {17.5, true, false, false, 0, "Standard rate before 2011"};
    t[4] = {0.0, true, true, false, 0, "Sales to customers in EC"};
    t[5] = {5.0, true, false, false, 0, "Reduced rate transactions"};
    t[6] = {15.0, true, false, false, 0, "Standard rate in 2009"};
    t[7] = {0.0, true, false, true, 0, "Zero rated purchases from suppliers in EC"};
    t[8] = {20.0, true, false, true, 1, "Standard rated purchases from suppliers in EC"};
    t[9] = {0.0, false, false, false, 0, "Transactions not involving VAT"};

    // The position of each currency matters. Index 0 is the base currency, index 1 is the euro
    // given to half of the EC ledger accounts, and index 2 is the US dollar that BuildMasters
    // forces on a supplier when none has a foreign currency.
    m.currencies = {
        {"Pound Sterling", "GBP", "L", 1.0, false, true},
        {"Euro", "EUR", "E", 1.17, true, false},
        {"US Dollar", "USD", "$", 1.27, false, false},
        {"Swiss Franc", "CHF", "F", 1.12, false, false},
        {"Danish Krone", "DKK", "Kr", 8.71, false, false},
    };
    m.departments = {"Default", "Sales", "Purchasing", "Administration", "Workshop", "Despatch"};
    m.account_statuses = {"Open",       "See notes",   "Closed",         "Bad payer",
                          "Solicitors", "Liquidation", "Expired credit", "Disputed"};
    m.couriers = {{"Parcel Express", "www.parcel-express.example/track?ref="},
                  {"City Couriers", "www.citycouriers.example/"},
                  {"Overnight Freight", "www.overnight.example/consignment"},
                  {"Royal Post", "www.royalpost.example/track"}};
    m.bank_links = {{"Online Banking", "www.bank.example/business"}};
    m.credit_links = {{"Credit Checks", "www.creditcheck.example/"}};
    m.misc_links = {{"Tax Office", "www.tax.example/vat"},
                    {"Companies Register", "www.register.example/"}};
    // Two finance-charge rates, one starting 200 days before the year start and one 40 days after
    // it.
    m.finance_rates = {{static_cast<uint16_t>(c.year_start - 200), 4.25},
                       {static_cast<uint16_t>(c.year_start + 40), 4.5}};
    m.countries = {
        {"United Kingdom", "GB", false}, {"Austria", "AT", true},
        {"Belgium", "BE", true},         {"Denmark", "DK", true},
        {"Finland", "FI", true},         {"France", "FR", true},
        {"Germany", "DE", true},         {"Greece", "GR", true},
        {"Ireland", "IE", true},         {"Italy", "IT", true},
        {"Luxembourg", "LU", true},      {"Netherlands", "NL", true},
        {"Portugal", "PT", true},        {"Spain", "ES", true},
        {"Sweden", "SE", true},          {"Norway", "NO", false},
        {"Switzerland", "CH", false},    {"United States", "US", false},
        {"Canada", "CA", false},         {"Australia", "AU", false},
        {"Japan", "JP", false},
    };
    m.dispute_reasons = {"",
                         "Goods not received",
                         "Goods damaged",
                         "Price query",
                         "Duplicate invoice",
                         "Quantity short"};
}

// One row of the fixed chart of accounts. Type 2 marks the four bank rows, which BuildNominal also
// creates as BankAccount records with the same references.
struct NominalSeed {
    const char* ref;
    const char* name;
    uint8_t type;
};

constexpr NominalSeed kNominalSeeds[] = {
    {"0010", "Freehold Property", 0},
    {"0020", "Plant and Machinery", 0},
    {"0021", "Plant/Machinery Depreciation", 0},
    {"0030", "Office Equipment", 0},
    {"0031", "Office Equipment Depreciation", 0},
    {"0040", "Furniture and Fixtures", 0},
    {"0050", "Motor Vehicles", 0},
    {"0051", "Motor Vehicles Depreciation", 0},
    {"1001", "Stock", 0},
    {"1100", "Debtors Control Account", 0},
    {"1103", "Prepayments", 0},
    {"1200", "Bank Current Account", 2},
    {"1210", "Bank Deposit Account", 2},
    {"1230", "Petty Cash", 2},
    {"1240", "Company Credit Card", 2},
    {"2100", "Creditors Control Account", 0},
    {"2109", "Accruals", 0},
    {"2200", "Sales Tax Control Account", 0},
    {"2201", "Purchase Tax Control Account", 0},
    {"2202", "VAT Liability", 0},
    {"2300", "Loans", 0},
    {"3000", "Ordinary Shares", 0},
    {"3200", "Profit and Loss Account", 0},
    {"4000", "Sales - Products", 0},
    {"4001", "Sales - Services", 0},
    {"4002", "Sales - Spares", 0},
    {"4009", "Discounts Allowed", 0},
    {"4400", "Credit Charges (Late Payments)", 0},
    {"4900", "Miscellaneous Income", 0},
    {"4905", "Distribution and Carriage", 0},
    {"5000", "Materials Purchased", 0},
    {"5001", "Materials Imported", 0},
    {"5009", "Discounts Taken", 0},
    {"5100", "Carriage", 0},
    {"6000", "Productive Labour", 0},
    {"7000", "Gross Wages", 0},
    {"7100", "Rent", 0},
    {"7200", "Electricity", 0},
    {"7500", "Office Stationery", 0},
    {"7502", "Telephone", 0},
    {"7900", "Bank Charges and Interest", 0},
    {"8000", "Depreciation", 0},
    {"8100", "Bad Debt Write Off", 0},
    {"9998", "Mispostings Account", 0},
    {"9999", "Suspense Account", 0},
};

// Control accounts in the order the first account record keeps them.
constexpr const char* kControlRefs[kControlAccounts] = {
    "1100", "2100", "2200", "2201", "4009", "5009", "1200", "4000",
    "3200", "4400", "8100", "2109", "1103", "9998", "9999",
};

// Creates one nominal account per seed in table order, then resolves each control reference to its
// record number, then adds the bank accounts. Record numbers are 1-based because record_of stores
// the vector size after the push, so "0010" is record 1 and "1100", the tenth seed, is record 10.
// at() throws std::out_of_range if a control reference is missing from kNominalSeeds.
void BuildNominal(Rng& rng, CompanyModel& m) {
    std::map<std::string, uint32_t> record_of;
    for (const NominalSeed& s : kNominalSeeds) {
        NominalAccount n;
        n.ref = s.ref;
        n.name = s.name;
        n.account_type = s.type;
        // The comparison is on strings. It matches numeric order here only because every reference
        // has four digits. Accounts below 2000 (fixed assets, stock, debtors, prepayments and
        // banks) get 1.
        n.quick_ratio = (n.ref < "2000") ? 1 : 0;
        // Prior-year values are drawn from -500000..500000 Pennies per slot, and budgets from
        // 0..800000.
        for (auto& year : n.prior)
            for (Pennies& v : year) v = static_cast<Pennies>(rng.Between(-500000, 500000));
        for (Pennies& v : n.budget) v = static_cast<Pennies>(rng.Between(0, 800000));
        m.nominals.push_back(n);
        record_of[n.ref] = static_cast<uint32_t>(m.nominals.size());
    }
    for (int i = 0; i < kControlAccounts; ++i) m.control[i] = record_of.at(kControlRefs[i]);

    struct BankSeed {
        const char* ref;
        const char* name;
    };
    const BankSeed banks[] = {{"1200", "Bank Current Account"},
                              {"1210", "Bank Deposit Account"},
                              {"1230", "Petty Cash"},
                              {"1240", "Company Credit Card"}};
    for (const BankSeed& s : banks) {
        BankAccount b;
        b.ref = s.ref;
        b.name = s.name;
        b.account_name = m.company.name;
        b.account_number = Format("%08ld", rng.Between(10000000, 99999999));
        b.sort_code = Format("%02ld-", rng.Between(10, 99)) +
                      Format("%02ld-", rng.Between(10, 99)) + Format("%02ld", rng.Between(10, 99));
        b.address = MakeAddress(rng, false);
        b.telephone = Phone(rng);
        b.contact = std::string(rng.Pick(names::kFirstNames)) + " " + rng.Pick(names::kSurnames);
        b.fax = Phone(rng);
        b.email = "business@bank.example";
        b.web = "www.bank.example";
        // Only the current account "1200" gets an overdraft limit, of 2500000.
        b.overdraft = b.ref == "1200" ? 2500000 : 0;
        m.banks.push_back(b);
    }
}

// Appends count customers or suppliers to the matching list. A ref is the surname prefix plus a
// per-prefix counter, so two Smiths become "SMI001" and "SMI002". The used map is local to each
// call, so a customer and a supplier can share a ref. Several draws happen for one side only,
// because && short-circuits, as in can_charge or pricing_ref. Suppliers and customers therefore
// consume different numbers of draws.
void BuildLedger(Rng& rng, CompanyModel& m, bool supplier, uint32_t count) {
    std::map<std::string, int> used;
    std::vector<LedgerAccount>& list = supplier ? m.suppliers : m.customers;
    for (uint32_t i = 0; i < count; ++i) {
        LedgerAccount a;
        a.supplier = supplier;
        std::string surname = rng.Pick(names::kSurnames);
        a.name = surname + " " + rng.Pick(names::kTrades) + " " + rng.Pick(names::kSuffixes);
        std::string prefix = Upper3(surname);
        a.ref = prefix + Format("%03ld", ++used[prefix]);
        // About 15% of accounts are EC accounts. Each one gets EU addresses, tax code 7 for a
        // supplier or 4 for a customer, an "EU" VAT number, one of seven EU country codes and,
        // half the time, currency 1.
        a.ec = rng.Percent(15);
        a.address = MakeAddress(rng, a.ec);
        a.contact = std::string(rng.Pick(names::kFirstNames)) + " " + rng.Pick(names::kSurnames);
        a.telephone = Phone(rng);
        a.telephone2 = rng.Percent(50) ? Phone(rng) : std::string();
        a.fax = Phone(rng);
        a.email = Format("info%ld@", static_cast<long>(i + 1)) +
                  (supplier ? "supplier.example" : "customer.example");
        a.web = rng.Percent(60) ? std::string("www.") + surname + ".example" : std::string();
        a.trade_contact =
            std::string(rng.Pick(names::kFirstNames)) + " " + rng.Pick(names::kSurnames);
        // Only about 40% of accounts get delivery details. The rest keep whatever LedgerAccount
        // starts with.
        if (rng.Percent(40)) {
            a.del_name = a.name;
            a.del_address = MakeAddress(rng, a.ec);
            a.del_contact = a.contact;
            a.del_telephone = a.telephone;
            a.del_fax = a.fax;
        }
        a.analysis = {rng.Percent(50) ? "North" : "South", rng.Percent(50) ? "Trade" : "Retail",
                      Format("Rep %ld", rng.Between(1, 4))};
        // dept and status are indices into m.departments and m.account_statuses. Status 1..7
        // covers every entry after "Open".
        a.dept = static_cast<int16_t>(rng.Below(static_cast<uint32_t>(m.departments.size())));
        a.status = static_cast<int16_t>(rng.Percent(85) ? 0 : rng.Between(1, 7));
        a.tax_code = a.ec ? (supplier ? 7 : 4) : (rng.Percent(90) ? 1 : 0);
        a.nominal =
            supplier ? (rng.Percent(70) ? "5000" : "5001") : (rng.Percent(70) ? "4000" : "4001");
        a.vat_reg = a.ec ? Format("EU%09ld", rng.Between(100000000, 999999999))
                         : (rng.Percent(70) ? Format("GB%09ld", rng.Between(100000000, 999999999))
                                            : std::string());
        static const char* const kEuCountries[] = {"FR", "DE", "NL", "BE", "ES", "IT", "IE"};
        a.country = a.ec ? rng.Pick(kEuCountries) : "GB";
        a.currency = (a.ec && rng.Percent(50)) ? 1 : 0;
        a.discount_type = supplier ? 0 : static_cast<uint8_t>(rng.Below(3));
        // For 30% of accounts, discount_rate is 0.5 to 5.0 in steps of 0.5. settlement_days
        // follows settlement_rate and is 10 only when a rate is set.
        a.discount_rate = rng.Percent(30) ? rng.Between(1, 10) * 0.5 : 0.0;
        a.settlement_rate = rng.Percent(25) ? 2.5 : 0.0;
        a.settlement_days = a.settlement_rate > 0 ? 10 : 0;
        a.payment_days = static_cast<int16_t>(rng.Percent(70) ? 30 : 60);
        // Credit limits are multiples of 50000, from 500000 up to 10000000.
        a.credit_limit = static_cast<Pennies>(rng.Between(10, 200)) * 50000;
        a.on_hold = rng.Percent(5);
        a.override_tax = rng.Percent(10);
        // The terms text is derived from payment_days rather than drawn, so the two always agree.
        a.terms = a.payment_days == 30 ? "30 days net" : "60 days net";
        a.credit_ref = rng.Percent(40) ? Format("CR%06ld", rng.Between(1, 999999)) : std::string();
        a.pricing_ref =
            (!supplier && rng.Percent(40)) ? (rng.Percent(50) ? "TRADE" : "EXPORT") : std::string();
        a.restrict_mail = static_cast<int16_t>(rng.Percent(10));
        a.terms_agreed = static_cast<int16_t>(rng.Percent(90));
        a.can_charge = static_cast<int16_t>(!supplier && rng.Percent(30));
        a.credit_position = static_cast<int16_t>(rng.Percent(80) ? 0 : rng.Between(1, 3));
        // ?: binds more loosely than &&, so the 1..5 draw happens only for customers that pass the
        // 10% test.
        a.bureau_code = static_cast<int16_t>(!supplier && rng.Percent(10) ? rng.Between(1, 5) : 0);
        if (supplier) {
            a.use_bacs = static_cast<int16_t>(rng.Percent(60));
            a.use_bsoc = static_cast<int16_t>(rng.Percent(10));
            // The BACS reference repeats the account ref when BACS is used and is empty otherwise.
            a.bacs_ref = a.use_bacs ? a.ref : std::string();
            a.bank_name = std::string(rng.Pick(names::kTowns)) + " Bank";
            a.bank_address = MakeAddress(rng, false);
            a.bank_sort_code = Format("%02ld-", rng.Between(10, 99)) +
                               Format("%02ld-", rng.Between(10, 99)) +
                               Format("%02ld", rng.Between(10, 99));
            // The bank account name keeps only the first 60 characters of the account name.
            a.bank_account_name = a.name.substr(0, 60);
            a.bank_account_number = Format("%08ld", rng.Between(10000000, 99999999));
        }
        const Company& c = m.company;
        // Dates count days back from year_start. An account is opened 200..2000 days before it.
        a.date_opened = static_cast<uint16_t>(c.year_start - rng.Between(200, 2000));
        // For 30% of accounts the credit dates hang off the last credit. A last credit 100 days
        // before year_start gives applied 114 days before, received 103 days before and next 265
        // days after year_start.
        if (rng.Percent(30)) {
            a.date_last_credit = static_cast<uint16_t>(c.year_start - rng.Between(10, 300));
            a.date_next_credit = static_cast<uint16_t>(a.date_last_credit + 365);
            a.date_credit_applied = static_cast<uint16_t>(a.date_last_credit - 14);
            a.date_credit_received = static_cast<uint16_t>(a.date_last_credit - 3);
        }
        list.push_back(a);
    }
}

// Creates 30 * scale stock items. Every item at index 3 mod 8 is then made an assembly of other
// items, and item 11 becomes a two-level assembly by taking item 3. It must run after the
// suppliers are built, because each item takes a supplier ref.
void BuildStockMasters(Rng& rng, CompanyModel& m) {
    m.stock_categories = {"",           "Furniture", "Office Equipment", "Computing", "Fixings",
                          "Electrical", "Plumbing",  "Spares",           "Services"};
    const uint32_t count = 30 * m.scale;
    std::map<std::string, int> used;
    for (uint32_t i = 0; i < count; ++i) {
        StockItem s;
        std::string product = rng.Pick(names::kProducts);
        std::string adjective = rng.Pick(names::kAdjectives);
        std::string prefix = product.size() > 5 ? product.substr(0, 5) : product;
        // Subtracts 32 from every character at or after 'a', which upper-cases the letters, so
        // "Chair" gives "CHAIR" and the first chair's code is "CHAIR001".
        for (char& ch : prefix) ch = static_cast<char>(ch >= 'a' ? ch - 32 : ch);
        s.code = prefix + Format("%03ld", ++used[prefix]);
        // A few codes are lower case or longer, as users type them.
        if (i % 17 == 5) s.code = "x-" + s.code;
        if (i % 23 == 7) s.code += "/LONG-PART-CODE";
        s.description = adjective + " " + product;
        s.unit = rng.Percent(70) ? "Each" : (rng.Percent(50) ? "Box" : "Pack");
        s.nominal = rng.Percent(80) ? "4000" : "4002";
        // Empty when no suppliers exist; otherwise it is the ref of a randomly chosen supplier.
        s.supplier = m.suppliers.empty()
                         ? std::string()
                         : m.suppliers[rng.Below(static_cast<uint32_t>(m.suppliers.size()))].ref;
        s.part_number = Format("P%07ld", rng.Between(1, 9999999));
        s.location = Format("Bay %ld", rng.Between(1, 40));
        s.commodity = Format("%08ld", rng.Between(10000000, 99999999));
        s.intrastat_code = Format("%08ld", rng.Between(10000000, 99999999));
        s.web_description = s.description + " (web)";
        s.web_details = "Full details of the " + s.description + " for the web shop.";
        s.web_category = {"Shop", rng.Pick(names::kProducts), ""};
        s.web_image = s.code + ".jpg";
        s.web_publish = static_cast<int16_t>(rng.Percent(50));
        s.web_special = static_cast<int16_t>(rng.Percent(10));
        s.ignore_level = static_cast<uint8_t>(rng.Percent(10));
        s.dept = static_cast<int16_t>(rng.Below(static_cast<uint32_t>(m.departments.size())));
        s.tax_code = rng.Percent(90) ? 1 : 0;
        // Drawn from 1..size-1, so no item gets the blank category at index 0.
        s.category = static_cast<int16_t>(
            rng.Between(1, static_cast<int32_t>(m.stock_categories.size()) - 1));
        s.stock_take_date = static_cast<uint16_t>(m.company.year_start + rng.Between(0, 200));
        s.sales_price = static_cast<Pennies>(rng.Between(100, 50000));
        // Purchase prices are 60% and 55% of the sales price, so a price of 1000 gives 600 and
        // 550.
        s.last_purchase_price = s.sales_price * 6 / 10;
        s.last_disc_purchase_price = s.sales_price * 55 / 100;
        s.qty_reorder = rng.Between(5, 50);
        s.qty_reorder_level = rng.Between(2, 20);
        s.qty_last_stock_take = rng.Between(0, 100);
        s.unit_weight = rng.Between(1, 500) / 10.0;
        // In each period, budget and prior sales are the drawn quantity times the sales price, and
        // prior cost is 60% of prior sales.
        for (int p = 0; p < kPeriods; ++p) {
            s.budget_qty[p] = rng.Between(0, 40);
            s.budget_sales[p] =
                static_cast<Pennies>(s.budget_qty[p] * static_cast<double>(s.sales_price));
            s.prior_qty[p] = rng.Between(0, 40);
            s.prior_sales[p] =
                static_cast<Pennies>(s.prior_qty[p] * static_cast<double>(s.sales_price));
            s.prior_cost[p] = s.prior_sales[p] * 6 / 10;
        }
        // Fixed discount table: band d at level l needs a quantity of (l+1)*10*(d+1) and gives a
        // rate of (l+1)*0.5+d. Band 0 runs from 10 to 100 at 0.5 to 5.0, and band 4 runs from 50
        // to 500 at 4.5 to 9.0.
        for (int d = 0; d < 5; ++d) {
            for (int l = 0; l < 10; ++l) {
                s.disc_qty[d][l] = (l + 1) * 10.0 * (d + 1);
                s.disc_rate[d][l] = (l + 1) * 0.5 + d;
            }
        }
        m.stock.push_back(s);
    }
    // Every eighth item is an assembly of two to five items that are not
    // assemblies themselves.
    for (uint32_t i = 0; i < count; ++i) {
        // Assemblies are items 3, 11, 19, ... and their 2..5 components are drawn from the other
        // items.
        if (i % 8 != 3) continue;
        StockItem& s = m.stock[i];
        s.assembly_level = 1;
        int parts = rng.Between(2, 5);
        for (int k = 0; k < parts; ++k) {
            uint32_t j = rng.Below(count);
            // A draw that lands on an assembly, or on i itself, moves to the next index and wraps
            // at count.
            if (j % 8 == 3 || j == i) j = (j + 1) % count;
            if (j % 8 == 3) j = (j + 1) % count;
            s.component[k] = m.stock[j].code;
            s.component_qty[k] = rng.Between(1, 6);
            // link_level 1 marks an item that is used inside an assembly.
            m.stock[j].link_level = 1;
        }
    }
    // The second assembly also takes the first as a sub-assembly: a bill of
    // materials of two levels.
    if (count > 11) {
        // Item 3 goes into the first empty component slot of item 11. If every slot is already
        // filled, nothing is added and item 11 stays a one-level assembly.
        StockItem& top = m.stock[11];
        for (size_t k = 0; k < top.component.size(); ++k) {
            if (!top.component[k].empty()) continue;
            top.component[k] = m.stock[3].code;
            top.component_qty[k] = 1;
            top.assembly_level = 2;
            m.stock[3].link_level = 2;
            break;
        }
    }
}

}  // namespace

// Order matters. The settings supply year_start, the departments and the company name; the
// suppliers must exist before the stock; the currency check needs the finished supplier list.
void BuildMasters(Rng& rng, CompanyModel& m) {
    BuildSettings(rng, m);
    BuildNominal(rng, m);
    // 24 customers and 16 suppliers per unit of scale.
    BuildLedger(rng, m, false, 24 * m.scale);
    BuildLedger(rng, m, true, 16 * m.scale);
    // At least one supplier invoices in a foreign currency (US dollars).
    if (!m.suppliers.empty() &&
        std::none_of(m.suppliers.begin(), m.suppliers.end(),
                     [](const LedgerAccount& a) { return a.currency != 0; }))
        m.suppliers.back().currency = 2;
    BuildStockMasters(rng, m);
}

}  // namespace vantor::mkcompany
