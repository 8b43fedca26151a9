// Aged balances.

#include "decode/aging.h"

#include <cmath>

#include "decode/fields.h"
#include "decode/layouts/setup.h"
#include "decode/money.h"
#include "store/daynum.h"

namespace vantor::decode {

namespace {

// Reads one ledger's mode byte and its four period lengths, which sit as consecutive 16-bit values
// at periodOff, +2, +4 and +6.
AgingSettings Settings(std::span<const uint8_t> setup, size_t modeOff, size_t periodOff) {
    AgingSettings s;
    s.mode = U8(setup, modeOff);
    for (int i = 0; i < 4; ++i) s.period[i] = U16(setup, periodOff + 2 * size_t(i));
    return s;
}

// The last day of the month of day number t.
uint16_t EndOfMonth(uint16_t t) {
    // Day 0 stays 0 rather than being moved to a month end.
    if (t == 0) return 0;
    store::DateComponents d;
    store::DateNumberToComponents(t, &d);
    // Adds the days left in the month: day 10 of a 31-day month gives t + 21. The result is capped
    // at 0xFFFF so it fits a 16-bit day number.
    const uint32_t end = uint32_t(t) + store::MonthLength(d.year, d.month) - d.day;
    return end > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(end);
}

// The bucket and the total are each rounded to two places after every addition.
void Add(std::array<double, 11>& half, int bucket, double amount) {
    half[size_t(bucket)] = RoundMoney(half[size_t(bucket)] + amount, 2);
    half[kAgedTotal] = RoundMoney(half[kAgedTotal] + amount, 2);
}

// Each cumulative value is its own bucket plus all older ones. The future bucket and the total are
// in none of them.
void Cumulate(std::array<double, 11>& half) {
    half[kAgedCum3] = half[kAgedOlder] + half[kAged3];
    half[kAgedCum2] = half[kAgedCum3] + half[kAged2];
    half[kAgedCum1] = half[kAgedCum2] + half[kAged1];
    half[kAgedCumCurrent] = half[kAgedCum1] + half[kAgedCurrent];
}

// The amount a transaction still has outstanding, as aged; 0 when too small.
double Outstanding(double net, double tax, double paid, uint8_t type) {
    // The gross is rounded before paid is taken off, and the difference is rounded again: net 100,
    // tax 17.5, paid 50 gives 67.5.
    double v = RoundMoney(RoundMoney(net + tax, 2) - paid, 2);
    // A remnant below 5e-9 counts as nothing, so it adds to no bucket.
    if (std::fabs(v) < 5e-9) return 0;
    // Types 1 and 6 keep the sign; every other aged type is negated.
    return (type == 1 || type == 6) ? v : -v;
}

}  // namespace

AgingSettings SalesAging(std::span<const uint8_t> setup) {
    return Settings(setup, layout::setup::kSalesAgingMode, layout::setup::kSalesAgingPeriods);
}

AgingSettings PurchaseAging(std::span<const uint8_t> setup) {
    return Settings(setup, layout::setup::kPurchaseAgingMode, layout::setup::kPurchaseAgingPeriods);
}

// Mode 1 counts calendar months from the transaction's month to the aging date's. 0 months is
// current (2), 1 to 3 months are buckets 3 to 5, 4 or more is older (6), and a later month is
// future (1).
int AgingBucket(const AgingSettings& s, uint16_t a, uint16_t t) {
    if (s.mode == 1) {
        const int k = store::MonthIndex(a) - store::MonthIndex(t);
        if (k < 0) return 1;
        return k + 2 > 6 ? 6 : k + 2;
    }
    // Mode 2 measures age from the end of the transaction's month; mode 0, and any other value,
    // from its date.
    if (s.mode == 2) t = EndOfMonth(t);
    if (t > a) return 1;
    const uint32_t age = uint32_t(a) - t;
    // The longest period is tested first. With periods 30, 60, 90, 120, an age of 45 days is
    // bucket 3 and an age of 120 days is bucket 6.
    if (age >= s.period[3]) return 6;
    if (age >= s.period[2]) return 5;
    if (age >= s.period[1]) return 4;
    if (age >= s.period[0]) return 3;
    return 2;
}

void AgeTransaction(const AgingInput& in, const AgingSettings& sales,
                    const AgingSettings& purchases, uint16_t agingDate, uint16_t asAtDate,
                    AgedBlock* block) {
    *block = AgedBlock{};
    // The dates are recorded even when the type turns out not to be aged.
    block->agingDate = agingDate;
    block->asAtDate = asAtDate;
    const AgingSettings* s;
    // Any type other than the six aged ones returns here, with the block left cleared.
    switch (in.type) {
        case 1:
        case 2:
        case 4:
            s = &sales;
            break;
        case 6:
        case 7:
        case 9:
            s = &purchases;
            break;
        default:
            return;
    }
    // An as-at date of 0 means none is set, so types 4 and 9 are then never excluded.
    if ((in.type == 4 || in.type == 9) && asAtDate != 0 && in.date > asAtDate) return;
    const int bucket = AgingBucket(*s, agingDate, in.date);
    const double base = Outstanding(in.net, in.tax, in.paid, in.type);
    // Base and foreign amounts go into the same bucket. A zero amount adds nothing, so neither the
    // bucket nor the total is touched.
    if (base != 0) Add(block->base, bucket, base);
    const double foreign = Outstanding(in.foreignNet, in.foreignTax, in.foreignPaid, in.type);
    if (foreign != 0) Add(block->foreign, bucket, foreign);
    // Cumulation runs on both halves even when nothing was added, which leaves them zero.
    Cumulate(block->base);
    Cumulate(block->foreign);
}

}  // namespace vantor::decode
