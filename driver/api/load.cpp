// The library's own exports that are not ODBC functions.

#include "driver/call_frame.h"

extern "C" {

// Called last by the close step; does nothing.
VANTOR_EXPORT void LoadByOrdinal(void* /*hstmt*/) {}

}
