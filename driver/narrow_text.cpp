// Converting the texts of the narrow entry points from and to UTF-8.

#include "driver/narrow_text.h"

#include <cstring>
#include <limits>

#include "base/string_return.h"
#include "platform/codepage.h"

namespace vantor {

namespace codepage = platform::codepage;

Utf8Arg::Utf8Arg(bool utf8, const SQLCHAR* text, SQLLEN len)
    : text_(const_cast<SQLCHAR*>(text)), length_(len) {
    // When conversion is off, the text is null or the length is negative but not SQL_NTS, the
    // object keeps the client's own pointer and length and copies nothing.
    if (!utf8 || text == nullptr || (len < 0 && len != SQL_NTS)) return;
    const char* in = reinterpret_cast<const char*>(text);
    const size_t bytes = len == SQL_NTS ? std::strlen(in) : static_cast<size_t>(len);
    // The buffer gets one byte per input byte and then shrinks to the length the conversion
    // reports. From here text_ points into converted_, so Text() is good only while this object
    // lives.
    converted_.resize(bytes);
    const codepage::NarrowResult r = codepage::NarrowUtf8(in, bytes, converted_.data());
    ok_ = r.ok;
    unrepresentable_ = r.unrepresentable;
    converted_.resize(r.length);
    text_ = reinterpret_cast<SQLCHAR*>(converted_.data());
    length_ = static_cast<SQLLEN>(converted_.size());
}

template <class Handle>
SQLRETURN RefuseArgument(Handle* h, const Utf8Arg& arg) {
    // The detail text names the character that had no byte in the code page.
    return SetError(h, Err::CharacterNotRepresentable,
                    codepage::CodePointName(arg.Unrepresentable()));
}
// These explicit instantiations let the header's declaration link for connections and statements.
template SQLRETURN RefuseArgument<DBC>(DBC*, const Utf8Arg&);
template SQLRETURN RefuseArgument<STMT>(STMT*, const Utf8Arg&);

Utf8Result::Utf8Result(bool utf8, SQLPOINTER buf, SQLSMALLINT max)
    : utf8_(utf8 && max >= 0), buf_(buf), max_(max) {
    // A negative size goes to the code behind as it is, to be refused there.
    if (utf8_) scratch_.reset(new char[kScratchSize]);
}

bool Utf8Result::Finish(SQLRETURN rc, SQLSMALLINT* pcb) {
    // Returning false leaves ReportCut with the call's own return code, for a pass-through result
    // as for a failed call.
    if (!utf8_ || !SQL_SUCCEEDED(rc)) return false;
    // The reported length is held to 0..32766 and strnlen stops at the first zero, which bounds
    // how many scratch bytes are converted.
    const size_t narrow = std::min<size_t>(scratchLen_ < 0 ? 0 : scratchLen_, kScratchSize - 1);
    const std::string text = codepage::ToUtf8(scratch_.get(), strnlen(scratch_.get(), narrow));
    const size_t full = TrimmedLength(text);
    if (pcb) {
        constexpr size_t kMax = std::numeric_limits<SQLSMALLINT>::max();
        *pcb = static_cast<SQLSMALLINT>(full > kMax ? kMax : full);
    }
    if (buf_ == nullptr) return false;
    // Returns true with nothing written. For example, max_ 5 and "café" (5 bytes in UTF-8) leave
    // room for 4 bytes; the cut cannot split é, so n is 3, "caf" is written and true is returned.
    if (max_ < 1) return true;  // not even the terminating zero fits
    const size_t n = codepage::Utf8CutPoint(text.data(), full, static_cast<size_t>(max_) - 1);
    std::memcpy(buf_, text.data(), n);
    static_cast<char*>(buf_)[n] = '\0';
    return n < full;
}

}  // namespace vantor
