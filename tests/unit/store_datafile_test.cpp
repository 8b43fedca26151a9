// Data file access: record counts and reads at the edges of a file, counted
// opens and their compatibility, the set open in fixed order, and waiting
// for files and records that another process holds.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "store/datafile.h"
#include "store/first_record.h"
#include "store_fixture.h"

using namespace vantor;
using namespace vantor::store;
using vantor::store::testing::SetUpFile;
using vantor::store::testing::StoreDir;

namespace {

using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point t0) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

// A child process that takes a POSIX record lock on a file (as another
// program would), says so through a pipe, holds it for `holdMs` and exits.
class LockHolder {
public:
    LockHolder(const std::string& path, short type, off_t start, off_t len, int holdMs) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            int fd = ::open(path.c_str(), type == F_WRLCK ? O_RDWR : O_RDONLY);
            struct flock fl {};
            fl.l_type = type;
            fl.l_whence = SEEK_SET;
            fl.l_start = start;
            fl.l_len = len;
            char ok = (fd >= 0 && ::fcntl(fd, F_SETLK, &fl) == 0) ? 'y' : 'n';
            (void)!::write(ready[1], &ok, 1);
            ::usleep(static_cast<useconds_t>(holdMs) * 1000);
            _exit(0);
        }
        ::close(ready[1]);
        char ok = 'n';
        if (::read(ready[0], &ok, 1) != 1) ok = 'n';
        ::close(ready[0]);
        locked_ = ok == 'y';
    }
    ~LockHolder() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool locked() const { return locked_; }

private:
    pid_t pid_ = -1;
    bool locked_ = false;
};

// Whether another process can take a lock of `type` on the whole file now.
bool OtherProcessCanLock(const std::string& path, short type) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int fd = ::open(path.c_str(), O_RDWR);
        struct flock fl {};
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        _exit(fd >= 0 && ::fcntl(fd, F_SETLK, &fl) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class DataFileTest : public StoreDir {};

}  // namespace

TEST_F(DataFileTest, PartialRecordsAtTheEndReadShortAndAreNotCounted) {
    // 10 whole records of 8 bytes and 5 stray bytes. The same reads with the
    // file not held (every read opens), held without a lock and held with a
    // whole-file lock (reads served through the read-ahead buffer).
    Write("T.DTA", Records(8, 10, 5));
    struct Mode {
        const char* name;
        bool hold;
        int sharing;
    } modes[] = {{"not held", false, 0},
                 {"held deny-none", true, OF_SHARE_DENY_NONE},
                 {"held deny-write", true, OF_SHARE_DENY_WRITE}};
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.name);
        DATAFILE df;
        SetUpFile(df, Path("T.DTA"), 8);
        if (m.hold) {
            ASSERT_EQ(OpenDataFile(&df, OF_READ, m.sharing), 1);
        }
        EXPECT_EQ(RecordCount(&df), 10u);
        uint8_t buf[8];
        for (uint32_t r = 1; r <= 10; ++r) {
            std::memset(buf, 0, sizeof buf);
            ASSERT_EQ(ReadRec(&df, r, buf), 8u) << r;
            EXPECT_EQ(buf[0], r);
            EXPECT_EQ(buf[7], r);
        }
        std::memset(buf, 0, sizeof buf);
        EXPECT_EQ(ReadRec(&df, 11, buf), 5u);
        EXPECT_EQ(buf[0], 0xEE);
        EXPECT_EQ(buf[5], 0);  // nothing beyond the stray bytes
        EXPECT_EQ(ReadRec(&df, 12, buf), 0u);
        // Going back after a scan reads the right record again.
        EXPECT_EQ(ReadRec(&df, 3, buf), 8u);
        EXPECT_EQ(buf[0], 3);
        EXPECT_EQ(ReadRec(&df, 0, buf), 0u);
        EXPECT_EQ(ReadRec(&df, 1, nullptr), 0u);
        if (m.hold) {
            EXPECT_EQ(df.nOpenCount, 1);
            CloseDataFile(&df);
        }
        EXPECT_EQ(df.hFile, -1);
        EXPECT_EQ(df.nOpenCount, 0);
    }
}

TEST_F(DataFileTest, SequentialScanThroughTheBufferMatchesSingleReads) {
    // Records long enough that several buffer fills are needed, and a file
    // that ends in a partial record inside a fill.
    const uint32_t len = 1000, count = 300;
    Write("BIG.DTA", Records(len, count, 123));
    DATAFILE held, single;
    SetUpFile(held, Path("BIG.DTA"), len);
    SetUpFile(single, Path("BIG.DTA"), len);
    ASSERT_EQ(OpenDataFile(&held, OF_READ, OF_SHARE_DENY_WRITE), 1);
    std::vector<uint8_t> a(len), b(len);
    for (uint32_t r = 1; r <= count + 2; ++r) {
        std::fill(a.begin(), a.end(), 0);
        std::fill(b.begin(), b.end(), 0);
        uint32_t ga = ReadRec(&held, r, a.data());
        uint32_t gb = ReadRec(&single, r, b.data());
        ASSERT_EQ(ga, gb) << r;
        ASSERT_EQ(a, b) << r;
    }
    // Random reads in between a scan.
    for (uint32_t r : {250u, 2u, 3u, 4u, 299u, 300u, 301u, 1u}) {
        ASSERT_EQ(ReadRec(&held, r, a.data()), ReadRec(&single, r, b.data())) << r;
        ASSERT_EQ(a, b) << r;
    }
    CloseDataFile(&held);
}

TEST_F(DataFileTest, FileReadOutOfOrderOftenIsReadWholeUnderTheLock) {
    // Under a whole-file lock a small file is read whole at its first read
    // out of order, a larger one once the blocks read out of order add up to
    // an eighth of it, and one above the bound never: each read still gives
    // its record (the last one partial), and the file opened again after
    // another program changed it gives the new bytes.
    struct Case {
        const char* name;
        uint32_t len, count;
        uint32_t wholeFrom;  // the read out of order from which the file is held whole; 0: never
    } cases[] = {
        {"small file", 100, 500, 1},
        // 1,000,037 bytes: 31 blocks of 4096 make an eighth.
        {"1 MB file", 100, 10000, 31},
        {"file above the bound", 4096, 4200, 0},
    };
    const uint32_t stray = 37;
    auto bytesOf = [](uint32_t r, uint32_t len, uint32_t salt) {
        std::vector<uint8_t> rec(len, static_cast<uint8_t>(r * salt));
        std::memcpy(rec.data(), &r, 4);
        return rec;
    };
    auto write = [&](const Case& c, uint32_t salt) {
        std::vector<uint8_t> all;
        for (uint32_t r = 1; r <= c.count; ++r) {
            const auto rec = bytesOf(r, c.len, salt);
            all.insert(all.end(), rec.begin(), rec.end());
        }
        all.insert(all.end(), stray, 0xEE);
        Write("R.DTA", all);
        return all.size();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t size = write(c, 7);
        DATAFILE df;
        SetUpFile(df, Path("R.DTA"), c.len);
        ASSERT_EQ(OpenDataFile(&df, OF_READ, OF_SHARE_DENY_WRITE), 1);
        std::vector<uint8_t> buf(c.len);
        // Records far apart, never the one after the last.
        for (uint32_t i = 1; i <= 64; ++i) {
            const uint32_t r = (i * 7919) % c.count + 1;
            ASSERT_EQ(ReadRec(&df, r, buf.data()), c.len) << "read " << i;
            ASSERT_EQ(buf, bytesOf(r, c.len, 7)) << "read " << i;
            const bool whole = df.bufStart == 0 && df.bufLen == size;
            EXPECT_EQ(whole, c.wholeFrom != 0 && i >= c.wholeFrom) << "read " << i;
        }
        std::fill(buf.begin(), buf.end(), 0);
        EXPECT_EQ(ReadRec(&df, c.count + 1, buf.data()), stray);
        EXPECT_EQ(buf[0], 0xEE);
        EXPECT_EQ(ReadRec(&df, c.count + 2, buf.data()), 0u);
        ASSERT_EQ(ReadRec(&df, 2, buf.data()), c.len);
        EXPECT_EQ(buf, bytesOf(2, c.len, 7));
        CloseDataFile(&df);

        write(c, 13);
        ASSERT_EQ(OpenDataFile(&df, OF_READ, OF_SHARE_DENY_WRITE), 1);
        for (uint32_t r : {c.count / 2, 1u, c.count, c.count / 3}) {
            ASSERT_EQ(ReadRec(&df, r, buf.data()), c.len) << r;
            EXPECT_EQ(buf, bytesOf(r, c.len, 13)) << r;
        }
        CloseDataFile(&df);
    }
}

TEST_F(DataFileTest, FilesReadWholeShareABoundedAmountOfMemory) {
    // Three files of 12 MB read out of order under their locks: two are
    // read whole, the third is read in blocks while they are held, and is
    // read whole once one of them is closed. Every read gives its record.
    const uint32_t len = 4096, count = 3000, reads = 400;
    std::vector<uint8_t> all(size_t(len) * count);
    for (uint32_t r = 1; r <= count; ++r) std::memcpy(&all[size_t(r - 1) * len], &r, 4);
    const char* names[] = {"A.DTA", "B.DTA", "C.DTA"};
    DATAFILE files[3];
    for (int f = 0; f < 3; ++f) {
        Write(names[f], all);
        SetUpFile(files[f], Path(names[f]), len);
        ASSERT_EQ(OpenDataFile(&files[f], OF_READ, OF_SHARE_DENY_WRITE), 1);
    }
    auto readApart = [&](DATAFILE& df) {
        std::vector<uint8_t> buf(len);
        for (uint32_t i = 1; i <= reads; ++i) {
            const uint32_t r = (i * 7919) % count + 1;
            if (ReadRec(&df, r, buf.data()) != len) return false;
            uint32_t got;
            std::memcpy(&got, buf.data(), 4);
            if (got != r) return false;
        }
        return true;
    };
    auto whole = [&](const DATAFILE& df) { return df.bufStart == 0 && df.bufLen == all.size(); };
    struct Step {
        int file;
        bool whole;
    } steps[] = {{0, true}, {1, true}, {2, false}};
    for (const Step& st : steps) {
        SCOPED_TRACE(names[st.file]);
        ASSERT_TRUE(readApart(files[st.file]));
        EXPECT_EQ(whole(files[st.file]), st.whole);
    }
    CloseDataFile(&files[0]);
    ASSERT_TRUE(readApart(files[2]));
    EXPECT_TRUE(whole(files[2]));
    CloseDataFile(&files[1]);
    CloseDataFile(&files[2]);
}

TEST_F(DataFileTest, NullRecordAndZeroLengthDoNothing) {
    Write("T.DTA", Records(8, 2));
    uint8_t buf[8];
    EXPECT_EQ(ReadRec(nullptr, 1, buf), 0u);
    EXPECT_EQ(RecordCount(nullptr), 0u);
    EXPECT_EQ(OpenDataFile(nullptr, OF_READ, OF_SHARE_DENY_WRITE), 0);
    CloseDataFile(nullptr);
    DATAFILE df;
    SetUpFile(df, Path("T.DTA"), 0);
    EXPECT_EQ(RecordCount(&df), 0u);
    EXPECT_EQ(ReadRec(&df, 1, buf), 0u);
    EXPECT_EQ(SeekRecord(&df, 1), 0u);
}

TEST_F(DataFileTest, SeekRecordPositionsAtTheRecordStart) {
    Write("T.DTA", Records(8, 4));
    DATAFILE df;
    SetUpFile(df, Path("T.DTA"), 8);
    EXPECT_EQ(SeekRecord(&df, 3), 0u);  // not open
    ASSERT_EQ(OpenDataFile(&df, OF_READ, OF_SHARE_DENY_NONE), 1);
    EXPECT_EQ(SeekRecord(&df, 3), 16u);
    uint8_t b = 0;
    ASSERT_EQ(::read(df.hFile, &b, 1), 1);
    EXPECT_EQ(b, 3);
    EXPECT_EQ(SeekRecord(&df, 0), 0u);
    CloseDataFile(&df);
}

TEST_F(DataFileTest, CountedOpensShareOneHandleAndTraceOnce) {
    Write("T.DTA", Records(8, 2));
    DATAFILE df;
    SetUpFile(df, Path("T.DTA"), 8);
    trace::g_flags[static_cast<int>(trace::Family::FileHandle)] = true;
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(OpenDataFile(&df, OF_READ, OF_SHARE_DENY_WRITE), 1);
    const int fd = df.hFile;
    ASSERT_EQ(OpenDataFile(&df, OF_READ, OF_SHARE_DENY_WRITE), 1);
    EXPECT_EQ(df.hFile, fd);
    EXPECT_EQ(df.nOpenCount, 2);
    uint8_t buf[8];
    EXPECT_EQ(ReadRec(&df, 2, buf), 8u);  // uses the open handle
    EXPECT_EQ(df.nOpenCount, 2);
    CloseDataFile(&df);
    EXPECT_EQ(df.hFile, fd);
    EXPECT_EQ(df.nOpenAccess, OF_READ);
    CloseDataFile(&df);
    EXPECT_EQ(df.hFile, -1);
    EXPECT_EQ(df.nOpenAccess, -1);
    CloseDataFile(&df);  // a close too many changes nothing
    EXPECT_EQ(df.nOpenCount, 0);
    std::string out = ::testing::internal::GetCapturedStderr();
    const std::string open = "\r\nOpen: " + Path("T.DTA");
    const std::string close = "\r\nClose: " + Path("T.DTA");
    EXPECT_EQ(out, open + close);
}

TEST_F(DataFileTest, ReadRecTracesPathAndRecordNumberInHex) {
    Write("T.DTA", Records(8, 40));
    DATAFILE df;
    SetUpFile(df, Path("T.DTA"), 8);
    trace::g_flags[static_cast<int>(trace::Family::Read)] = true;
    ::testing::internal::CaptureStderr();
    uint8_t buf[8];
    ReadRec(&df, 26, buf);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "\r\nReadRec: " + Path("T.DTA") + ", 1a");
}

TEST_F(DataFileTest, SecondOpenIsCheckedForCompatibility) {
    Write("T.DTA", Records(8, 2));
    struct Case {
        int firstAccess, firstShare, access, share;
        bool ok;
    } cases[] = {
        {OF_READ, OF_SHARE_DENY_WRITE, OF_READ, OF_SHARE_DENY_WRITE, true},
        {OF_READ, OF_SHARE_DENY_WRITE, OF_READ, OF_SHARE_DENY_NONE, true},
        {OF_READ, OF_SHARE_DENY_WRITE, OF_READWRITE, OF_SHARE_DENY_WRITE, false},
        {OF_READ, OF_SHARE_DENY_WRITE, OF_WRITE, OF_SHARE_DENY_NONE, false},
        {OF_READ, OF_SHARE_DENY_WRITE, OF_READ, OF_SHARE_EXCLUSIVE, false},
        {OF_READ, OF_SHARE_DENY_WRITE, OF_READ, OF_SHARE_DENY_READ, false},
        {OF_READ, OF_SHARE_DENY_NONE, OF_READ, OF_SHARE_DENY_WRITE, false},
        {OF_READ, OF_SHARE_EXCLUSIVE, OF_READ, OF_SHARE_DENY_WRITE, true},
        {OF_READ, OF_SHARE_EXCLUSIVE, OF_READ, OF_SHARE_DENY_READ, true},
        {OF_READ, OF_SHARE_DENY_READ, OF_READ, OF_SHARE_DENY_READ, true},
        {OF_READ, OF_SHARE_DENY_READ, OF_READ, OF_SHARE_DENY_WRITE, false},
        {OF_WRITE, OF_SHARE_DENY_NONE, OF_WRITE, OF_SHARE_DENY_NONE, false},
        {OF_WRITE, OF_SHARE_DENY_NONE, OF_READ, OF_SHARE_DENY_NONE, false},
        {OF_READWRITE, OF_SHARE_EXCLUSIVE, OF_WRITE, OF_SHARE_EXCLUSIVE, true},
        {OF_READWRITE, OF_SHARE_EXCLUSIVE, OF_READWRITE, OF_SHARE_DENY_NONE, true},
        {OF_READWRITE, OF_SHARE_EXCLUSIVE, OF_READ, OF_SHARE_DENY_WRITE, true},
        {OF_READ, OF_SHARE_DENY_WRITE, OF_CREATE, OF_SHARE_DENY_NONE, false},
        {OF_READ, OF_SHARE_DENY_WRITE, OF_DELETE, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.firstAccess << "/" << c.firstShare << " then "
                                          << c.access << "/" << c.share);
        DATAFILE df;
        SetUpFile(df, Path("T.DTA"), 8);
        ASSERT_EQ(OpenDataFile(&df, c.firstAccess, c.firstShare), 1);
        const int fd = df.hFile;
        EXPECT_EQ(OpenDataFile(&df, c.access, c.share), c.ok ? 1 : 0);
        // A refused open leaves the first one as it was.
        EXPECT_EQ(df.hFile, fd);
        EXPECT_EQ(df.nOpenCount, c.ok ? 2 : 1);
        EXPECT_EQ(df.nOpenAccess, c.firstAccess);
        EXPECT_EQ(df.nOpenShare, c.firstShare);
        while (df.nOpenCount > 0) CloseDataFile(&df);
    }
    // Nothing was ever deleted.
    EXPECT_EQ(Entries(), std::vector<std::string>{"T.DTA"});
}

TEST_F(DataFileTest, ExistenceCheckIsNeverCountedAndIgnoresHolds) {
    Write("T.DTA", Records(8, 1));
    DATAFILE missing, present;
    SetUpFile(missing, Path("NONE.DTA"), 8);
    SetUpFile(present, Path("T.DTA"), 8);
    EXPECT_EQ(OpenDataFile(&missing, OF_EXIST, 0), 0);
    EXPECT_EQ(missing.nOpenCount, 0);
    LockHolder holder(Path("T.DTA"), F_WRLCK, 0, 0, 5000);
    ASSERT_TRUE(holder.locked());
    SetWaitStepForTest(20);
    auto t0 = Clock::now();
    EXPECT_EQ(OpenDataFile(&present, OF_EXIST, 0), 1);
    EXPECT_LT(MsSince(t0), 1000);
    EXPECT_EQ(present.nOpenCount, 0);
    EXPECT_EQ(present.hFile, -1);
}

TEST_F(DataFileTest, MissingFileFailsAtOnceAndReadsAsEmpty) {
    DATAFILE df;
    SetUpFile(df, Path("NONE.DTA"), 8);
    auto t0 = Clock::now();
    EXPECT_EQ(OpenDataFile(&df, OF_READ, OF_SHARE_DENY_WRITE), 0);
    EXPECT_EQ(df.nErrCode, kErrFileNotFound);
    EXPECT_EQ(df.nOpenCount, 0);
    EXPECT_EQ(RecordCount(&df), 0u);
    uint8_t buf[8];
    EXPECT_EQ(ReadRec(&df, 1, buf), 0u);
    EXPECT_LT(MsSince(t0), 1000);
}

TEST_F(DataFileTest, OverlongPathIsNeverOpened) {
    DATAFILE df;
    SetUpFile(df, dir + std::string(kMaxPathLen, 'A'), 8);
    EXPECT_EQ(OpenDataFile(&df, OF_READ, OF_SHARE_DENY_NONE), 0);
    EXPECT_EQ(df.nErrCode, kErrNameTooLong);
}

TEST_F(DataFileTest, UnreadableFileIsAnErrorAtOnceNeverAWait) {
    Write("T.DTA", Records(8, 3));
    ASSERT_EQ(::chmod(Path("T.DTA").c_str(), 0), 0);
    // The check runs in a child process that has given up any privilege to
    // read every file; it reports its results through its exit status.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(10);
        SetWaitStepForTest(3000);
        DATAFILE df;
        SetUpFile(df, Path("T.DTA"), 8);
        auto t0 = Clock::now();
        int opened = OpenDataFile(&df, OF_READ, OF_SHARE_DENY_WRITE);
        uint8_t buf[8];
        uint32_t got = ReadRec(&df, 1, buf);
        uint32_t count = RecordCount(&df);
        long ms = MsSince(t0);
        if (opened != 0) _exit(11);
        if (df.nErrCode != kErrAccessDenied) _exit(12);
        if (got != 0 || count != 0) _exit(13);
        if (ms >= 1000) _exit(14);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 setuid, 11 opened, 12 error code, 13 read, 14 waited";
}

namespace {

// A lock call that fails with g_lockErrno for the first g_lockFailures calls
// (all of them when negative), counting every call.
int g_lockErrno = 0;
int g_lockFailures = 0;
int g_lockCalls = 0;
int FailingLockCall(int fd, int cmd, struct flock* lock) {
    ++g_lockCalls;
    if (g_lockFailures != 0) {
        if (g_lockFailures > 0) --g_lockFailures;
        errno = g_lockErrno;
        return -1;
    }
    return ::fcntl(fd, cmd, lock);
}

struct LockCallScope {
    LockCallScope(int error, int failures) {
        g_lockErrno = error;
        g_lockFailures = failures;
        g_lockCalls = 0;
        SetLockCallForTest(FailingLockCall);
    }
    ~LockCallScope() { SetLockCallForTest(nullptr); }
};

}  // namespace

// Only a lock call refused because another open holds the file (EAGAIN,
// EACCES) is waited for; any other failure ends the open or the read at once
// with kErrLockFailed and the system's error number, whatever the sharing.
TEST_F(DataFileTest, LockCallFailingForAnotherReasonIsAnErrorAtOnce) {
    Write("T.DTA", Records(8, 3));
    SetWaitStepForTest(50);
    struct Case {
        int error;
        int sharing;
        bool waited;
    } cases[] = {
        {ENOLCK, OF_SHARE_DENY_WRITE, false}, {ENOLCK, OF_SHARE_DENY_NONE, false},
        {EINVAL, OF_SHARE_DENY_WRITE, false}, {EBADF, OF_SHARE_EXCLUSIVE, false},
        {EIO, OF_SHARE_DENY_NONE, false},     {EAGAIN, OF_SHARE_DENY_WRITE, true},
        {EACCES, OF_SHARE_DENY_WRITE, true},  {EAGAIN, OF_SHARE_DENY_NONE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(std::strerror(c.error)) + " sharing " + std::to_string(c.sharing));
        DATAFILE df;
        SetUpFile(df, Path("T.DTA"), 8);
        // Two failures, then the system's call: a conflict is waited out.
        LockCallScope scope(c.error, 2);
        const int opened = OpenDataFile(&df, OF_READ, c.sharing);
        if (c.waited) {
            EXPECT_EQ(opened, 1);
            EXPECT_EQ(g_lockCalls, 3);
            CloseDataFile(&df);
            continue;
        }
        if (c.error == EAGAIN) {
            // A look for others' locks (F_OFD_GETLK) does not fail with a
            // conflict: EAGAIN there is a failure like any other.
            EXPECT_EQ(opened, 0);
            EXPECT_EQ(df.nErrCode, kErrLockFailed);
            continue;
        }
        EXPECT_EQ(opened, 0);
        EXPECT_EQ(g_lockCalls, 1) << "retried";
        EXPECT_EQ(df.nErrCode, kErrLockFailed);
        EXPECT_EQ(df.nSysErr, c.error);
        EXPECT_EQ(LockFailureText(df), Path("T.DTA") + ": " + std::strerror(c.error));
        // A read opens the file itself: no record, no wait.
        g_lockFailures = -1;
        uint8_t buf[8];
        EXPECT_EQ(ReadRec(&df, 1, buf), 0u);
        EXPECT_EQ(df.nErrCode, kErrLockFailed);
        DATAFILE set[2];
        SetUpFile(set[1], Path("T.DTA"), 8);
        OpenDataFile(&set[1], OF_READ, OF_SHARE_DENY_WRITE);
        EXPECT_EQ(FindLockFailure(set), &set[1]);
        g_lockFailures = 0;
        EXPECT_EQ(OpenDataFile(&set[1], OF_READ, OF_SHARE_DENY_WRITE), 1);
        EXPECT_EQ(FindLockFailure(set), nullptr);
        CloseDataFile(&set[1]);
    }
}

TEST_F(DataFileTest, OurSharingModesKeepOtherProcessesOut) {
    Write("T.DTA", Records(8, 3));
    struct Case {
        int access, sharing;
        bool othersRead, othersWrite;
    } cases[] = {
        {OF_READ, OF_SHARE_DENY_WRITE, true, false},
        {OF_READ, OF_SHARE_DENY_NONE, true, true},
        {OF_READ, OF_SHARE_COMPAT, true, true},
        {OF_READWRITE, OF_SHARE_EXCLUSIVE, false, false},
        {OF_READWRITE, OF_SHARE_DENY_READ, false, false},
        {OF_READ, OF_SHARE_EXCLUSIVE, true, false},  // a read-only handle holds a shared lock
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.access << "/" << c.sharing);
        DATAFILE df;
        SetUpFile(df, Path("T.DTA"), 8);
        ASSERT_EQ(OpenDataFile(&df, c.access, c.sharing), 1);
        EXPECT_EQ(OtherProcessCanLock(Path("T.DTA"), F_RDLCK), c.othersRead);
        EXPECT_EQ(OtherProcessCanLock(Path("T.DTA"), F_WRLCK), c.othersWrite);
        CloseDataFile(&df);
        EXPECT_TRUE(OtherProcessCanLock(Path("T.DTA"), F_WRLCK));
    }
}

TEST_F(DataFileTest, FileLockedByAnotherProcessIsWaitedForUntilReleased) {
    Write("T.DTA", Records(8, 3));
    SetWaitStepForTest(50);
    DATAFILE df;
    SetUpFile(df, Path("T.DTA"), 8);
    auto t0 = Clock::now();
    {
        LockHolder holder(Path("T.DTA"), F_WRLCK, 0, 0, 400);
        ASSERT_TRUE(holder.locked());
        t0 = Clock::now();
        ASSERT_EQ(OpenDataFile(&df, OF_READ, OF_SHARE_DENY_WRITE), 1);
    }
    const long waited = MsSince(t0);
    EXPECT_GE(waited, 250);
    EXPECT_LT(waited, 5000);
    uint8_t buf[8];
    EXPECT_EQ(ReadRec(&df, 3, buf), 8u);
    CloseDataFile(&df);
}

TEST_F(DataFileTest, SharedHoldAdmitsReadersAndMakesWritersWait) {
    // Another process's deny-write hold (a shared lock): a reader with
    // deny-write goes ahead at once, a read-write open waits for the release.
    Write("T.DTA", Records(8, 3));
    SetWaitStepForTest(50);
    LockHolder holder(Path("T.DTA"), F_RDLCK, 0, 0, 400);
    ASSERT_TRUE(holder.locked());
    DATAFILE reader, writer;
    SetUpFile(reader, Path("T.DTA"), 8);
    SetUpFile(writer, Path("T.DTA"), 8);
    auto t0 = Clock::now();
    ASSERT_EQ(OpenDataFile(&reader, OF_READ, OF_SHARE_DENY_WRITE), 1);
    EXPECT_LT(MsSince(t0), 200);
    CloseDataFile(&reader);
    t0 = Clock::now();
    ASSERT_EQ(OpenDataFile(&writer, OF_READWRITE, OF_SHARE_DENY_NONE), 1);
    EXPECT_GE(MsSince(t0), 250);
    CloseDataFile(&writer);
}

TEST_F(DataFileTest, OwnOpensConflictLikeAnotherProcesssWould) {
    // Two connections of one process: an exclusive open keeps the other one
    // waiting until it is closed.
    Write("T.DTA", Records(8, 3));
    SetWaitStepForTest(50);
    DATAFILE first, second;
    SetUpFile(first, Path("T.DTA"), 8);
    SetUpFile(second, Path("T.DTA"), 8);
    ASSERT_EQ(OpenDataFile(&first, OF_READWRITE, OF_SHARE_EXCLUSIVE), 1);
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        CloseDataFile(&first);
    });
    auto t0 = Clock::now();
    EXPECT_EQ(OpenDataFile(&second, OF_READ, OF_SHARE_DENY_WRITE), 1);
    EXPECT_GE(MsSince(t0), 250);
    release.join();
    CloseDataFile(&second);
}

TEST_F(DataFileTest, WriteLockedRecordIsWaitedForOthersAreNot) {
    Write("T.DTA", Records(8, 5));
    SetWaitStepForTest(50);
    DATAFILE df;
    SetUpFile(df, Path("T.DTA"), 8);
    ASSERT_EQ(OpenDataFile(&df, OF_READ, OF_SHARE_DENY_NONE), 1);
    LockHolder holder(Path("T.DTA"), F_WRLCK, 16, 8, 400);  // record 3
    ASSERT_TRUE(holder.locked());
    uint8_t buf[8];
    auto t0 = Clock::now();
    EXPECT_EQ(ReadRec(&df, 2, buf), 8u);
    EXPECT_EQ(ReadRec(&df, 4, buf), 8u);
    EXPECT_LT(MsSince(t0), 200);
    t0 = Clock::now();
    ASSERT_EQ(ReadRec(&df, 3, buf), 8u);
    EXPECT_EQ(buf[0], 3);
    EXPECT_GE(MsSince(t0), 250);
    CloseDataFile(&df);

    // A read that opens the file itself waits for a write lock held at that
    // moment too, and then reads the record as written.
    LockHolder again(Path("T.DTA"), F_WRLCK, 16, 8, 400);
    ASSERT_TRUE(again.locked());
    t0 = Clock::now();
    ASSERT_EQ(ReadRec(&df, 3, buf), 8u);
    EXPECT_EQ(buf[0], 3);
    EXPECT_GE(MsSince(t0), 250);
}

TEST_F(DataFileTest, NameIsFoundWithoutRegardToCase) {
    Write("sales.dta", Records(8, 2));
    DATAFILE df;
    SetUpFile(df, Path("SALES.DTA"), 8);
    EXPECT_EQ(RecordCount(&df), 2u);
    EXPECT_EQ(df.szPath, Path("sales.dta"));
    std::string p = Path("Sales.Dta");
    EXPECT_TRUE(FindFileNoCase(p));
    EXPECT_EQ(p, Path("sales.dta"));
    std::string missing = Path("PURCHASE.DTA");
    EXPECT_FALSE(FindFileNoCase(missing));
    EXPECT_EQ(missing, Path("PURCHASE.DTA"));
    // The exact name wins over other spellings.
    Write("SALES.DTA", Records(8, 1));
    std::string exact = Path("SALES.DTA");
    EXPECT_TRUE(FindFileNoCase(exact));
    EXPECT_EQ(exact, Path("SALES.DTA"));
}

namespace {

std::vector<DATAFILE> MakeFiles(size_t n) {
    std::vector<DATAFILE> v(n);
    return v;
}

}  // namespace

TEST_F(DataFileTest, FileSetOpensInFixedOrderAndClosesInReverse) {
    auto files = MakeFiles(144);
    for (int n : {0, 18, 36, 13, 140, 60}) {
        std::string name = "F" + std::to_string(n) + ".DTA";
        Write(name, Records(8, 1));
        SetUpFile(files[n], Path(name), 8);
    }
    // Listed out of order; 60 is not opened by the set.
    std::vector<OpenRequest> list = {{36, OF_READ, OF_SHARE_DENY_WRITE},
                                     {140, OF_READ, OF_SHARE_DENY_WRITE},
                                     {60, OF_READ, OF_SHARE_DENY_WRITE},
                                     {13, OF_READ, OF_SHARE_DENY_WRITE},
                                     {0, OF_READ, OF_SHARE_DENY_WRITE},
                                     {18, OF_READ, OF_SHARE_DENY_WRITE},
                                     {-1, 0, 0},
                                     {8, OF_READ, OF_SHARE_DENY_WRITE}};  // after the end marker
    trace::g_flags[static_cast<int>(trace::Family::FileHandle)] = true;
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(OpenFileSet(files, list), 1);
    EXPECT_EQ(files[60].hFile, -1);
    EXPECT_EQ(files[8].nOpenCount, 0);
    CloseFileSet(files, list);
    std::string out = ::testing::internal::GetCapturedStderr();
    std::string expect;
    for (int n : {0, 18, 13, 36, 140})
        expect += "\r\nOpen: " + Path("F" + std::to_string(n) + ".DTA");
    for (int n : {140, 36, 13, 18, 0})
        expect += "\r\nClose: " + Path("F" + std::to_string(n) + ".DTA");
    EXPECT_EQ(out, expect);
    for (auto& f : files) EXPECT_EQ(f.nOpenCount, 0);
}

TEST_F(DataFileTest, FileSetIsAllOrNothing) {
    auto files = MakeFiles(144);
    for (int n : {0, 18}) {
        std::string name = "F" + std::to_string(n) + ".DTA";
        Write(name, Records(8, 1));
        SetUpFile(files[n], Path(name), 8);
    }
    SetUpFile(files[2], Path("MISSING.DTA"), 8);  // third in the opening order
    ASSERT_EQ(OpenDataFile(&files[18], OF_READ, OF_SHARE_DENY_WRITE), 1);  // held already
    std::vector<OpenRequest> list = {{0, OF_READ, OF_SHARE_DENY_WRITE},
                                     {18, OF_READ, OF_SHARE_DENY_WRITE},
                                     {2, OF_READ, OF_SHARE_DENY_WRITE}};
    EXPECT_EQ(OpenFileSet(files, list), 0);
    EXPECT_EQ(files[0].nOpenCount, 0);
    EXPECT_EQ(files[0].hFile, -1);
    EXPECT_EQ(files[18].nOpenCount, 1);
    EXPECT_NE(files[18].hFile, -1);
    CloseDataFile(&files[18]);
}

TEST_F(DataFileTest, SlotWithoutFileOpensAsEmpty) {
    DATAFILE df;
    SetUpFile(df, Path("REMITT.001"), 668);
    df.fNoFile = true;
    std::vector<OpenRequest> list = {{0, OF_READ, OF_SHARE_DENY_WRITE}};
    std::vector<DATAFILE> one(1);
    one[0] = std::move(df);
    ASSERT_EQ(OpenFileSet(one, list), 1);
    EXPECT_EQ(RecordCount(&one[0]), 0u);
    std::vector<uint8_t> buf(668);
    EXPECT_EQ(ReadRec(&one[0], 1, buf.data()), 0u);
    CloseFileSet(one, list);
    EXPECT_TRUE(Entries().empty());
}

TEST_F(DataFileTest, InitialiseFileClosesAnOpenFile) {
    Write("T.DTA", Records(8, 1));
    DATAFILE df;
    SetUpFile(df, Path("T.DTA"), 8);
    df.fDupKeys = 1;
    df.bKeyType = kKeyU32;
    ASSERT_EQ(OpenDataFile(&df, OF_READ, OF_SHARE_DENY_WRITE), 1);
    const int fd = df.hFile;
    EXPECT_EQ(InitialiseFile(&df), 1);
    EXPECT_EQ(df.hFile, -1);
    EXPECT_EQ(df.nOpenCount, 0);
    EXPECT_EQ(df.nOpenAccess, -1);
    EXPECT_EQ(df.dwRecLen, 0u);
    EXPECT_EQ(df.fDupKeys, 0u);
    EXPECT_EQ(df.bKeyType, 0);
    EXPECT_TRUE(df.szPath.empty());
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);  // the descriptor was released
    EXPECT_EQ(InitialiseFile(nullptr), 0);
}

// Record 1 of a file kept between executions: served without reading (so
// without waiting for a writer's lock) while the file is unchanged and its
// last change has settled; read again after any change or replacement.
TEST_F(DataFileTest, FirstRecordIsKeptOnlyWhileTheFileIsUnchanged) {
    SetWaitStepForTest(50);
    Write("S.DTA", Records(8, 2));
    DATAFILE df;
    SetUpFile(df, Path("S.DTA"), 8);
    uint8_t buf[8] = {};

    // A file changed just now is read every time: its lock is waited for.
    FirstRecordCache fresh;
    ASSERT_EQ(fresh.Read(&df, buf, sizeof buf), 8u);
    {
        LockHolder writer(Path("S.DTA"), F_WRLCK, 0, 8, 400);
        ASSERT_TRUE(writer.locked());
        const auto t0 = Clock::now();
        ASSERT_EQ(fresh.Read(&df, buf, sizeof buf), 8u);
        EXPECT_GE(MsSince(t0), 250);
    }

    // Settled (no settling time here): the kept record is served at once.
    FirstRecordCache kept(0);
    ASSERT_EQ(kept.Read(&df, buf, sizeof buf), 8u);
    EXPECT_EQ(buf[0], 1);
    {
        LockHolder writer(Path("S.DTA"), F_WRLCK, 0, 8, 400);
        ASSERT_TRUE(writer.locked());
        const auto t0 = Clock::now();
        std::memset(buf, 0, sizeof buf);
        ASSERT_EQ(kept.Read(&df, buf, sizeof buf), 8u);
        EXPECT_EQ(buf[0], 1);
        EXPECT_LT(MsSince(t0), 200);
    }

    // Rewritten in place with the same size, replaced by another file, cut
    // short, removed: each is seen at the next read.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // a later clock tick
    {
        auto bytes = Records(8, 2);
        std::memset(bytes.data(), 7, 8);
        Write("S.DTA", bytes);
    }
    ASSERT_EQ(kept.Read(&df, buf, sizeof buf), 8u);
    EXPECT_EQ(buf[0], 7);
    {
        auto bytes = Records(8, 2);
        std::memset(bytes.data(), 9, 8);
        Write("N.DTA", bytes);
        ASSERT_EQ(::rename(Path("N.DTA").c_str(), Path("S.DTA").c_str()), 0);
    }
    ASSERT_EQ(kept.Read(&df, buf, sizeof buf), 8u);
    EXPECT_EQ(buf[0], 9);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    Write("S.DTA", std::vector<uint8_t>(5, 4));
    EXPECT_LT(kept.Read(&df, buf, sizeof buf), 8u);
    ASSERT_EQ(::unlink(Path("S.DTA").c_str()), 0);
    EXPECT_EQ(kept.Read(&df, buf, sizeof buf), 0u);
}

namespace {

// Open descriptors of this process.
int OpenDescriptors() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (struct dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++n;
        ::closedir(d);
        --n;  // the directory's own descriptor
    }
    return n;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Opens for a read as a query does, answers the record count and the first
// byte of each record, closes.
std::vector<uint8_t> ReadAll(DATAFILE& df, uint32_t len) {
    std::vector<uint8_t> firstBytes;
    if (OpenDataFile(&df, OF_READ, OF_SHARE_DENY_WRITE) != 1) return {0xFF};
    const uint32_t n = RecordCount(&df);
    std::vector<uint8_t> rec(len);
    for (uint32_t r = 1; r <= n; ++r)
        firstBytes.push_back(ReadRec(&df, r, rec.data()) == len ? rec[0] : 0xFE);
    CloseDataFile(&df);
    return firstBytes;
}

}  // namespace

TEST_F(DataFileTest, KeptDescriptorSeesWhatAnotherProgramDidBetweenOpens) {
    constexpr uint32_t kLen = 8;
    struct Case {
        const char* what;
        void (*change)(const std::string& dir);
        std::vector<uint8_t> expected;  // first byte of each record; {} = none
        bool reopened;                  // the change leaves the name to another file
    };
    // The file starts as records 1, 2, 3.
    const Case cases[] = {
        {"a record rewritten in place",
         [](const std::string& dir) {
             int fd = ::open((dir + "T.DTA").c_str(), O_WRONLY);
             const std::vector<uint8_t> rec(kLen, 9);
             ASSERT_EQ(::pwrite(fd, rec.data(), kLen, kLen), ssize_t(kLen));
             ::close(fd);
         },
         {1, 9, 3},
         false},
        {"records appended",
         [](const std::string& dir) {
             int fd = ::open((dir + "T.DTA").c_str(), O_WRONLY | O_APPEND);
             const std::vector<uint8_t> rec(kLen, 4);
             ASSERT_EQ(::write(fd, rec.data(), kLen), ssize_t(kLen));
             ::close(fd);
         },
         {1, 2, 3, 4},
         false},
        {"truncated to one record",
         [](const std::string& dir) { ASSERT_EQ(::truncate((dir + "T.DTA").c_str(), kLen), 0); },
         {1},
         false},
        {"a new file renamed over it",
         [](const std::string& dir) {
             WriteBytes(dir + "NEW.TMP", Records(kLen, 2));
             const std::vector<uint8_t> rec(kLen, 7);
             int fd = ::open((dir + "NEW.TMP").c_str(), O_WRONLY);
             ASSERT_EQ(::pwrite(fd, rec.data(), kLen, 0), ssize_t(kLen));
             ::close(fd);
             ASSERT_EQ(::rename((dir + "NEW.TMP").c_str(), (dir + "T.DTA").c_str()), 0);
         },
         {7, 2},
         true},
        {"moved away and a new file put in its place",
         [](const std::string& dir) {
             ASSERT_EQ(::rename((dir + "T.DTA").c_str(), (dir + "OLD.DTA").c_str()), 0);
             WriteBytes(dir + "T.DTA", Records(kLen, 5));
         },
         {1, 2, 3, 4, 5},
         true},
        {"removed",
         [](const std::string& dir) { ASSERT_EQ(::unlink((dir + "T.DTA").c_str()), 0); },
         {0xFF},
         true},
    };
    // With the settling time the kept buffer is never served again here (the
    // file changed just now); without it the kept records are served while
    // the stamp is unchanged, so each change must be seen by its stamp.
    for (const int64_t settle : {kKeptBufferSettle, int64_t{0}})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(settle);
            SetKeptBufferSettleForTest(settle);
            Write("T.DTA", Records(kLen, 3));
            ::unlink(Path("OLD.DTA").c_str());
            DATAFILE df;
            SetUpFile(df, Path("T.DTA"), kLen);
            KeepDescriptor(&df);
            ASSERT_EQ(ReadAll(df, kLen), (std::vector<uint8_t>{1, 2, 3}));
            // Read again through the kept descriptor, which then keeps its records.
            ASSERT_EQ(ReadAll(df, kLen), (std::vector<uint8_t>{1, 2, 3}));
            EXPECT_EQ(df.fKeptBuf, settle == 0);
            // The change lands in a later clock tick than the file's writing.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            // Kept without any lock: another program may write in between.
            ASSERT_GE(df.hKept, 0);
            EXPECT_TRUE(OtherProcessCanLock(Path("T.DTA"), F_WRLCK));
            const uint64_t keptIno = df.keptIno;
            c.change(dir);
            EXPECT_EQ(ReadAll(df, kLen), c.expected);
            if (c.expected != std::vector<uint8_t>{0xFF}) {
                // Open again, through the kept descriptor or a new one, the
                // sharing holds as it does for any open.
                ASSERT_EQ(OpenDataFile(&df, OF_READ, OF_SHARE_DENY_WRITE), 1);
                EXPECT_EQ(df.fileIno == keptIno, !c.reopened);
                EXPECT_TRUE(OtherProcessCanLock(Path("T.DTA"), F_RDLCK));
                EXPECT_FALSE(OtherProcessCanLock(Path("T.DTA"), F_WRLCK));
                CloseDataFile(&df);
                EXPECT_TRUE(OtherProcessCanLock(Path("T.DTA"), F_WRLCK));
            }
            ForgetDescriptor(&df);
            EXPECT_EQ(df.hKept, -1);
        }
    SetKeptBufferSettleForTest(kKeptBufferSettle);
}

namespace {

// Read system calls of this process so far.
uint64_t ReadCalls() {
    std::ifstream in("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (in >> key >> value)
        if (key == "syscr:") return value;
    return 0;
}

}  // namespace

// An unchanged file whose last change has settled is served from the kept
// descriptor's records without a read; one changed since, or not yet
// settled, is read again.
TEST_F(DataFileTest, KeptRecordsAreServedOnlyWhileTheFileIsUnchanged) {
    constexpr uint32_t kLen = 8;
    if (ReadCalls() == 0) GTEST_SKIP() << "no read counts in /proc/self/io";
    struct Case {
        const char* what;
        int64_t settle;
        bool change;  // rewrite record 2 before the last open
        bool served;  // the last open reads nothing
    };
    const Case cases[] = {
        {"unchanged and settled", 0, false, true},
        {"unchanged but not settled", kKeptBufferSettle, false, false},
        {"changed", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetKeptBufferSettleForTest(c.settle);
        Write("T.DTA", Records(kLen, 3));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        DATAFILE df;
        SetUpFile(df, Path("T.DTA"), kLen);
        KeepDescriptor(&df);
        ASSERT_EQ(ReadAll(df, kLen), (std::vector<uint8_t>{1, 2, 3}));
        ASSERT_EQ(ReadAll(df, kLen), (std::vector<uint8_t>{1, 2, 3}));
        if (c.change) {
            const int fd = ::open(Path("T.DTA").c_str(), O_WRONLY);
            const std::vector<uint8_t> rec(kLen, 9);
            ASSERT_EQ(::pwrite(fd, rec.data(), kLen, kLen), ssize_t(kLen));
            ::close(fd);
        }
        const uint64_t idle0 = ReadCalls();
        const uint64_t idle = ReadCalls() - idle0;  // the counting's own reads
        const uint64_t before = ReadCalls();
        EXPECT_EQ(ReadAll(df, kLen), (std::vector<uint8_t>{1, uint8_t(c.change ? 9 : 2), 3}));
        const uint64_t reads = ReadCalls() - before - idle;
        EXPECT_EQ(reads == 0, c.served) << reads;
        ForgetDescriptor(&df);
    }
    SetKeptBufferSettleForTest(kKeptBufferSettle);
}

TEST_F(DataFileTest, KeptDescriptorWaitsForAnotherProgramsHoldLikeANewOpen) {
    Write("T.DTA", Records(8, 3));
    SetWaitStepForTest(50);
    DATAFILE df;
    SetUpFile(df, Path("T.DTA"), 8);
    KeepDescriptor(&df);
    ASSERT_EQ(ReadAll(df, 8).size(), 3u);
    ASSERT_GE(df.hKept, 0);
    auto t0 = Clock::now();
    {
        LockHolder holder(Path("T.DTA"), F_WRLCK, 0, 0, 400);
        ASSERT_TRUE(holder.locked());
        t0 = Clock::now();
        ASSERT_EQ(OpenDataFile(&df, OF_READ, OF_SHARE_DENY_WRITE), 1);
    }
    EXPECT_GE(MsSince(t0), 250);
    CloseDataFile(&df);
    // A writer's open never takes the kept read-only descriptor.
    ASSERT_EQ(OpenDataFile(&df, OF_READWRITE, OF_SHARE_EXCLUSIVE), 1);
    EXPECT_EQ(df.hKept, -1);
    EXPECT_FALSE(OtherProcessCanLock(Path("T.DTA"), F_RDLCK));
    CloseDataFile(&df);
    EXPECT_EQ(df.hKept, -1);
    ForgetDescriptor(&df);
}

TEST_F(DataFileTest, KeptDescriptorsAreClosedWhenNobodyWantsThemAnyMore) {
    Write("T.DTA", Records(8, 3));
    Write("U.DTA", Records(8, 3));
    struct Case {
        const char* what;
        int holders;  // KeepDescriptor calls before the read
        void (*end)(DATAFILE& df, const std::string& dir);
        int keptAfterEnd;  // descriptors still open after `end`
    };
    const Case cases[] = {
        {"never asked for", 0, [](DATAFILE&, const std::string&) {}, 0},
        {"its holder forgets it", 1,
         [](DATAFILE& df, const std::string&) { ForgetDescriptor(&df); }, 0},
        {"one of two holders forgets it", 2,
         [](DATAFILE& df, const std::string&) { ForgetDescriptor(&df); }, 1},
        {"the record is set up again", 1,
         [](DATAFILE& df, const std::string&) { InitialiseFile(&df); }, 0},
        {"the record is named afresh", 1,
         [](DATAFILE& df, const std::string& dir) { SetFileName(&df, (dir + "U.DTA").c_str()); },
         0},
        {"the set's kept descriptors are closed", 1,
         [](DATAFILE& df, const std::string&) {
             CloseKeptDescriptors(std::span<DATAFILE>(&df, 1));
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = OpenDescriptors();
        {
            DATAFILE df;
            SetUpFile(df, Path("T.DTA"), 8);
            for (int i = 0; i < c.holders; ++i) KeepDescriptor(&df);
            ASSERT_EQ(ReadAll(df, 8).size(), 3u);
            EXPECT_EQ(OpenDescriptors(), before + (c.holders > 0 ? 1 : 0));
            c.end(df, dir);
            EXPECT_EQ(OpenDescriptors(), before + c.keptAfterEnd);
        }
        // And always with the record.
        EXPECT_EQ(OpenDescriptors(), before);
    }
}
