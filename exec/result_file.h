#pragma once
// RESULTFILE: one temporary file of a statement (the row index, result file A,
// result file B or the join-record file). A headerless sequence of fixed-length
// records; record r lies at byte r x record length.
//
// Writes and reads are buffered, so appending or reading rows in order costs
// no system call per row: appends collect in a write buffer flushed in large
// blocks, reads are served from a block read ahead. A read first writes out
// any pending appends, a write drops the read-ahead block.
//
// The file has no name on disk: it is made nameless in its folder and lives
// on its descriptor, which Close keeps for the next Open, so whatever ends
// the process (even SIGKILL) leaves nothing behind.
//
// Small contents stay in memory: until what is written reaches beyond the
// memory bound (MemoryBound), the bytes live in a block of the record and
// no write, read or truncation reaches the file; the first write beyond the
// bound moves them to the file, where they stay until Discard. A result of a
// few rows (a key lookup) so costs no system call at all.

#include <cstdint>
#include <string>
#include <vector>

#include "base/errors.h"

namespace vantor::exec {

// Outcome of a read: a short read (past the end of the file) is the end of the
// data, never an error.
enum class ReadResult { Ok, NoData };

// Open modes (the platform's access values).
constexpr int kOpenRead = 0;
constexpr int kOpenReadWrite = 2;

struct RESULTFILE {
    // "<dir>/MGDxxxx.TMP" or ".000" to ".002": the folder the file is made in
    // and the name the trace shows. The file itself has no name on disk.
    std::string path;
    // The file's descriptor while it is open and its contents are in the
    // file, else -1 (IsOpen tells whether it is open).
    int fd = -1;
    uint32_t rows = 0;  // records appended since the file was opened for writing
    uint16_t recLen = 0;

    RESULTFILE() = default;
    RESULTFILE(const RESULTFILE&) = delete;
    RESULTFILE& operator=(const RESULTFILE&) = delete;
    ~RESULTFILE();

    bool IsOpen() const { return open_; }
    // Whether the contents are in the file rather than in memory.
    bool OnDisk() const { return onDisk_; }

    // Makes the nameless file in the folder of `path` when the record holds
    // none. Fails with "Cannot open result file".
    Err Create();
    // Opens the file: the one made before, with what was written to it (a
    // file closed by Close keeps its contents for the next Open), else a new
    // empty one. Reads and writes start at byte 0; an open file is closed
    // first, pending writes going out. Fails with "Cannot open result file".
    // The mode is the caller's intent only: the descriptor is read-write.
    Err Open(int mode);
    // Writes out pending appends and closes. "Disk full, writing result file"
    // when they could not be written. The file and its contents stay for the
    // next Open.
    Err Close();

    // Closes the file dropping pending appends; its contents are no longer
    // needed. Without `keep` the file goes (the statement is going away).
    // With it the file stays for the next execution while the process holds
    // fewer than kMaxIdle files so, else it goes and the next Open makes a
    // new one: a client that keeps hundreds of idle statements does not run
    // out of descriptors.
    void Discard(bool keep = false);

    // The descriptor of the file, open or closed; -1 when none is made.
    int Descriptor() const { return file_; }

    // Appends one record (recLen bytes) at the write position; rows grows by 1.
    Err Append(const void* record);
    // Writes bytes at the write position without counting a row.
    Err Write(const void* data, size_t n);
    // Moves the write position (pending appends go out first).
    Err SeekWrite(uint64_t offset);
    uint64_t WritePosition() const { return wpos_ + wlen_; }
    // Writes out pending appends and cuts the file at the write position.
    Err Truncate();
    Err Flush();
    // Writes out pending appends and moves contents held in memory to the
    // file, for a reader of the descriptor itself (fd); they stay there until
    // Discard. "Disk full, writing result file" when they could not be written.
    Err MoveToDisk();

    // Reads n bytes at offset; NoData when the file ends before them.
    ReadResult Read(uint64_t offset, void* out, size_t n);
    ReadResult ReadRecord(uint32_t r, void* out) {
        return Read(static_cast<uint64_t>(r) * recLen, out, recLen);
    }

    // Size of the read-ahead block and of the write buffer.
    static constexpr size_t kBufferSize = 64 * 1024;
    // Most files the process keeps made for statements between executions.
    static constexpr int kMaxIdle = 64;
    // Files made and not yet released, by all statements of the process.
    static int HeldFiles();

    // Bytes of contents kept in memory before they go to the file.
    static constexpr size_t kMemoryBound = 64 * 1024;
    static size_t MemoryBound();
    // For tests: another bound (0 sends every byte to the file); the default
    // comes back with kMemoryBound.
    static void SetMemoryBoundForTest(size_t bytes);

private:
    void Release();
    // Writes n bytes at pos, in memory while they fit the bound, else to the
    // file, keeping the known size up to date.
    bool WriteOut(const void* data, size_t n, uint64_t pos);
    // Moves the contents held in memory to the file (made when there is none).
    bool Spill();

    int file_ = -1;              // the nameless file, -1 when none is made
    int64_t size_ = -1;          // the file's size when known (only this statement writes it)
    std::vector<uint8_t> wbuf_;  // pending appends, to go to byte wpos_
    size_t wlen_ = 0;
    uint64_t wpos_ = 0;
    std::vector<uint8_t> rbuf_;  // bytes of the file from rstart_ on
    size_t rlen_ = 0;
    uint64_t rstart_ = 0;
    bool open_ = false;
    bool onDisk_ = false;       // the contents are in the file, not in mem_
    std::vector<uint8_t> mem_;  // the contents while they fit the memory bound
};

// Writes all n bytes at offset, retrying partial writes; false when the
// device refused (full disk, file size limit, I/O error).
bool WriteAllAt(int fd, const void* data, size_t n, uint64_t offset);
// Reads up to n bytes at offset, retrying partial reads; the bytes read (fewer
// at the end of the file), or -1 on an error.
long ReadFullAt(int fd, void* out, size_t n, uint64_t offset);

}  // namespace vantor::exec
