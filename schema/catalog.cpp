// The catalog functions: the connection's tables and columns as results.

#include "schema/catalog.h"

#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "base/trace.h"
#include "base/type_table.h"
#include "schema/dictionary.h"
#include "schema/keys.h"
#include "store/datafile.h"
#include "store/fileset.h"

namespace vantor::schema {

namespace {

char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool CatalogTraced() {
    return trace::On(trace::Family::Catalog);
}

// SQLColumns result column numbers.
enum : uint16_t {
    COL_TABLE_NAME = 3,
    COL_COLUMN_NAME = 4,
    COL_DATA_TYPE = 5,
    COL_TYPE_NAME = 6,
    COL_PRECISION = 7,
    COL_LENGTH = 8,
    COL_SCALE = 9,
    COL_RADIX = 10,
    COL_NULLABLE = 11,
    COL_REMARKS = 12,
    // ODBC 3 adds these.
    COL_SQL_DATA_TYPE = 14,
    COL_DATETIME_SUB = 15,
    COL_CHAR_OCTET_LENGTH = 16,
    COL_ORDINAL_POSITION = 17,
    COL_IS_NULLABLE = 18,
};

// The type list's columns ODBC 3 adds.
enum : uint16_t {
    TYPE_MINIMUM_SCALE = 14,
    TYPE_MAXIMUM_SCALE = 15,
    TYPE_SQL_DATA_TYPE = 16,
    TYPE_DATETIME_SUB = 17,
    TYPE_NUM_PREC_RADIX = 18,
};

// The columns of a result for the application: the ODBC 2 descriptors, then
// for an ODBC 3 application the columns ODBC 3 adds.
std::vector<ResultColumnDesc> ResultColumns(std::span<const ResultColumnDesc> odbc2,
                                            std::span<const ResultColumnDesc> odbc3Extra,
                                            bool odbc3) {
    std::vector<ResultColumnDesc> all(odbc2.begin(), odbc2.end());
    if (odbc3) all.insert(all.end(), odbc3Extra.begin(), odbc3Extra.end());
    return all;
}

// Widths of the catalog's text columns (see the descriptors below).
constexpr uint16_t kNameWidth = kMaxNameLen;
constexpr uint16_t kTypeWidth = 16;
constexpr uint16_t kRemarksWidth = 128;

// SQLTables result column numbers.
enum : uint16_t { TAB_TABLE_NAME = 3, TAB_TABLE_TYPE = 4 };

// SQLStatistics result column numbers.
enum : uint16_t {
    STAT_TABLE_NAME = 3,
    STAT_NON_UNIQUE = 4,
    STAT_INDEX_NAME = 6,
    STAT_TYPE = 7,
    STAT_SEQ_IN_INDEX = 8,
    STAT_COLUMN_NAME = 9,
    STAT_COLLATION = 10,
};

// SQLPrimaryKeys result column numbers.
enum : uint16_t { PK_TABLE_NAME = 3, PK_COLUMN_NAME = 4, PK_KEY_SEQ = 5, PK_PK_NAME = 6 };

// SQLForeignKeys result column numbers.
enum : uint16_t {
    FK_PKTABLE_NAME = 3,
    FK_PKCOLUMN_NAME = 4,
    FK_FKTABLE_NAME = 7,
    FK_FKCOLUMN_NAME = 8,
    FK_KEY_SEQ = 9,
    FK_FK_NAME = 12,
    FK_PK_NAME = 13,
};

// Every table of the dictionary is of this type; there are no views and no
// system tables.
constexpr std::string_view kTableType = "TABLE";

// The argument value that asks SQLTables for the list of catalogs, of schemas
// or of table types, when the other arguments are empty.
constexpr std::string_view kEnumerateAll = "%";

// NON_UNIQUE of an index: 0 when each key names at most one row.
constexpr int16_t kIndexUnique = 0;
constexpr int16_t kIndexNotUnique = 1;

// Index keys are kept in ascending order.
constexpr std::string_view kAscending = "A";

// Widths of constraint names ("FK_" and two table names).
constexpr uint16_t kKeyNameWidth = 2 * kNameWidth;

// Whether a SQLTables table-type list ("TABLE", "'TABLE','VIEW'", empty for
// every type) names the type of the dictionary's tables.
bool TypeListHasTables(std::string_view list) {
    if (list.empty()) return true;
    while (!list.empty()) {
        const size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\''))
            item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\'')) item.remove_suffix(1);
        if (item == kEnumerateAll) return true;
        if (item.size() == kTableType.size() &&
            std::equal(item.begin(), item.end(), kTableType.begin(),
                       [](char a, char b) { return Upper(a) == b; }))
            return true;
    }
    return false;
}

// The connection's table that a catalog function's table-name argument names
// (not a pattern: the whole name, without regard to case), or null.
const TABLEDEF* NamedTable(const CatalogSource& src, std::string_view name) {
    if (name.empty()) return nullptr;
    return FindTable(src.tables, name, src.separator);
}

// The record of the setup file is read again so that the decimal places
// reported are the company's current ones. A failed read keeps the copy the
// connection has.
void RereadSetupRecord(const CatalogSource& src) {
    store::DATAFILE* setup = &src.files[store::kSetupFile];
    std::vector<uint8_t> rec(src.session.setupRecord.size());
    uint32_t got = 0;
    if (store::OpenDataFile(setup, store::OF_READ, store::OF_SHARE_DENY_NONE)) {
        got = store::ReadRec(setup, 1, rec.data());
        store::CloseDataFile(setup);
    }
    if (got == rec.size()) src.session.setupRecord.swap(rec);
}

// One row of the type list; the table's values as they stand, with the
// application's type code and, for ODBC 3, the columns it adds.
// `reported` is the type code the row gives (a wide type for a character
// type's wide row).
bool AddTypeRow(ResultBuilder& rb, const TypeInfo& t, bool odbc3, SQLSMALLINT reported) {
    if (!rb.NewRow()) return false;
    const bool character = IsCharacterType(t.fSqlType);
    rb.SetText(1, t.szName);
    rb.SetSmallInt(2, ClientSqlType(reported, odbc3));
    rb.SetInteger(3, t.precision);
    if (const char* quote = LiteralQuote(t.fSqlType)) {
        rb.SetText(4, quote);
        rb.SetText(5, quote);
    }
    if (t.fSqlType == SQL_DECIMAL || t.fSqlType == SQL_NUMERIC) rb.SetText(6, "precision, scale");
    rb.SetSmallInt(7, SQL_NULLABLE);
    rb.SetSmallInt(8, character ? 1 : 0);
    rb.SetSmallInt(9, Searchability(t.fSqlType));
    rb.SetSmallInt(10, character ? 1 : 0);
    rb.SetSmallInt(11, 0);
    rb.SetSmallInt(12, 0);
    if (odbc3) {
        if (IsNumericType(t.fSqlType)) {
            rb.SetSmallInt(TYPE_MINIMUM_SCALE, 0);
            rb.SetSmallInt(TYPE_MAXIMUM_SCALE,
                           t.fSqlType == SQL_DECIMAL || t.fSqlType == SQL_NUMERIC ? 15 : 0);
            rb.SetInteger(TYPE_NUM_PREC_RADIX, 10);
        }
        rb.SetSmallInt(TYPE_SQL_DATA_TYPE, VerboseSqlType(reported));
        if (const SQLSMALLINT sub = DateTimeSubcode(t.fSqlType))
            rb.SetSmallInt(TYPE_DATETIME_SUB, sub);
    }
    return rb.EndRow();
}

bool AddCatalogTable(const CatalogSource& src, ResultBuilder& rb, const TABLEDEF& t) {
    if (CatalogTraced()) {
        trace::Write("\r\n{AddCatalogTable ");
        trace::Write(t.name);
    }
    if (!rb.NewRow()) return false;
    rb.SetText(TAB_TABLE_NAME, ClientName(t.name, src.separator));
    rb.SetText(TAB_TABLE_TYPE, "TABLE");
    return rb.EndRow();
}

bool AddCatalogColumn(const CatalogSource& src, ResultBuilder& rb, const TABLEDEF& t,
                      const COLUMNDEF& c, int32_t position, CharacterTypes types) {
    if (CatalogTraced()) {
        trace::Write("\r\n{AddCatalogColumn ");
        trace::Write(t.name);
        trace::Write(".");
        trace::Write(c.name);
    }
    if (!rb.NewRow()) return false;

    const ColumnSizes sizes = CatalogSizes(c, types);
    const uint16_t scale = ColumnScale(c, &src.session);

    const char sep = src.separator;
    rb.SetText(COL_TABLE_NAME, ClientName(t.name, sep));
    rb.SetText(COL_COLUMN_NAME, ClientName(c.name, sep));
    const bool odbc3 = src.odbc3;
    rb.SetSmallInt(COL_DATA_TYPE, ReportedType(ClientSqlType(c.sqlType, odbc3), types));
    // Name, precision and length by the rule SQLDescribeCol follows.
    if (const TypeInfo* type = FindType(c.sqlType)) rb.SetText(COL_TYPE_NAME, type->szName);
    rb.SetInteger(COL_PRECISION, static_cast<int32_t>(sizes.precision));
    rb.SetInteger(COL_LENGTH, static_cast<int32_t>(sizes.length));
    rb.SetSmallInt(COL_SCALE, static_cast<int16_t>(scale));
    rb.SetSmallInt(COL_RADIX, 10);
    rb.SetSmallInt(COL_NULLABLE, SQL_NO_NULLS);
    rb.SetText(COL_REMARKS, c.description != nullptr ? c.description : "");
    if (odbc3) {
        rb.SetSmallInt(COL_SQL_DATA_TYPE, ReportedType(VerboseSqlType(c.sqlType), types));
        if (const SQLSMALLINT sub = DateTimeSubcode(c.sqlType))
            rb.SetSmallInt(COL_DATETIME_SUB, sub);
        if (IsCharacterType(c.sqlType))
            rb.SetInteger(COL_CHAR_OCTET_LENGTH, static_cast<int32_t>(sizes.length));
        rb.SetInteger(COL_ORDINAL_POSITION, position);
        rb.SetText(COL_IS_NULLABLE, "NO");
    }
    return rb.EndRow();
}

}  // namespace

// Catalog text columns are described at the longest value they can hold, so
// that clients size their buffers and columns sensibly: names at the longest
// name (kMaxNameLen), type names and table types at 16, column remarks at
// 128 (the dictionary's longest description is shorter).
// Columns the driver leaves NULL are described alike.
const ResultColumnDesc kTablesColumns[5] = {
    {"TABLE_QUALIFIER", SQL_VARCHAR, true, kNameWidth},
    {"TABLE_OWNER", SQL_VARCHAR, true, kNameWidth},
    {"TABLE_NAME", SQL_VARCHAR, false, kNameWidth},
    {"TABLE_TYPE", SQL_VARCHAR, false, kTypeWidth},
    {"REMARKS", SQL_VARCHAR, true, kNameWidth},  // tables have no remarks
};

const ResultColumnDesc kColumnsColumns[12] = {
    {"TABLE_QUALIFIER", SQL_VARCHAR, true, kNameWidth},
    {"TABLE_OWNER", SQL_VARCHAR, true, kNameWidth},
    {"TABLE_NAME", SQL_VARCHAR, false, kNameWidth},
    {"COLUMN_NAME", SQL_VARCHAR, false, kNameWidth},
    {"DATA_TYPE", SQL_SMALLINT, false, 2},
    {"TYPE_NAME", SQL_VARCHAR, false, kTypeWidth},
    {"PRECISION", SQL_INTEGER, false, 4},
    {"LENGTH", SQL_INTEGER, false, 4},
    {"SCALE", SQL_SMALLINT, true, 2},
    {"RADIX", SQL_SMALLINT, true, 2},
    {"NULLABLE", SQL_SMALLINT, false, 2},
    {"REMARKS", SQL_VARCHAR, true, kRemarksWidth},
};

// The columns ODBC 3 adds to SQLColumns: the column's default (none), its
// verbose type and date-time subcode, its length in bytes (text), its
// position in the table and whether it may be null.
const ResultColumnDesc kColumnsOdbc3Columns[6] = {
    {"COLUMN_DEF", SQL_VARCHAR, true, 0},        {"SQL_DATA_TYPE", SQL_SMALLINT, false, 2},
    {"SQL_DATETIME_SUB", SQL_SMALLINT, true, 2}, {"CHAR_OCTET_LENGTH", SQL_INTEGER, true, 4},
    {"ORDINAL_POSITION", SQL_INTEGER, false, 4}, {"IS_NULLABLE", SQL_VARCHAR, true, 3},
};

const ResultColumnDesc kStatisticsColumns[13] = {
    {"TABLE_QUALIFIER", SQL_VARCHAR, true, 32}, {"TABLE_OWNER", SQL_VARCHAR, true, 32},
    {"TABLE_NAME", SQL_VARCHAR, false, 32},     {"NON_UNIQUE", SQL_SMALLINT, true, 2},
    {"INDEX_QUALIFIER", SQL_VARCHAR, true, 32}, {"INDEX_NAME", SQL_VARCHAR, true, 32},
    {"TYPE", SQL_SMALLINT, false, 2},           {"SEQ_IN_INDEX", SQL_SMALLINT, true, 2},
    {"COLUMN_NAME", SQL_VARCHAR, true, 32},     {"COLLATION", SQL_CHAR, true, 1},
    {"CARDINALITY", SQL_INTEGER, true, 4},      {"PAGES", SQL_INTEGER, true, 4},
    {"FILTER_CONDITION", SQL_INTEGER, true, 4},
};

const ResultColumnDesc kPrimaryKeysColumns[6] = {
    {"TABLE_QUALIFIER", SQL_VARCHAR, true, kNameWidth},
    {"TABLE_OWNER", SQL_VARCHAR, true, kNameWidth},
    {"TABLE_NAME", SQL_VARCHAR, false, kNameWidth},
    {"COLUMN_NAME", SQL_VARCHAR, false, kNameWidth},
    {"KEY_SEQ", SQL_SMALLINT, false, 2},
    {"PK_NAME", SQL_VARCHAR, true, kKeyNameWidth},
};

// UPDATE_RULE and DELETE_RULE stay NULL: nothing is ever updated or deleted
// through the driver, so no referential action applies.
const ResultColumnDesc kForeignKeysColumns[13] = {
    {"PKTABLE_QUALIFIER", SQL_VARCHAR, true, kNameWidth},
    {"PKTABLE_OWNER", SQL_VARCHAR, true, kNameWidth},
    {"PKTABLE_NAME", SQL_VARCHAR, false, kNameWidth},
    {"PKCOLUMN_NAME", SQL_VARCHAR, false, kNameWidth},
    {"FKTABLE_QUALIFIER", SQL_VARCHAR, true, kNameWidth},
    {"FKTABLE_OWNER", SQL_VARCHAR, true, kNameWidth},
    {"FKTABLE_NAME", SQL_VARCHAR, false, kNameWidth},
    {"FKCOLUMN_NAME", SQL_VARCHAR, false, kNameWidth},
    {"KEY_SEQ", SQL_SMALLINT, false, 2},
    {"UPDATE_RULE", SQL_SMALLINT, true, 2},
    {"DELETE_RULE", SQL_SMALLINT, true, 2},
    {"FK_NAME", SQL_VARCHAR, true, kKeyNameWidth},
    {"PK_NAME", SQL_VARCHAR, true, kKeyNameWidth},
};

const ResultColumnDesc kSpecialColumnsColumns[7] = {
    {"SCOPE", SQL_VARCHAR, false, 32},     {"COLUMN_NAME", SQL_VARCHAR, false, 32},
    {"DATA_TYPE", SQL_VARCHAR, false, 32}, {"TYPE_NAME", SQL_VARCHAR, false, 32},
    {"PRECISION", SQL_VARCHAR, false, 32}, {"LENGTH", SQL_VARCHAR, false, 32},
    {"SCALE", SQL_VARCHAR, false, 32},
};

const ResultColumnDesc kTypeInfoColumns[13] = {
    {"TYPE_NAME", SQL_VARCHAR, false, 32},      {"DATA_TYPE", SQL_SMALLINT, false, 2},
    {"PRECISION", SQL_INTEGER, true, 4},        {"LITERAL_PREFIX", SQL_VARCHAR, true, 32},
    {"LITERAL_SUFFIX", SQL_VARCHAR, true, 32},  {"CREATE_PARAMS", SQL_VARCHAR, true, 32},
    {"NULLABLE", SQL_SMALLINT, false, 2},       {"CASE_SENSITIVE", SQL_SMALLINT, false, 2},
    {"SEARCHABLE", SQL_SMALLINT, false, 2},     {"UNSIGNED_ATTRIBUTE", SQL_SMALLINT, true, 2},
    {"MONEY", SQL_SMALLINT, false, 2},          {"AUTO_INCREMENT", SQL_SMALLINT, true, 2},
    {"LOCAL_TYPE_NAME", SQL_VARCHAR, true, 32},
};

// The columns ODBC 3 adds to the type list.
const ResultColumnDesc kTypeInfoOdbc3Columns[6] = {
    {"MINIMUM_SCALE", SQL_SMALLINT, true, 2},  {"MAXIMUM_SCALE", SQL_SMALLINT, true, 2},
    {"SQL_DATA_TYPE", SQL_SMALLINT, false, 2}, {"SQL_DATETIME_SUB", SQL_SMALLINT, true, 2},
    {"NUM_PREC_RADIX", SQL_INTEGER, true, 4},  {"INTERVAL_PRECISION", SQL_SMALLINT, true, 0},
};

ColumnSizes CatalogSizes(const COLUMNDEF& c, CharacterTypes types) {
    return DescribeSizes(c.sqlType, ValueLength(c), types);
}

NamePattern::NamePattern(std::string_view text, char separator) : separator_(separator) {
    if (text.size() > kMaxNameLen) text = text.substr(0, kMaxNameLen);
    if (!text.empty() && text.back() == '%') {
        text.remove_suffix(1);
        prefix_ = true;
    } else {
        prefix_ = text.empty();
    }
    text_.assign(text);
}

bool NamePattern::Matches(const char* name) const {
    size_t i = 0;
    for (; i < text_.size(); ++i) {
        const char p = text_[i];
        const char n = name[i];
        if (n == '\0') return false;
        if (Upper(p) == Upper(n)) continue;
        if (p == separator_ && n == '_') continue;
        return false;
    }
    return prefix_ || name[i] == '\0';
}

bool ArgumentText(const SQLCHAR* text, SQLSMALLINT cb, std::string_view* out) {
    const char* s = reinterpret_cast<const char*>(text);
    if (s == nullptr) {
        *out = {};
        return true;
    }
    if (cb == SQL_NTS) {
        *out = std::string_view(s);
        return true;
    }
    if (cb < 0) return false;
    *out = std::string_view(s, static_cast<size_t>(cb));
    return true;
}

bool ScanCatalog(const CatalogSource& src, ResultBuilder& rb, ScanKind kind,
                 const NamePattern& tables, const NamePattern& columns, CharacterTypes types) {
    const bool traced = CatalogTraced();
    if (traced) {
        trace::Write("{ScanCatalog ");
        trace::Write(kind == ScanKind::Tables ? " SCAN_DATAFILE " : " SCAN_COLUMN ");
    }
    RereadSetupRecord(src);

    bool ok = true;
    for (const TABLEDEF& t : src.tables) {
        if (t.name == nullptr || !tables.Matches(t.name)) continue;
        if (kind == ScanKind::Tables) {
            ok = AddCatalogTable(src, rb, t);
        } else {
            int32_t position = 0;
            for (const COLUMNDEF& c : TableColumns(t)) {
                ++position;
                if (!columns.Matches(c.name)) continue;
                ok = AddCatalogColumn(src, rb, t, c, position, types);
                if (!ok) break;
            }
        }
        if (!ok) break;
    }
    if (traced) trace::Write("ScanCatalog}\r\n");
    return ok;
}

Err CatalogTables(const CatalogSource& src, ResultBuilder& rb, const SQLCHAR* szQualifier,
                  SQLSMALLINT cbQualifier, const SQLCHAR* szOwner, SQLSMALLINT cbOwner,
                  const SQLCHAR* szName, SQLSMALLINT cbName, const SQLCHAR* szType,
                  SQLSMALLINT cbType) {
    std::string_view qualifier, owner, name, type;
    if (!ArgumentText(szQualifier, cbQualifier, &qualifier) ||
        !ArgumentText(szOwner, cbOwner, &owner) || !ArgumentText(szName, cbName, &name) ||
        !ArgumentText(szType, cbType, &type)) {
        return Err::InvalidStringOrBufferLength;
    }
    if (!rb.Begin(kTablesColumns)) return rb.Error();
    // The enumerations: the driver has no catalogs and no schemas, so their
    // lists are empty; the list of table types holds the one type.
    if (name.empty()) {
        if (qualifier == kEnumerateAll && owner.empty())
            return rb.Finish() ? Err::None : rb.Error();
        if (owner == kEnumerateAll && qualifier.empty())
            return rb.Finish() ? Err::None : rb.Error();
        if (type == kEnumerateAll && qualifier.empty() && owner.empty()) {
            if (!rb.NewRow()) return rb.Error();
            rb.SetText(TAB_TABLE_TYPE, kTableType);
            if (!rb.EndRow()) return rb.Error();
            return rb.Finish() ? Err::None : rb.Error();
        }
    }
    if (TypeListHasTables(type)) {
        const char sep = src.separator;
        if (!ScanCatalog(src, rb, ScanKind::Tables, NamePattern(name, sep), NamePattern()))
            return rb.Error();
    }
    return rb.Finish() ? Err::None : rb.Error();
}

Err CatalogColumns(const CatalogSource& src, ResultBuilder& rb, const SQLCHAR* szTable,
                   SQLSMALLINT cbTable, const SQLCHAR* szColumn, SQLSMALLINT cbColumn,
                   CharacterTypes types) {
    std::string_view table, column;
    if (!ArgumentText(szTable, cbTable, &table) || !ArgumentText(szColumn, cbColumn, &column))
        return Err::InvalidStringOrBufferLength;
    if (!rb.Begin(ResultColumns(kColumnsColumns, kColumnsOdbc3Columns, src.odbc3)))
        return rb.Error();
    const char sep = src.separator;
    if (!ScanCatalog(src, rb, ScanKind::Columns, NamePattern(table, sep), NamePattern(column, sep),
                     types))
        return rb.Error();
    return rb.Finish() ? Err::None : rb.Error();
}

Err CatalogStatistics(const CatalogSource& src, ResultBuilder& rb, const SQLCHAR* szTable,
                      SQLSMALLINT cbTable, SQLUSMALLINT fUnique) {
    std::string_view name;
    if (!ArgumentText(szTable, cbTable, &name)) return Err::InvalidStringOrBufferLength;
    if (fUnique != SQL_INDEX_UNIQUE && fUnique != SQL_INDEX_ALL) return Err::InvalidArgumentValue;
    if (!rb.Begin(kStatisticsColumns)) return rb.Error();
    if (const TABLEDEF* t = NamedTable(src, name)) {
        const std::string tableName = ClientName(t->name, src.separator);
        // The table's own row first (no counts are kept), then the unique
        // indexes and the others, each column of a key a row.
        if (!rb.NewRow()) return rb.Error();
        rb.SetText(STAT_TABLE_NAME, tableName);
        rb.SetSmallInt(STAT_TYPE, SQL_TABLE_STAT);
        if (!rb.EndRow()) return rb.Error();
        std::vector<TableIndex> indexes = TableIndexes(*t);
        std::ranges::stable_sort(indexes, [](const TableIndex& a, const TableIndex& b) {
            return a.unique != b.unique ? a.unique : a.name < b.name;
        });
        for (const TableIndex& index : indexes) {
            if (fUnique == SQL_INDEX_UNIQUE && !index.unique) continue;
            for (size_t k = 0; k < index.columns.size(); ++k) {
                if (!rb.NewRow()) return rb.Error();
                rb.SetText(STAT_TABLE_NAME, tableName);
                rb.SetSmallInt(STAT_NON_UNIQUE, index.unique ? kIndexUnique : kIndexNotUnique);
                rb.SetText(STAT_INDEX_NAME, index.name);
                rb.SetSmallInt(STAT_TYPE, SQL_INDEX_OTHER);
                rb.SetSmallInt(STAT_SEQ_IN_INDEX, static_cast<int16_t>(k + 1));
                rb.SetText(STAT_COLUMN_NAME, ClientName(index.columns[k]->name, src.separator));
                rb.SetText(STAT_COLLATION, kAscending);
                if (!rb.EndRow()) return rb.Error();
            }
        }
    }
    return rb.Finish() ? Err::None : rb.Error();
}

Err CatalogPrimaryKeys(const CatalogSource& src, ResultBuilder& rb, const SQLCHAR* szTable,
                       SQLSMALLINT cbTable) {
    std::string_view name;
    if (!ArgumentText(szTable, cbTable, &name)) return Err::InvalidStringOrBufferLength;
    if (!rb.Begin(kPrimaryKeysColumns)) return rb.Error();
    const TABLEDEF* t = NamedTable(src, name);
    TableIndex key;
    if (t != nullptr && PrimaryKey(*t, &key)) {
        const char sep = src.separator;
        for (size_t k = 0; k < key.columns.size(); ++k) {
            if (!rb.NewRow()) return rb.Error();
            rb.SetText(PK_TABLE_NAME, ClientName(t->name, sep));
            rb.SetText(PK_COLUMN_NAME, ClientName(key.columns[k]->name, sep));
            rb.SetSmallInt(PK_KEY_SEQ, static_cast<int16_t>(k + 1));
            rb.SetText(PK_PK_NAME, PrimaryKeyName(*t));
            if (!rb.EndRow()) return rb.Error();
        }
    }
    return rb.Finish() ? Err::None : rb.Error();
}

Err CatalogForeignKeys(const CatalogSource& src, ResultBuilder& rb, const SQLCHAR* szPkTable,
                       SQLSMALLINT cbPkTable, const SQLCHAR* szFkTable, SQLSMALLINT cbFkTable) {
    std::string_view pkName, fkName;
    if (!ArgumentText(szPkTable, cbPkTable, &pkName) ||
        !ArgumentText(szFkTable, cbFkTable, &fkName)) {
        return Err::InvalidStringOrBufferLength;
    }
    if (pkName.empty() && fkName.empty()) return Err::InvalidArgumentValue;
    if (!rb.Begin(kForeignKeysColumns)) return rb.Error();
    const TABLEDEF* pkTable = NamedTable(src, pkName);
    const TABLEDEF* fkTable = NamedTable(src, fkName);
    // A name given for a table that does not exist matches nothing.
    if ((!pkName.empty() && pkTable == nullptr) || (!fkName.empty() && fkTable == nullptr))
        return rb.Finish() ? Err::None : rb.Error();

    std::vector<ForeignKey> keys = ForeignKeys(src.tables);
    std::erase_if(keys, [&](const ForeignKey& k) {
        return (pkTable != nullptr && k.pkTable != pkTable) ||
               (fkTable != nullptr && k.fkTable != fkTable);
    });
    // Ordered by the foreign key's table when the primary key's is given,
    // else by the primary key's table; the key's columns in key order.
    const bool byFkTable = pkTable != nullptr;
    std::ranges::stable_sort(keys, [&](const ForeignKey& a, const ForeignKey& b) {
        const TABLEDEF* ta = byFkTable ? a.fkTable : a.pkTable;
        const TABLEDEF* tb = byFkTable ? b.fkTable : b.pkTable;
        return std::strcmp(ta->name, tb->name) < 0;
    });
    const char sep = src.separator;
    for (const ForeignKey& k : keys) {
        for (size_t i = 0; i < k.pkColumns.size(); ++i) {
            if (!rb.NewRow()) return rb.Error();
            rb.SetText(FK_PKTABLE_NAME, ClientName(k.pkTable->name, sep));
            rb.SetText(FK_PKCOLUMN_NAME, ClientName(k.pkColumns[i]->name, sep));
            rb.SetText(FK_FKTABLE_NAME, ClientName(k.fkTable->name, sep));
            rb.SetText(FK_FKCOLUMN_NAME, ClientName(k.fkColumns[i]->name, sep));
            rb.SetSmallInt(FK_KEY_SEQ, static_cast<int16_t>(i + 1));
            rb.SetText(FK_FK_NAME, k.name);
            rb.SetText(FK_PK_NAME, PrimaryKeyName(*k.pkTable));
            if (!rb.EndRow()) return rb.Error();
        }
    }
    return rb.Finish() ? Err::None : rb.Error();
}

Err CatalogSpecialColumns(ResultBuilder& rb) {
    if (!rb.Begin(kSpecialColumnsColumns)) return rb.Error();
    return rb.Finish() ? Err::None : rb.Error();
}

}  // namespace vantor::schema

namespace vantor::schema {

Err CatalogTypeInfo(ResultBuilder& rb, bool odbc3, SQLSMALLINT fSqlType, CharacterTypes types) {
    if (!rb.Begin(ResultColumns(kTypeInfoColumns, kTypeInfoOdbc3Columns, odbc3))) return rb.Error();
    // The ODBC 3 codes of the date and time types ask for the same rows.
    const SQLSMALLINT wanted = DriverSqlType(fSqlType);
    const bool wide = types == CharacterTypes::Wide;
    // The rows in the table's order; a Unicode caller's wide rows follow
    // the last character type.
    std::vector<std::pair<const TypeInfo*, SQLSMALLINT>> rows;
    for (size_t i = 0; i < kTypeCount; ++i) {
        const TypeInfo& t = kTypeTable[i];
        rows.emplace_back(&t, t.fSqlType);
        const bool lastCharacter =
            IsCharacterType(t.fSqlType) &&
            (i + 1 == kTypeCount || !IsCharacterType(kTypeTable[i + 1].fSqlType));
        if (wide && lastCharacter)
            for (size_t j = 0; j <= i; ++j)
                if (IsCharacterType(kTypeTable[j].fSqlType))
                    rows.emplace_back(&kTypeTable[j], ReportedType(kTypeTable[j].fSqlType, types));
    }
    for (const auto& [t, reported] : rows) {
        if (fSqlType != SQL_ALL_TYPES && reported != wanted) continue;
        if (!AddTypeRow(rb, *t, odbc3, reported)) return rb.Error();
        if (fSqlType != SQL_ALL_TYPES) break;
    }
    return rb.Finish() ? Err::None : rb.Error();
}

uint16_t CompanyDecimals(const Session& session, const char* companyColumn) {
    const COLUMNDEF* c = FindColumn(kBaseTables[0], companyColumn, '_');
    const std::vector<uint8_t>& rec = session.setupRecord;
    if (c == nullptr || static_cast<size_t>(c->offset) + 2 > rec.size())
        return kDefaultCompanyDecimals;
    const int v = static_cast<int16_t>(rec[c->offset] | (rec[c->offset + 1] << 8));
    return v >= 0 && v <= kMaxCompanyDecimals ? static_cast<uint16_t>(v) : kDefaultCompanyDecimals;
}

uint16_t ValueLength(const COLUMNDEF& c) {
    // A text column's stored size holds its terminating zero.
    const bool text = c.sqlType == SQL_CHAR || c.sqlType == SQL_VARCHAR;
    return text && c.size > 0 ? static_cast<uint16_t>(c.size - 1) : c.size;
}

uint16_t ColumnScale(const COLUMNDEF& c, const Session* session) {
    const char* companyColumn = c.scale == kScaleUnitDecimals  ? "UNIT_DECIMAL_PLACE"
                                : c.scale == kScaleQtyDecimals ? "QTY_DECIMAL_PLACE"
                                                               : nullptr;
    if (companyColumn == nullptr) return c.scale;
    return session != nullptr ? CompanyDecimals(*session, companyColumn) : kDefaultCompanyDecimals;
}

}  // namespace vantor::schema
