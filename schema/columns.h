#pragma once
// The column arrays of the dictionary, one per record layout (columns.cpp).

#include "schema/tabledef.h"

namespace vantor::schema {

extern const COLUMNDEF kCompanyColumns[];             // COMPANY
extern const COLUMNDEF kPeriodColumns[];              // PERIOD
extern const COLUMNDEF kSalesLedgerColumns[];         // SALES_LEDGER, PURCHASE_LEDGER
extern const COLUMNDEF kNominalLedgerColumns[];       // NOMINAL_LEDGER
extern const COLUMNDEF kAuditHeaderColumns[];         // AUDIT_HEADER
extern const COLUMNDEF kAuditSplitColumns[];          // AUDIT_SPLIT, AUDIT_JOURNAL, AUDIT_VAT
extern const COLUMNDEF kAuditHistoryHeaderColumns[];  // AUDIT_HISTORY_HEADER
extern const COLUMNDEF kAuditHistorySplitColumns[];   // AUDIT_HISTORY_SPLIT
extern const COLUMNDEF kAuditHistoryUsageColumns[];   // AUDIT_HISTORY_USAGE, AUDIT_USAGE
extern const COLUMNDEF kDepartmentColumns[];          // DEPARTMENT
extern const COLUMNDEF kBankColumns[];                // BANK
extern const COLUMNDEF kStockColumns[];               // STOCK
extern const COLUMNDEF kStockTranColumns[];           // STOCK_TRAN
extern const COLUMNDEF kStockCatColumns[];            // STOCK_CAT
extern const COLUMNDEF kStockCompColumns[];           // STOCK_COMP
extern const COLUMNDEF kInvoiceColumns[];             // INVOICE, SALES_ORDER, PURCHASE_ORDER
extern const COLUMNDEF kRecurringColumns[];           // RECURRING
extern const COLUMNDEF kFixedAssetColumns[];          // FIXED_ASSET
extern const COLUMNDEF kFixedAssetCatColumns[];       // FIXED_ASSET_CAT
extern const COLUMNDEF kPrepaymentColumns[];          // PREPAYMENT, ACCRUAL
extern const COLUMNDEF kInvoiceItemColumns[];         // INVOICE_ITEM
extern const COLUMNDEF kSopItemColumns[];             // SOP_ITEM, POP_ITEM
extern const COLUMNDEF kSalesContactColumns[];        // SALES_CONTACT, PURCHASE_CONTACT
extern const COLUMNDEF
    kSalesDelAddrColumns[];                  // SALES_DEL_ADDR, PURCHASE_DEL_ADDR, COMPANY_DEL_ADDR
extern const COLUMNDEF kPriceColumns[];      // PRICE
extern const COLUMNDEF kPriceListColumns[];  // PRICE_LIST
extern const COLUMNDEF kGrnItemColumns[];    // GRN_ITEM
extern const COLUMNDEF kGdnItemColumns[];    // GDN_ITEM
extern const COLUMNDEF kProjectColumns[];    // PROJECT
extern const COLUMNDEF kProjectTranColumns[];           // PROJECT_TRAN
extern const COLUMNDEF kProjectOnlyTranColumns[];       // PROJECT_ONLY_TRAN
extern const COLUMNDEF kProjectStatusColumns[];         // PROJECT_STATUS
extern const COLUMNDEF kProjectResourceColumns[];       // PROJECT_RESOURCE
extern const COLUMNDEF kProjectResourceTypeColumns[];   // PROJECT_RESOURCE_TYPE
extern const COLUMNDEF kProjectCostCodeColumns[];       // PROJECT_COST_CODE
extern const COLUMNDEF kProjectRevenueCodeColumns[];    // PROJECT_REVENUE_CODE
extern const COLUMNDEF kClearAuditTrailEventColumns[];  // CLEAR_AUDIT_TRAIL_EVENT
extern const COLUMNDEF kClearedTranRangeColumns[];      // CLEARED_TRAN_RANGE
extern const COLUMNDEF kIntrastatColumns[];             // INTRASTAT
extern const COLUMNDEF kCountryCodeColumns[];           // COUNTRY_CODE
extern const COLUMNDEF kDisputeReasonColumns[];         // DISPUTE_REASON
extern const COLUMNDEF kChartListColumns[];             // CHART_LIST
extern const COLUMNDEF kCatTitleColumns[];              // CAT_TITLE
extern const COLUMNDEF kCategoryColumns[];              // CATEGORY
extern const COLUMNDEF kTaxCodeColumns[];               // TAX_CODE
extern const COLUMNDEF kUpdateLedgerColumns[];          // UPDATE_LEDGER
extern const COLUMNDEF kCurrencyColumns[];              // CURRENCY
extern const COLUMNDEF kVatSummaryColumns[];            // VAT_SUMMARY
extern const COLUMNDEF kVatReturnColumns[];             // VAT_RETURN
extern const COLUMNDEF kRemittanceColumns[];            // REMITTANCE

}  // namespace vantor::schema
