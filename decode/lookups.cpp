// Related-record lookups with a small per-table cache.

#include "decode/lookups.h"

#include <cstring>

#include "decode/fields.h"
#include "decode/layouts/stock.h"
#include "store/index.h"

namespace vantor::decode {

namespace {

// Lookup codes of the cache besides file numbers.
constexpr int32_t kCacheNominalByCode = 1000;
// Number lookups add 2000 to the file number. A text lookup and a number lookup of the same record
// and offset therefore keep separate entries.
constexpr int32_t kCacheStockByCode = 1001;
constexpr int32_t kCacheU32 = 2000;  // + file number

// Entries whose read failed match too. A missing record is not read again until its slot is
// reused.
LookupEntry* FindRecordEntry(TableState& ds, int32_t file, uint32_t rec, size_t off) {
    for (LookupEntry& e : ds.cache)
        if (e.file == file && e.rec == rec && e.off == off) return &e;
    return nullptr;
}

LookupEntry* FindKeyEntry(TableState& ds, int32_t code, const char* key) {
    for (LookupEntry& e : ds.cache)
        if (e.file == code && std::strcmp(e.key, key) == 0) return &e;
    return nullptr;
}

// Slots are reused round-robin, oldest first. A returned text pointer stays valid only until
// kLookupCacheSize further new entries have been made. The entry is reset, so a miss yields an
// empty text and zero values.
LookupEntry& NewEntry(TableState& ds) {
    LookupEntry& e = ds.cache[ds.cacheNext];
    ds.cacheNext = (ds.cacheNext + 1) % kLookupCacheSize;
    e = LookupEntry{};
    return e;
}

// Reads record rec of file into ds.aux; false when it cannot be read whole.
bool ReadInto(TableState& ds, store::FileSet& fs, int file, uint32_t rec) {
    // Record 0 stands for "none" in the chains and is refused.
    if (file < 0 || file >= store::kFileSlots || rec == 0) return false;
    store::DATAFILE* df = &fs[file];
    const uint32_t len = df->dwRecLen;
    if (len == 0 || len > ds.aux.size()) return false;
    // A short read counts as a failure.
    return store::ReadRec(df, rec, ds.aux.data()) == len;
}

// Finds a key through an index into ds.aux; false when not found.
bool ReadByCode(TableState& ds, store::FileSet& fs, int dataFile, int indexFile, const char* code) {
    store::DATAFILE* data = &fs[dataFile];
    store::DATAFILE* idx = &fs[indexFile];
    // The key width is taken as the index record length less four bytes. The code is padded to
    // that width before the search.
    if (idx->dwRecLen <= 4 || data->dwRecLen == 0 || data->dwRecLen > ds.aux.size()) return false;
    const size_t width = idx->dwRecLen - 4;
    char key[64] = {};
    if (width > sizeof key) return false;
    CopyText(key, sizeof key, code);
    store::PadKey(key, width);
    uint32_t pos = 0;
    // ReadByKey moves the index's current position; a walk of the same index
    // restores its own position before every step.
    const uint32_t saved = idx->dwCurPos;
    const uint32_t r = store::ReadByKey(data, idx, key, ds.aux.data(), &pos);
    idx->dwCurPos = saved;
    return r != 0;
}

}  // namespace

// The width is not part of the cache key. Later calls for the same file, record and offset get the
// text stored by the first call.
const char* RecordText(TableState& ds, store::FileSet& fs, int file, uint32_t rec, size_t textOff,
                       size_t width) {
    if (LookupEntry* e = FindRecordEntry(ds, file, rec, textOff)) return e->text;
    LookupEntry& e = NewEntry(ds);
    e.file = file;
    e.rec = rec;
    e.off = static_cast<uint32_t>(textOff);
    if (ReadInto(ds, fs, file, rec)) {
        e.found = true;
        TrimmedFieldText(Rec(ds.aux.data(), fs[file].dwRecLen), textOff, width, e.text,
                         sizeof e.text);
    }
    return e.text;
}

// An unreadable record and a stored zero both return 0.
uint32_t RecordU32(TableState& ds, store::FileSet& fs, int file, uint32_t rec, size_t off) {
    if (LookupEntry* e = FindRecordEntry(ds, kCacheU32 + file, rec, off)) return e->number;
    LookupEntry& e = NewEntry(ds);
    e.file = kCacheU32 + file;
    e.rec = rec;
    e.off = static_cast<uint32_t>(off);
    if (ReadInto(ds, fs, file, rec)) {
        e.found = true;
        e.number = U32(Rec(ds.aux.data(), fs[file].dwRecLen), off);
    }
    return e.number;
}

// The name is the 61-byte text at offset 9 of the nominal record. An empty code skips the index
// search but is still cached as a miss.
const char* NominalNameByCode(TableState& ds, store::FileSet& fs, const char* code) {
    if (LookupEntry* e = FindKeyEntry(ds, kCacheNominalByCode, code)) return e->text;
    LookupEntry& e = NewEntry(ds);
    e.file = kCacheNominalByCode;
    CopyText(e.key, sizeof e.key, code);
    if (code[0] != '\0' && ReadByCode(ds, fs, store::kNominalFile, store::kNominalIndex, code)) {
        e.found = true;
        TrimmedFieldText(Rec(ds.aux.data(), fs[store::kNominalFile].dwRecLen), 9, 61, e.text,
                         sizeof e.text);
    }
    return e.text;
}

// Both outputs are always set, to the empty text and 0 on a miss. The stock data and index files
// are the fixed slots 4 and 5.
bool StockByCode(TableState& ds, store::FileSet& fs, const char* code, const char** description,
                 double* qtyInStock) {
    LookupEntry* e = FindKeyEntry(ds, kCacheStockByCode, code);
    if (e == nullptr) {
        e = &NewEntry(ds);
        e->file = kCacheStockByCode;
        CopyText(e->key, sizeof e->key, code);
        constexpr int kStock = 4, kStockIndex = 5;
        if (code[0] != '\0' && ReadByCode(ds, fs, kStock, kStockIndex, code)) {
            const Rec r(ds.aux.data(), fs[kStock].dwRecLen);
            e->found = true;
            TrimmedFieldText(r, layout::stock::kDescription, layout::stock::kDescriptionWidth,
                             e->text, sizeof e->text);
            e->value = F64(r, layout::stock::kInStock);
        }
    }
    *description = e->text;
    *qtyInStock = e->value;
    return e->found;
}

// Nothing is cached here. The record is left in ds.aux and is overwritten by the next lookup that
// reads a record.
bool ReadDocumentByNumber(TableState& ds, store::FileSet& fs, int dataFile, int indexFile,
                          int32_t number) {
    store::DATAFILE* data = &fs[dataFile];
    store::DATAFILE* idx = &fs[indexFile];
    if (idx->dwRecLen <= 4 || data->dwRecLen == 0 || data->dwRecLen > ds.aux.size()) return false;
    const size_t width = idx->dwRecLen - 4;
    char key[64] = {};
    if (width > sizeof key) return false;
    store::IntegerTextKey(key, width, number);
    uint32_t pos = 0;
    const uint32_t saved = idx->dwCurPos;
    const uint32_t r = store::ReadByKey(data, idx, key, ds.aux.data(), &pos);
    idx->dwCurPos = saved;
    return r != 0;
}

// The first record holds the text length, and the text follows in 4-byte records. Example: length
// 10 reads records first + 1 to first + 3, taking 4, 4 and 2 bytes.
size_t MemoText(store::FileSet& fs, int file, uint32_t first, char* out, size_t outSize) {
    if (outSize == 0) return 0;
    out[0] = '\0';
    if (first == 0 || file < 0 || file >= store::kFileSlots) return 0;
    store::DATAFILE* df = &fs[file];
    if (df->dwRecLen != 4) return 0;
    uint8_t word[4];
    if (store::ReadRec(df, first, word) < 4) return 0;
    uint32_t length;
    std::memcpy(&length, word, 4);
    const uint32_t records = store::RecordCount(df);
    size_t n = 0;
    // The loop stops at the length, at a full buffer (outSize - 1 characters), at the end of the
    // file or on a short read. The r != 0 test guards against the record number wrapping.
    for (uint32_t r = first + 1; n < length && n + 1 < outSize && r != 0 && r <= records; ++r) {
        if (store::ReadRec(df, r, word) < 4) break;
        for (size_t i = 0; i < 4 && n < length && n + 1 < outSize; ++i) out[n++] = char(word[i]);
    }
    out[n] = '\0';
    // The result is the text's length up to its first NUL, which can be shorter than the bytes
    // copied.
    return std::strlen(out);
}

}  // namespace vantor::decode
