#pragma once
// Amounts outstanding and paid of transactions, and the amount allocated to
// a transaction by a given date (from its allocation records in "USAGE.DTA").

#include <cstdint>
#include <cstring>
#include <vector>

#include "store/datafile.h"

namespace vantor::decode {

// OUTSTANDING: v = net + tax - paid; invoices (types 1 and 6) give
// RoundMoney(v), credits and payments on account (2, 4, 7, 9) RoundMoney(-v),
// every other type 0.
double OutstandingAmount(uint8_t type, double net, double tax, double paid);

// PAYMENT: net + tax for receipts and payments (types 3, 4, 8, 9), 0 for
// other types and for cancelled payments.
double PaymentAmount(uint8_t type, double net, double tax, bool cancelled);

// PAID_STATUS: "Y" when the paid-in-full flag is set, "P" when something has
// been paid, else "N".
const char* PaidStatus(bool paidInFull, double paid);

// Amounts allocated by a date.
struct Allocated {
    double base = 0;
    double foreign = 0;
};

// Adds to *sum the allocations of one split's usage chain (first usage
// `firstUsage`, next usage at offset 146 of each) dated on or before `date`
// (usage date at 104, amount at 106, foreign amount at 114; usages flagged
// deleted at 158 do not count). The walk takes no more steps than the file
// has records. buf holds one usage record.
void AddAllocations(store::DATAFILE* usage, uint32_t firstUsage, uint16_t date,
                    std::vector<uint8_t>& buf, Allocated* sum);

// Calls fn(other split, amount) for every allocation of one split's usage
// chain that is not flagged deleted: the record number of the split on the
// other side of the allocation (offset 138) and the amount allocated.
template <typename Fn>
void ForEachAllocation(store::DATAFILE* usage, uint32_t firstUsage, std::vector<uint8_t>& buf,
                       Fn fn);

// The allocations of a transaction (header) by a date: every split of the
// header's chain (first split `firstSplit`, next at offset 179, first usage of
// a split at 187). splitBuf and usageBuf hold one record each.
Allocated HeaderAllocations(store::DATAFILE* splits, store::DATAFILE* usage, uint32_t firstSplit,
                            uint16_t date, std::vector<uint8_t>& splitBuf,
                            std::vector<uint8_t>& usageBuf);

template <typename Fn>
void ForEachAllocation(store::DATAFILE* usage, uint32_t firstUsage, std::vector<uint8_t>& buf,
                       Fn fn) {
    if (usage == nullptr || firstUsage == 0) return;
    const uint32_t len = usage->dwRecLen;
    if (len < 161 || buf.size() < len) return;
    const uint32_t limit = store::RecordCount(usage);
    uint32_t r = firstUsage;
    for (uint32_t steps = 0; r != 0 && steps < limit; ++steps) {
        if (store::ReadRec(usage, r, buf.data()) < len) break;
        const uint8_t* u = buf.data();
        uint32_t other, next;
        uint16_t deleted;
        double amount;
        std::memcpy(&other, u + 138, 4);
        std::memcpy(&amount, u + 106, 8);
        std::memcpy(&next, u + 146, 4);
        std::memcpy(&deleted, u + 158, 2);
        if (deleted == 0) fn(other, amount);
        r = next;
    }
}

}  // namespace vantor::decode
