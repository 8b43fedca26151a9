// External merge sort of a result file (see sort.h for the plan).
//
// Trace lines of the "Sort" family follow the steps:
//   {QuickSortSection, first = f, last = l   a section of input rows f..l is
//   , new = n                                 ordered in memory; n is l, or
//                                             ffff:ffff when every key was equal
//   {PushSection, first = f, last = l        the ordered section is written as
//                                             a run, slots f..l of the run file
//   {PopSection, first = f, last = l         a run is taken into a merge
// Positions are written as high and low 16-bit halves.

#include "exec/sort.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "driver/trace.h"
#include "exec/compare.h"
#include "exec/convert.h"

namespace vantor::exec {

namespace {

constexpr uint32_t kNoPosition = 0xFFFFFFFFu;
// Records between two looks at the cancel status and between two progress ticks.
constexpr uint32_t kCancelEvery = 4096;
constexpr uint32_t kTickEvery = 65536;
// Smallest read buffer a run gets during a merge.
constexpr size_t kMinRunBuffer = 64 * 1024;

void TraceRange(const char* what, uint32_t first, uint32_t last) {
    if (!trace::On(trace::Family::Sort)) return;
    trace::Printf("\r\n{%s, first = %04x:%04x, last = %04x:%04x", what, first >> 16, first & 0xFFFF,
                  last >> 16, last & 0xFFFF);
}

uint32_t LoadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void StoreU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

struct Cancelled {};  // unwinds a sort when the cancel status is seen

class Sorter {
public:
    explicit Sorter(const SortRequest& r)
        : req_(r), recLen_(r.input->recLen), slot_(4 + static_cast<size_t>(r.input->recLen)) {}

    Err Run();

private:
    // Compares two records on the keys.
    int Compare(const uint8_t* a, const uint8_t* b) {
        for (size_t k = 0; k < req_.keyCount; ++k) {
            const RecordKey& key = req_.keys[k];
            int32_t ia, ib;
            std::memcpy(&ia, a + key.indicatorOffset, 4);
            std::memcpy(&ib, b + key.indicatorOffset, 4);
            int c = CompareValues(key.sqlType, key.length, a + key.valueOffset, b + key.valueOffset,
                                  ia, ib);
            if (c != 0) {
                sawDifference_ = true;
                return key.descending ? -c : c;
            }
        }
        return 0;
    }

    void CheckCancel() {
        if (req_.hooks.cancel && req_.hooks.cancel->load(std::memory_order_relaxed) == 1)
            throw Cancelled{};
    }
    void Counted(uint32_t done) {
        if (done % kCancelEvery == 0) {
            CheckCancel();
            if (done % kTickEvery == 0 && req_.hooks.tick) req_.hooks.tick(req_.hooks.user);
        }
    }
    void Step() {
        if (req_.hooks.step) req_.hooks.step(req_.hooks.user);
        CheckCancel();
    }

    void SortSection(uint32_t count);
    Err FormRuns();
    Err WriteSorted(uint32_t count);
    Err Merge();
    Err MergeGroup(size_t firstRun, size_t runCount, bool final, uint64_t outPos);
    Err Emit(const uint8_t* slot, bool final);

    struct RunInfo {
        uint64_t offset;  // byte offset in the run file
        uint32_t count;   // records
        uint32_t firstSlot;
    };

    const SortRequest& req_;
    const size_t recLen_;
    const size_t slot_;
    uint32_t rows_ = 0;
    // Slots of the section in memory (each: 4-byte record number, then the
    // record) and the twin area the merges write to.
    std::vector<uint8_t> arena_;
    std::vector<uint8_t> twin_;
    std::vector<RunInfo> runs_;
    uint64_t runEnd_ = 0;  // end of the run file's used bytes
    uint32_t emitted_ = 0;
    bool sawDifference_ = false;
    bool scratchOpen_ = false;
};

// Orders the first count slots of the arena by the records' keys: a stable
// bottom-up merge sort that moves the slots themselves (insertion sort of short
// blocks, then merges of doubling width between the arena and its twin), so
// that every pass walks memory in order.
void Sorter::SortSection(uint32_t count) {
    constexpr uint32_t kBlock = 16;
    uint8_t* a = arena_.data();
    uint8_t* b = twin_.data();
    std::vector<uint8_t> hold(slot_);
    uint32_t work = 0;
    for (uint32_t lo = 0; lo < count; lo += kBlock) {
        uint32_t hi = std::min(count, lo + kBlock);
        for (uint32_t i = lo + 1; i < hi; ++i) {
            uint32_t j = i;
            while (j > lo && Compare(a + i * slot_ + 4, a + (j - 1) * slot_ + 4) < 0) --j;
            if (j == i) continue;
            std::memcpy(hold.data(), a + i * slot_, slot_);
            std::memmove(a + (j + 1) * slot_, a + j * slot_, (i - j) * slot_);
            std::memcpy(a + j * slot_, hold.data(), slot_);
        }
        Counted(work += hi - lo);
    }
    for (uint32_t width = kBlock; width < count; width *= 2) {
        for (uint32_t lo = 0; lo < count; lo += 2 * width) {
            uint32_t mid = std::min(count, lo + width);
            uint32_t hi = std::min(count, lo + 2 * width);
            if (mid >= hi || Compare(a + (mid - 1) * slot_ + 4, a + mid * slot_ + 4) <= 0) {
                // Already in order.
                std::memcpy(b + lo * slot_, a + lo * slot_, (hi - lo) * slot_);
            } else {
                uint32_t i = lo, j = mid, k = lo;
                while (i < mid && j < hi) {
                    // The left record goes first unless the right one sorts before it.
                    bool right = Compare(a + j * slot_ + 4, a + i * slot_ + 4) < 0;
                    std::memcpy(b + k++ * slot_, a + (right ? j++ : i++) * slot_, slot_);
                }
                std::memcpy(b + k * slot_, a + i * slot_, (mid - i) * slot_);
                k += mid - i;
                std::memcpy(b + k * slot_, a + j * slot_, (hi - j) * slot_);
            }
            Counted(work += hi - lo);
        }
        std::swap(a, b);
    }
    if (a != arena_.data()) arena_.swap(twin_);
}

Err Sorter::Emit(const uint8_t* slot, bool final) {
    if (!final) return req_.scratch->Write(slot, slot_);
    Err e = req_.input->Write(slot + 4, recLen_);
    if (e != Err::None) return e;
    IndexEntry entry;
    entry.row = LoadU32(slot);
    entry.bookmark = req_.bookmarks ? emitted_ : entry.row;
    uint8_t raw[8];
    EncodeIndexEntry(entry, raw);
    ++emitted_;
    return req_.index->Write(raw, 8);
}

// The whole input fitted one section: written back in order.
Err Sorter::WriteSorted(uint32_t count) {
    Err e = req_.input->SeekWrite(0);
    for (uint32_t p = 0; p < count && e == Err::None; ++p) {
        e = Emit(arena_.data() + p * slot_, true);
        Counted(p + 1);
    }
    return e;
}

// Reads the input section by section, orders each and, unless one section
// holds all, writes each as a run.
Err Sorter::FormRuns() {
    size_t capacity = std::max<size_t>(2, req_.memory / (2 * slot_));
    uint32_t sectionMax = static_cast<uint32_t>(std::min<size_t>(capacity, rows_));
    arena_.resize(sectionMax * slot_);
    twin_.resize(sectionMax * slot_);

    uint32_t r = 0;
    while (r < rows_) {
        uint32_t count = std::min(sectionMax, rows_ - r);
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t* s = arena_.data() + i * slot_;
            StoreU32(s, r + i);
            if (req_.input->ReadRecord(r + i, s + 4) != ReadResult::Ok) {
                // The file ends before its row count: the rows that are there.
                rows_ = r + i;
                count = i;
                break;
            }
            Counted(r + i + 1);
        }
        if (count == 0) break;
        sawDifference_ = false;
        SortSection(count);
        const uint32_t last = r + count - 1;
        TraceRange("QuickSortSection", r, last);
        if (trace::On(trace::Family::Sort)) {
            uint32_t pos = sawDifference_ ? last : kNoPosition;
            trace::Printf(", new = %04x:%04x", pos >> 16, pos & 0xFFFF);
        }
        Step();
        if (r == 0 && count == rows_) return WriteSorted(count);

        if (!scratchOpen_) {
            Err e = req_.scratch->Open(kOpenReadWrite);
            if (e != Err::None) return e;
            scratchOpen_ = true;
        }
        uint32_t firstSlot = static_cast<uint32_t>(runEnd_ / slot_);
        TraceRange("PushSection", firstSlot, firstSlot + count - 1);
        Err e = req_.scratch->SeekWrite(runEnd_);
        for (uint32_t p = 0; p < count && e == Err::None; ++p)
            e = req_.scratch->Write(arena_.data() + p * slot_, slot_);
        if (e != Err::None) return e;
        runs_.push_back(RunInfo{runEnd_, count, firstSlot});
        runEnd_ += static_cast<uint64_t>(count) * slot_;
        r += count;
    }
    return Err::None;
}

namespace {

// Reads one run of the run file through its own buffer.
class RunReader {
public:
    RunReader(int fd, uint64_t offset, uint32_t count, size_t slot, uint8_t* buf, size_t bufSize)
        : fd_(fd), pos_(offset), left_(count), slot_(slot), buf_(buf), bufSlots_(bufSize / slot) {}

    // Moves to the next record; false at the end of the run (or a short read).
    bool Next() {
        if (left_ == 0) return false;
        if (++cur_ >= have_) {
            uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(bufSlots_, left_));
            long got = ReadFullAt(fd_, buf_, want * slot_, pos_);
            if (got < static_cast<long>(want * slot_)) {
                left_ = 0;
                return false;
            }
            pos_ += want * slot_;
            have_ = want;
            cur_ = 0;
        }
        --left_;
        return true;
    }
    const uint8_t* Current() const { return buf_ + cur_ * slot_; }

private:
    int fd_;
    uint64_t pos_;
    uint64_t left_;
    size_t slot_;
    uint8_t* buf_;
    size_t bufSlots_;
    uint32_t have_ = 0;
    uint32_t cur_ = 0;
};

}  // namespace

// Merges runs_[firstRun .. firstRun + runCount) into the input and the row
// index (final) or into one run of the run file starting at outPos.
Err Sorter::MergeGroup(size_t firstRun, size_t runCount, bool final, uint64_t outPos) {
    size_t bufSize = std::max(slot_ * 4, std::min<size_t>(1u << 20, req_.memory / runCount));
    bufSize -= bufSize % slot_;
    twin_ = {};
    arena_.resize(bufSize * runCount);
    std::vector<RunReader> readers;
    readers.reserve(runCount);
    for (size_t i = 0; i < runCount; ++i) {
        const RunInfo& run = runs_[firstRun + i];
        TraceRange("PopSection", run.firstSlot, run.firstSlot + run.count - 1);
        readers.emplace_back(req_.scratch->fd, run.offset, run.count, slot_,
                             arena_.data() + i * bufSize, bufSize);
    }
    // A binary heap of the runs that still have records, smallest first; among
    // equal records the earlier run wins, which keeps equal rows in order.
    std::vector<uint32_t> heap;
    heap.reserve(runCount);
    auto less = [&](uint32_t x, uint32_t y) {
        int c = Compare(readers[x].Current() + 4, readers[y].Current() + 4);
        return c < 0 || (c == 0 && x < y);
    };
    auto siftDown = [&](size_t i) {
        for (;;) {
            size_t l = 2 * i + 1, r = l + 1, m = i;
            if (l < heap.size() && less(heap[l], heap[m])) m = l;
            if (r < heap.size() && less(heap[r], heap[m])) m = r;
            if (m == i) return;
            std::swap(heap[i], heap[m]);
            i = m;
        }
    };
    for (uint32_t i = 0; i < runCount; ++i)
        if (readers[i].Next()) heap.push_back(i);
    for (size_t i = heap.size(); i-- > 0;) siftDown(i);

    Err e = final ? req_.input->SeekWrite(0) : req_.scratch->SeekWrite(outPos);
    uint32_t done = 0;
    while (!heap.empty() && e == Err::None) {
        uint32_t top = heap[0];
        e = Emit(readers[top].Current(), final);
        if (!readers[top].Next()) {
            heap[0] = heap.back();
            heap.pop_back();
        }
        if (!heap.empty()) siftDown(0);
        Counted(++done);
    }
    if (e == Err::None && !final) e = req_.scratch->Flush();
    return e;
}

Err Sorter::Merge() {
    size_t fanIn = std::max<size_t>(2, req_.memory / std::max(kMinRunBuffer, slot_ * 4));
    Err e = req_.scratch->Flush();
    // Merge passes until the runs can be merged at once: consecutive runs are
    // merged in groups, each into a new run at the end of the run file.
    while (e == Err::None && runs_.size() > fanIn) {
        std::vector<RunInfo> merged;
        for (size_t first = 0; first < runs_.size() && e == Err::None; first += fanIn) {
            size_t n = std::min(fanIn, runs_.size() - first);
            uint32_t count = 0;
            for (size_t i = 0; i < n; ++i) count += runs_[first + i].count;
            RunInfo out{runEnd_, count, static_cast<uint32_t>(runEnd_ / slot_)};
            TraceRange("PushSection", out.firstSlot, out.firstSlot + count - 1);
            e = MergeGroup(first, n, false, runEnd_);
            runEnd_ += static_cast<uint64_t>(count) * slot_;
            merged.push_back(out);
            if (e == Err::None) Step();
        }
        runs_.swap(merged);
    }
    if (e == Err::None) e = MergeGroup(0, runs_.size(), true, 0);
    if (e == Err::None) Step();
    return e;
}

Err Sorter::Run() {
    rows_ = req_.input->rows;
    if (req_.keyCount == 0 || rows_ < 2) return WriteIdentityIndex(req_.index, rows_);
    for (size_t k = 0; k < req_.keyCount; ++k) {
        const RecordKey& key = req_.keys[k];
        size_t valueBytes = (key.sqlType == SQL_CHAR || key.sqlType == SQL_VARCHAR)
                                ? key.length
                                : StorageSize(key.sqlType);
        if (key.valueOffset + valueBytes > recLen_ || key.indicatorOffset + 4 > recLen_)
            return Err::GeneralError;
    }
    Err e = req_.index->SeekWrite(0);
    try {
        if (e == Err::None) e = FormRuns();
        if (e == Err::None && !runs_.empty()) e = Merge();
    } catch (const Cancelled&) {
        e = Err::Cancelled;
    } catch (const std::bad_alloc&) {
        e = Err::OutOfMemory;
    }
    if (e == Err::None) e = req_.input->Flush();
    if (e == Err::None) e = req_.index->Truncate();
    if (scratchOpen_) {
        // The runs are no longer needed: give the space back.
        req_.scratch->SeekWrite(0);
        req_.scratch->Truncate();
        req_.scratch->Close();
    }
    return e;
}

}  // namespace

void EncodeIndexEntry(const IndexEntry& e, uint8_t out[8]) {
    StoreU32(out, e.row);
    StoreU32(out + 4, e.bookmark);
}

IndexEntry DecodeIndexEntry(const uint8_t in[8]) {
    return IndexEntry{LoadU32(in), LoadU32(in + 4)};
}

Err WriteIdentityIndex(RESULTFILE* index, uint32_t rows) {
    Err e = index->SeekWrite(0);
    uint8_t raw[8];
    for (uint32_t k = 0; k < rows && e == Err::None; ++k) {
        EncodeIndexEntry(IndexEntry{k, k}, raw);
        e = index->Write(raw, 8);
    }
    if (e == Err::None) e = index->Truncate();
    return e;
}

Err SortRecords(const SortRequest& req) {
    Sorter sorter(req);
    return sorter.Run();
}

}  // namespace vantor::exec
