#pragma once
// Data file access: the only way the driver reads the application's files.
//
// A data file is a flat file of fixed-length records without a header:
// record n (numbered from 1) is the L bytes at offset (n - 1) * L, where L
// comes from the file set, never from the file. A trailing partial record is
// not counted.
//
// One DATAFILE per file of the company's set (store/fileset.h) remembers the
// path, the record length, the index properties and the open state. Opens are
// reference counted: every successful OpenDataFile is matched by one
// CloseDataFile, and a second open on the same DATAFILE does not reopen the
// file but checks that the requested mode is compatible with the first open.
// ReadRec and RecordCount take and release their own reference, so they work
// whether or not the caller holds the file open; when it does, the one
// operating-system handle is shared by every read.
//
// Sharing modes are emulated with open-file-description locks (fcntl
// F_OFD_*), which conflict between processes and between separate opens of
// one process alike:
//  - a deny-write open holds a shared lock on the whole file, an exclusive or
//    deny-read open an exclusive lock (a shared one when the file is open
//    read-only, as an exclusive lock needs a writable handle);
//  - an open is refused (sharing violation, error code 32) when another open
//    holds a lock that conflicts with its access: any lock against a write
//    access, an exclusive lock against a read access;
//  - a read of a record region that another open has write-locked is refused
//    (lock violation, error code 33).
// Refusals of both kinds are waited for, in steps of WaitForFile, for as long
// as it takes, unless the waiting thread's execution is cancelled (see
// WaitCancelScope): then the open fails or the read returns nothing. Only a
// lock call refused because of another hold (EAGAIN, EACCES) is such a
// refusal; every other failure (missing file, no permission to read it, a
// lock call that fails for another reason: kErrLockFailed) ends the call at
// once.
//
// Reading speed: while a file is held with a whole-file lock (deny-write or
// exclusive), no other process can change it, so sequential reads are served
// from a read-ahead buffer of many records (one system call per buffer, not
// per record); the buffer is dropped when the last reference closes. A read
// that does not follow the previous record (a binary search, a lookup) stays
// a single read of L bytes, and the file size is taken once per open. Without
// a whole-file lock every read is a single read after checking the record's
// region for another process's write lock.
//
// Kept descriptors: a holder that opens a file again and again (a prepared
// statement executed many times) may ask for its descriptor to be kept
// (KeepDescriptor). The last close of a read-only open then releases the
// file's lock and drops its buffer, as any close does, but leaves the
// descriptor open, without any lock, for the next open. That open takes the
// lock of its sharing on the kept descriptor, exactly as on a new one, and
// then checks that the path still names the file the descriptor reads (same
// device and inode, looked up after the lock is taken); the file's size comes
// from that look, under the new lock. When the path names another file (one
// renamed over it) or none, the kept descriptor is closed and the file opened
// anew. So every open sees the file as an open of its own would: records
// written, files replaced or truncated between two opens are all seen, and no
// lock is held between them. A kept descriptor is closed when its last
// holder lets go (ForgetDescriptor), when the record is set up again or named
// afresh, and with the record.
//
// A kept descriptor also keeps what its read-ahead buffer held, with the
// file's stamp (size, modification and change times) looked up under the
// lock the buffer was read under. The next open through the descriptor
// serves reads from it only when the stamp looked up under its own lock is
// the same and the file's last change lay at least kKeptBufferSettle seconds
// before that look (a change within the same clock tick as an earlier one
// could otherwise leave both times as they were); anything written, renamed
// over or cut in between changes the change time, and the file is read
// again.
//
// Files 49 to 138 are not opened by OpenFileSet (they are optional); each
// ReadRec of such a file opens and closes it. A scan that reads many records
// of one should hold it for the scan's length with
// OpenDataFile(df, OF_READ, OF_SHARE_DENY_WRITE) when that succeeds (a missing
// file simply reads as empty), then release it with CloseDataFile: its reads
// then share one handle and the read-ahead buffer.
//
// Every operation takes a DATAFILE pointer; a null pointer makes it do
// nothing and return 0. The data layer records no diagnostics: callers map
// failures to "Cannot open data file", "Cannot find all files in data path"
// or "Data files are wrong version".

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct flock;

namespace vantor::store {

// Access modes, sharing modes and special requests of an open, combined by OR.
constexpr int OF_READ = 0x0000;
constexpr int OF_WRITE = 0x0001;
constexpr int OF_READWRITE = 0x0002;
constexpr int OF_SHARE_COMPAT = 0x0000;
constexpr int OF_SHARE_EXCLUSIVE = 0x0010;
constexpr int OF_SHARE_DENY_WRITE = 0x0020;
constexpr int OF_SHARE_DENY_READ = 0x0030;
constexpr int OF_SHARE_DENY_NONE = 0x0040;
constexpr int OF_DELETE = 0x0200;
constexpr int OF_CREATE = 0x1000;
constexpr int OF_EXIST = 0x4000;

// Error codes left in DATAFILE::nErrCode after a failed open or read.
constexpr uint16_t kErrNone = 0;
constexpr uint16_t kErrFileNotFound = 2;
constexpr uint16_t kErrPathNotFound = 3;
constexpr uint16_t kErrAccessDenied = 5;       // no permission: not waited for
constexpr uint16_t kErrSharingViolation = 32;  // another open holds a conflicting lock
constexpr uint16_t kErrLockViolation = 33;     // the record region is write-locked
constexpr uint16_t kErrGeneral = 31;
// A lock call failed for a reason other than another open's hold (no lock
// service on a network file system, ...): not waited for; the system's
// error number is in DATAFILE::nSysErr.
constexpr uint16_t kErrLockFailed = 167;
constexpr uint16_t kErrNameTooLong = 206;

// Longest full path name a DATAFILE opens: the system's limit (PATH_MAX
// bytes with the terminating NUL).
constexpr size_t kMaxPathLen = PATH_MAX - 1;
// Longest name the driver puts after a folder path: a data file's "8.3" name
// ("ACLMCHGX.DTA") or a temporary file's ("MGD0000.TMP").
constexpr size_t kMaxLeafLen = 12;
// Longest folder path (with its trailing "/") for the data or temporary files.
constexpr size_t kMaxFolderLen = kMaxPathLen - kMaxLeafLen;

// Key types of index files.
constexpr uint8_t kKeyText = 0;
constexpr uint8_t kKeyU32 = 1;
constexpr uint8_t kKeyU16 = 2;
constexpr uint8_t kKeyDouble = 3;

// The whole-file lock a DATAFILE's open holds.
constexpr int kNoLock = 0;
constexpr int kSharedLock = 1;     // deny-write
constexpr int kExclusiveLock = 2;  // exclusive or deny-read on a writable handle

struct DATAFILE {
    int hFile = -1;            // open descriptor, -1 when not open
    uint32_t fDupKeys = 0;     // 1: an index whose keys may repeat
    uint8_t bKeyType = 0;      // kKeyText, kKeyU32, kKeyU16 or kKeyDouble
    uint32_t dwRecLen = 0;     // record length L; 0 = not set up
    uint32_t dwCurPos = 0;     // index entry last found or stepped to; 0 = none
    int32_t nOpenAccess = -1;  // access of the first open in force, -1 when not open
    int32_t nOpenShare = 0;    // sharing of that first open
    int32_t nOpenCount = 0;    // opens not yet matched by a close
    std::string szPath;        // full path name
    uint16_t nErrCode = 0;     // error code of the last failed open or read
    int nSysErr = 0;           // the system's error number behind kErrLockFailed
    // No file behind this slot: it opens as an empty file (a numbered output
    // file that does not exist yet, a chart sequence without charts).
    bool fNoFile = false;

    // Read-ahead buffer, used only while a whole-file lock is held.
    int lockType = 0;  // lock held on the whole file: kNoLock, kSharedLock, kExclusiveLock
    std::vector<uint8_t> readBuf;  // records [bufStart, bufStart + bufLen)
    uint64_t bufStart = 0;         // file offset of readBuf[0]
    size_t bufLen = 0;             // valid bytes in readBuf
    uint32_t lastRec = 0;          // record number of the last read, 0 after an open
    uint32_t outOfOrderReads = 0;  // reads out of record order since the open
    int64_t knownSize = -1;        // file size taken under the whole-file lock, -1 = not yet
    bool fRegionsFree = false;     // the open found no lock against reading: the first
                                   // read skips the look at its record's region

    // The identity of the open descriptor's file (device, inode).
    uint64_t fileDev = 0;
    uint64_t fileIno = 0;
    bool fReadOnly = false;  // the open descriptor was opened for reading only
    // A descriptor kept, without any lock, after the last close (-1: none), the
    // identity of its file, and the holders that asked for it to be kept.
    int hKept = -1;
    uint64_t keptDev = 0;
    uint64_t keptIno = 0;
    int32_t nKeepers = 0;

    // The file's stamp as looked up under this open's lock through a kept
    // descriptor, when that change had settled (fStamped); and the buffer's
    // records kept at the last close with the stamp they were read under.
    struct Stamp {
        int64_t size = -1;
        int64_t mtimeSec = 0, mtimeNsec = 0;
        int64_t ctimeSec = 0, ctimeNsec = 0;
        bool operator==(const Stamp&) const = default;
    };
    Stamp openStamp;
    bool fStamped = false;
    Stamp keptStamp;
    bool fKeptBuf = false;
    uint64_t keptBufStart = 0;
    size_t keptBufLen = 0;
    bool fReuseBuf = false;  // this open found the kept records still current

    DATAFILE() = default;
    DATAFILE(const DATAFILE&) = delete;
    DATAFILE& operator=(const DATAFILE&) = delete;
    DATAFILE(DATAFILE&& o) noexcept;
    DATAFILE& operator=(DATAFILE&& o) noexcept;
    ~DATAFILE();
};

// Resets the record to its not-set-up state (closing a descriptor that is
// still open or kept; no holder stays counted). Returns 1 (0 for a null
// pointer).
int InitialiseFile(DATAFILE* df);
// Stores the full path name (nothing when path is null); a kept descriptor
// of another name is closed.
void SetFileName(DATAFILE* df, const char* path);
void SetRecordLength(DATAFILE* df, uint32_t len);
uint32_t GetRecordLength(const DATAFILE* df);
void SetFileHandle(DATAFILE* df, int handle);

// The operating-system open with the waiting rule: a refusal because another
// open holds a conflicting lock is waited for (WaitForFile) and retried
// without limit; any other failure returns 0 at once with nErrCode set.
// OF_EXIST answers whether the file exists (1) without leaving it open;
// OF_DELETE removes the file and always gives 1. With the "FileHandle" trace
// family on, a successful open writes "\r\nOpen: <path>". Nothing is opened
// when the handle is already valid.
int OpenWithRetry(DATAFILE* df, int access, int sharing);

// Whether a further open with this access and sharing is compatible with the
// first open still in force (the rules of the counted open).
bool IsCompatibleOpen(const DATAFILE* df, int access, int sharing);

// The reference-counted open every reader uses. When the file is already open
// (or counted) nothing is opened and the result is IsCompatibleOpen; an
// incompatible request gives 0 and leaves the existing open untouched.
// OF_CREATE creates the file when missing (an existing file is never
// truncated) and then opens it read-write. On success the count grows by one,
// except for OF_EXIST and OF_DELETE, which are never counted.
int OpenDataFile(DATAFILE* df, int access, int sharing);

// The reference-counted close: the last close writes "\r\nClose: <path>"
// ("FileHandle" family), releases the lock and closes the descriptor. Closing
// a DATAFILE whose handle is -1 changes nothing.
void CloseDataFile(DATAFILE* df);

// Asks that the descriptor be kept between opens (see above); every call is
// matched by one ForgetDescriptor.
void KeepDescriptor(DATAFILE* df);
// Ends a holder's KeepDescriptor; after the last one a kept descriptor is
// closed at once (an open one is closed by its last close).
void ForgetDescriptor(DATAFILE* df);
// Closes every kept descriptor of a file set (holders stay counted: a later
// close keeps its descriptor again).
void CloseKeptDescriptors(std::span<DATAFILE> files);

// Number of whole records (file size / L); 0 when L is 0 or the file cannot
// be opened (so a missing optional file reads as empty).
uint32_t RecordCount(DATAFILE* df);

// Positions the open descriptor at record n; returns the new offset, 0 when n
// or L is 0 or the file is not open.
uint64_t SeekRecord(DATAFILE* df, uint32_t n);

// Reads record n (L bytes) into buf and returns the number of bytes read:
// L for a whole record, fewer (down to 0) at or beyond the end of the file.
// Returns 0 at once when n is 0, buf is null, L is 0 or the file cannot be
// opened. A region write-locked by another process is waited for. With the
// "Read" trace family on it writes "\r\nReadRec: <path>, <n in hex>".
uint32_t ReadRec(DATAFILE* df, uint32_t n, void* buf);

// Reads whole records from record n on, as many as fit `count` records, into
// buf with one read, for a scan that keeps its own buffer of records read in
// order: returns how many whole records it read (fewer at the end of the
// file, 0 at or past it). Only while the caller holds the file open under a
// whole-file lock, when nobody can change it; otherwise 0 at once, and the
// caller reads record by record with ReadRec.
uint32_t ReadRecordRun(DATAFILE* df, uint32_t n, uint32_t count, void* buf);

// One entry of an open request list. A list may end early with an entry whose
// file number is -1.
struct OpenRequest {
    int32_t fileNumber;
    int32_t access;
    int32_t sharing;
};

// Opens every requested file in the fixed opening order (files 0 to 48 in the
// order of the opening table, then the generated-file slots 139 to 143);
// requested files 49 to 138 are not opened here. All or nothing: when one
// open fails, the files this call opened are closed again in reverse order
// and the result is 0 (the caller reports "Cannot open data file").
// `files` is the connection's DATAFILE array, indexed by file number.
int OpenFileSet(std::span<DATAFILE> files, std::span<const OpenRequest> list);

// Closes every requested file of the set in the reverse of the opening order.
void CloseFileSet(std::span<DATAFILE> files, std::span<const OpenRequest> list);

// One wait step while another process holds a file or a record region:
// 3000 ms (the window-message pump of other platforms has no counterpart
// here). Returns 1, or 0 at once when the calling thread's cancel flag (see
// WaitCancelScope) asks for a cancel: the caller then stops waiting.
int WaitForFile(DATAFILE* df);

// While it lives, waits for files and records on this thread end when `flag`
// holds 1 (a statement's pending cancel), so that a cancel from another
// thread ends an execution that waits for a file another program holds; and
// when `expired(context)`, asked between the wait's slices, says the
// execution's time is up (its query timeout).
class WaitCancelScope {
public:
    using ExpiredCheck = bool (*)(void* context);
    explicit WaitCancelScope(const std::atomic<uint16_t>* flag, ExpiredCheck expired = nullptr,
                             void* context = nullptr);
    ~WaitCancelScope();
    WaitCancelScope(const WaitCancelScope&) = delete;
    WaitCancelScope& operator=(const WaitCancelScope&) = delete;

    struct Watch {
        const std::atomic<uint16_t>* flag = nullptr;
        ExpiredCheck expired = nullptr;
        void* context = nullptr;
    };

private:
    Watch previous_;
};

// For tests: the length of one wait step in milliseconds (default 3000).
void SetWaitStepForTest(uint32_t msec);

// Seconds a file's last change must lie in the past before a kept
// descriptor's buffer is served again without reading the file.
constexpr int64_t kKeptBufferSettle = 2;
// For tests: another settling time (kKeptBufferSettle restores it).
void SetKeptBufferSettleForTest(int64_t seconds);

// The lock call (fcntl with F_OFD_GETLK or F_OFD_SETLK). Tests put a failing
// one in place; null puts the system's back.
using LockCall = int (*)(int fd, int cmd, struct flock* lock);
void SetLockCallForTest(LockCall call);

// The first file of the set whose last open or read failed because a lock
// call failed (kErrLockFailed), or null.
const DATAFILE* FindLockFailure(std::span<const DATAFILE> files);
// "<path>: <the system's reason>" for such a file.
std::string LockFailureText(const DATAFILE& df);

// Finds a file by its full path name: true when it exists as named, or when
// its directory holds an entry whose name equals the last path component
// without regard to case; then `path` is replaced by that entry's name (the
// first such in byte order). Paths longer than kMaxPathLen are never found.
bool FindFileNoCase(std::string& path);

// The same for a DATAFILE's path, which is updated to the name found.
bool FindDataFile(DATAFILE* df);

}  // namespace vantor::store
