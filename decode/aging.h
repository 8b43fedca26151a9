#pragma once
// Aged balances of a transaction (AUDIT_HEADER and AUDIT_SPLIT): the amount
// still outstanding put into one of six buckets by its age at the aging date,
// for base and foreign currency, with the cumulative values.

#include <cstdint>
#include <span>

#include "decode/state.h"

namespace vantor::decode {

// The aging settings of one ledger in the setup record.
struct AgingSettings {
    uint8_t mode = 0;         // 0 by days, 1 by calendar month, 2 by days from the end of the month
    uint16_t period[4] = {};  // lengths in days
};

// Sales: mode at 527, periods at 712..718; purchases: mode at 829, periods at 854..860.
AgingSettings SalesAging(std::span<const uint8_t> setup);
AgingSettings PurchaseAging(std::span<const uint8_t> setup);

// The bucket (1 future, 2 current, 3 to 5 the periods, 6 older) of a
// transaction dated t at aging date a.
int AgingBucket(const AgingSettings& s, uint16_t a, uint16_t t);

// One transaction as the aging reads it.
struct AgingInput {
    uint8_t type = 0;
    uint16_t date = 0;
    double net = 0, tax = 0, paid = 0;                       // base currency
    double foreignNet = 0, foreignTax = 0, foreignPaid = 0;  // foreign currency
};

// Fills the block: clears it, then, for a transaction of an aged type (sales
// 1, 2, 4; purchases 6, 7, 9; payments on account only when no as-at date is
// set or they are dated on or before it), adds the amount outstanding
// (rounded gross less paid; types other than 1 and 6 negated) to its bucket
// and the total, and works out the cumulative values. With an as-at date the
// paid amounts must be those allocated on or before it.
void AgeTransaction(const AgingInput& in, const AgingSettings& sales,
                    const AgingSettings& purchases, uint16_t agingDate, uint16_t asAtDate,
                    AgedBlock* block);

}  // namespace vantor::decode
