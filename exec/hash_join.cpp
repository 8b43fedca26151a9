// Hash joins: the build (entries filed by code, record copies within the
// memory bound) and the probe (the entries of the codes a value could equal).

#include "exec/hash_join.h"

#include <sqlext.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "exec/compare.h"
#include "exec/evaluate.h"
#include "value/value_bytes.h"

namespace vantor::exec {

namespace {

// Numbers are filed by the cell of a grid this wide. It is wider than the
// comparison's tolerance, so two numbers the comparison calls equal lie in
// the same cell or in neighbouring ones.
constexpr double kNumberCell = 4 * kCompareTolerance;
static_assert(kNumberCell > 2 * kCompareTolerance);

// Chains start at one bucket per entry, rounded up to a power of two.
constexpr size_t kMinBuckets = 16;
// Record copies are kept in blocks of about this many bytes (no block is
// ever moved, so the bound counts exactly what is held).
constexpr size_t kCopyChunk = size_t{1} << 20;
// A spilled copy this close after the one read last is read through the
// work file's read-ahead block.
constexpr uint64_t kSpillAhead = RESULTFILE::kBufferSize / 2;
// Entries first reserved; the room then doubles within the bound.
constexpr size_t kFirstEntries = 1024;

uint64_t Mix(uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

uint64_t FoldedTextCode(const char* p, size_t n) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = static_cast<uint8_t>(p[i]);
        if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c + 32);
        h = (h ^ c) * 0x100000001b3ULL;
    }
    return h ^ n;
}

// The code of a grid cell: the bits of the cell number as a double (the one
// zero, the one NaN).
uint64_t CellCode(double cell) {
    if (std::isnan(cell)) cell = std::numeric_limits<double>::quiet_NaN();
    if (cell == 0) cell = 0;
    return std::bit_cast<uint64_t>(cell);
}

}  // namespace

void HashJoin::SetSpillFile(const std::string& statementFile, uint16_t table) {
    if (statementFile.empty()) {
        spill_.path.clear();
        return;
    }
    char ext[8];
    std::snprintf(ext, sizeof ext, ".H%02u", static_cast<unsigned>(table % 100));
    const size_t dot = statementFile.rfind('.'), slash = statementFile.rfind('/');
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    spill_.path = (hasExt ? statementFile.substr(0, dot) : statementFile) + ext;
}

void HashJoin::Begin(HashKeyKind kind, uint32_t recordLength, size_t limit) {
    kind_ = kind;
    recordLength_ = recordLength;
    limit_ = limit;
    keepCopies_ = recordLength > 0;
    recordsPerChunk_ = recordLength > 0 ? std::max<uint32_t>(1, kCopyChunk / recordLength) : 1;
    copyCount_ = 0;
    memCopies_ = 0;
    spilling_ = false;
    spill_.Discard();
    readBackCopy_ = kNoCopy;
    built_ = false;
    abandoned_ = false;
    chunks_.clear();
    entries_.clear();
    heads_.clear();
    nullHead_ = kEnd;
}

size_t HashJoin::Memory(size_t entryCapacity, size_t copyBytes) const {
    // Each entry, and the bucket heads Finish makes for it (fewer than two).
    return entryCapacity * (sizeof(Entry) + 2 * sizeof(uint32_t)) + copyBytes;
}

size_t HashJoin::CopyBytes() const {
    return chunks_.size() * size_t(recordsPerChunk_) * recordLength_;
}

void HashJoin::DropCopies() {
    keepCopies_ = false;
    spilling_ = false;
    spill_.Discard();
    std::vector<std::unique_ptr<uint8_t[]>>().swap(chunks_);
    copyCount_ = 0;
    memCopies_ = 0;
    for (Entry& e : entries_) e.copy = kNoCopy;
}

bool HashJoin::StartSpill() {
    if (spilling_) return true;
    if (spill_.path.empty() || spill_.Open(kOpenReadWrite) != Err::None) return false;
    // Copies lie at their number times the record length; those still in
    // memory leave a hole until they are moved out.
    if (spill_.SeekWrite(uint64_t(copyCount_) * recordLength_) != Err::None) return false;
    spilling_ = true;
    return true;
}

bool HashJoin::WriteSpill(const void* bytes, size_t n, uint64_t at) {
    return spill_.SeekWrite(at) == Err::None && spill_.Write(bytes, n) == Err::None;
}

bool HashJoin::SpillLastChunk() {
    if (chunks_.empty() || !StartSpill()) return false;
    const uint32_t first = static_cast<uint32_t>(chunks_.size() - 1) * recordsPerChunk_;
    const uint64_t end = uint64_t(copyCount_) * recordLength_;
    if (!WriteSpill(chunks_.back().get(), size_t(memCopies_ - first) * recordLength_,
                    uint64_t(first) * recordLength_) ||
        spill_.SeekWrite(end) != Err::None)
        return false;
    chunks_.pop_back();
    memCopies_ = first;
    return true;
}

uint32_t HashJoin::KeepRecord(const uint8_t* bytes) {
    if (!keepCopies_ || copyCount_ == kNoCopy) {
        if (keepCopies_) DropCopies();
        return kNoCopy;
    }
    if (!spilling_) {
        const uint32_t at = copyCount_ % recordsPerChunk_;
        if (at != 0) {
            std::memcpy(chunks_.back().get() + size_t(at) * recordLength_, bytes, recordLength_);
            memCopies_ = ++copyCount_;
            return copyCount_ - 1;
        }
        const size_t chunk = size_t(recordsPerChunk_) * recordLength_;
        if (Memory(entries_.capacity(), CopyBytes() + chunk) <= limit_) {
            chunks_.emplace_back(new uint8_t[chunk]);
            std::memcpy(chunks_.back().get(), bytes, recordLength_);
            memCopies_ = ++copyCount_;
            return copyCount_ - 1;
        }
        // Memory is full: this copy and the ones after it go to the work file.
        if (!StartSpill()) {
            DropCopies();
            return kNoCopy;
        }
    }
    if (spill_.Write(bytes, recordLength_) != Err::None) {
        DropCopies();
        return kNoCopy;
    }
    return copyCount_++;
}

const uint8_t* HashJoin::CopyAt(uint32_t copy) {
    if (copy == kNoCopy) return nullptr;
    if (copy < memCopies_)
        return chunks_[copy / recordsPerChunk_].get() +
               size_t(copy % recordsPerChunk_) * recordLength_;
    if (copy != readBackCopy_) {
        const uint64_t at = uint64_t(copy) * recordLength_;
        // Probes that walk forward through the spilled copies (rows before
        // the table in the build's own order) are served from the work
        // file's read-ahead block; a jump reads the one copy alone.
        const bool forward = readBackCopy_ != kNoCopy && copy > readBackCopy_ &&
                             uint64_t(copy - readBackCopy_) * recordLength_ < kSpillAhead;
        readBackCopy_ = kNoCopy;
        const bool read = forward
                              ? spill_.Read(at, readBack_.data(), recordLength_) == ReadResult::Ok
                              : ReadFullAt(spill_.fd, readBack_.data(), recordLength_, at) ==
                                    static_cast<long>(recordLength_);
        if (!read) return nullptr;  // read it by number
        readBackCopy_ = copy;
    }
    return readBack_.data();
}

bool HashJoin::Reserve() {
    const size_t need = entries_.size() + 1;
    if (need >= kEnd - 1) return false;
    if (need <= entries_.capacity()) return true;
    const size_t perEntry = Memory(1, 0);
    auto room = [&] {
        const size_t copies = CopyBytes();
        return limit_ > copies ? (limit_ - copies) / perEntry : 0;
    };
    // Entries come first: the copies make room for them, moving to the work
    // file a block at a time (or dropped when there is none).
    const size_t want = std::max(kFirstEntries, entries_.capacity() * 2);
    while (room() < want && !chunks_.empty()) {
        if (!SpillLastChunk()) {
            DropCopies();
            break;
        }
    }
    const size_t most = room();
    if (most < need) return false;
    entries_.reserve(std::min(most, want));
    return true;
}

bool HashJoin::Codes(const sql::ValueRef& v, bool probe, uint64_t* codes, int* count) const {
    if (v.lpValue == nullptr || IndicatorOf(v) == SQL_NULL_DATA) return false;
    *count = 1;
    switch (kind_) {
        case HashKeyKind::Text:
            codes[0] = FoldedTextCode(static_cast<const char*>(v.lpValue), ComparedTextLength(v));
            break;
        case HashKeyKind::Whole:
            codes[0] = static_cast<uint64_t>(ComparedWholeNumber(v.fSqlType, v.lpValue));
            break;
        case HashKeyKind::Number: {
            const double cell = std::floor(ComparedNumber(v.fSqlType, v.lpValue) / kNumberCell);
            codes[0] = CellCode(cell);
            if (!probe) break;
            // The neighbours, where they are other cells (far from zero a
            // cell may hold one number alone; NaN and infinities are their
            // own neighbours).
            for (const double n : {cell - 1, cell + 1}) {
                const uint64_t code = CellCode(n);
                bool seen = false;
                for (int i = 0; i < *count; ++i) seen = seen || codes[i] == code;
                if (!seen) codes[(*count)++] = code;
            }
            break;
        }
        case HashKeyKind::None:
            codes[0] = 0;
            break;
    }
    return true;
}

uint32_t HashJoin::Bucket(uint64_t code) const {
    return static_cast<uint32_t>(Mix(code) & mask_);
}

bool HashJoin::Add(const sql::ValueRef& key, uint32_t record, uint32_t subRow, uint32_t copy) {
    if (!Reserve()) {
        Abandon();
        return false;
    }
    uint64_t codes[kMaxCodes];
    int count = 0;
    Entry e{};
    // A null key is filed apart: code unused, marked by the chain it joins.
    e.code = Codes(key, false, codes, &count) ? codes[0] : 0;
    e.record = record;
    e.subRow = subRow;
    e.copy = keepCopies_ ? copy : kNoCopy;
    e.next = count == 0 ? kEnd - 1 : kEnd;  // kEnd - 1 marks a null key until Finish
    entries_.push_back(e);
    return true;
}

void HashJoin::Finish() {
    // Copies read back one by one go through the work file's descriptor, so
    // the copies must be in the file, not in its memory block.
    if (spilling_ && (spill_.MoveToDisk() != Err::None || spill_.fd < 0)) DropCopies();
    if (spilling_) readBack_.assign(recordLength_, 0);
    size_t buckets = kMinBuckets;
    while (buckets < entries_.size()) buckets *= 2;
    mask_ = buckets - 1;
    heads_.assign(buckets, kEnd);
    nullHead_ = kEnd;
    // Chains in record order: entries are linked from the last to the first.
    for (size_t i = entries_.size(); i-- > 0;) {
        Entry& e = entries_[i];
        uint32_t& head = e.next == kEnd - 1 ? nullHead_ : heads_[Bucket(e.code)];
        e.next = head;
        head = static_cast<uint32_t>(i);
    }
    built_ = true;
}

void HashJoin::Abandon() {
    abandoned_ = true;
    built_ = false;
    std::vector<std::unique_ptr<uint8_t[]>>().swap(chunks_);
    copyCount_ = 0;
    memCopies_ = 0;
    spilling_ = false;
    spill_.Discard();
    std::vector<uint8_t>().swap(readBack_);
    readBackCopy_ = kNoCopy;
    std::vector<Entry>().swap(entries_);
    std::vector<uint32_t>().swap(heads_);
    nullHead_ = kEnd;
}

void HashJoin::Start(const sql::ValueRef& probe, bool isNull) {
    codeCount_ = 0;
    codeAt_ = 0;
    probeNull_ = isNull || !Codes(probe, true, codes_, &codeCount_);
    if (probeNull_) {
        codeCount_ = 0;
        at_ = nullHead_;
        return;
    }
    StartChain();
}

void HashJoin::StartChain() {
    at_ = codeAt_ < codeCount_ && !heads_.empty() ? heads_[Bucket(codes_[codeAt_])] : kEnd;
}

bool HashJoin::Next(Candidate* c) {
    for (;;) {
        while (at_ != kEnd) {
            const Entry& e = entries_[at_];
            at_ = e.next;
            // A null probe walks the null keys' own chain; any other walks
            // its bucket for the entries of its code.
            if (!probeNull_ && e.code != codes_[codeAt_]) continue;
            c->record = e.record;
            c->subRow = e.subRow;
            c->bytes = CopyAt(e.copy);
            return true;
        }
        if (probeNull_ || ++codeAt_ >= codeCount_) return false;
        StartChain();
    }
}

}  // namespace vantor::exec
