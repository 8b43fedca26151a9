#pragma once
// Logon and opening of the company's data set: the second half of the internal
// connect. It reads the application's own settings (labels, "NetMessages"),
// builds and checks the data file set and its version, logs the user on
// against the application's users (the administrator of the setup record or a
// user of the users file "ACCESS.DTA") and gives the connection its table list.
// The user's access rights decide which tables a statement may read.

#include <sql.h>

#include <cstdint>

#include "connect/connection.h"

namespace vantor {

// The second half of InternalConnect, after the connection's paths and
// switches are set. szUID and szPWD are the typed user name and password
// (zero-terminated, never null). Returns SQL_SUCCESS, or SQL_ERROR with the
// error on the connection: "Cannot find all files in data path", "Data files
// are wrong version", "User ID or Password invalid" or "Out of memory". A
// failed call leaves the connection's table list empty, so the connection can
// be connected again.
ConnectOutcome LogonAndOpen(Connection& conn, const char* szUID, const char* szPWD);

// What MgdLogon found.
enum class LogonResult {
    LoggedOn,
    Refused,          // unknown user or wrong password
    SetupUnreadable,  // the setup record could not be read whole
};

// Logs the user on: reads the setup record into the connection, checks the
// password of the administrator or of a user of the users file, and sets the
// connection's rights (all granted, or the user's record's). The users file's
// DATAFILE (file 31 of the set) must be named and given its record length.
LogonResult MgdLogon(Connection& conn, const char* szUID, const char* szPWD);

// The administrator's user name; compared without regard to case.
inline constexpr const char* kAdministratorName = "OVERSEE";

// Works out the VAT cash mode from the setup record, the "VATCashCalculation"
// setting of the application and the user's locale, stores it in the
// connection's session and returns it: 0 when the company does not use VAT
// cash accounting, else 2 when "VATCashCalculation" is 1 and the locale is not
// English (Ireland), else 1.
uint16_t WorkOutVatCashMode(Connection& conn);

// Whether the user's locale is English (Ireland): LC_ALL, else LC_MONETARY,
// else LANG names language "en" with territory "IE".
bool UserLocaleIsEnglishIreland();

}  // namespace vantor
