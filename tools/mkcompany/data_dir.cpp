// The data directory being written and its buffered record writers.

#include "tools/mkcompany/data_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vantor::mkcompany {

namespace {

// Creates the output directory and writes its files as fixed-length records. The DataDir
// constructor makes or opens the directory, refuses one that holds anything, and keeps its
// descriptor. Each FileWriter obtains its file from DataDir::CreateFile and buffers appended
// records, writing them out once about 1 MiB has built up. Close must be called to write the
// remaining buffer, because the destructor only closes the descriptor. DataDir records every name
// it creates, so CreateRemainingFiles can skip those names and RemoveCreatedFiles can delete them.
constexpr size_t kBufferBytes = 1 << 20;

// Reads errno, so it must be called straight after the failing call, before anything else can
// change errno.
std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace

FileWriter::FileWriter(DataDir& dir, std::string name, uint32_t record_length)
    : name_(std::move(name)), record_length_(record_length) {
    fd_ = dir.CreateFile(name_);
    // A flush happens once the buffer reaches kBufferBytes, so appending one record at a time
    // never grows the buffer past this reserve.
    buffer_.reserve(kBufferBytes + record_length);
}

FileWriter::~FileWriter() {
    if (fd_ >= 0) ::close(fd_);
}

void FileWriter::Append(const Record& rec) {
    if (rec.size() != record_length_)
        throw std::logic_error(name_ + ": record of " + std::to_string(rec.size()) +
                               " bytes, file holds " + std::to_string(record_length_));
    AppendBlock(rec.data(), 1);
}

void FileWriter::AppendBlock(const uint8_t* bytes, size_t n) {
    if (fd_ < 0) throw std::logic_error(name_ + ": written after close");
    // A block of n records is n * record_length_ bytes, so the byte count of the input must be a
    // multiple of the record length.
    buffer_.insert(buffer_.end(), bytes, bytes + n * record_length_);
    records_ += static_cast<uint32_t>(n);
    if (buffer_.size() >= kBufferBytes) Flush();
}

void FileWriter::Flush() {
    size_t done = 0;
    // write may store only part of the buffer, so the loop resumes from done, and a call
    // interrupted by a signal is retried.
    while (done < buffer_.size()) {
        ssize_t w = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(SystemError("cannot write " + name_));
        }
        done += static_cast<size_t>(w);
    }
    buffer_.clear();
}

void FileWriter::Close() {
    if (fd_ < 0) return;
    Flush();
    int fd = fd_;
    // Set before close, so a failed close is not repeated by the destructor and any later append
    // throws.
    fd_ = -1;
    if (::close(fd) != 0) throw std::runtime_error(SystemError("cannot close " + name_));
}

DataDir::DataDir(const std::string& path) : path_(path) {
    if (path_.empty()) throw std::runtime_error("no data directory given");
    while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
    if (::mkdir(path_.c_str(), 0755) != 0 && errno != EEXIST)
        throw std::runtime_error(SystemError("cannot create " + path_));
    fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error(SystemError("cannot open directory " + path_));
    // fdopendir takes ownership of the descriptor it is given and closedir closes it, so it reads
    // from a duplicate and fd_ stays open.
    int probe = ::dup(fd_);
    DIR* d = probe >= 0 ? ::fdopendir(probe) : nullptr;
    if (!d) throw std::runtime_error(SystemError("cannot read directory " + path_));
    bool empty = true;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(d);
    if (!empty)
        throw std::runtime_error(path_ +
                                 " is not empty: the generator writes only into an "
                                 "empty or new directory");
    path_ += '/';
}

DataDir::~DataDir() {
    if (fd_ >= 0) ::close(fd_);
}

int DataDir::CreateFile(const std::string& name) {
    // With no '/' and no "." or "..", openat can only create a name directly inside this
    // directory.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        throw std::logic_error("bad file name " + name);
    int fd =
        ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error(SystemError("cannot create " + path_ + name));
    // A name is added only after the create succeeds, so RemoveCreatedFiles never deletes a file
    // this run did not make.
    created_.push_back(name);
    return fd;
}

std::unique_ptr<FileWriter> DataDir::Open(FileNo n) {
    const FileSpec& f = kFileSet[n];
    return std::make_unique<FileWriter>(*this, f.name, f.record_length);
}

std::unique_ptr<FileWriter> DataDir::Open(const std::string& name, uint32_t record_length) {
    return std::make_unique<FileWriter>(*this, name, record_length);
}

void DataDir::CreateRemainingFiles() {
    for (const FileSpec& f : kFileSet) {
        // Files already written through Open are skipped; creating them again would fail because
        // of O_EXCL.
        if (std::find(created_.begin(), created_.end(), f.name) != created_.end()) continue;
        FileWriter w(*this, f.name, f.record_length);
        w.Close();
    }
}

void DataDir::RemoveCreatedFiles() {
    for (const std::string& name : created_) ::unlinkat(fd_, name.c_str(), 0);
    created_.clear();
}

void AppendMemo(FileWriter& w, const std::string& text) {
    // Example: "hello" is written as a length record of 5, then "hell", then "o" followed by three
    // NULs, which is 3 records and matches MemoRecords. Empty text writes only the length record.
    Record r(4);
    r.U32(0, static_cast<uint32_t>(text.size()));
    w.Append(r);
    for (size_t i = 0; i < text.size(); i += 4) {
        r.Clear();
        r.Bytes(0, text.data() + i, std::min<size_t>(4, text.size() - i));
        w.Append(r);
    }
}

}  // namespace vantor::mkcompany
