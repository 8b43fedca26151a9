// Windows-1252 <-> UTF-16, by the code page's table of bytes 0x80..0x9F.

#include "platform/codepage.h"

#include <cstdio>
#include <cstring>

namespace vantor::platform::codepage {

namespace {

// Code points of bytes 0x80..0x9F; the undefined bytes keep their number.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};
// Only bytes from kHighFirst to kHighLast go through the table: byte 0x80 reads kHigh[0] and byte
// 0x9F reads kHigh[31].
constexpr unsigned char kHighFirst = 0x80;
constexpr unsigned char kHighLast = 0x9F;

constexpr char16_t kHighSurrogateFirst = 0xD800;
constexpr char16_t kLowSurrogateFirst = 0xDC00;
constexpr char16_t kLowSurrogateLast = 0xDFFF;
constexpr char32_t kFirstSupplementary = 0x10000;
// A high surrogate holds the top 10 bits of (code point - 0x10000) and the low surrogate the
// bottom 10, so each side carries kSurrogateBits bits.
constexpr int kSurrogateBits = 10;

bool IsHighSurrogate(char16_t u) {
    return u >= kHighSurrogateFirst && u < kLowSurrogateFirst;
}
bool IsLowSurrogate(char16_t u) {
    return u >= kLowSurrogateFirst && u <= kLowSurrogateLast;
}

}  // namespace

char16_t ToUnicode(unsigned char byte) {
    // Byte 0x91 reads kHigh[0x91 - 0x80], which is kHigh[17]. Every byte outside the range keeps
    // its own number, so the result is always in the BMP.
    if (byte >= kHighFirst && byte <= kHighLast) return kHigh[byte - kHighFirst];
    return byte;
}

bool FromUnicode(char32_t codePoint, unsigned char* byte) {
    // A code point of 0xFF or less outside 0x80..0x9F is its own byte. A code point inside
    // 0x80..0x9F is not taken here and succeeds only if the table search finds it.
    if (codePoint <= 0xFF && (codePoint < kHighFirst || codePoint > kHighLast)) {
        *byte = static_cast<unsigned char>(codePoint);
        return true;
    }
    // This is a linear search over 32 entries, and the first match wins. Any code point above 0xFF
    // that the table lacks returns false, including everything beyond the BMP.
    for (unsigned i = 0; i < sizeof kHigh / sizeof kHigh[0]; ++i) {
        if (kHigh[i] == codePoint) {
            *byte = static_cast<unsigned char>(kHighFirst + i);
            return true;
        }
    }
    return false;
}

char16_t LoadUnit(const void* in, size_t i) {
    char16_t u;
    // memcpy reads the unit from possibly unaligned client memory in machine byte order, with no
    // cast to char16_t*.
    std::memcpy(&u, static_cast<const unsigned char*>(in) + i * kUnitBytes, kUnitBytes);
    return u;
}

void StoreUnit(void* out, size_t i, char16_t unit) {
    std::memcpy(static_cast<unsigned char*>(out) + i * kUnitBytes, &unit, kUnitBytes);
}

// Each byte yields exactly one unit, so `out` needs 2 x len bytes. No terminating zero unit is
// written.
void Widen(const char* text, size_t len, void* out) {
    for (size_t i = 0; i < len; ++i)
        StoreUnit(out, i, ToUnicode(static_cast<unsigned char>(text[i])));
}

NarrowResult Narrow(const void* in, size_t units, char* out) {
    NarrowResult r;
    for (size_t i = 0; i < units; ++i) {
        const char16_t u = LoadUnit(in, i);
        char32_t cp = u;
        // The units combine only when a low surrogate follows. For D83D DE00: 0x10000 + ((0x3D <<
        // 10) | 0x200) = 0x1F600. Such a value always fails FromUnicode, so the loop returns
        // before it reaches the low unit.
        if (IsHighSurrogate(u) && i + 1 < units && IsLowSurrogate(LoadUnit(in, i + 1))) {
            cp = kFirstSupplementary + ((char32_t(u - kHighSurrogateFirst) << kSurrogateBits) |
                                        char32_t(LoadUnit(in, i + 1) - kLowSurrogateFirst));
        }
        unsigned char b;
        // On failure, r.length still counts the bytes already written before the unrepresentable
        // character.
        if (!FromUnicode(cp, &b)) {
            r.ok = false;
            r.unrepresentable = cp;
            return r;
        }
        out[r.length++] = static_cast<char>(b);
    }
    return r;
}

size_t UnitLength(const void* in, size_t max) {
    size_t n = 0;
    while (n < max && LoadUnit(in, n) != 0) ++n;
    return n;
}

namespace {

// The UTF-8 lead bytes and what follows them.
constexpr unsigned char kContinuationMask = 0xC0;
constexpr unsigned char kContinuation = 0x80;
constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kSurrogateFirst = 0xD800;
constexpr char32_t kSurrogateLast = 0xDFFF;
constexpr char32_t kMaxCodePoint = 0x10FFFF;

// One form of UTF-8 sequence: the lead bytes it begins with, the bytes it
// has, the bits the lead byte gives and the smallest code point it may hold.
struct Utf8Form {
    unsigned char leadMask;
    unsigned char lead;
    size_t bytes;
    char32_t minimum;
};
// The forms are tried in order. A lead byte of 0x80..0xBF (a continuation) or 0xF8..0xFF matches
// no form and becomes U+FFFD after taking 1 byte.
constexpr Utf8Form kUtf8Forms[] = {
    {0x80, 0x00, 1, 0x0},
    {0xE0, 0xC0, 2, 0x80},
    {0xF0, 0xE0, 3, 0x800},
    {0xF8, 0xF0, 4, 0x10000},
};
constexpr unsigned kContinuationBits = 6;

bool IsContinuation(unsigned char b) {
    return (b & kContinuationMask) == kContinuation;
}

// Decodes the character at in[0..len): its code point (U+FFFD for a byte that
// begins no well-formed sequence) and the bytes it takes (at least 1).
char32_t DecodeUtf8(const unsigned char* in, size_t len, size_t* taken) {
    *taken = 1;
    for (const Utf8Form& f : kUtf8Forms) {
        if ((in[0] & f.leadMask) != f.lead) continue;
        // A sequence cut off by the end of the input is reported as U+FFFD, and `taken` stays 1.
        if (f.bytes > len) return kReplacement;
        // This keeps only the payload bits of the lead byte. For E2 82 AC: 0xE2 & 0x0F = 2, then
        // (2 << 6) | 0x02 = 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
        char32_t cp = in[0] & static_cast<unsigned char>(~f.leadMask);
        for (size_t i = 1; i < f.bytes; ++i) {
            if (!IsContinuation(in[i])) return kReplacement;
            cp = (cp << kContinuationBits) | (in[i] & ~kContinuationMask);
        }
        // The minimum rejects overlong forms: C0 80 decodes to 0, which is below 0x80. Surrogates
        // and values above U+10FFFF are rejected as well.
        if (cp < f.minimum || cp > kMaxCodePoint || (cp >= kSurrogateFirst && cp <= kSurrogateLast))
            return kReplacement;
        *taken = f.bytes;
        return cp;
    }
    return kReplacement;
}

}  // namespace

void AppendUtf8(const char* text, size_t len, std::string* out) {
    out->reserve(out->size() + len);
    for (size_t i = 0; i < len; ++i) {
        const char32_t cp = ToUnicode(static_cast<unsigned char>(text[i]));
        // ToUnicode only yields BMP code points, so no four-byte form is ever needed. Table
        // entries of 0x800 or more take the three-byte branch.
        if (cp < 0x80) {
            out->push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out->push_back(static_cast<char>(0xC0 | (cp >> kContinuationBits)));
            out->push_back(static_cast<char>(kContinuation | (cp & 0x3F)));
        } else {
            out->push_back(static_cast<char>(0xE0 | (cp >> (2 * kContinuationBits))));
            out->push_back(static_cast<char>(kContinuation | ((cp >> kContinuationBits) & 0x3F)));
            out->push_back(static_cast<char>(kContinuation | (cp & 0x3F)));
        }
    }
}

NarrowResult NarrowUtf8(const char* in, size_t len, char* out, size_t maxChars) {
    NarrowResult r;
    const auto* bytes = reinterpret_cast<const unsigned char*>(in);
    size_t i = 0;
    // Each character becomes exactly one code page byte, so r.length counts characters as well as
    // bytes for the maxChars limit.
    while (i < len && r.length < maxChars) {
        size_t taken = 1;
        const char32_t cp = DecodeUtf8(bytes + i, len - i, &taken);
        unsigned char b;
        // A U+FFFD that really appears in the input is refused exactly like a malformed byte,
        // because the check compares the value only.
        if (cp == kReplacement || !FromUnicode(cp, &b)) {
            r.ok = false;
            r.unrepresentable = cp;
            return r;
        }
        out[r.length++] = static_cast<char>(b);
        i += taken;
    }
    return r;
}

size_t Utf8CutPoint(const char* text, size_t len, size_t max) {
    if (len <= max) return len;
    size_t n = max;
    while (n > 0 && IsContinuation(static_cast<unsigned char>(text[n]))) --n;
    return n;
}

std::string CodePointName(char32_t codePoint) {
    char buf[16];
    // %04X pads to at least four digits: 0x41 gives "U+0041" and 0x1F600 gives "U+1F600".
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(codePoint));
    return buf;
}

}  // namespace vantor::platform::codepage
