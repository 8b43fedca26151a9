/*
 * Checks the driver's GetInfo answers and its SQL type table by calling them directly on a bare
 * DBC. The Text and Number helpers fill their output buffers with a marker byte before each call.
 * An answer that writes past its reported width, forgets its terminating zero or misreports its
 * length therefore fails the test. Table-driven cases pin each info type to its value and, for
 * numbers, to a 16- or 32-bit width. Further tests cover cut text, null buffers, unsupported types
 * and the error code left on the DBC, and tie SQL_MAX_COLUMN_NAME_LEN to the longest column name
 * of the schema dictionary.
 */
#include "driver/info.h"

#include <gtest/gtest.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "base/type_table.h"
#include "driver/diagnostics.h"
#include "schema/dictionary.h"

using namespace vantor;

namespace {

// Returns a text answer and expects SQL_SUCCESS with a reported length equal to strlen of what was
// written. When rc and len are given, they receive the raw return code and length so callers can
// look further. The buffer is returned even when an expectation fails, because EXPECT only records
// the failure and carries on.
std::string Text(DBC& dbc, SQLUSMALLINT type, SQLRETURN* rc = nullptr, SQLSMALLINT* len = nullptr) {
    char buf[256];
    // The '#' fill, rather than zeros, turns an answer without its terminating zero into a length
    // mismatch instead of letting it pass by chance.
    std::memset(buf, '#', sizeof buf);
    // strlen is never negative, so a call that leaves the length untouched at -1 always fails the
    // comparison below.
    SQLSMALLINT l = -1;
    SQLRETURN r = GetInfo(&dbc, type, buf, sizeof buf, &l);
    if (rc) *rc = r;
    if (len) *len = l;
    EXPECT_EQ(r, SQL_SUCCESS) << type;
    EXPECT_EQ(l, static_cast<SQLSMALLINT>(std::strlen(buf))) << type;
    return buf;
}

// A number answer with its reported size.
std::pair<uint32_t, SQLSMALLINT> Number(DBC& dbc, SQLUSMALLINT type) {
    // There are eight 0xAB bytes, although a 32-bit answer fills only four, which leaves buf[4] as
    // a guard byte that must stay unchanged.
    unsigned char buf[8];
    std::memset(buf, 0xAB, sizeof buf);
    SQLSMALLINT len = -1;
    EXPECT_EQ(GetInfo(&dbc, type, buf, sizeof buf, &len), SQL_SUCCESS) << type;
    uint32_t v = 0;
    // The width comes from the reported length. A length of 2 reads a 16-bit value and checks that
    // buf[2] is untouched; any other length is read as 32 bits and checks buf[4]. Both are read in
    // host byte order.
    if (len == 2) {
        uint16_t w;
        std::memcpy(&w, buf, 2);
        v = w;
        EXPECT_EQ(buf[2], 0xAB) << "16-bit answer wrote more: " << type;
    } else {
        std::memcpy(&v, buf, 4);
        EXPECT_EQ(buf[4], 0xAB) << "32-bit answer wrote more: " << type;
    }
    return {v, len};
}

}  // namespace

TEST(GetInfo, TextAnswers) {
    DBC dbc;
    // The data source and driver names are echoed from these DBC fields, so the expected texts in
    // the table below are whatever is copied here.
    std::strcpy(dbc.szDSN, "Company A");
    std::strcpy(dbc.szDriverFile, "LIBVANTORODBC.SO");
    struct Case {
        SQLUSMALLINT type;
        const char* want;
    } cases[] = {
        {SQL_DATA_SOURCE_NAME, "Company A"},
        {SQL_DRIVER_NAME, "LIBVANTORODBC.SO"},
        {SQL_DRIVER_VER, "2.00.0217 Tarn Vantor v11 ODBC Driver"},
        {SQL_DRIVER_ODBC_VER, "02.00"},
        {SQL_ROW_UPDATES, "Y"},
        {SQL_ACCESSIBLE_TABLES, "Y"},
        {SQL_ACCESSIBLE_PROCEDURES, "Y"},
        {SQL_DATA_SOURCE_READ_ONLY, "Y"},
        {SQL_MULTIPLE_ACTIVE_TXN, "Y"},
        {SQL_OUTER_JOINS, "Y"},
        {SQL_MAX_ROW_SIZE_INCLUDES_LONG, "Y"},
        {SQL_PROCEDURES, "N"},
        {SQL_EXPRESSIONS_IN_ORDERBY, "N"},
        {SQL_MULT_RESULT_SETS, "N"},
        {SQL_COLUMN_ALIAS, "N"},
        {SQL_ORDER_BY_COLUMNS_IN_SELECT, "N"},
        {SQL_NEED_LONG_DATA_LEN, "N"},
        {SQL_LIKE_ESCAPE_CLAUSE, "N"},
        {SQL_SERVER_NAME, "\\."},
        {SQL_SEARCH_PATTERN_ESCAPE, ""},
        {SQL_KEYWORDS, ""},
        {SQL_SPECIAL_CHARACTERS, ""},
        {SQL_OWNER_TERM, ""},
        {SQL_PROCEDURE_TERM, ""},
        {SQL_USER_NAME, ""},
        {SQL_ODBC_SQL_OPT_IEF, ""},
        {SQL_DATABASE_NAME, "Marigold"},
        {SQL_DBMS_NAME, "Marigold"},
        {SQL_DBMS_VER, "01.00.0000 Tarn Marigold"},
        // Clients quote names with it, and their own SQL parsers read a
        // single-quoted name as a text: the double quote, which the compiler
        // accepts as it accepts the single one.
        {SQL_IDENTIFIER_QUOTE_CHAR, "\""},
        {SQL_QUALIFIER_NAME_SEPARATOR, "\\"},
        {SQL_QUALIFIER_TERM, "directory"},
        {SQL_TABLE_TERM, "file"},
        {10002, "N"},  // SQL_DESCRIBE_PARAMETER
        {10003, "N"},  // SQL_CATALOG_NAME
        {10004, ""},   // SQL_COLLATION_SEQ
    };
    // Running each case through Text also checks that every answer returns SQL_SUCCESS and reports
    // its exact length, not just its value.
    for (const Case& c : cases) EXPECT_EQ(Text(dbc, c.type), c.want) << c.type;
}

// The size column is the byte count GetInfo must report and write: 2 for a 16-bit answer, 4 for a
// 32-bit one. Number fails if a 16-bit answer also touches the third byte.
TEST(GetInfo, NumberAnswersAndTheirWidths) {
    DBC dbc;
    struct Case {
        SQLUSMALLINT type;
        uint32_t value;
        SQLSMALLINT size;
    } cases[] = {
        {SQL_ACTIVE_CONNECTIONS, 0, 2},
        {SQL_ACTIVE_STATEMENTS, 0, 2},
        {SQL_MAX_PROCEDURE_NAME_LEN, 0, 2},
        {SQL_MAX_QUALIFIER_NAME_LEN, 0, 2},
        {SQL_NULL_COLLATION, 0, 2},
        {SQL_MAX_COLUMNS_IN_GROUP_BY, 0, 2},
        {SQL_MAX_COLUMNS_IN_INDEX, 0, 2},
        {SQL_MAX_COLUMNS_IN_ORDER_BY, 0, 2},
        {SQL_MAX_COLUMNS_IN_SELECT, 0, 2},
        {SQL_MAX_COLUMNS_IN_TABLE, 0, 2},
        {SQL_MAX_TABLES_IN_SELECT, 0, 2},
        {SQL_ODBC_VER, 1, 2},
        {SQL_CONCAT_NULL_BEHAVIOR, 1, 2},
        {SQL_CURSOR_COMMIT_BEHAVIOR, 1, 2},
        {SQL_CURSOR_ROLLBACK_BEHAVIOR, 1, 2},
        {SQL_IDENTIFIER_CASE, 1, 2},
        {SQL_NON_NULLABLE_COLUMNS, 1, 2},
        {SQL_QUOTED_IDENTIFIER_CASE, 1, 2},
        {SQL_QUALIFIER_LOCATION, 1, 2},
        {SQL_ODBC_API_CONFORMANCE, 1, 2},
        {SQL_ODBC_SAG_CLI_CONFORMANCE, 0, 2},
        {SQL_ODBC_SQL_CONFORMANCE, 1, 2},
        {SQL_TXN_CAPABLE, 2, 2},
        {SQL_CORRELATION_NAME, 2, 2},
        {SQL_GROUP_BY, 2, 2},
        {SQL_MAX_COLUMN_NAME_LEN, 32, 2},
        {SQL_MAX_OWNER_NAME_LEN, 26, 2},
        {SQL_MAX_TABLE_NAME_LEN, 26, 2},
        {SQL_MAX_CURSOR_NAME_LEN, 64, 2},
        {SQL_MAX_USER_NAME_LEN, 32, 2},
        {SQL_FETCH_DIRECTION, 191, 4},
        {SQL_DEFAULT_TXN_ISOLATION, 2, 4},
        {SQL_TXN_ISOLATION_OPTION, 2, 4},
        {SQL_SCROLL_CONCURRENCY, 0, 4},
        {SQL_SCROLL_OPTIONS, 19, 4},
        {SQL_CONVERT_FUNCTIONS, 1, 4},
        {SQL_QUALIFIER_USAGE, 1, 4},
        {SQL_CONVERT_CHAR, 8639, 4},
        {SQL_CONVERT_DECIMAL, 8639, 4},
        {SQL_CONVERT_DOUBLE, 8639, 4},
        {SQL_CONVERT_FLOAT, 8639, 4},
        {SQL_CONVERT_INTEGER, 8639, 4},
        {SQL_CONVERT_NUMERIC, 8639, 4},
        {SQL_CONVERT_SMALLINT, 8639, 4},
        {SQL_CONVERT_TINYINT, 8639, 4},
        {SQL_CONVERT_VARCHAR, 8639, 4},
        {SQL_NUMERIC_FUNCTIONS, 0, 4},
        {SQL_STRING_FUNCTIONS, 0, 4},
        {SQL_SYSTEM_FUNCTIONS, 0, 4},
        {SQL_TIMEDATE_FUNCTIONS, 0, 4},
        {SQL_CONVERT_BIGINT, 0, 4},
        {SQL_CONVERT_BINARY, 0, 4},
        {SQL_CONVERT_BIT, 0, 4},
        {SQL_CONVERT_DATE, 0, 4},
        {SQL_CONVERT_LONGVARCHAR, 0, 4},
        {SQL_CONVERT_REAL, 0, 4},
        {SQL_CONVERT_TIME, 0, 4},
        {SQL_CONVERT_TIMESTAMP, 0, 4},
        {SQL_CONVERT_VARBINARY, 0, 4},
        {SQL_CONVERT_LONGVARBINARY, 0, 4},
        {SQL_LOCK_TYPES, 0, 4},
        {SQL_POS_OPERATIONS, 0, 4},
        {SQL_POSITIONED_STATEMENTS, 0, 4},
        {SQL_BOOKMARK_PERSISTENCE, 0, 4},
        {SQL_STATIC_SENSITIVITY, 0, 4},
        {SQL_ALTER_TABLE, 0, 4},
        {SQL_OWNER_USAGE, 0, 4},
        {SQL_SUBQUERIES, 0, 4},
        {SQL_UNION, 0, 4},
        {SQL_MAX_INDEX_SIZE, 0, 4},
        {SQL_MAX_ROW_SIZE, 0, 4},
        {SQL_MAX_STATEMENT_LEN, 0, 4},
        {SQL_MAX_CHAR_LITERAL_LEN, 0, 4},
        {SQL_TIMEDATE_ADD_INTERVALS, 0, 4},
        {SQL_TIMEDATE_DIFF_INTERVALS, 0, 4},
        {SQL_MAX_BINARY_LITERAL_LEN, 0, 4},
        {SQL_GETDATA_EXTENSIONS, 11, 4},
        {SQL_FILE_USAGE, 0, 4},
        {65003, 25, 4},
        {10005, 32, 2},  // SQL_MAX_IDENTIFIER_LEN
        {10021, 0, 4},   // SQL_ASYNC_MODE
        {152, 1, 4},     // SQL_ODBC_INTERFACE_CONFORMANCE
    };
    for (const Case& c : cases) {
        auto [value, size] = Number(dbc, c.type);
        EXPECT_EQ(value, c.value) << c.type;
        EXPECT_EQ(size, c.size) << c.type;
    }
    // SQL_FILE_USAGE follows the connection's fSqlFileTable flag. It is 0 on a fresh DBC, as in
    // the table above, and becomes SQL_FILE_TABLE once the flag is set.
    dbc.fSqlFileTable = 1;
    EXPECT_EQ(Number(dbc, SQL_FILE_USAGE).first, uint32_t{SQL_FILE_TABLE});
}

TEST(GetInfo, CutTextIsDataTruncated) {
    DBC dbc;
    char buf[10];
    SQLSMALLINT len = 0;
    // A 10-byte buffer holds 9 characters and the zero, so the 37-character version text is cut
    // after "2.00.0217". The length still reports the full 37, the call returns
    // SQL_SUCCESS_WITH_INFO, and wError records DataTruncated.
    EXPECT_EQ(GetInfo(&dbc, SQL_DRIVER_VER, buf, sizeof buf, &len), SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(buf, "2.00.0217");
    EXPECT_EQ(len, 37);
    EXPECT_EQ(dbc.wError, static_cast<uint16_t>(Err::DataTruncated));

    // Null buffer: only the length.
    len = 0;
    // With no buffer nothing can be cut, so the call is plain SQL_SUCCESS and reports the full
    // 24-character DBMS version length.
    EXPECT_EQ(GetInfo(&dbc, SQL_DBMS_VER, nullptr, 0, &len), SQL_SUCCESS);
    EXPECT_EQ(len, 24);

    // A number is cut to a smaller buffer length; 0 means no limit.
    unsigned char b[4] = {0xAB, 0xAB, 0xAB, 0xAB};
    // 8639 is 0x21BF. With a buffer length of 1, only the low byte 0xBF is written and b[1] keeps
    // its 0xAB. The length still reports 4, and the result is SQL_SUCCESS rather than a truncation
    // warning.
    EXPECT_EQ(GetInfo(&dbc, SQL_CONVERT_CHAR, b, 1, &len), SQL_SUCCESS);
    EXPECT_EQ(b[0], 8639 & 0xFF);
    EXPECT_EQ(b[1], 0xAB);
    EXPECT_EQ(len, 4);
    // A buffer length of 0 lifts the limit, so all four bytes are written and b[1] becomes 0x21
    // (8639 >> 8 = 33); the four-byte b holds exactly that. A null length pointer is accepted.
    EXPECT_EQ(GetInfo(&dbc, SQL_CONVERT_CHAR, b, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(b[1], 8639 >> 8);
}

TEST(GetInfo, UnansweredTypesAreNotSupportedAndEntryClearsTheError) {
    DBC dbc;
    // The four driver-handle info types and the unknown code 9999 all end in SQL_ERROR with
    // FunctionNotSupported.
    for (int type : {SQL_DRIVER_HDBC, SQL_DRIVER_HENV, SQL_DRIVER_HSTMT, SQL_DRIVER_HLIB, 9999}) {
        // Cleared on each round, so the check below sees only this call's error.
        dbc.wError = 0;
        SQLINTEGER v = 0;
        EXPECT_EQ(GetInfo(&dbc, static_cast<SQLUSMALLINT>(type), &v, sizeof v, nullptr), SQL_ERROR)
            << type;
        EXPECT_EQ(dbc.wError, static_cast<uint16_t>(Err::FunctionNotSupported));
    }
    SQLSMALLINT w = 0;
    // At this point wError still holds FunctionNotSupported from the last round. BeginCall with
    // true, run as the call frame would run it, must leave wError at 0 after the next successful
    // call.
    BeginCall(&dbc, true);  // as the call frame does
    // SQL_GROUP_BY is a 16-bit answer, so a SQLSMALLINT buffer is wide enough for it.
    EXPECT_EQ(GetInfo(&dbc, SQL_GROUP_BY, &w, sizeof w, nullptr), SQL_SUCCESS);
    EXPECT_EQ(dbc.wError, 0);
}

TEST(TypeTable, TheDriversTypesInOrder) {
    const SQLSMALLINT order[] = {SQL_CHAR,    SQL_VARCHAR, SQL_LONGVARCHAR, SQL_DECIMAL,
                                 SQL_NUMERIC, SQL_TINYINT, SQL_SMALLINT,    SQL_INTEGER,
                                 SQL_REAL,    SQL_FLOAT,   SQL_DOUBLE,      SQL_DATE,
                                 SQL_TIME};
    // Asserted first, so the loop below never reads past the 13 expected types.
    ASSERT_EQ(kTypeCount, std::size(order));
    for (size_t i = 0; i < kTypeCount; ++i) EXPECT_EQ(kTypeTable[i].fSqlType, order[i]) << i;
    // FindType returns the table entry for a SQL type, or null for a type the table lacks, as
    // SQL_BIT shows below.
    const TypeInfo* t = FindType(SQL_REAL);
    ASSERT_TRUE(t);
    EXPECT_STREQ(t->szName, "REAL");
    EXPECT_EQ(t->precision, 7);
    EXPECT_EQ(t->displaySize, 13);
    EXPECT_STREQ(FindType(SQL_LONGVARCHAR)->szName, "LONG VARCHAR");
    EXPECT_EQ(FindType(SQL_DATE)->displaySize, 10);
    EXPECT_EQ(FindType(SQL_BIT), nullptr);
    // LONGVARCHAR counts as character data, while DECIMAL does not.
    EXPECT_TRUE(IsCharacterType(SQL_LONGVARCHAR));
    EXPECT_FALSE(IsCharacterType(SQL_DECIMAL));
}

// Clients size their column name buffers from SQL_MAX_COLUMN_NAME_LEN (some
// without room for the terminating zero): it must exceed every column name
// of the dictionary.
TEST(GetInfo, LongestColumnNameFitsTheReportedLength) {
    // Both table lists, and each table's column list, end with an entry whose name is null.
    size_t longest = 0;
    for (const TABLEDEF* list : {schema::kBaseTables, schema::kRemittanceTables})
        for (const TABLEDEF* t = list; t->name; ++t)
            for (const COLUMNDEF* c = t->columns; c->name; ++c)
                longest = std::max(longest, std::strlen(c->name));
    DBC dbc;
    EXPECT_GT(Number(dbc, SQL_MAX_COLUMN_NAME_LEN).first, longest);
    // SQL_MAX_IDENTIFIER_LEN, asked by its raw code, must clear the same bound as the column name
    // length.
    EXPECT_GT(Number(dbc, 10005).first, longest);  // SQL_MAX_IDENTIFIER_LEN
}
