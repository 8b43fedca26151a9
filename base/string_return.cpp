// The string-return rule shared by every call that hands text to a client.

#include "base/string_return.h"

namespace vantor {

bool CopyReturnString(std::string_view text, void* buf, SQLLEN cbMax, size_t* fullLength) {
    const size_t len = TrimmedLength(text);
    if (fullLength) *fullLength = len;
    if (!buf) return false;
    if (cbMax < 1) return true;  // not even the terminating zero fits
    const size_t room = static_cast<size_t>(cbMax) - 1;
    const size_t n = len < room ? len : room;
    char* out = static_cast<char*>(buf);
    std::memmove(out, text.data(), n);
    out[n] = '\0';
    return len > room;
}

}  // namespace vantor
