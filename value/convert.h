#pragma once
// Data conversions between the driver's internal value forms and the client's
// C data types, in both directions, plus the text forms of dates and times.
//
// Internal value forms (what a column slot, record field or value reference
// holds), by SQL type:
//   SQL_TINYINT          1 byte, a signed number (-128..127)
//   SQL_SMALLINT         int16_t
//   SQL_INTEGER          int32_t
//   SQL_REAL, SQL_FLOAT  float (32-bit)
//   SQL_DOUBLE           double (money and quantities too)
//   SQL_DATE             uint16_t day number, day 1 = 1970-01-01, 0 = no date
//   SQL_TIME             uint32_t seconds since midnight (0..86399)
//   SQL_TIMESTAMP        double: day number x 86400 + seconds since midnight
//   SQL_CHAR, SQL_VARCHAR, SQL_LONGVARCHAR and others: 8-bit text, zero-terminated
// Beside every value an indicator: SQL_NULL_DATA for null, else the length.
//
// Every function here is pure: it takes the value, its SQL type and the
// client's buffer and returns an error number (Err::None on success;
// Err::DataTruncated means the text was cut, which the caller reports as
// SQL_SUCCESS_WITH_INFO). No handle is needed, so the compiler (literals,
// parameters), fetch and the catalog functions can all call them.

#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <cstdint>

#include "base/errors.h"
#include "platform/codepage.h"

namespace vantor::exec {

// The largest text a client value may give for a parameter or literal.
constexpr size_t kMaxClientText = 255;
// The longest memo text handed to a client.
constexpr size_t kMaxLongText = 32768;

// A value in its internal form.
struct ValueView {
    SQLSMALLINT sqlType = SQL_VARCHAR;
    uint32_t length = 0;         // column length: for text the most characters read
    const void* data = nullptr;  // the value in its internal form
    int32_t indicator = 0;       // SQL_NULL_DATA for null, else the value's length
    // Decimal places of a REAL, FLOAT or DOUBLE value's text: its column's
    // scale (money 2, the company's decimals for quantities and prices, the
    // connection's setting for expressions); 0 = no scale: the number's
    // significant digits.
    uint16_t scale = 0;
};

// SQL_C_DEFAULT's meaning for a value of the SQL type.
SQLSMALLINT DefaultClientType(SQLSMALLINT sqlType);
// The length reported for a client type before a conversion (0 for variable types).
SQLLEN ClientTypeSize(SQLSMALLINT cType);
// Bytes of the internal form of an SQL type (0 for text: its length comes from the text).
uint32_t StorageSize(SQLSMALLINT sqlType);

// Converts a value to the client's type into rgbValue (cbValueMax bytes for the
// variable types: SQL_C_CHAR, SQL_C_WCHAR, SQL_C_BINARY). *pcbValue (when not
// null) receives the length of the whole value, or SQL_NULL_DATA.
// textOffset, when not null, makes text results piecewise: the conversion
// starts *textOffset bytes into the value's client form, reports the length
// that remains from there, and advances *textOffset by what it delivered.
// Returns Err::None, Err::DataTruncated (text cut; a success with information)
// or the conversion error; on an error nothing is written to the buffer. A
// number's text may lose fraction digits to a short buffer (DataTruncated),
// never whole digits: "Numeric value out of range" instead. Integer client
// types take only the values their range holds, else "Numeric value out of
// range"; a fraction is cut silently.
// SQL_C_CHAR text is written in `charset`: the code page's bytes, or UTF-8
// (lengths and offsets in bytes of UTF-8; a text is cut only between
// characters).
Err ConvertToClient(
    const ValueView& v, SQLSMALLINT cType, void* rgbValue, SQLLEN cbValueMax, SQLLEN* pcbValue,
    SQLLEN* textOffset = nullptr,
    platform::codepage::NarrowCharset charset = platform::codepage::NarrowCharset::CodePage);

// Bookmarks as clients exchange them: -18 (SQL_C_BOOKMARK of ODBC 2, a 32-bit
// value) and -27 (the 64-bit SQL_C_BOOKMARK of 64-bit ODBC headers). Any other
// client type fails with "Program type out of range". BookmarkToClient sets
// *pcbValue (when given) to the bytes written.
Err BookmarkToClient(uint32_t bookmark, SQLSMALLINT cType, void* rgbValue, SQLLEN* pcbValue);
Err BookmarkFromClient(SQLSMALLINT cType, const void* src, uint32_t* bookmark);

// Copies text to a client buffer: the source runs for srcLen bytes (or to its
// zero for SQL_NTS, or to a zero within srcLen), trailing blanks are dropped,
// at most dstMax - 1 characters are copied and a zero added; *pcb receives the
// whole (trimmed) length. Err::DataTruncated when the text was cut. Without a
// destination nothing is copied.
Err CopyText(char* dst, SQLLEN dstMax, SQLLEN* pcb, const char* src, SQLLEN srcLen);

// Where a converted client value goes: a value reference's own storage.
struct ConvertTarget {
    SQLSMALLINT sqlType = SQL_VARCHAR;
    uint32_t length = 0;      // column length (text targets: the most characters kept)
    void* storage = nullptr;  // receives the value in its internal form
    size_t storageSize = 0;   // bytes available there (text needs its length + 1)
};

// The result of converting a client value: where the value now lives (the
// target's storage, or for SQL_LONGVARCHAR the client's own text) and its
// indicator (SQL_NULL_DATA or the value's length).
struct ConvertedValue {
    const void* value = nullptr;
    int32_t indicator = SQL_NULL_DATA;
    // With Err::CharacterNotRepresentable: the character of a wide text that
    // the company's code page has no byte for.
    char32_t unrepresentable = 0;
};

// Converts a client value (a bound parameter) or a statement's text literal
// (cType SQL_C_CHAR, srcLen SQL_NTS) into the target's SQL type. srcLen is the
// client's length (SQL_NULL_DATA gives a null value, SQL_NTS a zero-terminated
// text). A wide text (SQL_C_WCHAR, its length in bytes) is narrowed to the
// company's code page; a character the code page cannot hold fails with
// Err::CharacterNotRepresentable, never a substitute. On an error the target
// is left unchanged.
// SQL_C_CHAR text is read in `charset`; from UTF-8 it is converted to the
// code page as a wide text is.
Err ConvertFromClient(
    SQLSMALLINT cType, const void* src, SQLLEN srcLen, const ConvertTarget& t, ConvertedValue* out,
    platform::codepage::NarrowCharset charset = platform::codepage::NarrowCharset::CodePage);

// Rounds x to the given number of decimal places the driver's way: the scaled
// value gets +0.51 (at or above 0) or -0.49 (below 0) and is cut toward zero.
double RoundDecimal(double x, int places);

// Date, time and timestamp literals, with or without the escape opener
// ("{d '", "{t '", "{ts '"). Text runs for len bytes.
struct DateTimeParts {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
};
bool ParseDateLiteral(const char* text, size_t len, DateTimeParts* out);
bool ParseTimeLiteral(const char* text, size_t len, DateTimeParts* out);
// A date, followed when the text has one by a time after a blank. Returns
// Err::None, Err::InvalidDateFormat or Err::InvalidTimeFormat.
Err ParseTimestampLiteral(const char* text, size_t len, DateTimeParts* out);

// The day number a date literal stands for. Dates before 1970-01-01 give 0 and
// dates after 2149-06-04 give 65535, so that range conditions against stored
// dates keep their meaning.
uint16_t DayNumberForDate(int year, int month, int day);

// Text forms: "yyyy-mm-dd", "hh:mm:ss", "yyyy-mm-dd hh:mm:ss"; buffers of at
// least 11, 9 and 20 bytes. False when the value is no date or time (day 0,
// seconds beyond a day).
bool FormatDate(uint16_t dayNumber, char* out);
bool FormatTime(uint32_t seconds, char* out);

}  // namespace vantor::exec
