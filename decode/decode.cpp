// Record decoding as the executor uses it: preparing a source table for an
// execution (buffers, what its bound columns need, the per-execution
// context), the companion files a table's decoding reads, the rows a record
// yields, moving a chart scan on to the next chart file, and filling the
// column slots of a row with the null rules and trimming.

#include "decode/decode.h"

#include <algorithm>
#include <cstring>

#include "decode/columns.h"
#include "decode/context.h"
#include "decode/lookups.h"
#include "decode/table.h"
#include "schema/decode_kinds.h"
#include "schema/dictionary.h"
#include "store/fileset.h"
#include "value/convert.h"

namespace vantor::decode {

namespace table = schema::table;
namespace file = schema::file;

namespace {

// Room for any related record decoding reads ("STOCK.DTA" is the longest).
constexpr size_t kRelatedRecordLen = 4096;

bool NeverNull(const TABLEDEF& def, int16_t type) {
    if (def.id == table::UPDATE_LEDGER) return false;
    return type == SQL_TINYINT || type == SQL_LONGVARCHAR || type == SQL_INTEGER ||
           type == SQL_SMALLINT;
}

bool IsSplitTable(uint16_t id) {
    return id == table::AUDIT_SPLIT || id == table::AUDIT_JOURNAL || id == table::AUDIT_VAT;
}

// Whether a table of the statement shows control account codes.
bool ShowsControls(const sql::CompiledStatement& cs) {
    for (const sql::SRCTABLE& st : cs.tables)
        if (st.table && (st.table->id == table::COMPANY || st.table->id == table::AUDIT_JOURNAL))
            return true;
    return false;
}

// Whether column slot i is the column `name` of a reference to table `id`.
bool SlotIs(const sql::CompiledStatement& cs, uint16_t i, uint16_t id, const char* name) {
    if (i >= cs.slots.size()) return false;
    const sql::ColumnSlot& slot = cs.slots[i];
    if (slot.column == nullptr || slot.wTable >= cs.tables.size()) return false;
    const TABLEDEF* def = cs.tables[slot.wTable].table;
    return def != nullptr && def->id == id && std::strcmp(slot.column->name, name) == 0;
}

// Whether the statement joins item reference t to an INVOICE reference by
// invoice number (an equality of the two INVOICE_NUMBER columns).
bool JoinedToInvoice(const sql::CompiledStatement& cs, uint16_t t) {
    for (const sql::ExprNode& n : cs.nodes) {
        if (n.wOp != sql::OP_EQ || n.left.wKind != sql::VAL_FIELD ||
            n.right.wKind != sql::VAL_FIELD)
            continue;
        for (int side = 0; side < 2; ++side) {
            const uint16_t item = side == 0 ? n.left.wIndex : n.right.wIndex;
            const uint16_t inv = side == 0 ? n.right.wIndex : n.left.wIndex;
            if (SlotIs(cs, item, table::INVOICE_ITEM, "INVOICE_NUMBER") &&
                cs.slots[item].wTable == t && SlotIs(cs, inv, table::INVOICE, "INVOICE_NUMBER"))
                return true;
        }
    }
    return false;
}

// Points the table's own chart file at the first chart and holds it open for
// the scan (a missing or unreadable chart file reads as empty).
void StartCharts(STMT& s, exec::TableScan& ts) {
    if (s.lpDbc == nullptr || ts.data == nullptr) return;
    store::FileSet& fs = s.lpDbc->fileSet;
    uint32_t chart = 0;
    if (store::StartCategoryFile(fs, &chart, ts.data) != 0)
        store::OpenDataFile(ts.data, store::OF_READ, store::OF_SHARE_DENY_WRITE);
    ts.decode.chart = chart;
    ts.ForgetRun();
}

// After the last chart (or when the scan may stop early): back to the first
// chart, so that the next scan of the table starts there. The records the
// scan read from the last chart are forgotten with it.
void RewindCharts(STMT& s, exec::TableScan& ts) {
    store::FileSet& fs = s.lpDbc->fileSet;
    uint32_t first = 0;
    if (store::NextChart(fs, &first) == 0 || first == ts.decode.chart) return;
    ts.ForgetRun();
    if (store::SwitchCategoryFile(fs, first, ts.data)) ts.decode.chart = first;
}

}  // namespace

size_t SlotSize(const COLUMNDEF& column) {
    if (column.sqlType == SQL_LONGVARCHAR) return exec::kMaxLongText + 1;
    // Computed values may be wider than the stored field they start from.
    return std::max<size_t>(size_t(column.size) + 1, 64);
}

int PrepareTable(STMT& s, uint16_t t) {
    sql::CompiledStatement& cs = s.compiled;
    exec::Runtime& run = s.exec.run;
    const sql::SRCTABLE& src = cs.tables[t];
    const TABLEDEF& def = *src.table;
    exec::TableScan& ts = run.tables[t];
    ts.record.assign(def.recordLength, 0);
    // The setup record, the first accounts record and the control accounts are
    // read once per execution, before the first table is prepared.
    if (t == 0) LoadContext(run.decode, s, ShowsControls(cs));

    TableState& ds = ts.decode;
    ds = TableState{};
    ds.id = def.id;
    for (const sql::ColumnSlot& slot : cs.slots) {
        if (slot.wTable != t || slot.column == nullptr) continue;
        const uint16_t traits = schema::KindTraits(slot.column->kind);
        if (IsSplitTable(def.id) && (traits & schema::kTraitSplitHeader)) ds.wantHeader = true;
        if (traits & schema::kTraitAging) ds.wantAging = true;
        if (traits & schema::kTraitTaxAnalysis) ds.wantTaxAnalysis = true;
        if (traits & schema::kTraitMakeup) ds.wantMakeup = true;
    }
    const uint16_t m = src.wJoinTable;
    const bool linked = src.wLinkKind != sql::kNone && m < cs.tables.size() && m != t &&
                        cs.tables[m].table != nullptr;
    if (ds.wantHeader) {
        // The master of a header-to-split link already holds the header.
        if (linked && (src.wLinkKind == 7 || src.wLinkKind == 11 || src.wLinkKind == 14) &&
            cs.tables[m].table->id == table::AUDIT_HEADER)
            ds.headerMaster = m;
        else
            ds.header.assign(kRelatedRecordLen, 0);
    }
    if (def.id == table::INVOICE_ITEM) {
        if (linked && src.wLinkKind == 3 && cs.tables[m].table->id == table::INVOICE)
            ds.invoiceMaster = m;
        else
            ds.invoiceByLookup = JoinedToInvoice(cs, t);
    }
    ds.aux.assign(kRelatedRecordLen, 0);
    // Records along chains: items, splits and usages (VAT lines of cash
    // accounting read the splits their usages settle).
    const bool vat = def.id == table::AUDIT_VAT;
    if (ds.wantTaxAnalysis || ds.wantAging || vat) ds.chain.assign(kRelatedRecordLen, 0);
    if (ds.wantAging || vat) ds.link.assign(kRelatedRecordLen, 0);
    if (def.id == table::CATEGORY) StartCharts(s, ts);
    return 0;
}

namespace {

// Files a table's decoding reads whatever its columns: records along its
// chains, the related records its derived values come from.
void StructuralCompanions(uint16_t id, std::vector<int>& files) {
    auto add = [&](std::initializer_list<int> list) {
        for (int n : list) files.push_back(n);
    };
    switch (id) {
        case table::COMPANY:
            add({file::NOMINAL_DTA});
            break;
        case table::AUDIT_HEADER:
            add({file::SPLITS_DTA, file::USAGE_DTA, file::NOMINAL_DTA, file::NOMINDEX_DTA});
            break;
        case table::AUDIT_SPLIT:
        case table::AUDIT_JOURNAL:
        case table::AUDIT_VAT:
            add({file::HEADER_DTA, file::USAGE_DTA});
            break;
        case table::AUDIT_HISTORY_HEADER:
            add({file::SPLITSHI_DTH});
            break;
        case table::STOCK:
            add({file::STKINDEX_DTA});
            break;
        case table::INVOICE:
            add({file::INVITEM_DTA});
            break;
        case table::SALES_ORDER:
            add({file::SAOITEM_DTA});
            break;
        case table::PURCHASE_ORDER:
            add({file::PUOITEM_DTA});
            break;
        case table::INVOICE_ITEM:
            add({file::STOCK_DTA, file::STKINDEX_DTA, file::INVOICE_DTA, file::INVINDEX_DTA});
            break;
        default:
            break;
    }
}

// The file a column of a kind reads its value from by a number or pointer in
// the record (a name by its number, a text by its first record). Only a
// statement with such a column needs the file.
struct LookupFile {
    schema::DecodeKind kind;
    int file;
};
constexpr LookupFile kLookupFiles[] = {
    {schema::DecodeKind::AccountStatusText, kAccountStatusFile},
    {schema::DecodeKind::DepartmentName, file::DEPARTM_DTA},
    {schema::DecodeKind::StockCategoryName, file::STKCAT_DTA},
    {schema::DecodeKind::CourierName, kCourierFile},
    {schema::DecodeKind::ContactNotes, kContactMemoFile},
    {schema::DecodeKind::ItemText, kLineTextFile},
};

}  // namespace

int LookupFileOf(uint16_t kind) {
    for (const LookupFile& l : kLookupFiles)
        if (static_cast<uint16_t>(l.kind) == kind) return l.file;
    return -1;
}

void CompanionFiles(const sql::CompiledStatement& cs, uint16_t t, std::vector<int>& files) {
    if (t >= cs.tables.size() || cs.tables[t].table == nullptr) return;
    StructuralCompanions(cs.tables[t].table->id, files);
    for (const sql::ColumnSlot& slot : cs.slots) {
        if (slot.wTable != t || slot.column == nullptr) continue;
        const int n = LookupFileOf(slot.column->kind);
        if (n >= 0 && std::find(files.begin(), files.end(), n) == files.end()) files.push_back(n);
    }
}

uint32_t RowsInRecord(STMT& s, uint16_t t) {
    if (t >= s.compiled.tables.size() || t >= s.exec.run.tables.size() ||
        s.compiled.tables[t].table == nullptr)
        return 1;
    TableRef tr(s, t);
    return PrepareRecord(tr);
}

bool NextSubFile(STMT& s, uint16_t t) {
    if (t >= s.compiled.tables.size() || t >= s.exec.run.tables.size() || s.lpDbc == nullptr)
        return false;
    const sql::SRCTABLE& src = s.compiled.tables[t];
    if (src.table == nullptr || src.table->id != table::CATEGORY) return false;
    exec::TableScan& ts = s.exec.run.tables[t];
    TableState& ds = ts.decode;
    // Joined to CAT_TITLE by chart: no later chart holds the master's rows.
    const auto& tables = s.exec.run.tables;
    if (src.wLinkKind == schema::kRelationshipChartAndCategory && src.wJoinTable < tables.size() &&
        ds.chart >= tables[src.wJoinTable].dwRecord) {
        RewindCharts(s, ts);
        return false;
    }
    store::FileSet& fs = s.lpDbc->fileSet;
    uint32_t chart = ds.chart;
    if (chart == 0 || store::NextChart(fs, &chart) == 0 ||
        !store::SwitchCategoryFile(fs, chart, ts.data)) {
        RewindCharts(s, ts);
        return false;
    }
    ds.chart = chart;
    ts.ForgetRun();
    return true;
}

bool SeekChart(STMT& s, uint16_t t, uint32_t chart) {
    if (t >= s.compiled.tables.size() || t >= s.exec.run.tables.size() || s.lpDbc == nullptr)
        return false;
    const sql::SRCTABLE& src = s.compiled.tables[t];
    if (src.table == nullptr || src.table->id != table::CATEGORY) return true;
    exec::TableScan& ts = s.exec.run.tables[t];
    if (chart == ts.decode.chart) return true;
    ts.ForgetRun();
    if (chart == 0 || !store::SwitchCategoryFile(s.lpDbc->fileSet, chart, ts.data)) return false;
    ts.decode.chart = chart;
    return true;
}

void DecodeTable(STMT& s, uint16_t t) {
    sql::CompiledStatement& cs = s.compiled;
    if (t >= cs.tables.size() || t >= s.exec.run.tables.size() || cs.tables[t].table == nullptr)
        return;
    TableRef tr(s, t);
    const TABLEDEF& def = tr.def();
    for (uint16_t i : tr.ts.slots) {
        sql::ColumnSlot& slot = cs.slots[i];
        const COLUMNDEF& c = *slot.column;
        auto* out = static_cast<uint8_t*>(slot.lpValue);
        if (out == nullptr) continue;
        const Status st = ColumnValue(tr, c, out);
        bool isNull;
        if (st == Status::Null) {
            isNull = true;
        } else if (c.sqlType == SQL_DATE) {
            isNull = out[0] == 0 && out[1] == 0;
        } else if (NeverNull(def, c.sqlType)) {
            isNull = false;
        } else {
            isNull = AllFF(out, ValueWidth(c));
        }
        if (isNull) {
            // Text readers see an empty text, numbers their zero bytes.
            std::memset(out, 0, std::min<size_t>(ValueWidth(c) + 1, SlotSize(c)));
            slot.indicator = SQL_NULL_DATA;
            continue;
        }
        if (c.sqlType == SQL_VARCHAR) {
            // Trailing blanks go, unless the value is a single character.
            char* text = reinterpret_cast<char*>(out);
            if (std::strlen(text) > 1) TrimTrailing(text);
        }
        slot.indicator =
            static_cast<int32_t>(c.sqlType == SQL_VARCHAR && c.size > 0 ? c.size - 1 : c.size);
    }
}

}  // namespace vantor::decode
