// Ledger rules of record decoding as tables of cases: rounding, money
// signing, journal postings, labels, periods, report date flags, aging
// buckets and aged blocks, outstanding and paid amounts, invoice totals, the
// tax-rate analysis, VAT flags, VAT lines and VAT box labels.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "decode/aging.h"
#include "decode/context.h"
#include "decode/invoice.h"
#include "decode/journal.h"
#include "decode/labels.h"
#include "decode/layouts/audit_split.h"
#include "decode/money.h"
#include "decode/outstanding.h"
#include "decode/periods.h"
#include "decode/report_dates.h"
#include "decode/vat.h"
#include "store/daynum.h"

using namespace vantor;
using namespace vantor::decode;

namespace {

// Builds the store's day number for a date given as day, month, year, so Day(15, 6, 2004) is 15
// June 2004; the result is narrowed to the 16 bits the tests pass as dates.
uint16_t Day(int d, int m, int y) {
    store::DateComponents c;
    c.day = uint16_t(d);
    c.month = uint16_t(m);
    c.year = uint16_t(y);
    return store::DateComponentsToNumber(c);
}

// The Put helpers copy a field's bytes into a zeroed record at a byte offset, in the machine's
// byte order. A test can then set only the bytes a decoder reads. The record must already reach
// past off plus the field's size.
void Put8(std::vector<uint8_t>& r, size_t off, uint8_t v) {
    r[off] = v;
}
void Put16(std::vector<uint8_t>& r, size_t off, uint16_t v) {
    std::memcpy(&r[off], &v, 2);
}
void PutD(std::vector<uint8_t>& r, size_t off, double v) {
    std::memcpy(&r[off], &v, 8);
}
// Copies the characters without a terminating zero, so bytes after the text keep their old values.
void PutS(std::vector<uint8_t>& r, size_t off, const char* s) {
    std::memcpy(&r[off], s, std::strlen(s));
}

// ---- rounding ----

struct RoundCase {
    double value;
    int decimals;
    double expected;
};

class RoundMoneyCases : public ::testing::TestWithParam<RoundCase> {};

// The result is exactly the double a client gets from the rounded decimal's
// text, so that "WHERE OUTSTANDING = -3149.28" finds it: compared with ==.
TEST_P(RoundMoneyCases, RoundsTheLedgersWayToTheNearestDouble) {
    const RoundCase& c = GetParam();
    // EXPECT_EQ on doubles is exact, so a result one unit in the last place away from the expected
    // double fails; the message names the input.
    EXPECT_EQ(RoundMoney(c.value, c.decimals), c.expected) << c.value;
}

// Ties go toward positive infinity: 2.495 gives 2.50 but -2.495 gives -2.49, and 1.5 gives 2 while
// -1.5 gives -1. -0.004 rounds to 0.
INSTANTIATE_TEST_SUITE_P(
    Table, RoundMoneyCases,
    ::testing::Values(RoundCase{2.495, 2, 2.50}, RoundCase{2.494, 2, 2.49},
                      RoundCase{-2.495, 2, -2.49}, RoundCase{0, 2, 0}, RoundCase{-0.004, 2, 0},
                      RoundCase{67.5, 2, 67.5}, RoundCase{-67.5, 2, -67.5}, RoundCase{1.4, 0, 1},
                      RoundCase{1.5, 0, 2}, RoundCase{-1.5, 0, -1},
                      // Sums whose scaling back by 0.1 twice missed the last digit.
                      RoundCase{-3149.28, 2, -3149.28}, RoundCase{-3149.2801, 2, -3149.28},
                      RoundCase{1234.57, 2, 1234.57}, RoundCase{0.29, 2, 0.29},
                      RoundCase{-12.06 - 3137.22, 2, -3149.28}, RoundCase{99999.99, 2, 99999.99},
                      RoundCase{1.005, 3, 1.005}, RoundCase{-0.07, 2, -0.07}));

// Every amount of whole pennies from -50,000.00 to 50,000.00 comes back as
// the double of its own text.
TEST(RoundMoney, EveryPennyIsItsOwnNearestDouble) {
    // Steps by 7, about 1.43 million checks instead of ten million. Because 7 and 100 share no
    // factor, every last two digits of pennies is still reached.
    for (long p = -5000000; p <= 5000000; p += 7) {
        char text[32];
        // p / 100 truncates toward zero and the remainder is printed without its sign, so p =
        // -314928 gives "-3149.28".
        std::snprintf(text, sizeof text, "%ld.%02ld", p / 100, std::labs(p % 100));
        // From -99 to -1 pennies the whole part is 0 and would lose its minus, so p = -7 is
        // rewritten as "-0.07".
        if (p < 0 && p > -100) std::snprintf(text, sizeof text, "-0.%02ld", -p);
        // strtod gives the double nearest the decimal text, which RoundMoney must hand back
        // unchanged.
        const double want = std::strtod(text, nullptr);
        ASSERT_EQ(RoundMoney(want, 2), want) << text;
    }
}

TEST(RoundMoney, NeverGivesNegativeZero) {
    // The table cannot catch this, since -0.0 == 0 is true; signbit tells the two zeros apart.
    EXPECT_FALSE(std::signbit(RoundMoney(-0.001, 2)));
}

// ---- money signing ----

struct SignCase {
    uint8_t type;
    // Posting row of the transaction, counted from 0.
    uint32_t rep;
    Signing how;
    double amount;
    // True when the output must be NULL, written as eight 0xFF bytes; expected is then ignored.
    bool null;
    double expected;
};

class SignCases : public ::testing::TestWithParam<SignCase> {};

TEST_P(SignCases, SignsByTypeAndRow) {
    const SignCase& c = GetParam();
    uint8_t out[8];
    // The false says the input amount is not NULL, so type, row and signing alone decide the
    // output.
    SignAmount(c.amount, false, c.type, c.rep, c.how, out);
    if (c.null) {
        EXPECT_TRUE(AllFF(out, 8)) << int(c.type);
    } else {
        double v;
        std::memcpy(&v, out, 8);
        EXPECT_DOUBLE_EQ(v, c.expected) << int(c.type) << " row " << c.rep;
    }
}

// Stored gives the amount as held even for a credit-side type. Bank makes types 11 and 8 negative
// and types 12 and 3 positive.
INSTANTIATE_TEST_SUITE_P(
    Table, SignCases,
    ::testing::Values(
        // A sales invoice is debit-side: debit column shows it, credit is NULL.
        SignCase{1, 0, Signing::Debit, 117.5, false, 117.5},
        SignCase{1, 0, Signing::Credit, 117.5, true, 0},
        SignCase{1, 0, Signing::Signed, 117.5, false, 117.5},
        // Its second and third postings exchange the sides.
        SignCase{1, 1, Signing::Signed, 100, false, -100},
        SignCase{1, 2, Signing::Credit, 17.5, false, 17.5},
        // A sales credit is credit-side.
        SignCase{2, 0, Signing::Signed, 117.5, false, -117.5},
        SignCase{2, 0, Signing::Debit, 117.5, true, 0},
        SignCase{2, 0, Signing::Stored, 117.5, false, 117.5},
        // Types outside 1..20 are neither side.
        SignCase{19, 0, Signing::Signed, 10, false, 10},
        SignCase{0, 0, Signing::Debit, 10, false, 10},
        SignCase{0, 0, Signing::Credit, 10, false, 10},
        // Bank amounts: money out of the bank is negative.
        SignCase{11, 0, Signing::Bank, 50, false, -50},
        SignCase{12, 0, Signing::Bank, 50, false, 50},
        SignCase{8, 0, Signing::Bank, 50, false, -50},
        SignCase{3, 0, Signing::Bank, 50, false, 50}));

TEST(SignAmount, NullAmountStaysNull) {
    uint8_t out[8];
    // With the NULL flag set, the output is the NULL pattern even for type 2 under Signed, which
    // would otherwise negate it.
    SignAmount(std::nan(""), true, 2, 0, Signing::Signed, out);
    EXPECT_TRUE(AllFF(out, 8));
}

// ---- journal postings ----

TEST(Journal, RowsPerSplitType) {
    // Indexed by type code 0 to 20: most types post two or three rows, while types 15 and 16 post
    // one.
    const uint32_t expected[21] = {2, 3, 3, 2, 2, 2, 3, 3, 2, 2, 2, 3, 3, 3, 3, 1, 1, 3, 3, 2, 2};
    for (int type = 0; type <= 20; ++type)
        EXPECT_EQ(JournalRows(uint8_t(type)), expected[type]) << type;
    // A code past the table gets two rows, as type 0 does.
    EXPECT_EQ(JournalRows(200), 2u);
}

// Every transaction's postings, signed, add up to zero (types 19 and 20 post
// to neither side and are left out).
TEST(Journal, PostingsBalanceForEveryType) {
    for (uint8_t type = 1; type <= 18; ++type) {
        double sum = 0;
        for (uint32_t p = 0; p < JournalRows(type); ++p) {
            uint8_t out[8];
            // Net 100 and tax 17.5 make a gross of 117.5. Each row's amount is then signed by the
            // same type and row.
            SignAmount(PostingAmount(100, 17.5, type, p), false, type, p, Signing::Signed, out);
            double v;
            std::memcpy(&v, out, 8);
            sum += v;
        }
        // Types 15 and 16 post one row each, so the sum is the whole 117.5 on one side and only
        // its size is checked.
        if (type == 15 || type == 16) {
            EXPECT_NEAR(std::fabs(sum), 117.5, 1e-9) << int(type);  // one half of a pair
        } else {
            EXPECT_NEAR(sum, 0, 1e-9) << int(type);
        }
    }
}

TEST(Journal, SalesInvoicePostings) {
    // Gross on the debtors control, minus the net and minus the tax on the others.
    EXPECT_EQ(PostingAccountOf(1, 0), PostingAccount::Debtors);
    EXPECT_EQ(PostingAccountOf(1, 1), PostingAccount::Split);
    EXPECT_EQ(PostingAccountOf(1, 2), PostingAccount::SalesTax);
    EXPECT_DOUBLE_EQ(PostingAmount(100, 17.5, 1, 0), 117.5);
    EXPECT_DOUBLE_EQ(PostingAmount(100, 17.5, 1, 1), 100);
    EXPECT_DOUBLE_EQ(PostingAmount(100, 17.5, 1, 2), 17.5);
    // Two-row types carry the gross on both rows.
    EXPECT_DOUBLE_EQ(PostingAmount(100, 17.5, 3, 1), 117.5);
}

TEST(Journal, PostingAccounts) {
    struct {
        uint8_t type;
        PostingAccount rows[3];
    } cases[] = {
        {2, {PostingAccount::Debtors, PostingAccount::Split, PostingAccount::SalesTax}},
        {4, {PostingAccount::Debtors, PostingAccount::Split, PostingAccount::Split}},
        {7, {PostingAccount::Creditors, PostingAccount::Split, PostingAccount::PurchaseTax}},
        {9, {PostingAccount::Creditors, PostingAccount::Split, PostingAccount::Split}},
        {13, {PostingAccount::Bank, PostingAccount::Split, PostingAccount::PurchaseTax}},
        {18, {PostingAccount::Bank, PostingAccount::Split, PostingAccount::SalesTax}},
        {15, {PostingAccount::Split, PostingAccount::Split, PostingAccount::Split}},
        {19, {PostingAccount::Split, PostingAccount::Split, PostingAccount::Split}},
    };
    // Row 2 is asked for even on two-row types 4 and 9, and rows 1 and 2 on one-row type 15; each
    // such row is expected as Split.
    for (const auto& c : cases)
        for (uint32_t p = 0; p < 3; ++p)
            EXPECT_EQ(PostingAccountOf(c.type, p), c.rows[p]) << int(c.type) << " row " << p;
}

// ---- labels ----

TEST(Labels, CodesAndTheirOtherEntries) {
    // A value past a lookup's table gives "XX" for transaction and stock movement codes. It gives
    // "Unknown type" for invoice types and an empty string for the other lookups checked here.
    EXPECT_STREQ(TransactionType(0), "XX");
    EXPECT_STREQ(TransactionType(1), "SI");
    EXPECT_STREQ(TransactionType(15), "JD");
    EXPECT_STREQ(TransactionType(20), "CD");
    EXPECT_STREQ(TransactionType(21), "XX");
    EXPECT_STREQ(StockMovementType(7), "GR");
    EXPECT_STREQ(StockMovementType(11), "XX");
    EXPECT_STREQ(InvoiceTypeName(1), "Product Invoice (from SOP)");
    EXPECT_STREQ(InvoiceTypeName(10), "Purchase Order Quotation");
    EXPECT_STREQ(InvoiceTypeName(11), "Unknown type");
    EXPECT_STREQ(InvoiceOrCredit(4), "Credit Note");
    EXPECT_STREQ(InvoiceOrCredit(7), "Proforma");
    EXPECT_STREQ(InvoiceOrCredit(10), "Quotation");
    EXPECT_STREQ(InvoiceOrCredit(11), "");
    // In the cases shown, 0 with true is a sales order and 3 with false a purchase order, while 12
    // gives Proforma.
    EXPECT_STREQ(OrderOrQuote(12, true), "Proforma");
    EXPECT_STREQ(OrderOrQuote(0, true), "Sales Order");
    EXPECT_STREQ(OrderOrQuote(3, false), "Purchase Order");
    EXPECT_STREQ(DepreciationMethod(3), "Write Off");
    EXPECT_STREQ(DepreciationMethod(4), "");
    EXPECT_STREQ(CreditPosition(3), "Legal");
    EXPECT_STREQ(CreditPosition(-1), "");
    EXPECT_STREQ(MonthName(1), "January");
    EXPECT_STREQ(MonthName(13), "");
}

TEST(Labels, OrderStatusCodes) {
    struct {
        // One stored status byte s and the four codes derived from it.
        uint8_t s, allocated, despatch, order, delivery;
    } cases[] = {
        {0, 0, 0, 0, 0}, {1, 1, 0, 0, 0},  {2, 2, 0, 5, 0},  {3, 3, 0, 3, 0},
        {4, 0, 1, 0, 0}, {6, 2, 1, 5, 1},  {7, 3, 1, 3, 1},  {8, 0, 2, 0, 2},
        {9, 4, 1, 0, 0}, {10, 4, 0, 0, 0}, {11, 0, 0, 0, 0}, {255, 0, 0, 0, 0},
    };
    // Each status byte is checked against all four derived codes; 11 and 255 give zero in each.
    for (const auto& c : cases) {
        EXPECT_EQ(AllocatedStatus(c.s), c.allocated) << int(c.s);
        EXPECT_EQ(DespatchStatus(c.s), c.despatch) << int(c.s);
        EXPECT_EQ(OrderStatus(c.s), c.order) << int(c.s);
        EXPECT_EQ(DeliveryStatus(c.s), c.delivery) << int(c.s);
    }
    EXPECT_STREQ(OrderStatusLabel(5), "On Order");
    EXPECT_STREQ(OrderStatusLabel(6), "");
    EXPECT_STREQ(DespatchStatusLabel(2), "Complete");
}

TEST(Labels, VatBoxes) {
    // Box numbers outside the return give fixed unknown texts; 0, 10 and -1 are the ones checked.
    EXPECT_STREQ(VatBoxName(0), "UNKNOWN_BOX");
    EXPECT_STREQ(VatBoxDescription(0), "Unknown box number");
    EXPECT_STREQ(VatBoxName(3), "TOTAL_VAT_DUE");
    EXPECT_STREQ(VatBoxDescription(5), "Net VAT to be paid to Customs or reclaimed by you");
    EXPECT_STREQ(VatBoxDescription(9), "Total value of EC purchases, excluding VAT");
    EXPECT_STREQ(VatBoxDescription(10), "Unknown box number");
    EXPECT_STREQ(VatBoxDescription(-1), "Unknown box number");
}

// ---- periods and report dates ----

TEST(Periods, DescriptionsOfAYearStartingInApril) {
    // Large enough for the longest expected text, "Complete (all transactions)".
    char buf[64];
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "Brought forward"},        {1, "Month 1, April 2004"},
        {9, "Month 9, December 2004"}, {10, "Month 10, January 2005"},
        {12, "Month 12, March 2005"},  {13, "Complete (all transactions)"},
    };
    for (const auto& [i, text] : cases) {
        // The third argument is the year's first month counted from 0, so 3 is April. Period 10 is
        // April plus nine months, which wraps to January and moves the year on to 2005. Periods 0
        // and 13 are the brought-forward and complete entries.
        PeriodDescription(i, 3, 2004, buf, sizeof buf);
        EXPECT_STREQ(buf, text) << i;
    }
    // A year starting in January stays in its year.
    PeriodDescription(12, 0, 2023, buf, sizeof buf);
    EXPECT_STREQ(buf, "Month 12, December 2023");
}

TEST(ReportDates, FlagsAndBroughtForward) {
    // Start of the report range, 1 April 2004.
    const uint16_t from = Day(1, 4, 2004);
    // Takes the date, the range start and whether the entry is an opening balance. With a start of
    // 0 the flag is 0; before the start it is 1, and on or after it 2.
    EXPECT_EQ(DateFlag(from - 1, 0, false), 0);
    EXPECT_EQ(DateFlag(from - 1, from, false), 1);
    EXPECT_EQ(DateFlag(from, from, false), 2);
    // An opening balance is flagged 1, like brought forward, even when dated inside the range.
    EXPECT_EQ(DateFlag(from + 10, from, true), 1);  // an opening balance
    // The brought-forward date is the day before the start; a start of 0 stays 0 instead of
    // wrapping to 65535.
    EXPECT_EQ(BroughtForwardDate(from), from - 1);
    EXPECT_EQ(BroughtForwardDate(0), 0);
}

// ---- aging ----

struct BucketCase {
    uint8_t mode;
    uint16_t agingDate;
    uint16_t tranDate;
    // Buckets from 1: 1 future, 2 current, 3 to 6 the periods after it.
    int bucket;
};

class AgingBuckets : public ::testing::TestWithParam<BucketCase> {};

TEST_P(AgingBuckets, PutsTheTransactionInItsBucket) {
    const BucketCase& c = GetParam();
    AgingSettings s;
    s.mode = c.mode;
    // With these limits, an age of 30 to 59 days is period 1, bucket 3.
    s.period[0] = 30;
    s.period[1] = 60;
    s.period[2] = 90;
    s.period[3] = 120;
    // The message shows the age as the plain difference of the two day numbers.
    EXPECT_EQ(AgingBucket(s, c.agingDate, c.tranDate), c.bucket)
        << "mode " << int(c.mode) << " age " << int(c.agingDate) - int(c.tranDate);
}

// 15 June 2004, the aging date of most cases below.
const uint16_t A = Day(15, 6, 2004);

// By days, the age is agingDate minus tranDate. Below 0 is future, 0 to 29 is current, then one
// bucket per 30 days, and 120 or more is the last. Mode 1 counts calendar months, so 28 February
// is four months before June (bucket 6), and 20 December to 5 January is one month across the
// year. Mode 2 counts from the month's end, so 10 June ends 30 June, after A, which is future,
// while 31 March is 76 days, bucket 4.
INSTANTIATE_TEST_SUITE_P(
    Table, AgingBuckets,
    ::testing::Values(
        // By days, at each boundary.
        BucketCase{0, A, uint16_t(A + 1), 1}, BucketCase{0, A, A, 2},
        BucketCase{0, A, uint16_t(A - 29), 2}, BucketCase{0, A, uint16_t(A - 30), 3},
        BucketCase{0, A, uint16_t(A - 45), 3}, BucketCase{0, A, uint16_t(A - 59), 3},
        BucketCase{0, A, uint16_t(A - 60), 4}, BucketCase{0, A, uint16_t(A - 89), 4},
        BucketCase{0, A, uint16_t(A - 90), 5}, BucketCase{0, A, uint16_t(A - 119), 5},
        BucketCase{0, A, uint16_t(A - 120), 6}, BucketCase{0, A, uint16_t(A - 200), 6},
        // By calendar month: the previous month is the first period whatever the day.
        BucketCase{1, A, Day(1, 5, 2004), 3}, BucketCase{1, A, Day(31, 5, 2004), 3},
        BucketCase{1, A, Day(1, 6, 2004), 2}, BucketCase{1, A, Day(30, 6, 2004), 2},
        BucketCase{1, A, Day(1, 7, 2004), 1}, BucketCase{1, A, Day(28, 2, 2004), 6},
        BucketCase{1, A, Day(31, 3, 2004), 5}, BucketCase{1, Day(5, 1, 2005), Day(20, 12, 2004), 3},
        // By days from the end of the transaction's month.
        BucketCase{2, A, Day(16, 5, 2004), 2},  // end of May is 15 days before
        BucketCase{2, A, Day(1, 5, 2004), 2}, BucketCase{2, A, Day(10, 6, 2004), 1},
        BucketCase{2, Day(30, 6, 2004), Day(10, 6, 2004), 2},
        BucketCase{2, A, Day(10, 4, 2004), 3},  // end of April: 46 days
        BucketCase{2, A, Day(31, 3, 2004), 4}));

// Periods of 30, 60, 90 and 120 days, passed below as both the sales and the purchase settings;
// the mode is not set here.
AgingSettings Days() {
    AgingSettings s;
    s.period[0] = 30;
    s.period[1] = 60;
    s.period[2] = 90;
    s.period[3] = 120;
    return s;
}

TEST(Aging, SalesInvoiceFortyFiveDaysOld) {
    AgingInput in;
    in.type = 1;
    // 45 days is period 1 under Days(), bucket 3 of the table above.
    in.date = uint16_t(A - 45);
    in.net = 100;
    in.tax = 17.5;
    in.paid = 50;
    in.foreignNet = 200;
    in.foreignTax = 35;
    in.foreignPaid = 100;
    AgedBlock b;
    // Takes the transaction, sales settings, purchase settings, the aging date and an as-at date,
    // here 0. The outstanding 100 + 17.5 - 50 = 67.5 lands in period 1 and in the total.
    AgeTransaction(in, Days(), Days(), A, 0, &b);
    EXPECT_EQ(b.agingDate, A);
    EXPECT_DOUBLE_EQ(b.base[kAgedTotal], 67.5);
    EXPECT_DOUBLE_EQ(b.base[kAged1], 67.5);
    EXPECT_DOUBLE_EQ(b.base[kAgedCurrent], 0);
    // Each cumulative value holds its own period and every older one, so 67.5 is in the current
    // and period-1 cumulatives but not in period 2's.
    EXPECT_DOUBLE_EQ(b.base[kAgedCumCurrent], 67.5);
    EXPECT_DOUBLE_EQ(b.base[kAgedCum1], 67.5);
    EXPECT_DOUBLE_EQ(b.base[kAgedCum2], 0);
    // The foreign amounts age the same way: 200 + 35 - 100 = 135.
    EXPECT_DOUBLE_EQ(b.foreign[kAged1], 135);
    EXPECT_DOUBLE_EQ(b.foreign[kAgedTotal], 135);
}

TEST(Aging, OldInvoiceIsInEveryCumulativeValue) {
    AgingInput in;
    in.type = 6;
    in.date = uint16_t(A - 200);
    in.net = 10;
    AgedBlock b;
    AgeTransaction(in, Days(), Days(), A, 0, &b);
    // At 200 days the amount is older than every period, so it is counted in each cumulative
    // value.
    for (size_t i : {kAgedTotal, kAgedOlder, kAgedCumCurrent, kAgedCum1, kAgedCum2, kAgedCum3})
        EXPECT_DOUBLE_EQ(b.base[i], 10) << i;
}

TEST(Aging, SignsTypesAndSkipsOthers) {
    AgingInput in;
    in.date = A;
    in.net = 10;
    AgedBlock b;
    // Types 2, 4, 7 and 9 age as negative amounts; dated A, they are current.
    for (uint8_t type : {2, 4, 7, 9}) {
        in.type = type;
        AgeTransaction(in, Days(), Days(), A, 0, &b);
        EXPECT_DOUBLE_EQ(b.base[kAgedCurrent], -10) << int(type);
    }
    // These hold only if a skipped type leaves the block at zero, since b still holds -10 from the
    // loop above.
    for (uint8_t type : {3, 5, 8, 10, 11, 15, 19}) {
        in.type = type;
        AgeTransaction(in, Days(), Days(), A, 0, &b);
        EXPECT_DOUBLE_EQ(b.base[kAgedTotal], 0) << int(type);
    }
    // A fully paid invoice is not aged.
    in.type = 1;
    // Paid 10 against net 10 and no tax leaves nothing outstanding.
    in.paid = 10;
    AgeTransaction(in, Days(), Days(), A, 0, &b);
    EXPECT_DOUBLE_EQ(b.base[kAgedTotal], 0);
}

TEST(Aging, PaymentOnAccountAfterTheAsAtDateIsNotAged) {
    AgingInput in;
    in.type = 4;
    in.date = uint16_t(A + 5);
    in.net = 10;
    AgedBlock b;
    // The last date is the as-at date: a type 4 dated A + 5 after an as-at of A is left out.
    AgeTransaction(in, Days(), Days(), uint16_t(A + 10), A, &b);
    EXPECT_DOUBLE_EQ(b.base[kAgedTotal], 0);
    // Dated on the as-at day it is aged, as -10 because type 4 ages negative.
    AgeTransaction(in, Days(), Days(), uint16_t(A + 10), uint16_t(A + 5), &b);
    EXPECT_DOUBLE_EQ(b.base[kAgedTotal], -10);
    // Invoices are aged whatever the as-at date.
    in.type = 1;
    AgeTransaction(in, Days(), Days(), uint16_t(A + 10), A, &b);
    EXPECT_DOUBLE_EQ(b.base[kAgedTotal], 10);
}

TEST(Aging, LedgerSettingsComeFromTheSetupRecord) {
    // A zeroed setup record reaching past the offsets used. The sales mode byte is at 527 and its
    // 16-bit periods run from 712 to 718. The purchase mode byte is at 829 and its fourth period
    // at 860.
    std::vector<uint8_t> setup(10473, 0);
    Put8(setup, 527, 1);
    Put16(setup, 712, 7);
    Put16(setup, 718, 28);
    Put8(setup, 829, 2);
    Put16(setup, 860, 99);
    const AgingSettings s = SalesAging(setup), p = PurchaseAging(setup);
    EXPECT_EQ(s.mode, 1);
    EXPECT_EQ(s.period[0], 7);
    EXPECT_EQ(s.period[3], 28);
    // Only the purchase fourth period is written, so its other periods stay 0.
    EXPECT_EQ(p.mode, 2);
    EXPECT_EQ(p.period[3], 99);
    // A purchase invoice ages by the purchase settings.
    AgingInput in;
    in.type = 6;
    in.date = Day(1, 5, 2004);
    in.net = 5;
    AgedBlock b;
    // Under sales mode 1 a May transaction aged in May would be current. Under purchase mode 2 its
    // month ends 31 May, after 20 May, so future shows that type 6 took the purchase settings.
    AgeTransaction(in, s, p, Day(20, 5, 2004), 0, &b);
    EXPECT_DOUBLE_EQ(b.base[kAgedFuture], 5);  // end of May is after the aging date
}

// ---- outstanding and paid ----

TEST(Outstanding, InvoicesCreditsAndOthers) {
    // Outstanding is net plus tax minus paid, 100 + 17.5 - 50 = 67.5. It is negated for types 2
    // and 9, and type 15 has none.
    EXPECT_DOUBLE_EQ(OutstandingAmount(1, 100, 17.5, 50), 67.5);
    EXPECT_DOUBLE_EQ(OutstandingAmount(2, 100, 17.5, 50), -67.5);
    EXPECT_DOUBLE_EQ(OutstandingAmount(6, 100, 17.5, 0), 117.5);
    EXPECT_DOUBLE_EQ(OutstandingAmount(9, 40, 0, 10), -30);
    EXPECT_DOUBLE_EQ(OutstandingAmount(15, 100, 17.5, 50), 0);
    // Types 3 and 9 give the amount, with 9 adding its third argument (100 + 5). A true flag or
    // type 1 gives 0.
    EXPECT_DOUBLE_EQ(PaymentAmount(3, 100, 0, false), 100);
    EXPECT_DOUBLE_EQ(PaymentAmount(9, 100, 5, false), 105);
    EXPECT_DOUBLE_EQ(PaymentAmount(3, 100, 0, true), 0);
    EXPECT_DOUBLE_EQ(PaymentAmount(1, 100, 0, false), 0);
    // With the flag false, 12.5 gives P but 0.001 gives N.
    EXPECT_STREQ(PaidStatus(true, 0), "Y");
    EXPECT_STREQ(PaidStatus(false, 12.5), "P");
    EXPECT_STREQ(PaidStatus(false, 0.001), "N");
}

// ---- invoices ----

TEST(Invoice, TotalsFromTheDocument) {
    // A zeroed 1490-byte document with only its total fields set: document amounts from 1201 and
    // base amounts from 1257.
    std::vector<uint8_t> doc(1490, 0);
    PutD(doc, 1201, 200);  // document goods net
    PutD(doc, 1209, 40);   // goods tax
    PutD(doc, 1217, 2.5);  // settlement rate
    PutD(doc, 1233, 10);   // carriage net
    PutD(doc, 1241, 2);    // carriage tax
    PutD(doc, 1257, 100);  // base goods net
    // Base goods tax, then base carriage net and tax, as the base totals below bear out: 105 = 100
    // + 5 and 21 = 20 + 1.
    PutD(doc, 1265, 20);
    PutD(doc, 1289, 5);
    PutD(doc, 1297, 1);
    // 142 is goods 200 + 40 and 143 is carriage 10 + 2. 146, 147 and 148 are net 210, tax 42 and
    // gross 252. 144 is 2.5% of goods net 200 = 5, and 145 is 252 - 5 = 247. Kinds 150 to 156
    // repeat this in base, where 2.5% of 100 is 2.5 and 126 - 2.5 is 123.5.
    const std::pair<uint16_t, double> cases[] = {
        {142, 240}, {143, 12}, {146, 210}, {147, 42}, {148, 252}, {144, 5},   {145, 247},
        {150, 120}, {151, 6},  {152, 105}, {153, 21}, {154, 126}, {155, 2.5}, {156, 123.5},
    };
    for (const auto& [kind, expected] : cases) {
        // Starts at -1, so a true return that wrote nothing would still fail.
        double v = -1;
        ASSERT_TRUE(InvoiceTotal(kind, doc, &v)) << kind;
        EXPECT_NEAR(v, expected, 1e-9) << kind;
    }
    double v;
    // 149 is not one of the totals, so the call returns false.
    EXPECT_FALSE(InvoiceTotal(149, doc, &v));
}

TEST(Invoice, TaxSlotsKeepRatesInDescendingOrder) {
    // The checks below expect five rates, one per slot.
    std::array<TaxSlot, kTaxSlots> s{};
    AddToTaxSlots(s, 17.5, 100, 17.5);
    AddToTaxSlots(s, 0, 50, 0);
    // The repeated 17.5 merges into its slot: net 100 + 20 = 120, tax 17.5 + 3.5 = 21.
    AddToTaxSlots(s, 17.5, 20, 3.5);
    EXPECT_DOUBLE_EQ(s[0].rate, 17.5);
    EXPECT_DOUBLE_EQ(s[0].net, 120);
    EXPECT_DOUBLE_EQ(s[0].tax, 21);
    EXPECT_DOUBLE_EQ(s[1].rate, 0);
    EXPECT_DOUBLE_EQ(s[1].net, 50);
    EXPECT_DOUBLE_EQ(s[2].net, 0);

    // A higher rate goes in front; the sixth rate pushes the lowest out.
    std::array<TaxSlot, kTaxSlots> t{};
    // Rising rates each go in front, so the sixth, 30, pushes 5 out, leaving 30 down to 10. Each
    // net equals its rate, so no slot has net 0.
    for (double rate : {5.0, 10.0, 15.0, 20.0, 25.0, 30.0}) AddToTaxSlots(t, rate, rate, 1);
    const double rates[] = {30, 25, 20, 15, 10};
    for (size_t i = 0; i < kTaxSlots; ++i) EXPECT_DOUBLE_EQ(t[i].rate, rates[i]) << i;
    // A lower rate after five slots in use is dropped.
    AddToTaxSlots(t, 1.0, 1, 1);
    EXPECT_DOUBLE_EQ(t[4].rate, 10);
    // A slot of net 0 is taken over by a lower rate.
    std::array<TaxSlot, kTaxSlots> u{};
    // Rate 20 with net 0 holds slot 0 only until rate 5 arrives.
    AddToTaxSlots(u, 20, 0, 0);
    AddToTaxSlots(u, 5, 40, 2);
    EXPECT_DOUBLE_EQ(u[0].rate, 5);
    EXPECT_DOUBLE_EQ(u[0].net, 40);
}

TEST(Invoice, MessageLinesAndCreditNoteSigns) {
    std::vector<uint8_t> item(474, 0);
    // 'm' and two spaces at the start, with byte 311 at 0, mark a message line.
    PutS(item, 0, "m  ");
    EXPECT_TRUE(IsMessageLine(item));
    // Fills three ranges with the NULL pattern: 223 to 278, 316 to 355 and 390 to 391. The zero
    // bytes just outside each range are left alone.
    BlankMessageLine(item);
    EXPECT_TRUE(AllFF(&item[223], 56));
    EXPECT_TRUE(AllFF(&item[316], 40));
    EXPECT_TRUE(AllFF(&item[390], 2));
    EXPECT_EQ(item[222], 0);
    EXPECT_EQ(item[279], 0);
    EXPECT_EQ(item[356], 0);
    // A service line with "M" is not a message line.
    Put8(item, 311, 1);
    EXPECT_FALSE(IsMessageLine(item));
    EXPECT_EQ(LineKind(item), 1);
    Put8(item, 311, 7);
    EXPECT_EQ(LineKind(item), 0);

    std::vector<uint8_t> credit(474, 0);
    for (size_t off : {223, 324, 332, 340, 356, 364, 372}) PutD(credit, off, 12.5);
    PutD(credit, 263, 9.0);
    std::memset(&credit[332], 0xFF, 8);  // a NULL field stays NULL
    // Expected to flip each amount field's sign while leaving NULL fields and the field at 263 as
    // they were.
    NegateItemAmounts(credit);
    for (size_t off : {223, 324, 340, 356, 364, 372}) {
        double v;
        std::memcpy(&v, &credit[off], 8);
        EXPECT_DOUBLE_EQ(v, -12.5) << off;
    }
    EXPECT_TRUE(AllFF(&credit[332], 8));
    double price;
    std::memcpy(&price, &credit[263], 8);
    EXPECT_DOUBLE_EQ(price, 9.0);
}

// ---- VAT ----

struct VatFixture {
    // Holds the parsed tax table and the cash-accounting settings the VAT decoders read.
    ExecContext cx;
    std::vector<uint8_t> split = std::vector<uint8_t>(293, 0);

    VatFixture() {
        // The entry for code c starts at byte 100 + 80 * c. It holds a double rate, then bytes for
        // on-the-return, EC sales and EC purchase, then the related code.
        std::vector<uint8_t> account(8440, 0);
        auto entry = [&](size_t code, double rate, bool in, bool ecs, bool ecp, uint8_t rel) {
            const size_t e = 100 + 80 * code;
            PutD(account, e, rate);
            Put8(account, e + 8, in);
            Put8(account, e + 9, ecs);
            Put8(account, e + 10, ecp);
            Put8(account, e + 11, rel);
        };
        // Code 1 is 17.5%, code 4 zero-rated EC sales, code 8 17.5% EC purchases related to code
        // 1, and code 9 off the return.
        entry(1, 17.5, true, false, false, 0);
        entry(4, 0, true, true, false, 0);
        entry(8, 17.5, true, false, true, 1);
        entry(9, 0, false, false, false, 0);
        ParseTaxTable(account, &cx.tax);
    }
    // Leaves every other byte of the split as it was, so a flag one case writes stays for the next
    // unless reset.
    void Set(uint8_t type, uint16_t code, double net, double tax) {
        Put8(split, 0, type);
        Put16(split, layout::split::kTaxCode, code);
        PutD(split, layout::split::kNet, net);
        PutD(split, layout::split::kTax, tax);
    }
};

TEST(Vat, ParsedTaxTable) {
    VatFixture f;
    EXPECT_DOUBLE_EQ(f.cx.tax[1].rate, 17.5);
    EXPECT_TRUE(f.cx.tax[4].ecSales);
    EXPECT_TRUE(f.cx.tax[8].ecPurchase);
    EXPECT_EQ(f.cx.tax[8].related, 1);
    EXPECT_FALSE(f.cx.tax[9].inReturn);
}

TEST(Vat, Flags) {
    VatFixture f;
    struct {
        uint8_t type;
        uint16_t code;
        bool cash;
        uint8_t reconciled;
        const char* flag;
    } cases[] = {
        {1, 1, false, 0, "N"},  {1, 1, false, 1, "R"},   {1, 9, false, 0, "-"},
        {1, 8, false, 0, "-"},  {6, 8, false, 0, "N"},   {6, 4, false, 0, "-"},
        {19, 1, false, 0, "-"}, {0, 1, false, 0, "-"},   {1, 1, true, 0, "-"},
        {3, 1, true, 1, "R"},   {3, 8, true, 0, "-"},    {8, 4, true, 0, "-"},
        {18, 1, true, 0, "N"},  {2, 200, false, 0, "-"},
    };
    // Each case writes net 10, tax 1 and the reconciled byte. Code 8 counts only on purchase type
    // 6, and code 4 not on a purchase. Under cash accounting an invoice drops out while receipts
    // and type 18 count. Code 200 has no table entry.
    for (const auto& c : cases) {
        f.Set(c.type, c.code, 10, 1);
        f.cx.vatCash = c.cash;
        Put8(f.split, layout::split::kVatReconciled, c.reconciled);
        EXPECT_STREQ(VatFlag(f.split, f.cx), c.flag)
            << int(c.type) << " T" << c.code << (c.cash ? " cash" : "");
    }
    f.Set(1, 1, 10, 1);
    f.cx.vatCash = false;
    // Details starting "opening balance" keep the split off the return.
    PutS(f.split, layout::split::kDetails, "opening balance   ");
    EXPECT_STREQ(VatFlag(f.split, f.cx), "-");
    // Clears the details so that only the deleted flag decides the next check.
    std::memset(&f.split[layout::split::kDetails], 0, 61);
    Put8(f.split, layout::split::kDeleted, 1);
    EXPECT_STREQ(VatFlag(f.split, f.cx), "-");
}

TEST(Vat, LinesOfSplits) {
    VatFixture f;
    // Reused across cases; only entries below the count VatLines returns are read.
    std::array<VatLine, kMaxVatLines> lines;
    // A sales invoice: VAT due on sales and the sales value.
    f.Set(1, 1, 100, 17.5);
    // Sales invoice: tax in box 1, net in box 6.
    ASSERT_EQ(VatLines(f.split, f.cx, &lines), 2u);
    EXPECT_EQ(lines[0].box, 1);
    EXPECT_DOUBLE_EQ(lines[0].amount, 17.5);
    EXPECT_EQ(lines[1].box, 6);
    EXPECT_DOUBLE_EQ(lines[1].amount, 100);
    EXPECT_EQ(lines[0].tran, 1);
    // A purchase credit counts negative.
    f.Set(7, 1, 40, 7);
    ASSERT_EQ(VatLines(f.split, f.cx, &lines), 2u);
    EXPECT_EQ(lines[0].box, 4);
    EXPECT_DOUBLE_EQ(lines[0].amount, -7);
    EXPECT_DOUBLE_EQ(lines[1].amount, -40);
    EXPECT_EQ(lines[1].tran, 2);
    // An EC acquisition: VAT due, VAT reclaimed, purchases, EC purchases.
    f.Set(6, 8, 200, 35);
    // Code 8 on a purchase invoice: VAT due in box 2, reclaimed in box 4, purchases in box 7, EC
    // purchases in box 9.
    ASSERT_EQ(VatLines(f.split, f.cx, &lines), 4u);
    const uint16_t boxes[] = {2, 4, 7, 9};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(lines[i].box, boxes[i]);
    // EC sales.
    f.Set(1, 4, 300, 0);
    ASSERT_EQ(VatLines(f.split, f.cx, &lines), 3u);
    EXPECT_EQ(lines[2].box, 8);
    // A bank payment and a journal.
    f.Set(11, 1, 10, 1.75);
    ASSERT_EQ(VatLines(f.split, f.cx, &lines), 2u);
    // tran runs 1 for the sales invoice, 2 for the purchase credit, 3 for the bank payment and 4
    // for the journal.
    EXPECT_EQ(lines[0].tran, 3);
    f.Set(16, 1, 10, 1.75);
    ASSERT_EQ(VatLines(f.split, f.cx, &lines), 2u);
    EXPECT_EQ(lines[0].box, 1);
    EXPECT_EQ(lines[0].tran, 4);
    // Not on the return: no lines; a code outside the return still gives lines.
    f.Set(20, 1, 10, 1);
    EXPECT_EQ(VatLines(f.split, f.cx, &lines), 0u);
    f.Set(1, 9, 10, 0);
    // Code 9 is off the return yet still yields two lines; TaxCodeInReturn reports that
    // separately.
    EXPECT_EQ(VatLines(f.split, f.cx, &lines), 2u);
    EXPECT_FALSE(TaxCodeInReturn(f.split, f.cx));
    // With cash accounting invoices are not on the return, receipts are.
    f.cx.vatCash = true;
    f.Set(1, 1, 10, 1);
    EXPECT_EQ(VatLines(f.split, f.cx, &lines), 0u);
    f.Set(3, 1, 10, 1);
    EXPECT_EQ(VatLines(f.split, f.cx, &lines), 2u);
}

TEST(Vat, CashAccountingFromAllocations) {
    // Which splits take their VAT from what they settle: receipts, payments
    // on account and discounts, in VAT cash mode 2 only.
    VatFixture f;
    // With cash on in mode 2, only types 3 to 5 qualify, even with code 9 off the return.
    f.cx.vatCash = true;
    f.cx.vatCashMode = 2;
    for (uint8_t type = 1; type <= 20; ++type) {
        f.Set(type, 9, 10, 0);
        EXPECT_EQ(VatFromAllocations(f.split, f.cx), type >= 3 && type <= 5) << int(type);
    }
    f.Set(3, 9, 10, 0);
    f.cx.vatCashMode = 1;
    // Mode 1, cash off, or a deleted split each stop it.
    EXPECT_FALSE(VatFromAllocations(f.split, f.cx));
    f.cx.vatCashMode = 2;
    f.cx.vatCash = false;
    EXPECT_FALSE(VatFromAllocations(f.split, f.cx));
    f.cx.vatCash = true;
    Put8(f.split, layout::split::kDeleted, 1);
    EXPECT_FALSE(VatFromAllocations(f.split, f.cx));

    // The settled split's tax share of each allocation, in its code's boxes.
    struct Allocation {
        uint8_t settledType;
        uint16_t code;
        // Part of the settled split's gross that this payment covers.
        double net, tax, allocated;
    };
    struct Case {
        const char* what;
        uint8_t payType;
        std::vector<Allocation> allocations;
        std::vector<std::pair<uint16_t, double>> lines;  // box, amount
    };
    // Shares go by allocated over the settled gross. 58.75 of 117.5 is half, so 8.75 tax goes to
    // box 1 and 50 net to box 6. The second case is 117.5 in full plus 47 of 235, a fifth: 17.5 +
    // 7 = 24.5 and 100 + 40 = 140. The last gives tax 10 * 17.5 / 117.5 = 1.489..., rounded to
    // 1.49, and net 8.51.
    const Case kCases[] = {
        {"a receipt of part of an invoice", 3, {{1, 1, 100, 17.5, 58.75}}, {{1, 8.75}, {6, 50}}},
        {"a receipt of two invoices",
         3,
         {{1, 1, 100, 17.5, 117.5}, {1, 1, 200, 35, 47}},
         {{1, 24.5}, {6, 140}}},
        {"a discount counts negative", 5, {{1, 1, 100, 17.5, 11.75}}, {{1, -1.75}, {6, -10}}},
        {"settling a credit note takes VAT back",
         3,
         {{2, 1, 100, 17.5, 23.5}},
         {{1, -3.5}, {6, -20}}},
        {"EC sales", 3, {{1, 4, 300, 0, 150}}, {{1, 0}, {6, 150}, {8, 150}}},
        {"a code outside the return adds nothing", 3, {{1, 9, 100, 0, 100}}, {}},
        {"shares are rounded to pennies", 3, {{1, 1, 100, 17.5, 10}}, {{1, 1.49}, {6, 8.51}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Sums every allocation of one payment before lines are made.
        VatBoxes boxes;
        for (const Allocation& a : c.allocations) {
            std::vector<uint8_t> settled(293, 0);
            Put8(settled, 0, a.settledType);
            Put16(settled, layout::split::kTaxCode, a.code);
            PutD(settled, layout::split::kNet, a.net);
            PutD(settled, layout::split::kTax, a.tax);
            AddSettledVat(boxes, c.payType, settled, a.allocated, f.cx);
        }
        std::array<VatLine, kMaxVatLines> lines;
        // Turns the summed boxes into lines; tran is 2 for the discount, type 5, and 3 for the
        // receipts.
        const uint32_t n = VatLinesOfBoxes(boxes, c.payType, &lines);
        ASSERT_EQ(n, c.lines.size());
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(lines[i].box, c.lines[i].first);
            EXPECT_NEAR(lines[i].amount, c.lines[i].second, 1e-9) << "box " << lines[i].box;
            EXPECT_TRUE(lines[i].included);
            EXPECT_EQ(lines[i].tran, c.payType == 5 ? 2 : 3);
        }
    }
}

TEST(Vat, SummaryHeadings) {
    // 215 gives an empty string, and 211 with type 0 gives the plain "Invoices".
    EXPECT_STREQ(VatSummaryHeading(211, 1), "Sales Invoices");
    EXPECT_STREQ(VatSummaryHeading(212, 7), "Purchase Credits");
    EXPECT_STREQ(VatSummaryHeading(213, 6), "Bank Receipts");
    EXPECT_STREQ(VatSummaryHeading(214, 4), "Journal Debits");
    EXPECT_STREQ(VatSummaryHeading(211, 0), "Invoices");
    EXPECT_STREQ(VatSummaryHeading(215, 1), "");
}

}  // namespace
