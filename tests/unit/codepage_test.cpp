#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>

using namespace vantor::platform::codepage;

namespace {

// Bytes 0x80..0x9F of the code page as the published table gives them; the
// five undefined bytes keep their own number.
constexpr char16_t kExpectedHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

TEST(Codepage, EveryByteMapsAndComesBack) {
    for (unsigned b = 0; b < 256; ++b) {
        const char16_t u = ToUnicode(static_cast<unsigned char>(b));
        if (b >= 0x80 && b <= 0x9F)
            EXPECT_EQ(u, kExpectedHigh[b - 0x80]) << std::hex << b;
        else
            EXPECT_EQ(u, b) << std::hex << b;
        unsigned char back = 0;
        ASSERT_TRUE(FromUnicode(u, &back)) << std::hex << b;
        EXPECT_EQ(back, b);
    }
}

TEST(Codepage, CharactersWithoutAByte) {
    // The C1 controls whose bytes the table gives to printable characters,
    // the first code points past Latin-1, CJK, and beyond the BMP.
    const char32_t refused[] = {0x80, 0x8A, 0x9F, 0x100, 0x2000, 0x20AD, 0x4E2D, 0xFFFD, 0x1F600};
    for (char32_t cp : refused) {
        unsigned char b = 0;
        EXPECT_FALSE(FromUnicode(cp, &b)) << std::hex << unsigned(cp);
    }
}

TEST(Codepage, WidenAndNarrowRoundTrip) {
    std::string all;
    for (unsigned b = 1; b < 256; ++b) all += static_cast<char>(b);
    std::u16string wide(all.size(), u'\0');
    Widen(all.data(), all.size(), wide.data());
    EXPECT_EQ(wide[0x80 - 1], u'\u20AC');
    EXPECT_EQ(wide[0xA3 - 1], u'\u00A3');
    std::string back(wide.size(), '\0');
    const NarrowResult r = Narrow(wide.data(), wide.size(), back.data());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.length, all.size());
    EXPECT_EQ(back, all);
}

TEST(Codepage, NarrowStopsAtTheFirstCharacterWithoutAByte) {
    struct Case {
        std::u16string in;
        bool ok;
        char32_t refused;
        size_t written;
    } cases[] = {
        {u"\u00a3\u00e9\u20ac", true, 0, 3},
        {u"ab\u4e2dc", false, 0x4E2D, 2},
        {u"\U0001F600", false, 0x1F600, 0},                           // a pair: one character
        {u"a\U00010000", false, 0x10000, 1},                          // the first pair
        {u"z\U0010FFFF", false, 0x10FFFF, 1},                         // the last pair
        {std::u16string(1, char16_t(0xDC00)), false, 0xDC00, 0},      // a lone low half
        {std::u16string(u"q") + char16_t(0xD83D), false, 0xD83D, 1},  // a high half at the end
    };
    for (const Case& c : cases) {
        std::string out(c.in.size(), '\0');
        const NarrowResult r = Narrow(c.in.data(), c.in.size(), out.data());
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.length, c.written);
        if (!c.ok) {
            EXPECT_EQ(r.unrepresentable, c.refused);
        }
    }
}

TEST(Codepage, UnalignedBuffersAndNames) {
    unsigned char raw[9] = {};
    StoreUnit(raw + 1, 0, 0x20AC);
    StoreUnit(raw + 1, 1, u'x');
    StoreUnit(raw + 1, 2, 0);
    EXPECT_EQ(LoadUnit(raw + 1, 0), 0x20AC);
    EXPECT_EQ(UnitLength(raw + 1, 4), 2u);
    EXPECT_EQ(UnitLength(raw + 1, 1), 1u);  // never beyond the limit
    EXPECT_EQ(CodePointName(0x4E2D), "U+4E2D");
    EXPECT_EQ(CodePointName(0xE9), "U+00E9");
    EXPECT_EQ(CodePointName(0x1F600), "U+1F600");
}

// Every byte of the code page in UTF-8 and back: one to three bytes each.
TEST(Codepage, Utf8RoundTripOfEveryByte) {
    std::string all;
    for (unsigned b = 1; b < 256; ++b) all += static_cast<char>(b);
    const std::string utf8 = ToUtf8(all.data(), all.size());
    std::string back(utf8.size(), '\0');
    const NarrowResult r = NarrowUtf8(utf8.data(), utf8.size(), back.data());
    ASSERT_TRUE(r.ok);
    back.resize(r.length);
    EXPECT_EQ(back, all);
    EXPECT_EQ(ToUtf8("\x80\xa3\xe9z", 4), "\xe2\x82\xac\xc2\xa3\xc3\xa9z");
    EXPECT_LE(utf8.size(), all.size() * kMaxUtf8Bytes);
}

// UTF-8 the code page cannot take: characters it has no byte for, and bytes
// that are not well-formed UTF-8 (reported as U+FFFD); what came before is
// converted, and a character limit stops the reading.
TEST(Codepage, NarrowUtf8RefusesWhatItCannotHold) {
    struct Case {
        std::string in;
        size_t maxChars;
        bool ok;
        char32_t refused;
        std::string written;
    } cases[] = {
        {"Caf\xc3\xa9 \xe2\x82\xac", size_t(-1), true, 0, "Caf\xe9 \x80"},
        {"ab\xe4\xb8\xad", size_t(-1), false, 0x4E2D, "ab"},
        {"\xf0\x9f\x98\x80", size_t(-1), false, 0x1F600, ""},
        {"a\xe9", size_t(-1), false, 0xFFFD, "a"},             // a lead byte cut short
        {"\x80", size_t(-1), false, 0xFFFD, ""},               // a stray continuation
        {"\xc0\xaf", size_t(-1), false, 0xFFFD, ""},           // overlong "/"
        {"\xed\xa0\x80", size_t(-1), false, 0xFFFD, ""},       // a surrogate
        {"\xe2\x82", size_t(-1), false, 0xFFFD, ""},           // cut at the end
        {"\xc3\xa9\xc3\xa9\xc3\xa9", 2, true, 0, "\xe9\xe9"},  // at most two characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        std::string out(c.in.size(), '\0');
        const NarrowResult r = NarrowUtf8(c.in.data(), c.in.size(), out.data(), c.maxChars);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.unrepresentable, c.refused);
        EXPECT_EQ(out.substr(0, r.length), c.written);
    }
}

TEST(Codepage, Utf8TextIsCutOnlyBetweenCharacters) {
    const std::string text = "a\xc3\xa9\xe2\x82\xac";  // 1 + 2 + 3 bytes
    struct Case {
        size_t max, cut;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 3}, {6, 6}, {9, 6}};
    for (const Case& c : cases)
        EXPECT_EQ(Utf8CutPoint(text.data(), text.size(), c.max), c.cut) << c.max;
}

}  // namespace
