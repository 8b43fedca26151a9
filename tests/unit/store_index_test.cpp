// Index files: key comparison per key type, high keys, the leftmost binary
// search, positioned walks, lookups by key, and text keys of integers.

#include <cstring>

#include "store/fileset.h"
#include "store/index.h"
#include "store_fixture.h"

using namespace vantor;
using namespace vantor::store;
using vantor::store::testing::SetUpFile;
using vantor::store::testing::StoreDir;

namespace {

// Builds raw index files byte by byte. Each entry is a key followed by the data record number as
// four bytes, lowest byte first; for example, 20 is stored as 14 00 00 00.
class IndexTest : public StoreDir {
protected:
    // A text index of record length `len`: each key padded with PadKey, then
    // the data record number.
    std::vector<uint8_t> TextIndex(uint32_t len,
                                   std::vector<std::pair<std::string, uint32_t>> entries,
                                   int highEntries = 0) {
        std::vector<uint8_t> out;
        for (auto& [key, rec] : entries) {
            // The key field is the record length less the 4-byte record number, so length 13 gives
            // a 9-byte field. At most size-1 bytes are copied, which keeps the last byte zero
            // before PadKey runs.
            std::vector<char> k(len - 4, 0);
            std::memcpy(k.data(), key.data(), std::min(key.size(), k.size() - 1));
            PadKey(k.data(), k.size());
            out.insert(out.end(), k.begin(), k.end());
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(rec >> (8 * i)));
        }
        // A text high entry is len-5 'z' bytes, a zero and record number 0. This is the same key
        // HighKey produces for record length 13 in the HighKeys test.
        for (int h = 0; h < highEntries; ++h) {
            out.insert(out.end(), len - 5, 'z');
            out.push_back(0);
            out.insert(out.end(), 4, 0);
        }
        return out;
    }
    // A 32-bit key index of record length 8.
    std::vector<uint8_t> U32Index(std::vector<std::pair<uint32_t, uint32_t>> entries,
                                  int highEntries = 0) {
        std::vector<uint8_t> out;
        auto put = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        // Each entry is a 32-bit key then a 32-bit record number, so the record length is 8.
        for (auto& [key, rec] : entries) put(key), put(rec);
        // A high entry is key 0xFFFFFFFF with record number 0.
        for (int h = 0; h < highEntries; ++h) put(0xFFFFFFFFu), put(0);
        return out;
    }
    // The key type and the duplicates flag are set directly on the struct after SetUpFile.
    void Index(DATAFILE& idx, const std::string& name, uint32_t len, uint8_t keyType, bool dups) {
        SetUpFile(idx, Path(name), len);
        idx.bKeyType = keyType;
        idx.fDupKeys = dups ? 1 : 0;
    }
};

// The resize fills with zeros before PadKey, so "C" at width 9 becomes "C", seven spaces and a
// zero, as the PadKey cases below show.
std::string Padded(const std::string& text, size_t width) {
    std::string s = text;
    s.resize(width, '\0');
    PadKey(s.data(), width);
    return s;
}

}  // namespace

TEST(KeyCompare, ByKeyType) {
    DATAFILE idx;
    // Length 13 matches a 9-byte text key plus the record number, the layout TextIndex writes.
    SetRecordLength(&idx, 13);
    idx.bKeyType = kKeyText;
    // Text: byte order, case and padding significant.
    EXPECT_EQ(CompareKeys(&idx, Padded("ABC", 9).data(), Padded("ABD", 9).data()), -1);
    EXPECT_EQ(CompareKeys(&idx, Padded("abc", 9).data(), Padded("ABC", 9).data()), 1);
    EXPECT_EQ(CompareKeys(&idx, Padded("AB", 9).data(), Padded("AB", 9).data()), 0);
    // These unpadded keys stop at the zero after "AB", so the shorter one sorts lower.
    EXPECT_EQ(CompareKeys(&idx, "AB", "AB C"), -1);  // NUL ends the shorter
    // 0xE9 sorts above 'z' (0x7A), so text bytes compare unsigned.
    EXPECT_EQ(CompareKeys(&idx, Padded("\xE9", 9).data(), Padded("z", 9).data()), 1);  // unsigned

    SetRecordLength(&idx, 8);
    idx.bKeyType = kKeyU32;
    // 0x80000000 would be negative if read as signed; a result of 1 shows an unsigned comparison.
    uint32_t a = 0x80000000u, b = 5;
    EXPECT_EQ(CompareKeys(&idx, &a, &b), 1);
    idx.bKeyType = kKeyU16;
    uint16_t c = 0xFFFE, d = 0xFFFF;
    EXPECT_EQ(CompareKeys(&idx, &c, &d), -1);

    SetRecordLength(&idx, 12);
    idx.bKeyType = kKeyDouble;
    struct Case {
        double x, y;
        int r;
    } cases[] = {{1.000000001, 1.000000004, 0},
                 {1.0, 1.0 + 4e-9, 0},
                 {1.0, 1.0 + 6e-9, -1},
                 {-2.0, -3.0, 1},
                 {1.7e308, 1e300, 1}};
    // Doubles within a tolerance compare equal. Here a gap of 3e-9 or 4e-9 is equal, while 6e-9
    // makes the first key lower.
    for (const Case& k : cases) EXPECT_EQ(CompareKeys(&idx, &k.x, &k.y), k.r) << k.x << " " << k.y;

    // A key type of 9 matches no known type.
    idx.bKeyType = 9;  // unknown types compare equal
    EXPECT_EQ(CompareKeys(&idx, &a, &b), 0);
}

TEST(KeyCompare, HighKeys) {
    DATAFILE idx;
    SetRecordLength(&idx, 13);
    // The text high key fills the 9-byte key of a length-13 record.
    char text[9];
    HighKey(&idx, text);
    EXPECT_EQ(std::string(text, 9), std::string(8, 'z') + '\0');
    EXPECT_TRUE(IsHighKey(&idx, text));
    EXPECT_FALSE(IsHighKey(&idx, Padded("zzzzzzzy", 9).data()));

    SetRecordLength(&idx, 8);
    idx.bKeyType = kKeyU32;
    uint32_t u = 0;
    HighKey(&idx, &u);
    EXPECT_EQ(u, 0xFFFFFFFFu);
    idx.bKeyType = kKeyU16;
    uint16_t s = 0;
    HighKey(&idx, &s);
    EXPECT_EQ(s, 0xFFFF);
    SetRecordLength(&idx, 12);
    idx.bKeyType = kKeyDouble;
    double x = 0;
    HighKey(&idx, &x);
    EXPECT_EQ(x, 1.7e308);

    // Every key type recognises its own high key and nothing else.
    SetRecordLength(&idx, 8);
    idx.bKeyType = kKeyU32;
    const uint32_t u32[] = {0xFFFFFFFFu, 0xFFFFFFFEu};
    EXPECT_TRUE(IsHighKey(&idx, &u32[0]));
    EXPECT_FALSE(IsHighKey(&idx, &u32[1]));
    idx.bKeyType = kKeyU16;
    const uint16_t u16[] = {0xFFFF, 0xFFFE};
    EXPECT_TRUE(IsHighKey(&idx, &u16[0]));
    EXPECT_FALSE(IsHighKey(&idx, &u16[1]));
    SetRecordLength(&idx, 12);
    idx.bKeyType = kKeyDouble;
    const double d[] = {1.7e308, 1e300};
    EXPECT_TRUE(IsHighKey(&idx, &d[0]));
    EXPECT_FALSE(IsHighKey(&idx, &d[1]));
    SetRecordLength(&idx, 13);
    idx.bKeyType = kKeyText;
    // Seven 'z' bytes then zeros is not the high key, because all eight leading bytes must be 'z'.
    const std::string nulEarly = std::string(7, 'z') + '\0' + '\0';
    EXPECT_FALSE(IsHighKey(&idx, nulEarly.data()));
}

TEST_F(IndexTest, UniqueTextKeysFoundAndPositioned) {
    Write("IDX.DTA", TextIndex(13, {{"A", 10}, {"C", 20}, {"E", 30}}));
    DATAFILE idx;
    Index(idx, "IDX.DTA", 13, kKeyText, false);
    uint8_t rec[13];
    uint32_t count = 0, pos = 0;

    std::string key = Padded("C", 9);
    // SearchIndex returns the 1-based position of the matching entry, sets count to the number of
    // entries and copies the entry into rec.
    EXPECT_EQ(SearchIndex(&idx, &count, key.data(), rec, &pos), 2u);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(pos, 2u);
    EXPECT_EQ(EntryRecordNumber(&idx, rec), 20u);

    key = Padded("D", 9);
    // On a miss, SearchIndex returns 0 but still sets pos to where the key would sit: "D" falls
    // before entry 3, "E".
    EXPECT_EQ(SearchIndex(&idx, &count, key.data(), rec, &pos), 0u);
    EXPECT_EQ(pos, 3u);
    // FindKey wants an exact match; on a miss it returns 0 and clears dwCurPos.
    EXPECT_EQ(FindKey(&idx, key.data(), &pos), 0u);
    EXPECT_EQ(idx.dwCurPos, 0u);
    // FindKeyAtOrAfter returns the record number of the first entry not below the key. It
    // overwrites the caller's key buffer with that entry's key and sets both pos and dwCurPos to
    // its position.
    EXPECT_EQ(FindKeyAtOrAfter(&idx, key.data(), &pos), 30u);
    EXPECT_EQ(pos, 3u);
    EXPECT_EQ(key, Padded("E", 9));  // the key actually found
    EXPECT_EQ(idx.dwCurPos, 3u);

    key = Padded("F", 9);
    // A key above every entry gets position count+1, here 4, and FindKeyAtOrAfter then reports
    // nothing with pos 0.
    EXPECT_EQ(SearchIndex(&idx, &count, key.data(), rec, &pos), 0u);
    EXPECT_EQ(pos, 4u);
    EXPECT_EQ(FindKeyAtOrAfter(&idx, key.data(), &pos), 0u);
    EXPECT_EQ(pos, 0u);

    key = Padded("A", 9);
    EXPECT_EQ(FindKey(&idx, key.data(), &pos), 10u);
    EXPECT_EQ(idx.dwCurPos, 1u);
    // Case matters in the index order.
    key = Padded("c", 9);
    // Lowercase 'c' (0x63) sorts after 'E', so it is absent. After these calls the index is left
    // with no open count.
    EXPECT_EQ(FindKey(&idx, key.data(), &pos), 0u);
    EXPECT_EQ(idx.nOpenCount, 0);
}

TEST_F(IndexTest, DuplicateKeysGiveTheLeftmostEntry) {
    // Every run length and placement: the first of the equal entries is
    // found whichever one the search meets first.
    for (uint32_t before = 0; before <= 4; ++before) {
        for (uint32_t run = 1; run <= 9; ++run) {
            for (uint32_t after = 0; after <= 3; ++after) {
                std::vector<std::pair<uint32_t, uint32_t>> entries;
                uint32_t recNo = 100;
                for (uint32_t i = 0; i < before; ++i) entries.push_back({5 + i % 2, recNo++});
                for (uint32_t i = 0; i < run; ++i) entries.push_back({7, recNo++});
                for (uint32_t i = 0; i < after; ++i) entries.push_back({9, recNo++});
                Write("DUP.DTA", U32Index(entries));
                DATAFILE idx;
                Index(idx, "DUP.DTA", 8, kKeyU32, true);
                uint32_t key = 7, pos = 0;
                SCOPED_TRACE(::testing::Message() << before << "/" << run << "/" << after);
                EXPECT_EQ(FindKey(&idx, &key, &pos), 100 + before);
                EXPECT_EQ(pos, before + 1);
                // Stepping on walks the run in order.
                uint32_t k = 0;
                // NextKey steps from the current position, returning the next record number and
                // writing that entry's key into k.
                for (uint32_t i = 1; i < run; ++i) {
                    ASSERT_EQ(NextKey(&idx, &k, &pos), 100 + before + i);
                    EXPECT_EQ(k, 7u);
                }
            }
        }
    }
    // The example of five entries 5, 7, 7, 7, 9.
    Write("DUP.DTA", U32Index({{5, 1}, {7, 2}, {7, 3}, {7, 4}, {9, 5}}));
    DATAFILE idx;
    Index(idx, "DUP.DTA", 8, kKeyU32, true);
    uint8_t rec[8];
    uint32_t count = 0, pos = 0, key = 7;
    // Of the three entries with key 7, the search lands on the first, whose record number is 2.
    EXPECT_EQ(SearchIndex(&idx, &count, &key, rec, &pos), 2u);
    EXPECT_EQ(EntryRecordNumber(&idx, rec), 2u);
}

TEST_F(IndexTest, HighKeyEntriesEndTheIndex) {
    // Two high-key entries follow A, B and C, as padding at the end of the index.
    Write("IDX.DTA", TextIndex(13, {{"A", 1}, {"B", 2}, {"C", 3}}, 2));
    DATAFILE idx;
    Index(idx, "IDX.DTA", 13, kKeyText, false);
    uint32_t pos = 0;
    std::string key = Padded("B", 9);
    ASSERT_EQ(FindKeyAtOrAfter(&idx, key.data(), &pos), 2u);
    EXPECT_EQ(NextKey(&idx, key.data(), &pos), 3u);
    EXPECT_EQ(key, Padded("C", 9));
    // Stepping from "C" onto a high entry counts as the end: NextKey returns 0 and resets pos and
    // dwCurPos to 0. Further calls stay at 0.
    EXPECT_EQ(NextKey(&idx, key.data(), &pos), 0u);
    EXPECT_EQ(pos, 0u);
    EXPECT_EQ(idx.dwCurPos, 0u);
    EXPECT_EQ(NextKey(&idx, key.data(), &pos), 0u);  // stays at the end
    // A key above every real entry positions nowhere.
    key = Padded("D", 9);
    // "D" sorts below the high key, so the first entry at or after it is a high entry, which is
    // reported as nothing found.
    EXPECT_EQ(FindKeyAtOrAfter(&idx, key.data(), &pos), 0u);
    EXPECT_EQ(pos, 0u);

    // The same with a 32-bit index.
    Write("U.DTA", U32Index({{1, 11}, {2, 12}}, 1));
    DATAFILE u;
    Index(u, "U.DTA", 8, kKeyU32, false);
    uint32_t k = 2;
    ASSERT_EQ(FindKey(&u, &k, &pos), 12u);
    // In a 32-bit index, the entry with key 0xFFFFFFFF ends the walk in the same way.
    EXPECT_EQ(NextKey(&u, &k, &pos), 0u);
    k = 3;
    EXPECT_EQ(FindKeyAtOrAfter(&u, &k, &pos), 0u);
}

TEST_F(IndexTest, EmptyAndMissingIndexesFindNothing) {
    Write("EMPTY.DTA", {});
    Write("SHORT.DTA", {1, 2, 3});  // less than one entry
    // An empty file, a file shorter than one 8-byte entry and a missing file all behave as an
    // index with no entries. The insert position is then 1 and every search returns 0.
    for (const char* name : {"EMPTY.DTA", "SHORT.DTA", "NONE.DTA"}) {
        SCOPED_TRACE(name);
        DATAFILE idx;
        Index(idx, name, 8, kKeyU32, true);
        uint8_t rec[8];
        uint32_t count = 99, pos = 99, key = 0;
        EXPECT_EQ(SearchIndex(&idx, &count, &key, rec, &pos), 0u);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(pos, 1u);
        EXPECT_EQ(FindKey(&idx, &key, &pos), 0u);
        EXPECT_EQ(FindKeyAtOrAfter(&idx, &key, &pos), 0u);
        EXPECT_EQ(pos, 0u);
        EXPECT_EQ(NextKey(&idx, &key, &pos), 0u);
    }
}

TEST_F(IndexTest, WalkFromTheStartVisitsEveryEntryInOrder) {
    // An ordered scan: position at the empty key, then step to the end, the
    // last entry being a partial record that does not count.
    std::vector<std::pair<std::string, uint32_t>> entries;
    // Zero-padded names K0000 to K0499 sort in the same order as their record numbers 1 to 500.
    for (uint32_t i = 0; i < 500; ++i) {
        char k[8];
        std::snprintf(k, sizeof k, "K%04u", i);
        entries.push_back({k, i + 1});
    }
    auto bytes = TextIndex(13, entries);
    // Two trailing bytes make a partial record, which the walk must not return.
    bytes.insert(bytes.end(), {'K', '9'});
    Write("IDX.DTA", bytes);
    DATAFILE idx;
    Index(idx, "IDX.DTA", 13, kKeyText, false);
    // The test holds its own open across the whole walk and closes it once the walk ends.
    ASSERT_EQ(OpenDataFile(&idx, OF_READ, OF_SHARE_DENY_WRITE), 1);
    std::string key(9, '\0');
    uint32_t pos = 0;
    std::vector<uint32_t> seen;
    for (uint32_t r = FindKeyAtOrAfter(&idx, key.data(), &pos); r != 0;
         r = NextKey(&idx, key.data(), &pos))
        seen.push_back(r);
    CloseDataFile(&idx);
    ASSERT_EQ(seen.size(), 500u);
    for (uint32_t i = 0; i < 500; ++i) EXPECT_EQ(seen[i], i + 1);
}

TEST_F(IndexTest, ReadByKeyAndLookupByKey) {
    // BuildFileSet points the set at the test directory, where the files below are written under
    // the names the set uses.
    FileSet fs;
    ASSERT_EQ(BuildFileSet(fs, dir.c_str()), 1);
    // Three nominal records, the index pointing at them out of file order.
    std::vector<uint8_t> nominal(3 * 1043, 0);
    for (int r = 0; r < 3; ++r) nominal[r * 1043 + 9] = static_cast<uint8_t>('a' + r);
    Write("NOMINAL.DTA", nominal);
    // The index lists keys in order while their record numbers run 3, 1, 2, out of file order.
    Write("NOMINDEX.DTA", TextIndex(13, {{"1200", 3}, {"4000", 1}, {"7500", 2}}));
    Write("BANK.DTA", std::vector<uint8_t>(1164, 'b'));
    Write("BNKINDEX.DTA", TextIndex(13, {{"1200", 1}}));

    char key[9] = "4000";
    PadKey(key, kAccountKeyWidth);
    std::vector<uint8_t> rec(1043);
    uint32_t pos = 0;
    // Key 4000 is index entry 2 and points at data record 1, whose marker is 'a'. ReadByKey
    // returns the record number and sets pos to the index position.
    EXPECT_EQ(ReadByKey(&fs[kNominalFile], &fs[kNominalIndex], key, rec.data(), &pos), 1u);
    EXPECT_EQ(rec[9], 'a');
    EXPECT_EQ(pos, 2u);

    std::memcpy(key, "1200", 5);
    PadKey(key, kAccountKeyWidth);
    // The lookup kind picks the file and index pair. Key 1200 leads to nominal record 3 ('c'), and
    // with a null buffer only the record number comes back.
    EXPECT_EQ(LookupByKey(fs.span(), kLookupNominal, key, rec.data(), &pos), 3u);
    EXPECT_EQ(rec[9], 'c');
    EXPECT_EQ(LookupByKey(fs.span(), kLookupNominal, key, nullptr, &pos), 3u);
    std::vector<uint8_t> bank(1164);
    EXPECT_EQ(LookupByKey(fs.span(), kLookupBank, key, bank.data(), &pos), 1u);
    EXPECT_EQ(bank[0], 'b');
    // Kind 259 is not a known lookup and returns 0.
    EXPECT_EQ(LookupByKey(fs.span(), 259, key, rec.data(), &pos), 0u);
    std::memcpy(key, "9999", 5);
    PadKey(key, kAccountKeyWidth);
    EXPECT_EQ(LookupByKey(fs.span(), kLookupNominal, key, rec.data(), &pos), 0u);
    // After these lookups all four files are closed again, with no open count and a handle of -1.
    for (int n : {kNominalFile, kNominalIndex, kBankFile, kBankIndex}) {
        EXPECT_EQ(fs[n].nOpenCount, 0) << n;
        EXPECT_EQ(fs[n].hFile, -1) << n;
    }
    // A caller's own open survives a lookup.
    ASSERT_EQ(OpenDataFile(&fs[kNominalIndex], OF_READ, OF_SHARE_DENY_WRITE), 1);
    EXPECT_EQ(LookupByKey(fs.span(), kLookupNominal, key, nullptr, &pos), 0u);
    EXPECT_EQ(fs[kNominalIndex].nOpenCount, 1);
    CloseDataFile(&fs[kNominalIndex]);
}

// PadKey fills with spaces up to width-1 and puts a zero in the last place, cutting longer text.
// For example, "ABCDEFGHIJ" at width 5 becomes "ABCD" and a zero, and width 1 leaves only the
// zero.
TEST(TextKeys, PadKeyAndIntegerKeys) {
    struct Pad {
        const char* text;
        size_t width;
        std::string expect;
    } pads[] = {{"ABC", 9, std::string("ABC     ") + '\0'},
                {"", 4, std::string("   ") + '\0'},
                {"ABCDEFGHIJ", 5, std::string("ABCD") + '\0'},
                {"X", 1, std::string(1, '\0')}};
    for (const Pad& p : pads) {
        std::string buf(std::max<size_t>(p.width, strlen(p.text) + 1), '\0');
        std::memcpy(buf.data(), p.text, strlen(p.text));
        PadKey(buf.data(), p.width);
        EXPECT_EQ(buf.substr(0, p.width), p.expect) << p.text;
    }
    struct Int {
        int32_t value;
        size_t width;
        std::string expect;
    } ints[] = {{42, 8, std::string("42     ") + '\0'},
                {1234567, 8, std::string("1234567") + '\0'},
                {0, 4, std::string("0  ") + '\0'},
                {-5, 5, std::string("-5  ") + '\0'},
                {123456789, 8, std::string("1234567") + '\0'}};
    // IntegerTextKey writes the decimal value left-aligned and padded with spaces, with a zero in
    // the last place. At width 8, 123456789 keeps only its first seven digits.
    for (const Int& i : ints) {
        std::string buf(i.width, 'x');
        IntegerTextKey(buf.data(), i.width, i.value);
        EXPECT_EQ(buf, i.expect) << i.value;
    }
}

TEST(ValueCompare, TextIgnoresCaseNumbersWithinTolerance) {
    struct Text {
        const char* a;
        const char* b;
        int r;
    } texts[] = {{"abc", "ABC", 0}, {"abc", "abd", -1}, {"B", "a", 1}, {"", "a", -1},
                 {"Ab", "aB", 0},   {"ab", "abc", -1},  {"_", "a", 1}};
    // "_" (0x5F) sorts above "a" (0x61), which fits both sides being compared as upper case, where
    // 'A' is 0x41.
    for (const Text& t : texts) EXPECT_EQ(CompareTextNoCase(t.a, t.b), t.r) << t.a << " " << t.b;
    struct Num {
        double a, b;
        int r;
    } nums[] = {{1.0, 1.0 + 4.9e-9, 0}, {1.0, 1.0 + 5.1e-9, -1}, {2.0, 1.0, 1}, {-1e-10, 1e-10, 0}};
    // Numbers closer than about 5e-9 compare equal: 4.9e-9 apart is equal, 5.1e-9 is lower, and
    // -1e-10 against 1e-10 is equal.
    for (const Num& n : nums) EXPECT_EQ(CompareNumbers(n.a, n.b), n.r) << n.a << " " << n.b;
}
