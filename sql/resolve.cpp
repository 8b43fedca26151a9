// Name resolution: binds the names of a statement to the dictionary. Tables
// of the FROM list become source tables (AddTable: alias, duplicate names,
// the user's access right on every table); column names become column slots
// (FindField/AddField), one slot per distinct column, found by a client's
// spelling of the name (any case, the connection's separator for "_").

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "base/trace.h"
#include "schema/catalog.h"
#include "schema/decode_kinds.h"
#include "schema/dictionary.h"
#include "sql/compiler.h"

namespace vantor::sql {

namespace {

// Words that end a table name instead of being its alias.
bool EndsTableName(const CompiledStatement& cs, uint32_t pos) {
    // A token after the table name that is none of these words and not the end of the tokens is
    // taken as the table's alias, so "FROM parts p ON" gives the alias p.
    static const char* const kWords[] = {",",    "(",     ")",     "}",    ";",    "ON",
                                         "JOIN", "INNER", "OUTER", "LEFT", "RIGHT"};
    if (AtEnd(cs, pos)) return true;
    for (const char* w : kWords)
        if (TokenIs(cs, pos, w)) return true;
    return false;
}

// Truncates the name to kNameLen characters and always terminates it, so dst must hold kNameLen +
// 1 bytes.
void CopyName(char* dst, const std::string& src) {
    std::snprintf(dst, kNameLen + 1, "%s", src.c_str());
}

}  // namespace

bool SameStatementName(const char* a, const char* b) {
    return strcasecmp(a, b) == 0;
}

// Reads the name at pos and an optional alias, then moves pos past both. On success it returns the
// new table count, which is the table's index plus one: the first table gives 1. On any failure it
// returns the result of Fail or FailNamed.
int AddTable(Compilation& s, uint32_t& pos) {
    CompiledStatement& cs = s.compiled;
    // Skips one token with empty text, such as the empty token that closes a clause list.
    if (!AtEnd(cs, pos) && cs.tokens[pos].text.empty()) ++pos;
    if (TokenIs(cs, pos, ".")) ++pos;
    if (AtEnd(cs, pos)) return Fail(s, Err::SyntaxInvalidTableSpecification);
    const std::string& name = cs.tokens[pos++].text;
    const std::string* alias = nullptr;
    if (!EndsTableName(cs, pos)) alias = &cs.tokens[pos++].text;

    SRCTABLE t;
    // The alias, when there is one, is the name that duplicate checks and column qualifiers see.
    // "FROM a x, a y" passes, while "FROM a, a" fails.
    CopyName(t.szName, alias ? *alias : name);
    for (const SRCTABLE& other : cs.tables)
        if (SameStatementName(other.szName, t.szName))
            return FailNamed(s, Err::SyntaxDuplicateTableNameAliases, t.szName);
    // Without a connection the lookup is skipped and the table counts as not found.
    const TABLEDEF* def =
        s.connection ? schema::FindTable(s.connection->tables, name, s.Separator()) : nullptr;
    if (def == nullptr) return FailNamed(s, Err::TableNotFound, name);
    // Every table named, in whatever position or join notation, needs the
    // user's right: all of them pass through here.
    if (!UserMayRead(s.connection->session, def->id))
        return FailNamed(s, Err::UserDoesNotHaveAccessRights, name);
    // The table list is capped at kFixedValues entries.
    if (cs.tables.size() >= kFixedValues) return Fail(s, Err::OutOfMemory);
    t.table = def;
    cs.tables.push_back(t);
    const size_t index = cs.tables.size() - 1;
    if (trace::On(trace::Family::Field)) {
        trace::Printf("\r\nAdding table %04x ", unsigned(index));
        trace::Write(def->name);
        trace::Write(" as ");
        trace::Write(t.szName);
        trace::Write(" to our lpStmt ");
    }
    return static_cast<int>(cs.tables.size());
}

// Appends a slot without looking for an equal one, so callers search first. Slot indexes stay
// below kNone because the list is full at kNone entries.
uint16_t AddField(Compilation& s, uint16_t table, const COLUMNDEF* column) {
    CompiledStatement& cs = s.compiled;
    if (cs.slots.size() >= kNone) return kNone;
    ColumnSlot slot;
    slot.wTable = table;
    slot.column = column;
    cs.slots.push_back(slot);
    const uint16_t index = static_cast<uint16_t>(cs.slots.size() - 1);
    if (trace::On(trace::Family::Field)) {
        trace::Write("\r\n{AddField ");
        trace::Write(cs.tables[table].szName);
        trace::Write(".");
        trace::Write(column->name);
        trace::Printf(" to our lpStmt %04x}", index);
    }
    return index;
}

// Expects pos at a column name or at "qualifier . name". On success it returns the slot index and
// leaves pos on the name token, not past it. On failure it returns kNone with *err set.
uint16_t FindField(Compilation& s, uint32_t& pos, Err* err) {
    CompiledStatement& cs = s.compiled;
    const char sep = s.Separator();
    *err = Err::None;
    if (AtEnd(cs, pos)) {
        *err = Err::ColumnNotFound;
        return kNone;
    }
    uint32_t namePos = pos;
    const std::string* qualifier = nullptr;
    // A "." as the next token makes the current token the qualifier, and the name then sits two
    // tokens on.
    if (TokenIs(cs, pos + 1, ".")) {
        qualifier = &cs.tokens[pos].text;
        namePos = pos + 2;
        if (AtEnd(cs, namePos)) {
            *err = Err::ColumnNotFound;
            return kNone;
        }
    }
    const std::string& name = cs.tokens[namePos].text;
    const bool traced = trace::On(trace::Family::Field);
    if (traced) {
        trace::Write("\r\n{FindField ");
        if (qualifier) {
            trace::Write(qualifier->c_str());
            trace::Write(".");
        }
        trace::Write(name.c_str());
    }
    // Columns the statement already uses come first.
    for (size_t i = 0; i < cs.slots.size(); ++i) {
        const ColumnSlot& slot = cs.slots[i];
        // A qualifier keeps only slots whose table has that alias or name.
        if (qualifier && !SameStatementName(cs.tables[slot.wTable].szName, qualifier->c_str()))
            continue;
        // CompareName uses the connection's separator, so a client's spelling of the name can
        // match the dictionary name.
        if (schema::CompareName(name, slot.column->name, sep)) {
            if (traced) trace::Printf(" found  at %04x}", unsigned(i));
            pos = namePos;
            return static_cast<uint16_t>(i);
        }
    }
    uint16_t foundTable = kNone;
    const COLUMNDEF* found = nullptr;
    // Only when no slot matches does the search go through the tables. An unqualified name that
    // already has a slot returns that slot without looking at the other tables.
    for (size_t t = 0; t < cs.tables.size(); ++t) {
        const SRCTABLE& src = cs.tables[t];
        if (qualifier && !SameStatementName(src.szName, qualifier->c_str())) continue;
        const COLUMNDEF* c = schema::FindColumn(*src.table, name, sep);
        if (c == nullptr) continue;
        // A second table holding the column makes the name ambiguous. In "SELECT id FROM a, b"
        // with id in both tables, this returns ColumnAmbiguous.
        if (found != nullptr) {
            *err = Err::ColumnAmbiguous;
            return kNone;
        }
        found = c;
        foundTable = static_cast<uint16_t>(t);
    }
    if (found == nullptr) {
        *err = Err::ColumnNotFound;
        return kNone;
    }
    const uint16_t slot = AddField(s, foundTable, found);
    if (slot == kNone) {
        *err = Err::OutOfMemory;
        return kNone;
    }
    if (traced) trace::Write(" FindField}");
    pos = namePos;
    return slot;
}

// Fills r from the slot's column, with the name in the client's spelling. Every column is nullable
// except a TINYINT without kTraitNullByLine.
void FieldOperand(Compilation& s, ValueRef& r, uint16_t slotIndex) {
    CompiledStatement& cs = s.compiled;
    ColumnSlot& slot = cs.slots[slotIndex];
    const COLUMNDEF& c = *slot.column;
    r = ValueRef();
    r.wKind = VAL_FIELD;
    r.wIndex = slotIndex;
    r.wAggKind = AGG_NONE;
    const std::string name = schema::ClientName(c.name, s.Separator());
    CopyName(r.szName, name);
    r.fSqlType = c.sqlType;
    r.cbLength = schema::ValueLength(c);
    r.wScale = schema::ColumnScale(c, s.connection != nullptr ? &s.connection->session : nullptr);
    r.fNullable = 1;
    if (c.sqlType == SQL_TINYINT && !schema::KindHas(c.kind, schema::kTraitNullByLine))
        r.fNullable = 0;
    // A column resolved while the GROUP phase is running is marked as a grouping column.
    if (cs.wPhase == PHASE_GROUP) slot.fGrouping = 1;
}

}  // namespace vantor::sql
