// Journal postings of a split.

#include "decode/journal.h"

namespace vantor::decode {

uint32_t JournalRows(uint8_t type) {
    switch (type) {
        case 1:
        case 2:
        case 6:
        case 7:
        case 11:
        case 12:
        case 13:
        case 14:
        case 17:
        case 18:
            return 3;
        case 15:
        case 16:
            return 1;
        default:
            return 2;
    }
}

// Posting 0 carries the gross, and posting 1 the net where the tax goes to a third posting.
// Otherwise posting 1 repeats the gross so the two postings balance. Example: net 100 and tax 20
// give 120, 100, 20 for type 1 and 120, 120 for type 3. Any p above 1 gives the tax.
double PostingAmount(double net, double tax, uint8_t type, uint32_t p) {
    switch (p) {
        case 0:
            return net + tax;
        case 1:
            return JournalRows(type) == 3 ? net : net + tax;
        default:
            return tax;
    }
}

// Posting 1 always goes to the split's own account, whatever the type. Every three-posting type
// sends posting 2 to a tax control account. Types 15, 16, 19 and 20 and unlisted codes fall to the
// default, so all their postings go to the split's own account.
PostingAccount PostingAccountOf(uint8_t type, uint32_t p) {
    if (p == 1) return PostingAccount::Split;
    switch (type) {
        case 1:
        case 2:
            return p == 0 ? PostingAccount::Debtors : PostingAccount::SalesTax;
        case 3:
        case 4:
        case 5:
            return p == 0 ? PostingAccount::Debtors : PostingAccount::Split;
        case 6:
        case 7:
            return p == 0 ? PostingAccount::Creditors : PostingAccount::PurchaseTax;
        case 8:
        case 9:
        case 10:
            return p == 0 ? PostingAccount::Creditors : PostingAccount::Split;
        case 11:
        case 13:
        case 17:
            return p == 0 ? PostingAccount::Bank : PostingAccount::PurchaseTax;
        case 12:
        case 14:
        case 18:
            return p == 0 ? PostingAccount::Bank : PostingAccount::SalesTax;
        default:
            return PostingAccount::Split;
    }
}

}  // namespace vantor::decode
