// Field reading helpers and the decoding of stored fields.

#include "decode/fields.h"

#include <sql.h>

#include <algorithm>
#include <cstring>

#include "value/convert.h"

namespace vantor::decode {

namespace {

template <typename T>
T Load(Rec r, size_t off) {
    T v{};
    // Written as two tests so that off + sizeof(T) cannot overflow. For a 10-byte record, a U32 at
    // offset 8 has 2 bytes left, fewer than 4, so it reads 0.
    if (off > r.size() || r.size() - off < sizeof(T)) return T{};
    std::memcpy(&v, r.data() + off, sizeof(T));
    return v;
}

char Upper(char c) {
    // Only ASCII a to z are raised; every other byte is returned unchanged.
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

}  // namespace

uint8_t U8(Rec r, size_t off) {
    return Load<uint8_t>(r, off);
}
uint16_t U16(Rec r, size_t off) {
    return Load<uint16_t>(r, off);
}
int16_t S16(Rec r, size_t off) {
    return Load<int16_t>(r, off);
}
uint32_t U32(Rec r, size_t off) {
    return Load<uint32_t>(r, off);
}
int32_t S32(Rec r, size_t off) {
    return Load<int32_t>(r, off);
}
double F64(Rec r, size_t off) {
    return Load<double>(r, off);
}

void PutU16(uint8_t* p, uint16_t v) {
    std::memcpy(p, &v, 2);
}
void PutU32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}
void PutF64(uint8_t* p, double v) {
    std::memcpy(p, &v, 8);
}
void PutF64(std::span<uint8_t> r, size_t off, double v) {
    // Same bounds rule as Load: a field that does not fit leaves the record untouched.
    if (off > r.size() || r.size() - off < 8) return;
    std::memcpy(r.data() + off, &v, 8);
}

bool AllFF(const uint8_t* p, size_t n) {
    // A zero-width field never counts as the null mark.
    if (n == 0) return false;
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0xFF) return false;
    return true;
}

bool FieldAllFF(Rec r, size_t off, size_t n) {
    // A field that runs past the record is never the null mark.
    if (off > r.size() || r.size() - off < n) return false;
    return AllFF(r.data() + off, n);
}

size_t FieldText(Rec r, size_t off, size_t width, char* out, size_t outSize) {
    // With no room at all, nothing is written, not even the terminating NUL.
    if (outSize == 0) return 0;
    size_t n = 0;
    if (off < r.size()) {
        const size_t avail = std::min(width, r.size() - off);
        const uint8_t* p = r.data() + off;
        while (n < avail && p[n] != 0) ++n;
        // The text is cut to leave room for the NUL; for example, width 10 with outSize 5 copies
        // at most 4 bytes.
        n = std::min(n, outSize - 1);
        std::memcpy(out, p, n);
    }
    out[n] = '\0';
    return n;
}

size_t TrimTrailing(char* text) {
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') --n;
    text[n] = '\0';
    return n;
}

size_t TrimmedFieldText(Rec r, size_t off, size_t width, char* out, size_t outSize) {
    FieldText(r, off, width, out, outSize);
    return TrimTrailing(out);
}

bool FieldBlank(Rec r, size_t off, size_t width) {
    if (off >= r.size()) return true;
    const size_t avail = std::min(width, r.size() - off);
    const uint8_t* p = r.data() + off;
    // The scan stops at the first NUL, so a field holding only spaces, followed by NULs, is blank.
    for (size_t i = 0; i < avail && p[i] != 0; ++i)
        if (p[i] != ' ') return false;
    return true;
}

bool EqualNoCase(const char* a, const char* b) {
    // The comparison runs through the terminator: texts of different lengths fail where one NUL
    // meets another character.
    for (;; ++a, ++b) {
        if (Upper(*a) != Upper(*b)) return false;
        if (*a == '\0') return true;
    }
}

size_t CopyText(char* out, size_t outSize, const char* text) {
    if (outSize == 0) return 0;
    size_t n = std::min(std::strlen(text), outSize - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
    return n;
}

size_t CompactAddressLine(Rec r, size_t firstLine, int k, char* out, size_t outSize) {
    // Five lines of 61 bytes each, with line i at firstLine + i * 61. For lines "A", "", "C", "",
    // "", k = 2 gives "C".
    constexpr size_t kLine = 61;
    int seen = 0;
    for (int line = 0; line < 5; ++line) {
        size_t n = TrimmedFieldText(r, firstLine + line * kLine, kLine, out, outSize);
        if (n == 0) continue;
        // out is reused for each line read; a k outside 1 to 5 never matches, and out is then
        // cleared below.
        if (++seen == k) return n;
    }
    if (outSize > 0) out[0] = '\0';
    return 0;
}

size_t ValueWidth(const COLUMNDEF& c) {
    switch (c.sqlType) {
        case SQL_TINYINT:
            return 1;
        case SQL_SMALLINT:
        case SQL_DATE:
            return 2;
        case SQL_INTEGER:
        case SQL_TIME:
        case SQL_REAL:
            return 4;
        case SQL_DOUBLE:
        case SQL_FLOAT:
            return 8;
        default:
            return c.size;
    }
}

bool StoredField(const COLUMNDEF& c, Rec r, size_t off, uint8_t* out) {
    const size_t size = c.size;
    // inside tells whether all size bytes of the field lie within the record, which the text null
    // test needs.
    const bool inside = off <= r.size() && r.size() - off >= size;
    if (c.sqlType == SQL_VARCHAR || c.sqlType == SQL_CHAR || c.sqlType == SQL_LONGVARCHAR) {
        const size_t limit =
            c.sqlType == SQL_LONGVARCHAR ? std::min<size_t>(size, exec::kMaxLongText) : size;
        FieldText(r, off, limit, reinterpret_cast<char*>(out), limit + 1);
        // A text field is null only when it lies wholly inside the record and all of its bytes are
        // 0xFF.
        return inside && AllFF(r.data() + off, size);
    }
    const size_t w = ValueWidth(c);
    if (off <= r.size() && r.size() - off >= w) {
        std::memcpy(out, r.data() + off, w);
    } else {
        std::memset(out, 0, w);
        return c.sqlType == SQL_DATE;
    }
    if (c.sqlType == SQL_DATE) return out[0] == 0 && out[1] == 0;
    return AllFF(out, w);
}

}  // namespace vantor::decode
