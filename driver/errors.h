#pragma once
// Error numbers and the error table: every failure is recorded as one of these
// numbers on a handle, and SQLError turns it into SQLSTATE and message.

#include <cstdint>

namespace vantor {

// Internal error numbers. The numeric values are the driver's own numbers.
enum class Err : uint16_t {
    None = 0,
    GeneralError = 105,  // S1000 "General error"
    OutOfMemory = 100,  // S1001 "Out of memory"
    InternalException = 190,  // S1001 "Internal Exception"
    BadColumnNumber = 107,  // S1002 "Bad Column Number"
    ProgramTypeOutOfRange = 175,  // S1003 "Program type out of range"
    InvalidSQLDataType = 119,  // S1004 "Invalid SQL data type"
    NullPointer = 108,  // S1009 "Null pointer"
    InvalidArgumentValue = 147,  // S1009 "Invalid Argument Value"
    FunctionSequenceError = 106,  // S1010 "Function sequence error"
    OperationInvalidAtThisTime = 174,  // S1011 "Operation invalid at this time"
    InvalidStringOrBufferLength = 118,  // S1090 "Invalid string or buffer length"
    OptionOutOfRange = 113,  // S1092 "Option out of range"
    BadParameterNumber = 136,  // S1093 "Bad Parameter Number"
    FetchTypeOutOfRange = 176,  // S1106 "Fetch type out of range"
    RowValueOutOfRange = 148,  // S1107 "Row value out of range"
    InvalidCursorPosition = 149,  // S1109 "Invalid cursor position"
    InvalidCursorPositionDeleted = 179,  // S1109 "Invalid cursor position - deleted record"
    InvalidBookmark = 177,  // S1111 "Invalid bookmark"
    DriverNotCapable = 104,  // S1C00 "Driver not capable"
    TableNotFound = 102,  // S0002 "Table not found"
    ColumnNotFound = 103,  // S0022 "Column not found"
    FunctionNotSupported = 112,  // IM001 "Function not supported"
    DataTruncated = 109,  // 01004 "Data truncated"
    OptionValueChanged = 146,  // 01S02 "Option value changed"
    FewerParametersBound = 139,  // 07001 "Fewer parameters bound than found in Statement"
    CannotConvertDataType = 110,  // 07006 "Cannot convert data type"
    NumericValueOutOfRange = 111,  // 22003 "Numeric value out of range"
    SyntaxError = 101,  // 37000 "Syntax error"
    SyntaxCannotNestAggregateFunctions = 131,  // 37000 "Syntax error: Cannot nest aggregate functions"
    SyntaxInvalidExpression = 130,  // 37000 "Syntax error: Invalid expression"
    SyntaxInvalidDateExpression = 152,  // 37000 "Syntax error: Invalid date expression"
    SyntaxInvalidCondition = 123,  // 37000 "Syntax error: Invalid condition"
    SyntaxInvalidWHERECondition = 124,  // 37000 "Syntax error: Invalid WHERE condition"
    SyntaxInvalidHAVINGCondition = 125,  // 37000 "Syntax error: Invalid HAVING condition"
    SyntaxGroupingExpression = 132,  // 37000 "Syntax error: Grouping column cannot be expression or aggregation"
    SyntaxWhereFromAggregate = 133,  // 37000 "Syntax error: WHERE condition cannot be derived from aggregation"
    SyntaxHavingNotDerived = 134,  // 37000 "Syntax error: HAVING condition must be derived from aggregation or grouping column"
    SyntaxMixedAggregate = 135,  // 37000 "Syntax error: Expression cannot contain mixture of aggregate and non-aggregate values"
    SyntaxMixedAggregateMemo = 189,  // 37000 "Syntax error: Query cannot contain mixture of aggregate and memo values"
    SyntaxOneOuterJoinPerTable = 140,  // 37000 "Syntax error: Only one Outer Join allowed on each table"
    SyntaxOuterJoinTwoTables = 141,  // 37000 "Syntax error: Only two tables allowed with Outer Join"
    SyntaxOuterJoinSameTable = 142,  // 37000 "Syntax error: Tables in Outer Join must be different"
    SyntaxOuterJoinFixedData = 143,  // 37000 "Syntax error: Outer Join must not include fixed data"
    SyntaxOuterJoinLeftOrRight = 144,  // 37000 "Syntax error: Can define only Left or Right Outer Join"
    SyntaxOuterJoinEqualsOnly = 145,  // 37000 "Syntax error: Can define Outer Join only on equals condition"
    SyntaxDuplicateTableNameAliases = 153,  // 37000 "Syntax error: Duplicate table name aliases"
    SyntaxNoTablesSpecified = 154,  // 37000 "Syntax error: No tables specified"
    SyntaxInvalidTableSpecification = 155,  // 37000 "Syntax error: Invalid table specification"
    SyntaxInvalidOrderSpecification = 156,  // 37000 "Syntax error: Invalid order specification"
    SyntaxInvalidGroupSpecification = 157,  // 37000 "Syntax error: Invalid group specification"
    SyntaxInvalidColumnSpecification = 158,  // 37000 "Syntax error: Invalid column specification"
    SyntaxInvalidUpdateColumnSpecification = 159,  // 37000 "Syntax error: Invalid update column specification"
    SyntaxInvalidKeyWordSpecification = 160,  // 37000 "Syntax error: Invalid key word specification"
    SyntaxInvalidOuterJoinSpecification = 161,  // 37000 "Syntax error: Invalid outer join specification"
    SyntaxInvalidFilterInWHEREClause = 162,  // 37000 "Syntax error: Invalid filter in WHERE clause"
    SyntaxInvalidFilterInHAVINGClause = 163,  // 37000 "Syntax error: Invalid filter in HAVING clause"
    SyntaxCircularOuterJoins = 165,  // 37000 "Syntax error: Circular Outer Joins"
    UserDoesNotHaveAccessRights = 166,  // 42000 "User does not have access rights"
    CannotReadLockedRecord = 183,  // 42000 "Cannot read locked record"
    ColumnAmbiguous = 114,  // S1000 "Column ambiguous"
    CannotConnectToDataSource = 115,  // 08001 "Cannot connect to Data Source"
    CannotFindAllFilesInDataPath = 150,  // 08001 "Cannot find all files in data path"
    DataFilesAreWrongVersion = 151,  // 08001 "Data files are wrong version"
    CannotOpenResultFile = 116,  // S1000 "Cannot open result file"
    DiskFullWritingResultFile = 117,  // S1000 "Disk full, writing result file"
    CannotOpenDataFile = 164,  // S1000 "Cannot open data file"
    CannotTruncateNumericData = 120,  // 22003 "Cannot truncate numeric data"
    CannotConvertNonNumericData = 121,  // 22005 "Cannot convert non-numeric data"
    InvalidDateFormat = 167,  // 22005 "Invalid date format; should be yyyy-mm-dd"
    InvalidTimeFormat = 168,  // 22005 "Invalid time format; should be hh:mm:ss"
    DataDoesNotReferToTimeDate = 122,  // 22008 "Data does not refer to time/date"
    DataIntegrityViolation = 137,  // 23000 "Data Integrity Violation"
    DatabaseIsReadOnly = 180,  // 23000 "Database is read only"
    ThisQueryIsReadOnly = 181,  // 23000 "This query is read only"
    CannotInsertRecordInTable = 185,  // 23000 "Cannot insert record in table"
    CannotUpdateRecordInTable = 186,  // 23000 "Cannot update record in table"
    CannotInsertDuplicateKey = 187,  // 23000 "Cannot insert record with duplicate key in table"
    CannotUpdateDuplicateKey = 188,  // 23000 "Cannot update record with duplicate key in table"
    InvalidCursorState = 138,  // 24000 "Invalid Cursor State"
    UserIDOrPasswordInvalid = 126,  // 28000 "User ID or Password invalid"
    InvalidLogonPath = 169,  // 28000 "Invalid Logon Path"
    InvalidSchemaPath = 170,  // 28000 "Invalid Schema Path"
    InvalidDataPath = 171,  // 28000 "Invalid Data Path"
    CannotUpdateField = 182,  // 42000 "Cannot update field"
    Cancelled = 184,  // HY008 "SQLCancel was called for this statement"
    ColumnNotInGroup = 127,  // S1000 "Column not part of aggregate function or group"
    CannotSumOrAverageATextField = 128,  // X9999 "Cannot Sum or Average a Text field"
    CannotSumOrAverageADateTimeField = 129,  // X9999 "Cannot Sum or Average a Date/Time field"
    // The driver's own additions, after the table above.
    TimeoutExpired = 191,  // S1T00 "Timeout expired"
    ReadOnlyInsert = 192,  // S1C00 "The driver is read-only: INSERT is not supported"
    ReadOnlyUpdate = 193,  // S1C00 "The driver is read-only: UPDATE is not supported"
    ReadOnlyDelete = 194,  // S1C00 "The driver is read-only: DELETE is not supported"
    ReadOnlyCreate = 195,  // S1C00 "The driver is read-only: CREATE is not supported"
    ReadOnlyDrop = 196,  // S1C00 "The driver is read-only: DROP is not supported"
    ReadOnlyAlter = 197,  // S1C00 "The driver is read-only: ALTER is not supported"
    TooManyColumns = 198,  // 37000 "Too many columns: a result row holds at most 65535 bytes of values"
    KeyFileRefused = 199,  // 01000 "Key file refused" (then the file and the check)
    PathTooLong = 200,  // 08001 "Path is too long" (then the setting)
    CharacterNotRepresentable = 201,  // 22005 "Character not representable in the company's character set" (then the character)
    ConcatenateNull = 202,  // S1000 "Attempt to concatenate a null value"
    NonCharacterPieces = 203,  // S1000 "Non-character and non-binary data sent in pieces"
    UnknownCharset = 204,  // 08001 "Unknown character set" (then the setting's value)
};

struct ErrorEntry {
    uint16_t number;
    const char* sqlstate;
    const char* message;
};

// The table in its fixed order, ended by an entry whose number is 0.
extern const ErrorEntry kErrorTable[];

// First entry with that number; an unknown number gives the first entry ("General error").
const ErrorEntry& LookupError(uint16_t number);
inline const ErrorEntry& LookupError(Err e) { return LookupError(static_cast<uint16_t>(e)); }

// The SQLSTATE an application sees: the table's ODBC 2 state, or for an
// ODBC 3 application its ODBC 3 counterpart (S1xxx become HYxxx, S0002
// 42S02, 37000 42000, ...); states that ODBC 3 kept are the same.
const char* SqlState(const ErrorEntry& e, bool odbc3);

// The two warnings make a call return SQL_SUCCESS_WITH_INFO instead of SQL_ERROR.
inline bool IsWarning(Err e) { return e == Err::DataTruncated || e == Err::OptionValueChanged; }

}  // namespace vantor
