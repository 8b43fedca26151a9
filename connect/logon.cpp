// Logon and data-set opening: the application's settings, the data file set
// and its version, the logon against the application's users, the rights and
// the table list. The password cipher lives only inside one MgdLogon call, so
// two connections may log on at the same time on two threads.

#include "connect/logon.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/trace.h"
#include "platform/cipher.h"
#include "platform/profile.h"
#include "store/datafile.h"
#include "store/fileset.h"

// The dictionary's table list is copied into the connection when the schema
// layer provides it.
#if __has_include("schema/dictionary.h")
#include "schema/dictionary.h"
#define VANTOR_HAVE_DICTIONARY 1
#endif

#ifndef VANTOR_HAVE_DICTIONARY
namespace vantor {
namespace {
// Hook for the dictionary's table list: until the schema layer is built in,
// a logged-on connection offers no tables.
void LoadTableListHook(Connection& conn) {
    conn.tables.clear();
}
}  // namespace
}  // namespace vantor
#endif

namespace vantor {

namespace {

namespace cipher = platform::cipher;

constexpr int kLabelChars = 60;  // characters kept of each label

// The users file "ACCESS.DTA": fixed records, no header.
constexpr uint32_t kUserRecordLen = 3622;
constexpr size_t kUserNameOff = 0;
constexpr size_t kUserNameLen = 33;  // the name field, up to the password length
constexpr size_t kUserPwdLenOff = 33;
constexpr size_t kUserPwdOff = 35;
constexpr size_t kUserRightsOff = 57;
static_assert(kUserRightsOff + kRightsLen <= kUserRecordLen);

uint16_t GetU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
int16_t GetI16(const uint8_t* p) {
    return static_cast<int16_t>(GetU16(p));
}

void TraceConnect(const char* text) {
    if (trace::On(trace::Family::Connect)) trace::Write(text);
}

// GetPrivateProfileInt: the default when the key is absent, else the leading
// decimal number of the value (0 when there is none).
long ReadProfileInt(const std::string& file, const char* section, const char* key, long def) {
    static const char kAbsent[] = "\x01";
    std::string v = platform::ReadProfileString(file, section, key, kAbsent, 64);
    if (v == kAbsent) return def;
    return std::strtol(v.c_str(), nullptr, 10);
}

void ReadLabel(const std::string& ini, const char* key, const char* def, char* field) {
    std::string v = platform::ReadProfileString(ini, "TNVR", key, def, kLabelChars + 1);
    size_t n = std::min(v.size(), std::min<size_t>(kLabelChars, kLabelLen));
    std::memcpy(field, v.data(), n);
    field[n] = '\0';
}

// Case-insensitive compare as the application makes it (C locale).
bool SameText(const char* a, const char* b) {
    return strcasecmp(a, b) == 0;
}

// The field available to a stored password: from its offset to the end of
// the record, at most the largest enciphered text.
std::span<const uint8_t> PasswordField(const uint8_t* record, size_t recordLen, size_t off) {
    if (off >= recordLen) return {};
    return {record + off, std::min(recordLen - off, cipher::kMaxCipherLen)};
}

// The key pair from the key file named in the application's settings; null
// when it is missing or refused (every password compare then fails). The
// trace says which check refused it.
// `refusal` gets "<path>: <the check>" when the file is refused.
bool LoadKeyPair(cipher::KeyPair& keyPair, std::string& refusal) {
    const std::string path = cipher::KeyFilePathFromSettings();
    const cipher::KeyFileStatus st = cipher::ReadKeyFile(path, keyPair.blob());
    refusal.clear();
    if (st == cipher::KeyFileStatus::Ok) return true;
    refusal =
        (path.empty() ? std::string("TARN.INI") : path) + ": " + cipher::KeyFileStatusText(st);
    if (trace::On(trace::Family::Connect)) {
        trace::Write("\r\nMgdLogon: no session key: ");
        trace::Write(cipher::KeyFileStatusText(st));
    }
    return false;
}

// Looks the user up in the users file and checks the password; on a match the
// record is left in `record`.
bool FindUser(store::DATAFILE* df, const cipher::LogonCipher& cph, const char* szUID,
              const char* szPWD, std::vector<uint8_t>& record) {
    if (!store::OpenDataFile(df, store::OF_READ, store::OF_SHARE_DENY_NONE)) return false;
    bool found = false;
    const uint32_t count = store::RecordCount(df);
    record.assign(kUserRecordLen, 0);
    for (uint32_t n = 1; n <= count && !found; ++n) {
        if (store::ReadRec(df, n, record.data()) != kUserRecordLen) break;
        char name[kUserNameLen + 1] = {};
        std::memcpy(name, record.data() + kUserNameOff, kUserNameLen);
        size_t len = std::strlen(name);
        while (len > 0 && name[len - 1] == ' ') name[--len] = '\0';
        if (!SameText(name, szUID)) continue;
        const int pwdLen = GetI16(record.data() + kUserPwdLenOff);
        found =
            cph.Matches(szPWD, PasswordField(record.data(), kUserRecordLen, kUserPwdOff), pwdLen);
    }
    store::CloseDataFile(df);
    if (!found) cipher::Wipe(record.data(), record.size());
    return found;
}

// Takes the users file's size; false when it cannot be opened.
bool UsersFileSize(store::DATAFILE* df, uint64_t& size) {
    if (!store::OpenDataFile(df, store::OF_READ, store::OF_SHARE_DENY_NONE)) return false;
    struct stat st {};
    bool ok = ::fstat(df->hFile, &st) == 0;
    store::CloseDataFile(df);
    size = ok ? static_cast<uint64_t>(st.st_size) : 0;
    return ok;
}

// A step of the connect failed: when a file of the set failed because a lock
// call failed (no lock service on the file system), that is the error, naming
// the file and the system's reason; otherwise the step's own error.
ConnectOutcome StepFailed(Connection& conn, Err e) {
    if (const store::DATAFILE* df = store::FindLockFailure(conn.fileSet.span()))
        return ConnectOutcome::Failed(Err::CannotOpenDataFile, store::LockFailureText(*df));
    return ConnectOutcome::Failed(e);
}

}  // namespace

bool UserLocaleIsEnglishIreland() {
    const char* loc = nullptr;
    for (const char* var : {"LC_ALL", "LC_MONETARY", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) {
            loc = v;
            break;
        }
    }
    if (!loc) return false;
    // language[_territory][.codeset][@modifier]
    return strncasecmp(loc, "en_IE", 5) == 0 && (loc[5] == '\0' || loc[5] == '.' || loc[5] == '@');
}

uint16_t WorkOutVatCashMode(Connection& conn) {
    Session& s = conn.session;
    uint16_t mode = 0;
    if (s.setupRecord.size() > kSetupVatCashOff && s.setupRecord[kSetupVatCashOff] != 0) {
        const long calc =
            ReadProfileInt(platform::ConfigFilePath("TARN.INI"), "TNVR", "VATCashCalculation", 1);
        mode = (calc == 1 && !UserLocaleIsEnglishIreland()) ? 2 : 1;
    }
    s.vatCashMode = mode;
    return mode;
}

LogonResult MgdLogon(Connection& conn, const char* szUID, const char* szPWD) {
    Session& s = conn.session;
    const char* uid = szUID ? szUID : "";
    const char* pwd = szPWD ? szPWD : "";

    // 1. Everything granted until a user record says otherwise.
    s.rights.fill(0xFF);
    bool checkUsers = true;
    bool loggedOn = false;

    // 2. The setup record.
    store::DATAFILE* setup = &conn.fileSet[store::kSetupFile];
    s.setupRecord.assign(kSetupRecordLen, 0);
    uint32_t got = 0;
    if (store::OpenDataFile(setup, store::OF_READ, store::OF_SHARE_DENY_NONE)) {
        got = store::ReadRec(setup, 1, s.setupRecord.data());
        store::CloseDataFile(setup);
    }
    if (got != kSetupRecordLen) {
        TraceConnect("\r\nMgdLogon: setup record cannot be read");
        return LogonResult::SetupUnreadable;
    }
    const uint8_t* rec = s.setupRecord.data();
    const uint16_t accessControl = GetU16(rec + kSetupAccessControlOff);

    // 3. Cipher start: the key pair and the session key of the setup record.
    cipher::KeyPair keyPair;
    const bool haveKeyPair = LoadKeyPair(keyPair, s.keyFileRefusal);
    cipher::LogonCipher cph(
        haveKeyPair ? &keyPair.blob() : nullptr,
        std::span<uint8_t, cipher::kSessionBlobLen>(s.setupRecord.data() + kSetupSessionKeyOff,
                                                    cipher::kSessionBlobLen));
    if (cph.SessionKeyRegenerated())
        TraceConnect("\r\nMgdLogon: session key of the setup record not usable");

    // 4. The administrator.
    if ((uid[0] == '\0' && accessControl == 0) || SameText(uid, kAdministratorName)) {
        checkUsers = false;
        const int len = GetI16(rec + kSetupAdminPwdLenOff);
        loggedOn = cph.Matches(pwd, PasswordField(rec, kSetupRecordLen, kSetupAdminPwdOff), len);
    }

    // 5. A user of the users file.
    std::vector<uint8_t> userRecord;
    store::DATAFILE* users = &conn.fileSet[store::kAccessFile];
    if (accessControl == 0) {
        checkUsers = false;
    } else if (checkUsers) {
        uint64_t size = 0;
        if (!store::FindDataFile(users) || !UsersFileSize(users, size)) {
            checkUsers = false;
        } else if (size == 0 || size % kUserRecordLen != 0) {
            checkUsers = false;
            store::SetRecordLength(users, 0);
        } else {
            store::SetRecordLength(users, kUserRecordLen);
        }
        if (checkUsers) loggedOn = FindUser(users, cph, uid, pwd, userRecord);
    }

    // 6. The user's rights.
    if (loggedOn && checkUsers)
        std::copy_n(userRecord.data() + kUserRightsOff, kRightsLen, s.rights.begin());
    if (!userRecord.empty()) cipher::Wipe(userRecord.data(), userRecord.size());

    // 7. Cipher end: the cipher and the key pair wipe themselves.
    return loggedOn ? LogonResult::LoggedOn : LogonResult::Refused;
}

ConnectOutcome LogonAndOpen(Connection& conn, const char* szUID, const char* szPWD) {
    Session& s = conn.session;
    conn.tables.clear();

    // 1, 2. The application's settings.
    const std::string ini = platform::ConfigFilePath("TARN.INI");
    ReadLabel(ini, "InvText", "Goods/Services", s.invoiceLabel);
    ReadLabel(ini, "CrdText", "Credit", s.creditLabel);
    ReadLabel(ini, "DiscText", "Discount", s.discountLabel);
    ReadLabel(ini, "PayText", "Payment", s.paymentLabel);
    s.netMessages = ReadProfileInt(ini, "QDX3", "NetMessages", 0) != 0;

    // 3. The data file set.
    if (!store::InitTarnFiles(conn.fileSet, conn.szDataPath)) {
        TraceConnect("\r\nInternalConnect: InitTarnFiles failed}");
        return StepFailed(conn, Err::CannotFindAllFilesInDataPath);
    }
    // 4. The data version.
    if (!store::MgdVerCheck(conn.fileSet, &s.dataVersion)) {
        TraceConnect("\r\nInternalConnect: MgdVerCheck failed}");
        return StepFailed(conn, Err::DataFilesAreWrongVersion);
    }
    // 5, 6. The users file.
    store::DATAFILE* users = &conn.fileSet[store::kAccessFile];
    if (!store::InitialiseFile(users)) {
        TraceConnect("\r\nInternalConnect: InitialiseFile failed}");
        return ConnectOutcome::Failed(Err::CannotFindAllFilesInDataPath);
    }
    store::SetFileName(users, (std::string(conn.szDataPath) + "ACCESS.DTA").c_str());
    store::SetRecordLength(users, kUserRecordLen);

    // 7. The logon.
    switch (MgdLogon(conn, szUID, szPWD)) {
        case LogonResult::LoggedOn:
            break;
        case LogonResult::SetupUnreadable:
            // A setup file without a whole setup record is not a data set of
            // this version.
            TraceConnect("\r\nInternalConnect: MgdLogon failed}");
            return StepFailed(conn, Err::DataFilesAreWrongVersion);
        case LogonResult::Refused: {
            TraceConnect("\r\nInternalConnect: MgdLogon failed}");
            ConnectOutcome refused = StepFailed(conn, Err::UserIDOrPasswordInvalid);
            // The key file, not the password, made it fail: a second
            // diagnostic, a warning so that the driver manager keeps it after
            // the error, says which file and which check.
            if (refused.err == Err::UserIDOrPasswordInvalid && !s.keyFileRefusal.empty()) {
                refused.next = Err::KeyFileRefused;
                refused.nextDetail = s.keyFileRefusal;
            }
            return refused;
        }
    }
    WorkOutVatCashMode(conn);

    // 8. The table list.
#ifdef VANTOR_HAVE_DICTIONARY
    if (!schema::LoadDictionary(conn.tables)) {
        conn.tables.clear();
        return ConnectOutcome::Failed(Err::OutOfMemory);
    }
#else
    LoadTableListHook(conn);
#endif

    // 9.
    TraceConnect(" InternalConnect}\r\n");
    return {};
}

}  // namespace vantor
