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
constexpr unsigned char kHighFirst = 0x80;
constexpr unsigned char kHighLast = 0x9F;

constexpr char16_t kHighSurrogateFirst = 0xD800;
constexpr char16_t kLowSurrogateFirst = 0xDC00;
constexpr char16_t kLowSurrogateLast = 0xDFFF;
constexpr char32_t kFirstSupplementary = 0x10000;
constexpr int kSurrogateBits = 10;

bool IsHighSurrogate(char16_t u) {
    return u >= kHighSurrogateFirst && u < kLowSurrogateFirst;
}
bool IsLowSurrogate(char16_t u) {
    return u >= kLowSurrogateFirst && u <= kLowSurrogateLast;
}

}  // namespace

char16_t ToUnicode(unsigned char byte) {
    if (byte >= kHighFirst && byte <= kHighLast) return kHigh[byte - kHighFirst];
    return byte;
}

bool FromUnicode(char32_t codePoint, unsigned char* byte) {
    if (codePoint <= 0xFF && (codePoint < kHighFirst || codePoint > kHighLast)) {
        *byte = static_cast<unsigned char>(codePoint);
        return true;
    }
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
    std::memcpy(&u, static_cast<const unsigned char*>(in) + i * kUnitBytes, kUnitBytes);
    return u;
}

void StoreUnit(void* out, size_t i, char16_t unit) {
    std::memcpy(static_cast<unsigned char*>(out) + i * kUnitBytes, &unit, kUnitBytes);
}

void Widen(const char* text, size_t len, void* out) {
    for (size_t i = 0; i < len; ++i)
        StoreUnit(out, i, ToUnicode(static_cast<unsigned char>(text[i])));
}

NarrowResult Narrow(const void* in, size_t units, char* out) {
    NarrowResult r;
    for (size_t i = 0; i < units; ++i) {
        const char16_t u = LoadUnit(in, i);
        char32_t cp = u;
        if (IsHighSurrogate(u) && i + 1 < units && IsLowSurrogate(LoadUnit(in, i + 1))) {
            cp = kFirstSupplementary + ((char32_t(u - kHighSurrogateFirst) << kSurrogateBits) |
                                        char32_t(LoadUnit(in, i + 1) - kLowSurrogateFirst));
        }
        unsigned char b;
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

std::string CodePointName(char32_t codePoint) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(codePoint));
    return buf;
}

}  // namespace vantor::platform::codepage
