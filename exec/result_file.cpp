// Buffered record I/O on a statement's temporary files.

#include "exec/result_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/tempfile.h"

namespace vantor::exec {

// Loops until every byte is written, since pwrite may write only part; EINTR retries, and a failed
// or zero-byte write returns false with an unknown part already written.
bool WriteAllAt(int fd, const void* data, size_t n, uint64_t offset) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        ssize_t w = ::pwrite(fd, p, n, static_cast<off_t>(offset));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
        offset += static_cast<uint64_t>(w);
    }
    return true;
}

// Returns the bytes read, fewer than n when the file ends first (a zero read), or -1 on an error
// other than EINTR; each retry reads at offset plus what has come so far.
long ReadFullAt(int fd, void* out, size_t n, uint64_t offset) {
    auto* p = static_cast<uint8_t*>(out);
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::pread(fd, p + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return static_cast<long>(got);
}

namespace {

// Files held by all statements of the process together.
std::atomic<int> g_held{0};
// Bytes a file keeps in memory before its contents go to disk.
std::atomic<size_t> g_memoryBound{RESULTFILE::kMemoryBound};

// The folder part with its trailing slash, so "/tmp/q.res" gives "/tmp/"; a path without a slash
// gives "./".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

}  // namespace

int RESULTFILE::HeldFiles() {
    return g_held.load();
}

size_t RESULTFILE::MemoryBound() {
    return g_memoryBound.load(std::memory_order_relaxed);
}

void RESULTFILE::SetMemoryBoundForTest(size_t bytes) {
    g_memoryBound.store(bytes, std::memory_order_relaxed);
}

RESULTFILE::~RESULTFILE() {
    Release();
}

// Leaves no descriptor and an unknown size; the held count drops only when a file was actually
// held, matching the increment in Create.
void RESULTFILE::Release() {
    fd = -1;
    size_ = -1;
    if (file_ < 0) return;
    ::close(file_);
    file_ = -1;
    g_held.fetch_sub(1);
}

// Makes the file once and keeps it across opens; its size starts known at zero.
Err RESULTFILE::Create() {
    if (file_ >= 0) return Err::None;
    if (path.empty()) return Err::CannotOpenResultFile;
    file_ = platform::CreateNamelessFile(FolderOf(path), path);
    if (file_ < 0) return Err::CannotOpenResultFile;
    g_held.fetch_add(1);
    size_ = 0;
    return Err::None;
}

// The mode is ignored. Reopening flushes and closes first and restarts writing at offset 0;
// earlier contents stay until overwritten or truncated.
Err RESULTFILE::Open(int /*mode*/) {
    if (open_) Close();
    wpos_ = 0;
    wlen_ = 0;
    rlen_ = 0;
    rstart_ = 0;
    // Made even while the contents fit in memory, so that a folder that
    // cannot take the file fails the open, not a later write.
    if (Create() != Err::None) return Err::CannotOpenResultFile;
    open_ = true;
    // fd is the descriptor only once the contents are on disk; while they are in memory it stays
    // -1.
    fd = onDisk_ ? file_ : -1;
    if (wbuf_.size() != kBufferSize) wbuf_.resize(kBufferSize);
    if (rbuf_.size() != kBufferSize) rbuf_.resize(kBufferSize);
    return Err::None;
}

// Flushes buffered bytes but keeps the contents, in memory or on disk, for a later Open.
Err RESULTFILE::Close() {
    Err e = Err::None;
    if (open_) e = Flush();
    open_ = false;
    fd = -1;
    wlen_ = 0;
    rlen_ = 0;
    return e;
}

// Drops the contents; the descriptor is kept for reuse only when keep is set and the process holds
// no more than kMaxIdle files.
void RESULTFILE::Discard(bool keep) {
    wlen_ = 0;
    rlen_ = 0;
    open_ = false;
    fd = -1;
    // The next contents start in memory again.
    onDisk_ = false;
    mem_.clear();
    if (!keep || g_held.load() > kMaxIdle) Release();
}

Err RESULTFILE::Flush() {
    if (wlen_ == 0) return Err::None;
    // wpos_ advances even on failure, so the error is reported and later bytes still land at the
    // offsets they were meant for.
    bool ok = open_ && WriteOut(wbuf_.data(), wlen_, wpos_);
    wpos_ += wlen_;
    wlen_ = 0;
    return ok ? Err::None : Err::DiskFullWritingResultFile;
}

Err RESULTFILE::Write(const void* data, size_t n) {
    if (!open_) return Err::DiskFullWritingResultFile;
    rlen_ = 0;  // the read-ahead block may hold what is overwritten
    const auto* p = static_cast<const uint8_t*>(data);
    if (n >= kBufferSize) {  // a large block goes straight out
        Err e = Flush();
        if (e != Err::None) return e;
        if (!WriteOut(p, n, wpos_)) return Err::DiskFullWritingResultFile;
        wpos_ += n;
        return Err::None;
    }
    // A piece that would overflow the buffer sends the buffered bytes out first, so the file's
    // order matches the order of calls.
    if (wlen_ + n > kBufferSize) {
        Err e = Flush();
        if (e != Err::None) return e;
    }
    std::memcpy(wbuf_.data() + wlen_, p, n);
    wlen_ += n;
    return Err::None;
}

// rows counts each record whose write was accepted, whether buffered or written out.
Err RESULTFILE::Append(const void* record) {
    Err e = Write(record, recLen);
    if (e == Err::None) ++rows;
    return e;
}

// Buffered bytes are flushed at the old position before the write position moves, or they would
// land at the new one.
Err RESULTFILE::SeekWrite(uint64_t offset) {
    Err e = Flush();
    wpos_ = offset;
    return e;
}

Err RESULTFILE::Truncate() {
    Err e = Flush();
    if (e != Err::None) return e;
    if (!open_) return Err::DiskFullWritingResultFile;
    rlen_ = 0;
    // Contents still in memory are cut by resizing; otherwise they are spilled and the file
    // truncated to wpos_, with size_ set to -1 when that fails.
    if (!onDisk_ && wpos_ <= MemoryBound()) {
        mem_.resize(static_cast<size_t>(wpos_));
        return Err::None;
    }
    if (!Spill()) return Err::DiskFullWritingResultFile;
    if (size_ == static_cast<int64_t>(wpos_)) return Err::None;  // already that long
    int r;
    do {
        r = ::ftruncate(fd, static_cast<off_t>(wpos_));
    } while (r < 0 && errno == EINTR);
    size_ = r == 0 ? static_cast<int64_t>(wpos_) : -1;
    return r == 0 ? Err::None : Err::DiskFullWritingResultFile;
}

Err RESULTFILE::MoveToDisk() {
    Err e = Flush();
    if (e != Err::None) return e;
    return Spill() ? Err::None : Err::DiskFullWritingResultFile;
}

bool RESULTFILE::Spill() {
    if (onDisk_) return true;
    if (Create() != Err::None) return false;
    // The file may still hold an earlier execution's bytes beyond these.
    int r;
    do {
        r = ::ftruncate(file_, static_cast<off_t>(mem_.size()));
    } while (r < 0 && errno == EINTR);
    // On failure onDisk_ stays false and the contents stay in memory; only the known size is lost.
    if (r != 0 || (!mem_.empty() && !WriteAllAt(file_, mem_.data(), mem_.size(), 0))) {
        size_ = -1;
        return false;
    }
    size_ = static_cast<int64_t>(mem_.size());
    onDisk_ = true;
    if (open_) fd = file_;
    mem_.clear();
    return true;
}

bool RESULTFILE::WriteOut(const void* data, size_t n, uint64_t pos) {
    // Stays in memory while the write ends within MemoryBound, a resize zero-filling any gap; with
    // a bound of 4096, 100 bytes at 4000 end at 4100, so the whole memory copy spills and this
    // write goes to the file.
    if (!onDisk_) {
        if (pos + n <= MemoryBound()) {
            if (mem_.size() < pos + n) mem_.resize(static_cast<size_t>(pos + n));
            if (n > 0) std::memcpy(mem_.data() + pos, data, n);
            return true;
        }
        if (!Spill()) return false;
    }
    if (!WriteAllAt(file_, data, n, pos)) {
        size_ = -1;  // part of it may have been written
        return false;
    }
    // size_ only grows while the length is known; once -1 it stays so until Truncate or Spill sets
    // it.
    if (size_ >= 0) size_ = std::max<int64_t>(size_, static_cast<int64_t>(pos + n));
    return true;
}

ReadResult RESULTFILE::Read(uint64_t offset, void* out, size_t n) {
    if (!open_) return ReadResult::NoData;
    // Pending writes are flushed first so a read sees them; a failed flush reads nothing.
    if (wlen_ > 0 && Flush() != Err::None) return ReadResult::NoData;
    auto* dst = static_cast<uint8_t*>(out);
    if (!onDisk_) {
        // Compared as n > size - offset so that offset + n cannot overflow.
        if (offset > mem_.size() || n > mem_.size() - offset) return ReadResult::NoData;
        if (n > 0) std::memcpy(dst, mem_.data() + offset, n);
        return ReadResult::Ok;
    }
    // Served from the read-ahead block when it holds all of it.
    if (offset >= rstart_ && offset + n <= rstart_ + rlen_) {
        std::memcpy(dst, rbuf_.data() + (offset - rstart_), n);
        return ReadResult::Ok;
    }
    if (n > kBufferSize / 2) {  // large records are read directly
        long got = ReadFullAt(fd, dst, n, offset);
        return got == static_cast<long>(n) ? ReadResult::Ok : ReadResult::NoData;
    }
    // The block starts a little before the bytes asked for, so that reading
    // backwards (scrolling) is served from it too.
    const uint64_t start = offset - std::min<uint64_t>(offset, kBufferSize / 4);
    long got = ReadFullAt(fd, rbuf_.data(), kBufferSize, start);
    if (got < 0) {
        rlen_ = 0;
        return ReadResult::NoData;
    }
    rstart_ = start;
    rlen_ = static_cast<size_t>(got);
    // A file that ends early leaves the block shorter than the bytes asked for: NoData, though the
    // block is kept for later reads.
    if (offset + n > rstart_ + rlen_) return ReadResult::NoData;
    std::memcpy(dst, rbuf_.data() + (offset - rstart_), n);
    return ReadResult::Ok;
}

}  // namespace vantor::exec
