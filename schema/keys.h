#pragma once
// Keys of the dictionary's tables as the catalog reports them: the indexes of
// each table with their key columns and uniqueness, the primary key (the
// table's own key index, when it identifies rows), and the foreign keys the
// linked relationships make (a column of one table that a relationship joins
// to the other table's primary key).
//
// Everything here is worked out from the dictionary's own data: the key-index
// marks of the columns (COLUMNDEF::keyIndex), each table's key index
// (TABLEDEF::indexFile), the duplicate-keys flag of the index files and the
// relationship table. Two small tables in schema/tables.cpp add what those do
// not tell: index keys that run over further fields, and the tables whose
// records yield several rows.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "schema/dictionary.h"

namespace vantor::schema {

// An index key that runs over further fields after the column the index is
// marked on: the further key columns, in key order.
struct INDEXKEYTAIL {
    uint16_t indexFile = 0;  // 0 ends the table
    const char* columns[3] = {};
};
extern const INDEXKEYTAIL kIndexKeyTails[];

// Tables whose records may yield several rows each (a period per month, nine
// titles per chart, one row per journal posting, VAT line or component, the
// tax codes of one record). An index of such a table finds records, not rows,
// so it identifies no row.
extern const std::span<const uint16_t> kTablesWithSeveralRowsPerRecord;

// One index of a table.
struct TableIndex {
    uint16_t indexFile = 0;  // file number, or kRecordNumberKey
    std::string name;        // stable: the index file's name, "RECORD_NUMBER" for the record key
    std::vector<const COLUMNDEF*> columns;  // key columns in key order
    bool unique = false;                    // each key value names at most one row of the table
};

// The indexes of a table whose key columns the dictionary knows: the table's
// key index first, then the others in the order their columns appear.
std::vector<TableIndex> TableIndexes(const TABLEDEF& t);

// The table's primary key: its key index when that index is unique; false
// when the table has none.
bool PrimaryKey(const TABLEDEF& t, TableIndex* out);

// The name a primary key is reported under: "PK_" and the table name.
std::string PrimaryKeyName(const TABLEDEF& t);

// One foreign key: columns of fkTable that linked relationships join to the
// whole primary key of pkTable.
struct ForeignKey {
    const TABLEDEF* pkTable = nullptr;
    const TABLEDEF* fkTable = nullptr;
    std::vector<const COLUMNDEF*> pkColumns;         // the primary key, in key order
    std::vector<const COLUMNDEF*> fkColumns;         // the matching columns of fkTable
    std::vector<const RELATIONSHIP*> relationships;  // the rows that join them, in key order
    std::string name;                                // "FK_" fkTable "_" pkTable
};

// Every foreign key among the connection's tables, in relationship table
// order.
std::vector<ForeignKey> ForeignKeys(std::span<const TABLEDEF> tables);

}  // namespace vantor::schema
