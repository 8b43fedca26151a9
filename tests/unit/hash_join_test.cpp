// The hash join's keys against the comparison itself: for every pair of
// values that the evaluator's "=" accepts, the probe of one must visit the
// row filed under the other (the hash only narrows, it must never lose a
// match), and a probe visits each row at most once. The values are chosen
// where coding could go wrong: letter case, trailing spaces, numbers within
// the tolerance on both sides of a grid line, zero and minus zero, large
// numbers, NaN and infinities, whole numbers against doubles, nulls.

#include "exec/hash_join.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "driver/statement.h"
#include "exec/compare.h"
#include "exec/evaluate.h"

using namespace vantor;
using sql::ValueRef;

namespace {

// One value of a given SQL type, in its internal form, or null.
struct Value {
    int16_t type = SQL_VARCHAR;
    std::string text;
    double number = 0;
    bool null = false;
};

Value Text(std::string t) {
    return {SQL_VARCHAR, std::move(t), 0, false};
}
Value Num(int16_t type, double v) {
    return {type, {}, v, false};
}
Value Null(int16_t type) {
    return {type, {}, 0, true};
}

// Storage for bound value references: each value's bytes and indicator.
struct Bound {
    std::vector<uint8_t> bytes;
    int32_t indicator = 0;
    ValueRef ref;

    explicit Bound(const Value& v) {
        ref.wKind = sql::VAL_FIELD;
        ref.fSqlType = v.type;
        if (v.type == SQL_VARCHAR || v.type == SQL_CHAR) {
            bytes.assign(v.text.begin(), v.text.end());
            bytes.resize(32, 0);
            ref.cbLength = 31;
        } else {
            bytes.assign(16, 0);
            switch (v.type) {
                case SQL_DOUBLE: {
                    const double d = v.number;
                    std::memcpy(bytes.data(), &d, 8);
                    ref.cbLength = 8;
                    break;
                }
                case SQL_REAL: {
                    const float f = static_cast<float>(v.number);
                    std::memcpy(bytes.data(), &f, 4);
                    ref.cbLength = 4;
                    break;
                }
                case SQL_INTEGER: {
                    const int32_t i = static_cast<int32_t>(v.number);
                    std::memcpy(bytes.data(), &i, 4);
                    ref.cbLength = 4;
                    break;
                }
                case SQL_SMALLINT: {
                    const int16_t i = static_cast<int16_t>(v.number);
                    std::memcpy(bytes.data(), &i, 2);
                    ref.cbLength = 2;
                    break;
                }
                case SQL_DATE: {
                    const uint16_t d = static_cast<uint16_t>(v.number);
                    std::memcpy(bytes.data(), &d, 2);
                    ref.cbLength = 2;
                    break;
                }
                default:
                    break;
            }
        }
        indicator = v.null ? SQL_NULL_DATA : ref.cbLength;
    }
    const ValueRef& Ref() {
        ref.lpValue = bytes.data();
        ref.lpIndicator = &indicator;
        return ref;
    }
};

class HashKeys : public ::testing::Test {
protected:
    void SetUp() override {
        stmt = AllocStatement(&dbc);
        ASSERT_NE(stmt, nullptr);
    }
    void TearDown() override {
        if (stmt) DropStatement(stmt);
    }

    // Whether the evaluator's "=" in the comparison type holds for a and b.
    bool Equal(Bound& a, Bound& b, int16_t comparison) {
        sql::CompiledStatement& cs = stmt->compiled;
        cs.nodes.assign(1, sql::ExprNode());
        sql::ExprNode& n = cs.nodes[0];
        n.wOp = sql::OP_EQ;
        n.left = a.Ref();
        n.right = b.Ref();
        n.result.wKind = sql::VAL_COND;
        n.result.fSqlType = comparison;
        n.result.lpValue = n.result.storage;
        n.result.lpIndicator = &n.result.storageInd;
        EXPECT_EQ(exec::EvaluateNodes(stmt, false), 1);
        return exec::TruthOf(n.result) != 0;
    }

    // Files every build value (row k = record k + 1) and probes with every
    // probe value: each row the comparison accepts must be visited, and
    // none twice.
    void Check(int16_t comparison, const std::vector<Value>& build,
               const std::vector<Value>& probe) {
        ASSERT_FALSE(build.empty());
        const exec::HashKeyKind kind = exec::HashKeyKindOf(
            comparison, build[0].type, probe.empty() ? build[0].type : probe[0].type);
        ASSERT_NE(kind, exec::HashKeyKind::None);
        exec::HashJoin hj;
        hj.Begin(kind, 0, exec::kHashJoinMemory);
        std::vector<Bound> rows;
        for (const Value& v : build) rows.emplace_back(v);
        for (size_t k = 0; k < rows.size(); ++k)
            ASSERT_TRUE(
                hj.Add(rows[k].Ref(), static_cast<uint32_t>(k + 1), 0, exec::HashJoin::kNoCopy));
        hj.Finish();
        for (const Value& pv : probe) {
            Bound p(pv);
            hj.Start(p.Ref(), false);
            std::multiset<uint32_t> visited;
            exec::HashJoin::Candidate c;
            while (hj.Next(&c)) visited.insert(c.record);
            for (uint32_t r : visited) EXPECT_EQ(visited.count(r), 1u) << "row " << r << " twice";
            for (size_t k = 0; k < rows.size(); ++k) {
                if (!Equal(rows[k], p, comparison)) continue;
                EXPECT_EQ(visited.count(static_cast<uint32_t>(k + 1)), 1u)
                    << "probe " << (pv.null ? "NULL" : pv.text + std::to_string(pv.number))
                    << " misses row " << k + 1 << " "
                    << (build[k].null ? "NULL" : build[k].text + std::to_string(build[k].number));
            }
        }
    }

    DBC dbc;
    STMT* stmt = nullptr;
};

TEST_F(HashKeys, TextFindsEveryCaseSpellingAndKeepsLengthsApart) {
    const std::vector<Value> values = {
        Text("ABC"), Text("abc"), Text("aBc"), Text("ABC "), Text("abc "), Text(""),
        Text("AB"),  Text("["),   Text("{"),   Text("@"),    Text("`"),    Null(SQL_VARCHAR),
        Text("10"),  Text("010"), Text("Z_"),  Text("z_"),
    };
    Check(SQL_VARCHAR, values, values);
}

TEST_F(HashKeys, NumbersWithinTheToleranceMeetAcrossGridLines) {
    const double t = exec::kCompareTolerance;
    std::vector<Value> values = {Num(SQL_DOUBLE, 0.0), Num(SQL_DOUBLE, -0.0), Null(SQL_DOUBLE)};
    // Around grid lines and zero, closer and farther than the tolerance.
    for (double base : {0.0, 1.0, -1.0, 2e-8, -2e-8, 4e-8, 123.456, 33554432.0, 1e12, -1e15}) {
        for (double d : {0.0, 0.4 * t, 0.9 * t, 0.999 * t, 1.1 * t, -0.4 * t, -0.9 * t, -1.1 * t})
            values.push_back(Num(SQL_DOUBLE, base + d));
    }
    for (double special :
         {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN(), 1e300, -1e300, 5e-324})
        values.push_back(Num(SQL_DOUBLE, special));
    Check(SQL_DOUBLE, values, values);
}

TEST_F(HashKeys, MixedNumberTypesCompareAsTheEvaluatorDoes) {
    const double t = exec::kCompareTolerance;
    const struct {
        int16_t comparison;
        std::vector<Value> build;
        std::vector<Value> probe;
    } cases[] = {
        // Whole numbers on both sides: exact.
        {SQL_INTEGER,
         {Num(SQL_INTEGER, 3), Num(SQL_INTEGER, -3), Num(SQL_INTEGER, 0), Null(SQL_INTEGER),
          Num(SQL_INTEGER, 2147483647), Num(SQL_INTEGER, -2147483647 - 1)},
         {Num(SQL_SMALLINT, 3), Num(SQL_SMALLINT, -3), Num(SQL_SMALLINT, 0), Null(SQL_SMALLINT)}},
        // A whole-number column against doubles: within the tolerance.
        {SQL_INTEGER,
         {Num(SQL_INTEGER, 3), Num(SQL_INTEGER, 4), Num(SQL_INTEGER, -1), Null(SQL_INTEGER)},
         {Num(SQL_DOUBLE, 3 + 0.9 * t), Num(SQL_DOUBLE, 4 - 0.9 * t), Num(SQL_DOUBLE, 3.5),
          Num(SQL_DOUBLE, -1 - 0.5 * t), Null(SQL_DOUBLE)}},
        // REAL against DOUBLE: the float's exact value.
        {SQL_DOUBLE,
         {Num(SQL_REAL, 0.1), Num(SQL_REAL, 1.5), Num(SQL_REAL, -2.25)},
         {Num(SQL_DOUBLE, 0.1), Num(SQL_DOUBLE, static_cast<float>(0.1)), Num(SQL_DOUBLE, 1.5),
          Num(SQL_DOUBLE, -2.25 + 0.5 * t)}},
        // Dates as day numbers.
        {SQL_DATE,
         {Num(SQL_DATE, 1), Num(SQL_DATE, 45000), Num(SQL_DATE, 65535), Null(SQL_DATE)},
         {Num(SQL_DATE, 45000), Num(SQL_DATE, 65535), Num(SQL_DATE, 2), Null(SQL_DATE)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.comparison);
        Check(c.comparison, c.build, c.probe);
    }
}

TEST(HashKeyKinds, OnlyTypesTheHashCanBringTogetherAreJoined) {
    const struct {
        int16_t comparison, left, right;
        exec::HashKeyKind kind;
    } cases[] = {
        {SQL_VARCHAR, SQL_VARCHAR, SQL_CHAR, exec::HashKeyKind::Text},
        {SQL_VARCHAR, SQL_VARCHAR, SQL_INTEGER, exec::HashKeyKind::None},
        {SQL_VARCHAR, SQL_LONGVARCHAR, SQL_VARCHAR, exec::HashKeyKind::None},
        {SQL_LONGVARCHAR, SQL_LONGVARCHAR, SQL_LONGVARCHAR, exec::HashKeyKind::None},
        {SQL_INTEGER, SQL_INTEGER, SQL_SMALLINT, exec::HashKeyKind::Whole},
        {SQL_INTEGER, SQL_INTEGER, SQL_DOUBLE, exec::HashKeyKind::Number},
        {SQL_DATE, SQL_DATE, SQL_DATE, exec::HashKeyKind::Whole},
        {SQL_DATE, SQL_DATE, SQL_VARCHAR, exec::HashKeyKind::None},
        {SQL_DOUBLE, SQL_DOUBLE, SQL_TIMESTAMP, exec::HashKeyKind::Number},
        {SQL_DOUBLE, SQL_DOUBLE, SQL_VARCHAR, exec::HashKeyKind::None},
        {SQL_BIT, SQL_BIT, SQL_BIT, exec::HashKeyKind::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exec::HashKeyKindOf(c.comparison, c.left, c.right), c.kind)
            << c.comparison << " " << c.left << " " << c.right;
}

// Within a small bound the copies go first and the entries stay; a bound too
// small for the entries gives the join up.
TEST(HashJoinBound, CopiesGiveWayToEntriesThenTheJoinIsGivenUp) {
    const uint32_t recLen = 64;
    std::vector<uint8_t> record(recLen, 7);
    int32_t value = 0, indicator = 4;
    ValueRef key;
    key.wKind = sql::VAL_FIELD;
    key.fSqlType = SQL_INTEGER;
    key.cbLength = 4;
    key.lpValue = &value;
    key.lpIndicator = &indicator;
    const struct {
        size_t limit;
        uint32_t rows;
        bool built, copies;
    } cases[] = {
        {size_t{1} << 24, 1000, true, true},
        {size_t{1} << 20, 20000, true, false},
        {size_t{1} << 14, 20000, false, false},
    };
    for (const auto& c : cases) {
        exec::HashJoin hj;
        hj.Begin(exec::HashKeyKind::Whole, recLen, c.limit);
        bool added = true;
        for (uint32_t r = 1; r <= c.rows && added; ++r) {
            value = static_cast<int32_t>(r % 7);
            added = hj.Add(key, r, 0, hj.KeepRecord(record.data()));
        }
        if (added) hj.Finish();
        EXPECT_EQ(hj.Built(), c.built) << c.limit;
        EXPECT_EQ(hj.Abandoned(), !c.built) << c.limit;
        if (!c.built) continue;
        EXPECT_EQ(hj.KeepsCopies(), c.copies) << c.limit;
        value = 3;
        hj.Start(key, false);
        exec::HashJoin::Candidate cand;
        uint32_t seen = 0;
        while (hj.Next(&cand)) {
            EXPECT_EQ(cand.record % 7, 3u);
            EXPECT_EQ(cand.bytes != nullptr, c.copies);
            if (cand.bytes) {
                EXPECT_EQ(cand.bytes[recLen - 1], 7);
            }
            ++seen;
        }
        EXPECT_EQ(seen, (c.rows + 4) / 7) << c.limit;
    }
}

// Beyond the bound the record copies go to the statement's work file: every
// candidate's bytes are those of its own record as kept, whether its copy
// stayed in memory, was written out as memory filled, or was moved out later
// to make room for entries; several rows per record (sub-rows) share one
// copy. Without a work file the copies are dropped and records are read
// again by number.
TEST(HashJoinBound, CopiesBeyondTheBoundAreReadBackFromTheWorkFile) {
    const uint32_t recLen = 96;
    int32_t value = 0, indicator = 4;
    ValueRef key;
    key.wKind = sql::VAL_FIELD;
    key.fSqlType = SQL_INTEGER;
    key.cbLength = 4;
    key.lpValue = &value;
    key.lpIndicator = &indicator;
    const std::string folder = ::testing::TempDir();
    // The bytes of record r: its number, then a pattern of it.
    auto recordOf = [&](uint32_t r) {
        std::vector<uint8_t> bytes(recLen);
        std::memcpy(bytes.data(), &r, sizeof r);
        for (uint32_t i = sizeof r; i < recLen; ++i) bytes[i] = static_cast<uint8_t>(r * 31 + i);
        return bytes;
    };
    const struct {
        const char* what;
        size_t limit;
        uint32_t records, rowsPerRecord;
        bool spillFile;
        bool anyInMemory, anySpilled, copies;
    } cases[] = {
        {"all in memory", size_t{16} << 20, 3000, 1, true, true, false, true},
        {"memory fills, the rest spills", size_t{4} << 20, 40000, 1, true, true, true, true},
        {"entries push copies out", size_t{5} << 20, 40000, 2, true, true, true, true},
        {"entries take all of memory", size_t{9} << 19, 60000, 2, true, false, true, true},
        {"no work file", size_t{4} << 20, 40000, 1, false, true, false, false},
    };
    const int kKeys = 13;
    for (const auto& c : cases) {
        exec::HashJoin hj;
        if (c.spillFile) hj.SetSpillFile(folder + "MGD0001.TMP", 2);
        hj.Begin(exec::HashKeyKind::Whole, recLen, c.limit);
        bool added = true;
        for (uint32_t r = 1; r <= c.records && added; ++r) {
            const std::vector<uint8_t> bytes = recordOf(r);
            const uint32_t copy = hj.KeepRecord(bytes.data());
            value = static_cast<int32_t>(r % kKeys);
            for (uint32_t k = 0; k < c.rowsPerRecord && added; ++k) added = hj.Add(key, r, k, copy);
        }
        ASSERT_TRUE(added) << c.what;
        hj.Finish();
        ASSERT_TRUE(hj.Built()) << c.what;
        EXPECT_EQ(hj.KeepsCopies(), c.copies) << c.what;
        EXPECT_EQ(hj.CopiesInMemory() > 0, c.anyInMemory && c.copies) << c.what;
        EXPECT_EQ(hj.CopiesSpilled() > 0, c.anySpilled) << c.what;
        if (c.copies) {
            EXPECT_EQ(hj.CopiesInMemory() + hj.CopiesSpilled(), c.records) << c.what;
        }
        for (int v = 0; v < kKeys; ++v) {
            value = v;
            hj.Start(key, false);
            exec::HashJoin::Candidate cand;
            std::map<uint32_t, uint32_t> rowsOf;
            while (hj.Next(&cand)) {
                ASSERT_EQ(cand.record % kKeys, static_cast<uint32_t>(v)) << c.what;
                ++rowsOf[cand.record];
                if (!c.copies) {
                    EXPECT_EQ(cand.bytes, nullptr) << c.what;
                    continue;
                }
                ASSERT_NE(cand.bytes, nullptr) << c.what << ", record " << cand.record;
                const std::vector<uint8_t> want = recordOf(cand.record);
                ASSERT_EQ(std::memcmp(cand.bytes, want.data(), recLen), 0)
                    << c.what << ", record " << cand.record;
            }
            uint32_t expected = 0;
            for (uint32_t r = 1; r <= c.records; ++r) expected += r % kKeys == uint32_t(v);
            EXPECT_EQ(rowsOf.size(), expected) << c.what << ", key " << v;
            for (const auto& [record, rows] : rowsOf)
                EXPECT_EQ(rows, c.rowsPerRecord) << c.what << ", record " << record;
        }
    }
}

}  // namespace
