#pragma once
// Index files and key comparison.
//
// An index file is a data file whose records hold a key in bytes 0 .. L-5
// and, in the last four bytes, the record number of the entry's record in
// the data file (unsigned 32-bit little-endian). Entries are sorted in
// ascending key order under the file's key comparison; an index whose
// duplicate-keys flag is 1 may hold several consecutive entries with one key.
// Entries holding the high key of the key type mark unused space at the end
// and are treated as the end of the index.
//
// Key types (DATAFILE::bKeyType):
//   0 text: the text padded with spaces to L-5 characters and a NUL in the
//     last key byte; compared byte by byte as unsigned values up to the first
//     difference or the NUL ending both (case and padding significant, the
//     order the application sorts by); high key L-5 'z' and a NUL.
//   1 unsigned 32-bit, high key 0xFFFFFFFF; 2 unsigned 16-bit, high key
//     0xFFFF; 3 double, equal when they differ by at most 5e-9, high key 1.7e308.
//   Any other type compares as equal.
//
// Key buffers passed in and out hold L-4 bytes (the key width of the index);
// record buffers hold L bytes. The index's DATAFILE keeps the current
// position (the entry last found or stepped to, 0 = none) for NextKey.
//
// Value comparison, as used for conditions and sorting, differs from the
// index order for text: it ignores case (CompareTextNoCase); numbers are
// equal when they differ by at most 5e-9 (CompareNumbers).

#include <cstddef>
#include <cstdint>
#include <span>

#include "store/datafile.h"

namespace vantor::store {

// Lookup codes for related-record lookups by key.
constexpr uint16_t kLookupNominal = 258;  // "NOMINAL.DTA" by "NOMINDEX.DTA"
constexpr uint16_t kLookupBank = 260;     // "BANK.DTA" by "BNKINDEX.DTA"

// Width of an account reference key (8 characters and the NUL).
constexpr size_t kAccountKeyWidth = 9;

// -1, 0 or 1 as key a sorts before, with or after key b in the index.
int CompareKeys(const DATAFILE* idx, const void* a, const void* b);

// Fills buf (L-4 bytes) with the high key of the index's key type.
void HighKey(const DATAFILE* idx, void* buf);

// Whether a key is the high key of the index's key type.
bool IsHighKey(const DATAFILE* idx, const void* key);

// Copies the L-4 key bytes of an index record to dst.
void CopyKey(const DATAFILE* idx, void* dst, const void* record);

// The data record number held in an index record.
uint32_t EntryRecordNumber(const DATAFILE* idx, const void* record);

// Binary search for `key`. *count receives the index's record count. When
// entries hold the key, the result is the position of one (the first of the
// equal entries when the index allows duplicates), `record` holds that entry,
// `key` receives its key and *pos the position. Otherwise the result is 0 and
// *pos the position of the first entry with a greater key (count + 1 when
// there is none, 1 for an empty index).
uint32_t SearchIndex(DATAFILE* idx, uint32_t* count, void* key, void* record, uint32_t* pos);

// SearchIndex; the current position becomes the found position (0 when not
// found). Returns the data record number of the entry found, or 0.
uint32_t FindKey(DATAFILE* idx, void* key, uint32_t* pos);

// Positions at the first entry whose key is not below `key` (the start of an
// ordered or range scan): copies that entry's key into `key`, makes it the
// current position and returns its data record number. 0 with position 0
// when there is no such entry (empty index, key above every entry, or the
// next entry holds the high key).
uint32_t FindKeyAtOrAfter(DATAFILE* idx, void* key, uint32_t* pos);

// Steps from the current position to the next entry: copies its key into
// `key` and returns its data record number. 0 when there is no current
// position, at the end of the index or at a high-key entry; the current
// position then becomes 0.
uint32_t NextKey(DATAFILE* idx, void* key, uint32_t* pos);

// FindKey on the index, then reads the data record found into `record`.
// Returns the data record number, or 0 when no entry holds the key or its
// data record cannot be read whole (the buffer then holds nothing usable).
uint32_t ReadByKey(DATAFILE* data, DATAFILE* idx, void* key, void* record, uint32_t* pos);

// Looks a key up with one of the lookup codes: opens the data and index
// files (read, deny-none), reads the record found into `record` (or only
// finds it when `record` is null), closes them again. Returns the data record
// number or 0 (also for an unknown code). `files` is the connection's array.
uint32_t LookupByKey(std::span<DATAFILE> files, uint16_t code, void* key, void* record,
                     uint32_t* pos);

// Pads a text key with spaces to width - 1 characters and puts the NUL at
// width - 1 (a longer text is cut there). The buffer holds width bytes.
void PadKey(char* text, size_t width);

// The text-index key of an INTEGER value: its decimal digits from the first
// key byte, padded as any text key to `width` (cut when longer).
void IntegerTextKey(char* key, size_t width, int32_t value);

// Value comparison of texts without regard to case (ASCII letters), -1/0/1.
int CompareTextNoCase(const char* a, const char* b);
// Value comparison of numbers: equal when they differ by at most 5e-9.
int CompareNumbers(double a, double b);

}  // namespace vantor::store
