// The company generator, checked from outside: it runs the built tool and
// reads what it wrote with the driver's own file set, index comparison,
// dictionary and cipher, plus the link fields of the record layouts. A wrong
// offset on either side shows up here.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "platform/cipher.h"
#include "platform/codepage.h"
#include "schema/dictionary.h"
#include "store/datafile.h"
#include "store/fileset.h"
#include "store/index.h"

#ifndef VANTOR_MKCOMPANY
#error "the unit tests need the generator (VANTOR_MKCOMPANY)"
#endif

// POSIX headers need not declare environ, so it is declared here to hand the test's environment to
// the spawned tool.
extern char** environ;

namespace {

using namespace vantor;
namespace cipher = vantor::platform::cipher;

// status stays -1 when the pipe or the spawn fails, or when the tool does not exit normally.
struct RunResult {
    int status = -1;
    std::string out;
};

// Runs the generator with the given arguments, capturing standard output.
RunResult RunTool(const std::vector<std::string>& args) {
    // posix_spawn wants mutable char pointers, so the arguments are copied and argv points into
    // the copies, which live until the spawn is done. The list ends with the null entry that argv
    // needs.
    std::vector<char*> argv;
    std::string tool = VANTOR_MKCOMPANY;
    argv.push_back(tool.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard output becomes the pipe's write end and the read end is closed.
    // Standard error is not captured.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid;
    RunResult r;
    int rc = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return r;
    }
    // Output is read to end of file before waitpid, so a tool writing more than the pipe holds
    // cannot block. Closing the parent's write end above is what lets read return 0 once the tool
    // exits.
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A tool ended by a signal counts as -1.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// A fresh, empty work folder for one test.
std::string WorkDir(const std::string& name) {
    // The folder name carries the process id, so concurrent test runs keep apart. The shell rm -rf
    // removes a leftover folder from an earlier run, and an empty string comes back if that
    // command fails. The mkdir of the base ignores an existing folder.
    std::string base = VANTOR_TEST_TMP;
    ::mkdir(base.c_str(), 0700);
    std::string dir = base + "/mkco-" + std::to_string(::getpid()) + "-" + name;
    std::string cmd = "rm -rf '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) return {};
    ::mkdir(dir.c_str(), 0700);
    return dir;
}

// A missing file reads as an empty vector.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Collects entries other than "." and "..". An absent or unreadable folder gives an empty set.
std::set<std::string> ListDir(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                names.insert(e->d_name);
        ::closedir(d);
    }
    return names;
}

// The text after "label" up to the end of its word in the tool's output.
std::string Printed(const std::string& out, const std::string& label) {
    // For example, "password: abc\n" with the label "password: " yields "abc". If no space or
    // newline follows, npos - at makes substr take the rest. An absent label gives "".
    size_t at = out.find(label);
    if (at == std::string::npos) return {};
    at += label.size();
    size_t end = out.find_first_of(" \n", at);
    return out.substr(at, end - at);
}

// A generated data file held in memory, with record access.
struct DataFile {
    std::vector<uint8_t> bytes;
    uint32_t len = 0;
    // A trailing partial record is not counted, and a len of 0 gives 0 rather than dividing by
    // zero.
    uint32_t count() const { return len ? static_cast<uint32_t>(bytes.size() / len) : 0; }
    // Records are numbered from 1, so record n starts at (n - 1) * len.
    const uint8_t* rec(uint32_t n) const { return &bytes[(n - 1) * static_cast<size_t>(len)]; }
    // memcpy copies out in host byte order and allows any offset, aligned or not.
    uint32_t u32(uint32_t n, size_t off) const {
        uint32_t v;
        std::memcpy(&v, rec(n) + off, 4);
        return v;
    }
    int16_t i16(uint32_t n, size_t off) const {
        int16_t v;
        std::memcpy(&v, rec(n) + off, 2);
        return v;
    }
    // Reads at most width - 1 bytes, stops at a zero byte and drops trailing blanks: width 9 over
    // "AB  " then a zero gives "AB".
    std::string text(uint32_t n, size_t off, size_t width) const {
        const char* p = reinterpret_cast<const char*>(rec(n) + off);
        std::string s(p, strnlen(p, width - 1));
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
};

// The tool runs once for the whole suite, into work/acme with seed 3. It gets a user CLERK with
// sales and stock rights and a user AUDIT with none, and each test reads the result from disk. The
// paths and result live in static pointers because SetUpTestSuite is static, and they are freed in
// TearDownTestSuite.
class GeneratedCompany : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        work_ = new std::string(WorkDir("suite"));
        dir_ = new std::string(*work_ + "/acme");
        result_ = new RunResult(RunTool({*dir_, "--seed", "3", "--user",
                                         "CLERK:Secret1:sales,stock", "--user", "AUDIT:pw:none"}));
    }
    static void TearDownTestSuite() {
        std::string cmd = "rm -rf '" + *work_ + "'";
        (void)std::system(cmd.c_str());
        delete work_;
        delete dir_;
        delete result_;
    }
    // A failed generation fails every test and prints the tool's output.
    void SetUp() override { ASSERT_EQ(result_->status, 0) << result_->out; }

    // The record length comes from the file table, and the file is read from disk afresh on each
    // call.
    static DataFile File(int number) {
        DataFile f;
        f.len = store::kFileTable[number].recLen;
        f.bytes = ReadFile(*dir_ + "/" + store::kFileTable[number].name);
        return f;
    }
    // For generated files outside the file table, with the record length given by the caller.
    static DataFile Named(const std::string& name, uint32_t len) {
        DataFile f;
        f.len = len;
        f.bytes = ReadFile(*dir_ + "/" + name);
        return f;
    }
    // The highest record in use of "HEADER.DTA" (offset 64) and "SPLITS.DTA"
    // (offset 72) from the first "ACCOUNT.DTA" record.
    static uint32_t Limit(size_t off) { return File(18).u32(1, off); }

    static std::string* work_;
    static std::string* dir_;
    static RunResult* result_;
};

std::string* GeneratedCompany::work_ = nullptr;
std::string* GeneratedCompany::dir_ = nullptr;
RunResult* GeneratedCompany::result_ = nullptr;

TEST_F(GeneratedCompany, PassesTheConnectChecks) {
    store::FileSet fs;
    // InitTarnFiles and MgdVerCheck each report success as 1, the same checks whose failures the
    // connect path traces.
    EXPECT_EQ(store::InitTarnFiles(fs, dir_->c_str()), 1);
    uint16_t version = 0;
    EXPECT_EQ(store::MgdVerCheck(fs, &version), 1);
    EXPECT_EQ(version, 11);  // major 11, minor 0
}

TEST_F(GeneratedCompany, HoldsEveryFileOfTheSetInWholeRecords) {
    for (int n = 0; n < store::kFileTableSize; ++n) {
        const store::FileDef& f = store::kFileTable[n];
        struct stat st {};
        ASSERT_EQ(::stat((*dir_ + "/" + f.name).c_str(), &st), 0) << f.name;
        // A size that is a whole number of records passes, including 0.
        EXPECT_EQ(st.st_size % f.recLen, 0) << f.name;
    }
    // Generated files outside the file table, with their record lengths. Each must hold at least
    // one whole record.
    const std::pair<const char*, uint32_t> generated[] = {{"REMITT.001", 668}, {"UPDATE.001", 430},
                                                          {"VATSUM.001", 36},  {"VATRET.001", 26},
                                                          {"1.COA", 79},       {"3.COA", 79}};
    for (const auto& [name, len] : generated) {
        DataFile f = Named(name, len);
        EXPECT_GT(f.count(), 0u) << name;
        EXPECT_EQ(f.bytes.size() % len, 0u) << name;
    }
    EXPECT_EQ(Named("1.COA", 79).count(), store::kChartRecordLimit);
    // The data directory holds the set, the chart files and the output files
    // and nothing else; the key file lies beside it.
    EXPECT_EQ(ListDir(*dir_).size(), static_cast<size_t>(store::kFileTableSize) + 6);
    // The default key file is named after the data folder and placed beside it.
    EXPECT_EQ(ListDir(*work_), (std::set<std::string>{"acme", "acme.key"}));
}

// Every table of both dictionary lists must have at least one record. Tables on the slot constants
// read the generated files; the rest read their file-table file, whose record length must equal
// the table's. The total is 61, the same count the logon tests expect a connection to open.
TEST_F(GeneratedCompany, HasRecordsForEveryVirtualTable) {
    int tables = 0;
    for (const TABLEDEF* list : {schema::kBaseTables, schema::kRemittanceTables}) {
        for (const TABLEDEF* t = list; t->name; ++t, ++tables) {
            uint32_t records = 0;
            switch (t->dataFile) {
                case schema::file::SLOT_REMITTANCE:
                    records = Named("REMITT.001", t->recordLength).count();
                    break;
                case schema::file::SLOT_UPDATE:
                    records = Named("UPDATE.001", t->recordLength).count();
                    break;
                case schema::file::SLOT_CHART:
                    records = Named("1.COA", t->recordLength).count();
                    break;
                case schema::file::SLOT_VAT_SUMMARY:
                    records = Named("VATSUM.001", t->recordLength).count();
                    break;
                case schema::file::SLOT_VAT_RETURN:
                    records = Named("VATRET.001", t->recordLength).count();
                    break;
                default: {
                    DataFile f = File(t->dataFile);
                    EXPECT_EQ(f.len, t->recordLength) << t->name;
                    records = f.count();
                    // Item files begin with a header record.
                    if (t->dataFile == 3 || t->dataFile == 27 || t->dataFile == 30) --records;
                }
            }
            EXPECT_GT(records, 0u) << t->name;
        }
    }
    EXPECT_EQ(tables, 61);
}

// Index files of the set and the data file each one lists.
const std::pair<int, int> kIndexes[] = {
    {2, 1},    {5, 4},     {13, 8},   {14, 9},   {15, 10},  {16, 11},   {26, 25},   {29, 28},
    {33, 34},  {39, 38},   {40, 38},  {57, 56},  {59, 58},  {61, 60},   {63, 62},   {65, 64},
    {67, 66},  {71, 70},   {84, 83},  {85, 83},  {87, 86},  {88, 86},   {90, 89},   {91, 89},
    {93, 92},  {94, 92},   {96, 95},  {97, 95},  {99, 98},  {101, 100}, {103, 102}, {105, 104},
    {108, 36}, {110, 109}, {112, 98}, {113, 98}, {114, 98}, {115, 98},  {116, 100}, {133, 132},
};

// Each kIndexes pair gives an index file and the data file its entries point into; 38, 98 and 100
// are each served by several indexes. For each index, real entries come before any high-key
// entries. Each entry names a record from 1 to the data file's count, at most once, and
// consecutive real keys rise strictly, or may repeat where duplicates are allowed. Text keys fill
// recLen - 4 bytes with a zero at the last key byte and none earlier: recLen 36 gives byte 31 zero
// and strlen 31.
TEST_F(GeneratedCompany, IndexesAreSortedUnderTheirKeyComparison) {
    for (const auto& [index, data] : kIndexes) {
        const store::FileDef& def = store::kFileTable[index];
        store::DATAFILE idx;
        idx.dwRecLen = def.recLen;
        idx.bKeyType = def.keyType;
        idx.fDupKeys = def.dupKeys;
        DataFile f = File(index);
        const uint32_t data_records = File(data).count();
        EXPECT_GT(f.count(), 0u) << def.name;
        bool high_seen = false;
        std::set<uint32_t> records;
        for (uint32_t n = 1; n <= f.count(); ++n) {
            if (store::IsHighKey(&idx, f.rec(n))) {
                high_seen = true;
                continue;
            }
            EXPECT_FALSE(high_seen) << def.name << ": a real key after the high key, entry " << n;
            uint32_t r = store::EntryRecordNumber(&idx, f.rec(n));
            EXPECT_GE(r, 1u) << def.name;
            EXPECT_LE(r, data_records) << def.name;
            EXPECT_TRUE(records.insert(r).second)
                << def.name << ": record " << r << " listed twice";
            // Keys are compared only between neighbours, and only when both are real keys.
            if (n > 1 && !store::IsHighKey(&idx, f.rec(n - 1))) {
                int c = store::CompareKeys(&idx, f.rec(n - 1), f.rec(n));
                if (def.dupKeys)
                    EXPECT_LE(c, 0) << def.name << " entry " << n;
                else
                    EXPECT_LT(c, 0) << def.name << " entry " << n;
            }
            if (def.keyType == store::kKeyText) {
                size_t key = def.recLen - 4;
                EXPECT_EQ(f.rec(n)[key - 1], 0) << def.name << ": key not ended by a NUL";
                EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(f.rec(n))), key - 1)
                    << def.name << ": key not padded to its width";
            }
        }
    }
}

// Every key column of a table's index holds, in the record each entry names,
// the value the entry's key starts with.
TEST_F(GeneratedCompany, IndexKeysMatchTheRecordsTheyName) {
    // Only base tables whose index is in the file table are checked, and only columns keyed on
    // that index and present in the table. At least 20 such columns must turn up.
    int checked = 0;
    for (const TABLEDEF* t = schema::kBaseTables; t->name; ++t) {
        if (t->indexFile == 0 || t->indexFile >= store::kFileTableSize) continue;
        for (const COLUMNDEF* c = t->columns; c->name; ++c) {
            if (c->keyIndex != t->indexFile || !TableHasColumn(*t, *c)) continue;
            const store::FileDef& def = store::kFileTable[t->indexFile];
            DataFile idx = File(t->indexFile), data = File(t->dataFile);
            store::DATAFILE df;
            df.dwRecLen = def.recLen;
            df.bKeyType = def.keyType;
            for (uint32_t n = 1; n <= idx.count(); ++n) {
                // Entries after the first high key are not real keys.
                if (store::IsHighKey(&df, idx.rec(n))) break;
                uint32_t r = store::EntryRecordNumber(&df, idx.rec(n));
                std::string value;
                // An integer column on a 32-bit key index compares its raw value with the key's
                // first four bytes. On a text index, its decimal digits must start the key: 42
                // must give a key beginning "42".
                if (c->sqlType == 4 /* SQL_INTEGER */) {
                    uint32_t v = data.u32(r, c->offset);
                    if (def.keyType == store::kKeyU32) {
                        EXPECT_EQ(idx.u32(n, 0), v) << t->name;
                        continue;
                    }
                    value = std::to_string(v);
                } else {
                    // A column of kind 307 is read with width 2, so only its first byte counts.
                    value = data.text(r, c->offset, c->kind == 307 ? 2 : c->size);
                }
                std::string key = idx.text(n, 0, def.recLen - 4);
                EXPECT_EQ(key.substr(0, value.size()), value) << t->name << "." << c->name;
            }
            ++checked;
        }
    }
    EXPECT_GE(checked, 20);
}

// Every stored field the dictionary names holds a value of its type in every
// record in use: printable text, a plausible date, a finite double. A field
// written at the wrong offset lands on its neighbours and fails here.
TEST_F(GeneratedCompany, StoredFieldsHoldValuesOfTheirTypes) {
    const uint16_t first_day = 7306, last_day = 47482;  // 1 January 1990, 1 January 2100
    int checked = 0;
    for (const TABLEDEF* list : {schema::kBaseTables, schema::kRemittanceTables}) {
        for (const TABLEDEF* t = list; t->name; ++t) {
            DataFile f;
            switch (t->dataFile) {
                case schema::file::SLOT_REMITTANCE:
                    f = Named("REMITT.001", t->recordLength);
                    break;
                case schema::file::SLOT_UPDATE:
                    f = Named("UPDATE.001", t->recordLength);
                    break;
                case schema::file::SLOT_CHART:
                    f = Named("1.COA", t->recordLength);
                    break;
                case schema::file::SLOT_VAT_SUMMARY:
                    f = Named("VATSUM.001", t->recordLength);
                    break;
                case schema::file::SLOT_VAT_RETURN:
                    f = Named("VATRET.001", t->recordLength);
                    break;
                default:
                    f = File(t->dataFile);
            }
            // Files 12 and 36 are checked only up to their in-use counts from Limit, and item
            // files skip header record 1. Records made entirely of 0xFF bytes count as unused and
            // are skipped below.
            uint32_t last = f.count();
            if (t->dataFile == 12) last = Limit(64);
            if (t->dataFile == 36) last = Limit(72);
            const uint32_t first =
                (t->dataFile == 3 || t->dataFile == 27 || t->dataFile == 30) ? 2 : 1;
            for (uint32_t n = first; n <= last; ++n) {
                const uint8_t* rec = f.rec(n);
                if (std::all_of(rec, rec + f.len, [](uint8_t b) { return b == 0xFF; })) continue;
                for (const COLUMNDEF* c = t->columns; c->name; ++c) {
                    // Only columns of kind 0 that the table has are checked.
                    if (c->kind != 0 || !TableHasColumn(*t, *c)) continue;
                    // A text column needs only its first byte inside the record, because the loop
                    // below also stops at the record's end.
                    ASSERT_LE(c->offset + (c->sqlType == 12 ? 1u : c->size), f.len)
                        << t->name << "." << c->name;
                    const uint8_t* p = rec + c->offset;
                    if (c->sqlType == 12 /* SQL_VARCHAR */) {
                        // Printable characters of the company's code page
                        // (Windows-1252): no control character, no undefined byte.
                        for (size_t i = 0; i + 1 < c->size && c->offset + i < f.len && p[i]; ++i) {
                            const char16_t u = platform::codepage::ToUnicode(p[i]);
                            ASSERT_TRUE(u >= 0x20 && !(u >= 0x7F && u < 0xA0))
                                << t->name << "." << c->name << " record " << n << " byte " << i;
                        }
                    } else if (c->sqlType == 9 /* SQL_DATE */) {
                        uint16_t d;
                        std::memcpy(&d, p, 2);
                        // 0 is accepted as an empty date.
                        ASSERT_TRUE(d == 0 || (d >= first_day && d <= last_day))
                            << t->name << "." << c->name << " record " << n << ": " << d;
                    } else if (c->sqlType == 8 /* SQL_DOUBLE */) {
                        double v;
                        std::memcpy(&v, p, 8);
                        // All eight bytes 0xFF stand for a null double and skip the range check.
                        bool null = std::all_of(p, p + 8, [](uint8_t b) { return b == 0xFF; });
                        ASSERT_TRUE(null || (std::isfinite(v) && std::fabs(v) < 1e10))
                            << t->name << "." << c->name << " record " << n << ": " << v;
                    }
                    ++checked;
                }
            }
        }
    }
    // More than 50000 checked values show the loops did not pass over empty files.
    EXPECT_GT(checked, 50000);
}

// Walks one kind of chain: from each owner record's first field through the
// members' next fields. Every member is reached at most once (no loops, no
// shared tails) and lies within the member file's limit.
struct Chain {
    int owner_file;
    size_t first;
    int member_file;
    size_t next;
    size_t back = 0;  // member field naming its owner (0 = none)
};

// For each owner record, the walk starts at the member named at first and follows next until it
// reaches 0. A member above limit, or one reached a second time, fails and ends that owner's walk,
// so a loop cannot spin forever. The map gives each member's owner, and its size counts the
// distinct members reached. Example: owner 1 names 5, member 5 names 9, and member 9 names 0,
// giving {5: 1, 9: 1}.
std::map<uint32_t, uint32_t> WalkChain(const DataFile& owners, size_t first,
                                       const DataFile& members, size_t next, uint32_t limit,
                                       const char* what) {
    std::map<uint32_t, uint32_t> owner_of;  // member -> owner
    for (uint32_t o = 1; o <= owners.count(); ++o) {
        for (uint32_t m = owners.u32(o, first); m != 0; m = members.u32(m, next)) {
            EXPECT_LE(m, limit) << what << ": owner " << o;
            // Stopping here also keeps members.u32 from being asked for a record beyond the limit.
            if (m > limit) break;
            bool fresh = owner_of.emplace(m, o).second;
            EXPECT_TRUE(fresh) << what << ": member " << m << " reached twice";
            if (!fresh) break;
        }
    }
    return owner_of;
}

TEST_F(GeneratedCompany, ChainsReachEveryRecordOnce) {
    const DataFile headers = File(12), splits = File(36), usages = File(37), nominal = File(10);
    // Records above these in-use limits of files 12 and 36 belong to no chain.
    const uint32_t header_limit = Limit(64), split_limit = Limit(72);
    ASSERT_GT(header_limit, 0u);
    ASSERT_GT(split_limit, 0u);
    EXPECT_LE(header_limit, headers.count());
    EXPECT_LE(split_limit, splits.count());

    // Header to split: every split in use, each naming its header (175).
    auto by_header = WalkChain(headers, 182, splits, 179, split_limit, "header splits");
    // Every member walked is distinct and at most split_limit. Reaching split_limit members
    // therefore means each split from 1 to the limit is on exactly one header's chain.
    EXPECT_EQ(by_header.size(), split_limit);
    for (const auto& [s, h] : by_header) EXPECT_EQ(splits.u32(s, 175), h) << "split " << s;
    std::map<uint32_t, uint32_t> splits_of;
    for (const auto& [s, h] : by_header) splits_of[h]++;
    // The count stored at 190 of each header must equal the number of splits its chain reaches.
    for (uint32_t h = 1; h <= header_limit; ++h)
        EXPECT_EQ(headers.u32(h, 190), splits_of[h]) << "item count of header " << h;
    // Nominal account to split: every split once, on the account it names.
    auto by_nominal = WalkChain(nominal, 1023, splits, 195, split_limit, "nominal splits");
    EXPECT_EQ(by_nominal.size(), split_limit);
    // The nine-byte code at 1 of a split must equal the code at 0 of the nominal record whose
    // chain holds it.
    for (const auto& [s, n] : by_nominal) EXPECT_EQ(splits.text(s, 1, 9), nominal.text(n, 0, 9));
    // Split to usage: every usage once, naming its split (142) and a
    // cross-reference that names it back.
    auto by_split = WalkChain(splits, 187, usages, 146, usages.count(), "split usages");
    EXPECT_EQ(by_split.size(), usages.count());
    EXPECT_GT(usages.count(), 0u);
    for (const auto& [u, s] : by_split) {
        EXPECT_EQ(usages.u32(u, 142), s);
        // The usage's field at 138 names another split, whose own usage chain must hold a usage
        // naming s back.
        uint32_t other = usages.u32(u, 138);
        bool named_back = false;
        for (uint32_t v = splits.u32(other, 187); v != 0; v = usages.u32(v, 146))
            named_back |= usages.u32(v, 138) == s;
        EXPECT_TRUE(named_back) << "usage " << u;
    }
    // Ledger account to header: each header of the ledger's types once, on
    // the account it names.
    size_t ledger_headers = 0;
    // File 8 chains headers of types 1 to 5, and file 9 those of types 6 to 10, judged by the
    // first header byte. Each walk must reach exactly the in-use headers of its types, on the
    // account whose code they carry.
    for (const auto& [file, low, high] : {std::tuple{8, 1, 5}, std::tuple{9, 6, 10}}) {
        DataFile ledger = File(file);
        auto by_account = WalkChain(ledger, 2967, headers, 194, header_limit, "ledger headers");
        for (const auto& [h, a] : by_account) {
            EXPECT_EQ(headers.text(h, 1, 9), ledger.text(a, 0, 9));
            int type = headers.rec(h)[0];
            EXPECT_TRUE(type >= low && type <= high) << "header " << h << " type " << type;
        }
        size_t expected = 0;
        for (uint32_t h = 1; h <= header_limit; ++h)
            expected += headers.rec(h)[0] >= low && headers.rec(h)[0] <= high;
        EXPECT_EQ(by_account.size(), expected);
        ledger_headers += expected;
    }
    EXPECT_GT(ledger_headers, 0u);
    // Bank account to the headers naming its code (first at 1112 of the bank
    // record, next at 202 of a header).
    const DataFile banks = File(11);
    auto by_bank = WalkChain(banks, 1112, headers, 202, header_limit, "bank headers");
    size_t with_bank = 0;
    // The headers with a non-empty code at 10 must be exactly those found on some bank's chain.
    for (uint32_t h = 1; h <= header_limit; ++h) with_bank += !headers.text(h, 10, 9).empty();
    EXPECT_EQ(by_bank.size(), with_bank);
    EXPECT_GT(with_bank, 0u);
    for (const auto& [h, b] : by_bank) EXPECT_EQ(headers.text(h, 10, 9), banks.text(b, 0, 9));
    // Stock item to movements; documents to their lines (record 1 of an item
    // file is its header and never a line).
    const DataFile stock = File(4), trans = File(6);
    // Every movement record is on one stock item's chain and carries that item's 31-byte code.
    auto by_item = WalkChain(stock, 3727, trans, 145, trans.count(), "stock movements");
    EXPECT_EQ(by_item.size(), trans.count());
    for (const auto& [t, s] : by_item) EXPECT_EQ(trans.text(t, 0, 31), stock.text(s, 0, 31));
    // Each pair is a document file and its item file. Every item record except header record 1 is
    // a line of one document, and its field at 305 equals the document's first four bytes.
    for (const auto& [doc, items] : {std::pair{1, 3}, std::pair{25, 27}, std::pair{28, 30}}) {
        const DataFile d = File(doc), it = File(items);
        auto lines = WalkChain(d, 1331, it, 398, it.count(), "document lines");
        EXPECT_EQ(lines.size(), it.count() - 1u);
        EXPECT_EQ(lines.count(1), 0u);
        for (const auto& [l, owner] : lines) EXPECT_EQ(it.u32(l, 305), d.u32(owner, 0));
    }
    // The cleared trail links the same way.
    const DataFile hh = File(131), hs = File(132), hu = File(134);
    // History files 131, 132 and 134 use the link offsets of files 12, 36 and 37, and every record
    // of them is reached once.
    EXPECT_EQ(WalkChain(hh, 182, hs, 179, hs.count(), "history splits").size(), hs.count());
    EXPECT_EQ(WalkChain(hs, 187, hu, 146, hu.count(), "history usages").size(), hu.count());
}

TEST_F(GeneratedCompany, SinglePointersNameExistingRecords) {
    const DataFile stock = File(4), categories = File(7), assets = File(34), asset_cats = File(35);
    const DataFile splits = File(36), reasons = File(82), ptrans = File(98), trans = File(6);
    // The category number at 2319 of each stock record, and at 300 of each asset, must fall within
    // 1 and its category file's count.
    for (uint32_t n = 1; n <= stock.count(); ++n) {
        int16_t c = stock.i16(n, 2319);
        EXPECT_TRUE(c >= 1 && static_cast<uint32_t>(c) <= categories.count()) << "stock " << n;
    }
    for (uint32_t n = 1; n <= assets.count(); ++n) {
        int16_t c = assets.i16(n, 300);
        EXPECT_TRUE(c >= 1 && static_cast<uint32_t>(c) <= asset_cats.count()) << "asset " << n;
    }
    // A non-zero field at 275 of an in-use split must not exceed the count of file 82, and at
    // least one split must carry one.
    int disputed = 0;
    for (uint32_t n = 1; n <= Limit(72); ++n) {
        int16_t d = splits.i16(n, 275);
        if (d == 0) continue;
        ++disputed;
        EXPECT_LE(static_cast<uint32_t>(d), reasons.count());
    }
    EXPECT_GT(disputed, 0);
    // The field at 8 of each file-98 record must not exceed the count of file 6, where 0 also
    // passes.
    for (uint32_t n = 1; n <= ptrans.count(); ++n) EXPECT_LE(ptrans.u32(n, 8), trans.count());
}

TEST_F(GeneratedCompany, ReceiptsAndPaymentsAreAllocatedInFull) {
    // Every receipt, payment and discount split is allocated for exactly its
    // gross amount (cancelled cheques are allocated to nothing).
    const DataFile headers = File(12), splits = File(36), usages = File(37);
    auto f64 = [](const DataFile& f, uint32_t n, size_t off) {
        double v;
        std::memcpy(&v, f.rec(n) + off, 8);
        return v;
    };
    // Allocations are summed per split from the usage records: the split is named at 142, and the
    // amount is the double at 106.
    std::map<uint32_t, double> allocated;
    for (uint32_t u = 1; u <= usages.count(); ++u)
        allocated[usages.u32(u, 142)] += f64(usages, u, 106);
    int checked = 0;
    for (uint32_t n = 1; n <= Limit(72); ++n) {
        const int type = splits.rec(n)[0];
        // Only splits of types 3, 5, 8 and 10 are checked.
        if (type != 3 && type != 5 && type != 8 && type != 10) continue;
        // A split whose header holds "CANCEL" at 19 must have nothing allocated. Any other must
        // have the sum of its doubles at 119 and 127 allocated, within 0.005.
        const bool cancelled = headers.text(splits.u32(n, 175), 19, 9) == "CANCEL";
        const double gross = f64(splits, n, 119) + f64(splits, n, 127);
        EXPECT_NEAR(allocated[n], cancelled ? 0.0 : gross, 0.005)
            << "split " << n << " type " << type;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST_F(GeneratedCompany, LongTextsLieWholeInTheirMemoFiles) {
    // Contact notes (109) and line texts (394) name a length record and the
    // text after it inside their memo file; item lines of kinds 1 and 2 all
    // have a text.
    auto check = [](const DataFile& memo, uint32_t first, const std::string& what) {
        // The memo files hold 4-byte records. The record named holds the text's length, and the
        // text fills (length + 3) / 4 records after it. A length of 10 needs 3 records, so first +
        // 3 must not pass the count.
        ASSERT_LE(first, memo.count()) << what;
        const uint32_t length = memo.u32(first, 0);
        EXPECT_GT(length, 0u) << what;
        EXPECT_LE(first + (length + 3) / 4, memo.count()) << what;
    };
    const DataFile contacts = File(38), notes = Named("CONTMEMO.DTA", 4);
    int withNotes = 0;
    for (uint32_t n = 1; n <= contacts.count(); ++n) {
        const uint32_t first = contacts.u32(n, 109);
        if (first == 0) continue;
        ++withNotes;
        check(notes, first, "contact " + std::to_string(n));
    }
    EXPECT_GT(withNotes, 0);
    const DataFile texts = Named("SRVTEXT.DTA", 4);
    int withText = 0;
    for (int file : {3, 27, 30}) {
        const DataFile items = File(file);
        for (uint32_t n = 2; n <= items.count(); ++n) {
            // Item records from 2 on are lines. Kinds 1 and 2 at 311 name a text at 394, and every
            // other kind names 0.
            const uint8_t kind = items.rec(n)[311];
            const uint32_t first = items.u32(n, 394);
            EXPECT_EQ(first != 0, kind == 1 || kind == 2) << "file " << file << " line " << n;
            if (first == 0) continue;
            ++withText;
            check(texts, first, "file " + std::to_string(file) + " line " + std::to_string(n));
        }
    }
    EXPECT_GT(withText, 0);
}

TEST_F(GeneratedCompany, PasswordsDecipherWithTheKeyFile) {
    cipher::KeyPair key;
    // The key file lies beside the data folder and carries its name.
    ASSERT_EQ(cipher::ReadKeyFile(*dir_ + ".key", key.blob()), cipher::KeyFileStatus::Ok);
    DataFile setup = File(0);
    std::array<uint8_t, cipher::kSessionBlobLen> blob;
    // The session blob at 4637 of setup record 1 must open under this key as stored, without a new
    // session key being made.
    std::memcpy(blob.data(), setup.rec(1) + 4637, blob.size());
    cipher::LogonCipher logon(&key.blob(), blob);
    ASSERT_TRUE(logon.HasSessionKey());
    EXPECT_FALSE(logon.SessionKeyRegenerated());

    // The administrator password is taken from the tool's output. Its field at 371 is 26 bytes
    // long, with the stored length at 369, and the word at 911 is the access-control switch.
    const std::string admin = Printed(result_->out, "Administrator: OVERSEE  password: ");
    ASSERT_FALSE(admin.empty());
    std::span<const uint8_t> admin_field(setup.rec(1) + 371, 26);
    EXPECT_TRUE(logon.Matches(admin.c_str(), admin_field, setup.i16(1, 369)));
    EXPECT_FALSE(logon.Matches("wrong", admin_field, setup.i16(1, 369)));
    EXPECT_EQ(setup.i16(1, 911), 1);  // access control on: users were given

    DataFile users = File(31);
    ASSERT_EQ(users.count(), 2u);
    EXPECT_EQ(users.text(1, 0, 33), "CLERK");
    // CLERK, the first --user given, occupies record 1, with its enciphered password in 22 bytes
    // from 35 and the stored length at 33.
    std::span<const uint8_t> clerk(users.rec(1) + 35, 22);
    EXPECT_TRUE(logon.Matches("SECRET1", clerk, users.i16(1, 33)));  // without regard to case
    EXPECT_FALSE(logon.Matches("pw", clerk, users.i16(1, 33)));
    // AUDIT's password matches its own record, the second one.
    EXPECT_TRUE(
        logon.Matches("pw", std::span<const uint8_t>(users.rec(2) + 35, 22), users.i16(2, 33)));
    // Rights: the bit of value 4 of the areas' bytes (sales 13, purchase 32,
    // stock 96); the rights vector starts at 57.
    const uint8_t* rights = users.rec(1) + 57;
    EXPECT_TRUE(rights[13] & 4);
    EXPECT_TRUE(rights[96] & 4);
    EXPECT_FALSE(rights[32] & 4);
    EXPECT_NE(rights[32], 0);  // other bits of a refused area stay set
    const uint8_t* none = users.rec(2) + 57;
    // AUDIT was given no areas, so the read bit is clear in all nine bytes that RightsByteForTable
    // uses.
    for (int b : {13, 32, 50, 77, 96, 112, 136, 157, 193}) EXPECT_FALSE(none[b] & 4) << b;
}

TEST(Generator, SameSeedAndKeyGiveTheSameBytes) {
    const std::string work = WorkDir("determinism");
    const std::string key = work + "/shared.key";
    for (const char* d : {"a", "b", "c"}) {
        const char* seed = std::strcmp(d, "c") == 0 ? "8" : "7";
        RunResult r = RunTool({work + "/" + d, "--seed", seed, "--key-file", key,
                               "--admin-password", "pass", "--user", "U1:p1:all"});
        ASSERT_EQ(r.status, 0) << r.out;
    }
    std::set<std::string> names = ListDir(work + "/a");
    ASSERT_EQ(names, ListDir(work + "/b"));
    for (const std::string& n : names)
        EXPECT_TRUE(ReadFile(work + "/a/" + n) == ReadFile(work + "/b/" + n)) << n;
    EXPECT_FALSE(ReadFile(work + "/a/SALES.DTA") == ReadFile(work + "/c/SALES.DTA"));
    EXPECT_FALSE(ReadFile(work + "/a/SETUP.DTA") == ReadFile(work + "/c/SETUP.DTA"));
}

TEST(Generator, RefusesANonEmptyDirectoryAndWritesNothing) {
    const std::string work = WorkDir("refuse");
    const std::string dir = work + "/busy";
    ::mkdir(dir.c_str(), 0755);
    { std::ofstream(dir + "/notes.txt") << "keep"; }
    // Given a data folder that already holds a file, the tool fails and leaves both that folder
    // and its parent unchanged, so no key file appears beside it.
    RunResult r = RunTool({dir});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(ListDir(dir), std::set<std::string>{"notes.txt"});
    EXPECT_EQ(ListDir(work), std::set<std::string>{"busy"});  // no key file either
}

TEST(Generator, KeepsTheKeyFileOutsideTheDataDirectory) {
    const std::string work = WorkDir("keyplace");
    // A key file inside the data folder is refused. The folder is then empty or absent; ListDir
    // gives an empty set either way.
    RunResult inside = RunTool({work + "/co", "--key-file", work + "/co/my.key"});
    EXPECT_NE(inside.status, 0);
    EXPECT_TRUE(ListDir(work + "/co").empty());

    // An existing key file is reused as it is; one others may read is refused.
    RunResult first = RunTool({work + "/one", "--key-file", work + "/k.key"});
    ASSERT_EQ(first.status, 0) << first.out;
    struct stat st {};
    ASSERT_EQ(::stat((work + "/k.key").c_str(), &st), 0);
    // A new key file gets mode 0600 and 308 bytes. A second run reports "(reused)" and leaves its
    // bytes alone. Once others may read the file (0644), the tool refuses and writes no data.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 308);
    std::vector<uint8_t> key = ReadFile(work + "/k.key");
    RunResult second = RunTool({work + "/two", "--key-file", work + "/k.key"});
    ASSERT_EQ(second.status, 0) << second.out;
    EXPECT_NE(second.out.find("(reused)"), std::string::npos);
    EXPECT_EQ(ReadFile(work + "/k.key"), key);
    ::chmod((work + "/k.key").c_str(), 0644);
    EXPECT_NE(RunTool({work + "/three", "--key-file", work + "/k.key"}).status, 0);
    EXPECT_TRUE(ListDir(work + "/three").empty());
}

TEST(Generator, RejectsBadOptions) {
    const std::string work = WorkDir("options");
    // Each argument set must make the tool fail. The sets cover a scale of 0 or one that is not a
    // number, a user without a password, a user named OVERSEE, an unknown area, and a 16-character
    // user password. They also cover a 24-character administrator password, an unknown
    // access-control value, and no arguments at all.
    const std::vector<std::vector<std::string>> bad = {
        {work + "/a", "--scale", "0"},
        {work + "/a", "--scale", "x"},
        {work + "/a", "--user", "NOPASSWORD"},
        {work + "/a", "--user", "OVERSEE:pw:all"},
        {work + "/a", "--user", "U:pw:payroll"},
        {work + "/a", "--user", "U:sixteen-chars-xy:all"},
        {work + "/a", "--admin-password", "twenty-four-characters!!"},
        {work + "/a", "--access-control", "maybe"},
        {},
    };
    // The failure message shows the second argument, the option name, when there is one.
    for (const auto& args : bad)
        EXPECT_NE(RunTool(args).status, 0) << (args.size() > 1 ? args[1] : "");
}

}  // namespace
