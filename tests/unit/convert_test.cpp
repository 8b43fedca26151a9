/*
 * Exercises both directions of value conversion. ConvertToClient renders an internal value (type,
 * column length, raw bytes, indicator, scale) into a client buffer of a requested C type.
 * ConvertFromClient parses a client buffer into the storage form of a target column. Small
 * builders make internal values from native numbers, day numbers and text, and helpers prefill
 * output buffers with a marker byte so a test can tell that a refused conversion left them
 * untouched. Most tests are case tables run in a loop, tracing the case on failure; others cover
 * truncated and piecewise text, NULLs, the store calendar's extra day, literal parsing, code-page
 * limits and bookmark widths.
 */
#include "value/convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "store/daynum.h"

using namespace vantor;
using namespace vantor::exec;

namespace {

// A value in its internal form, owning its bytes.
struct Val {
    // SQL type code that selects how the converter reads the bytes.
    SQLSMALLINT type;
    // Column length; for text it caps how many characters are produced, so Text("abcdefghij", 4)
    // renders only "abcd".
    uint32_t length;
    // Raw stored value in host byte order, zero-filled so Text's strncpy always leaves a
    // terminating zero; 300 bytes leave room for texts of up to 299 characters.
    unsigned char bytes[300] = {};
    // Indicator: the stored byte count, or SQL_NULL_DATA for a NULL value.
    int32_t ind = 0;
    // Decimals shown when a double is rendered; 0 makes it print its significant digits instead.
    uint16_t scale = 0;
    // The view borrows bytes rather than copying them, so it must not outlive this Val.
    ValueView View() const { return ValueView{type, length, bytes, ind, scale}; }
};

// Stores the byte as given, but the converter reads TINYINT as signed, so Tiny(200) comes back as
// -56.
Val Tiny(uint8_t v) {
    Val r{SQL_TINYINT, 1};
    std::memcpy(r.bytes, &v, 1);
    r.ind = 1;
    return r;
}
Val Small(int16_t v) {
    Val r{SQL_SMALLINT, 2};
    std::memcpy(r.bytes, &v, 2);
    r.ind = 2;
    return r;
}
Val Int(int32_t v) {
    Val r{SQL_INTEGER, 4};
    std::memcpy(r.bytes, &v, 4);
    r.ind = 4;
    return r;
}
Val Flt(float v) {
    Val r{SQL_FLOAT, 4};
    std::memcpy(r.bytes, &v, 4);
    r.ind = 4;
    return r;
}
// Defaults to two decimals, so Dbl(1234.5) renders as "1234.50"; pass 0 to get significant digits.
Val Dbl(double v, uint16_t scale = 2) {
    Val r{SQL_DOUBLE, 8};
    std::memcpy(r.bytes, &v, 8);
    r.ind = 8;
    r.scale = scale;
    return r;
}
// Day number counted so that 1 is 1970-01-01 and 366 is 1971-01-01; 0 reads back as NULL.
Val Date(uint16_t v) {
    Val r{SQL_DATE, 2};
    std::memcpy(r.bytes, &v, 2);
    r.ind = 2;
    return r;
}
// Seconds since midnight; 86400 and above are rejected on output.
Val Time(uint32_t v) {
    Val r{SQL_TIME, 4};
    std::memcpy(r.bytes, &v, 4);
    r.ind = 4;
    return r;
}
// The second argument is the column length, not the text length: the indicator is the source's
// strlen, so the source can be longer than the column and the converter must cut it. Trailing
// blanks are stored as given and trimmed on output.
Val Text(const char* s, uint32_t len = 61) {
    Val r{SQL_VARCHAR, len};
    std::strncpy(reinterpret_cast<char*>(r.bytes), s, sizeof r.bytes - 1);
    r.ind = static_cast<int32_t>(std::strlen(s));
    return r;
}
// Length 8 with a NULL indicator; the bytes stay zero and are not meant to be read.
Val Null(SQLSMALLINT type) {
    Val r{type, 8};
    r.ind = SQL_NULL_DATA;
    return r;
}

// Errors are compared as decimal strings so that a failing expectation prints both numeric codes.
std::string ErrName(Err e) {
    return std::to_string(static_cast<int>(e));
}

// Converts to SQL_C_CHAR with a buffer of the given size.
struct TextOut {
    // Result code of the conversion.
    Err err;
    // Buffer contents up to the first zero; starts with 'X' where the converter wrote nothing.
    std::string text;
    // Length the converter reported; AsText presets -99 so an unwritten length stands out.
    SQLLEN len;
};
// The 512-byte buffer is prefilled with 'X', and only bufLen is passed to the converter, so bytes
// past what it writes stay 'X' and strnlen stays bounded even without a terminator. With bufLen 0
// the text is forced empty because the buffer receives nothing.
TextOut AsText(const Val& v, SQLLEN bufLen = 64) {
    char buf[512];
    std::memset(buf, 'X', sizeof buf);
    SQLLEN len = -99;
    Err e = ConvertToClient(v.View(), SQL_C_CHAR, buf, bufLen, &len);
    std::string text = bufLen > 0 ? std::string(buf, strnlen(buf, sizeof buf)) : std::string();
    return {e, text, len};
}

}  // namespace

// Every case uses AsText's 64-byte buffer, so none truncates, and the reported length must equal
// the rendered text's length without its terminator. Date cases pin the day-number origin and the
// upper end 65535. Double cases show that the scale sets the decimals: 0.125 at two places gives
// "0.12", and -0.004 keeps its sign as "-0.00".
TEST(ConvertToClient, TextForms) {
    struct Case {
        Val v;
        const char* text;
    } cases[] = {
        {Date(1), "1970-01-01"},
        {Date(365), "1970-12-31"},
        {Date(366), "1971-01-01"},
        {Date(731), "1972-01-01"},
        {Date(12478), "2004-02-29"},
        {Date(65535), "2149-06-04"},
        // A double keeps its column's decimals; without a scale its
        // significant digits.
        {Dbl(1234.5), "1234.50"},
        {Dbl(-0.004), "-0.00"},
        {Dbl(0.125), "0.12"},
        {Dbl(-3149.28), "-3149.28"},
        {Dbl(1.5, 3), "1.500"},
        {Dbl(2.25, 4), "2.2500"},
        {Dbl(17.5, 0), "17.5"},
        {Dbl(0.1, 0), "0.1"},
        {Dbl(1234567.125, 0), "1234567.125"},
        {Flt(2.5f), "2.5"},
        {Int(-2147483647 - 1), "-2147483648"},
        {Small(-32768), "-32768"},
        {Tiny(200), "-56"},  // TINYINT is a signed byte
        {Tiny(127), "127"},
        {Time(0), "00:00:00"},
        {Time(86399), "23:59:59"},
        {Time(3723), "01:02:03"},
        {Text("Acme Ltd   "), "Acme Ltd"},
        {Text("abcdefghij", 4), "abcd"},  // at most the column length
    };
    for (const Case& c : cases) {
        TextOut r = AsText(c.v);
        EXPECT_EQ(r.err, Err::None) << c.text;
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.len, static_cast<SQLLEN>(std::strlen(c.text))) << c.text;
    }
}

// A too-short buffer receives the head of the text plus a zero and returns DataTruncated. It still
// reports the whole untruncated length, so the client can size a second buffer: "abcdef" into 4
// bytes gives "abc" and length 6.
TEST(ConvertToClient, TextTruncationReportsWholeLength) {
    TextOut r = AsText(Text("abcdef"), 4);
    EXPECT_EQ(r.err, Err::DataTruncated);
    EXPECT_EQ(r.text, "abc");
    EXPECT_EQ(r.len, 6);

    r = AsText(Text("abcdef"), 1);  // room for the terminating zero only
    EXPECT_EQ(r.err, Err::DataTruncated);
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(r.len, 6);

    r = AsText(Text("abc"), 4);  // exactly fits
    EXPECT_EQ(r.err, Err::None);
    EXPECT_EQ(r.text, "abc");

    // With a buffer length of zero not even a terminator is written, yet the full length 2 is
    // still reported.
    char untouched = 'Q';  // a zero-length buffer receives nothing
    SQLLEN len = 0;
    EXPECT_EQ(ConvertToClient(Text("ab").View(), SQL_C_CHAR, &untouched, 0, &len),
              Err::DataTruncated);
    EXPECT_EQ(untouched, 'Q');
    EXPECT_EQ(len, 2);
}

// A number may lose fraction digits to a short buffer (01004), never whole
// digits (22003, nothing written).
TEST(ConvertToClient, NumberTextLosesOnlyFractionDigits) {
    // The text fits in bufLen minus one characters. Whole digits must fit or the call fails with
    // nothing written; only fraction digits may be dropped. Example: 123456.5 renders as
    // "123456.50" (9 characters). 7 bytes hold 6 characters, giving "123456" with DataTruncated,
    // while 5 bytes hold only 4, too few for the whole part. Dbl(0.125, 3) in 2 bytes keeps just
    // the "0" of "0.125".
    struct Case {
        Val v;
        SQLLEN bufLen;
        Err err;
        const char* text;  // what the buffer holds (on success)
        SQLLEN len;
    } cases[] = {
        {Dbl(123456.5), 5, Err::NumericValueOutOfRange, "", 0},
        {Dbl(123456.5), 7, Err::DataTruncated, "123456", 9},
        {Dbl(123456.5), 9, Err::DataTruncated, "123456.5", 9},
        {Dbl(123456.5), 10, Err::None, "123456.50", 9},
        {Dbl(-12.5), 3, Err::NumericValueOutOfRange, "", 0},
        {Dbl(-12.5), 4, Err::DataTruncated, "-12", 6},
        {Int(123456), 6, Err::NumericValueOutOfRange, "", 0},
        {Int(123456), 7, Err::None, "123456", 6},
        {Small(-300), 4, Err::NumericValueOutOfRange, "", 0},
        {Dbl(1e39, 0), 5, Err::NumericValueOutOfRange, "", 0},
        {Dbl(0.125, 3), 2, Err::DataTruncated, "0", 5},
        // Dates and texts are cut as texts.
        {Date(12478), 5, Err::DataTruncated, "2004", 10},
        {Text("abcdef"), 3, Err::DataTruncated, "ab", 6},
    };
    for (const Case& c : cases) {
        TextOut r = AsText(c.v, c.bufLen);
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.bufLen));
        EXPECT_EQ(ErrName(r.err), ErrName(c.err));
        // An out-of-range number must leave AsText's 'X' fill in the first byte; its reported
        // length is not checked.
        if (c.err == Err::NumericValueOutOfRange) {
            EXPECT_EQ(r.text.substr(0, 1), "X");  // nothing written
            continue;
        }
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.len, c.len);
    }
    // Wide characters count characters, not bytes.
    SQLWCHAR wide[8];
    SQLLEN len = 0;
    // The buffer length 8 counts bytes, so the buffer holds three wide characters and a zero.
    // "123456.50" cannot keep its whole part there, so the call fails. "123.50" can keep "123", so
    // it is only truncated.
    EXPECT_EQ(ConvertToClient(Dbl(123456.5).View(), SQL_C_WCHAR, wide, 8, &len),
              Err::NumericValueOutOfRange);
    EXPECT_EQ(ConvertToClient(Dbl(123.5).View(), SQL_C_WCHAR, wide, 8, &len), Err::DataTruncated);
}

// A day that the files' calendar has and the real one has not is NULL.
TEST(ConvertToClient, ImpossibleCalendarDayIsNull) {
    // Scans every day number for year 2100 in the store's calendar, whose year is an offset from
    // 1900, and records the day numbers of Feb 28, Feb 29 and Mar 1.
    uint16_t feb29 = 0, feb28 = 0, mar1 = 0;
    for (uint32_t n = 1; n <= 65535; ++n) {
        store::DateComponents c;
        store::DateNumberToComponents(static_cast<uint16_t>(n), &c);
        if (c.year + 1900 != 2100) continue;
        if (c.month == 2 && c.day == 28) feb28 = static_cast<uint16_t>(n);
        if (c.month == 2 && c.day == 29) feb29 = static_cast<uint16_t>(n);
        if (c.month == 3 && c.day == 1) mar1 = static_cast<uint16_t>(n);
    }
    // The store calendar does have 2100-02-29, one day after Feb 28 and one before Mar 1, although
    // the real calendar lacks it because 2100 is not a leap year.
    ASSERT_NE(feb29, 0);
    ASSERT_EQ(feb28 + 1, feb29);
    ASSERT_EQ(feb29 + 1, mar1);
    Val ts{SQL_TIMESTAMP, 8};
    // A timestamp is stored as a double of seconds: day number times 86400 plus the time of day,
    // here one o'clock on that day.
    const double stamp = feb29 * 86400.0 + 3600;
    std::memcpy(ts.bytes, &stamp, 8);
    ts.ind = 8;
    // Both the date and the timestamp form must come out as NULL, with success, whether the client
    // asks for a date, a timestamp, text or the default type.
    for (SQLSMALLINT cType : {SQL_C_DATE, SQL_C_TIMESTAMP, SQL_C_CHAR, SQL_C_DEFAULT}) {
        for (const Val& v : {Date(feb29), ts}) {
            unsigned char buf[32] = {};
            SQLLEN len = 0;
            EXPECT_EQ(ConvertToClient(v.View(), cType, buf, sizeof buf, &len), Err::None);
            EXPECT_EQ(len, SQL_NULL_DATA) << cType;
        }
    }
    // Its neighbours and a real leap day are dates.
    EXPECT_EQ(AsText(Date(feb28)).text, "2100-02-28");
    EXPECT_EQ(AsText(Date(mar1)).text, "2100-03-01");
    EXPECT_EQ(AsText(Date(12478)).text, "2004-02-29");
}

// Repeated calls that share the same offset variable continue where the last one stopped. The
// blanks are trimmed first, so 10 characters go out 3 per call through a 4-byte buffer: abc, def,
// ghi, j. Each call reports the length remaining from its own start (10, 7, 4, 1), and the offset
// ends at the 10 characters consumed.
TEST(ConvertToClient, PiecewiseTextContinuesWhereItStopped) {
    Val v = Text("abcdefghij   ");
    char buf[4];
    SQLLEN len = 0, offset = 0;
    std::string got;
    std::vector<SQLLEN> lens;
    Err e;
    do {
        e = ConvertToClient(v.View(), SQL_C_CHAR, buf, sizeof buf, &len, &offset);
        // Appending works because every piece, truncated or not, ends with a zero.
        got += buf;
        lens.push_back(len);
    } while (e == Err::DataTruncated);
    EXPECT_EQ(e, Err::None);
    EXPECT_EQ(got, "abcdefghij");
    EXPECT_EQ(lens, (std::vector<SQLLEN>{10, 7, 4, 1}));
    EXPECT_EQ(offset, 10);
}

// A NULL of any type and day number 0 both report SQL_NULL_DATA with success. A text buffer is
// left holding an empty string, so a terminator is written even for NULL.
TEST(ConvertToClient, NullsAndDayZero) {
    for (const Val& v : {Null(SQL_INTEGER), Null(SQL_VARCHAR), Null(SQL_DOUBLE), Date(0)}) {
        char buf[8] = "zzz";
        SQLLEN len = 0;
        EXPECT_EQ(ConvertToClient(v.View(), SQL_C_CHAR, buf, sizeof buf, &len), Err::None);
        EXPECT_EQ(len, SQL_NULL_DATA);
        EXPECT_STREQ(buf, "");
    }
    DATE_STRUCT d{7, 7, 7};
    SQLLEN len = 0;
    // For a fixed-size structure a NULL writes nothing at all, so d keeps its 7s.
    EXPECT_EQ(ConvertToClient(Date(0).View(), SQL_C_DATE, &d, 0, &len), Err::None);
    EXPECT_EQ(len, SQL_NULL_DATA);
    EXPECT_EQ(d.year, 7);  // nothing written
    // No length pointer: still fine.
    EXPECT_EQ(ConvertToClient(Null(SQL_INTEGER).View(), SQL_C_LONG, &d, 0, nullptr), Err::None);
}

// Each case reads the value back through a C type and checks the range rule: outside the C type's
// range the call fails and leaves the buffer alone. Doubles are truncated toward zero before the
// range test, so 127.9 fits a signed byte as 127, 128.0 does not, and -0.5 becomes 0 for an
// unsigned long. NaN and infinity are out of range. Any nonzero value sets a bit to 1. Text and
// dates are refused as non-numeric.
TEST(ConvertToClient, IntegerTypes) {
    struct Case {
        Val v;
        SQLSMALLINT cType;
        Err err;
        int64_t expect;  // the value read back as the C type
    } cases[] = {
        // Every integer type holds only its range: outside it 22003, never
        // a cut bit pattern. SQL_C_TINYINT, SQL_C_SHORT, SQL_C_LONG are signed.
        // tiny integer buffers
        {Tiny(200), SQL_C_TINYINT, Err::None, -56},  // TINYINT is a signed byte
        {Tiny(200), SQL_C_UTINYINT, Err::NumericValueOutOfRange, 0},
        {Tiny(127), SQL_C_UTINYINT, Err::None, 127},
        {Tiny(200), SQL_C_SHORT, Err::None, -56},
        {Tiny(200), SQL_C_ULONG, Err::NumericValueOutOfRange, 0},
        {Int(156), SQL_C_STINYINT, Err::NumericValueOutOfRange, 0},
        {Int(156), SQL_C_TINYINT, Err::NumericValueOutOfRange, 0},
        {Int(156), SQL_C_UTINYINT, Err::None, 156},
        {Int(127), SQL_C_TINYINT, Err::None, 127},
        {Int(-128), SQL_C_STINYINT, Err::None, -128},
        {Int(-129), SQL_C_STINYINT, Err::NumericValueOutOfRange, 0},
        {Int(255), SQL_C_UTINYINT, Err::None, 255},
        {Int(256), SQL_C_UTINYINT, Err::NumericValueOutOfRange, 0},
        {Int(-5), SQL_C_STINYINT, Err::None, -5},
        {Int(-5), SQL_C_UTINYINT, Err::NumericValueOutOfRange, 0},
        {Small(255), SQL_C_UTINYINT, Err::None, 255},
        {Small(256), SQL_C_UTINYINT, Err::NumericValueOutOfRange, 0},
        {Small(200), SQL_C_TINYINT, Err::NumericValueOutOfRange, 0},
        {Dbl(100.9), SQL_C_TINYINT, Err::None, 100},
        {Dbl(127.9), SQL_C_STINYINT, Err::None, 127},
        {Dbl(128.0), SQL_C_STINYINT, Err::NumericValueOutOfRange, 0},
        {Dbl(255.5), SQL_C_UTINYINT, Err::None, 255},
        {Dbl(300.7), SQL_C_TINYINT, Err::NumericValueOutOfRange, 0},
        {Dbl(-128.9), SQL_C_TINYINT, Err::None, -128},
        {Dbl(-129.0), SQL_C_TINYINT, Err::NumericValueOutOfRange, 0},
        {Dbl(-1.0), SQL_C_UTINYINT, Err::NumericValueOutOfRange, 0},
        // short buffers
        {Int(65535), SQL_C_SHORT, Err::NumericValueOutOfRange, 0},
        {Int(65535), SQL_C_SSHORT, Err::NumericValueOutOfRange, 0},
        {Int(65535), SQL_C_USHORT, Err::None, 65535},
        {Int(32767), SQL_C_SSHORT, Err::None, 32767},
        {Int(32768), SQL_C_SHORT, Err::NumericValueOutOfRange, 0},
        {Int(65536), SQL_C_USHORT, Err::NumericValueOutOfRange, 0},
        {Int(-32768), SQL_C_SSHORT, Err::None, -32768},
        {Int(-32769), SQL_C_SSHORT, Err::NumericValueOutOfRange, 0},
        {Small(-2), SQL_C_USHORT, Err::NumericValueOutOfRange, 0},
        {Small(-2), SQL_C_SHORT, Err::None, -2},
        {Dbl(32767.99), SQL_C_SHORT, Err::None, 32767},
        {Dbl(32768.0), SQL_C_SHORT, Err::NumericValueOutOfRange, 0},
        {Dbl(65535.5), SQL_C_USHORT, Err::None, 65535},
        {Flt(70000.0f), SQL_C_USHORT, Err::NumericValueOutOfRange, 0},
        // long buffers
        {Tiny(127), SQL_C_LONG, Err::None, 127},
        {Small(-3), SQL_C_LONG, Err::None, -3},
        {Small(-3), SQL_C_ULONG, Err::NumericValueOutOfRange, 0},
        {Int(-2147483647 - 1), SQL_C_SLONG, Err::None, -2147483648LL},
        {Int(-1), SQL_C_ULONG, Err::NumericValueOutOfRange, 0},
        {Int(2147483647), SQL_C_ULONG, Err::None, 2147483647},
        {Dbl(2147483647.9), SQL_C_LONG, Err::None, 2147483647},
        {Dbl(2147483648.0), SQL_C_LONG, Err::NumericValueOutOfRange, 0},
        {Flt(2147483648.0f), SQL_C_LONG, Err::NumericValueOutOfRange, 0},
        {Dbl(-2147483648.5), SQL_C_LONG, Err::None, -2147483648LL},
        {Dbl(-2147483649.0), SQL_C_LONG, Err::NumericValueOutOfRange, 0},
        {Dbl(4294967295.0), SQL_C_ULONG, Err::None, 4294967295LL},
        {Dbl(4294967296.0), SQL_C_ULONG, Err::NumericValueOutOfRange, 0},
        {Dbl(-0.5), SQL_C_ULONG, Err::None, 0},  // truncated toward zero first
        {Dbl(NAN), SQL_C_LONG, Err::NumericValueOutOfRange, 0},
        {Dbl(INFINITY), SQL_C_SBIGINT, Err::NumericValueOutOfRange, 0},
        // 64-bit buffers
        {Int(-7), SQL_C_SBIGINT, Err::None, -7},
        {Dbl(1e15), SQL_C_SBIGINT, Err::None, 1000000000000000LL},
        {Dbl(1e19), SQL_C_SBIGINT, Err::NumericValueOutOfRange, 0},
        {Int(-7), SQL_C_UBIGINT, Err::NumericValueOutOfRange, 0},
        {Int(7), SQL_C_UBIGINT, Err::None, 7},
        {Dbl(-1e19), SQL_C_UBIGINT, Err::NumericValueOutOfRange, 0},
        // bits
        {Dbl(0.25), SQL_C_BIT, Err::None, 1},
        {Int(0), SQL_C_BIT, Err::None, 0},
        {Tiny(9), SQL_C_BIT, Err::None, 1},
        // text and dates are not numbers
        {Text("12"), SQL_C_LONG, Err::CannotConvertNonNumericData, 0},
        {Date(5), SQL_C_SHORT, Err::CannotConvertNonNumericData, 0},
        {Text("1"), SQL_C_BIT, Err::CannotConvertNonNumericData, 0},
    };
    for (const Case& c : cases) {
        unsigned char buf[8];
        std::memset(buf, 0xAB, sizeof buf);
        SQLLEN len = -99;
        // Buffer length 0 is passed on purpose: fixed-size C types take their size from the type,
        // not from the buffer length.
        Err e = ConvertToClient(c.v.View(), c.cType, buf, 0, &len);
        SCOPED_TRACE("type " + std::to_string(c.v.type) + " -> " + std::to_string(c.cType) +
                     " expect " + std::to_string(c.expect));
        EXPECT_EQ(ErrName(e), ErrName(c.err));
        if (c.err != Err::None) {
            EXPECT_EQ(buf[0], 0xAB);  // the buffer is left alone
            continue;
        }
        int64_t got = 0;
        // Reinterprets the buffer as the requested C type; the default branch reads the 64-bit
        // types as an int64.
        switch (c.cType) {
            case SQL_C_TINYINT:
            case SQL_C_STINYINT:
                got = static_cast<int8_t>(buf[0]);
                break;
            case SQL_C_UTINYINT:
            case SQL_C_BIT:
                got = buf[0];
                break;
            case SQL_C_SHORT:
            case SQL_C_SSHORT: {
                int16_t x;
                std::memcpy(&x, buf, 2);
                got = x;
                break;
            }
            case SQL_C_USHORT: {
                uint16_t x;
                std::memcpy(&x, buf, 2);
                got = x;
                break;
            }
            case SQL_C_LONG:
            case SQL_C_SLONG: {
                int32_t x;
                std::memcpy(&x, buf, 4);
                got = x;
                break;
            }
            case SQL_C_ULONG: {
                uint32_t x;
                std::memcpy(&x, buf, 4);
                got = x;
                break;
            }
            default:
                std::memcpy(&got, buf, 8);
                break;
        }
        EXPECT_EQ(got, c.expect);
        // On success the reported length is the C type's size as given by ClientTypeSize.
        EXPECT_EQ(len, ClientTypeSize(c.cType));
    }
}

// A TINYINT still reads as signed. SQL_C_DEFAULT for a double gives the double itself. A double
// too large for a float is refused, and text is not parsed as a number.
TEST(ConvertToClient, FloatingTypes) {
    double d = 0;
    float f = 0;
    EXPECT_EQ(ConvertToClient(Tiny(200).View(), SQL_C_DOUBLE, &d, 0, nullptr), Err::None);
    EXPECT_EQ(d, -56.0);  // a signed byte
    EXPECT_EQ(ConvertToClient(Small(-7).View(), SQL_C_DOUBLE, &d, 0, nullptr), Err::None);
    EXPECT_EQ(d, -7.0);
    EXPECT_EQ(ConvertToClient(Flt(1.5f).View(), SQL_C_DOUBLE, &d, 0, nullptr), Err::None);
    EXPECT_EQ(d, 1.5);
    EXPECT_EQ(ConvertToClient(Dbl(0.1).View(), SQL_C_DEFAULT, &d, 0, nullptr), Err::None);
    EXPECT_EQ(d, 0.1);
    EXPECT_EQ(ConvertToClient(Dbl(0.1).View(), SQL_C_FLOAT, &f, 0, nullptr), Err::None);
    EXPECT_EQ(f, 0.1f);
    EXPECT_EQ(ConvertToClient(Dbl(1e300).View(), SQL_C_FLOAT, &f, 0, nullptr),
              Err::NumericValueOutOfRange);
    // 16777217 has no exact float, yet the conversion succeeds: lost precision is not an error,
    // unlike the lost magnitude of 1e300.
    EXPECT_EQ(ConvertToClient(Int(16777217).View(), SQL_C_FLOAT, &f, 0, nullptr), Err::None);
    EXPECT_EQ(ConvertToClient(Text("1.5").View(), SQL_C_DOUBLE, &d, 0, nullptr),
              Err::CannotConvertNonNumericData);
}

// The reported length is the structure size, 6 for a date and 16 for a timestamp. Time 45296
// splits as 12*3600 + 34*60 + 56.
TEST(ConvertToClient, DateAndTimeStructures) {
    DATE_STRUCT ds{};
    TIME_STRUCT ts{};
    TIMESTAMP_STRUCT tss{};
    SQLLEN len = 0;
    EXPECT_EQ(ConvertToClient(Date(12478).View(), SQL_C_DATE, &ds, 0, &len), Err::None);
    EXPECT_EQ(len, 6);
    EXPECT_EQ(ds.year, 2004);
    EXPECT_EQ(ds.month, 2);
    EXPECT_EQ(ds.day, 29);
    EXPECT_EQ(ConvertToClient(Date(12478).View(), SQL_C_DEFAULT, &ds, 0, &len), Err::None);
    EXPECT_EQ(ds.day, 29);

    EXPECT_EQ(ConvertToClient(Date(12478).View(), SQL_C_TIMESTAMP, &tss, 0, &len), Err::None);
    // A date widened to a timestamp gets midnight and a zero fraction.
    EXPECT_EQ(len, 16);
    EXPECT_EQ(tss.year, 2004);
    EXPECT_EQ(tss.hour, 0);
    EXPECT_EQ(tss.fraction, 0u);

    EXPECT_EQ(ConvertToClient(Time(45296).View(), SQL_C_TIME, &ts, 0, &len), Err::None);
    EXPECT_EQ(ts.hour, 12);
    EXPECT_EQ(ts.minute, 34);
    EXPECT_EQ(ts.second, 56);

    // A time of day as a timestamp takes today's date.
    EXPECT_EQ(ConvertToClient(Time(45296).View(), SQL_C_TIMESTAMP, &tss, 0, &len), Err::None);
    store::DateComponents today;
    // Today's day number, decoded through the same calendar, gives the expected date; the year
    // component is an offset from 1900.
    store::DateNumberToComponents(store::TodayNumber(), &today);
    EXPECT_EQ(tss.year, today.year + 1900);
    EXPECT_EQ(tss.month, today.month);
    EXPECT_EQ(tss.day, today.day);
    EXPECT_EQ(tss.hour, 12);

    // A stored time beyond the day is no time.
    EXPECT_EQ(ConvertToClient(Time(86400).View(), SQL_C_TIME, &ts, 0, &len),
              Err::DataDoesNotReferToTimeDate);
    // The same time-of-day range check applies when a time is rendered as text.
    EXPECT_EQ(AsText(Time(90000)).err, Err::DataDoesNotReferToTimeDate);

    // Mismatched kinds are refused with CannotConvertDataType rather than the non-numeric error;
    // text is not parsed into a timestamp on output.
    EXPECT_EQ(ConvertToClient(Int(5).View(), SQL_C_DATE, &ds, 0, &len), Err::CannotConvertDataType);
    EXPECT_EQ(ConvertToClient(Text("2004-01-01").View(), SQL_C_TIMESTAMP, &tss, 0, &len),
              Err::CannotConvertDataType);
    EXPECT_EQ(ConvertToClient(Date(5).View(), SQL_C_TIME, &ts, 0, &len),
              Err::CannotConvertDataType);
    EXPECT_EQ(ConvertToClient(Time(5).View(), SQL_C_DATE, &ds, 0, &len),
              Err::CannotConvertDataType);
}

// Wide output lengths count bytes: "caf", the two mapped characters and the blank make 6
// characters, reported as 12. A 6-byte buffer holds two characters and a zero. Binary output
// copies the stored bytes with no terminator.
TEST(ConvertToClient, WideAndBinaryBuffers) {
    Val v = Text("caf\xe9 \x80");  // e-acute and the euro sign of the Western code page
    SQLWCHAR w[16];
    SQLLEN len = 0;
    EXPECT_EQ(ConvertToClient(v.View(), SQL_C_WCHAR, w, sizeof w, &len), Err::None);
    EXPECT_EQ(len, 12);
    EXPECT_EQ(w[3], 0xE9);
    EXPECT_EQ(w[5], 0x20AC);
    EXPECT_EQ(w[6], 0);
    EXPECT_EQ(ConvertToClient(v.View(), SQL_C_WCHAR, w, 6, &len), Err::DataTruncated);
    EXPECT_EQ(w[0], 'c');
    EXPECT_EQ(w[1], 'a');
    EXPECT_EQ(w[2], 0);
    EXPECT_EQ(len, 12);
    SQLWCHAR d[12];
    // "1970-01-01" is 10 characters, so 20 bytes.
    EXPECT_EQ(ConvertToClient(Date(1).View(), SQL_C_WCHAR, d, sizeof d, &len), Err::None);
    EXPECT_EQ(len, 20);
    EXPECT_EQ(d[4], '-');

    unsigned char b[8];
    EXPECT_EQ(ConvertToClient(Text("abcdef").View(), SQL_C_BINARY, b, 4, &len), Err::DataTruncated);
    EXPECT_EQ(std::memcmp(b, "abcd", 4), 0);  // no terminating zero for binary
    EXPECT_EQ(len, 6);
    // Binary output of a number is its stored bytes and stored width, 4 for an INTEGER.
    EXPECT_EQ(ConvertToClient(Int(0x01020304).View(), SQL_C_BINARY, b, 8, &len), Err::None);
    EXPECT_EQ(len, 4);
    EXPECT_EQ(b[0], 4);
    // An 8-byte double does not fit in 4 bytes; unlike text, it is refused rather than cut.
    EXPECT_EQ(ConvertToClient(Dbl(1).View(), SQL_C_BINARY, b, 4, &len),
              Err::NumericValueOutOfRange);
}

// CopyText trims trailing blanks, fills a buffer with at most size minus one characters plus a
// zero, and reports the full trimmed length. An explicit length of 5 takes "abcde", of which 4
// bytes keep "abc" while 5 is reported. A null buffer of size 0 only measures.
TEST(CopyText, TrimsCutsAndReports) {
    char buf[4];
    SQLLEN len = 0;
    EXPECT_EQ(CopyText(buf, sizeof buf, &len, "ab  ", SQL_NTS), Err::None);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(len, 2);
    EXPECT_EQ(CopyText(buf, sizeof buf, &len, "abcdef", 5), Err::DataTruncated);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(len, 5);
    EXPECT_EQ(CopyText(buf, sizeof buf, &len, "ab\0cd", 5), Err::None);  // stops at a zero
    EXPECT_EQ(len, 2);
    EXPECT_EQ(CopyText(nullptr, 0, &len, "abc", SQL_NTS), Err::None);  // length only
    EXPECT_EQ(len, 3);
}

// ---------------------------------------------------------------------------

namespace {

struct FromOut {
    // Result code, replaced by GeneralError when a success produced a value pointing neither at
    // the storage nor at the source.
    Err err;
    // Indicator written by the conversion; still 12345 if it wrote none.
    int32_t ind;
    // Target storage, prefilled with 0xCD so that an unchanged first byte shows a refused
    // conversion wrote nothing.
    unsigned char storage[300];
};

// Runs ConvertFromClient into a 300-byte target of the given SQL type and column length. The
// converter may fill the storage or point the result at the client's own buffer. Any other pointer
// on success becomes GeneralError, so tests that read storage through As fail plainly instead of
// reading stale bytes.
FromOut From(SQLSMALLINT cType, const void* src, SQLLEN len, SQLSMALLINT target,
             uint32_t targetLen = 0) {
    FromOut r{};
    std::memset(r.storage, 0xCD, sizeof r.storage);
    ConvertTarget t{target, targetLen, r.storage, sizeof r.storage};
    ConvertedValue out;
    out.indicator = 12345;
    r.err = ConvertFromClient(cType, src, len, t, &out);
    r.ind = out.indicator;
    if (r.err == Err::None && out.value != r.storage && out.value != src) r.err = Err::GeneralError;
    return r;
}

// Passes the text as zero-terminated through SQL_NTS.
FromOut FromText(const char* s, SQLSMALLINT target, uint32_t targetLen = 0) {
    return From(SQL_C_CHAR, s, SQL_NTS, target, targetLen);
}

// Reads the first sizeof(T) bytes of the target storage as T.
template <typename T>
T As(const FromOut& r) {
    T v;
    std::memcpy(&v, r.storage, sizeof v);
    return v;
}

}  // namespace

// Blanks are trimmed and a leading sign is allowed; the empty text stores 0. Any other text that
// is not all digits stores NULL with success. A number past the column's range fails with
// CannotTruncateNumericData and leaves the storage alone. On success the indicator is the column's
// StorageSize.
TEST(ConvertFromClient, TextToIntegerTargets) {
    struct Case {
        const char* text;
        SQLSMALLINT target;
        Err err;
        bool isNull;
        int64_t value;
    } cases[] = {
        {"42", SQL_INTEGER, Err::None, false, 42},
        {"-5", SQL_INTEGER, Err::None, false, -5},  // a signed number is a number
        {"+7", SQL_SMALLINT, Err::None, false, 7},
        {"", SQL_INTEGER, Err::None, false, 0},  // an empty text counts as digits
        {"12a", SQL_INTEGER, Err::None, true, 0},
        {"1.5", SQL_INTEGER, Err::None, true, 0},
        {"-", SQL_INTEGER, Err::None, true, 0},
        {"2147483647", SQL_INTEGER, Err::None, false, 2147483647},
        {"2147483648", SQL_INTEGER, Err::CannotTruncateNumericData, false, 0},
        {"-2147483648", SQL_INTEGER, Err::None, false, -2147483648LL},
        {"99999999999999999999999", SQL_INTEGER, Err::CannotTruncateNumericData, false, 0},
        {"32767", SQL_SMALLINT, Err::None, false, 32767},
        {"-32769", SQL_SMALLINT, Err::CannotTruncateNumericData, false, 0},
        {"127", SQL_TINYINT, Err::None, false, 127},
        {"-128", SQL_TINYINT, Err::None, false, -128},
        {"128", SQL_TINYINT, Err::CannotTruncateNumericData, false, 0},
        {"32768", SQL_SMALLINT, Err::CannotTruncateNumericData, false, 0},
        {"  12  ", SQL_TINYINT, Err::None, false, 12},
    };
    for (const Case& c : cases) {
        FromOut r = FromText(c.text, c.target);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ErrName(r.err), ErrName(c.err));
        if (c.err != Err::None) {
            EXPECT_EQ(r.storage[0], 0xCD);  // target unchanged
            continue;
        }
        if (c.isNull) {
            EXPECT_EQ(r.ind, SQL_NULL_DATA);
            continue;
        }
        EXPECT_EQ(r.ind, static_cast<int32_t>(StorageSize(c.target)));
        // Reads the result back at the target column's own width and sign.
        int64_t got = c.target == SQL_INTEGER    ? As<int32_t>(r)
                      : c.target == SQL_SMALLINT ? As<int16_t>(r)
                                                 : As<int8_t>(r);
        EXPECT_EQ(got, c.value);
    }
}

// Native numbers into integer columns follow the column's signed range, so 65535 no longer fits
// SMALLINT. Doubles are truncated toward zero, NaN is refused, and date structures are not
// numbers.
TEST(ConvertFromClient, NumbersToIntegerTargets) {
    int32_t l = 70000;
    FromOut r = From(SQL_C_LONG, &l, 0, SQL_SMALLINT);
    EXPECT_EQ(r.err, Err::CannotTruncateNumericData);
    l = 65535;  // SMALLINT is signed: its bit pattern is no longer taken
    EXPECT_EQ(From(SQL_C_LONG, &l, 0, SQL_SMALLINT).err, Err::CannotTruncateNumericData);
    l = -32768;
    r = From(SQL_C_LONG, &l, 0, SQL_SMALLINT);
    EXPECT_EQ(r.err, Err::None);
    EXPECT_EQ(As<int16_t>(r), -32768);
    l = -129;
    EXPECT_EQ(From(SQL_C_LONG, &l, 0, SQL_TINYINT).err, Err::CannotTruncateNumericData);
    uint32_t ul = 3000000000u;
    EXPECT_EQ(From(SQL_C_ULONG, &ul, 0, SQL_INTEGER).err, Err::CannotTruncateNumericData);
    int64_t big = 5000000000LL;
    EXPECT_EQ(From(SQL_C_SBIGINT, &big, 0, SQL_INTEGER).err, Err::CannotTruncateNumericData);
    big = -12;
    r = From(SQL_C_SBIGINT, &big, 0, SQL_INTEGER);
    EXPECT_EQ(As<int32_t>(r), -12);
    uint64_t ubig = UINT64_MAX;
    EXPECT_EQ(From(SQL_C_UBIGINT, &ubig, 0, SQL_INTEGER).err, Err::CannotTruncateNumericData);
    double d = 99.99;
    r = From(SQL_C_DOUBLE, &d, 0, SQL_INTEGER);
    EXPECT_EQ(As<int32_t>(r), 99);  // truncated toward zero
    d = -99.99;
    r = From(SQL_C_DOUBLE, &d, 0, SQL_INTEGER);
    EXPECT_EQ(As<int32_t>(r), -99);
    d = 2147483648.0;
    EXPECT_EQ(From(SQL_C_DOUBLE, &d, 0, SQL_INTEGER).err, Err::CannotTruncateNumericData);
    d = NAN;
    EXPECT_EQ(From(SQL_C_DOUBLE, &d, 0, SQL_INTEGER).err, Err::CannotTruncateNumericData);
    unsigned char bit = 1;
    r = From(SQL_C_BIT, &bit, 0, SQL_TINYINT);
    EXPECT_EQ(As<uint8_t>(r), 1);
    signed char tiny = -3;
    r = From(SQL_C_DEFAULT, &tiny, 0, SQL_TINYINT);  // the default for TINYINT is a tiny integer
    // A stored byte of -3 reads back as the unsigned 253; the two's-complement bits are kept.
    EXPECT_EQ(As<uint8_t>(r), 253);
    DATE_STRUCT ds{2004, 1, 1};
    EXPECT_EQ(From(SQL_C_DATE, &ds, 0, SQL_INTEGER).err, Err::CannotConvertNonNumericData);
}

// Doubles are stored rounded to seven decimal places, whether parsed from text or passed natively:
// 0.123456789 becomes 0.1234568. Unparsable text and "inf" store NULL. A value beyond double range
// or an infinite double fails with NumericValueOutOfRange.
TEST(ConvertFromClient, DoublesAreRoundedToSevenPlaces) {
    double d = 0.123456789;
    FromOut r = From(SQL_C_DOUBLE, &d, 0, SQL_DOUBLE);
    EXPECT_EQ(r.err, Err::None);
    EXPECT_EQ(r.ind, 8);
    EXPECT_DOUBLE_EQ(As<double>(r), 0.1234568);
    r = FromText("0.123456789", SQL_DOUBLE);
    EXPECT_DOUBLE_EQ(As<double>(r), 0.1234568);
    r = FromText("-1234.5", SQL_DOUBLE);
    EXPECT_DOUBLE_EQ(As<double>(r), -1234.5);
    r = FromText("1e3", SQL_DOUBLE);
    EXPECT_DOUBLE_EQ(As<double>(r), 1000.0);
    r = FromText("abc", SQL_DOUBLE);
    EXPECT_EQ(r.err, Err::None);
    EXPECT_EQ(r.ind, SQL_NULL_DATA);
    EXPECT_EQ(FromText("1e999", SQL_DOUBLE).err, Err::NumericValueOutOfRange);
    EXPECT_EQ(FromText("inf", SQL_DOUBLE).ind, SQL_NULL_DATA);
    d = INFINITY;
    EXPECT_EQ(From(SQL_C_DOUBLE, &d, 0, SQL_DOUBLE).err, Err::NumericValueOutOfRange);
    // 1e12 + 0.25 has only two fraction digits, so rounding to seven places leaves it unchanged.
    d = 1e12 + 0.25;  // large values keep their digits
    EXPECT_DOUBLE_EQ(As<double>(From(SQL_C_DOUBLE, &d, 0, SQL_DOUBLE)), 1e12 + 0.25);
    int32_t l = -7;
    EXPECT_DOUBLE_EQ(As<double>(From(SQL_C_LONG, &l, 0, SQL_DOUBLE)), -7.0);

    float f = 1.25f;
    r = From(SQL_C_FLOAT, &f, 0, SQL_FLOAT);
    EXPECT_EQ(As<float>(r), 1.25f);
    EXPECT_EQ(r.ind, 4);
    d = 1e300;
    EXPECT_EQ(From(SQL_C_DOUBLE, &d, 0, SQL_FLOAT).err, Err::NumericValueOutOfRange);

    // The half cases land on 2.35 and -2.34, while -2.3451 goes to -2.35, so RoundDecimal is not
    // symmetric about zero.
    EXPECT_DOUBLE_EQ(RoundDecimal(2.345, 2), 2.35);
    EXPECT_DOUBLE_EQ(RoundDecimal(-2.345, 2), -2.34);
    EXPECT_DOUBLE_EQ(RoundDecimal(-2.3451, 2), -2.35);
}

// Dates are accepted as year-month-day with dashes or slashes, bare or inside {d ...} or {ts ...}
// escapes. Impossible days and malformed texts fail with InvalidDateFormat and leave the storage
// alone. Dates before day 1 store 0, and dates past the last day number store 65535.
TEST(ConvertFromClient, DateTargets) {
    struct Case {
        const char* text;
        Err err;
        uint16_t day;
    } cases[] = {
        {"1970-01-01", Err::None, 1},
        {"2004-2-29", Err::None, 12478},
        {"{d '2004-02-29'}", Err::None, 12478},
        {"{ts '2004-02-29 10:11:12'}", Err::None, 12478},
        {"2004/02/29", Err::None, 12478},
        {"2000-03-01", Err::None, 11018},
        {"2004-13-01", Err::InvalidDateFormat, 0},
        {"2004-00-10", Err::InvalidDateFormat, 0},
        {"2003-02-29", Err::InvalidDateFormat, 0},  // no such day
        {"2004-04-31", Err::InvalidDateFormat, 0},
        {"2004-01-32", Err::InvalidDateFormat, 0},
        {"20040-01-01", Err::InvalidDateFormat, 0},
        {"2004-001-01", Err::InvalidDateFormat, 0},
        {"2004.01.01", Err::InvalidDateFormat, 0},
        {"yesterday", Err::InvalidDateFormat, 0},
        {"2004-01-01x", Err::InvalidDateFormat, 0},
        {"1900-01-01", Err::None, 0},      // before day 1: below every stored date
        {"2200-01-01", Err::None, 65535},  // beyond the last day number
        {"2149-06-04", Err::None, 65535},
    };
    for (const Case& c : cases) {
        // The column length 2 matches the width of the stored day number.
        FromOut r = FromText(c.text, SQL_DATE, 2);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ErrName(r.err), ErrName(c.err));
        if (c.err == Err::None) {
            EXPECT_EQ(As<uint16_t>(r), c.day);
            EXPECT_EQ(r.ind, 2);
        } else {
            EXPECT_EQ(r.storage[0], 0xCD);
        }
    }
    DATE_STRUCT ds{2004, 2, 29};
    // Structures get the same checks: Feb 30 is refused, and a timestamp's time is dropped, so
    // 1972-01-01 23:00 stores day 731.
    EXPECT_EQ(As<uint16_t>(From(SQL_C_DATE, &ds, 0, SQL_DATE)), 12478);
    ds = {2004, 2, 30};
    EXPECT_EQ(From(SQL_C_DATE, &ds, 0, SQL_DATE).err, Err::InvalidDateFormat);
    TIMESTAMP_STRUCT ts{1972, 1, 1, 23, 0, 0, 0};
    EXPECT_EQ(As<uint16_t>(From(SQL_C_TIMESTAMP, &ts, 0, SQL_DATE)), 731);
    TIME_STRUCT tm{1, 2, 3};
    // A time carries no date, so it cannot become one.
    EXPECT_EQ(From(SQL_C_TIME, &tm, 0, SQL_DATE).err, Err::DataDoesNotReferToTimeDate);
    int32_t l = 5;
    EXPECT_EQ(From(SQL_C_LONG, &l, 0, SQL_DATE).err, Err::CannotConvertNonNumericData);

    // Every day number survives the trip through its text form.
    for (uint32_t n = 1; n <= 65535; ++n) {
        char text[11];
        // Formats each day number into 10 characters plus a zero and parses the text back, which
        // must give the same number.
        ASSERT_TRUE(FormatDate(static_cast<uint16_t>(n), text));
        FromOut back = FromText(text, SQL_DATE, 2);
        ASSERT_EQ(As<uint16_t>(back), n) << text;
    }
}

// Times parse as h:m:s, bare or in {t ...}, to seconds since midnight; hour 24, minute 60 and a
// missing seconds field are refused. Timestamps store seconds counted from day 0, so 1970-01-02
// (day 2) plus one second is 2*86400+1. A date alone means midnight, and a fractional second is
// accepted.
TEST(ConvertFromClient, TimeAndTimestampTargets) {
    FromOut r = FromText("{t '23:59:59'}", SQL_TIME);
    EXPECT_EQ(r.err, Err::None);
    EXPECT_EQ(As<uint32_t>(r), 86399u);
    EXPECT_EQ(FromText("24:00:00", SQL_TIME).err, Err::InvalidTimeFormat);
    EXPECT_EQ(FromText("12:60:00", SQL_TIME).err, Err::InvalidTimeFormat);
    EXPECT_EQ(FromText("12:00", SQL_TIME).err, Err::InvalidTimeFormat);
    TIME_STRUCT tm{25, 0, 0};
    EXPECT_EQ(From(SQL_C_TIME, &tm, 0, SQL_TIME).err, Err::InvalidTimeFormat);
    tm = {1, 2, 3};
    EXPECT_EQ(As<uint32_t>(From(SQL_C_TIME, &tm, 0, SQL_TIME)), 3723u);
    DATE_STRUCT ds{2004, 1, 1};
    EXPECT_EQ(From(SQL_C_DATE, &ds, 0, SQL_TIME).err, Err::DataDoesNotReferToTimeDate);

    r = FromText("{ts '1970-01-02 00:00:01'}", SQL_TIMESTAMP);
    EXPECT_EQ(r.err, Err::None);
    EXPECT_EQ(As<double>(r), 2.0 * 86400 + 1);
    r = FromText("1970-01-02", SQL_TIMESTAMP);
    EXPECT_EQ(As<double>(r), 2.0 * 86400);
    EXPECT_EQ(FromText("1970-01-02 25:00:00", SQL_TIMESTAMP).err, Err::InvalidTimeFormat);
    EXPECT_EQ(FromText("1970-13-02 10:00:00", SQL_TIMESTAMP).err, Err::InvalidDateFormat);
    r = FromText("2004-01-01 10:11:12.123", SQL_TIMESTAMP);
    EXPECT_EQ(r.err, Err::None);

    // A timestamp value reads back through every client form.
    TIMESTAMP_STRUCT back{};
    // Wraps the stored timestamp bytes as a value so they can be read back through the output
    // side.
    ValueView v{SQL_TIMESTAMP, 8, r.storage, 8};
    EXPECT_EQ(ConvertToClient(v, SQL_C_TIMESTAMP, &back, 0, nullptr), Err::None);
    EXPECT_EQ(back.year, 2004);
    EXPECT_EQ(back.second, 12);
    char text[32];
    EXPECT_EQ(ConvertToClient(v, SQL_C_CHAR, text, sizeof text, nullptr), Err::None);
    // The text form shows whole seconds only; the .123 fraction does not appear.
    EXPECT_STREQ(text, "2004-01-01 10:11:12");
}

// Text targets trim trailing blanks and take at most the client's explicit length, the column
// length and 255 characters. Wide text is mapped into the single-byte code page, with a wide
// length counted in bytes, so 4 means two units. Numbers and dates are rendered as text.
TEST(ConvertFromClient, TextTargets) {
    FromOut r = FromText("abc   ", SQL_VARCHAR, 8);
    EXPECT_EQ(r.err, Err::None);
    EXPECT_STREQ(reinterpret_cast<char*>(r.storage), "abc");
    EXPECT_EQ(r.ind, 3);
    r = From(SQL_C_CHAR, "abcdefghij", 4, SQL_VARCHAR, 8);  // the client's length counts
    EXPECT_STREQ(reinterpret_cast<char*>(r.storage), "abcd");
    r = FromText("abcdefghij", SQL_CHAR, 6);  // at most the column length
    EXPECT_STREQ(reinterpret_cast<char*>(r.storage), "abcdef");
    EXPECT_EQ(r.ind, 6);
    std::string longText(400, 'x');
    r = FromText(longText.c_str(), SQL_VARCHAR, 1000);  // and at most 255 characters
    EXPECT_EQ(r.ind, 255);

    SQLWCHAR w[] = {'A', 0xE9, 0x20AC, 0x2019, ' ', 0};
    r = From(SQL_C_WCHAR, w, SQL_NTS, SQL_VARCHAR, 30);
    EXPECT_STREQ(reinterpret_cast<char*>(r.storage), "A\xe9\x80\x92");
    r = From(SQL_C_WCHAR, w, 4, SQL_VARCHAR, 30);  // a length in bytes
    EXPECT_STREQ(reinterpret_cast<char*>(r.storage), "A\xe9");
    SQLWCHAR digits[] = {'-', '4', '2', 0};
    EXPECT_EQ(As<int32_t>(From(SQL_C_WCHAR, digits, SQL_NTS, SQL_INTEGER)), -42);

    int32_t l = -17;
    r = From(SQL_C_LONG, &l, 0, SQL_VARCHAR, 9);
    EXPECT_STREQ(reinterpret_cast<char*>(r.storage), "-17");
    DATE_STRUCT ds{2004, 2, 29};
    r = From(SQL_C_DATE, &ds, 0, SQL_VARCHAR, 20);
    EXPECT_STREQ(reinterpret_cast<char*>(r.storage), "2004-02-29");

    // Memo targets refer to the client's own text.
    const char* memo = "a long memo";
    // A long-text target gets no storage: the result points at the client's memo itself, and its
    // indicator is the text length 11.
    ConvertTarget t{SQL_LONGVARCHAR, 16, nullptr, 0};
    ConvertedValue out;
    EXPECT_EQ(ConvertFromClient(SQL_C_CHAR, memo, SQL_NTS, t, &out), Err::None);
    EXPECT_EQ(out.value, memo);
    EXPECT_EQ(out.indicator, 11);
}

// A NULL length stores NULL without reading the value. A negative length other than SQL_NULL_DATA
// and SQL_NTS is refused, as are a missing source pointer and an unknown C type.
TEST(ConvertFromClient, NullsAndBadLengths) {
    int32_t l = 5;
    FromOut r = From(SQL_C_LONG, &l, SQL_NULL_DATA, SQL_INTEGER);
    EXPECT_EQ(r.err, Err::None);
    EXPECT_EQ(r.ind, SQL_NULL_DATA);
    EXPECT_EQ(From(SQL_C_CHAR, "5", -7, SQL_INTEGER).err, Err::InvalidStringOrBufferLength);
    EXPECT_EQ(From(SQL_C_CHAR, nullptr, SQL_NTS, SQL_INTEGER).err, Err::NullPointer);
    EXPECT_EQ(From(SQL_C_CHAR, "5", SQL_NTS, SQL_INTEGER).err, Err::None);
    // 12345 is not a C type the converter handles; it reports it as non-numeric data.
    EXPECT_EQ(From(12345, &l, 0, SQL_INTEGER).err, Err::CannotConvertNonNumericData);
}

// The literal parsers take an explicit length and fill DateTimeParts; the date and time parsers
// return a bool, the timestamp parser an Err. The blank after the escape letter is optional, and a
// two-digit year is kept as written. A date needs all three fields, an hour has at most two
// digits, and a timestamp without a time gets hour 0.
TEST(DateLiterals, Forms) {
    DateTimeParts p;
    EXPECT_TRUE(ParseDateLiteral("{d '2004-02-29'}", 16, &p));
    EXPECT_EQ(p.year, 2004);
    EXPECT_TRUE(ParseDateLiteral("{d'2004-02-29'}", 15, &p));
    EXPECT_TRUE(ParseDateLiteral("04-2-3", 6, &p));  // the year is read as written
    EXPECT_EQ(p.year, 4);
    EXPECT_FALSE(ParseDateLiteral("2004-02", 7, &p));
    EXPECT_FALSE(ParseDateLiteral("", 0, &p));
    EXPECT_TRUE(ParseTimeLiteral("{t '7:5:9'}", 11, &p));
    EXPECT_EQ(p.hour, 7);
    EXPECT_EQ(p.second, 9);
    EXPECT_FALSE(ParseTimeLiteral("123:00:00", 9, &p));
    EXPECT_EQ(ParseTimestampLiteral("{ts '2004-02-29'}", 17, &p), Err::None);
    EXPECT_EQ(p.hour, 0);
}

// Bookmark type -18 writes 4 bytes and -27 writes 8; SQL_C_LONG is refused on output and
// SQL_C_CHAR on input. Reading back accepts either width, and a 64-bit bookmark above 32 bits
// saturates to UINT32_MAX instead of wrapping.
TEST(Bookmarks, ThirtyTwoAndSixtyFourBitForms) {
    unsigned char buf[8];
    std::memset(buf, 0xEE, sizeof buf);
    SQLLEN len = 0;
    EXPECT_EQ(BookmarkToClient(7, -18, buf, &len), Err::None);
    EXPECT_EQ(len, 4);
    EXPECT_EQ(buf[0], 7);
    EXPECT_EQ(buf[4], 0xEE);  // 4 bytes only
    EXPECT_EQ(BookmarkToClient(0x01020304, -27, buf, &len), Err::None);
    EXPECT_EQ(len, 8);
    uint64_t wide;
    std::memcpy(&wide, buf, 8);
    EXPECT_EQ(wide, 0x01020304u);
    EXPECT_EQ(BookmarkToClient(7, SQL_C_LONG, buf, &len), Err::ProgramTypeOutOfRange);

    uint32_t bm = 0;
    uint32_t narrow = 9;
    EXPECT_EQ(BookmarkFromClient(-18, &narrow, &bm), Err::None);
    EXPECT_EQ(bm, 9u);
    wide = 12;
    EXPECT_EQ(BookmarkFromClient(-27, &wide, &bm), Err::None);
    EXPECT_EQ(bm, 12u);
    wide = 1ull << 40;
    EXPECT_EQ(BookmarkFromClient(-27, &wide, &bm), Err::None);
    EXPECT_EQ(bm, UINT32_MAX);
    EXPECT_EQ(BookmarkFromClient(SQL_C_CHAR, &wide, &bm), Err::ProgramTypeOutOfRange);
}

// A wide text the company's code page cannot hold is refused with the
// character it stopped at, never stored with a substitute; the target keeps
// what it held.
TEST(ConvertFromClient, WideTextOutsideTheCodePage) {
    // Each text is passed with its length in bytes, two per UTF-16 unit. A convertible text must
    // store exactly three code-page bytes. A refused one must report its code point in
    // out.unrepresentable.
    struct Case {
        std::u16string text;
        char32_t refused;  // 0: converts
    } cases[] = {
        {u"\u00a3\u00e9\u20ac", 0},
        {u"ab\u4e2d", 0x4E2D},
        {u"\u0100", 0x100},          // just beyond Latin-1, not in the table
        {u"x\U0001F600y", 0x1F600},  // a surrogate pair is one character
        {std::u16string(u"a") + char16_t(0xD800) + u"b", 0xD800},  // a lone surrogate
        {u"\u0080", 0x80},  // C1 control 0x80: the code page's byte 0x80 is the euro
    };
    for (const Case& c : cases) {
        unsigned char storage[64];
        std::memset(storage, 0xCD, sizeof storage);
        ConvertTarget t{SQL_VARCHAR, 30, storage, sizeof storage};
        ConvertedValue out;
        const Err e = ConvertFromClient(SQL_C_WCHAR, c.text.data(),
                                        static_cast<SQLLEN>(c.text.size() * 2), t, &out);
        if (c.refused == 0) {
            EXPECT_EQ(e, Err::None);
            EXPECT_STREQ(reinterpret_cast<char*>(storage), "\xa3\xe9\x80");
        } else {
            EXPECT_EQ(e, Err::CharacterNotRepresentable) << std::hex << unsigned(c.refused);
            EXPECT_EQ(out.unrepresentable, c.refused);
            EXPECT_EQ(storage[0], 0xCD);
        }
    }
}

// Wide text continues piecewise in characters: each piece ends with a zero
// unit and the offset and remaining length count bytes of wide text.
TEST(ConvertToClient, WideTextPiecewise) {
    // Six stored characters become six wide characters, 12 bytes. A 6-byte piece holds two
    // characters and a zero, so the three calls report 12, 8 and 4 bytes remaining. Only the last
    // call, whose remaining 4 bytes fit, returns None.
    Val v = Text("\xa3\xe9\x80xyz");
    SQLWCHAR piece[3];
    SQLLEN len = 0, offset = 0;
    std::u16string got;
    const SQLLEN expectRemaining[] = {12, 8, 4};
    for (SQLLEN remaining : expectRemaining) {
        const Err e = ConvertToClient(v.View(), SQL_C_WCHAR, piece, sizeof piece, &len, &offset);
        EXPECT_EQ(len, remaining);
        EXPECT_EQ(e, remaining > 4 ? Err::DataTruncated : Err::None);
        EXPECT_EQ(piece[2], 0);  // two characters and the zero fill the six bytes
        got += char16_t(piece[0]);
        got += char16_t(piece[1]);
    }
    EXPECT_EQ(got, u"\u00a3\u00e9\u20acxyz");
}
