// The ledgers: "NOMINAL.DTA" (1043 bytes), "BANK.DTA" (1164), "SALES.DTA"
// and "PURCHASE.DTA" (2987, one layout for customers and suppliers), each
// with its index of account references.

#include "tools/mkcompany/file_set.h"
#include "tools/mkcompany/index_writer.h"
#include "tools/mkcompany/record.h"
#include "tools/mkcompany/writers.h"

namespace vantor::mkcompany {

namespace {

// Unused entries holding the high key at the end of the account indexes.
constexpr uint32_t kUnusedIndexEntries = 2;

namespace nominal {
// Nominal record offsets in bytes from the start of the 1043-byte record. Each TextField pairs an
// offset with a width, so the reference fills bytes 0 to 8 and the name fills bytes 9 to 69.
constexpr TextField kRef{0, 9};
constexpr TextField kName{9, 61};
constexpr size_t kAccountType = 91;   // 8-bit: 0 ordinary, 2 bank account
constexpr size_t kQuickRatio = 92;    // 8-bit
// Sixty doubles, year by year and month by month, take 480 bytes and end at 573, where the budget
// starts. Entry (y, k) sits at 93 + (y * 12 + k) * 8, so year 1, month 0 is at 189.
constexpr size_t kPriorYears = 93;    // five years of twelve doubles
constexpr size_t kBudget = 573;       // twelve doubles
constexpr size_t kBalance = 675;      // double
// The brought-forward, credit and debit arrays lie back to back at 112 bytes each: 683 to 794, 795
// to 906 and 907 to 1018.
constexpr size_t kBalanceBf = 683;    // brought forward, twelve months, future: fourteen doubles
constexpr size_t kCreditBf = 795;     // fourteen doubles
constexpr size_t kDebitBf = 907;      // fourteen doubles
constexpr size_t kFirstSplit = 1023;  // unsigned 32-bit: first split posted to the account
}  // namespace nominal

namespace bank {
// Bank record offsets within the 1164-byte record. The five 61-byte address lines at 152 take 305
// bytes and end just before the currency byte at 457.
constexpr TextField kRef{0, 9};
constexpr TextField kName{9, 61};
constexpr TextField kAccountNumber{70, 21};
constexpr TextField kAccountName{91, 61};
constexpr size_t kAddress = 152;   // five lines of 61 bytes
constexpr size_t kCurrency = 457;  // 8-bit, currencies count from 0
constexpr TextField kSortCode{458, 11};
constexpr size_t kOverdraft = 499;  // double
constexpr TextField kTelephone{507, 31};
constexpr TextField kContact{538, 31};
constexpr TextField kFax{569, 31};
// Email and web take 256 bytes each, so web ends at 1111 and the 32-bit audit header number
// follows at 1112.
constexpr TextField kEmail{600, 256};
constexpr TextField kWeb{856, 256};
constexpr size_t kFirstHeader = 1112;     // unsigned 32-bit: first audit header naming the bank
constexpr size_t kForeignBalance = 1124;  // double
}  // namespace bank

namespace ledger {
// Customer and supplier layout within the 2987-byte record. The main and delivery addresses each
// take five 61-byte lines (70 to 374 and 529 to 833), and the three 31-byte analysis fields run
// from 927 to 1019, just before the terms.
constexpr TextField kRef{0, 9};
constexpr TextField kName{9, 61};
constexpr size_t kAddress = 70;  // five lines of 61 bytes
constexpr TextField kContact{375, 31};
constexpr TextField kTelephone{406, 31};
constexpr TextField kFax{437, 31};
constexpr TextField kDelName{468, 61};
constexpr size_t kDelAddress = 529;  // five lines of 61 bytes
constexpr TextField kDelContact{834, 31};
constexpr TextField kDelTelephone{865, 31};
constexpr TextField kDelFax{896, 31};
constexpr size_t kAnalysis = 927;  // three fields of 31 bytes
constexpr TextField kTerms{1020, 31};
constexpr TextField kDefNominal{1051, 9};
constexpr TextField kVatReg{1060, 31};
constexpr size_t kCurrency = 1126;      // 8-bit, currencies count from 0
constexpr size_t kDiscountType = 1127;  // 8-bit
constexpr size_t kOnHold = 1128;        // 8-bit
constexpr size_t kOverrideTax = 1129;   // 8-bit
// The fields from here down to the BACS reference are filled only for suppliers. The charge flag,
// bureau code and pricing reference are filled only for customers. In each case the other group
// stays as Clear left it.
constexpr TextField kBankAccountName{1130, 61};
constexpr TextField kBankName{1191, 61};
constexpr size_t kBankAddress = 1252;  // five lines of 61 bytes
constexpr TextField kBankSortCode{1557, 11};
constexpr TextField kBankAccountNumber{1568, 21};
constexpr size_t kSettlementRate = 1589;  // double
constexpr size_t kCreditLimit = 1597;     // double
constexpr size_t kTurnoverYtd = 1605;     // double
constexpr size_t kTurnoverMtd = 1613;     // double
constexpr size_t kPriorYear = 1621;       // double
constexpr size_t kDiscountRate = 1629;    // double
constexpr size_t kPaymentDays = 1637;     // 16-bit
constexpr size_t kSettlementDays = 1639;  // 16-bit
constexpr size_t kDept = 1641;            // 16-bit
constexpr size_t kDefTaxCode = 1643;      // 16-bit code number
// Dates take two bytes each, as the spacing from 1645 to 1647 shows.
constexpr size_t kFirstInvoice = 1645;    // date
constexpr size_t kRestrictMail = 1647;    // 16-bit
constexpr size_t kTermsAgreed = 1649;     // 16-bit
constexpr size_t kDateOpened = 1651;      // date
constexpr size_t kDateNextCredit = 1653;  // date
constexpr size_t kDateLastCredit = 1655;  // date
constexpr size_t kStatus = 1657;          // 16-bit
constexpr size_t kCanCharge = 1661;       // 16-bit
constexpr TextField kEmail{1663, 256};
constexpr TextField kWeb{1919, 256};
constexpr TextField kTelephone2{2175, 31};
constexpr size_t kUseBacs = 2206;  // 16-bit
constexpr size_t kUseBsoc = 2208;  // 16-bit
constexpr TextField kBacsRef{2210, 61};
constexpr size_t kBureauCode = 2332;  // 16-bit
constexpr TextField kCreditRef{2334, 61};
constexpr size_t kDateCreditApplied = 2395;   // date
constexpr size_t kDateCreditReceived = 2397;  // date
constexpr TextField kTradeContact{2531, 31};
constexpr TextField kPricingRef{2568, 9};
constexpr TextField kCountry{2592, 3};
constexpr size_t kCreditPosition = 2595;  // 16-bit
constexpr size_t kBalance = 2611;         // double
constexpr size_t kLastInvoice = 2619;     // date
constexpr size_t kLastPayment = 2621;     // date
// The invoice, credit and payment arrays take fourteen doubles (112 bytes) each, starting at 2623,
// 2735 and 2847; the last ends at 2958.
constexpr size_t kInvoiceBf = 2623;       // brought forward, twelve months, carried forward
constexpr size_t kCreditBf = 2735;
constexpr size_t kPaymentBf = 2847;
constexpr size_t kFirstHeader = 2967;  // unsigned 32-bit: first audit header of the account
}  // namespace ledger

// Writes one record per account, in vector order, to the given data file. It also builds an index
// from each account reference to its 1-based record number, so the third account is record 3. Both
// ledgers use this routine, and each account's supplier flag picks which group of fields is
// filled.
void WriteLedger(DataDir& dir, const std::vector<LedgerAccount>& accounts, FileNo file,
                 FileNo index_file) {
    using namespace ledger;
    auto w = dir.Open(file);
    IndexBuilder index(index_file);
    // One buffer is reused for every account. Clear at the top of each pass keeps the previous
    // account's values out of fields this account leaves unset.
    Record r(kFileSet[file].record_length);
    for (size_t i = 0; i < accounts.size(); ++i) {
        const LedgerAccount& a = accounts[i];
        r.Clear();
        // Only the reference goes through PaddedText, as the key does in the nominal and bank
        // files; every other text field uses Text.
        r.PaddedText(kRef, a.ref);
        r.Text(kName, a.name);
        for (int k = 0; k < 5; ++k) {
            r.Text(kAddress + k * 61, 61, a.address.line[k]);
            r.Text(kDelAddress + k * 61, 61, a.del_address.line[k]);
        }
        r.Text(kContact, a.contact);
        r.Text(kTelephone, a.telephone);
        r.Text(kFax, a.fax);
        r.Text(kDelName, a.del_name);
        r.Text(kDelContact, a.del_contact);
        r.Text(kDelTelephone, a.del_telephone);
        r.Text(kDelFax, a.del_fax);
        for (int k = 0; k < 3; ++k) r.Text(kAnalysis + k * 31, 31, a.analysis[k]);
        r.Text(kTerms, a.terms);
        r.Text(kDefNominal, a.nominal);
        r.Text(kVatReg, a.vat_reg);
        r.U8(kCurrency, a.currency);
        r.U8(kDiscountType, a.discount_type);
        // The two flags are stored as an 8-bit 0 or 1.
        r.U8(kOnHold, a.on_hold ? 1 : 0);
        r.U8(kOverrideTax, a.override_tax ? 1 : 0);
        if (a.supplier) {
            r.Text(kBankAccountName, a.bank_account_name);
            r.Text(kBankName, a.bank_name);
            for (int k = 0; k < 5; ++k) r.Text(kBankAddress + k * 61, 61, a.bank_address.line[k]);
            r.Text(kBankSortCode, a.bank_sort_code);
            r.Text(kBankAccountNumber, a.bank_account_number);
            r.I16(kUseBacs, a.use_bacs);
            r.I16(kUseBsoc, a.use_bsoc);
            r.Text(kBacsRef, a.bacs_ref);
        } else {
            r.I16(kCanCharge, a.can_charge);
            r.I16(kBureauCode, a.bureau_code);
            r.Text(kPricingRef, a.pricing_ref);
        }
        // The settlement and discount rates go in as plain doubles, while every amount passes
        // through Money first.
        r.F64(kSettlementRate, a.settlement_rate);
        r.F64(kCreditLimit, Money(a.credit_limit));
        r.F64(kTurnoverYtd, Money(a.turnover_ytd));
        r.F64(kTurnoverMtd, Money(a.turnover_mtd));
        r.F64(kPriorYear, Money(a.prior_year));
        r.F64(kDiscountRate, a.discount_rate);
        r.I16(kPaymentDays, a.payment_days);
        r.I16(kSettlementDays, a.settlement_days);
        r.I16(kDept, a.dept);
        r.U16(kDefTaxCode, a.tax_code);
        r.Date(kFirstInvoice, a.first_invoice);
        r.I16(kRestrictMail, a.restrict_mail);
        r.I16(kTermsAgreed, a.terms_agreed);
        r.Date(kDateOpened, a.date_opened);
        r.Date(kDateNextCredit, a.date_next_credit);
        r.Date(kDateLastCredit, a.date_last_credit);
        r.I16(kStatus, a.status);
        r.Text(kEmail, a.email);
        r.Text(kWeb, a.web);
        r.Text(kTelephone2, a.telephone2);
        r.Text(kCreditRef, a.credit_ref);
        r.Date(kDateCreditApplied, a.date_credit_applied);
        r.Date(kDateCreditReceived, a.date_credit_received);
        r.Text(kTradeContact, a.trade_contact);
        r.Text(kCountry, a.country);
        r.I16(kCreditPosition, a.credit_position);
        r.F64(kBalance, Money(a.balance));
        r.Date(kLastInvoice, a.last_invoice);
        r.Date(kLastPayment, a.last_payment);
        // Period p of each array sits at base + p * 8, so period 2 of the credits is at 2735 + 16
        // = 2751.
        for (int p = 0; p < kPeriods; ++p) {
            r.F64(kInvoiceBf + p * 8, Money(a.invoices[p]));
            r.F64(kCreditBf + p * 8, Money(a.credits[p]));
            r.F64(kPaymentBf + p * 8, Money(a.payments[p]));
        }
        r.U32(kFirstHeader, a.first_header);
        w->Append(r);
        // The key is the reference as given, and the value is i + 1, the record's number in the
        // data file.
        index.AddText(a.ref, static_cast<uint32_t>(i + 1));
    }
    // The data file is closed before its index is finished and written.
    w->Close();
    // After the real entries, the index gets two unused entries holding the high key.
    index.AddUnused(kUnusedIndexEntries);
    index.Write(dir);
}

}  // namespace

// Writes the nominal accounts in model order and indexes them by reference to their 1-based record
// numbers, as WriteLedger does for the ledgers. The stored balance is not taken from the model but
// derived from the period debits and credits.
void WriteNominalLedger(DataDir& dir, const CompanyModel& m) {
    using namespace nominal;
    auto w = dir.Open(kNominalDta);
    IndexBuilder index(kNomIndexDta);
    Record r(kFileSet[kNominalDta].record_length);
    for (size_t i = 0; i < m.nominals.size(); ++i) {
        const NominalAccount& n = m.nominals[i];
        r.Clear();
        r.PaddedText(kRef, n.ref);
        r.Text(kName, n.name);
        r.U8(kAccountType, n.account_type);
        r.U8(kQuickRatio, n.quick_ratio);
        for (int y = 0; y < 5; ++y)
            for (int k = 0; k < 12; ++k)
                r.F64(kPriorYears + (y * 12 + k) * 8, Money(n.prior[y][k]));
        for (int k = 0; k < 12; ++k) r.F64(kBudget + k * 8, Money(n.budget[k]));
        // Each period's net (debit minus credit) goes into the brought-forward array and is added
        // to the running total that becomes the balance. For example, debits 100 and 50 with
        // credits 30 and 0 give nets of 70 and 50 and a balance of 120.
        Pennies balance = 0;
        for (int p = 0; p < kPeriods; ++p) {
            r.F64(kDebitBf + p * 8, Money(n.debit[p]));
            r.F64(kCreditBf + p * 8, Money(n.credit[p]));
            r.F64(kBalanceBf + p * 8, Money(n.debit[p] - n.credit[p]));
            balance += n.debit[p] - n.credit[p];
        }
        r.F64(kBalance, Money(balance));
        r.U32(kFirstSplit, n.first_split);
        w->Append(r);
        index.AddText(n.ref, static_cast<uint32_t>(i + 1));
    }
    w->Close();
    index.AddUnused(kUnusedIndexEntries);
    index.Write(dir);
}

// Writes the bank accounts in model order with a reference index of 1-based record numbers. Unlike
// the nominal and ledger indexes, this index gets no unused high-key entries.
void WriteBankAccounts(DataDir& dir, const CompanyModel& m) {
    using namespace bank;
    auto w = dir.Open(kBankDta);
    IndexBuilder index(kBnkIndexDta);
    Record r(kFileSet[kBankDta].record_length);
    for (size_t i = 0; i < m.banks.size(); ++i) {
        const BankAccount& b = m.banks[i];
        r.Clear();
        r.PaddedText(kRef, b.ref);
        r.Text(kName, b.name);
        r.Text(kAccountNumber, b.account_number);
        r.Text(kAccountName, b.account_name);
        for (int k = 0; k < 5; ++k) r.Text(kAddress + k * 61, 61, b.address.line[k]);
        r.U8(kCurrency, b.currency);
        r.Text(kSortCode, b.sort_code);
        r.F64(kOverdraft, Money(b.overdraft));
        r.Text(kTelephone, b.telephone);
        r.Text(kContact, b.contact);
        r.Text(kFax, b.fax);
        r.Text(kEmail, b.email);
        r.Text(kWeb, b.web);
        r.U32(kFirstHeader, b.first_header);
        // The foreign balance passes through Money, like the overdraft.
        r.F64(kForeignBalance, Money(b.foreign_balance));
        w->Append(r);
        index.AddText(b.ref, static_cast<uint32_t>(i + 1));
    }
    w->Close();
    index.Write(dir);
}

// Customers and suppliers share one layout and one writer; only the account list, data file and
// index file differ.
void WriteSalesLedger(DataDir& dir, const CompanyModel& m) {
    WriteLedger(dir, m.customers, kSalesDta, kSalIndexDta);
}

void WritePurchaseLedger(DataDir& dir, const CompanyModel& m) {
    WriteLedger(dir, m.suppliers, kPurchaseDta, kPurIndexDta);
}

}  // namespace vantor::mkcompany
