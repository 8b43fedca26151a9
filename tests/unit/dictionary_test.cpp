// The dictionary: the connection's table list, the column arrays against the
// record layouts, restrictions of shared arrays, name lookups and the
// relationship table.

#include "schema/dictionary.h"

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <set>
#include <string>

#include "driver/handles.h"

namespace vantor::schema {
namespace {

// One row of the expected table list; columns is what ColumnCount reports once restrictions of
// shared arrays are applied.
struct ExpectedTable {
    const char* name;
    uint16_t id;
    uint16_t dataFile;
    uint16_t indexFile;
    uint32_t recordLength;
    size_t columns;  // after restrictions
};

// The connection's table list in order: id, data file, index file, record
// length and number of columns of every table.
const ExpectedTable kExpected[] = {
    {"COMPANY", 1, 0, 0, 10473, 129},
    {"PERIOD", 2, 0, 0, 10473, 2},
    {"SALES_LEDGER", 11, 8, 13, 2987, 111},
    {"PURCHASE_LEDGER", 12, 9, 14, 2987, 119},
    {"NOMINAL_LEDGER", 13, 10, 15, 1043, 119},
    {"AUDIT_HEADER", 21, 12, 0, 370, 67},
    {"AUDIT_SPLIT", 22, 36, 108, 293, 59},
    {"AUDIT_HISTORY_HEADER", 134, 131, 0, 370, 39},
    {"AUDIT_HISTORY_SPLIT", 135, 132, 133, 293, 27},
    {"AUDIT_HISTORY_USAGE", 136, 134, 0, 161, 11},
    {"AUDIT_JOURNAL", 23, 36, 0, 293, 29},
    {"AUDIT_VAT", 24, 36, 0, 293, 36},
    {"AUDIT_USAGE", 25, 37, 0, 161, 11},
    {"DEPARTMENT", 31, 19, 0, 31, 2},
    {"BANK", 32, 11, 16, 1164, 24},
    {"STOCK", 41, 4, 5, 3747, 275},
    {"STOCK_TRAN", 42, 6, 0, 222, 10},
    {"STOCK_CAT", 43, 7, 0, 31, 2},
    {"STOCK_COMP", 44, 4, 5, 3747, 5},
    {"INVOICE", 51, 1, 2, 1490, 95},
    {"SALES_ORDER", 52, 25, 26, 1490, 95},
    {"PURCHASE_ORDER", 53, 28, 29, 1490, 90},
    {"RECURRING", 61, 21, 0, 124, 12},
    {"FIXED_ASSET", 62, 34, 33, 366, 21},
    {"FIXED_ASSET_CAT", 65, 35, 0, 61, 2},
    {"PREPAYMENT", 63, 22, 0, 95, 8},
    {"ACCRUAL", 64, 23, 0, 95, 8},
    {"INVOICE_ITEM", 71, 3, 0, 474, 34},
    {"SOP_ITEM", 72, 27, 0, 474, 38},
    {"POP_ITEM", 73, 30, 0, 474, 35},
    {"SALES_CONTACT", 101, 38, 40, 127, 10},
    {"PURCHASE_CONTACT", 102, 38, 40, 127, 10},
    {"SALES_DEL_ADDR", 111, 60, 0, 832, 16},
    {"PURCHASE_DEL_ADDR", 112, 62, 0, 832, 16},
    {"COMPANY_DEL_ADDR", 113, 64, 0, 832, 15},
    {"PRICE", 121, 58, 59, 119, 10},
    {"PRICE_LIST", 122, 56, 57, 336, 5},
    {"GRN_ITEM", 123, 66, 0, 198, 11},
    {"GDN_ITEM", 133, 104, 0, 203, 12},
    {"PROJECT", 125, 83, 84, 1216, 33},
    {"PROJECT_TRAN", 126, 98, 99, 26, 7},
    {"PROJECT_ONLY_TRAN", 127, 100, 101, 190, 14},
    {"PROJECT_STATUS", 128, 86, 87, 57, 6},
    {"PROJECT_RESOURCE", 129, 89, 90, 87, 6},
    {"PROJECT_RESOURCE_TYPE", 130, 102, 103, 35, 2},
    {"PROJECT_COST_CODE", 131, 92, 93, 74, 3},
    {"PROJECT_REVENUE_CODE", 132, 95, 96, 74, 3},
    {"CLEAR_AUDIT_TRAIL_EVENT", 137, 109, 0, 300, 5},
    {"CLEARED_TRAN_RANGE", 138, 111, 0, 12, 3},
    {"INTRASTAT", 139, 136, 0, 200, 17},
    {"COUNTRY_CODE", 140, 70, 71, 141, 3},
    {"DISPUTE_REASON", 141, 82, 0, 61, 2},
    {"CHART_LIST", 81, 17, 0, 610, 2},
    {"CAT_TITLE", 82, 17, 0, 610, 3},
    {"CATEGORY", 83, 141, 0, 79, 6},
    {"TAX_CODE", 84, 18, 0, 8440, 8},
    {"UPDATE_LEDGER", 92, 140, 0, 430, 14},
    {"CURRENCY", 124, 20, 0x8001, 97, 7},
    {"VAT_SUMMARY", 93, 142, 0, 36, 11},
    {"VAT_RETURN", 94, 143, 0, 26, 7},
    {"REMITTANCE", 91, 54, 0, 668, 33},
};

// Loads the full dictionary into a fresh connection before each test; Table looks names up with
// the connection's separator.
class DictionaryTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp stops gtest from running the test body, so no test reads a
    // half-loaded list.
    void SetUp() override { ASSERT_TRUE(LoadDictionary(dbc_.tables)); }
    const TABLEDEF& Table(const char* name) {
        const TABLEDEF* t = FindTable(dbc_.tables, name, dbc_.cSeparator);
        EXPECT_NE(t, nullptr) << name;
        // On a miss, Table records a failure and returns this shared empty definition instead of
        // dereferencing null.
        static const TABLEDEF kNone{};
        return t != nullptr ? *t : kNone;
    }
    DBC dbc_;
};

TEST_F(DictionaryTest, ConnectionListHasEveryTableInOrder) {
    // The size must match exactly before the loop indexes both arrays side by side.
    ASSERT_EQ(dbc_.tables.size(), std::size(kExpected));
    for (size_t i = 0; i < std::size(kExpected); ++i) {
        const ExpectedTable& e = kExpected[i];
        const TABLEDEF& t = dbc_.tables[i];
        SCOPED_TRACE(e.name);
        EXPECT_STREQ(t.name, e.name);
        EXPECT_EQ(t.id, e.id);
        EXPECT_EQ(t.dataFile, e.dataFile);
        EXPECT_EQ(t.indexFile, e.indexFile);
        EXPECT_EQ(t.recordLength, e.recordLength);
        // Tables sharing one array still count differently: SALES_LEDGER keeps 111 columns and
        // PURCHASE_LEDGER 119 of the same array.
        EXPECT_EQ(ColumnCount(t), e.columns);
    }
    // A second load (a new logon on the same connection) replaces the list.
    ASSERT_TRUE(LoadDictionary(dbc_.tables));
    // The count stays 61 rather than doubling to 122, so loading again clears the list before
    // filling it.
    EXPECT_EQ(dbc_.tables.size(), std::size(kExpected));
}

TEST_F(DictionaryTest, NamesIdsAndColumnsAreUniqueAndWellFormed) {
    std::set<std::string> names;
    std::set<uint16_t> ids;
    for (const TABLEDEF& t : dbc_.tables) {
        SCOPED_TRACE(t.name);
        // Table names and ids must each be unique across the whole connection list.
        EXPECT_TRUE(names.insert(t.name).second);
        EXPECT_TRUE(ids.insert(t.id).second);
        std::set<std::string> columns;
        // TableColumns yields only the columns this table keeps, so uniqueness is checked per
        // table, not per shared array.
        for (const COLUMNDEF& c : TableColumns(t)) {
            SCOPED_TRACE(c.name);
            EXPECT_TRUE(columns.insert(c.name).second) << "column twice in the table";
            // One byte of kMaxNameLen is left for the terminating zero.
            EXPECT_LE(std::strlen(c.name), kMaxNameLen - 1);
            ASSERT_NE(c.description, nullptr);
            EXPECT_GT(std::strlen(c.description), 0u);
            EXPECT_LT(std::strlen(c.description), 128u) << "longer than the catalog's REMARKS";
            // Binary widths of the types; text widths include the terminating zero.
            switch (c.sqlType) {
                case SQL_TINYINT:
                    EXPECT_EQ(c.size, 1);
                    break;
                case SQL_SMALLINT:
                // Dates are stored in two bytes, the same width as SQL_SMALLINT.
                case SQL_DATE:
                    EXPECT_EQ(c.size, 2);
                    break;
                case SQL_INTEGER:
                // Times are stored in four bytes, the same width as SQL_INTEGER.
                case SQL_TIME:
                    EXPECT_EQ(c.size, 4);
                    break;
                case SQL_DOUBLE:
                    EXPECT_EQ(c.size, 8);
                    break;
                case SQL_LONGVARCHAR:
                    // Long text occupies a fixed 16 bytes in the column definition, whatever the
                    // length of its text.
                    EXPECT_EQ(c.size, 16);
                    break;
                case SQL_VARCHAR:
                    // The smallest text column holds one character plus its terminator.
                    EXPECT_GE(c.size, 2);
                    break;
                default:
                    // Any type outside these seven fails the test.
                    ADD_FAILURE() << "type " << c.sqlType;
            }
            if (c.sqlType != SQL_DOUBLE) {
                // Only doubles carry a scale; every other type must leave it at zero.
                EXPECT_EQ(c.scale, 0);
            }
            // Every table restriction names a table that uses the array.
            if (c.tableOnly != 0) {
                // Since TableColumns drops entries restricted to other tables, a restricted entry
                // that appears here must carry this table's own id.
                EXPECT_EQ(c.tableOnly, t.id);
            }
        }
    }
}

TEST_F(DictionaryTest, EveryStoredFieldLiesInsideItsRecord) {
    for (const TABLEDEF& t : dbc_.tables) {
        // Walks the raw array up to its null-name sentinel, so entries kept only by other tables
        // sharing the array are visited too.
        for (const COLUMNDEF* c = t.columns; c->name != nullptr; ++c) {
            // Entries this table does not keep are skipped, and so is every entry with a nonzero
            // kind; only kind-0 columns are bounded by the record here.
            if (!TableHasColumn(t, *c) || c->kind != 0) continue;
            // Widening to 32 bits keeps offset plus size from wrapping; for example
            // STOCK.WEB_DETAILS gives 2638 + 1024 = 3662, within its 3747-byte record.
            EXPECT_LE(uint32_t{c->offset} + c->size, t.recordLength) << t.name << "." << c->name;
        }
    }
}

TEST_F(DictionaryTest, SampledColumnsMatchTheLayouts) {
    // One expected column: its type, size, scale, key index, kind and byte offset, in the order
    // the initialisers below list them.
    struct Sample {
        const char* table;
        const char* column;
        int16_t type;
        uint16_t size, scale, key, kind, offset;
    };
    // Rows with a nonzero kind may sit at offset 0, as PERIOD.DESCRIPTION does with kind 162.
    const Sample samples[] = {
        {"COMPANY", "NAME", SQL_VARCHAR, 61, 0, 0, 0, 3},
        {"COMPANY", "NOM_SUSPENSE", SQL_VARCHAR, 11, 0, 0, 324, 441},
        {"COMPANY", "UNIT_DECIMAL_PLACE", SQL_SMALLINT, 2, 0, 0, 0, 949},
        {"PERIOD", "DESCRIPTION", SQL_VARCHAR, 30, 0, 0, 162, 0},
        {"SALES_LEDGER", "ACCOUNT_REF", SQL_VARCHAR, 9, 0, 13, 0, 0},
        {"PURCHASE_LEDGER", "ACCOUNT_REF", SQL_VARCHAR, 9, 0, 14, 0, 0},
        {"SALES_LEDGER", "BALANCE", SQL_DOUBLE, 8, 2, 0, 0, 2611},
        {"SALES_LEDGER", "CREDIT_POSITION", SQL_VARCHAR, 20, 0, 0, 373, 2595},
        {"PURCHASE_LEDGER", "BANK_NAME", SQL_VARCHAR, 61, 0, 0, 0, 1191},
        {"PURCHASE_LEDGER", "PAYMENT_CF", SQL_DOUBLE, 8, 2, 0, 0, 2951},
        {"NOMINAL_LEDGER", "CREDIT_FUTURE", SQL_DOUBLE, 8, 2, 0, 0, 899},
        {"AUDIT_HEADER", "TRAN_NUMBER", SQL_INTEGER, 4, 0, 0, 371, 182},
        {"AUDIT_HEADER", "OUTSTANDING", SQL_DOUBLE, 8, 2, 0, 66, 146},
        {"AUDIT_HEADER", "INTEREST_RATE", SQL_DOUBLE, 8, 6, 0, 0, 224},
        {"AUDIT_SPLIT", "TRAN_NUMBER", SQL_INTEGER, 4, 0, 108, 0, 277},
        {"AUDIT_SPLIT", "NOMINAL_CODE", SQL_VARCHAR, 9, 0, 0, 0, 1},
        {"AUDIT_JOURNAL", "NOMINAL_CODE", SQL_VARCHAR, 9, 0, 0, 31, 1},
        {"AUDIT_JOURNAL", "AMOUNT", SQL_DOUBLE, 8, 2, 0, 35, 127},
        {"AUDIT_VAT", "AMOUNT", SQL_DOUBLE, 8, 2, 0, 201, 0},
        {"AUDIT_VAT", "VAT_BOX", SQL_SMALLINT, 2, 0, 0, 202, 0},
        {"AUDIT_HISTORY_HEADER", "TRAN_NUMBER", SQL_INTEGER, 4, 0, 0, 372, 182},
        {"STOCK", "WEB_DETAILS", SQL_VARCHAR, 1024, 0, 0, 0, 2638},
        {"STOCK", "DISC_E_LEVEL_10_RATE", SQL_DOUBLE, 8, 2, 0, 0, 1302},
        {"STOCK_COMP", "ASSEMBLY_CODE", SQL_VARCHAR, 31, 0, 5, 111, 0},
        {"INVOICE", "ORDER_NUMBER", SQL_VARCHAR, 8, 0, 0, 0, 787},
        {"SALES_ORDER", "ORDER_NUMBER", SQL_INTEGER, 4, 0, 26, 0, 0},
        {"PURCHASE_ORDER", "ORDER_STATUS", SQL_VARCHAR, 61, 0, 0, 136, 1476},
        {"INVOICE_ITEM", "TEXT", SQL_LONGVARCHAR, 16, 0, 0, 43, 0},
        {"INVOICE_ITEM", "QUANTITY", SQL_DOUBLE, 8, kScaleQtyDecimals, 0, 41, 223},
        {"SOP_ITEM", "UNIT_PRICE", SQL_DOUBLE, 8, kScaleUnitDecimals, 0, 0, 263},
        {"SALES_CONTACT", "START", SQL_TIME, 4, 0, 0, 0, 113},
        {"PROJECT_TRAN", "PROJECT_ID", SQL_INTEGER, 4, 0, 112, 0, 12},
        // Keys walk an index of the table's own file: the report file has none,
        // the history splits have their own.
        {"UPDATE_LEDGER", "STOCK_CODE", SQL_VARCHAR, 31, 0, 0, 0, 99},
        {"AUDIT_HISTORY_SPLIT", "TRAN_NUMBER", SQL_INTEGER, 4, 0, 133, 0, 277},
        {"PROJECT_RESOURCE_TYPE", "NAME", SQL_VARCHAR, 31, 0, 0, 0, 4},
        {"CURRENCY", "NUMBER", SQL_SMALLINT, 2, 0, kRecordNumberKey, 2, 0},
        {"TAX_CODE", "RELATED_RATE", SQL_DOUBLE, 8, 0, 0, 108, 0},
        {"REMITTANCE", "CURRENCY", SQL_TINYINT, 1, 0, 0, 183, 667},
    };
    for (const Sample& s : samples) {
        SCOPED_TRACE(std::string(s.table) + "." + s.column);
        // Columns are looked up with '_' whatever the connection's separator; a missing table
        // fails inside Table before FindColumn runs.
        const COLUMNDEF* c = FindColumn(Table(s.table), s.column, '_');
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->sqlType, s.type);
        EXPECT_EQ(c->size, s.size);
        EXPECT_EQ(c->scale, s.scale);
        EXPECT_EQ(c->keyIndex, s.key);
        EXPECT_EQ(c->kind, s.kind);
        EXPECT_EQ(c->offset, s.offset);
    }
}

TEST_F(DictionaryTest, SharedArraysKeepEachTablesOwnColumns) {
    const TABLEDEF& sales = Table("SALES_LEDGER");
    const TABLEDEF& purchase = Table("PURCHASE_LEDGER");
    // Both ledgers point at one array; only their restrictions give them different column sets.
    EXPECT_EQ(sales.columns, purchase.columns);
    // Columns only the sales ledger has.
    for (const char* name : {"DISCOUNT_TYPE", "PRICING_REF", "CAN_CHARGE", "BUREAU_CODE"}) {
        EXPECT_NE(FindColumn(sales, name, '_'), nullptr) << name;
        EXPECT_EQ(FindColumn(purchase, name, '_'), nullptr) << name;
    }
    for (const char* name : {"USE_BACS", "BANK_NAME", "BANK_ACCOUNT_NUMBER"}) {
        EXPECT_EQ(FindColumn(sales, name, '_'), nullptr) << name;
        EXPECT_NE(FindColumn(purchase, name, '_'), nullptr) << name;
    }
    // The first column of each is its own ACCOUNT_REF, keyed by its own index.
    EXPECT_EQ(TableColumns(sales).begin()->keyIndex, file::SALINDEX_DTA);
    EXPECT_EQ(TableColumns(purchase).begin()->keyIndex, file::PURINDEX_DTA);

    // One split array, three tables, three NOMINAL_CODE entries.
    const COLUMNDEF* split = FindColumn(Table("AUDIT_SPLIT"), "NOMINAL_CODE", '_');
    const COLUMNDEF* journal = FindColumn(Table("AUDIT_JOURNAL"), "NOMINAL_CODE", '_');
    const COLUMNDEF* vat = FindColumn(Table("AUDIT_VAT"), "NOMINAL_CODE", '_');
    ASSERT_TRUE(split && journal && vat);
    // Each of the three tables gets its own NOMINAL_CODE entry within the shared split array, so
    // the three lookups return different entries.
    EXPECT_TRUE(split != journal && journal != vat && split != vat);
    // AGED_BALANCE is in the shared array but restricted away from AUDIT_JOURNAL.
    EXPECT_EQ(FindColumn(Table("AUDIT_JOURNAL"), "AGED_BALANCE", '_'), nullptr);
    // The VAT table's own AMOUNT entry has kind 201, unlike the split's AMOUNT.
    EXPECT_EQ(FindColumn(Table("AUDIT_VAT"), "AMOUNT", '_')->kind, 201);
    // The history split shares no array, yet its AMOUNT_PAID belongs to AUDIT_SPLIT.
    EXPECT_EQ(FindColumn(Table("AUDIT_HISTORY_SPLIT"), "AMOUNT_PAID", '_'), nullptr);
}

TEST_F(DictionaryTest, LookupsIgnoreCaseAndHonourTheSeparator) {
    // Default separator: "_" only.
    EXPECT_NE(FindTable(dbc_.tables, "sales_ledger", dbc_.cSeparator), nullptr);
    EXPECT_NE(FindTable(dbc_.tables, "Sales_Ledger", dbc_.cSeparator), nullptr);
    EXPECT_EQ(FindTable(dbc_.tables, "SALES LEDGER", dbc_.cSeparator), nullptr);
    EXPECT_EQ(FindTable(dbc_.tables, "SALES_LEDGE", dbc_.cSeparator), nullptr);
    EXPECT_EQ(FindTable(dbc_.tables, "SALES_LEDGERS", dbc_.cSeparator), nullptr);
    EXPECT_EQ(FindTable(dbc_.tables, "", dbc_.cSeparator), nullptr);
    // A name need not be zero-terminated where it ends.
    EXPECT_STREQ(FindTable(dbc_.tables, std::string_view("STOCK_CATX", 9), dbc_.cSeparator)->name,
                 "STOCK_CAT");

    // A blank separator stands for "_"; "_" itself still matches.
    dbc_.cSeparator = ' ';
    EXPECT_STREQ(FindTable(dbc_.tables, "sales ledger", dbc_.cSeparator)->name, "SALES_LEDGER");
    EXPECT_STREQ(FindTable(dbc_.tables, "SALES_LEDGER", dbc_.cSeparator)->name, "SALES_LEDGER");
    const TABLEDEF& sales = *FindTable(dbc_.tables, "Sales Ledger", dbc_.cSeparator);
    // The separator passed to FindColumn decides whether a space in the client's name can stand
    // for '_'.
    EXPECT_STREQ(FindColumn(sales, "account ref", ' ')->name, "ACCOUNT_REF");
    EXPECT_EQ(FindColumn(sales, "account ref", '_'), nullptr);
    // ClientName turns each '_' of the stored name into the given separator.
    EXPECT_EQ(ClientName("SALES_LEDGER", ' '), "SALES LEDGER");
    EXPECT_EQ(ClientName("SALES_LEDGER", '_'), "SALES_LEDGER");
    // REMITTANCE has id 91 in the expected list.
    EXPECT_EQ(FindTableById(dbc_.tables, table::REMITTANCE)->name, std::string("REMITTANCE"));

    // Names compare over 32 characters at most.
    const std::string longName(40, 'A');
    // Only the first 32 characters are compared: 40 A's equal 32 A's, and a difference after the
    // 32nd is ignored, while 31 A's still differ from 32.
    EXPECT_TRUE(CompareName(longName, std::string(32, 'A').c_str(), '_'));
    EXPECT_TRUE(CompareName(longName + "B", (std::string(32, 'A') + "C").c_str(), '_'));
    EXPECT_FALSE(CompareName(std::string(31, 'A'), std::string(32, 'A').c_str(), '_'));
}

TEST_F(DictionaryTest, LinkedRelationshipsMatchEitherOrientation) {
    bool aIsMaster = false;
    // aIsMaster reports whether the first table and column given are the master side of the row
    // found, here relationship 7.
    const RELATIONSHIP* r = FindLinkedRelationship("AUDIT_HEADER", "HEADER_NUMBER", "AUDIT_SPLIT",
                                                   "HEADER_NUMBER", &aIsMaster);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->id, 7);
    EXPECT_TRUE(aIsMaster);
    r = FindLinkedRelationship("AUDIT_SPLIT", "HEADER_NUMBER", "AUDIT_HEADER", "HEADER_NUMBER",
                               &aIsMaster);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->id, 7);
    EXPECT_FALSE(aIsMaster);
    // The orientation flag can be left out when only the row is needed.
    EXPECT_EQ(
        FindLinkedRelationship("NOMINAL_LEDGER", "ACCOUNT_REF", "AUDIT_JOURNAL", "NOMINAL_CODE")
            ->id,
        12);
    // A column may share its table's name, as CATEGORY.CATEGORY does.
    EXPECT_EQ(FindLinkedRelationship("CAT_TITLE", "CATEGORY", "CATEGORY", "CATEGORY")->id, 20);
    // Not linked: an ordinary join.
    EXPECT_EQ(FindLinkedRelationship("INVOICE", "ACCOUNT_REF", "SALES_LEDGER", "ACCOUNT_REF"),
              nullptr);
    // Both columns must match: the right tables with SPLIT_NUMBER on the detail side find nothing.
    EXPECT_EQ(
        FindLinkedRelationship("AUDIT_HEADER", "HEADER_NUMBER", "AUDIT_SPLIT", "SPLIT_NUMBER"),
        nullptr);

    // Every row names tables and columns of the dictionary; ids are unique.
    std::set<uint16_t> ids;
    size_t rows = 0;
    // kRelationships ends at a row whose masterTable is null; rows is counted in the loop's
    // increment alongside p.
    for (const RELATIONSHIP* p = kRelationships; p->masterTable != nullptr; ++p, ++rows) {
        SCOPED_TRACE(p->id);
        EXPECT_TRUE(ids.insert(p->id).second);
        EXPECT_TRUE(p->linked);
        // Table fails the test for an unknown table name before the column lookup runs.
        EXPECT_NE(FindColumn(Table(p->masterTable), p->masterColumn, '_'), nullptr);
        EXPECT_NE(FindColumn(Table(p->detailTable), p->detailColumn, '_'), nullptr);
    }
    // The relationship table holds exactly 22 rows.
    EXPECT_EQ(rows, 22u);
}

// Uses a connection with no dictionary loaded, so the list starts empty and AddTables only
// appends.
TEST(DictionaryAddTables, AppendsListsInOrder) {
    DBC dbc;
    ASSERT_TRUE(AddTables(dbc.tables, kRemittanceTables));
    ASSERT_TRUE(AddTables(dbc.tables, kBaseTables));
    // The two lists together give the 61 tables: the remittance list first, so REMITTANCE lands at
    // 0, then the base list ending with VAT_RETURN.
    ASSERT_EQ(dbc.tables.size(), 61u);
    EXPECT_STREQ(dbc.tables[0].name, "REMITTANCE");
    EXPECT_STREQ(dbc.tables[1].name, "COMPANY");
    EXPECT_STREQ(dbc.tables[60].name, "VAT_RETURN");
    // A successful append records no error on the connection.
    EXPECT_EQ(dbc.wError, 0);
}

}  // namespace
}  // namespace vantor::schema
