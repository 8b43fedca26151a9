#pragma once
// The string-return rule: how every text goes back to a client buffer.
//
// Trailing blanks and zero bytes are dropped from the text; at most
// cbMax - 1 characters are copied and a terminating zero is written; the
// length pointer (when given) receives the full length of the trimmed text.
// The result says whether the text was cut; the caller decides whether that
// becomes "Data truncated".
//
// A null buffer receives nothing and is not a truncation, but the length is
// still reported, so that a client can size its buffer. A buffer length below
// 1 writes nothing into the buffer and counts as a truncation.

#include <sql.h>

#include <cstddef>
#include <cstring>
#include <limits>
#include <string_view>

namespace vantor {

// Length of the text once trailing blanks and zero bytes are dropped.
inline size_t TrimmedLength(std::string_view text) {
    size_t n = text.size();
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
    return n;
}

// Copies the trimmed text into buf by the rule above; true when it was cut.
bool CopyReturnString(std::string_view text, void* buf, SQLLEN cbMax, size_t* fullLength);

// The rule with the client's length pointer, whatever its width (SQLSMALLINT
// for most calls, SQLLEN for SQLGetData). A length too large for the pointer's
// type is reported as the largest value it holds.
template <typename L>
bool ReturnString(std::string_view text, void* buf, SQLLEN cbMax, L* pcb) {
    size_t full = 0;
    bool cut = CopyReturnString(text, buf, cbMax, &full);
    if (pcb) {
        constexpr size_t kMax = static_cast<size_t>(std::numeric_limits<L>::max());
        *pcb = static_cast<L>(full > kMax ? kMax : full);
    }
    return cut;
}

inline bool ReturnString(const char* text, void* buf, SQLLEN cbMax, SQLSMALLINT* pcb) {
    return ReturnString<SQLSMALLINT>(std::string_view(text ? text : ""), buf, cbMax, pcb);
}

}  // namespace vantor
