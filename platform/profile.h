#pragma once
// Settings files. Data source settings come from "ODBC.INI" through the
// unixODBC installer library; the driver's own settings files (QDXODBC.INI,
// TARN.INI) live in unixODBC's system configuration directory and are read by
// absolute path.

#include <string>

namespace vantor::platform {

// The directory of unixODBC's system configuration: $ODBCSYSINI when set,
// else the directory unixODBC reports (normally /etc). No trailing "/".
std::string SystemConfigDir();

// Absolute path of a bare settings file name in SystemConfigDir().
std::string ConfigFilePath(const char* bareName);

// Reads [section] key from the file at an absolute path; at most maxLen - 1
// characters of the value count. Returns def when the key is absent.
std::string ReadProfileString(const std::string& file, const char* section, const char* key,
                              const char* def, int maxLen);

// Reads a data source setting from "ODBC.INI" (user and system data sources
// as unixODBC merges them); at most maxLen - 1 characters count.
std::string ReadDsnSetting(const char* dsn, const char* key, const char* def, int maxLen);

}  // namespace vantor::platform
