// The internal connect routine: checks the arguments, reads the data source's
// settings into the connection, then hands over to the logon half.

#include <strings.h>

#include <cstring>
#include <string>
#include <utility>

#include "base/trace.h"
#include "connect/connect.h"
#include "connect/logon.h"
#include "driver/module.h"
#include "platform/profile.h"
#include "sql/compiler.h"
#include "store/datafile.h"

namespace vantor {

namespace {

// Buffer for one setting, terminating zero included: one character more than
// a path may have, so that a longer one is seen to be too long, not cut.
constexpr int kSettingBufLen = static_cast<int>(store::kMaxPathLen) + 2;

// Characters the SQL tokenizer gives a meaning; a separator must not be one.
constexpr const char* kSeparatorClashes = "{}()?,;/+-&|^<>=!*\"'";

// Length of a client text: SQL_NTS means zero-terminated; an explicit length
// still stops at a zero byte.
size_t TextLength(const char* text, SQLSMALLINT len) {
    if (!text) return 0;
    if (len == SQL_NTS) return std::strlen(text);
    return strnlen(text, static_cast<size_t>(len));
}

// Copies a client text into a fixed field of `cap` characters (plus the
// terminating zero), cutting it at the field's width.
void CopyField(char* field, size_t cap, const char* text, SQLSMALLINT len) {
    size_t n = std::min(TextLength(text, len), cap);
    if (n) std::memcpy(field, text, n);
    field[n] = '\0';
}

void CopyString(char* field, size_t cap, const std::string& text) {
    size_t n = std::min(text.size(), cap);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

bool IsYes(const std::string& v) {
    return strcasecmp(v.c_str(), "Yes") == 0;
}
bool IsNo(const std::string& v) {
    return strcasecmp(v.c_str(), "No") == 0;
}

std::string ReadFromOdbcIni(const char* dsn, const char* key) {
    return platform::ReadDsnSetting(dsn, key, "", kSettingBufLen);
}

}  // namespace

namespace {

// The names "Charset" takes.
struct CharsetName {
    const char* name;
    platform::codepage::NarrowCharset charset;
};
constexpr CharsetName kCharsetNames[] = {
    {"Windows-1252", platform::codepage::NarrowCharset::CodePage},
    {"UTF-8", platform::codepage::NarrowCharset::Utf8},
};

}  // namespace

bool CharsetFromSetting(const std::string& value, platform::codepage::NarrowCharset* charset) {
    if (value.empty()) {
        *charset = platform::codepage::NarrowCharset::CodePage;
        return true;
    }
    for (const CharsetName& c : kCharsetNames) {
        if (strcasecmp(value.c_str(), c.name) == 0) {
            *charset = c.charset;
            return true;
        }
    }
    return false;
}

char SeparatorFromSetting(const std::string& value) {
    if (value.empty()) return '_';
    char c = value[0];
    if (std::strchr(kSeparatorClashes, c)) return '_';
    return c;
}

const char* ApplyDataSourceSettings(Connection& conn, const char* dsn, const std::string* dir,
                                    const DsnSettingReader& read) {
    const bool haveDsn = dsn && dsn[0] != '\0';
    // Each key starts from an empty value, so one that is absent, or not read
    // because there is no data source name, takes its default.
    auto get = [&](const char* key) { return haveDsn ? read(dsn, key) : std::string(); };
    const char* tooLong = nullptr;

    // The data path always ends in "/"; a folder path must leave room for the
    // names the driver puts after it.
    const bool fromDir = dir && !dir->empty();
    std::string dataPath = fromDir ? *dir : get("DataPathname");
    if (dataPath.empty() || dataPath.back() != '/') dataPath += '/';
    if (dataPath.size() > store::kMaxFolderLen) {
        tooLong = fromDir ? "DIR" : "DataPathname";
        dataPath.clear();
    }
    CopyString(conn.szDataPath, store::kMaxFolderLen, dataPath);

    std::string tempPath = get("TempPathname");
    if (tempPath.size() + 1 > store::kMaxFolderLen) {
        if (!tooLong) tooLong = "TempPathname";
        tempPath.clear();
    }
    CopyString(conn.szTempPath, store::kMaxFolderLen, tempPath);
    if (IsYes(get("UseDataPath"))) CopyString(conn.szTempPath, store::kMaxFolderLen, dataPath);

    conn.fUseIndex = IsNo(get("UseIndex")) ? 0 : 1;
    conn.cSeparator = SeparatorFromSetting(get("SeparatorChar"));
    if (IsYes(get("SeparatorSpace"))) conn.cSeparator = ' ';
    conn.fSqlFileTable = IsYes(get("SqlFileTable")) ? 1 : 0;
    conn.fBindParamEarly = IsYes(get("BindParamEarly")) ? 1 : 0;
    return tooLong;
}

ConnectOutcome InternalConnect(Connection& conn, const ConnectArgs& args) {
    conn.szDataPath[0] = '\0';
    trace::LoadSettings();
    conn.dwTxnIsolation = 1;
    conn.fManualCommit = 0;
    conn.connected = false;

    const bool tracing = trace::On(trace::Family::Connect);
    if (tracing) trace::Write("\r\n{InternalConnect, ");

    if (!args.dsn) return ConnectOutcome::Failed(Err::NullPointer);
    for (SQLSMALLINT len : {args.dsnLen, args.uidLen, args.pwdLen, args.dirLen}) {
        if (len < 0 && len != SQL_NTS)
            return ConnectOutcome::Failed(Err::InvalidStringOrBufferLength);
    }

    CopyField(conn.szDSN, kDbcTextLen, args.dsn, args.dsnLen);
    char szUID[kUserNameLen + 1];
    char szPWD[kPasswordLen + 1];
    CopyField(szUID, kUserNameLen, args.uid, args.uidLen);
    CopyField(szPWD, kPasswordLen, args.pwd, args.pwdLen);
    std::string dir;
    if (args.dir) dir.assign(args.dir, TextLength(args.dir, args.dirLen));

    if (tracing) {
        // The password itself never reaches the trace.
        trace::Write("\r\n{InternalConnect, DSN=");
        trace::Write(conn.szDSN);
        trace::Write(", UID=");
        trace::Write(szUID);
        trace::Write(", PWD=");
        trace::Write("********");
        trace::Write(", DIR=");
        trace::Write(args.dir ? dir.c_str() : nullptr);
        trace::Write(".");
    }

    CopyString(conn.szDriverFile, kDbcTextLen, DriverFileName());

    const char* tooLong =
        ApplyDataSourceSettings(conn, conn.szDSN, args.dir ? &dir : nullptr, ReadFromOdbcIni);
    conn.wExprDefault = sql::ConnectionView::kDefaultExprScale;
    // The connection string's character set before the data source's.
    const std::string charset =
        args.charset != nullptr && args.charset[0] != '\0'
            ? std::string(args.charset)
            : (conn.szDSN[0] != '\0' ? ReadFromOdbcIni(conn.szDSN, "Charset") : std::string());
    conn.charset = platform::codepage::NarrowCharset::CodePage;
    if (!CharsetFromSetting(charset, &conn.charset)) {
        explicit_bzero(szPWD, sizeof szPWD);
        return ConnectOutcome::Failed(Err::UnknownCharset, charset + " (Windows-1252 or UTF-8)");
    }
    if (args.narrowCall && conn.charset == platform::codepage::NarrowCharset::Utf8) {
        for (auto [field, cap] : {std::pair<char*, size_t>{szUID, sizeof szUID},
                                  std::pair<char*, size_t>{szPWD, sizeof szPWD}}) {
            std::string converted(cap, '\0');
            const platform::codepage::NarrowResult r =
                platform::codepage::NarrowUtf8(field, strnlen(field, cap - 1), converted.data());
            if (!r.ok) {
                explicit_bzero(szPWD, sizeof szPWD);
                explicit_bzero(converted.data(), converted.size());
                return ConnectOutcome::Failed(Err::CharacterNotRepresentable,
                                              platform::codepage::CodePointName(r.unrepresentable));
            }
            std::memcpy(field, converted.data(), r.length);
            field[r.length] = '\0';
            explicit_bzero(converted.data(), converted.size());
        }
    }
    if (tooLong) {
        explicit_bzero(szPWD, sizeof szPWD);
        if (tracing) trace::Write("\r\nInternalConnect: path too long}");
        return ConnectOutcome::Failed(Err::PathTooLong, std::string(tooLong) + " (at most " +
                                                            std::to_string(store::kMaxFolderLen) +
                                                            " characters)");
    }

    ConnectOutcome outcome = LogonAndOpen(conn, szUID, szPWD);
    explicit_bzero(szPWD, sizeof szPWD);
    if (outcome.Ok()) conn.connected = true;
    return outcome;
}

}  // namespace vantor
