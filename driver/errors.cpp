// The error table: internal number, SQLSTATE and message, in the driver's order.
// Lookup takes the first entry whose number matches.

#include "driver/errors.h"

#include <cstring>

namespace vantor {

const ErrorEntry kErrorTable[] = {
    {105, "S1000", "General error"},
    {100, "S1001", "Out of memory"},
    {190, "S1001", "Internal Exception"},
    {107, "S1002", "Bad Column Number"},
    {175, "S1003", "Program type out of range"},
    {119, "S1004", "Invalid SQL data type"},
    {108, "S1009", "Null pointer"},
    {147, "S1009", "Invalid Argument Value"},
    {106, "S1010", "Function sequence error"},
    {174, "S1011", "Operation invalid at this time"},
    {118, "S1090", "Invalid string or buffer length"},
    {113, "S1092", "Option out of range"},
    {136, "S1093", "Bad Parameter Number"},
    {176, "S1106", "Fetch type out of range"},
    {148, "S1107", "Row value out of range"},
    {149, "S1109", "Invalid cursor position"},
    {179, "S1109", "Invalid cursor position - deleted record"},
    {177, "S1111", "Invalid bookmark"},
    {104, "S1C00", "Driver not capable"},
    {102, "S0002", "Table not found"},
    {103, "S0022", "Column not found"},
    {112, "IM001", "Function not supported"},
    {109, "01004", "Data truncated"},
    {146, "01S02", "Option value changed"},
    {139, "07001", "Fewer parameters bound than found in Statement"},
    {110, "07006", "Cannot convert data type"},
    {111, "22003", "Numeric value out of range"},
    {101, "37000", "Syntax error"},
    {131, "37000", "Syntax error: Cannot nest aggregate functions"},
    {130, "37000", "Syntax error: Invalid expression"},
    {152, "37000", "Syntax error: Invalid date expression"},
    {123, "37000", "Syntax error: Invalid condition"},
    {124, "37000", "Syntax error: Invalid WHERE condition"},
    {125, "37000", "Syntax error: Invalid HAVING condition"},
    {132, "37000", "Syntax error: Grouping column cannot be expression or aggregation"},
    {133, "37000", "Syntax error: WHERE condition cannot be derived from aggregation"},
    {134, "37000",
     "Syntax error: HAVING condition must be derived from aggregation or grouping column"},
    {135, "37000",
     "Syntax error: Expression cannot contain mixture of aggregate and non-aggregate values"},
    {189, "37000", "Syntax error: Query cannot contain mixture of aggregate and memo values"},
    {140, "37000", "Syntax error: Only one Outer Join allowed on each table"},
    {141, "37000", "Syntax error: Only two tables allowed with Outer Join"},
    {142, "37000", "Syntax error: Tables in Outer Join must be different"},
    {143, "37000", "Syntax error: Outer Join must not include fixed data"},
    {144, "37000", "Syntax error: Can define only Left or Right Outer Join"},
    {145, "37000", "Syntax error: Can define Outer Join only on equals condition"},
    {153, "37000", "Syntax error: Duplicate table name aliases"},
    {154, "37000", "Syntax error: No tables specified"},
    {155, "37000", "Syntax error: Invalid table specification"},
    {156, "37000", "Syntax error: Invalid order specification"},
    {157, "37000", "Syntax error: Invalid group specification"},
    {158, "37000", "Syntax error: Invalid column specification"},
    {159, "37000", "Syntax error: Invalid update column specification"},
    {160, "37000", "Syntax error: Invalid key word specification"},
    {161, "37000", "Syntax error: Invalid outer join specification"},
    {162, "37000", "Syntax error: Invalid filter in WHERE clause"},
    {163, "37000", "Syntax error: Invalid filter in HAVING clause"},
    {165, "37000", "Syntax error: Circular Outer Joins"},
    {166, "42000", "User does not have access rights"},
    {183, "42000", "Cannot read locked record"},
    {114, "S1000", "Column ambiguous"},
    {115, "08001", "Cannot connect to Data Source"},
    {150, "08001", "Cannot find all files in data path"},
    {151, "08001", "Data files are wrong version"},
    {116, "S1000", "Cannot open result file"},
    {117, "S1000", "Disk full, writing result file"},
    {164, "S1000", "Cannot open data file"},
    {120, "22003", "Cannot truncate numeric data"},
    {121, "22005", "Cannot convert non-numeric data"},
    {167, "22005", "Invalid date format; should be yyyy-mm-dd"},
    {168, "22005", "Invalid time format; should be hh:mm:ss"},
    {122, "22008", "Data does not refer to time/date"},
    {137, "23000", "Data Integrity Violation"},
    {180, "23000", "Database is read only"},
    {181, "23000", "This query is read only"},
    {185, "23000", "Cannot insert record in table"},
    {186, "23000", "Cannot update record in table"},
    {187, "23000", "Cannot insert record with duplicate key in table"},
    {188, "23000", "Cannot update record with duplicate key in table"},
    {138, "24000", "Invalid Cursor State"},
    {126, "28000", "User ID or Password invalid"},
    {169, "28000", "Invalid Logon Path"},
    {170, "28000", "Invalid Schema Path"},
    {171, "28000", "Invalid Data Path"},
    {182, "42000", "Cannot update field"},
    {184, "HY008", "SQLCancel was called for this statement"},
    {127, "S1000", "Column not part of aggregate function or group"},
    {128, "X9999", "Cannot Sum or Average a Text field"},
    {129, "X9999", "Cannot Sum or Average a Date/Time field"},
    // The driver's own additions. A statement that would change data asks
    // for a feature the driver does not have (ODBC's "optional feature not
    // implemented"), not a mistake in the statement: clients and people tell
    // the two apart by the state.
    {191, "S1T00", "Timeout expired"},
    {192, "S1C00", "The driver is read-only: INSERT is not supported"},
    {193, "S1C00", "The driver is read-only: UPDATE is not supported"},
    {194, "S1C00", "The driver is read-only: DELETE is not supported"},
    {195, "S1C00", "The driver is read-only: CREATE is not supported"},
    {196, "S1C00", "The driver is read-only: DROP is not supported"},
    {197, "S1C00", "The driver is read-only: ALTER is not supported"},
    {198, "37000", "Too many columns: a result row holds at most 65535 bytes of values"},
    {199, "01000", "Key file refused"},
    {200, "08001", "Path is too long"},
    // A wide text (parameter, statement, argument) holding a character the
    // company's code page has no byte for; then the character ("U+4E2D").
    // ODBC 2's "error in assignment" (ODBC 3 names it 22018).
    {201, "22005", "Character not representable in the company's character set"},
    // SQLPutData: a value sent in pieces is text or binary data, and a null
    // value is one piece.
    {202, "S1000", "Attempt to concatenate a null value"},
    {203, "S1000", "Non-character and non-binary data sent in pieces"},
    // A "Charset" the driver does not know, rather than texts silently
    // exchanged in another character set than the client expects.
    {204, "08001", "Unknown character set"},
    {0, nullptr, nullptr},
};

namespace {

// Each ODBC 2 state of the table and the state ODBC 3 gives the same
// condition. A column or parameter number out of range is a descriptor
// index in ODBC 3; a wrong count of bound parameters, a text that is no
// number, a bad date and a cast that cannot be made have their own states.
struct StatePair {
    const char* odbc2;
    const char* odbc3;
};
constexpr StatePair kOdbc3States[] = {
    {"S1000", "HY000"}, {"S1001", "HY001"}, {"S1002", "07009"}, {"S1003", "HY003"},
    {"S1004", "HY004"}, {"S1009", "HY009"}, {"S1010", "HY010"}, {"S1011", "HY011"},
    {"S1090", "HY090"}, {"S1092", "HY092"}, {"S1093", "07009"}, {"S1106", "HY106"},
    {"S1107", "HY107"}, {"S1109", "HY109"}, {"S1111", "HY111"}, {"S1C00", "HYC00"},
    {"S1T00", "HYT00"}, {"S0002", "42S02"}, {"S0022", "42S22"}, {"37000", "42000"},
    {"07001", "07002"}, {"22005", "22018"}, {"22008", "22007"},
};

}  // namespace

const char* SqlState(const ErrorEntry& e, bool odbc3) {
    if (!odbc3) return e.sqlstate;
    for (const StatePair& p : kOdbc3States)
        if (std::strcmp(p.odbc2, e.sqlstate) == 0) return p.odbc3;
    return e.sqlstate;
}

const ErrorEntry& LookupError(uint16_t number) {
    for (const ErrorEntry* e = kErrorTable; e->number != 0; ++e) {
        if (e->number == number) return *e;
    }
    return kErrorTable[0];
}

}  // namespace vantor
