#pragma once
// Hash joins: the candidates of an inner table tied to an earlier table by an
// equality that no relationship, index or record number serves. The table is
// read once per execution; every row it yields is filed under a code worked
// out from its join column, and each row of the earlier tables then visits
// only the rows filed under the codes its own value could equal.
//
// The hash never judges a match: the equality stays a condition of the scan
// and is evaluated on every candidate as on any row read in order. The codes
// only have to be sound: every pair of values the comparison accepts must be
// filed under a code the probe visits.
//   - text: the comparison ignores letter case and compares whole lengths
//     (trailing spaces count), so the code is a hash of the folded text;
//   - whole numbers (both sides TINYINT, SMALLINT, INTEGER, DATE or TIME):
//     the number itself;
//   - other numbers, equal within kCompareTolerance: the cell of a grid
//     coarser than the tolerance; a probe visits its cell and both
//     neighbours;
//   - NULL equals NULL in this dialect: null keys are kept apart and a null
//     probe visits them.
// Types the comparison cannot order this way (text against a number, long
// texts) are never hash-joined.

#include <sql.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sql/compiled.h"

namespace vantor::exec {

// Bytes a hash join may keep in memory (its entries and copies of the
// records they point to), as the sort keeps a section; the execution's own
// bound (ExecState::hashJoinMemory) starts at this.
constexpr size_t kHashJoinMemory = size_t{32} << 20;

// How the values of an equality are coded.
enum class HashKeyKind : uint8_t {
    None,    // not codable: no hash join
    Text,    // case-folded text
    Whole,   // whole numbers compared exactly
    Number,  // numbers equal within the comparison's tolerance
};

// The coding for an equality compared in comparisonType between operands of
// types leftType and rightType (as the evaluator compares them).
HashKeyKind HashKeyKindOf(int16_t comparisonType, int16_t leftType, int16_t rightType);

class HashJoin {
public:
    // One row to visit: its record, its row within the record, and the copy
    // of the record's bytes as read (null when the record is to be re-read).
    struct Candidate {
        uint32_t record = 0;
        uint32_t subRow = 0;
        const uint8_t* bytes = nullptr;
    };

    // Starts a build for records of recordLength bytes within limit bytes.
    void Begin(HashKeyKind kind, uint32_t recordLength, size_t limit);
    // Keeps a copy of a record before decoding may change it; the copy's
    // number for Add (kNoCopy once the copies no longer fit).
    uint32_t KeepRecord(const uint8_t* bytes);
    // Files a row under its key (a bound value reference); false when the
    // entries no longer fit the bound: the join is given up.
    bool Add(const sql::ValueRef& key, uint32_t record, uint32_t subRow, uint32_t copy);
    // Ends the build: the table is ready for probes.
    void Finish();
    // Gives up the join (cancel, bound): frees what the build holds.
    void Abandon();

    bool Built() const { return built_; }
    bool Abandoned() const { return abandoned_; }
    bool KeepsCopies() const { return keepCopies_; }
    size_t Entries() const { return entries_.size(); }

    // Starts the candidates of a probe value (a bound value reference);
    // isNull forces a null value (a null row of an outer join).
    void Start(const sql::ValueRef& probe, bool isNull);
    // The next candidate of the probe; false after the last.
    bool Next(Candidate* c);

    static constexpr uint32_t kNoCopy = 0xFFFFFFFFu;

private:
    struct Entry {
        uint64_t code;
        uint32_t record;
        uint32_t subRow;
        uint32_t copy;
        uint32_t next;  // the next entry of its chain
    };
    static constexpr uint32_t kEnd = 0xFFFFFFFFu;
    static constexpr int kMaxCodes = 3;

    // The codes a value is filed or looked up under; false for a null value.
    bool Codes(const sql::ValueRef& v, bool probe, uint64_t* codes, int* count) const;
    size_t Memory(size_t entryCapacity, size_t copyBytes) const;
    size_t CopyBytes() const;
    void DropCopies();
    const uint8_t* CopyAt(uint32_t copy) const;
    // Room for one more entry within the bound (dropping the copies first
    // when it must); false when even the entries alone do not fit.
    bool Reserve();
    uint32_t Bucket(uint64_t code) const;
    void StartChain();

    HashKeyKind kind_ = HashKeyKind::None;
    uint32_t recordLength_ = 0;
    size_t limit_ = 0;
    bool keepCopies_ = true;
    bool built_ = false;
    bool abandoned_ = false;
    std::vector<std::unique_ptr<uint8_t[]>> chunks_;  // the record copies
    uint32_t recordsPerChunk_ = 1;
    uint32_t copyCount_ = 0;
    std::vector<Entry> entries_;
    std::vector<uint32_t> heads_;
    uint32_t nullHead_ = kEnd;
    uint64_t mask_ = 0;

    // The probe: its codes, the code being walked, the entry next in its chain.
    uint64_t codes_[kMaxCodes] = {};
    int codeCount_ = 0;
    int codeAt_ = 0;
    bool probeNull_ = false;
    uint32_t at_ = kEnd;
};

}  // namespace vantor::exec
