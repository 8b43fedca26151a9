// The audit trail: "HEADER.DTA" (370-byte headers), "SPLITS.DTA" (293-byte
// splits) with "SPLITIDX.DTA" (transaction number to split), "USAGE.DTA"
// (161-byte allocations); the cleared trail in the same layouts
// ("HEADERHI.DTH", "SPLITSHI.DTH", "SPLHIIDX.DTH", "USAGEHI.DTH"); and the
// records of the clearing itself ("CATEVDAT.DTA", "CATEVIDX.DTA",
// "CLTRADAT.DTA").

#include "tools/mkcompany/file_set.h"
#include "tools/mkcompany/index_writer.h"
#include "tools/mkcompany/record.h"
#include "tools/mkcompany/writers.h"

namespace vantor::mkcompany {

namespace {

namespace header {
constexpr size_t kType = 0;  // 8-bit transaction type 1..20
constexpr TextField kAccountRef{1, 9};
constexpr TextField kBankCode{10, 9};
constexpr TextField kInvRef{19, 9};
constexpr TextField kDetails{28, 61};
constexpr size_t kBankFlag = 89;  // 8-bit: reconciled with the bank statement
constexpr size_t kPaidFlag = 91;  // 8-bit: fully paid
constexpr TextField kUser{93, 33};
constexpr size_t kDate = 126;
constexpr size_t kDateEntered = 128;
constexpr size_t kNet = 130;             // double
constexpr size_t kTax = 138;             // double
constexpr size_t kPaid = 146;            // double
constexpr size_t kForeignNet = 154;      // double
constexpr size_t kForeignTax = 162;      // double
constexpr size_t kForeignPaid = 170;     // double
constexpr size_t kHeaderNumber = 178;    // unsigned 32-bit: this record's number
constexpr size_t kFirstSplit = 182;      // unsigned 32-bit
constexpr size_t kItemCount = 190;       // unsigned 32-bit: number of splits
constexpr size_t kNextForAccount = 194;  // unsigned 32-bit: next header of the ledger account
constexpr size_t kNextForBank = 202;     // unsigned 32-bit: next header of the bank account
constexpr size_t kDeleted = 214;         // 16-bit
constexpr size_t kElectronic = 217;      // 16-bit
constexpr size_t kDueDate = 219;
constexpr size_t kLastCharge = 221;
constexpr size_t kFinanceCharge = 223;  // 8-bit
constexpr size_t kInterestRate = 224;   // double
constexpr size_t kDisputed = 255;       // 16-bit
constexpr size_t kCurrency = 257;       // 8-bit, currencies count from 0
constexpr size_t kCurrencyType = 258;   // 8-bit
constexpr size_t kEuroGross = 259;      // double
constexpr size_t kEuroRate = 267;       // double
constexpr size_t kForeignRate = 283;    // double
constexpr size_t kBankReconciledDate = 291;
constexpr size_t kCateId = 366;  // unsigned 32-bit, cleared headers only
}  // namespace header

namespace split {
constexpr size_t kType = 0;
constexpr TextField kNominal{1, 9};
constexpr TextField kDetails{10, 61};
constexpr TextField kUser{71, 33};
constexpr size_t kPaidFlag = 104;  // 8-bit
constexpr size_t kVatFlag = 105;   // 8-bit: above 0 when reconciled for VAT
constexpr size_t kBankFlag = 106;  // 8-bit
constexpr size_t kDate = 107;
constexpr size_t kDateEntered = 109;
constexpr size_t kDept = 111;     // 16-bit
constexpr size_t kTaxCode = 115;  // 16-bit code number
constexpr size_t kNet = 119;      // double
constexpr size_t kTax = 127;
constexpr size_t kPaid = 135;
constexpr size_t kForeignNet = 143;
constexpr size_t kForeignTax = 151;
constexpr size_t kForeignPaid = 159;
constexpr size_t kSplitNumber = 167;     // unsigned 32-bit: this record's number
constexpr size_t kHeader = 175;          // unsigned 32-bit: its header
constexpr size_t kNextInHeader = 179;    // unsigned 32-bit
constexpr size_t kFirstUsage = 187;      // unsigned 32-bit
constexpr size_t kNextForNominal = 195;  // unsigned 32-bit
constexpr size_t kDeleted = 207;         // 16-bit
constexpr size_t kDisputed = 210;        // 16-bit
constexpr TextField kExtraRef{212, 61};
constexpr size_t kVatReconciledDate = 273;
constexpr size_t kDisputeCode = 275;  // 16-bit record number of the reason
constexpr size_t kTranNumber = 277;   // unsigned 32-bit
}  // namespace split

namespace usage {
constexpr size_t kType = 0;  // the type of the transaction on the other side
constexpr TextField kReference{1, 9};
constexpr TextField kDetails{10, 61};
constexpr TextField kUser{71, 33};
constexpr size_t kDate = 104;
constexpr size_t kAmount = 106;         // double
constexpr size_t kForeignAmount = 114;  // double
constexpr size_t kUsageNumber = 130;    // unsigned 32-bit: this record's number
constexpr size_t kCrossref = 138;       // unsigned 32-bit: the split on the other side
constexpr size_t kSplit = 142;          // unsigned 32-bit: the split it belongs to
constexpr size_t kNext = 146;           // unsigned 32-bit: next usage of the split
constexpr size_t kDeleted = 158;        // 16-bit
}  // namespace usage

namespace clear_event {
constexpr size_t kId = 0;  // unsigned 32-bit
constexpr size_t kDate = 4;
constexpr TextField kUser{6, 33};
constexpr size_t kLocationType = 39;  // one character
constexpr TextField kLocation{40, 260};
}  // namespace clear_event

namespace cleared_range {
constexpr size_t kFirst = 0;  // unsigned 32-bit transaction number
constexpr size_t kLast = 4;   // unsigned 32-bit transaction number
constexpr size_t kEvent = 8;  // unsigned 32-bit clearing event id
}  // namespace cleared_range

void WriteHeaders(DataDir& dir, const AuditTrail& t, FileNo file, bool history) {
    using namespace header;
    auto w = dir.Open(file);
    Record r(kFileSet[file].record_length);
    for (size_t i = 0; i < t.headers.size(); ++i) {
        const Header& h = t.headers[i];
        r.Clear();
        r.U8(kType, h.type);
        r.PaddedText(kAccountRef, h.account_ref);
        r.PaddedText(kBankCode, h.bank_code);
        r.Text(kInvRef, h.inv_ref);
        r.Text(kDetails, h.details);
        r.U8(kBankFlag, h.bank_reconciled ? 1 : 0);
        r.U8(kPaidFlag, h.paid_flag ? 1 : 0);
        r.Text(kUser, h.user);
        r.Date(kDate, h.date);
        r.Date(kDateEntered, h.date_entered);
        r.F64(kNet, Money(h.net));
        r.F64(kTax, Money(h.tax));
        r.F64(kPaid, Money(h.paid));
        r.F64(kForeignNet, Money(h.foreign_net));
        r.F64(kForeignTax, Money(h.foreign_tax));
        r.F64(kForeignPaid, Money(h.foreign_paid));
        r.U32(kHeaderNumber, static_cast<uint32_t>(i + 1));
        r.U32(kFirstSplit, h.first_split);
        r.U32(kItemCount, h.split_count);
        r.U32(kNextForAccount, h.next_for_account);
        r.U32(kNextForBank, h.next_for_bank);
        r.I16(kDeleted, h.deleted ? 1 : 0);
        r.I16(kElectronic, h.electronic ? 1 : 0);
        r.Date(kDueDate, h.due_date);
        r.Date(kLastCharge, h.last_charge);
        r.U8(kFinanceCharge, h.finance_charge ? 1 : 0);
        r.F64(kInterestRate, h.interest_rate);
        r.I16(kDisputed, h.disputed ? 1 : 0);
        r.U8(kCurrency, h.currency);
        r.U8(kCurrencyType, h.currency_type);
        r.F64(kEuroGross, Money(h.euro_gross));
        r.F64(kEuroRate, h.euro_rate);
        r.F64(kForeignRate, h.foreign_rate);
        r.Date(kBankReconciledDate, h.bank_reconciled_date);
        if (history) r.U32(kCateId, h.cate_id);
        w->Append(r);
    }
    // Records after the last one in use: zero-filled, beyond the header
    // limit kept in the first account record.
    r.Clear();
    for (uint32_t i = 0; i < t.unused_header_slots; ++i) w->Append(r);
    w->Close();
}

void WriteSplits(DataDir& dir, const CompanyModel& m, const AuditTrail& t, FileNo file,
                 FileNo index_file) {
    using namespace split;
    auto w = dir.Open(file);
    IndexBuilder index(index_file);
    Record r(kFileSet[file].record_length);
    for (size_t i = 0; i < t.splits.size(); ++i) {
        const Split& s = t.splits[i];
        r.Clear();
        r.U8(kType, s.type);
        r.PaddedText(kNominal, m.nominals[s.nominal - 1].ref);
        r.Text(kDetails, s.details);
        r.Text(kUser, s.user);
        r.U8(kPaidFlag, s.paid_flag ? 1 : 0);
        r.U8(kVatFlag, s.vat_flag);
        r.U8(kBankFlag, s.bank_reconciled ? 1 : 0);
        r.Date(kDate, s.date);
        r.Date(kDateEntered, s.date_entered);
        r.I16(kDept, s.dept);
        r.U16(kTaxCode, s.tax_code);
        r.F64(kNet, Money(s.net));
        r.F64(kTax, Money(s.tax));
        r.F64(kPaid, Money(s.paid));
        r.F64(kForeignNet, Money(s.foreign_net));
        r.F64(kForeignTax, Money(s.foreign_tax));
        r.F64(kForeignPaid, Money(s.foreign_paid));
        r.U32(kSplitNumber, static_cast<uint32_t>(i + 1));
        r.U32(kHeader, s.header);
        r.U32(kNextInHeader, s.next_in_header);
        r.U32(kFirstUsage, s.first_usage);
        r.U32(kNextForNominal, s.next_for_nominal);
        r.I16(kDeleted, s.deleted ? 1 : 0);
        r.I16(kDisputed, s.disputed ? 1 : 0);
        r.Text(kExtraRef, s.extra_ref);
        r.Date(kVatReconciledDate, s.vat_reconciled_date);
        r.I16(kDisputeCode, s.dispute_code);
        r.U32(kTranNumber, s.tran_number);
        w->Append(r);
        index.AddU32(s.tran_number, static_cast<uint32_t>(i + 1));
    }
    r.Clear();
    for (uint32_t i = 0; i < t.unused_split_slots; ++i) w->Append(r);
    w->Close();
    index.Write(dir);
}

void WriteUsages(DataDir& dir, const AuditTrail& t, FileNo file) {
    using namespace usage;
    auto w = dir.Open(file);
    Record r(kFileSet[file].record_length);
    for (size_t i = 0; i < t.usages.size(); ++i) {
        const Usage& u = t.usages[i];
        r.Clear();
        r.U8(kType, u.type);
        r.Text(kReference, u.reference);
        r.Text(kDetails, u.details);
        r.Text(kUser, u.user);
        r.Date(kDate, u.date);
        r.F64(kAmount, Money(u.amount));
        r.F64(kForeignAmount, Money(u.foreign_amount));
        r.U32(kUsageNumber, static_cast<uint32_t>(i + 1));
        r.U32(kCrossref, u.crossref);
        r.U32(kSplit, u.split);
        r.U32(kNext, u.next);
        r.I16(kDeleted, u.deleted ? 1 : 0);
        w->Append(r);
    }
    w->Close();
}

}  // namespace

void WriteAuditTrail(DataDir& dir, const CompanyModel& m) {
    WriteHeaders(dir, m.audit, kHeaderDta, false);
    WriteSplits(dir, m, m.audit, kSplitsDta, kSplitIdxDta);
    WriteUsages(dir, m.audit, kUsageDta);
}

void WriteAuditHistory(DataDir& dir, const CompanyModel& m) {
    WriteHeaders(dir, m.history, kHeaderHiDth, true);
    WriteSplits(dir, m, m.history, kSplitsHiDth, kSplHiIdxDth);
    WriteUsages(dir, m.history, kUsageHiDth);
}

void WriteClearedTrail(DataDir& dir, const CompanyModel& m) {
    {
        using namespace clear_event;
        auto w = dir.Open(kCatEvDatDta);
        IndexBuilder index(kCatEvIdxDta);
        Record r(kFileSet[kCatEvDatDta].record_length);
        for (size_t i = 0; i < m.clear_events.size(); ++i) {
            const ClearEvent& e = m.clear_events[i];
            r.Clear();
            r.U32(kId, e.id);
            r.Date(kDate, e.date);
            r.Text(kUser, e.user);
            r.U8(kLocationType, static_cast<uint8_t>(e.location_type));
            r.Text(kLocation, e.location);
            w->Append(r);
            index.AddU32(e.id, static_cast<uint32_t>(i + 1));
        }
        w->Close();
        index.Write(dir);
    }
    {
        using namespace cleared_range;
        auto w = dir.Open(kClTraDatDta);
        Record r(kFileSet[kClTraDatDta].record_length);
        for (const ClearedRange& c : m.cleared_ranges) {
            r.Clear();
            r.U32(kFirst, c.first);
            r.U32(kLast, c.last);
            r.U32(kEvent, c.event);
            w->Append(r);
        }
        w->Close();
    }
}

}  // namespace vantor::mkcompany
