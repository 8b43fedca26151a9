#pragma once
// The dictionary of virtual tables: constant table lists, the relationship
// table, the connection's table list and the name lookups.
//
// Names as clients see and write them: the dictionary joins words with "_";
// the connection's separator character (DBC::cSeparator, "_" by default, a
// blank with "SeparatorSpace") takes its place in names a client writes and in
// names the catalog reports. Lookups compare without regard to case and at most
// kMaxNameLen characters.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "schema/tabledef.h"

namespace vantor::schema {

// Index value (TABLEDEF::indexFile, COLUMNDEF::keyIndex) that marks a key that
// is the record number itself: key value n selects record n directly.
inline constexpr uint16_t kRecordNumberKey = 0x8001;

// Scale codes resolved at run time from the setup record: the company's unit
// decimal places (COMPANY.UNIT_DECIMAL_PLACE) and quantity decimal places
// (COMPANY.QTY_DECIMAL_PLACE).
inline constexpr uint16_t kScaleUnitDecimals = 101;
inline constexpr uint16_t kScaleQtyDecimals = 102;

// Names compare over at most this many characters.
inline constexpr size_t kMaxNameLen = 32;

// Table ids (TABLEDEF::id, COLUMNDEF::tableOnly, access rights, row and join rules).
namespace table {
enum : uint16_t {
    COMPANY = 1,
    PERIOD = 2,
    SALES_LEDGER = 11,
    PURCHASE_LEDGER = 12,
    NOMINAL_LEDGER = 13,
    AUDIT_HEADER = 21,
    AUDIT_SPLIT = 22,
    AUDIT_JOURNAL = 23,
    AUDIT_VAT = 24,
    AUDIT_USAGE = 25,
    DEPARTMENT = 31,
    BANK = 32,
    STOCK = 41,
    STOCK_TRAN = 42,
    STOCK_CAT = 43,
    STOCK_COMP = 44,
    INVOICE = 51,
    SALES_ORDER = 52,
    PURCHASE_ORDER = 53,
    RECURRING = 61,
    FIXED_ASSET = 62,
    PREPAYMENT = 63,
    ACCRUAL = 64,
    FIXED_ASSET_CAT = 65,
    INVOICE_ITEM = 71,
    SOP_ITEM = 72,
    POP_ITEM = 73,
    CHART_LIST = 81,
    CAT_TITLE = 82,
    CATEGORY = 83,
    TAX_CODE = 84,
    REMITTANCE = 91,
    UPDATE_LEDGER = 92,
    VAT_SUMMARY = 93,
    VAT_RETURN = 94,
    SALES_CONTACT = 101,
    PURCHASE_CONTACT = 102,
    SALES_DEL_ADDR = 111,
    PURCHASE_DEL_ADDR = 112,
    COMPANY_DEL_ADDR = 113,
    PRICE = 121,
    PRICE_LIST = 122,
    GRN_ITEM = 123,
    CURRENCY = 124,
    PROJECT = 125,
    PROJECT_TRAN = 126,
    PROJECT_ONLY_TRAN = 127,
    PROJECT_STATUS = 128,
    PROJECT_RESOURCE = 129,
    PROJECT_RESOURCE_TYPE = 130,
    PROJECT_COST_CODE = 131,
    PROJECT_REVENUE_CODE = 132,
    GDN_ITEM = 133,
    AUDIT_HISTORY_HEADER = 134,
    AUDIT_HISTORY_SPLIT = 135,
    AUDIT_HISTORY_USAGE = 136,
    CLEAR_AUDIT_TRAIL_EVENT = 137,
    CLEARED_TRAN_RANGE = 138,
    INTRASTAT = 139,
    COUNTRY_CODE = 140,
    DISPUTE_REASON = 141,
};
}  // namespace table

// File numbers of the company's data file set that the dictionary refers to
// (as data file, table index or column key), named after the files, and the
// generated-file slots whose names are made at run time.
namespace file {
enum : uint16_t {
    SETUP_DTA = 0,
    INVOICE_DTA = 1,
    INVINDEX_DTA = 2,
    INVITEM_DTA = 3,
    STOCK_DTA = 4,
    STKINDEX_DTA = 5,
    STKTRANS_DTA = 6,
    STKCAT_DTA = 7,
    SALES_DTA = 8,
    PURCHASE_DTA = 9,
    NOMINAL_DTA = 10,
    BANK_DTA = 11,
    HEADER_DTA = 12,
    SALINDEX_DTA = 13,
    PURINDEX_DTA = 14,
    NOMINDEX_DTA = 15,
    BNKINDEX_DTA = 16,
    CATEGORY_DTA = 17,
    ACCOUNT_DTA = 18,
    DEPARTM_DTA = 19,
    CURRENCY_DTA = 20,
    RECUR_DTA = 21,
    PREPAY_DTA = 22,
    ACCRUAL_DTA = 23,
    SAORDER_DTA = 25,
    SAOINDEX_DTA = 26,
    SAOITEM_DTA = 27,
    PUORDER_DTA = 28,
    PUOINDEX_DTA = 29,
    PUOITEM_DTA = 30,
    ASTINDEX_DTA = 33,
    ASTDATA_DTA = 34,
    ASTCAT_DTA = 35,
    SPLITS_DTA = 36,
    USAGE_DTA = 37,
    CONTACT_DTA = 38,
    CONTINDA_DTA = 40,
    PRLST_DTA = 56,
    PRLSTIDX_DTA = 57,
    PRICE_DTA = 58,
    PRICEIDX_DTA = 59,
    SALDA_DTA = 60,
    PURDA_DTA = 62,
    COMDA_DTA = 64,
    GNDATA_DTA = 66,
    COUNTRY_DTA = 70,
    CTRYIDX_DTA = 71,
    DISPREAS_DTA = 82,
    PROJECT_DTA = 83,
    PROJIX_DTA = 84,
    PCSTAT_DTA = 86,
    PCSTATIX_DTA = 87,
    PCSUNQIX_DTA = 88,
    PCRESRCE_DTA = 89,
    PCRESIX_DTA = 90,
    PCRSUNIX_DTA = 91,
    PCCOSTCD_DTA = 92,
    PCCOSTIX_DTA = 93,
    PCCUNQIX_DTA = 94,
    PCREVCD_DTA = 95,
    PCREVIX_DTA = 96,
    PCRUNQIX_DTA = 97,
    PCTRANS_DTA = 98,
    PCTRANIX_DTA = 99,
    PCONTRNS_DTA = 100,
    PCONTRNX_DTA = 101,
    PCRTYPE_DTA = 102,
    PCRTYPIX_DTA = 103,
    GDNDATA_DTA = 104,
    SPLITIDX_DTA = 108,
    CATEVDAT_DTA = 109,
    CATEVIDX_DTA = 110,
    CLTRADAT_DTA = 111,
    PCTRNPIX_DTA = 112,
    HEADERHI_DTH = 131,
    SPLITSHI_DTH = 132,
    SPLHIIDX_DTH = 133,
    USAGEHI_DTH = 134,
    INTRASTD_DTA = 136,
    // Generated-file slots.
    SLOT_REMITTANCE = 54,    // output file of stem key 1
    SLOT_UPDATE = 140,       // output file of stem key 2
    SLOT_CHART = 141,        // the chart-of-accounts file being read
    SLOT_VAT_SUMMARY = 142,  // output file of stem key 6
    SLOT_VAT_RETURN = 143,   // output file of stem key 7
};
}  // namespace file

// Constant table lists, each ended by an all-zero entry: the 60 tables of the
// base list and the one-entry REMITTANCE list.
extern const TABLEDEF kBaseTables[];
extern const TABLEDEF kRemittanceTables[];

// One row of the relationship table. Only linked rows take part in join
// planning: an equality between the master column of the master table and the
// detail column of the detail table (either side first) makes the detail
// follow the master through the relationship id.
//
// A join along a relationship gives the master's own detail rows, whichever
// way the tables are read: where the detail table holds rows of several
// masters under one key (the audit headers of customers and suppliers, which
// may share a reference), the detail's transaction type (record byte 0) must
// lie in [detailTypeFirst, detailTypeLast] as well; 0 and 0 = every type.
struct RELATIONSHIP {
    const char* masterTable = nullptr;  // null ends the table
    const char* detailTable = nullptr;
    const char* masterColumn = nullptr;
    const char* detailColumn = nullptr;
    bool linked = false;
    uint16_t id = 0;
    uint8_t detailTypeFirst = 0;
    uint8_t detailTypeLast = 0;
};
extern const RELATIONSHIP kRelationships[];

// Relationship ids 19 (CAT_TITLE to CATEGORY by CHART) and 20 (by CATEGORY)
// combine to this id when a statement joins by both.
inline constexpr uint16_t kRelationshipChartAndCategory = 21;
// The relationship of a nominal account's journal postings: they depend on
// further files, so the join reads them along their own path.
inline constexpr uint16_t kRelationshipNominalJournal = 12;
// No relationship (SRCTABLE::wLinkKind of a table that is not linked).
inline constexpr uint16_t kNoRelationship = 0xFFFF;

// Whether a join along relationship `id` reads the master's chain of detail
// records (the detail follows the master's current record): every linked
// relationship but those whose details depend on further files.
inline bool LinkFollowsChain(uint16_t id) {
    return id != kNoRelationship && id != kRelationshipNominalJournal &&
           id != kRelationshipChartAndCategory;
}

// The linked relationship that an equality between column `colA` of table
// `tableA` and column `colB` of table `tableB` matches, in either orientation;
// null when none. Names are dictionary names (TABLEDEF::name, COLUMNDEF::name).
// *aIsMaster (when given) tells whether side A is the master.
const RELATIONSHIP* FindLinkedRelationship(const char* tableA, const char* colA, const char* tableB,
                                           const char* colB, bool* aIsMaster = nullptr);

// Whether the column's value is the record number of its table's data file,
// so that a wanted value names the one record to read: the record-number key
// (CURRENCY.NUMBER), and the columns decoded as the record number
// (HEADER_NUMBER of AUDIT_HEADER, SPLIT_NUMBER of AUDIT_SPLIT, AUDIT_VAT and
// AUDIT_JOURNAL, TRAN_NUMBER of STOCK_TRAN, ...) of a table that reads its
// own data file record by record.
bool IsRecordNumberColumn(const TABLEDEF& table, const COLUMNDEF& column);

// Appends a constant table list (up to its all-zero entry) to a connection's
// table list. False ("Out of memory") when it cannot grow. The connection's
// list holds only real entries: iterate it by size.
bool AddTables(std::vector<TABLEDEF>& tables, const TABLEDEF* list);

// Fills a connection's table list at logon: the base list, then REMITTANCE.
// A list left from an earlier connection is replaced. False ("Out of
// memory") when it cannot be had.
bool LoadDictionary(std::vector<TABLEDEF>& tables);

// Name comparison as a client writes names: character by character without
// regard to case; `separator` in the client's name matches "_" in the
// dictionary name; equal when both end together or after kMaxNameLen
// characters. True when the names are equal.
bool CompareName(std::string_view clientName, const char* dictName, char separator);

// The table of a connection's list with that name (CompareName with the
// connection's separator), or null.
const TABLEDEF* FindTable(std::span<const TABLEDEF> tables, std::string_view name, char separator);

// A table of a connection's list by id, or null.
const TABLEDEF* FindTableById(std::span<const TABLEDEF> tables, uint16_t id);

// The column of the table with that name, skipping entries of a shared array
// that belong to another table; null when there is none. Within one table
// column names are unique.
const COLUMNDEF* FindColumn(const TABLEDEF& t, std::string_view name, char separator);

// The dictionary name as clients see it: every "_" replaced by the separator.
std::string ClientName(const char* dictName, char separator);

// The columns of a table in array order, without the entries that belong to
// another table sharing the array: `for (const COLUMNDEF& c : TableColumns(t))`.
class TableColumns {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = COLUMNDEF;
        using difference_type = std::ptrdiff_t;
        using pointer = const COLUMNDEF*;
        using reference = const COLUMNDEF&;

        iterator() = default;
        iterator(const TABLEDEF* t, const COLUMNDEF* c) : t_(t), c_(c) { Skip(); }
        reference operator*() const { return *c_; }
        pointer operator->() const { return c_; }
        iterator& operator++() {
            ++c_;
            Skip();
            return *this;
        }
        iterator operator++(int) {
            iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const iterator& o) const { return c_ == o.c_; }

    private:
        void Skip() {
            while (c_ != nullptr && c_->name != nullptr && !TableHasColumn(*t_, *c_)) ++c_;
            if (c_ != nullptr && c_->name == nullptr) c_ = nullptr;
        }
        const TABLEDEF* t_ = nullptr;
        const COLUMNDEF* c_ = nullptr;
    };

    explicit TableColumns(const TABLEDEF& t) : t_(&t) {}
    iterator begin() const { return iterator(t_, t_->columns); }
    iterator end() const { return iterator(); }

private:
    const TABLEDEF* t_;
};

// Number of columns the table has (after restrictions).
size_t ColumnCount(const TABLEDEF& t);

}  // namespace vantor::schema
