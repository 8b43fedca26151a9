#pragma once
// The company's character set, Windows-1252, and UTF-16 (the wide characters
// of Unicode clients: two bytes per unit on this platform, in the machine's
// byte order).
//
// Every byte of the code page stands for one character of the Basic
// Multilingual Plane, so a text keeps its length in characters either way:
// bytes 0x80..0x9F map through the code page's table ("€" is 0x80, "‘" 0x91),
// the five bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// to the control characters of the same number, as the system's own
// conversion does, and every other byte to the code point of its number.
// The other way, a code point the code page has no byte for (most of Unicode,
// and anything beyond the BMP, which UTF-16 sends as a surrogate pair) is
// reported, never replaced.
//
// Wide buffers are handled as bytes (two per unit) so that a client's buffer
// need not be aligned.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantor::platform::codepage {

// Bytes of one UTF-16 unit.
constexpr size_t kUnitBytes = 2;

// The code point a byte of the code page stands for.
char16_t ToUnicode(unsigned char byte);

// The byte that stands for a code point; false when the code page has none.
bool FromUnicode(char32_t codePoint, unsigned char* byte);

// Writes the UTF-16 form of `len` bytes of text to `out` (2 x len bytes).
void Widen(const char* text, size_t len, void* out);

// The outcome of narrowing UTF-16 text.
struct NarrowResult {
    size_t length = 0;             // bytes written
    char32_t unrepresentable = 0;  // the first character the code page cannot hold
    bool ok = true;                // false: `unrepresentable` stopped the conversion
};

// Converts `units` UTF-16 units from `in` into code page bytes at `out` (room
// for `units` bytes). A surrogate pair is one character (beyond the BMP, so
// never representable); a lone surrogate is reported as itself. Stops at the
// first character the code page cannot hold. A zero unit is converted like
// any other: callers decide where their text ends.
NarrowResult Narrow(const void* in, size_t units, char* out);

// The number of UTF-16 units before the first zero unit, looking at most at `max`.
size_t UnitLength(const void* in, size_t max);

// The UTF-16 unit at index i of a wide buffer, and storing one.
char16_t LoadUnit(const void* in, size_t i);
void StoreUnit(void* out, size_t i, char16_t unit);

// What a narrow (SQLCHAR) text of a connection is written in: the company's
// code page as it stands, or UTF-8.
enum class NarrowCharset : uint8_t { CodePage, Utf8 };

// UTF-8, the narrow text of clients that set the connection's character set
// to it. Every byte of the code page becomes one to three bytes.
constexpr size_t kMaxUtf8Bytes = 3;

// Appends the UTF-8 form of `len` bytes of code page text to `out`.
void AppendUtf8(const char* text, size_t len, std::string* out);
inline std::string ToUtf8(const char* text, size_t len) {
    std::string out;
    AppendUtf8(text, len, &out);
    return out;
}

// Converts `len` bytes of UTF-8 from `in` into code page bytes at `out` (room
// for `len` bytes), at most `maxChars` characters (the rest is not read).
// Stops at the first character the code page cannot hold; a byte that does
// not begin a well-formed sequence (a stray continuation, an overlong or cut
// sequence, a surrogate) is reported as U+FFFD, the character it stands for.
// `length` is the bytes written; a zero byte is converted like any other.
NarrowResult NarrowUtf8(const char* in, size_t len, char* out,
                        size_t maxChars = static_cast<size_t>(-1));

// The number of bytes of `len` bytes of UTF-8 that hold whole characters and
// no more than `max` bytes: where a text may be cut.
size_t Utf8CutPoint(const char* text, size_t len, size_t max);

// The usual name of a code point: "U+20AC", "U+1F600".
std::string CodePointName(char32_t codePoint);

}  // namespace vantor::platform::codepage
