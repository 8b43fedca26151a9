// Table scans: the nested-loop join over the statement's source tables, each
// read along its access path - the data file in record order, a walk over an
// index file, a range of record numbers, or a chain of records linked from an
// earlier table's current record - with null rows for one-sided outer joins.
//
// Index walks and conditions must agree: index keys are texts that order byte
// by byte (letter case significant; whole numbers as their digits, so 10 sorts
// before 9), while conditions compare texts without regard to case and numbers
// by value. An index therefore only narrows a walk for "=", LIKE with a fixed
// start and IN lists: the walk covers every key that equals the wanted text in
// any letter case (from its upper-case to its lower-case spelling) and takes
// only the entries that equal it without regard to case. Every other bound is
// left to the conditions, which are evaluated for every record, so a result
// never depends on whether an index was used.

#include "exec/scan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <unordered_set>

#include "base/trace.h"
#include "decode/decode.h"
#include "decode/layouts/audit_header.h"
#include "decode/layouts/audit_split.h"
#include "decode/layouts/document.h"
#include "decode/layouts/fixed_asset.h"
#include "decode/layouts/item.h"
#include "decode/layouts/ledger.h"
#include "decode/layouts/stock.h"
#include "decode/layouts/stock_tran.h"
#include "decode/layouts/usage.h"
#include "exec/aggregate.h"
#include "exec/evaluate.h"
#include "exec/progress.h"
#include "platform/debug_output.h"
#include "schema/dictionary.h"
#include "sql/compiler.h"
#include "store/fileset.h"
#include "store/index.h"
#include "value/value_bytes.h"

namespace vantor::exec {

using sql::kNone;

uint8_t* Runtime::Allocate(size_t n) {
    blocks.emplace_back(new uint8_t[n]());
    return blocks.back().get();
}

namespace {

constexpr uint32_t kNullEntry = 0xFFFFFFFFu;
// IN lists up to this many distinct keys find repeated values by comparing
// each with every other.
constexpr size_t kShortInList = 32;
// Bytes of records a scan reads at once when it reads a data file in order.
constexpr size_t kRunBytes = 256 * 1024;
// Records of the first run after a read out of order; each run that goes on
// from the one before is twice as long, up to kRunBytes. A walk that only
// now and then steps to the next record (a relationship's chain, index
// lookups) so reads a few records there, not a whole run for one of them.
constexpr uint32_t kFirstRunRecords = 8;
// Steps along an index before its entries are read in runs.
constexpr uint32_t kStepsBeforeRuns = 16;

bool IsIndexPath(uint16_t path) {
    return path != 0 && path < 0x8000;
}

bool IsRecordRangePath(uint16_t path) {
    return path >= 0x8000 && path != kNone;
}

uint32_t LoadU32(std::span<const uint8_t> rec, size_t off) {
    if (off + 4 > rec.size()) return 0;
    uint32_t v;
    std::memcpy(&v, rec.data() + off, 4);
    return v;
}

uint32_t LoadS16AsRecord(std::span<const uint8_t> rec, size_t off) {
    if (off + 2 > rec.size()) return 0;
    int16_t v;
    std::memcpy(&v, rec.data() + off, 2);
    return v > 0 ? static_cast<uint32_t>(v) : 0;
}

void StoreU32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

uint8_t Upper(uint8_t c) {
    return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c;
}
uint8_t Lower(uint8_t c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c;
}

// A cancel, or the query timeout (progress.h).
bool Cancelled(STMT* s) {
    return StopRequested(s);
}

// ---- linked chains ----

// How a link kind's chain is walked: the field of the link table's current
// record that names the first record, and the field of the table's own
// record that names the next (none: the chain is one record). Little-endian.
enum class FirstField : uint8_t {
    None,          // no chain: 0
    U32,           // a 32-bit record number
    PositiveS16,   // a signed 16-bit record number; 0 or less: none
    LinkRecordNo,  // the link table's current record number itself
};

struct ChainRule {
    FirstField first = FirstField::None;
    uint16_t firstOffset = 0;
    uint16_t nextOffset = 0;  // 0: no next record
};

struct KindChain {
    uint16_t kind;
    ChainRule rule;
};

namespace hdr = layout::header;
namespace spl = layout::split;

constexpr uint16_t At(size_t offset) {
    return static_cast<uint16_t>(offset);
}

// Every link kind that follows a chain of records; any other reads none.
constexpr KindChain kChains[] = {
    {0, {FirstField::U32, At(layout::stock::kFirstTransaction), At(layout::stock_tran::kNext)}},
    {1, {FirstField::U32, At(layout::document::kFirstItem), At(layout::item::kNext)}},
    {2, {FirstField::U32, At(layout::document::kFirstItem), At(layout::item::kNext)}},
    {3, {FirstField::U32, At(layout::document::kFirstItem), At(layout::item::kNext)}},
    {5, {FirstField::U32, At(layout::ledger::kFirstHeader), At(hdr::kNextOfAccount)}},
    {6, {FirstField::U32, At(layout::ledger::kFirstHeader), At(hdr::kNextOfAccount)}},
    {7, {FirstField::U32, At(hdr::kFirstSplit), At(spl::kNext)}},
    {11, {FirstField::U32, At(hdr::kFirstSplit), At(spl::kNext)}},
    {14, {FirstField::U32, At(hdr::kFirstSplit), At(spl::kNext)}},
    {75, {FirstField::U32, At(hdr::kFirstSplit), At(spl::kNext)}},
    {8, {FirstField::U32, At(spl::kFirstUsage), At(layout::usage::kNext)}},
    {76, {FirstField::U32, At(spl::kFirstUsage), At(layout::usage::kNext)}},
    {9, {FirstField::U32, At(layout::nominal::kFirstSplit), At(spl::kNextOfNominal)}},
    {15, {FirstField::U32, At(layout::nominal::kFirstSplit), At(spl::kNextOfNominal)}},
    {13, {FirstField::PositiveS16, At(layout::stock::kCategory), 0}},
    {18, {FirstField::LinkRecordNo, 0, 0}},
    {34, {FirstField::PositiveS16, At(layout::fixed_asset::kCategory), 0}},
    {72, {FirstField::U32, At(layout::project_tran::kStockTrail), 0}},
    {86, {FirstField::PositiveS16, At(spl::kDisputeCode), 0}},
};

constexpr uint16_t kChainKinds = 87;  // link kinds below this may have a chain

// The rules by link kind, so that a row's step is one look-up.
constexpr std::array<ChainRule, kChainKinds> MakeChainRules() {
    std::array<ChainRule, kChainKinds> rules{};
    for (const KindChain& k : kChains) rules[k.kind] = k.rule;
    return rules;
}
constexpr std::array<ChainRule, kChainKinds> kChainRules = MakeChainRules();

const ChainRule& ChainOf(uint16_t kind) {
    static constexpr ChainRule kNoChain{};
    return kind < kChainKinds ? kChainRules[kind] : kNoChain;
}

// The first record of a chain, from the link table's current record.
uint32_t LinkFirst(uint16_t kind, const TableScan& link) {
    const ChainRule& c = ChainOf(kind);
    switch (c.first) {
        case FirstField::U32:
            return LoadU32(link.Current(), c.firstOffset);
        case FirstField::PositiveS16:
            return LoadS16AsRecord(link.Current(), c.firstOffset);
        case FirstField::LinkRecordNo:
            return link.dwRecord;
        case FirstField::None:
            break;
    }
    return 0;
}

// The next record of a chain, from the table's own current record.
uint32_t LinkNext(uint16_t kind, const TableScan& e) {
    const ChainRule& c = ChainOf(kind);
    return c.nextOffset != 0 ? LoadU32(e.Current(), c.nextOffset) : 0;
}

// Link kinds whose chains depend on further files (the nominal account's
// journal postings, the chart files): their tables are read along their own
// access path and the join condition selects the rows.
bool FollowsChain(uint16_t kind) {
    return schema::LinkFollowsChain(kind);
}

// Tables whose data file changes during a scan (CATEGORY moves from chart file
// to chart file): each reference reads through a file of its own.
bool HasOwnFile(const TABLEDEF& def) {
    return def.dataFile == store::kChartSlot;
}

// How the hash join of table t codes its keys; None when the table is not
// hash-joined, or cannot be: a table whose file changes during its scan, an
// equality that is not between its column and an earlier table's.
HashKeyKind HashJoinKind(const sql::CompiledStatement& cs, uint16_t t) {
    const sql::SRCTABLE& st = cs.tables[t];
    if (st.wHashNode >= cs.nodes.size() || st.table == nullptr || HasOwnFile(*st.table))
        return HashKeyKind::None;
    const sql::ExprNode& n = cs.nodes[st.wHashNode];
    if (n.wOp != sql::OP_EQ || n.left.wKind != sql::VAL_FIELD || n.right.wKind != sql::VAL_FIELD ||
        n.left.wIndex >= cs.slots.size() || n.right.wIndex >= cs.slots.size() ||
        cs.slots[n.left.wIndex].wTable != t || cs.slots[n.right.wIndex].wTable >= t)
        return HashKeyKind::None;
    return HashKeyKindOf(n.result.fSqlType, n.left.fSqlType, n.right.fSqlType);
}

// The first record number of a table's data file (some files keep control
// data in their first record).
uint32_t FirstRecord(const TABLEDEF& def) {
    const uint16_t f = def.dataFile;
    return (f == 3 || f == 27 || f == 30) ? 2 : 1;
}

// Whether condition group g lies below group `above` on the optional side of
// an outer join: some group on the way up from g (g included, `above` not) is
// outer. The groups of inner joins make nothing optional.
bool OptionalBelow(const sql::CompiledStatement& cs, uint16_t g, uint16_t above) {
    bool optional = false;
    for (size_t steps = 0; g != above && g < cs.groups.size() && steps <= cs.groups.size();
         ++steps) {
        if (cs.groups[g].fOuter) optional = true;
        const uint16_t parent = cs.groups[g].wParent;
        if (parent == g) return false;
        if (parent == above) return optional;
        g = parent;
    }
    return false;
}

// The detail of a join along a relationship whose detail rows belong to
// masters of several kinds (audit headers of customers and of suppliers)
// keeps only its master's kind when it is not read along the master's chain,
// so the join gives the rows the chain gives. The join is an equality of the
// relationship's columns that must hold (joined to its condition by AND
// only), and the detail is not a table an outer join keeps whatever the
// master (the master is not on the optional side below it).
void SetRelationshipFilters(const sql::CompiledStatement& cs, Runtime& run) {
    std::vector<uint8_t> mustHold(cs.nodes.size(), 0);
    std::vector<uint16_t> todo;
    auto push = [&](const sql::ValueRef& v) {
        if (v.wKind == sql::VAL_COND && v.wIndex < cs.nodes.size()) todo.push_back(v.wIndex);
    };
    push(cs.where);
    for (const sql::CondGroup& g : cs.groups) push(g.truth);
    for (const sql::ScanCheck& c : cs.checks) push(c.truth);
    while (!todo.empty()) {
        const uint16_t i = todo.back();
        todo.pop_back();
        if (mustHold[i]) continue;
        mustHold[i] = 1;
        if (cs.nodes[i].wOp == sql::OP_AND) push(cs.nodes[i].left), push(cs.nodes[i].right);
    }
    for (size_t i = 0; i < cs.nodes.size(); ++i) {
        const sql::ExprNode& n = cs.nodes[i];
        if (!mustHold[i] || n.wOp != sql::OP_EQ || n.left.wKind != sql::VAL_FIELD ||
            n.right.wKind != sql::VAL_FIELD || n.left.wIndex >= cs.slots.size() ||
            n.right.wIndex >= cs.slots.size())
            continue;
        const sql::ColumnSlot& a = cs.slots[n.left.wIndex];
        const sql::ColumnSlot& b = cs.slots[n.right.wIndex];
        if (a.column == nullptr || b.column == nullptr || a.wTable == b.wTable ||
            a.wTable >= cs.tables.size() || b.wTable >= cs.tables.size())
            continue;
        bool aIsMaster = false;
        const schema::RELATIONSHIP* rel = schema::FindLinkedRelationship(
            cs.tables[a.wTable].table->name, a.column->name, cs.tables[b.wTable].table->name,
            b.column->name, &aIsMaster);
        if (rel == nullptr || rel->detailTypeFirst == 0) continue;
        const uint16_t d = aIsMaster ? b.wTable : a.wTable;
        const uint16_t m = aIsMaster ? a.wTable : b.wTable;
        const sql::SRCTABLE& dt = cs.tables[d];
        if (FollowsChain(dt.wLinkKind) && dt.wJoinTable == m) continue;
        if (OptionalBelow(cs, cs.tables[m].wCondGroup, dt.wCondGroup)) continue;
        // Joined to masters of two kinds (a customer and a supplier) the
        // detail keeps the types both allow: none when they do not overlap
        // (first above last).
        TableScan& ts = run.tables[d];
        const bool set = ts.typeFirst != 0;
        ts.typeFirst = set ? std::max(ts.typeFirst, rel->detailTypeFirst) : rel->detailTypeFirst;
        ts.typeLast = set ? std::min(ts.typeLast, rel->detailTypeLast) : rel->detailTypeLast;
    }
}

}  // namespace

bool NextCaseCandidate(uint8_t* key, size_t width, const uint8_t* lower, size_t len) {
    if (len > width) return false;
    size_t i = 0;
    while (i < len && Lower(key[i]) == lower[i]) ++i;
    if (i == len) return false;  // the key matches already
    // At the first differing byte: the smallest allowed byte above it; else
    // at an earlier byte spelled upper-case: its lower-case spelling.
    size_t j = i;
    const uint8_t lo = Upper(lower[i]), hi = lower[i];
    if (key[i] < lo) {
        key[i] = lo;
    } else if (key[i] < hi) {
        key[i] = hi;
    } else {
        for (;;) {
            if (j == 0) return false;
            --j;
            if (key[j] != lower[j]) {  // the upper-case spelling of a letter
                key[j] = lower[j];
                break;
            }
        }
    }
    for (size_t p = j + 1; p < width; ++p) key[p] = p < len ? Upper(lower[p]) : 0;
    return true;
}

// ---- preparing the source tables ----

namespace {

// Whether an index can stand for its table's data file: it has an entry for
// every record the table reads, as far as can be seen without reading the
// files. Entries in use come first, unused ones (the high key) after them, so
// an index that covers n records holds an entry in use at position n; one that
// is empty, shorter, or ends in unused entries before n would hide records.
// A file that may hold empty slots (no entry) is only refused an index
// without any entry in use.
bool IndexCovers(const TableScan& ts, store::DATAFILE* idx, const TABLEDEF& def) {
    uint32_t records = store::RecordCount(ts.data);
    if (ts.dwRecordLimit != 0) records = std::min(records, ts.dwRecordLimit);
    if (records == 0) return true;
    const uint32_t at = decode::HoldsEmptySlots(def.id) ? 1 : records;
    if (store::RecordCount(idx) < at) return false;
    std::vector<uint8_t> entry(idx->dwRecLen);
    return store::ReadRec(idx, at, entry.data()) == idx->dwRecLen &&
           !store::IsHighKey(idx, entry.data());
}

}  // namespace

int PrepareSourceTables(STMT* s) {
    sql::CompiledStatement& cs = s->compiled;
    Runtime& run = s->exec.run;
    DBC* dbc = s->lpDbc;
    run.bound = false;
    run.blocks.clear();
    run.tables.clear();
    run.tables.resize(cs.tables.size());
    run.otherAggs.clear();
    for (size_t t = 0; t < cs.tables.size(); ++t) {
        const TABLEDEF* def = cs.tables[t].table;
        if (def == nullptr || dbc == nullptr || def->dataFile >= store::kFileSlots) {
            SetErrorIfNone(s, Err::CannotOpenDataFile);
            return -1;
        }
        TableScan& ts = run.tables[t];
        // A table whose file changes during its scan reads through a file of
        // its own (each reference to it separately).
        if (HasOwnFile(*def)) {
            if (!ts.ownFile) ts.ownFile = std::make_unique<store::DATAFILE>();
            ts.data = ts.ownFile.get();
        } else {
            ts.data = &dbc->fileSet[def->dataFile];
        }
        if (decode::PrepareTable(*s, static_cast<uint16_t>(t)) < 0) return -1;
        if (ts.record.size() < def->recordLength) ts.record.assign(def->recordLength, 0);
        // Records read in order come in runs of a read-ahead's worth.
        ts.ForgetRun();
        const size_t runRecords = def->recordLength > 0 ? kRunBytes / def->recordLength : 0;
        ts.runCap = runRecords >= 2 ? static_cast<uint32_t>(runRecords) : 0;
        ts.dwRecordLimit = store::RecordLimit(dbc->fileSet, def->dataFile);
        ts.hash.reset();
        ts.hashRecordReady = false;
        if (HashJoinKind(cs, static_cast<uint16_t>(t)) != HashKeyKind::None)
            ts.hash = std::make_unique<HashJoin>();
        const uint16_t path = cs.tables[t].wAccessPath;
        ts.index = nullptr;
        if (IsIndexPath(path) && path < store::kFileSlots) {
            // The coverage check reads both files: held for the execution,
            // their sizes are known and the index's records are buffered.
            if (OpenStatementFiles(s) < 0) return -1;
            store::DATAFILE* idx = &dbc->fileSet[path];
            if (idx->dwRecLen > 4 && !FollowsChain(cs.tables[t].wLinkKind) &&
                !IndexCovers(ts, idx, *def)) {
                if (trace::On(trace::Family::Execute))
                    trace::Printf(
                        "\r\nTable %d %s: index %s does not cover the data file, "
                        "reading the data file",
                        static_cast<int>(t), def->name, idx->szPath.c_str());
            } else if (idx->dwRecLen > 4) {
                ts.index = idx;
                ts.key.assign(idx->dwRecLen - 4, 0);
                const size_t entries = kRunBytes / 4 / idx->dwRecLen;
                ts.indexRunCap = entries >= 2 ? static_cast<uint32_t>(entries) : 0;
                ts.binaryKey = idx->bKeyType == store::kKeyU32 || idx->bKeyType == store::kKeyU16;
            }
        }
    }
    SetRelationshipFilters(cs, run);
    for (size_t i = 0; i < cs.slots.size(); ++i) {
        sql::ColumnSlot& slot = cs.slots[i];
        slot.lpValue = nullptr;
        slot.indicator = SQL_NULL_DATA;
        if (slot.wTable >= run.tables.size() || slot.column == nullptr) continue;
        slot.lpValue = run.Allocate(decode::SlotSize(*slot.column));
        run.tables[slot.wTable].slots.push_back(static_cast<uint16_t>(i));
    }
    for (size_t i = 0; i < cs.colAggs.size(); ++i) {
        const sql::ValueRef& r = cs.colAggs[i];
        if (r.wKind == sql::VAL_FIELD && r.wIndex < cs.slots.size() &&
            cs.slots[r.wIndex].wTable < run.tables.size())
            run.tables[cs.slots[r.wIndex].wTable].fieldAggs.push_back(static_cast<uint16_t>(i));
        else
            run.otherAggs.push_back(static_cast<uint16_t>(i));
    }
    // Row and output buffers: the compiler sizes them; a statement whose last
    // prepare failed may have left them short.
    const size_t rowSize = size_t(cs.wRowRecLen) + 4 * cs.colAggs.size();
    const size_t outSize = size_t(cs.wOutRecLen) + 4 * cs.resultCols.size();
    for (auto& b : cs.rowBuffer)
        if (b.size() < std::max(rowSize, outSize)) b.assign(std::max(rowSize, outSize), 0);
    run.outRecord.assign(std::max<size_t>(outSize, 1), 0);
    // The row record serves as the output record when the result columns are
    // the referenced columns in order.
    run.rowIsOutput =
        !cs.fGrouped && cs.resultCols.size() == cs.colAggs.size() && cs.wRowRecLen == cs.wOutRecLen;
    for (size_t i = 0; run.rowIsOutput && i < cs.resultCols.size(); ++i) {
        const sql::ValueRef& r = cs.resultCols[i];
        run.rowIsOutput =
            r.wKind == sql::VAL_COLAGG && r.wIndex == i && r.wOffset == cs.colAggs[i].wOffset;
    }
    return 0;
}

// ---- the statement's data files ----

int OpenStatementFiles(STMT* s) {
    Runtime& run = s->exec.run;
    if (run.filesOpen) return 0;
    DBC* dbc = s->lpDbc;
    sql::CompiledStatement& cs = s->compiled;
    if (dbc == nullptr) {
        SetErrorIfNone(s, Err::CannotOpenDataFile);
        return -1;
    }
    std::vector<int> files;
    auto add = [&](int n) {
        if (n >= 0 && n < store::kFileSlots &&
            std::find(files.begin(), files.end(), n) == files.end())
            files.push_back(n);
    };
    for (uint16_t t = 0; t < cs.tables.size(); ++t) {
        const sql::SRCTABLE& st = cs.tables[t];
        if (st.table == nullptr) continue;
        const TABLEDEF& def = *st.table;
        if (IsIndexPath(st.wAccessPath)) add(st.wAccessPath);
        if (!HasOwnFile(def)) add(def.dataFile);
        if (def.dataFile == 4) add(6);
        if (def.dataFile == store::kHeaderFile || def.dataFile == store::kSplitsFile) {
            add(def.dataFile == store::kHeaderFile ? store::kSplitsFile : store::kHeaderFile);
            for (int n : {37, 11, 16, 10, 15}) add(n);
        }
        std::vector<int> more;
        decode::CompanionFiles(cs, t, more);
        for (int n : more) add(n);
    }
    // Output-file slots are named afresh for every execution that reads them.
    for (int n : files) {
        if (n == store::kRemittanceSlot || n == store::kUpdateSlot || n == store::kVatSummarySlot ||
            n == store::kVatReturnSlot) {
            if (dbc->fileSet[n].nOpenCount == 0)
                store::PrepareOutputSlot(dbc->fileSet, n, s->options.reportNumber);
        }
    }
    run.openList.clear();
    run.heldOptional.clear();
    for (int n : files) run.openList.push_back({n, store::OF_READ, store::OF_SHARE_DENY_WRITE});
    if (!store::OpenFileSet(dbc->fileSet.span(), run.openList)) {
        run.openList.clear();
        SetErrorIfNone(s, Err::CannotOpenDataFile);
        return -1;
    }
    // Optional files are not opened by the file set; hold those that exist
    // for the scan, so that their reads share one handle. A missing one reads
    // as empty, but one that is there and may not be read, or cannot be locked
    // (a lock call failing for a reason other than another program's hold),
    // is an error, as it is for the files of the set.
    for (int n : files) {
        if (n < 49 || n > 138) continue;
        store::DATAFILE* df = &dbc->fileSet[n];
        df->nErrCode = store::kErrNone;
        if (store::OpenDataFile(df, store::OF_READ, store::OF_SHARE_DENY_WRITE)) {
            run.heldOptional.push_back(n);
        } else if (df->nErrCode == store::kErrAccessDenied ||
                   df->nErrCode == store::kErrLockFailed) {
            for (auto it = run.heldOptional.rbegin(); it != run.heldOptional.rend(); ++it)
                store::CloseDataFile(&dbc->fileSet[*it]);
            run.heldOptional.clear();
            store::CloseFileSet(dbc->fileSet.span(), run.openList);
            run.openList.clear();
            SetErrorIfNone(s, Err::CannotOpenDataFile);
            return -1;
        }
    }
    run.filesOpen = true;
    return 0;
}

void CloseStatementFiles(STMT* s) {
    Runtime& run = s->exec.run;
    if (!run.filesOpen) return;
    DBC* dbc = s->lpDbc;
    if (dbc != nullptr) {
        for (auto it = run.heldOptional.rbegin(); it != run.heldOptional.rend(); ++it)
            store::CloseDataFile(&dbc->fileSet[*it]);
        store::CloseFileSet(dbc->fileSet.span(), run.openList);
    }
    run.heldOptional.clear();
    run.openList.clear();
    run.filesOpen = false;
    // Files of the references' own (held since their tables were prepared).
    for (TableScan& ts : run.tables)
        if (ts.ownFile)
            while (ts.ownFile->hFile >= 0) store::CloseDataFile(ts.ownFile.get());
}

// ---- access paths ----

namespace {

struct Scanner {
    STMT* s;
    sql::CompiledStatement& cs;
    Runtime& run;

    const sql::ExprNode* NodeAt(uint16_t i) const {
        return i < cs.nodes.size() ? &cs.nodes[i] : nullptr;
    }

    // The text an index key holds for the fixed side of a condition on a key
    // column: the text itself, or the digits of a whole number (only for "=").
    bool KeyText(const sql::ValueRef& v, int16_t cmpType, bool equality, std::string* out) const {
        if (v.lpValue == nullptr || IndicatorOf(v) == SQL_NULL_DATA) return false;
        if (IsTextSqlType(cmpType)) {
            if (!IsTextSqlType(v.fSqlType)) return false;
            const char* p = static_cast<const char*>(v.lpValue);
            size_t bound =
                v.cbLength > 0 && v.fSqlType != SQL_LONGVARCHAR ? size_t(v.cbLength) : SIZE_MAX;
            if (v.wKind == sql::VAL_FIXED || v.wKind == sql::VAL_PARAM) {
                int32_t ind = IndicatorOf(v);
                if (ind >= 0 && size_t(ind) < bound) bound = size_t(ind);
            }
            out->assign(p, strnlen(p, bound));
            return true;
        }
        if (!equality) return false;
        int64_t n;
        switch (v.fSqlType) {
            case SQL_TINYINT: {
                uint8_t x;
                std::memcpy(&x, v.lpValue, 1);
                n = x;
                break;
            }
            case SQL_SMALLINT: {
                int16_t x;
                std::memcpy(&x, v.lpValue, 2);
                n = x;
                break;
            }
            case SQL_INTEGER: {
                int32_t x;
                std::memcpy(&x, v.lpValue, 4);
                n = x;
                break;
            }
            case SQL_DOUBLE: {
                // A number against a whole-number key: only a whole value in
                // the key's range has a key (3.7 has none: the walk is not
                // narrowed, the condition itself rejects every row).
                double x;
                std::memcpy(&x, v.lpValue, 8);
                if (!(x >= INT32_MIN && x <= INT32_MAX) || x != std::trunc(x)) return false;
                n = static_cast<int64_t>(x);
                break;
            }
            default:
                return false;
        }
        if (cmpType != SQL_INTEGER && cmpType != SQL_SMALLINT && cmpType != SQL_TINYINT)
            return false;
        *out = std::to_string(n);
        return true;
    }

    // Key bytes for a wanted value of source table t's index: the exact key
    // (equality: padded to the key width) or its fixed start (prefix).
    bool BuildKey(uint16_t t, const std::string& text, bool prefix, std::string* key) const {
        const TableScan& ts = run.tables[t];
        const sql::SRCTABLE& st = cs.tables[t];
        const size_t width = ts.key.size();
        if (width < 2) return false;
        std::string& k = *key;
        k.clear();
        const uint16_t path = st.wAccessPath;
        if (path == 40 && (st.table->id == schema::table::SALES_CONTACT ||
                           st.table->id == schema::table::PURCHASE_CONTACT))
            k = st.table->id == schema::table::SALES_CONTACT ? "C" : "S";
        if (path == 57 || path == 59) {
            // Composite keys: the first part (one character) from the bound,
            // the further parts from their own equalities.
            if (text.empty()) return false;
            k = text.substr(0, 1);
            if (prefix) {
                return true;
            }
            std::string parts[2];
            int given = 0;
            const int wanted = path == 57 ? 1 : 2;
            for (int i = 0; i < wanted; ++i) {
                const sql::ExprNode* n = NodeAt(st.wKeyNode[i]);
                if (n == nullptr || n->wOp != sql::OP_EQ ||
                    !KeyText(n->right, n->result.fSqlType, true, &parts[i]))
                    break;
                ++given;
            }
            if (given == 0) {
                return true;
            }
            if (given < wanted) {  // type and pricing reference of a three-part key
                std::string ref = parts[0].substr(0, 8);
                ref.resize(8, ' ');
                k += ref;
                return true;
            }
            k += parts[0];
            if (wanted == 2) {
                k.resize(std::max<size_t>(k.size(), 9), ' ');
                k.resize(9, ' ');
                k += parts[1];
            }
            prefix = false;
            goto pad;
        }
        k += text;
        if (prefix) {
            return true;
        }
    pad:
        if (k.size() > width - 1) k.resize(width - 1);
        k.resize(width - 1, ' ');
        k.push_back('\0');
        return true;
    }

    // The range an "=" or LIKE bound gives the walk; false when the bound
    // cannot narrow it.
    // The key of a whole number in an index of 32- or 16-bit keys.
    bool BinaryKey(uint16_t t, const sql::ValueRef& v, int16_t cmpType, std::string* key) {
        std::string& text = run.tables[t].keyText;
        if (IsTextSqlType(cmpType) || !KeyText(v, cmpType, true, &text)) return false;
        const long long n = std::stoll(text);
        const size_t width = run.tables[t].key.size();
        if (width != 4 && width != 2) return false;
        if (width == 2 && (n < 0 || n > 0xFFFF)) return false;
        const uint32_t u = static_cast<uint32_t>(n);
        key->assign(width, '\0');
        for (size_t i = 0; i < width; ++i) (*key)[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
        return true;
    }

    bool RangeFromBound(uint16_t t, uint16_t nodeIndex, std::string* key) {
        const sql::ExprNode* n = NodeAt(nodeIndex);
        if (n == nullptr) return false;
        const int16_t type = n->result.fSqlType;
        if (run.tables[t].binaryKey)
            return n->wOp == sql::OP_EQ && BinaryKey(t, n->right, type, key);
        if (n->wOp == sql::OP_EQ) {
            std::string& text = run.tables[t].keyText;
            return KeyText(n->right, type, true, &text) && BuildKey(t, text, false, key);
        }
        if (n->wOp == sql::OP_LIKE) {
            std::string& text = run.tables[t].keyText;
            if (!KeyText(n->right, type, false, &text)) return false;
            size_t cut = text.find_first_of("%_");
            if (cut != std::string::npos) text.resize(cut);
            if (text.empty()) return false;
            return BuildKey(t, text, cut != std::string::npos, key);
        }
        return false;
    }

    // Sets the walk's range to the keys that equal key without regard to
    // case, and positions at its first entry.
    void StartRange(TableScan& ts, const std::string& key) {
        ts.endLen = static_cast<uint32_t>(std::min(key.size(), ts.key.size()));
        ts.endKey.assign(ts.endLen, 0);
        std::fill(ts.key.begin(), ts.key.end(), 0);
        for (size_t i = 0; i < ts.endLen; ++i) {
            const uint8_t c = static_cast<uint8_t>(key[i]);
            ts.endKey[i] = ts.binaryKey ? c : Lower(c);
            ts.key[i] = ts.binaryKey ? c : Upper(c);
        }
    }

    // From a found entry on: the first entry inside the range (0 at its end).
    uint32_t Accept(TableScan& ts, uint32_t r, uint32_t pos) {
        for (;;) {
            ts.dwIndexPos = pos;
            if (r == 0 || ts.endLen == 0) return r;
            if (ts.binaryKey)  // numbers order as the index does: the equal run, then greater keys
                return std::memcmp(ts.key.data(), ts.endKey.data(), ts.endLen) == 0 ? r : 0;
            bool equal = true;
            int cmp = 0;
            for (size_t i = 0; i < ts.endLen; ++i) {
                const uint8_t k = ts.key[i];
                const uint8_t e = ts.endKey[i];
                if (Lower(k) != e) equal = false;
                if (cmp == 0 && k != e) cmp = k < e ? -1 : 1;
            }
            if (equal) return r;
            if (cmp > 0) return 0;
            // Skip the keys that cannot match: look up the next key that
            // could equal the wanted one in some letter case.
            if (!NextCaseCandidate(ts.key.data(), ts.key.size(), ts.endKey.data(), ts.endLen))
                return 0;
            uint32_t at = 0;
            r = store::FindKeyAtOrAfter(ts.index, ts.key.data(), &at);
            if (r != 0 && at <= pos) {
                // Keys out of order (a damaged index) sent the search back:
                // step on entry by entry instead, so the walk always ends.
                ts.index->dwCurPos = pos;
                r = store::NextKey(ts.index, ts.key.data(), &at);
            }
            if (r == 0) return 0;
            pos = at;
        }
    }

    uint32_t NextInValue(uint16_t t) {
        TableScan& ts = run.tables[t];
        while (ts.wInListPos < ts.inKeys.size()) {
            StartRange(ts, ts.inKeys[ts.wInListPos++]);
            uint32_t pos = 0;
            const uint32_t found = store::FindKeyAtOrAfter(ts.index, ts.key.data(), &pos);
            uint32_t r = Accept(ts, found, pos);
            if (r != 0) return r;
        }
        return 0;
    }

    // The IN list of table t as index keys, each once; false when a value
    // cannot be looked up.
    bool InListKeys(uint16_t t, std::vector<std::string>* keys) {
        const sql::SRCTABLE& st = cs.tables[t];
        const sql::ExprNode* n = NodeAt(st.wInListNode);
        if (n == nullptr || n->wOp != sql::OP_IN || n->right.wKind != sql::VAL_INLIST ||
            n->right.wIndex >= cs.inLists.size())
            return false;
        const sql::InList& l = cs.inLists[n->right.wIndex];
        const int16_t type = l.node.result.fSqlType;
        keys->clear();
        const bool binary = run.tables[t].binaryKey;
        // Keys that equal without regard to case (text) or byte for byte are
        // one key: a short list is compared value by value, a long one
        // through a set of its keys in lower case.
        std::unordered_set<std::string> lowered;
        auto lower = [](std::string k) {
            for (char& c : k) c = static_cast<char>(Lower(static_cast<uint8_t>(c)));
            return k;
        };
        for (const sql::ValueRef& v : l.values) {
            std::string text, key;
            if (binary) {
                if (!BinaryKey(t, v, type, &key)) return false;
            } else if (!KeyText(v, type, true, &text) || !BuildKey(t, text, false, &key)) {
                return false;
            }
            bool seen = false;
            if (keys->size() < kShortInList) {
                for (const std::string& k : *keys) {
                    if (k.size() != key.size()) continue;
                    seen = std::equal(k.begin(), k.end(), key.begin(), [binary](char a, char b) {
                        return binary ? a == b
                                      : Lower(static_cast<uint8_t>(a)) ==
                                            Lower(static_cast<uint8_t>(b));
                    });
                    if (seen) break;
                }
            } else {
                if (lowered.empty())
                    for (const std::string& k : *keys) lowered.insert(binary ? k : lower(k));
                seen = !lowered.insert(binary ? key : lower(key)).second;
            }
            if (!seen) keys->push_back(key);
        }
        return true;
    }

    uint32_t StartIndexWalk(uint16_t t) {
        TableScan& ts = run.tables[t];
        const sql::SRCTABLE& st = cs.tables[t];
        ts.indexSteps = 0;
        ts.fPositioned = 1;
        ts.textBounds = true;
        ts.fInListMode = 0;
        ts.wInListPos = 0;
        ts.endLen = 0;
        std::string& key = ts.rangeKey;
        bool ranged =
            RangeFromBound(t, st.wBound[1], &key) || RangeFromBound(t, st.wBound[0], &key);
        if (!ranged && InListKeys(t, &ts.inKeys) &&
            ts.inKeys.size() * 2 < store::RecordCount(ts.index)) {
            ts.fInListMode = 1;
            return NextInValue(t);
        }
        uint32_t pos = 0;
        if (ranged) {
            StartRange(ts, key);
        } else {
            std::fill(ts.key.begin(), ts.key.end(), 0);
        }
        const uint32_t found = store::FindKeyAtOrAfter(ts.index, ts.key.data(), &pos);
        return Accept(ts, found, pos);
    }

    uint32_t StepIndexWalk(uint16_t t) {
        TableScan& ts = run.tables[t];
        if (!ts.fPositioned) return 0;
        uint32_t pos = 0;
        ts.index->dwCurPos = ts.dwIndexPos;
        const uint32_t found = NextEntry(ts, &pos);
        uint32_t r = Accept(ts, found, pos);
        if (r == 0 && ts.fInListMode) r = NextInValue(t);
        return r;
    }

    // The whole-number value of a record-number bound's fixed side.
    bool BoundNumber(const sql::ExprNode& n, int64_t* out) const {
        return ValueNumber(n.right, out);
    }

    // A number as the whole number at or below it; false for a null, a value
    // that is no number, and one far outside every record number.
    bool ValueNumber(const sql::ValueRef& v, int64_t* out) const {
        if (v.lpValue == nullptr || IndicatorOf(v) == SQL_NULL_DATA) return false;
        switch (v.fSqlType) {
            case SQL_TINYINT: {  // signed, as everywhere else
                int8_t x;
                std::memcpy(&x, v.lpValue, 1);
                *out = x;
                return true;
            }
            case SQL_SMALLINT: {
                int16_t x;
                std::memcpy(&x, v.lpValue, 2);
                *out = x;
                return true;
            }
            case SQL_INTEGER: {
                int32_t x;
                std::memcpy(&x, v.lpValue, 4);
                *out = x;
                return true;
            }
            case SQL_DOUBLE: {
                double x;
                std::memcpy(&x, v.lpValue, 8);
                if (!(x > -4e9 && x < 8e9)) return false;
                *out = static_cast<int64_t>(std::floor(x));
                return true;
            }
            default:
                return false;
        }
    }

    uint32_t StartRecordRange(uint16_t t) {
        TableScan& ts = run.tables[t];
        const sql::SRCTABLE& st = cs.tables[t];
        int64_t start = 1;
        int64_t end = store::RecordCount(ts.data);
        for (uint16_t b : {st.wBound[1], st.wBound[0]}) {
            const sql::ExprNode* n = NodeAt(b);
            int64_t v;
            if (n == nullptr || !BoundNumber(*n, &v)) continue;
            switch (n->wOp) {
                case sql::OP_EQ:
                    start = std::max(start, v);
                    end = std::min(end, v);
                    break;
                case sql::OP_LIKE:
                case sql::OP_GE:
                case sql::OP_GT:
                    start = std::max(start, v);
                    break;
                case sql::OP_LE:
                case sql::OP_LT:
                    end = std::min(end, v);
                    break;
                default:
                    break;
            }
        }
        ts.fPositioned = 1;
        ts.textBounds = false;
        ts.fRecordList = false;
        if (start < 1) start = 1;
        if (end < start) return 0;
        ts.dwWalkStart = static_cast<uint32_t>(start);
        ts.dwWalkEnd = static_cast<uint32_t>(end);
        if (RecordListFromIn(t, start, end)) {
            ts.fRecordList = true;
            return NextListedRecord(ts);
        }
        return ts.dwWalkStart;
    }

    // The records an IN list on the record number names inside [start, end];
    // false when a value cannot be taken as a record number (the walk then
    // reads the whole range and the condition chooses).
    bool RecordListFromIn(uint16_t t, int64_t start, int64_t end) {
        TableScan& ts = run.tables[t];
        const sql::ExprNode* n = NodeAt(cs.tables[t].wInListNode);
        if (n == nullptr || n->wOp != sql::OP_IN || n->right.wKind != sql::VAL_INLIST ||
            n->right.wIndex >= cs.inLists.size())
            return false;
        const sql::InList& l = cs.inLists[n->right.wIndex];
        ts.recordList.clear();
        ts.recordListPos = 0;
        for (const sql::ValueRef& v : l.values) {
            // A null names no record; so does a number with a fraction.
            if (v.lpValue == nullptr || IndicatorOf(v) == SQL_NULL_DATA) continue;
            int64_t r;
            if (!ValueNumber(v, &r)) return false;
            if (v.fSqlType == SQL_DOUBLE) {
                double x;
                std::memcpy(&x, v.lpValue, 8);
                if (x != static_cast<double>(r)) continue;
            }
            if (r >= start && r <= end) ts.recordList.push_back(static_cast<uint32_t>(r));
        }
        std::sort(ts.recordList.begin(), ts.recordList.end());
        ts.recordList.erase(std::unique(ts.recordList.begin(), ts.recordList.end()),
                            ts.recordList.end());
        return true;
    }

    static uint32_t NextListedRecord(TableScan& ts) {
        return ts.recordListPos < ts.recordList.size() ? ts.recordList[ts.recordListPos++] : 0;
    }

    // Moves table t's current record number along its access path.
    void Advance(uint16_t t) {
        TableScan& ts = run.tables[t];
        const sql::SRCTABLE& st = cs.tables[t];
        const uint32_t r = ts.dwRecord;
        if (FollowsChain(st.wLinkKind) && st.wJoinTable < run.tables.size()) {
            // A chain ends when it comes back to a record it has already
            // given, and never takes more steps than its file has records.
            if (r == 0) {
                ts.dwChainSteps = 0;
                ts.dwRecord = LinkFirst(st.wLinkKind, run.tables[st.wJoinTable]);
                ts.chainWalk.Restart(ts.dwRecord);
            } else {
                ts.dwRecord = LinkNext(st.wLinkKind, ts);
                if (ts.dwRecord != 0 && !ts.chainWalk.Moves(ts.dwRecord)) ts.dwRecord = 0;
            }
            if (ts.dwRecord != 0 && ++ts.dwChainSteps > store::RecordCount(ts.data))
                ts.dwRecord = 0;
            ts.dwSubRow = 0;
            return;
        }
        const uint16_t path = st.wAccessPath;
        if (ts.index != nullptr) {
            ts.dwRecord = r == 0 ? StartIndexWalk(t) : StepIndexWalk(t);
        } else if (IsRecordRangePath(path)) {
            if (r == 0) {
                ts.dwRecord = StartRecordRange(t);
            } else if (!ts.fPositioned) {
                ts.dwRecord = 0;
            } else if (ts.fRecordList) {
                ts.dwRecord = NextListedRecord(ts);
            } else {
                ts.dwRecord = r >= ts.dwWalkEnd ? 0 : r + 1;
            }
        } else {
            ts.dwRecord = r == 0 ? FirstRecord(*st.table) : r + 1;
        }
        ts.dwSubRow = 0;
    }

    // Reads the table's current record (dwRecord): from the records read in
    // order when it is one of them; a record that follows the one read last
    // starts a new run (kFirstRunRecords, twice the run before when it goes on
    // from it), which goes no further than record lastWanted (0: no bound);
    // any other is read alone. The bytes read.
    static uint32_t LoadRecord(TableScan& ts, uint32_t len, uint32_t lastWanted) {
        const uint32_t r = ts.dwRecord;
        const uint32_t last = ts.lastRead;
        ts.lastRead = r;
        // With the "Read" trace on every record goes through ReadRec, which
        // writes its line.
        if (trace::On(trace::Family::Read)) {
            ts.current = nullptr;
            return store::ReadRec(ts.data, r, ts.record.data());
        }
        if (r - ts.runFirst < ts.runCount) {
            ts.current = ts.run.get() + size_t(r - ts.runFirst) * len;
            return len;
        }
        if (r == last + 1 && ts.runCap != 0) {
            if (!ts.run) ts.run.reset(new uint8_t[size_t(ts.runCap) * len]);
            const bool goesOn = ts.runCount != 0 && r == ts.runFirst + ts.runCount;
            const uint32_t want = std::min(ts.runCap, goesOn ? 2 * ts.runCount : kFirstRunRecords);
            const uint32_t count = lastWanted >= r ? std::min(want, lastWanted - r + 1) : want;
            const uint32_t n = store::ReadRecordRun(ts.data, r, count, ts.run.get());
            if (n > 0) {
                ts.runFirst = r;
                ts.runCount = n;
                ts.current = ts.run.get();
                return len;
            }
            ts.runCount = 0;
        }
        ts.current = nullptr;
        return store::ReadRec(ts.data, r, ts.record.data());
    }

    // store::NextKey on the walk's index, served from the entries the walk
    // read in order into its own buffer.
    static uint32_t NextEntry(TableScan& ts, uint32_t* pos) {
        store::DATAFILE* idx = ts.index;
        const uint32_t at = idx->dwCurPos;
        const uint32_t len = idx->dwRecLen;
        // The first steps of a walk use the entries the positioning search
        // left in the index file's buffer (a lookup takes one or two); a
        // longer walk reads entries in runs.
        if (at == 0 || at == UINT32_MAX || ts.indexRunCap == 0 || len <= 4 ||
            ++ts.indexSteps <= kStepsBeforeRuns || trace::On(trace::Family::Read))
            return store::NextKey(idx, ts.key.data(), pos);
        const uint32_t next = at + 1;
        if (next - ts.indexRunFirst >= ts.indexRunCount) {
            if (!ts.indexRun) ts.indexRun.reset(new uint8_t[size_t(ts.indexRunCap) * len]);
            const uint32_t n = store::ReadRecordRun(idx, next, ts.indexRunCap, ts.indexRun.get());
            if (n == 0) {
                ts.indexRunCount = 0;
                return store::NextKey(idx, ts.key.data(), pos);
            }
            ts.indexRunFirst = next;
            ts.indexRunCount = n;
        }
        const uint8_t* entry = ts.indexRun.get() + size_t(next - ts.indexRunFirst) * len;
        if (store::IsHighKey(idx, entry)) {
            idx->dwCurPos = 0;
            *pos = 0;
            return 0;
        }
        // Only a walk with a range looks at the keys it passes.
        if (ts.endLen != 0) std::memcpy(ts.key.data(), entry, len - 4);
        idx->dwCurPos = next;
        *pos = next;
        uint32_t record;
        std::memcpy(&record, entry + len - 4, 4);
        return record;
    }

    // decode::NextSubFile; a table that moves on to another file forgets the
    // records it read from the last one.
    bool NextSubFile(uint16_t t) {
        if (!decode::NextSubFile(*s, t)) return false;
        run.tables[t].ForgetRun();
        return true;
    }

    // ---- hash joins ----

    void CancelTrace(const char* where, uint16_t t) {
        if (!trace::On(trace::Family::Cancel)) return;
        char msg[80];
        std::snprintf(msg, sizeof msg, "\r\n**** query cancelled in %s, table %x", where, t);
        platform::DebugOutput(msg);
    }

    // Reads hash-joined table t once, in record order as a plain scan reads
    // it, and files each of its rows by its join column; the copies of its
    // records that do not fit the memory bound go to a work file. When even
    // the entries do not fit, the join is given up and the table is read
    // whole for every row of the tables before it. 0, or -1 with the error
    // set (cancel).
    int BuildHashJoin(uint16_t t) {
        TableScan& ts = run.tables[t];
        const sql::SRCTABLE& st = cs.tables[t];
        HashJoin& hj = *ts.hash;
        const sql::ExprNode& n = cs.nodes[st.wHashNode];
        const uint32_t len = ts.data ? ts.data->dwRecLen : 0;
        // Copies hold what decoding reads of a record: the record buffer's bytes.
        hj.SetSpillFile(s->exec.result.path, t);
        hj.Begin(HashJoinKind(cs, t), static_cast<uint32_t>(ts.record.size()),
                 s->exec.hashJoinMemory);
        for (uint32_t r = FirstRecord(*st.table); len != 0; ++r) {
            if (Cancelled(s)) {
                CancelTrace("hash join build", t);
                hj.Abandon();
                SetErrorIfNone(s, Err::Cancelled);
                return -1;
            }
            PumpEvents(s);
            ProgressCheck(s);
            if (!store::WithinRecordLimit(ts.dwRecordLimit, r)) break;
            ts.dwRecord = r;
            if (LoadRecord(ts, len, 0) < len) break;
            if (ts.typeFirst != 0) {
                const uint8_t type = ts.Current()[0];
                if (type < ts.typeFirst || type > ts.typeLast) continue;
            }
            // The copy is taken as read: preparing the record may change it.
            const uint32_t copy = hj.KeepRecord(ts.Current().data());
            const uint32_t rows = decode::RowsInRecord(*s, t);
            for (uint32_t k = 0; k < rows; ++k) {
                ts.dwSubRow = k;
                decode::DecodeTable(*s, t);
                if (hj.Add(n.left, r, k, copy)) continue;
                if (trace::On(trace::Family::Execute))
                    trace::Printf(
                        "\r\nTable %d %s: hash join beyond %zu bytes, reading the data file "
                        "for every row",
                        static_cast<int>(t), st.table->name, s->exec.hashJoinMemory);
                ts.dwRecord = 0;
                return 0;
            }
        }
        hj.Finish();
        ts.dwRecord = 0;
        if (trace::On(trace::Family::Execute))
            trace::Printf("\r\nTable %d %s: hash join on %s, %zu rows%s, %u records in a work file",
                          static_cast<int>(t), st.table->name, cs.slots[n.left.wIndex].column->name,
                          hj.Entries(), hj.KeepsCopies() ? "" : ", records read again by number",
                          hj.CopiesSpilled());
        return 0;
    }

    // Starts the candidates of hash-joined table t for the current rows of
    // the tables before it.
    void StartProbe(uint16_t t) {
        TableScan& ts = run.tables[t];
        const sql::ExprNode& n = cs.nodes[cs.tables[t].wHashNode];
        const uint16_t from = cs.slots[n.right.wIndex].wTable;
        ts.hash->Start(n.right, run.tables[from].fNullRow != 0);
        ts.hashRecordReady = false;
    }

    // The next candidate of hash-joined table t: its record (from the copy,
    // or read again) prepared for decoding, and its row. False after the last.
    bool NextCandidate(uint16_t t) {
        TableScan& ts = run.tables[t];
        const uint32_t len = ts.data ? ts.data->dwRecLen : 0;
        HashJoin::Candidate c;
        for (;;) {
            if (!ts.hash->Next(&c)) {
                ts.dwRecord = 0;
                return false;
            }
            if (!ts.hashRecordReady || c.record != ts.dwRecord) {
                ts.hashRecordReady = false;
                ts.dwRecord = c.record;
                if (c.bytes != nullptr) {
                    ts.current = c.bytes;
                } else {
                    ts.current = nullptr;
                    if (store::ReadRec(ts.data, c.record, ts.record.data()) < len) continue;
                }
                ts.dwSubRows = decode::RowsInRecord(*s, t);
                ts.hashRecordReady = true;
            }
            if (c.subRow >= ts.dwSubRows) continue;
            ts.dwSubRow = c.subRow;
            return true;
        }
    }

    // The last record that table t's walk can read when it walks a range of
    // record numbers (its runs stop there); 0 for every other path.
    uint32_t LastWanted(uint16_t t) const {
        const TableScan& ts = run.tables[t];
        const sql::SRCTABLE& st = cs.tables[t];
        const bool range = IsRecordRangePath(st.wAccessPath) && ts.index == nullptr &&
                           !ts.fRecordList && !FollowsChain(st.wLinkKind);
        return range ? ts.dwWalkEnd : 0;
    }

    // Finds the next row of table t; false when the table has no more.
    bool NextRow(uint16_t t) {
        TableScan& ts = run.tables[t];
        const sql::SRCTABLE& st = cs.tables[t];
        if (ts.hash && ts.hash->Built()) {
            if (!NextCandidate(t)) return false;
        } else if (ts.dwRecord != 0 && ts.dwSubRow + 1 < ts.dwSubRows) {
            ++ts.dwSubRow;
        } else {
            const uint32_t len = ts.data ? ts.data->dwRecLen : 0;
            // Unreadable index entries (past the end of the data file) are
            // passed over; a bounded number of them, as the index is finite.
            for (;;) {
                Advance(t);
                if (ts.dwRecord == 0) {
                    if (NextSubFile(t)) continue;
                    return false;
                }
                if (!store::WithinRecordLimit(ts.dwRecordLimit, ts.dwRecord)) {
                    // Past the file's record limit is its end: a chained set
                    // of files (the chart files) moves on to its next file.
                    if (NextSubFile(t)) {
                        ts.dwRecord = 0;
                        continue;
                    }
                    return false;
                }
                const uint32_t got = len == 0 ? 0 : LoadRecord(ts, len, LastWanted(t));
                if (got < len || len == 0) {
                    if (ts.index != nullptr && !FollowsChain(st.wLinkKind)) continue;
                    if (NextSubFile(t)) {
                        ts.dwRecord = 0;
                        continue;
                    }
                    ts.dwRecord = 0;
                    return false;
                }
                if (ts.typeFirst != 0) {
                    const uint8_t type = ts.Current()[0];
                    if (type < ts.typeFirst || type > ts.typeLast) continue;
                }
                const uint32_t rows = decode::RowsInRecord(*s, t);
                if (rows == 0) continue;
                ts.dwSubRows = rows;
                ts.dwSubRow = 0;
                break;
            }
        }
        if (cs.fJoinRecord && cs.joinRecord.size() >= 8 * (size_t(t) + 1)) {
            StoreU32(&cs.joinRecord[8 * t], ts.dwRecord);
            // The item's row in its sub-file, the chart of a CATEGORY row,
            // else the row within the record.
            const uint16_t id = st.table->id;
            StoreU32(&cs.joinRecord[8 * t + 4], id == schema::table::INVOICE_ITEM ? ts.dwSubFileRow
                                                : id == schema::table::CATEGORY   ? ts.decode.chart
                                                                                  : ts.dwSubRow);
        }
        ++ts.dwRead;
        ++ts.dwReadThisScan;
        return true;
    }

    // Whether table t reads its data file in record order: no access path,
    // or an index path whose index does not cover the file.
    bool ReadsInOrder(uint16_t t) const {
        const sql::SRCTABLE& st = cs.tables[t];
        const uint16_t path = st.wAccessPath;
        return path == 0 || path == kNone ||
               (IsIndexPath(path) && run.tables[t].index == nullptr && !FollowsChain(st.wLinkKind));
    }

    // After a row: a walk whose upper bound no longer holds is over.
    void UpdatePositioned(uint16_t t) {
        TableScan& ts = run.tables[t];
        const sql::SRCTABLE& st = cs.tables[t];
        if (st.wAccessPath == kNone || ts.textBounds || ReadsInOrder(t)) return;
        int count = 0, falseCount = 0;
        for (uint16_t b : {st.wBound[0], st.wBound[1]}) {
            const sql::ExprNode* n = NodeAt(b);
            if (n == nullptr) continue;
            if (n->wOp != sql::OP_EQ && n->wOp != sql::OP_LE && n->wOp != sql::OP_LT) continue;
            if (b == st.wBound[0] && st.wBound[0] == st.wBound[1] && count > 0) continue;
            ++count;
            if (TruthOf(n->result) == 0) ++falseCount;
        }
        if ((count == 1 && falseCount == 1) || (count == 2 && falseCount == 2)) ts.fPositioned = 0;
    }

    // A real row of table t: inside its walk's bounds and through the
    // table's own filter.
    bool FilterPasses(uint16_t t) const {
        const TableScan& ts = run.tables[t];
        const sql::SRCTABLE& st = cs.tables[t];
        const bool sequential = ReadsInOrder(t);
        // A table without a filter of its own (none set) lets every row pass.
        return (sequential || ts.fPositioned) &&
               (st.filter.wKind == sql::VAL_NONE || TruthOf(st.filter) != 0);
    }

    // Whether outer group g is group `outer` or lies inside it.
    bool GroupWithin(uint16_t g, uint16_t outer) const {
        for (size_t guard = 0; guard <= cs.groups.size(); ++guard) {
            if (g == outer) return true;
            if (g == 0 || g >= cs.groups.size()) return false;
            g = cs.groups[g].wParent;
        }
        return false;
    }

    // The steps of table t's row: false when a check fails. For a null row of
    // outer group `nulled`, the steps of that group and of the groups inside
    // it are passed over: its tables did not match, they stand for nothing.
    bool RunSteps(uint16_t t, uint16_t nulled) {
        if (size_t(t) + 1 >= cs.stepStart.size()) return true;
        for (uint32_t i = cs.stepStart[t]; i < cs.stepStart[t + 1]; ++i) {
            const sql::ScanStep& st = cs.steps[i];
            if (nulled != kNone && st.wGroup != 0 && GroupWithin(st.wGroup, nulled)) continue;
            if (st.fMark) {
                cs.groups[st.wGroup].fMatched = 1;
            } else if (st.truth.wKind == sql::VAL_COND && st.truth.wIndex < cs.nodes.size() &&
                       TruthOf(cs.nodes[st.truth.wIndex].result) == 0) {
                return false;
            }
        }
        return true;
    }

    // The outer groups whose first table is t (innermost first), per table.
    std::vector<std::vector<uint16_t>> starts;

    void FindGroupStarts() {
        starts.assign(cs.tables.size(), {});
        for (uint16_t g = 1; g < cs.groups.size(); ++g)
            if (cs.groups[g].fOuter && cs.groups[g].wFirst < starts.size())
                starts[cs.groups[g].wFirst].push_back(g);
        // A group inside another comes first.
        for (auto& list : starts)
            std::stable_sort(list.begin(), list.end(),
                             [&](uint16_t a, uint16_t b) { return a != b && GroupWithin(a, b); });
    }

    // After the row of table t has passed its steps: the next table, or the
    // finished combination.
    int Descend(uint16_t t, uint32_t limit) {
        if (t + 1u < cs.tables.size()) return Scan(static_cast<uint16_t>(t + 1), limit);
        ++s->exec.dwRecordsSelected;
        return WriteSelectedRow(s);
    }

    void MarkNull(uint16_t t, uint16_t flag) {
        run.tables[t].fNullRow = flag;
        if (flag && cs.fJoinRecord && cs.joinRecord.size() >= 8 * (size_t(t) + 1)) {
            StoreU32(&cs.joinRecord[8 * t], kNullEntry);
            StoreU32(&cs.joinRecord[8 * t + 4], kNullEntry);
        }
    }

    // The one row of nulls of outer group g, whose tables had no matching
    // combination: every table of the group stands for a null row together,
    // the checks of the enclosing scopes still apply, and the scan goes on
    // behind the group.
    int NullRow(uint16_t g, uint32_t limit) {
        const uint16_t first = cs.groups[g].wFirst, last = cs.groups[g].wLast;
        for (uint16_t k = first; k <= last; ++k) MarkNull(k, 1);
        int rc = 0;
        bool pass = true;
        for (uint16_t k = first; k <= last && pass; ++k) {
            if (!EvaluateRow(s, k, false)) {
                rc = -1;
                break;
            }
            pass = RunSteps(k, g);
        }
        if (rc == 0 && pass) rc = Descend(last, limit);
        for (uint16_t k = first; k <= last; ++k) MarkNull(k, 0);
        return rc;
    }

    int Scan(uint16_t t, uint32_t limit);
};

int Scanner::Scan(uint16_t t, uint32_t limit) {
    TableScan& e = run.tables[t];
    const sql::SRCTABLE& st = cs.tables[t];
    ExecState& x = s->exec;
    if (e.hash && !e.hash->Built() && !e.hash->Abandoned() && BuildHashJoin(t) < 0) return -1;
    e.dwRecord = 0;
    e.dwReadThisScan = 0;
    e.dwSubRow = 0;
    e.dwSubRows = 0;
    if (e.hash && e.hash->Built()) StartProbe(t);
    if (t == 0) {
        uint32_t total = e.dwRecordLimit != 0 ? e.dwRecordLimit : store::RecordCount(e.data);
        const uint16_t id = st.table->id;
        if (id == schema::table::AUDIT_JOURNAL || id == schema::table::AUDIT_VAT)
            total *= 3;
        else if (id == schema::table::CAT_TITLE)
            total *= 9;
        else if (id == schema::table::TAX_CODE)
            total *= 100;
        SetProgress(s, ProgressSlot::FileRecords, total);
        SetProgress(s, ProgressSlot::RecordsRead, 0);
    }
    // Outer groups that start here have matched nothing yet for the current
    // rows of the tables before them.
    const std::vector<uint16_t>& starting = starts[t];
    for (uint16_t g : starting) cs.groups[g].fMatched = 0;
    while (NextRow(t)) {
        if (Cancelled(s)) {
            CancelTrace("ScanSourceTable", t);
            SetErrorIfNone(s, Err::Cancelled);
            return -1;
        }
        if (trace::On(trace::Family::Execute)) trace::Printf("%d", t % 10);
        PumpEvents(s);
        if (t == 0) {
            SetProgress(s, ProgressSlot::RecordsRead,
                        GetProgress(s, ProgressSlot::RecordsRead) + 1);
            if (trace::On(trace::Family::DataBuffer)) {
                const auto rec = e.Current();
                std::string text(rec.begin(), rec.end());
                trace::Write(text.c_str());
            }
            ProgressCheck(s);
        } else if (t == 1) {
            ProgressCheck(s);
        }
        if (!EvaluateRow(s, t, true)) return -1;
        UpdatePositioned(t);
        if (FilterPasses(t) && RunSteps(t, kNone) && Descend(t, limit) < 0) return -1;
        if (limit != 0 && x.dwRecordsSelected >= limit) return 0;
    }
    if (s->wError != 0) return 0;
    for (uint16_t g : starting) {
        if (cs.groups[g].fMatched) continue;
        if (NullRow(g, limit) < 0) return -1;
        if (limit != 0 && x.dwRecordsSelected >= limit) return 0;
    }
    return 0;
}

}  // namespace

int ScanSourceTable(STMT* s, uint16_t t, uint32_t limit) {
    if (t >= s->compiled.tables.size()) return 0;
    // A statement built without the compiler's scan steps gets them here.
    if (s->compiled.stepStart.size() != s->compiled.tables.size() + 1)
        sql::BuildScanSteps(s->compiled, true);
    Scanner sc{s, s->compiled, s->exec.run, {}};
    sc.FindGroupStarts();
    return sc.Scan(t, limit);
}

}  // namespace vantor::exec
