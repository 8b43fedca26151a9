// Outstanding and paid amounts; allocations by a date.

#include "decode/outstanding.h"

#include "decode/fields.h"
#include "decode/layouts/audit_split.h"
#include "decode/layouts/usage.h"
#include "decode/money.h"
#include "store/chain.h"

namespace vantor::decode {

namespace usage = layout::usage;
namespace split = layout::split;

// Worked example: type 1 with net 100, tax 20 and paid 50 gives 70.00; type 2 with net 100, tax 20
// and paid 30 gives -90.00, so credits come out negative.
double OutstandingAmount(uint8_t type, double net, double tax, double paid) {
    const double v = net + tax - paid;
    switch (type) {
        case 1:
        case 6:
            return RoundMoney(v, 2);
        case 2:
        case 4:
        case 7:
        case 9:
            return RoundMoney(-v, 2);
        default:
            return 0;
    }
}

// A cancelled payment gives 0 whatever its type; otherwise the sum is returned unrounded.
double PaymentAmount(uint8_t type, double net, double tax, bool cancelled) {
    if (cancelled) return 0;
    switch (type) {
        case 3:
        case 4:
        case 8:
        case 9:
            return net + tax;
        default:
            return 0;
    }
}

// The paid amount is rounded before the test, so 0.004 paid rounds to 0 and gives "N".
const char* PaidStatus(bool paidInFull, double paid) {
    if (paidInFull) return "Y";
    return RoundMoney(paid, 2) != 0 ? "P" : "N";
}

void AddAllocations(store::DATAFILE* usage, uint32_t firstUsage, uint16_t date,
                    std::vector<uint8_t>& buf, Allocated* sum) {
    if (usage == nullptr || firstUsage == 0) return;
    const uint32_t len = usage->dwRecLen;
    // A record length of 0 or a buffer too small for one usage leaves *sum as it was.
    if (len == 0 || buf.size() < len) return;
    const uint32_t limit = store::RecordCount(usage);
    uint32_t r = firstUsage;
    store::ChainWalk walk(r);
    // Counting steps against the record count bounds the walk even if ChainWalk misses a loop.
    for (uint32_t steps = 0; r != 0 && steps < limit; ++steps) {
        // A short read ends the walk but keeps what was summed so far.
        if (store::ReadRec(usage, r, buf.data()) < len) break;
        const Rec u(buf.data(), len);
        // The date test is inclusive: a usage dated exactly on `date` counts.
        if (U16(u, usage::kDeleted) == 0 && U16(u, usage::kDate) <= date) {
            sum->base += F64(u, usage::kAmount);
            sum->foreign += F64(u, usage::kForeign);
        }
        r = U32(u, usage::kNext);
        if (r != 0 && !walk.Moves(r)) break;  // a damaged chain that loops
    }
}

Allocated HeaderAllocations(store::DATAFILE* splits, store::DATAFILE* usage, uint32_t firstSplit,
                            uint16_t date, std::vector<uint8_t>& splitBuf,
                            std::vector<uint8_t>& usageBuf) {
    Allocated sum;
    // No split chain gives an all-zero sum.
    if (splits == nullptr || firstSplit == 0) return sum;
    const uint32_t len = splits->dwRecLen;
    if (len == 0 || splitBuf.size() < len) return sum;
    const uint32_t limit = store::RecordCount(splits);
    uint32_t r = firstSplit;
    store::ChainWalk walk(r);
    for (uint32_t steps = 0; r != 0 && steps < limit; ++steps) {
        if (store::ReadRec(splits, r, splitBuf.data()) < len) break;
        const Rec s(splitBuf.data(), len);
        // Separate buffers are needed because the usage walk overwrites usageBuf, while s (and its
        // next link, read below) still points into splitBuf.
        AddAllocations(usage, U32(s, split::kFirstUsage), date, usageBuf, &sum);
        r = U32(s, split::kNext);
        if (r != 0 && !walk.Moves(r)) break;  // a damaged chain that loops
    }
    return sum;
}

}  // namespace vantor::decode
