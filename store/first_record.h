#pragma once
// Record 1 of a small file that every execution reads (the setup record, the
// first accounts record), kept between executions while the file is
// unchanged: the same file, size, modification and change times. A file
// changed within the last two seconds is always read again, since its time
// stamps may not yet tell a second change in the same clock tick from the
// first one.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "store/datafile.h"

namespace vantor::store {

class FirstRecordCache {
public:
    // Seconds a change must lie in the past before its record is kept.
    static constexpr int64_t kSettleSeconds = 2;

    explicit FirstRecordCache(int64_t settleSeconds = kSettleSeconds) : settle_(settleSeconds) {}
    // A copy starts empty (it is only ever a shortcut) and keeps the settling time.
    FirstRecordCache(const FirstRecordCache& o) : settle_(o.settle_) {}
    FirstRecordCache& operator=(const FirstRecordCache& o) {
        if (this != &o) {
            std::lock_guard<std::mutex> lock(mutex_);
            valid_ = false;
            settle_ = o.settle_;
        }
        return *this;
    }

    // Copies record 1 of df into buf (len bytes, at least the record length);
    // returns the bytes of the record copied, fewer than the record length
    // when it could not be read whole. Reads the file only when it changed.
    uint32_t Read(DATAFILE* df, uint8_t* buf, size_t len);

private:
    struct Stamp {
        dev_t dev = 0;
        ino_t ino = 0;
        int64_t size = -1;
        int64_t mtimeSec = 0, mtimeNsec = 0;
        int64_t ctimeSec = 0, ctimeNsec = 0;
        bool operator==(const Stamp&) const = default;
    };
    // The file's stamp; false when it cannot be taken or the file changed too
    // recently to be kept.
    bool Take(const DATAFILE& df, Stamp* out, bool* settled) const;

    int64_t settle_;
    std::mutex mutex_;
    bool valid_ = false;
    Stamp stamp_;
    uint32_t recLen_ = 0;
    std::vector<uint8_t> record_;
};

}  // namespace vantor::store
