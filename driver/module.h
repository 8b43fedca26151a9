#pragma once
// The driver library's own identity: its file name, found once per process
// from the loaded module that holds this code.

namespace vantor {

// The library's file name, upper case, without directory (for example
// "LIBVANTORODBC.SO"); empty when the module cannot be found.
const char* DriverFileName();

}  // namespace vantor
