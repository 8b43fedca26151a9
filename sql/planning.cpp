// Join planning: decides in which order the executor walks the source tables
// and how it reads each of them. It checks and orders the outer joins, gives
// every table its condition group and moves every condition into the group of
// the latest table it depends on, and - when index use is on - links detail
// tables to their masters through the relationship table and chooses for each
// table the conditions that position and end an index walk.
//
// Index use must never change a statement's rows: every condition stays a
// scan check whatever access path it also drives, and a condition only drives
// the walk of a table when a record that fails it could make no row at all:
// it is a check of the table's own scope (join_scopes.cpp), so a record it
// skips would neither make a row nor count as an outer join's match.

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/trace.h"
#include "schema/dictionary.h"
#include "sql/compiler.h"
#include "sql/hash_keys.h"
#include "store/fileset.h"

namespace vantor::sql {

namespace {

bool IsEqualityLike(uint16_t op) {
    return op == OP_EQ || op == OP_LIKE;
}
bool IsRange(uint16_t op) {
    return op == OP_GE || op == OP_LE || op == OP_GT || op == OP_LT;
}

const COLUMNDEF* ColumnOf(const CompiledStatement& cs, const ValueRef& r) {
    return r.wKind == VAL_FIELD ? cs.slots[r.wIndex].column : nullptr;
}

// Whether a hash join may serve table `table` through equality n between two
// columns: the hash can bring their equal values together (sql/hash_keys.h),
// and the table is read through one data file (a table whose file changes
// during its scan, CATEGORY's chart files, is read along its own path).
bool MayHashJoin(const TABLEDEF& table, const ExprNode& n) {
    return table.dataFile != store::kChartSlot &&
           HashKeyKindOf(n.result.fSqlType, n.left.fSqlType, n.right.fSqlType) != HashKeyKind::None;
}

// The key a column stands for: its index file, the record-number key when
// its value is the record number, 0 for none.
uint16_t KeyIndexOf(const CompiledStatement& cs, const ValueRef& r) {
    const COLUMNDEF* c = ColumnOf(cs, r);
    if (c == nullptr) return 0;
    if (c->keyIndex != 0) return c->keyIndex;
    const TABLEDEF* t = cs.tables[cs.slots[r.wIndex].wTable].table;
    return t != nullptr && schema::IsRecordNumberColumn(*t, *c) ? schema::kRecordNumberKey : 0;
}

// Swaps the places of two tables; column slots and table references follow.
void SwapTables(CompiledStatement& cs, uint16_t a, uint16_t b) {
    std::swap(cs.tables[a], cs.tables[b]);
    auto fix = [&](uint16_t& t) {
        if (t == a)
            t = b;
        else if (t == b)
            t = a;
    };
    for (ColumnSlot& s : cs.slots) fix(s.wTable);
    for (SRCTABLE& t : cs.tables)
        if (t.wJoinTable < kFixedValues) fix(t.wJoinTable);
    for (CondGroup& g : cs.groups)
        if (g.wAnchor != kNone) fix(g.wAnchor);
}

// Which node uses each node's result as an operand, and which nodes stand
// under an OR (wDepend[0], wDepend[1]).
void LinkNodes(CompiledStatement& cs) {
    for (ExprNode& n : cs.nodes) {
        n.wDepend[0] = kNone;
        n.wDepend[1] = 0;
    }
    for (size_t i = 0; i < cs.nodes.size(); ++i) {
        for (const ValueRef* o : {&cs.nodes[i].left, &cs.nodes[i].right})
            if ((o->wKind == VAL_COND || o->wKind == VAL_EXPR) && o->wIndex < i)
                cs.nodes[o->wIndex].wDepend[0] = static_cast<uint16_t>(i);
    }
    for (size_t i = cs.nodes.size(); i-- > 0;) {
        const uint16_t p = cs.nodes[i].wDepend[0];
        if (p != kNone)
            cs.nodes[i].wDepend[1] = (cs.nodes[p].wOp == OP_OR || cs.nodes[p].wDepend[1]) ? 1 : 0;
    }
}

bool UnderOr(const ExprNode& n) {
    return n.wDepend[1] == 1;
}

// The group of a value: the highest condition group among the tables of its
// columns and the nodes it uses.
uint16_t PositionOf(const CompiledStatement& cs, const ValueRef& r) {
    switch (r.wKind) {
        case VAL_FIELD:
            return cs.tables[cs.slots[r.wIndex].wTable].wCondGroup;
        case VAL_EXPR:
        case VAL_COND:
            return cs.nodes[r.wIndex].wPos;
        case VAL_INLIST: {
            const InList& l = cs.inLists[r.wIndex];
            uint16_t p = PositionOf(cs, l.node.left);
            for (const ValueRef& v : l.values) p = std::max(p, PositionOf(cs, v));
            return p;
        }
        default:
            return 0;
    }
}

void ComputePositions(CompiledStatement& cs) {
    for (ExprNode& n : cs.nodes) n.wPos = std::max(PositionOf(cs, n.left), PositionOf(cs, n.right));
}

// ANDs a condition into a group's truth value.
int AndInto(Compilation& s, ValueRef& truth, const ValueRef& cond, uint16_t group) {
    if (truth.wKind != VAL_COND) {
        truth = cond;
        return 0;
    }
    ExprNode n;
    n.left = truth;
    n.right = cond;
    n.wOp = OP_AND;
    ValueRef out;
    if (AddExpr(s, out, n) < 0) return -1;
    s.compiled.nodes.back().wPos = group;
    s.compiled.nodes.back().wDepend[1] = 0;
    truth = out;
    return 0;
}

// Whether node n may drive the access of table t.
bool MayDrive(const CompiledStatement& cs, const ExprNode& n, uint16_t t) {
    return !UnderOr(n) && n.result.wAggKind == AGG_NONE && n.wScope != kNone &&
           n.wScope == TableScope(cs, t);
}

// Whether tables a < b may trade places without breaking an outer join, a
// link or a condition group: both are plain tables of one group and so is
// every table between them.
// The tables [0, planned) keep the order the join planner chose.
bool MaySwap(const CompiledStatement& cs, uint16_t a, uint16_t b, uint16_t planned) {
    if (a < planned) return false;
    const uint16_t g = cs.tables[a].wCondGroup;
    for (uint16_t k = a; k <= b; ++k) {
        const SRCTABLE& t = cs.tables[k];
        if (t.wJoinKind != JOIN_NONE || t.wLinkKind != kNone || t.wCondGroup != g) return false;
    }
    for (const SRCTABLE& t : cs.tables)
        if (t.wJoinTable >= a && t.wJoinTable <= b && t.wJoinTable < kFixedValues &&
            (t.wJoinKind != JOIN_NONE || t.wLinkKind != kNone))
            return false;
    return true;
}

// Linked and key joins through equalities between two columns.
void PlanLinks(Compilation& s, uint16_t planned) {
    CompiledStatement& cs = s.compiled;
    const size_t passes = cs.tables.size();
    for (size_t pass = 0; pass < passes; ++pass) {
        bool changed = false;
        for (ExprNode& n : cs.nodes) {
            if (n.wOp != OP_EQ || n.left.wKind != VAL_FIELD || n.right.wKind != VAL_FIELD) continue;
            if (UnderOr(n) || n.result.wAggKind != AGG_NONE) continue;
            uint16_t ta = TableOf(cs, n.left), tb = TableOf(cs, n.right);
            if (ta == tb) continue;
            const COLUMNDEF* ca = ColumnOf(cs, n.left);
            const COLUMNDEF* cb = ColumnOf(cs, n.right);
            bool aIsMaster = false;
            const schema::RELATIONSHIP* rel =
                schema::FindLinkedRelationship(cs.tables[ta].table->name, ca->name,
                                               cs.tables[tb].table->name, cb->name, &aIsMaster);
            uint16_t key, other;  // the table to position and the other one
            const COLUMNDEF* keyCol;
            if (rel != nullptr) {
                key = aIsMaster ? tb : ta;
                keyCol = aIsMaster ? cb : ca;
            } else if ((KeyIndexOf(cs, n.left) != 0) != (KeyIndexOf(cs, n.right) != 0)) {
                key = KeyIndexOf(cs, n.left) ? ta : tb;
                keyCol = key == ta ? ca : cb;
            } else {
                continue;
            }
            other = key == ta ? tb : ta;
            SRCTABLE* kt = &cs.tables[key];
            if (rel != nullptr && kt->wLinkKind != kNone) {
                // Already linked: only the two CAT_TITLE relationships combine.
                const uint16_t a = kt->wLinkKind, b = rel->id;
                if (kt->wJoinTable == other && ((a == 19 && b == 20) || (a == 20 && b == 19))) {
                    kt->wLinkKind = schema::kRelationshipChartAndCategory;
                    changed = true;
                }
                continue;
            }
            if (rel == nullptr && kt->wLinkKind != kNone) continue;
            // Trading places keeps the table's group, so whether the condition
            // may drive it is the same before and after.
            if (!MayDrive(cs, n, key)) continue;
            if (key < other) {
                if (!MaySwap(cs, key, other, planned)) continue;
                SwapTables(cs, key, other);
                std::swap(key, other);
                changed = true;
            }
            // A key join only orders the tables: the index passes below choose
            // the key table's path and bounds from all its conditions.
            if (rel != nullptr) {
                kt = &cs.tables[key];
                kt->wLinkKind = rel->id;
                kt->wJoinTable = other;
                kt->wAccessPath = keyCol->keyIndex ? keyCol->keyIndex : kNone;
                changed = true;
            }
        }
        if (!changed) break;
    }
    for (SRCTABLE& t : cs.tables) {
        if (t.wLinkKind == 19 || t.wLinkKind == 20) {
            t.wLinkKind = kNone;
            t.wJoinTable = kNone;
        }
    }
}

// ---- the order of inner joins ----
//
// The leading tables of the scan that no outer join makes optional (the
// tables of plain and INNER joins before the first outer group) may be read
// in any order: every condition is checked after the last table it reads,
// whatever the order. The planner picks the order of least estimated cost
// from what each table's conditions offer once the tables before it are
// read: fixed values on its record number or an index, the chain of a
// relationship from its master, an index or the record number positioned by
// a column of an earlier table, or else reading it whole. PlanLinks and
// PlanBounds then give each table the path the estimate assumed.

// Records of a table whose file size cannot be seen.
constexpr double kUnknownRecords = 1000;
// Costs against one record read in order (1), as measured on a company of
// 315,000 splits and 100,000 headers with every file in the page cache,
// aggregating so that no row is fetched: a record read in order costs 0.1 to
// 0.4 us (splits, headers); an index lookup positioned by an earlier row's
// value 0.34 us (100,000 lookups of the splits' transaction-number index:
// 73 ms against 39 ms for the headers alone), about 4 reads in order even
// with its binary search, as the entries it reads lie in the page cache and
// near the ones before; a record read by its number, a read of its own, about
// 2; one along a relationship's chain (details lie near each other) 1.5.
constexpr double kSeekCost = 2;
constexpr double kChainCost = 1.5;
constexpr double kIndexLookupCost = 4;
// Shares of a table that a condition keeps when its values are not known
// (parameters): a one-sided range, a range, a LIKE with a fixed start.
constexpr double kOpenRangeShare = 0.3;
constexpr double kRangeShare = 0.1;
constexpr double kPrefixShare = 0.05;
// Records of a key that may repeat, per value, against the table's records.
constexpr double kRepeatedKeyShare = 0.01;
// A hash join reads its table whole once to build and then costs each row of
// the tables before it a probe besides the candidates it visits. Measured as
// above: the headers hashed and probed by themselves (230 ms) and by every
// split (275 ms), less the reads in order, give 1.26 us a record built (its
// copy kept, past the memory bound in the work file) and 0.26 us a probe:
// with the record's own read, a build costs about 4 reads in order and a
// probe about 1.
constexpr double kHashBuildCost = 4;
constexpr double kHashProbeCost = 1;
// Runs of up to this many tables are costed in every order; a longer one is
// built table by table.
constexpr uint16_t kEveryOrderTables = 6;

// What a condition offers a table once the table on its other side (if any)
// is read.
struct Drive {
    enum Kind { Link, Whole, Path, Hash } kind = Path;
    uint16_t after = kNone;  // the table that must come first; kNone: fixed values
    double rows = 0;         // rows per position
    double cost = 0;         // cost per position
    double once = 0;         // cost paid once whatever the positions (a hash join's build)

    double CostFor(double positions) const { return once + positions * cost; }
};

struct OrderPlanner {
    const CompiledStatement& cs;
    uint16_t run = 0;
    std::vector<double> records;
    std::vector<bool> sized;                 // per table: records seen from its file's size
    std::vector<std::vector<Drive>> drives;  // per table

    double Records(uint16_t t) const { return records[t]; }

    // A table's best way to be read, positioned `positions` times (the rows
    // of the tables before it), with the tables of `placed` read before. A
    // relationship from a master already read is taken whatever else the
    // table offers: the linking pass follows it. A hash join serves only a
    // table that no fixed value positions (PlanHashJoins).
    Drive Best(uint16_t t, const std::vector<bool>& placed, double positions) const {
        Drive best{Drive::Path, kNone, Records(t), Records(t)};
        bool fixedPath = false;
        for (const Drive& d : drives[t]) fixedPath = fixedPath || d.after == kNone;
        for (const Drive& d : drives[t]) {
            if (d.after != kNone && !placed[d.after]) continue;
            if (d.kind == Drive::Link || d.kind == Drive::Whole) return d;
            if (d.kind == Drive::Hash && fixedPath) continue;
            if (d.CostFor(positions) < best.CostFor(positions)) best = d;
        }
        return best;
    }

    // The value of a fixed side when it is a number in the statement's text.
    static bool LiteralNumber(const ValueRef& v, double* out) {
        if (v.wKind != VAL_FIXED || v.lpSource == nullptr) return false;
        const char* text = static_cast<const char*>(v.lpSource);
        char* end = nullptr;
        *out = std::strtod(text, &end);
        return end != text;
    }

    void AddKeyDrives(uint16_t t, uint16_t key, uint16_t op, uint16_t after, double perOther,
                      bool unique) {
        const double n = Records(t);
        if (op != OP_EQ && op != OP_LIKE) return;
        if (key == schema::kRecordNumberKey) {
            if (op == OP_EQ) drives[t].push_back({Drive::Path, after, 1, kSeekCost});
            return;
        }
        if (op == OP_LIKE) {
            // Only a fixed pattern positions a walk.
            if (after != kNone) return;
            const double rows = std::max(1.0, n * kPrefixShare);
            drives[t].push_back({Drive::Path, after, rows, kIndexLookupCost + rows * kSeekCost});
            return;
        }
        const double rows = unique ? 1.0 : std::max(1.0, perOther);
        drives[t].push_back({Drive::Path, after, rows, kIndexLookupCost + rows * kSeekCost});
    }

    // A hash join of table t on equality n with a column of table `after`:
    // the table read once whole, then each row before it visits the rows of
    // its key (a guess for a column no key describes: the rows of t spread
    // evenly over those of `after`).
    void AddHashDrive(uint16_t t, uint16_t after, const ExprNode& n) {
        if (!MayHashJoin(*cs.tables[t].table, n)) return;
        const double rows = std::max(1.0, Records(t) / std::max(1.0, Records(after)));
        drives[t].push_back(
            {Drive::Hash, after, rows, kHashProbeCost + rows, Records(t) * kHashBuildCost});
    }

    void Collect() {
        drives.assign(run, {});
        // Fixed bounds of each table's record number: [lo, hi], with whether
        // a bound of unknown value (a parameter) was seen.
        std::vector<double> lo(run, -HUGE_VAL), hi(run, HUGE_VAL);
        std::vector<int> sides(run, 0);
        std::vector<bool> unknown(run, false);
        for (size_t i = 0; i < cs.nodes.size(); ++i) {
            const ExprNode& n = cs.nodes[i];
            if (n.wOp == OP_IN && n.right.wKind == VAL_INLIST && n.left.wKind == VAL_FIELD) {
                const uint16_t t = TableOf(cs, n.left);
                const uint16_t key = KeyIndexOf(cs, n.left);
                if (t >= run || key == 0 || !MayDrive(cs, n, t)) continue;
                const InList& l = cs.inLists[n.right.wIndex];
                bool fixed = true;
                for (const ValueRef& v : l.values) fixed = fixed && IsFixed(v);
                if (!fixed) continue;
                const double k = static_cast<double>(l.values.size());
                const double per = key == schema::kRecordNumberKey ||
                                           key >= store::kFileTableSize ||
                                           store::kFileTable[key].dupKeys == 0
                                       ? 1.0
                                       : std::max(1.0, Records(t) * kRepeatedKeyShare);
                const double seek = key == schema::kRecordNumberKey ? 0 : kIndexLookupCost;
                drives[t].push_back({Drive::Path, kNone, k * per, k * (seek + per * kSeekCost)});
                continue;
            }
            if (!(IsEqualityLike(n.wOp) || IsRange(n.wOp))) continue;
            for (int side = 0; side < 2; ++side) {
                const ValueRef& keyRef = side == 0 ? n.left : n.right;
                const ValueRef& otherRef = side == 0 ? n.right : n.left;
                if (keyRef.wKind != VAL_FIELD) continue;
                if (n.wOp == OP_LIKE && side == 1) continue;  // the pattern side
                const uint16_t t = TableOf(cs, keyRef);
                if (t >= run || !MayDrive(cs, n, t)) continue;
                uint16_t after = kNone;
                if (!IsFixed(otherRef)) {
                    if (otherRef.wKind != VAL_FIELD) continue;
                    after = TableOf(cs, otherRef);
                    if (after == t || after >= run) continue;
                }
                const uint16_t op = side == 0 ? n.wOp : MirroredComparison(n.wOp);
                if (op == OP_EQ && after != kNone) {
                    bool otherIsMaster = false;
                    const schema::RELATIONSHIP* rel = schema::FindLinkedRelationship(
                        cs.tables[after].table->name, ColumnOf(cs, otherRef)->name,
                        cs.tables[t].table->name, ColumnOf(cs, keyRef)->name, &otherIsMaster);
                    if (rel != nullptr && otherIsMaster) {
                        const double rows = std::max(1.0, Records(t) / Records(after));
                        if (schema::LinkFollowsChain(rel->id))
                            drives[t].push_back({Drive::Link, after, rows, rows * kChainCost});
                        else if (rel->id == schema::kRelationshipNominalJournal)
                            drives[t].push_back({Drive::Whole, after, Records(t), Records(t)});
                        continue;
                    }
                }
                const uint16_t key = KeyIndexOf(cs, keyRef);
                // A hash join serves an equality with an earlier table's
                // column that no key serves from either side, and beside a
                // key when the sizes of both tables are seen: a key looked up
                // once for each of many earlier rows costs more than reading
                // the table once, but a guessed size must not trade a lookup
                // bounded per row for a read of a table of unknown size.
                if (op == OP_EQ && after != kNone &&
                    ((key == 0 && KeyIndexOf(cs, otherRef) == 0) || (sized[t] && sized[after])))
                    AddHashDrive(t, after, n);
                if (key == 0) continue;
                if (op == OP_LIKE && otherRef.wKind == VAL_FIXED) {
                    // A pattern that starts with a wildcard positions nothing.
                    const char* p = static_cast<const char*>(otherRef.lpSource);
                    if (p == nullptr || *p == '\0' || *p == '%' || *p == '_') continue;
                }
                if (IsRange(op)) {
                    if (key != schema::kRecordNumberKey || after != kNone) continue;
                    double v;
                    const bool lower = op == OP_GE || op == OP_GT;
                    sides[t] |= lower ? 1 : 2;
                    if (!LiteralNumber(otherRef, &v)) {
                        unknown[t] = true;
                    } else if (lower) {
                        lo[t] = std::max(lo[t], op == OP_GT ? std::floor(v) + 1 : std::ceil(v));
                    } else {
                        hi[t] = std::min(hi[t], op == OP_LT ? std::ceil(v) - 1 : std::floor(v));
                    }
                    continue;
                }
                const bool unique =
                    key >= store::kFileTableSize || store::kFileTable[key].dupKeys == 0;
                const double perOther = after == kNone ? Records(t) * kRepeatedKeyShare
                                                       : Records(t) / std::max(1.0, Records(after));
                AddKeyDrives(t, key, op, after, perOther, unique);
            }
        }
        for (uint16_t t = 0; t < run; ++t) {
            if (sides[t] == 0) continue;
            const double n = Records(t);
            double rows;
            if (unknown[t])
                rows = n * (sides[t] == 3 ? kRangeShare : kOpenRangeShare);
            else
                rows = std::min(hi[t], n) - std::max(lo[t], 1.0) + 1;
            rows = std::clamp(rows, 0.0, n);
            drives[t].push_back({Drive::Path, kNone, rows, rows + kSeekCost});
        }
    }

    // The estimated cost of reading the tables in `order`.
    double CostOf(const std::vector<uint16_t>& order, double stopAbove) const {
        std::vector<bool> placed(run, false);
        double rows = 1, cost = 0;
        for (uint16_t t : order) {
            const Drive d = Best(t, placed, rows);
            cost += d.CostFor(rows);
            if (cost > stopAbove) return cost;
            rows *= std::max(d.rows, 1e-3);
            placed[t] = true;
        }
        return cost;
    }

    // Whether each table of `order` is read through a hash join when read
    // in that order.
    std::vector<bool> HashedIn(const std::vector<uint16_t>& order) const {
        std::vector<bool> placed(run, false), hashed(order.size(), false);
        double rows = 1;
        for (size_t k = 0; k < order.size(); ++k) {
            const Drive d = Best(order[k], placed, rows);
            hashed[k] = d.kind == Drive::Hash;
            rows *= std::max(d.rows, 1e-3);
            placed[order[k]] = true;
        }
        return hashed;
    }

    // The order of least cost: every order of a short run (the written order
    // wins a tie, then the orders nearest it), else table by table the one
    // whose reading costs least.
    std::vector<uint16_t> Choose() const {
        std::vector<uint16_t> order(run);
        for (uint16_t k = 0; k < run; ++k) order[k] = k;
        if (run <= kEveryOrderTables) {
            std::vector<uint16_t> best = order;
            double bestCost = CostOf(order, HUGE_VAL);
            while (std::next_permutation(order.begin(), order.end())) {
                const double c = CostOf(order, bestCost);
                if (c < bestCost) {
                    bestCost = c;
                    best = order;
                }
            }
            return best;
        }
        std::vector<bool> placed(run, false);
        std::vector<uint16_t> chosen;
        double rows = 1;
        while (chosen.size() < run) {
            uint16_t pick = kNone;
            Drive pickDrive;
            for (uint16_t t = 0; t < run; ++t) {
                if (placed[t]) continue;
                const Drive d = Best(t, placed, rows);
                const double c = d.CostFor(rows), pickCost = pickDrive.CostFor(rows);
                if (pick == kNone || c < pickCost || (c == pickCost && d.rows < pickDrive.rows)) {
                    pick = t;
                    pickDrive = d;
                }
            }
            chosen.push_back(pick);
            placed[pick] = true;
            rows *= std::max(pickDrive.rows, 1e-3);
        }
        return chosen;
    }
};

// Records of a table's data file, from its size; 0 when the size cannot be
// seen.
double EstimatedRecords(const Compilation& s, const SRCTABLE& st) {
    const TABLEDEF* def = st.table;
    if (s.connection == nullptr || def == nullptr || def->dataFile >= store::kFileSlots) return 0;
    const store::DATAFILE& df = s.connection->files.files[def->dataFile];
    const uint32_t len = df.dwRecLen != 0 ? df.dwRecLen : def->recordLength;
    std::error_code ec;
    const uintmax_t size = df.szPath.empty() ? 0 : std::filesystem::file_size(df.szPath, ec);
    if (ec || len == 0 || df.szPath.empty()) return 0;
    return std::max(1.0, static_cast<double>(size / len));
}

// Orders the leading tables of plain and inner joins; returns how many
// tables it planned (their order is not to change any more). `hashed` tells
// for each table in its new place whether the order was chosen with the
// table read through a hash join rather than along a key.
uint16_t PlanJoinOrder(Compilation& s, std::vector<bool>* hashed) {
    CompiledStatement& cs = s.compiled;
    uint16_t run = 0;
    while (run < cs.tables.size()) {
        const SRCTABLE& t = cs.tables[run];
        if (TableScope(cs, run) != 0 || t.fLegacyOuter ||
            (t.wJoinKind != JOIN_NONE && t.wJoinKind != JOIN_INNER) || t.wLinkKind != kNone)
            break;
        ++run;
    }
    if (run < 2 || run >= 64) return 0;
    OrderPlanner p{cs, run, {}, {}, {}};
    p.records.resize(run);
    p.sized.resize(run);
    for (uint16_t t = 0; t < run; ++t) {
        const double n = EstimatedRecords(s, cs.tables[t]);
        p.sized[t] = n > 0;
        p.records[t] = n > 0 ? n : kUnknownRecords;
    }
    p.Collect();
    const std::vector<uint16_t> order = p.Choose();
    *hashed = p.HashedIn(order);
    // Move the tables into place; `at` follows where each table now stands.
    std::vector<uint16_t> at(run);
    for (uint16_t k = 0; k < run; ++k) at[k] = k;
    for (uint16_t k = 0; k < run; ++k) {
        const uint16_t from = at[order[k]];
        MoveTable(cs, from, k);
        for (uint16_t& a : at)
            if (a >= k && a < from) ++a;
        at[order[k]] = k;
    }
    return run;
}

// The kind of the other side of a key condition.
enum class Other { Fixed, EarlierPlain, EarlierKey, None };

Other ClassifyOther(const CompiledStatement& cs, const ValueRef& o, uint16_t keyTable) {
    if (IsFixed(o)) return Other::Fixed;
    if (o.wKind != VAL_FIELD) return Other::None;
    const uint16_t t = TableOf(cs, o);
    if (t >= keyTable) return Other::None;
    return KeyIndexOf(cs, o) ? Other::EarlierKey : Other::EarlierPlain;
}

bool MatchesPass(int pass, uint16_t op, Other other) {
    switch (pass) {
        case 1:
            return op == OP_EQ && other == Other::Fixed;
        case 2:
            return op == OP_LIKE && other == Other::Fixed;
        case 3:
            return IsRange(op) && other == Other::Fixed;
        case 4:
            return op == OP_EQ && other == Other::EarlierPlain;
        case 5:
            return op == OP_EQ && other == Other::EarlierKey;
        case 6:
            return IsRange(op) && other == Other::EarlierPlain;
        default:
            return false;
    }
}

// A table the join order reads through a hash join (`hashed`) gets no
// bounds: the hash join serves it (PlanHashJoins).
void PlanBounds(Compilation& s, const std::vector<bool>& hashed) {
    CompiledStatement& cs = s.compiled;
    for (int pass = 1; pass <= 6; ++pass) {
        for (size_t i = 0; i < cs.nodes.size(); ++i) {
            ExprNode& n = cs.nodes[i];
            if (!(IsEqualityLike(n.wOp) || IsRange(n.wOp))) continue;
            // The key side: a column with a key index; with two, the later table's.
            bool keyLeft;
            const uint16_t kl = KeyIndexOf(cs, n.left), kr = KeyIndexOf(cs, n.right);
            if (kl && kr)
                keyLeft = TableOf(cs, n.left) > TableOf(cs, n.right);
            else if (kl)
                keyLeft = true;
            else if (kr)
                keyLeft = false;
            else
                continue;
            // LIKE keeps its pattern on the right: only a key column on the left counts.
            if (n.wOp == OP_LIKE && !keyLeft) continue;
            const ValueRef& keyRef = keyLeft ? n.left : n.right;
            const ValueRef& otherRef = keyLeft ? n.right : n.left;
            const uint16_t t = TableOf(cs, keyRef);
            if (t < hashed.size() && hashed[t]) continue;
            if (!MatchesPass(pass, n.wOp, ClassifyOther(cs, otherRef, t))) continue;
            SRCTABLE& st = cs.tables[t];
            if (st.wLinkKind != kNone || !MayDrive(cs, n, t)) continue;
            const uint16_t keyIndex = KeyIndexOf(cs, keyRef);
            // Path and bounds always belong to one key column.
            if (st.wAccessPath != kNone && st.wAccessPath != keyIndex) continue;
            if (!keyLeft) {
                std::swap(n.left, n.right);
                n.wOp = MirroredComparison(n.wOp);
            }
            st.wAccessPath = keyIndex;
            if (IsFixed(n.right) && st.wJoinKind == JOIN_NONE) st.wJoinTable = kFixedValues;
            const uint16_t node = static_cast<uint16_t>(i);
            if (IsEqualityLike(n.wOp)) {
                if (st.wBound[0] == kNone) st.wBound[0] = node;
                if (st.wBound[1] == kNone) st.wBound[1] = node;
            } else if (n.wOp == OP_GE || n.wOp == OP_GT) {
                if (st.wBound[0] == kNone) st.wBound[0] = node;
            } else if (st.wBound[1] == kNone) {
                st.wBound[1] = node;
            }
        }
    }
}

void PlanInLists(Compilation& s) {
    CompiledStatement& cs = s.compiled;
    for (size_t i = 0; i < cs.nodes.size(); ++i) {
        const ExprNode& n = cs.nodes[i];
        if (n.wOp != OP_IN || n.right.wKind != VAL_INLIST) continue;
        const uint16_t key = KeyIndexOf(cs, n.left);
        if (key == 0) continue;
        const InList& list = cs.inLists[n.right.wIndex];
        bool fixed = true;
        for (const ValueRef& v : list.values) fixed = fixed && IsFixed(v);
        if (!fixed) continue;
        const uint16_t t = TableOf(cs, n.left);
        SRCTABLE& st = cs.tables[t];
        if (st.wLinkKind != kNone || st.wInListNode != kNone || !MayDrive(cs, n, t)) continue;
        if (st.wAccessPath != kNone && st.wAccessPath != key) continue;
        st.wAccessPath = key;
        st.wInListNode = static_cast<uint16_t>(i);
    }
}

void Normalise(CompiledStatement& cs) {
    for (SRCTABLE& t : cs.tables) {
        if (t.wBound[0] == kNone) t.wBound[0] = t.wBound[1];
        if (t.wBound[1] == t.wBound[0]) t.wBound[1] = kNone;
        if (t.wAccessPath == kNone && t.wLinkKind == kNone) t.wAccessPath = t.table->indexFile;
    }
}

void DebugIndexWarning(const char* text) {
    if (trace::On(trace::Family::Debug)) trace::WriteIfTraced(text);
}

// The further key parts of the price indexes (57: TYPE, PRICING_REF;
// 59: TYPE, PRICING_REF, STOCK_CODE).
void AddIndexMultipleKeys(Compilation& s) {
    CompiledStatement& cs = s.compiled;
    for (uint16_t t = 0; t < cs.tables.size(); ++t) {
        SRCTABLE& st = cs.tables[t];
        if (st.wAccessPath != 57 && st.wAccessPath != 59) continue;
        if (st.wBound[0] == kNone || st.wBound[1] != kNone) continue;
        const ExprNode& first = cs.nodes[st.wBound[0]];
        if (first.wOp != OP_EQ) continue;
        if (first.left.wKind != VAL_FIELD) {
            DebugIndexWarning("\r\nAddIndexMultipleKeys: Source not database field");
            continue;
        }
        if (std::strcmp(ColumnOf(cs, first.left)->name, "TYPE") != 0) {
            DebugIndexWarning("\r\nAddIndexMultipleKeys: Source different database field");
            continue;
        }
        const char* parts[] = {"PRICING_REF", "STOCK_CODE"};
        const int count = st.wAccessPath == 59 ? 2 : 1;
        for (int k = 0; k < count; ++k) {
            for (size_t i = 0; i < cs.nodes.size(); ++i) {
                ExprNode& n = cs.nodes[i];
                if (n.wOp != OP_EQ || !MayDrive(cs, n, t)) continue;
                bool keyLeft;
                if (n.left.wKind == VAL_FIELD && TableOf(cs, n.left) == t &&
                    std::strcmp(ColumnOf(cs, n.left)->name, parts[k]) == 0)
                    keyLeft = true;
                else if (n.right.wKind == VAL_FIELD && TableOf(cs, n.right) == t &&
                         std::strcmp(ColumnOf(cs, n.right)->name, parts[k]) == 0)
                    keyLeft = false;
                else
                    continue;
                const ValueRef& other = keyLeft ? n.right : n.left;
                const Other kind = ClassifyOther(cs, other, t);
                if (kind != Other::Fixed && kind != Other::EarlierPlain &&
                    kind != Other::EarlierKey)
                    continue;
                if (!keyLeft) std::swap(n.left, n.right);
                st.wKeyNode[k] = static_cast<uint16_t>(i);
                break;
            }
            if (st.wKeyNode[k] == kNone) break;
        }
    }
}

// Hash joins: a table after the first that no relationship, index bound or
// IN list reaches, tied by an equality to a column of an earlier table, is
// read once into a hash table keyed by its column; each row of the earlier
// tables then reads only the rows whose key could equal its value. The
// equality must be one that could drive the table (a check of its own
// scope), and its two columns of types whose equal values the hash can
// always bring together (sql/hash_keys.h). The table's column becomes the
// equality's left operand; the table is read in record order to build.
void PlanHashJoins(Compilation& s) {
    CompiledStatement& cs = s.compiled;
    for (uint16_t t = 1; t < cs.tables.size(); ++t) {
        SRCTABLE& st = cs.tables[t];
        if (st.table == nullptr || st.wLinkKind != kNone || st.wBound[0] != kNone ||
            st.wBound[1] != kNone || st.wInListNode != kNone || st.wHashNode != kNone)
            continue;
        for (size_t i = 0; i < cs.nodes.size(); ++i) {
            ExprNode& n = cs.nodes[i];
            if (n.wOp != OP_EQ || n.left.wKind != VAL_FIELD || n.right.wKind != VAL_FIELD) continue;
            if (UnderOr(n) || n.result.wAggKind != AGG_NONE || !MayDrive(cs, n, t)) continue;
            const uint16_t tl = TableOf(cs, n.left), tr = TableOf(cs, n.right);
            const bool keyLeft = tl == t && tr < t;
            if (!keyLeft && !(tr == t && tl < t)) continue;
            if (!MayHashJoin(*st.table, n)) continue;
            if (!keyLeft) std::swap(n.left, n.right);
            st.wHashNode = static_cast<uint16_t>(i);
            st.wAccessPath = 0;
            break;
        }
    }
}

}  // namespace

uint16_t TableOf(const CompiledStatement& cs, const ValueRef& r) {
    return r.wKind == VAL_FIELD ? cs.slots[r.wIndex].wTable : kNone;
}

void MoveTable(CompiledStatement& cs, uint16_t from, uint16_t to) {
    if (from == to) return;
    SRCTABLE moving = cs.tables[from];
    cs.tables.erase(cs.tables.begin() + from);
    cs.tables.insert(cs.tables.begin() + to, moving);
    auto fix = [&](uint16_t& t) {
        if (t == from)
            t = to;
        else if (from < to && t > from && t <= to)
            --t;
        else if (from > to && t >= to && t < from)
            ++t;
    };
    for (ColumnSlot& s : cs.slots) fix(s.wTable);
    for (SRCTABLE& t : cs.tables)
        if (t.wJoinTable < kFixedValues) fix(t.wJoinTable);
    for (CondGroup& g : cs.groups)
        if (g.wAnchor != kNone) fix(g.wAnchor);
}

int CheckOuterJoins(Compilation& s) {
    CompiledStatement& cs = s.compiled;
    const size_t passes = cs.tables.size();
    for (size_t pass = 0; pass < passes; ++pass) {
        int changes = 0;
        for (const ExprNode& n : cs.nodes) {
            if (n.wOp != OP_OUTER_LEFT && n.wOp != OP_OUTER_RIGHT) continue;
            if (n.left.wKind != VAL_FIELD || n.right.wKind != VAL_FIELD)
                return Fail(s, Err::SyntaxOuterJoinFixedData);
            const uint16_t ta = TableOf(cs, n.left), tb = TableOf(cs, n.right);
            if (ta == tb) return FailNamed(s, Err::SyntaxOuterJoinSameTable, cs.tables[ta].szName);
            const uint16_t optional = n.wOp == OP_OUTER_RIGHT ? ta : tb;
            const uint16_t other = n.wOp == OP_OUTER_RIGHT ? tb : ta;
            SRCTABLE& t = cs.tables[optional];
            if (t.wJoinKind != JOIN_NONE && t.wJoinTable != other)
                return FailNamed(s, Err::SyntaxOneOuterJoinPerTable, t.szName);
            t.wJoinKind = JOIN_LEFT;
            t.wJoinTable = other;
            t.fLegacyOuter = 1;
            if (optional < other) {
                MoveTable(cs, optional, other);
                ++changes;
            }
        }
        if (changes == 0) return 0;
    }
    return passes > 0 ? Fail(s, Err::SyntaxCircularOuterJoins) : 0;
}

void RewriteOuterJoinEqualities(Compilation& s) {
    for (ExprNode& n : s.compiled.nodes)
        if (n.wOp == OP_OUTER_LEFT || n.wOp == OP_OUTER_RIGHT) n.wOp = OP_EQ;
}

void MarkFirstOfGroup(Compilation& s) {
    CompiledStatement& cs = s.compiled;
    std::vector<bool> seen(cs.groups.size(), false);
    for (SRCTABLE& t : cs.tables) {
        t.fFirstOfGroup = 0;
        if (t.wCondGroup < seen.size() && !seen[t.wCondGroup]) {
            seen[t.wCondGroup] = true;
            t.fFirstOfGroup = 1;
        }
    }
}

int CheckConditionNodes(Compilation& s) {
    CompiledStatement& cs = s.compiled;
    LinkNodes(cs);
    ComputePositions(cs);
    for (size_t i = 0; i < cs.nodes.size(); ++i) {
        const ExprNode& n = cs.nodes[i];
        if (n.result.wAggKind != AGG_NONE) continue;  // HAVING: after grouping
        auto isCond = [](const ValueRef& r) { return r.wKind == VAL_COND || r.wKind == VAL_TRUE; };
        if (!isCond(n.left) && !isCond(n.right)) continue;
        const uint16_t p0 = PositionOf(cs, n.left), p1 = PositionOf(cs, n.right);
        if (trace::On(trace::Family::Prepare))
            trace::Printf("\r\nExpr %d: Set[0]=%d, Set[1]=%d, Pos[0]=%d, Pos[1]=%d", int(i), p0, p1,
                          n.left.wKind == VAL_COND ? n.left.wIndex : -1,
                          n.right.wKind == VAL_COND ? n.right.wIndex : -1);
        if (n.wOp != OP_AND && n.wOp != OP_OR) return Fail(s, Err::SyntaxInvalidCondition);
    }
    return 0;
}

int FilterFirstTable(Compilation& s) {
    CompiledStatement& cs = s.compiled;
    if (cs.tables.empty()) return 0;
    // Only filters of the joined rows, and only when the first table is no
    // outer join's optional side.
    if (TableScope(cs, 0) != 0) return 0;
    LinkNodes(cs);
    const size_t count = cs.nodes.size();
    for (size_t i = 0; i < count; ++i) {
        const ExprNode n = cs.nodes[i];
        if (n.wOp <= OP_NOT || n.wOp == OP_AND || n.wOp == OP_OR || n.wOp == OP_FREE) continue;
        if (UnderOr(n) || n.result.wAggKind != AGG_NONE || n.wScope != 0) continue;
        bool hasField = false, ok = true;
        for (const ValueRef* o : {&n.left, &n.right}) {
            if (o->wKind == VAL_FIELD) {
                hasField = true;
                ok = ok && TableOf(cs, *o) == 0;
            } else if (o->wKind == VAL_INLIST) {
                for (const ValueRef& v : cs.inLists[o->wIndex].values) ok = ok && IsFixed(v);
            } else {
                ok = ok && (IsFixed(*o) || o->wKind == VAL_NONE);
            }
        }
        if (!hasField || !ok) continue;
        ValueRef cond = n.result;
        cond.wIndex = static_cast<uint16_t>(i);
        if (AndInto(s, cs.tables[0].filter, cond, cs.tables[0].wCondGroup) < 0) return -1;
    }
    return 0;
}

int PlanIndexes(Compilation& s) {
    CompiledStatement& cs = s.compiled;
    LinkNodes(cs);
    ComputePositions(cs);
    std::vector<bool> hashed;
    const uint16_t planned = PlanJoinOrder(s, &hashed);
    PlanLinks(s, planned);
    PlanBounds(s, hashed);
    PlanInLists(s);
    Normalise(cs);
    AddIndexMultipleKeys(s);
    PlanHashJoins(s);
    return 0;
}

void TraceJoinAnalysis(Compilation& s) {
    if (!trace::On(trace::Family::Execute)) return;
    const CompiledStatement& cs = s.compiled;
    if (cs.tables.size() > 1) {
        trace::Write("\r\nJoin order:");
        for (const SRCTABLE& t : cs.tables) {
            trace::Write(" ");
            trace::Write(t.szName);
        }
    }
    for (size_t i = 0; i < cs.tables.size(); ++i) {
        const SRCTABLE& t = cs.tables[i];
        trace::Printf("\r\nTable %d ", int(i));
        trace::Write(t.table->name);
        if (t.wJoinKind != JOIN_NONE) trace::Write(", outer join ");
        if (t.wBound[0] != kNone) trace::Write(", cond index   ");
        if (t.wInListNode != kNone) trace::Write(", IN list   ");
        if (t.wLinkKind != kNone) {
            if (t.wJoinTable == kFixedValues)
                trace::Write(", join with fixed ");
            else
                trace::Printf(", join table %04x", t.wJoinTable);
        }
        // The path the table is read along.
        if (t.wLinkKind != kNone && schema::LinkFollowsChain(t.wLinkKind))
            trace::Printf(", path relationship %d", t.wLinkKind);
        else if (t.wAccessPath == schema::kRecordNumberKey)
            trace::Write(", path record numbers");
        else if (t.wAccessPath != kNone && t.wAccessPath != 0)
            trace::Printf(", path index %d", t.wAccessPath);
        else
            trace::Write(", path data file");
    }
}

}  // namespace vantor::sql
