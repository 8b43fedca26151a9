#pragma once
// RESULTFILE: one temporary file of a statement (the row index, result file A,
// result file B or the join-record file). A headerless sequence of fixed-length
// records; record r lies at byte r x record length.
//
// Writes and reads are buffered, so appending or reading rows in order costs
// no system call per row: appends collect in a write buffer flushed in large
// blocks, reads are served from a block read ahead. A read first writes out
// any pending appends, a write drops the read-ahead block.

#include <cstdint>
#include <string>
#include <vector>

#include "driver/errors.h"

namespace vantor::exec {

// Outcome of a read: a short read (past the end of the file) is the end of the
// data, never an error.
enum class ReadResult { Ok, NoData };

// Open modes (the platform's access values).
constexpr int kOpenRead = 0;
constexpr int kOpenReadWrite = 2;

struct RESULTFILE {
    std::string path;   // full path name; the file is created empty with the statement
    int fd = -1;        // -1 when closed
    uint32_t rows = 0;  // records appended since the file was opened for writing
    uint16_t recLen = 0;

    RESULTFILE() = default;
    RESULTFILE(const RESULTFILE&) = delete;
    RESULTFILE& operator=(const RESULTFILE&) = delete;
    ~RESULTFILE();

    bool IsOpen() const { return fd >= 0; }

    // Reopens the file by its path (a file that is open is closed first,
    // pending writes going out); reads and writes start at byte 0. Fails with
    // "Cannot open result file". The read-write descriptor of the last close
    // of the same path is used again instead of a new open.
    Err Open(int mode);
    // Writes out pending appends and closes. "Disk full, writing result file"
    // when they could not be written (the file is closed all the same). A
    // read-write descriptor is kept for the next Open of the same path (while
    // the process keeps fewer than kMaxKept), so an execution that reopens
    // its files costs no system call for it.
    Err Close();

    // Closes the file dropping pending appends. Without `keep` the descriptor
    // kept for reuse goes too (the statement is going away or the file is to
    // be removed); with it a read-write descriptor stays for the next Open.
    void Discard(bool keep = false);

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

    // Reads n bytes at offset; NoData when the file ends before them.
    ReadResult Read(uint64_t offset, void* out, size_t n);
    ReadResult ReadRecord(uint32_t r, void* out) {
        return Read(static_cast<uint64_t>(r) * recLen, out, recLen);
    }

    // Size of the read-ahead block and of the write buffer.
    static constexpr size_t kBufferSize = 64 * 1024;
    // Most descriptors kept for reuse in the process at once; beyond them a
    // close closes.
    static constexpr int kMaxKept = 64;
    static int KeptDescriptors();

private:
    // Keeps the open descriptor for the next Open when it is read-write and
    // the process keeps fewer than kMaxKept, else closes it.
    void Keep();
    void DropSpare();
    // Writes n bytes at pos, keeping the known size up to date.
    bool WriteOut(const void* data, size_t n, uint64_t pos);

    int spare_ = -1;             // read-write descriptor kept by Close for the next Open
    std::string sparePath_;      // the path spare_ was opened by
    bool readWrite_ = false;     // fd was opened read-write
    int64_t size_ = -1;          // the file's size when known (only this statement writes it)
    std::vector<uint8_t> wbuf_;  // pending appends, to go to byte wpos_
    size_t wlen_ = 0;
    uint64_t wpos_ = 0;
    std::vector<uint8_t> rbuf_;  // bytes of the file from rstart_ on
    size_t rlen_ = 0;
    uint64_t rstart_ = 0;
};

// Writes all n bytes at offset, retrying partial writes; false when the
// device refused (full disk, file size limit, I/O error).
bool WriteAllAt(int fd, const void* data, size_t n, uint64_t offset);
// Reads up to n bytes at offset, retrying partial reads; the bytes read (fewer
// at the end of the file), or -1 on an error.
long ReadFullAt(int fd, void* out, size_t n, uint64_t offset);

}  // namespace vantor::exec
