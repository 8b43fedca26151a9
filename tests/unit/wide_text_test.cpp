/*
 * Checks the wide-character adapters. NarrowArg converts an SQLWCHAR argument to single-byte text
 * for the ANSI code, keeps its length and nullness, and records the first character it cannot
 * convert. WideResult gives ReturnString a buffer and a length pointer; Finish then fills the
 * caller's wide buffer and length in characters or bytes, depending on the unit. These cases show
 * the narrow byte 0x80 as U+20AC in both directions.
 */
#include "driver/wide_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/string_return.h"

using namespace vantor;

namespace {

// kFill marks wide units the call must not touch; the byte check below expects its low byte 0xEF
// first.
constexpr SQLWCHAR kFill = 0xBEEF;

SQLWCHAR* W(const std::u16string& s) {
    return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(s.c_str()));
}

TEST(NarrowArg, LengthsAndNulls) {
    // The pound sign, é and the euro sign narrow to 0xA3, 0xE9 and 0x80.
    const std::u16string text = u"\u00a3\u00e9\u20ac tail";
    struct Case {
        const SQLWCHAR* in;
        SQLLEN len;
        const char* narrowed;  // null: a null argument
        SQLLEN passedLength;
    } cases[] = {
        {W(text), SQL_NTS, "\xa3\xe9\x80 tail", SQL_NTS},
        {W(text), 3, "\xa3\xe9\x80", 3},  // characters
        {W(text), 0, "", 0},
        {W(text), -5, "", -5},  // invalid: passed on for the ANSI code to refuse
        {nullptr, SQL_NTS, nullptr, SQL_NTS},
        {nullptr, 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.len);
        NarrowArg a(c.in, c.len);
        EXPECT_TRUE(a.Ok());
        EXPECT_EQ(a.Length<SQLLEN>(), c.passedLength);
        if (c.narrowed == nullptr) {
            EXPECT_EQ(a.Text(), nullptr);
        } else {
            ASSERT_NE(a.Text(), nullptr);
            EXPECT_STREQ(reinterpret_cast<const char*>(a.Text()), c.narrowed);
        }
    }
    // U+4E2D has no single-byte form, so the argument is refused and reports that character.
    // FirstUnrepresentable returns the first refused argument in the list, or null when there is
    // none.
    const std::u16string bad = u"ok\u4e2d";
    NarrowArg good(W(text), SQL_NTS), refused(W(bad), SQL_NTS);
    EXPECT_FALSE(refused.Ok());
    EXPECT_EQ(refused.Unrepresentable(), U'\u4e2d');
    EXPECT_EQ(FirstUnrepresentable({&good, &refused}), &refused);
    EXPECT_EQ(FirstUnrepresentable({&good}), nullptr);
}

// The ANSI code's string-return rule, carried to a wide buffer: the zero
// and the characters fit in the buffer's size, whatever its unit.
TEST(WideResult, BuffersInCharactersAndBytes) {
    // The single byte 0x80 widens to U+20AC, so these four characters take 8 bytes as wide text.
    const std::string text = "\x80uro";  // four characters
    struct Case {
        WideUnit unit;
        SQLLEN max;
        bool cut;
        size_t written;  // characters before the zero; npos: none
        SQLSMALLINT length;
    } cases[] = {
        {WideUnit::Chars, 5, false, 4, 4},
        {WideUnit::Chars, 4, true, 3, 4},
        {WideUnit::Chars, 1, true, 0, 4},
        {WideUnit::Chars, 0, true, std::string::npos, 4},
        {WideUnit::Bytes, 10, false, 4, 8},
        {WideUnit::Bytes, 9, true, 3, 8},
        {WideUnit::Bytes, 8, true, 3, 8},
        {WideUnit::Bytes, 3, true, 0, 8},
        {WideUnit::Bytes, 1, true, std::string::npos, 8},
    };
    // The buffer holds whole wide units only, including the zero. Chars 4 keeps three characters,
    // Bytes 9 and Bytes 8 each give four units and three characters, Bytes 3 gives one unit
    // holding just the zero, and Bytes 1 gives none. The length is reported in the buffer's unit:
    // 4 characters or 8 bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.unit) << " " << c.max);
        std::vector<SQLWCHAR> buf(8, kFill);
        WideResult r(buf.data(), c.max, c.unit);
        const bool cut = ReturnString<SQLSMALLINT>(text, r.Buffer(), r.Max(), r.Length());
        EXPECT_EQ(cut, c.cut);
        SQLSMALLINT len = 0;
        r.Finish(cut ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS, &len);
        EXPECT_EQ(len, c.length);
        if (c.written != std::string::npos) {
            EXPECT_EQ(buf[0], c.written > 0 ? 0x20AC : 0);
            EXPECT_EQ(buf[c.written], 0);
        }
        // Every byte beyond max, converted to bytes, must still hold the fill pattern.
        const size_t bytes = c.unit == WideUnit::Bytes ? size_t(c.max) : size_t(c.max) * 2;
        const auto* raw = reinterpret_cast<const unsigned char*>(buf.data());
        for (size_t b = bytes; b < buf.size() * 2; ++b)
            EXPECT_EQ(raw[b], b % 2 == 0 ? 0xEF : 0xBE) << "byte " << b;
    }
    // Without a buffer, only the length.
    WideResult none(nullptr, 0, WideUnit::Bytes);
    EXPECT_EQ(none.Buffer(), nullptr);
    ReturnString<SQLSMALLINT>(text, none.Buffer(), none.Max(), none.Length());
    SQLLEN len = 0;
    none.Finish(SQL_SUCCESS, &len);
    EXPECT_EQ(len, 8);
}

}  // namespace
