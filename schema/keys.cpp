// Keys of the dictionary's tables: indexes, primary keys and the foreign keys
// of the linked relationships, for the catalog.

#include "schema/keys.h"

#include <algorithm>
#include <cstring>

#include "store/fileset.h"

namespace vantor::schema {

namespace {

bool SeveralRowsPerRecord(uint16_t tableId) {
    return std::ranges::find(kTablesWithSeveralRowsPerRecord, tableId) !=
           kTablesWithSeveralRowsPerRecord.end();
}

// Whether an index file may hold one key several times. The record-number key
// never does.
bool IndexHoldsDuplicates(uint16_t indexFile) {
    if (indexFile == kRecordNumberKey) return false;
    if (indexFile >= store::kFileTableSize) return true;  // unknown: claim nothing
    return store::kFileTable[indexFile].dupKeys != 0;
}

std::string IndexName(uint16_t indexFile) {
    if (indexFile == kRecordNumberKey) return "RECORD_NUMBER";
    if (indexFile < store::kFileTableSize) return store::kFileTable[indexFile].name;
    return "INDEX_" + std::to_string(indexFile);
}

const INDEXKEYTAIL* FindKeyTail(uint16_t indexFile) {
    for (const INDEXKEYTAIL* k = kIndexKeyTails; k->indexFile != 0; ++k) {
        if (k->indexFile == indexFile) return k;
    }
    return nullptr;
}

// The index marked on column `first` of table t, with its further key
// columns. False when a further column is not one of the table's.
bool MakeIndex(const TABLEDEF& t, const COLUMNDEF& first, TableIndex* out) {
    out->indexFile = first.keyIndex;
    out->name = IndexName(first.keyIndex);
    out->columns = {&first};
    if (const INDEXKEYTAIL* tail = FindKeyTail(first.keyIndex)) {
        for (const char* name : tail->columns) {
            if (name == nullptr) break;
            const COLUMNDEF* c = FindColumn(t, name, '_');
            if (c == nullptr) return false;
            out->columns.push_back(c);
        }
    }
    out->unique = !IndexHoldsDuplicates(first.keyIndex) && !SeveralRowsPerRecord(t.id);
    return true;
}

const TABLEDEF* TableNamed(std::span<const TABLEDEF> tables, const char* dictName) {
    for (const TABLEDEF& t : tables) {
        if (t.name != nullptr && std::strcmp(t.name, dictName) == 0) return &t;
    }
    return nullptr;
}

// The foreign key of `fk` to the primary key of `pk`, made of the linked
// relationship rows between the two tables, with `pkIsMaster` telling which
// side of those rows the primary key is on. False when the rows do not cover
// the whole primary key.
bool MatchForeignKey(const TABLEDEF& pk, const TABLEDEF& fk, bool pkIsMaster, ForeignKey* out) {
    TableIndex key;
    if (!PrimaryKey(pk, &key)) return false;
    out->pkTable = &pk;
    out->fkTable = &fk;
    out->pkColumns = key.columns;
    out->fkColumns.clear();
    out->relationships.clear();
    for (const COLUMNDEF* keyColumn : key.columns) {
        const RELATIONSHIP* found = nullptr;
        for (const RELATIONSHIP* r = kRelationships; r->masterTable != nullptr; ++r) {
            if (!r->linked) continue;
            const char* pkTable = pkIsMaster ? r->masterTable : r->detailTable;
            const char* fkTable = pkIsMaster ? r->detailTable : r->masterTable;
            const char* pkColumn = pkIsMaster ? r->masterColumn : r->detailColumn;
            if (std::strcmp(pkTable, pk.name) == 0 && std::strcmp(fkTable, fk.name) == 0 &&
                std::strcmp(pkColumn, keyColumn->name) == 0) {
                found = r;
                break;
            }
        }
        if (found == nullptr) return false;
        const COLUMNDEF* c =
            FindColumn(fk, pkIsMaster ? found->detailColumn : found->masterColumn, '_');
        if (c == nullptr) return false;
        out->fkColumns.push_back(c);
        out->relationships.push_back(found);
    }
    out->name = std::string("FK_") + fk.name + "_" + pk.name;
    return true;
}

}  // namespace

std::vector<TableIndex> TableIndexes(const TABLEDEF& t) {
    std::vector<TableIndex> indexes;
    auto add = [&](const COLUMNDEF& c) {
        for (const TableIndex& i : indexes) {
            if (i.indexFile == c.keyIndex) return;
        }
        TableIndex index;
        if (MakeIndex(t, c, &index)) indexes.push_back(std::move(index));
    };
    if (t.indexFile != 0) {
        for (const COLUMNDEF& c : TableColumns(t)) {
            if (c.keyIndex == t.indexFile) {
                add(c);
                break;
            }
        }
    }
    for (const COLUMNDEF& c : TableColumns(t)) {
        if (c.keyIndex != 0) add(c);
    }
    return indexes;
}

bool PrimaryKey(const TABLEDEF& t, TableIndex* out) {
    if (t.indexFile == 0) return false;
    for (TableIndex& i : TableIndexes(t)) {
        if (i.indexFile != t.indexFile) continue;
        if (!i.unique) return false;
        *out = std::move(i);
        return true;
    }
    return false;
}

std::string PrimaryKeyName(const TABLEDEF& t) {
    return std::string("PK_") + t.name;
}

std::vector<ForeignKey> ForeignKeys(std::span<const TABLEDEF> tables) {
    std::vector<ForeignKey> keys;
    auto seen = [&](const TABLEDEF* pk, const TABLEDEF* fk) {
        return std::ranges::any_of(
            keys, [&](const ForeignKey& k) { return k.pkTable == pk && k.fkTable == fk; });
    };
    for (const RELATIONSHIP* r = kRelationships; r->masterTable != nullptr; ++r) {
        if (!r->linked) continue;
        const TABLEDEF* master = TableNamed(tables, r->masterTable);
        const TABLEDEF* detail = TableNamed(tables, r->detailTable);
        if (master == nullptr || detail == nullptr) continue;
        ForeignKey key;
        // The detail's column refers to the master's key (an item to its
        // invoice); or the master's column to the detail's key.
        if (!seen(master, detail) && MatchForeignKey(*master, *detail, true, &key))
            keys.push_back(std::move(key));
        if (!seen(detail, master) && MatchForeignKey(*detail, *master, false, &key))
            keys.push_back(std::move(key));
    }
    return keys;
}

}  // namespace vantor::schema
