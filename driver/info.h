#pragma once
// SQLGetInfo's work: the driver's fixed answers about itself.

#include <sql.h>

#include "driver/handles.h"

namespace vantor {

// Answers one information type for the connection. Text answers follow the
// string-return rule (SQL_SUCCESS_WITH_INFO when cut, with no diagnostic);
// numbers are 16- or 32-bit. Types the driver does not answer record
// "Function not supported" on the connection.
SQLRETURN GetInfo(DBC* dbc, SQLUSMALLINT fInfoType, SQLPOINTER rgbInfoValue,
                  SQLSMALLINT cbInfoValueMax, SQLSMALLINT* pcbInfoValue);

// Whether the information type is answered with text (false for numbers and
// for types the driver does not answer).
bool IsTextInfo(SQLUSMALLINT fInfoType);

// The driver's version and description, as SQL_DRIVER_VER joins them.
inline constexpr const char* kDriverVersion = "2.00.0217";
inline constexpr const char* kDriverDescription = "Tarn Vantor v11 ODBC Driver";

}  // namespace vantor
