#pragma once
// Chains of records: a record holds the record number of the next record of
// its chain (0 ends it). Damaged files can hold chains that come back to a
// record already read; ChainWalk notices that after at most about twice the
// chain's length in steps, without reading anything again (the cycle test of
// Brent: remember the record met at step 1, 2, 4, 8, ... and stop when it
// comes round again), so a looping chain gives each of its records about
// once instead of running on to a step limit. Callers keep their limit of
// the file's record count as well.

#include <cstdint>

namespace vantor::store {

class ChainWalk {
public:
    // Starts at the chain's first record.
    explicit ChainWalk(uint32_t first = 0) { Restart(first); }

    void Restart(uint32_t first) {
        mark_ = first;
        power_ = 1;
        steps_ = 0;
    }

    // The chain moved on to record `next` (not 0): false when `next` is a
    // record the walk has already met, so the chain loops and must end.
    bool Moves(uint32_t next) {
        if (next == mark_) return false;
        if (++steps_ == power_) {
            mark_ = next;
            power_ = power_ < 0x80000000u ? power_ * 2 : power_;
            steps_ = 0;
        }
        return true;
    }

private:
    uint32_t mark_ = 0;   // a record met on the way
    uint32_t power_ = 1;  // steps from the mark after which the mark moves on
    uint32_t steps_ = 0;  // steps since the mark
};

}  // namespace vantor::store
