#pragma once
// How the value comparison treats the SQL types of its operands: which
// compare as numbers, and which pairs compare exactly as whole numbers rather
// than within the comparison's tolerance. The evaluator and the hash join's
// key coding both follow these rules.

#include <sql.h>
#include <sqlext.h>

#include <cstdint>

namespace vantor::exec {

// SQL_REAL as the driver's type table spells it.
constexpr int16_t kComparedReal = 7;

// Whether a type compares as a number (DATE as its day number, TIME as
// seconds).
inline bool IsComparedNumberType(int16_t type) {
    switch (type) {
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_FLOAT:
        case kComparedReal:
        case SQL_DOUBLE:
        case SQL_TIMESTAMP:
        case SQL_DATE:
        case SQL_TIME:
            return true;
        default:
            return false;
    }
}

// Whether a number type compares within the tolerance (its values are not
// whole numbers).
inline bool IsFloatingComparedType(int16_t type) {
    return type == SQL_DOUBLE || type == SQL_FLOAT || type == kComparedReal ||
           type == SQL_TIMESTAMP;
}

// Whether operands of the two types compare exactly as whole numbers (neither
// is REAL, FLOAT, DOUBLE or TIMESTAMP); otherwise numbers closer than the
// comparison's tolerance are equal.
inline bool ComparesWholeNumbers(int16_t a, int16_t b) {
    return !IsFloatingComparedType(a) && !IsFloatingComparedType(b);
}

}  // namespace vantor::exec
