#pragma once
// The progress area a client's progress callback sees, the progress check and
// the event pump that long scans and sorts run.

#include <cstdint>
#include <cstring>

#include "driver/handles.h"

namespace vantor::exec {

// The six 32-bit counters of the progress area, in order.
enum class ProgressSlot : int {
    FileRecords = 0,     // records in the first source table's data file
    RecordsRead = 1,     // records read so far from the first source table
    GroupSortTotal = 2,  // rows the group pass sorts
    GroupSortSteps = 3,  // partition steps of the group sort; 0xFFFFFFFF when finished
    OrderSortTotal = 4,  // rows the order pass sorts
    OrderSortSteps = 5,  // partition steps of the order sort; 0xFFFFFFFF when finished
};

// The counters are little-endian 32-bit values, as the platform's.
inline uint32_t GetProgress(const STMT* s, ProgressSlot slot) {
    uint32_t v;
    std::memcpy(&v, s->options.progressArea.data() + 4 * static_cast<int>(slot), 4);
    return v;
}
inline void SetProgress(STMT* s, ProgressSlot slot, uint32_t value) {
    std::memcpy(s->options.progressArea.data() + 4 * static_cast<int>(slot), &value, 4);
}

// Calls the client's progress callback, when one is set, with the area and the
// callback value; an area left all 0xFF afterwards asks for a cancel (the
// cancel status becomes 1, pending).
void CallProgress(STMT* s);
inline void ProgressCheck(STMT* s) {
    if (s->options.progressCallback) CallProgress(s);
}

// Query timeout: the clock is read once every this many checks.
constexpr uint32_t kDeadlineCheckEvery = 1024;
// Longest timeout the tick count measures (about 24 days); longer is none.
constexpr uint64_t kMaxTimeoutMs = 0x7FFFFFFFu;

// Starts the execution's deadline from the statement's SQL_QUERY_TIMEOUT.
void ArmDeadline(STMT* s);
// Reads the clock: true, with the cancel status raised and the deadline
// marked expired, once the timeout has passed; false when no timeout is
// armed (or it has already expired).
bool DeadlinePassed(STMT* s);

// True when the running execution is to stop: a cancel is pending, or the
// query timeout has passed, which raises the cancel status so that every
// later check (and the sort's) sees it as a cancel. No system call: the
// clock is read every kDeadlineCheckEvery calls.
inline bool StopRequested(STMT* s) {
    if (s->wCancel.load(std::memory_order_relaxed) == 1) return true;
    Deadline& d = s->exec.deadline;
    if (d.limitMs == 0 || --d.countdown != 0) return false;
    return DeadlinePassed(s);
}

// Gives waiting window events a turn while a callback is set. There are no
// window events on this platform: nothing to do.
inline void PumpEvents(STMT*) {}

}  // namespace vantor::exec
