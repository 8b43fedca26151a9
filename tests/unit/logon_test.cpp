// Logon and data-set opening on small byte-level companies: the setup record,
// the users file, the key file and TARN.INI are written here field by field,
// so that a wrong offset in the logon shows up.

#include "connect/logon.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "base/trace.h"
#include "driver/connect.h"
#include "platform/cipher.h"
#include "store/fileset.h"
#include "tests/unit/test_support.h"

using namespace vantor;
namespace cipher = vantor::platform::cipher;
namespace fs = std::filesystem;

namespace {

// Byte length of one users-file record as WriteUsers lays it out. The name runs from 0 (up to 32
// bytes), the enciphered password length is at 33, and the password starts at 35. There are 480
// rights bytes from 57, three more bytes after them, and a last byte at 3621. A file of 3621 bytes
// is therefore one byte short of a whole record.
constexpr size_t kUserRec = 3622;

// One key pair is made on first use and shared by every test, including both threads of
// TwoThreadsLogOnAtOnce. A function-local static is initialised once even under concurrent first
// calls. A failed generation is reported by whichever test asks first.
const cipher::PrivateKeyBlob& TestKeyPair() {
    static cipher::PrivateKeyBlob blob = [] {
        cipher::PrivateKeyBlob b{};
        EXPECT_TRUE(cipher::GenerateKeyPair(b));
        return b;
    }();
    return blob;
}

// Stores v low byte first, whatever the host byte order.
void PutU16(std::vector<uint8_t>& r, size_t off, uint16_t v) {
    r[off] = static_cast<uint8_t>(v);
    r[off + 1] = static_cast<uint8_t>(v >> 8);
}

// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// before the next line reads it.
void WriteFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// rightsFill is copied into all 480 rights bytes of the record. lengthOverride is cast to uint16_t
// when stored, so -1 becomes 0xFFFF and -32768 becomes 0x8000.
struct User {
    std::string name;  // as stored (may carry trailing blanks)
    std::string password;
    uint8_t rightsFill = 0x00;
    int lengthOverride = 0;  // non-zero: store this length instead of the real one
};

// A company directory with every mandatory file of the set, a TARN.INI in a
// private configuration folder and a key file.
class LogonCompany : public ::testing::Test {
protected:
    // root is named after the running test, so tests never share files. sysini is the folder
    // ODBCSYSINI is set to, and TARN.INI and QDXODBC.INI are written there.
    fs::path root, data, sysini, keyFile;
    std::unique_ptr<test::EnvVar> sysiniVar;
    cipher::SessionBlob session{};
    // The setup record is built in memory and only reaches SETUP.DTA through WriteSetup, so a test
    // that changes a field must write it again.
    std::vector<uint8_t> setup = std::vector<uint8_t>(kSetupRecordLen, 0);

    // Each test starts from a company that logs on: data version 11.1, an enciphered administrator
    // password, access control off (zero) and no users file.
    void SetUp() override {
        root = fs::path(VANTOR_TEST_TMP) /
               ("logon_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root);
        data = root / "data";
        sysini = root / "etc";
        fs::create_directories(data);
        fs::create_directories(sysini);
        keyFile = root / "company.key";
        ASSERT_TRUE(cipher::WriteKeyFile(keyFile.string(), TestKeyPair()));
        WriteTarnIni("");
        sysiniVar = std::make_unique<test::EnvVar>("ODBCSYSINI", sysini.string());

        // Every mandatory file of the set is created empty except the users file, which only tests
        // calling WriteUsers provide.
        for (int n = 0; n < store::kFileTableSize; ++n) {
            if (!store::kFileTable[n].mustExist || n == store::kAccessFile) continue;
            WriteFile(data / store::kFileTable[n].name, {});
        }
        // The session blob is made from the shared key pair and stored in the setup record.
        // Encipher uses the same blob, so stored passwords match only under it.
        ASSERT_TRUE(cipher::MakeSessionKey(TestKeyPair(), session));
        // Bytes 0 and 1 are the major and minor data version. The logon keeps them as major |
        // minor << 8, as the data-set test shows.
        setup[0] = 11;
        setup[1] = 1;
        std::copy(session.begin(), session.end(), setup.begin() + kSetupSessionKeyOff);
        SetAdminPassword("Secret");
        WriteSetup();
    }

    // sysiniVar is dropped first, then the trace module is reset, because one test loads trace
    // settings that must not reach later tests.
    void TearDown() override {
        sysiniVar.reset();
        trace::ResetForTest();
    }

    // The extra text follows the KeyFile line. Plain keys in it therefore land in [QDX3], and a
    // new section header in it starts another section.
    void WriteTarnIni(const std::string& extra) {
        std::ofstream(sysini / "TARN.INI", std::ios::trunc)
            << "[QDX3]\nKeyFile=" << keyFile.string() << "\n"
            << extra;
    }

    // Enciphers with the shared key pair under this test's session blob, the same pair that
    // SETUP.DTA and the key file carry.
    std::vector<uint8_t> Encipher(const std::string& pw) {
        std::vector<uint8_t> e;
        EXPECT_TRUE(cipher::EncipherPassword(TestKeyPair(), session, pw, e));
        return e;
    }

    // Writes the length and the enciphered bytes into the in-memory setup record only.
    void SetAdminPassword(const std::string& pw) {
        std::vector<uint8_t> e = Encipher(pw);
        PutU16(setup, kSetupAdminPwdLenOff, static_cast<uint16_t>(e.size()));
        std::copy(e.begin(), e.end(), setup.begin() + kSetupAdminPwdOff);
    }

    void SetAccessControl(uint16_t on) { PutU16(setup, kSetupAccessControlOff, on); }

    void WriteSetup() { WriteFile(data / "SETUP.DTA", setup); }

    // Records are concatenated in the given order. Names are copied raw, so stored trailing blanks
    // stay and the zero fill ends shorter names. The name parameter lets a test write the file
    // under another letter case.
    void WriteUsers(const std::vector<User>& users, const char* name = "ACCESS.DTA") {
        std::vector<uint8_t> bytes;
        for (const User& u : users) {
            std::vector<uint8_t> r(kUserRec, 0);
            std::memcpy(r.data(), u.name.data(), std::min<size_t>(u.name.size(), 32));
            std::vector<uint8_t> e = Encipher(u.password);
            PutU16(r, 33,
                   static_cast<uint16_t>(u.lengthOverride ? u.lengthOverride
                                                          : static_cast<int>(e.size())));
            std::copy(e.begin(), e.end(), r.begin() + 35);
            std::fill(r.begin() + 57, r.begin() + 57 + 480, u.rightsFill);
            r[57 + 480] = 0x12;  // the 16-bit value after the rights
            r[57 + 481] = 0x34;
            r[57 + 482] = 0x56;  // the 8-bit value
            r[3621] = 0x77;      // the rest of the record is not rights
            bytes.insert(bytes.end(), r.begin(), r.end());
        }
        WriteFile(data / name, bytes);
    }

    // The data path ends in a slash. snprintf cuts a path too long for szDataPath rather than
    // overrunning it.
    std::unique_ptr<DBC> NewDbc() {
        auto dbc = std::make_unique<DBC>();
        std::string path = data.string() + "/";
        std::snprintf(dbc->szDataPath, sizeof dbc->szDataPath, "%s", path.c_str());
        return dbc;
    }

    // The connect's second half on a fresh connection.
    SQLRETURN Connect(DBC* dbc, const char* uid, const char* pwd) {
        // wError is cleared first, so a reused handle reports only this attempt. RecordOutcome
        // turns LogonAndOpen's result into the SQLRETURN the tests compare.
        dbc->wError = 0;
        return RecordOutcome(dbc, LogonAndOpen(*dbc, uid, pwd));
    }
};

// The administrator's rights show as every byte 0xFF.
bool AllRightsGranted(const DBC& d) {
    for (uint8_t b : d.session.rights)
        if (b != 0xFF) return false;
    return true;
}

}  // namespace

// Nine table numbers map to a byte of the rights vector; the rest give -1 and are readable
// whatever the rights hold. Only the bit of value 4 decides: a byte of 0x04 alone grants the read,
// and 0xFB, which has every bit but that one, refuses it.
TEST(LogonRights, NineTablesNeedTheirRightsByte) {
    struct Case {
        uint16_t table;
        int byte;
    } cases[] = {{11, 13},  {12, 32},  {13, 50}, {32, 77}, {41, 96}, {51, 112}, {52, 136},
                 {53, 157}, {62, 193}, {1, -1},  {43, -1}, {91, -1}, {0, -1}};
    auto dbc = std::make_unique<DBC>();
    for (const Case& c : cases) {
        EXPECT_EQ(RightsByteForTable(c.table), c.byte) << c.table;
        dbc->session.rights.fill(0xFF);
        EXPECT_TRUE(UserMayRead(dbc->session, c.table));
        dbc->session.rights.fill(0x00);
        EXPECT_EQ(UserMayRead(dbc->session, c.table), c.byte < 0) << c.table;
        if (c.byte >= 0) {
            dbc->session.rights[static_cast<size_t>(c.byte)] = 0x04;  // only the read bit
            EXPECT_TRUE(UserMayRead(dbc->session, c.table)) << c.table;
            dbc->session.rights.fill(0xFF);
            dbc->session.rights[static_cast<size_t>(c.byte)] = 0xFB;  // all but the read bit
            EXPECT_FALSE(UserMayRead(dbc->session, c.table)) << c.table;
        }
    }
}

// Without access control, only the administrator logs on, named OVERSEE or left empty, with name
// and password compared without regard to case. A shorter password, a trailing blank in the name,
// or any user of the file is refused.
TEST_F(LogonCompany, AdministratorWithAccessControlOff) {
    // A users file is there, but without access control nobody in it logs on.
    WriteUsers({{"clerk", "Ledger1", 0x00}});
    struct Case {
        const char* uid;
        const char* pwd;
        bool ok;
    } cases[] = {
        {"OVERSEE", "Secret", true},   {"oversee", "SECRET", true}, {"OverSee", "secret", true},
        {"", "Secret", true},          {"OVERSEE", "Secre", false}, {"OVERSEE", "", false},
        {"clerk", "Secret", false},    {"clerk", "Ledger1", false}, {"", "wrong", false},
        {"OVERSEE ", "Secret", false},
    };
    for (const Case& c : cases) {
        auto dbc = NewDbc();
        // Rights are zeroed first, so AllRightsGranted shows that the logon itself filled them.
        dbc->session.rights.fill(0);
        SQLRETURN rc = Connect(dbc.get(), c.uid, c.pwd);
        EXPECT_EQ(rc, c.ok ? SQL_SUCCESS : SQL_ERROR) << c.uid << "/" << c.pwd;
        if (c.ok) {
            EXPECT_TRUE(AllRightsGranted(*dbc));
            EXPECT_EQ(dbc->wError, 0);
            EXPECT_EQ(dbc->tables.size(), 61u) << "the base tables and REMITTANCE";
        } else {
            EXPECT_EQ(dbc->wError, static_cast<uint16_t>(Err::UserIDOrPasswordInvalid));
            EXPECT_TRUE(dbc->tables.empty());
        }
    }
}

// With access control on, file users log on with names compared without regard to case or to the
// stored trailing blanks ("clerk   " matches CLERK), and with passwords compared without regard to
// case. OVERSEE still gets every right, but an empty name is now refused.
TEST_F(LogonCompany, UsersOfTheUsersFileWithAccessControlOn) {
    SetAccessControl(1);
    WriteSetup();
    WriteUsers({{"ANNE", "anne-pw", 0x00}, {"clerk   ", "Ledger1", 0xFB}, {"BOB", "bob", 0x04}});
    struct Case {
        const char* uid;
        const char* pwd;
        bool ok;
        int rightsFill;  // -1: all granted
    } cases[] = {
        {"OVERSEE", "secret", true, -1},  {"CLERK", "LEDGER1", true, 0xFB},
        {"clerk", "Ledger1", true, 0xFB}, {"anne", "ANNE-PW", true, 0x00},
        {"BOB", "bob", true, 0x04},       {"bob", "anne-pw", false, 0},
        {"clerk", "wrong", false, 0},     {"", "Secret", false, 0},
        {"nobody", "bob", false, 0},      {"OVERSEE", "Ledger1", false, 0},
    };
    for (const Case& c : cases) {
        auto dbc = NewDbc();
        SQLRETURN rc = Connect(dbc.get(), c.uid, c.pwd);
        ASSERT_EQ(rc, c.ok ? SQL_SUCCESS : SQL_ERROR) << c.uid << "/" << c.pwd;
        if (!c.ok) continue;
        if (c.rightsFill < 0) {
            EXPECT_TRUE(AllRightsGranted(*dbc));
            continue;
        }
        // The user's record is copied into the rights vector: the 480 fill bytes, then 0x12, 0x34
        // and 0x56 from the bytes after them.
        for (size_t i = 0; i < 480; ++i) ASSERT_EQ(dbc->session.rights[i], c.rightsFill) << i;
        EXPECT_EQ(dbc->session.rights[480], 0x12);
        EXPECT_EQ(dbc->session.rights[481], 0x34);
        EXPECT_EQ(dbc->session.rights[482], 0x56);
        // Table 11 uses byte 13, so a fill of 0x04 allows the read while 0x00 and 0xFB refuse it.
        EXPECT_EQ(UserMayRead(dbc->session, 11), (c.rightsFill & 4) != 0);
        EXPECT_TRUE(UserMayRead(dbc->session, 43));  // STOCK_CAT needs no right
    }
}

// A users file is found under any letter case of its name. A file not holding a whole record (3621
// bytes), an empty one, or none at all leaves only the administrator able to log on.
TEST_F(LogonCompany, UsersFileOfWrongSizeOrMissingLeavesOnlyTheAdministrator) {
    SetAccessControl(1);
    WriteSetup();
    // A name in other letter case is found too.
    WriteUsers({{"CLERK", "Ledger1", 0x00}}, "access.dta");
    {
        auto dbc = NewDbc();
        EXPECT_EQ(Connect(dbc.get(), "clerk", "Ledger1"), SQL_SUCCESS);
    }
    fs::remove(data / "access.dta");
    WriteUsers({{"CLERK", "Ledger1", 0x00}});
    fs::resize_file(data / "ACCESS.DTA", 3621);
    for (int round = 0; round < 3; ++round) {
        if (round == 1) fs::resize_file(data / "ACCESS.DTA", 0);
        if (round == 2) fs::remove(data / "ACCESS.DTA");
        auto dbc = NewDbc();
        EXPECT_EQ(Connect(dbc.get(), "clerk", "Ledger1"), SQL_ERROR) << round;
        EXPECT_EQ(dbc->wError, static_cast<uint16_t>(Err::UserIDOrPasswordInvalid));
        auto admin = NewDbc();
        EXPECT_EQ(Connect(admin.get(), "OVERSEE", "Secret"), SQL_SUCCESS) << round;
        EXPECT_TRUE(AllRightsGranted(*admin));
    }
}

// No user logs on with any of these stored lengths, even though each record's enciphered bytes are
// correct. The administrator field, rewritten below, refuses -1, 0, 4, 2000 and 32767 alike.
TEST_F(LogonCompany, StoredPasswordLengthsOutOfRangeAreRefused) {
    SetAccessControl(1);
    WriteSetup();
    WriteUsers({{"A", "pw", 0, -1},
                {"B", "pw", 0, -32768},
                {"C", "pw", 0, 7},
                {"D", "pw", 0, 1032},
                {"E", "pw", 0, 32767},
                {"F", "pw", 0, 16}});
    for (const char* uid : {"A", "B", "C", "D", "E", "F"}) {
        auto dbc = NewDbc();
        EXPECT_EQ(Connect(dbc.get(), uid, "pw"), SQL_ERROR) << uid;
    }
    for (int len : {-1, 0, 4, 2000, 32767}) {
        PutU16(setup, kSetupAdminPwdLenOff, static_cast<uint16_t>(len));
        WriteSetup();
        auto dbc = NewDbc();
        EXPECT_EQ(Connect(dbc.get(), "OVERSEE", "Secret"), SQL_ERROR) << len;
    }
}

// A key file others may read (0644) makes every password fail to match, reported as
// UserIDOrPasswordInvalid. Restoring 0600 lets the same handle connect. A KeyFile naming no file,
// or no TARN.INI at all, also refuses.
TEST_F(LogonCompany, KeyFileRefusedMeansNoPasswordMatches) {
    fs::permissions(keyFile, fs::perms(0644));
    auto dbc = NewDbc();
    EXPECT_EQ(Connect(dbc.get(), "OVERSEE", "Secret"), SQL_ERROR);
    EXPECT_EQ(dbc->wError, static_cast<uint16_t>(Err::UserIDOrPasswordInvalid));
    fs::permissions(keyFile, fs::perms(0600));
    EXPECT_EQ(Connect(dbc.get(), "OVERSEE", "Secret"), SQL_SUCCESS)
        << "the same handle connects later";

    std::ofstream(sysini / "TARN.INI", std::ios::trunc)
        << "[QDX3]\nKeyFile=" << (root / "none.key").string() << "\n";
    EXPECT_EQ(Connect(dbc.get(), "OVERSEE", "Secret"), SQL_ERROR);
    fs::remove(sysini / "TARN.INI");
    EXPECT_EQ(Connect(dbc.get(), "OVERSEE", "Secret"), SQL_ERROR);
}

TEST_F(LogonCompany, UnusableSessionKeyIsReplacedOnlyInMemory) {
    // The first 76 bytes at kSetupSessionKeyOff are zeroed, making the stored blob unusable. The
    // logon builds a new blob in the connection's copy of the setup record, so the administrator
    // password, enciphered under the old blob, no longer matches. SETUP.DTA stays as written.
    std::fill(setup.begin() + kSetupSessionKeyOff, setup.begin() + kSetupSessionKeyOff + 76, 0);
    WriteSetup();
    auto dbc = NewDbc();
    EXPECT_EQ(Connect(dbc.get(), "OVERSEE", "Secret"), SQL_ERROR);
    const uint8_t* blob = dbc->session.setupRecord.data() + kSetupSessionKeyOff;
    EXPECT_EQ(blob[0], 1) << "a new session key blob in the connection's copy";
    EXPECT_EQ(blob[4], 0x02);
    EXPECT_EQ(blob[5], 0x66);
    std::ifstream in(data / "SETUP.DTA", std::ios::binary);
    std::vector<uint8_t> onDisk((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(onDisk, setup) << "the setup file is never written";
}

// QDXODBC.INI turns on connect tracing into trace.log. ResetForTest before LoadSettings makes the
// new settings take effect. Each failing step of the connect is then provoked in turn and checked
// for its error code and its trace line.
TEST_F(LogonCompany, DataSetFailuresGiveTheirErrorsAndTraceLines) {
    std::ofstream(sysini / "QDXODBC.INI")
        << "[Debug]\nConnect=1\nOutputTo=" << (root / "trace.log").string() << "\n";
    trace::ResetForTest();
    trace::LoadSettings();

    auto dbc = NewDbc();
    // Version 11.2 is refused; 11.0 and 11.1 pass; 10.0 is refused.
    for (auto [major, minor, ok] :
         {std::tuple{11, 2, false}, {11, 0, true}, {10, 0, false}, {11, 1, true}}) {
        setup[0] = static_cast<uint8_t>(major);
        setup[1] = static_cast<uint8_t>(minor);
        WriteSetup();
        SQLRETURN rc = Connect(dbc.get(), "OVERSEE", "Secret");
        EXPECT_EQ(rc, ok ? SQL_SUCCESS : SQL_ERROR) << major << "." << minor;
        if (!ok) {
            EXPECT_EQ(dbc->wError, static_cast<uint16_t>(Err::DataFilesAreWrongVersion));
        }
        // dataVersion is recorded even when the version is refused: 11.2 gives 11 | 2 << 8 = 523,
        // and 10.0 gives 10.
        EXPECT_EQ(dbc->session.dataVersion, major | minor << 8);
    }

    fs::rename(data / "SALES.DTA", data / "SALES.OLD");
    EXPECT_EQ(Connect(dbc.get(), "OVERSEE", "Secret"), SQL_ERROR);
    EXPECT_EQ(dbc->wError, static_cast<uint16_t>(Err::CannotFindAllFilesInDataPath));
    fs::rename(data / "SALES.OLD", data / "SALES.DTA");

    // A setup file with the version bytes but no whole setup record.
    WriteFile(data / "SETUP.DTA", std::vector<uint8_t>(setup.begin(), setup.begin() + 5000));
    EXPECT_EQ(Connect(dbc.get(), "OVERSEE", "Secret"), SQL_ERROR);
    // A setup file shorter than the record is reported with the same error as a wrong version.
    EXPECT_EQ(dbc->wError, static_cast<uint16_t>(Err::DataFilesAreWrongVersion));
    WriteSetup();

    EXPECT_EQ(Connect(dbc.get(), "OVERSEE", "Wrong-Pass"), SQL_ERROR);
    // Mode 0660 lets the group write the key file. The main error stays UserIDOrPasswordInvalid,
    // while the next error and its detail give KeyFileRefused and the reason.
    fs::permissions(keyFile, fs::perms(0660));
    EXPECT_EQ(Connect(dbc.get(), "OVERSEE", "Secret"), SQL_ERROR);
    EXPECT_EQ(dbc->wError, static_cast<uint16_t>(Err::UserIDOrPasswordInvalid));
    EXPECT_EQ(dbc->wNextError, static_cast<uint16_t>(Err::KeyFileRefused));
    EXPECT_EQ(dbc->nextDetail.text, keyFile.string() + ": key file may be written by its group");
    fs::permissions(keyFile, fs::perms(0600));
    EXPECT_EQ(Connect(dbc.get(), "OVERSEE", "Secret"), SQL_SUCCESS);

    std::string log = ReadText(root / "trace.log");
    EXPECT_NE(log.find("\r\nInternalConnect: MgdVerCheck failed}"), std::string::npos);
    EXPECT_NE(log.find("\r\nInternalConnect: InitTarnFiles failed}"), std::string::npos);
    EXPECT_NE(log.find("\r\nInternalConnect: MgdLogon failed}"), std::string::npos);
    EXPECT_NE(log.find("may be written by its group"), std::string::npos)
        << "says which check refused the key";
    EXPECT_NE(log.find(" InternalConnect}\r\n"), std::string::npos);
    // The passwords of both attempts must never reach the trace.
    EXPECT_EQ(log.find("Secret"), std::string::npos) << "no password in the trace";
    EXPECT_EQ(log.find("Wrong-Pass"), std::string::npos) << "no password in the trace";
}

// A missing TARN.INI gives the default labels and NetMessages off. SALES.DTA is removed so that
// each connect stops early, after the settings were read.
TEST_F(LogonCompany, LabelsAndSwitchesFromTheApplicationSettings) {
    auto dbc = NewDbc();
    fs::remove(sysini / "TARN.INI");
    fs::remove(data / "SALES.DTA");  // the labels are read before the data set is checked
    EXPECT_EQ(Connect(dbc.get(), "OVERSEE", "Secret"), SQL_ERROR);
    EXPECT_STREQ(dbc->session.invoiceLabel, "Goods/Services");
    EXPECT_STREQ(dbc->session.creditLabel, "Credit");
    EXPECT_STREQ(dbc->session.discountLabel, "Discount");
    EXPECT_STREQ(dbc->session.paymentLabel, "Payment");
    EXPECT_FALSE(dbc->session.netMessages);

    std::string longText(70, 'L');
    // NetMessages=1 lands in [QDX3] after KeyFile. The 70-character PayText is kept only to its
    // first 60 characters.
    WriteTarnIni(
        "NetMessages=1\n[TNVR]\nInvText=Waren\nCrdText=Gutschrift\nDiscText=Rabatt\nPayText=" +
        longText + "\n");
    EXPECT_EQ(Connect(dbc.get(), "OVERSEE", "Secret"), SQL_ERROR);
    EXPECT_STREQ(dbc->session.invoiceLabel, "Waren");
    EXPECT_STREQ(dbc->session.creditLabel, "Gutschrift");
    EXPECT_STREQ(dbc->session.discountLabel, "Rabatt");
    EXPECT_EQ(std::string(dbc->session.paymentLabel), std::string(60, 'L'));
    EXPECT_TRUE(dbc->session.netMessages);
}

// The cases pin the mode down. A zero setup flag gives 0. With any non-zero flag, a setting other
// than "1" or an en_IE locale (en_IE.UTF-8 or en_IE@euro, but not en_IEX) gives 1; anything else
// gives 2. LC_ALL is set through an EnvVar scoped to each case, and WorkOutVatCashMode on the
// connected handle must agree.
TEST_F(LogonCompany, VatCashMode) {
    struct Case {
        uint8_t cashFlag;
        const char* setting;  // null: absent
        const char* locale;
        uint16_t mode;
    } cases[] = {
        {0, nullptr, "en_GB.UTF-8", 0}, {0, "1", "en_GB.UTF-8", 0}, {1, nullptr, "en_GB.UTF-8", 2},
        {1, "1", "de_DE.UTF-8", 2},     {1, "1", "en_IE.UTF-8", 1}, {1, nullptr, "en_IE@euro", 1},
        {1, "0", "en_GB.UTF-8", 1},     {1, "2", "en_GB", 1},       {7, "1", "C", 2},
        {1, "1", "en_IEX", 2},
    };
    for (const Case& c : cases) {
        setup[kSetupVatCashOff] = c.cashFlag;
        WriteSetup();
        WriteTarnIni(c.setting ? std::string("[TNVR]\nVATCashCalculation=") + c.setting + "\n"
                               : "");
        test::EnvVar locale("LC_ALL", c.locale);
        auto dbc = NewDbc();
        ASSERT_EQ(Connect(dbc.get(), "OVERSEE", "Secret"), SQL_SUCCESS);
        EXPECT_EQ(dbc->session.vatCashMode, c.mode)
            << int(c.cashFlag) << "/" << (c.setting ? c.setting : "-") << "/" << c.locale;
        EXPECT_EQ(WorkOutVatCashMode(*dbc), c.mode);
    }
}

// Both threads share the static key pair. Each logs on twenty times, with a right and then a wrong
// password on one handle. Failures are counted in an atomic and checked after both joins rather
// than asserted inside the threads.
TEST_F(LogonCompany, TwoThreadsLogOnAtOnce) {
    SetAccessControl(1);
    WriteSetup();
    WriteUsers({{"CLERK", "Ledger1", 0x00}});
    std::atomic<int> failures{0};
    auto run = [&](const char* uid, const char* pwd) {
        for (int i = 0; i < 20; ++i) {
            auto dbc = NewDbc();
            if (Connect(dbc.get(), uid, pwd) != SQL_SUCCESS) ++failures;
            if (Connect(dbc.get(), uid, "nope") != SQL_ERROR) ++failures;
        }
    };
    std::thread a(run, "OVERSEE", "secret");
    std::thread b(run, "clerk", "LEDGER1");
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
}
