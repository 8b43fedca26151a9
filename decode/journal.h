#pragma once
// AUDIT_JOURNAL: a split as the postings of its double entry. A split yields
// three postings when its type carries tax (the control account, the split's
// own account and the tax control account), one for a plain journal (its own
// account) and two otherwise (control account or own account, and its own
// account). Each posting is signed by the money signing with the sides
// exchanged on the second and third postings, so a transaction's postings
// add up to zero.

#include <cstdint>

namespace vantor::decode {

// Postings (AUDIT_JOURNAL rows) of a split of this type: 3 for types 1, 2, 6,
// 7, 11, 12, 13, 14, 17, 18; 1 for 15 and 16; 2 for every other type.
uint32_t JournalRows(uint8_t type);

// The amount posting p carries, unsigned: p = 0 the gross, p = 1 the net when
// the split yields three postings (else the gross), p = 2 the tax.
double PostingAmount(double net, double tax, uint8_t type, uint32_t p);

// Whose account posting p goes to.
enum class PostingAccount {
    Split,        // the split's own nominal code (text at offset 1 of the split)
    Debtors,      // control account 0
    Creditors,    // control account 1
    SalesTax,     // control account 2
    PurchaseTax,  // control account 3
    Bank,         // the header's bank code (text at offset 10 of the split's header)
};
PostingAccount PostingAccountOf(uint8_t type, uint32_t p);

}  // namespace vantor::decode
