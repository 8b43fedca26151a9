// The information table: one row per information type the driver answers,
// with its text or its number and width. A few answers come from the
// connection (data source name, driver file name, the SqlFileTable setting).
//
// Besides the ODBC 2 types, the driver answers the ODBC 3 information types
// that clients ask right after connecting, so that they do not take a refusal
// for a failed connection.

#include "driver/info.h"

#include <sqlext.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/string_return.h"
#include "base/trace.h"
#include "schema/dictionary.h"

namespace vantor {

namespace {

// ODBC 3 information types (not declared for an ODBC 2 build).
constexpr SQLUSMALLINT kSqlConformance = 118;        // SQL_SQL_CONFORMANCE
constexpr SQLUSMALLINT kBatchRowCount = 120;         // SQL_BATCH_ROW_COUNT
constexpr SQLUSMALLINT kBatchSupport = 121;          // SQL_BATCH_SUPPORT
constexpr SQLUSMALLINT kInterfaceConformance = 152;  // SQL_ODBC_INTERFACE_CONFORMANCE
constexpr SQLUSMALLINT kParamArrayRowCounts = 153;   // SQL_PARAM_ARRAY_ROW_COUNTS
constexpr SQLUSMALLINT kParamArraySelects = 154;     // SQL_PARAM_ARRAY_SELECTS
constexpr SQLUSMALLINT kCursorSensitivity = 10001;   // SQL_CURSOR_SENSITIVITY
constexpr SQLUSMALLINT kDescribeParameter = 10002;   // SQL_DESCRIBE_PARAMETER
constexpr SQLUSMALLINT kCatalogName = 10003;         // SQL_CATALOG_NAME
constexpr SQLUSMALLINT kCollationSeq = 10004;        // SQL_COLLATION_SEQ
constexpr SQLUSMALLINT kMaxIdentifierLen = 10005;    // SQL_MAX_IDENTIFIER_LEN
constexpr SQLUSMALLINT kAsyncMode = 10021;           // SQL_ASYNC_MODE
constexpr SQLUSMALLINT kMaxAsyncStatements = 10022;  // SQL_MAX_ASYNC_CONCURRENT_STATEMENTS
// The driver's own information type.
constexpr SQLUSMALLINT kPrivateInfo = 65003;

// SQL_DRIVER_ODBC_VER: the ODBC 2 interface, and the ODBC 3.8 one that ODBC 3
// applications use.
constexpr const char* kOdbc2Interface = "02.00";
constexpr const char* kOdbc3Interface = "03.80";

// What the cursors offer (SQL_*_CURSOR_ATTRIBUTES1 and 2): forward-only
// cursors move to the next rowset, keyset-driven and static ones anywhere
// and by bookmark; all are read-only, honour SQL_ATTR_MAX_ROWS and have exact
// row counts. The driver has no dynamic cursor of its own.
constexpr uint32_t kForwardOnlyMoves = SQL_CA1_NEXT;
constexpr uint32_t kScrollMoves =
    SQL_CA1_NEXT | SQL_CA1_ABSOLUTE | SQL_CA1_RELATIVE | SQL_CA1_BOOKMARK;
constexpr uint32_t kCursorTraits =
    SQL_CA2_READ_ONLY_CONCURRENCY | SQL_CA2_MAX_ROWS_SELECT | SQL_CA2_CRC_EXACT;

enum class Kind : uint8_t {
    Text,
    Word,       // 16-bit number
    Long,       // 32-bit number
    DsnName,    // the connection's data source name
    FileName,   // the driver library's file name
    Version,    // version and description
    OdbcVer,    // the ODBC version the driver conforms to
    FileUsage,  // the connection's SqlFileTable flag, 32-bit
};

struct InfoRow {
    SQLUSMALLINT type;
    Kind kind;
    uint32_t number;
    const char* text;
};

constexpr InfoRow T(SQLUSMALLINT t, const char* s) {
    return {t, Kind::Text, 0, s};
}
constexpr InfoRow W(SQLUSMALLINT t, uint32_t n) {
    return {t, Kind::Word, n, nullptr};
}
constexpr InfoRow L(SQLUSMALLINT t, uint32_t n) {
    return {t, Kind::Long, n, nullptr};
}
constexpr InfoRow K(SQLUSMALLINT t, Kind k) {
    return {t, k, 0, nullptr};
}

// The longest name the driver handles (names compare over this many
// characters); the dictionary's longest column name has 30. Clients such as
// DBD::ODBC size their column name buffers from it, some without room for the
// terminating zero.
constexpr uint32_t kMaxColumnName = schema::kMaxNameLen;

// Conversions offered from every numeric and character type: to CHAR,
// NUMERIC, DECIMAL, INTEGER, SMALLINT, FLOAT, DOUBLE, VARCHAR and TINYINT.
constexpr uint32_t kConvertTargets = 8639;

constexpr InfoRow kInfoTable[] = {
    // Texts.
    K(SQL_DATA_SOURCE_NAME, Kind::DsnName),
    K(SQL_DRIVER_NAME, Kind::FileName),
    K(SQL_DRIVER_VER, Kind::Version),
    K(SQL_DRIVER_ODBC_VER, Kind::OdbcVer),
    T(SQL_ROW_UPDATES, "Y"),
    T(SQL_ACCESSIBLE_TABLES, "Y"),
    T(SQL_ACCESSIBLE_PROCEDURES, "Y"),
    T(SQL_DATA_SOURCE_READ_ONLY, "Y"),
    T(SQL_MULTIPLE_ACTIVE_TXN, "Y"),
    T(SQL_OUTER_JOINS, "Y"),
    T(SQL_MAX_ROW_SIZE_INCLUDES_LONG, "Y"),
    T(SQL_PROCEDURES, "N"),
    T(SQL_EXPRESSIONS_IN_ORDERBY, "N"),
    T(SQL_MULT_RESULT_SETS, "N"),
    T(SQL_COLUMN_ALIAS, "N"),
    T(SQL_ORDER_BY_COLUMNS_IN_SELECT, "N"),
    T(SQL_NEED_LONG_DATA_LEN, "N"),
    T(SQL_LIKE_ESCAPE_CLAUSE, "N"),
    T(SQL_SERVER_NAME, "\\."),
    T(SQL_SEARCH_PATTERN_ESCAPE, ""),
    T(SQL_KEYWORDS, ""),
    T(SQL_SPECIAL_CHARACTERS, ""),
    T(SQL_OWNER_TERM, ""),
    T(SQL_PROCEDURE_TERM, ""),
    T(SQL_USER_NAME, ""),
    T(SQL_ODBC_SQL_OPT_IEF, ""),
    T(SQL_DATABASE_NAME, "Marigold"),
    T(SQL_DBMS_NAME, "Marigold"),
    T(SQL_DBMS_VER, "01.00.0000 Tarn Marigold"),
    T(SQL_IDENTIFIER_QUOTE_CHAR, "\""),
    T(SQL_QUALIFIER_NAME_SEPARATOR, "\\"),
    T(SQL_QUALIFIER_TERM, "directory"),
    T(SQL_TABLE_TERM, "file"),

    // 16-bit numbers.
    W(SQL_ACTIVE_CONNECTIONS, 0),
    W(SQL_ACTIVE_STATEMENTS, 0),
    W(SQL_MAX_PROCEDURE_NAME_LEN, 0),
    W(SQL_MAX_QUALIFIER_NAME_LEN, 0),
    W(SQL_NULL_COLLATION, 0),
    W(SQL_MAX_COLUMNS_IN_GROUP_BY, 0),
    W(SQL_MAX_COLUMNS_IN_INDEX, 0),
    W(SQL_MAX_COLUMNS_IN_ORDER_BY, 0),
    W(SQL_MAX_COLUMNS_IN_SELECT, 0),
    W(SQL_MAX_COLUMNS_IN_TABLE, 0),
    W(SQL_MAX_TABLES_IN_SELECT, 0),
    W(SQL_ODBC_VER, 1),
    W(SQL_CONCAT_NULL_BEHAVIOR, 1),
    W(SQL_CURSOR_COMMIT_BEHAVIOR, 1),
    W(SQL_CURSOR_ROLLBACK_BEHAVIOR, 1),
    W(SQL_IDENTIFIER_CASE, 1),
    W(SQL_NON_NULLABLE_COLUMNS, 1),
    W(SQL_QUOTED_IDENTIFIER_CASE, 1),
    W(SQL_QUALIFIER_LOCATION, 1),
    W(SQL_ODBC_API_CONFORMANCE, SQL_OAC_LEVEL1),
    W(SQL_ODBC_SAG_CLI_CONFORMANCE, 0),
    W(SQL_ODBC_SQL_CONFORMANCE, SQL_OSC_CORE),
    W(SQL_TXN_CAPABLE, 2),
    W(SQL_CORRELATION_NAME, 2),
    W(SQL_GROUP_BY, 2),
    W(SQL_MAX_COLUMN_NAME_LEN, kMaxColumnName),
    W(SQL_MAX_OWNER_NAME_LEN, 26),
    W(SQL_MAX_TABLE_NAME_LEN, 26),
    W(SQL_MAX_CURSOR_NAME_LEN, 64),
    W(SQL_MAX_USER_NAME_LEN, 32),

    // 32-bit numbers.
    L(SQL_FETCH_DIRECTION, 191),
    L(SQL_DEFAULT_TXN_ISOLATION, 2),
    L(SQL_TXN_ISOLATION_OPTION, 2),
    L(SQL_SCROLL_CONCURRENCY, 0),
    L(SQL_SCROLL_OPTIONS, 19),
    L(SQL_CONVERT_FUNCTIONS, 1),
    L(SQL_QUALIFIER_USAGE, 1),
    L(SQL_CONVERT_CHAR, kConvertTargets),
    L(SQL_CONVERT_DECIMAL, kConvertTargets),
    L(SQL_CONVERT_DOUBLE, kConvertTargets),
    L(SQL_CONVERT_FLOAT, kConvertTargets),
    L(SQL_CONVERT_INTEGER, kConvertTargets),
    L(SQL_CONVERT_NUMERIC, kConvertTargets),
    L(SQL_CONVERT_SMALLINT, kConvertTargets),
    L(SQL_CONVERT_TINYINT, kConvertTargets),
    L(SQL_CONVERT_VARCHAR, kConvertTargets),
    L(SQL_NUMERIC_FUNCTIONS, 0),
    L(SQL_STRING_FUNCTIONS, 0),
    L(SQL_SYSTEM_FUNCTIONS, 0),
    L(SQL_TIMEDATE_FUNCTIONS, 0),
    L(SQL_CONVERT_BIGINT, 0),
    L(SQL_CONVERT_BINARY, 0),
    L(SQL_CONVERT_BIT, 0),
    L(SQL_CONVERT_DATE, 0),
    L(SQL_CONVERT_LONGVARCHAR, 0),
    L(SQL_CONVERT_REAL, 0),
    L(SQL_CONVERT_TIME, 0),
    L(SQL_CONVERT_TIMESTAMP, 0),
    L(SQL_CONVERT_VARBINARY, 0),
    L(SQL_CONVERT_LONGVARBINARY, 0),
    L(SQL_LOCK_TYPES, 0),
    L(SQL_POS_OPERATIONS, 0),
    L(SQL_POSITIONED_STATEMENTS, 0),
    L(SQL_BOOKMARK_PERSISTENCE, 0),
    L(SQL_STATIC_SENSITIVITY, 0),
    L(SQL_ALTER_TABLE, 0),
    L(SQL_OWNER_USAGE, 0),
    L(SQL_SUBQUERIES, 0),
    L(SQL_UNION, 0),
    L(SQL_MAX_INDEX_SIZE, 0),
    L(SQL_MAX_ROW_SIZE, 0),
    L(SQL_MAX_STATEMENT_LEN, 0),
    L(SQL_MAX_CHAR_LITERAL_LEN, 0),
    L(SQL_TIMEDATE_ADD_INTERVALS, 0),
    L(SQL_TIMEDATE_DIFF_INTERVALS, 0),
    L(SQL_MAX_BINARY_LITERAL_LEN, 0),
    L(SQL_GETDATA_EXTENSIONS, 11),
    K(SQL_FILE_USAGE, Kind::FileUsage),
    L(kPrivateInfo, 25),

    // ODBC 3 types asked at connect.
    T(kDescribeParameter, "N"),
    T(kCatalogName, "N"),
    T(kCollationSeq, ""),
    W(kMaxIdentifierLen, kMaxColumnName),
    L(kCursorSensitivity, 1),  // insensitive: a result is complete before it is fetched
    L(kAsyncMode, 0),          // no asynchronous execution
    L(kMaxAsyncStatements, 0),
    L(kInterfaceConformance, 1),  // core
    L(kSqlConformance, 1),        // entry level
    L(kBatchRowCount, 0),
    L(kBatchSupport, 0),
    L(kParamArrayRowCounts, 2),  // no batches
    L(kParamArraySelects, 3),    // no parameter arrays for SELECT

    // ODBC 3 types of cursor capabilities.
    L(SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1, kForwardOnlyMoves),
    L(SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2, kCursorTraits),
    L(SQL_KEYSET_CURSOR_ATTRIBUTES1, kScrollMoves),
    L(SQL_KEYSET_CURSOR_ATTRIBUTES2, kCursorTraits),
    L(SQL_STATIC_CURSOR_ATTRIBUTES1, kScrollMoves),
    L(SQL_STATIC_CURSOR_ATTRIBUTES2, kCursorTraits),
    L(SQL_DYNAMIC_CURSOR_ATTRIBUTES1, 0),
    L(SQL_DYNAMIC_CURSOR_ATTRIBUTES2, 0),
};

const InfoRow* FindInfo(SQLUSMALLINT type) {
    for (const InfoRow& r : kInfoTable)
        if (r.type == type) return &r;
    return nullptr;
}

// A cut answer is "Data truncated", with the full length reported.
SQLRETURN ReturnText(DBC* dbc, std::string_view text, SQLPOINTER buf, SQLSMALLINT cbMax,
                     SQLSMALLINT* pcb) {
    return ReturnString(text, buf, cbMax, pcb) ? SetError(dbc, Err::DataTruncated) : SQL_SUCCESS;
}

// A number of `size` bytes; the value is cut to the buffer length when that
// is smaller and not 0.
SQLRETURN ReturnNumber(uint32_t value, size_t size, SQLPOINTER buf, SQLSMALLINT cbMax,
                       SQLSMALLINT* pcb) {
    if (pcb) *pcb = static_cast<SQLSMALLINT>(size);
    if (buf) {
        size_t n = size;
        if (cbMax > 0 && static_cast<size_t>(cbMax) < n) n = static_cast<size_t>(cbMax);
        if (size == 2) {
            uint16_t w = static_cast<uint16_t>(value);
            std::memcpy(buf, &w, n);
        } else {
            std::memcpy(buf, &value, n);
        }
    }
    return SQL_SUCCESS;
}

}  // namespace

bool IsTextInfo(SQLUSMALLINT fInfoType) {
    const InfoRow* row = FindInfo(fInfoType);
    if (!row) return false;
    switch (row->kind) {
        case Kind::Text:
        case Kind::DsnName:
        case Kind::FileName:
        case Kind::Version:
        case Kind::OdbcVer:
            return true;
        case Kind::Word:
        case Kind::Long:
        case Kind::FileUsage:
            return false;
    }
    return false;
}

SQLRETURN GetInfo(DBC* dbc, SQLUSMALLINT fInfoType, SQLPOINTER rgbInfoValue,
                  SQLSMALLINT cbInfoValueMax, SQLSMALLINT* pcbInfoValue) {
    if (trace::On(trace::Family::API) && trace::On(trace::Family::Trace))
        trace::Printf("\r\n{SQLGetInfo %04x, ", fInfoType);

    const InfoRow* row = FindInfo(fInfoType);
    if (!row) {
        if (trace::On(trace::Family::API)) trace::Write(" type not supported ");
        return SetError(dbc, Err::FunctionNotSupported);
    }
    switch (row->kind) {
        case Kind::Text:
            return ReturnText(dbc, row->text, rgbInfoValue, cbInfoValueMax, pcbInfoValue);
        case Kind::DsnName:
            return ReturnText(dbc, dbc->szDSN, rgbInfoValue, cbInfoValueMax, pcbInfoValue);
        case Kind::FileName:
            return ReturnText(dbc, dbc->szDriverFile, rgbInfoValue, cbInfoValueMax, pcbInfoValue);
        case Kind::Version: {
            std::string text = std::string(kDriverVersion) + " " + kDriverDescription;
            return ReturnText(dbc, text, rgbInfoValue, cbInfoValueMax, pcbInfoValue);
        }
        case Kind::OdbcVer:
            // The ODBC version in its standard "##.##" form: the interface the
            // application uses.
            return ReturnText(dbc, IsOdbc3(dbc) ? kOdbc3Interface : kOdbc2Interface, rgbInfoValue,
                              cbInfoValueMax, pcbInfoValue);
        case Kind::Word:
            return ReturnNumber(row->number, 2, rgbInfoValue, cbInfoValueMax, pcbInfoValue);
        case Kind::Long:
            return ReturnNumber(row->number, 4, rgbInfoValue, cbInfoValueMax, pcbInfoValue);
        case Kind::FileUsage:
            return ReturnNumber(dbc->fSqlFileTable ? SQL_FILE_TABLE : 0, 4, rgbInfoValue,
                                cbInfoValueMax, pcbInfoValue);
    }
    return SetError(dbc, Err::FunctionNotSupported);
}

}  // namespace vantor
