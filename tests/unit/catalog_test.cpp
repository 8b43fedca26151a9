// The result builder (rows in memory and spilled to the result files) and the
// catalog functions' results: name patterns, row sets, column descriptions.

#include "schema/catalog.h"

#include <gtest/gtest.h>
#include <sqlext.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "driver/catalog.h"
#include "driver/result_builder.h"
#include "driver/statement.h"
#include "exec/result_set.h"
#include "schema/dictionary.h"
#include "schema/keys.h"
#include "store/fileset.h"
#include "test_support.h"

namespace vantor::schema {
namespace {

// One row of a built result as the fetch side sees it.
struct Row {
    // The row's raw bytes, wOutRecSize long: the column values come first, then one 4-byte length
    // per column starting at offset wOutRecLen.
    std::vector<uint8_t> bytes;
    // Points at the statement's compiled description, which later calls on the same statement
    // overwrite, so a Row is read before the next catalog call or prepare.
    const sql::CompiledStatement* cs = nullptr;

    // Column numbers count from 1. With wOutRecLen 14 (the builder test's four columns), column
    // 2's length sits at bytes 18 to 21; memcpy avoids an unaligned read.
    int32_t Length(int col) const {
        int32_t n;
        std::memcpy(&n, bytes.data() + cs->wOutRecLen + 4 * (col - 1), 4);
        return n;
    }
    // A column is NULL when its stored length equals SQL_NULL_DATA; the value bytes are not looked
    // at.
    bool IsNull(int col) const { return Length(col) == SQL_NULL_DATA; }
    // Text as a reader sees it: trailing zero bytes and blanks dropped.
    std::string Text(int col) const {
        // Reads the whole cbLength-byte slot at the column's offset whether or not the column is
        // NULL, so NULL-ness is tested with IsNull, not Text.
        const auto& v = cs->resultCols[col - 1];
        std::string s(reinterpret_cast<const char*>(bytes.data() + v.wOffset), v.cbLength);
        while (!s.empty() && (s.back() == '\0' || s.back() == ' ')) s.pop_back();
        return s;
    }
    // Reads a 16-bit value from the start of the column's slot; the caller picks Small or Integer
    // to match the column's width.
    int16_t Small(int col) const {
        int16_t n;
        std::memcpy(&n, bytes.data() + cs->resultCols[col - 1].wOffset, 2);
        return n;
    }
    int32_t Integer(int col) const {
        int32_t n;
        std::memcpy(&n, bytes.data() + cs->resultCols[col - 1].wOffset, 4);
        return n;
    }
};

// Reads every row of the statement's built result, from memory or, when the
// rows were spilled, as the fetch side reads a query's rows.
std::vector<Row> ReadRows(STMT* s) {
    const exec::ExecState& ex = s->exec;
    // Each row, in the cache and as read back, is wOutRecSize bytes: values plus lengths.
    const size_t size = s->compiled.wOutRecSize;
    std::vector<Row> rows;
    // dwRowCount decides how many rows are read; a result with no rows gives an empty vector
    // without touching the cache or the files.
    for (uint32_t p = 0; p < ex.dwRowCount; ++p) {
        Row r{std::vector<uint8_t>(size), &s->compiled};
        // A non-empty resultCache means the builder kept every row in memory, row p at p * size;
        // the spilling test shows the cache empty once rows went to the files.
        if (!ex.resultCache.empty()) {
            std::memcpy(r.bytes.data(), ex.resultCache.data() + p * size, size);
        } else {
            // Spilled rows come back through exec::ReadRow, the fetch side's reader; a failed read
            // is reported and the row is still added with whatever its buffer holds.
            EXPECT_EQ(exec::ReadRow(s, p, r.bytes.data()), exec::ReadResult::Ok);
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

// Each test gets a fresh connection with the dictionary loaded and one statement, plus helpers
// that call the catalog functions with SQL_NTS lengths and read their results back.
class CatalogTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::strcpy(dbc_.szTempPath, (dir_.str() + "/").c_str());
        // The dictionary fills dbc_.tables, which the catalog calls and FindTable below search; it
        // is loaded before the statement is allocated.
        ASSERT_TRUE(LoadDictionary(dbc_.tables));
        stmt_ = AllocStatement(&dbc_);
        ASSERT_NE(stmt_, nullptr);
    }
    void TearDown() override {
        // SetUp can stop at an ASSERT before the statement exists, so only a statement actually
        // allocated is dropped.
        if (stmt_) DropStatement(stmt_);
    }
    // A null argument stays a null pointer after the cast, so a test passes an omitted argument as
    // nullptr; the type list defaults to none.
    SQLRETURN Tables(const char* qualifier, const char* owner, const char* name,
                     const char* type = nullptr) {
        return CatalogTables(stmt_, reinterpret_cast<const SQLCHAR*>(qualifier), SQL_NTS,
                             reinterpret_cast<const SQLCHAR*>(owner), SQL_NTS,
                             reinterpret_cast<const SQLCHAR*>(name), SQL_NTS,
                             reinterpret_cast<const SQLCHAR*>(type), SQL_NTS);
    }
    // unique defaults to SQL_INDEX_ALL; SQL_INDEX_UNIQUE keeps only the unique indexes, and other
    // values are refused, as the unknown-tables test shows.
    SQLRETURN Statistics(const char* table, SQLUSMALLINT unique = SQL_INDEX_ALL) {
        return CatalogStatistics(stmt_, reinterpret_cast<const SQLCHAR*>(table), SQL_NTS, unique);
    }
    SQLRETURN PrimaryKeys(const char* table) {
        return CatalogPrimaryKeys(stmt_, reinterpret_cast<const SQLCHAR*>(table), SQL_NTS);
    }
    SQLRETURN ForeignKeys(const char* pkTable, const char* fkTable) {
        return CatalogForeignKeys(stmt_, reinterpret_cast<const SQLCHAR*>(pkTable), SQL_NTS,
                                  reinterpret_cast<const SQLCHAR*>(fkTable), SQL_NTS);
    }
    // The key columns CatalogPrimaryKeys reports for a table, in KEY_SEQ order.
    std::vector<std::string> KeyOf(const char* table) {
        // Checks each row on the way: TABLE_NAME (column 3) is the table asked for, KEY_SEQ
        // (column 5) runs 1, 2, 3 in row order, and PK_NAME (column 6) is "PK_" plus the table.
        // Column 4's names are returned; a table with no key gives an empty vector.
        EXPECT_EQ(PrimaryKeys(table), SQL_SUCCESS);
        std::vector<std::string> cols;
        for (const Row& r : ReadRows(stmt_)) {
            EXPECT_EQ(r.Text(3), table);
            EXPECT_EQ(r.Small(5), static_cast<int16_t>(cols.size() + 1));
            EXPECT_EQ(r.Text(6), std::string("PK_") + table);
            cols.push_back(r.Text(4));
        }
        return cols;
    }
    SQLRETURN Columns(const char* table, const char* column) {
        return CatalogColumns(stmt_, reinterpret_cast<const SQLCHAR*>(table), SQL_NTS,
                              reinterpret_cast<const SQLCHAR*>(column), SQL_NTS);
    }
    // Column 3 holds the table name; used after Tables to list the names it matched.
    std::vector<std::string> TableNames() {
        std::vector<std::string> names;
        for (const Row& r : ReadRows(stmt_)) names.push_back(r.Text(3));
        return names;
    }

    // Declared first, so it is built before dbc_ and destroyed after it; SetUp copies its path
    // into dbc_.
    test::ScratchDir dir_{"catalog"};
    DBC dbc_;
    STMT* stmt_ = nullptr;
};

// The cases fix these rules: an empty pattern matches everything; case is ignored; "%" is a
// wildcard only as the last character; "_" is never a wildcard; with a blank separator a blank in
// the pattern stands for "_" in the name while a "_" in the pattern still matches.
TEST(CatalogPattern, MatchesAsTheCatalogDefines) {
    struct Case {
        const char* pattern;
        char separator;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"", '_', "SALES_LEDGER", true},
        {"%", '_', "SALES_LEDGER", true},
        {"SALES%", '_', "SALES_LEDGER", true},
        {"sales%", '_', "SALES_ORDER", true},
        {"SALES%", '_', "PURCHASE_LEDGER", false},
        {"sales_ledger", '_', "SALES_LEDGER", true},
        {"SALES_LEDGER", '_', "SALES_LEDGERS", false},
        {"SALES_LEDGERS", '_', "SALES_LEDGER", false},
        {"SALES", '_', "SALES_LEDGER", false},
        {"SALES LEDGER", ' ', "SALES_LEDGER", true},
        {"SALES LEDGER", '_', "SALES_LEDGER", false},
        {"SALES_LEDGER", ' ', "SALES_LEDGER", true},   // "_" stays an ordinary character
        {"SALES%LEDGER", '_', "SALES_LEDGER", false},  // "%" inside is ordinary
        {"SALES%LEDGER", '_', "SALES%LEDGER", true},
        {"S_LES%", '_', "SALES_LEDGER", false},  // "_" is no wildcard
        {"SALES_LEDGER%", '_', "SALES_LEDGER", true},
    };
    for (const Case& c : cases) {
        // The streamed message names the case, since the loop alone would not show which one
        // failed.
        EXPECT_EQ(NamePattern(c.pattern, c.separator).Matches(c.name), c.matches)
            << "'" << c.pattern << "' on " << c.name << " separator '" << c.separator << "'";
    }
    // Patterns are cut at 32 characters: a "%" in place 32 makes the rest go.
    const std::string stem(31, 'A');
    // The stem is 31 characters, so "%" is the 32nd and survives the cut as a trailing wildcard:
    // 31 A's followed by anything match.
    EXPECT_TRUE(NamePattern(stem + "%XXXXXXXX", '_').Matches((stem + "BBB").c_str()));
    // Here "X" is the 32nd character and the "%" after it is cut away, leaving a plain
    // 32-character name that "XBBB" runs past.
    EXPECT_FALSE(NamePattern(stem + "X%", '_').Matches((stem + "XBBB").c_str()));
}

TEST_F(CatalogTest, BuilderKeepsSmallResultsInMemory) {
    // Widths 0, 8, 2 and 4 sum to wOutRecLen 14; four 4-byte lengths follow, making wOutRecSize
    // 30. Offsets run in column order: EMPTY and NAME both at 0, NUMBER at 8, BIG at 10. The third
    // field becomes SQL_NULLABLE or SQL_NO_NULLS.
    const ResultColumnDesc cols[] = {
        {"EMPTY", SQL_VARCHAR, true, 0},
        {"NAME", SQL_VARCHAR, false, 8},
        {"NUMBER", SQL_SMALLINT, true, 2},
        {"BIG", SQL_INTEGER, false, 4},
    };
    StatementResultBuilder rb(stmt_);
    // Begin lays out the compiled result columns from the descriptions; the layout checks below
    // run before any row exists.
    ASSERT_TRUE(rb.Begin(cols));
    const sql::CompiledStatement& cs = stmt_->compiled;
    ASSERT_EQ(cs.resultCols.size(), 4u);
    EXPECT_EQ(cs.wVisibleCols, 4);
    EXPECT_EQ(cs.wOutRecLen, 14);
    EXPECT_EQ(cs.wOutRecSize, 30);
    EXPECT_STREQ(cs.resultCols[1].szName, "NAME");
    EXPECT_EQ(cs.resultCols[1].wOffset, 0);
    EXPECT_EQ(cs.resultCols[2].wOffset, 8);
    EXPECT_EQ(cs.resultCols[3].wOffset, 10);
    EXPECT_EQ(cs.resultCols[2].fSqlType, SQL_SMALLINT);
    EXPECT_EQ(cs.resultCols[0].fNullable, SQL_NULLABLE);
    EXPECT_EQ(cs.resultCols[1].fNullable, SQL_NO_NULLS);

    // Each row is framed by NewRow and EndRow; columns a row does not set stay NULL.
    ASSERT_TRUE(rb.NewRow());
    // EMPTY has width 0, so setting it stores nothing and it still reads back NULL.
    rb.SetText(1, "ignored");
    rb.SetText(2, "ABC");
    rb.SetInteger(4, -7);
    ASSERT_TRUE(rb.EndRow());
    ASSERT_TRUE(rb.NewRow());
    // Longer than NAME's 8 bytes: the builder cuts it to "TOOLONGT" rather than refusing the row.
    rb.SetText(2, "TOOLONGTEXT");
    rb.SetSmallInt(3, 321);
    ASSERT_TRUE(rb.EndRow());
    // Finish leaves the cursor before the first row (dwCurrentRow 0), with both rows in the cache.
    ASSERT_TRUE(rb.Finish());

    EXPECT_FALSE(stmt_->exec.resultCache.empty());
    EXPECT_EQ(stmt_->exec.dwRowCount, 2u);
    EXPECT_EQ(stmt_->exec.dwCurrentRow, 0u);
    std::vector<Row> rows = ReadRows(stmt_);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].IsNull(1));   // width 0: always NULL
    // A set column's length is its slot width, 8, not the 3 characters written.
    EXPECT_EQ(rows[0].Length(2), 8);  // a set column has its slot's width
    EXPECT_EQ(rows[0].Text(2), "ABC");
    // NAME starts at offset 0, so byte 3 is the first byte after "ABC".
    EXPECT_EQ(rows[0].bytes[3], 0);  // zero-padded
    EXPECT_TRUE(rows[0].IsNull(3));  // never set
    EXPECT_EQ(rows[0].Integer(4), -7);
    EXPECT_EQ(rows[1].Text(2), "TOOLONGT");  // cut at the width
    EXPECT_EQ(rows[1].Small(3), 321);
    EXPECT_TRUE(rows[1].IsNull(4));
}

TEST_F(CatalogTest, BuilderSpillsLargeResultsToTheResultFiles) {
    // SEQ's 4 bytes and PAD's 996 give wOutRecLen 1000; two lengths add 8, so each row is 1008
    // bytes.
    const ResultColumnDesc cols[] = {
        {"SEQ", SQL_INTEGER, false, 4},
        {"PAD", SQL_VARCHAR, true, 996},
    };
    // Rows of 1008 bytes: 64 fit the cache, the 65th spills.
    constexpr int kRows = 3000;
    StatementResultBuilder rb(stmt_);
    ASSERT_TRUE(rb.Begin(cols));
    for (int i = 0; i < kRows; ++i) {
        ASSERT_TRUE(rb.NewRow());
        rb.SetInteger(1, i);
        if (i % 2 == 0) rb.SetText(2, "row " + std::to_string(i));
        ASSERT_TRUE(rb.EndRow());
        // After the 64th row (i is 63) the rows are still in memory; the spill happens on a later
        // row.
        if (i == 63) {
            EXPECT_FALSE(stmt_->exec.resultCache.empty());
        }
    }
    ASSERT_TRUE(rb.Finish());
    const exec::ExecState& ex = stmt_->exec;
    // Once rows spilled, Finish leaves the cache empty, which is how ReadRows tells the two cases
    // apart.
    EXPECT_TRUE(ex.resultCache.empty());
    EXPECT_EQ(ex.dwRowCount, static_cast<uint32_t>(kRows));
    // workPtr[0] holds the rows themselves, 1008 bytes each; result holds an 8-byte entry per row,
    // 24,000 bytes for 3000 rows, which stays in memory.
    EXPECT_EQ(ex.workPtr[0]->rows, static_cast<uint32_t>(kRows));
    EXPECT_EQ(ex.workPtr[0]->recLen, 1008);
    EXPECT_EQ(ex.result.rows, static_cast<uint32_t>(kRows));
    EXPECT_EQ(ex.result.recLen, 8);
    // The rows go to the file; the row index is small enough to stay in memory.
    EXPECT_GE(ex.workPtr[0]->fd, 0);
    EXPECT_TRUE(ex.workPtr[0]->OnDisk());
    EXPECT_FALSE(ex.result.OnDisk());
    EXPECT_TRUE(ex.result.IsOpen());
    struct stat st {};
    ASSERT_EQ(::fstat(ex.workPtr[0]->Descriptor(), &st), 0);
    // The data file holds every row, the 64 first kept in the cache included: 3000 × 1008 =
    // 3,024,000 bytes.
    EXPECT_EQ(static_cast<size_t>(st.st_size), size_t{kRows} * 1008);
    // The result columns point into the first row buffer for fetching.
    const sql::CompiledStatement& cs = stmt_->compiled;
    // A spilled row is fetched into rowBuffer[0], and the result columns point there: SEQ's value
    // at offset 0, PAD's length at 1000 + 4, after SEQ's length.
    EXPECT_EQ(cs.resultCols[0].lpValue, cs.rowBuffer[0].data());
    EXPECT_EQ(reinterpret_cast<uint8_t*>(cs.resultCols[1].lpIndicator),
              cs.rowBuffer[0].data() + 1000 + 4);

    std::vector<Row> rows = ReadRows(stmt_);
    ASSERT_EQ(rows.size(), static_cast<size_t>(kRows));
    // Even rows set PAD and odd rows leave it NULL, so both states are checked across the spilled
    // file.
    for (int i = 0; i < kRows; ++i) {
        ASSERT_EQ(rows[i].Integer(1), i);
        if (i % 2 == 0) {
            ASSERT_EQ(rows[i].Text(2), "row " + std::to_string(i));
        } else {
            ASSERT_TRUE(rows[i].IsNull(2));
        }
    }

    // The next result starts afresh in memory; the close step closes the files.
    StatementResultBuilder again(stmt_);
    // Begin on the same statement discards the previous result: the index file is closed (fd -1)
    // and the row count is zero.
    ASSERT_TRUE(again.Begin(cols));
    EXPECT_EQ(stmt_->exec.result.fd, -1);
    EXPECT_FALSE(stmt_->exec.result.IsOpen());
    EXPECT_EQ(stmt_->exec.dwRowCount, 0u);
    ASSERT_TRUE(again.Finish());
    // A result with no rows is held in memory again.
    EXPECT_FALSE(stmt_->exec.resultCache.empty());
}

TEST_F(CatalogTest, TablesByPatternInDictionaryOrder) {
    // Rows come in dictionary order, not sorted: SALES_CONTACT follows SALES_ORDER.
    ASSERT_EQ(Tables(nullptr, nullptr, "SALES%"), SQL_SUCCESS);
    EXPECT_EQ(TableNames(), (std::vector<std::string>{"SALES_LEDGER", "SALES_ORDER",
                                                      "SALES_CONTACT", "SALES_DEL_ADDR"}));
    // A pattern without "%" is a whole name, matched without regard to case.
    ASSERT_EQ(Tables(nullptr, nullptr, "sales_ledger"), SQL_SUCCESS);
    EXPECT_EQ(TableNames(), std::vector<std::string>{"SALES_LEDGER"});

    // Empty qualifier, owner and name list every table: 61 in the dictionary, from COMPANY to
    // REMITTANCE.
    ASSERT_EQ(Tables("", "", ""), SQL_SUCCESS);
    std::vector<Row> rows = ReadRows(stmt_);
    ASSERT_EQ(rows.size(), 61u);
    EXPECT_EQ(rows.front().Text(3), "COMPANY");
    EXPECT_EQ(rows.back().Text(3), "REMITTANCE");
    for (const Row& r : rows) {
        // TABLE_QUALIFIER, TABLE_OWNER and REMARKS (columns 1, 2 and 5) are NULL on every row.
        EXPECT_TRUE(r.IsNull(1));
        EXPECT_TRUE(r.IsNull(2));
        EXPECT_EQ(r.Text(4), "TABLE");
        EXPECT_TRUE(r.IsNull(5));
    }
    EXPECT_EQ(stmt_->compiled.wVisibleCols, 5);
}

TEST_F(CatalogTest, TablesWithABlankSeparator) {
    // With a blank separator, names are reported with blanks in place of "_", and patterns are
    // written the same way.
    dbc_.cSeparator = ' ';
    ASSERT_EQ(Tables(nullptr, nullptr, "SALES LEDGER"), SQL_SUCCESS);
    EXPECT_EQ(TableNames(), std::vector<std::string>{"SALES LEDGER"});
    ASSERT_EQ(Tables(nullptr, nullptr, "purchase%"), SQL_SUCCESS);
    EXPECT_EQ(TableNames(), (std::vector<std::string>{"PURCHASE LEDGER", "PURCHASE ORDER",
                                                      "PURCHASE CONTACT", "PURCHASE DEL ADDR"}));
}

TEST_F(CatalogTest, TableTypesAndTheEnumerations) {
    struct Case {
        const char* qualifier;
        const char* owner;
        const char* name;
        const char* type;
        uint32_t rows;
        const char* firstType;  // TABLE_TYPE of the first row, when there is one
    };
    // The type argument is a list whose items may be quoted, are split at commas with or without
    // blanks, and compare without regard to case; a list lacking TABLE gives no rows. A "%"
    // qualifier or owner with the other arguments empty enumerates catalogs or schemas, both
    // empty; a "%" type with the rest empty lists the one type, TABLE.
    const Case cases[] = {
        // The type list: the dictionary's tables are all of type TABLE.
        {nullptr, nullptr, nullptr, "TABLE", 61, "TABLE"},
        {nullptr, nullptr, nullptr, "'TABLE','VIEW'", 61, "TABLE"},
        {nullptr, nullptr, nullptr, "VIEW, table", 61, "TABLE"},
        {nullptr, nullptr, nullptr, "VIEW", 0, nullptr},
        {nullptr, nullptr, nullptr, "SYSTEM TABLE", 0, nullptr},
        {nullptr, nullptr, nullptr, "'VIEW','SYSTEM TABLE'", 0, nullptr},
        {nullptr, nullptr, "BANK", "TABLE", 1, "TABLE"},
        {nullptr, nullptr, "BANK", "VIEW", 0, nullptr},
        {nullptr, nullptr, "BANK", "%", 1, "TABLE"},
        // The lists of catalogs and schemas are empty; the list of types has TABLE.
        {"%", "", "", nullptr, 0, nullptr},
        {"", "%", "", nullptr, 0, nullptr},
        {nullptr, "%", nullptr, nullptr, 0, nullptr},
        {"", "", "", "%", 1, "TABLE"},
        // With a table pattern, or both named, the qualifier and owner restrict nothing.
        {"%", "", "BANK", nullptr, 1, "TABLE"},
        {"%", "%", "", nullptr, 61, "TABLE"},
    };
    for (const Case& c : cases) {
        // The trace prints the case's arguments with any failure, writing "null" for a null
        // pointer since std::string cannot take one.
        SCOPED_TRACE(std::string("qualifier ") + (c.qualifier ? c.qualifier : "null") + " owner " +
                     (c.owner ? c.owner : "null") + " name " + (c.name ? c.name : "null") +
                     " type " + (c.type ? c.type : "null"));
        ASSERT_EQ(Tables(c.qualifier, c.owner, c.name, c.type), SQL_SUCCESS);
        EXPECT_EQ(stmt_->compiled.wVisibleCols, 5);
        std::vector<Row> rows = ReadRows(stmt_);
        ASSERT_EQ(rows.size(), c.rows);
        if (c.firstType != nullptr) {
            EXPECT_EQ(rows[0].Text(4), c.firstType);
        }
    }
    // The list of table types names no table.
    ASSERT_EQ(Tables("", "", "", "%"), SQL_SUCCESS);
    // In the list of table types, TABLE_NAME is NULL.
    EXPECT_TRUE(ReadRows(stmt_)[0].IsNull(3));

    // A negative length other than SQL_NTS.
    EXPECT_EQ(CatalogTables(stmt_, nullptr, 0, nullptr, 0, reinterpret_cast<const SQLCHAR*>("BANK"),
                            -5, nullptr, 0),
              SQL_ERROR);
    // The negative length -5 is refused with InvalidStringOrBufferLength recorded on the
    // statement.
    EXPECT_EQ(stmt_->wError, static_cast<uint16_t>(Err::InvalidStringOrBufferLength));
}

// The company's decimal places, as SQLColumns and the compiler's result
// columns read them, agree for any setup record, a damaged one included.
TEST_F(CatalogTest, CompanyDecimalsAreOneRuleForCatalogAndCompiler) {
    // stored is the little-endian 16-bit value written at setup bytes 949-950; scale is the places
    // both readers are expected to report.
    struct Case {
        const char* what;
        int16_t stored;  // at UNIT_DECIMAL_PLACE
        bool shortRecord;
        uint16_t scale;
    };
    // Values from 0 to 15 are taken as they are; 16, a negative number, or a record too short to
    // hold the field all give 2.
    const Case cases[] = {
        {"three places", 3, false, 3},        {"none", 0, false, 0},
        {"the most", 15, false, 15},          {"too many", 16, false, 2},
        {"negative (damaged)", -1, false, 2}, {"record cut short", 3, true, 2},
    };
    // Keeps the untouched setup record so that each case starts from it.
    const std::vector<uint8_t> full = dbc_.session.setupRecord;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t>& setup = dbc_.session.setupRecord;
        setup = full;
        // Low byte at 949, high byte at 950: -1 is written as 0xFF, 0xFF and 16 as 0x10, 0x00.
        setup[949] = static_cast<uint8_t>(c.stored & 0xFF);
        setup[950] = static_cast<uint8_t>((c.stored >> 8) & 0xFF);
        // 900 bytes end before offset 949, so the value just written is cut off with the record.
        if (c.shortRecord) setup.resize(900);
        EXPECT_EQ(CompanyDecimals(dbc_.session, "UNIT_DECIMAL_PLACE"), c.scale);

        ASSERT_EQ(Columns("SOP_ITEM", "UNIT_PRICE"), SQL_SUCCESS);
        const std::vector<Row> rows = ReadRows(stmt_);
        ASSERT_EQ(rows.size(), 1u);
        // SCALE is column 9 of SQLColumns' result.
        EXPECT_EQ(rows[0].Small(9), static_cast<int16_t>(c.scale)) << "SQLColumns";

        // The same record read through the compiler: a prepared SELECT's result column carries the
        // same scale.
        ASSERT_EQ(PrepareStatement(stmt_, "SELECT UNIT_PRICE FROM SOP_ITEM", SQL_NTS), SQL_SUCCESS);
        ASSERT_EQ(stmt_->compiled.resultCols.size(), 1u);
        EXPECT_EQ(stmt_->compiled.resultCols[0].wScale, c.scale) << "compiled column";
    }
    // Puts back the record the fixture loaded.
    dbc_.session.setupRecord = full;
}

TEST_F(CatalogTest, ColumnsOfATableInDictionaryOrder) {
    // Company decimal places: units 3, quantities 1.
    std::vector<uint8_t>& setup = dbc_.session.setupRecord;
    // Bytes 949-950 hold unit decimal places (3) and 951-952 quantity decimal places (1), each a
    // little-endian 16-bit value.
    setup[949] = 3;
    setup[950] = 0;
    setup[951] = 1;
    setup[952] = 0;

    ASSERT_EQ(Columns("PURCHASE_LEDGER", nullptr), SQL_SUCCESS);
    std::vector<Row> rows = ReadRows(stmt_);
    // FindTable looks the table up with the connection's separator; its definition gives the
    // expected row count and order.
    const TABLEDEF& purchase = *FindTable(dbc_.tables, "PURCHASE_LEDGER", dbc_.cSeparator);
    ASSERT_EQ(rows.size(), ColumnCount(purchase));
    size_t i = 0;
    // Rows follow TableColumns' order one for one.
    for (const COLUMNDEF& c : TableColumns(purchase)) {
        const Row& r = rows[i++];
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(r.IsNull(1));
        EXPECT_TRUE(r.IsNull(2));
        EXPECT_EQ(r.Text(3), "PURCHASE_LEDGER");
        EXPECT_EQ(r.Text(4), c.name);
        EXPECT_EQ(r.Small(5), c.sqlType);
        // RADIX (column 10) is 10, NULLABLE (column 11) SQL_NO_NULLS and REMARKS (column 12) the
        // dictionary's description, for every column.
        EXPECT_EQ(r.Small(10), 10);
        EXPECT_EQ(r.Small(11), SQL_NO_NULLS);
        EXPECT_EQ(r.Text(12), c.description);
    }
    // The first column is the purchase ledger's own ACCOUNT_REF.
    EXPECT_EQ(rows[0].Text(4), "ACCOUNT_REF");
    EXPECT_EQ(rows[0].Text(6), "VARCHAR");
    EXPECT_EQ(rows[0].Integer(7), 8);  // precision: the length
    // A VARCHAR column's LENGTH is its dictionary size less one: 9 - 1 = 8.
    EXPECT_EQ(rows[0].Integer(8), 8);  // size 9 less the terminating zero
    EXPECT_EQ(rows[0].Text(12), "Supplier account reference");

    // A leading "%" is an ordinary character, so "%PRICE" names no column and the call succeeds
    // with zero rows.
    ASSERT_EQ(Columns("SOP_ITEM", "%PRICE"), SQL_SUCCESS);  // "%" only ends a pattern
    EXPECT_EQ(stmt_->exec.dwRowCount, 0u);

    struct Expect {
        const char* table;
        const char* column;
        const char* typeName;
        int32_t precision, length;
        int16_t scale;
    };
    // DOUBLE columns take their scale from the setup record written above (units 3, quantities 1)
    // or 2 for money; long text reports 32767 as both precision and length.
    const Expect samples[] = {
        {"SOP_ITEM", "UNIT_PRICE", "DOUBLE", 15, 8, 3},                 // unit decimal places
        {"SOP_ITEM", "QTY_ORDER", "DOUBLE", 15, 8, 1},                  // quantity decimal places
        {"SOP_ITEM", "NET_AMOUNT", "DOUBLE", 15, 8, 2},                 // money
        {"INVOICE_ITEM", "TEXT", "LONG VARCHAR", 32767, 32767, 0},      // memo text
        {"SALES_CONTACT", "DETAILS", "LONG VARCHAR", 32767, 32767, 0},  // other long text
        {"SALES_CONTACT", "START", "TIME", 8, 4, 0},
        {"AUDIT_HEADER", "DATE", "DATE", 10, 2, 0},
        {"AUDIT_HEADER", "TRAN_NUMBER", "INTEGER", 10, 4, 0},
        {"COMPANY", "START_MONTH", "TINYINT", 3, 1, 0},
        {"CURRENCY", "NUMBER", "SMALLINT", 5, 2, 0},
    };
    for (const Expect& e : samples) {
        SCOPED_TRACE(std::string(e.table) + "." + e.column);
        ASSERT_EQ(Columns(e.table, e.column), SQL_SUCCESS);
        rows = ReadRows(stmt_);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].Text(6), e.typeName);
        EXPECT_EQ(rows[0].Integer(7), e.precision);
        EXPECT_EQ(rows[0].Integer(8), e.length);
        EXPECT_EQ(rows[0].Small(9), e.scale);
    }

    // Column patterns and the separator.
    dbc_.cSeparator = ' ';
    // With the blank separator, table and column are matched in lower case with blanks and
    // reported in upper case with blanks.
    ASSERT_EQ(Columns("sales ledger", "account ref"), SQL_SUCCESS);
    rows = ReadRows(stmt_);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Text(3), "SALES LEDGER");
    EXPECT_EQ(rows[0].Text(4), "ACCOUNT REF");
    EXPECT_EQ(rows[0].Text(12), "Customer account reference");
}

TEST_F(CatalogTest, AllColumnsOfAllTablesOutgrowTheCache) {
    // Null table and column names ask for every column of every table; expected sums ColumnCount
    // over the dictionary.
    ASSERT_EQ(Columns(nullptr, nullptr), SQL_SUCCESS);
    size_t expected = 0;
    for (const TABLEDEF& t : dbc_.tables) expected += ColumnCount(t);
    // So many rows spill to the result files, and ReadRows reads them back through exec::ReadRow.
    EXPECT_TRUE(stmt_->exec.resultCache.empty());  // spilled
    std::vector<Row> rows = ReadRows(stmt_);
    ASSERT_EQ(rows.size(), expected);
    EXPECT_EQ(rows.front().Text(3), "COMPANY");
    EXPECT_EQ(rows.front().Text(4), "NAME");
    EXPECT_EQ(rows.front().Text(12), "Company Name");
    EXPECT_EQ(rows.back().Text(3), "REMITTANCE");
    EXPECT_EQ(rows.back().Text(4), "LAST_LINE");
}

TEST_F(CatalogTest, SpecialColumnsAreEmptyButDescribed) {
    // Seven columns are described although no row is returned, so the result can still be
    // described.
    ASSERT_EQ(CatalogSpecialColumns(stmt_), SQL_SUCCESS);
    EXPECT_EQ(stmt_->compiled.wVisibleCols, 7);
    EXPECT_EQ(stmt_->exec.dwRowCount, 0u);
    EXPECT_STREQ(stmt_->compiled.resultCols[0].szName, "SCOPE");
}

// Whether the table yields one row per record of its file (so that a unique
// index of the file is unique over its rows).
bool OneRowPerRecord(uint16_t id) {
    // A table listed in kTablesWithSeveralRowsPerRecord gives more than one row per record of its
    // file.
    for (uint16_t several : kTablesWithSeveralRowsPerRecord) {
        if (several == id) return false;
    }
    return true;
}

// SQLStatistics against the dictionary's own index marks: every index row
// names an index some column of the table is marked with, its first column
// is that column, and an index is reported unique exactly when its file holds
// no duplicate keys and the table has one row per record.
TEST_F(CatalogTest, StatisticsListTheIndexesTheDictionaryMarks) {
    // Every dictionary table is checked; its first row is the SQL_TABLE_STAT row with no index
    // name (column 6 NULL).
    for (const TABLEDEF& t : dbc_.tables) {
        SCOPED_TRACE(t.name);
        ASSERT_EQ(Statistics(t.name), SQL_SUCCESS);
        EXPECT_EQ(stmt_->compiled.wVisibleCols, 13);
        std::vector<Row> rows = ReadRows(stmt_);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0].Small(7), SQL_TABLE_STAT);
        EXPECT_EQ(rows[0].Text(3), t.name);
        EXPECT_TRUE(rows[0].IsNull(6));

        // The indexes the columns are marked with, each to be found once.
        std::vector<uint16_t> marked;
        // Gathers each distinct nonzero keyIndex marked on the table's columns; 0 means a column
        // belongs to no index.
        for (const COLUMNDEF& c : TableColumns(t)) {
            if (c.keyIndex != 0 &&
                std::find(marked.begin(), marked.end(), c.keyIndex) == marked.end())
                marked.push_back(c.keyIndex);
        }
        std::vector<uint16_t> found;
        for (size_t i = 1; i < rows.size(); ++i) {
            const Row& r = rows[i];
            EXPECT_EQ(r.Small(7), SQL_INDEX_OTHER);
            EXPECT_EQ(r.Text(10), "A");
            const COLUMNDEF* c = FindColumn(t, r.Text(9), '_');
            ASSERT_NE(c, nullptr) << r.Text(9);
            // Only an index's first column (SEQ_IN_INDEX 1) must carry the index's mark; later
            // columns need only exist in the table.
            if (r.Small(8) != 1) continue;
            // The first column of an index carries its mark.
            ASSERT_NE(c->keyIndex, 0) << r.Text(6);
            found.push_back(c->keyIndex);
            // The record-number key is unique by itself; another index is unique when its file
            // entry allows no duplicate keys.
            const bool fileUnique =
                c->keyIndex == kRecordNumberKey || store::kFileTable[c->keyIndex].dupKeys == 0;
            // NON_UNIQUE is 0 only when the index is unique over the file and each record gives
            // one row; a table of several rows per record reports 1 even for a unique file index.
            EXPECT_EQ(r.Small(4), fileUnique && OneRowPerRecord(t.id) ? 0 : 1) << r.Text(6);
        }
        std::sort(marked.begin(), marked.end());
        std::sort(found.begin(), found.end());
        // Equal sorted lists mean each marked index is reported once as a first column, and no
        // index is reported that no column marks.
        EXPECT_EQ(found, marked);

        // SQL_INDEX_UNIQUE keeps the table's row and the unique indexes.
        ASSERT_EQ(Statistics(t.name, SQL_INDEX_UNIQUE), SQL_SUCCESS);
        std::vector<Row> unique = ReadRows(stmt_);
        size_t want = 0;
        // The table row's NON_UNIQUE is NULL; counting it with the unique index rows gives the
        // rows SQL_INDEX_UNIQUE returns.
        for (const Row& r : rows) want += r.IsNull(4) || r.Small(4) == 0;
        EXPECT_EQ(unique.size(), want);
    }
}

TEST_F(CatalogTest, StatisticsOfKeysOverSeveralColumnsAndOfUnknownTables) {
    // A lower-case name is matched as a whole name.
    ASSERT_EQ(Statistics("price"), SQL_SUCCESS);
    std::vector<Row> rows = ReadRows(stmt_);
    // One table row plus the three key columns of PRICEIDX.DTA, in SEQ_IN_INDEX order.
    ASSERT_EQ(rows.size(), 4u);
    const char* key[] = {"TYPE", "PRICING_REF", "STOCK_CODE"};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(rows[k + 1].Text(6), "PRICEIDX.DTA");
        EXPECT_EQ(rows[k + 1].Small(8), k + 1);
        EXPECT_EQ(rows[k + 1].Text(9), key[k]);
        EXPECT_EQ(rows[k + 1].Small(4), 0);  // unique
    }
    // Not a pattern: "PRICE%" names no table, nor does an empty name.
    for (const char* name : {"PRICE%", "", "NO_SUCH_TABLE"}) {
        // Each name succeeds with an empty result rather than an error.
        ASSERT_EQ(Statistics(name), SQL_SUCCESS);
        EXPECT_EQ(stmt_->exec.dwRowCount, 0u) << name;
    }
    // 7 is neither SQL_INDEX_UNIQUE nor SQL_INDEX_ALL, so the call returns SQL_ERROR with
    // InvalidArgumentValue.
    EXPECT_EQ(Statistics("PRICE", 7), SQL_ERROR);
    EXPECT_EQ(stmt_->wError, static_cast<uint16_t>(Err::InvalidArgumentValue));
}

// SQLPrimaryKeys against the dictionary: the key is the table's own key index
// (TABLEDEF::indexFile) with the columns marked with it, when that index is
// unique over the table's rows.
TEST_F(CatalogTest, PrimaryKeysAreTheTablesUniqueKeyIndexes) {
    for (const TABLEDEF& t : dbc_.tables) {
        SCOPED_TRACE(t.name);
        // For a table with a key: its first column is marked with the table's indexFile, the table
        // gives one row per record, and the index file allows no duplicates unless it is the
        // record-number key.
        const std::vector<std::string> key = KeyOf(t.name);
        EXPECT_EQ(stmt_->compiled.wVisibleCols, 6);
        if (key.empty()) continue;
        ASSERT_NE(t.indexFile, 0);
        const COLUMNDEF* first = FindColumn(t, key[0], '_');
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->keyIndex, t.indexFile);
        EXPECT_TRUE(OneRowPerRecord(t.id));
        if (t.indexFile != kRecordNumberKey) {
            EXPECT_EQ(store::kFileTable[t.indexFile].dupKeys, 0);
        }
    }
    struct Case {
        const char* table;
        std::vector<std::string> key;
    };
    // Covers single-column keys, the record-number key, a three-field key, a table whose key index
    // is not its id index, and three tables without a key for different reasons.
    const Case cases[] = {
        {"SALES_LEDGER", {"ACCOUNT_REF"}},
        {"PURCHASE_LEDGER", {"ACCOUNT_REF"}},
        {"INVOICE", {"INVOICE_NUMBER"}},
        {"SALES_ORDER", {"ORDER_NUMBER"}},
        {"CURRENCY", {"NUMBER"}},                          // the record-number key
        {"PRICE", {"TYPE", "PRICING_REF", "STOCK_CODE"}},  // a key over three fields
        {"PROJECT_STATUS", {"REFERENCE"}},                 // the key index, not the id index
        {"STOCK_COMP", {}},                                // several rows per stock record
        {"SALES_CONTACT", {}},                             // its index holds duplicates
        {"AUDIT_HEADER", {}},                              // no key index
    };
    for (const Case& c : cases) EXPECT_EQ(KeyOf(c.table), c.key) << c.table;
    // Names are whole names without regard to case, not patterns.
    ASSERT_EQ(PrimaryKeys("sales_ledger"), SQL_SUCCESS);
    EXPECT_EQ(ReadRows(stmt_).at(0).Text(3), "SALES_LEDGER");
    ASSERT_EQ(PrimaryKeys("SALES%"), SQL_SUCCESS);
    EXPECT_EQ(stmt_->exec.dwRowCount, 0u);
}

// One row of SQLForeignKeys.
struct FkRow {
    // pk fields are the primary-key side and fk fields the foreign-key side; fkName is FK_NAME and
    // seq is KEY_SEQ.
    std::string pkTable, pkColumn, fkTable, fkColumn, fkName;
    int16_t seq;
};

// SQLForeignKeys against the relationship table: every foreign key is a
// linked relationship whose one side is the whole primary key of its table,
// and every such relationship is reported, whichever table is asked about.
TEST_F(CatalogTest, ForeignKeysAreTheRelationshipsToAPrimaryKey) {
    // Reads the current result, checking that UPDATE_RULE and DELETE_RULE are NULL and PK_NAME is
    // "PK_" plus the primary-key table; the text is copied out, so the rows outlive later calls on
    // the statement.
    auto read = [&]() {
        std::vector<FkRow> out;
        for (const Row& r : ReadRows(stmt_)) {
            EXPECT_TRUE(r.IsNull(10));  // UPDATE_RULE
            EXPECT_TRUE(r.IsNull(11));  // DELETE_RULE
            EXPECT_EQ(r.Text(13), "PK_" + r.Text(3));
            out.push_back({r.Text(3), r.Text(4), r.Text(7), r.Text(8), r.Text(12), r.Small(9)});
        }
        return out;
    };
    std::vector<FkRow> all;
    // Asks each table as the primary-key side; every row must have that table as its PK_TABLE.
    for (const TABLEDEF& t : dbc_.tables) {
        ASSERT_EQ(ForeignKeys(t.name, nullptr), SQL_SUCCESS);
        EXPECT_EQ(stmt_->compiled.wVisibleCols, 13);
        for (const FkRow& r : read()) {
            EXPECT_EQ(r.pkTable, t.name);
            all.push_back(r);
        }
    }
    ASSERT_FALSE(all.empty());
    for (const FkRow& r : all) {
        SCOPED_TRACE(r.fkName);
        bool pkIsMaster = false;
        // Each reported pair must come from a linked relationship; pkIsMaster is filled in but not
        // checked here.
        const RELATIONSHIP* rel =
            FindLinkedRelationship(r.pkTable.c_str(), r.pkColumn.c_str(), r.fkTable.c_str(),
                                   r.fkColumn.c_str(), &pkIsMaster);
        ASSERT_NE(rel, nullptr);
        // KeyOf runs SQLPrimaryKeys on the same statement, replacing the result read before; all
        // holds copies, so nothing is lost. The PK column must be the key column at position
        // KEY_SEQ.
        const std::vector<std::string> key = KeyOf(r.pkTable.c_str());
        ASSERT_GE(key.size(), static_cast<size_t>(r.seq));
        EXPECT_EQ(key[r.seq - 1], r.pkColumn);
        EXPECT_EQ(r.fkName, "FK_" + r.fkTable + "_" + r.pkTable);

        // The same key asked from the foreign key's side, and from both.
        ASSERT_EQ(ForeignKeys(nullptr, r.fkTable.c_str()), SQL_SUCCESS);
        std::vector<FkRow> fromFk = read();
        EXPECT_TRUE(std::any_of(fromFk.begin(), fromFk.end(), [&](const FkRow& o) {
            return o.pkTable == r.pkTable && o.fkColumn == r.fkColumn && o.seq == r.seq;
        }));
        for (const FkRow& o : fromFk) EXPECT_EQ(o.fkTable, r.fkTable);
        ASSERT_EQ(ForeignKeys(r.pkTable.c_str(), r.fkTable.c_str()), SQL_SUCCESS);
        for (const FkRow& o : read()) {
            EXPECT_EQ(o.pkTable, r.pkTable);
            EXPECT_EQ(o.fkTable, r.fkTable);
        }
    }
    // Completeness: each linked relationship with a single-column primary key
    // on one side gives that foreign key.
    for (const RELATIONSHIP* rel = kRelationships; rel->masterTable != nullptr; ++rel) {
        if (!rel->linked) continue;
        const std::pair<const char*, const char*> sides[] = {{rel->masterTable, rel->masterColumn},
                                                             {rel->detailTable, rel->detailColumn}};
        for (int s = 0; s < 2; ++s) {
            const std::vector<std::string> key = KeyOf(sides[s].first);
            if (key != std::vector<std::string>{sides[s].second}) continue;
            // The opposite side, which must appear as the foreign key.
            const auto& other = sides[1 - s];
            EXPECT_TRUE(std::any_of(all.begin(), all.end(),
                                    [&](const FkRow& r) {
                                        return r.pkTable == sides[s].first &&
                                               r.fkTable == other.first &&
                                               r.fkColumn == other.second;
                                    }))
                << "relationship " << rel->id;
        }
    }
    // The ledgers' keys are referred to by the audit headers and splits.
    const auto refers = [&](const char* pk, const char* fk, const char* col) {
        return std::any_of(all.begin(), all.end(), [&](const FkRow& r) {
            return r.pkTable == pk && r.fkTable == fk && r.fkColumn == col;
        });
    };
    EXPECT_TRUE(refers("SALES_LEDGER", "AUDIT_HEADER", "ACCOUNT_REF"));
    EXPECT_TRUE(refers("PURCHASE_LEDGER", "AUDIT_HEADER", "ACCOUNT_REF"));
    EXPECT_TRUE(refers("NOMINAL_LEDGER", "AUDIT_SPLIT", "NOMINAL_CODE"));
    EXPECT_TRUE(refers("INVOICE", "INVOICE_ITEM", "INVOICE_NUMBER"));

    // Neither table named is an invalid argument; an unknown table matches nothing.
    EXPECT_EQ(ForeignKeys(nullptr, nullptr), SQL_ERROR);
    // At least one table must be named; a named table that does not exist gives an empty result,
    // not an error.
    EXPECT_EQ(stmt_->wError, static_cast<uint16_t>(Err::InvalidArgumentValue));
    ASSERT_EQ(ForeignKeys("NO_SUCH_TABLE", "INVOICE_ITEM"), SQL_SUCCESS);
    EXPECT_EQ(stmt_->exec.dwRowCount, 0u);
}

TEST_F(CatalogTest, KeyFunctionsRefuseANegativeLengthOtherThanNts) {
    const auto* bank = reinterpret_cast<const SQLCHAR*>("BANK");
    // Each call passes -5 as the length of the one table it names.
    const std::pair<const char*, std::function<SQLRETURN()>> calls[] = {
        {"SQLStatistics", [&] { return CatalogStatistics(stmt_, bank, -5, SQL_INDEX_ALL); }},
        {"SQLPrimaryKeys", [&] { return CatalogPrimaryKeys(stmt_, bank, -5); }},
        {"SQLForeignKeys PK", [&] { return CatalogForeignKeys(stmt_, bank, -5, nullptr, 0); }},
        {"SQLForeignKeys FK", [&] { return CatalogForeignKeys(stmt_, nullptr, 0, bank, -5); }},
    };
    for (const auto& [name, call] : calls) {
        // Cleared before each call so the check sees this call's error, not one left from the call
        // before.
        stmt_->wError = 0;
        EXPECT_EQ(call(), SQL_ERROR) << name;
        EXPECT_EQ(stmt_->wError, static_cast<uint16_t>(Err::InvalidStringOrBufferLength)) << name;
    }
    // A counted name is read to its length only.
    ASSERT_EQ(CatalogPrimaryKeys(stmt_, reinterpret_cast<const SQLCHAR*>("BANKXYZ"), 4),
              SQL_SUCCESS);
    // With a length of 4 only "BANK" is read, giving its single key column.
    EXPECT_EQ(stmt_->exec.dwRowCount, 1u);
}

TEST_F(CatalogTest, KeysFollowTheSeparator) {
    dbc_.cSeparator = ' ';
    ASSERT_EQ(PrimaryKeys("SALES LEDGER"), SQL_SUCCESS);
    std::vector<Row> keys = ReadRows(stmt_);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].Text(3), "SALES LEDGER");
    EXPECT_EQ(keys[0].Text(4), "ACCOUNT REF");
    ASSERT_EQ(ForeignKeys("SALES LEDGER", "AUDIT HEADER"), SQL_SUCCESS);
    std::vector<Row> rows = ReadRows(stmt_);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Text(7), "AUDIT HEADER");
    EXPECT_EQ(rows[0].Text(8), "ACCOUNT REF");
}

TEST_F(CatalogTest, ACatalogCallReplacesACompiledStatementButKeepsParameterBindings) {
    // Fakes a prepared statement with two parameter entries and one table.
    stmt_->compiled.fPrepared = true;
    stmt_->compiled.params.resize(2);
    stmt_->compiled.wParamCount = 2;
    stmt_->compiled.tables.resize(1);
    ASSERT_EQ(Tables(nullptr, nullptr, "BANK"), SQL_SUCCESS);
    // The catalog result replaces the compiled query: not prepared, no tables, no parameter count,
    // while the parameter entries themselves are kept.
    EXPECT_FALSE(stmt_->compiled.fPrepared);
    EXPECT_TRUE(stmt_->compiled.tables.empty());
    EXPECT_EQ(stmt_->compiled.params.size(), 2u);
    EXPECT_EQ(stmt_->compiled.wParamCount, 0);
}

}  // namespace
}  // namespace vantor::schema

namespace vantor::schema {
namespace {

TEST_F(CatalogTest, TypeListFollowsTheTypeTable) {
    // SQL_ALL_TYPES gives every type of the type table, 13 rows in a fixed order.
    ASSERT_EQ(CatalogTypeInfo(stmt_, SQL_ALL_TYPES), SQL_SUCCESS);
    EXPECT_EQ(stmt_->compiled.wVisibleCols, 13);
    std::vector<Row> rows = ReadRows(stmt_);
    ASSERT_EQ(rows.size(), 13u);
    const char* names[] = {"CHAR",    "VARCHAR",  "LONG VARCHAR", "DECIMAL", "NUMERIC",
                           "TINYINT", "SMALLINT", "INTEGER",      "REAL",    "FLOAT",
                           "DOUBLE",  "DATE",     "TIME"};
    for (size_t i = 0; i < 13; ++i) EXPECT_EQ(rows[i].Text(1), names[i]);

    const Row& varchar = rows[1];
    EXPECT_EQ(varchar.Small(2), SQL_VARCHAR);
    // For VARCHAR: precision 0, a double quote as literal prefix and suffix, no create parameters,
    // nullable, case-sensitive and searchable.
    EXPECT_EQ(varchar.Integer(3), 0);  // the table's value as it stands
    EXPECT_EQ(varchar.Text(4), "\"");
    EXPECT_EQ(varchar.Text(5), "\"");
    EXPECT_TRUE(varchar.IsNull(6));
    EXPECT_EQ(varchar.Small(7), SQL_NULLABLE);
    EXPECT_EQ(varchar.Small(8), 1);
    EXPECT_EQ(varchar.Small(9), SQL_SEARCHABLE);
    EXPECT_EQ(varchar.Small(10), 1);
    EXPECT_EQ(varchar.Small(11), 0);
    EXPECT_EQ(varchar.Small(12), 0);
    EXPECT_TRUE(varchar.IsNull(13));

    const Row& numeric = rows[4];
    // NUMERIC is the row checked for create parameters.
    EXPECT_EQ(numeric.Text(6), "precision, scale");
    const Row& integer = rows[7];
    // INTEGER: precision 10, no literal prefix, not case-sensitive, searchable except with LIKE.
    EXPECT_EQ(integer.Integer(3), 10);
    EXPECT_TRUE(integer.IsNull(4));
    EXPECT_TRUE(integer.IsNull(6));
    EXPECT_EQ(integer.Small(8), 0);
    EXPECT_EQ(integer.Small(9), SQL_ALL_EXCEPT_LIKE);
    EXPECT_EQ(integer.Small(10), 0);

    // Naming a single type gives just its row.
    ASSERT_EQ(CatalogTypeInfo(stmt_, SQL_DATE), SQL_SUCCESS);
    rows = ReadRows(stmt_);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Text(1), "DATE");
    EXPECT_EQ(rows[0].Integer(3), 10);

    // SQL_BIT is not in the table: no rows, but the 13 columns are still described.
    ASSERT_EQ(CatalogTypeInfo(stmt_, SQL_BIT), SQL_SUCCESS);
    EXPECT_EQ(stmt_->exec.dwRowCount, 0u);
    EXPECT_EQ(stmt_->compiled.wVisibleCols, 13);
}

}  // namespace
}  // namespace vantor::schema
