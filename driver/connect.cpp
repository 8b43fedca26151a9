// Connecting a connection handle: the connect's outcome recorded on it.

#include "driver/connect.h"

namespace vantor {

SQLRETURN RecordOutcome(DBC* dbc, const ConnectOutcome& outcome) {
    SQLRETURN rc = SQL_SUCCESS;
    // Nothing is recorded on success. A detail, when present, goes with the first error. A second
    // error (next) is added only after a first, so a next without an err is dropped.
    if (outcome.err != Err::None) {
        rc = outcome.detail ? SetError(dbc, outcome.err, *outcome.detail)
                            : SetError(dbc, outcome.err);
        if (outcome.next != Err::None) SetNextError(dbc, outcome.next, outcome.nextDetail);
    }
    // Cancellation wins over rc: a cancelled prompt returns SQL_NO_DATA_FOUND even when an error
    // was recorded above, and that diagnostic stays readable.
    return outcome.cancelled ? SQL_NO_DATA_FOUND : rc;
}

SQLRETURN InternalConnect(DBC* dbc, const ConnectArgs& args) {
    // The Connection overload does the connect on the handle's Connection part; this overload only
    // records how it ended.
    return RecordOutcome(dbc, InternalConnect(static_cast<Connection&>(*dbc), args));
}

SQLRETURN DriverConnect(DBC* dbc, void* hwnd, const SQLCHAR* szConnStrIn, SQLSMALLINT cbConnStrIn,
                        SQLCHAR* szConnStrOut, SQLSMALLINT cbConnStrOutMax,
                        SQLSMALLINT* pcbConnStrOut, SQLUSMALLINT fDriverCompletion) {
    return RecordOutcome(
        dbc, DriverConnect(static_cast<Connection&>(*dbc), hwnd, szConnStrIn, cbConnStrIn,
                           szConnStrOut, cbConnStrOutMax, pcbConnStrOut, fDriverCompletion));
}

SQLRETURN DriverConnect(DBC* dbc, void* hwnd, const SQLCHAR* szConnStrIn, SQLSMALLINT cbConnStrIn,
                        SQLCHAR* szConnStrOut, SQLSMALLINT cbConnStrOutMax,
                        SQLSMALLINT* pcbConnStrOut, SQLUSMALLINT fDriverCompletion,
                        const ConnectFn& connect) {
    // The connect function is passed through unchanged to the Connection overload, which uses it
    // for the completed values.
    return RecordOutcome(dbc, DriverConnect(static_cast<Connection&>(*dbc), hwnd, szConnStrIn,
                                            cbConnStrIn, szConnStrOut, cbConnStrOutMax,
                                            pcbConnStrOut, fDriverCompletion, connect));
}

}  // namespace vantor
