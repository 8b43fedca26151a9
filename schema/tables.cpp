// The dictionary's table lists and relationship table.

#include "schema/columns.h"
#include "schema/dictionary.h"
#include "schema/keys.h"

namespace vantor::schema {

// clang-format off

// The base list, in the order of the connection's table list.
const TABLEDEF kBaseTables[] = {
    // name                     data file               index               columns                       record length id
    {"COMPANY",                 file::SETUP_DTA,        0,                  kCompanyColumns,              10473,        table::COMPANY},
    {"PERIOD",                  file::SETUP_DTA,        0,                  kPeriodColumns,               10473,        table::PERIOD},
    {"SALES_LEDGER",            file::SALES_DTA,        file::SALINDEX_DTA, kSalesLedgerColumns,          2987,         table::SALES_LEDGER},
    {"PURCHASE_LEDGER",         file::PURCHASE_DTA,     file::PURINDEX_DTA, kSalesLedgerColumns,          2987,         table::PURCHASE_LEDGER},
    {"NOMINAL_LEDGER",          file::NOMINAL_DTA,      file::NOMINDEX_DTA, kNominalLedgerColumns,        1043,         table::NOMINAL_LEDGER},
    {"AUDIT_HEADER",            file::HEADER_DTA,       0,                  kAuditHeaderColumns,          370,          table::AUDIT_HEADER},
    {"AUDIT_SPLIT",             file::SPLITS_DTA,       file::SPLITIDX_DTA, kAuditSplitColumns,           293,          table::AUDIT_SPLIT},
    {"AUDIT_HISTORY_HEADER",    file::HEADERHI_DTH,     0,                  kAuditHistoryHeaderColumns,   370,          table::AUDIT_HISTORY_HEADER},
    {"AUDIT_HISTORY_SPLIT",     file::SPLITSHI_DTH,     file::SPLHIIDX_DTH, kAuditHistorySplitColumns,    293,          table::AUDIT_HISTORY_SPLIT},
    {"AUDIT_HISTORY_USAGE",     file::USAGEHI_DTH,      0,                  kAuditHistoryUsageColumns,    161,          table::AUDIT_HISTORY_USAGE},
    {"AUDIT_JOURNAL",           file::SPLITS_DTA,       0,                  kAuditSplitColumns,           293,          table::AUDIT_JOURNAL},
    {"AUDIT_VAT",               file::SPLITS_DTA,       0,                  kAuditSplitColumns,           293,          table::AUDIT_VAT},
    {"AUDIT_USAGE",             file::USAGE_DTA,        0,                  kAuditHistoryUsageColumns,    161,          table::AUDIT_USAGE},
    {"DEPARTMENT",              file::DEPARTM_DTA,      0,                  kDepartmentColumns,           31,           table::DEPARTMENT},
    {"BANK",                    file::BANK_DTA,         file::BNKINDEX_DTA, kBankColumns,                 1164,         table::BANK},
    {"STOCK",                   file::STOCK_DTA,        file::STKINDEX_DTA, kStockColumns,                3747,         table::STOCK},
    {"STOCK_TRAN",              file::STKTRANS_DTA,     0,                  kStockTranColumns,            222,          table::STOCK_TRAN},
    {"STOCK_CAT",               file::STKCAT_DTA,       0,                  kStockCatColumns,             31,           table::STOCK_CAT},
    {"STOCK_COMP",              file::STOCK_DTA,        file::STKINDEX_DTA, kStockCompColumns,            3747,         table::STOCK_COMP},
    {"INVOICE",                 file::INVOICE_DTA,      file::INVINDEX_DTA, kInvoiceColumns,              1490,         table::INVOICE},
    {"SALES_ORDER",             file::SAORDER_DTA,      file::SAOINDEX_DTA, kInvoiceColumns,              1490,         table::SALES_ORDER},
    {"PURCHASE_ORDER",          file::PUORDER_DTA,      file::PUOINDEX_DTA, kInvoiceColumns,              1490,         table::PURCHASE_ORDER},
    {"RECURRING",               file::RECUR_DTA,        0,                  kRecurringColumns,            124,          table::RECURRING},
    {"FIXED_ASSET",             file::ASTDATA_DTA,      file::ASTINDEX_DTA, kFixedAssetColumns,           366,          table::FIXED_ASSET},
    {"FIXED_ASSET_CAT",         file::ASTCAT_DTA,       0,                  kFixedAssetCatColumns,        61,           table::FIXED_ASSET_CAT},
    {"PREPAYMENT",              file::PREPAY_DTA,       0,                  kPrepaymentColumns,           95,           table::PREPAYMENT},
    {"ACCRUAL",                 file::ACCRUAL_DTA,      0,                  kPrepaymentColumns,           95,           table::ACCRUAL},
    {"INVOICE_ITEM",            file::INVITEM_DTA,      0,                  kInvoiceItemColumns,          474,          table::INVOICE_ITEM},
    {"SOP_ITEM",                file::SAOITEM_DTA,      0,                  kSopItemColumns,              474,          table::SOP_ITEM},
    {"POP_ITEM",                file::PUOITEM_DTA,      0,                  kSopItemColumns,              474,          table::POP_ITEM},
    {"SALES_CONTACT",           file::CONTACT_DTA,      file::CONTINDA_DTA, kSalesContactColumns,         127,          table::SALES_CONTACT},
    {"PURCHASE_CONTACT",        file::CONTACT_DTA,      file::CONTINDA_DTA, kSalesContactColumns,         127,          table::PURCHASE_CONTACT},
    {"SALES_DEL_ADDR",          file::SALDA_DTA,        0,                  kSalesDelAddrColumns,         832,          table::SALES_DEL_ADDR},
    {"PURCHASE_DEL_ADDR",       file::PURDA_DTA,        0,                  kSalesDelAddrColumns,         832,          table::PURCHASE_DEL_ADDR},
    {"COMPANY_DEL_ADDR",        file::COMDA_DTA,        0,                  kSalesDelAddrColumns,         832,          table::COMPANY_DEL_ADDR},
    {"PRICE",                   file::PRICE_DTA,        file::PRICEIDX_DTA, kPriceColumns,                119,          table::PRICE},
    {"PRICE_LIST",              file::PRLST_DTA,        file::PRLSTIDX_DTA, kPriceListColumns,            336,          table::PRICE_LIST},
    {"GRN_ITEM",                file::GNDATA_DTA,       0,                  kGrnItemColumns,              198,          table::GRN_ITEM},
    {"GDN_ITEM",                file::GDNDATA_DTA,      0,                  kGdnItemColumns,              203,          table::GDN_ITEM},
    {"PROJECT",                 file::PROJECT_DTA,      file::PROJIX_DTA,   kProjectColumns,              1216,         table::PROJECT},
    {"PROJECT_TRAN",            file::PCTRANS_DTA,      file::PCTRANIX_DTA, kProjectTranColumns,          26,           table::PROJECT_TRAN},
    {"PROJECT_ONLY_TRAN",       file::PCONTRNS_DTA,     file::PCONTRNX_DTA, kProjectOnlyTranColumns,      190,          table::PROJECT_ONLY_TRAN},
    {"PROJECT_STATUS",          file::PCSTAT_DTA,       file::PCSTATIX_DTA, kProjectStatusColumns,        57,           table::PROJECT_STATUS},
    {"PROJECT_RESOURCE",        file::PCRESRCE_DTA,     file::PCRESIX_DTA,  kProjectResourceColumns,      87,           table::PROJECT_RESOURCE},
    {"PROJECT_RESOURCE_TYPE",   file::PCRTYPE_DTA,      file::PCRTYPIX_DTA, kProjectResourceTypeColumns,  35,           table::PROJECT_RESOURCE_TYPE},
    {"PROJECT_COST_CODE",       file::PCCOSTCD_DTA,     file::PCCOSTIX_DTA, kProjectCostCodeColumns,      74,           table::PROJECT_COST_CODE},
    {"PROJECT_REVENUE_CODE",    file::PCREVCD_DTA,      file::PCREVIX_DTA,  kProjectRevenueCodeColumns,   74,           table::PROJECT_REVENUE_CODE},
    {"CLEAR_AUDIT_TRAIL_EVENT", file::CATEVDAT_DTA,     0,                  kClearAuditTrailEventColumns, 300,          table::CLEAR_AUDIT_TRAIL_EVENT},
    {"CLEARED_TRAN_RANGE",      file::CLTRADAT_DTA,     0,                  kClearedTranRangeColumns,     12,           table::CLEARED_TRAN_RANGE},
    {"INTRASTAT",               file::INTRASTD_DTA,     0,                  kIntrastatColumns,            200,          table::INTRASTAT},
    {"COUNTRY_CODE",            file::COUNTRY_DTA,      file::CTRYIDX_DTA,  kCountryCodeColumns,          141,          table::COUNTRY_CODE},
    {"DISPUTE_REASON",          file::DISPREAS_DTA,     0,                  kDisputeReasonColumns,        61,           table::DISPUTE_REASON},
    {"CHART_LIST",              file::CATEGORY_DTA,     0,                  kChartListColumns,            610,          table::CHART_LIST},
    {"CAT_TITLE",               file::CATEGORY_DTA,     0,                  kCatTitleColumns,             610,          table::CAT_TITLE},
    {"CATEGORY",                file::SLOT_CHART,       0,                  kCategoryColumns,             79,           table::CATEGORY},
    {"TAX_CODE",                file::ACCOUNT_DTA,      0,                  kTaxCodeColumns,              8440,         table::TAX_CODE},
    {"UPDATE_LEDGER",           file::SLOT_UPDATE,      0,                  kUpdateLedgerColumns,         430,          table::UPDATE_LEDGER},
    {"CURRENCY",                file::CURRENCY_DTA,     kRecordNumberKey,   kCurrencyColumns,             97,           table::CURRENCY},
    {"VAT_SUMMARY",             file::SLOT_VAT_SUMMARY, 0,                  kVatSummaryColumns,           36,           table::VAT_SUMMARY},
    {"VAT_RETURN",              file::SLOT_VAT_RETURN,  0,                  kVatReturnColumns,            26,           table::VAT_RETURN},
    {}};

// REMITTANCE, appended after the base list by a second AddTables.
const TABLEDEF kRemittanceTables[] = {
    // name        data file              index columns             record length id
    {"REMITTANCE", file::SLOT_REMITTANCE, 0,    kRemittanceColumns, 668,          table::REMITTANCE},
    {}};

// Transaction types of a ledger's own audit headers: SI, SC, SR, SA, SD for a
// customer, PI, PC, PP, PA, PD for a supplier.
constexpr uint8_t kFirstSalesType = 1, kLastSalesType = 5;
// The sales range 1 to 5 and this purchase range 6 to 10 do not overlap, so any header type falls
// in at most one of the two AUDIT_HEADER rows below. The key code ignores these ranges:
// MatchForeignKey compares only table and column names, so ForeignKeys turns each of the two rows
// into its own foreign key onto AUDIT_HEADER.ACCOUNT_REF. One key points to SALES_LEDGER and the
// other to PURCHASE_LEDGER, since the seen check compares the pair of tables and the two pairs
// differ.
constexpr uint8_t kFirstPurchaseType = 6, kLastPurchaseType = 10;

// The linked relationships, in table order.
const RELATIONSHIP kRelationships[] = {
    // master                detail                 master column     detail column     linked id  detail types
    {"STOCK",                "STOCK_TRAN",          "STOCK_CODE",     "STOCK_CODE",     true,  0},
    {"SALES_ORDER",          "SOP_ITEM",            "ORDER_NUMBER",   "ORDER_NUMBER",   true,  1},
    {"PURCHASE_ORDER",       "POP_ITEM",            "ORDER_NUMBER",   "ORDER_NUMBER",   true,  2},
    {"INVOICE",              "INVOICE_ITEM",        "INVOICE_NUMBER", "INVOICE_NUMBER", true,  3},
    {"SALES_LEDGER",         "AUDIT_HEADER",        "ACCOUNT_REF",    "ACCOUNT_REF",    true,  5, kFirstSalesType,    kLastSalesType},
    {"PURCHASE_LEDGER",      "AUDIT_HEADER",        "ACCOUNT_REF",    "ACCOUNT_REF",    true,  6, kFirstPurchaseType, kLastPurchaseType},
    {"NOMINAL_LEDGER",       "AUDIT_SPLIT",         "ACCOUNT_REF",    "NOMINAL_CODE",   true,  9},
    {"AUDIT_HEADER",         "AUDIT_SPLIT",         "HEADER_NUMBER",  "HEADER_NUMBER",  true,  7},
    {"AUDIT_SPLIT",          "AUDIT_USAGE",         "SPLIT_NUMBER",   "SPLIT_NUMBER",   true,  8},
    {"AUDIT_HEADER",         "AUDIT_JOURNAL",       "HEADER_NUMBER",  "HEADER_NUMBER",  true,  11},
    {"NOMINAL_LEDGER",       "AUDIT_JOURNAL",       "ACCOUNT_REF",    "NOMINAL_CODE",   true,  12},
    {"AUDIT_HEADER",         "AUDIT_VAT",           "HEADER_NUMBER",  "HEADER_NUMBER",  true,  14},
    {"NOMINAL_LEDGER",       "AUDIT_VAT",           "ACCOUNT_REF",    "NOMINAL_CODE",   true,  15},
    {"STOCK",                "STOCK_CAT",           "STOCK_CAT",      "NUMBER",         true,  13},
    {"CHART_LIST",           "CAT_TITLE",           "CHART",          "CHART",          true,  18},
    {"CAT_TITLE",            "CATEGORY",            "CHART",          "CHART",          true,  19},
    {"CAT_TITLE",            "CATEGORY",            "CATEGORY",       "CATEGORY",       true,  20},
    {"FIXED_ASSET",          "FIXED_ASSET_CAT",     "ASSET_CAT",      "NUMBER",         true,  34},
    {"PROJECT_TRAN",         "STOCK_TRAN",          "STOCK_TRAIL_ID", "TRAN_NUMBER",    true,  72},
    {"AUDIT_HISTORY_HEADER", "AUDIT_HISTORY_SPLIT", "HEADER_NUMBER",  "HEADER_NUMBER",  true,  75},
    {"AUDIT_HISTORY_SPLIT",  "AUDIT_HISTORY_USAGE", "SPLIT_NUMBER",   "SPLIT_NUMBER",   true,  76},
    {"AUDIT_SPLIT",          "DISPUTE_REASON",      "DISPUTE_CODE",   "CODE",           true,  86},
    {}};

// Index keys that run over further fields after the column the index is
// marked on (the price list's type and reference; a price's type, list
// reference and stock code).
const INDEXKEYTAIL kIndexKeyTails[] = {
    // index             further key columns
    {file::PRICEIDX_DTA, {"PRICING_REF", "STOCK_CODE"}},
    {file::PRLSTIDX_DTA, {"PRICING_REF"}},
    {}};

namespace {
// MakeIndex marks an index unique only when its file holds no duplicates and the table's id is
// absent from this list, so every index of a listed table is reported non-unique. PrimaryKey then
// returns false for it, and no foreign key can point at it. For example, STOCK_COMP shares STOCK's
// data file and STKINDEX_DTA, yet its index never identifies a row. For the five other entries
// indexFile is 0, so only indexes marked on their columns are affected. SeveralRowsPerRecord runs
// a linear search over the list, so order does not matter and a repeated id changes nothing.
constexpr uint16_t kSeveralRows[] = {
    table::PERIOD,         // one row per period of the setup record
    table::CAT_TITLE,      // nine titles per chart
    table::TAX_CODE,       // the tax codes of the first record
    table::AUDIT_JOURNAL,  // one row per posting of a split
    table::AUDIT_VAT,      // one row per VAT line of a split
    table::STOCK_COMP,     // one row per component of a stock record
};
}  // namespace
// The definition has external linkage only because keys.h, included above, declares it extern.
// Without that declaration a namespace-scope const would stay internal to this file, and the
// reference in keys.cpp would not link. The span takes its length from kSeveralRows, so adding an
// id to that array is enough. The array sits in the unnamed namespace, so other files reach it
// only through this span.
const std::span<const uint16_t> kTablesWithSeveralRowsPerRecord(kSeveralRows);

// clang-format on

}  // namespace vantor::schema
