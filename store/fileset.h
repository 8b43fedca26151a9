#pragma once
// The company's data file set: a fixed table of 139 files, each with a file
// number that the dictionary, the open request lists and the key lookups use,
// its record length and index properties, plus the slots of files named at
// run time (numbered output files of the application and chart files).
//
// The connection owns one FileSet (DBC::fileSet). It is built at connect by
// InitTarnFiles, before logon, and lives as long as the connection; slots 54
// and 140 to 143 are set up again whenever a statement that reads them is
// prepared for execution.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "store/datafile.h"

namespace vantor::store {

constexpr int kFileTableSize = 139;  // files 0 to 138 of the table
constexpr int kFileSlots = 144;      // the DATAFILE array has room up to slot 143

// File numbers used by name elsewhere.
enum FileNumber : int {
    kSetupFile = 0,         // "SETUP.DTA": data version and the setup record
    kHeaderFile = 12,       // "HEADER.DTA": read up to the header record limit
    kNominalFile = 10,      // "NOMINAL.DTA"
    kBankFile = 11,         // "BANK.DTA"
    kNominalIndex = 15,     // "NOMINDEX.DTA"
    kBankIndex = 16,        // "BNKINDEX.DTA"
    kCategoryFile = 17,     // "CATEGORY.DTA": one record per chart of accounts
    kAccountFile = 18,      // "ACCOUNT.DTA": control accounts, record limits, tax table
    kAccessFile = 31,       // "ACCESS.DTA": the users file, checked at logon
    kQueueFile = 32,        // "QUEUE.DTA"
    kSplitsFile = 36,       // "SPLITS.DTA": read up to the split record limit
    kRemittanceSlot = 54,   // "REMIT.DTA" in the table; given the remittance output file
    kUpdateSlot = 140,      // ledger update report output file
    kChartSlot = 141,       // the chart file being read ("<n>.COA")
    kVatSummarySlot = 142,  // VAT summary output file
    kVatReturnSlot = 143,   // VAT return output file
};

// One row of the file set table.
struct FileDef {
    const char* name;  // file name, joined to the data path
    uint32_t recLen;   // record length L
    uint8_t dupKeys;   // 1: an index whose keys may repeat
    uint8_t keyType;   // kKeyText or kKeyU32
    bool mustExist;    // checked at connect
};
extern const FileDef kFileTable[kFileTableSize];

// Record length of the chart files and the number of records read from each.
constexpr uint32_t kChartRecLen = 79;
constexpr uint32_t kChartRecordLimit = 720;  // 9 categories of 80 lines

// Output stems (keys of the application's list) that tables read.
constexpr uint16_t kStemRemittance = 1;  // "REMITT"
constexpr uint16_t kStemUpdate = 2;      // "UPDATE"
constexpr uint16_t kStemVatSummary = 6;  // "VATSUM"
constexpr uint16_t kStemVatReturn = 7;   // "VATRET"

struct FileSet {
    std::array<DATAFILE, kFileSlots> files;  // indexed by file number
    std::string dataPath;                    // ends in "/"; set by BuildFileSet

    DATAFILE& operator[](int n) { return files[static_cast<size_t>(n)]; }
    std::span<DATAFILE> span() { return files; }
};

// Builds the 139 records of the table for the data path: full name = path,
// "/" when the path does not end in one, file name; record length, duplicate
// keys flag and key type from the table. Slots 139 to 143 are reset. Returns
// 0 when the path is null.
int BuildFileSet(FileSet& fs, const char* dataPath);

// BuildFileSet, then checks that files 0 to 53 exist, except "ACCESS.DTA"
// (checked at logon) and "QUEUE.DTA"; a name missing as written is looked
// for without regard to case and the record takes the name found. Returns 0
// on a null path or the first missing file (the caller reports "Cannot find
// all files in data path"). Files 54 to 138 are optional.
int InitTarnFiles(FileSet& fs, const char* dataPath);

// Reads the data version, the first two bytes of "SETUP.DTA" (major, minor),
// opening it for reading with deny-write sharing. Returns 1 when the major
// version is 11 and the minor 0 or 1. Whenever the two bytes were read,
// *version receives major | minor << 8, accepted or not. 0 when the file
// cannot be opened or is shorter than two bytes.
int MgdVerCheck(FileSet& fs, uint16_t* version);

// Names an output file "<path><stem>.<number, 3 digits>" in df and returns
// the number used; 0 (df unchanged) when the stem key is unknown. A given
// number is used as is: the file is opened later with the statement's file
// set. Number 0 means the first number whose file does not exist; nothing is
// created in the data directory: the slot is marked as having no file and
// reads as an empty file. 0 when all numbers up to 999 are taken.
uint16_t OpenOutputFile(DATAFILE* df, const char* dataPath, uint16_t stemKey, uint16_t number);

// Sets up an output-file slot (54, 140, 142 or 143) for a statement about to
// execute: InitialiseFile, the slot's record length, OpenOutputFile with the
// slot's stem and the statement's report number. Returns the number used, 0
// for another slot or an unknown stem (the slot then reads as empty).
uint16_t PrepareOutputSlot(FileSet& fs, int slot, uint16_t reportNumber);

// The next chart after *chart: the first record of "CATEGORY.DTA" after it
// that is not a deleted chart and whose chart file "<path><k>.COA" exists.
// Stores its number in *chart and returns it; 0 at the end (*chart kept).
uint32_t NextChart(FileSet& fs, uint32_t* chart);

// Sets up a chart file for a CATEGORY scan - `df`, or slot 141 when df is
// null: InitialiseFile, record length 79, *chart = 0, then the file of the
// first chart (NextChart). Returns that chart number; with no chart at all the
// file is marked as having no file, so the table reads as empty, and the
// result is 0. Each reference to CATEGORY in a statement reads its charts
// through a DATAFILE of its own, so that two of them never move each other's
// file on.
uint32_t StartCategoryFile(FileSet& fs, uint32_t* chart, DATAFILE* df = nullptr);

// Moves a chart file (df, or slot 141 when null) on to chart `chart` during a
// scan: closes every open of it, names it after the chart's file and opens
// it again (read, deny-write), so that it reads the new chart whoever held
// it. Returns the result of the open.
int SwitchCategoryFile(FileSet& fs, uint32_t chart, DATAFILE* df = nullptr);

// The record limit of a file: for "HEADER.DTA" and "SPLITS.DTA" the unsigned
// 32-bit value at offset 64 or 72 of the first "ACCOUNT.DTA" record (read
// afresh; 0 when unreadable), 720 for the chart slot, 0 (no limit) for every
// other file.
uint32_t RecordLimit(FileSet& fs, int fileNumber);

// Whether record r lies within a limit (0 = no limit).
inline bool WithinRecordLimit(uint32_t limit, uint32_t r) {
    return limit == 0 || r <= limit;
}

// Whether a "CATEGORY.DTA" record describes a deleted chart (its name, the
// text at offset 0, is "@@DELETED-CHART@@" without regard to case).
bool IsDeletedChart(const uint8_t* categoryRecord);

}  // namespace vantor::store
