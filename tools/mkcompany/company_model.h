#pragma once
// The company as the generator builds it before writing: plain data for every
// kind of record, with the relations between records already resolved to
// record numbers. Building the model (company_model.cpp and model_*.cpp)
// decides every value; the record writers (records_*.cpp) only place the
// values at their offsets. Record numbers count from 1; 0 means "none".
//
// Money is held in pennies so that totals add up exactly; a writer stores
// pennies / 100 as a double.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vantor::mkcompany {

using Pennies = int64_t;
inline double Money(Pennies p) {
    return static_cast<double>(p) / 100.0;
}

// Day numbers: 1 = 1 January 1970, 0 = no date.
uint16_t DayNumber(int year, int month, int day);
void CivilDate(uint16_t day_number, int* year, int* month, int* day);

struct Address {
    std::array<std::string, 5> line;
};

// Periods of a yearly analysis: 0 brought forward (before the financial
// year), 1 to 12 the months of the year, 13 carried forward / future.
inline constexpr int kPeriods = 14;
using PeriodAmounts = std::array<Pennies, kPeriods>;

// Transaction types of the audit trail.
enum TranType : uint8_t {
    kSI = 1,
    kSC,
    kSR,
    kSA,
    kSD,
    kPI,
    kPC,
    kPP,
    kPA,
    kPD,
    kBP,
    kBR,
    kCP,
    kCR,
    kJD,
    kJC,
    kVP,
    kVR,
    kCC,
    kCD,
};

struct User {
    std::string name;
    std::string password;
    std::array<uint8_t, 480> rights{};
    std::string rights_text;  // as shown to the person running the tool
};

struct TaxCode {
    double rate = 0;
    bool in_return = false;
    bool ec_sales = false;
    bool ec_purchase = false;
    uint8_t related = 0;
    std::string description;
};

struct Currency {
    std::string name, code, symbol;
    double rate = 1;  // units per base unit
    bool emu = false;
    bool base = false;
};

struct Company {
    std::string name;
    Address address;
    std::string telephone, fax, email, web, vat_reg, credit_ref;
    std::string del_name;
    Address del_address;
    std::string del_telephone, del_fax, del_email, del_web;
    uint8_t start_month = 0;  // 0 = January
    uint16_t financial_year = 0;
    uint16_t year_start = 0;    // day number of the first day of the year
    uint16_t program_date = 0;  // the day the data was last worked on
    uint8_t sales_age_mode = 0, purchase_age_mode = 0;
    std::array<uint16_t, 4> sales_periods{}, purchase_periods{};
    uint16_t payment_due_sales = 30, payment_due_purchase = 30;
    uint16_t unit_decimals = 2, qty_decimals = 2;
    uint16_t default_chart = 1;
    bool end_of_report = true;
    bool vat_cash = false;
    bool print_name_address = true;
    uint16_t non_vat_code = 9;
    bool allow_negative_stock = false;
    bool invoice_disc_unit_price = false;
    uint16_t no_discount_price_list = 0;
    std::array<std::string, 5> address_labels, stock_discount_names;
    std::array<std::string, 3> sales_labels, purchase_labels, stock_labels;
    std::string stock_category_label, departments_label, fixed_assets_label;
    std::array<Pennies, 10> sales_amount_sold{};
    std::array<double, 10> sales_add_disc{};
    // Invoicing defaults for carriage and global lines, sales then purchase.
    struct InvoiceDefaults {
        Pennies carriage_net = 0;
        std::string carriage_nominal;
        int32_t carriage_tax = 1, carriage_dept = 0;
        std::string global_nominal, global_details;
        int32_t global_tax = 1, global_dept = 0;
    } sop, pop;
};

struct NominalAccount {
    std::string ref, name;
    uint8_t account_type = 0;  // 0 ordinary, 2 bank account
    uint8_t quick_ratio = 0;
    std::array<std::array<Pennies, 12>, 5> prior{};
    std::array<Pennies, 12> budget{};
    PeriodAmounts debit{}, credit{};
    uint32_t first_split = 0;
};

// The fifteen control accounts in the order the first account record keeps
// them: debtors, creditors, sales tax, purchase tax, sales discount, purchase
// discount, default bank, default sales, retained earnings, credit charges,
// bad debts, accruals, prepayments, mispostings, suspense.
inline constexpr int kControlAccounts = 15;

struct BankAccount {
    std::string ref;  // its nominal code
    std::string name, account_number, account_name, sort_code;
    Address address;
    std::string telephone, contact, fax, email, web;
    uint8_t currency = 0;
    Pennies overdraft = 0, foreign_balance = 0;
    uint32_t first_header = 0;  // first audit header naming this bank
};

struct LedgerAccount {
    bool supplier = false;
    std::string ref, name;
    Address address;
    std::string contact, telephone, telephone2, fax, email, web, trade_contact;
    std::string del_name;
    Address del_address;
    std::string del_contact, del_telephone, del_fax;
    std::array<std::string, 3> analysis;
    int16_t dept = 0;
    int16_t status = 0;
    uint16_t tax_code = 1;
    std::string nominal, vat_reg, country, terms, credit_ref, pricing_ref;
    uint8_t currency = 0;
    uint8_t discount_type = 0;
    double discount_rate = 0, settlement_rate = 0;
    int16_t settlement_days = 0, payment_days = 30;
    Pennies credit_limit = 0;
    bool on_hold = false, override_tax = false;
    int16_t restrict_mail = 0, terms_agreed = 1, can_charge = 0, credit_position = 0;
    int16_t bureau_code = 0, use_bacs = 0, use_bsoc = 0;
    std::string bacs_ref, bank_name, bank_sort_code, bank_account_name, bank_account_number;
    Address bank_address;
    uint16_t date_opened = 0, date_next_credit = 0, date_last_credit = 0;
    uint16_t date_credit_applied = 0, date_credit_received = 0;
    uint16_t first_invoice = 0, last_invoice = 0, last_payment = 0;
    Pennies balance = 0, turnover_mtd = 0, turnover_ytd = 0, prior_year = 0;
    PeriodAmounts invoices{}, credits{}, payments{};
    uint32_t first_header = 0;
    bool ec = false;  // trades with another EC country
};

struct Header {
    uint8_t type = 0;
    uint32_t ledger_account = 0;  // index + 1 into customers or suppliers, 0 none
    std::string account_ref, bank_code, inv_ref, details, user;
    uint16_t date = 0, date_entered = 0, due_date = 0, last_charge = 0;
    uint16_t bank_reconciled_date = 0;
    Pennies net = 0, tax = 0, paid = 0;
    Pennies foreign_net = 0, foreign_tax = 0, foreign_paid = 0;
    uint8_t currency = 0, currency_type = 0;
    double foreign_rate = 1, interest_rate = 0, euro_rate = 0;
    Pennies euro_gross = 0;
    bool bank_reconciled = false, paid_flag = false, deleted = false, disputed = false;
    bool finance_charge = false, electronic = false;
    uint32_t first_split = 0, split_count = 0;
    uint32_t next_for_account = 0;  // next header of the same ledger account
    uint32_t next_for_bank = 0;     // next header of the same bank account
    uint32_t cate_id = 0;           // history only: the clearing event
};

struct Split {
    uint8_t type = 0;
    uint32_t header = 0;
    uint32_t nominal = 0;  // index + 1 into nominal accounts
    std::string details, user, extra_ref;
    uint16_t date = 0, date_entered = 0, vat_reconciled_date = 0;
    int16_t dept = 0;
    uint16_t tax_code = 0;
    Pennies net = 0, tax = 0, paid = 0;
    Pennies foreign_net = 0, foreign_tax = 0, foreign_paid = 0;
    bool paid_flag = false, bank_reconciled = false, deleted = false, disputed = false;
    uint8_t vat_flag = 0;  // above 0: reconciled for VAT
    int16_t dispute_code = 0;
    uint32_t tran_number = 0;
    uint32_t next_in_header = 0;
    uint32_t next_for_nominal = 0;
    uint32_t first_usage = 0;
};

struct Usage {
    uint8_t type = 0;
    uint32_t split = 0;     // the split this allocation belongs to
    uint32_t crossref = 0;  // the split on the other side of the allocation
    std::string reference, details, user;
    uint16_t date = 0;
    Pennies amount = 0, foreign_amount = 0;
    bool deleted = false;
    uint32_t next = 0;
};

struct AuditTrail {
    std::vector<Header> headers;
    std::vector<Split> splits;
    std::vector<Usage> usages;
    uint32_t unused_header_slots = 0;  // zero records after the last header in use
    uint32_t unused_split_slots = 0;
};

struct StockItem {
    std::string code, description, unit, nominal, supplier, part_number, location;
    std::string commodity, intrastat_code, web_description, web_details, web_image;
    std::array<std::string, 3> web_category;
    int16_t web_publish = 0, web_special = 0;
    uint8_t ignore_level = 0;
    int16_t dept = 0;
    uint16_t tax_code = 1;
    int16_t assembly_level = 0, link_level = 0;
    int16_t category = 0;  // record number in the category file
    uint16_t stock_take_date = 0, last_sale = 0, last_purchase = 0;
    Pennies sales_price = 0, last_purchase_price = 0, last_disc_purchase_price = 0;
    double qty_in_stock = 0, qty_on_order = 0, qty_allocated = 0, qty_last_order = 0;
    double qty_reorder = 0, qty_reorder_level = 0, qty_last_stock_take = 0, unit_weight = 0;
    std::array<std::string, 10> component;
    std::array<double, 10> component_qty{};
    std::array<double, kPeriods> qty_sold{}, budget_qty{}, prior_qty{};
    PeriodAmounts sales{}, cost{}, budget_sales{}, prior_sales{}, prior_cost{};
    std::array<std::array<double, 10>, 5> disc_qty{}, disc_rate{};
    uint32_t first_tran = 0;
};

struct StockTran {
    uint32_t stock = 0;  // index + 1 into stock items
    uint8_t type = 0;    // 1..10: AI AO GI GO MI MO GR DI DO WO
    uint16_t date = 0;
    std::string reference, details;
    double quantity = 0, qty_used = 0;
    Pennies cost = 0, sales_price = 0;
    uint32_t next = 0;
};

// An invoice, sales order or purchase order line.
struct DocItem {
    std::string stock_code, description, comment1, comment2, unit, nominal, job;
    std::string ext_order_ref;
    double qty = 0, qty_allocated = 0, qty_delivered = 0, qty_despatch = 0, qty_last_despatch = 0;
    double unit_price = 0, foreign_unit_price = 0, discount_rate = 0, add_disc_rate = 0;
    double tax_rate = 0;
    Pennies discount = 0, full_net = 0, net = 0, tax = 0;
    Pennies foreign_discount = 0, foreign_full_net = 0, foreign_net = 0, foreign_tax = 0;
    uint16_t delivery_date = 0;
    uint32_t document_number = 0;
    int16_t item_number = 0;
    uint8_t line_kind = 0;  // 0 product, 1 service, 2 product with text
    int16_t dept = 0;
    uint16_t tax_code = 1;
    int32_t ext_order_line = 0, project_id = 0;
    uint32_t next = 0;
    std::string text;          // the line's long text (lines of kind 1 and 2)
    uint32_t text_record = 0;  // its first record in "SRVTEXT.DTA", 0 = none
};

// An invoice, sales order or purchase order.
struct Document {
    uint32_t number = 0;
    uint8_t type = 0;  // invoice type code, or order type code
    std::string account_ref, name, del_name, contact, other_ref, taken_by, cust_order, cust_tel;
    Address address, del_address;
    std::array<std::string, 3> notes;
    std::string payment_ref, carr_nominal, global_nominal, global_details, consignment;
    double cust_disc_rate = 0, settlement_rate = 0, foreign_rate = 1, euro_rate = 0;
    Pennies items_net = 0, items_tax = 0, carr_net = 0, carr_tax = 0, prepaid = 0;
    Pennies foreign_items_net = 0, foreign_items_tax = 0, foreign_carr_net = 0;
    Pennies foreign_carr_tax = 0, foreign_prepaid = 0, euro_gross = 0;
    uint16_t date = 0, second_date = 0;  // invoice / order date; despatch or delivery date
    int16_t settlement_days = 0;
    uint16_t carr_tax_code = 1, global_tax_code = 1;
    int16_t carr_dept = 0, global_dept = 0, courier = 0;
    uint8_t currency = 0, currency_type = 0;
    bool printed = false, posted = false;
    uint8_t status = 0;
    uint32_t first_item = 0;
};

struct DocumentFile {
    std::vector<Document> documents;
    std::vector<DocItem> items;  // item k is record k + 2 (record 1 is the file's header)
};

struct NoteItem {          // a goods received or goods despatched note line
    bool deleted = false;  // an empty slot: every byte 0xFF
    uint32_t order_number = 0, note_number = 0, item_number = 0;
    int16_t order_item = 0;
    std::string account_ref, supplier_note, stock_code, description;
    uint16_t date = 0;
    double qty = 0, qty_on_order = 0;
    bool printed = false;
};

struct IntrastatLine {
    std::string order_number, account_ref, stock_code, description, notc, country;
    std::string commodity, delivery_status, delivery_terms;
    uint16_t date = 0;
    double quantity = 0, qty_ordered = 0, qty_delivered = 0, qty_to_confirm = 0;
    double unit = 0, net_mass = 0;
    Pennies goods_value = 0;
};

struct ContactEntry {
    char kind = 'C';  // 'C' customer, 'S' supplier
    std::string account_ref, telephone, name, delegated;
    uint16_t call_date = 0, follow_up = 0;
    uint32_t start = 0, end = 0, duration = 0;  // seconds
    std::string details;          // the call's notes (memo text)
    uint32_t details_record = 0;  // their first record in "CONTMEMO.DTA", 0 = none
};

struct DeliveryAddress {
    bool deleted = false;  // an empty slot: every byte 0xFF
    std::string account_ref, description, name, telephone, fax, email, contact;
    std::string country, vat_reg;
    Address address;
    int32_t address_ref = 0;
    int16_t tax_code = 1;
};

struct PriceList {
    bool deleted = false;
    char type = 'C';
    std::string ref, name;
    uint8_t currency = 0;
    int16_t static_prices = 0;
};

struct Price {
    bool deleted = false;
    char type = 'C';
    std::string ref, stock_code;
    int32_t method = 0;
    double value = 0, stored = 0, multiple_of = 0, adjustment = 0;
    uint8_t rounder_method = 0, rounder_direction = 0;
};

struct ProjectStatus {
    uint32_t id = 0;
    std::string ref, name;
    int16_t is_default = 0, allow_posting = 1, allow_delete = 0;
};
struct ProjectResourceType {
    uint32_t id = 0;
    std::string name;
};
struct ProjectResource {
    uint32_t id = 0, type_id = 0;
    std::string ref, name, unit;
    double rate = 0;
};
struct ProjectCode {  // cost code or revenue code
    uint32_t id = 0;
    std::string ref, description;
};
struct Project {
    uint32_t id = 0, status_id = 0;
    std::string ref, name, customer, order_number, contact, telephone, fax, email, country;
    std::array<std::string, 3> analysis;
    Address address;
    uint16_t start = 0, end = 0, last_billed = 0, last_cost = 0;
    Pennies billed_net = 0, billed_tax = 0, price_quoted = 0, budget = 0, cost = 0;
};
struct ProjectTran {
    uint32_t id = 0, audit_trail_id = 0, stock_trail_id = 0, project_id = 0;
    uint32_t cost_code_id = 0, revenue_code_id = 0;
    uint16_t date = 0;
};
struct ProjectOnlyTran {
    uint32_t id = 0, resource_id = 0;
    uint8_t type = 0;
    std::string reference, details, account_ref, extra_ref, nominal;
    double quantity = 0, rate = 0;
    Pennies tax = 0;
    uint16_t tax_code = 1;
    int32_t dept = 0;
};

struct FixedAsset {
    std::string ref, employee, serial, purchase_ref, bs_nominal, pl_nominal;
    std::array<std::string, 3> details;
    int16_t method = 1, category = 1, dept = 0;
    uint16_t purchase_date = 0;
    double rate = 0;
    Pennies cost = 0, dep_last = 0, dep_to_date = 0;
};

struct Deferral {  // a prepayment or an accrual
    std::string name, nominal1, nominal2;
    Pennies amount = 0;
    int16_t dept = 0, months = 12, posted = 0;
};

struct RecurringEntry {
    uint8_t type = 0;
    std::string nominal, bank, reference, details;
    bool suspended = false;
    Pennies net = 0, tax = 0;
    uint16_t last_posted = 0;
    int16_t dept = 0, day = 1;
};

struct ChartLine {
    int category = 1;  // 1..9
    int line = 0;      // 0..79 within the category
    std::string name, low, high;
};
struct Chart {
    bool deleted = false;  // kept as a "@@DELETED-CHART@@" record, no chart file
    std::string name;
    std::array<std::string, 9> titles;
    std::vector<ChartLine> lines;
};

struct Country {
    std::string name, code;
    bool eu = false;
};

struct ClearEvent {
    uint32_t id = 0;
    uint16_t date = 0;
    std::string user, location;
    char location_type = 'F';
};
struct ClearedRange {
    uint32_t first = 0, last = 0, event = 0;
};

struct WebLink {  // a courier or service web page entry
    std::string name, url;
};

// Report output files, as the application leaves them after printing.
struct RemittanceLine {
    std::string urn, bank, account_ref, name, cheque, type, inv_ref, extra_ref, details;
    std::string telephone, fax, tax_code;
    Address address;
    uint16_t date = 0, invoice_date = 0;
    Pennies gross = 0, payment = 0, net = 0, tax = 0;
    double foreign_rate = 1;
    int16_t printed = 0, paid = 0, last_line = 0;
    uint8_t currency = 0;
};
struct UpdateLine {
    bool null_numbers = false;  // a message line: numbers unset (all 0xFF)
    uint32_t invoice = 0, tran = 0;
    uint8_t type = 0;
    std::string date, account_ref, nominal, description, stock_code, error;
    double quantity = 0;
    Pennies net = 0, tax = 0, gross = 0, carr_gross = 0;
};
struct VatSummaryLine {
    int16_t box = 0;
    uint16_t tax_code = 0;
    Pennies invoice = 0, credit = 0, bank = 0, journal = 0;
};
struct VatReturnLine {
    int16_t box = 0;
    int32_t count_all = 0, count_earlier = 0, count_recon = 0, count_unrecon = 0;
    Pennies amount = 0;
};

struct CompanyModel {
    uint64_t seed = 1;
    uint32_t scale = 1;

    Company company;
    std::string admin_password;
    bool access_control = false;
    std::vector<User> users;

    std::array<TaxCode, 100> tax_codes;
    std::vector<Currency> currencies;      // record n + 1 is currency n (0 = base)
    std::vector<std::string> departments;  // record n + 1 is department n
    std::vector<std::string> account_statuses;
    std::vector<WebLink> couriers, bank_links, credit_links, misc_links;
    std::vector<std::pair<uint16_t, double>> finance_rates;  // date, rate
    std::vector<Country> countries;
    std::vector<std::string> dispute_reasons;  // record n is reason code n

    std::vector<NominalAccount> nominals;
    std::array<uint32_t, kControlAccounts> control{};  // nominal record numbers
    std::vector<BankAccount> banks;
    std::vector<LedgerAccount> customers, suppliers;

    AuditTrail audit, history;
    std::vector<ClearEvent> clear_events;
    std::vector<ClearedRange> cleared_ranges;

    std::vector<std::string> stock_categories;  // record n is category n
    std::vector<StockItem> stock;
    std::vector<StockTran> stock_trans;

    DocumentFile invoices, sales_orders, purchase_orders;
    std::vector<NoteItem> grn_items, gdn_items;
    std::vector<IntrastatLine> intrastat;

    std::vector<ContactEntry> contacts;
    std::vector<DeliveryAddress> sales_del, purchase_del, company_del;
    std::vector<PriceList> price_lists;
    std::vector<Price> prices;

    std::vector<ProjectStatus> project_statuses;
    std::vector<ProjectResourceType> resource_types;
    std::vector<ProjectResource> resources;
    std::vector<ProjectCode> cost_codes, revenue_codes;
    std::vector<Project> projects;
    std::vector<ProjectTran> project_trans;
    std::vector<ProjectOnlyTran> project_only_trans;

    std::vector<std::string> asset_categories;  // record n is category n
    std::vector<FixedAsset> assets;
    std::vector<Deferral> prepayments, accruals;
    std::vector<RecurringEntry> recurring;
    std::vector<Chart> charts;  // record n is chart n

    std::vector<RemittanceLine> remittances;
    std::vector<UpdateLine> update_lines;
    std::vector<VatSummaryLine> vat_summary;
    std::vector<VatReturnLine> vat_return;
};

struct ModelOptions {
    uint64_t seed = 1;
    uint32_t scale = 1;
    bool vat_cash = false;
};

// Builds the whole company from the seed; users and passwords are filled in
// by the caller.
void BuildCompany(const ModelOptions& options, CompanyModel& model);

// Parts of the build, in the order BuildCompany runs them (model_*.cpp).
class Rng;
void BuildMasters(Rng& rng, CompanyModel& m);     // settings, codes, ledgers, stock
void BuildAuditTrail(Rng& rng, CompanyModel& m);  // headers, splits, usages, history
void BuildStockTrans(Rng& rng, CompanyModel& m);  // stock transactions
void BuildDocuments(Rng& rng, CompanyModel& m);   // invoices, orders, notes
void BuildSundries(Rng& rng, CompanyModel& m);    // contacts, prices, projects, assets, charts
void BuildReports(Rng& rng, CompanyModel& m);     // numbered output files
void BuildLongTexts(Rng& rng, CompanyModel& m);   // memo texts of contacts and item lines

// Memo files ("CONTMEMO.DTA", "SRVTEXT.DTA") hold records of 4 bytes: a
// text's first record holds its length in bytes (unsigned 32-bit), the text
// follows four bytes a record, the last record padded with NULs.
uint32_t MemoRecords(const std::string& text);

// Posting a split on the nominal ledger: the double entry of one split.
int PeriodOf(const Company& c, uint16_t date);

}  // namespace vantor::mkcompany
