/*
 * Tests SortResultSet, which orders a statement's result rows through a row index according to a
 * list of RecordKeys. Rows use a fixed 44-byte record: id, amount, name and date at set offsets,
 * then one 32-bit indicator per column. The SortTest fixture points the statement's result file
 * and three work files at a private folder. WriteRows encodes rows into the output file and
 * reopens it read-only as the sort's input; FetchIds then reads the ids back with ReadRow in index
 * order. The tests cover null, case, tolerance and date ordering, bookmarks, trace output,
 * spilling to runs under small memory budgets, cancellation, the progress callback and file
 * errors, which FullDevice provokes by swapping a file's descriptor for /dev/full.
 */
#include "exec/sort.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/trace.h"
#include "driver/handles.h"
#include "driver/statement.h"
#include "exec/compare.h"
#include "exec/progress.h"
#include "exec/result_set.h"

using namespace vantor;
using namespace vantor::exec;
namespace fs = std::filesystem;

namespace {

// Row record used by these tests: four referenced columns, then their
// indicators (as the executor lays row records out).
struct Row {
    // Only the offsets below fix where each field goes in a record; this struct's own layout does
    // not matter.
    int32_t id = 0;
    double amount = 0;
    char name[12] = {};
    uint16_t date = 0;
    bool nameNull = false;
    bool amountNull = false;
};

// id takes 4 bytes at 0, amount 8 at 4, name 12 at 12 and date 2 at 24; bytes 26–27 are padding.
// The four indicators start at 28, so kRecLen is 28 + 16 = 44.
constexpr uint32_t kIdOff = 0, kAmountOff = 4, kNameOff = 12, kDateOff = 24, kIndOff = 28;
constexpr uint16_t kRecLen = kIndOff + 4 * 4;

void Encode(const Row& r, uint8_t* rec) {
    // Zeroing first keeps the padding and the unused tail of name identical from one write to the
    // next.
    std::memset(rec, 0, kRecLen);
    std::memcpy(rec + kIdOff, &r.id, 4);
    std::memcpy(rec + kAmountOff, &r.amount, 8);
    std::memcpy(rec + kNameOff, r.name, sizeof r.name);
    std::memcpy(rec + kDateOff, &r.date, 2);
    // Indicators hold the byte length, or SQL_NULL_DATA for a null amount or name; id and date are
    // never null here.
    int32_t ind[4] = {4, r.amountNull ? SQL_NULL_DATA : 8,
                      r.nameNull ? SQL_NULL_DATA : static_cast<int32_t>(std::strlen(r.name)), 2};
    std::memcpy(rec + kIndOff, ind, sizeof ind);
}

int32_t IdOf(const uint8_t* rec) {
    int32_t id;
    std::memcpy(&id, rec + kIdOff, 4);
    return id;
}

// The indicator lies at 28 + 4·col, so column 2 (name) reads its indicator at 36.
RecordKey Key(uint32_t off, int col, SQLSMALLINT type, uint32_t len, bool desc = false) {
    RecordKey k;
    k.valueOffset = off;
    k.indicatorOffset = kIndOff + 4 * col;
    k.sqlType = type;
    k.length = len;
    k.descending = desc;
    return k;
}
const RecordKey kById = Key(kIdOff, 0, SQL_INTEGER, 4);
const RecordKey kByAmount = Key(kAmountOff, 1, SQL_DOUBLE, 8);
// The length is 11 because snprintf leaves at most 11 characters plus the terminator in the
// 12-byte field.
const RecordKey kByName = Key(kNameOff, 2, SQL_VARCHAR, 11);
const RecordKey kByDate = Key(kDateOff, 3, SQL_DATE, 2);

Row MakeRow(int32_t id, const char* name, double amount = 0, uint16_t date = 0) {
    Row r;
    r.id = id;
    if (name)
        std::snprintf(r.name, sizeof r.name, "%s", name);
    else
        r.nameNull = true;
    r.amount = amount;
    r.date = date;
    return r;
}

// While it lives, the file's descriptor writes to a full device.
class FullDevice {
public:
    // Create gives the file a descriptor. dup saves the real file, and dup2 puts /dev/full on the
    // same descriptor number, so the RESULTFILE keeps its number while every write fails for lack
    // of space.
    explicit FullDevice(RESULTFILE& f) : fd_(-1) {
        EXPECT_EQ(f.Create(), Err::None);
        fd_ = f.Descriptor();
        saved_ = ::dup(fd_);
        const int full = ::open("/dev/full", O_RDWR | O_CLOEXEC);
        EXPECT_GE(full, 0);
        EXPECT_EQ(::dup2(full, fd_), fd_);
        ::close(full);
    }
    // Puts the saved file back on the descriptor number and closes the spare copy.
    ~FullDevice() {
        ::dup2(saved_, fd_);
        ::close(saved_);
    }
    // A copy would restore the descriptor twice and close the saved one twice.
    FullDevice(const FullDevice&) = delete;
    FullDevice& operator=(const FullDevice&) = delete;

private:
    int fd_;
    int saved_;
};

// A statement with its four temporary files in a private folder.
class SortTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pid and the test name keep parallel runs and separate tests from sharing files;
        // remove_all clears what an earlier run left behind.
        dir_ = fs::path(VANTOR_TEST_TMP) /
               ("sort-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        stmt_ = std::make_unique<STMT>();
        ExecState& x = stmt_->exec;
        x.result.path = (dir_ / "MGD0001.TMP").string();
        for (int i = 0; i < 3; ++i)
            x.work[i].path = (dir_ / ("MGD0001.00" + std::to_string(i))).string();
        CloseStatement(stmt_.get());
    }
    void TearDown() override {
        // Trace flags are global, so they are reset before the statement and its files go.
        trace::ResetForTest();
        stmt_.reset();
        fs::remove_all(dir_);
    }
    // The size of a statement file (0 before it is made).
    static uintmax_t SizeOf(const RESULTFILE& f) {
        struct stat st {};
        // Reports 0 when the file has no descriptor or fstat fails.
        if (f.Descriptor() < 0 || ::fstat(f.Descriptor(), &st) != 0) return 0;
        return static_cast<uintmax_t>(st.st_size);
    }

    // Writes the rows to the output file as the scan pass does, then makes it
    // the input, reopened read-only.
    void WriteRows(const std::vector<Row>& rows) {
        RESULTFILE& out = stmt_->exec.Output();
        out.recLen = kRecLen;
        ASSERT_EQ(out.Open(kOpenReadWrite), Err::None);
        // The same output file is reused across calls within one test, so the row count starts
        // again from zero.
        out.rows = 0;
        uint8_t rec[kRecLen];
        for (const Row& r : rows) {
            Encode(r, rec);
            ASSERT_EQ(out.Append(rec), Err::None);
        }
        ASSERT_EQ(out.Truncate(), Err::None);
        ASSERT_EQ(out.Close(), Err::None);
        ASSERT_EQ(out.Open(kOpenRead), Err::None);
        // Tells the sort how many records the input holds.
        stmt_->exec.dwRowCount = static_cast<uint32_t>(rows.size());
    }

    // The ids of the result in fetch order.
    std::vector<int32_t> FetchIds() {
        std::vector<int32_t> ids;
        uint8_t rec[kRecLen];
        // Stops at the first position where ReadRow reports anything but Ok.
        for (uint32_t k = 0; ReadRow(stmt_.get(), k, rec) == ReadResult::Ok; ++k)
            ids.push_back(IdOf(rec));
        return ids;
    }

    fs::path dir_;
    std::unique_ptr<STMT> stmt_;
};

}  // namespace

// Empty and one-row results make no index entries and leave the index file empty.
TEST_F(SortTest, SmallResultsAndNoKeysKeepWriteOrder) {
    WriteRows({});
    EXPECT_EQ(SortResultSet(stmt_.get(), {kByName}), Err::None);
    EXPECT_EQ(stmt_->exec.dwIndexEntries, 0u);
    EXPECT_TRUE(FetchIds().empty());
    EXPECT_EQ(SizeOf(stmt_->exec.result), 0u);

    WriteRows({MakeRow(7, "x")});
    EXPECT_EQ(SortResultSet(stmt_.get(), {kByName}), Err::None);
    EXPECT_EQ(FetchIds(), (std::vector<int32_t>{7}));

    WriteRows({MakeRow(3, "c"), MakeRow(1, "a"), MakeRow(2, "b")});
    const auto indexBytes = SizeOf(stmt_->exec.result);
    EXPECT_EQ(SortResultSet(stmt_.get(), {}), Err::None);
    EXPECT_EQ(FetchIds(), (std::vector<int32_t>{3, 1, 2}));
    // Unsorted, the row index is the identity and is not written out.
    EXPECT_EQ(SizeOf(stmt_->exec.result), indexBytes);
    for (uint32_t k = 0; k < 3; ++k) {
        IndexEntry e;
        ASSERT_EQ(ReadIndexEntry(stmt_.get(), k, &e), ReadResult::Ok);
        EXPECT_EQ(e.row, k);
        EXPECT_EQ(e.bookmark, k);
    }
    IndexEntry e;
    // One past the last row reports NoData.
    EXPECT_EQ(ReadIndexEntry(stmt_.get(), 3, &e), ReadResult::NoData);
}

TEST_F(SortTest, NullsFirstTextWithoutCaseDescendingAndSecondaryKeys) {
    std::vector<Row> rows = {
        MakeRow(1, "beta"),  MakeRow(2, nullptr),  MakeRow(3, "Alpha"),
        MakeRow(4, "ALPHA"), MakeRow(5, "_under"), MakeRow(6, "gamma"),
        MakeRow(7, nullptr), MakeRow(8, "alpha"),  MakeRow(9, "Beta"),
    };
    WriteRows(rows);
    RecordKey idDesc = kById;
    idDesc.descending = true;
    // Names ascending (nulls first, letters folded to lower case, so "_" sorts
    // before letters), ties by id descending.
    ASSERT_EQ(SortResultSet(stmt_.get(), {kByName, idDesc}), Err::None);
    // Nulls 7 and 2 come first, then "_under" (5), then the folded alpha names 8, 4, 3, the beta
    // names 9, 1, and gamma (6); ties go by id descending.
    EXPECT_EQ(FetchIds(), (std::vector<int32_t>{7, 2, 5, 8, 4, 3, 9, 1, 6}));

    WriteRows(rows);
    RecordKey nameDesc = kByName;
    nameDesc.descending = true;
    ASSERT_EQ(SortResultSet(stmt_.get(), {nameDesc, kById}), Err::None);
    // Descending reverses the key, so nulls come last; ties now go by id ascending (1 before 9, 3
    // before 4 before 8).
    EXPECT_EQ(FetchIds(), (std::vector<int32_t>{6, 1, 9, 3, 4, 8, 5, 2, 7}));
}

TEST_F(SortTest, NumbersWithinToleranceAndDatesAsUnsignedDays) {
    std::vector<Row> rows = {
        MakeRow(1, "a", 10.0), MakeRow(2, "b", 10.0 + 1e-9), MakeRow(3, "c", 9.99),
        MakeRow(4, "d", -5.0), MakeRow(5, "e", 10.0 - 4e-9), MakeRow(6, "f", 10.00000001),
    };
    rows[3].amountNull = true;
    WriteRows(rows);
    RecordKey idDesc = kById;
    idDesc.descending = true;
    ASSERT_EQ(SortResultSet(stmt_.get(), {kByAmount, idDesc}), Err::None);
    // 10.0, 10.0+1e-9 and 10.0-4e-9 are equal: ordered among themselves by id.
    EXPECT_EQ(FetchIds(), (std::vector<int32_t>{4, 3, 5, 2, 1, 6}));

    // Day numbers beyond 32767 (after 2059) still follow earlier ones.
    WriteRows({MakeRow(1, "a", 0, 40000), MakeRow(2, "b", 0, 30000), MakeRow(3, "c", 0, 1)});
    ASSERT_EQ(SortResultSet(stmt_.get(), {kByDate}), Err::None);
    // Read as a signed 16-bit value, 40000 would be negative and sort first; compared unsigned, it
    // sorts last.
    EXPECT_EQ(FetchIds(), (std::vector<int32_t>{3, 2, 1}));
}

TEST_F(SortTest, BookmarksFollowSortedPositions) {
    // Records c, a, b sort to a, b, c, so the index names records 1, 2, 0.
    WriteRows({MakeRow(1, "c"), MakeRow(2, "a"), MakeRow(3, "b")});
    ASSERT_EQ(SortResultSet(stmt_.get(), {kByName}), Err::None);
    IndexEntry e;
    std::vector<uint32_t> rowsOf, marks;
    for (uint32_t k = 0; ReadIndexEntry(stmt_.get(), k, &e) == ReadResult::Ok; ++k) {
        rowsOf.push_back(e.row);
        marks.push_back(e.bookmark);
    }
    EXPECT_EQ(rowsOf, (std::vector<uint32_t>{1, 2, 0}));  // original record numbers
    EXPECT_EQ(marks, (std::vector<uint32_t>{1, 2, 0}));   // bookmarks off: unchanged

    // With bookmarks on, each entry's bookmark becomes its sorted position, and ReadRow sets
    // dwBookmark to that position.
    stmt_->options.useBookmarks = SQL_UB_ON;
    WriteRows({MakeRow(1, "c"), MakeRow(2, "a"), MakeRow(3, "b")});
    ASSERT_EQ(SortResultSet(stmt_.get(), {kByName}), Err::None);
    uint8_t rec[kRecLen];
    for (uint32_t k = 0; k < 3; ++k) {
        ASSERT_EQ(ReadRow(stmt_.get(), k, rec), ReadResult::Ok);
        EXPECT_EQ(stmt_->exec.dwBookmark, k);
    }
    ASSERT_EQ(ReadIndexEntry(stmt_.get(), 0, &e), ReadResult::Ok);
    EXPECT_EQ(e.row, 1u);
    EXPECT_EQ(e.bookmark, 0u);
}

TEST_F(SortTest, AllEqualKeysTakeOneStepAndKeepOrder) {
    std::vector<Row> rows;
    // "same" and "SAME" compare equal once folded, so the sort must keep write order.
    for (int i = 0; i < 50; ++i) rows.push_back(MakeRow(i, i % 2 ? "SAME" : "same"));
    WriteRows(rows);
    trace::g_flags[static_cast<int>(trace::Family::Sort)] = true;
    trace::g_flags[static_cast<int>(trace::Family::Execute)] = true;
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(SortResultSet(stmt_.get(), {kByName}), Err::None);
    std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("\r\n{SortResultSet, fIndex.handle = "), std::string::npos) << out;
    EXPECT_NE(out.find("\r\nPerforming manual sort"), std::string::npos);
    // A single section spans records 0 to 0x31 (49): all 50 records, sorted in one pass.
    EXPECT_NE(out.find("\r\n{QuickSortSection, first = 0000:0000, last = 0000:0031, new = "
                       "ffff:ffff"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("PushSection"), std::string::npos);  // fitted in memory
    std::vector<int32_t> expect(50);
    for (int i = 0; i < 50; ++i) expect[i] = i;
    EXPECT_EQ(FetchIds(), expect);
    // After the sort the steps slot reads 0xFFFFFFFF, the value the progress callback below skips
    // as not being a step count.
    EXPECT_EQ(GetProgress(stmt_.get(), ProgressSlot::OrderSortSteps), 0xFFFFFFFFu);
}

namespace {

// The seed makes the data repeatable. Names look like "alpha42"; about one name in 50 is null, and
// dates stay below 20000.
std::vector<Row> RandomRows(uint32_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Row> rows(n);
    const char* words[] = {"alpha", "Beta", "GAMMA", "delta", "Epsilon", "zeta", "Eta"};
    for (uint32_t i = 0; i < n; ++i) {
        Row& r = rows[i];
        r.id = static_cast<int32_t>(i);
        std::snprintf(r.name, sizeof r.name, "%s%02u", words[rng() % 7],
                      static_cast<unsigned>(rng() % 100));
        r.nameNull = rng() % 50 == 0;
        r.amount = static_cast<double>(rng() % 100000) / 100.0;
        r.date = static_cast<uint16_t>(rng() % 20000);
    }
    return rows;
}

// The expected order: the same keys through the value comparison, stably.
std::vector<int32_t> ExpectedOrder(const std::vector<Row>& rows,
                                   const std::vector<RecordKey>& keys) {
    std::vector<std::vector<uint8_t>> recs(rows.size(), std::vector<uint8_t>(kRecLen));
    for (size_t i = 0; i < rows.size(); ++i) Encode(rows[i], recs[i].data());
    std::vector<uint32_t> order(rows.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
        const uint8_t* a = recs[x].data();
        const uint8_t* b = recs[y].data();
        for (const RecordKey& k : keys) {
            int32_t ia, ib;
            std::memcpy(&ia, a + k.indicatorOffset, 4);
            std::memcpy(&ib, b + k.indicatorOffset, 4);
            int c =
                CompareValues(k.sqlType, k.length, a + k.valueOffset, b + k.valueOffset, ia, ib);
            // The first key that differs decides; descending keys flip the sign test.
            if (c) return k.descending ? c > 0 : c < 0;
        }
        return false;
    });
    std::vector<int32_t> ids;
    for (uint32_t i : order) ids.push_back(rows[i].id);
    return ids;
}

}  // namespace

TEST_F(SortTest, LargeInputsSpillToRunsAndMergeInOrder) {
    // 300000 records of 44 bytes is about 13 MB. That fits in the 64 MiB budget, but the 2 MiB and
    // 192 KiB budgets force sections to spill.
    const uint32_t n = 300000;
    std::vector<Row> rows = RandomRows(n, 42);
    RecordKey dateDesc = kByDate;
    dateDesc.descending = true;
    std::vector<RecordKey> keys = {kByName, dateDesc};
    std::vector<int32_t> expect = ExpectedOrder(rows, keys);

    struct Budget {
        size_t memory;
        const char* what;
    } budgets[] = {
        {64u << 20, "in memory"},
        {2u << 20, "runs merged at once"},
        {192u << 10, "runs merged in several passes"},
    };
    for (const Budget& b : budgets) {
        SCOPED_TRACE(b.what);
        WriteRows(rows);
        stmt_->exec.sortMemory = b.memory;
        stmt_->options.useBookmarks = SQL_UB_ON;
        trace::g_flags[static_cast<int>(trace::Family::Sort)] = true;
        std::string traceFile = (dir_ / "trace.log").string();
        ::testing::internal::CaptureStderr();
        auto t0 = std::chrono::steady_clock::now();
        ASSERT_EQ(SortResultSet(stmt_.get(), keys), Err::None);
        auto t1 = std::chrono::steady_clock::now();
        std::string out = ::testing::internal::GetCapturedStderr();
        trace::g_flags[static_cast<int>(trace::Family::Sort)] = false;
        double secs = std::chrono::duration<double>(t1 - t0).count();
        std::printf("[ sort     ] %u rows of %u bytes, %s: %.3f s, %.0f rows/s\n", n, kRecLen,
                    b.what, secs, n / secs);

        size_t pushes = 0, pops = 0;
        for (size_t p = 0; (p = out.find("{PushSection", p)) != std::string::npos; ++p) ++pushes;
        for (size_t p = 0; (p = out.find("{PopSection", p)) != std::string::npos; ++p) ++pops;
        // Fitting in memory pushes no section; spilling pushes more than one section and pops each
        // at least once.
        if (b.memory == (64u << 20)) {
            EXPECT_EQ(pushes, 0u);
        } else {
            EXPECT_GT(pushes, 1u);
            EXPECT_GE(pops, pushes);
        }
        ASSERT_EQ(FetchIds(), expect);
        // Entry p names the row's original record and carries bookmark p.
        IndexEntry e;
        // Spot checks cover both ends and the middle of the index.
        for (uint32_t p : {0u, 1u, n / 2, n - 1}) {
            ASSERT_EQ(ReadIndexEntry(stmt_.get(), p, &e), ReadResult::Ok);
            EXPECT_EQ(static_cast<int32_t>(e.row), expect[p]);
            EXPECT_EQ(e.bookmark, p);
        }
        // The run file is emptied afterwards.
        EXPECT_EQ(SizeOf(stmt_->exec.OtherResultFile()), 0u);
    }
}

TEST_F(SortTest, CancelStopsTheSort) {
    WriteRows(RandomRows(20000, 7));
    // Cancellation is requested before the sort starts, so the first check inside QuickSort stops
    // it.
    stmt_->wCancel = 1;
    trace::g_flags[static_cast<int>(trace::Family::Cancel)] = true;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(SortResultSet(stmt_.get(), {kByName}), Err::Cancelled);
    std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("\r\n**** query cancelled in QuickSort()"), std::string::npos);
}

namespace {
int g_callbacks = 0;
uint32_t g_maxSteps = 0;
// Cancels through the progress area once the sort has taken two steps.
void CancellingCallback(void* area, SQLULEN value) {
    ++g_callbacks;
    EXPECT_EQ(value, 77u);
    uint32_t steps;
    std::memcpy(&steps, static_cast<uint8_t*>(area) + 20, 4);
    if (steps != 0xFFFFFFFFu) g_maxSteps = std::max(g_maxSteps, steps);
    if (steps >= 2 && steps != 0xFFFFFFFFu) std::memset(area, 0xFF, 24);
}
}  // namespace

TEST_F(SortTest, ProgressCallbackSeesStepsAndCanCancel) {
    WriteRows(RandomRows(100000, 9));
    // 100000 records take about 4.4 MB, so a 256 KiB budget needs several sections and several
    // reported steps.
    stmt_->exec.sortMemory = 256u << 10;  // several sections
    stmt_->options.progressCallback = CancellingCallback;
    stmt_->options.progressValue = 77;
    g_callbacks = 0;
    g_maxSteps = 0;
    EXPECT_EQ(SortResultSet(stmt_.get(), {kByName}), Err::Cancelled);
    EXPECT_GE(g_callbacks, 2);
    EXPECT_EQ(g_maxSteps, 2u);
    // Cancelling through the progress area also sets the statement's cancel flag.
    EXPECT_EQ(stmt_->wCancel.load(), 1);
}

TEST_F(SortTest, DiskFullAndMissingFiles) {
    // Every byte goes to the files, so that a full device shows at once.
    RESULTFILE::SetMemoryBoundForTest(0);
    struct Restore {
        ~Restore() { RESULTFILE::SetMemoryBoundForTest(RESULTFILE::kMemoryBound); }
    } restore;
    std::vector<Row> rows = RandomRows(5000, 3);
    // The row index cannot be written: an unsorted result needs none written.
    WriteRows(rows);
    {
        FullDevice full(stmt_->exec.result);
        // A result without keys writes no index, so the full device goes unnoticed; the same rows
        // sorted by name must write one and fail.
        EXPECT_EQ(SortResultSet(stmt_.get(), {}), Err::None);
        EXPECT_EQ(FetchIds().size(), rows.size());
        // WriteRows writes the output file, not the index, so the index file is still on the full
        // device.
        WriteRows(rows);
        EXPECT_EQ(SortResultSet(stmt_.get(), {kByName}), Err::DiskFullWritingResultFile);
    }

    // The run file cannot be written.
    WriteRows(rows);
    // A 64 KiB budget forces runs into the other result file, which is on the full device.
    stmt_->exec.sortMemory = 64u << 10;
    {
        FullDevice full(stmt_->exec.OtherResultFile());
        EXPECT_EQ(SortResultSet(stmt_.get(), {kByName}), Err::DiskFullWritingResultFile);
    }

    // A row index let go cannot be made again once its folder is gone.
    WriteRows(rows);
    // Once the index is discarded and its folder removed, the sort cannot create the index again.
    stmt_->exec.result.Discard();
    fs::remove_all(dir_);
    EXPECT_EQ(SortResultSet(stmt_.get(), {kByName}), Err::CannotOpenResultFile);
}
