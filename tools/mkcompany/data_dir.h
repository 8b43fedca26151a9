#pragma once
// The data directory being written. Every file is created through the
// directory's own descriptor, exclusively and without following links, so the
// generator can write nothing but new files inside that one directory, and
// a name that already exists is an error rather than an overwrite.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/mkcompany/file_set.h"
#include "tools/mkcompany/record.h"

namespace vantor::mkcompany {

class DataDir;

// One file being written: whole records appended through a large buffer.
class FileWriter {
public:
    FileWriter(DataDir& dir, std::string name, uint32_t record_length);
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Appends one record; its length must be the file's record length.
    void Append(const Record& rec);
    // Appends n records in one block of n * record length bytes.
    void AppendBlock(const uint8_t* bytes, size_t n);
    // Writes what is buffered and closes the file; throws on a write error.
    void Close();

    uint32_t records() const { return records_; }
    uint32_t record_length() const { return record_length_; }

private:
    void Flush();

    std::string name_;
    int fd_ = -1;
    uint32_t record_length_;
    uint32_t records_ = 0;
    std::vector<uint8_t> buffer_;
};

// Appends a text to a memo file (records of 4 bytes): its length in one
// record, then the text four bytes a record, the last padded with NULs.
void AppendMemo(FileWriter& w, const std::string& text);

class DataDir {
public:
    // Opens path as the directory to write: created (mode 0755) when missing,
    // refused when it exists and holds anything. Throws with a message for
    // the user on refusal.
    explicit DataDir(const std::string& path);
    ~DataDir();
    DataDir(const DataDir&) = delete;
    DataDir& operator=(const DataDir&) = delete;

    const std::string& path() const { return path_; }  // ends in "/"

    // A writer for file number n of the set, with that file's record length.
    std::unique_ptr<FileWriter> Open(FileNo n);
    // A writer for a file outside the set (chart and output files).
    std::unique_ptr<FileWriter> Open(const std::string& name, uint32_t record_length);

    // Creates every file of the set that has not been written, empty.
    void CreateRemainingFiles();
    // Removes every file this run created (after a failure).
    void RemoveCreatedFiles();

    // Used by FileWriter: creates name exclusively, returns its descriptor.
    int CreateFile(const std::string& name);

private:
    std::string path_;
    int fd_ = -1;
    std::vector<std::string> created_;
};

}  // namespace vantor::mkcompany
