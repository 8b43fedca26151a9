// Damaged company files through the driver manager: every table read over
// copies of a generated company damaged byte by byte - records cut short,
// zero-filled and random records, index entries past the data file and out
// of order, chains of every link kind that loop or run past the end, record
// numbers of 0xFFFFFFFF, setup and users files of the wrong size, stored
// password lengths out of range, the chart file of a deleted chart, a data
// file replaced by a folder or a pipe or without read permission. Each read ends in
// rows or a diagnostic, every result is finite, nothing hangs, and the data
// directory is exactly as it was.

#include <grp.h>
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "schema/dictionary.h"
#include "store/fileset.h"
#include "tests/api/dm_fixture.h"
#include "tests/api/hostile_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vantor::test::DmConnection;
using vantor::test::OdbcConfig;
using vantor::test::Outcome;

namespace {

// ---- what the company's files are ----

struct FileFacts {
    uint32_t recLen = 0;  // 0: not a file of the set
    bool index = false;
};

// File names in upper case -> record length and whether the file is an index.
const std::map<std::string, FileFacts>& Facts() {
    static const std::map<std::string, FileFacts> facts = [] {
        std::map<std::string, FileFacts> m;
        for (int n = 0; n < vantor::store::kFileTableSize; ++n)
            m[vantor::store::kFileTable[n].name] = {vantor::store::kFileTable[n].recLen, false};
        auto markIndex = [&](uint16_t file) {
            if (file != 0 && file < vantor::store::kFileTableSize)
                m[vantor::store::kFileTable[file].name].index = true;
        };
        for (const auto* list : {vantor::schema::kBaseTables, vantor::schema::kRemittanceTables})
            for (const vantor::TABLEDEF* t = list; t->name != nullptr; ++t) {
                markIndex(t->indexFile);
                for (const vantor::COLUMNDEF* c = t->columns; c->name != nullptr; ++c)
                    markIndex(c->keyIndex);
            }
        markIndex(vantor::store::kNominalIndex);
        markIndex(vantor::store::kBankIndex);
        return m;
    }();
    return facts;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Record length of a file of the company folder: from the file set, the
// output files' and chart files' tables, else 0.
uint32_t RecordLength(const fs::path& file) {
    const std::string name = Upper(file.filename().string());
    auto it = Facts().find(name);
    if (it != Facts().end()) return it->second.recLen;
    const std::string ext = file.extension().string();
    if (Upper(ext) == ".COA") return vantor::store::kChartRecLen;
    const std::string stem = Upper(file.stem().string());
    if (stem == "REMITT") return 668;
    if (stem == "UPDATE") return 430;
    if (stem == "VATSUM") return 36;
    if (stem == "VATRET") return 26;
    return 0;
}

bool IsIndex(const fs::path& file) {
    auto it = Facts().find(Upper(file.filename().string()));
    return it != Facts().end() && it->second.index;
}

// Every table's name, and its data file's name when it has one of its own.
struct TableFacts {
    std::string name;
    std::string dataFile;  // empty for generated-file slots
};

std::vector<TableFacts> Tables() {
    std::vector<TableFacts> out;
    for (const auto* list : {vantor::schema::kBaseTables, vantor::schema::kRemittanceTables})
        for (const vantor::TABLEDEF* t = list; t->name != nullptr; ++t)
            out.push_back({t->name, t->dataFile < vantor::store::kFileTableSize &&
                                            t->dataFile != vantor::store::kRemittanceSlot
                                        ? vantor::store::kFileTable[t->dataFile].name
                                        : ""});
    return out;
}

// ---- byte-level editing ----

class Bytes {
public:
    explicit Bytes(const fs::path& p) : path_(p) {
        std::ifstream in(p, std::ios::binary);
        data_.assign(std::istreambuf_iterator<char>(in), {});
    }
    ~Bytes() {
        if (changed_)
            std::ofstream(path_, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(data_.data()),
                       static_cast<std::streamsize>(data_.size()));
    }
    size_t size() const { return data_.size(); }
    uint8_t* at(size_t off) {
        changed_ = true;
        return data_.data() + off;
    }
    void Put32(size_t off, uint32_t v) {
        if (off + 4 <= size()) std::memcpy(at(off), &v, 4);
    }
    void Put16(size_t off, uint16_t v) {
        if (off + 2 <= size()) std::memcpy(at(off), &v, 2);
    }
    void Resize(size_t n) {
        changed_ = true;
        data_.resize(n);
    }
    std::vector<uint8_t>& data() {
        changed_ = true;
        return data_;
    }

private:
    fs::path path_;
    std::vector<uint8_t> data_;
    bool changed_ = false;
};

// Every regular file of the folder, in name order.
std::vector<fs::path> FilesOf(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

bool IsSetup(const fs::path& p) {
    return Upper(p.filename().string()) == "SETUP.DTA";
}

// ---- link fields: where chains start and go on ----

struct LinkField {
    const char* file;
    uint32_t offset;
    bool narrow;  // a signed 16-bit record number
};

// The fields that hold record numbers of chains and related records.
const LinkField kLinkFields[] = {
    {"STOCK.DTA", 3727, false},   {"STOCK.DTA", 2319, true},     {"STKTRANS.DTA", 145, false},
    {"INVOICE.DTA", 1331, false}, {"SAORDER.DTA", 1331, false},  {"PUORDER.DTA", 1331, false},
    {"INVITEM.DTA", 398, false},  {"SAOITEM.DTA", 398, false},   {"PUOITEM.DTA", 398, false},
    {"SALES.DTA", 2967, false},   {"PURCHASE.DTA", 2967, false}, {"HEADER.DTA", 194, false},
    {"HEADER.DTA", 182, false},   {"HEADER.DTA", 202, false},    {"SPLITS.DTA", 179, false},
    {"SPLITS.DTA", 175, false},   {"SPLITS.DTA", 187, false},    {"SPLITS.DTA", 195, false},
    {"SPLITS.DTA", 275, true},    {"USAGE.DTA", 146, false},     {"USAGE.DTA", 142, false},
    {"USAGE.DTA", 138, false},    {"NOMINAL.DTA", 1023, false},  {"BANK.DTA", 1112, false},
    {"ASTDATA.DTA", 300, true},   {"PCTRANS.DTA", 8, false},     {"HEADERHI.DTH", 182, false},
    {"HEADERHI.DTH", 194, false}, {"SPLITSHI.DTH", 179, false},  {"SPLITSHI.DTH", 175, false},
    {"SPLITSHI.DTH", 187, false}, {"USAGEHI.DTH", 146, false},   {"USAGEHI.DTH", 142, false},
};

// One statement per link kind of the joins (and the related-record lookups
// and aging by an as-at date, which follow chains of their own), with the
// tables each reads.
struct ChainQuery {
    const char* sql;
    std::vector<const char*> tables;
};

const ChainQuery kChainQueries[] = {
    {"SELECT S.STOCK_CODE, T.QUANTITY FROM STOCK S, STOCK_TRAN T "
     "WHERE S.STOCK_CODE = T.STOCK_CODE",
     {"STOCK", "STOCK_TRAN"}},
    {"SELECT O.ORDER_NUMBER, T.STOCK_CODE FROM SALES_ORDER O, SOP_ITEM T "
     "WHERE O.ORDER_NUMBER = T.ORDER_NUMBER",
     {"SALES_ORDER", "SOP_ITEM"}},
    {"SELECT O.ORDER_NUMBER, T.STOCK_CODE FROM PURCHASE_ORDER O, POP_ITEM T "
     "WHERE O.ORDER_NUMBER = T.ORDER_NUMBER",
     {"PURCHASE_ORDER", "POP_ITEM"}},
    {"SELECT I.INVOICE_NUMBER, T.NET_AMOUNT FROM INVOICE I, INVOICE_ITEM T "
     "WHERE I.INVOICE_NUMBER = T.INVOICE_NUMBER",
     {"INVOICE", "INVOICE_ITEM"}},
    {"SELECT S.NAME, H.HEADER_NUMBER FROM SALES_LEDGER S, AUDIT_HEADER H "
     "WHERE S.ACCOUNT_REF = H.ACCOUNT_REF",
     {"SALES_LEDGER", "AUDIT_HEADER"}},
    {"SELECT P.NAME, H.HEADER_NUMBER FROM PURCHASE_LEDGER P, AUDIT_HEADER H "
     "WHERE P.ACCOUNT_REF = H.ACCOUNT_REF",
     {"PURCHASE_LEDGER", "AUDIT_HEADER"}},
    {"SELECT H.HEADER_NUMBER, S.SPLIT_NUMBER, S.INV_REF FROM AUDIT_HEADER H, AUDIT_SPLIT S "
     "WHERE H.HEADER_NUMBER = S.HEADER_NUMBER",
     {"AUDIT_HEADER", "AUDIT_SPLIT"}},
    {"SELECT S.SPLIT_NUMBER, U.TYPE FROM AUDIT_SPLIT S, AUDIT_USAGE U "
     "WHERE S.SPLIT_NUMBER = U.SPLIT_NUMBER",
     {"AUDIT_SPLIT", "AUDIT_USAGE"}},
    {"SELECT N.ACCOUNT_REF, S.SPLIT_NUMBER FROM NOMINAL_LEDGER N, AUDIT_SPLIT S "
     "WHERE N.ACCOUNT_REF = S.NOMINAL_CODE",
     {"NOMINAL_LEDGER", "AUDIT_SPLIT"}},
    {"SELECT H.HEADER_NUMBER, J.AMOUNT FROM AUDIT_HEADER H, AUDIT_JOURNAL J "
     "WHERE H.HEADER_NUMBER = J.HEADER_NUMBER",
     {"AUDIT_HEADER", "AUDIT_JOURNAL"}},
    {"SELECT N.ACCOUNT_REF, J.AMOUNT FROM NOMINAL_LEDGER N, AUDIT_JOURNAL J "
     "WHERE N.ACCOUNT_REF = J.NOMINAL_CODE",
     {"NOMINAL_LEDGER", "AUDIT_JOURNAL"}},
    {"SELECT H.HEADER_NUMBER, V.HEADER_NUMBER FROM AUDIT_HEADER H, AUDIT_VAT V "
     "WHERE H.HEADER_NUMBER = V.HEADER_NUMBER",
     {"AUDIT_HEADER", "AUDIT_VAT"}},
    {"SELECT N.ACCOUNT_REF, V.HEADER_NUMBER FROM NOMINAL_LEDGER N, AUDIT_VAT V "
     "WHERE N.ACCOUNT_REF = V.NOMINAL_CODE",
     {"NOMINAL_LEDGER", "AUDIT_VAT"}},
    {"SELECT S.STOCK_CODE, C.NUMBER FROM STOCK S, STOCK_CAT C WHERE S.STOCK_CAT = C.NUMBER",
     {"STOCK", "STOCK_CAT"}},
    {"SELECT L.CHART, T.TITLE FROM CHART_LIST L, CAT_TITLE T WHERE L.CHART = T.CHART",
     {"CHART_LIST", "CAT_TITLE"}},
    {"SELECT T.TITLE, C.CATEGORY FROM CAT_TITLE T, CATEGORY C "
     "WHERE T.CHART = C.CHART AND T.CATEGORY = C.CATEGORY",
     {"CAT_TITLE", "CATEGORY"}},
    {"SELECT A.ASSET_REF, C.NUMBER FROM FIXED_ASSET A, FIXED_ASSET_CAT C "
     "WHERE A.ASSET_CAT = C.NUMBER",
     {"FIXED_ASSET", "FIXED_ASSET_CAT"}},
    {"SELECT P.STOCK_TRAIL_ID, T.TYPE FROM PROJECT_TRAN P, STOCK_TRAN T "
     "WHERE P.STOCK_TRAIL_ID = T.TRAN_NUMBER",
     {"PROJECT_TRAN", "STOCK_TRAN"}},
    {"SELECT H.HEADER_NUMBER, S.SPLIT_NUMBER FROM AUDIT_HISTORY_HEADER H, AUDIT_HISTORY_SPLIT S "
     "WHERE H.HEADER_NUMBER = S.HEADER_NUMBER",
     {"AUDIT_HISTORY_HEADER", "AUDIT_HISTORY_SPLIT"}},
    {"SELECT S.SPLIT_NUMBER, U.TYPE FROM AUDIT_HISTORY_SPLIT S, AUDIT_HISTORY_USAGE U "
     "WHERE S.SPLIT_NUMBER = U.SPLIT_NUMBER",
     {"AUDIT_HISTORY_SPLIT", "AUDIT_HISTORY_USAGE"}},
    {"SELECT S.SPLIT_NUMBER, D.CODE FROM AUDIT_SPLIT S, DISPUTE_REASON D "
     "WHERE S.DISPUTE_CODE = D.CODE",
     {"AUDIT_SPLIT", "DISPUTE_REASON"}},
    {"SELECT HEADER_NUMBER, TRAN_NUMBER, BANK_NAME, AGED_BALANCE FROM AUDIT_HEADER",
     {"AUDIT_HEADER"}},
    {"AS AT 19800: SELECT HEADER_NUMBER, AGED_BALANCE, AGED_CURRENT FROM AUDIT_HEADER",
     {"AUDIT_HEADER"}},
    {"AS AT 19800: SELECT SPLIT_NUMBER, AGED_BALANCE FROM AUDIT_SPLIT", {"AUDIT_SPLIT"}},
    {"SELECT I.INVOICE_NUMBER, I.TAX_RATE_1, I.NET_AMOUNT_1 FROM INVOICE I", {"INVOICE"}},
};

// ---- the fixture ----

// The unprivileged user the permission test runs as when the suite runs as
// root (for whom permissions mean nothing), and the variable that tells that
// run where its company is.
constexpr uid_t kNobody = 65534;
constexpr const char* kChildDirVar = "VANTOR_UNREADABLE_DIR";

class DamageApi : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (std::getenv(kChildDirVar)) return;  // the unprivileged run of one test
#ifdef VANTOR_MKCOMPANY
        cfg_ = new OdbcConfig("damage");
        company_ = new vantor::test::SharedCompany(vantor::test::SuiteCompany(*cfg_));
#endif
    }
    static void TearDownTestSuite() {
        delete company_;
        delete cfg_;
        company_ = nullptr;
        cfg_ = nullptr;
    }

    void SetUp() override {
        if (std::getenv(kChildDirVar)) return;
        if (company_ == nullptr || company_->dir.empty())
            GTEST_SKIP() << "the company generator is not built";
    }

    // A copy of the suite's company to damage.
    fs::path Copy(const std::string& name) {
        const fs::path dir = cfg_->dir() / name;
        fs::remove_all(dir);
        fs::copy(company_->dir, dir, fs::copy_options::recursive);
        return dir;
    }

    static std::string ConnectString(const fs::path& dir, const std::string& uid = "OVERSEE",
                                     const std::string& pwd = "Secret1") {
        return "Driver=" + std::string(OdbcConfig::kDriverName) + ";DIR=" + dir.string() +
               ";UID=" + uid + ";PWD=" + pwd;
    }

    // Every statement on a connection to the damaged company: each ends in a
    // finite result or a diagnostic; the folder is unchanged afterwards.
    // Returns the outcomes by statement (empty when the connect failed, with
    // its diagnostic checked).
    std::map<std::string, Outcome> ReadAll(const fs::path& dir,
                                           const std::vector<std::string>& statements,
                                           const std::string& what) {
        std::map<std::string, Outcome> out;
        const auto before = vantor::test::Fingerprint(dir);
        vantor::test::Watchdog dog(180s);
        {
            DmConnection c;
            dog.Step(what + ": connect");
            const SQLRETURN rc = c.DriverConnect(ConnectString(dir));
            if (!SQL_SUCCEEDED(rc)) {
                const vantor::test::DiagRecord d = c.Error();
                EXPECT_EQ(d.state.size(), 5u) << what << ": connect failed without a diagnostic";
            } else {
                for (const std::string& sql : statements) {
                    dog.Step(what + ": " + sql);
                    Outcome o = vantor::test::RunStatement(c.env, c.dbc, sql);
                    EXPECT_FALSE(o.cutOff) << what << ": endless result of " << sql;
                    if (!o.ok()) {
                        EXPECT_EQ(o.state.size(), 5u) << what << ": " << sql << " failed silently";
                        EXPECT_FALSE(o.message.empty()) << what << ": " << sql;
                    }
                    out[sql] = o;
                }
            }
        }
        EXPECT_EQ(before, vantor::test::Fingerprint(dir)) << what << ": the data folder changed";
        return out;
    }

    static std::vector<std::string> EveryTable() {
        std::vector<std::string> s;
        for (const TableFacts& t : Tables()) s.push_back("SELECT * FROM " + t.name);
        return s;
    }

    static std::vector<std::string> EveryTableAndChain() {
        std::vector<std::string> s = EveryTable();
        for (const ChainQuery& q : kChainQueries) s.push_back(q.sql);
        return s;
    }

    static OdbcConfig* cfg_;
    static vantor::test::SharedCompany* company_;
};

OdbcConfig* DamageApi::cfg_ = nullptr;
vantor::test::SharedCompany* DamageApi::company_ = nullptr;

// The undamaged company reads every table and chain without an error: the
// statements below test the damage, not the statements.
TEST_F(DamageApi, TheUndamagedCompanyReadsEveryTable) {
    const auto out = ReadAll(company_->dir, EveryTableAndChain(), "undamaged");
    ASSERT_FALSE(out.empty());
    for (const auto& [sql, o] : out) EXPECT_TRUE(o.ok()) << sql << ": " << o.message;
}

// Damage applied to every file of the folder but the setup file (which
// would make every connect fail); each case reads every table and chain.
struct FileDamage {
    const char* name;
    std::function<void(const fs::path& file, uint32_t recLen, std::mt19937& rng)> apply;
};

const FileDamage kFileDamages[] = {
    {"the last record cut short",
     [](const fs::path& f, uint32_t L, std::mt19937&) {
         const auto size = fs::file_size(f);
         if (size > 0)
             fs::resize_file(f, size - std::max<uint64_t>(1, std::min<uint64_t>(size, L) / 2));
     }},
    {"records zero-filled",
     [](const fs::path& f, uint32_t L, std::mt19937&) {
         Bytes b(f);
         const size_t len = L ? L : 16;
         const size_t count = b.size() / len;
         for (size_t r : {size_t(0), count / 3, count / 2, count - 1})
             if (r < count) std::memset(b.at(r * len), 0, len);
     }},
    {"records of random bytes",
     [](const fs::path& f, uint32_t L, std::mt19937& rng) {
         Bytes b(f);
         const size_t len = L ? L : 16;
         const size_t count = b.size() / len;
         for (size_t r : {size_t(1), count / 4, count / 2, count - 2})
             if (r < count)
                 for (size_t i = 0; i < len; ++i) *b.at(r * len + i) = static_cast<uint8_t>(rng());
     }},
    {"files of random bytes",
     [](const fs::path& f, uint32_t, std::mt19937& rng) {
         Bytes b(f);
         for (uint8_t& x : b.data()) x = static_cast<uint8_t>(rng());
     }},
    {"records of 0xFF bytes",
     [](const fs::path& f, uint32_t L, std::mt19937&) {
         Bytes b(f);
         const size_t len = L ? L : 16;
         const size_t count = b.size() / len;
         for (size_t r = 0; r < count; r += 2) std::memset(b.at(r * len), 0xFF, len);
     }},
};

TEST_F(DamageApi, EveryTableOverDamagedRecords) {
    for (const FileDamage& d : kFileDamages) {
        SCOPED_TRACE(d.name);
        const fs::path dir = Copy("records");
        std::mt19937 rng(7);
        for (const fs::path& f : FilesOf(dir))
            if (!IsSetup(f) && RecordLength(f) != 0) d.apply(f, RecordLength(f), rng);
        ReadAll(dir, EveryTableAndChain(), d.name);
    }
}

// Index damage: entries that point past the data file (or at record 0 or
// 0xFFFFFFFF), keys out of order, one key everywhere, high keys in the
// middle.
TEST_F(DamageApi, EveryTableOverDamagedIndexes) {
    struct IndexDamage {
        const char* name;
        std::function<void(Bytes&, uint32_t L, std::mt19937&)> apply;
    };
    const IndexDamage damages[] = {
        {"record numbers past the data file",
         [](Bytes& b, uint32_t L, std::mt19937&) {
             const size_t count = b.size() / L;
             const uint32_t past[] = {uint32_t(count + 1), 0xFFFFFFFFu, 0u, 0x7FFFFFFFu};
             for (size_t r = 0; r < count; ++r)
                 if (r % 2 == 0) b.Put32(r * L + L - 4, past[(r / 2) % 4]);
         }},
        {"keys out of order",
         [](Bytes& b, uint32_t L, std::mt19937& rng) {
             const size_t count = b.size() / L;
             std::vector<uint8_t>& v = b.data();
             for (size_t r = count; r > 1; --r) {
                 const size_t k = rng() % r;
                 std::swap_ranges(v.begin() + (r - 1) * L, v.begin() + r * L, v.begin() + k * L);
             }
         }},
        {"one key everywhere",
         [](Bytes& b, uint32_t L, std::mt19937&) {
             const size_t count = b.size() / L;
             std::vector<uint8_t>& v = b.data();
             for (size_t r = 1; r < count; ++r)
                 std::copy(v.begin(), v.begin() + (L - 4), v.begin() + r * L);
         }},
        {"high keys in the middle",
         [](Bytes& b, uint32_t L, std::mt19937&) {
             const size_t count = b.size() / L;
             for (size_t r = count / 3; r < count / 2; ++r) std::memset(b.at(r * L), 'z', L - 4);
             for (size_t r = count / 2; r < count / 2 + 2 && r < count; ++r)
                 std::memset(b.at(r * L), 0xFF, L - 4);
         }},
    };
    for (const IndexDamage& d : damages) {
        SCOPED_TRACE(d.name);
        const fs::path dir = Copy("indexes");
        std::mt19937 rng(11);
        for (const fs::path& f : FilesOf(dir))
            if (IsIndex(f) && RecordLength(f) > 4) {
                Bytes b(f);
                d.apply(b, RecordLength(f), rng);
            }
        ReadAll(dir, EveryTableAndChain(), d.name);
    }
}

// Chains of every link kind that loop back (to the record itself or the one
// before) or point past the end of their file; control-account numbers and
// record limits of 0xFFFFFFFF.
TEST_F(DamageApi, ChainsThatLoopOrRunPastTheEnd) {
    struct ChainDamage {
        const char* name;
        std::function<uint32_t(uint32_t self, uint32_t count)> next;
        bool loops;  // every chain comes back to a record at once
    };
    const ChainDamage damages[] = {
        {"every link to its own record", [](uint32_t self, uint32_t) { return self; }, true},
        {"every link to the first record", [](uint32_t, uint32_t) { return 1u; }, true},
        {"every link to the record before",
         [](uint32_t self, uint32_t) { return self > 1 ? self - 1 : 1; }, false},
        {"every link past the end", [](uint32_t, uint32_t count) { return count + 1; }, false},
        {"every link 0xFFFFFFFF", [](uint32_t, uint32_t) { return 0xFFFFFFFFu; }, false},
    };
    // Rows of each table on its own, which links do not change.
    std::map<std::string, uint64_t> tableRows;
    for (const auto& [sql, o] : ReadAll(company_->dir, EveryTable(), "undamaged"))
        tableRows[sql.substr(std::string("SELECT * FROM ").size())] = o.rows;
    for (const ChainDamage& d : damages) {
        SCOPED_TRACE(d.name);
        const fs::path dir = Copy("chains");
        for (const LinkField& l : kLinkFields) {
            const fs::path f = dir / l.file;
            if (!fs::exists(f)) continue;
            const uint32_t L = RecordLength(f);
            Bytes b(f);
            const uint32_t count = static_cast<uint32_t>(b.size() / L);
            for (uint32_t r = 0; r < count; ++r) {
                const uint32_t v = d.next(r + 1, count);
                if (l.narrow)
                    b.Put16(r * L + l.offset, static_cast<uint16_t>(std::min<uint32_t>(v, 0xFFFF)));
                else
                    b.Put32(r * L + l.offset, v);
            }
        }
        {
            // The first "ACCOUNT.DTA" record: control accounts and record limits.
            Bytes acc(dir / "ACCOUNT.DTA");
            for (uint32_t off = 0; off <= 72; off += 4) acc.Put32(off, d.next(1, 0xFFFFFFFE));
        }
        const auto out = ReadAll(dir, EveryTableAndChain(), d.name);
        if (!d.loops) continue;
        // A chain that comes back to a record it gave ends there: a join
        // gives about one row per record of its tables, not one per pair.
        for (const ChainQuery& q : kChainQueries) {
            uint64_t bound = 0;
            for (const char* t : q.tables) bound += 3 * tableRows.at(t);
            EXPECT_LE(out.at(q.sql).rows, bound) << d.name << ": " << q.sql;
        }
    }
}

// The setup record cut short or too long, and its settings random: a short
// one refuses the connect with a diagnostic; otherwise every table reads.
TEST_F(DamageApi, SetupRecordOfTheWrongSizeOrRandom) {
    const uint32_t L = RecordLength("SETUP.DTA");
    struct Case {
        const char* name;
        std::function<void(Bytes&)> apply;
        bool connects;
    };
    const Case cases[] = {
        {"empty", [](Bytes& b) { b.Resize(0); }, false},
        {"the version only", [](Bytes& b) { b.Resize(2); }, false},
        {"one byte short", [L](Bytes& b) { b.Resize(L - 1); }, false},
        {"one byte long", [L](Bytes& b) { b.Resize(L + 1); }, true},
        {"two records",
         [L](Bytes& b) {
             std::vector<uint8_t>& v = b.data();
             v.insert(v.end(), v.begin(), v.begin() + L);
         },
         true},
        {"random settings",
         [](Bytes& b) {
             // Everything but the version, the access control flag and the
             // administrator's password with its session key.
             std::mt19937 rng(5);
             std::vector<uint8_t>& v = b.data();
             for (size_t i = 2; i < v.size(); ++i) {
                 const bool keep = (i >= 369 && i < 371 + 26) || (i >= 911 && i < 913) ||
                                   (i >= 4637 && i < 4637 + 76);
                 if (!keep) v[i] = static_cast<uint8_t>(rng());
             }
         },
         true},
        {"settings of 0xFF",
         [](Bytes& b) {
             std::vector<uint8_t>& v = b.data();
             for (size_t i = 2; i < v.size(); ++i) {
                 const bool keep = (i >= 369 && i < 371 + 26) || (i >= 911 && i < 913) ||
                                   (i >= 4637 && i < 4637 + 76);
                 if (!keep) v[i] = 0xFF;
             }
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = Copy("setup");
        {
            Bytes b(dir / "SETUP.DTA");
            c.apply(b);
        }
        const auto out = ReadAll(dir, EveryTableAndChain(), c.name);
        EXPECT_EQ(!out.empty(), c.connects);
    }
}

// Logons over a damaged users file or stored password lengths out of range:
// refused with "User ID or Password invalid" (or, for the administrator
// whose record is sound, accepted), never a crash or a read past the record.
TEST_F(DamageApi, UsersFileAndPasswordLengthsOutOfRange) {
    constexpr uint32_t kUserLen = 3622;
    struct Case {
        const char* name;
        std::function<void(const fs::path& dir)> apply;
        const char* uid;
        const char* pwd;
        bool logsOn;
    };
    auto users = [](const fs::path& dir) { return dir / "ACCESS.DTA"; };
    auto setPwdLen = [](const fs::path& f, size_t off, uint16_t v) {
        Bytes b(f);
        b.Put16(off, v);
    };
    std::vector<Case> cases = {
        {"users file one byte short",
         [&](const fs::path& d) { fs::resize_file(users(d), fs::file_size(users(d)) - 1); },
         "CLERK", "Clerk1", false},
        {"users file one byte long",
         [&](const fs::path& d) {
             std::ofstream(users(d), std::ios::app | std::ios::binary) << 'x';
         },
         "CLERK", "Clerk1", false},
        {"users file half a record",
         [&](const fs::path& d) { fs::resize_file(users(d), kUserLen / 2); }, "CLERK", "Clerk1",
         false},
        {"users file empty", [&](const fs::path& d) { fs::resize_file(users(d), 0); }, "CLERK",
         "Clerk1", false},
        {"the administrator with a sound record, users file damaged",
         [&](const fs::path& d) { fs::resize_file(users(d), kUserLen + 5); }, "OVERSEE", "Secret1",
         true},
    };
    for (uint16_t len : {uint16_t(0), uint16_t(0xFFFF), uint16_t(0x8000), uint16_t(0x7FFF),
                         uint16_t(23), uint16_t(27), uint16_t(4000)}) {
        cases.push_back({"administrator's password length out of range",
                         [=](const fs::path& d) { setPwdLen(d / "SETUP.DTA", 369, len); },
                         "OVERSEE", "Secret1", false});
        cases.push_back({"user's password length out of range",
                         [=](const fs::path& d) { setPwdLen(users(d), 33, len); }, "CLERK",
                         "Clerk1", false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = Copy("users");
        c.apply(dir);
        const auto before = vantor::test::Fingerprint(dir);
        DmConnection conn;
        const SQLRETURN rc = conn.DriverConnect(ConnectString(dir, c.uid, c.pwd));
        EXPECT_EQ(SQL_SUCCEEDED(rc), c.logsOn);
        if (!SQL_SUCCEEDED(rc)) {
            const vantor::test::DiagRecord d = conn.Error();
            EXPECT_EQ(vantor::test::DriverText(d.message), "User ID or Password invalid");
        }
        EXPECT_EQ(before, vantor::test::Fingerprint(dir));
    }
}

// A long IN list on an indexed column is looked up value by value when the
// index is more than twice as long as the list: with more values than a
// 16-bit position counts (over an index of more than 131,072 entries, made
// here by hand) the lookups still end, each value once, and the list's
// duplicates are found without comparing every pair of its values.
TEST_F(DamageApi, LongInListOverALongIndex) {
    const fs::path dir = Copy("in-list");
    constexpr uint32_t kEntries = 140000;
    {
        // Transaction numbers 1 to kEntries, each naming one of the first
        // hundred splits.
        std::vector<uint8_t> index(size_t(kEntries) * 8);
        for (uint32_t k = 1; k <= kEntries; ++k) {
            const uint32_t rec = 1 + (k % 100);
            std::memcpy(&index[size_t(k - 1) * 8], &k, 4);
            std::memcpy(&index[size_t(k - 1) * 8 + 4], &rec, 4);
        }
        std::ofstream(dir / "SPLITIDX.DTA", std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(index.data()), std::streamsize(index.size()));
    }
    std::string list;
    for (uint32_t k = 1; k <= 66000; ++k) list += (k > 1 ? "," : "") + std::to_string(k);
    list += ",5,5,65537";  // values given twice
    const auto start = std::chrono::steady_clock::now();
    const auto out = ReadAll(
        dir,
        {"SELECT SPLIT_NUMBER, TRAN_NUMBER FROM AUDIT_SPLIT WHERE TRAN_NUMBER IN (" + list + ")"},
        "a long IN list");
    ASSERT_EQ(out.size(), 1u);
    const Outcome& o = out.begin()->second;
    EXPECT_TRUE(o.ok()) << o.message;
    // One row for each value at most: every value is looked up once.
    EXPECT_LE(o.rows, 66000u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
}

// A chart file left behind by a deleted chart is not read: the chart
// tables read exactly what they read without it.
TEST_F(DamageApi, ChartFileOfADeletedChart) {
    const std::vector<std::string> charts = {"SELECT * FROM CHART_LIST", "SELECT * FROM CAT_TITLE",
                                             "SELECT * FROM CATEGORY"};
    const auto before = ReadAll(company_->dir, charts, "undamaged");
    const fs::path dir = Copy("deleted-chart");
    ASSERT_TRUE(fs::exists(dir / "1.COA"));
    ASSERT_FALSE(fs::exists(dir / "2.COA"));
    fs::copy_file(dir / "1.COA", dir / "2.COA");
    const auto after = ReadAll(dir, charts, "chart file of a deleted chart");
    ASSERT_EQ(before.size(), after.size());
    for (const std::string& sql : charts) {
        EXPECT_TRUE(after.at(sql).ok()) << sql;
        EXPECT_EQ(after.at(sql).rows, before.at(sql).rows) << sql;
    }
}

// Each table's data file replaced by a folder or by a named pipe (which
// nobody writes to): the connect or the read fails with a diagnostic, or the
// table reads as empty, at once.
TEST_F(DamageApi, DataFileReplacedByAFolderOrAPipe) {
    const fs::path dir = Copy("folder");
    const auto before = vantor::test::Fingerprint(dir);
    for (const bool pipe : {false, true}) {
        std::set<std::string> done;
        for (const TableFacts& t : Tables()) {
            if (t.dataFile.empty() || !done.insert(t.dataFile).second) continue;
            SCOPED_TRACE(t.dataFile + (pipe ? " a pipe" : " a folder"));
            const fs::path f = dir / t.dataFile;
            const fs::path aside = dir.string() + "-aside";
            const bool existed = fs::exists(f);
            if (existed) fs::rename(f, aside);
            if (pipe)
                ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0);
            else
                fs::create_directory(f);
            const auto start = std::chrono::steady_clock::now();
            const auto out = ReadAll(dir, {"SELECT * FROM " + t.name}, t.dataFile);
            for (const auto& [sql, o] : out)
                EXPECT_TRUE(!o.ok() || o.rows == 0) << sql << " read rows";
            EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
            fs::remove(f);
            if (existed) fs::rename(aside, f);
        }
    }
    EXPECT_EQ(before, vantor::test::Fingerprint(dir));
}

// ---- files without read permission ----

// The checks run by a user that permissions apply to. Each table's data
// file in turn loses its read permission: the statement fails with "Cannot
// open data file" at once (well within one wait step of three seconds: a
// file the user may not read is not held by another program); without read
// permission on the users file a user's logon is refused.
void CheckUnreadableFiles(const fs::path& dir) {
    const auto before = vantor::test::Fingerprint(dir);
    std::set<std::string> done;
    std::vector<TableFacts> tables = Tables();
    tables.push_back({"", "ACCESS.DTA"});  // the users file: a user's logon reads it
    for (const TableFacts& t : tables) {
        if (t.dataFile.empty() || !done.insert(t.dataFile).second) continue;
        SCOPED_TRACE(t.dataFile);
        const fs::path f = dir / t.dataFile;
        if (!fs::exists(f)) continue;
        const fs::perms old = fs::status(f).permissions();
        fs::permissions(f, fs::perms::none);
        const auto start = std::chrono::steady_clock::now();
        if (t.name.empty()) {
            DmConnection c;
            EXPECT_EQ(c.DriverConnect("Driver=" + std::string(OdbcConfig::kDriverName) +
                                      ";DIR=" + dir.string() + ";UID=CLERK;PWD=Clerk1"),
                      SQL_ERROR);
            EXPECT_EQ(vantor::test::DriverText(c.Error().message), "User ID or Password invalid");
        } else {
            DmConnection c;
            const SQLRETURN rc =
                c.DriverConnect("Driver=" + std::string(OdbcConfig::kDriverName) +
                                ";DIR=" + dir.string() + ";UID=OVERSEE;PWD=Secret1");
            if (t.dataFile == "SETUP.DTA") {
                // The data version cannot be read: no data set of this version.
                EXPECT_EQ(rc, SQL_ERROR);
                EXPECT_EQ(vantor::test::DriverText(c.Error().message),
                          "Data files are wrong version");
            } else {
                EXPECT_EQ(rc, SQL_SUCCESS) << vantor::test::DriverText(c.Error().message);
            }
            if (SQL_SUCCEEDED(rc)) {
                Outcome o = vantor::test::RunStatement(c.env, c.dbc, "SELECT * FROM " + t.name);
                EXPECT_FALSE(o.ok()) << t.name << " read " << o.rows << " rows";
                EXPECT_EQ(o.state, "S1000") << t.name;
                EXPECT_EQ(o.message, "Cannot open data file") << t.name;
            }
        }
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, 2500ms) << t.dataFile << ": an unreadable file was waited for";
        fs::permissions(f, old);
    }
    EXPECT_EQ(before, vantor::test::Fingerprint(dir));
}

TEST_F(DamageApi, FileWithoutReadPermissionFailsAtOnce) {
    if (const char* childDir = std::getenv(kChildDirVar)) {
        // The unprivileged run started below.
        ASSERT_NE(::geteuid(), 0u);
        CheckUnreadableFiles(childDir);
        return;
    }
    if (::geteuid() != 0) {
        CheckUnreadableFiles(Copy("unreadable"));
        return;
    }
    // As root every file is readable, so the checks run in a child process
    // that has given up root: it gets its own copy of the company, key file
    // and configuration, owned by that user.
    const fs::path base = cfg_->dir() / "unprivileged";
    fs::remove_all(base);
    fs::create_directories(base);
    const fs::path dir = base / "company";
    fs::copy(company_->dir, dir, fs::copy_options::recursive);
    fs::copy_file(company_->key, base / "company.key");
    std::ofstream(base / "TARN.INI")
        << "[QDX3]\nKeyFile=" << (base / "company.key").string() << "\n";
    fs::copy_file(cfg_->dir() / "odbcinst.ini", base / "odbcinst.ini");
    std::ofstream(base / "odbc.ini");
    for (const auto& e : fs::recursive_directory_iterator(base))
        ASSERT_EQ(::lchown(e.path().c_str(), kNobody, kNobody), 0) << e.path();
    ASSERT_EQ(::chown(base.c_str(), kNobody, kNobody), 0);
    for (fs::path p = base.parent_path(); p != p.root_path(); p = p.parent_path())
        if ((fs::status(p).permissions() & fs::perms::others_exec) == fs::perms::none)
            GTEST_SKIP() << p << " cannot be entered by an unprivileged user";

    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv(kChildDirVar, dir.c_str(), 1);
        ::setenv("ODBCSYSINI", base.c_str(), 1);
        ::setenv("ODBCINI", (base / "odbc.ini").c_str(), 1);
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(77);
        ::execl("/proc/self/exe", "vantor_api_tests", filter.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the unprivileged run ended by a signal";
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "root cannot give up its privileges here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the unprivileged run failed (its output is above)";
    fs::remove_all(base);
}

}  // namespace

// ---- rows that damage must not hide or change ----

namespace {

using TextRow = std::vector<std::string>;  // NULL reads as "<null>"

// Every row of a statement on a data source, each column as text, sorted.
std::vector<TextRow> SortedRows(const std::string& dsn, const std::string& sql) {
    std::vector<TextRow> rows;
    DmConnection c;
    EXPECT_EQ(c.Connect(dsn, "OVERSEE", "Secret1"), SQL_SUCCESS) << dsn;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    EXPECT_EQ(SQLAllocStmt(c.dbc, &stmt), SQL_SUCCESS);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
    EXPECT_EQ(rc, SQL_SUCCESS) << dsn << ": " << sql;
    SQLSMALLINT n = 0;
    SQLNumResultCols(stmt, &n);
    while (rc == SQL_SUCCESS && (rc = SQLFetch(stmt)) == SQL_SUCCESS) {
        TextRow row;
        for (SQLUSMALLINT col = 1; col <= n; ++col) {
            char buf[256] = {};
            SQLLEN len = 0;
            SQLGetData(stmt, col, SQL_C_CHAR, buf, sizeof buf, &len);
            row.push_back(len == SQL_NULL_DATA ? "<null>" : buf);
        }
        rows.push_back(std::move(row));
    }
    SQLFreeStmt(stmt, SQL_DROP);
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The record number an index entry of `key` (a text key, as written) holds,
// and its position; 0 when the index has no such entry.
uint32_t EntryOf(Bytes& index, uint32_t L, const std::string& key, uint32_t* pos) {
    for (size_t r = 0; r < index.size() / L; ++r) {
        const std::string k(reinterpret_cast<const char*>(index.at(r * L)), key.size());
        const uint8_t after = key.size() < L - 4 ? *index.at(r * L + key.size()) : 0;
        if (k == key && (after == ' ' || after == 0)) {
            *pos = static_cast<uint32_t>(r);
            uint32_t rec;
            std::memcpy(&rec, index.at(r * L + L - 4), 4);
            return rec;
        }
    }
    return 0;
}

}  // namespace

// An index that does not cover its data file - empty, cut short, or ending in
// unused entries before its last record - is not walked: a plain scan of the
// table reads the data file and gives every row the undamaged company gives.
TEST_F(DamageApi, AnIndexThatDoesNotCoverItsDataFileHidesNoRows) {
    struct Case {
        const char* name;
        const char* index;  // file damaged
        std::function<void(Bytes&, uint32_t L)> apply;
    };
    const Case cases[] = {
        {"an empty customer index", "SALINDEX.DTA", [](Bytes& b, uint32_t) { b.Resize(0); }},
        {"the customer index cut to half", "SALINDEX.DTA",
         [](Bytes& b, uint32_t L) { b.Resize(b.size() / L / 2 * L); }},
        {"unused entries from the middle of the stock index on", "STKINDEX.DTA",
         [](Bytes& b, uint32_t L) {
             for (size_t r = b.size() / L / 2; r < b.size() / L; ++r) {
                 std::memset(b.at(r * L), 'z', L - 5);
                 *b.at(r * L + L - 5) = 0;
             }
         }},
        {"an empty split index", "SPLITIDX.DTA", [](Bytes& b, uint32_t) { b.Resize(0); }},
        {"an empty price index", "PRICEIDX.DTA", [](Bytes& b, uint32_t) { b.Resize(0); }},
    };
    const std::map<std::string, std::string> statements = {
        {"SALINDEX.DTA", "SELECT ACCOUNT_REF, NAME, BALANCE FROM SALES_LEDGER"},
        {"STKINDEX.DTA", "SELECT STOCK_CODE, DESCRIPTION FROM STOCK"},
        {"SPLITIDX.DTA", "SELECT TRAN_NUMBER, NOMINAL_CODE, NET_AMOUNT FROM AUDIT_SPLIT"},
        {"PRICEIDX.DTA", "SELECT * FROM PRICE"},
    };
    cfg_->AddDsn("DamageWhole", {{"DataPathname", company_->dir}, {"UseIndex", "No"}});
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sql = statements.at(c.index);
        const std::vector<TextRow> expected = SortedRows("DamageWhole", sql);
        ASSERT_FALSE(expected.empty());
        const fs::path dir = Copy("uncovered");
        {
            Bytes b(dir / c.index);
            c.apply(b, RecordLength(c.index));
        }
        const std::string dsn = "DamageUncovered" + std::to_string(++n);
        cfg_->AddDsn(dsn, {{"DataPathname", dir.string()}});
        EXPECT_EQ(SortedRows(dsn, sql), expected) << sql;
        // A condition on a text key column finds its row too.
        const std::string key = sql.substr(7, sql.find(',') - 7);
        if (key == "ACCOUNT_REF" || key == "STOCK_CODE") {
            const std::string first = expected.front()[0];
            const std::string byKey = sql + " WHERE " + key + " = '" + first + "'";
            EXPECT_EQ(SortedRows(dsn, byKey).size(), 1u) << byKey;
        }
    }
}

// A related record whose data record cannot be read (its index entry points
// past the end of the data file) reads as missing - empty text, no sign -
// never as the record read before it.
TEST_F(DamageApi, ARelatedRecordThatCannotBeReadReadsAsMissing) {
    cfg_->AddDsn("RelatedWhole", {{"DataPathname", company_->dir}, {"UseIndex", "No"}});
    const fs::path dir = Copy("related");
    cfg_->AddDsn("RelatedDamaged", {{"DataPathname", dir.string()}, {"UseIndex", "No"}});

    // The bank names of audit headers: one bank's nominal record is lost.
    const std::string banks = "SELECT HEADER_NUMBER, BANK_CODE, BANK_NAME FROM AUDIT_HEADER";
    const std::vector<TextRow> whole = SortedRows("RelatedWhole", banks);
    std::set<std::string> codes;
    for (const TextRow& r : whole)
        if (r[1] != "<null>" && !r[1].empty()) codes.insert(r[1]);
    ASSERT_GE(codes.size(), 2u) << "headers of at least two banks";
    const std::string lost = *codes.rbegin();
    {
        Bytes index(dir / "NOMINDEX.DTA");
        const uint32_t L = RecordLength("NOMINDEX.DTA");
        uint32_t pos = 0;
        ASSERT_NE(EntryOf(index, L, lost, &pos), 0u) << lost;
        index.Put32(size_t(pos) * L + L - 4, 0x7FFFFFF0u);
    }
    const std::vector<TextRow> damaged = SortedRows("RelatedDamaged", banks);
    ASSERT_EQ(damaged.size(), whole.size());
    size_t lostRows = 0;
    for (size_t i = 0; i < whole.size(); ++i) {
        if (whole[i][1] == lost) {
            ++lostRows;
            EXPECT_TRUE(damaged[i][2] == "<null>" || damaged[i][2].empty())
                << "bank " << lost << " shows " << damaged[i][2];
        } else {
            EXPECT_EQ(damaged[i], whole[i]);
        }
    }
    EXPECT_GT(lostRows, 0u);

    // Items joined to their documents: only credit notes' items are negated,
    // whatever document was read before one that cannot be read.
    const std::vector<TextRow> docs =
        SortedRows("RelatedWhole", "SELECT INVOICE_NUMBER, INVOICE_TYPE_CODE FROM INVOICE");
    std::set<std::string> credit;
    for (const TextRow& d : docs)
        if (d[1] == "3" || d[1] == "4") credit.insert(d[0]);
    ASSERT_FALSE(credit.empty());
    ASSERT_LT(credit.size(), docs.size());
    {
        // Every other document's entry points past the end of the file.
        Bytes index(dir / "INVINDEX.DTA");
        const uint32_t L = RecordLength("INVINDEX.DTA");
        size_t lostDocs = 0;
        for (const TextRow& d : docs) {
            if (credit.count(d[0])) continue;
            uint32_t pos = 0;
            if (EntryOf(index, L, d[0], &pos) != 0) {
                index.Put32(size_t(pos) * L + L - 4, 0x7FFFFFF0u);
                ++lostDocs;
            }
        }
        ASSERT_GT(lostDocs, 0u);
    }
    {
        const std::vector<TextRow> items = SortedRows(
            "RelatedWhole", "SELECT INVOICE_NUMBER, ITEM_NUMBER, NET_AMOUNT FROM INVOICE_ITEM");
        std::vector<TextRow> expected;
        for (TextRow r : items) {
            if (credit.count(r[0]) && r[2] != "<null>" && std::stod(r[2]) != 0)
                r[2] = r[2][0] == '-' ? r[2].substr(1) : "-" + r[2];
            expected.push_back(r);
        }
        std::sort(expected.begin(), expected.end());
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(SortedRows("RelatedDamaged",
                             "SELECT T.INVOICE_NUMBER, T.ITEM_NUMBER, T.NET_AMOUNT FROM "
                             "INVOICE_ITEM T, INVOICE I WHERE T.INVOICE_NUMBER = I.INVOICE_NUMBER"),
                  expected);
    }
}
