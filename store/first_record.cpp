// Record 1 of a file kept between executions while the file is unchanged.

#include "store/first_record.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace vantor::store {

bool FirstRecordCache::Take(const DATAFILE& df, Stamp* out, bool* settled) const {
    *settled = false;
    if (df.fNoFile || df.szPath.empty()) return false;
    struct stat st;
    if (::stat(df.szPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    out->dev = st.st_dev;
    out->ino = st.st_ino;
    out->size = st.st_size;
    out->mtimeSec = st.st_mtim.tv_sec;
    out->mtimeNsec = st.st_mtim.tv_nsec;
    out->ctimeSec = st.st_ctim.tv_sec;
    out->ctimeNsec = st.st_ctim.tv_nsec;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const int64_t last = std::max<int64_t>(out->mtimeSec, out->ctimeSec);
    *settled = now.tv_sec - last >= settle_;
    return true;
}

uint32_t FirstRecordCache::Read(DATAFILE* df, uint8_t* buf, size_t len) {
    const uint32_t recLen = df->dwRecLen;
    if (recLen == 0 || len < recLen) return 0;
    Stamp now;
    bool settled = false;
    const bool stamped = Take(*df, &now, &settled);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stamped && settled && valid_ && now == stamp_ && recLen == recLen_) {
            std::memcpy(buf, record_.data(), recLen);
            return recLen;
        }
    }
    const uint32_t got = ReadRec(df, 1, buf);
    std::lock_guard<std::mutex> lock(mutex_);
    valid_ = false;
    // Kept only when read whole from a file that had settled before the read
    // and still is the file that was stamped.
    Stamp after;
    bool settledAfter = false;
    if (got == recLen && stamped && settled && Take(*df, &after, &settledAfter) && after == now) {
        record_.assign(buf, buf + recLen);
        stamp_ = now;
        recLen_ = recLen;
        valid_ = true;
    }
    return got;
}

}  // namespace vantor::store
