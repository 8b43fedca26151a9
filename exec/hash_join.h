#pragma once
// Hash joins: the candidates of an inner table tied to an earlier table by an
// equality that no relationship, index or record number serves. The table is
// read once per execution; every row it yields is filed under a code worked
// out from its join column, and each row of the earlier tables then visits
// only the rows filed under the codes its own value could equal.
//
// The hash never judges a match, and its codes follow the comparison
// (sql/hash_keys.h).

#include <sql.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "exec/result_file.h"
#include "sql/compiled.h"
#include "sql/hash_keys.h"

namespace vantor::exec {

// Bytes a hash join may keep in memory (its entries and copies of the
// records they point to), as the sort keeps a section; the execution's own
// bound (ExecState::hashJoinMemory) starts at this. The entries come first;
// the copies that do not fit beside them go to a nameless work file of the
// statement, at the copy's number times the record length, and a probe reads
// such a copy back with one positioned read. Only when no work file can be
// had are records read again from the data file by number.
constexpr size_t kHashJoinMemory = size_t{32} << 20;

using sql::HashKeyKind;
using sql::HashKeyKindOf;

class HashJoin {
public:
    // One row to visit: its record, its row within the record, and the copy
    // of the record's bytes as read (null when the record is to be re-read).
    // A copy read back from the work file stays valid until the next call.
    struct Candidate {
        uint32_t record = 0;
        uint32_t subRow = 0;
        const uint8_t* bytes = nullptr;
    };

    // Names the work file copies spill to: the statement's file name with the
    // table's number for extension (the folder it is made in; the trace's
    // name). Without one, copies that do not fit are dropped.
    void SetSpillFile(const std::string& statementFile, uint16_t table);
    // Starts a build for records of recordLength bytes within limit bytes.
    void Begin(HashKeyKind kind, uint32_t recordLength, size_t limit);
    // Keeps a copy of a record before decoding may change it; the copy's
    // number for Add (kNoCopy once copies can be kept neither in memory nor
    // in the work file).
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
    // Copies held in memory, and in the work file.
    uint32_t CopiesInMemory() const { return keepCopies_ ? memCopies_ : 0; }
    uint32_t CopiesSpilled() const { return keepCopies_ ? copyCount_ - memCopies_ : 0; }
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
    // Opens the work file for copies from copyCount_ on; false without one.
    bool StartSpill();
    // Moves the last block of copies held in memory to the work file; false
    // when none is left or the file failed (the copies are then dropped).
    bool SpillLastChunk();
    bool WriteSpill(const void* bytes, size_t n, uint64_t at);
    const uint8_t* CopyAt(uint32_t copy);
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
    std::vector<std::unique_ptr<uint8_t[]>> chunks_;  // the record copies held in memory
    uint32_t recordsPerChunk_ = 1;
    uint32_t copyCount_ = 0;  // copies kept
    uint32_t memCopies_ = 0;  // copies [0, memCopies_) are in chunks_, the rest in spill_
    bool spilling_ = false;
    RESULTFILE spill_;
    std::vector<uint8_t> readBack_;  // the spilled copy read last
    uint32_t readBackCopy_ = kNoCopy;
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
