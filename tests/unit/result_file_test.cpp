#include "exec/result_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace vantor;
using namespace vantor::exec;
namespace fs = std::filesystem;

namespace {

// The file's own mechanics: every byte goes to the file (ResultMemoryTest
// covers contents that stay in memory).
class ResultFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        RESULTFILE::SetMemoryBoundForTest(0);
        dir_ = fs::path(VANTOR_TEST_TMP) /
               ("resultfile-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = (dir_ / "MGD1234.000").string();
    }
    void TearDown() override {
        RESULTFILE::SetMemoryBoundForTest(RESULTFILE::kMemoryBound);
        fs::remove_all(dir_);
    }

    std::vector<uint8_t> Record(uint32_t n, size_t len) {
        std::vector<uint8_t> r(len);
        for (size_t i = 0; i < len; ++i) r[i] = static_cast<uint8_t>(n * 31 + i);
        return r;
    }

    // The size of the file behind the record's descriptor.
    static uintmax_t SizeOf(const RESULTFILE& f) {
        struct stat st {};
        EXPECT_EQ(::fstat(f.Descriptor(), &st), 0);
        return static_cast<uintmax_t>(st.st_size);
    }

    fs::path dir_;
    std::string path_;
};

}  // namespace

TEST_F(ResultFileTest, AppendsReadBackInAnyOrder) {
    for (uint16_t len : {uint16_t{1}, uint16_t{44}, uint16_t{40000}}) {
        SCOPED_TRACE(len);
        RESULTFILE f;
        f.path = path_;
        f.recLen = len;
        ASSERT_EQ(f.Open(kOpenReadWrite), Err::None);
        const uint32_t n = len == 40000 ? 40 : 5000;
        for (uint32_t r = 0; r < n; ++r) ASSERT_EQ(f.Append(Record(r, len).data()), Err::None);
        EXPECT_EQ(f.rows, n);
        ASSERT_EQ(f.Truncate(), Err::None);
        EXPECT_EQ(SizeOf(f), static_cast<uintmax_t>(n) * len);
        EXPECT_TRUE(fs::is_empty(dir_)) << "the file has a name";

        // Forwards, backwards and jumping: every record is the one written.
        std::vector<uint8_t> buf(len);
        std::vector<uint32_t> order;
        for (uint32_t r = 0; r < n; ++r) order.push_back(r);
        for (uint32_t r = n; r-- > 0;) order.push_back(r);
        for (uint32_t r = 0; r < n; r += 7) order.push_back((r * 2654435761u) % n);
        for (uint32_t r : order) {
            ASSERT_EQ(f.ReadRecord(r, buf.data()), ReadResult::Ok) << r;
            ASSERT_EQ(buf, Record(r, len)) << r;
        }
        EXPECT_EQ(f.ReadRecord(n, buf.data()), ReadResult::NoData);
        ASSERT_EQ(f.Close(), Err::None);
    }
}

TEST_F(ResultFileTest, ReadsSeePendingWritesAndWritesReplaceReadAhead) {
    RESULTFILE f;
    f.path = path_;
    f.recLen = 8;
    ASSERT_EQ(f.Open(kOpenReadWrite), Err::None);
    uint8_t rec[8] = {1, 2, 3, 4, 5, 6, 7, 8}, out[8];
    ASSERT_EQ(f.Append(rec), Err::None);
    ASSERT_EQ(f.ReadRecord(0, out), ReadResult::Ok);  // still in the write buffer
    EXPECT_EQ(std::memcmp(rec, out, 8), 0);
    EXPECT_EQ(f.ReadRecord(1, out), ReadResult::NoData);

    // Overwriting a record that the read-ahead block holds.
    ASSERT_EQ(f.SeekWrite(0), Err::None);
    uint8_t other[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    ASSERT_EQ(f.Write(other, 8), Err::None);
    ASSERT_EQ(f.ReadRecord(0, out), ReadResult::Ok);
    EXPECT_EQ(std::memcmp(other, out, 8), 0);
    EXPECT_EQ(f.rows, 1u);  // a plain write counts no row

    // Reopening starts writing at 0 again; truncation cuts what is left over.
    ASSERT_EQ(f.Append(rec), Err::None);
    ASSERT_EQ(f.Open(kOpenReadWrite), Err::None);
    EXPECT_EQ(SizeOf(f), 16u);  // the close wrote the pending record
    ASSERT_EQ(f.Truncate(), Err::None);
    EXPECT_EQ(SizeOf(f), 0u);
}

TEST_F(ResultFileTest, FailuresAreReported) {
    RESULTFILE f;
    f.path = (dir_ / "missing" / "MGD1234.000").string();
    f.recLen = 8;
    EXPECT_EQ(f.Open(kOpenReadWrite), Err::CannotOpenResultFile);  // no such folder
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
    uint8_t rec[8] = {};
    EXPECT_EQ(f.ReadRecord(0, rec), ReadResult::NoData);
    f.path.clear();
    EXPECT_EQ(f.Open(kOpenReadWrite), Err::CannotOpenResultFile);

    // A full device in place of the file: the error shows at the flush of the
    // buffered appends.
    f.path = path_;
    ASSERT_EQ(f.Open(kOpenReadWrite), Err::None);
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    ASSERT_EQ(::dup2(full, f.Descriptor()), f.Descriptor());
    ::close(full);
    Err e = Err::None;
    for (int i = 0; i < 100000 && e == Err::None; ++i) e = f.Append(rec);
    EXPECT_EQ(e, Err::DiskFullWritingResultFile);
    EXPECT_EQ(f.Append(rec), Err::None);  // buffered again
    EXPECT_EQ(f.Close(), Err::DiskFullWritingResultFile);
    EXPECT_FALSE(f.IsOpen());
}

// An execution closes and reopens its files: the one descriptor carries the
// contents from Close to Open, the file is still cut to what each execution
// wrote, no name ever appears in the folder, and Discard lets go of it.
TEST_F(ResultFileTest, ReopeningKeepsTheNamelessFileAndStillCutsIt) {
    auto openFds = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
    };
    const auto before = openFds();
    RESULTFILE f;
    f.path = path_;
    f.recLen = 8;
    ASSERT_EQ(f.Create(), Err::None);
    const int fd = f.Descriptor();
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_nlink, 0u) << "the file has a name";
    for (uint32_t n : {3u, 1u, 0u, 0u, 2u}) {
        SCOPED_TRACE(n);
        ASSERT_EQ(f.Open(kOpenReadWrite), Err::None);
        for (uint32_t r = 0; r < n; ++r) ASSERT_EQ(f.Append(Record(r, 8).data()), Err::None);
        ASSERT_EQ(f.Truncate(), Err::None);
        ASSERT_EQ(f.Close(), Err::None);
        EXPECT_EQ(SizeOf(f), n * 8u);
        ASSERT_EQ(f.Open(kOpenRead), Err::None);
        std::vector<uint8_t> buf(8);
        for (uint32_t r = 0; r < n; ++r) {
            ASSERT_EQ(f.ReadRecord(r, buf.data()), ReadResult::Ok);
            EXPECT_EQ(buf, Record(r, 8));
        }
        EXPECT_EQ(f.ReadRecord(n, buf.data()), ReadResult::NoData);
        if (n % 2) {
            ASSERT_EQ(f.Close(), Err::None);
        } else {
            f.Discard(true);  // the statement closed: pending appends go
        }
        EXPECT_EQ(f.Descriptor(), fd);
        EXPECT_EQ(openFds(), before + 1);  // one descriptor, kept
        EXPECT_TRUE(fs::is_empty(dir_));
    }
    f.Discard();
    EXPECT_EQ(f.Descriptor(), -1);
    EXPECT_EQ(openFds(), before);
}

// Files in use keep their contents however many there are; between
// executions the process keeps at most kMaxIdle of them, and a file let go
// is made anew by the next Open.
TEST_F(ResultFileTest, IdleFilesAreBounded) {
    const int heldBefore = RESULTFILE::HeldFiles();
    ASSERT_LE(heldBefore, RESULTFILE::kMaxIdle);
    {
        std::vector<RESULTFILE> files(RESULTFILE::kMaxIdle + 20);
        for (size_t i = 0; i < files.size(); ++i) {
            files[i].path = (dir_ / ("MGD" + std::to_string(i) + ".000")).string();
            files[i].recLen = 8;
            ASSERT_EQ(files[i].Open(kOpenReadWrite), Err::None);
            ASSERT_EQ(files[i].Append(Record(i, 8).data()), Err::None);
            ASSERT_EQ(files[i].Close(), Err::None);
        }
        EXPECT_EQ(RESULTFILE::HeldFiles(), heldBefore + static_cast<int>(files.size()));
        std::vector<uint8_t> buf(8);
        for (size_t i = 0; i < files.size(); ++i) {
            ASSERT_EQ(files[i].Open(kOpenRead), Err::None);
            ASSERT_EQ(files[i].ReadRecord(0, buf.data()), ReadResult::Ok);
            EXPECT_EQ(buf, Record(i, 8));
            files[i].Discard(true);
        }
        EXPECT_EQ(RESULTFILE::HeldFiles(), RESULTFILE::kMaxIdle);
        for (RESULTFILE& f : files) {
            ASSERT_EQ(f.Open(kOpenReadWrite), Err::None);
            ASSERT_EQ(f.Close(), Err::None);
            f.Discard(true);
        }
        EXPECT_TRUE(fs::is_empty(dir_));
    }
    EXPECT_EQ(RESULTFILE::HeldFiles(), heldBefore);
}

// Contents within the memory bound never reach the file; the first write
// beyond it moves them there, and from then on they read back the same
// whichever way they are read, overwritten or cut; Discard starts the next
// contents in memory again.
TEST_F(ResultFileTest, ContentsStayInMemoryUpToTheBoundAndSpillBeyondIt) {
    constexpr uint16_t kLen = 8;
    struct Case {
        const char* what;
        size_t bound;
        uint32_t rows;
        bool onDisk;  // after the appends
    };
    const Case cases[] = {
        {"a few rows", RESULTFILE::kMemoryBound, 3, false},
        {"no row", RESULTFILE::kMemoryBound, 0, false},
        {"filling the bound exactly", 10 * kLen, 10, false},
        {"one row beyond the bound", 10 * kLen, 11, true},
        {"far beyond the bound, through several flushes", 10 * kLen, 20000, true},
        {"a bound inside a record", 10 * kLen + 3, 11, true},
        {"no memory at all", 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RESULTFILE::SetMemoryBoundForTest(c.bound);
        RESULTFILE f;
        f.path = path_;
        f.recLen = kLen;
        ASSERT_EQ(f.Create(), Err::None);
        // An earlier execution's longer contents are in the file.
        const std::vector<uint8_t> stale(64 * 1024, 0xEE);
        ASSERT_EQ(::pwrite(f.Descriptor(), stale.data(), stale.size(), 0), ssize_t(stale.size()));
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            ASSERT_EQ(f.Open(kOpenReadWrite), Err::None);
            EXPECT_TRUE(f.IsOpen());
            for (uint32_t r = 0; r < c.rows; ++r)
                ASSERT_EQ(f.Append(Record(r + round, kLen).data()), Err::None);
            ASSERT_EQ(f.Truncate(), Err::None);
            ASSERT_EQ(f.Close(), Err::None);
            EXPECT_EQ(f.OnDisk(), c.onDisk);
            // The file holds the contents once spilled; until then it is untouched.
            EXPECT_EQ(SizeOf(f), c.onDisk ? uintmax_t{c.rows} * kLen : stale.size());
            EXPECT_EQ(f.fd, -1);

            ASSERT_EQ(f.Open(kOpenRead), Err::None);
            EXPECT_EQ(f.fd >= 0, c.onDisk) << "a descriptor only for contents on disk";
            std::vector<uint8_t> buf(kLen);
            for (uint32_t r = c.rows; r-- > 0;) {
                ASSERT_EQ(f.ReadRecord(r, buf.data()), ReadResult::Ok) << r;
                ASSERT_EQ(buf, Record(r + round, kLen)) << r;
            }
            EXPECT_EQ(f.ReadRecord(c.rows, buf.data()), ReadResult::NoData);
            // Overwriting the first record and cutting to it.
            if (c.rows > 0) {
                ASSERT_EQ(f.SeekWrite(0), Err::None);
                ASSERT_EQ(f.Write(Record(999, kLen).data(), kLen), Err::None);
                ASSERT_EQ(f.ReadRecord(0, buf.data()), ReadResult::Ok);
                EXPECT_EQ(buf, Record(999, kLen));
                ASSERT_EQ(f.Truncate(), Err::None);
                EXPECT_EQ(f.ReadRecord(1, buf.data()), ReadResult::NoData);
                if (c.onDisk) {
                    EXPECT_EQ(SizeOf(f), uintmax_t{kLen});
                }
            }
            // The statement closes: the next contents start in memory again.
            f.Discard(true);
            EXPECT_FALSE(f.OnDisk());
            EXPECT_FALSE(f.IsOpen());
        }
    }
    RESULTFILE::SetMemoryBoundForTest(RESULTFILE::kMemoryBound);
}
