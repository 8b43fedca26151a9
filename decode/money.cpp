// The ledger's rounding and money signing.

#include "decode/money.h"

#include <cmath>
#include <cstring>

namespace vantor::decode {

double RoundMoney(double value, int decimals) {
    double scale = 1.0;
    for (int i = 0; i < decimals; ++i) scale *= 10.0;
    double t = value * scale;
    t = t > 0 ? t + 0.51 : t - 0.49;
    t = std::trunc(t);
    // The whole number of hundredths (or whatever the decimals give) divided
    // once by the exact power of ten: the nearest double of the rounded
    // decimal. Scaling back by 0.1 step by step would leave an error in the
    // last digit (-3149.2800000000007 for -3149.28).
    t /= scale;
    return t == 0 ? 0.0 : t;  // never a negative zero
}

Side SideOf(uint8_t type, uint32_t repetition) {
    Side s;
    switch (type) {
        case 1:
        case 7:
        case 8:
        case 9:
        case 10:
        case 12:
        case 14:
        case 15:
        case 18:
            s = Side::Debit;
            break;
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 11:
        case 13:
        case 16:
        case 17:
            s = Side::Credit;
            break;
        default:
            return Side::Neither;
    }
    if (repetition != 0) s = s == Side::Debit ? Side::Credit : Side::Debit;
    return s;
}

bool BankNegated(uint8_t type) {
    switch (type) {
        case 1:
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
        case 13:
        case 16:
        case 17:
            return true;
        default:
            return false;
    }
}

void SignAmount(double amount, bool isNull, uint8_t type, uint32_t repetition, Signing how,
                uint8_t* out) {
    const Side side = SideOf(type, repetition);
    bool null = isNull;
    double v = amount;
    switch (how) {
        case Signing::Debit:
            null = null || side == Side::Credit;
            break;
        case Signing::Credit:
            null = null || side == Side::Debit;
            break;
        case Signing::Signed:
            if (side == Side::Credit) v = -v;
            break;
        case Signing::Stored:
            break;
        case Signing::Bank:
            if (BankNegated(type)) v = -v;
            break;
    }
    if (null) {
        std::memset(out, 0xFF, 8);
        return;
    }
    if (v == 0) v = 0.0;  // no negative zero
    std::memcpy(out, &v, 8);
}

}  // namespace vantor::decode
