// Table scans on byte-level files: the rows a statement selects must not
// depend on its access path (index keys order byte by byte and with case,
// conditions ignore case), and broken files end a scan instead of crashing or
// hanging it.

#include "exec/scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "driver/statement.h"
#include "exec/execute.h"
#include "exec/hash_join.h"
#include "exec/result_set.h"
#include "tests/unit/store_fixture.h"

using namespace vantor;
using sql::ValueRef;

namespace {

constexpr uint32_t kRecLen = 200;
constexpr int kDataFile = 60;
constexpr int kMasterFile = 61;
constexpr int kIndexFile = 62;
constexpr uint32_t kIndexLen = 13;  // 8 characters, a NUL, the record number

const COLUMNDEF kColumns[] = {
    {"CODE", SQL_VARCHAR, 9, 0, kIndexFile, 0, 0, 0, nullptr},
    {"NUM", SQL_INTEGER, 4, 0, 0, 0, 0, 9, nullptr},
    {},
};

class ScanTest : public store::testing::StoreDir {
protected:
    void SetUp() override {
        StoreDir::SetUp();
        table = {"T", kDataFile, kIndexFile, kColumns, kRecLen, 200};
        master = {"M", kMasterFile, 0, kColumns, kRecLen, 201};
        store::testing::SetUpFile(dbc.fileSet[kDataFile], Path("T.DTA"), kRecLen);
        store::testing::SetUpFile(dbc.fileSet[kMasterFile], Path("M.DTA"), kRecLen);
        store::testing::SetUpFile(dbc.fileSet[kIndexFile], Path("TIDX.DTA"), kIndexLen);
        dbc.fileSet[kIndexFile].fDupKeys = 1;
        std::snprintf(dbc.szTempPath, sizeof dbc.szTempPath, "%s", dir.c_str());
        stmt = AllocStatement(&dbc);
        ASSERT_NE(stmt, nullptr);
    }
    void TearDown() override {
        if (stmt) DropStatement(stmt);
        StoreDir::TearDown();
    }

    // Data records: CODE text, NUM = the record number, the chain's next
    // record at 179.
    void WriteTable(const std::vector<std::string>& codes, const std::vector<uint32_t>& next = {},
                    size_t extraBytes = 0) {
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < codes.size(); ++i) {
            std::vector<uint8_t> rec(kRecLen, 0);
            std::memcpy(rec.data(), codes[i].data(), std::min<size_t>(codes[i].size(), 8));
            const int32_t num = static_cast<int32_t>(i + 1);
            std::memcpy(rec.data() + 9, &num, 4);
            const uint32_t n = i < next.size() ? next[i] : 0;
            std::memcpy(rec.data() + 179, &n, 4);
            bytes.insert(bytes.end(), rec.begin(), rec.end());
        }
        bytes.insert(bytes.end(), extraBytes, 0x41);
        Write("T.DTA", bytes);
        // The index: keys padded with spaces, in byte order.
        std::vector<std::pair<std::string, uint32_t>> keys;
        for (size_t i = 0; i < codes.size(); ++i) {
            std::string k = codes[i].substr(0, 8);
            k.resize(8, ' ');
            keys.push_back({k, static_cast<uint32_t>(i + 1)});
        }
        for (uint32_t r : extraIndexEntries)
            keys.push_back({std::string(8, 'z').replace(0, 1, "y"), r});
        std::sort(keys.begin(), keys.end());
        std::vector<uint8_t> idx;
        for (auto& [k, r] : keys) {
            idx.insert(idx.end(), k.begin(), k.end());
            idx.push_back(0);
            idx.insert(idx.end(), reinterpret_cast<uint8_t*>(&r),
                       reinterpret_cast<uint8_t*>(&r) + 4);
        }
        Write("TIDX.DTA", idx);
    }

    sql::CompiledStatement& cs() { return stmt->compiled; }

    uint16_t AddTable(const TABLEDEF* def, uint16_t path) {
        sql::SRCTABLE t;
        t.table = def;
        t.wAccessPath = path;
        cs().tables.push_back(t);
        return static_cast<uint16_t>(cs().tables.size() - 1);
    }

    ValueRef Field(uint16_t table, int column) {
        sql::ColumnSlot slot;
        slot.wTable = table;
        slot.column = &kColumns[column];
        cs().slots.push_back(slot);
        ValueRef r;
        r.wKind = sql::VAL_FIELD;
        r.wIndex = static_cast<uint16_t>(cs().slots.size() - 1);
        r.fSqlType = kColumns[column].sqlType;
        r.cbLength = column == 0 ? 8 : 4;
        return r;
    }

    static ValueRef Lit(const char* text, int16_t type) {
        ValueRef r;
        r.wKind = sql::VAL_FIXED;
        r.lpSource = text;
        r.fSqlType = type;
        r.cbLength = type == SQL_VARCHAR ? static_cast<int32_t>(std::strlen(text)) : 4;
        return r;
    }

    // Appends a condition node and returns its index.
    uint16_t Cond(ValueRef l, uint16_t op, ValueRef r, int16_t type) {
        sql::ExprNode n;
        n.left = l;
        n.right = r;
        n.wOp = op;
        n.result.wKind = sql::VAL_COND;
        n.result.fSqlType = type;
        n.result.cbLength = 2;
        n.result.wIndex = static_cast<uint16_t>(cs().nodes.size());
        cs().nodes.push_back(n);
        return n.result.wIndex;
    }

    void Select(ValueRef v) {
        ValueRef c = v;
        c.wOffset = cs().wRowRecLen;
        cs().colAggs.push_back(c);
        cs().wRowRecLen = static_cast<uint16_t>(cs().wRowRecLen + v.cbLength);
        ValueRef rc = v;
        rc.wKind = sql::VAL_COLAGG;
        rc.wIndex = static_cast<uint16_t>(cs().colAggs.size() - 1);
        rc.wOffset = c.wOffset;
        cs().resultCols.push_back(rc);
        cs().wOutRecLen = cs().wRowRecLen;
        cs().wVisibleCols = static_cast<uint16_t>(cs().resultCols.size());
    }

    // Finishes the statement: one condition group holding `where` (a node
    // index, or none).
    void Finish(uint16_t where = sql::kNone) {
        sql::CondGroup g;
        g.truth.wKind = where == sql::kNone ? sql::VAL_TRUE : sql::VAL_COND;
        g.truth.wIndex = where == sql::kNone ? 0 : where;
        cs().groups.assign(1, g);
        cs().where = g.truth;
        cs().having.wKind = sql::VAL_TRUE;
        cs().wRowRecSize = static_cast<uint16_t>(cs().wRowRecLen + 4 * cs().colAggs.size());
        cs().wOutRecSize = static_cast<uint16_t>(cs().wOutRecLen + 4 * cs().resultCols.size());
        for (auto& b : cs().rowBuffer) b.assign(std::max(cs().wRowRecSize, cs().wOutRecSize), 0);
        cs().joinRecord.assign(8 * cs().tables.size(), 0);
        cs().wStmtKind = 0;
        cs().fPrepared = true;
    }

    // The NUM column (record numbers) of every result row, in fetch order;
    // NUM must be the result column at `offset`.
    std::vector<int32_t> Nums(size_t offset) {
        std::vector<int32_t> out;
        std::vector<uint8_t> row(cs().wOutRecSize);
        for (uint32_t k = 0; k < stmt->exec.dwRowCount; ++k) {
            if (exec::ReadRow(stmt, k, row.data()) != exec::ReadResult::Ok) break;
            int32_t v;
            std::memcpy(&v, row.data() + offset, 4);
            out.push_back(v);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // SELECT NUM FROM T WHERE CODE <op> 'value' along the given path.
    std::vector<int32_t> SelectWhere(uint16_t path, uint16_t op, const char* value) {
        cs() = sql::CompiledStatement();
        uint16_t t = AddTable(&table, path);
        Select(Field(t, 1));
        uint16_t n = Cond(Field(t, 0), op, Lit(value, SQL_VARCHAR), SQL_VARCHAR);
        if (path == kIndexFile) cs().tables[t].wBound[0] = cs().tables[t].wBound[1] = n;
        Finish(n);
        EXPECT_EQ(exec::Execute(stmt), SQL_SUCCESS) << stmt->wError;
        return Nums(0);
    }

    // Master records: CODE text, NUM = the record number.
    void WriteMaster(const std::vector<std::string>& codes) {
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < codes.size(); ++i) {
            std::vector<uint8_t> rec(kRecLen, 0);
            std::memcpy(rec.data(), codes[i].data(), std::min<size_t>(codes[i].size(), 8));
            const int32_t num = static_cast<int32_t>(i + 1);
            std::memcpy(rec.data() + 9, &num, 4);
            bytes.insert(bytes.end(), rec.begin(), rec.end());
        }
        Write("M.DTA", bytes);
    }

    using Pairs = std::vector<std::pair<int32_t, int32_t>>;

    // SELECT M.NUM, T.NUM FROM M, T WHERE T.CODE = M.CODE, T read by a hash
    // join on CODE or whole for every row of M. Execute's return code in rc.
    Pairs JoinOnCode(bool hash, SQLRETURN* rc = nullptr) {
        // The files were rewritten: read them afresh.
        exec::CloseStatementFiles(stmt);
        cs() = sql::CompiledStatement();
        const uint16_t tm = AddTable(&master, 0);
        const uint16_t tt = AddTable(&table, 0);
        Select(Field(tm, 1));
        Select(Field(tt, 1));
        const uint16_t n = Cond(Field(tt, 0), sql::OP_EQ, Field(tm, 0), SQL_VARCHAR);
        if (hash) cs().tables[tt].wHashNode = n;
        Finish(n);
        const SQLRETURN got = exec::Execute(stmt);
        if (rc != nullptr)
            *rc = got;
        else
            EXPECT_EQ(got, SQL_SUCCESS) << stmt->wError;
        Pairs out;
        std::vector<uint8_t> row(cs().wOutRecSize);
        for (uint32_t k = 0; got == SQL_SUCCESS && k < stmt->exec.dwRowCount; ++k) {
            if (exec::ReadRow(stmt, k, row.data()) != exec::ReadResult::Ok) break;
            int32_t a, b;
            std::memcpy(&a, row.data(), 4);
            std::memcpy(&b, row.data() + 4, 4);
            out.push_back({a, b});
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // The pairs of record numbers whose codes (their first 8 characters)
    // are equal without regard to letter case.
    static Pairs ExpectedPairs(const std::vector<std::string>& m,
                               const std::vector<std::string>& t) {
        auto folded = [](std::string c) {
            c = c.substr(0, 8);
            for (char& ch : c) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            return c;
        };
        Pairs out;
        for (size_t i = 0; i < m.size(); ++i)
            for (size_t j = 0; j < t.size(); ++j)
                if (folded(m[i]) == folded(t[j]))
                    out.push_back({static_cast<int32_t>(i + 1), static_cast<int32_t>(j + 1)});
        std::sort(out.begin(), out.end());
        return out;
    }

    DBC dbc;
    STMT* stmt = nullptr;
    TABLEDEF table, master;
    std::vector<uint32_t> extraIndexEntries;
};

const std::vector<std::string> kCodes = {"ABC01", "abc01", "ABC02", "Abc01",
                                         "b",     "10",    "9",     "AB_X"};

TEST_F(ScanTest, IndexWalksFindWhatTheConditionsFindInAnyLetterCase) {
    WriteTable(kCodes);
    const struct {
        uint16_t op;
        const char* value;
        std::vector<int32_t> expected;
    } cases[] = {
        {sql::OP_EQ, "abc01", {1, 2, 4}}, {sql::OP_EQ, "ABC02", {3}},
        {sql::OP_EQ, "zzz", {}},          {sql::OP_LIKE, "ab%", {1, 2, 3, 4, 8}},
        {sql::OP_LIKE, "AB\\_%", {}},     {sql::OP_LIKE, "_bc0%", {1, 2, 3, 4}},
        {sql::OP_EQ, "9", {7}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SelectWhere(0, c.op, c.value), c.expected) << "sequential " << c.value;
        EXPECT_EQ(SelectWhere(kIndexFile, c.op, c.value), c.expected) << "index " << c.value;
    }
}

TEST_F(ScanTest, InListLooksUpEveryValueOnceWhateverItsCase) {
    WriteTable(kCodes);
    for (uint16_t path : {uint16_t(0), uint16_t(kIndexFile)}) {
        cs() = sql::CompiledStatement();
        uint16_t t = AddTable(&table, path);
        Select(Field(t, 1));
        sql::InList list;
        list.node.left = Field(t, 0);
        list.node.wOp = sql::OP_EQ;
        list.node.result.wKind = sql::VAL_COND;
        list.node.result.fSqlType = SQL_VARCHAR;
        list.node.result.cbLength = 2;
        list.values = {Lit("abc01", SQL_VARCHAR), Lit("B", SQL_VARCHAR), Lit("ABC01", SQL_VARCHAR)};
        cs().inLists.push_back(list);
        ValueRef in;
        in.wKind = sql::VAL_INLIST;
        in.wIndex = 0;
        uint16_t n = Cond(Field(t, 0), sql::OP_IN, in, SQL_VARCHAR);
        cs().tables[t].wInListNode = n;
        Finish(n);
        ASSERT_EQ(exec::Execute(stmt), SQL_SUCCESS);
        EXPECT_EQ(Nums(0), (std::vector<int32_t>{1, 2, 4, 5})) << "path " << path;
    }
}

TEST_F(ScanTest, RecordNumberRangeReadsOnlyItsRecords) {
    WriteTable(kCodes);
    const struct {
        uint16_t op;
        const char* value;
        std::vector<int32_t> expected;
    } cases[] = {{sql::OP_EQ, "3", {3}},
                 {sql::OP_GE, "6", {6, 7, 8}},
                 {sql::OP_LT, "3", {1, 2}},
                 {sql::OP_EQ, "99", {}},
                 {sql::OP_LE, "-4", {}}};
    for (const auto& c : cases) {
        cs() = sql::CompiledStatement();
        uint16_t t = AddTable(&table, 0x8001);
        Select(Field(t, 1));
        uint16_t n = Cond(Field(t, 1), c.op, Lit(c.value, SQL_INTEGER), SQL_INTEGER);
        cs().tables[t].wBound[0] = n;
        Finish(n);
        ASSERT_EQ(exec::Execute(stmt), SQL_SUCCESS);
        EXPECT_EQ(Nums(0), c.expected) << c.value;
        EXPECT_LE(stmt->exec.run.tables[0].dwRead, c.expected.size() + 1);
    }
}

TEST_F(ScanTest, RecordNumberInListReadsOnlyTheRecordsItNames) {
    // Each record once, in record order, whatever the list's order and
    // repeats; numbers past the file, below 1 or with a fraction name none;
    // a bound narrows the list further.
    WriteTable(kCodes);
    const struct {
        std::vector<std::pair<const char*, int16_t>> values;
        const char* atMost;  // an upper bound on the record number, or null
        std::vector<int32_t> expected;
    } cases[] = {
        {{{"5", SQL_INTEGER}, {"2", SQL_INTEGER}, {"5", SQL_INTEGER}}, nullptr, {2, 5}},
        {{{"99", SQL_INTEGER}, {"-1", SQL_INTEGER}, {"0", SQL_INTEGER}}, nullptr, {}},
        {{{"3.5", SQL_DOUBLE}, {"4.0", SQL_DOUBLE}, {"7", SQL_INTEGER}}, nullptr, {4, 7}},
        {{{"1", SQL_INTEGER}, {"8", SQL_INTEGER}, {"6", SQL_INTEGER}}, "6", {1, 6}},
    };
    for (const auto& c : cases) {
        cs() = sql::CompiledStatement();
        uint16_t t = AddTable(&table, 0x8001);
        Select(Field(t, 1));
        sql::InList list;
        list.node.left = Field(t, 1);
        list.node.wOp = sql::OP_EQ;
        list.node.result.wKind = sql::VAL_COND;
        list.node.result.fSqlType = SQL_DOUBLE;
        list.node.result.cbLength = 2;
        for (const auto& [text, type] : c.values) list.values.push_back(Lit(text, type));
        cs().inLists.push_back(list);
        ValueRef in;
        in.wKind = sql::VAL_INLIST;
        in.wIndex = 0;
        uint16_t where = Cond(Field(t, 1), sql::OP_IN, in, SQL_DOUBLE);
        cs().tables[t].wInListNode = where;
        if (c.atMost != nullptr) {
            const uint16_t bound =
                Cond(Field(t, 1), sql::OP_LE, Lit(c.atMost, SQL_INTEGER), SQL_INTEGER);
            cs().tables[t].wBound[0] = bound;
            ValueRef a = cs().nodes[where].result, b = cs().nodes[bound].result;
            where = Cond(a, sql::OP_AND, b, 100);
        }
        Finish(where);
        ASSERT_EQ(exec::Execute(stmt), SQL_SUCCESS);
        EXPECT_EQ(Nums(0), c.expected) << c.values.size() << " values";
        EXPECT_LE(stmt->exec.run.tables[0].dwRead, c.expected.size());
    }
}

TEST_F(ScanTest, BrokenFilesGiveFewerRowsNeverACrash) {
    // A partial record at the end, and index entries past the data file.
    extraIndexEntries = {50, 51};
    WriteTable(kCodes, {}, 77);
    EXPECT_EQ(SelectWhere(0, sql::OP_NE, "none").size(), kCodes.size());
    EXPECT_EQ(SelectWhere(kIndexFile, sql::OP_LIKE, "%").size(), kCodes.size());
}

TEST_F(ScanTest, LinkedChainThatLoopsEnds) {
    // Master record 1 starts the chain at 1; 1 -> 2 -> 3 -> 1 loops.
    WriteTable(kCodes, {2, 3, 1});
    std::vector<uint8_t> m(kRecLen, 0);
    const uint32_t first = 1;
    std::memcpy(m.data() + 182, &first, 4);
    Write("M.DTA", m);
    cs() = sql::CompiledStatement();
    uint16_t tm = AddTable(&master, 0);
    uint16_t tt = AddTable(&table, 0);
    cs().tables[tt].wLinkKind = 7;
    cs().tables[tt].wJoinTable = tm;
    Select(Field(tt, 1));
    Finish();
    ASSERT_EQ(exec::Execute(stmt), SQL_SUCCESS);
    std::vector<int32_t> nums = Nums(0);
    EXPECT_LE(nums.size(), kCodes.size());
    EXPECT_EQ(std::set<int32_t>(nums.begin(), nums.end()), (std::set<int32_t>{1, 2, 3}));
}

TEST_F(ScanTest, LeftOuterJoinGivesANullRowOnlyWithoutMatches) {
    WriteTable(kCodes);
    std::vector<uint8_t> m(2 * kRecLen, 0);
    std::memcpy(m.data(), "b", 1);
    std::memcpy(m.data() + kRecLen, "nomatch", 7);
    Write("M.DTA", m);
    cs() = sql::CompiledStatement();
    uint16_t tm = AddTable(&master, 0);
    uint16_t tt = AddTable(&table, 0);
    Select(Field(tm, 0));
    Select(Field(tt, 1));
    // The ON condition in the joined table's own group.
    uint16_t n = Cond(Field(tt, 0), sql::OP_EQ, Field(tm, 0), SQL_VARCHAR);
    cs().tables[tt].wJoinKind = sql::JOIN_LEFT;
    cs().tables[tt].wJoinTable = tm;
    cs().tables[tt].wCondGroup = 1;
    Finish();
    sql::CondGroup on;
    on.wParent = 0;
    on.truth.wKind = sql::VAL_COND;
    on.truth.wIndex = n;
    cs().groups.push_back(on);
    ASSERT_EQ(exec::Execute(stmt), SQL_SUCCESS);
    ASSERT_EQ(stmt->exec.dwRowCount, 2u);
    std::vector<uint8_t> row(cs().wOutRecSize);
    std::multiset<std::string> got;
    for (uint32_t k = 0; k < 2; ++k) {
        ASSERT_EQ(exec::ReadRow(stmt, k, row.data()), exec::ReadResult::Ok);
        int32_t ind;
        std::memcpy(&ind, row.data() + cs().wOutRecLen + 4, 4);
        int32_t num;
        std::memcpy(&num, row.data() + 8, 4);
        got.insert(std::string(reinterpret_cast<char*>(row.data())) + ":" +
                   (ind == SQL_NULL_DATA ? "null" : std::to_string(num)));
    }
    EXPECT_EQ(got, (std::multiset<std::string>{"b:5", "nomatch:null"}));
}

TEST_F(ScanTest, ExecutingTwiceGivesTheSameRows) {
    WriteTable(kCodes);
    std::vector<int32_t> first = SelectWhere(kIndexFile, sql::OP_LIKE, "a%");
    ASSERT_EQ(exec::Execute(stmt), SQL_SUCCESS);
    EXPECT_EQ(Nums(0), first);
    EXPECT_EQ(first.size(), 5u);
}

// A result within the memory bound is never written to a file; beyond it
// the rows go to the file and read back the same, execution after execution.
TEST_F(ScanTest, ResultsBeyondTheMemoryBoundSpillAndReadBackTheSame) {
    std::vector<std::string> codes;
    std::vector<int32_t> all;
    for (int i = 0; i < 500; ++i) {
        codes.push_back("C" + std::to_string(i));
        all.push_back(i + 1);
    }
    WriteTable(codes);
    struct Case {
        const char* what;
        size_t bound;
        bool onDisk;
    };
    const Case cases[] = {
        {"in memory", exec::RESULTFILE::kMemoryBound, false},
        {"beyond a bound of a few rows", 64, true},
        {"no memory at all", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec::RESULTFILE::SetMemoryBoundForTest(c.bound);
        for (int run = 0; run < 2; ++run) {
            EXPECT_EQ(SelectWhere(0, sql::OP_LIKE, "c%"), all);
            EXPECT_EQ(stmt->exec.Output().OnDisk(), c.onDisk);
            EXPECT_EQ(SelectWhere(kIndexFile, sql::OP_EQ, "C42"), std::vector<int32_t>{43});
        }
        CloseStatement(stmt);
    }
    exec::RESULTFILE::SetMemoryBoundForTest(exec::RESULTFILE::kMemoryBound);
}

// Every pair the nested loop finds, the hash join finds, whatever the letter
// case, with duplicate keys on both sides and with either side empty; with
// room for everything, without room for the record copies (they go to a work
// file of the statement, or without one the records are read again by
// number) and without room even for the entries (the join is given up and
// the table read for every row).
TEST_F(ScanTest, HashJoinFindsWhatTheNestedLoopFinds) {
    std::vector<std::string> many;
    for (int i = 0; i < 3000; ++i) many.push_back("K" + std::to_string(i % 97));
    std::vector<std::string> manyOuter;
    for (int i = 0; i < 200; ++i) manyOuter.push_back(i % 2 ? "k" + std::to_string(i) : "none");
    const struct {
        const char* what;
        std::vector<std::string> master, table;
    } cases[] = {
        {"letter case and duplicates", {"abc01", "ABC01", "b", "zz", "B", "ab_x"}, kCodes},
        {"empty inner side", {"abc01", "b"}, {}},
        {"empty outer side", {}, kCodes},
        {"no key in common", {"q", "r"}, kCodes},
        {"many rows", manyOuter, many},
    };
    const struct {
        const char* what;
        size_t bound;
        bool workFolder;
    } bounds[] = {
        {"default bound", exec::kHashJoinMemory, true},
        {"no room for copies", 200u << 10, true},
        {"no room for copies nor a work file", 200u << 10, false},
        {"no room for entries", 1u << 10, true},
    };
    const std::string statementFile = stmt->exec.result.path;
    for (const auto& c : cases) {
        WriteMaster(c.master);
        WriteTable(c.table);
        const Pairs expected = ExpectedPairs(c.master, c.table);
        const Pairs nested = JoinOnCode(false);
        EXPECT_EQ(nested, expected) << c.what;
        for (const auto& b : bounds) {
            stmt->exec.hashJoinMemory = b.bound;
            // The hash join's work file is made beside the statement's files.
            stmt->exec.result.path =
                b.workFolder ? statementFile : Path("missing") + "/" + "MGD0001.TMP";
            EXPECT_EQ(JoinOnCode(true), expected) << c.what << ", " << b.what;
            // A second execution builds its own table.
            ASSERT_EQ(exec::Execute(stmt), SQL_SUCCESS);
            EXPECT_EQ(stmt->exec.dwRowCount, expected.size()) << c.what << ", " << b.what;
            const exec::HashJoin* hj = stmt->exec.run.tables[1].hash.get();
            ASSERT_NE(hj, nullptr) << c.what << ", " << b.what;
            if (hj->Built() && !c.table.empty()) {
                EXPECT_EQ(hj->KeepsCopies(), b.workFolder) << c.what << ", " << b.what;
            }
        }
        stmt->exec.hashJoinMemory = exec::kHashJoinMemory;
        stmt->exec.result.path = statementFile;
    }
}

namespace {
int g_progressCalls = 0;
// Asks for a cancel at its second call: the first comes with the first row
// of the outer table, the second from the build of the inner one.
void CancelOnSecondCall(void* area, SQLULEN) {
    if (++g_progressCalls == 2) std::memset(area, 0xFF, 24);
}
}  // namespace

TEST_F(ScanTest, CancelStopsAHashJoinBuild) {
    std::vector<std::string> codes;
    for (int i = 0; i < 500; ++i) codes.push_back("C" + std::to_string(i));
    WriteMaster({"C1", "C2"});
    WriteTable(codes);
    stmt->options.progressCallback = CancelOnSecondCall;
    trace::g_flags[static_cast<int>(trace::Family::Cancel)] = true;
    // With the copies in memory, and with them going to the work file.
    for (const size_t bound : {exec::kHashJoinMemory, size_t{64} << 10}) {
        stmt->exec.hashJoinMemory = bound;
        g_progressCalls = 0;
        ::testing::internal::CaptureStderr();
        SQLRETURN rc = SQL_SUCCESS;
        JoinOnCode(true, &rc);
        const std::string out = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, SQL_ERROR) << bound;
        EXPECT_EQ(stmt->wError, static_cast<uint16_t>(Err::Cancelled)) << bound;
        // Stopped at once: no further record of the build called back.
        EXPECT_EQ(g_progressCalls, 2) << bound;
        EXPECT_NE(out.find("query cancelled in hash join build"), std::string::npos) << out;
        // The build was given up: nothing of it is held.
        const exec::HashJoin* hj = stmt->exec.run.tables[1].hash.get();
        ASSERT_NE(hj, nullptr);
        EXPECT_TRUE(hj->Abandoned()) << bound;
        EXPECT_EQ(hj->Entries(), 0u) << bound;
        stmt->wError = 0;
    }
    stmt->exec.hashJoinMemory = exec::kHashJoinMemory;
    stmt->options.progressCallback = nullptr;
}

}  // namespace

// The walk that skips from key to key: over every key set of a small alphabet
// it meets exactly the keys that equal the wanted one without regard to case
// (or start with it, for a prefix), as reading every key would.
TEST(CaseCandidate, SkippingWalkMeetsEveryKeyThatMatchesInAnyCase) {
    const std::string alphabet = "Aab B1_z";
    std::mt19937 rng(12345);
    auto lower = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return s;
    };
    for (int round = 0; round < 300; ++round) {
        const size_t width = 4;  // three characters and the NUL
        std::vector<std::string> keys;
        for (int i = 0; i < 40; ++i) {
            std::string k;
            for (size_t p = 0; p + 1 < width; ++p) k += alphabet[rng() % alphabet.size()];
            keys.push_back(k + '\0');
        }
        std::sort(keys.begin(), keys.end());
        std::string wanted;
        for (size_t p = 0; p + 1 < width; ++p) wanted += alphabet[rng() % alphabet.size()];
        const size_t len = 1 + rng() % width;  // a prefix, or the whole key with its NUL
        const std::string want = lower(wanted + '\0').substr(0, len);
        std::vector<std::string> expected;
        for (const std::string& k : keys)
            if (lower(k).compare(0, len, want) == 0) expected.push_back(k);
        // The walk: from the smallest spelling, take a key that matches and
        // step on; at one that does not, look up the next candidate.
        std::vector<std::string> met;
        std::string start = want;
        for (char& c : start)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        start.resize(width, '\0');
        auto at = std::lower_bound(keys.begin(), keys.end(), start);
        int steps = 0;
        while (at != keys.end() && ++steps < 1000) {
            if (lower(*at).compare(0, len, want) == 0) {
                met.push_back(*at++);
                continue;
            }
            std::string k = *at;
            if (!exec::NextCaseCandidate(reinterpret_cast<uint8_t*>(k.data()), width,
                                         reinterpret_cast<const uint8_t*>(want.data()), len))
                break;
            ASSERT_GT(k, *at) << "the candidate lies above the key";
            at = std::lower_bound(keys.begin(), keys.end(), k);
        }
        EXPECT_EQ(met, expected) << "round " << round << " wanted " << want;
    }
}
