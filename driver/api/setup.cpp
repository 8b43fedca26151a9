// Data source setup, called by the ODBC installer: ConfigDSN and the setup
// dialog's procedure.

#include "connect/setup.h"

#include <odbcinst.h>

#include <cstdint>

#include "driver/call_frame.h"

extern "C" {

VANTOR_EXPORT BOOL INSTAPI ConfigDSN(HWND hwndParent, WORD fRequest, LPCSTR lpszDriver,
                                     LPCSTR lpszAttributes) {
    try {
        return vantor::ConfigDsn(hwndParent, fRequest, lpszDriver, lpszAttributes) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

VANTOR_EXPORT intptr_t ConfigDlgProc(void* hwnd, unsigned int msg, uintptr_t wParam,
                                     intptr_t lParam) {
    try {
        return vantor::SetupDlgProc(hwnd, msg, wParam, lParam);
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
