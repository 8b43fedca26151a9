// Join scopes: which conditions decide an outer join's matches and which
// filter the joined rows, where in the scan each is checked, and a table
// order in which every outer join's optional side is scanned as one piece.
//
// The FROM list gives every join a condition group (parser.cpp): an outer
// group for the optional side of LEFT and RIGHT joins, a plain group for
// INNER joins. Tables made optional by "*=", "=*" or "(+)" get outer groups
// of their own here, below the group of the table they are joined to.
//
// Every AND-ed term of an ON condition or of the WHERE clause becomes a scan
// check (ScanCheck) with a scope:
//   - an ON term decides the matches of its join's nearest outer group;
//   - a WHERE term filters the joined rows (scope 0), except that a term on a
//     table made optional by "*=", "=*" or "(+)" is part of that join, as the
//     old notation always had it.
// A check is made after the row of the last table it needs; a filter on a
// table of an outer group waits until the group has given its real or null
// row. The executor runs the checks of each table in the order of
// BuildScanSteps: innermost scope first, and after an outer group's own
// checks at its last table, a mark that it matched.

#include <algorithm>
#include <vector>

#include "sql/compiler.h"

namespace vantor::sql {

namespace {

// The nearest outer group at or above g (0 when none).
uint16_t OuterScope(const CompiledStatement& cs, uint16_t g) {
    for (size_t guard = 0; guard <= cs.groups.size() && g != 0 && g < cs.groups.size(); ++guard) {
        if (cs.groups[g].fOuter) return g;
        g = cs.groups[g].wParent;
    }
    return 0;
}

// The outer scope that encloses outer group g.
uint16_t OuterParent(const CompiledStatement& cs, uint16_t g) {
    return g == 0 ? 0 : OuterScope(cs, cs.groups[g].wParent);
}

// The nearest outer group made by "*=", "=*" or "(+)" at or above g.
uint16_t LegacyScope(const CompiledStatement& cs, uint16_t g) {
    for (g = OuterScope(cs, g); g != 0; g = OuterParent(cs, g))
        if (cs.groups[g].fLegacy) return g;
    return 0;
}

// Whether scope a is scope b or lies inside it (everything lies inside 0).
bool Within(const CompiledStatement& cs, uint16_t a, uint16_t b) {
    for (size_t guard = 0; guard <= cs.groups.size(); ++guard) {
        if (a == b) return true;
        if (a == 0) return false;
        a = OuterParent(cs, a);
    }
    return false;
}

// The outer group directly inside scope top on the way from scope a up to it.
uint16_t ChildScope(const CompiledStatement& cs, uint16_t a, uint16_t top) {
    for (size_t guard = 0; guard <= cs.groups.size() && a != 0; ++guard) {
        const uint16_t p = OuterParent(cs, a);
        if (p == top) return a;
        a = p;
    }
    return 0;
}

// Whether group g is group `ancestor` or lies below it (any kind of group).
bool GroupBelow(const CompiledStatement& cs, uint16_t g, uint16_t ancestor) {
    for (size_t guard = 0; guard <= cs.groups.size(); ++guard) {
        if (g == ancestor) return true;
        if (g == 0 || g >= cs.groups.size()) return false;
        g = cs.groups[g].wParent;
    }
    return false;
}

// The source tables a value reads.
void TablesOf(const CompiledStatement& cs, const ValueRef& r, std::vector<uint16_t>& out,
              int depth = 0) {
    if (depth > 256) return;
    switch (r.wKind) {
        case VAL_FIELD:
            if (r.wIndex < cs.slots.size()) out.push_back(cs.slots[r.wIndex].wTable);
            break;
        case VAL_EXPR:
        case VAL_COND:
            if (r.wIndex < cs.nodes.size()) {
                TablesOf(cs, cs.nodes[r.wIndex].left, out, depth + 1);
                TablesOf(cs, cs.nodes[r.wIndex].right, out, depth + 1);
            }
            break;
        case VAL_INLIST:
            if (r.wIndex < cs.inLists.size()) {
                const InList& l = cs.inLists[r.wIndex];
                TablesOf(cs, l.node.left, out, depth + 1);
                for (const ValueRef& v : l.values) TablesOf(cs, v, out, depth + 1);
            }
            break;
        default:
            break;
    }
}

// The AND-ed terms of a condition.
void Terms(const CompiledStatement& cs, const ValueRef& r, std::vector<ValueRef>& out,
           int depth = 0) {
    if (r.wKind != VAL_COND || r.wIndex >= cs.nodes.size()) return;
    const ExprNode& n = cs.nodes[r.wIndex];
    if (n.wOp == OP_AND && depth < 256) {
        Terms(cs, n.left, out, depth + 1);
        Terms(cs, n.right, out, depth + 1);
        return;
    }
    out.push_back(r);
}

void AddCheck(CompiledStatement& cs, const ValueRef& truth, uint16_t scope) {
    ScanCheck c;
    c.truth = truth;
    c.wScope = scope;
    cs.checks.push_back(c);
    cs.nodes[truth.wIndex].wScope = scope;
}

// Reorders the source tables: newOrder[k] is the old index of the table that
// takes place k. Column slots and table references follow.
void PermuteTables(CompiledStatement& cs, const std::vector<uint16_t>& newOrder) {
    std::vector<uint16_t> place(newOrder.size());
    std::vector<SRCTABLE> tables;
    tables.reserve(newOrder.size());
    for (size_t k = 0; k < newOrder.size(); ++k) {
        place[newOrder[k]] = static_cast<uint16_t>(k);
        tables.push_back(cs.tables[newOrder[k]]);
    }
    cs.tables.swap(tables);
    auto fix = [&](uint16_t& t) {
        if (t < place.size()) t = place[t];
    };
    for (ColumnSlot& s : cs.slots) fix(s.wTable);
    for (SRCTABLE& t : cs.tables)
        if (t.wJoinTable < kFixedValues) fix(t.wJoinTable);
    for (CondGroup& g : cs.groups)
        if (g.wAnchor != kNone) fix(g.wAnchor);
}

// A piece of the scan order inside one scope: a table, or a whole outer group.
struct Unit {
    bool group = false;
    uint16_t index = 0;  // table or group
    bool operator==(const Unit&) const = default;
};

struct Orderer {
    CompiledStatement& cs;
    std::vector<uint16_t> scopeOf;            // per table: its outer scope
    std::vector<std::pair<Unit, Unit>> deps;  // first must come after second
    std::vector<uint16_t> order;

    // The first place (current order) of a table of the unit.
    uint16_t FirstPlace(const Unit& u) const {
        if (!u.group) return u.index;
        for (uint16_t t = 0; t < scopeOf.size(); ++t)
            if (Within(cs, scopeOf[t], u.index)) return t;
        return kNone;
    }

    bool Emit(uint16_t scope) {
        std::vector<Unit> units;
        for (uint16_t t = 0; t < scopeOf.size(); ++t) {
            if (scopeOf[t] == scope) {
                units.push_back({false, t});
            } else if (Within(cs, scopeOf[t], scope)) {
                const uint16_t g = ChildScope(cs, scopeOf[t], scope);
                const Unit u{true, g};
                if (std::find(units.begin(), units.end(), u) == units.end()) units.push_back(u);
            }
        }
        // Inside an outer group its joined tables come first, then the
        // tables an equality took into the group (they may then follow them
        // through an index).
        auto taken = [&](const Unit& u) {
            return scope != 0 && !u.group && cs.tables[u.index].wJoinKind == JOIN_NONE;
        };
        std::stable_sort(units.begin(), units.end(), [&](const Unit& a, const Unit& b) {
            if (taken(a) != taken(b)) return taken(b);
            return FirstPlace(a) < FirstPlace(b);
        });
        std::vector<bool> done(units.size(), false);
        for (size_t emitted = 0; emitted < units.size(); ++emitted) {
            size_t pick = units.size();
            for (size_t i = 0; i < units.size() && pick == units.size(); ++i) {
                if (done[i]) continue;
                bool ready = true;
                for (const auto& [after, before] : deps) {
                    if (!(after == units[i])) continue;
                    for (size_t j = 0; j < units.size(); ++j)
                        if (units[j] == before && !done[j]) ready = false;
                }
                if (ready) pick = i;
            }
            if (pick == units.size()) return false;  // the joins depend on each other
            done[pick] = true;
            if (units[pick].group) {
                if (!Emit(units[pick].index)) return false;
            } else {
                order.push_back(units[pick].index);
            }
        }
        return true;
    }
};

}  // namespace

uint16_t TableScope(const CompiledStatement& cs, uint16_t t) {
    return t < cs.tables.size() ? OuterScope(cs, cs.tables[t].wCondGroup) : 0;
}

bool ScopeWithin(const CompiledStatement& cs, uint16_t a, uint16_t b) {
    return Within(cs, a, b);
}

void SetupLegacyGroups(Compilation& s) {
    CompiledStatement& cs = s.compiled;
    // Every table made optional by "*=", "=*" or "(+)": an outer group below
    // the group of the table it is joined to (the group of its own FROM-list
    // join when it has one).
    for (uint16_t t = 0; t < cs.tables.size(); ++t) {
        SRCTABLE& e = cs.tables[t];
        if (!e.fLegacyOuter) continue;
        const uint16_t g = e.wCondGroup;
        bool own = g != 0 && cs.groups[g].wAnchor != kNone;
        for (uint16_t k = 0; own && k < cs.tables.size(); ++k)
            if (k != t && GroupBelow(cs, cs.tables[k].wCondGroup, g)) own = false;
        if (own) {
            cs.groups[g].fOuter = 1;
            cs.groups[g].fLegacy = 1;
            continue;
        }
        const uint16_t parent =
            e.wJoinTable < cs.tables.size() ? cs.tables[e.wJoinTable].wCondGroup : 0;
        CondGroup n;
        n.wParent = parent;
        n.truth.wKind = VAL_TRUE;
        n.fOuter = 1;
        n.fLegacy = 1;
        cs.groups.push_back(n);
        e.wCondGroup = static_cast<uint16_t>(cs.groups.size() - 1);
    }
    // A FROM-list join lies inside the group of its left side, which an
    // outer join of the old notation may have made optional.
    for (uint16_t g = 1; g < cs.groups.size(); ++g) {
        CondGroup& grp = cs.groups[g];
        if (grp.wAnchor == kNone || grp.wParent != 0 || grp.wAnchor >= cs.tables.size()) continue;
        const uint16_t p = cs.tables[grp.wAnchor].wCondGroup;
        if (!GroupBelow(cs, p, g)) grp.wParent = p;
    }
    // A WHERE equality between a table of such a group and a table of no
    // join takes that table into the group (it joins as part of the
    // optional side), unless it is the table the group is joined to.
    for (uint32_t i = cs.dwWhereNodes[0]; i < cs.dwWhereNodes[1] && i < cs.nodes.size(); ++i) {
        const ExprNode& n = cs.nodes[i];
        if ((n.wOp != OP_EQ && n.wOp != OP_LIKE) || n.left.wKind != VAL_FIELD ||
            n.right.wKind != VAL_FIELD)
            continue;
        const uint16_t ta = TableOf(cs, n.left), tb = TableOf(cs, n.right);
        if (ta == tb || cs.tables[ta].wCondGroup == cs.tables[tb].wCondGroup) continue;
        const uint16_t high = cs.tables[ta].wCondGroup > cs.tables[tb].wCondGroup ? ta : tb;
        const uint16_t low = high == ta ? tb : ta;
        const SRCTABLE& h = cs.tables[high];
        if (h.fLegacyOuter && h.wJoinTable == low) continue;
        if (LegacyScope(cs, h.wCondGroup) == 0 || cs.tables[low].wCondGroup != 0) continue;
        cs.tables[low].wCondGroup = h.wCondGroup;
    }
}

int CollectChecks(Compilation& s) {
    CompiledStatement& cs = s.compiled;
    cs.checks.clear();
    for (ExprNode& n : cs.nodes) n.wScope = kNone;
    std::vector<ValueRef> terms;
    for (uint16_t g = 1; g < cs.groups.size(); ++g) {
        terms.clear();
        Terms(cs, cs.groups[g].truth, terms);
        const uint16_t scope = OuterScope(cs, g);
        for (const ValueRef& t : terms) AddCheck(cs, t, scope);
    }
    terms.clear();
    Terms(cs, cs.where, terms);
    std::vector<uint16_t> tables;
    for (const ValueRef& t : terms) {
        // A term on tables of old-notation outer joins is part of the
        // innermost such join among them.
        tables.clear();
        TablesOf(cs, t, tables);
        uint16_t scope = 0;
        for (uint16_t k : tables) scope = std::max(scope, LegacyScope(cs, cs.tables[k].wCondGroup));
        AddCheck(cs, t, scope);
    }
    return 0;
}

int OrderJoinScopes(Compilation& s) {
    CompiledStatement& cs = s.compiled;
    const size_t n = cs.tables.size();
    Orderer o{cs, {}, {}, {}};
    o.scopeOf.resize(n);
    for (uint16_t t = 0; t < n; ++t) o.scopeOf[t] = TableScope(cs, t);
    // A check of an outer group that reads a table outside the group needs
    // that table's row first: the group comes after it.
    std::vector<uint16_t> tables;
    for (const ScanCheck& c : cs.checks) {
        if (c.wScope == 0) continue;
        tables.clear();
        TablesOf(cs, c.truth, tables);
        for (uint16_t r : tables) {
            const uint16_t sr = o.scopeOf[r];
            if (Within(cs, sr, c.wScope)) continue;
            uint16_t common = sr;
            while (!Within(cs, c.wScope, common)) common = OuterParent(cs, common);
            const Unit after{true, ChildScope(cs, c.wScope, common)};
            const Unit before =
                sr == common ? Unit{false, r} : Unit{true, ChildScope(cs, sr, common)};
            o.deps.emplace_back(after, before);
        }
    }
    if (!o.Emit(0) || o.order.size() != n) return Fail(s, Err::SyntaxInvalidOuterJoinSpecification);
    bool same = true;
    for (uint16_t k = 0; k < n; ++k) same = same && o.order[k] == k;
    if (!same) PermuteTables(cs, o.order);
    return 0;
}

void BuildScanSteps(CompiledStatement& cs, bool fromGroups) {
    const uint16_t n = static_cast<uint16_t>(cs.tables.size());
    if (fromGroups) {
        // A statement built without the compiler's checks: every group's
        // truth value is one check; a group holding a table of a LEFT join
        // is that join's optional side.
        cs.checks.clear();
        for (uint16_t g = 0; g < cs.groups.size(); ++g) {
            for (const SRCTABLE& t : cs.tables)
                if (g != 0 && t.wCondGroup == g && t.wJoinKind == JOIN_LEFT)
                    cs.groups[g].fOuter = 1;
        }
        for (uint16_t g = 0; g < cs.groups.size(); ++g) {
            if (cs.groups[g].truth.wKind != VAL_COND) continue;
            ScanCheck c;
            c.truth = cs.groups[g].truth;
            c.wScope = OuterScope(cs, g);
            cs.checks.push_back(c);
        }
    }
    std::vector<uint16_t> scopeOf(n);
    for (CondGroup& g : cs.groups) g.wFirst = g.wLast = kNone;
    for (uint16_t t = 0; t < n; ++t) {
        scopeOf[t] = TableScope(cs, t);
        for (uint16_t g = scopeOf[t]; g != 0; g = OuterParent(cs, g)) {
            CondGroup& grp = cs.groups[g];
            if (grp.wFirst == kNone) grp.wFirst = t;
            grp.wLast = t;
        }
    }
    // Each check's table: after the last table it reads; a table inside an
    // outer group nested in the check's scope counts from the group's last
    // table, when the group has given its row.
    std::vector<uint16_t> level(cs.checks.size(), 0);
    std::vector<uint16_t> tables;
    for (size_t i = 0; i < cs.checks.size(); ++i) {
        ScanCheck& c = cs.checks[i];
        for (;;) {
            uint16_t lv = c.wScope != 0 && cs.groups[c.wScope].wFirst != kNone
                              ? cs.groups[c.wScope].wFirst
                              : 0;
            tables.clear();
            TablesOf(cs, c.truth, tables);
            for (uint16_t r : tables) {
                if (r >= n) continue;
                const uint16_t sr = scopeOf[r];
                uint16_t at = r;
                if (sr != c.wScope && Within(cs, sr, c.wScope))
                    at = cs.groups[ChildScope(cs, sr, c.wScope)].wLast;
                lv = std::max(lv, at);
            }
            // A check that needs a table behind its own outer group widens to
            // the enclosing scope (the order puts such tables first).
            if (c.wScope != 0 &&
                (cs.groups[c.wScope].wLast == kNone || lv > cs.groups[c.wScope].wLast)) {
                c.wScope = OuterParent(cs, c.wScope);
                continue;
            }
            level[i] = std::min<uint16_t>(lv, n > 0 ? n - 1 : 0);
            break;
        }
    }
    cs.steps.clear();
    cs.stepStart.assign(size_t(n) + 1, 0);
    std::vector<bool> placed(cs.checks.size(), false);
    auto addChecks = [&](uint16_t t, uint16_t scope) {
        for (size_t i = 0; i < cs.checks.size(); ++i) {
            if (placed[i] || level[i] != t || cs.checks[i].wScope != scope) continue;
            placed[i] = true;
            ScanStep st;
            st.truth = cs.checks[i].truth;
            st.wGroup = scope;
            cs.steps.push_back(st);
        }
    };
    for (uint16_t t = 0; t < n; ++t) {
        cs.stepStart[t] = static_cast<uint32_t>(cs.steps.size());
        for (uint16_t g = scopeOf[t]; g != 0; g = OuterParent(cs, g)) {
            addChecks(t, g);
            if (cs.groups[g].wLast == t) {
                ScanStep mark;
                mark.truth.wKind = VAL_TRUE;
                mark.wGroup = g;
                mark.fMark = 1;
                cs.steps.push_back(mark);
            }
        }
        addChecks(t, 0);
        // Any other check of this table (none when the scopes are sound)
        // filters the joined rows.
        for (size_t i = 0; i < cs.checks.size(); ++i) {
            if (placed[i] || level[i] != t) continue;
            placed[i] = true;
            ScanStep st;
            st.truth = cs.checks[i].truth;
            cs.steps.push_back(st);
        }
    }
    cs.stepStart[n] = static_cast<uint32_t>(cs.steps.size());
}

}  // namespace vantor::sql
