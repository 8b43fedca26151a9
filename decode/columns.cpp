// Column rules: the value of one column of the current row, by the column's
// decode kind. Kind 0 is the stored field; every other kind computes the
// value from the record, the row's repetition index, the per-record values
// worked out when the record was read (decode/rows.cpp), related records and
// the execution's context. The null test and trimming that follow are the
// caller's (decode/decode.cpp).

#include "decode/columns.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "decode/aging.h"
#include "decode/context.h"
#include "decode/invoice.h"
#include "decode/journal.h"
#include "decode/labels.h"
#include "decode/layouts/account.h"
#include "decode/layouts/audit_header.h"
#include "decode/layouts/audit_split.h"
#include "decode/layouts/fixed_asset.h"
#include "decode/layouts/item.h"
#include "decode/layouts/setup.h"
#include "decode/layouts/stock.h"
#include "decode/layouts/stock_tran.h"
#include "decode/lookups.h"
#include "decode/money.h"
#include "decode/outstanding.h"
#include "decode/periods.h"
#include "decode/report_dates.h"
#include "decode/vat.h"
#include "schema/decode_kinds.h"
#include "schema/dictionary.h"
#include "value/convert.h"

namespace vantor::decode {

namespace {

namespace header = layout::header;
namespace split = layout::split;
namespace item = layout::item;
namespace stock = layout::stock;
namespace setup = layout::setup;
namespace account = layout::account;
using Kind = schema::DecodeKind;
using schema::KindOrdinal;

// Headers and splits keep the transaction type at the same place; the money
// signing reads it from either.
static_assert(header::kType == split::kType);

constexpr size_t kAddressLine = 61;  // address lines of any record: 60 characters and a NUL

// Long text columns take the execution's long-text limit. Other columns take their size less one
// for the NUL, never under 1, so a size of 0 or 1 gives 1 character.
size_t MaxChars(const COLUMNDEF& c) {
    if (c.sqlType == SQL_LONGVARCHAR) return exec::kMaxLongText;
    return c.size > 1 ? c.size - 1u : 1u;
}

// CopyText is given MaxChars(c) + 1 bytes, so the output buffer must hold the characters and a
// NUL.
Status Text(const COLUMNDEF& c, uint8_t* out, const char* text) {
    CopyText(reinterpret_cast<char*>(out), MaxChars(c) + 1, text);
    return Status::Value;
}

// A number written in the column's SQL type.
Status Number(const COLUMNDEF& c, uint8_t* out, double v) {
    // Integer types are truncated towards zero through int64_t and then narrowed: 3.9 writes 3,
    // and -1 in a SMALLINT writes 65535. Date and time columns are written as their 16- and 32-bit
    // numbers.
    switch (c.sqlType) {
        case SQL_TINYINT:
            out[0] = static_cast<uint8_t>(static_cast<int64_t>(v));
            break;
        case SQL_SMALLINT:
        case SQL_DATE:
            PutU16(out, static_cast<uint16_t>(static_cast<int64_t>(v)));
            break;
        case SQL_INTEGER:
        case SQL_TIME:
            PutU32(out, static_cast<uint32_t>(static_cast<int64_t>(v)));
            break;
        default:
            // The comparison turns a negative zero into 0.0, so -0.0 is never written.
            PutF64(out, v == 0 ? 0.0 : v);
            break;
    }
    return Status::Value;
}

Status Null() {
    return Status::Null;
}

Status Stored(const COLUMNDEF& c, Rec r, size_t off, uint8_t* out) {
    StoredField(c, r, off, out);
    return Status::Value;
}

// ACCOUNT_REF of a header: its account reference, or its bank code when the
// reference is empty or begins with a space.
Status AccountRef(const COLUMNDEF& c, Rec hdr, uint8_t* out) {
    char text[kCodeLen + 1];
    FieldText(hdr, header::kAccount, kCodeLen, text, sizeof text);
    // The test is on the untrimmed field, so a reference that begins with a space gives way to the
    // bank code even when text follows the space.
    if (text[0] == '\0' || text[0] == ' ')
        FieldText(hdr, header::kBankCode, kCodeLen, text, sizeof text);
    return Text(c, out, text);
}

Status FieldAsText(const COLUMNDEF& c, Rec r, size_t off, size_t width, uint8_t* out) {
    char text[64];
    FieldText(r, off, width, text, sizeof text);
    return Text(c, out, text);
}

// A double of the record, NULL when the field holds eight 0xFF.
struct Amount {
    double v = 0;
    bool null = false;
};
Amount AmountAt(Rec r, size_t off) {
    return Amount{F64(r, off), FieldAllFF(r, off, 8)};
}
// The two values are added even when one is NULL; only the flag tells the caller not to use the
// sum.
Amount Sum(Rec r, size_t a, size_t b) {
    Amount x = AmountAt(r, a), y = AmountAt(r, b);
    return Amount{x.v + y.v, x.null || y.null};
}

// SignAmount writes the output from the value, the NULL flag, the type, the repetition and the
// signing mode. The status returned is Value in every case.
Status Signed(Amount a, uint8_t type, uint32_t rep, Signing how, uint8_t* out) {
    SignAmount(a.v, a.null, type, rep, how, out);
    return Status::Value;
}

// The index into the aged block (either half) of an aged-balance kind.
int AgedIndexOf(Kind kind) {
    // Base and foreign kinds map to the same index because both halves of the block share one
    // layout. Aged30, Aged60 and Aged90 name the first to third periods, whatever their lengths in
    // days. Only aged kinds reach this function; any other kind gives -1.
    switch (kind) {
        case Kind::AgedBalance:
        case Kind::ForeignAgedBalance:
            return kAgedTotal;
        case Kind::AgedFuture:
        case Kind::ForeignAgedFuture:
            return kAgedFuture;
        case Kind::AgedCurrent:
        case Kind::ForeignAgedCurrent:
            return kAgedCurrent;
        case Kind::Aged30:
        case Kind::ForeignAged30:
            return kAged1;
        case Kind::Aged60:
        case Kind::ForeignAged60:
            return kAged2;
        case Kind::Aged90:
        case Kind::ForeignAged90:
            return kAged3;
        case Kind::AgedOlder:
        case Kind::ForeignAgedOlder:
            return kAgedOlder;
        case Kind::AgedCumCurrent:
        case Kind::ForeignAgedCumCurrent:
            return kAgedCumCurrent;
        case Kind::AgedCum30:
        case Kind::ForeignAgedCum30:
            return kAgedCum1;
        case Kind::AgedCum60:
        case Kind::ForeignAgedCum60:
            return kAgedCum2;
        case Kind::AgedCum90:
        case Kind::ForeignAgedCum90:
            return kAgedCum3;
        default:
            return -1;
    }
}

// The label of a split's type on statements when its details are empty.
const char* StatementLabel(const ExecContext& cx, uint8_t type) {
    // Sales and purchase types pair up: 1 and 6 take the first label, 2 and 7 the second, 5 and 10
    // the third, and 3, 4, 8 and 9 the fourth. These are the same four labels that InvoiceText to
    // PaymentText show. Other types get the empty text.
    switch (type) {
        case 1:
        case 6:
            return cx.labels[0];
        case 2:
        case 7:
            return cx.labels[1];
        case 5:
        case 10:
            return cx.labels[2];
        case 3:
        case 4:
        case 8:
        case 9:
            return cx.labels[3];
        default:
            return "";
    }
}

// The level of a stock record's components in the bill of materials: the
// record's assembly level (at least 1).
int ComponentLevel(Rec r) {
    // A zero or negative stored level counts as 1.
    const int16_t level = S16(r, stock::kAssemblyLevel);
    return level > 0 ? level : 1;
}

// Average cost price: cost of sales over quantity sold across the record's
// periods (brought forward, months 1 to 12, future); the last purchase price
// when nothing was sold.
double AverageCost(Rec r) {
    // Quantity and cost are summed over all periods before the division, so the result is the
    // overall average and not an average of period averages.
    double qty = 0, cost = 0;
    for (size_t p = 0; p < stock::kSoldPeriods; ++p) {
        const size_t period = stock::kSoldBf + stock::kSoldPeriodWidth * p;
        qty += F64(r, period);
        cost += F64(r, period + stock::kSoldCost);
    }
    // A total quantity below 5e-9 in size counts as nothing sold, which also avoids dividing by
    // zero.
    if (std::fabs(qty) < 5e-9) return F64(r, stock::kLastPurchasePrice);
    return cost / qty;
}

// Depreciation due at the next month end: straight line a twelfth of the
// yearly rate on cost, reducing balance a twelfth of it on the net book
// value, write off the whole net book value; never more than the net book
// value, never negative.
double NextDepreciation(Rec r) {
    // Method 1 with cost 1200 and rate 25 gives 1200 * 25 / 100 / 12 = 25 a month. Method 2 with a
    // book value of 600 and the same rate gives 12.5. Any other method gives 0 without rounding.
    const int16_t method = S16(r, layout::fixed_asset::kDepMethod);
    const double rate = F64(r, layout::fixed_asset::kDepRate);
    const double cost = F64(r, layout::fixed_asset::kCost);
    // A negative net book value is taken as 0, so such an asset is given no depreciation.
    const double book = std::max(0.0, F64(r, layout::fixed_asset::kNetBook));
    double dep;
    switch (method) {
        case 1:
            dep = cost * rate / 100.0 / 12.0;
            break;
        case 2:
            dep = book * rate / 100.0 / 12.0;
            break;
        case 3:
            dep = book;
            break;
        default:
            return 0;
    }
    // The clamp keeps the amount within the book value: with a book value of 10 and method 1
    // giving 25, the result is 10.
    dep = std::min(std::max(dep, 0.0), book);
    return RoundMoney(dep, 2);
}

// Signed stock quantity: movements in (AI, GI, MI, DI) positive, movements
// out (AO, GO, MO, GR, DO, WO) negative.
double SignedStockQuantity(Rec r) {
    // Types 2, 4, 6, 7, 9 and 10 are movements out. Every other type, including ones not listed,
    // keeps the stored sign.
    const double q = F64(r, layout::stock_tran::kQuantity);
    switch (U8(r, layout::stock_tran::kType)) {
        case 2:
        case 4:
        case 6:
        case 7:
        case 9:
        case 10:
            return -q;
        default:
            return q;
    }
}

// The text of an item's text line: the line's text in "SRVTEXT.DTA" (its
// first record at item::kText), or, for a line that has none there, its
// description and comment lines, the empty ones left out, one line each.
Status ItemText(TableRef& tr, const COLUMNDEF& c, Rec r, uint8_t* out) {
    char* text = reinterpret_cast<char*>(out);
    const size_t cap = MaxChars(c);
    // The memo is used only when files are open and the read yields at least one character;
    // otherwise the line's own fields are used.
    const uint32_t memo = U32(r, item::kText);
    if (memo != 0 && tr.hasFiles() && MemoText(tr.files(), kLineTextFile, memo, text, cap + 1) > 0)
        return Status::Value;
    size_t n = 0;
    for (size_t off : {item::kDescription, item::kComment1, item::kComment2}) {
        char line[64];
        if (TrimmedFieldText(r, off, item::kTextLineWidth, line, sizeof line) == 0) continue;
        // A CR LF pair goes between non-empty lines, and only while it fits within the cap.
        if (n > 0 && n + 2 <= cap) {
            text[n++] = '\r';
            text[n++] = '\n';
        }
        n += CopyText(text + n, cap + 1 - n, line);
    }
    // The text is terminated here even when all three fields were empty, which gives the empty
    // text.
    text[n] = '\0';
    return Status::Value;
}

}  // namespace

Status ColumnValue(TableRef& tr, const COLUMNDEF& c, uint8_t* out) {
    const Rec r = tr.record();
    const size_t off = c.offset;
    const uint32_t rep = tr.ts.dwSubRow;
    const uint32_t recno = tr.ts.dwRecord;
    TableState& ds = tr.ds;
    const ExecContext& cx = tr.cx;
    const Kind kind = static_cast<Kind>(c.kind);
    char buf[96];

    // Every named kind has its case (no default: the compiler reports one
    // left out); a number no kind names reads as NULL.
    switch (kind) {
        case Kind::Stored:
            return Stored(c, r, off, out);

        // ---- codes and labels ----
        case Kind::TransactionTypeName: {
            // Code 255 fills the whole column, c.size bytes, with 0xFF instead of writing a type
            // name.
            const uint8_t code = U8(r, off);
            if (code == 255) {
                std::memset(out, 0xFF, c.size);
                return Status::Value;
            }
            return Text(c, out, TransactionType(code));
        }
        case Kind::StockMovementTypeName:
            return Text(c, out, StockMovementType(U8(r, off)));
        case Kind::InvoiceTypeName:
            return Text(c, out, InvoiceTypeName(U8(r, off)));
        case Kind::InvoiceOrCredit:
            return Text(c, out, InvoiceOrCredit(U8(r, off)));
        case Kind::SalesOrderOrQuote:
            return Text(c, out, OrderOrQuote(U8(r, off), true));
        case Kind::PurchaseOrderOrQuote:
            return Text(c, out, OrderOrQuote(U8(r, off), false));
        case Kind::AllocatedStatusCode:
            // Each Code kind and its label kind pass the same byte through the same status
            // function, so the number and the label come from one value.
            return Number(c, out, AllocatedStatus(U8(r, off)));
        case Kind::AllocatedStatus:
            return Text(c, out, OrderStatusLabel(AllocatedStatus(U8(r, off))));
        case Kind::DespatchStatusCode:
            return Number(c, out, DespatchStatus(U8(r, off)));
        case Kind::DespatchStatus:
            return Text(c, out, DespatchStatusLabel(DespatchStatus(U8(r, off))));
        case Kind::OrderStatusCode:
            return Number(c, out, OrderStatus(U8(r, off)));
        case Kind::OrderStatus:
            return Text(c, out, OrderStatusLabel(OrderStatus(U8(r, off))));
        case Kind::DeliveryStatusCode:
            return Number(c, out, DeliveryStatus(U8(r, off)));
        case Kind::DeliveryStatus:
            return Text(c, out, DespatchStatusLabel(DeliveryStatus(U8(r, off))));
        case Kind::DepreciationMethodName:
            return Text(c, out, DepreciationMethod(S16(r, off)));
        case Kind::CreditPositionName:
            return Text(c, out, CreditPosition(S16(r, off)));
        case Kind::YesNoFlag:
            return Text(c, out, U8(r, off) != 0 ? "Y" : "N");
        case Kind::DocumentFlag:  // an unset flag is the empty text, as a fetch returns it
            return Text(c, out, U8(r, off) != 0 ? "Y" : "");
        case Kind::HeaderBankFlag:
        case Kind::SplitBankFlag:
            return Text(c, out, U8(r, off) != 0 ? "R" : "N");
        case Kind::HeaderPaidStatus:
            return Text(c, out, PaidStatus(U8(r, header::kPaidFlag) != 0, F64(r, header::kPaid)));
        case Kind::SplitPaidStatus:
            return Text(c, out, PaidStatus(U8(r, split::kPaidFlag) != 0, F64(r, split::kPaid)));
        case Kind::TaxCodeText: {
            const uint16_t code = U16(r, off);
            // 65535 gives the empty text. Any other code is written as T followed by its number,
            // so 1 becomes T1.
            if (code == 65535) return Text(c, out, "");
            std::snprintf(buf, sizeof buf, "T%u", unsigned(code));
            return Text(c, out, buf);
        }
        case Kind::CurrencyNumber:
            // The stored index is 0-based and the column shows it 1-based, so 0 shows as 1.
            // Through the uint8_t cast, 255 wraps to 0.
            return Number(c, out, static_cast<uint8_t>(U8(r, off) + 1));
        case Kind::LeftTrimmedText: {
            char text[64];
            FieldText(r, off, c.size, text, sizeof text);
            // Only leading spaces are skipped here.
            const char* p = text;
            while (*p == ' ') ++p;
            return Text(c, out, p);
        }
        case Kind::PriceType: {
            char text[2] = {static_cast<char>(U8(r, off)), '\0'};
            TrimTrailing(text);  // a blank type is the empty text, as a fetch returns it
            return Text(c, out, text);
        }
        case Kind::EmuMember:
            // Bit 0 of the byte gives EmuMember and bit 1 gives BaseCurrency: a byte of 2 gives 0
            // and 1, and a byte of 3 gives 1 for both.
            return Number(c, out, U8(r, off) & 1);
        case Kind::BaseCurrency:
            return Number(c, out, (U8(r, off) >> 1) & 1);

        // ---- record numbers ----
        case Kind::RecordNumber:
        case Kind::CategoryNumber:
            return Number(c, out, recno);
        case Kind::DepartmentNumber:
            // Department numbers are one less than record numbers, so record 1 is department 0.
            return Number(c, out, double(recno) - 1);
        case Kind::JoinKeyA:
        case Kind::JoinKeyB: {
            // Both join keys give the record number the joined table stands at. A join index past
            // the run's tables gives 0.
            const uint16_t m = tr.src.wJoinTable;
            const auto& tables = tr.s.exec.run.tables;
            return Number(c, out, m < tables.size() ? tables[m].dwRecord : 0);
        }
        case Kind::HeaderTranNumber:
        case Kind::HistoryHeaderTranNumber: {
            if (!tr.hasFiles()) return Number(c, out, 0);
            const int file = kind == Kind::HeaderTranNumber ? int(store::kSplitsFile)
                                                            : int(schema::file::SPLITSHI_DTH);
            // The transaction number is the one stored in the header's first split. It is read
            // from the live splits file or from the history splits file, depending on the kind. A
            // first split of 0 gives 0.
            const uint32_t first = U32(r, header::kFirstSplit);
            return Number(
                c, out,
                first == 0 ? 0 : RecordU32(ds, tr.files(), file, first, split::kTranNumber));
        }

        // ---- related records ----
        case Kind::AccountStatusText: {
            const uint16_t n = U16(r, off);
            // Status n is read from record n + 1, so status 0 is record 1. Values of 99 and above
            // give the empty text.
            if (n >= 99 || !tr.hasFiles()) return Text(c, out, "");
            return Text(c, out, RecordText(ds, tr.files(), kAccountStatusFile, n + 1u, 0, 61));
        }
        case Kind::DepartmentName: {
            const uint16_t n = U16(r, off);
            // Department n is read from record n + 1, which matches DepartmentNumber's record
            // number less one. Department 0 and anything from 1000 up give the empty text.
            if (n == 0 || n >= 1000 || !tr.hasFiles()) return Text(c, out, "");
            return Text(c, out,
                        RecordText(ds, tr.files(), schema::file::DEPARTM_DTA, n + 1u, 0, 61));
        }
        case Kind::StockCategoryName: {
            const uint16_t n = U16(r, off);
            // Unlike departments, categories 1 to 999 read record n itself.
            if (n < 1 || n > 999 || !tr.hasFiles()) return Text(c, out, "");
            return Text(c, out, RecordText(ds, tr.files(), schema::file::STKCAT_DTA, n, 0, 61));
        }
        case Kind::CourierName: {
            const uint16_t n = U16(r, off);
            // Courier n is record n, and 99 and above give the empty text.
            if (n >= 99 || !tr.hasFiles()) return Text(c, out, "");
            return Text(c, out, RecordText(ds, tr.files(), kCourierFile, n, 0, 61));
        }
        case Kind::HeaderBankName: {
            char code[kCodeLen + 1];
            FieldText(r, header::kBankCode, kCodeLen, code, sizeof code);
            // Without open files the bank name is the empty text, even though the code has already
            // been read.
            if (!tr.hasFiles()) return Text(c, out, "");
            return Text(c, out, NominalNameByCode(ds, tr.files(), code));
        }
        case Kind::StockDescription: {
            char code[item::kStockCodeWidth + 1];
            TrimmedFieldText(r, item::kStockCode, item::kStockCodeWidth, code, sizeof code);
            const char* description = "";
            double qty;
            // The trimmed stock code is looked up in the stock file. Without files, or when the
            // code is not found, the description falls back to the line's own.
            if (tr.hasFiles() && StockByCode(ds, tr.files(), code, &description, &qty))
                return Text(c, out, description);
            // Not a stock item (service, text or message line): its own description.
            return FieldAsText(c, r, item::kDescription, item::kTextLineWidth, out);
        }
        case Kind::ContactNotes: {
            if (!tr.hasFiles()) return Text(c, out, "");
            // The memo text is written straight into the output. The status is Value whatever
            // MemoText returns.
            MemoText(tr.files(), kContactMemoFile, U32(r, off), reinterpret_cast<char*>(out),
                     MaxChars(c) + 1);
            return Status::Value;
        }

        // ---- audit headers and splits ----
        case Kind::HeaderAccountRef:
            return AccountRef(c, r, out);
        case Kind::SplitHeaderAccountRef:
            // Split kinds reach the header of the split's transaction through SplitHeader and
            // apply the header's rule to it.
            return AccountRef(c, SplitHeader(tr), out);
        case Kind::SplitHeaderBankCode:
            return FieldAsText(c, SplitHeader(tr), header::kBankCode, kCodeLen, out);
        case Kind::SplitHeaderInvRef:
            return FieldAsText(c, SplitHeader(tr), header::kInvRef, kCodeLen, out);
        case Kind::StatementText: {
            char text[64];
            // The details, up to 61 bytes, are used when they are not blank after trimming.
            // Otherwise the type's label is used, so an empty type 2 split shows the second label.
            if (TrimmedFieldText(r, off, 61, text, sizeof text) > 0) return Text(c, out, text);
            return Text(c, out, StatementLabel(cx, U8(r, split::kType)));
        }
        case Kind::SplitVatFlag:
            // VatFlag and TaxCodeInReturn below both take the execution's first records.
            return Text(c, out, VatFlag(r, FirstRecords(tr.cx)));
        case Kind::HeaderOutstanding:
            return Number(c, out,
                          OutstandingAmount(U8(r, header::kType), F64(r, header::kNet),
                                            F64(r, header::kTax), F64(r, header::kPaid)));
        case Kind::SplitOutstanding:
            return Number(c, out,
                          OutstandingAmount(U8(r, split::kType), F64(r, split::kNet),
                                            F64(r, split::kTax), F64(r, split::kPaid)));
        case Kind::HeaderPayment: {
            char ref[16];
            TrimmedFieldText(r, header::kInvRef, kCodeLen, ref, sizeof ref);
            return Number(c, out,
                          PaymentAmount(U8(r, header::kType), F64(r, header::kNet),
                                        F64(r, header::kTax), EqualNoCase(ref, "CANCEL")));
        }
        case Kind::SplitPayment: {
            char ref[16];
            // The split takes its reference from its header, not from itself. A reference of
            // CANCEL in any case marks the payment as cancelled for PaymentAmount.
            TrimmedFieldText(SplitHeader(tr), header::kInvRef, kCodeLen, ref, sizeof ref);
            return Number(c, out,
                          PaymentAmount(U8(r, split::kType), F64(r, split::kNet),
                                        F64(r, split::kTax), EqualNoCase(ref, "CANCEL")));
        }
        case Kind::HeaderDateFlag: {
            const uint8_t type = U8(r, header::kType);
            // Only types 15 and 16 whose details mark an opening balance are flagged as opening.
            // The date is compared with the report's from date.
            const bool opening =
                (type == 15 || type == 16) && IsOpeningBalance(r, header::kDetails);
            return Number(c, out, DateFlag(U16(r, header::kDate), cx.dates.from, opening));
        }
        case Kind::SplitDateFlag:
            // A split is never treated as an opening balance.
            return Number(c, out, DateFlag(U16(r, split::kDate), cx.dates.from, false));
        case Kind::ReportDateFrom:
            return Number(c, out, cx.dates.from);
        case Kind::ReportDateTo:
            return Number(c, out, cx.dates.to);
        case Kind::ReportDateBroughtForward:
            return Number(c, out, BroughtForwardDate(cx.dates.from));

        // ---- money signing (the type byte is at 0 in headers and splits) ----
        case Kind::SplitDebit:
        // Header and split kinds can share a case because the static_assert guarantees the type
        // byte sits at the same offset in both records, so split::kType reads either one.
        case Kind::HeaderDebit:
            return Signed(AmountAt(r, off), U8(r, split::kType), rep, Signing::Debit, out);
        case Kind::SplitCredit:
        case Kind::HeaderCredit:
            return Signed(AmountAt(r, off), U8(r, split::kType), rep, Signing::Credit, out);
        case Kind::SplitSigned:
        case Kind::HeaderSigned:
            return Signed(AmountAt(r, off), U8(r, split::kType), rep, Signing::Signed, out);
        // Gross kinds add net and tax first. The sum is NULL when either part is, and it is then
        // signed in the same way as a single amount.
        case Kind::SplitGrossDebit:
            return Signed(Sum(r, split::kNet, split::kTax), U8(r, split::kType), rep,
                          Signing::Debit, out);
        case Kind::SplitGrossCredit:
            return Signed(Sum(r, split::kNet, split::kTax), U8(r, split::kType), rep,
                          Signing::Credit, out);
        case Kind::SplitGrossSigned:
            return Signed(Sum(r, split::kNet, split::kTax), U8(r, split::kType), rep,
                          Signing::Signed, out);
        case Kind::SplitGrossStored:
            return Signed(Sum(r, split::kNet, split::kTax), U8(r, split::kType), rep,
                          Signing::Stored, out);
        case Kind::HeaderGrossDebit:
            return Signed(Sum(r, header::kNet, header::kTax), U8(r, header::kType), rep,
                          Signing::Debit, out);
        case Kind::HeaderGrossCredit:
            return Signed(Sum(r, header::kNet, header::kTax), U8(r, header::kType), rep,
                          Signing::Credit, out);
        case Kind::HeaderGrossSigned:
            return Signed(Sum(r, header::kNet, header::kTax), U8(r, header::kType), rep,
                          Signing::Signed, out);
        case Kind::HeaderGrossStored:
            return Signed(Sum(r, header::kNet, header::kTax), U8(r, header::kType), rep,
                          Signing::Stored, out);
        case Kind::HeaderGrossBank:
            return Signed(Sum(r, header::kNet, header::kTax), U8(r, header::kType), rep,
                          Signing::Bank, out);
        case Kind::HeaderForeignGrossBank:
            // Foreign kinds sum the foreign net and tax but are signed by the same type byte.
            return Signed(Sum(r, header::kForeignNet, header::kForeignTax), U8(r, header::kType),
                          rep, Signing::Bank, out);
        case Kind::HeaderForeignGrossSigned:
            return Signed(Sum(r, header::kForeignNet, header::kForeignTax), U8(r, header::kType),
                          rep, Signing::Signed, out);
        case Kind::SplitForeignGrossSigned:
            return Signed(Sum(r, split::kForeignNet, split::kForeignTax), U8(r, split::kType), rep,
                          Signing::Signed, out);

        // ---- journal postings ----
        case Kind::PostingNominalCode: {
            const uint8_t type = U8(r, split::kType);
            // The split's type and the row's repetition choose which account this posting row goes
            // to. Control entries 0 to 3 are debtors, creditors, sales tax and purchase tax, the
            // same order as ControlDebtors onward.
            switch (PostingAccountOf(type, rep)) {
                case PostingAccount::Split:
                    return FieldAsText(c, r, split::kNominal, kCodeLen, out);
                case PostingAccount::Debtors:
                    return Text(c, out, cx.control[0]);
                case PostingAccount::Creditors:
                    return Text(c, out, cx.control[1]);
                case PostingAccount::SalesTax:
                    return Text(c, out, cx.control[2]);
                case PostingAccount::PurchaseTax:
                    return Text(c, out, cx.control[3]);
                case PostingAccount::Bank:
                    return FieldAsText(c, SplitHeader(tr), header::kBankCode, kCodeLen, out);
            }
            // An account value that matches none of the cases gives the empty text.
            return Text(c, out, "");
        }
        case Kind::PostingAmount:
        case Kind::PostingForeignAmount: {
            const uint8_t type = U8(r, split::kType);
            const bool base = kind == Kind::PostingAmount;
            // The kind chooses base or foreign net and tax. PostingAmount picks this repetition's
            // part, and the result is NULL when either field is; it is then signed.
            const Amount net = AmountAt(r, base ? split::kNet : split::kForeignNet);
            const Amount tax = AmountAt(r, base ? split::kTax : split::kForeignTax);
            const Amount a{PostingAmount(net.v, tax.v, type, rep), net.null || tax.null};
            return Signed(a, type, rep, Signing::Signed, out);
        }

        // ---- aged balances ----
        case Kind::AgedBalance:
        case Kind::AgedFuture:
        case Kind::AgedCurrent:
        case Kind::Aged30:
        case Kind::Aged60:
        case Kind::Aged90:
        case Kind::AgedOlder:
        case Kind::AgedCumCurrent:
        case Kind::AgedCum30:
        case Kind::AgedCum60:
        case Kind::AgedCum90:
            // The kind selects the index in the aged block worked out for this record. Base kinds
            // read the base half and foreign kinds the foreign half at the same index.
            return Number(c, out, ds.aged.base[size_t(AgedIndexOf(kind))]);
        case Kind::ForeignAgedBalance:
        case Kind::ForeignAgedFuture:
        case Kind::ForeignAgedCurrent:
        case Kind::ForeignAged30:
        case Kind::ForeignAged60:
        case Kind::ForeignAged90:
        case Kind::ForeignAgedOlder:
        case Kind::ForeignAgedCumCurrent:
        case Kind::ForeignAgedCum30:
        case Kind::ForeignAgedCum60:
        case Kind::ForeignAgedCum90:
            return Number(c, out, ds.aged.foreign[size_t(AgedIndexOf(kind))]);

        // ---- invoices, orders and items ----
        case Kind::ForeignItemsGross:
        case Kind::ForeignCarriageGross:
        case Kind::ForeignSettlementDiscount:
        case Kind::ForeignSettlementTotal:
        case Kind::ForeignInvoiceNet:
        case Kind::ForeignInvoiceTax:
        case Kind::ForeignInvoiceGross:
        case Kind::ItemsGross:
        case Kind::CarriageGross:
        case Kind::InvoiceNet:
        case Kind::InvoiceTax:
        case Kind::InvoiceGross:
        case Kind::SettlementDiscount:
        case Kind::SettlementTotal: {
            double v = 0;
            // v starts at 0, so any kind InvoiceTotal does not fill reads as 0.
            InvoiceTotal(c.kind, r, &v);
            return Number(c, out, v);
        }
        case Kind::TaxSlotRate1:
        case Kind::TaxSlotRate2:
        case Kind::TaxSlotRate3:
        case Kind::TaxSlotRate4:
        case Kind::TaxSlotRate5:
            // KindOrdinal gives 0 for slot 1 up to 4 for slot 5. Rates are shown as stored, while
            // nets and taxes are rounded to two places.
            return Number(c, out, ds.taxSlots[KindOrdinal(kind, Kind::TaxSlotRate1)].rate);
        case Kind::TaxSlotNet1:
        case Kind::TaxSlotNet2:
        case Kind::TaxSlotNet3:
        case Kind::TaxSlotNet4:
        case Kind::TaxSlotNet5:
            // The slot net is rounded to two places.
            return Number(c, out,
                          RoundMoney(ds.taxSlots[KindOrdinal(kind, Kind::TaxSlotNet1)].net, 2));
        case Kind::TaxSlotTax1:
        case Kind::TaxSlotTax2:
        case Kind::TaxSlotTax3:
        case Kind::TaxSlotTax4:
        case Kind::TaxSlotTax5:
            return Number(c, out,
                          RoundMoney(ds.taxSlots[KindOrdinal(kind, Kind::TaxSlotTax1)].tax, 2));
        case Kind::ItemLineKind:
            return Number(c, out, LineKind(r));
        case Kind::ProductLineField:
            // A line of kind 1 shows the service fields and is NULL for the product fields; every
            // other kind is the reverse.
            return LineKind(r) == 1 ? Null() : Stored(c, r, off, out);
        case Kind::ServiceLineField:
            return LineKind(r) == 1 ? Stored(c, r, off, out) : Null();
        case Kind::ItemText:
            // Lines of kind 0 have no item text.
            return LineKind(r) == 0 ? Null() : ItemText(tr, c, r, out);
        case Kind::ItemForeignGross:
        case Kind::ItemGross: {
            const Amount g = kind == Kind::ItemForeignGross
                                 ? Sum(r, item::kForeignNet, item::kForeignTax)
                                 : Sum(r, item::kNet, item::kTax);
            // The gross is NULL when either part is; otherwise it is rounded to two places.
            if (g.null) return Null();
            return Number(c, out, RoundMoney(g.v, 2));
        }
        case Kind::ItemForeignDiscount: {
            // Message lines have no discount columns, and a credit note's foreign discount is
            // negated.
            if (ds.messageLine) return Null();
            double v = F64(r, item::kForeignDiscount);
            if (ds.creditNote) v = -v;
            return Number(c, out, v);
        }
        case Kind::ItemDiscountRate:
            return ds.messageLine ? Null() : Number(c, out, F64(r, item::kDiscountRate));
        case Kind::ItemDiscountAmount:
            // The discount amount is the full net less the net, rounded: 120 less 108 gives 12.
            return ds.messageLine
                       ? Null()
                       : Number(c, out, RoundMoney(F64(r, item::kFullNet) - F64(r, item::kNet), 2));

        // ---- stock ----
        case Kind::AssemblyCode:
            return FieldAsText(c, r, stock::kCode, stock::kCodeWidth, out);
        case Kind::ComponentCode:
            // Row rep shows component rep, whose code lies rep code widths after the first
            // component's code.
            return FieldAsText(c, r, stock::kComponentCodes + stock::kCodeWidth * size_t(rep),
                               stock::kCodeWidth, out);
        case Kind::ComponentCodeIndented: {
            char code[stock::kCodeWidth + 1];
            TrimmedFieldText(r, stock::kComponentCodes + stock::kCodeWidth * size_t(rep),
                             stock::kCodeWidth, code, sizeof code);
            // The code is indented two spaces per assembly level, up to 40: level 3 gives six
            // spaces.
            const int indent = std::min(2 * ComponentLevel(r), 40);
            std::snprintf(buf, sizeof buf, "%*s%s", indent, "", code);
            return Text(c, out, buf);
        }
        case Kind::ComponentQty:
            return Number(c, out,
                          F64(r, stock::kComponentQty + stock::kComponentQtyWidth * size_t(rep)));
        case Kind::ComponentLevel:
            return Number(c, out, ComponentLevel(r));
        case Kind::HasNoComponent:
            // Only the first component slot is tested, and a blank slot means the item has no
            // components.
            return Number(c, out, FieldBlank(r, stock::kComponentCodes, stock::kCodeWidth) ? 1 : 0);
        case Kind::HasBillOfMaterials:
            return Text(c, out,
                        FieldBlank(r, stock::kComponentCodes, stock::kCodeWidth) ? "N" : "Y");
        case Kind::QtyMakeup:
            return Number(c, out, ds.makeup);
        case Kind::AverageCostPrice:
            return Number(c, out, AverageCost(r));
        case Kind::SignedStockQuantity:
            return Number(c, out, SignedStockQuantity(r));
        case Kind::NextDepreciation:
            return Number(c, out, NextDepreciation(r));

        // ---- company and periods (the setup record) ----
        case Kind::CompactAddress1:
        case Kind::CompactAddress2:
        case Kind::CompactAddress3:
        case Kind::CompactAddress4:
        case Kind::CompactAddress5: {
            // The column's offset is its own line's; the lines start k lines before.
            const size_t k = KindOrdinal(kind, Kind::CompactAddress1);
            // For CompactAddress3 (k = 2) at offset X, the block of lines starts at X - 122.
            // CompactAddressLine then builds line k + 1 of that block.
            const size_t first = off - k * kAddressLine;
            char text[64];
            CompactAddressLine(r, first, int(k + 1), text, sizeof text);
            return Text(c, out, text);
        }
        case Kind::LabelName: {
            // The label kinds are empty when the setup's print-address byte is 0.
            if (U8(r, setup::kPrintAddress) == 0) return Text(c, out, "");
            return FieldAsText(c, r, off, kAddressLine, out);
        }
        case Kind::LabelAddress1:
        case Kind::LabelAddress2:
        case Kind::LabelAddress3:
        case Kind::LabelAddress4:
        case Kind::LabelAddress5: {
            char text[64] = {};
            // Label address lines always start at the setup's address, whatever the column's
            // offset.
            if (U8(r, setup::kPrintAddress) != 0)
                CompactAddressLine(r, setup::kAddress,
                                   int(KindOrdinal(kind, Kind::LabelAddress1) + 1), text,
                                   sizeof text);
            return Text(c, out, text);
        }
        case Kind::EndOfReportText:
            // Any non-zero value gives the fixed text.
            return Text(c, out, U16(r, setup::kEndOfReport) != 0 ? "End of Report" : "");
        case Kind::InvoiceText:
        case Kind::CreditText:
        case Kind::DiscountText:
        case Kind::PaymentText:
            // The four labels are in the order InvoiceText, CreditText, DiscountText, PaymentText.
            return Text(c, out, cx.labels[KindOrdinal(kind, Kind::InvoiceText)]);
        case Kind::StartMonth: {
            const uint8_t m = U8(r, setup::kStartMonth);
            // The month is stored as 0 to 11 and shown as 1 to 12; any other value shows as 0.
            return Number(c, out, m <= 11 ? m + 1 : 0);
        }
        case Kind::FinancialYear: {
            const uint16_t y = U16(r, setup::kYear);
            // Years below 1900 are stored as offsets from 1900, so 1900 is added back; other
            // values are shown as stored.
            return Number(c, out, y < 1900 ? y + 1900 : y);
        }
        case Kind::ControlDebtors:
        case Kind::ControlCreditors:
        case Kind::ControlSalesTax:
        case Kind::ControlPurchaseTax:
        case Kind::ControlSalesDiscount:
        case Kind::ControlPurchaseDiscount:
        case Kind::ControlDefaultBank:
        case Kind::ControlDefaultSales:
        case Kind::ControlRetainedEarnings:
        case Kind::ControlCreditCharges:
        case Kind::ControlBadDebts:
        case Kind::ControlAccruals:
        case Kind::ControlPrepayments:
        case Kind::ControlMispostings:
        case Kind::ControlSuspense:
            // There are fifteen control accounts, indexed by the kind's place counted from
            // ControlDebtors.
            return Text(c, out, cx.control[KindOrdinal(kind, Kind::ControlDebtors)]);
        case Kind::PeriodNumber:
            return Number(c, out, rep);
        case Kind::PeriodDescription:
            // The repetition is the period number, and the description is built from it, the start
            // month and the year.
            PeriodDescription(rep, U8(r, setup::kStartMonth), U16(r, setup::kYear), buf,
                              sizeof buf);
            return Text(c, out, buf);

        // ---- charts of accounts ----
        case Kind::ChartNumber:
            return Number(c, out, ds.chart);
        case Kind::ChartLineCategory:
            // Chart lines repeat every 720 records, with 80 lines per category. Record 1 is
            // category 1, record 81 is category 2, and record 721 is category 1 again. Record 0
            // gives 0.
            return Number(c, out, recno == 0 ? 0 : ((recno - 1) % 720) / 80 + 1);
        case Kind::ChartLineAssetLiability: {
            if (recno == 0) return Number(c, out, 0);
            const uint32_t category = ((recno - 1) % 720) / 80 + 1;
            const uint32_t line = ((recno - 1) % 720) % 80;
            return Number(c, out, (category == 6 || category == 7) && line >= 70 ? 1 : 0);
        }
        case Kind::TitleCategory:
            return Number(c, out, rep + 1.0);
        case Kind::CategoryTitle:
            // Title rep + 1 sits at (rep + 1) * 61, so the record's first 61-byte slot is never
            // read as a title.
            return FieldAsText(c, r, (rep + 1) * 61u, 61, out);

        // ---- tax codes (row i is entry i of the tax table) ----
        case Kind::TaxCodeName:
            // Row rep is tax code rep, named T followed by its number.
            std::snprintf(buf, sizeof buf, "T%u", unsigned(rep));
            return Text(c, out, buf);
        case Kind::TaxCodeRate:
        case Kind::TaxCodeVatInclude:
        case Kind::TaxCodeEuroSales:
        case Kind::TaxCodeEuroPurchase:
        case Kind::TaxCodeRelatedCode:
        case Kind::TaxCodeRelatedRate:
        case Kind::TaxCodeDescription: {
            // Entry rep starts rep entry widths after the start of the tax table.
            const size_t e = account::kTaxTable + account::kTaxEntryWidth * size_t(rep);
            switch (kind) {
                case Kind::TaxCodeRate:
                    return Number(c, out, F64(r, e + account::kTaxRate));
                case Kind::TaxCodeVatInclude:
                    return Number(c, out, U8(r, e + account::kTaxInReturn));
                case Kind::TaxCodeEuroSales:
                    return Number(c, out, U8(r, e + account::kTaxEcSales));
                case Kind::TaxCodeEuroPurchase:
                    return Number(c, out, U8(r, e + account::kTaxEcPurchase));
                case Kind::TaxCodeRelatedCode:
                    return Number(c, out, U8(r, e + account::kTaxRelated));
                case Kind::TaxCodeRelatedRate: {
                    // The related rate is read from the related code's own entry. A related code
                    // of kTaxCodes or more gives 0.
                    const uint8_t rel = U8(r, e + account::kTaxRelated);
                    return Number(
                        c, out,
                        rel < kTaxCodes
                            ? F64(r, account::kTaxTable + account::kTaxEntryWidth * size_t(rel) +
                                         account::kTaxRate)
                            : 0.0);
                }
                default:
                    return FieldAsText(c, r, e + account::kTaxDescription, 61, out);
            }
        }

        // ---- VAT ----
        case Kind::VatBoxName:
            return Text(c, out, VatBoxDescription(S16(r, off)));
        case Kind::VatHeadingInvoice:
        case Kind::VatHeadingCredit:
        case Kind::VatHeadingBank:
        case Kind::VatHeadingJournal:
            // The heading depends on the column's kind and on the record's first 16-bit value.
            return Text(c, out, VatSummaryHeading(c.kind, S16(r, 0)));
        case Kind::VatAmount:
        case Kind::VatBox:
        case Kind::VatTranKind:
        case Kind::VatTranName:
        case Kind::VatAmountInvoice:
        case Kind::VatAmountCredit:
        case Kind::VatAmountBank:
        case Kind::VatAmountJournal: {
            // Rows past the record's VAT lines are NULL for all of these kinds.
            if (rep >= ds.vatCount) return Null();
            const VatLine& l = ds.vat[rep];
            switch (kind) {
                case Kind::VatAmount:
                    return Number(c, out, l.amount);
                case Kind::VatBox:
                    return Number(c, out, l.box);
                case Kind::VatTranKind:
                    return Number(c, out, l.tran);
                case Kind::VatTranName:
                    return Text(c, out, VatTranName(l.tran));
                default:
                    // One column per transaction kind, 1 to 4 in column order.
                    return Number(
                        c, out,
                        l.tran == KindOrdinal(kind, Kind::VatAmountInvoice) + 1 ? l.amount : 0.0);
            }
        }
        case Kind::VatInclude:
            // The line's own inclusion (lines worked out from allocations
            // take their settled documents' codes); the split's otherwise.
            if (rep < ds.vatCount) return Number(c, out, ds.vat[rep].included ? 1 : 0);
            return Number(c, out, TaxCodeInReturn(r, FirstRecords(tr.cx)) ? 1 : 0);
    }
    return Null();
}

}  // namespace vantor::decode
