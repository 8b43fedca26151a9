#pragma once
// The text arguments and results of the narrow (ANSI) entry points on a
// connection whose narrow texts are UTF-8 ("Charset = UTF-8"). An argument is
// converted to the company's code page before the code behind the entry
// point sees it (Utf8Arg); a text result is written by that code into a
// scratch buffer and goes to the client converted to UTF-8 (Utf8Result), by
// the string-return rule in bytes of UTF-8, cut only between characters. On
// a connection that uses the code page both pass the client's own text and
// buffers through untouched.

#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <string>

#include "driver/handles.h"

namespace vantor {

class Utf8Arg {
public:
    // `len` bytes of `text`, or to its zero for SQL_NTS; a null text stays
    // null and an invalid negative length is passed on for the code behind
    // to refuse.
    Utf8Arg(bool utf8, const SQLCHAR* text, SQLLEN len);

    SQLCHAR* Text() const { return text_; }
    template <typename L>
    L Length() const {
        return static_cast<L>(length_);
    }
    const char* Chars() const { return reinterpret_cast<const char*>(text_); }

    // False when the text holds a character the code page has no byte for
    // (or bytes that are not UTF-8).
    bool Ok() const { return ok_; }
    char32_t Unrepresentable() const { return unrepresentable_; }

private:
    std::string converted_;
    SQLCHAR* text_ = nullptr;
    SQLLEN length_ = SQL_NTS;
    bool ok_ = true;
    char32_t unrepresentable_ = 0;
};

// Refuses a call whose argument cannot be converted, as the W functions
// refuse one: "Character not representable in the company's character set".
template <class Handle>
SQLRETURN RefuseArgument(Handle* h, const Utf8Arg& arg);

class Utf8Result {
public:
    Utf8Result(bool utf8, SQLPOINTER buf, SQLSMALLINT max);

    // What the code behind writes into: the client's buffer, size and length
    // pointer, or the scratch buffer and a length of its own.
    SQLPOINTER Buffer() const { return utf8_ ? scratch_.get() : buf_; }
    SQLSMALLINT Max() const { return utf8_ ? kScratchSize : max_; }
    SQLSMALLINT* Length(SQLSMALLINT* clientPcb) { return utf8_ ? &scratchLen_ : clientPcb; }

    // Hands a converted result to the client when the code behind succeeded:
    // the text in UTF-8 and its full length (to pcb when given). True when it
    // was cut to the client's buffer here.
    bool Finish(SQLRETURN rc, SQLSMALLINT* pcb);

private:
    static constexpr SQLSMALLINT kScratchSize = 32767;
    bool utf8_;
    SQLPOINTER buf_;
    SQLSMALLINT max_;
    std::unique_ptr<char[]> scratch_;
    SQLSMALLINT scratchLen_ = 0;
};

// A handle's call whose text result Utf8Result cut: "Data truncated" (01004)
// unless the call already reports something.
template <class Handle>
SQLRETURN ReportCut(Handle* h, SQLRETURN rc, bool cut) {
    if (!cut || rc != SQL_SUCCESS) return rc;
    return SetError(h, Err::DataTruncated);
}
// The same for the diagnostic functions, which report a cut message by their
// return code alone.
inline SQLRETURN ReportCut(SQLRETURN rc, bool cut) {
    return cut && rc == SQL_SUCCESS ? SQL_SUCCESS_WITH_INFO : rc;
}

}  // namespace vantor
