#pragma once
// Connection and statement options, including the driver's private statement
// options for report dates and progress reporting. None of these calls clears
// the handle's pending error.

#include <sql.h>

#include "driver/handles.h"

namespace vantor {

// Private statement and connection options.
enum PrivateOption : SQLUSMALLINT {
    kOptProgressArea = 3155,      // get: the address of the 24-byte progress area
    kOptProgressCallback = 3156,  // set: the progress callback, 0 = none
    kOptProgressValue = 3157,     // set: the value handed to the callback
    kOptReportFromDate = 3158,    // set: report from-date (day number)
    kOptReportToDate = 3159,      // set: report to-date; 0 = today for the payment rules
    kOptReportAsAtDate = 3160,    // set: as-at date of the aging and payment rules
    kOptPrivateConstant = 3161,   // get, statement and connection: always 32
    kOptReportNumber = 3162,      // set: numbered output file; 0 = the first free number
};

// The ODBC 3 connection timeout (SQL_ATTR_CONNECTION_TIMEOUT), which the
// driver manager passes on to SQLSetConnectOption.
constexpr SQLUSMALLINT kOptConnectionTimeout = SQL_ATTR_CONNECTION_TIMEOUT;

SQLRETURN SetConnectOption(DBC* dbc, SQLUSMALLINT fOption, SQLULEN vParam);
// Writes a 32-bit value; a null pvParam drops the answer.
SQLRETURN GetConnectOption(DBC* dbc, SQLUSMALLINT fOption, SQLPOINTER pvParam);

SQLRETURN SetStmtOption(STMT* stmt, SQLUSMALLINT fOption, SQLULEN vParam);
// Writes a whole SQLULEN for every ODBC statement option and the progress
// area's address, a 32-bit value for the private constant 3161; a null
// pvParam drops the answer.
SQLRETURN GetStmtOption(STMT* stmt, SQLUSMALLINT fOption, SQLPOINTER pvParam);

// The ODBC 3 attribute functions. Environment: SQL_ATTR_ODBC_VERSION, which
// the environment's connections and statements take, and the pooling and
// null-termination attributes. Connection: the ODBC 2 connection options
// under their ODBC 3 numbers, SQL_ATTR_QUERY_TIMEOUT as the default of the
// statements allocated from now on, and the ODBC 3 connection attributes
// clients set or ask (32-bit values). Statement: the ODBC 2 statement options
// under their ODBC 3 numbers, the row array and its reporting pointers,
// scrollability and sensitivity, and the statement's four descriptors.
// Unknown attributes are "Option out of range" (HY092).
SQLRETURN SetEnvAttr(ENV* env, SQLINTEGER attribute, SQLPOINTER value);
SQLRETURN GetEnvAttr(ENV* env, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER* pcbValue);
SQLRETURN SetConnectAttr(DBC* dbc, SQLINTEGER attribute, SQLPOINTER value);
SQLRETURN GetConnectAttr(DBC* dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER cbMax,
                         SQLINTEGER* pcbValue);
SQLRETURN SetStmtAttr(STMT* stmt, SQLINTEGER attribute, SQLPOINTER value);
SQLRETURN GetStmtAttr(STMT* stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER* pcbValue);

}  // namespace vantor
