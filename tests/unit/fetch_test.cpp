// Fetching and describing built results: cursor movement for every fetch
// type, rowsets with row-status arrays, column- and row-wise binding,
// truncation and the repeat count, bookmarks, piecewise SQLGetData, and the
// column descriptions. Every case runs on rows held in memory and on rows
// spilled to the result files, which fetch reads like a query's result.

#include "exec/fetch.h"

#include <gtest/gtest.h>
#include <sqlext.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/diagnostics.h"
#include "driver/result_builder.h"
#include "driver/statement.h"
#include "exec/describe.h"
#include "schema/result_builder.h"
#include "test_support.h"

namespace vantor::exec {
namespace {

// Client type codes for a 4-byte and an 8-byte bookmark read from column 0; GetData reports
// lengths 4 and 8 for them below.
constexpr SQLSMALLINT kBookmark32 = -18;
constexpr SQLSMALLINT kBookmark64 = -27;

// Row i of the test result: SEQ = i * 10, NAME = "name-i" padded to a long
// text for every third row, NOTE null on odd rows.
std::string NameOf(int i) {
    // Every i divisible by 3, row 0 included, gets 60 'x' appended. NameOf(0) is "name-0" plus 60
    // characters, 66 in all, which the truncation and piecewise tests rely on.
    std::string n = "name-" + std::to_string(i);
    if (i % 3 == 0) n += std::string(60, 'x');
    return n;
}

// The bool parameter chooses whether the built result stays in the cache or is spilled to files.
class FetchTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // The connection's temp path gets the scratch directory with a trailing '/' before the
        // statement is allocated from that connection.
        std::strcpy(dbc_.szTempPath, (dir_.str() + "/").c_str());
        stmt_ = AllocStatement(&dbc_);
        ASSERT_NE(stmt_, nullptr);
    }
    void TearDown() override {
        // SetUp's ASSERT can leave stmt_ null, so the statement is dropped only when it was
        // allocated.
        if (stmt_) DropStatement(stmt_);
    }

    bool Spilled() const { return GetParam(); }

    // A result of `rows` rows; spilled to the files when the test's parameter
    // says so (a padding column too wide for the cache).
    void Build(int rows) {
        const uint16_t pad = Spilled() ? 40000 : 1;  // two rows outgrow the cache
        // Each entry gives name, SQL type, nullability and length. NAME's 80 and not-null flag
        // reappear in DescribeCol, and NOTE's true reappears as SQL_COLUMN_NULLABLE 1.
        const schema::ResultColumnDesc cols[] = {
            {"SEQ", SQL_INTEGER, false, 4},
            {"NAME", SQL_VARCHAR, false, 80},
            {"NOTE", SQL_VARCHAR, true, 10},
            {"PAD", SQL_VARCHAR, true, pad},
        };
        StatementResultBuilder rb(stmt_);
        ASSERT_TRUE(rb.Begin(cols));
        // Columns are numbered from 1. PAD is never set, so it stays null in every row, and NOTE
        // is set only on even rows.
        for (int i = 0; i < rows; ++i) {
            ASSERT_TRUE(rb.NewRow());
            rb.SetInteger(1, i * 10);
            rb.SetText(2, NameOf(i));
            if (i % 2 == 0) rb.SetText(3, "even");
            ASSERT_TRUE(rb.EndRow());
        }
        ASSERT_TRUE(rb.Finish());
        // The cache is empty exactly when the result spilled. With no rows nothing spills, even
        // with the wide padding column.
        ASSERT_EQ(stmt_->exec.resultCache.empty(), Spilled() && rows > 0);
    }

    int32_t Seq() {
        int32_t v = -1;
        SQLLEN len = 0;
        // A buffer length of 0 is passed for the fixed-size SQL_C_LONG, and v stays -1 if GetData
        // does not write it.
        EXPECT_EQ(GetData(stmt_, 1, SQL_C_LONG, &v, 0, &len), SQL_SUCCESS);
        return v;
    }

    // The diagnostics pending on the statement, in order.
    std::vector<std::string> Diagnostics() {
        // Reads at most ten records, stopping at the first call that does not return SQL_SUCCESS.
        std::vector<std::string> out;
        for (int i = 0; i < 10; ++i) {
            SQLCHAR state[6] = {};
            SQLCHAR msg[128] = {};
            SQLSMALLINT len = 0;
            if (GetDiagnostic(nullptr, nullptr, stmt_, state, nullptr, msg, sizeof msg, &len) !=
                SQL_SUCCESS)
                break;
            out.push_back(std::string(reinterpret_cast<char*>(state)) + " " +
                          reinterpret_cast<char*>(msg));
        }
        return out;
    }

    std::string Error() {
        std::vector<std::string> d = Diagnostics();
        // The first pending diagnostic, or an empty string when there is none.
        return d.empty() ? "" : d.front();
    }

    test::ScratchDir dir_{"fetch"};
    DBC dbc_;
    STMT* stmt_ = nullptr;
};

// ScrollTarget takes the fetch type, offset, current row, rowset size, row count and kept count.
// It writes the 1-based first row of the new rowset, where 0 means before the start and rows + 1
// means after the end. For LAST over 10 rows in rowsets of 3, the target is 10 - 3 + 1 = 8.
// ABSOLUTE with 2^50 clamps to 11 instead of wrapping.
TEST(ScrollTarget, MovesAsEachFetchTypeSays) {
    struct Case {
        SQLUSMALLINT type;
        SQLLEN offset;
        uint32_t current, rowset, rows, kept;
        uint32_t target;
    };
    const Case cases[] = {
        // NEXT over 10 rows in rowsets of 3: 1, 4, 7, 10, then after the end.
        {SQL_FETCH_NEXT, 0, 0, 3, 10, 10, 1},
        {SQL_FETCH_NEXT, 0, 1, 3, 10, 10, 4},
        {SQL_FETCH_NEXT, 0, 7, 3, 10, 10, 10},
        {SQL_FETCH_NEXT, 0, 10, 3, 10, 10, 11},
        {SQL_FETCH_NEXT, 0, 11, 3, 10, 10, 11},
        // The kept row count (before a row limit cut) bounds NEXT; beyond the
        // result rows is after the end all the same.
        {SQL_FETCH_NEXT, 0, 4, 3, 5, 20, 6},
        {SQL_FETCH_FIRST, 0, 7, 3, 10, 10, 1},
        {SQL_FETCH_FIRST, 0, 0, 1, 0, 0, 1},  // no rows: after the end
        {SQL_FETCH_LAST, 0, 0, 3, 10, 10, 8},
        {SQL_FETCH_LAST, 0, 0, 3, 2, 2, 1},  // a rowset larger than the result
        {SQL_FETCH_LAST, 0, 0, 1, 0, 0, 0},
        // PRIOR from the first rowset: before the start; from row 2: row 1.
        {SQL_FETCH_PRIOR, 0, 1, 3, 10, 10, 0},
        {SQL_FETCH_PRIOR, 0, 2, 3, 10, 10, 1},
        {SQL_FETCH_PRIOR, 0, 7, 3, 10, 10, 4},
        {SQL_FETCH_PRIOR, 0, 11, 3, 10, 10, 8},  // after the end: the last rowset
        {SQL_FETCH_ABSOLUTE, 5, 0, 1, 10, 10, 5},
        {SQL_FETCH_ABSOLUTE, -1, 0, 1, 10, 10, 10},
        {SQL_FETCH_ABSOLUTE, -10, 0, 1, 10, 10, 1},
        {SQL_FETCH_ABSOLUTE, -11, 0, 1, 10, 10, 0},
        {SQL_FETCH_ABSOLUTE, 11, 0, 1, 10, 10, 11},
        {SQL_FETCH_ABSOLUTE, SQLLEN{1} << 50, 0, 1, 10, 10, 11},
        {SQL_FETCH_RELATIVE, 2, 3, 1, 10, 10, 5},
        {SQL_FETCH_RELATIVE, -2, 3, 1, 10, 10, 1},
        {SQL_FETCH_RELATIVE, -3, 3, 1, 10, 10, 0},
        {SQL_FETCH_RELATIVE, -4, 3, 3, 10, 10, 1},  // the rowset reaches row 1
        {SQL_FETCH_RELATIVE, -(SQLLEN{1} << 50), 3, 3, 10, 10, 0},
    };
    for (const Case& c : cases) {
        // The odd starting value shows up if a successful call left target unwritten.
        uint32_t target = 12345;
        ASSERT_TRUE(ScrollTarget(c.type, c.offset, c.current, c.rowset, c.rows, c.kept, &target));
        EXPECT_EQ(target, c.target) << "type " << c.type << " offset " << c.offset << " from "
                                    << c.current << " rowset " << c.rowset;
    }
    uint32_t target;
    // Fetch types not listed above make it return false.
    for (SQLUSMALLINT bad : {0, 7, 8, 9, 100})
        EXPECT_FALSE(ScrollTarget(bad, 0, 1, 1, 10, 10, &target)) << bad;
}

// RowCount is known before the first fetch. After the last row every Fetch stays at
// SQL_NO_DATA_FOUND, and GetData then has no current row.
TEST_P(FetchTest, FetchReadsEveryRowThenNoData) {
    Build(25);
    SQLLEN rows = -1;
    ASSERT_EQ(RowCount(stmt_, &rows), SQL_SUCCESS);
    EXPECT_EQ(rows, 25);
    for (int i = 0; i < 25; ++i) {
        ASSERT_EQ(Fetch(stmt_), SQL_SUCCESS) << i;
        EXPECT_EQ(Seq(), i * 10);
        char name[100];
        SQLLEN len = 0;
        ASSERT_EQ(GetData(stmt_, 2, SQL_C_CHAR, name, sizeof name, &len), SQL_SUCCESS);
        EXPECT_EQ(std::string(name), NameOf(i));
        EXPECT_EQ(len, static_cast<SQLLEN>(NameOf(i).size()));
        char note[20];
        ASSERT_EQ(GetData(stmt_, 3, SQL_C_CHAR, note, sizeof note, &len), SQL_SUCCESS);
        if (i % 2 == 0) {
            EXPECT_STREQ(note, "even");
        } else {
            // For a null value the buffer still receives an empty string beside SQL_NULL_DATA.
            EXPECT_EQ(len, SQL_NULL_DATA);
            EXPECT_STREQ(note, "");
        }
    }
    EXPECT_EQ(Fetch(stmt_), SQL_NO_DATA_FOUND);
    EXPECT_EQ(Fetch(stmt_), SQL_NO_DATA_FOUND);
    int32_t v;
    EXPECT_EQ(GetData(stmt_, 1, SQL_C_LONG, &v, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(Error(), "24000 Invalid Cursor State");
}

TEST_P(FetchTest, EmptyResultHasNoData) {
    Build(0);
    EXPECT_EQ(Fetch(stmt_), SQL_NO_DATA_FOUND);
    EXPECT_EQ(Fetch(stmt_), SQL_NO_DATA_FOUND);
    SQLULEN count = 99;
    // count starts at 99 so the call is seen to write 0 even when it returns no data.
    EXPECT_EQ(ExtendedFetch(stmt_, SQL_FETCH_LAST, 0, &count, nullptr), SQL_NO_DATA_FOUND);
    EXPECT_EQ(count, 0u);
}

TEST_P(FetchTest, RowsetsWithStatusesAndColumnWiseBinding) {
    Build(10);
    stmt_->options.rowsetSize = 3;
    // SizeRowStatus is called after the rowset size is set and before the first fetch, as in each
    // rowset test here.
    ASSERT_TRUE(SizeRowStatus(stmt_));
    // Fixed-size elements lie at the client type's size whatever the buffer
    // length says; texts at the buffer length; indicators at SQLLEN steps.
    int32_t seq[3];
    SQLLEN seqLen[3];
    char names[3][12];
    SQLLEN nameLen[3];
    ASSERT_EQ(BindCol(stmt_, 1, SQL_C_LONG, seq, 0, seqLen), SQL_SUCCESS);
    // Column 3, NOTE, is bound here, so names holds "even" or nothing. Its elements step by sizeof
    // names[0], which is 12 bytes, while seq steps by 4 because a buffer length of 0 was given.
    ASSERT_EQ(BindCol(stmt_, 3, SQL_C_CHAR, names, sizeof names[0], nameLen), SQL_SUCCESS);
    SQLUSMALLINT status[3];
    SQLULEN count = 0;

    // Rowsets start at rows 1, 4, 7 and 10. The last one holds only row 10, so its two other
    // status slots read SQL_ROW_NOROW.
    const uint32_t starts[] = {1, 4, 7, 10};
    for (uint32_t start : starts) {
        ASSERT_EQ(ExtendedFetch(stmt_, SQL_FETCH_NEXT, 0, &count, status), SQL_SUCCESS);
        EXPECT_EQ(stmt_->exec.dwCurrentRow, start);
        const uint32_t expected = start == 10 ? 1 : 3;
        EXPECT_EQ(count, expected);
        for (uint32_t k = 0; k < 3; ++k) {
            if (k >= expected) {
                EXPECT_EQ(status[k], SQL_ROW_NOROW);
                continue;
            }
            // Turns the 1-based start plus offset k into the 0-based i used by NameOf and the SEQ
            // values.
            const int i = static_cast<int>(start + k - 1);
            EXPECT_EQ(status[k], SQL_ROW_SUCCESS);
            EXPECT_EQ(seq[k], i * 10);
            // The indicator of a fixed-size column is the client type's size, 4 for SQL_C_LONG.
            EXPECT_EQ(seqLen[k], 4);
            if (i % 2 == 0) {
                EXPECT_STREQ(names[k], "even");
                EXPECT_EQ(nameLen[k], 4);
            } else {
                EXPECT_EQ(nameLen[k], SQL_NULL_DATA);
            }
        }
    }
    EXPECT_EQ(ExtendedFetch(stmt_, SQL_FETCH_NEXT, 0, &count, status), SQL_NO_DATA_FOUND);

    // Back and forth; SQLGetData reads the rowset's last row.
    ASSERT_EQ(ExtendedFetch(stmt_, SQL_FETCH_PRIOR, 0, &count, status), SQL_SUCCESS);
    // From after the end, PRIOR gives rows 8 to 10, so seq[0] is 70 while GetData sees row 10 and
    // returns 90. ABSOLUTE -1 gives row 10 alone, and RELATIVE -5 from there gives row 5 (40).
    // FIRST gives rows 1 to 3 (seq[2] is 20), PRIOR from row 1 has no data, and LAST gives rows 8
    // to 10 again.
    EXPECT_EQ(seq[0], 70);
    EXPECT_EQ(Seq(), 90);
    ASSERT_EQ(ExtendedFetch(stmt_, SQL_FETCH_ABSOLUTE, -1, &count, status), SQL_SUCCESS);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(seq[0], 90);
    ASSERT_EQ(ExtendedFetch(stmt_, SQL_FETCH_RELATIVE, -5, &count, status), SQL_SUCCESS);
    EXPECT_EQ(seq[0], 40);
    ASSERT_EQ(ExtendedFetch(stmt_, SQL_FETCH_FIRST, 0, &count, status), SQL_SUCCESS);
    EXPECT_EQ(seq[2], 20);
    EXPECT_EQ(ExtendedFetch(stmt_, SQL_FETCH_PRIOR, 0, &count, status), SQL_NO_DATA_FOUND);
    ASSERT_EQ(ExtendedFetch(stmt_, SQL_FETCH_LAST, 0, &count, status), SQL_SUCCESS);
    EXPECT_EQ(seq[0], 70);

    for (SQLUSMALLINT bad : {0, 7, 9}) {
        EXPECT_EQ(ExtendedFetch(stmt_, bad, 0, &count, status), SQL_ERROR);
        EXPECT_EQ(Error(), "S1106 Fetch type out of range");
    }
}

// A Row holds one row's indicators and values. Setting bindType to sizeof(Row) makes each bound
// pointer advance by that stride from row to row.
TEST_P(FetchTest, RowWiseBinding) {
    Build(7);
    struct Row {
        SQLLEN seqLen;
        int16_t seq;
        char name[9];
        SQLLEN nameLen;
    };
    Row rows[4];
    // Filling with 0xAB makes any byte the fetch does not write show up in the checks.
    std::memset(rows, 0xAB, sizeof rows);
    stmt_->options.rowsetSize = 4;
    stmt_->options.bindType = sizeof(Row);
    ASSERT_TRUE(SizeRowStatus(stmt_));
    ASSERT_EQ(BindCol(stmt_, 1, SQL_C_SHORT, &rows[0].seq, 0, &rows[0].seqLen), SQL_SUCCESS);
    ASSERT_EQ(BindCol(stmt_, 2, SQL_C_CHAR, rows[0].name, sizeof rows[0].name, &rows[0].nameLen),
              SQL_SUCCESS);
    SQLULEN count = 0;
    // ABSOLUTE 4 gives 1-based rows 4 to 7, that is i = 3 to 6. The names for i = 3 and i = 6 are
    // 66 characters, so the 9-byte buffer keeps eight of them.
    ASSERT_EQ(ExtendedFetch(stmt_, SQL_FETCH_ABSOLUTE, 4, &count, nullptr),
              SQL_SUCCESS_WITH_INFO);  // row 6's name is cut
    EXPECT_EQ(count, 4u);
    for (int k = 0; k < 4; ++k) {
        const int i = 3 + k;
        EXPECT_EQ(rows[k].seq, i * 10);
        // SQL_C_SHORT is two bytes, so that is the SEQ indicator for every row, while nameLen
        // reports the untruncated name length.
        EXPECT_EQ(rows[k].seqLen, 2);
        EXPECT_EQ(std::string(rows[k].name), NameOf(i).substr(0, 8));
        EXPECT_EQ(rows[k].nameLen, static_cast<SQLLEN>(NameOf(i).size()));
    }
}

TEST_P(FetchTest, TruncationIsReportedOncePerCutColumn) {
    Build(4);
    // With 4-byte buffers, "name-0" keeps "nam" and "even" keeps "eve", each plus a terminator;
    // the 40-byte buffer takes the number whole.
    char a[4], b[4], c[40];
    SQLLEN la, lb, lc;
    ASSERT_EQ(BindCol(stmt_, 2, SQL_C_CHAR, a, sizeof a, &la), SQL_SUCCESS);
    ASSERT_EQ(BindCol(stmt_, 3, SQL_C_CHAR, b, sizeof b, &lb), SQL_SUCCESS);
    ASSERT_EQ(BindCol(stmt_, 1, SQL_C_CHAR, c, sizeof c, &lc), SQL_SUCCESS);
    // Row 0: name and note are cut, the number fits.
    ASSERT_EQ(Fetch(stmt_), SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(a, "nam");
    EXPECT_EQ(la, static_cast<SQLLEN>(NameOf(0).size()));
    EXPECT_STREQ(b, "eve");
    EXPECT_STREQ(c, "0");
    // Each cut column adds its own 01004 record, so row 0 yields two.
    EXPECT_EQ(Diagnostics(),
              (std::vector<std::string>{"01004 Data truncated", "01004 Data truncated"}));
    // Row 1: the note is null, only the name is cut.
    ASSERT_EQ(Fetch(stmt_), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(lb, SQL_NULL_DATA);
    EXPECT_EQ(Diagnostics(), std::vector<std::string>{"01004 Data truncated"});

    // Through SQLExtendedFetch as well: two columns cut in one row; the
    // number, which may not lose whole digits, just fits.
    ASSERT_EQ(BindCol(stmt_, 1, SQL_C_CHAR, c, 3, &lc), SQL_SUCCESS);  // replaces the binding
    EXPECT_EQ(stmt_->exec.boundColumns.size(), 3u);
    SQLULEN count = 0;
    ASSERT_EQ(ExtendedFetch(stmt_, SQL_FETCH_NEXT, 0, &count, nullptr), SQL_SUCCESS_WITH_INFO);
    // Row 2's SEQ 20 needs two characters plus the terminator, exactly the 3 bytes bound, and lc
    // reports 2. Its name and its "even" note are the two cut columns.
    EXPECT_STREQ(c, "20");
    EXPECT_EQ(lc, 2);
    EXPECT_EQ(Diagnostics().size(), 2u);

    // A fetch without truncation leaves nothing behind.
    ASSERT_EQ(BindCol(stmt_, 2, SQL_C_CHAR, nullptr, 0, nullptr), SQL_SUCCESS);
    // With null buffers for columns 2 and 3, only column 1 is written, so row 3 (SEQ 30) fetches
    // with no diagnostic.
    ASSERT_EQ(BindCol(stmt_, 3, SQL_C_CHAR, nullptr, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(BindCol(stmt_, 1, SQL_C_CHAR, c, sizeof c, &lc), SQL_SUCCESS);
    ASSERT_EQ(Fetch(stmt_), SQL_SUCCESS);
    EXPECT_STREQ(c, "30");
    EXPECT_TRUE(Diagnostics().empty());
}

// Binding the text column NAME to SQL_C_LONG fails the conversion with 22005. Through
// ExtendedFetch the failed row is still counted, and its status slot is set to SQL_ROW_ERROR,
// replacing the 99.
TEST_P(FetchTest, ConversionErrorFailsTheRow) {
    Build(3);
    int32_t n;
    ASSERT_EQ(BindCol(stmt_, 2, SQL_C_LONG, &n, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(Fetch(stmt_), SQL_ERROR);
    EXPECT_EQ(Error(), "22005 Cannot convert non-numeric data");
    SQLUSMALLINT status[1] = {99};
    SQLULEN count = 0;
    EXPECT_EQ(ExtendedFetch(stmt_, SQL_FETCH_NEXT, 0, &count, status), SQL_ERROR);
    EXPECT_EQ(status[0], SQL_ROW_ERROR);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(Error(), "22005 Cannot convert non-numeric data");
}

TEST_P(FetchTest, BookmarksReadAndFetchedBack) {
    Build(12);
    stmt_->options.useBookmarks = SQL_UB_ON;
    SQLULEN count;
    // With bookmarks on, a bookmark equals the 0-based row index. ABSOLUTE 8 is i = 7, so the
    // bookmark is 7, and fetching by bookmark 7 lands on SEQ 70.
    ASSERT_EQ(ExtendedFetch(stmt_, SQL_FETCH_ABSOLUTE, 8, &count, nullptr), SQL_SUCCESS);
    uint32_t bm32 = 0;
    SQLLEN len = 0;
    ASSERT_EQ(GetData(stmt_, 0, kBookmark32, &bm32, 0, &len), SQL_SUCCESS);
    EXPECT_EQ(bm32, 7u);
    EXPECT_EQ(len, 4);
    uint64_t bm64 = ~0ull;
    ASSERT_EQ(GetData(stmt_, 0, kBookmark64, &bm64, 0, &len), SQL_SUCCESS);
    EXPECT_EQ(bm64, 7u);
    EXPECT_EQ(len, 8);
    // Column 0 accepts only the bookmark client types, so SQL_C_CHAR is refused with S1003.
    EXPECT_EQ(GetData(stmt_, 0, SQL_C_CHAR, &bm64, 8, &len), SQL_ERROR);
    EXPECT_EQ(Error(), "S1003 Program type out of range");

    ASSERT_EQ(ExtendedFetch(stmt_, SQL_FETCH_FIRST, 0, &count, nullptr), SQL_SUCCESS);
    EXPECT_EQ(Seq(), 0);
    ASSERT_EQ(ExtendedFetch(stmt_, SQL_FETCH_BOOKMARK, static_cast<SQLLEN>(bm64), &count, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(Seq(), 70);
    // Bookmark 11 is the last of 12 rows, so NEXT from it is past the end. 12, -1 and 2^40 lie
    // outside 0 to 11 and fail with S1111.
    ASSERT_EQ(ExtendedFetch(stmt_, SQL_FETCH_BOOKMARK, 11, &count, nullptr), SQL_SUCCESS);
    EXPECT_EQ(Seq(), 110);
    ASSERT_EQ(ExtendedFetch(stmt_, SQL_FETCH_NEXT, 0, &count, nullptr), SQL_NO_DATA_FOUND);
    for (SQLLEN bad : {SQLLEN{12}, SQLLEN{-1}, SQLLEN{1} << 40}) {
        EXPECT_EQ(ExtendedFetch(stmt_, SQL_FETCH_BOOKMARK, bad, &count, nullptr), SQL_ERROR);
        EXPECT_EQ(Error(), "S1111 Invalid bookmark");
    }

    // Bookmarks off: no column 0, no fetch by bookmark.
    stmt_->options.useBookmarks = SQL_UB_OFF;
    ASSERT_EQ(ExtendedFetch(stmt_, SQL_FETCH_FIRST, 0, &count, nullptr), SQL_SUCCESS);
    // With bookmarks off, column 0 counts as a bad column number, and a bookmark fetch is refused
    // as an out-of-range fetch type.
    EXPECT_EQ(GetData(stmt_, 0, kBookmark32, &bm32, 0, &len), SQL_ERROR);
    EXPECT_EQ(Error(), "S1002 Bad Column Number");
    EXPECT_EQ(ExtendedFetch(stmt_, SQL_FETCH_BOOKMARK, 1, &count, nullptr), SQL_ERROR);
    EXPECT_EQ(Error(), "S1106 Fetch type out of range");
}

TEST_P(FetchTest, GetDataHandsOutTextInPieces) {
    Build(4);
    ASSERT_EQ(Fetch(stmt_), SQL_SUCCESS);
    const std::string full = NameOf(0);  // 66 characters
    std::string got;
    // A 30-byte buffer takes 29 characters plus the terminator per call. The first call reports 66
    // remaining, the second 66 - 29 = 37, and the third 8, which fits and ends with SQL_SUCCESS.
    char piece[30];
    SQLLEN len = 0;
    std::vector<SQLLEN> lengths;
    SQLRETURN rc;
    while ((rc = GetData(stmt_, 2, SQL_C_CHAR, piece, sizeof piece, &len)) ==
           SQL_SUCCESS_WITH_INFO) {
        EXPECT_EQ(Error(), "01004 Data truncated");
        lengths.push_back(len);
        got += piece;
    }
    ASSERT_EQ(rc, SQL_SUCCESS);
    lengths.push_back(len);
    got += piece;
    EXPECT_EQ(got, full);
    EXPECT_EQ(lengths, (std::vector<SQLLEN>{66, 37, 8}));
    // Once the column is exhausted, a further call returns SQL_NO_DATA_FOUND.
    EXPECT_EQ(GetData(stmt_, 2, SQL_C_CHAR, piece, sizeof piece, &len), SQL_NO_DATA_FOUND);

    // Another column, then back: starts afresh. Numbers convert whole every time.
    EXPECT_EQ(Seq(), 0);
    EXPECT_EQ(Seq(), 0);
    // After the two SEQ reads, NAME reports the full 66 again rather than the nothing left after
    // its last piece.
    ASSERT_EQ(GetData(stmt_, 2, SQL_C_CHAR, piece, sizeof piece, &len), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(len, 66);
    // A null value is handed out once.
    ASSERT_EQ(Fetch(stmt_), SQL_SUCCESS);
    ASSERT_EQ(GetData(stmt_, 3, SQL_C_CHAR, piece, sizeof piece, &len), SQL_SUCCESS);
    EXPECT_EQ(len, SQL_NULL_DATA);
    EXPECT_EQ(GetData(stmt_, 3, SQL_C_CHAR, piece, sizeof piece, &len), SQL_NO_DATA_FOUND);
    // A zero-length buffer asks for the length alone and consumes nothing.
    ASSERT_EQ(GetData(stmt_, 2, SQL_C_CHAR, piece, 0, &len), SQL_SUCCESS_WITH_INFO);
    // Row 1's name is 6 characters, and the next read below still receives all of it.
    EXPECT_EQ(len, 6);
    ASSERT_EQ(GetData(stmt_, 2, SQL_C_CHAR, piece, sizeof piece, &len), SQL_SUCCESS);
    EXPECT_STREQ(piece, "name-1");
    // A new row starts afresh on the same column.
    ASSERT_EQ(Fetch(stmt_), SQL_SUCCESS);
    ASSERT_EQ(GetData(stmt_, 2, SQL_C_CHAR, piece, sizeof piece, &len), SQL_SUCCESS);
    EXPECT_STREQ(piece, "name-2");
}

TEST_P(FetchTest, GetDataRefusesBadArguments) {
    Build(2);
    char buf[8];
    SQLLEN len;
    // Before any fetch there is no current row.
    EXPECT_EQ(GetData(stmt_, 1, SQL_C_CHAR, buf, sizeof buf, &len), SQL_ERROR);
    EXPECT_EQ(Error(), "24000 Invalid Cursor State");
    ASSERT_EQ(Fetch(stmt_), SQL_SUCCESS);
    struct Case {
        SQLUSMALLINT col;
        SQLPOINTER buf;
        SQLLEN len;
        const char* error;
    };
    // The cases cover a null target buffer, a column past the fourth, column 0 with bookmarks off,
    // and a negative buffer length.
    const Case cases[] = {
        {1, nullptr, 8, "S1009 Null pointer"},
        {5, buf, 8, "S1002 Bad Column Number"},
        {0, buf, 8, "S1002 Bad Column Number"},
        {1, buf, -1, "S1090 Invalid string or buffer length"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetData(stmt_, c.col, SQL_C_CHAR, c.buf, c.len, &len), SQL_ERROR);
        EXPECT_EQ(Error(), c.error) << c.col;
    }
}

TEST_P(FetchTest, DescriptionsOfTheColumns) {
    Build(3);
    SQLSMALLINT n = 0;
    ASSERT_EQ(NumResultCols(stmt_, &n), SQL_SUCCESS);
    EXPECT_EQ(n, 4);
    // A null count pointer is refused with S1009 rather than ignored.
    EXPECT_EQ(NumResultCols(stmt_, nullptr), SQL_ERROR);
    EXPECT_EQ(Error(), "S1009 Null pointer");

    SQLCHAR name[8];
    SQLSMALLINT nameLen = 0, type = 0, scale = -1, nullable = -1;
    SQLULEN precision = 0;
    ASSERT_EQ(
        DescribeCol(stmt_, 2, name, sizeof name, &nameLen, &type, &precision, &scale, &nullable),
        SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char*>(name), "NAME");
    EXPECT_EQ(type, SQL_VARCHAR);
    EXPECT_EQ(precision, 80u);
    EXPECT_EQ(scale, 0);
    EXPECT_EQ(nullable, SQL_NO_NULLS);
    // The 3-byte buffer keeps "SE" and a terminator, while nameLen reports the full 3 of "SEQ".
    // Null pointers for type, scale and nullable are accepted, and INTEGER's precision is 10.
    ASSERT_EQ(DescribeCol(stmt_, 1, name, 3, &nameLen, nullptr, &precision, nullptr, nullptr),
              SQL_SUCCESS_WITH_INFO);  // the name is cut: "Data truncated"
    EXPECT_STREQ(reinterpret_cast<char*>(name), "SE");
    EXPECT_EQ(nameLen, 3);
    EXPECT_EQ(precision, 10u);
    EXPECT_EQ(Diagnostics(), std::vector<std::string>{"01004 Data truncated"});
    for (SQLUSMALLINT bad : {0, 5}) {
        EXPECT_EQ(DescribeCol(stmt_, bad, name, sizeof name, &nameLen, &type, &precision, &scale,
                              &nullable),
                  SQL_ERROR);
        EXPECT_EQ(Error(), "S1002 Bad Column Number");
    }

    SQLLEN v = -1;
    // SQL_COLUMN_COUNT ignores the column number, so even 99 is accepted.
    ASSERT_EQ(ColAttributes(stmt_, 99, SQL_COLUMN_COUNT, nullptr, 0, nullptr, &v), SQL_SUCCESS);
    EXPECT_EQ(v, 4);
    struct Num {
        SQLUSMALLINT col, attr;
        SQLLEN value;
    };
    // INTEGER reports precision 10 and display size 11, one more for the sign. The text column
    // reports UNSIGNED 1 and the integer column 0, and SEQ is SEARCHABLE 3.
    const Num nums[] = {
        {1, SQL_COLUMN_TYPE, SQL_INTEGER}, {1, SQL_COLUMN_LENGTH, 4},
        {1, SQL_COLUMN_PRECISION, 10},     {1, SQL_COLUMN_DISPLAY_SIZE, 11},
        {2, SQL_COLUMN_LENGTH, 80},        {2, SQL_COLUMN_DISPLAY_SIZE, 80},
        {3, SQL_COLUMN_NULLABLE, 1},       {2, SQL_COLUMN_UNSIGNED, 1},
        {1, SQL_COLUMN_UNSIGNED, 0},       {1, SQL_COLUMN_UPDATABLE, 1},
        {1, SQL_COLUMN_SEARCHABLE, 3},     {1, SQL_COLUMN_MONEY, 0},
        {1, SQL_COLUMN_CASE_SENSITIVE, 0}, {1, SQL_COLUMN_AUTO_INCREMENT, 0},
        {1, SQL_COLUMN_SCALE, 0},
    };
    for (const Num& c : nums) {
        v = -1;
        ASSERT_EQ(ColAttributes(stmt_, c.col, c.attr, nullptr, 0, nullptr, &v), SQL_SUCCESS);
        EXPECT_EQ(v, c.value) << c.col << "/" << c.attr;
    }
    char text[32];
    SQLSMALLINT textLen = 0;
    ASSERT_EQ(ColAttributes(stmt_, 1, SQL_COLUMN_TYPE_NAME, text, sizeof text, &textLen, nullptr),
              SQL_SUCCESS);
    EXPECT_STREQ(text, "INTEGER");
    ASSERT_EQ(ColAttributes(stmt_, 3, SQL_COLUMN_LABEL, text, sizeof text, &textLen, nullptr),
              SQL_SUCCESS);
    EXPECT_STREQ(text, "NOTE");
    ASSERT_EQ(ColAttributes(stmt_, 3, SQL_COLUMN_TABLE_NAME, text, sizeof text, &textLen, nullptr),
              SQL_SUCCESS);
    // NOTE has no table name, so an empty string comes back.
    EXPECT_STREQ(text, "");
    // Attribute code 19 is not supported and fails with S1C00.
    EXPECT_EQ(ColAttributes(stmt_, 1, 19, text, sizeof text, &textLen, &v), SQL_ERROR);
    EXPECT_EQ(Error(), "S1C00 Driver not capable");
    EXPECT_EQ(ColAttributes(stmt_, 5, SQL_COLUMN_TYPE, text, sizeof text, &textLen, &v), SQL_ERROR);
    EXPECT_EQ(Error(), "S1002 Bad Column Number");

    // A null row-count pointer fails, and MoreResults reports no further result.
    EXPECT_EQ(RowCount(stmt_, nullptr), SQL_ERROR);
    EXPECT_EQ(MoreResults(stmt_), SQL_NO_DATA_FOUND);
}

// The name generator labels the two instances InMemory and Spilled instead of 0 and 1.
INSTANTIATE_TEST_SUITE_P(InMemoryAndSpilled, FetchTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "Spilled" : "InMemory";
                         });

// DescribeSizes maps a type and stored length to length, precision and display size. The stored
// length passes through, except SQL_LONGVARCHAR, which reports 32767. Integer types get a display
// size one wider than their digits, as with INTEGER's 10 and 11, and NUMERIC at length 8 reports
// 15 and 16.
TEST(DescribeSizes, FollowTheTypeTable) {
    struct Case {
        SQLSMALLINT type;
        int32_t length;
        SQLLEN len, precision, display;
    };
    const Case cases[] = {
        {SQL_CHAR, 8, 8, 8, 8},
        {SQL_VARCHAR, 30, 30, 30, 30},
        {SQL_LONGVARCHAR, 4, 32767, 32767, 32767},
        {SQL_NUMERIC, 8, 8, 15, 16},
        {SQL_TINYINT, 1, 1, 3, 4},
        {SQL_SMALLINT, 2, 2, 5, 6},
        {SQL_INTEGER, 4, 4, 10, 11},
        {SQL_REAL, 4, 4, 7, 13},
        {SQL_FLOAT, 4, 4, 15, 22},
        {SQL_DOUBLE, 8, 8, 15, 22},
        {SQL_DATE, 2, 2, 10, 10},
        {SQL_TIME, 4, 4, 8, 8},
        {SQL_TIMESTAMP, 8, 8, 0, 0},  // no row in the type table
        {SQL_DECIMAL, 8, 8, 0, 0},
    };
    for (const Case& c : cases) {
        const ColumnSizes z = DescribeSizes(c.type, c.length);
        EXPECT_EQ(z.length, c.len) << c.type;
        EXPECT_EQ(z.precision, c.precision) << c.type;
        EXPECT_EQ(z.displaySize, c.display) << c.type;
    }
}

}  // namespace
}  // namespace vantor::exec
