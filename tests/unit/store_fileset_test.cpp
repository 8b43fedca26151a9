// The company's file set: the table, building it for a data path, the
// connect-time checks of mandatory files and data version, numbered output
// files, the chart file sequence and record limits.

#include <cstring>
#include <set>

#include "store/fileset.h"
#include "store_fixture.h"

using namespace vantor;
using namespace vantor::store;
using vantor::store::testing::StoreDir;

namespace {

// The fixture comes from StoreDir, which supplies the scratch directory and the Write, Path,
// Records and Entries helpers. As the substr calls below show, dir ends in a separator.
class FileSetTest : public StoreDir {
protected:
    // Every mandatory file of the set (0 to 53 except 31 and 32), empty.
    void WriteMandatoryFiles(bool lowerCase = false) {
        for (int n = 0; n <= 53; ++n) {
            // The access and queue files are the two entries from 0 to 53 that the table marks as
            // optional. Writing the names in lower case tests the lookup that ignores letter case.
            if (n == kAccessFile || n == kQueueFile) continue;
            std::string name = kFileTable[n].name;
            if (lowerCase)
                for (char& c : name) c = static_cast<char>(std::tolower(c));
            Write(name, {});
        }
    }
    FileSet fs;
};

}  // namespace

TEST(FileTable, RowsMatchTheCompanyLayout) {
    // Spot checks across the table, and the properties that other parts of
    // the driver rely on.
    struct Row {
        int n;
        const char* name;
        uint32_t len;
        uint8_t dup, key;
        bool must;
    } rows[] = {
        {0, "SETUP.DTA", 10473, 0, 0, true},   {2, "INVINDEX.DTA", 12, 0, 0, true},
        {12, "HEADER.DTA", 370, 0, 0, true},   {13, "SALINDEX.DTA", 13, 0, 0, true},
        {18, "ACCOUNT.DTA", 8440, 0, 0, true}, {31, "ACCESS.DTA", 3622, 0, 0, false},
        {32, "QUEUE.DTA", 83, 0, 0, false},    {36, "SPLITS.DTA", 293, 0, 0, true},
        {39, "CONTINDD.DTA", 22, 1, 0, true},  {40, "CONTINDA.DTA", 14, 1, 0, true},
        {44, "TODOIDX.DTA", 45, 1, 0, true},   {53, "MISCWWW.DTA", 573, 0, 0, true},
        {54, "REMIT.DTA", 668, 0, 0, false},   {55, "REMITIDX.DTA", 21, 1, 0, false},
        {85, "PRJUNQIX.DTA", 8, 0, 1, false},  {98, "PCTRANS.DTA", 26, 0, 1, false},
        {112, "PCTRNPIX.DTA", 8, 1, 1, false}, {118, "CNTHISIX.DTA", 14, 1, 0, false},
        {124, "ACLJCHGX.DTA", 8, 1, 1, false}, {131, "HEADERHI.DTH", 370, 0, 0, false},
        {133, "SPLHIIDX.DTH", 8, 0, 1, false}, {138, "SOPPRECX.DTA", 8, 1, 1, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.n);
        EXPECT_STREQ(kFileTable[r.n].name, r.name);
        EXPECT_EQ(kFileTable[r.n].recLen, r.len);
        EXPECT_EQ(kFileTable[r.n].dupKeys, r.dup);
        EXPECT_EQ(kFileTable[r.n].keyType, r.key);
        EXPECT_EQ(kFileTable[r.n].mustExist, r.must);
    }
    std::set<std::string> names;
    int dups = 0, u32Keys = 0;
    uint64_t total = 0;
    // Over the whole table, every record length is above zero, and mustExist is true for exactly 0
    // to 53 apart from 31 and 32. The sums are then compared with fixed totals.
    for (int n = 0; n < kFileTableSize; ++n) {
        names.insert(kFileTable[n].name);
        EXPECT_GT(kFileTable[n].recLen, 0u) << n;
        EXPECT_EQ(kFileTable[n].mustExist, n <= 53 && n != 31 && n != 32) << n;
        dups += kFileTable[n].dupKeys;
        u32Keys += kFileTable[n].keyType == kKeyU32;
        total += kFileTable[n].recLen;
    }
    // With 139 distinct names, no two table entries share a file name.
    EXPECT_EQ(names.size(), 139u);
    EXPECT_EQ(dups, 13);
    EXPECT_EQ(u32Keys, 30);
    EXPECT_EQ(total, 62360u);
}

TEST_F(FileSetTest, BuildJoinsNamesToThePathWithOrWithoutSlash) {
    // BuildFileSet returns 1 on success. It joins each name to the path with exactly one
    // separator, whether or not the path already ends in one. Every handle starts closed (-1).
    ASSERT_EQ(BuildFileSet(fs, dir.c_str()), 1);
    std::string with = fs[kSplitsFile].szPath;
    FileSet other;
    std::string bare = dir.substr(0, dir.size() - 1);
    ASSERT_EQ(BuildFileSet(other, bare.c_str()), 1);
    EXPECT_EQ(other[kSplitsFile].szPath, with);
    EXPECT_EQ(with, dir + "SPLITS.DTA");
    EXPECT_EQ(fs.dataPath, dir);
    for (int n = 0; n < kFileTableSize; ++n) {
        EXPECT_EQ(fs[n].szPath, dir + kFileTable[n].name);
        EXPECT_EQ(fs[n].dwRecLen, kFileTable[n].recLen);
        EXPECT_EQ(fs[n].fDupKeys, kFileTable[n].dupKeys);
        EXPECT_EQ(fs[n].bKeyType, kFileTable[n].keyType);
        EXPECT_EQ(fs[n].hFile, -1);
    }
    // Slots past the 139 table entries get no record length from BuildFileSet.
    for (int n = 139; n < kFileSlots; ++n) EXPECT_EQ(fs[n].dwRecLen, 0u);
    // A null data path makes both BuildFileSet and InitTarnFiles return 0.
    EXPECT_EQ(BuildFileSet(fs, nullptr), 0);
    EXPECT_EQ(InitTarnFiles(fs, nullptr), 0);
}

TEST_F(FileSetTest, InitTarnFilesChecksTheMandatoryFilesOnly) {
    WriteMandatoryFiles();
    // No "ACCESS.DTA", "QUEUE.DTA" or any of files 54 to 138.
    EXPECT_EQ(InitTarnFiles(fs, dir.c_str()), 1);
    // Each mandatory file in turn is moved out of the way, which must make the check fail. It is
    // then moved back so that the next case starts from a complete set.
    for (const char* name : {"SALES.DTA", "MISCWWW.DTA", "SETUP.DTA"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(::rename(Path(name).c_str(), Path("moved").c_str()), 0);
        EXPECT_EQ(InitTarnFiles(fs, dir.c_str()), 0);
        ASSERT_EQ(::rename(Path("moved").c_str(), Path(name).c_str()), 0);
    }
    EXPECT_EQ(InitTarnFiles(fs, dir.c_str()), 1);
}

TEST_F(FileSetTest, InitTarnFilesFindsNamesInOtherLetterCase) {
    WriteMandatoryFiles(/*lowerCase=*/true);
    ASSERT_EQ(InitTarnFiles(fs, dir.c_str()), 1);
    // When a file is found under another letter case, szPath takes the name as it is on disk.
    EXPECT_EQ(fs[8].szPath, dir + "sales.dta");
    Write("sales.dta", Records(2987, 3));
    // RecordCount comes out at 3 here because the file holds three records of the length given to
    // Records.
    EXPECT_EQ(RecordCount(&fs[8]), 3u);
    // An optional file is found the same way when it is read.
    Write("Prlst.Dta", Records(336, 2));
    // Entry 56 is optional and was not checked at connect time, but its mixed-case name is still
    // resolved when the file is read.
    EXPECT_EQ(RecordCount(&fs[56]), 2u);
}

TEST_F(FileSetTest, VersionCheckAcceptsElevenZeroAndElevenOne) {
    struct Case {
        std::vector<uint8_t> bytes;
        int ok;
        // In this table, {11, 1} reads as 11 | 1 << 8 = 0x010B. Any version outside 11.0 and 11.1
        // is rejected but is still reported whenever two bytes exist. Fewer than two bytes leave
        // the output untouched.
        uint16_t version;  // major | minor << 8; 0xFFFF: not read
    } cases[] = {
        {{11, 0, 9, 9}, 1, 0x000B},
        {{11, 1}, 1, 0x010B},
        {{11, 2, 0}, 0, 0x020B},
        {{10, 0, 0}, 0, 0x000A},
        {{12, 0}, 0, 0x000C},
        {{11}, 0, 0xFFFF},
        {{}, 0, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bytes.size() << " bytes");
        Write("SETUP.DTA", c.bytes);
        ASSERT_EQ(BuildFileSet(fs, dir.c_str()), 1);
        uint16_t version = 0xFFFF;
        EXPECT_EQ(MgdVerCheck(fs, &version), c.ok);
        EXPECT_EQ(version, c.version);
        // In every case the setup file is closed again after the check.
        EXPECT_EQ(fs[kSetupFile].nOpenCount, 0);
        EXPECT_EQ(fs[kSetupFile].hFile, -1);
    }
    ::unlink(Path("SETUP.DTA").c_str());
    uint16_t version = 0xFFFF;
    // A missing setup file fails the check and leaves the version unread.
    EXPECT_EQ(MgdVerCheck(fs, &version), 0);
    EXPECT_EQ(version, 0xFFFF);
}

TEST_F(FileSetTest, OutputFileNamesAndTheFirstFreeNumber) {
    DATAFILE df;
    // The path is the directory, the stem for the key, a dot and the number as three digits, and
    // the number itself is returned.
    EXPECT_EQ(OpenOutputFile(&df, dir.c_str(), kStemVatSummary, 7), 7);
    EXPECT_EQ(df.szPath, dir + "VATSUM.007");
    EXPECT_FALSE(df.fNoFile);
    std::string bare = dir.substr(0, dir.size() - 1);
    EXPECT_EQ(OpenOutputFile(&df, bare.c_str(), kStemVatReturn, 123), 123);
    EXPECT_EQ(df.szPath, dir + "VATRET.123");
    // Unknown stems, including the keys of files no table reads.
    for (uint16_t key : {0, 3, 4, 5, 8, 9}) {
        // An unknown stem key returns 0 and leaves the path from the previous call in place.
        EXPECT_EQ(OpenOutputFile(&df, dir.c_str(), key, 1), 0) << key;
        EXPECT_EQ(df.szPath, dir + "VATRET.123");
    }

    // Number 0: the first number without a file; nothing is created and the
    // slot reads as empty.
    Write("REMITT.001", Records(668, 2));
    Write("remitt.002", Records(668, 2));
    auto before = Entries();
    DATAFILE slot;
    // Number 0 looks for the first free number, and the lower-case "remitt.002" counts as taken,
    // so the result is 3.
    EXPECT_EQ(OpenOutputFile(&slot, dir.c_str(), kStemRemittance, 0), 3);
    EXPECT_EQ(slot.szPath, dir + "REMITT.003");
    SetRecordLength(&slot, 668);
    // The file does not exist, yet a read open succeeds and reports no records. Entries() confirms
    // that nothing was created on disk.
    EXPECT_EQ(OpenDataFile(&slot, OF_READ, OF_SHARE_DENY_WRITE), 1);
    EXPECT_EQ(RecordCount(&slot), 0u);
    CloseDataFile(&slot);
    EXPECT_EQ(Entries(), before);
}

TEST_F(FileSetTest, OutputSlotsAreSetUpWithTheirLengths) {
    ASSERT_EQ(BuildFileSet(fs, dir.c_str()), 1);
    Write("UPDATE.004", Records(430, 5));
    struct Case {
        int slot;
        uint32_t len;
        const char* name;
    } cases[] = {{kRemittanceSlot, 668, "REMITT.004"},
                 {kUpdateSlot, 430, "UPDATE.004"},
                 {kVatSummarySlot, 36, "VATSUM.004"},
                 {kVatReturnSlot, 26, "VATRET.004"}};
    for (const Case& c : cases) {
        // PrepareOutputSlot sets each slot's own record length and a path numbered 4, and it
        // returns the number. The existing UPDATE.004 is then counted with length 430.
        EXPECT_EQ(PrepareOutputSlot(fs, c.slot, 4), 4);
        EXPECT_EQ(fs[c.slot].dwRecLen, c.len);
        EXPECT_EQ(fs[c.slot].szPath, dir + c.name);
    }
    EXPECT_EQ(RecordCount(&fs[kUpdateSlot]), 5u);
    // The chart slot and an ordinary table entry are refused with 0, and entry 12 keeps its header
    // path.
    EXPECT_EQ(PrepareOutputSlot(fs, kChartSlot, 4), 0);
    EXPECT_EQ(PrepareOutputSlot(fs, 12, 4), 0);
    EXPECT_EQ(fs[12].szPath, dir + "HEADER.DTA");
}

namespace {

// A "CATEGORY.DTA" record: the chart name at 0, nine titles after it.
std::vector<uint8_t> ChartRecord(const std::string& name) {
    std::vector<uint8_t> rec(610, 0);
    std::memcpy(rec.data(), name.data(), name.size());
    // The name is padded with spaces to 60 bytes, and the rest of the 610-byte record stays zero.
    for (size_t i = name.size(); i < 60; ++i) rec[i] = ' ';
    return rec;
}

// A chart file whose records carry the chart number in byte 0.
std::vector<uint8_t> ChartFile(uint8_t chart, uint32_t records) {
    // Every byte is filled with the chart number, so byte 0 of any record shows which file it came
    // from.
    return std::vector<uint8_t>(records * kChartRecLen, chart);
}

}  // namespace

TEST_F(FileSetTest, ChartsAreReadInOrderSkippingDeletedAndMissingOnes) {
    std::vector<uint8_t> cat;
    // The second chart is deleted, "No file" has no 4.COA, and chart 3's file is in lower case.
    // Only charts 1, 3 and 5 should be read.
    for (const char* name : {"Main", "@@deleted-chart@@", "Third", "No file", "Fifth"}) {
        auto r = ChartRecord(name);
        cat.insert(cat.end(), r.begin(), r.end());
    }
    Write("CATEGORY.DTA", cat);
    Write("1.COA", ChartFile(1, 3));
    Write("2.COA", ChartFile(2, 3));  // its chart is deleted
    Write("3.coa", ChartFile(3, 2));
    Write("5.COA", ChartFile(5, 1));
    ASSERT_EQ(BuildFileSet(fs, dir.c_str()), 1);

    // The CATEGORY table: the concatenation of the existing charts' files.
    uint32_t chart = 99;
    // StartCategoryFile returns the first usable chart number, stores it in chart and gives the
    // chart slot its record length.
    ASSERT_EQ(StartCategoryFile(fs, &chart), 1u);
    EXPECT_EQ(chart, 1u);
    EXPECT_EQ(fs[kChartSlot].dwRecLen, kChartRecLen);
    std::vector<OpenRequest> list = {{kChartSlot, OF_READ, OF_SHARE_DENY_WRITE}};
    ASSERT_EQ(OpenFileSet(fs.span(), list), 1);
    std::vector<uint8_t> seen;
    uint8_t rec[kChartRecLen];
    for (;;) {
        // Within each chart file, reading stops at the record limit or at the first short read.
        // NextChart then moves on to the next existing chart that is not deleted, and
        // SwitchCategoryFile points the open slot at that chart's file.
        uint32_t limit = RecordLimit(fs, kChartSlot);
        for (uint32_t r = 1;
             WithinRecordLimit(limit, r) && ReadRec(&fs[kChartSlot], r, rec) == kChartRecLen; ++r)
            seen.push_back(rec[0]);
        if (NextChart(fs, &chart) == 0) break;
        ASSERT_EQ(SwitchCategoryFile(fs, chart), 1);
    }
    CloseFileSet(fs.span(), list);
    EXPECT_EQ(seen, (std::vector<uint8_t>{1, 1, 1, 3, 3, 5}));
    EXPECT_EQ(chart, 5u);
    // Closing the list leaves both the chart slot and the CATEGORY file with no open count.
    EXPECT_EQ(fs[kChartSlot].nOpenCount, 0);
    EXPECT_EQ(fs[kCategoryFile].nOpenCount, 0);

    uint32_t from = 3;
    // NextChart skips chart 4, which has no file. After 5 it returns 0 and leaves from unchanged.
    EXPECT_EQ(NextChart(fs, &from), 5u);
    EXPECT_EQ(NextChart(fs, &from), 0u);
    EXPECT_EQ(from, 5u);
}

TEST_F(FileSetTest, NoChartsReadAsAnEmptyTable) {
    Write("CATEGORY.DTA", ChartRecord("@@DELETED-CHART@@"));
    Write("1.COA", ChartFile(1, 3));
    ASSERT_EQ(BuildFileSet(fs, dir.c_str()), 1);
    uint32_t chart = 0;
    // With every chart deleted, StartCategoryFile returns 0, yet the slot still opens and reads as
    // an empty table, even though 1.COA exists.
    EXPECT_EQ(StartCategoryFile(fs, &chart), 0u);
    std::vector<OpenRequest> list = {{kChartSlot, OF_READ, OF_SHARE_DENY_WRITE}};
    ASSERT_EQ(OpenFileSet(fs.span(), list), 1);
    EXPECT_EQ(RecordCount(&fs[kChartSlot]), 0u);
    CloseFileSet(fs.span(), list);
}

TEST_F(FileSetTest, DeletedChartNameIgnoresCaseAndPadding) {
    struct Case {
        const char* name;
        bool deleted;
    } cases[] = {{"@@DELETED-CHART@@", true},
                 {"@@Deleted-Chart@@", true},
                 {"@@DELETED-CHART@@ X", false},
                 {"DELETED-CHART", false},
                 {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsDeletedChart(ChartRecord(c.name).data()), c.deleted) << c.name;
}

TEST_F(FileSetTest, RecordLimitsComeFromTheFirstAccountRecord) {
    std::vector<uint8_t> acc(8440 * 2, 0);
    acc[64] = 0x05;
    // The header limit is read from byte 64 with the low byte first, so 0x05 + 0x01 * 256 gives
    // 261.
    acc[65] = 0x01;  // header limit 261
    acc[72] = 0;     // split limit 0: no limit
    Write("ACCOUNT.DTA", acc);
    ASSERT_EQ(BuildFileSet(fs, dir.c_str()), 1);
    EXPECT_EQ(RecordLimit(fs, kHeaderFile), 261u);
    EXPECT_EQ(RecordLimit(fs, kSplitsFile), 0u);
    // The chart slot has a fixed limit of 720, and file 8 has none.
    EXPECT_EQ(RecordLimit(fs, kChartSlot), 720u);
    EXPECT_EQ(RecordLimit(fs, 8), 0u);
    acc[72] = 0x10;
    // The split limit is a 32-bit value at byte 72 with the low byte first. It is read again on
    // each call, so rewriting the file changes the result without rebuilding the set.
    acc[75] = 0x01;  // 0x01000010
    Write("ACCOUNT.DTA", acc);
    EXPECT_EQ(RecordLimit(fs, kSplitsFile), 0x01000010u);
    // A first record cut short gives no limit.
    Write("ACCOUNT.DTA", std::vector<uint8_t>(100, 1));
    EXPECT_EQ(RecordLimit(fs, kHeaderFile), 0u);

    struct Case {
        uint32_t limit, r;
        bool within;
    } cases[] = {{0, 1, true}, {0, 4000000000u, true}, {5, 5, true}, {5, 6, false}, {5, 1, true}};
    // A limit of 0 allows any record number, while any other limit allows record numbers up to and
    // including it.
    for (const Case& c : cases) EXPECT_EQ(WithinRecordLimit(c.limit, c.r), c.within);
}
