// The connection's table list and the name lookups of the dictionary.

#include "schema/dictionary.h"

#include <cstring>
#include <new>

#include "schema/decode_kinds.h"
#include "store/fileset.h"

namespace vantor::schema {

namespace {

// Only ASCII a to z are raised; any other byte, including ones above 127, comes back unchanged.
char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Compares whole null-terminated strings without regard to case; a string that ends early meets a
// non-null character in the other and returns false, so only equal lengths match.
bool SameName(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (Upper(*a) != Upper(*b)) return false;
        if (*a == '\0') return true;
    }
}

}  // namespace

// Reserving first turns a failed allocation or an oversize request into false; the insert then
// fits in reserved space.
bool AddTables(std::vector<TABLEDEF>& tables, const TABLEDEF* list) {
    size_t count = 0;
    while (list[count].name != nullptr) ++count;
    try {
        tables.reserve(tables.size() + count);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    tables.insert(tables.end(), list, list + count);
    return true;
}

bool LoadDictionary(std::vector<TABLEDEF>& tables) {
    tables.clear();
    // The && stops at the first failure, which leaves the list holding only the base tables.
    return AddTables(tables, kBaseTables) && AddTables(tables, kRemittanceTables);
}

// Past the end of clientName the client character reads as '\0', so the view needn't be
// terminated. With a blank separator, "sales ledger" matches "SALES_LEDGER": letters match by
// Upper and the blank meets '_'. Two names that agree over the first 32 characters compare equal.
bool CompareName(std::string_view clientName, const char* dictName, char separator) {
    for (size_t i = 0; i < kMaxNameLen; ++i) {
        const char a = i < clientName.size() ? clientName[i] : '\0';
        const char b = dictName[i];
        if (a == '\0' || b == '\0') return a == b;
        if (Upper(a) == Upper(b)) continue;
        if (a == separator && b == '_') continue;
        return false;
    }
    return true;
}

// Linear scan that returns the first match in list order.
const TABLEDEF* FindTable(std::span<const TABLEDEF> tables, std::string_view name, char separator) {
    for (const TABLEDEF& t : tables) {
        if (t.name != nullptr && CompareName(name, t.name, separator)) return &t;
    }
    return nullptr;
}

const TABLEDEF* FindTableById(std::span<const TABLEDEF> tables, uint16_t id) {
    for (const TABLEDEF& t : tables) {
        if (t.name != nullptr && t.id == id) return &t;
    }
    return nullptr;
}

// TableColumns leaves out entries of other tables sharing the array, so a same-named column of
// another table never matches.
const COLUMNDEF* FindColumn(const TABLEDEF& t, std::string_view name, char separator) {
    for (const COLUMNDEF& c : TableColumns(t)) {
        if (CompareName(name, c.name, separator)) return &c;
    }
    return nullptr;
}

// The shared array holds other tables' entries, so the count comes from walking the filtering
// iterator.
size_t ColumnCount(const TABLEDEF& t) {
    size_t n = 0;
    for ([[maybe_unused]] const COLUMNDEF& c : TableColumns(t)) ++n;
    return n;
}

std::string ClientName(const char* dictName, char separator) {
    std::string s(dictName);
    if (separator != '_') {
        for (char& ch : s) {
            if (ch == '_') ch = separator;
        }
    }
    return s;
}

const RELATIONSHIP* FindLinkedRelationship(const char* tableA, const char* colA, const char* tableB,
                                           const char* colB, bool* aIsMaster) {
    // The master-first orientation is tried before the reversed one, so a row that matches both
    // ways sets *aIsMaster to true.
    for (const RELATIONSHIP* r = kRelationships; r->masterTable != nullptr; ++r) {
        if (!r->linked) continue;
        if (SameName(r->masterTable, tableA) && SameName(r->masterColumn, colA) &&
            SameName(r->detailTable, tableB) && SameName(r->detailColumn, colB)) {
            if (aIsMaster != nullptr) *aIsMaster = true;
            return r;
        }
        if (SameName(r->masterTable, tableB) && SameName(r->masterColumn, colB) &&
            SameName(r->detailTable, tableA) && SameName(r->detailColumn, colA)) {
            if (aIsMaster != nullptr) *aIsMaster = false;
            return r;
        }
    }
    return nullptr;
}

bool IsRecordNumberColumn(const TABLEDEF& table, const COLUMNDEF& column) {
    if (column.keyIndex == kRecordNumberKey) return true;
    if (!KindIn(column.kind, DecodeKind::RecordNumber, DecodeKind::CategoryNumber)) return false;
    // A table whose rows come from a sequence of files (the chart files)
    // numbers the records of each file afresh.
    return table.dataFile < store::kFileSlots && table.dataFile != store::kChartSlot;
}

}  // namespace vantor::schema
