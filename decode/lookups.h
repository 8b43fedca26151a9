#pragma once
// Related-record lookups made while decoding: a text of a record of another
// file by record number (status names, department names, stock categories,
// couriers), a nominal account's name by its code, a stock item by its code.
// Each lookup is remembered in the table's small cache, so that the records
// that follow and refer to the same related record do not read it again; a
// lookup that misses is one positioned read (or one index search) into the
// table's own buffer, never an allocation.

#include <cstdint>

#include "decode/state.h"
#include "store/fileset.h"

namespace vantor::decode {

// Files read only as related records (no table of their own reads them).
constexpr int kContactMemoFile = 41;    // "CONTMEMO.DTA": notes of contact calls
constexpr int kLineTextFile = 47;       // "SRVTEXT.DTA": texts of invoice and order lines
constexpr int kAccountStatusFile = 49;  // "ACCSTAT.DTA": account status names
constexpr int kCourierFile = 50;        // "COURWWW.DTA": couriers

// The text (width bytes at textOff, trailing blanks dropped) of record `rec`
// of file `file`; empty when the record cannot be read.
const char* RecordText(TableState& ds, store::FileSet& fs, int file, uint32_t rec, size_t textOff,
                       size_t width);

// The name (text at offset 9) of the nominal account whose code is `code`,
// found through "NOMINDEX.DTA"; empty when there is none.
const char* NominalNameByCode(TableState& ds, store::FileSet& fs, const char* code);

// The stock item whose code is `code`, found through "STKINDEX.DTA": its
// description (text at 31) and its quantity in stock (double at 3687). False
// (empty description, quantity 0) when there is none.
bool StockByCode(TableState& ds, store::FileSet& fs, const char* code, const char** description,
                 double* qtyInStock);

// The 32-bit value at `off` of record `rec` of file `file` (0 when unreadable).
uint32_t RecordU32(TableState& ds, store::FileSet& fs, int file, uint32_t rec, size_t off);

}  // namespace vantor::decode

namespace vantor::decode {

// Reads the document (invoice or order) whose number is `number` into
// ds.aux, found through its number index (the number's digits as a text
// key); false when there is none.
bool ReadDocumentByNumber(TableState& ds, store::FileSet& fs, int dataFile, int indexFile,
                          int32_t number);

}  // namespace vantor::decode

namespace vantor::decode {

// A memo text of a memo file (records of 4 bytes): record `first` holds the
// text's length in bytes (unsigned 32-bit), the text follows from record
// first + 1 on, four bytes a record. Copied to out (cut at outSize - 1);
// empty for 0 or an unreadable memo. Returns the length.
size_t MemoText(store::FileSet& fs, int file, uint32_t first, char* out, size_t outSize);

}  // namespace vantor::decode
