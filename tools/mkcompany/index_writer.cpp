// Index files built in memory and written sorted.

#include "tools/mkcompany/index_writer.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <string>

namespace vantor::mkcompany {

// Key width is the record length less the 4-byte record number. For example, record length 12
// gives 8-byte keys, which hold text of at most 7 characters.
IndexBuilder::IndexBuilder(FileNo n)
    : file_(n),
      key_width_(kFileSet[n].record_length - 4),
      key_type_(kFileSet[n].key_type),
      duplicates_(kFileSet[n].duplicate_keys) {}

void IndexBuilder::AddText(std::string_view key, uint32_t record) {
    if (key_type_ != KeyType::Text) throw std::logic_error("text key for a numeric index");
    // A key may fill every byte but the last, which must hold the NUL, so a key of exactly
    // key_width_ - 1 characters is accepted.
    if (key.size() > key_width_ - 1)
        throw std::logic_error("key \"" + std::string(key) + "\" longer than the index key of " +
                               kFileSet[file_].name);
    size_t at = keys_.size();
    // The new entry is filled with spaces first, so the text ends up padded to the key width
    // before the NUL is written.
    keys_.resize(at + key_width_, ' ');
    std::memcpy(&keys_[at], key.data(), key.size());
    keys_[at + key_width_ - 1] = 0;
    records_.push_back(record);
}

void IndexBuilder::AddU32(uint32_t key, uint32_t record) {
    // A numeric index must have record length 8. The key is copied in host byte order, and
    // CompareU32 reads it back the same way.
    if (key_type_ != KeyType::U32 || key_width_ != 4)
        throw std::logic_error("numeric key for a text index");
    size_t at = keys_.size();
    keys_.resize(at + 4);
    std::memcpy(&keys_[at], &key, 4);
    records_.push_back(record);
}

int IndexBuilder::CompareText(const uint8_t* a, const uint8_t* b, size_t width) {
    for (size_t i = 0; i < width; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
        // The two bytes are equal here, so a shared NUL ends both keys and the rest of the width
        // is not looked at.
        if (a[i] == 0) return 0;
    }
    return 0;
}

int IndexBuilder::CompareU32(const uint8_t* a, const uint8_t* b) {
    uint32_t x, y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return x < y ? -1 : (x > y ? 1 : 0);
}

int IndexBuilder::Compare(const uint8_t* a, const uint8_t* b) const {
    return key_type_ == KeyType::U32 ? CompareU32(a, b) : CompareText(a, b, key_width_);
}

void IndexBuilder::Write(DataDir& dir) {
    const size_t n = records_.size();
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    // Positions are sorted rather than entries, so keys_ and records_ stay paired. stable_sort
    // keeps equal keys in the order they were added.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
        return Compare(&keys_[x * key_width_], &keys_[y * key_width_]) < 0;
    });
    if (!duplicates_) {
        // After sorting, equal keys are neighbours, so comparing each entry with the one before it
        // finds any duplicate.
        for (size_t i = 1; i < n; ++i) {
            if (Compare(&keys_[order[i - 1] * key_width_], &keys_[order[i] * key_width_]) == 0)
                throw std::logic_error(std::string("duplicate key in ") + kFileSet[file_].name);
        }
    }
    const size_t entry = key_width_ + 4;
    std::vector<uint8_t> out((n + unused_) * entry);
    for (size_t i = 0; i < n; ++i) {
        uint8_t* e = &out[i * entry];
        std::memcpy(e, &keys_[order[i] * key_width_], key_width_);
        std::memcpy(e + key_width_, &records_[order[i]], 4);
    }
    for (size_t i = n; i < n + unused_; ++i) {
        uint8_t* e = &out[i * entry];
        if (key_type_ == KeyType::U32) {
            std::memset(e, 0xFF, 4);
        } else {
            std::memset(e, 'z', key_width_ - 1);
            e[key_width_ - 1] = 0;
        }
        // The record number of an unused entry is 0.
    }
    auto w = dir.Open(file_);
    // With no entries and no unused slots nothing is appended, but the file is still opened and
    // closed.
    if (!out.empty()) w->AppendBlock(out.data(), n + unused_);
    w->Close();
}

}  // namespace vantor::mkcompany
