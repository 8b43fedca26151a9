// External merge sort of a result file (see sort.h for the plan).
//
// Records are read into a memory area (the budget's worth) in slots of a
// 4-byte record number followed by the record. The area is ordered section by
// section, a section being small enough to stay in the processor's cache: its
// slot numbers are sorted (a stable merge sort) and its slots then moved into
// that order. The ordered sections are merged, smallest record first, either
// straight into the input file and the row index (when the whole input fitted
// the area) or into one run of the run file per area-full; the runs are then
// merged the same way, as many at once as the budget gives read buffers for,
// in several passes when there are more.
//
// Trace lines of the "Sort" family follow the steps:
//   {QuickSortSection, first = f, last = l   input rows f..l were ordered in
//   , new = n                                 memory; n is l, or ffff:ffff
//                                             when every key was equal
//   {PushSection, first = f, last = l        a run is written: slots f..l of
//                                             the run file
//   {PopSection, first = f, last = l         a run is taken into a merge
// Positions are written as high and low 16-bit halves.

#include "exec/sort.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/trace.h"
#include "exec/compare.h"
#include "value/convert.h"
#include "value/value_bytes.h"

namespace vantor::exec {

namespace {

constexpr uint32_t kNoPosition = 0xFFFFFFFFu;
// Records between two looks at the cancel status and between two progress ticks.
constexpr uint32_t kCancelEvery = 4096;
constexpr uint32_t kTickEvery = 65536;
// Bytes of slots ordered at once, so that the ordering runs in the cache.
constexpr size_t kSectionBytes = 1u << 20;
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

// A block of memory left uninitialised: the sort writes every byte it reads.
template <typename T>
class RawArray {
public:
    T* data() { return p_.get(); }
    // Holds at least n elements afterwards (the contents are not kept).
    void Reserve(size_t n) {
        if (n <= size_) return;
        p_.reset();
        p_.reset(new T[n]);
        size_ = n;
    }
    void Release() {
        p_.reset();
        size_ = 0;
    }

private:
    std::unique_ptr<T[]> p_;
    size_t size_ = 0;
};

// One ordered sequence of slots being merged: a section in memory, or a run
// of the run file read through its own buffer.
class SlotSource {
public:
    // A section of count slots in memory.
    SlotSource(const uint8_t* slots, uint32_t count, size_t slot)
        : slot_(slot), buf_(slots), have_(count), left_(count) {}
    // A run of count slots at offset in the file, read through buf.
    SlotSource(int fd, uint64_t offset, uint32_t count, size_t slot, uint8_t* buf, size_t bufSize)
        : fd_(fd),
          pos_(offset),
          slot_(slot),
          buf_(buf),
          wbuf_(buf),
          bufSlots_(static_cast<uint32_t>(bufSize / slot)),
          left_(count) {}

    // Moves to the next slot; false at the end (or at a short read).
    bool Next() {
        if (left_ == 0) return false;
        if (next_ >= have_) {
            if (fd_ < 0) return false;
            uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(bufSlots_, left_));
            long got = ReadFullAt(fd_, wbuf_, want * slot_, pos_);
            if (got < static_cast<long>(want * slot_)) {
                left_ = 0;
                return false;
            }
            pos_ += want * slot_;
            have_ = want;
            next_ = 0;
        }
        cur_ = next_++;
        --left_;
        return true;
    }
    const uint8_t* Current() const { return buf_ + static_cast<size_t>(cur_) * slot_; }

private:
    int fd_ = -1;
    uint64_t pos_ = 0;
    size_t slot_;
    const uint8_t* buf_;
    uint8_t* wbuf_ = nullptr;
    uint32_t bufSlots_ = 0;
    uint32_t have_ = 0;  // slots in the buffer
    uint32_t next_ = 0;  // the buffer's next slot
    uint32_t cur_ = 0;   // the current slot
    uint64_t left_;      // slots not yet delivered
};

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

    void OrderSection(uint8_t* slots, uint32_t count);
    Err FormRuns();
    Err MergeSources(std::vector<SlotSource>& sources, bool final);
    Err Emit(const uint8_t* slot, bool final);
    Err OpenScratch();
    Err MergeRuns();

    struct RunInfo {
        uint64_t offset;  // byte offset in the run file
        uint32_t count;   // records
        uint32_t firstSlot;
    };

    const SortRequest& req_;
    const size_t recLen_;
    const size_t slot_;
    uint32_t rows_ = 0;
    RawArray<uint8_t> area_;       // the slots read in
    RawArray<uint8_t> hold_;       // a section's slots while they are put in order
    RawArray<uint32_t> order_;     // a section's slot numbers in key order
    RawArray<uint32_t> orderTmp_;  // and the merge sort's second array
    std::vector<RunInfo> runs_;
    uint64_t runEnd_ = 0;  // end of the run file's used bytes
    uint32_t emitted_ = 0;
    bool sawDifference_ = false;
    bool scratchOpen_ = false;
};

// Puts the count slots at `slots` in key order: their numbers are sorted with
// a stable bottom-up merge sort (insertion sort of short blocks, then merges
// of doubling width), then the slots are moved into that order.
void Sorter::OrderSection(uint8_t* slots, uint32_t count) {
    constexpr uint32_t kBlock = 16;
    uint32_t* a = order_.data();
    uint32_t* b = orderTmp_.data();
    auto less = [&](uint32_t x, uint32_t y) {
        return Compare(slots + x * slot_ + 4, slots + y * slot_ + 4) < 0;
    };
    for (uint32_t i = 0; i < count; ++i) a[i] = i;
    for (uint32_t lo = 0; lo < count; lo += kBlock) {
        uint32_t hi = std::min(count, lo + kBlock);
        for (uint32_t i = lo + 1; i < hi; ++i) {
            uint32_t v = a[i];
            uint32_t j = i;
            while (j > lo && less(v, a[j - 1])) {
                a[j] = a[j - 1];
                --j;
            }
            a[j] = v;
        }
    }
    for (uint32_t width = kBlock; width < count; width *= 2) {
        for (uint32_t lo = 0; lo < count; lo += 2 * width) {
            uint32_t mid = std::min(count, lo + width);
            uint32_t hi = std::min(count, lo + 2 * width);
            if (mid >= hi || !less(a[mid], a[mid - 1])) {
                std::copy(a + lo, a + hi, b + lo);  // already in order
                continue;
            }
            uint32_t i = lo, j = mid, k = lo;
            // The left slot goes first unless the right one sorts before it.
            while (i < mid && j < hi) b[k++] = less(a[j], a[i]) ? a[j++] : a[i++];
            while (i < mid) b[k++] = a[i++];
            while (j < hi) b[k++] = a[j++];
        }
        std::swap(a, b);
    }
    uint8_t* h = hold_.data();
    for (uint32_t p = 0; p < count; ++p) std::memcpy(h + p * slot_, slots + a[p] * slot_, slot_);
    std::memcpy(slots, h, count * slot_);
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

// Merges the ordered sources into the input and the row index (final) or at
// the run file's write position. Among equal records the earlier source wins,
// which keeps equal rows in their original order.
Err Sorter::MergeSources(std::vector<SlotSource>& sources, bool final) {
    std::vector<uint32_t> heap;  // sources that still have slots, smallest first
    heap.reserve(sources.size());
    auto less = [&](uint32_t x, uint32_t y) {
        int c = Compare(sources[x].Current() + 4, sources[y].Current() + 4);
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
    for (uint32_t i = 0; i < sources.size(); ++i)
        if (sources[i].Next()) heap.push_back(i);
    for (size_t i = heap.size(); i-- > 0;) siftDown(i);

    Err e = Err::None;
    uint32_t done = 0;
    while (!heap.empty() && e == Err::None) {
        uint32_t top = heap[0];
        e = Emit(sources[top].Current(), final);
        if (!sources[top].Next()) {
            heap[0] = heap.back();
            heap.pop_back();
        }
        if (heap.size() > 1) siftDown(0);
        Counted(++done);
    }
    return e;
}

Err Sorter::OpenScratch() {
    if (scratchOpen_) return Err::None;
    Err e = req_.scratch->Open(kOpenReadWrite);
    scratchOpen_ = e == Err::None;
    return e;
}

// Reads the input area-full by area-full and orders each area's sections.
// When one area holds everything, its sections are merged straight into the
// input and the row index; otherwise each area becomes a run.
Err Sorter::FormRuns() {
    const uint32_t sectionMax = static_cast<uint32_t>(
        std::clamp<size_t>(std::min(kSectionBytes, req_.memory / 4) / slot_, 2, rows_));
    const size_t sectionCost = sectionMax * (slot_ + 2 * sizeof(uint32_t));
    const size_t areaBudget = req_.memory > sectionCost ? req_.memory - sectionCost : 0;
    const uint32_t areaMax =
        static_cast<uint32_t>(std::clamp<size_t>(areaBudget / slot_, sectionMax, rows_));
    area_.Reserve(static_cast<size_t>(areaMax) * slot_);
    hold_.Reserve(static_cast<size_t>(sectionMax) * slot_);
    order_.Reserve(sectionMax);
    orderTmp_.Reserve(sectionMax);

    uint32_t r = 0;
    while (r < rows_) {
        // Read an area-full.
        uint32_t count = std::min(areaMax, rows_ - r);
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t* s = area_.data() + static_cast<size_t>(i) * slot_;
            StoreU32(s, r + i);
            if (req_.input->ReadRecord(r + i, s + 4) != ReadResult::Ok) {
                rows_ = r + i;  // the file ends before its row count
                count = i;
                break;
            }
            Counted(r + i + 1);
        }
        if (count == 0) break;

        // Order its sections.
        std::vector<SlotSource> sources;
        for (uint32_t s0 = 0; s0 < count; s0 += sectionMax) {
            uint32_t n = std::min(sectionMax, count - s0);
            uint8_t* slots = area_.data() + static_cast<size_t>(s0) * slot_;
            sawDifference_ = false;
            OrderSection(slots, n);
            const uint32_t last = r + s0 + n - 1;
            TraceRange("QuickSortSection", r + s0, last);
            if (trace::On(trace::Family::Sort)) {
                uint32_t pos = sawDifference_ ? last : kNoPosition;
                trace::Printf(", new = %04x:%04x", pos >> 16, pos & 0xFFFF);
            }
            Step();
            sources.emplace_back(slots, n, slot_);
        }

        // Merge them: into the result when this area holds the whole input,
        // else into a run.
        if (r == 0 && count == rows_) {
            Err e = req_.input->SeekWrite(0);
            if (e == Err::None) e = MergeSources(sources, true);
            return e;
        }
        Err e = OpenScratch();
        if (e != Err::None) return e;
        const uint32_t firstSlot = static_cast<uint32_t>(runEnd_ / slot_);
        TraceRange("PushSection", firstSlot, firstSlot + count - 1);
        e = req_.scratch->SeekWrite(runEnd_);
        if (e == Err::None) e = MergeSources(sources, false);
        if (e != Err::None) return e;
        runs_.push_back(RunInfo{runEnd_, count, firstSlot});
        runEnd_ += static_cast<uint64_t>(count) * slot_;
        r += count;
    }
    return Err::None;
}

// Merges the runs of the run file into the input and the row index, first in
// passes that merge groups of consecutive runs into longer runs while there
// are more runs than read buffers.
Err Sorter::MergeRuns() {
    area_.Release();
    hold_.Release();
    const size_t minBuffer = std::max(kMinRunBuffer, slot_ * 4);
    const size_t fanIn = std::max<size_t>(2, req_.memory / minBuffer);
    // The runs are read through the file's descriptor.
    Err e = req_.scratch->MoveToDisk();
    RawArray<uint8_t> buffers;

    auto mergeGroup = [&](size_t first, size_t n, bool final) {
        size_t bufSize = std::max(slot_ * 4, std::min<size_t>(1u << 20, req_.memory / n));
        bufSize -= bufSize % slot_;
        buffers.Reserve(bufSize * n);
        std::vector<SlotSource> sources;
        sources.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            const RunInfo& run = runs_[first + i];
            TraceRange("PopSection", run.firstSlot, run.firstSlot + run.count - 1);
            sources.emplace_back(req_.scratch->fd, run.offset, run.count, slot_,
                                 buffers.data() + i * bufSize, bufSize);
        }
        Err err = MergeSources(sources, final);
        if (err == Err::None && !final) err = req_.scratch->Flush();
        if (err == Err::None) Step();
        return err;
    };

    while (e == Err::None && runs_.size() > fanIn) {
        std::vector<RunInfo> merged;
        for (size_t first = 0; first < runs_.size() && e == Err::None; first += fanIn) {
            size_t n = std::min(fanIn, runs_.size() - first);
            uint32_t count = 0;
            for (size_t i = 0; i < n; ++i) count += runs_[first + i].count;
            RunInfo out{runEnd_, count, static_cast<uint32_t>(runEnd_ / slot_)};
            TraceRange("PushSection", out.firstSlot, out.firstSlot + count - 1);
            e = req_.scratch->SeekWrite(runEnd_);
            if (e == Err::None) e = mergeGroup(first, n, false);
            runEnd_ += static_cast<uint64_t>(count) * slot_;
            merged.push_back(out);
        }
        runs_.swap(merged);
    }
    if (e == Err::None) e = req_.input->SeekWrite(0);
    if (e == Err::None) e = mergeGroup(0, runs_.size(), true);
    return e;
}

Err Sorter::Run() {
    rows_ = req_.input->rows;
    if (req_.keyCount == 0 || rows_ < 2) return WriteIdentityIndex(req_.index, rows_);
    for (size_t k = 0; k < req_.keyCount; ++k) {
        const RecordKey& key = req_.keys[k];
        size_t valueBytes = IsTextSqlType(key.sqlType) ? key.length : StorageSize(key.sqlType);
        if (key.valueOffset + valueBytes > recLen_ || key.indicatorOffset + 4 > recLen_)
            return Err::GeneralError;
    }
    Err e = req_.index->SeekWrite(0);
    try {
        if (e == Err::None) e = FormRuns();
        if (e == Err::None && !runs_.empty()) e = MergeRuns();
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
