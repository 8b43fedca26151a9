/*
 * Checks ReturnString, which copies text into a caller's buffer of cbMax bytes with a terminating
 * zero. It drops trailing blanks and trailing zero bytes, reports the full trimmed length through
 * a pointer of the chosen integer type, and returns whether the copy was cut. The cases cover
 * exact fit, truncation, a null buffer, zero and negative sizes, null text and a length too large
 * for 16 bits.
 */
#include "base/string_return.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace vantor;

// The zero needs a byte of its own. For example, "Out of memory" is 13 characters, so cbMax 10
// keeps 9 of them, and even cbMax 13 is a cut; only cbMax 14 fits it whole, while the reported
// length stays 13 each time.
TEST(StringReturn, CopiesTrimsCutsAndReportsFullLength) {
    struct Case {
        std::string text;
        SQLLEN cbMax;
        const char* want;  // buffer contents after the call
        SQLSMALLINT len;
        bool cut;
    } cases[] = {
        {"Out of memory", 10, "Out of me", 13, true},
        {"Out of memory", 14, "Out of memory", 13, false},
        {"Out of memory", 13, "Out of memor", 13, true},
        {"abc   ", 10, "abc", 3, false},                  // trailing blanks dropped
        {std::string("ab\0\0 ", 5), 10, "ab", 2, false},  // trailing zero bytes dropped
        {"  lead", 10, "  lead", 6, false},               // leading blanks stay
        {"", 1, "", 0, false},
        {"x", 1, "", 1, true},
    };
    for (const Case& c : cases) {
        char buf[32];
        // The '#' fill shows which bytes the call wrote. The final check expects the byte just
        // after the terminating zero to still hold '#'.
        std::memset(buf, '#', sizeof buf);
        SQLSMALLINT len = -7;
        bool cut = ReturnString(std::string_view(c.text), buf, c.cbMax, &len);
        EXPECT_STREQ(buf, c.want) << c.text << " / " << c.cbMax;
        EXPECT_EQ(len, c.len) << c.text;
        EXPECT_EQ(cut, c.cut) << c.text << " / " << c.cbMax;
        EXPECT_EQ(buf[std::strlen(c.want) + 1], '#') << "wrote past the terminating zero";
    }
}

TEST(StringReturn, NullBufferAndShortBufferLengthsWriteNothing) {
    SQLSMALLINT len = -7;
    // A null buffer is not reported as a cut, yet the length is still filled in.
    EXPECT_FALSE(ReturnString("Marigold", nullptr, 10, &len));
    EXPECT_EQ(len, 8);  // the length still tells the client what to allocate

    // Sizes of zero or below leave the buffer untouched but still count as a cut, with the full
    // length reported.
    for (SQLLEN cbMax : {SQLLEN{0}, SQLLEN{-1}, SQLLEN{-3}}) {
        char buf[4] = {'#', '#', '#', '#'};
        len = -7;
        EXPECT_TRUE(ReturnString("Marigold", buf, cbMax, &len)) << cbMax;
        EXPECT_EQ(std::string(buf, 4), "####") << cbMax;
        EXPECT_EQ(len, 8);
    }
    // Null text and null length pointer.
    char buf[4] = {'#', '#', '#', '#'};
    // Null text writes an empty string and is not a cut, and a null length pointer is accepted.
    EXPECT_FALSE(ReturnString(nullptr, buf, 4, nullptr));
    EXPECT_STREQ(buf, "");
}

TEST(StringReturn, WideLengthPointer) {
    std::string text(40000, 'x');
    char buf[8];
    SQLLEN len = 0;
    EXPECT_TRUE(ReturnString<SQLLEN>(text, buf, sizeof buf, &len));
    EXPECT_EQ(len, 40000);
    EXPECT_STREQ(buf, "xxxxxxx");
    SQLSMALLINT small = 0;
    ReturnString<SQLSMALLINT>(text, buf, sizeof buf, &small);
    // The length type is a template argument; 40000 does not fit a signed 16-bit length, which
    // gets 32767 instead.
    EXPECT_EQ(small, 32767);  // too long for a 16-bit length: the largest it holds
}
