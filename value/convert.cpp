// Conversions between internal values and client data types, the text forms
// of dates and times, the parsing of date, time and timestamp literals and the
// rounding of doubles taken from clients. See convert.h for the value forms.

#include "value/convert.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "platform/codepage.h"
#include "store/daynum.h"
#include "value/value_bytes.h"

namespace vantor::exec {

namespace codepage = platform::codepage;

namespace {

// Client type codes by their numbers.
constexpr SQLSMALLINT kCChar = 1;
// These are the client type codes that ConvertToClient and ConvertFromClient switch on. Signed and
// unsigned variants share a case with their plain form wherever IntTargetFor or DecodeClient
// treats them alike.
constexpr SQLSMALLINT kCWChar = -8;
constexpr SQLSMALLINT kCBinary = -2;
constexpr SQLSMALLINT kCBit = -7;
constexpr SQLSMALLINT kCTinyInt = -6;
constexpr SQLSMALLINT kCSTinyInt = -26;
constexpr SQLSMALLINT kCUTinyInt = -28;
constexpr SQLSMALLINT kCShort = 5;
constexpr SQLSMALLINT kCSShort = -15;
constexpr SQLSMALLINT kCUShort = -17;
constexpr SQLSMALLINT kCLong = 4;
constexpr SQLSMALLINT kCSLong = -16;
constexpr SQLSMALLINT kCULong = -18;
constexpr SQLSMALLINT kCSBigInt = -25;
constexpr SQLSMALLINT kCUBigInt = -27;
constexpr SQLSMALLINT kCFloat = 7;
constexpr SQLSMALLINT kCDouble = 8;
constexpr SQLSMALLINT kCDate = 9;
constexpr SQLSMALLINT kCTime = 10;
constexpr SQLSMALLINT kCTimestamp = 11;
// CanonicalCType maps kCTypeDate, kCTypeTime and kCTypeTimestamp onto kCDate, kCTime and
// kCTimestamp before any other switch sees them, so those switches list only the older codes.
constexpr SQLSMALLINT kCTypeDate = 91;
constexpr SQLSMALLINT kCTypeTime = 92;
constexpr SQLSMALLINT kCTypeTimestamp = 93;
// kCDefault asks for the type that DefaultClientType picks, from the value's SQL type when going
// to the client and from the target's when coming from it.
constexpr SQLSMALLINT kCDefault = 99;

// kSqlReal has the same number as kCFloat, so it may appear only in switches on SQL types, never
// in switches on client types.
constexpr SQLSMALLINT kSqlReal = 7;

// A TIME value is a count of seconds below this, and a TIMESTAMP double is a day number times this
// plus the seconds.
constexpr uint32_t kSecondsPerDay = 86400;
// The most decimals a number's text is given.
constexpr int kMaxTextDecimals = 15;

// A day number's date with the full year; {0,0,0} for day 0.
struct Ymd {
    int year = 0, month = 0, day = 0;
};
// Day 0 stays {0,0,0} without asking the store. Other day numbers go through
// store::DateNumberToComponents, whose year counts from 1900, so 1900 is added here.
Ymd DayToYmd(uint16_t dayNumber) {
    Ymd r;
    if (dayNumber == 0) return r;
    store::DateComponents c;
    store::DateNumberToComponents(dayNumber, &c);
    r.year = c.year + 1900;
    r.month = c.month;
    r.day = c.day;
    return r;
}
// ParseDateAt and ValidDate check the day of the month against this, so a 31st in a shorter month
// is refused there.
int DaysInMonth(int year, int month) {
    return store::MonthLength(year, month);
}

// ODBC 3 applications name the date types 91..93; they are the same structures.
SQLSMALLINT CanonicalCType(SQLSMALLINT c) {
    switch (c) {
        case kCTypeDate:
            return kCDate;
        case kCTypeTime:
            return kCTime;
        case kCTypeTimestamp:
            return kCTimestamp;
        default:
            return c;
    }
}

// Every SQL type outside the numeric and date-time ones counts as text. ConvertFromClient sends
// such targets to ToTextTarget.
bool IsTextType(SQLSMALLINT sqlType) {
    switch (sqlType) {
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_FLOAT:
        case kSqlReal:
        case SQL_DOUBLE:
        case SQL_DATE:
        case SQL_TIME:
        case SQL_TIMESTAMP:
            return false;
        default:
            return true;
    }
}

// A numeric value read from its internal form.
struct Number {
    // isInt starts true and stays true for TINYINT, SMALLINT and INTEGER, whose value lands in i.
    // The float types clear it and use d. AsDouble reads whichever field is live.
    bool isInt = true;
    int64_t i = 0;
    double d = 0;
    bool isFloat = false;  // held as a 32-bit float
    double AsDouble() const { return isInt ? static_cast<double>(i) : d; }
};

// Unlike the comparison rules, DATE, TIME and TIMESTAMP are not numbers here. They return false,
// so a caller that asks for a number from them reports CannotConvertNonNumericData. n must be
// fresh, since only the fields of the matching type are set.
bool ReadNumber(const ValueView& v, Number* n) {
    switch (v.sqlType) {
        case SQL_TINYINT:
            n->i = LoadTinyInt(v.data);
            return true;
        case SQL_SMALLINT:
            n->i = Load<int16_t>(v.data);
            return true;
        case SQL_INTEGER:
            n->i = Load<int32_t>(v.data);
            return true;
        case SQL_FLOAT:
        case kSqlReal:
            n->isInt = false;
            n->isFloat = true;
            n->d = Load<float>(v.data);
            return true;
        case SQL_DOUBLE:
            n->isInt = false;
            n->d = Load<double>(v.data);
            return true;
        default:
            return false;
    }
}

// Length of text that runs for at most max bytes or to its zero.
size_t BoundedLen(const char* s, size_t max) {
    // For example, "ab", a zero byte and "cd" with max 5 gives 2, while "abcde" with max 3 gives 3
    // without reading past max.
    const void* z = std::memchr(s, 0, max);
    return z ? static_cast<size_t>(static_cast<const char*>(z) - s) : max;
}

// Trailing blanks and zero bytes do not count.
size_t TrimmedLen(const char* s, size_t n) {
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\0')) --n;
    // For example, "ab", a blank, a zero byte and a blank trims from 5 to 2. A text of blanks only
    // trims to 0.
    return n;
}

// A timestamp's internal double to its day number and seconds; false when the
// value is no timestamp.
bool SplitTimestamp(double ts, uint16_t* day, uint32_t* secs) {
    // The negated test also refuses NaN. A value below one day (day 0) is not a timestamp, and
    // neither is one at or above 65536 days, which no 16-bit day number holds.
    if (!(ts >= kSecondsPerDay) || ts >= 65536.0 * kSecondsPerDay) return false;
    // The fraction of a second is dropped. For example, 2*86400+3661.5 gives day 2 and 3661
    // seconds.
    double whole = std::floor(ts);
    uint64_t t = static_cast<uint64_t>(whole);
    *day = static_cast<uint16_t>(t / kSecondsPerDay);
    *secs = static_cast<uint32_t>(t % kSecondsPerDay);
    return true;
}

// Breaks a date, time or timestamp value down; false when it holds no valid
// date or time (then the caller fails with "Data does not refer to time/date").
bool BreakDown(const ValueView& v, DateTimeParts* p, bool* hasDate, bool* hasTime) {
    uint16_t day = 0;
    uint32_t secs = 0;
    *hasDate = *hasTime = false;
    switch (v.sqlType) {
        case SQL_DATE:
            day = Load<uint16_t>(v.data);
            *hasDate = true;
            break;
        case SQL_TIME:
            secs = Load<uint32_t>(v.data);
            // A stored TIME of 86400 seconds or more would read as 24:00:00 or later, so it is
            // refused.
            if (secs >= kSecondsPerDay) return false;
            *hasTime = true;
            break;
        case SQL_TIMESTAMP:
            if (!SplitTimestamp(Load<double>(v.data), &day, &secs)) return false;
            *hasDate = *hasTime = true;
            break;
        default:
            return false;
    }
    // Parts that are not present keep whatever the caller's DateTimeParts held. Callers must check
    // hasDate and hasTime before reading them.
    if (*hasDate) {
        Ymd ymd = DayToYmd(day);
        p->year = ymd.year;
        p->month = ymd.month;
        p->day = ymd.day;
    }
    if (*hasTime) {
        // For example, 3661 seconds give hour 1, minute 1 and second 1.
        p->hour = static_cast<int>(secs / 3600);
        p->minute = static_cast<int>(secs / 60 % 60);
        p->second = static_cast<int>(secs % 60);
    }
    return true;
}

// Whether a date or timestamp stands for a day that the application's
// calendar has and the client's has not: the application counts every year
// divisible by 4 as a leap year, so its day numbers include 2100-02-29. Such
// a value is handed out as NULL (no real day to give; any neighbour would be
// a date nobody entered), while conditions and sorts keep its day number.
bool NoCalendarDay(const ValueView& v) {
    // Only DATE values and valid TIMESTAMP values are checked. Day 0 never counts, since
    // ConvertToClient already treats a DATE of day 0 as NULL.
    uint16_t day = 0;
    uint32_t secs = 0;
    if (v.sqlType == SQL_DATE)
        day = Load<uint16_t>(v.data);
    else if (v.sqlType != SQL_TIMESTAMP || !SplitTimestamp(Load<double>(v.data), &day, &secs))
        return false;
    if (day == 0) return false;
    const Ymd d = DayToYmd(day);
    // The client's rule is the Gregorian one: a year divisible by 100 is a leap year only when it
    // is also divisible by 400.
    const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
    return d.month == 2 && d.day == 29 && !leap;
}

// The range an integer client type holds: a value outside it is "Numeric
// value out of range", never a cut bit pattern. SQL_C_TINYINT, SQL_C_SHORT
// and SQL_C_LONG are the signed types.
struct IntTarget {
    int width;  // bytes
    bool isUnsigned;
    int64_t intMin;  // accepted range for integer sources
    uint64_t intMax;
    // The truncated value is checked against these bounds. They are kept apart from intMin and
    // intMax because a 64-bit bound is not exactly a double.
    double realMin;  // accepted range for float and double sources (after truncation)
    double realMax;
};

// A nullptr result means the client type is not an integer one. For kBig and kUBig, realMax is the
// largest double below 2^63 and below 2^64 respectively. Any double that passes the check
// therefore converts to the integer type without overflow.
const IntTarget* IntTargetFor(SQLSMALLINT c) {
    static constexpr IntTarget kTiny{1, false, -128, 127, -128, 127};
    static constexpr IntTarget kUTiny{1, true, 0, 255, 0, 255};
    static constexpr IntTarget kShort{2, false, -32768, 32767, -32768, 32767};
    static constexpr IntTarget kUShort{2, true, 0, 65535, 0, 65535};
    static constexpr IntTarget kLong{4, false, INT32_MIN, INT32_MAX, -2147483648.0, 2147483647.0};
    static constexpr IntTarget kULong{4, true, 0, UINT32_MAX, 0, 4294967295.0};
    static constexpr IntTarget kBig{
        8, false, INT64_MIN, INT64_MAX, -9223372036854775808.0, 9223372036854774784.0};
    static constexpr IntTarget kUBig{8, true, 0, UINT64_MAX, 0, 18446744073709549568.0};
    switch (c) {
        case kCTinyInt:
        case kCSTinyInt:
            return &kTiny;
        case kCUTinyInt:
            return &kUTiny;
        case kCShort:
        case kCSShort:
            return &kShort;
        case kCUShort:
            return &kUShort;
        case kCLong:
        case kCSLong:
            return &kLong;
        case kCULong:
            return &kULong;
        case kCSBigInt:
            return &kBig;
        case kCUBigInt:
            return &kUBig;
        default:
            return nullptr;
    }
}

Err NumberToIntClient(const Number& n, const IntTarget& t, void* out) {
    uint64_t bits;
    if (n.isInt) {
        // A negative value is checked only against intMin and a positive one only against intMax,
        // so the unsigned cast is compared only when n.i is positive. For example, -1 fails an
        // unsigned type against intMin 0, and 300 fails SQL_C_TINYINT against 127.
        if (n.i < t.intMin || (n.i > 0 && static_cast<uint64_t>(n.i) > t.intMax))
            return Err::NumericValueOutOfRange;
        bits = static_cast<uint64_t>(n.i);
    } else {
        // The fraction is cut (with no message); the whole part must fit.
        const double x = std::trunc(n.d);
        if (!(x >= t.realMin && x <= t.realMax)) return Err::NumericValueOutOfRange;
        // A negative double goes through int64_t so that its two's-complement bits are kept. For
        // example, -3.7 truncates to -3, and SQL_C_TINYINT receives the byte 0xFD.
        bits = x < 0 ? static_cast<uint64_t>(static_cast<int64_t>(x)) : static_cast<uint64_t>(x);
    }
    // Only the low width bytes are stored. The range check above has already ensured that they
    // hold the whole value.
    switch (t.width) {
        case 1:
            Store(out, static_cast<uint8_t>(bits));
            break;
        case 2:
            Store(out, static_cast<uint16_t>(bits));
            break;
        case 4:
            Store(out, static_cast<uint32_t>(bits));
            break;
        default:
            Store(out, bits);
            break;
    }
    return Err::None;
}

// Delivers text (already trimmed) to a character, wide character or binary
// buffer, from *textOffset on when piecewise.
Err DeliverText(SQLSMALLINT cType, const char* text, size_t len, void* rgb, SQLLEN cbMax,
                SQLLEN* pcb, SQLLEN* textOffset);

// Delivers code page text to a character buffer in UTF-8: offsets and
// lengths count bytes of UTF-8, and a piece ends between characters.
Err DeliverUtf8(const char* text, size_t len, void* rgb, SQLLEN cbMax, SQLLEN* pcb,
                SQLLEN* textOffset) {
    // The whole text is recoded on every call, so offsets count UTF-8 bytes even though the code
    // page text may be shorter.
    const std::string utf8 = codepage::ToUtf8(text, len);
    size_t start = 0;
    // A negative offset counts as 0, and one past the end counts as the end. A call made after the
    // last piece therefore reports 0 remaining.
    if (textOffset) start = std::min<size_t>(*textOffset < 0 ? 0 : *textOffset, utf8.size());
    const size_t remaining = utf8.size() - start;
    *pcb = static_cast<SQLLEN>(remaining);
    if (!rgb) return Err::None;
    // One byte is kept for the terminating zero. With cbMax 0, nothing is copied and no zero is
    // written.
    const size_t room = cbMax > 0 ? static_cast<size_t>(cbMax) - 1 : 0;
    const size_t n = codepage::Utf8CutPoint(utf8.data() + start, remaining, room);
    std::memcpy(rgb, utf8.data() + start, n);
    if (cbMax > 0) static_cast<char*>(rgb)[n] = '\0';
    if (textOffset) *textOffset = static_cast<SQLLEN>(start + n);
    // For example, with 10 bytes left and cbMax 5, at most 4 bytes go out and textOffset moves by
    // the bytes actually copied. DataTruncated tells the client to call again for the rest.
    return n < remaining ? Err::DataTruncated : Err::None;
}

Err DeliverText(SQLSMALLINT cType, const char* text, size_t len, void* rgb, SQLLEN cbMax,
                SQLLEN* pcb, SQLLEN* textOffset) {
    // A wide buffer takes two bytes per character. Offsets and lengths exchanged with the client
    // are in bytes, so they are divided or multiplied by unit.
    const size_t unit = cType == kCWChar ? 2 : 1;
    size_t start = 0;
    if (textOffset) {
        SQLLEN off = *textOffset < 0 ? 0 : *textOffset;
        start = static_cast<size_t>(off) / unit;
        if (start > len) start = len;
    }
    const size_t remaining = len - start;
    *pcb = static_cast<SQLLEN>(remaining * unit);
    if (!rgb) return Err::None;
    // Room for characters: a terminating zero is added to text, not to binary.
    size_t room = 0;
    if (cbMax > 0) {
        room = static_cast<size_t>(cbMax) / unit;
        if (cType != kCBinary) room = room > 0 ? room - 1 : 0;
    }
    // For example, 10 characters into a wide buffer with cbMax 8 from offset 0: room is 8/2-1 = 3,
    // so three units and a zero unit are stored. *pcb is 20, the offset becomes 6, and
    // DataTruncated is returned.
    const size_t n = remaining < room ? remaining : room;
    if (cType == kCWChar) {
        // One wide unit per byte: lengths and offsets in units are the
        // text's own in bytes.
        codepage::Widen(text + start, n, rgb);
        // The zero unit goes right after the n units, and only when the buffer can hold at least
        // one unit.
        if (cbMax >= static_cast<SQLLEN>(unit)) codepage::StoreUnit(rgb, n, 0);
    } else {
        std::memcpy(rgb, text + start, n);
        // A binary delivery ends without a zero. Character text always gets one, even when n is 0.
        if (cType == kCChar && cbMax > 0) static_cast<char*>(rgb)[n] = '\0';
    }
    if (textOffset) *textOffset = static_cast<SQLLEN>((start + n) * unit);
    return n < remaining ? Err::DataTruncated : Err::None;
}

// Whether a number's text delivered to a character buffer would lose digits
// before its decimal point (sign and exponent count too): only fraction digits
// may be cut.
bool WholeDigitsCut(SQLSMALLINT cType, const char* text, size_t len, const void* rgb, SQLLEN cbMax,
                    const SQLLEN* textOffset) {
    // Only the first piece is checked. A call that asks only for the length never fails here.
    if (rgb == nullptr || (textOffset != nullptr && *textOffset > 0)) return false;
    const void* point = std::memchr(text, '.', len);
    size_t whole = point ? static_cast<size_t>(static_cast<const char*>(point) - text) : len;
    // With an exponent the whole text counts, since cutting any of it changes the number's size.
    // For example, "1.5e+20" into a 6-byte buffer fails.
    if (point != nullptr && std::memchr(text, 'e', len) != nullptr) whole = len;
    const size_t unit = cType == kCWChar ? 2 : 1;
    const size_t chars = cbMax > 0 ? static_cast<size_t>(cbMax) / unit : 0;
    const size_t room = chars > 0 ? chars - 1 : 0;
    // For example, "12345.678" into a 5-byte char buffer has 5 whole characters for 4 places, so
    // it fails. Into 7 bytes it goes out as "12345." with truncation.
    return whole > room;
}

// The text form of a value for SQL_C_CHAR and SQL_C_WCHAR, into buf (at least
// 400 bytes) or pointing into the value itself.
Err ValueText(const ValueView& v, char* buf, const char** text, size_t* len) {
    const char* data = static_cast<const char*>(v.data);
    Number n;
    if (ReadNumber(v, &n)) {
        if (n.isInt) {
            // buf has 400 bytes, far more than the text of any int64 needs.
            auto r = std::to_chars(buf, buf + 400, n.i);
            *len = static_cast<size_t>(r.ptr - buf);
        } else {
            // The column's decimals, or the shortest text that reads back as
            // the same number when it has no scale; the C locale's decimal
            // point whatever the client set.
            std::to_chars_result r;
            // For example, a DOUBLE of scale 2 holding 3.14159 gives "3.14". A FLOAT without a
            // scale is printed as a float, so 0.1f shows as "0.1" rather than the digits of its
            // widened double. A failed conversion leaves an empty text.
            if (v.scale > 0)
                r = std::to_chars(buf, buf + 400, n.d, std::chars_format::fixed,
                                  std::min<int>(v.scale, kMaxTextDecimals));
            else if (n.isFloat)
                r = std::to_chars(buf, buf + 400, static_cast<float>(n.d));
            else
                r = std::to_chars(buf, buf + 400, n.d);
            *len = r.ec == std::errc() ? static_cast<size_t>(r.ptr - buf) : 0;
        }
        *text = buf;
        return Err::None;
    }
    switch (v.sqlType) {
        case SQL_DATE:
        case SQL_TIME:
        case SQL_TIMESTAMP: {
            DateTimeParts p;
            bool hasDate, hasTime;
            // An invalid stored date or time fails the whole conversion instead of giving text.
            if (!BreakDown(v, &p, &hasDate, &hasTime)) return Err::DataDoesNotReferToTimeDate;
            int w = 0;
            // BreakDown sets hasDate and hasTime by type: TIMESTAMP gives both parts, DATE only
            // the date, and TIME only the time.
            if (hasDate && hasTime)
                w = std::snprintf(buf, 400, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day,
                                  p.hour, p.minute, p.second);
            else if (hasDate)
                w = std::snprintf(buf, 400, "%04d-%02d-%02d", p.year, p.month, p.day);
            else
                w = std::snprintf(buf, 400, "%02d:%02d:%02d", p.hour, p.minute, p.second);
            *text = buf;
            *len = static_cast<size_t>(w);
            return Err::None;
        }
        case SQL_LONGVARCHAR: {
            // A long text kept in a record is cut at the record's length.
            const size_t bound = v.length > 0 && v.length < kMaxLongText ? v.length : kMaxLongText;
            *text = data;
            *len = TrimmedLen(data, BoundedLen(data, bound));
            return Err::None;
        }
        // All other types are read as fixed-width text, up to v.length bytes or the first zero,
        // with trailing blanks dropped. The text points into the value itself.
        default:
            *text = data;
            *len = TrimmedLen(data, BoundedLen(data, v.length));
            return Err::None;
    }
}

void StoreDateStruct(void* out, const DateTimeParts& p) {
    DATE_STRUCT d{};
    d.year = static_cast<SQLSMALLINT>(p.year);
    d.month = static_cast<SQLUSMALLINT>(p.month);
    d.day = static_cast<SQLUSMALLINT>(p.day);
    // The struct is built locally and copied with memcpy, so out needs no alignment. The same
    // holds for the time and timestamp stores below.
    std::memcpy(out, &d, sizeof d);
}

void StoreTimeStruct(void* out, const DateTimeParts& p) {
    TIME_STRUCT t{};
    t.hour = static_cast<SQLUSMALLINT>(p.hour);
    t.minute = static_cast<SQLUSMALLINT>(p.minute);
    t.second = static_cast<SQLUSMALLINT>(p.second);
    std::memcpy(out, &t, sizeof t);
}

void StoreTimestampStruct(void* out, const DateTimeParts& p) {
    TIMESTAMP_STRUCT ts{};
    ts.year = static_cast<SQLSMALLINT>(p.year);
    ts.month = static_cast<SQLUSMALLINT>(p.month);
    ts.day = static_cast<SQLUSMALLINT>(p.day);
    ts.hour = static_cast<SQLUSMALLINT>(p.hour);
    ts.minute = static_cast<SQLUSMALLINT>(p.minute);
    ts.second = static_cast<SQLUSMALLINT>(p.second);
    // Stored times have whole seconds only, so the fraction is 0.
    ts.fraction = 0;
    std::memcpy(out, &ts, sizeof ts);
}

// The raw bytes of a value for SQL_C_BINARY.
Err DeliverBinary(const ValueView& v, void* rgb, SQLLEN cbMax, SQLLEN* pcb, SQLLEN* textOffset) {
    // This is big enough for the largest fixed result, a TIMESTAMP_STRUCT.
    unsigned char raw[sizeof(TIMESTAMP_STRUCT)];
    size_t n = 0;
    switch (v.sqlType) {
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_FLOAT:
        case kSqlReal:
        case SQL_DOUBLE:
            // Numbers go out as their stored bytes, StorageSize of them, for example 4 for an
            // INTEGER.
            n = StorageSize(v.sqlType);
            std::memcpy(raw, v.data, n);
            break;
        case SQL_DATE:
        case SQL_TIME:
        case SQL_TIMESTAMP: {
            DateTimeParts p;
            bool hasDate, hasTime;
            if (!BreakDown(v, &p, &hasDate, &hasTime)) return Err::DataDoesNotReferToTimeDate;
            // Date-time values are not sent as stored. They go out as the ODBC structures the
            // client would get for SQL_C_DATE, SQL_C_TIME and SQL_C_TIMESTAMP.
            if (v.sqlType == SQL_DATE) {
                StoreDateStruct(raw, p);
                n = sizeof(DATE_STRUCT);
            } else if (v.sqlType == SQL_TIME) {
                StoreTimeStruct(raw, p);
                n = sizeof(TIME_STRUCT);
            } else {
                StoreTimestampStruct(raw, p);
                n = sizeof(TIMESTAMP_STRUCT);
            }
            break;
        }
        // Text goes out as its characters with no terminating zero, piece by piece through
        // textOffset.
        default: {
            char buf[400];
            const char* text;
            size_t len;
            Err e = ValueText(v, buf, &text, &len);
            if (e != Err::None) return e;
            return DeliverText(kCBinary, text, len, rgb, cbMax, pcb, textOffset);
        }
    }
    // A fixed-size value is delivered whole or not at all.
    if (rgb && cbMax < static_cast<SQLLEN>(n)) return Err::NumericValueOutOfRange;
    *pcb = static_cast<SQLLEN>(n);
    if (rgb) std::memcpy(rgb, raw, n);
    return Err::None;
}

}  // namespace

// This is the client type used for SQL_C_DEFAULT. Every type not listed, including the narrow text
// types, gets SQL_C_CHAR.
SQLSMALLINT DefaultClientType(SQLSMALLINT sqlType) {
    switch (sqlType) {
        case SQL_TINYINT:
            return kCTinyInt;
        case SQL_INTEGER:
            return kCLong;
        case SQL_SMALLINT:
            return kCShort;
        case SQL_FLOAT:
        case kSqlReal:
            return kCFloat;
        case SQL_DOUBLE:
            return kCDouble;
        case SQL_DATE:
            return kCDate;
        case SQL_TIME:
            return kCTime;
        case SQL_TIMESTAMP:
            return kCTimestamp;
        case SQL_WCHAR:
        case SQL_WVARCHAR:
        case SQL_WLONGVARCHAR:
            return kCWChar;
        default:
            return kCChar;
    }
}

// ConvertToClient reports these sizes as the length of a fixed client type. 6 and 16 are the sizes
// of DATE_STRUCT/TIME_STRUCT and of TIMESTAMP_STRUCT. 0 marks variable-length types such as text
// and binary.
SQLLEN ClientTypeSize(SQLSMALLINT cType) {
    switch (CanonicalCType(cType)) {
        case kCTinyInt:
        case kCSTinyInt:
        case kCUTinyInt:
        case kCBit:
            return 1;
        case kCShort:
        case kCSShort:
        case kCUShort:
            return 2;
        case kCLong:
        case kCSLong:
        case kCULong:
        case kCFloat:
            return 4;
        case kCDouble:
        case kCSBigInt:
        case kCUBigInt:
            return 8;
        case kCDate:
        case kCTime:
            return 6;
        case kCTimestamp:
            return 16;
        default:
            return 0;
    }
}

// These are the byte widths of the internal forms: a DATE is a 16-bit day number, a TIME a 32-bit
// count of seconds, and a TIMESTAMP a double of seconds. 0 marks types without a fixed width.
uint32_t StorageSize(SQLSMALLINT sqlType) {
    switch (sqlType) {
        case SQL_TINYINT:
            return 1;
        case SQL_SMALLINT:
        case SQL_DATE:
            return 2;
        case SQL_INTEGER:
        case SQL_FLOAT:
        case kSqlReal:
        case SQL_TIME:
            return 4;
        case SQL_DOUBLE:
        case SQL_TIMESTAMP:
            return 8;
        default:
            return 0;
    }
}

// Only 32-bit and 64-bit unsigned buffers take a bookmark, and the 64-bit one gets it
// zero-extended. pcbValue may be null.
Err BookmarkToClient(uint32_t bookmark, SQLSMALLINT cType, void* rgbValue, SQLLEN* pcbValue) {
    if (cType == kCULong) {
        Store(rgbValue, bookmark);
        if (pcbValue) *pcbValue = 4;
    } else if (cType == kCUBigInt) {
        Store(rgbValue, static_cast<uint64_t>(bookmark));
        if (pcbValue) *pcbValue = 8;
    } else {
        return Err::ProgramTypeOutOfRange;
    }
    return Err::None;
}

// Reads a bookmark from a 32-bit or 64-bit unsigned client buffer; any other type gives
// ProgramTypeOutOfRange. For example, a 64-bit value of 2^32 becomes UINT32_MAX.
Err BookmarkFromClient(SQLSMALLINT cType, const void* src, uint32_t* bookmark) {
    if (cType == kCULong) {
        *bookmark = Load<uint32_t>(src);
    } else if (cType == kCUBigInt) {
        // Bookmarks are row positions: a value beyond 32 bits names no row.
        uint64_t v = Load<uint64_t>(src);
        *bookmark = v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v);
    } else {
        return Err::ProgramTypeOutOfRange;
    }
    return Err::None;
}

// Copies a text to a character buffer. SQL_NTS reads up to the zero, a positive length also stops
// at an earlier zero, and zero, other negative lengths and a null src all give an empty text.
// Trailing blanks are dropped, the result is zero-terminated, and a short dstMax gives
// DataTruncated.
Err CopyText(char* dst, SQLLEN dstMax, SQLLEN* pcb, const char* src, SQLLEN srcLen) {
    size_t len = 0;
    if (src) {
        if (srcLen == SQL_NTS)
            len = std::strlen(src);
        else if (srcLen > 0)
            len = BoundedLen(src, static_cast<size_t>(srcLen));
    }
    len = TrimmedLen(src, len);
    // scratch receives the length when the caller passes no pcb, because DeliverText always writes
    // it.
    SQLLEN scratch;
    return DeliverText(kCChar, src, len, dst, dstMax, pcb ? pcb : &scratch, nullptr);
}

Err ConvertToClient(const ValueView& v, SQLSMALLINT cType, void* rgbValue, SQLLEN cbValueMax,
                    SQLLEN* pcbValue, SQLLEN* textOffset, codepage::NarrowCharset charset) {
    // SQL_C_DEFAULT is resolved first and the ODBC 3 date codes second, so the switches below see
    // only the codes they list.
    if (cType == kCDefault) cType = DefaultClientType(v.sqlType);
    cType = CanonicalCType(cType);
    // The length is preset to the fixed size of the client type. The text and binary paths
    // overwrite it with the real length.
    SQLLEN scratch;
    SQLLEN* pcb = pcbValue ? pcbValue : &scratch;
    *pcb = ClientTypeSize(cType);

    // A value counts as NULL when it is flagged, when it has no data, when it is a DATE of day 0,
    // or when NoCalendarDay finds a day the client's calendar lacks.
    bool isNull = v.indicator == SQL_NULL_DATA || v.data == nullptr;
    if (!isNull && v.sqlType == SQL_DATE && Load<uint16_t>(v.data) == 0) isNull = true;
    if (!isNull && NoCalendarDay(v)) isNull = true;
    if (isNull) {
        *pcb = SQL_NULL_DATA;
        // A NULL still leaves an empty string in a text buffer with room for the terminator: one
        // byte for char, two for wide.
        if (rgbValue && cType == kCChar && cbValueMax > 0) static_cast<char*>(rgbValue)[0] = 0;
        if (rgbValue && cType == kCWChar && cbValueMax >= 2) std::memset(rgbValue, 0, 2);
        return Err::None;
    }

    // Fixed-size results need a buffer; text results may ask for the length alone.
    if (!rgbValue && cType != kCChar && cType != kCWChar && cType != kCBinary)
        return Err::NullPointer;

    // All integer client types share one path. A source that is not a number, including a date or
    // time, fails there.
    if (const IntTarget* t = IntTargetFor(cType)) {
        Number n;
        if (!ReadNumber(v, &n)) return Err::CannotConvertNonNumericData;
        return NumberToIntClient(n, *t, rgbValue);
    }

    switch (cType) {
        case kCBit: {
            Number n;
            if (!ReadNumber(v, &n)) return Err::CannotConvertNonNumericData;
            // Any non-zero number gives 1, even 0.2, and the bit type takes no range check.
            bool nonZero = n.isInt ? n.i != 0 : n.d != 0;
            Store<uint8_t>(rgbValue, nonZero ? 1 : 0);
            return Err::None;
        }
        case kCFloat: {
            Number n;
            if (!ReadNumber(v, &n)) return Err::CannotConvertNonNumericData;
            double d = n.AsDouble();
            // Finite doubles beyond the float range fail. Infinities and NaN pass through the cast
            // unchanged.
            if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
                return Err::NumericValueOutOfRange;
            Store(rgbValue, static_cast<float>(d));
            return Err::None;
        }
        case kCDouble: {
            Number n;
            if (!ReadNumber(v, &n)) return Err::CannotConvertNonNumericData;
            Store(rgbValue, n.AsDouble());
            return Err::None;
        }
        case kCDate:
        case kCTime:
        case kCTimestamp: {
            // Only date-time sources convert here. A number sent to SQL_C_DATE gives
            // CannotConvertDataType, not a day number.
            if (v.sqlType != SQL_DATE && v.sqlType != SQL_TIME && v.sqlType != SQL_TIMESTAMP)
                return Err::CannotConvertDataType;
            DateTimeParts p;
            bool hasDate, hasTime;
            if (!BreakDown(v, &p, &hasDate, &hasTime)) return Err::DataDoesNotReferToTimeDate;
            // A DATE cannot fill SQL_C_TIME, and a TIME cannot fill SQL_C_DATE. A TIMESTAMP fills
            // all three, dropping its time for a date and its date for a time.
            if (cType == kCDate) {
                if (!hasDate) return Err::CannotConvertDataType;
                StoreDateStruct(rgbValue, p);
            } else if (cType == kCTime) {
                if (!hasTime) return Err::CannotConvertDataType;
                StoreTimeStruct(rgbValue, p);
            } else {
                if (!hasDate) {  // a time of day alone stands for today
                    Ymd today = DayToYmd(store::TodayNumber());
                    p.year = today.year;
                    p.month = today.month;
                    p.day = today.day;
                }
                StoreTimestampStruct(rgbValue, p);
            }
            return Err::None;
        }
        case kCBinary:
            return DeliverBinary(v, rgbValue, cbValueMax, pcb, textOffset);
        case kCChar:
        case kCWChar: {
            char buf[400];
            const char* text;
            size_t len;
            Err e = ValueText(v, buf, &text, &len);
            if (e != Err::None) return e;
            // Numbers are checked for lost whole digits on the text already made. Text of any
            // other type is only truncated.
            Number n;
            if (ReadNumber(v, &n) &&
                WholeDigitsCut(cType, text, len, rgbValue, cbValueMax, textOffset))
                return Err::NumericValueOutOfRange;
            // With a UTF-8 narrow charset, the code page text is recoded. Wide buffers and code
            // page clients take the bytes through DeliverText.
            if (cType == kCChar && charset == codepage::NarrowCharset::Utf8)
                return DeliverUtf8(text, len, rgbValue, cbValueMax, pcb, textOffset);
            return DeliverText(cType, text, len, rgbValue, cbValueMax, pcb, textOffset);
        }
        default:
            return Err::CannotConvertDataType;
    }
}

// ---------------------------------------------------------------------------
// Rounding, date and time literals.

double RoundDecimal(double x, int places) {
    // Scaling makes the wanted decimals the whole part; for example, places 7 turns 1.23456789
    // into 12345678.9. An infinite or too-large product returns x unchanged.
    double s = std::pow(10.0, places);
    double t = x * s;
    // Beyond 2^52 a double has no fraction left to round.
    if (!std::isfinite(t) || std::fabs(t) >= 4503599627370496.0) return x;
    t = t >= 0 ? t + 0.51 : t - 0.49;
    return std::trunc(t) / s;
}

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Skips the escape opener: "{" then "ts", "t" or "d", an optional blank and an
// optional apostrophe. Leading blanks and a bare apostrophe are skipped too.
size_t SkipOpener(const char* s, size_t len) {
    // For example, "{ts '" is skipped as the brace, "ts", the blank and the apostrophe, leaving i
    // at the first digit. Letters match in either case, and plain digits leave i at 0.
    size_t i = 0;
    while (i < len && s[i] == ' ') ++i;
    if (i < len && s[i] == '{') {
        ++i;
        // "ts" is tested before "t" so that the "s" is not left over for the date parser.
        if (i + 1 < len && (s[i] == 't' || s[i] == 'T') && (s[i + 1] == 's' || s[i + 1] == 'S'))
            i += 2;
        else if (i < len && (s[i] == 't' || s[i] == 'T' || s[i] == 'd' || s[i] == 'D'))
            ++i;
        if (i < len && s[i] == ' ') ++i;
    }
    if (i < len && s[i] == '\'') ++i;
    return i;
}

// Reads 1..maxDigits decimal digits from s[i]; false when there is none.
bool ReadDigits(const char* s, size_t len, size_t* i, int maxDigits, int* value) {
    // At most maxDigits digits are read, so a longer run stops mid-number. The caller's next check
    // then finds a digit or a wrong separator there.
    int v = 0, n = 0;
    while (*i < len && IsDigit(s[*i]) && n < maxDigits) {
        v = v * 10 + (s[*i] - '0');
        ++*i;
        ++n;
    }
    *value = v;
    return n > 0;
}

// A date after the opener, from position i; leaves i after the day.
bool ParseDateAt(const char* s, size_t len, size_t* pos, DateTimeParts* out) {
    size_t i = *pos;
    const size_t start = i;
    int y, m, d;
    // The year takes 1 to 4 digits as written, and a two-digit year is not widened.
    // DayNumberForDate later maps any year before 1970 to 0.
    if (!ReadDigits(s, len, &i, 4, &y)) return false;
    // The first separator within the first 5 characters, the second within 3
    // characters after the first.
    if (i >= len || (s[i] != '-' && s[i] != '/') || i - start > 4) return false;
    // Each separator may be '-' or '/', and the two need not match.
    const size_t sep1 = i++;
    if (!ReadDigits(s, len, &i, 2, &m)) return false;
    if (i >= len || (s[i] != '-' && s[i] != '/') || i - sep1 > 3) return false;
    ++i;
    if (!ReadDigits(s, len, &i, 2, &d)) return false;
    // A third digit after the day fails the date, for example a day written as 123.
    if (i < len && IsDigit(s[i])) return false;
    // The day is checked against the length of that month in that year, so the 31st of a 30-day
    // month fails here.
    if (m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return false;
    out->year = y;
    out->month = m;
    out->day = d;
    *pos = i;
    return true;
}

bool ParseTimeAt(const char* s, size_t len, size_t* pos, DateTimeParts* out) {
    size_t i = *pos;
    int h, m, sec;
    // Each part takes one or two digits, so 9:5:7 reads as 09:05:07. An hour above 23, or a minute
    // or second above 59, fails.
    if (!ReadDigits(s, len, &i, 2, &h)) return false;
    if (i >= len || s[i] != ':') return false;
    ++i;
    if (!ReadDigits(s, len, &i, 2, &m)) return false;
    if (i >= len || s[i] != ':') return false;
    ++i;
    if (!ReadDigits(s, len, &i, 2, &sec)) return false;
    if (i < len && IsDigit(s[i])) return false;
    if (h > 23 || m > 59 || sec > 59) return false;
    out->hour = h;
    out->minute = m;
    out->second = sec;
    *pos = i;
    return true;
}

// What may follow a literal: a fraction of a second (timestamps), the closing
// apostrophe and brace, blanks.
bool OnlyClosingFollows(const char* s, size_t len, size_t i, bool allowFraction) {
    // Fraction digits are skipped, not kept, because the stored value has whole seconds only.
    if (allowFraction && i < len && s[i] == '.') {
        ++i;
        while (i < len && IsDigit(s[i])) ++i;
    }
    // The closing marks are optional but must come in this order: apostrophe, blanks, brace,
    // blanks. Anything else left over fails.
    if (i < len && s[i] == '\'') ++i;
    while (i < len && s[i] == ' ') ++i;
    if (i < len && s[i] == '}') ++i;
    while (i < len && s[i] == ' ') ++i;
    return i == len;
}

}  // namespace

bool ParseDateLiteral(const char* text, size_t len, DateTimeParts* out) {
    size_t i = SkipOpener(text, len);
    DateTimeParts p;
    if (!ParseDateAt(text, len, &i, &p)) return false;
    // A time part after a blank is allowed (and ignored) for a date.
    if (!OnlyClosingFollows(text, len, i, false) && !(i < len && text[i] == ' ')) return false;
    // Only the date fields of out are written, so its time fields keep what the caller had.
    out->year = p.year;
    out->month = p.month;
    out->day = p.day;
    return true;
}

bool ParseTimeLiteral(const char* text, size_t len, DateTimeParts* out) {
    size_t i = SkipOpener(text, len);
    DateTimeParts p;
    if (!ParseTimeAt(text, len, &i, &p) || !OnlyClosingFollows(text, len, i, true)) return false;
    // Only the time fields of out are written, so its date fields keep what the caller had.
    out->hour = p.hour;
    out->minute = p.minute;
    out->second = p.second;
    return true;
}

Err ParseTimestampLiteral(const char* text, size_t len, DateTimeParts* out) {
    size_t i = SkipOpener(text, len);
    DateTimeParts p;
    if (!ParseDateAt(text, len, &i, &p)) return Err::InvalidDateFormat;
    // A blank after the date may start a time. Any non-digits are skipped up to the first digit,
    // and a time found there must be valid and end the text, or the result is InvalidTimeFormat.
    if (i < len && text[i] == ' ') {
        size_t j = i;
        while (j < len && !IsDigit(text[j])) ++j;
        if (j < len) {
            if (!ParseTimeAt(text, len, &j, &p) || !OnlyClosingFollows(text, len, j, true))
                return Err::InvalidTimeFormat;
            i = j;
        }
    }
    // Without a time, only a fraction and the closing marks may follow the date. Anything else
    // gives InvalidDateFormat.
    if (!OnlyClosingFollows(text, len, i, true)) return Err::InvalidDateFormat;
    *out = p;
    return Err::None;
}

uint16_t DayNumberForDate(int year, int month, int day) {
    // Day numbers run from 1970-01-01 (1) to 2149-06-04 (65535).
    const long ymd = static_cast<long>(year) * 10000 + month * 100 + day;
    // Packing as year*10000+month*100+day gives one number in date order, so each end takes a
    // single comparison. Any date in 1969 packs below 19700101 and gives 0, the DATE value that
    // ConvertToClient hands out as NULL.
    if (ymd < 19700101) return 0;
    if (ymd >= 21490604) return 65535;
    store::DateComponents c;
    c.year = static_cast<uint16_t>(year);
    c.month = static_cast<uint16_t>(month);
    c.day = static_cast<uint16_t>(day);
    return store::DateComponentsToNumber(c);
}

bool FormatDate(uint16_t dayNumber, char* out) {
    // Day 0 has no date and writes nothing. Otherwise out must hold 11 bytes: 10 characters and a
    // zero.
    if (dayNumber == 0) return false;
    Ymd d = DayToYmd(dayNumber);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    std::memcpy(out, text, 11);  // a day number's date is always 10 characters
    return true;
}

bool FormatTime(uint32_t seconds, char* out) {
    // A count of seconds of a whole day or more writes nothing. Otherwise out must hold 9 bytes,
    // hh:mm:ss and its zero; for example, 3661 gives 01:01:01.
    if (seconds >= kSecondsPerDay) return false;
    std::snprintf(out, 9, "%02u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return true;
}

// ---------------------------------------------------------------------------
// From client.

namespace {

// A client value decoded from its C type.
struct ClientValue {
    // kind tells which of the fields below carries the value. DecodeClient sets it, and each
    // target converter switches on it.
    enum Kind { Text, Int, Real, Date, Time, Timestamp, Bytes } kind = Text;
    // One byte beyond kMaxClientText holds the terminating zero of the longest text.
    char text[kMaxClientText + 1] = {};  // Text: trimmed, zero-terminated
    size_t textLen = 0;
    int64_t i = 0;
    // Above INT64_MAX the value cannot go in i, so it is kept in d, rounded to a multiple of 2048
    // at that size.
    bool hugeUnsigned = false;  // an unsigned 64-bit value above INT64_MAX (in d)
    double d = 0;
    bool isFloat = false;
    DateTimeParts dt;
    // The bytes are not copied, so the client's buffer is read in place during the conversion.
    const void* bytes = nullptr;  // Bytes: the client's binary value
    size_t bytesLen = 0;
    char32_t unrepresentable = 0;  // a wide text's character the code page has no byte for
};

// A UTF-8 text of srcLen bytes (or to its zero), converted to the code page:
// at most the longest client text, trimmed.
Err DecodeUtf8Client(const void* src, SQLLEN srcLen, ClientValue* cv) {
    const char* s = static_cast<const char*>(src);
    // A code page character may take up to kMaxUtf8Bytes in UTF-8, so this many input bytes can
    // still fill kMaxClientText characters.
    constexpr size_t kMaxBytes = kMaxClientText * codepage::kMaxUtf8Bytes;
    size_t n;
    // Both SQL_NTS and an explicit length stop at an earlier zero and at kMaxBytes. Other negative
    // lengths are refused.
    if (srcLen == SQL_NTS)
        n = BoundedLen(s, kMaxBytes);
    else if (srcLen >= 0)
        n = BoundedLen(s, std::min<size_t>(static_cast<size_t>(srcLen), kMaxBytes));
    else
        return Err::InvalidStringOrBufferLength;
    const codepage::NarrowResult r = codepage::NarrowUtf8(s, n, cv->text, kMaxClientText);
    // A character the code page lacks fails the whole value. It is kept in cv, and
    // ConvertFromClient copies it to out.
    if (!r.ok) {
        cv->unrepresentable = r.unrepresentable;
        return Err::CharacterNotRepresentable;
    }
    const size_t len = TrimmedLen(cv->text, r.length);
    cv->text[len] = 0;
    cv->textLen = len;
    cv->kind = ClientValue::Text;
    return Err::None;
}

Err DecodeClient(SQLSMALLINT cType, const void* src, SQLLEN srcLen, ClientValue* cv,
                 codepage::NarrowCharset charset) {
    // UTF-8 applies to SQL_C_CHAR only; wide text is always read as wide units.
    if (cType == kCChar && charset == codepage::NarrowCharset::Utf8)
        return DecodeUtf8Client(src, srcLen, cv);
    switch (cType) {
        case kCChar: {
            const char* s = static_cast<const char*>(src);
            size_t n;
            // Text longer than kMaxClientText is cut there without an error, and then trailing
            // blanks are dropped. For example, a length of 5 on "ab", a blank, a zero byte and "x"
            // keeps "ab".
            if (srcLen == SQL_NTS)
                n = BoundedLen(s, kMaxClientText);
            else if (srcLen >= 0)
                n = BoundedLen(s, std::min<size_t>(static_cast<size_t>(srcLen), kMaxClientText));
            else
                return Err::InvalidStringOrBufferLength;
            n = TrimmedLen(s, n);
            std::memcpy(cv->text, s, n);
            cv->text[n] = 0;
            cv->textLen = n;
            cv->kind = ClientValue::Text;
            return Err::None;
        }
        case kCWChar: {
            // The length is in bytes; the text ends at a zero unit within it.
            size_t units;
            // srcLen counts bytes and is divided by codepage::kUnitBytes, so a trailing partial
            // unit is ignored. The text also ends at a zero unit.
            if (srcLen == SQL_NTS)
                units = codepage::UnitLength(src, kMaxClientText);
            else if (srcLen >= 0)
                units = codepage::UnitLength(
                    src, std::min<size_t>(static_cast<size_t>(srcLen) / codepage::kUnitBytes,
                                          kMaxClientText));
            else
                return Err::InvalidStringOrBufferLength;
            const codepage::NarrowResult r = codepage::Narrow(src, units, cv->text);
            if (!r.ok) {
                cv->unrepresentable = r.unrepresentable;
                return Err::CharacterNotRepresentable;
            }
            size_t n = TrimmedLen(cv->text, r.length);
            cv->text[n] = 0;
            cv->textLen = n;
            cv->kind = ClientValue::Text;
            return Err::None;
        }
        case kCBinary:
            // A binary value needs an explicit length; SQL_NTS and other negative values are
            // refused.
            if (srcLen < 0) return Err::InvalidStringOrBufferLength;
            cv->kind = ClientValue::Bytes;
            cv->bytes = src;
            cv->bytesLen = static_cast<size_t>(srcLen);
            return Err::None;
        // Any non-zero byte reads as 1.
        case kCBit:
            cv->kind = ClientValue::Int;
            cv->i = Load<uint8_t>(src) != 0;
            return Err::None;
        case kCTinyInt:
        case kCSTinyInt:
            cv->kind = ClientValue::Int;
            cv->i = Load<int8_t>(src);
            return Err::None;
        case kCUTinyInt:
            cv->kind = ClientValue::Int;
            cv->i = Load<uint8_t>(src);
            return Err::None;
        case kCShort:
        case kCSShort:
            cv->kind = ClientValue::Int;
            cv->i = Load<int16_t>(src);
            return Err::None;
        case kCUShort:
            cv->kind = ClientValue::Int;
            cv->i = Load<uint16_t>(src);
            return Err::None;
        case kCLong:
        case kCSLong:
            cv->kind = ClientValue::Int;
            cv->i = Load<int32_t>(src);
            return Err::None;
        case kCULong:
            cv->kind = ClientValue::Int;
            cv->i = Load<uint32_t>(src);
            return Err::None;
        case kCSBigInt:
            cv->kind = ClientValue::Int;
            cv->i = Load<int64_t>(src);
            return Err::None;
        case kCUBigInt: {
            uint64_t u = Load<uint64_t>(src);
            cv->kind = ClientValue::Int;
            // Values above INT64_MAX go to d with hugeUnsigned set. ToIntegerTarget refuses them,
            // and ToRealTarget takes d.
            if (u > static_cast<uint64_t>(INT64_MAX)) {
                cv->hugeUnsigned = true;
                cv->d = static_cast<double>(u);
            } else {
                cv->i = static_cast<int64_t>(u);
            }
            return Err::None;
        }
        case kCFloat:
            cv->kind = ClientValue::Real;
            cv->isFloat = true;
            cv->d = Load<float>(src);
            return Err::None;
        case kCDouble:
            cv->kind = ClientValue::Real;
            cv->d = Load<double>(src);
            return Err::None;
        // Struct fields are copied unchecked. The date, time and timestamp targets validate them
        // with ValidDate and ValidTime.
        case kCDate: {
            DATE_STRUCT d = Load<DATE_STRUCT>(src);
            cv->kind = ClientValue::Date;
            cv->dt.year = d.year;
            cv->dt.month = d.month;
            cv->dt.day = d.day;
            return Err::None;
        }
        case kCTime: {
            TIME_STRUCT t = Load<TIME_STRUCT>(src);
            cv->kind = ClientValue::Time;
            cv->dt.hour = t.hour;
            cv->dt.minute = t.minute;
            cv->dt.second = t.second;
            return Err::None;
        }
        case kCTimestamp: {
            TIMESTAMP_STRUCT t = Load<TIMESTAMP_STRUCT>(src);
            cv->kind = ClientValue::Timestamp;
            cv->dt.year = t.year;
            cv->dt.month = t.month;
            cv->dt.day = t.day;
            cv->dt.hour = t.hour;
            cv->dt.minute = t.minute;
            cv->dt.second = t.second;
            return Err::None;
        }
        default:
            return Err::CannotConvertNonNumericData;
    }
}

bool ValidDate(const DateTimeParts& p) {
    // Only the month and day are checked. The year is whatever the client sent, and
    // DayNumberForDate clamps it later.
    return p.month >= 1 && p.month <= 12 && p.day >= 1 && p.day <= DaysInMonth(p.year, p.month);
}
bool ValidTime(const DateTimeParts& p) {
    return p.hour >= 0 && p.hour <= 23 && p.minute >= 0 && p.minute <= 59 && p.second >= 0 &&
           p.second <= 59;
}
// For example, 01:01:01 gives 3661. With valid parts the result stays below 86400.
uint32_t SecondsOf(const DateTimeParts& p) {
    return static_cast<uint32_t>(p.hour * 3600 + p.minute * 60 + p.second);
}

// Integer text: optional blanks, an optional sign, digits. An empty text reads
// as 0. Returns false when the text is no integer; *overflow when it is one
// beyond any 64-bit range.
bool ReadIntegerText(const char* s, size_t n, int64_t* value, bool* overflow) {
    size_t i = 0;
    *overflow = false;
    while (i < n && s[i] == ' ') ++i;
    // A text that is empty or all blanks reads as 0, not as NULL.
    if (i == n) {
        *value = 0;
        return true;
    }
    bool neg = false;
    if (s[i] == '+' || s[i] == '-') neg = s[i++] == '-';
    // A sign with no digits after it is not an integer.
    if (i == n) return false;
    uint64_t v = 0;
    for (; i < n; ++i) {
        // Inner blanks or any other non-digit make the text no integer, and ToIntegerTarget then
        // stores NULL.
        if (!IsDigit(s[i])) return false;
        // The flag is raised before v*10+9 could pass UINT64_MAX. The loop keeps going, so a later
        // non-digit still makes the text no integer.
        if (v > (UINT64_MAX - 9) / 10) *overflow = true;
        v = v * 10 + static_cast<uint64_t>(s[i] - '0');
    }
    // A magnitude above INT64_MAX counts as overflow for either sign, so -9223372036854775808 is
    // refused too. No target takes more than 32 bits anyway.
    if (*overflow || v > static_cast<uint64_t>(INT64_MAX)) {
        *overflow = true;
        return true;
    }
    *value = neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    return true;
}

// Decimal text: optional blanks and sign, digits with an optional point, an
// optional exponent. False when the text is no number.
bool ReadDecimalText(const char* s, size_t n, double* value) {
    size_t i = 0;
    while (i < n && s[i] == ' ') ++i;
    bool neg = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    // The first character after the sign must be a digit or a point, which keeps out inf, nan and
    // a second sign. For example, ".5" reads as 0.5, while "+-1" fails.
    if (i == n || !(IsDigit(s[i]) || s[i] == '.')) return false;
    // from_chars reads digits, a point and an exponent, never a sign or "inf".
    double v = 0;
    auto r = std::from_chars(s + i, s + n, v, std::chars_format::general);
    // A value too large for a double becomes infinity, and ToRealTarget then reports it as
    // NumericValueOutOfRange.
    if (r.ec == std::errc::result_out_of_range) {
        v = std::numeric_limits<double>::infinity();
    } else if (r.ec != std::errc()) {
        return false;
    }
    // Anything after the number, as in "12abc", makes the whole text no number.
    if (r.ptr != s + n) return false;
    *value = neg ? -v : v;
    return true;
}

// Formats a non-text client value as text for a text target.
size_t ClientValueText(const ClientValue& cv, char* buf, size_t size) {
    switch (cv.kind) {
        case ClientValue::Int: {
            // An unsigned value above INT64_MAX is printed from its double, so its low digits may
            // differ from what the client sent.
            if (cv.hugeUnsigned)
                return static_cast<size_t>(
                    std::snprintf(buf, size, "%llu", static_cast<unsigned long long>(cv.d)));
            auto r = std::to_chars(buf, buf + size, cv.i);
            return static_cast<size_t>(r.ptr - buf);
        }
        case ClientValue::Real: {
            // Prints the shortest text that reads back as the same number. A SQL_C_FLOAT is
            // printed as a float, so 0.1f shows as 0.1, and a failed conversion gives an empty
            // text.
            auto r = cv.isFloat ? std::to_chars(buf, buf + size, static_cast<float>(cv.d))
                                : std::to_chars(buf, buf + size, cv.d);
            return r.ec == std::errc() ? static_cast<size_t>(r.ptr - buf) : 0;
        }
        // Date and time structs are printed as given, without checking their fields.
        case ClientValue::Date:
            return static_cast<size_t>(
                std::snprintf(buf, size, "%04d-%02d-%02d", cv.dt.year, cv.dt.month, cv.dt.day));
        case ClientValue::Time:
            return static_cast<size_t>(
                std::snprintf(buf, size, "%02d:%02d:%02d", cv.dt.hour, cv.dt.minute, cv.dt.second));
        case ClientValue::Timestamp:
            return static_cast<size_t>(std::snprintf(buf, size, "%04d-%02d-%02d %02d:%02d:%02d",
                                                     cv.dt.year, cv.dt.month, cv.dt.day, cv.dt.hour,
                                                     cv.dt.minute, cv.dt.second));
        default:
            return 0;
    }
}

Err ToIntegerTarget(const ClientValue& cv, const ConvertTarget& t, ConvertedValue* out) {
    // Each type takes its signed range: -128..127, -32768..32767, 32 bits.
    int64_t lo, hi;
    double realLo, realHi;
    // Any target type other than TINYINT or SMALLINT is taken as INTEGER here, with its 32-bit
    // range.
    switch (t.sqlType) {
        case SQL_TINYINT:
            lo = -128;
            hi = 127;
            realLo = -128;
            realHi = 127;
            break;
        case SQL_SMALLINT:
            lo = -32768;
            hi = 32767;
            realLo = -32768;
            realHi = 32767;
            break;
        default:
            lo = INT32_MIN;
            hi = INT32_MAX;
            realLo = INT32_MIN;
            realHi = INT32_MAX;
            break;
    }
    int64_t v;
    switch (cv.kind) {
        case ClientValue::Int:
            // A value out of range fails instead of wrapping; for example, 200 for a TINYINT
            // fails.
            if (cv.hugeUnsigned || cv.i < lo || cv.i > hi) return Err::CannotTruncateNumericData;
            v = cv.i;
            break;
        case ClientValue::Real: {
            // The fraction is dropped without a message, so 127.9 fits a TINYINT as 127 and -128.5
            // fits as -128.
            double x = std::trunc(cv.d);
            if (!(x >= realLo && x <= realHi)) return Err::CannotTruncateNumericData;
            v = static_cast<int64_t>(x);
            break;
        }
        case ClientValue::Text: {
            bool overflow;
            if (!ReadIntegerText(cv.text, cv.textLen, &v, &overflow)) {
                // Text that is no number gives a null value, not an error.
                out->value = t.storage;
                out->indicator = SQL_NULL_DATA;
                return Err::None;
            }
            // For example, the text "300" fits a SMALLINT but gives CannotTruncateNumericData for
            // a TINYINT.
            if (overflow || v < lo || v > hi) return Err::CannotTruncateNumericData;
            break;
        }
        default:
            return Err::CannotConvertNonNumericData;
    }
    switch (t.sqlType) {
        case SQL_TINYINT:
            // After the range check, the narrowing casts keep the value exactly; a TINYINT of -1
            // is stored as the byte 0xFF.
            Store(t.storage, static_cast<uint8_t>(v));
            break;
        case SQL_SMALLINT:
            Store(t.storage, static_cast<uint16_t>(v));
            break;
        default:
            Store(t.storage, static_cast<int32_t>(v));
            break;
    }
    out->value = t.storage;
    // The indicator is the stored width: 1, 2 or 4.
    out->indicator = static_cast<int32_t>(StorageSize(t.sqlType));
    return Err::None;
}

Err ToRealTarget(const ClientValue& cv, const ConvertTarget& t, ConvertedValue* out) {
    double x;
    switch (cv.kind) {
        case ClientValue::Int:
            x = cv.hugeUnsigned ? cv.d : static_cast<double>(cv.i);
            break;
        case ClientValue::Real:
            x = cv.d;
            break;
        case ClientValue::Text:
            // Text that is not a number stores NULL, as it does for integer targets.
            if (!ReadDecimalText(cv.text, cv.textLen, &x)) {
                out->value = t.storage;
                out->indicator = SQL_NULL_DATA;
                return Err::None;
            }
            break;
        default:
            return Err::CannotConvertNonNumericData;
    }
    // NaN and infinities fail for both widths, and this includes text too large for a double.
    if (!std::isfinite(x)) return Err::NumericValueOutOfRange;
    if (t.sqlType == SQL_DOUBLE) {
        // DOUBLE columns keep 7 decimals, and RoundDecimal leaves values too large to scale as
        // they are.
        Store(t.storage, RoundDecimal(x, 7));
    } else {
        // FLOAT and REAL are stored as 32-bit floats, after the same float-range bound that
        // ConvertToClient applies for SQL_C_FLOAT.
        if (std::fabs(x) > std::numeric_limits<float>::max()) return Err::NumericValueOutOfRange;
        Store(t.storage, static_cast<float>(x));
    }
    out->value = t.storage;
    out->indicator = static_cast<int32_t>(StorageSize(t.sqlType));
    return Err::None;
}

Err ToDateTarget(const ClientValue& cv, const ConvertTarget& t, ConvertedValue* out) {
    DateTimeParts p;
    switch (cv.kind) {
        case ClientValue::Text:
            if (!ParseDateLiteral(cv.text, cv.textLen, &p)) return Err::InvalidDateFormat;
            break;
        case ClientValue::Date:
        // A TIMESTAMP struct gives its date, and its time is dropped.
        case ClientValue::Timestamp:
            p = cv.dt;
            if (!ValidDate(p)) return Err::InvalidDateFormat;
            break;
        case ClientValue::Time:
            return Err::DataDoesNotReferToTimeDate;
        default:
            return Err::CannotConvertNonNumericData;
    }
    // A valid date outside the day number range is clamped by DayNumberForDate to 0 or 65535
    // rather than refused.
    Store(t.storage, DayNumberForDate(p.year, p.month, p.day));
    out->value = t.storage;
    out->indicator = 2;
    return Err::None;
}

Err ToTimeTarget(const ClientValue& cv, const ConvertTarget& t, ConvertedValue* out) {
    DateTimeParts p;
    switch (cv.kind) {
        case ClientValue::Text:
            if (!ParseTimeLiteral(cv.text, cv.textLen, &p)) return Err::InvalidTimeFormat;
            break;
        case ClientValue::Time:
        case ClientValue::Timestamp:
            // A TIMESTAMP struct gives its time of day, and its date is dropped. ValidTime keeps
            // SecondsOf below 86400.
            p = cv.dt;
            if (!ValidTime(p)) return Err::InvalidTimeFormat;
            break;
        case ClientValue::Date:
            return Err::DataDoesNotReferToTimeDate;
        default:
            return Err::CannotConvertNonNumericData;
    }
    // For example, 23:59:59 stores 86399.
    Store(t.storage, SecondsOf(p));
    out->value = t.storage;
    out->indicator = 4;
    return Err::None;
}

Err ToTimestampTarget(const ClientValue& cv, const ConvertTarget& t, ConvertedValue* out) {
    DateTimeParts p;
    switch (cv.kind) {
        case ClientValue::Text: {
            Err e = ParseTimestampLiteral(cv.text, cv.textLen, &p);
            if (e != Err::None) return e;
            break;
        }
        case ClientValue::Date:
            p = cv.dt;
            if (!ValidDate(p)) return Err::InvalidDateFormat;
            break;
        case ClientValue::Time: {
            p = cv.dt;
            if (!ValidTime(p)) return Err::InvalidTimeFormat;
            // A time alone is placed on today's date, as ConvertToClient also does for
            // SQL_C_TIMESTAMP.
            Ymd today = DayToYmd(store::TodayNumber());
            p.year = today.year;
            p.month = today.month;
            p.day = today.day;
            break;
        }
        case ClientValue::Timestamp:
            p = cv.dt;
            if (!ValidDate(p)) return Err::InvalidDateFormat;
            if (!ValidTime(p)) return Err::InvalidTimeFormat;
            break;
        default:
            return Err::CannotConvertNonNumericData;
    }
    // The result is the day number times 86400 plus the time of day. For example, day 2 at
    // 01:01:01 gives 176461, which SplitTimestamp splits back into the same parts.
    double v = static_cast<double>(DayNumberForDate(p.year, p.month, p.day)) * kSecondsPerDay +
               SecondsOf(p);
    Store(t.storage, v);
    out->value = t.storage;
    out->indicator = 8;
    return Err::None;
}

Err ToTextTarget(const ClientValue& cv, const ConvertTarget& t, ConvertedValue* out) {
    char buf[64];
    const char* text;
    size_t n;
    if (cv.kind == ClientValue::Text) {
        text = cv.text;
        n = cv.textLen;
    } else if (cv.kind == ClientValue::Bytes) {
        text = static_cast<const char*>(cv.bytes);
        // Binary bytes are read as text up to a zero or kMaxClientText bytes, then trimmed.
        n = TrimmedLen(text, BoundedLen(text, std::min(cv.bytesLen, kMaxClientText)));
    } else {
        text = buf;
        // Numbers, dates and times are printed by ClientValueText into this 64-byte buffer.
        n = ClientValueText(cv, buf, sizeof buf);
    }
    // At most the column's length (when the target has one) and what fits.
    size_t max = t.storageSize - 1;
    // For example, with storageSize 11 and column length 6, "abc   defg" is cut to 6 bytes and
    // then trimmed, storing "abc" with indicator 3.
    if (t.length > 0 && t.length < max) max = t.length;
    if (n > max) n = TrimmedLen(text, max);
    // memmove tolerates text and storage overlapping.
    std::memmove(t.storage, text, n);
    static_cast<char*>(t.storage)[n] = 0;
    out->value = t.storage;
    out->indicator = static_cast<int32_t>(n);
    return Err::None;
}

}  // namespace

Err ConvertFromClient(SQLSMALLINT cType, const void* src, SQLLEN srcLen, const ConvertTarget& t,
                      ConvertedValue* out, codepage::NarrowCharset charset) {
    // Here SQL_C_DEFAULT takes its meaning from the target column's type, not from a value's.
    if (cType == kCDefault) cType = DefaultClientType(t.sqlType);
    cType = CanonicalCType(cType);
    // A NULL from the client needs no src and no conversion, and storage is handed back with the
    // null indicator.
    if (srcLen == SQL_NULL_DATA) {
        out->value = t.storage;
        out->indicator = SQL_NULL_DATA;
        return Err::None;
    }
    if (!src) return Err::NullPointer;

    // Memo targets refer to the client's own text.
    if (t.sqlType == SQL_LONGVARCHAR && cType == kCChar &&
        charset == codepage::NarrowCharset::CodePage) {
        // The value points into the client's own buffer, untrimmed and not copied to storage. The
        // length is capped at INT32_MAX to fit the indicator. UTF-8 memos go through DecodeClient
        // instead.
        const char* s = static_cast<const char*>(src);
        if (srcLen < 0 && srcLen != SQL_NTS) return Err::InvalidStringOrBufferLength;
        size_t n = srcLen == SQL_NTS ? std::strlen(s) : static_cast<size_t>(srcLen);
        out->value = s;
        out->indicator = static_cast<int32_t>(std::min<size_t>(n, INT32_MAX));
        return Err::None;
    }

    assert(t.storage && t.storageSize > 0);
    // Storage must hold the target's fixed width, or at least one byte for text. Otherwise the
    // result is GeneralError, even when asserts are compiled out.
    if (!t.storage || t.storageSize < std::max<size_t>(StorageSize(t.sqlType), 1))
        return Err::GeneralError;

    ClientValue cv;
    Err e = DecodeClient(cType, src, srcLen, &cv, charset);
    // The failing character is passed out before returning, so the caller sees which character the
    // code page lacks.
    if (e == Err::CharacterNotRepresentable) out->unrepresentable = cv.unrepresentable;
    if (e != Err::None) return e;

    // Dispatch is by the target's SQL type, and each target then accepts or refuses the decoded
    // kind.
    switch (t.sqlType) {
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
            return ToIntegerTarget(cv, t, out);
        case SQL_FLOAT:
        case kSqlReal:
        case SQL_DOUBLE:
            return ToRealTarget(cv, t, out);
        case SQL_DATE:
            return ToDateTarget(cv, t, out);
        case SQL_TIME:
            return ToTimeTarget(cv, t, out);
        case SQL_TIMESTAMP:
            return ToTimestampTarget(cv, t, out);
        default:
            // Any other SQL type is treated as text and goes to ToTextTarget.
            if (IsTextType(t.sqlType)) return ToTextTarget(cv, t, out);
            return Err::CannotConvertNonNumericData;
    }
}

}  // namespace vantor::exec
