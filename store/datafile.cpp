// Data file access: counted opens with sharing emulated by open-file-
// description locks, record counts, positioned record reads and the opening
// of a statement's whole file list in the fixed order. See datafile.h.

#include "store/datafile.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/trace.h"
#include "platform/clock.h"

namespace vantor::store {

namespace {

std::atomic<uint32_t> g_waitStepMs{3000};
std::atomic<int64_t> g_keptBufferSettle{kKeptBufferSettle};

constexpr int kAccessMask = 0x0003;
// Bytes read at once by a sequential scan under a whole-file lock (whole
// records, at least one).
constexpr size_t kReadAhead = 64 * 1024;
// Aligned block read around a record read out of order.
constexpr uint64_t kRandomBlock = 4096;
// A file up to this size that is read out of order again and again (a chain
// of records walked for every row of another table, lookups from a join) is
// read whole under the lock, once the blocks read out of order add up to
// 1/kWholeFileAfter of it: every later read is then served from memory.
constexpr uint64_t kWholeFileMax = 16u << 20;
constexpr uint64_t kWholeFileAfter = 8;
// Bytes that the files read whole may hold at once in the whole process; a
// file that would go beyond it is read in blocks.
constexpr uint64_t kWholeFileBudget = 32u << 20;
std::atomic<uint64_t> g_wholeFileBytes{0};

// Takes `bytes` of the budget for a file read whole; false when they are not
// free.
bool TakeWholeFileBudget(uint64_t bytes) {
    uint64_t used = g_wholeFileBytes.load(std::memory_order_relaxed);
    do {
        if (used + bytes > kWholeFileBudget) return false;
    } while (!g_wholeFileBytes.compare_exchange_weak(used, used + bytes));
    return true;
}

// The bytes of a read buffer that the budget counts: only a file read whole
// makes it larger than a read-ahead's worth.
uint64_t CountedBytes(const std::vector<uint8_t>& buf) {
    return buf.size() > kReadAhead ? buf.size() : 0;
}

// Frees a read-ahead buffer. Only a file read whole makes it larger than a
// read-ahead's worth: its size goes back to the budget.
void FreeReadBuffer(std::vector<uint8_t>& buf) {
    g_wholeFileBytes.fetch_sub(CountedBytes(buf));
    std::vector<uint8_t>().swap(buf);
}
constexpr int kShareMask = 0x0070;

// The opening order of files 0 to 48: setup file first, then the accounts
// file, each index before its data file where the application does so.
constexpr int kOpeningOrder[49] = {0,  18, 2,  1,  3,  5,  4,  6,  7,  13, 14, 15, 16,
                                   8,  9,  10, 11, 12, 17, 19, 20, 21, 22, 23, 24, 26,
                                   25, 27, 29, 28, 30, 31, 32, 33, 34, 35, 36, 37, 38,
                                   39, 40, 41, 42, 43, 44, 45, 46, 47, 48};
// The generated-file slots that the set opens after the core files.
constexpr int kFirstGeneratedSlot = 139;
constexpr int kLastGeneratedSlot = 162;

bool Retryable(uint16_t code) {
    // Access denied (5) means missing permission here, never another
    // process's hold, so it is not waited for.
    return code == kErrSharingViolation || code == kErrLockViolation;
}

uint16_t ErrnoToCode(int e) {
    switch (e) {
        case ENOENT:
            return kErrFileNotFound;
        case ENOTDIR:
            return kErrPathNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
            return kErrAccessDenied;
        case ENAMETOOLONG:
            return kErrNameTooLong;
        default:
            return kErrGeneral;
    }
}

int SystemLockCall(int fd, int cmd, struct flock* lock) {
    return ::fcntl(fd, cmd, lock);
}

std::atomic<LockCall> g_lockCall{SystemLockCall};

// What a lock call found.
enum class LockOutcome { Free, Conflict, Failed };

// Another open's hold refuses a lock with these; any other failure is not
// worth waiting for.
bool IsConflict(int e) {
    return e == EAGAIN || e == EACCES;
}

// Records a failed lock call on the file (and in the trace).
LockOutcome LockFailed(DATAFILE* df, int e) {
    df->nErrCode = kErrLockFailed;
    df->nSysErr = e;
    if (trace::On(trace::Family::FileHandle) || trace::On(trace::Family::Connect))
        trace::Printf("\r\nLock failed: %s", LockFailureText(*df).c_str());
    return LockOutcome::Failed;
}

// Asks whether another open holds a lock that conflicts with a lock of `type`
// over [start, start + len) (len 0: to the end).
LockOutcome LockConflict(DATAFILE* df, int fd, short type, uint64_t start, uint64_t len) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(start);
    fl.l_len = static_cast<off_t>(len);
    fl.l_pid = 0;
    if (g_lockCall.load(std::memory_order_relaxed)(fd, F_OFD_GETLK, &fl) != 0)
        return LockFailed(df, errno);
    return fl.l_type != F_UNLCK ? LockOutcome::Conflict : LockOutcome::Free;
}

// Takes a whole-file lock of `type` without waiting.
LockOutcome TakeWholeFileLock(DATAFILE* df, int fd, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    fl.l_pid = 0;
    if (g_lockCall.load(std::memory_order_relaxed)(fd, F_OFD_SETLK, &fl) == 0)
        return LockOutcome::Free;
    const int e = errno;
    return IsConflict(e) ? LockOutcome::Conflict : LockFailed(df, e);
}

// Releases the whole-file lock an open holds on its descriptor; false when
// the lock call fails.
bool ReleaseWholeFileLock(int fd) {
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    fl.l_pid = 0;
    return g_lockCall.load(std::memory_order_relaxed)(fd, F_OFD_SETLK, &fl) == 0;
}

void CloseKept(DATAFILE* df) {
    if (df->hKept >= 0) ::close(df->hKept);
    df->hKept = -1;
    df->fKeptBuf = false;
    df->keptDev = 0;
    df->keptIno = 0;
}

void CloseDescriptor(DATAFILE* df) {
    bool keep = false;
    if (df->hFile >= 0) {
        // A read-only descriptor that a holder wants kept stays open without
        // its lock; every other one is closed, which releases its locks.
        keep = df->nKeepers > 0 && df->fReadOnly && !df->fNoFile &&
               (df->lockType == kNoLock || ReleaseWholeFileLock(df->hFile));
        if (keep) {
            CloseKept(df);
            // The records read under a settled stamp stay for the next open.
            df->fKeptBuf = df->fStamped && df->bufLen > 0;
            df->keptStamp = df->openStamp;
            df->keptBufStart = df->bufStart;
            df->keptBufLen = df->bufLen;
            df->hKept = df->hFile;
            df->keptDev = df->fileDev;
            df->keptIno = df->fileIno;
        } else {
            ::close(df->hFile);
        }
    }
    df->hFile = -1;
    df->fStamped = false;
    df->fReuseBuf = false;
    df->fRegionsFree = false;
    df->lockType = kNoLock;
    df->fReadOnly = false;
    df->bufLen = 0;
    df->bufStart = 0;
    df->lastRec = 0;
    df->outOfOrderReads = 0;
    df->knownSize = -1;
    // A kept descriptor keeps a read-ahead's worth of records for the next
    // open (which reuses them only while the file is unchanged); a file read
    // whole gives its memory back to the budget.
    if (!keep || df->readBuf.size() > kReadAhead) FreeReadBuffer(df->readBuf);
}

// Takes the lock of an open's sharing on its descriptor, after making sure
// that no other open's lock refuses its access. 0 on success; -1 with
// df->nErrCode set otherwise (the descriptor stays open).
int ApplySharing(DATAFILE* df, int fd, int access, int sharing) {
    const int mode = access & kAccessMask;
    // Our sharing is a lock that others' opens will see.
    const bool writing = mode == OF_WRITE || mode == OF_READWRITE;
    int hold = kNoLock;
    int share = sharing & kShareMask;
    if (share == OF_SHARE_DENY_WRITE) {
        hold = kSharedLock;
    } else if (share == OF_SHARE_EXCLUSIVE || share == OF_SHARE_DENY_READ) {
        hold = writing ? kExclusiveLock : kSharedLock;
    }
    // Our access must be allowed by every other open's sharing: a writer is
    // refused by any lock, a reader by an exclusive one. Taking a lock at
    // least as strong as that test asks the same question, so then the lock
    // alone is taken.
    const bool lockTests = hold != kNoLock && (!writing || hold == kExclusiveLock);
    if (!lockTests) {
        const LockOutcome o = LockConflict(df, fd, writing ? F_WRLCK : F_RDLCK, 0, 0);
        if (o != LockOutcome::Free) {
            if (o == LockOutcome::Conflict) df->nErrCode = kErrSharingViolation;
            return -1;
        }
    }
    // No other open held a lock against reading anywhere in the file just
    // now: the first read needs no look at its record's region.
    df->fRegionsFree = !lockTests && !writing;
    if (hold != kNoLock) {
        const LockOutcome o = TakeWholeFileLock(df, fd, hold == kExclusiveLock ? F_WRLCK : F_RDLCK);
        if (o != LockOutcome::Free) {
            if (o == LockOutcome::Conflict) df->nErrCode = kErrSharingViolation;
            return -1;
        }
    }
    df->lockType = hold;
    df->fReadOnly = !writing;
    df->nErrCode = kErrNone;
    return 0;
}

// Opens a read through the kept descriptor: its sharing's lock first, then
// the look at the path under that lock. Returns the descriptor, with the
// file's size in *size, when the path still names the descriptor's file; -1
// with nErrCode set when another open's lock refuses it (the descriptor stays
// kept for the next try); -1 with nErrCode kErrNone when the path names
// another file or none, or the lock call failed for another reason (the kept
// descriptor is then closed and the file is opened anew).
int TryKept(DATAFILE* df, int access, int sharing, int64_t* size) {
    const int fd = df->hKept;
    if (ApplySharing(df, fd, access, sharing) != 0) {
        if (df->nErrCode == kErrSharingViolation) return -1;
        CloseKept(df);
        df->nErrCode = kErrNone;
        return -1;
    }
    struct stat st {};
    if (::stat(df->szPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<uint64_t>(st.st_dev) == df->keptDev &&
        static_cast<uint64_t>(st.st_ino) == df->keptIno) {
        df->fileDev = df->keptDev;
        df->fileIno = df->keptIno;
        df->hKept = -1;
        *size = st.st_size;
        // Looked up under the lock: the stamp of what the reads will see.
        DATAFILE::Stamp now;
        now.size = st.st_size;
        now.mtimeSec = st.st_mtim.tv_sec;
        now.mtimeNsec = st.st_mtim.tv_nsec;
        now.ctimeSec = st.st_ctim.tv_sec;
        now.ctimeNsec = st.st_ctim.tv_nsec;
        timespec clock{};
        ::clock_gettime(CLOCK_REALTIME, &clock);
        const int64_t last = std::max<int64_t>(now.mtimeSec, now.ctimeSec);
        df->fStamped = clock.tv_sec - last >= g_keptBufferSettle.load(std::memory_order_relaxed);
        df->fReuseBuf =
            df->fStamped && df->fKeptBuf && df->keptStamp == now && df->lockType != kNoLock;
        df->fKeptBuf = false;
        df->openStamp = now;
        return fd;
    }
    // Another file, or none, under the name: closing the descriptor releases
    // the lock just taken.
    CloseKept(df);
    df->lockType = kNoLock;
    df->fRegionsFree = false;
    df->fReadOnly = false;
    df->nErrCode = kErrNone;
    return -1;
}

// One attempt at the operating-system open of an ordinary access request.
// Returns the descriptor or -1 with df->nErrCode set.
// The file's size goes to *size (of the file as opened; it cannot change
// while the open holds a whole-file lock).
int TryOpen(DATAFILE* df, int access, int sharing, int64_t* size) {
    if (df->fNoFile) {
        // A slot without a file reads as an empty file.
        int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) df->nErrCode = ErrnoToCode(errno);
        return fd;
    }
    if (df->szPath.empty()) {
        df->nErrCode = kErrFileNotFound;
        return -1;
    }
    if (df->szPath.size() > kMaxPathLen) {
        df->nErrCode = kErrNameTooLong;
        return -1;
    }
    int mode = access & kAccessMask;
    if (df->hKept >= 0) {
        if (mode == OF_READ) {
            const int fd = TryKept(df, access, sharing, size);
            if (fd >= 0 || df->nErrCode != kErrNone) return fd;
        } else {
            CloseKept(df);
        }
    }
    // Without blocking: a named pipe in place of a data file would otherwise
    // hold the open until some other program writes to it.
    int flags = (mode == OF_WRITE       ? O_WRONLY
                 : mode == OF_READWRITE ? O_RDWR
                                        : O_RDONLY) |
                O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int fd = ::open(df->szPath.c_str(), flags);
    if (fd < 0 && errno == ENOENT && FindDataFile(df)) fd = ::open(df->szPath.c_str(), flags);
    if (fd < 0) {
        df->nErrCode = ErrnoToCode(errno);
        return -1;
    }
    // Only a regular file holds records: a folder, pipe or device in its
    // place reads as a missing file.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        df->nErrCode = kErrFileNotFound;
        return -1;
    }
    if (ApplySharing(df, fd, access, sharing) != 0) {
        ::close(fd);
        return -1;
    }
    df->fileDev = static_cast<uint64_t>(st.st_dev);
    df->fileIno = static_cast<uint64_t>(st.st_ino);
    *size = st.st_size;
    return fd;
}

// Reads `len` bytes at `off`, restarting after signals. Returns the bytes
// read (short only at the end of the file) or -1 on an error.
ssize_t ReadFully(int fd, void* buf, size_t len, uint64_t off) {
    size_t done = 0;
    while (done < len) {
        ssize_t n = ::pread(fd, static_cast<uint8_t*>(buf) + done, len - done,
                            static_cast<off_t>(off + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// Serves record n from the read-ahead buffer when the buffer holds all of
// it; false otherwise.
bool FromBuffer(DATAFILE* df, uint64_t off, void* buf) {
    const uint32_t len = df->dwRecLen;
    if (df->bufLen == 0 || off < df->bufStart || off + len > df->bufStart + df->bufLen)
        return false;
    std::memcpy(buf, df->readBuf.data() + (off - df->bufStart), len);
    return true;
}

// Reads record n of an open file into buf. Under our own whole-file lock no
// other open can hold a write lock and nobody can change the file, so
// sequential reads fill the read-ahead buffer with many records at once;
// otherwise the record's region is first checked for another process's
// write lock, which is waited for (not on the first read of an open that has
// just found no such lock anywhere in the file: `fresh`).
uint32_t ReadAt(DATAFILE* df, uint32_t n, void* buf, bool fresh) {
    const uint32_t len = df->dwRecLen;
    const uint64_t off = static_cast<uint64_t>(n - 1) * len;
    const bool sequential = n == df->lastRec + 1 || n == df->lastRec;
    df->lastRec = n;
    if (df->lockType != kNoLock) {
        if (FromBuffer(df, off, buf)) return len;
        // Sequential reads fill the buffer with the records from this one on.
        // A read out of order (a binary search, a lookup) takes the file
        // whole when it is small or has been read out of order often, else
        // the aligned block around the record, so that the further probes of
        // a search landing near it cost no system call.
        uint64_t start = off;
        size_t bytes = std::max<size_t>(1, kReadAhead / len) * len;
        if (!sequential) {
            ++df->outOfOrderReads;
            const uint64_t size = df->knownSize >= 0 ? static_cast<uint64_t>(df->knownSize) : 0;
            const bool whole =
                df->knownSize >= 0 &&
                (size <= kReadAhead ||
                 (size <= kWholeFileMax &&
                  uint64_t{df->outOfOrderReads} * kRandomBlock * kWholeFileAfter >= size &&
                  (df->readBuf.size() >= size ||
                   TakeWholeFileBudget(size - CountedBytes(df->readBuf)))));
            if (whole) {
                start = 0;
                bytes = static_cast<size_t>(df->knownSize);
            } else {
                start = off & ~static_cast<uint64_t>(kRandomBlock - 1);
                const uint64_t end = (off + len + kRandomBlock - 1) & ~(kRandomBlock - 1);
                bytes = static_cast<size_t>(end - start);
            }
        }
        if (df->readBuf.size() < bytes) df->readBuf.resize(std::max(bytes, kReadAhead));
        ssize_t got = ReadFully(df->hFile, df->readBuf.data(), bytes, start);
        if (got < 0) {
            df->bufLen = 0;
            df->nErrCode = kErrGeneral;
            return 0;
        }
        df->bufStart = start;
        df->bufLen = static_cast<size_t>(got);
        if (FromBuffer(df, off, buf)) return len;
        // The file ends inside the record: the part that is there.
        const uint64_t have = start + df->bufLen;
        const size_t part = have > off ? static_cast<size_t>(have - off) : 0;
        if (part > 0) std::memcpy(buf, df->readBuf.data() + (off - start), part);
        return static_cast<uint32_t>(part);
    } else if (fresh && df->fRegionsFree) {
        df->fRegionsFree = false;
    } else {
        for (;;) {
            const LockOutcome o = LockConflict(df, df->hFile, F_RDLCK, off, len);
            if (o == LockOutcome::Free) break;
            if (o == LockOutcome::Failed) return 0;
            df->nErrCode = kErrLockViolation;
            if (!WaitForFile(df)) return 0;
        }
    }
    ssize_t got = ReadFully(df->hFile, buf, len, off);
    if (got < 0) {
        df->nErrCode = kErrGeneral;
        return 0;
    }
    return static_cast<uint32_t>(got);
}

}  // namespace

DATAFILE::DATAFILE(DATAFILE&& o) noexcept {
    *this = std::move(o);
}

DATAFILE& DATAFILE::operator=(DATAFILE&& o) noexcept {
    if (this == &o) return *this;
    if (hFile >= 0) ::close(hFile);
    hFile = o.hFile;
    fDupKeys = o.fDupKeys;
    bKeyType = o.bKeyType;
    dwRecLen = o.dwRecLen;
    dwCurPos = o.dwCurPos;
    nOpenAccess = o.nOpenAccess;
    nOpenShare = o.nOpenShare;
    nOpenCount = o.nOpenCount;
    szPath = std::move(o.szPath);
    nErrCode = o.nErrCode;
    nSysErr = o.nSysErr;
    fNoFile = o.fNoFile;
    lockType = o.lockType;
    FreeReadBuffer(readBuf);
    readBuf = std::move(o.readBuf);
    bufStart = o.bufStart;
    bufLen = o.bufLen;
    lastRec = o.lastRec;
    outOfOrderReads = o.outOfOrderReads;
    knownSize = o.knownSize;
    fRegionsFree = o.fRegionsFree;
    fileDev = o.fileDev;
    fileIno = o.fileIno;
    fReadOnly = o.fReadOnly;
    if (hKept >= 0) ::close(hKept);
    hKept = o.hKept;
    keptDev = o.keptDev;
    keptIno = o.keptIno;
    nKeepers = o.nKeepers;
    openStamp = o.openStamp;
    fStamped = o.fStamped;
    keptStamp = o.keptStamp;
    fKeptBuf = o.fKeptBuf;
    keptBufStart = o.keptBufStart;
    keptBufLen = o.keptBufLen;
    fReuseBuf = o.fReuseBuf;
    o.hFile = -1;
    o.fKeptBuf = false;
    o.hKept = -1;
    o.nKeepers = 0;
    o.nOpenCount = 0;
    o.nOpenAccess = -1;
    o.lockType = kNoLock;
    o.bufLen = 0;
    return *this;
}

DATAFILE::~DATAFILE() {
    FreeReadBuffer(readBuf);
    if (hFile >= 0) ::close(hFile);
    if (hKept >= 0) ::close(hKept);
}

int InitialiseFile(DATAFILE* df) {
    if (!df) return 0;
    df->nKeepers = 0;
    CloseDescriptor(df);
    CloseKept(df);
    df->fDupKeys = 0;
    df->bKeyType = 0;
    df->dwRecLen = 0;
    df->dwCurPos = 0;
    df->nOpenAccess = -1;
    df->nOpenShare = 0;
    df->nOpenCount = 0;
    df->szPath.clear();
    df->nErrCode = 0;
    df->nSysErr = 0;
    df->fNoFile = false;
    return 1;
}

void SetFileName(DATAFILE* df, const char* path) {
    if (!df || !path) return;
    if (df->szPath != path) CloseKept(df);
    df->szPath = path;
}

void SetRecordLength(DATAFILE* df, uint32_t len) {
    if (df) df->dwRecLen = len;
}

uint32_t GetRecordLength(const DATAFILE* df) {
    return df ? df->dwRecLen : 0;
}

void SetFileHandle(DATAFILE* df, int handle) {
    if (df) df->hFile = handle;
}

bool FindFileNoCase(std::string& path) {
    if (path.empty() || path.size() > kMaxPathLen) return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return !S_ISDIR(st.st_mode);
    if (errno != ENOENT) return false;

    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) return false;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    std::string best;
    while (struct dirent* e = ::readdir(d)) {
        if (strcasecmp(e->d_name, name.c_str()) != 0) continue;
        if (best.empty() || std::strcmp(e->d_name, best.c_str()) < 0) best = e->d_name;
    }
    ::closedir(d);
    if (best.empty()) return false;
    std::string found = (slash == std::string::npos ? std::string() : dir) + best;
    if (found.size() > kMaxPathLen) return false;
    if (::stat(found.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    path = std::move(found);
    return true;
}

bool FindDataFile(DATAFILE* df) {
    return df && FindFileNoCase(df->szPath);
}

int OpenWithRetry(DATAFILE* df, int access, int sharing) {
    if (!df) return 0;
    if (df->hFile >= 0) return 1;

    if (access == OF_EXIST) {
        // Existence only: another process's hold does not hide the file.
        if (df->fNoFile) return 0;
        if (FindDataFile(df)) return 1;
        df->nErrCode = df->szPath.size() > kMaxPathLen ? kErrNameTooLong : kErrFileNotFound;
        return 0;
    }
    if (access == OF_DELETE) {
        if (!df->fNoFile && !df->szPath.empty()) ::unlink(df->szPath.c_str());
        df->hFile = -1;
        return 1;
    }
    int64_t size = -1;
    if (access == OF_CREATE) {
        if (df->fNoFile || df->szPath.empty() || df->szPath.size() > kMaxPathLen) {
            df->nErrCode = df->szPath.size() > kMaxPathLen ? kErrNameTooLong : kErrPathNotFound;
            return 0;
        }
        // Created when missing; an existing file keeps its contents.
        int fd = ::open(df->szPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            df->nErrCode = ErrnoToCode(errno);
            return 0;
        }
        df->hFile = fd;
        df->lockType = kNoLock;
    } else {
        for (;;) {
            int fd = TryOpen(df, access, sharing, &size);
            if (fd >= 0) {
                df->hFile = fd;
                break;
            }
            if (!Retryable(df->nErrCode)) return 0;
            if (!WaitForFile(df)) return 0;
        }
    }
    df->lastRec = 0;
    df->outOfOrderReads = 0;
    df->bufLen = 0;
    // Under a whole-file lock nobody can change the size taken at the open.
    df->knownSize = df->lockType != kNoLock ? size : -1;
    if (df->fReuseBuf && df->keptBufLen <= df->readBuf.size()) {
        // The kept descriptor's records are the file as it still is.
        df->bufStart = df->keptBufStart;
        df->bufLen = df->keptBufLen;
    }
    df->fReuseBuf = false;
    if (trace::On(trace::Family::FileHandle)) trace::Printf("\r\nOpen: %s", df->szPath.c_str());
    return 1;
}

bool IsCompatibleOpen(const DATAFILE* df, int access, int sharing) {
    if (!df) return false;
    if (access == OF_DELETE || access == OF_CREATE) return false;
    const int had = df->nOpenAccess;
    switch (access & kAccessMask) {
        case OF_READWRITE:
        case OF_WRITE:
            if (had != OF_READWRITE) return false;
            break;
        case OF_READ:
            if (access == OF_EXIST) break;  // existence passes the access step
            if (had != OF_READ && had != OF_READWRITE) return false;
            break;
    }
    const int hadShare = df->nOpenShare & kShareMask;
    switch (sharing & kShareMask) {
        case OF_SHARE_EXCLUSIVE:
            return hadShare == OF_SHARE_EXCLUSIVE;
        case OF_SHARE_DENY_WRITE:
            return hadShare == OF_SHARE_EXCLUSIVE || hadShare == OF_SHARE_DENY_WRITE;
        case OF_SHARE_DENY_READ:
            return hadShare == OF_SHARE_EXCLUSIVE || hadShare == OF_SHARE_DENY_READ;
        default:
            return true;
    }
}

int OpenDataFile(DATAFILE* df, int access, int sharing) {
    if (!df) return 0;
    int ok;
    if (df->hFile >= 0 || df->nOpenCount >= 1) {
        ok = IsCompatibleOpen(df, access, sharing) ? 1 : 0;
    } else {
        if (access == OF_CREATE) {
            if (!OpenWithRetry(df, OF_CREATE, 0)) return 0;
            CloseDescriptor(df);
            access = OF_READWRITE;
        }
        ok = OpenWithRetry(df, access, sharing);
    }
    if (ok && access != OF_EXIST && access != OF_DELETE) {
        if (df->nOpenCount == 0) {
            df->nOpenAccess = access & kAccessMask;
            df->nOpenShare = sharing;
        }
        ++df->nOpenCount;
    }
    return ok;
}

void CloseDataFile(DATAFILE* df) {
    if (!df || df->hFile < 0) return;
    if (--df->nOpenCount <= 0) {
        if (trace::On(trace::Family::FileHandle))
            trace::Printf("\r\nClose: %s", df->szPath.c_str());
        CloseDescriptor(df);
        df->nOpenCount = 0;
    }
    if (df->nOpenCount < 1) df->nOpenAccess = -1;
}

void KeepDescriptor(DATAFILE* df) {
    if (df) ++df->nKeepers;
}

void ForgetDescriptor(DATAFILE* df) {
    if (!df || df->nKeepers <= 0) return;
    if (--df->nKeepers == 0) CloseKept(df);
}

void CloseKeptDescriptors(std::span<DATAFILE> files) {
    for (DATAFILE& df : files) CloseKept(&df);
}

uint32_t RecordCount(DATAFILE* df) {
    if (!df || df->dwRecLen == 0) return 0;
    if (!OpenDataFile(df, OF_READ, OF_SHARE_DENY_NONE)) return 0;
    // Under our whole-file lock the size cannot change: it is taken once.
    off_t end = df->lockType != kNoLock ? df->knownSize : -1;
    if (end < 0) {
        end = ::lseek(df->hFile, 0, SEEK_END);
        if (df->lockType != kNoLock) df->knownSize = end;
    }
    CloseDataFile(df);
    if (end < 0) return 0;
    uint64_t count = static_cast<uint64_t>(end) / df->dwRecLen;
    return count > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(count);
}

uint64_t SeekRecord(DATAFILE* df, uint32_t n) {
    if (!df || n == 0 || df->dwRecLen == 0 || df->hFile < 0) return 0;
    off_t at = ::lseek(df->hFile, static_cast<off_t>(static_cast<uint64_t>(n - 1) * df->dwRecLen),
                       SEEK_SET);
    return at < 0 ? 0 : static_cast<uint64_t>(at);
}

uint32_t ReadRec(DATAFILE* df, uint32_t n, void* buf) {
    if (!df || n == 0 || !buf || df->dwRecLen == 0) return 0;
    if (trace::On(trace::Family::Read)) trace::Printf("\r\nReadRec: %s, %x", df->szPath.c_str(), n);
    // The common case of a scan: the file is held under a whole-file lock
    // and the record is in the read-ahead buffer.
    if (df->hFile >= 0 && df->lockType != kNoLock && df->nOpenCount > 0) {
        const uint64_t off = static_cast<uint64_t>(n - 1) * df->dwRecLen;
        if (FromBuffer(df, off, buf)) {
            df->lastRec = n;
            return df->dwRecLen;
        }
    }
    // A file that cannot be opened reads as no record at once.
    // A file this read opens was just checked for locks against reading.
    const bool fresh = df->hFile < 0;
    if (!OpenDataFile(df, OF_READ, OF_SHARE_DENY_NONE)) return 0;
    uint32_t got = ReadAt(df, n, buf, fresh);
    CloseDataFile(df);
    return got;
}

uint32_t ReadRecordRun(DATAFILE* df, uint32_t n, uint32_t count, void* buf) {
    if (!df || n == 0 || count == 0 || !buf || df->dwRecLen == 0) return 0;
    if (df->hFile < 0 || df->lockType == kNoLock || df->nOpenCount < 1) return 0;
    const uint64_t len = df->dwRecLen;
    const uint64_t off = (n - 1) * len;
    uint64_t want = count * len;
    // The size is known under the lock: no read past the end to find it.
    if (df->knownSize >= 0) {
        const uint64_t size = static_cast<uint64_t>(df->knownSize);
        want = off >= size ? 0 : std::min(want, (size - off) / len * len);
        if (want == 0) return 0;
    }
    ssize_t got = ReadFully(df->hFile, buf, static_cast<size_t>(want), off);
    if (got < 0) {
        df->nErrCode = kErrGeneral;
        return 0;
    }
    return static_cast<uint32_t>(static_cast<uint64_t>(got) / len);
}

int OpenFileSet(std::span<DATAFILE> files, std::span<const OpenRequest> list) {
    // The list up to its end marker.
    size_t used = 0;
    while (used < list.size() && list[used].fileNumber != -1) ++used;
    list = list.first(used);

    auto find = [&](int number) -> const OpenRequest* {
        for (const OpenRequest& r : list)
            if (r.fileNumber == number) return &r;
        return nullptr;
    };

    int order[49 + (kLastGeneratedSlot - kFirstGeneratedSlot + 1)];
    int count = 0;
    for (int n : kOpeningOrder) order[count++] = n;
    for (int n = kFirstGeneratedSlot; n <= kLastGeneratedSlot; ++n) order[count++] = n;

    int opened[sizeof order / sizeof order[0]];
    int nOpened = 0;
    for (int i = 0; i < count; ++i) {
        const int number = order[i];
        if (number < 0 || static_cast<size_t>(number) >= files.size()) continue;
        const OpenRequest* r = find(number);
        if (!r) continue;
        if (!OpenDataFile(&files[number], r->access, r->sharing)) {
            while (nOpened > 0) CloseDataFile(&files[opened[--nOpened]]);
            return 0;
        }
        opened[nOpened++] = number;
    }
    return 1;
}

void CloseFileSet(std::span<DATAFILE> files, std::span<const OpenRequest> list) {
    size_t used = 0;
    while (used < list.size() && list[used].fileNumber != -1) ++used;
    list = list.first(used);
    auto requested = [&](int number) {
        for (const OpenRequest& r : list)
            if (r.fileNumber == number) return true;
        return false;
    };
    for (int n = kLastGeneratedSlot; n >= kFirstGeneratedSlot; --n)
        if (static_cast<size_t>(n) < files.size() && requested(n)) CloseDataFile(&files[n]);
    for (int i = 48; i >= 0; --i) {
        const int n = kOpeningOrder[i];
        if (static_cast<size_t>(n) < files.size() && requested(n)) CloseDataFile(&files[n]);
    }
}

namespace {

// The cancel flag and timeout check of the execution running on this
// thread, if any.
thread_local WaitCancelScope::Watch t_waitCancel;

bool WaitCancelled() {
    const WaitCancelScope::Watch& w = t_waitCancel;
    if (w.flag != nullptr && w.flag->load() == 1) return true;
    return w.expired != nullptr && w.expired(w.context);
}

}  // namespace

WaitCancelScope::WaitCancelScope(const std::atomic<uint16_t>* flag, ExpiredCheck expired,
                                 void* context)
    : previous_(t_waitCancel) {
    t_waitCancel = Watch{flag, expired, context};
}

WaitCancelScope::~WaitCancelScope() {
    t_waitCancel = previous_;
}

int WaitForFile(DATAFILE* /*df*/) {
    // The step is slept in slices, so that a cancel ends it soon.
    constexpr uint32_t kSliceMs = 50;
    uint32_t left = g_waitStepMs.load(std::memory_order_relaxed);
    while (left > 0) {
        if (WaitCancelled()) return 0;
        const uint32_t slice = std::min(left, kSliceMs);
        platform::SleepMs(slice);
        left -= slice;
    }
    return WaitCancelled() ? 0 : 1;
}

void SetWaitStepForTest(uint32_t msec) {
    g_waitStepMs.store(msec, std::memory_order_relaxed);
}

void SetKeptBufferSettleForTest(int64_t seconds) {
    g_keptBufferSettle.store(seconds, std::memory_order_relaxed);
}

void SetLockCallForTest(LockCall call) {
    g_lockCall.store(call ? call : SystemLockCall, std::memory_order_relaxed);
}

const DATAFILE* FindLockFailure(std::span<const DATAFILE> files) {
    for (const DATAFILE& df : files)
        if (df.nErrCode == kErrLockFailed) return &df;
    return nullptr;
}

std::string LockFailureText(const DATAFILE& df) {
    return df.szPath + ": " + std::strerror(df.nSysErr);
}

}  // namespace vantor::store
