#pragma once
// Values in column slots, row records and result records lie at any offset:
// they are read and written by copy, never through a cast pointer.

#include <sql.h>

#include <cstdint>
#include <cstring>

namespace vantor::exec {

template <typename T>
T Load(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void Store(void* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// A TINYINT value: its byte read as a signed 8-bit number (-128..127), as
// the type is described to clients, in comparisons, arithmetic and
// conversions alike.
inline int8_t LoadTinyInt(const void* p) {
    return Load<int8_t>(p);
}

// Whether values of the SQL type are held as text.
inline bool IsTextSqlType(int16_t t) {
    return t == SQL_CHAR || t == SQL_VARCHAR || t == SQL_LONGVARCHAR;
}

}  // namespace vantor::exec
