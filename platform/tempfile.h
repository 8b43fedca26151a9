#pragma once
// Temporary files: the platform's temporary directory and unique names in the
// manner "<dir>/<prefix>XXXX.TMP" (four hexadecimal digits), created empty,
// exclusively (never following an existing name or link) and with mode 0600.
// The process keeps a list of the files it made: whatever is still on it when
// the process ends normally (exit, or the library unloaded) is removed, so a
// client that ends without freeing its statements leaves no files behind.

#include <string>

namespace vantor::platform {

// $TMPDIR when set and not empty, else "/tmp"; always ends in "/".
std::string TempDirectory();

// Creates a new empty file with a unique name in dir (with or without trailing
// "/") and returns its full path, or an empty string when none can be made.
std::string CreateUniqueTempFile(const std::string& dir, const char* prefix);

// Creates the named file empty, exclusively, mode 0600. False on failure.
bool CreateExclusiveFile(const std::string& path);

// Removes a file made by one of the two functions above and takes it off the
// process's list.
void RemoveTempFile(const std::string& path);

// Removes every file on the list that this process made (not those a parent
// made before a fork); called when the process ends.
void RemoveLeftoverTempFiles();

}  // namespace vantor::platform
