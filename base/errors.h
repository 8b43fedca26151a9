#pragma once
// Error numbers and the error table: every failure is recorded as one of these
// numbers on a handle, and SQLError turns it into SQLSTATE and message.

#include <cstdint>

namespace vantor {

// Every error of the driver, one row each: name, number, ODBC 2 SQLSTATE and
// message. The enum and the table are both made from this list, so an error
// cannot lack its row. The numbers are the driver's own, in its order (the
// first row is the fallback of LookupError).
//
// The rows after CannotSumOrAverageADateTimeField are the driver's own
// additions. A statement that would change data (ReadOnly*) asks for a
// feature the driver does not have (ODBC's "optional feature not
// implemented"), not a mistake in the statement: clients and people tell the
// two apart by the state. CharacterNotRepresentable is a wide text
// (parameter, statement, argument) holding a character the company's code
// page has no byte for, followed by the character ("U+4E2D"): ODBC 2's "error
// in assignment" (ODBC 3 names it 22018). ConcatenateNull and
// NonCharacterPieces are SQLPutData's: a value sent in pieces is text or
// binary data, and a null value is one piece. KeyFileRefused and PathTooLong
// are followed by the file or setting and the reason. UnknownCharset is a
// "Charset" the driver does not know (then the value), rather than texts
// silently exchanged in another character set than the client expects.
// The last four are the descriptor functions' (ODBC 3 applications only): a
// record number out of range, a field the descriptor has not or may not set,
// a change to the result's own description, and a record whose type fields
// disagree when its data pointer is set.
// clang-format off
#define VANTOR_ERROR_LIST(X) \
    X(GeneralError, 105, "S1000", "General error") \
    X(OutOfMemory, 100, "S1001", "Out of memory") \
    X(InternalException, 190, "S1001", "Internal Exception") \
    X(BadColumnNumber, 107, "S1002", "Bad Column Number") \
    X(ProgramTypeOutOfRange, 175, "S1003", "Program type out of range") \
    X(InvalidSQLDataType, 119, "S1004", "Invalid SQL data type") \
    X(NullPointer, 108, "S1009", "Null pointer") \
    X(InvalidArgumentValue, 147, "S1009", "Invalid Argument Value") \
    X(FunctionSequenceError, 106, "S1010", "Function sequence error") \
    X(OperationInvalidAtThisTime, 174, "S1011", "Operation invalid at this time") \
    X(InvalidStringOrBufferLength, 118, "S1090", "Invalid string or buffer length") \
    X(OptionOutOfRange, 113, "S1092", "Option out of range") \
    X(BadParameterNumber, 136, "S1093", "Bad Parameter Number") \
    X(FetchTypeOutOfRange, 176, "S1106", "Fetch type out of range") \
    X(RowValueOutOfRange, 148, "S1107", "Row value out of range") \
    X(InvalidCursorPosition, 149, "S1109", "Invalid cursor position") \
    X(InvalidCursorPositionDeleted, 179, "S1109", "Invalid cursor position - deleted record") \
    X(InvalidBookmark, 177, "S1111", "Invalid bookmark") \
    X(DriverNotCapable, 104, "S1C00", "Driver not capable") \
    X(TableNotFound, 102, "S0002", "Table not found") \
    X(ColumnNotFound, 103, "S0022", "Column not found") \
    X(FunctionNotSupported, 112, "IM001", "Function not supported") \
    X(DataTruncated, 109, "01004", "Data truncated") \
    X(OptionValueChanged, 146, "01S02", "Option value changed") \
    X(FewerParametersBound, 139, "07001", "Fewer parameters bound than found in Statement") \
    X(CannotConvertDataType, 110, "07006", "Cannot convert data type") \
    X(NumericValueOutOfRange, 111, "22003", "Numeric value out of range") \
    X(SyntaxError, 101, "37000", "Syntax error") \
    X(SyntaxCannotNestAggregateFunctions, 131, "37000", "Syntax error: Cannot nest aggregate functions") \
    X(SyntaxInvalidExpression, 130, "37000", "Syntax error: Invalid expression") \
    X(SyntaxInvalidDateExpression, 152, "37000", "Syntax error: Invalid date expression") \
    X(SyntaxInvalidCondition, 123, "37000", "Syntax error: Invalid condition") \
    X(SyntaxInvalidWHERECondition, 124, "37000", "Syntax error: Invalid WHERE condition") \
    X(SyntaxInvalidHAVINGCondition, 125, "37000", "Syntax error: Invalid HAVING condition") \
    X(SyntaxGroupingExpression, 132, "37000", "Syntax error: Grouping column cannot be expression or aggregation") \
    X(SyntaxWhereFromAggregate, 133, "37000", "Syntax error: WHERE condition cannot be derived from aggregation") \
    X(SyntaxHavingNotDerived, 134, "37000", "Syntax error: HAVING condition must be derived from aggregation or grouping column") \
    X(SyntaxMixedAggregate, 135, "37000", "Syntax error: Expression cannot contain mixture of aggregate and non-aggregate values") \
    X(SyntaxMixedAggregateMemo, 189, "37000", "Syntax error: Query cannot contain mixture of aggregate and memo values") \
    X(SyntaxOneOuterJoinPerTable, 140, "37000", "Syntax error: Only one Outer Join allowed on each table") \
    X(SyntaxOuterJoinTwoTables, 141, "37000", "Syntax error: Only two tables allowed with Outer Join") \
    X(SyntaxOuterJoinSameTable, 142, "37000", "Syntax error: Tables in Outer Join must be different") \
    X(SyntaxOuterJoinFixedData, 143, "37000", "Syntax error: Outer Join must not include fixed data") \
    X(SyntaxOuterJoinLeftOrRight, 144, "37000", "Syntax error: Can define only Left or Right Outer Join") \
    X(SyntaxOuterJoinEqualsOnly, 145, "37000", "Syntax error: Can define Outer Join only on equals condition") \
    X(SyntaxDuplicateTableNameAliases, 153, "37000", "Syntax error: Duplicate table name aliases") \
    X(SyntaxNoTablesSpecified, 154, "37000", "Syntax error: No tables specified") \
    X(SyntaxInvalidTableSpecification, 155, "37000", "Syntax error: Invalid table specification") \
    X(SyntaxInvalidOrderSpecification, 156, "37000", "Syntax error: Invalid order specification") \
    X(SyntaxInvalidGroupSpecification, 157, "37000", "Syntax error: Invalid group specification") \
    X(SyntaxInvalidColumnSpecification, 158, "37000", "Syntax error: Invalid column specification") \
    X(SyntaxInvalidUpdateColumnSpecification, 159, "37000", "Syntax error: Invalid update column specification") \
    X(SyntaxInvalidKeyWordSpecification, 160, "37000", "Syntax error: Invalid key word specification") \
    X(SyntaxInvalidOuterJoinSpecification, 161, "37000", "Syntax error: Invalid outer join specification") \
    X(SyntaxInvalidFilterInWHEREClause, 162, "37000", "Syntax error: Invalid filter in WHERE clause") \
    X(SyntaxInvalidFilterInHAVINGClause, 163, "37000", "Syntax error: Invalid filter in HAVING clause") \
    X(SyntaxCircularOuterJoins, 165, "37000", "Syntax error: Circular Outer Joins") \
    X(UserDoesNotHaveAccessRights, 166, "42000", "User does not have access rights") \
    X(CannotReadLockedRecord, 183, "42000", "Cannot read locked record") \
    X(ColumnAmbiguous, 114, "S1000", "Column ambiguous") \
    X(CannotConnectToDataSource, 115, "08001", "Cannot connect to Data Source") \
    X(CannotFindAllFilesInDataPath, 150, "08001", "Cannot find all files in data path") \
    X(DataFilesAreWrongVersion, 151, "08001", "Data files are wrong version") \
    X(CannotOpenResultFile, 116, "S1000", "Cannot open result file") \
    X(DiskFullWritingResultFile, 117, "S1000", "Disk full, writing result file") \
    X(CannotOpenDataFile, 164, "S1000", "Cannot open data file") \
    X(CannotTruncateNumericData, 120, "22003", "Cannot truncate numeric data") \
    X(CannotConvertNonNumericData, 121, "22005", "Cannot convert non-numeric data") \
    X(InvalidDateFormat, 167, "22005", "Invalid date format; should be yyyy-mm-dd") \
    X(InvalidTimeFormat, 168, "22005", "Invalid time format; should be hh:mm:ss") \
    X(DataDoesNotReferToTimeDate, 122, "22008", "Data does not refer to time/date") \
    X(DataIntegrityViolation, 137, "23000", "Data Integrity Violation") \
    X(DatabaseIsReadOnly, 180, "23000", "Database is read only") \
    X(ThisQueryIsReadOnly, 181, "23000", "This query is read only") \
    X(CannotInsertRecordInTable, 185, "23000", "Cannot insert record in table") \
    X(CannotUpdateRecordInTable, 186, "23000", "Cannot update record in table") \
    X(CannotInsertDuplicateKey, 187, "23000", "Cannot insert record with duplicate key in table") \
    X(CannotUpdateDuplicateKey, 188, "23000", "Cannot update record with duplicate key in table") \
    X(InvalidCursorState, 138, "24000", "Invalid Cursor State") \
    X(UserIDOrPasswordInvalid, 126, "28000", "User ID or Password invalid") \
    X(InvalidLogonPath, 169, "28000", "Invalid Logon Path") \
    X(InvalidSchemaPath, 170, "28000", "Invalid Schema Path") \
    X(InvalidDataPath, 171, "28000", "Invalid Data Path") \
    X(CannotUpdateField, 182, "42000", "Cannot update field") \
    X(Cancelled, 184, "HY008", "SQLCancel was called for this statement") \
    X(ColumnNotInGroup, 127, "S1000", "Column not part of aggregate function or group") \
    X(CannotSumOrAverageATextField, 128, "X9999", "Cannot Sum or Average a Text field") \
    X(CannotSumOrAverageADateTimeField, 129, "X9999", "Cannot Sum or Average a Date/Time field") \
    X(TimeoutExpired, 191, "S1T00", "Timeout expired") \
    X(ReadOnlyInsert, 192, "S1C00", "The driver is read-only: INSERT is not supported") \
    X(ReadOnlyUpdate, 193, "S1C00", "The driver is read-only: UPDATE is not supported") \
    X(ReadOnlyDelete, 194, "S1C00", "The driver is read-only: DELETE is not supported") \
    X(ReadOnlyCreate, 195, "S1C00", "The driver is read-only: CREATE is not supported") \
    X(ReadOnlyDrop, 196, "S1C00", "The driver is read-only: DROP is not supported") \
    X(ReadOnlyAlter, 197, "S1C00", "The driver is read-only: ALTER is not supported") \
    X(TooManyColumns, 198, "37000", "Too many columns: a result row holds at most 65535 bytes of values") \
    X(KeyFileRefused, 199, "01000", "Key file refused") \
    X(PathTooLong, 200, "08001", "Path is too long") \
    X(CharacterNotRepresentable, 201, "22005", "Character not representable in the company's character set") \
    X(ConcatenateNull, 202, "S1000", "Attempt to concatenate a null value") \
    X(NonCharacterPieces, 203, "S1000", "Non-character and non-binary data sent in pieces") \
    X(UnknownCharset, 204, "08001", "Unknown character set") \
    X(InvalidDescriptorIndex, 205, "S1002", "Invalid descriptor index") \
    X(InvalidDescriptorField, 206, "S1091", "Invalid descriptor field identifier") \
    X(CannotModifyImplementationRowDescriptor, 207, "HY016", "Cannot modify an implementation row descriptor") \
    X(InconsistentDescriptor, 208, "HY021", "Inconsistent descriptor information")
// clang-format on

enum class Err : uint16_t {
    None = 0,
#define VANTOR_ERROR_ENUM(name, number, sqlstate, message) name = number,
    VANTOR_ERROR_LIST(VANTOR_ERROR_ENUM)
#undef VANTOR_ERROR_ENUM
};

struct ErrorEntry {
    uint16_t number;
    const char* sqlstate;
    const char* message;
};

// The table in the list's order, ended by an entry whose number is 0.
extern const ErrorEntry kErrorTable[];

// First entry with that number; an unknown number gives the first entry ("General error").
const ErrorEntry& LookupError(uint16_t number);
inline const ErrorEntry& LookupError(Err e) {
    return LookupError(static_cast<uint16_t>(e));
}

// The SQLSTATE an application sees: the table's ODBC 2 state, or for an
// ODBC 3 application its ODBC 3 counterpart (S1xxx become HYxxx, S0002
// 42S02, 37000 42000, ...); states that ODBC 3 kept are the same.
const char* SqlState(const ErrorEntry& e, bool odbc3);

// The two warnings make a call return SQL_SUCCESS_WITH_INFO instead of SQL_ERROR.
inline bool IsWarning(Err e) {
    return e == Err::DataTruncated || e == Err::OptionValueChanged;
}

}  // namespace vantor
