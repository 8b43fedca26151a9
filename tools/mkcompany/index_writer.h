#pragma once
// Index files: entries collected in memory, sorted under the file's key
// comparison, then written in one pass. An entry of an index with record
// length L is the key (L - 4 bytes) followed by the data record number
// (unsigned 32-bit). Text keys are the text padded with spaces to L - 5
// characters and ended by a NUL; they compare byte by byte as unsigned values
// up to the NUL (case and padding count). 32-bit keys compare as unsigned
// numbers. The high key (L - 5 'z' and a NUL, or 0xFFFFFFFF) marks unused
// entries at the end of an index.

#include <cstdint>
#include <string_view>
#include <vector>

#include "tools/mkcompany/data_dir.h"
#include "tools/mkcompany/file_set.h"

namespace vantor::mkcompany {

class IndexBuilder {
public:
    // An index of file number n of the set: its record length, key type and
    // duplicate-keys flag come from the file set.
    explicit IndexBuilder(FileNo n);

    void AddText(std::string_view key, uint32_t record);
    void AddU32(uint32_t key, uint32_t record);
    // Unused entries holding the high key, written after the real ones.
    void AddUnused(uint32_t count) { unused_ += count; }

    size_t size() const { return records_.size(); }

    // Sorts and writes the file. Equal keys keep the order they were added
    // in; an index without duplicate keys that got two equal keys is a fault
    // of the generator and throws.
    void Write(DataDir& dir);

    // The key comparison of the file: negative, 0 or positive.
    static int CompareText(const uint8_t* a, const uint8_t* b, size_t width);
    static int CompareU32(const uint8_t* a, const uint8_t* b);

private:
    int Compare(const uint8_t* a, const uint8_t* b) const;

    FileNo file_;
    size_t key_width_;  // record length - 4
    KeyType key_type_;
    bool duplicates_;
    std::vector<uint8_t> keys_;  // key_width_ bytes per entry
    std::vector<uint32_t> records_;
    uint32_t unused_ = 0;
};

}  // namespace vantor::mkcompany
