// The row index of a statement's result: built, sorted and read.

#include "exec/result_set.h"

#include "base/trace.h"
#include "driver/handles.h"
#include "exec/progress.h"
#include "platform/debug_output.h"

namespace vantor::exec {

namespace {

bool BookmarksOn(const STMT* s) {
    return s->options.useBookmarks != SQL_UB_OFF;
}

ProgressSlot StepSlot(const STMT* s) {
    return s->exec.wSortMode == 1 ? ProgressSlot::GroupSortSteps : ProgressSlot::OrderSortSteps;
}

void OnStep(void* user) {
    STMT* s = static_cast<STMT*>(user);
    ProgressSlot slot = StepSlot(s);
    SetProgress(s, slot, GetProgress(s, slot) + 1);
    ProgressCheck(s);
    PumpEvents(s);
    // Steps and ticks are far apart: the clock is read at each. A passed
    // timeout raises the cancel status that the sort checks.
    DeadlinePassed(s);
}

void OnTick(void* user) {
    STMT* s = static_cast<STMT*>(user);
    ProgressCheck(s);
    DeadlinePassed(s);
}

}  // namespace

Err SortResultSet(STMT* s, const std::vector<RecordKey>& keys) {
    ExecState& x = s->exec;
    RESULTFILE& index = x.Index();
    RESULTFILE& input = x.Input();
    if (trace::On(trace::Family::Sort)) {
        trace::Printf("\r\n{SortResultSet, fIndex.handle = %04x", index.Descriptor() & 0xFFFF);
        trace::Printf(", hResult = %04x", input.Descriptor() & 0xFFFF);
    }

    const uint32_t rows = input.rows;
    x.dwIndexEntries = rows;
    x.dwKeptRowCount = rows;
    // Unsorted, the k-th row is record k with bookmark k: the row index is
    // not written out, its entries are made when read.
    x.identityIndex = keys.empty();
    if (!x.identityIndex) {
        index.Close();
        index.recLen = 8;
        if (index.Open(kOpenReadWrite) != Err::None) return Err::CannotOpenResultFile;
    }

    if (x.wSortMode == 1) {
        SetProgress(s, ProgressSlot::GroupSortSteps, 0);
        SetProgress(s, ProgressSlot::GroupSortTotal, x.dwRecordsSelected);
    } else {
        SetProgress(s, ProgressSlot::OrderSortSteps, 0);
        SetProgress(s, ProgressSlot::OrderSortTotal, x.dwRowCount);
    }

    Err outcome = Err::None;
    if (!keys.empty()) {
        if (trace::On(trace::Family::Execute)) trace::Write("\r\nPerforming manual sort");
        // The sort writes the records back in order: the input is opened for
        // writing whatever mode the caller left it in.
        outcome = input.Open(kOpenReadWrite);
        if (outcome == Err::None) {
            SortRequest req;
            req.input = &input;
            req.index = &index;
            req.scratch = &x.OtherResultFile();
            req.keys = keys.data();
            req.keyCount = keys.size();
            req.bookmarks = BookmarksOn(s);
            req.memory = x.sortMemory;
            req.hooks.cancel = &s->wCancel;
            req.hooks.step = OnStep;
            req.hooks.tick = OnTick;
            req.hooks.user = s;
            outcome = SortRecords(req);
        }
        if (outcome == Err::Cancelled && trace::On(trace::Family::Cancel))
            platform::DebugOutput("\r\n**** query cancelled in QuickSort()");
    }

    if (!x.identityIndex) {
        index.Close();
        if (index.Open(kOpenReadWrite) != Err::None && outcome == Err::None)
            outcome = Err::CannotOpenResultFile;
    }
    SetProgress(s, StepSlot(s), 0xFFFFFFFFu);
    ProgressCheck(s);
    return outcome;
}

ReadResult ReadIndexEntry(STMT* s, uint32_t k, IndexEntry* entry) {
    if (s->exec.identityIndex) {
        if (k >= s->exec.dwIndexEntries) return ReadResult::NoData;
        *entry = IndexEntry{k, k};
        if (BookmarksOn(s)) s->exec.dwBookmark = k;
        return ReadResult::Ok;
    }
    uint8_t raw[8];
    if (s->exec.Index().Read(static_cast<uint64_t>(k) * 8, raw, 8) != ReadResult::Ok)
        return ReadResult::NoData;
    *entry = DecodeIndexEntry(raw);
    if (BookmarksOn(s)) s->exec.dwBookmark = entry->bookmark;
    return ReadResult::Ok;
}

ReadResult ReadRow(STMT* s, uint32_t k, void* buffer) {
    IndexEntry entry;
    if (ReadIndexEntry(s, k, &entry) != ReadResult::Ok) return ReadResult::NoData;
    return s->exec.Input().ReadRecord(k, buffer);
}

ReadResult ReadJoinRecord(STMT* s, uint32_t r, void* buffer) {
    return s->exec.JoinFile().ReadRecord(r, buffer);
}

}  // namespace vantor::exec
