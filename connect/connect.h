#pragma once
// Connecting a connection record: the internal connect routine that both
// SQLConnect and SQLDriverConnect end in. Its first half reads the data
// source's settings into the connection; its second half opens the company's
// data set and logs the user on.

#include <sql.h>

#include <functional>
#include <string>

#include "connect/connection.h"
#include "platform/codepage.h"

namespace vantor {

constexpr size_t kUserNameLen = 34;  // characters of the user name field
constexpr size_t kPasswordLen = 32;  // characters of the password field

// Texts with 16-bit lengths; SQL_NTS means zero-terminated. A null user name
// or password counts as empty; a null directory means none was given.
struct ConnectArgs {
    const char* dsn = nullptr;
    SQLSMALLINT dsnLen = SQL_NTS;
    const char* uid = nullptr;
    SQLSMALLINT uidLen = SQL_NTS;
    const char* pwd = nullptr;
    SQLSMALLINT pwdLen = SQL_NTS;
    const char* dir = nullptr;
    SQLSMALLINT dirLen = SQL_NTS;
    // "Charset" of the connection string, zero-terminated; null or empty:
    // the data source's.
    const char* charset = nullptr;
    // Given through the narrow interface: on a UTF-8 connection the user
    // name and password are UTF-8 (the W functions hand them over already
    // in the code page).
    bool narrowCall = false;
};

// Connects: Err::None, or the error. A failed connect keeps the settings it
// had already read.
ConnectOutcome InternalConnect(Connection& conn, const ConnectArgs& args);

// Reads one setting of a data source ("" when absent).
using DsnSettingReader = std::function<std::string(const char* dsn, const char* key)>;

// Fills the connection's data path, temporary path and switches from the
// data source's settings (read through `read`, not at all for an empty data
// source name) and the directory of the connection string. dsn is
// zero-terminated; dir may be null. Returns the name of a path setting that
// is longer than the system lets a folder path be ("DIR", "DataPathname",
// "TempPathname"), or null when every path fits; such a path is not used.
const char* ApplyDataSourceSettings(Connection& conn, const char* dsn, const std::string* dir,
                                    const DsnSettingReader& read);

// The narrow character set a "Charset" value names ("Windows-1252", the
// default for an empty value, or "UTF-8", without regard to case); false for
// any other value.
bool CharsetFromSetting(const std::string& value, platform::codepage::NarrowCharset* charset);

// The separator character for a "SeparatorChar" value: its first character,
// "_" when empty or when that character means something to the SQL tokenizer.
char SeparatorFromSetting(const std::string& value);

}  // namespace vantor
