/*
 * Tests GetDiagnostic against errors recorded with SetError on statement, connection and
 * environment handles. Each recorded error reads once, after which the handle answers
 * SQL_NO_DATA_FOUND, while a repeat count makes one error read several times. Which single handle
 * is examined depends on which pointers are null. A message cut to the buffer warns but still
 * reports its full length.
 */
#include "driver/diagnostics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace vantor;

namespace {

// Result of one GetDiagnostic call, with state and message turned into strings so tests can
// compare them directly.
struct Diag {
    SQLRETURN rc;
    std::string state;
    std::string message;
    SQLINTEGER native;
    SQLSMALLINT len;
};

// Presets every output (state "xxxxx", message '#' bytes, native 77, length -1) so a test can tell
// written outputs from untouched ones; cbMax defaults to the whole 256-byte buffer.
Diag Get(ENV* env, DBC* dbc, STMT* stmt, SQLSMALLINT cbMax = 256) {
    SQLCHAR state[6] = "xxxxx";
    SQLCHAR msg[256];
    std::memset(msg, '#', sizeof msg);
    SQLINTEGER native = 77;
    SQLSMALLINT len = -1;
    SQLRETURN rc = GetDiagnostic(env, dbc, stmt, state, &native, msg, cbMax, &len);
    return {rc, reinterpret_cast<char*>(state), reinterpret_cast<char*>(msg), native, len};
}

}  // namespace

TEST(Diagnostics, StatementErrorIsReportedOnceThenNoData) {
    DBC dbc;
    STMT stmt;
    stmt.lpDbc = &dbc;
    EXPECT_EQ(SetError(&stmt, Err::OptionOutOfRange), SQL_ERROR);

    // With a statement given, the statement is examined even though the connection is passed too;
    // 19 is the message length without its terminator.
    Diag d = Get(nullptr, &dbc, &stmt);
    EXPECT_EQ(d.rc, SQL_SUCCESS);
    EXPECT_EQ(d.state, "S1092");
    EXPECT_EQ(d.message, "Option out of range");
    EXPECT_EQ(d.len, 19);
    EXPECT_EQ(d.native, 0);

    // Once consumed, the call overwrites the outputs with an empty answer rather than leaving the
    // presets.
    d = Get(nullptr, &dbc, &stmt);
    EXPECT_EQ(d.rc, SQL_NO_DATA_FOUND);
    EXPECT_EQ(d.state, "00000");  // outputs hold the empty answer
    EXPECT_EQ(d.message, "");
    EXPECT_EQ(d.len, 0);
    EXPECT_EQ(d.native, 0);
}

TEST(Diagnostics, RepeatCountReportsTheDiagnosticThatManyTimes) {
    STMT stmt;
    EXPECT_EQ(SetError(&stmt, Err::DataTruncated), SQL_SUCCESS_WITH_INFO);
    // Each read counts wRepeat down by one: reads at 3, 2 and 1 succeed, then the count sits at 0
    // and the next read finds nothing.
    stmt.wRepeat = 3;  // a fetch that cut three bound columns
    for (int i = 0; i < 3; ++i) {
        Diag d = Get(nullptr, nullptr, &stmt);
        ASSERT_EQ(d.rc, SQL_SUCCESS) << i;
        EXPECT_EQ(d.state, "01004");
        EXPECT_EQ(d.message, "Data truncated");
    }
    EXPECT_EQ(Get(nullptr, nullptr, &stmt).rc, SQL_NO_DATA_FOUND);
    EXPECT_EQ(stmt.wRepeat, 0);
}

TEST(Diagnostics, OnlyTheChosenHandleIsExamined) {
    ENV env;
    DBC dbc;
    STMT stmt;
    stmt.lpDbc = &dbc;
    dbc.lpEnv = &env;
    SetError(&dbc, Err::CannotOpenResultFile);

    // A statement without an error does not fall back to its connection.
    EXPECT_EQ(Get(&env, &dbc, &stmt).rc, SQL_NO_DATA_FOUND);
    // Asking through the statement leaves the connection's error stored for a later read.
    EXPECT_EQ(dbc.wError, static_cast<uint16_t>(Err::CannotOpenResultFile));

    // The environment is examined only without connection and statement.
    EXPECT_EQ(Get(&env, nullptr, nullptr).rc, SQL_NO_DATA_FOUND);

    // With the statement pointer null, the connection becomes the handle examined.
    Diag d = Get(&env, &dbc, nullptr);
    EXPECT_EQ(d.rc, SQL_SUCCESS);
    EXPECT_EQ(d.state, "S1000");
    EXPECT_EQ(d.message, "Cannot open result file");
    EXPECT_EQ(Get(&env, &dbc, nullptr).rc, SQL_NO_DATA_FOUND);  // read once

    EXPECT_EQ(Get(nullptr, nullptr, nullptr).rc, SQL_NO_DATA_FOUND);
}

TEST(Diagnostics, NullOutputsStillConsumeAndCutMessagesWarn) {
    STMT stmt;
    SetError(&stmt, Err::OutOfMemory);
    // With every output null and a zero buffer, the call still succeeds and clears wError, so the
    // error is consumed unread.
    EXPECT_EQ(GetDiagnostic(nullptr, nullptr, &stmt, nullptr, nullptr, nullptr, 0, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(stmt.wError, 0);

    SetError(&stmt, Err::OutOfMemory);
    // A 10-byte buffer keeps nine characters plus the terminator, while len reports all 13 of "Out
    // of memory".
    Diag d = Get(nullptr, nullptr, &stmt, 10);
    EXPECT_EQ(d.rc, SQL_SUCCESS_WITH_INFO);  // cut, with its full length
    EXPECT_EQ(d.state, "S1001");
    EXPECT_EQ(d.message, "Out of me");
    EXPECT_EQ(d.len, 13);
}

TEST(Diagnostics, NumbersWithoutAnEntryReportAsGeneralError) {
    DBC dbc;
    // 172 is stored directly with no SetError; a number with no table entry falls back to S1000
    // and "General error".
    dbc.wError = 172;
    Diag d = Get(nullptr, &dbc, nullptr);
    EXPECT_EQ(d.rc, SQL_SUCCESS);
    EXPECT_EQ(d.state, "S1000");
    EXPECT_EQ(d.message, "General error");
}
