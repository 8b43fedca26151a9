// The setup file "SETUP.DTA" (one record of 10473 bytes whose first two
// bytes are the data version), the users file "ACCESS.DTA" (3622-byte records
// numbered from 1, no header) and the first record of "ACCOUNT.DTA" (8440
// bytes: control accounts, record limits and the tax code table).

#include <stdexcept>

#include "tools/mkcompany/file_set.h"
#include "tools/mkcompany/record.h"
#include "tools/mkcompany/writers.h"

namespace vantor::mkcompany {

namespace setup {
constexpr size_t kVersionMajor = 0;  // 8-bit
constexpr size_t kVersionMinor = 1;  // 8-bit
constexpr uint8_t kMajor = 11, kMinor = 0;
constexpr TextField kName{3, 61};
constexpr size_t kAddress = 64;  // five lines of 61 bytes
constexpr size_t kAddressLine = 61;
constexpr size_t kAdminPasswordLength = 369;  // signed 16-bit
constexpr size_t kAdminPassword = 371;        // enciphered bytes, up to 26
constexpr size_t kAdminPasswordRoom = 397 - 371;
constexpr size_t kAddressLabels = 397;  // five labels of 11 bytes
constexpr size_t kSalesLabels = 452;    // three labels of 11 bytes
constexpr size_t kLabelWidth = 11;
constexpr size_t kSalesAgeByMonth = 527;   // 8-bit
constexpr size_t kSalesAmountSold = 552;   // ten doubles
constexpr size_t kSalesAddDisc = 632;      // ten doubles
constexpr size_t kSalesAgedPeriods = 712;  // four 16-bit
constexpr size_t kPaymentDueSales = 724;   // 16-bit
constexpr size_t kPurchaseLabels = 754;    // three labels of 11 bytes
constexpr size_t kPurchaseAgeByMonth = 829;
constexpr size_t kPurchaseAgedPeriods = 854;
constexpr size_t kPaymentDuePurchase = 866;
constexpr size_t kEndOfReport = 907;            // 16-bit flag
constexpr size_t kAccessControl = 911;          // 16-bit flag
constexpr size_t kUnitDecimals = 949;           // 16-bit
constexpr size_t kQtyDecimals = 951;            // 16-bit
constexpr size_t kDefaultChart = 957;           // 16-bit
constexpr size_t kStartMonth = 3353;            // 8-bit, January = 0
constexpr size_t kFinancialYear = 3354;         // 16-bit, the full year
constexpr size_t kVatCash = 3360;               // 8-bit flag
constexpr size_t kInvoiceDiscUnitPrice = 3635;  // 8-bit
constexpr size_t kNonVatTaxCode = 3697;         // 16-bit
constexpr size_t kPrintNameAddress = 3706;      // 8-bit flag
constexpr TextField kTelephone{3729, 31};
constexpr TextField kFax{3760, 31};
constexpr TextField kVatReg{3791, 31};
constexpr TextField kCreditRef{3822, 61};
constexpr TextField kEmail{3987, 256};
constexpr TextField kWeb{4243, 256};
constexpr size_t kAllowNegativeStock = 4567;  // 16-bit
constexpr size_t kSessionKeyBlob = 4637;      // 76 bytes
constexpr TextField kStockCategoryLabel{4713, 11};
constexpr TextField kDepartmentsLabel{4724, 11};
constexpr TextField kFixedAssetsLabel{4735, 11};
constexpr TextField kDelName{4813, 61};
constexpr size_t kDelAddress = 4874;  // five lines of 61 bytes
constexpr TextField kDelEmail{5179, 256};
constexpr TextField kDelWeb{5435, 256};
constexpr TextField kDelTelephone{5691, 31};
constexpr TextField kDelFax{5722, 31};
constexpr size_t kStockLabels = 5767;         // three labels of 11 bytes
constexpr size_t kStockDiscountNames = 5802;  // five names of 21 bytes
constexpr size_t kStockDiscountWidth = 21;
// Invoicing defaults: sales at 5907, purchase at 6010, each laid out as
// carriage net (double), carriage nominal (9), carriage tax code (32-bit),
// carriage department (32-bit), global nominal (9), global details (61),
// global tax code (32-bit), global department (32-bit).
constexpr size_t kSopDefaults = 5907;
constexpr size_t kPopDefaults = 6010;
constexpr size_t kDefCarriageNet = 0, kDefCarriageNominal = 8, kDefCarriageTax = 17,
                 kDefCarriageDept = 21, kDefGlobalNominal = 25, kDefGlobalDetails = 34,
                 kDefGlobalTax = 95, kDefGlobalDept = 99;
constexpr size_t kNoDiscountPriceList = 6119;  // 16-bit
}  // namespace setup

namespace users {
constexpr TextField kName{0, 33};
constexpr size_t kPasswordLength = 33;  // signed 16-bit
constexpr size_t kPassword = 35;        // enciphered bytes, up to 22
constexpr size_t kPasswordRoom = 57 - 35;
constexpr size_t kRights = 57;            // 480 bytes, one per function area
constexpr size_t kRightsExtraWord = 537;  // 16-bit, copied with the rights
constexpr size_t kRightsExtraByte = 539;  // 8-bit, copied with the rights
}  // namespace users

namespace account {
constexpr size_t kControlRecords = 0;  // fifteen unsigned 32-bit nominal record numbers
constexpr size_t kHeaderLimit = 64;    // unsigned 32-bit
constexpr size_t kSplitLimit = 72;     // unsigned 32-bit
constexpr size_t kTaxTable = 100;      // 100 entries of 80 bytes, entry i is code Ti
constexpr size_t kTaxEntry = 80;
constexpr size_t kTaxRate = 0;          // double, percent
constexpr size_t kTaxInReturn = 8;      // 8-bit
constexpr size_t kTaxEcSales = 9;       // 8-bit
constexpr size_t kTaxEcPurchase = 10;   // 8-bit
constexpr size_t kTaxRelated = 11;      // 8-bit
constexpr size_t kTaxDescription = 12;  // 61 bytes
}  // namespace account

void WriteSetupFile(DataDir& dir, const CompanyModel& m, const Secrets& secrets) {
    using namespace setup;
    const Company& c = m.company;
    Record r(kFileSet[kSetupDta].record_length);
    r.U8(kVersionMajor, kMajor);
    r.U8(kVersionMinor, kMinor);
    r.Text(kName, c.name);
    for (int i = 0; i < 5; ++i)
        r.Text(kAddress + i * kAddressLine, kAddressLine, c.address.line[i]);
    if (secrets.admin_password.size() > kAdminPasswordRoom)
        throw std::runtime_error("the administrator password is too long");
    r.I16(kAdminPasswordLength, static_cast<int16_t>(secrets.admin_password.size()));
    r.Bytes(kAdminPassword, secrets.admin_password.data(), secrets.admin_password.size());
    for (int i = 0; i < 5; ++i)
        r.Text(kAddressLabels + i * kLabelWidth, kLabelWidth, c.address_labels[i]);
    for (int i = 0; i < 3; ++i)
        r.Text(kSalesLabels + i * kLabelWidth, kLabelWidth, c.sales_labels[i]);
    r.U8(kSalesAgeByMonth, c.sales_age_mode);
    for (int i = 0; i < 10; ++i) {
        r.F64(kSalesAmountSold + i * 8, Money(c.sales_amount_sold[i]));
        r.F64(kSalesAddDisc + i * 8, c.sales_add_disc[i]);
    }
    for (int i = 0; i < 4; ++i) {
        r.U16(kSalesAgedPeriods + i * 2, c.sales_periods[i]);
        r.U16(kPurchaseAgedPeriods + i * 2, c.purchase_periods[i]);
    }
    r.U16(kPaymentDueSales, c.payment_due_sales);
    for (int i = 0; i < 3; ++i)
        r.Text(kPurchaseLabels + i * kLabelWidth, kLabelWidth, c.purchase_labels[i]);
    r.U8(kPurchaseAgeByMonth, c.purchase_age_mode);
    r.U16(kPaymentDuePurchase, c.payment_due_purchase);
    r.U16(kEndOfReport, c.end_of_report ? 1 : 0);
    r.U16(kAccessControl, m.access_control ? 1 : 0);
    r.U16(kUnitDecimals, c.unit_decimals);
    r.U16(kQtyDecimals, c.qty_decimals);
    r.U16(kDefaultChart, c.default_chart);
    r.U8(kStartMonth, c.start_month);
    r.U16(kFinancialYear, c.financial_year);
    r.U8(kVatCash, c.vat_cash ? 1 : 0);
    r.U8(kInvoiceDiscUnitPrice, c.invoice_disc_unit_price ? 1 : 0);
    r.U16(kNonVatTaxCode, c.non_vat_code);
    r.U8(kPrintNameAddress, c.print_name_address ? 1 : 0);
    r.Text(kTelephone, c.telephone);
    r.Text(kFax, c.fax);
    r.Text(kVatReg, c.vat_reg);
    r.Text(kCreditRef, c.credit_ref);
    r.Text(kEmail, c.email);
    r.Text(kWeb, c.web);
    r.U16(kAllowNegativeStock, c.allow_negative_stock ? 1 : 0);
    r.Bytes(kSessionKeyBlob, secrets.session_key_blob.data(), secrets.session_key_blob.size());
    r.Text(kStockCategoryLabel, c.stock_category_label);
    r.Text(kDepartmentsLabel, c.departments_label);
    r.Text(kFixedAssetsLabel, c.fixed_assets_label);
    r.Text(kDelName, c.del_name);
    for (int i = 0; i < 5; ++i)
        r.Text(kDelAddress + i * kAddressLine, kAddressLine, c.del_address.line[i]);
    r.Text(kDelEmail, c.del_email);
    r.Text(kDelWeb, c.del_web);
    r.Text(kDelTelephone, c.del_telephone);
    r.Text(kDelFax, c.del_fax);
    for (int i = 0; i < 3; ++i)
        r.Text(kStockLabels + i * kLabelWidth, kLabelWidth, c.stock_labels[i]);
    for (int i = 0; i < 5; ++i)
        r.Text(kStockDiscountNames + i * kStockDiscountWidth, kStockDiscountWidth,
               c.stock_discount_names[i]);
    for (const auto& [base, d] :
         {std::pair{kSopDefaults, &c.sop}, std::pair{kPopDefaults, &c.pop}}) {
        r.F64(base + kDefCarriageNet, Money(d->carriage_net));
        r.Text(base + kDefCarriageNominal, 9, d->carriage_nominal);
        r.I32(base + kDefCarriageTax, d->carriage_tax);
        r.I32(base + kDefCarriageDept, d->carriage_dept);
        r.Text(base + kDefGlobalNominal, 9, d->global_nominal);
        r.Text(base + kDefGlobalDetails, 61, d->global_details);
        r.I32(base + kDefGlobalTax, d->global_tax);
        r.I32(base + kDefGlobalDept, d->global_dept);
    }
    r.U16(kNoDiscountPriceList, c.no_discount_price_list);

    auto w = dir.Open(kSetupDta);
    w->Append(r);
    w->Close();
}

void WriteUsersFile(DataDir& dir, const CompanyModel& m, const Secrets& secrets) {
    using namespace users;
    auto w = dir.Open(kAccessDta);
    Record r(kFileSet[kAccessDta].record_length);
    for (size_t i = 0; i < m.users.size(); ++i) {
        const User& u = m.users[i];
        const std::vector<uint8_t>& pw = secrets.user_passwords.at(i);
        if (pw.size() > kPasswordRoom)
            throw std::runtime_error("the password of " + u.name + " is too long");
        r.Clear();
        r.Text(kName, u.name);
        r.I16(kPasswordLength, static_cast<int16_t>(pw.size()));
        r.Bytes(kPassword, pw.data(), pw.size());
        r.Bytes(kRights, u.rights.data(), u.rights.size());
        r.U16(kRightsExtraWord, 0);
        r.U8(kRightsExtraByte, 0);
        w->Append(r);
    }
    w->Close();
}

void WriteAccountFile(DataDir& dir, const CompanyModel& m) {
    using namespace account;
    Record r(kFileSet[kAccountDta].record_length);
    for (int i = 0; i < vantor::mkcompany::kControlAccounts; ++i)
        r.U32(kControlRecords + i * 4, m.control[i]);
    r.U32(kHeaderLimit, static_cast<uint32_t>(m.audit.headers.size()));
    r.U32(kSplitLimit, static_cast<uint32_t>(m.audit.splits.size()));
    for (int i = 0; i < 100; ++i) {
        const TaxCode& t = m.tax_codes[i];
        const size_t e = kTaxTable + i * kTaxEntry;
        r.F64(e + kTaxRate, t.rate);
        r.U8(e + kTaxInReturn, t.in_return ? 1 : 0);
        r.U8(e + kTaxEcSales, t.ec_sales ? 1 : 0);
        r.U8(e + kTaxEcPurchase, t.ec_purchase ? 1 : 0);
        r.U8(e + kTaxRelated, t.related);
        r.Text(e + kTaxDescription, 61, t.description);
    }
    auto w = dir.Open(kAccountDta);
    w->Append(r);
    w->Close();
}

}  // namespace vantor::mkcompany
