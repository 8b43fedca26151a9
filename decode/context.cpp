// The per-execution context of record decoding.

#include "decode/context.h"

#include <algorithm>
#include <cstring>

#include "decode/layouts/account.h"
#include "decode/layouts/setup.h"
#include "store/daynum.h"
#include "store/fileset.h"

namespace vantor::decode {

namespace {

// Reads record 1 of a file into buf (sized to the file's record length);
// zero-filled when it cannot be read whole.
void ReadFirst(store::DATAFILE* df, std::vector<uint8_t>& buf, size_t minLen,
               store::FirstRecordCache* cache = nullptr) {
    // The buffer is at least minLen bytes even when the file's record is shorter, so readers using
    // fixed offsets stay inside it; bytes past the record stay zero.
    const size_t len = std::max<size_t>(df->dwRecLen, minLen);
    buf.assign(len, 0);
    // A record length of 0 leaves the zero-filled buffer as it is, without any read.
    if (df->dwRecLen == 0) return;
    const uint32_t got =
        cache ? cache->Read(df, buf.data(), buf.size()) : store::ReadRec(df, 1, buf.data());
    // The read is compared with the file's record length, not the buffer size, and a short read
    // clears the whole buffer, so a caller never sees part of a record.
    if (got < df->dwRecLen) std::fill(buf.begin(), buf.end(), 0);
}

}  // namespace

void ParseTaxTable(Rec account, std::array<TaxEntry, kTaxCodes>* table) {
    for (size_t i = 0; i < kTaxCodes; ++i) {
        // Entry i starts at kTaxTable + i * kTaxEntryWidth, and its fields are offsets from that
        // start; an entry beyond the end of the record reads as zeros, because the loads are
        // bounds-checked.
        const size_t e = layout::account::kTaxTable + i * layout::account::kTaxEntryWidth;
        TaxEntry& t = (*table)[i];
        t.rate = F64(account, e + layout::account::kTaxRate);
        t.inReturn = U8(account, e + layout::account::kTaxInReturn) != 0;
        t.ecSales = U8(account, e + layout::account::kTaxEcSales) != 0;
        t.ecPurchase = U8(account, e + layout::account::kTaxEcPurchase) != 0;
        t.related = U8(account, e + layout::account::kTaxRelated);
    }
}

void LoadContext(ExecContext& cx, STMT& s, bool controls) {
    // Resetting to a default context drops everything from the previous execution, including the
    // tax table and the control codes.
    cx = ExecContext{};
    cx.loaded = true;
    DBC* dbc = s.lpDbc;
    cx.dates.from = s.options.reportFromDate;
    cx.dates.to = s.options.reportToDate;
    cx.dates.asAt = s.options.reportAsAtDate;
    cx.dates.today = store::TodayNumber();
    // Without a connection the copies are zero-filled at their minimum lengths, and
    // firstRecordsFrom stays null, so FirstRecords reads nothing.
    if (dbc == nullptr) {
        cx.setup.assign(kSetupRecordLen, 0);
        cx.account.assign(8440, 0);
        return;
    }
    store::FileSet& fs = dbc->fileSet;
    // The setup and account records are not read here; FirstRecords reads them on first use
    // through this pointer.
    cx.firstRecordsFrom = dbc;
    cx.vatCashMode = dbc->session.vatCashMode;
    CopyText(cx.labels[0], sizeof cx.labels[0], dbc->session.invoiceLabel);
    CopyText(cx.labels[1], sizeof cx.labels[1], dbc->session.creditLabel);
    CopyText(cx.labels[2], sizeof cx.labels[2], dbc->session.discountLabel);
    CopyText(cx.labels[3], sizeof cx.labels[3], dbc->session.paymentLabel);
    if (!controls) return;
    // The control account record numbers come from the first "ACCOUNT.DTA" record, so that record
    // must be in place before the loop.
    FirstRecords(cx);
    store::DATAFILE* nominal = &fs[store::kNominalFile];
    const uint32_t len = nominal->dwRecLen;
    if (len == 0) return;
    std::vector<uint8_t> rec(len);
    for (size_t n = 0; n < kControlAccounts; ++n) {
        // Control account n's record number is the n-th 32-bit value from offset 0; for example, n
        // = 2 reads bytes 8 to 11. A 0, or a short read, leaves that code as reset.
        const uint32_t r = U32(cx.account, 4 * n);
        if (r == 0 || store::ReadRec(nominal, r, rec.data()) < len) continue;
        TrimmedFieldText(rec, 0, kCodeLen, cx.control[n], sizeof cx.control[n]);
    }
}

const ExecContext& FirstRecords(ExecContext& cx) {
    DBC* dbc = cx.firstRecordsFrom;
    if (dbc == nullptr) return cx;
    // Cleared before the reads, so any later call in the same execution returns at once.
    cx.firstRecordsFrom = nullptr;
    store::FileSet& fs = dbc->fileSet;
    ReadFirst(&fs[store::kSetupFile], cx.setup, kSetupRecordLen, &dbc->setupRecord);
    ReadFirst(&fs[store::kAccountFile], cx.account, 8440, &dbc->accountRecord);
    ParseTaxTable(cx.account, &cx.tax);
    cx.vatCash = U8(cx.setup, layout::setup::kVatCash) != 0;
    return cx;
}

}  // namespace vantor::decode
