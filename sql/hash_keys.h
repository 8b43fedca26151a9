#pragma once
// Which equalities a hash join can serve, and how it codes their values. The
// hash never judges a match: the equality stays a condition of the scan and
// is evaluated on every candidate. The codes only have to be sound: every pair
// of values the comparison accepts must be filed under a code the probe
// visits.
//   - text: the comparison ignores letter case and compares whole lengths
//     (trailing spaces count), so the code is a hash of the folded text;
//   - whole numbers (both sides TINYINT, SMALLINT, INTEGER, DATE or TIME):
//     the number itself;
//   - other numbers, equal within the comparison's tolerance: the cell of a
//     grid coarser than the tolerance; a probe visits its cell and both
//     neighbours;
//   - NULL equals NULL in this dialect: null keys are kept apart and a null
//     probe visits them.
// Types the comparison cannot order this way (text against a number, long
// texts) are never hash-joined.

#include <cstdint>

namespace vantor::sql {

// How the values of an equality are coded.
enum class HashKeyKind : uint8_t {
    None,    // not codable: no hash join
    Text,    // case-folded text
    Whole,   // whole numbers compared exactly
    Number,  // numbers equal within the comparison's tolerance
};

// The coding for an equality compared in comparisonType between operands of
// types leftType and rightType (as the evaluator compares them).
HashKeyKind HashKeyKindOf(int16_t comparisonType, int16_t leftType, int16_t rightType);

}  // namespace vantor::sql
