#pragma once
// Temporary files: the platform's temporary directory, names in the manner
// "<dir>/<prefix>XXXX.TMP" (four hexadecimal digits) and files that have no
// name on disk once they are open. A nameless file lives exactly as long as
// its descriptors: it vanishes with the process however the process ends
// (exit, a crash, SIGKILL, SIGPIPE), and a child forked from the process
// shares it without being able to remove it.

#include <string>

namespace vantor::platform {

// $TMPDIR when set and not empty, else "/tmp"; always ends in "/".
std::string TempDirectory();

// A name "<dir>/<prefix>XXXX.TMP" (dir with or without trailing "/") that
// differs from the names this process handed out before (for 65536 names)
// and, likely, from those of other processes. Nothing is created.
std::string TempFileName(const std::string& dir, const char* prefix);

// Creates a new empty file in dir, read-write, mode 0600, that has no name on
// disk, and returns its descriptor (close-on-exec), or -1 with errno set when
// none can be made. Where the folder's file system makes unnamed files, none
// is ever named; elsewhere the file is created exclusively as `name` (or, if
// that is taken, another fresh name of the same prefix) and unlinked at once.
int CreateNamelessFile(const std::string& dir, const std::string& name);

}  // namespace vantor::platform
