#pragma once
// The state connecting fills in a connection: the data source's settings, the
// company's files, the logon's session and the tables offered. The connection
// handle (driver/handles.h) is built on it, so the layers below driver/ are
// handed this part of a connection and never the handle itself. A connect
// step tells how it ended with a ConnectOutcome; the driver records it on the
// handle.

#include <sql.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "platform/codepage.h"
#include "schema/session.h"
#include "schema/tabledef.h"
#include "store/fileset.h"
#include "store/first_record.h"

namespace vantor {

// Fixed text fields of the connection hold up to this many characters.
constexpr size_t kDbcTextLen = 132;

struct Connection {
    uint32_t fSqlFileTable = 0;    // "SqlFileTable" = "Yes"
    uint32_t dwTxnIsolation = 0;   // 1 after connecting
    uint32_t fManualCommit = 0;    // 0 = autocommit on
    uint16_t fUseIndex = 0;        // non-zero unless "UseIndex" = "No"
    uint16_t fBindParamEarly = 0;  // "BindParamEarly" = "Yes"
    uint16_t wExprDefault = 0;     // sql::ConnectionView::kDefaultExprScale after every connect
    // What the narrow interface's texts are written in ("Charset").
    platform::codepage::NarrowCharset charset = platform::codepage::NarrowCharset::CodePage;
    // The application connected through a W function: a Unicode application,
    // which is told the wide character types everywhere (ODBC 3).
    bool unicodeApp = false;
    char szDSN[kDbcTextLen + 1] = {};
    char szDriverFile[kDbcTextLen + 1] = {};  // the driver library's file name, upper case
    // Folder paths up to the system's limit (store::kMaxFolderLen).
    char szTempPath[store::kMaxFolderLen + 1] = {};  // empty: the platform's temporary directory
    char szDataPath[store::kMaxFolderLen + 1] = {};  // always ends in "/"
    char cSeparator = '_';                           // stands for "_" in names clients see

    std::vector<TABLEDEF> tables;  // the virtual tables offered, from the dictionary at logon

    store::FileSet fileSet;  // the company's data files
    // Record 1 of "SETUP.DTA" and of "ACCOUNT.DTA", which every execution
    // reads, kept while their files are unchanged.
    store::FirstRecordCache setupRecord;
    store::FirstRecordCache accountRecord;
    Session session;  // logon results: setup record, rights, labels, version

    bool connected = false;
};

// How a connect step ended: Err::None, or the error with the text its
// message is followed by, and a second diagnostic behind it (the key file
// refused at a logon, behind "User ID or Password invalid").
struct ConnectOutcome {
    Err err = Err::None;
    std::optional<std::string> detail;
    Err next = Err::None;
    std::string nextDetail;
    // The connect prompt was cancelled or cannot be shown (SQL_NO_DATA_FOUND);
    // err is then what an attempt before it left.
    bool cancelled = false;

    static ConnectOutcome Failed(Err e) {
        ConnectOutcome o;
        o.err = e;
        return o;
    }
    static ConnectOutcome Failed(Err e, std::string text) {
        ConnectOutcome o;
        o.err = e;
        o.detail = std::move(text);
        return o;
    }
    bool Ok() const { return err == Err::None && !cancelled; }
};

}  // namespace vantor
