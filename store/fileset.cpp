// The company's data file set: the table of files, building it for a data
// path, the connect-time checks, the numbered output files and the sequence of
// chart files.

#include "store/fileset.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "store/daynum.h"

namespace vantor::store {

// The file set table in file-number order: name, record length, duplicate
// keys, key type, must exist at connect.
const FileDef kFileTable[kFileTableSize] = {
    {"SETUP.DTA", 10473, 0, 0, true},     // 0
    {"INVOICE.DTA", 1490, 0, 0, true},    // 1
    {"INVINDEX.DTA", 12, 0, 0, true},     // 2
    {"INVITEM.DTA", 474, 0, 0, true},     // 3
    {"STOCK.DTA", 3747, 0, 0, true},      // 4
    {"STKINDEX.DTA", 35, 0, 0, true},     // 5
    {"STKTRANS.DTA", 222, 0, 0, true},    // 6
    {"STKCAT.DTA", 31, 0, 0, true},       // 7
    {"SALES.DTA", 2987, 0, 0, true},      // 8
    {"PURCHASE.DTA", 2987, 0, 0, true},   // 9
    {"NOMINAL.DTA", 1043, 0, 0, true},    // 10
    {"BANK.DTA", 1164, 0, 0, true},       // 11
    {"HEADER.DTA", 370, 0, 0, true},      // 12
    {"SALINDEX.DTA", 13, 0, 0, true},     // 13
    {"PURINDEX.DTA", 13, 0, 0, true},     // 14
    {"NOMINDEX.DTA", 13, 0, 0, true},     // 15
    {"BNKINDEX.DTA", 13, 0, 0, true},     // 16
    {"CATEGORY.DTA", 610, 0, 0, true},    // 17
    {"ACCOUNT.DTA", 8440, 0, 0, true},    // 18
    {"DEPARTM.DTA", 31, 0, 0, true},      // 19
    {"CURRENCY.DTA", 97, 0, 0, true},     // 20
    {"RECUR.DTA", 124, 0, 0, true},       // 21
    {"PREPAY.DTA", 95, 0, 0, true},       // 22
    {"ACCRUAL.DTA", 95, 0, 0, true},      // 23
    {"ASSETS.DTA", 98, 0, 0, true},       // 24
    {"SAORDER.DTA", 1490, 0, 0, true},    // 25
    {"SAOINDEX.DTA", 12, 0, 0, true},     // 26
    {"SAOITEM.DTA", 474, 0, 0, true},     // 27
    {"PUORDER.DTA", 1490, 0, 0, true},    // 28
    {"PUOINDEX.DTA", 12, 0, 0, true},     // 29
    {"PUOITEM.DTA", 474, 0, 0, true},     // 30
    {"ACCESS.DTA", 3622, 0, 0, false},    // 31
    {"QUEUE.DTA", 83, 0, 0, false},       // 32
    {"ASTINDEX.DTA", 13, 0, 0, true},     // 33
    {"ASTDATA.DTA", 366, 0, 0, true},     // 34
    {"ASTCAT.DTA", 61, 0, 0, true},       // 35
    {"SPLITS.DTA", 293, 0, 0, true},      // 36
    {"USAGE.DTA", 161, 0, 0, true},       // 37
    {"CONTACT.DTA", 127, 0, 0, true},     // 38
    {"CONTINDD.DTA", 22, 1, 0, true},     // 39
    {"CONTINDA.DTA", 14, 1, 0, true},     // 40
    {"CONTMEMO.DTA", 4, 0, 0, true},      // 41
    {"CREDMEMO.DTA", 4, 0, 0, true},      // 42
    {"TODO.DTA", 200, 0, 0, true},        // 43
    {"TODOIDX.DTA", 45, 1, 0, true},      // 44
    {"TODOMEMO.DTA", 4, 0, 0, true},      // 45
    {"BILLS.DTA", 123, 0, 0, true},       // 46
    {"SRVTEXT.DTA", 4, 0, 0, true},       // 47
    {"FINRATES.DTA", 20, 0, 0, true},     // 48
    {"ACCSTAT.DTA", 62, 0, 0, true},      // 49
    {"COURWWW.DTA", 573, 0, 0, true},     // 50
    {"BANKWWW.DTA", 573, 0, 0, true},     // 51
    {"CREDWWW.DTA", 573, 0, 0, true},     // 52
    {"MISCWWW.DTA", 573, 0, 0, true},     // 53
    {"REMIT.DTA", 668, 0, 0, false},      // 54
    {"REMITIDX.DTA", 21, 1, 0, false},    // 55
    {"PRLST.DTA", 336, 0, 0, false},      // 56
    {"PRLSTIDX.DTA", 14, 0, 0, false},    // 57
    {"PRICE.DTA", 119, 0, 0, false},      // 58
    {"PRICEIDX.DTA", 44, 0, 0, false},    // 59
    {"SALDA.DTA", 832, 0, 0, false},      // 60
    {"SALDAIDX.DTA", 17, 0, 0, false},    // 61
    {"PURDA.DTA", 832, 0, 0, false},      // 62
    {"PURDAIDX.DTA", 17, 0, 0, false},    // 63
    {"COMDA.DTA", 832, 0, 0, false},      // 64
    {"COMDAIDX.DTA", 17, 0, 0, false},    // 65
    {"GNDATA.DTA", 198, 0, 0, false},     // 66
    {"GNINDEX.DTA", 28, 0, 0, false},     // 67
    {"BNKREMDA.DTA", 668, 0, 0, false},   // 68
    {"BNKREMIX.DTA", 21, 0, 0, false},    // 69
    {"COUNTRY.DTA", 141, 0, 0, false},    // 70
    {"CTRYIDX.DTA", 7, 0, 0, false},      // 71
    {"CASHFLOW.DTA", 214, 0, 0, false},   // 72
    {"INVRECUR.DTA", 1597, 0, 0, false},  // 73
    {"INVRECIT.DTA", 474, 0, 0, false},   // 74
    {"INVRECIX.DTA", 16, 0, 0, false},    // 75
    {"SOPRECUR.DTA", 1597, 0, 0, false},  // 76
    {"SOPRECIT.DTA", 474, 0, 0, false},   // 77
    {"SOPRECIX.DTA", 16, 0, 0, false},    // 78
    {"POPRECUR.DTA", 1597, 0, 0, false},  // 79
    {"POPRECIT.DTA", 474, 0, 0, false},   // 80
    {"POPRECIX.DTA", 16, 0, 0, false},    // 81
    {"DISPREAS.DTA", 61, 0, 0, false},    // 82
    {"PROJECT.DTA", 1216, 0, 0, false},   // 83
    {"PROJIX.DTA", 13, 0, 0, false},      // 84
    {"PRJUNQIX.DTA", 8, 0, 1, false},     // 85
    {"PCSTAT.DTA", 57, 0, 0, false},      // 86
    {"PCSTATIX.DTA", 20, 0, 0, false},    // 87
    {"PCSUNQIX.DTA", 8, 0, 1, false},     // 88
    {"PCRESRCE.DTA", 87, 0, 0, false},    // 89
    {"PCRESIX.DTA", 13, 0, 0, false},     // 90
    {"PCRSUNIX.DTA", 8, 0, 1, false},     // 91
    {"PCCOSTCD.DTA", 74, 0, 0, false},    // 92
    {"PCCOSTIX.DTA", 13, 0, 0, false},    // 93
    {"PCCUNQIX.DTA", 8, 0, 1, false},     // 94
    {"PCREVCD.DTA", 74, 0, 0, false},     // 95
    {"PCREVIX.DTA", 13, 0, 0, false},     // 96
    {"PCRUNQIX.DTA", 8, 0, 1, false},     // 97
    {"PCTRANS.DTA", 26, 0, 1, false},     // 98
    {"PCTRANIX.DTA", 8, 0, 1, false},     // 99
    {"PCONTRNS.DTA", 190, 0, 1, false},   // 100
    {"PCONTRNX.DTA", 8, 0, 1, false},     // 101
    {"PCRTYPE.DTA", 35, 0, 0, false},     // 102
    {"PCRTYPIX.DTA", 8, 0, 1, false},     // 103
    {"GDNDATA.DTA", 203, 0, 0, false},    // 104
    {"GDNINDEX.DTA", 28, 0, 0, false},    // 105
    {"COLMNDAT.DTA", 77, 0, 0, false},    // 106
    {"COLINDEX.DTA", 61, 0, 0, false},    // 107
    {"SPLITIDX.DTA", 8, 0, 1, false},     // 108
    {"CATEVDAT.DTA", 300, 0, 1, false},   // 109
    {"CATEVIDX.DTA", 8, 0, 1, false},     // 110
    {"CLTRADAT.DTA", 12, 0, 1, false},    // 111
    {"PCTRNPIX.DTA", 8, 1, 1, false},     // 112
    {"PCTRNCIX.DTA", 8, 1, 1, false},     // 113
    {"PCTRNAIX.DTA", 8, 1, 1, false},     // 114
    {"PCTRNSIX.DTA", 8, 1, 1, false},     // 115
    {"PCOTRNRX.DTA", 8, 1, 1, false},     // 116
    {"CNTHISDA.DTA", 136, 0, 0, false},   // 117
    {"CNTHISIX.DTA", 14, 1, 0, false},    // 118
    {"CNTHIPIX.DTA", 8, 0, 1, false},     // 119
    {"ACLCHNG.DTA", 403, 0, 1, false},    // 120
    {"ACLCHNGX.DTA", 8, 0, 1, false},     // 121
    {"ACLJRNL.DTA", 167, 0, 1, false},    // 122
    {"ACLJRNLX.DTA", 8, 0, 1, false},     // 123
    {"ACLJCHGX.DTA", 8, 1, 1, false},     // 124
    {"ACLMEMO.DTA", 4, 0, 0, false},      // 125
    {"ACLGMEMO.DTA", 4, 0, 0, false},     // 126
    {"ACLMCHG.DTA", 403, 0, 1, false},    // 127
    {"ACLMCHGX.DTA", 8, 0, 1, false},     // 128
    {"ACLMMEMO.DTA", 4, 0, 0, false},     // 129
    {"ACLCMEMO.DTA", 4, 0, 0, false},     // 130
    {"HEADERHI.DTH", 370, 0, 0, false},   // 131
    {"SPLITSHI.DTH", 293, 0, 0, false},   // 132
    {"SPLHIIDX.DTH", 8, 0, 1, false},     // 133
    {"USAGEHI.DTH", 161, 0, 0, false},    // 134
    {"CNTHIMEM.DTA", 4, 0, 0, false},     // 135
    {"INTRASTD.DTA", 200, 0, 0, false},   // 136
    {"INVPRECX.DTA", 8, 1, 1, false},     // 137
    {"SOPPRECX.DTA", 8, 1, 1, false},     // 138
};

namespace {

// The output stems of the application's list that tables read; the other keys
// (3, 4, 5, 8) name files no table reads.
struct Stem {
    uint16_t key;
    const char* stem;
};
// The {0, nullptr} row ends the list: StemFor stops on key 0, so key 0 can never name a stem.
constexpr Stem kStems[] = {{kStemRemittance, "REMITT"},
                           {kStemUpdate, "UPDATE"},
                           {kStemVatSummary, "VATSUM"},
                           {kStemVatReturn, "VATRET"},
                           {0, nullptr}};

// A linear search that returns nullptr for any key not in the list, and OpenOutputFile then leaves
// its DATAFILE unchanged.
const char* StemFor(uint16_t key) {
    for (const Stem* s = kStems; s->key != 0; ++s)
        if (s->key == key) return s->stem;
    return nullptr;
}

// Both limits are read from record 1 as little-endian 32-bit values, so that record must hold at
// least 76 bytes.
constexpr uint32_t kHeaderLimitOffset = 64;  // in the first "ACCOUNT.DTA" record
constexpr uint32_t kSplitLimitOffset = 72;
// IsDeletedChart copies exactly this many bytes, and NextChart gives up when a "CATEGORY.DTA"
// record is shorter.
constexpr size_t kChartNameLen = 61;  // the chart name at offset 0 of a "CATEGORY.DTA" record
// The suffix is printed with %03u, so 999 is the largest number that keeps three digits.
constexpr uint16_t kMaxOutputNumber = 999;

// Little-endian: the bytes 16, 1, 0, 0 give 16 + 1 * 256 = 272.
uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// A path "data/" and chart 7 give "data/7.COA"; StartCategoryFile uses chart 0 ("0.COA") to name
// the table when there are no charts.
std::string ChartFileName(const std::string& dataPath, uint32_t chart) {
    return dataPath + std::to_string(chart) + ".COA";
}

}  // namespace

int BuildFileSet(FileSet& fs, const char* dataPath) {
    if (!dataPath) return 0;
    fs.dataPath = dataPath;
    // "acct" becomes "acct/", and an empty path becomes "/".
    if (fs.dataPath.empty() || fs.dataPath.back() != '/') fs.dataPath += '/';
    for (int n = 0; n < kFileTableSize; ++n) {
        DATAFILE* df = &fs[n];
        // Stops at the first slot InitialiseFile rejects and returns 0; the slots after it stay as
        // they were.
        if (!InitialiseFile(df)) return 0;
        const FileDef& def = kFileTable[n];
        SetFileName(df, (fs.dataPath + def.name).c_str());
        SetRecordLength(df, def.recLen);
        // mustExist is not copied; InitTarnFiles checks files by number instead.
        df->fDupKeys = def.dupKeys;
        df->bKeyType = def.keyType;
    }
    // The run-time slots 139 to 143 are only reset here, and the result of InitialiseFile is not
    // checked for them.
    for (int n = kFileTableSize; n < kFileSlots; ++n) InitialiseFile(&fs[n]);
    return 1;
}

int InitTarnFiles(FileSet& fs, const char* dataPath) {
    if (!BuildFileSet(fs, dataPath)) return 0;
    // Files 0 to 53, less 31 and 32, are exactly the table rows marked mustExist. The loop returns
    // at the first file FindDataFile cannot find.
    for (int n = 0; n <= 53; ++n) {
        if (n == kAccessFile || n == kQueueFile) continue;
        if (!FindDataFile(&fs[n])) return 0;
    }
    return 1;
}

int MgdVerCheck(FileSet& fs, uint16_t* version) {
    DATAFILE* df = &fs[kSetupFile];
    // Deny-write sharing stays in force while the two version bytes are read.
    if (!OpenDataFile(df, OF_READ, OF_SHARE_DENY_WRITE)) return 0;
    uint8_t bytes[2] = {};
    ssize_t got = -1;
    for (;;) {
        // A read interrupted by a signal is retried; any other error ends the loop with got below
        // 0.
        got = ::pread(df->hFile, bytes, 2, 0);
        if (got < 0 && errno == EINTR) continue;
        break;
    }
    // The file is closed before the result is judged, so every path after a successful open closes
    // it.
    CloseDataFile(df);
    // An error or a short read of 0 or 1 byte returns 0 and leaves *version untouched.
    if (got != 2) return 0;
    if (version) *version = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    // Bytes 11 and 1 give version 11 + 1 * 256 = 267 and return 1; bytes 11 and 2 give 523 and
    // return 0.
    return bytes[0] == 11 && (bytes[1] == 0 || bytes[1] == 1) ? 1 : 0;
}

uint16_t OpenOutputFile(DATAFILE* df, const char* dataPath, uint16_t stemKey, uint16_t number) {
    if (!df || !dataPath) return 0;
    const char* stem = StemFor(stemKey);
    // Returns before df is touched, so an unknown stem leaves the slot as PrepareOutputSlot set it
    // up.
    if (!stem) return 0;
    std::string base = dataPath;
    if (base.empty() || base.back() != '/') base += '/';
    char name[32];
    auto nameFor = [&](uint16_t n) {
        // Stem "REMITT" with n = 7 gives "REMITT.007"; a given number of 1000 or more prints with
        // four or five digits.
        std::snprintf(name, sizeof name, "%s.%03u", stem, static_cast<unsigned>(n));
        return base + name;
    };
    // A given number only names the file: its existence is not checked and fNoFile is not changed
    // here.
    if (number != 0) {
        SetFileName(df, nameFor(number).c_str());
        return number;
    }
    // The first free number. The application's directory is never written:
    // instead of creating that file the slot opens as an empty file.
    for (uint16_t n = 1; n <= kMaxOutputNumber; ++n) {
        std::string path = nameFor(n);
        // FindFileNoCase also treats a lower-case "remitt.003" as taken.
        if (FindFileNoCase(path)) continue;
        SetFileName(df, path.c_str());
        df->fNoFile = true;
        return n;
    }
    // With all 999 numbers taken, the file name is not set here; the slot is only marked as having
    // no file.
    df->fNoFile = true;
    return 0;
}

uint16_t PrepareOutputSlot(FileSet& fs, int slot, uint16_t reportNumber) {
    uint32_t recLen;
    uint16_t stem;
    switch (slot) {
        case kRemittanceSlot:
            recLen = 668, stem = kStemRemittance;
            break;
        case kUpdateSlot:
            recLen = 430, stem = kStemUpdate;
            break;
        case kVatSummarySlot:
            recLen = 36, stem = kStemVatSummary;
            break;
        case kVatReturnSlot:
            recLen = 26, stem = kStemVatReturn;
            break;
        default:
            return 0;
    }
    // Only the four slots above get this far, because the default case returns before any DATAFILE
    // is touched.
    DATAFILE* df = &fs[slot];
    // InitialiseFile first clears whatever the previous statement left in the slot, then the
    // record length is set before the name.
    InitialiseFile(df);
    SetRecordLength(df, recLen);
    return OpenOutputFile(df, fs.dataPath.c_str(), stem, reportNumber);
}

bool IsDeletedChart(const uint8_t* rec) {
    if (!rec) return false;
    char name[kChartNameLen + 1];
    // The copy goes into a buffer one byte longer, so a name that fills all 61 bytes still ends
    // with a NUL.
    std::memcpy(name, rec, kChartNameLen);
    name[kChartNameLen] = '\0';
    TrimRight(name);
    // Trailing spaces have already been removed, so "@@deleted-chart@@" followed by spaces also
    // counts as deleted.
    return strcasecmp(name, "@@DELETED-CHART@@") == 0;
}

uint32_t NextChart(FileSet& fs, uint32_t* chart) {
    if (!chart) return 0;
    DATAFILE* cat = &fs[kCategoryFile];
    const uint32_t len = GetRecordLength(cat);
    if (len < kChartNameLen) return 0;
    std::vector<uint8_t> rec(len);
    // Held for the walk so the records share one open.
    const bool held = OpenDataFile(cat, OF_READ, OF_SHARE_DENY_NONE) != 0;
    uint32_t found = 0;
    // The walk begins at record *chart + 1 (record 1 when *chart is 0) and ends when k wraps round
    // to 0.
    for (uint32_t k = *chart + 1; k != 0; ++k) {
        // A short read is taken as the end of "CATEGORY.DTA" and ends the walk with nothing found.
        if (ReadRec(cat, k, rec.data()) < len) break;
        if (IsDeletedChart(rec.data())) continue;
        std::string path = ChartFileName(fs.dataPath, k);
        // A chart whose ".COA" file is missing in any letter case is skipped, like a deleted one.
        if (!FindFileNoCase(path)) continue;
        found = k;
        break;
    }
    if (held) CloseDataFile(cat);
    if (found) *chart = found;
    return found;
}

uint32_t StartCategoryFile(FileSet& fs, uint32_t* chart, DATAFILE* df) {
    if (!chart) return 0;
    if (df == nullptr) df = &fs[kChartSlot];
    InitialiseFile(df);
    SetRecordLength(df, kChartRecLen);
    *chart = 0;
    uint32_t first = NextChart(fs, chart);
    if (first == 0) {
        // No chart at all: the table is the empty concatenation.
        SetFileName(df, ChartFileName(fs.dataPath, 0).c_str());
        // Marking the slot as having no file makes "0.COA" read as an empty table without opening
        // it.
        df->fNoFile = true;
        return 0;
    }
    SetFileName(df, ChartFileName(fs.dataPath, first).c_str());
    return first;
}

int SwitchCategoryFile(FileSet& fs, uint32_t chart, DATAFILE* df) {
    if (df == nullptr) df = &fs[kChartSlot];
    // A file still counted open elsewhere would keep the old chart's handle.
    while (df->hFile >= 0) CloseDataFile(df);
    SetFileName(df, ChartFileName(fs.dataPath, chart).c_str());
    // This clears the no-file mark StartCategoryFile may have set, so the open uses the new
    // chart's file.
    df->fNoFile = false;
    return OpenDataFile(df, OF_READ, OF_SHARE_DENY_WRITE);
}

uint32_t RecordLimit(FileSet& fs, int fileNumber) {
    // The chart slot's limit is a fixed 720 records; no file is read for it.
    if (fileNumber == kChartSlot) return kChartRecordLimit;
    if (fileNumber != kHeaderFile && fileNumber != kSplitsFile) return 0;
    DATAFILE* acc = &fs[kAccountFile];
    const uint32_t len = GetRecordLength(acc);
    // The record must reach the end of the split limit at offset 72 (76 bytes); a shorter one
    // means no limit.
    if (len < kSplitLimitOffset + 4) return 0;
    std::vector<uint8_t> rec(len);
    // Record 1 is read again on every call, so the limit follows changes to "ACCOUNT.DTA"; a short
    // read gives 0, meaning no limit.
    if (ReadRec(acc, 1, rec.data()) < len) return 0;
    return ReadU32(rec.data() +
                   (fileNumber == kHeaderFile ? kHeaderLimitOffset : kSplitLimitOffset));
}

}  // namespace vantor::store
