#pragma once
// Temporary files: the platform's temporary directory and unique names in the
// manner "<dir>/<prefix>XXXX.TMP" (four hexadecimal digits), created empty,
// exclusively (never following an existing name or link) and with mode 0600.

#include <string>

namespace vantor::platform {

// $TMPDIR when set and not empty, else "/tmp"; always ends in "/".
std::string TempDirectory();

// Creates a new empty file with a unique name in dir (with or without trailing
// "/") and returns its full path, or an empty string when none can be made.
std::string CreateUniqueTempFile(const std::string& dir, const char* prefix);

// Creates the named file empty, exclusively, mode 0600. False on failure.
bool CreateExclusiveFile(const std::string& path);

}  // namespace vantor::platform
