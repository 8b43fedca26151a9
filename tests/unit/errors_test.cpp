/*
 * Checks the error table that pairs each driver error number with a five-character SQLSTATE and a
 * message. The table is walked as an array that ends at the first entry whose number is 0.
 * LookupError finds a row by number or by Err enumerator, and falls back to S1000 "General error"
 * for numbers without a row. SqlState gives either the table's state or its ODBC 3 replacement.
 */
#include "base/errors.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>

using namespace vantor;

TEST(ErrorTable, EveryRowHasAValidSqlstateAndMessage) {
    int rows = 0;
    // The zero-number terminator ends the walk, so rows counts exactly the entries before it.
    for (const ErrorEntry* e = kErrorTable; e->number != 0; ++e, ++rows) {
        // ASSERT stops at this row so the loop below never indexes five characters of a shorter
        // state.
        ASSERT_EQ(std::strlen(e->sqlstate), 5u) << e->number;
        // The cast to unsigned char keeps bytes above 127 within the range isalnum accepts.
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(e->sqlstate[i])));
        EXPECT_GT(std::strlen(e->message), 0u);
    }
    EXPECT_EQ(rows, 106);  // the 88 of the driver's table and its own additions
}

// Row 105 and the missing numbers 172, 178 and 9999 all give S1000 "General error", so the state
// and message alone cannot tell a fallback from a real row.
TEST(ErrorTable, LookupByNumberAndFallback) {
    struct Case {
        uint16_t number;
        const char* state;
        const char* message;
    } cases[] = {
        {105, "S1000", "General error"},
        {113, "S1092", "Option out of range"},
        {109, "01004", "Data truncated"},
        {184, "HY008", "SQLCancel was called for this statement"},
        {150, "08001", "Cannot find all files in data path"},
        {129, "X9999", "Cannot Sum or Average a Date/Time field"},
        {191, "S1T00", "Timeout expired"},
        {192, "S1C00", "The driver is read-only: INSERT is not supported"},
        {199, "01000", "Key file refused"},
        {200, "08001", "Path is too long"},
        {201, "22005", "Character not representable in the company's character set"},
        {202, "S1000", "Attempt to concatenate a null value"},
        {203, "S1000", "Non-character and non-binary data sent in pieces"},
        {204, "08001", "Unknown character set"},
        {205, "S1002", "Invalid descriptor index"},
        {206, "S1091", "Invalid descriptor field identifier"},
        {207, "HY016", "Cannot modify an implementation row descriptor"},
        {208, "HY021", "Inconsistent descriptor information"},
        {172, "S1000", "General error"},  // numbers without an entry
        {178, "S1000", "General error"},
        {9999, "S1000", "General error"},
    };
    for (const Case& c : cases) {
        const ErrorEntry& e = LookupError(c.number);
        EXPECT_STREQ(e.sqlstate, c.state) << c.number;
        EXPECT_STREQ(e.message, c.message) << c.number;
    }
    // The Err overloads reach the same rows as the numbers. OptionValueChanged is classed as a
    // warning and SyntaxError is not.
    EXPECT_STREQ(LookupError(Err::ColumnAmbiguous).message, "Column ambiguous");
    EXPECT_TRUE(IsWarning(Err::OptionValueChanged));
    EXPECT_FALSE(IsWarning(Err::SyntaxError));
}

// An ODBC 3 application never meets a state ODBC 3 replaced; an ODBC 2
// application gets the table's states unchanged.
TEST(ErrorTable, Odbc3StatesReplaceEveryOdbc2OnlyState) {
    for (const ErrorEntry* e = kErrorTable; e->number != 0; ++e) {
        SCOPED_TRACE(e->number);
        // EXPECT_STREQ compares the text, so this holds whether or not SqlState hands back the
        // table's own pointer.
        EXPECT_STREQ(SqlState(*e, false), e->sqlstate);
        const std::string odbc3 = SqlState(*e, true);
        ASSERT_EQ(odbc3.size(), 5u);
        // Replaced states are caught by their class: any S1 or S0 prefix, plus 37000 taken whole.
        EXPECT_NE(odbc3.substr(0, 2), "S1");
        EXPECT_NE(odbc3.substr(0, 2), "S0");
        EXPECT_NE(odbc3, "37000");
    }
    const struct {
        Err err;
        const char* odbc3;
    } cases[] = {
        {Err::GeneralError, "HY000"},
        {Err::DriverNotCapable, "HYC00"},
        {Err::TableNotFound, "42S02"},
        {Err::ColumnNotFound, "42S22"},
        {Err::SyntaxError, "42000"},
        {Err::TimeoutExpired, "HYT00"},
        {Err::BadColumnNumber, "07009"},
        {Err::InvalidCursorState, "24000"},
        {Err::DataTruncated, "01004"},
        {Err::Cancelled, "HY008"},
        {Err::InvalidDescriptorIndex, "07009"},
        {Err::InvalidDescriptorField, "HY091"},
        {Err::CannotModifyImplementationRowDescriptor, "HY016"},
        {Err::InconsistentDescriptor, "HY021"},
    };
    // Two errors may share an ODBC 3 state: BadColumnNumber and InvalidDescriptorIndex both give
    // 07009. A state already valid in ODBC 3, such as 01004 for DataTruncated, passes through
    // unchanged.
    for (const auto& k : cases) EXPECT_STREQ(SqlState(LookupError(k.err), true), k.odbc3);
}
