// Logging on through the driver manager to companies written by the company
// generator: the administrator and the users of the users file, access control
// on and off, and the failures of the data set and the key file.

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/api/dm_fixture.h"

namespace fs = std::filesystem;
using vantor::test::DmConnection;
using vantor::test::DriverText;
using vantor::test::OdbcConfig;

namespace {

class LogonApi : public ::testing::Test {
protected:
    std::unique_ptr<OdbcConfig> cfg;
    fs::path keyFile;

    void SetUp() override {
#ifndef VANTOR_MKCOMPANY
        GTEST_SKIP() << "the company generator is not built";
#else
        cfg = std::make_unique<OdbcConfig>(
            std::string("logon-") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        keyFile = cfg->dir() / "company.key";  // named by TARN.INI, written by GenerateCompany
#endif
    }

    // Generates a company named `name` with the administrator password
    // "Secret1" and the given options, and adds a data source of that name.
    // Every test uses names of its own: the driver manager may keep settings
    // it read for an earlier test of the same process.
    fs::path Company(const std::string& name,
                     [[maybe_unused]] std::vector<std::string> options = {}) {
        fs::path dir = cfg->dir() / name;
#ifdef VANTOR_MKCOMPANY
        EXPECT_EQ(vantor::test::GenerateCompany(*cfg, name, options), dir.string()) << name;
#endif
        cfg->AddDsn(name, {{"DataPathname", dir.string()}});
        return dir;
    }

    // Connects and expects failure with this SQLSTATE and message.
    void ExpectRefused(const std::string& dsn, const std::string& uid, const std::string& pwd,
                       const char* state, const char* message) {
        DmConnection c;
        EXPECT_EQ(c.Connect(dsn, uid, pwd), SQL_ERROR) << dsn << " " << uid;
        auto d = c.Error();
        EXPECT_EQ(d.state, state) << dsn << " " << uid;
        EXPECT_EQ(DriverText(d.message), message) << dsn << " " << uid;
    }
};

}  // namespace

TEST_F(LogonApi, AdministratorConnectsWithNameAndPasswordInAnyCase) {
    Company("Plain", {"--access-control", "off", "--user", "CLERK:Ledger1:all"});
    for (auto [uid, pwd] : {std::pair{"OVERSEE", "Secret1"},
                            {"oversee", "SECRET1"},
                            {"OverSee", "sEcReT1"},
                            {"", "secret1"}}) {
        DmConnection c;
        EXPECT_EQ(c.Connect("Plain", uid, pwd), SQL_SUCCESS) << uid << "/" << pwd;
    }
    DmConnection c;
    std::string out;
    EXPECT_EQ(c.DriverConnect("DSN=Plain;UID=oversee;PWD=SECRET1;", &out), SQL_SUCCESS);

    // With access control off the users file does not count.
    ExpectRefused("Plain", "CLERK", "Ledger1", "28000", "User ID or Password invalid");
    ExpectRefused("Plain", "OVERSEE", "Secret", "28000", "User ID or Password invalid");
    ExpectRefused("Plain", "OVERSEE", "", "28000", "User ID or Password invalid");
}

TEST_F(LogonApi, WrongPasswordLeavesTheConnectionReusable) {
    Company("Retry");
    DmConnection c;
    EXPECT_EQ(c.Connect("Retry", "OVERSEE", "wrong"), SQL_ERROR);
    auto d = c.Error();
    EXPECT_EQ(d.state, "28000");
    EXPECT_EQ(DriverText(d.message), "User ID or Password invalid");
    EXPECT_EQ(c.Connect("Retry", "OVERSEE", "Secret1"), SQL_SUCCESS);
}

TEST_F(LogonApi, UsersOfTheUsersFileWithAccessControlOn) {
    Company("Named", {"--user", "CLERK:Ledger1:sales,stock", "--user", "Temp:t3mp:none",
                      "--access-control", "on"});
    for (auto [uid, pwd] : {std::pair{"CLERK", "Ledger1"},
                            {"clerk", "LEDGER1"},
                            {"TEMP", "T3MP"},
                            {"OVERSEE", "Secret1"}}) {
        DmConnection c;
        EXPECT_EQ(c.Connect("Named", uid, pwd), SQL_SUCCESS) << uid << "/" << pwd;
    }
    ExpectRefused("Named", "CLERK", "t3mp", "28000", "User ID or Password invalid");
    ExpectRefused("Named", "NOBODY", "Ledger1", "28000", "User ID or Password invalid");
    ExpectRefused("Named", "", "Secret1", "28000", "User ID or Password invalid");
}

TEST_F(LogonApi, UsersFileOfAWrongSizeIsIgnored) {
    fs::path dir = Company("Short", {"--user", "CLERK:Ledger1:all", "--access-control", "on"});
    fs::path users = dir / "ACCESS.DTA";
    ASSERT_TRUE(fs::exists(users));
    ASSERT_EQ(fs::file_size(users) % 3622, 0u);
    fs::resize_file(users, 3621);
    ExpectRefused("Short", "CLERK", "Ledger1", "28000", "User ID or Password invalid");
    DmConnection c;
    EXPECT_EQ(c.Connect("Short", "OVERSEE", "Secret1"), SQL_SUCCESS);
}

TEST_F(LogonApi, DataSetFailures) {
    fs::path v112 = Company("V112");
    {
        std::fstream f(v112 / "SETUP.DTA", std::ios::in | std::ios::out | std::ios::binary);
        const char version[2] = {11, 2};
        f.write(version, 2);
    }
    ExpectRefused("V112", "OVERSEE", "Secret1", "08001", "Data files are wrong version");

    fs::path noSales = Company("NoSales");
    fs::remove(noSales / "SALES.DTA");
    ExpectRefused("NoSales", "OVERSEE", "Secret1", "08001", "Cannot find all files in data path");

    cfg->AddDsn("Nowhere", {{"DataPathname", (cfg->dir() / "missing").string()}});
    ExpectRefused("Nowhere", "OVERSEE", "Secret1", "08001", "Cannot find all files in data path");
}

TEST_F(LogonApi, KeyFileReadableByOthersIsRefused) {
    Company("Keyed");
    {
        DmConnection c;
        ASSERT_EQ(c.Connect("Keyed", "OVERSEE", "Secret1"), SQL_SUCCESS);
    }
    fs::permissions(keyFile, fs::perms(0644));
    ExpectRefused("Keyed", "OVERSEE", "Secret1", "28000", "User ID or Password invalid");
    fs::permissions(keyFile, fs::perms(0600));
    std::ofstream(cfg->dir() / "TARN.INI", std::ios::trunc) << "[QDX3]\n";
    ExpectRefused("Keyed", "OVERSEE", "Secret1", "28000", "User ID or Password invalid");
}

// The key file's owner and mode decide whether it is used: the user's own or
// root's file, no right for others, none for the group to write, and the
// group may read only a file root owns (0640: one group shares the key). A
// logon refused for the key file reads "User ID or Password invalid" first, as
// a wrong password does, then a second record names the file and the check.
TEST_F(LogonApi, KeyFileRuleAndTheSecondDiagnostic) {
    Company("Shared");
    constexpr uid_t kOther = 54321;  // an ordinary user who is not the client
    const std::string refused = "Key file refused: " + keyFile.string() + ": key file ";
    struct Case {
        uid_t owner;
        unsigned mode;
        const char* password;
        std::string second;  // the second record's text; empty: connects, or no second record
    } cases[] = {
        {0, 0600, "Secret1", ""},
        {0, 0640, "Secret1", ""},
        {0, 0440, "Secret1", ""},
        {0, 0640, "Wrong", ""},  // a wrong password names no key file
        {0, 0644, "Secret1", refused + "may be read or written by others"},
        {0, 0606, "Secret1", refused + "may be read or written by others"},
        {0, 0660, "Secret1", refused + "may be written by its group"},
        {0, 0620, "Secret1", refused + "may be written by its group"},
        {kOther, 0600, "Secret1",
         refused + "is owned by another user (it must be the user's own or root's)"},
    };
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the key file to another user";
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "owner " << c.owner << " mode " << std::oct << c.mode
                                          << " password " << c.password);
        ASSERT_EQ(::chown(keyFile.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(::chmod(keyFile.c_str(), c.mode), 0);
        DmConnection conn;
        const SQLRETURN rc = conn.Connect("Shared", "OVERSEE", c.password);
        if (c.second.empty() && std::string(c.password) == "Secret1") {
            EXPECT_EQ(rc, SQL_SUCCESS) << conn.Error().message;
            continue;
        }
        ASSERT_EQ(rc, SQL_ERROR);
        const vantor::test::DiagRecord first = conn.Error();
        EXPECT_EQ(first.state, "28000");
        EXPECT_EQ(DriverText(first.message), "User ID or Password invalid");
        const vantor::test::DiagRecord second = conn.Error();
        if (c.second.empty()) {
            EXPECT_EQ(second.rc, SQL_NO_DATA_FOUND) << second.message;
            continue;
        }
        EXPECT_EQ(second.state, "01000");
        EXPECT_EQ(DriverText(second.message), c.second);
        EXPECT_EQ(conn.Error().rc, SQL_NO_DATA_FOUND);
    }
    ASSERT_EQ(::chown(keyFile.c_str(), 0, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod(keyFile.c_str(), 0600), 0);
    // No key file named at all.
    std::ofstream(cfg->dir() / "TARN.INI", std::ios::trunc) << "[QDX3]\n";
    DmConnection conn;
    ASSERT_EQ(conn.Connect("Shared", "OVERSEE", "Secret1"), SQL_ERROR);
    EXPECT_EQ(conn.Error().state, "28000");
    EXPECT_EQ(DriverText(conn.Error().message), "Key file refused: TARN.INI: no KeyFile setting");
}

TEST_F(LogonApi, TwoThreadsConnectAtOnce) {
    Company("Busy", {"--user", "CLERK:Ledger1:all", "--access-control", "on"});
    std::atomic<int> failures{0};
    auto run = [&](const char* uid, const char* pwd) {
        for (int i = 0; i < 10; ++i) {
            DmConnection c;
            if (c.Connect("Busy", uid, pwd) != SQL_SUCCESS) ++failures;
        }
    };
    std::thread a(run, "OVERSEE", "Secret1");
    std::thread b(run, "clerk", "ledger1");
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
}
