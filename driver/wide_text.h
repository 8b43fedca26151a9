#pragma once
// The text arguments of the wide (W) entry points. A W function narrows its
// SQLWCHAR arguments to the company's code page (NarrowArg), runs the same
// code as its ANSI form, and widens the text that code returns into the
// client's buffer (WideResult). Since every byte of the code page is one
// UTF-16 unit, the ANSI code's lengths in characters are the client's in
// characters, and the string-return rule (a terminating zero, the full
// length, truncation) holds in wide characters exactly as it does in bytes.
//
// Lengths of a W function's arguments are in characters, except where ODBC
// says bytes (SQLGetInfoW, SQLColAttributesW): WideUnit says which.

#include <sql.h>
#include <sqlext.h>

#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "driver/handles.h"

namespace vantor {

// A wide text argument, narrowed.
class NarrowArg {
public:
    // `len` characters of `text`, or up to its zero unit for SQL_NTS. A null
    // text stays null; any other negative length is passed on with an empty
    // text, for the ANSI code to refuse as it refuses it from ANSI clients.
    NarrowArg(const SQLWCHAR* text, SQLLEN len);

    // What the ANSI code takes instead: the narrowed text (null for a null
    // argument) and its length in bytes (or the client's own SQL_NTS or
    // invalid length).
    SQLCHAR* Text() { return isNull_ ? nullptr : reinterpret_cast<SQLCHAR*>(text_.data()); }
    template <typename L>
    L Length() const {
        return static_cast<L>(length_);
    }

    // False when the text holds a character the code page has no byte for.
    bool Ok() const { return ok_; }
    char32_t Unrepresentable() const { return unrepresentable_; }

private:
    std::string text_;
    SQLLEN length_ = SQL_NTS;
    bool isNull_ = false;
    bool ok_ = true;
    char32_t unrepresentable_ = 0;
};

// The first argument that cannot be narrowed, or null.
const NarrowArg* FirstUnrepresentable(std::initializer_list<const NarrowArg*> args);

// Refuses a call whose argument cannot be narrowed: "Character not
// representable in the company's character set: U+4E2D".
template <class Handle>
SQLRETURN RefuseArgument(Handle* h, const NarrowArg& arg);

// What a wide buffer's length counts.
enum class WideUnit { Chars, Bytes };

// A text result going to a wide client buffer. The ANSI code writes into
// Buffer() with the capacity Max() (the characters the client's buffer
// holds, terminating zero included) and its length into Length(); Finish then
// widens the text into the client's buffer and reports the length in the
// client's unit. The client's buffer receives nothing beyond its size.
class WideResult {
public:
    WideResult(SQLPOINTER buf, SQLLEN max, WideUnit unit);

    SQLCHAR* Buffer() { return buf_ ? reinterpret_cast<SQLCHAR*>(scratch_.data()) : nullptr; }
    SQLSMALLINT Max() const { return narrowMax_; }
    SQLSMALLINT* Length() { return &narrowLen_; }

    // Widens what the ANSI code returned (when it succeeded) and writes the
    // length to pcb (when given), in the client's unit; a length beyond the
    // pointer's type is reported as the largest value it holds.
    template <typename L>
    void Finish(SQLRETURN rc, L* pcb) {
        if (!SQL_SUCCEEDED(rc)) return;
        Widen();
        if (pcb) {
            const SQLLEN full = ClientLength();
            constexpr SQLLEN kMax = std::numeric_limits<L>::max();
            *pcb = static_cast<L>(full > kMax ? kMax : full);
        }
    }

private:
    void Widen();
    SQLLEN ClientLength() const;

    SQLPOINTER buf_;
    SQLLEN max_;
    WideUnit unit_;
    SQLSMALLINT narrowMax_ = 0;
    SQLSMALLINT narrowLen_ = 0;
    std::vector<char> scratch_;
};

// The SQLSTATE of a diagnostic (five characters and a zero) in wide characters.
void WidenSqlState(const SQLCHAR* state, SQLWCHAR* out);

}  // namespace vantor
