#pragma once
// Money: the ledger's rounding and the signing of amounts by transaction type.
//
// Transaction types (byte 0 of headers and splits): 1 SI, 2 SC, 3 SR, 4 SA,
// 5 SD, 6 PI, 7 PC, 8 PP, 9 PA, 10 PD, 11 BP, 12 BR, 13 CP, 14 CR, 15 JD,
// 16 JC, 17 VP, 18 VR, 19 CC, 20 CD.

#include <cstdint>

namespace vantor::decode {

// The ledger's rounding to n decimals: scale by 10^n, add 0.51 when positive
// or subtract 0.49 otherwise, drop the fraction and divide by 10^n, which
// gives the double nearest to the rounded decimal (2.495 -> 2.50, 2.494 ->
// 2.49, -2.495 -> -2.49, -3149.28 -> -3149.28 exactly as the literal, 0 -> 0).
double RoundMoney(double value, int decimals);

enum class Side { Debit, Credit, Neither };

// The side of a posting of a transaction type; on a row with a non-zero
// repetition index (the second and third journal postings) the sides are
// exchanged.
Side SideOf(uint8_t type, uint32_t repetition);

enum class Signing {
    Debit,   // the amount on debit-side rows, NULL on credit-side rows
    Credit,  // the amount on credit-side rows, NULL on debit-side rows
    Signed,  // the amount, negated on credit-side rows
    Stored,  // the amount as it is
    Bank,    // the amount, negated for the types that take money out of the bank
};

// Writes the signed amount (8 bytes) to out; NULL as eight 0xFF bytes. An
// amount read from a field of eight 0xFF bytes (isNull) stays NULL.
void SignAmount(double amount, bool isNull, uint8_t type, uint32_t repetition, Signing how,
                uint8_t* out);

// Whether a transaction type moves money out of the bank (its bank amount is
// negated): 1, 7, 8, 9, 10, 11, 13, 16, 17.
bool BankNegated(uint8_t type);

}  // namespace vantor::decode
