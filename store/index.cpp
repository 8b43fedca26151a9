// Index files: key comparison by key type, high keys, the leftmost binary
// search and the positioned walks built on it, and lookups of related
// records by key.

#include "store/index.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "store/fileset.h"

namespace vantor::store {

namespace {

// The high key of double indexes; because IsHighKey goes through CompareNumbers, any value within
// kEpsilon of it also counts as the high key.
constexpr double kHighDouble = 1.7e308;
constexpr double kEpsilon = 5e-9;
// Index records up to this length are read into a buffer on the stack; every
// index of the file set is far shorter.
constexpr size_t kStackRecord = 256;

// Key bytes are the record length less the trailing four-byte record number, so a 13-byte entry
// has a 9-byte key. Records of four bytes or fewer give 0, which makes every comparison and
// high-key check treat the index as keyless.
size_t KeyWidth(const DATAFILE* idx) {
    return idx->dwRecLen > 4 ? idx->dwRecLen - 4 : 0;
}

uint32_t LoadU32(const void* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;  // the files are little-endian, as is this platform
}

uint16_t LoadU16(const void* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

double LoadDouble(const void* p) {
    double v;
    std::memcpy(&v, p, 8);
    return v;
}

// A record buffer for one index entry without allocating for usual lengths.
class EntryBuffer {
public:
    // Only lengths above kStackRecord allocate. data() then returns the heap block; otherwise it
    // returns the stack array, which is not cleared.
    explicit EntryBuffer(size_t len) {
        if (len > kStackRecord) heap_.resize(len);
    }
    uint8_t* data() { return heap_.empty() ? stack_ : heap_.data(); }

private:
    uint8_t stack_[kStackRecord];
    std::vector<uint8_t> heap_;
};

// A read counts only when it returned the full record and the entry has key bytes besides its
// record number. A short read means the position lies past the end of the file.
bool WholeEntry(const DATAFILE* idx, uint32_t got) {
    return got == idx->dwRecLen && got > 4;
}

}  // namespace

// Null pointers, unknown key types and numeric keys too narrow for their type all compare equal.
// Text bytes compare unsigned, so 'Z' (0x5A) sorts before 'a' and a space sorts before any letter.
int CompareKeys(const DATAFILE* idx, const void* a, const void* b) {
    if (!idx || !a || !b) return 0;
    const size_t width = KeyWidth(idx);
    switch (idx->bKeyType) {
        case kKeyText: {
            const auto* x = static_cast<const unsigned char*>(a);
            const auto* y = static_cast<const unsigned char*>(b);
            for (size_t i = 0; i < width; ++i) {
                if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
                // The bytes are equal here, so a NUL ends both texts at once.
                if (x[i] == 0) return 0;
            }
            return 0;
        }
        case kKeyU32: {
            if (width < 4) return 0;
            uint32_t x = LoadU32(a), y = LoadU32(b);
            return x < y ? -1 : x > y ? 1 : 0;
        }
        case kKeyU16: {
            if (width < 2) return 0;
            uint16_t x = LoadU16(a), y = LoadU16(b);
            return x < y ? -1 : x > y ? 1 : 0;
        }
        case kKeyDouble: {
            if (width < 8) return 0;
            return CompareNumbers(LoadDouble(a), LoadDouble(b));
        }
        default:
            return 0;
    }
}

// Numeric types write only their own leading bytes and leave the rest of buf as it was. A key type
// without a case leaves all of buf untouched.
void HighKey(const DATAFILE* idx, void* buf) {
    if (!idx || !buf) return;
    const size_t width = KeyWidth(idx);
    if (width == 0) return;
    auto* out = static_cast<uint8_t*>(buf);
    switch (idx->bKeyType) {
        case kKeyText:
            std::memset(out, 'z', width - 1);
            out[width - 1] = 0;
            break;
        case kKeyU32:
            if (width >= 4) std::memset(out, 0xFF, 4);
            break;
        case kKeyU16:
            if (width >= 2) std::memset(out, 0xFF, 2);
            break;
        case kKeyDouble:
            if (width >= 8) std::memcpy(out, &kHighDouble, 8);
            break;
        default:
            break;
    }
}

bool IsHighKey(const DATAFILE* idx, const void* key) {
    if (!idx || !key) return false;
    const size_t width = KeyWidth(idx);
    if (width == 0) return false;
    // CompareKeys against HighKey, without building the high key.
    const auto* k = static_cast<const uint8_t*>(key);
    switch (idx->bKeyType) {
        case kKeyText:
            for (size_t i = 0; i + 1 < width; ++i)
                if (k[i] != 'z') return false;
            return k[width - 1] == 0;
        case kKeyU32:
            // When the width is too narrow for the type, CompareKeys returns 0 for every pair, so
            // every key counts as the high key.
            return width < 4 || LoadU32(k) == 0xFFFFFFFFu;
        case kKeyU16:
            return width < 2 || LoadU16(k) == 0xFFFFu;
        case kKeyDouble:
            return width < 8 || CompareNumbers(LoadDouble(k), kHighDouble) == 0;
        default:
            // Every entry then counts as the high key, so walks over such an index end at their
            // first entry.
            return true;  // keys of other types compare as equal
    }
}

void CopyKey(const DATAFILE* idx, void* dst, const void* record) {
    if (!idx || !dst || !record) return;
    std::memcpy(dst, record, KeyWidth(idx));
}

// The record number is the last four bytes of the entry. Entries shorter than four bytes give 0,
// which callers treat as not found.
uint32_t EntryRecordNumber(const DATAFILE* idx, const void* record) {
    if (!idx || !record || idx->dwRecLen < 4) return 0;
    return LoadU32(static_cast<const uint8_t*>(record) + idx->dwRecLen - 4);
}

uint32_t SearchIndex(DATAFILE* idx, uint32_t* count, void* key, void* record, uint32_t* pos) {
    if (!idx || !count || !key || !record || !pos) return 0;
    const uint32_t n = RecordCount(idx);
    *count = n;
    // Position 1 is the place where an entry would go in an empty or keyless index.
    if (n == 0 || idx->dwRecLen <= 4) {
        *pos = 1;
        return 0;
    }
    // The search holds the index open so its reads share one descriptor.
    const bool held = OpenDataFile(idx, OF_READ, OF_SHARE_DENY_NONE) != 0;
    // The bounds are signed 64-bit, so hi = mid - 1 can reach 0 when mid is 1 without wrapping.
    // Example: for keys [A,C,E] and key D, the search reads C (lo becomes 3), then E (hi becomes
    // 2); the loop ends with lo 3, the position of E.
    int64_t lo = 1, hi = n;
    uint32_t found = 0;
    uint32_t inRecord = 0;  // the entry the record buffer holds
    while (lo <= hi) {
        const uint32_t mid = static_cast<uint32_t>(lo + (hi - lo) / 2);
        if (!WholeEntry(idx, ReadRec(idx, mid, record))) break;  // the file shrank under us
        inRecord = mid;
        const int c = CompareKeys(idx, key, record);
        if (c < 0) {
            hi = static_cast<int64_t>(mid) - 1;
        } else if (c > 0) {
            lo = static_cast<int64_t>(mid) + 1;
        } else {
            found = mid;
            if (!idx->fDupKeys) break;
            // Keep looking left for the first of the equal entries.
            hi = static_cast<int64_t>(mid) - 1;
        }
    }
    // The last probe may not be the match. For keys [A,B,B] with duplicates and key B, the search
    // matches entry 2 and then reads entry 1, so entry 2 is read again. If that read fails, the
    // search reports not found at lo.
    if (found != 0 && inRecord != found && !WholeEntry(idx, ReadRec(idx, found, record))) found = 0;
    if (held) CloseDataFile(idx);
    if (found == 0) {
        *pos = static_cast<uint32_t>(lo);
        return 0;
    }
    // The caller's key is replaced with the stored key. For double keys this may differ from the
    // searched value by up to kEpsilon.
    CopyKey(idx, key, record);
    *pos = found;
    return found;
}

uint32_t FindKey(DATAFILE* idx, void* key, uint32_t* pos) {
    if (!idx || !key || !pos) return 0;
    EntryBuffer rec(idx->dwRecLen);
    uint32_t count = 0;
    const uint32_t at = SearchIndex(idx, &count, key, rec.data(), pos);
    // The position is set even on a miss, where it becomes 0, so a following NextKey returns
    // nothing.
    idx->dwCurPos = at;
    if (at == 0) return 0;
    return EntryRecordNumber(idx, rec.data());
}

uint32_t FindKeyAtOrAfter(DATAFILE* idx, void* key, uint32_t* pos) {
    if (!idx || !key || !pos) return 0;
    EntryBuffer rec(idx->dwRecLen);
    uint32_t count = 0;
    uint32_t at = SearchIndex(idx, &count, key, rec.data(), pos);
    // On a miss, *pos is the first greater entry, and that entry is taken unless it lies past the
    // count or holds the high key. With [A,C,E] and key D, entry 3 is returned and D becomes E.
    if (at == 0) {
        at = *pos;
        if (count == 0 || at > count || !WholeEntry(idx, ReadRec(idx, at, rec.data())) ||
            IsHighKey(idx, rec.data())) {
            *pos = 0;
            idx->dwCurPos = 0;
            return 0;
        }
    }
    CopyKey(idx, key, rec.data());
    *pos = at;
    idx->dwCurPos = at;
    return EntryRecordNumber(idx, rec.data());
}

uint32_t NextKey(DATAFILE* idx, void* key, uint32_t* pos) {
    if (!idx || !key || !pos) return 0;
    // UINT32_MAX is refused so that next cannot wrap round to entry 0.
    if (idx->dwCurPos == 0 || idx->dwCurPos == UINT32_MAX) {
        idx->dwCurPos = 0;
        *pos = 0;
        return 0;
    }
    const uint32_t next = idx->dwCurPos + 1;
    EntryBuffer rec(idx->dwRecLen);
    // A short read is the end of the index: the entry lies beyond its
    // record count.
    if (!WholeEntry(idx, ReadRec(idx, next, rec.data())) || IsHighKey(idx, rec.data())) {
        idx->dwCurPos = 0;
        *pos = 0;
        return 0;
    }
    CopyKey(idx, key, rec.data());
    idx->dwCurPos = next;
    *pos = next;
    return EntryRecordNumber(idx, rec.data());
}

uint32_t ReadByKey(DATAFILE* data, DATAFILE* idx, void* key, void* record, uint32_t* pos) {
    if (!data || !idx || !key || !record || !pos) return 0;
    const uint32_t n = FindKey(idx, key, pos);
    // An entry whose record cannot be read whole finds nothing: the caller's
    // buffer may still hold the record it read before.
    const uint32_t len = GetRecordLength(data);
    // A data file whose record length is 0 also finds nothing.
    if (n == 0 || len == 0 || ReadRec(data, n, record) < len) return 0;
    return n;
}

uint32_t LookupByKey(std::span<DATAFILE> files, uint16_t code, void* key, void* record,
                     uint32_t* pos) {
    if (!key || !pos) return 0;
    int dataNo, indexNo;
    switch (code) {
        case kLookupNominal:
            dataNo = kNominalFile, indexNo = kNominalIndex;
            break;
        case kLookupBank:
            dataNo = kBankFile, indexNo = kBankIndex;
            break;
        default:
            return 0;
    }
    // A span that does not reach the index slot finds nothing.
    if (files.size() <= static_cast<size_t>(indexNo)) return 0;
    DATAFILE* data = &files[dataNo];
    DATAFILE* idx = &files[indexNo];
    // Only the opens that succeeded are closed again, so a caller's own open
    // of either file is never released here.
    const bool dataOpen = OpenDataFile(data, OF_READ, OF_SHARE_DENY_NONE) != 0;
    const bool indexOpen = OpenDataFile(idx, OF_READ, OF_SHARE_DENY_NONE) != 0;
    uint32_t n = 0;
    // The search runs only when the index opened. A null record asks FindKey alone, so the data
    // file is not read.
    if (indexOpen) n = record ? ReadByKey(data, idx, key, record, pos) : FindKey(idx, key, pos);
    if (indexOpen) CloseDataFile(idx);
    if (dataOpen) CloseDataFile(data);
    return n;
}

// Example: with width 9 and text "AB", six spaces fill bytes 2 to 7 and the NUL goes at byte 8.
// strnlen caps the length, so a text with no NUL in its first width-1 bytes is cut there.
void PadKey(char* text, size_t width) {
    if (!text || width == 0) return;
    size_t len = strnlen(text, width - 1);
    std::memset(text + len, ' ', width - 1 - len);
    text[width - 1] = '\0';
}

// digits holds any int32 with its sign. Numbers then sort as text, so "10" sorts before "9"
// because '1' is below '9'.
void IntegerTextKey(char* key, size_t width, int32_t value) {
    if (!key || width == 0) return;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", static_cast<int>(value));
    size_t len = strnlen(digits, width - 1);
    std::memcpy(key, digits, len);
    key[len] = '\0';
    PadKey(key, width);
}

// A null sorts before any text, and two nulls compare equal. Only ASCII a to z are folded to upper
// case, so '_' (0x5F) sorts after every letter.
int CompareTextNoCase(const char* a, const char* b) {
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

// The equality is not transitive: 0 and 4e-9 compare equal, as do 4e-9 and 8e-9, yet 0 sorts below
// 8e-9.
int CompareNumbers(double a, double b) {
    const double d = a - b;
    if (d < -kEpsilon) return -1;
    if (d > kEpsilon) return 1;
    return 0;
}

}  // namespace vantor::store
