#pragma once
// What record decoding keeps while a statement executes.
//
// ExecContext: data read once per execution and shared by all source tables -
// the setup record, the first "ACCOUNT.DTA" record with its tax table, the
// control account codes, the report dates and the texts of the application's
// settings. The two records are read when a value first needs them
// (decode::FirstRecords), so that an execution whose columns never do reads
// neither file. It lives in the execution's runtime
// (exec::Runtime::decode).
//
// TableState: per source table, the buffers for related records (allocated
// when the table is prepared, reused for every record), the values worked out
// once per record (the split's header, aged balances, tax-rate analysis, VAT
// lines, component counts) and small caches of related-record lookups, so
// that consecutive records referring to the same related record read it once.
// It lives in the table's scan state (exec::TableScan::decode).
//
// This header depends on nothing but the standard library, so that the
// executor's runtime can embed both records.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantor {
struct DBC;
}

namespace vantor::decode {

constexpr size_t kControlAccounts = 15;  // debtors .. suspense (kinds 310 to 324)
constexpr size_t kTaxCodes = 100;        // T0 .. T99
constexpr size_t kCodeLen = 9;           // account reference field: 8 characters and a NUL
constexpr size_t kLabelLen = 61;         // settings texts: 60 characters and a NUL
constexpr uint16_t kNoTable = 65535;     // no table reference
constexpr size_t kTaxSlots = 5;          // lines of the tax-rate analysis
constexpr size_t kMaxVatLines = 4;       // VAT lines one split yields at most
constexpr size_t kStockComponents = 10;  // component slots of a stock record

// One entry of the tax table (first "ACCOUNT.DTA" record, offset 100, 80 bytes each).
struct TaxEntry {
    double rate = 0;          // percent
    bool inReturn = false;    // included in the VAT return
    bool ecSales = false;     // EC sales code
    bool ecPurchase = false;  // EC purchase code
    uint8_t related = 0;      // number of the related code
};

// Which report dates the statement set (statement options 3158 to 3160).
struct ReportDates {
    uint16_t from = 0;   // 0 = none
    uint16_t to = 0;     // 0 = none
    uint16_t asAt = 0;   // 0 = none
    uint16_t today = 0;  // today's day number at the start of the execution
};

struct ExecContext {
    bool loaded = false;
    // The connection whose setup and first accounts records this execution
    // has yet to read (null once they are in place).
    DBC* firstRecordsFrom = nullptr;
    std::vector<uint8_t> setup;    // record 1 of "SETUP.DTA" (zero-filled when unreadable)
    std::vector<uint8_t> account;  // record 1 of "ACCOUNT.DTA" (zero-filled when unreadable)
    std::array<TaxEntry, kTaxCodes> tax{};
    char control[kControlAccounts][kCodeLen + 1] = {};  // control account codes, trimmed
    ReportDates dates;
    bool vatCash = false;      // setup byte 3360: VAT cash accounting
    uint16_t vatCashMode = 0;  // the connection's VAT cash mode (0, 1 or 2)
    // "InvText", "CrdText", "DiscText", "PayText".
    char labels[4][kLabelLen + 1] = {};
};

// The aged balance block of one transaction: for base and foreign currency
// the total, buckets 1 (future) to 6 (older), then the cumulative values
// current-and-beyond, first-, second- and third-and-beyond.
struct AgedBlock {
    uint16_t agingDate = 0;
    uint16_t asAtDate = 0;
    std::array<double, 11> base{};
    std::array<double, 11> foreign{};
};

// Indexes into AgedBlock::base / foreign.
enum AgedIndex : size_t {
    kAgedTotal = 0,
    kAgedFuture = 1,   // bucket 1
    kAgedCurrent = 2,  // bucket 2
    kAged1 = 3,        // bucket 3, first period
    kAged2 = 4,        // bucket 4
    kAged3 = 5,        // bucket 5
    kAgedOlder = 6,    // bucket 6
    kAgedCumCurrent = 7,
    kAgedCum1 = 8,
    kAgedCum2 = 9,
    kAgedCum3 = 10,
};

struct TaxSlot {
    double rate = 0;
    double net = 0;
    double tax = 0;
};

// One line of a split on the VAT return (an AUDIT_VAT row).
struct VatLine {
    uint16_t box = 0;   // 1 .. 9
    uint16_t tran = 0;  // 1 invoice, 2 credit, 3 bank, 4 journal
    double amount = 0;
    bool included = false;  // its tax code is included in the VAT return
};

// A remembered related-record lookup: the record (or key) it was made for
// and the text it gave.
struct LookupEntry {
    int32_t file = -1;    // file number, or a code of the kind of lookup; -1 = empty
    uint32_t rec = 0;     // record number (record lookups)
    uint32_t off = 0;     // offset of the field read (record lookups)
    char key[32] = {};    // key text (key lookups)
    char text[64] = {};   // the text found, empty when none
    double value = 0;     // a number found
    uint32_t number = 0;  // a whole number found
    bool found = false;
};

constexpr size_t kLookupCacheSize = 8;

struct TableState {
    uint16_t id = 0;  // table id (schema::table)

    // Per-record work the bound columns ask for.
    bool wantHeader = false;       // the split's header record
    bool wantAging = false;        // aged balances
    bool wantTaxAnalysis = false;  // tax-rate analysis over the item chain
    bool wantMakeup = false;       // stock quantity the components can make up

    // Where related records come from.
    uint16_t headerMaster = kNoTable;   // reference whose record is the split's header
    uint16_t invoiceMaster = kNoTable;  // INVOICE reference the items follow
    bool invoiceByLookup = false;       // items joined to INVOICE without a link

    std::vector<uint8_t> header;  // the split's header record (own read)
    uint32_t headerRec = 0;       // its record number; 0 = none read
    bool headerValid = false;
    std::vector<uint8_t> aux;    // one related record at a time
    std::vector<uint8_t> chain;  // records along chains (items, splits, usages)
    std::vector<uint8_t> link;   // usages along a split's chain

    // Values of the current record.
    uint8_t lineKind = 0;              // item line kind (0, 1, 2)
    bool messageLine = false;          // item message line
    bool creditNote = false;           // item of a credit note (amounts negated)
    uint32_t creditInvoiceNumber = 0;  // invoice the credit-note test was last made for
    bool creditInvoiceKnown = false;
    bool creditInvoiceIsCredit = false;
    AgedBlock aged;
    std::array<TaxSlot, kTaxSlots> taxSlots{};
    std::array<VatLine, kMaxVatLines> vat{};
    uint32_t vatCount = 0;
    uint32_t components = 0;  // STOCK_COMP: component slots in use
    double makeup = 0;        // QTY_MAKEUP of the current stock record

    // CATEGORY: the chart whose file is being read.
    uint32_t chart = 0;

    // Related-record lookups, each remembered for the next records.
    std::array<LookupEntry, kLookupCacheSize> cache{};
    size_t cacheNext = 0;
};

}  // namespace vantor::decode
