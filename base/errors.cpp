// The error table, made from the list in errors.h. Lookup takes the entry
// whose number matches.

#include "base/errors.h"

#include <cstring>

namespace vantor {

const ErrorEntry kErrorTable[] = {
#define VANTOR_ERROR_ROW(name, number, sqlstate, message) {number, sqlstate, message},
    VANTOR_ERROR_LIST(VANTOR_ERROR_ROW)
#undef VANTOR_ERROR_ROW
        {0, nullptr, nullptr},
};

namespace {

// No two rows share a number (the lookup would never reach the second).
constexpr bool NumbersAreUnique() {
    constexpr uint16_t numbers[] = {
#define VANTOR_ERROR_NUMBER(name, number, sqlstate, message) number,
        VANTOR_ERROR_LIST(VANTOR_ERROR_NUMBER)
#undef VANTOR_ERROR_NUMBER
    };
    for (size_t i = 0; i < sizeof numbers / sizeof numbers[0]; ++i)
        for (size_t j = i + 1; j < sizeof numbers / sizeof numbers[0]; ++j)
            if (numbers[i] == numbers[j]) return false;
    return true;
}
static_assert(NumbersAreUnique(), "two errors share a number");

}  // namespace

namespace {

// Each ODBC 2 state of the table and the state ODBC 3 gives the same
// condition. A column or parameter number out of range is a descriptor
// index in ODBC 3; a wrong count of bound parameters, a text that is no
// number, a bad date and a cast that cannot be made have their own states.
struct StatePair {
    const char* odbc2;
    const char* odbc3;
};
constexpr StatePair kOdbc3States[] = {
    {"S1000", "HY000"}, {"S1001", "HY001"}, {"S1002", "07009"}, {"S1003", "HY003"},
    {"S1004", "HY004"}, {"S1009", "HY009"}, {"S1010", "HY010"}, {"S1011", "HY011"},
    {"S1090", "HY090"}, {"S1091", "HY091"}, {"S1092", "HY092"}, {"S1093", "07009"},
    {"S1106", "HY106"}, {"S1107", "HY107"}, {"S1109", "HY109"}, {"S1111", "HY111"},
    {"S1C00", "HYC00"}, {"S1T00", "HYT00"}, {"S0002", "42S02"}, {"S0022", "42S22"},
    {"37000", "42000"}, {"07001", "07002"}, {"22005", "22018"}, {"22008", "22007"},
};

}  // namespace

const char* SqlState(const ErrorEntry& e, bool odbc3) {
    if (!odbc3) return e.sqlstate;
    for (const StatePair& p : kOdbc3States)
        if (std::strcmp(p.odbc2, e.sqlstate) == 0) return p.odbc3;
    return e.sqlstate;
}

const ErrorEntry& LookupError(uint16_t number) {
    for (const ErrorEntry* e = kErrorTable; e->number != 0; ++e) {
        if (e->number == number) return *e;
    }
    return kErrorTable[0];
}

}  // namespace vantor
