// The hash join's key coding by the types of an equality's operands.

#include "sql/hash_keys.h"

#include <sql.h>
#include <sqlext.h>

#include "value/compared_types.h"

namespace vantor::sql {

namespace {

bool IsWholeComparison(int16_t type) {
    switch (type) {
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_DATE:
        case SQL_TIME:
            return true;
        default:
            return false;
    }
}

// Texts the hash join codes: not long texts, whose slot holds only their
// start and whose comparison reads them whole.
bool IsShortText(int16_t type) {
    return type == SQL_CHAR || type == SQL_VARCHAR;
}

}  // namespace

HashKeyKind HashKeyKindOf(int16_t comparisonType, int16_t leftType, int16_t rightType) {
    if (IsShortText(comparisonType))
        return IsShortText(leftType) && IsShortText(rightType) ? HashKeyKind::Text
                                                               : HashKeyKind::None;
    if (!exec::IsComparedNumberType(leftType) || !exec::IsComparedNumberType(rightType))
        return HashKeyKind::None;
    if (IsWholeComparison(comparisonType))
        return exec::ComparesWholeNumbers(leftType, rightType) ? HashKeyKind::Whole
                                                               : HashKeyKind::Number;
    return exec::IsFloatingComparedType(comparisonType) ? HashKeyKind::Number : HashKeyKind::None;
}

}  // namespace vantor::sql
