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
#include "decode/invoice.h"
#include "decode/journal.h"
#include "decode/labels.h"
#include "decode/lookups.h"
#include "decode/money.h"
#include "decode/outstanding.h"
#include "decode/periods.h"
#include "decode/report_dates.h"
#include "decode/vat.h"
#include "exec/convert.h"
#include "schema/dictionary.h"

namespace vantor::decode {

namespace {

// Header record fields.
constexpr size_t kHdrAccount = 1;
constexpr size_t kHdrBankCode = 10;
constexpr size_t kHdrInvRef = 19;
constexpr size_t kHdrDetails = 28;
constexpr size_t kHdrPaidFlag = 91;
constexpr size_t kHdrDate = 126;
constexpr size_t kHdrNet = 130;
constexpr size_t kHdrTax = 138;
constexpr size_t kHdrPaid = 146;
constexpr size_t kHdrForeignNet = 154;
constexpr size_t kHdrForeignTax = 162;
constexpr size_t kHdrFirstSplit = 182;

// Split record fields.
constexpr size_t kSplitNominal = 1;
constexpr size_t kSplitPaidFlag = 104;
constexpr size_t kSplitTranNumber = 277;

// Item record fields.
constexpr size_t kItemText = 394;  // first record of the line's text in "SRVTEXT.DTA"

// Stock record fields.
constexpr size_t kStockComponentCodes = 153;
constexpr size_t kStockComponentQty = 1310;
constexpr size_t kStockAssemblyLevel = 2315;
constexpr size_t kStockLastPurchasePrice = 3671;
constexpr size_t kStockSoldBf = 1414;  // quantity, sales, cost per period, 24 bytes a period

// Setup record fields (COMPANY and PERIOD read the setup record itself).
constexpr size_t kSetupEndOfReport = 907;
constexpr size_t kSetupStartMonth = 3353;
constexpr size_t kSetupYear = 3354;
constexpr size_t kSetupPrintAddress = 3706;
constexpr size_t kSetupAddress = 64;

constexpr size_t kAddressLine = 61;

size_t MaxChars(const COLUMNDEF& c) {
    if (c.sqlType == SQL_LONGVARCHAR) return exec::kMaxLongText;
    return c.size > 1 ? c.size - 1u : 1u;
}

Status Text(const COLUMNDEF& c, uint8_t* out, const char* text) {
    CopyText(reinterpret_cast<char*>(out), MaxChars(c) + 1, text);
    return Status::Value;
}

// A number written in the column's SQL type.
Status Number(const COLUMNDEF& c, uint8_t* out, double v) {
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
    FieldText(hdr, kHdrAccount, kCodeLen, text, sizeof text);
    if (text[0] == '\0' || text[0] == ' ')
        FieldText(hdr, kHdrBankCode, kCodeLen, text, sizeof text);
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
Amount Sum(Rec r, size_t a, size_t b) {
    Amount x = AmountAt(r, a), y = AmountAt(r, b);
    return Amount{x.v + y.v, x.null || y.null};
}

Status Signed(Amount a, uint8_t type, uint32_t rep, Signing how, uint8_t* out) {
    SignAmount(a.v, a.null, type, rep, how, out);
    return Status::Value;
}

// Kinds 81 to 83 and 91 to 98: the index into the base half of the aged block.
int AgedIndexOf(uint16_t kind) {
    switch (kind) {
        case 81:
            return kAgedTotal;
        case 82:
            return kAgedFuture;
        case 83:
            return kAgedCurrent;
        case 91:
        case 92:
        case 93:
        case 94:
        case 95:
        case 96:
        case 97:
        case 98:
            return kAged1 + (kind - 91);
        default:
            return -1;
    }
}

// Kinds 360 to 370: the index into the foreign half, in block order.
int ForeignAgedIndex(uint16_t kind) {
    static const int kOrder[] = {kAgedTotal, kAgedFuture, kAgedCurrent, kAged1,
                                 kAged2,     kAged3,      kAgedOlder,   kAgedCumCurrent,
                                 kAgedCum1,  kAgedCum2,   kAgedCum3};
    return kind >= 360 && kind <= 370 ? kOrder[kind - 360] : -1;
}

// The label of a split's type on statements when its details are empty.
const char* StatementLabel(const ExecContext& cx, uint8_t type) {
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
    const int16_t level = S16(r, kStockAssemblyLevel);
    return level > 0 ? level : 1;
}

// Average cost price: cost of sales over quantity sold across the record's
// periods (brought forward, months 1 to 12, future); the last purchase price
// when nothing was sold.
double AverageCost(Rec r) {
    double qty = 0, cost = 0;
    for (size_t p = 0; p < 14; ++p) {
        qty += F64(r, kStockSoldBf + 24 * p);
        cost += F64(r, kStockSoldBf + 24 * p + 16);
    }
    if (std::fabs(qty) < 5e-9) return F64(r, kStockLastPurchasePrice);
    return cost / qty;
}

// Depreciation due at the next month end: straight line a twelfth of the
// yearly rate on cost, reducing balance a twelfth of it on the net book
// value, write off the whole net book value; never more than the net book
// value, never negative.
double NextDepreciation(Rec r) {
    const int16_t method = S16(r, 296);
    const double rate = F64(r, 306);
    const double cost = F64(r, 314);
    const double book = std::max(0.0, F64(r, 338));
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
    dep = std::min(std::max(dep, 0.0), book);
    return RoundMoney(dep, 2);
}

// Signed stock quantity: movements in (AI, GI, MI, DI) positive, movements
// out (AO, GO, MO, GR, DO, WO) negative.
double SignedStockQuantity(Rec r) {
    const double q = F64(r, 101);
    switch (U8(r, 141)) {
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
// first record at offset 394), or, for a line that has none there, its
// description and comment lines, the empty ones left out, one line each.
Status ItemText(TableRef& tr, const COLUMNDEF& c, Rec r, uint8_t* out) {
    char* text = reinterpret_cast<char*>(out);
    const size_t cap = MaxChars(c);
    const uint32_t memo = U32(r, kItemText);
    if (memo != 0 && tr.hasFiles() && MemoText(tr.files(), kLineTextFile, memo, text, cap + 1) > 0)
        return Status::Value;
    size_t n = 0;
    for (size_t off : {31, 92, 153}) {
        char line[64];
        if (TrimmedFieldText(r, off, 61, line, sizeof line) == 0) continue;
        if (n > 0 && n + 2 <= cap) {
            text[n++] = '\r';
            text[n++] = '\n';
        }
        n += CopyText(text + n, cap + 1 - n, line);
    }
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
    const uint16_t kind = c.kind;
    char buf[96];

    switch (kind) {
        case 0:
            return Stored(c, r, off, out);

        // ---- codes and labels ----
        case 1: {
            const uint8_t code = U8(r, off);
            if (code == 255) {
                std::memset(out, 0xFF, c.size);
                return Status::Value;
            }
            return Text(c, out, TransactionType(code));
        }
        case 5:
            return Text(c, out, StockMovementType(U8(r, off)));
        case 11:
            return Text(c, out, InvoiceTypeName(U8(r, off)));
        case 12:
            return Text(c, out, InvoiceOrCredit(U8(r, off)));
        case 13:
            return Text(c, out, OrderOrQuote(U8(r, off), true));
        case 14:
            return Text(c, out, OrderOrQuote(U8(r, off), false));
        case 131:
            return Number(c, out, AllocatedStatus(U8(r, off)));
        case 132:
            return Text(c, out, OrderStatusLabel(AllocatedStatus(U8(r, off))));
        case 133:
            return Number(c, out, DespatchStatus(U8(r, off)));
        case 134:
            return Text(c, out, DespatchStatusLabel(DespatchStatus(U8(r, off))));
        case 135:
            return Number(c, out, OrderStatus(U8(r, off)));
        case 136:
            return Text(c, out, OrderStatusLabel(OrderStatus(U8(r, off))));
        case 137:
            return Number(c, out, DeliveryStatus(U8(r, off)));
        case 138:
            return Text(c, out, DespatchStatusLabel(DeliveryStatus(U8(r, off))));
        case 181:
            return Text(c, out, DepreciationMethod(S16(r, off)));
        case 373:
            return Text(c, out, CreditPosition(S16(r, off)));
        case 46:
            return Text(c, out, U8(r, off) != 0 ? "Y" : "N");
        case 53:  // an unset flag is the empty text, as a fetch returns it
            return Text(c, out, U8(r, off) != 0 ? "Y" : "");
        case 45:
        case 51:
            return Text(c, out, U8(r, off) != 0 ? "R" : "N");
        case 47:
            return Text(c, out, PaidStatus(U8(r, kHdrPaidFlag) != 0, F64(r, kHdrPaid)));
        case 56:
            return Text(c, out, PaidStatus(U8(r, kSplitPaidFlag) != 0, F64(r, kSplitPaid)));
        case 110: {
            const uint16_t code = U16(r, off);
            if (code == 65535) return Text(c, out, "");
            std::snprintf(buf, sizeof buf, "T%u", unsigned(code));
            return Text(c, out, buf);
        }
        case 183:
            return Number(c, out, static_cast<uint8_t>(U8(r, off) + 1));
        case 306: {
            char text[64];
            FieldText(r, off, c.size, text, sizeof text);
            const char* p = text;
            while (*p == ' ') ++p;
            return Text(c, out, p);
        }
        case 307: {
            char text[2] = {static_cast<char>(U8(r, off)), '\0'};
            TrimTrailing(text);  // a blank type is the empty text, as a fetch returns it
            return Text(c, out, text);
        }
        case 350:
            return Number(c, out, U8(r, off) & 1);
        case 351:
            return Number(c, out, (U8(r, off) >> 1) & 1);

        // ---- record numbers ----
        case schema::kKindRecordNumber:
        case schema::kKindRecordNumberAlso:
            return Number(c, out, recno);
        case 4:
            return Number(c, out, double(recno) - 1);
        case 6:
        case 7: {
            const uint16_t m = tr.src.wJoinTable;
            const auto& tables = tr.s.exec.run.tables;
            return Number(c, out, m < tables.size() ? tables[m].dwRecord : 0);
        }
        case 371:
        case 372: {
            if (!tr.hasFiles()) return Number(c, out, 0);
            const int file =
                kind == 371 ? int(store::kSplitsFile) : int(schema::file::SPLITSHI_DTH);
            const uint32_t first = U32(r, kHdrFirstSplit);
            return Number(
                c, out, first == 0 ? 0 : RecordU32(ds, tr.files(), file, first, kSplitTranNumber));
        }

        // ---- related records ----
        case 15: {
            const uint16_t n = U16(r, off);
            if (n >= 99 || !tr.hasFiles()) return Text(c, out, "");
            return Text(c, out, RecordText(ds, tr.files(), kAccountStatusFile, n + 1u, 0, 61));
        }
        case 119: {
            const uint16_t n = U16(r, off);
            if (n == 0 || n >= 1000 || !tr.hasFiles()) return Text(c, out, "");
            return Text(c, out,
                        RecordText(ds, tr.files(), schema::file::DEPARTM_DTA, n + 1u, 0, 61));
        }
        case 166: {
            const uint16_t n = U16(r, off);
            if (n < 1 || n > 999 || !tr.hasFiles()) return Text(c, out, "");
            return Text(c, out, RecordText(ds, tr.files(), schema::file::STKCAT_DTA, n, 0, 61));
        }
        case 330: {
            const uint16_t n = U16(r, off);
            if (n >= 99 || !tr.hasFiles()) return Text(c, out, "");
            return Text(c, out, RecordText(ds, tr.files(), kCourierFile, n, 0, 61));
        }
        case 65: {
            char code[kCodeLen + 1];
            FieldText(r, kHdrBankCode, kCodeLen, code, sizeof code);
            if (!tr.hasFiles()) return Text(c, out, "");
            return Text(c, out, NominalNameByCode(ds, tr.files(), code));
        }
        case 9: {
            char code[32];
            TrimmedFieldText(r, 0, 31, code, sizeof code);
            const char* description = "";
            double qty;
            if (tr.hasFiles() && StockByCode(ds, tr.files(), code, &description, &qty))
                return Text(c, out, description);
            // Not a stock item (service, text or message line): its own description.
            return FieldAsText(c, r, 31, 61, out);
        }
        case 340: {
            if (!tr.hasFiles()) return Text(c, out, "");
            MemoText(tr.files(), kContactMemoFile, U32(r, off), reinterpret_cast<char*>(out),
                     MaxChars(c) + 1);
            return Status::Value;
        }

        // ---- audit headers and splits ----
        case 80:
            return AccountRef(c, r, out);
        case 49:
            return AccountRef(c, SplitHeader(tr), out);
        case 50:
            return FieldAsText(c, SplitHeader(tr), kHdrBankCode, kCodeLen, out);
        case 48:
            return FieldAsText(c, SplitHeader(tr), kHdrInvRef, kCodeLen, out);
        case 52: {
            char text[64];
            if (TrimmedFieldText(r, off, 61, text, sizeof text) > 0) return Text(c, out, text);
            return Text(c, out, StatementLabel(cx, U8(r, 0)));
        }
        case 44:
            return Text(c, out, VatFlag(r, cx));
        case 66:
            return Number(
                c, out,
                OutstandingAmount(U8(r, 0), F64(r, kHdrNet), F64(r, kHdrTax), F64(r, kHdrPaid)));
        case 68:
            return Number(c, out,
                          OutstandingAmount(U8(r, 0), F64(r, kSplitNet), F64(r, kSplitTax),
                                            F64(r, kSplitPaid)));
        case 67: {
            char ref[16];
            TrimmedFieldText(r, kHdrInvRef, kCodeLen, ref, sizeof ref);
            return Number(c, out,
                          PaymentAmount(U8(r, 0), F64(r, kHdrNet), F64(r, kHdrTax),
                                        EqualNoCase(ref, "CANCEL")));
        }
        case 69: {
            char ref[16];
            TrimmedFieldText(SplitHeader(tr), kHdrInvRef, kCodeLen, ref, sizeof ref);
            return Number(c, out,
                          PaymentAmount(U8(r, 0), F64(r, kSplitNet), F64(r, kSplitTax),
                                        EqualNoCase(ref, "CANCEL")));
        }
        case 163: {
            const uint8_t type = U8(r, 0);
            const bool opening = (type == 15 || type == 16) && IsOpeningBalance(r, kHdrDetails);
            return Number(c, out, DateFlag(U16(r, kHdrDate), cx.dates.from, opening));
        }
        case 168:
            return Number(c, out, DateFlag(U16(r, kSplitDate), cx.dates.from, false));
        case 164:
            return Number(c, out, cx.dates.from);
        case 165:
            return Number(c, out, cx.dates.to);
        case 169:
            return Number(c, out, BroughtForwardDate(cx.dates.from));

        // ---- money signing ----
        case 57:
        case 58:
        case 59:
        case 71:
        case 72:
        case 73: {
            static const Signing kHow[] = {Signing::Debit, Signing::Credit, Signing::Signed};
            const Signing how = kHow[(kind - (kind >= 71 ? 71 : 57)) % 3];
            return Signed(AmountAt(r, off), U8(r, 0), rep, how, out);
        }
        case 61:
        case 62:
        case 63:
        case 64:
        case 75:
        case 76:
        case 77:
        case 78: {
            static const Signing kHow[] = {Signing::Debit, Signing::Credit, Signing::Signed,
                                           Signing::Stored};
            const bool header = kind >= 75;
            const Amount gross = header ? Sum(r, kHdrNet, kHdrTax) : Sum(r, kSplitNet, kSplitTax);
            return Signed(gross, U8(r, 0), rep, kHow[kind - (header ? 75 : 61)], out);
        }
        case 79:
            return Signed(Sum(r, kHdrNet, kHdrTax), U8(r, 0), rep, Signing::Bank, out);
        case 354:
            return Signed(Sum(r, kHdrForeignNet, kHdrForeignTax), U8(r, 0), rep, Signing::Bank,
                          out);
        case 352:
            return Signed(Sum(r, kHdrForeignNet, kHdrForeignTax), U8(r, 0), rep, Signing::Signed,
                          out);
        case 353:
            return Signed(Sum(r, kSplitForeignNet, kSplitForeignTax), U8(r, 0), rep,
                          Signing::Signed, out);

        // ---- journal postings ----
        case 31: {
            const uint8_t type = U8(r, 0);
            switch (PostingAccountOf(type, rep)) {
                case PostingAccount::Split:
                    return FieldAsText(c, r, kSplitNominal, kCodeLen, out);
                case PostingAccount::Debtors:
                    return Text(c, out, cx.control[0]);
                case PostingAccount::Creditors:
                    return Text(c, out, cx.control[1]);
                case PostingAccount::SalesTax:
                    return Text(c, out, cx.control[2]);
                case PostingAccount::PurchaseTax:
                    return Text(c, out, cx.control[3]);
                case PostingAccount::Bank:
                    return FieldAsText(c, SplitHeader(tr), kHdrBankCode, kCodeLen, out);
            }
            return Text(c, out, "");
        }
        case 35:
        case 36: {
            const uint8_t type = U8(r, 0);
            const size_t netOff = kind == 35 ? kSplitNet : kSplitForeignNet;
            const size_t taxOff = kind == 35 ? kSplitTax : kSplitForeignTax;
            const Amount net = AmountAt(r, netOff), tax = AmountAt(r, taxOff);
            const Amount a{PostingAmount(net.v, tax.v, type, rep), net.null || tax.null};
            return Signed(a, type, rep, Signing::Signed, out);
        }

        // ---- aged balances ----
        case 81:
        case 82:
        case 83:
        case 91:
        case 92:
        case 93:
        case 94:
        case 95:
        case 96:
        case 97:
        case 98: {
            const int i = AgedIndexOf(kind);
            return i < 0 ? Null() : Number(c, out, ds.aged.base[size_t(i)]);
        }
        case 360:
        case 361:
        case 362:
        case 363:
        case 364:
        case 365:
        case 366:
        case 367:
        case 368:
        case 369:
        case 370:
            return Number(c, out, ds.aged.foreign[size_t(ForeignAgedIndex(kind))]);

        // ---- invoices, orders and items ----
        case 142:
        case 143:
        case 144:
        case 145:
        case 146:
        case 147:
        case 148:
        case 150:
        case 151:
        case 152:
        case 153:
        case 154:
        case 155:
        case 156: {
            double v = 0;
            InvoiceTotal(kind, r, &v);
            return Number(c, out, v);
        }
        case 281:
        case 282:
        case 283:
        case 284:
        case 285:
            return Number(c, out, ds.taxSlots[kind - 281u].rate);
        case 291:
        case 292:
        case 293:
        case 294:
        case 295:
            return Number(c, out, RoundMoney(ds.taxSlots[kind - 291u].net, 2));
        case 301:
        case 302:
        case 303:
        case 304:
        case 305:
            return Number(c, out, RoundMoney(ds.taxSlots[kind - 301u].tax, 2));
        case 8:
            return Number(c, out, LineKind(r));
        case 41:
            return LineKind(r) == 1 ? Null() : Stored(c, r, off, out);
        case 42:
            return LineKind(r) == 1 ? Stored(c, r, off, out) : Null();
        case 43:
            return LineKind(r) == 0 ? Null() : ItemText(tr, c, r, out);
        case 141:
        case 149: {
            const Amount g = kind == 141 ? Sum(r, 332, 340) : Sum(r, kItemNet, kItemTax);
            if (g.null) return Null();
            return Number(c, out, RoundMoney(g.v, 2));
        }
        case 261: {
            if (ds.messageLine) return Null();
            double v = F64(r, 279);
            if (ds.creditNote) v = -v;
            return Number(c, out, v);
        }
        case 262:
            return ds.messageLine ? Null() : Number(c, out, F64(r, 271));
        case 263:
            return ds.messageLine ? Null()
                                  : Number(c, out, RoundMoney(F64(r, 356) - F64(r, 364), 2));

        // ---- stock ----
        case 111:
            return FieldAsText(c, r, 0, 31, out);
        case 112:
            return FieldAsText(c, r, kStockComponentCodes + 31 * size_t(rep), 31, out);
        case 113: {
            char code[32];
            TrimmedFieldText(r, kStockComponentCodes + 31 * size_t(rep), 31, code, sizeof code);
            const int indent = std::min(2 * ComponentLevel(r), 40);
            std::snprintf(buf, sizeof buf, "%*s%s", indent, "", code);
            return Text(c, out, buf);
        }
        case 114:
            return Number(c, out, F64(r, kStockComponentQty + 8 * size_t(rep)));
        case 115:
            return Number(c, out, ComponentLevel(r));
        case 116:
            return Number(c, out, FieldBlank(r, kStockComponentCodes, 31) ? 1 : 0);
        case 308:
            return Text(c, out, FieldBlank(r, kStockComponentCodes, 31) ? "N" : "Y");
        case 118:
            return Number(c, out, ds.makeup);
        case 167:
            return Number(c, out, AverageCost(r));
        case 271:
            return Number(c, out, SignedStockQuantity(r));
        case 182:
            return Number(c, out, NextDepreciation(r));

        // ---- company and periods (the setup record) ----
        case 121:
        case 122:
        case 123:
        case 124:
        case 125: {
            const int k = kind - 120;
            const size_t first = off - size_t(k - 1) * kAddressLine;
            char text[64];
            CompactAddressLine(r, first, k, text, sizeof text);
            return Text(c, out, text);
        }
        case 251: {
            if (U8(r, kSetupPrintAddress) == 0) return Text(c, out, "");
            return FieldAsText(c, r, off, 61, out);
        }
        case 252:
        case 253:
        case 254:
        case 255:
        case 256: {
            char text[64] = {};
            if (U8(r, kSetupPrintAddress) != 0)
                CompactAddressLine(r, kSetupAddress, kind - 251, text, sizeof text);
            return Text(c, out, text);
        }
        case 171:
            return Text(c, out, U16(r, kSetupEndOfReport) != 0 ? "End of Report" : "");
        case 172:
        case 173:
        case 174:
        case 175:
            return Text(c, out, cx.labels[kind - 172]);
        case 176: {
            const uint8_t m = U8(r, kSetupStartMonth);
            return Number(c, out, m <= 11 ? m + 1 : 0);
        }
        case 177: {
            const uint16_t y = U16(r, kSetupYear);
            return Number(c, out, y < 1900 ? y + 1900 : y);
        }
        case 310:
        case 311:
        case 312:
        case 313:
        case 314:
        case 315:
        case 316:
        case 317:
        case 318:
        case 319:
        case 320:
        case 321:
        case 322:
        case 323:
        case 324:
            return Text(c, out, cx.control[kind - 310]);
        case 161:
            return Number(c, out, rep);
        case 162:
            PeriodDescription(rep, U8(r, kSetupStartMonth), U16(r, kSetupYear), buf, sizeof buf);
            return Text(c, out, buf);

        // ---- charts of accounts ----
        case 21:
            return Number(c, out, ds.chart);
        case 22:
            return Number(c, out, recno == 0 ? 0 : ((recno - 1) % 720) / 80 + 1);
        case 25: {
            if (recno == 0) return Number(c, out, 0);
            const uint32_t category = ((recno - 1) % 720) / 80 + 1;
            const uint32_t line = ((recno - 1) % 720) % 80;
            return Number(c, out, (category == 6 || category == 7) && line >= 70 ? 1 : 0);
        }
        case 23:
            return Number(c, out, rep + 1.0);
        case 24:
            return FieldAsText(c, r, (rep + 1) * 61u, 61, out);

        // ---- tax codes (row i is entry i of the tax table) ----
        case 101:
            std::snprintf(buf, sizeof buf, "T%u", unsigned(rep));
            return Text(c, out, buf);
        case 103:
        case 104:
        case 105:
        case 106:
        case 107:
        case 108:
        case 109: {
            const size_t e = 100 + 80 * size_t(rep);
            switch (kind) {
                case 103:
                    return Number(c, out, F64(r, e));
                case 104:
                    return Number(c, out, U8(r, e + 8));
                case 105:
                    return Number(c, out, U8(r, e + 9));
                case 106:
                    return Number(c, out, U8(r, e + 10));
                case 107:
                    return Number(c, out, U8(r, e + 11));
                case 108: {
                    const uint8_t rel = U8(r, e + 11);
                    return Number(c, out, rel < kTaxCodes ? F64(r, 100 + 80 * size_t(rel)) : 0.0);
                }
                default:
                    return FieldAsText(c, r, e + 12, 61, out);
            }
        }

        // ---- VAT ----
        case 203:
            return Text(c, out, VatBoxDescription(S16(r, off)));
        case 211:
        case 212:
        case 213:
        case 214:
            return Text(c, out, VatSummaryHeading(kind, S16(r, 0)));
        case 201:
        case 202:
        case 204:
        case 205:
        case 206:
        case 207:
        case 208:
        case 209: {
            if (rep >= ds.vatCount) return Null();
            const VatLine& l = ds.vat[rep];
            switch (kind) {
                case 201:
                    return Number(c, out, l.amount);
                case 202:
                    return Number(c, out, l.box);
                case 204:
                    return Number(c, out, l.tran);
                case 205:
                    return Text(c, out, VatTranName(l.tran));
                default:
                    return Number(c, out, l.tran == kind - 205u ? l.amount : 0.0);
            }
        }
        case 210:
            // The line's own inclusion (lines worked out from allocations
            // take their settled documents' codes); the split's otherwise.
            if (rep < ds.vatCount) return Number(c, out, ds.vat[rep].included ? 1 : 0);
            return Number(c, out, TaxCodeInReturn(r, cx) ? 1 : 0);

        default:
            return Null();
    }
}

bool KindWantsHeader(uint16_t kind) {
    return kind == 31 || kind == 48 || kind == 49 || kind == 50 || kind == 69;
}

bool KindWantsAging(uint16_t kind) {
    return (kind >= 81 && kind <= 98) || (kind >= 360 && kind <= 370);
}

bool KindWantsTaxAnalysis(uint16_t kind) {
    return kind >= 281 && kind <= 305;
}

}  // namespace vantor::decode
