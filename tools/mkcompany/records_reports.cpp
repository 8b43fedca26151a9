// The numbered output files: "REMITT.001" (668-byte remittance lines),
// "UPDATE.001" (430-byte ledger update report lines), "VATSUM.001" (36-byte
// VAT summary lines) and "VATRET.001" (26-byte VAT return boxes).

#include "tools/mkcompany/file_set.h"
#include "tools/mkcompany/record.h"
#include "tools/mkcompany/writers.h"

namespace vantor::mkcompany {

namespace {

// Output files are named stem + "." + a three-digit report number.
constexpr const char* kRemittanceFile = "REMITT.001";
constexpr const char* kUpdateFile = "UPDATE.001";
constexpr const char* kVatSummaryFile = "VATSUM.001";
constexpr const char* kVatReturnFile = "VATRET.001";

namespace remittance {
// Remittance offsets within the 668-byte record. Bytes 9 to 17, between the URN and the bank code,
// are not written here. The five address lines at 239 end at 543, just before the telephone.
constexpr TextField kUrn{0, 9};
constexpr TextField kBankCode{18, 9};
constexpr TextField kAccountRef{27, 9};
constexpr TextField kCheque{36, 9};
constexpr size_t kDate = 45;
constexpr TextField kType{51, 3};  // the paid item's type as text ("PI", "PC")
constexpr size_t kInvoiceDate = 54;
constexpr TextField kInvRef{56, 9};
constexpr TextField kDetails{65, 61};
constexpr TextField kTaxCode{126, 4};  // as text ("T1")
// Five doubles fill 130 to 169, followed by three 16-bit flags at 170, 172 and 174.
constexpr size_t kGross = 130;         // doubles
constexpr size_t kPayment = 138;
constexpr size_t kNet = 146;
constexpr size_t kTax = 154;
constexpr size_t kForeignRate = 162;
constexpr size_t kPrinted = 170;  // 16-bit flags
constexpr size_t kPaid = 172;
constexpr size_t kLastLine = 174;  // 1 on the last line of a remittance
constexpr TextField kName{178, 61};
constexpr size_t kAddress = 239;  // five lines of 61 bytes
constexpr TextField kTelephone{544, 31};
constexpr TextField kFax{575, 31};
constexpr TextField kExtraRef{606, 61};
// The currency byte is the record's last byte, so 667 + 1 gives the 668-byte length.
constexpr size_t kCurrency = 667;  // 8-bit, currencies count from 0
}  // namespace remittance

namespace update {
// Update report offsets within the 430-byte record. The date here is 11 bytes of text rather than
// a two-byte date.
constexpr size_t kInvoice = 0;     // 32-bit
constexpr size_t kTran = 4;        // 32-bit
constexpr size_t kType = 8;        // 8-bit transaction type
constexpr TextField kDate{9, 11};  // "dd/mm/yyyy"
constexpr TextField kAccountRef{20, 9};
constexpr TextField kNominal{29, 9};
constexpr TextField kDescription{38, 61};
constexpr TextField kStockCode{99, 31};
constexpr TextField kError{130, 260};
constexpr size_t kQuantity = 390;  // doubles
constexpr size_t kNet = 398;
constexpr size_t kTax = 406;
constexpr size_t kGross = 414;
constexpr size_t kCarrGross = 422;
}  // namespace update

namespace vat_summary {
// Two 16-bit values, then four doubles: 2 + 2 + 4 * 8 = 36 bytes.
constexpr size_t kBox = 0;      // 16-bit box number
constexpr size_t kTaxCode = 2;  // 16-bit code number
constexpr size_t kInvoice = 4;  // doubles
constexpr size_t kCredit = 12;
constexpr size_t kBank = 20;
constexpr size_t kJournal = 28;
}  // namespace vat_summary

namespace vat_return {
// A 16-bit box number, four 32-bit counts and a double: 2 + 16 + 8 = 26 bytes.
constexpr size_t kBox = 0;       // 16-bit box number
constexpr size_t kCountAll = 2;  // 32-bit counts
constexpr size_t kCountEarlier = 6;
constexpr size_t kCountRecon = 10;
constexpr size_t kCountUnrecon = 14;
constexpr size_t kAmount = 18;  // double
}  // namespace vat_return

}  // namespace

// Writes the four report files in order, one fixed-length record per entry in list order. Unlike
// the data files, these are opened by name with an explicit record length and get no index. Each
// file is closed before the next is opened.
void WriteReportFiles(DataDir& dir, const CompanyModel& m) {
    {
        using namespace remittance;
        auto w = dir.Open(kRemittanceFile, kRemittanceRecordLength);
        // The buffer length matches the length the file was opened with.
        Record r(kRemittanceRecordLength);
        for (const RemittanceLine& l : m.remittances) {
            r.Clear();
            r.Text(kUrn, l.urn);
            r.Text(kBankCode, l.bank);
            r.Text(kAccountRef, l.account_ref);
            r.Text(kCheque, l.cheque);
            r.Date(kDate, l.date);
            r.Text(kType, l.type);
            r.Date(kInvoiceDate, l.invoice_date);
            r.Text(kInvRef, l.inv_ref);
            r.Text(kDetails, l.details);
            r.Text(kTaxCode, l.tax_code);
            // Amounts pass through Money, while the foreign rate is stored as it stands.
            r.F64(kGross, Money(l.gross));
            r.F64(kPayment, Money(l.payment));
            r.F64(kNet, Money(l.net));
            r.F64(kTax, Money(l.tax));
            r.F64(kForeignRate, l.foreign_rate);
            r.I16(kPrinted, l.printed);
            r.I16(kPaid, l.paid);
            r.I16(kLastLine, l.last_line);
            r.Text(kName, l.name);
            for (int k = 0; k < 5; ++k) r.Text(kAddress + k * 61, 61, l.address.line[k]);
            r.Text(kTelephone, l.telephone);
            r.Text(kFax, l.fax);
            r.Text(kExtraRef, l.extra_ref);
            r.U8(kCurrency, l.currency);
            w->Append(r);
        }
        w->Close();
    }
    {
        using namespace update;
        auto w = dir.Open(kUpdateFile, kUpdateLedgerRecordLength);
        Record r(kUpdateLedgerRecordLength);
        for (const UpdateLine& l : m.update_lines) {
            r.Clear();
            r.Text(kDate, l.date);
            r.Text(kAccountRef, l.account_ref);
            r.Text(kNominal, l.nominal);
            r.Text(kDescription, l.description);
            r.Text(kStockCode, l.stock_code);
            r.Text(kError, l.error);
            // The text fields are written for every line; only the numbers depend on this flag.
            if (l.null_numbers) {
                // A line without numbers: every numeric field unset.
                r.Fill(kInvoice, 9, 0xFF);
                r.Fill(kQuantity, 40, 0xFF);
            } else {
                r.U32(kInvoice, l.invoice);
                r.U32(kTran, l.tran);
                r.U8(kType, l.type);
                // Quantity is stored raw, while the four amounts go through Money.
                r.F64(kQuantity, l.quantity);
                r.F64(kNet, Money(l.net));
                r.F64(kTax, Money(l.tax));
                r.F64(kGross, Money(l.gross));
                r.F64(kCarrGross, Money(l.carr_gross));
            }
            w->Append(r);
        }
        w->Close();
    }
    {
        using namespace vat_summary;
        auto w = dir.Open(kVatSummaryFile, kVatSummaryRecordLength);
        Record r(kVatSummaryRecordLength);
        for (const VatSummaryLine& l : m.vat_summary) {
            r.Clear();
            // The box number is written signed and the tax code unsigned, both in 16 bits.
            r.I16(kBox, l.box);
            r.U16(kTaxCode, l.tax_code);
            r.F64(kInvoice, Money(l.invoice));
            r.F64(kCredit, Money(l.credit));
            r.F64(kBank, Money(l.bank));
            r.F64(kJournal, Money(l.journal));
            w->Append(r);
        }
        w->Close();
    }
    using namespace vat_return;
    auto w = dir.Open(kVatReturnFile, kVatReturnRecordLength);
    Record r(kVatReturnRecordLength);
    for (const VatReturnLine& l : m.vat_return) {
        r.Clear();
        r.I16(kBox, l.box);
        // The four counts are written as signed 32-bit values.
        r.I32(kCountAll, l.count_all);
        r.I32(kCountEarlier, l.count_earlier);
        r.I32(kCountRecon, l.count_recon);
        r.I32(kCountUnrecon, l.count_unrecon);
        r.F64(kAmount, Money(l.amount));
        w->Append(r);
    }
    w->Close();
}

}  // namespace vantor::mkcompany
