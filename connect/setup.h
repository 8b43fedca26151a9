#pragma once
// Data source setup: adds, configures, renames and removes this driver's data
// sources in "ODBC.INI", with the setup dialog or silently.

#include <cstdint>

namespace vantor {

// fRequest: ODBC_ADD_DSN, ODBC_CONFIG_DSN or ODBC_REMOVE_DSN. lpszAttributes
// is a list of "key=value" texts, each ended by a zero, the list by an empty
// text. True on success.
bool ConfigDsn(void* hwndParent, unsigned fRequest, const char* lpszDriver,
               const char* lpszAttributes);

// The dialog procedure of the setup dialog (template 1001).
intptr_t SetupDlgProc(void* hwnd, unsigned msg, uintptr_t wParam, intptr_t lParam);

}  // namespace vantor
