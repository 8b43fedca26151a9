// Connecting and data source setup through the unixODBC driver manager and
// installer: connection strings under each completion mode, the prompt on a
// terminal, SQLConfigDataSource, and the connect trace.

#include <dlfcn.h>
#include <odbcinst.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/api/dm_fixture.h"
#include "tests/api/terminal.h"

using namespace vantor::test;
namespace fs = std::filesystem;

namespace {

constexpr const char* kNoFiles = "Cannot find all files in data path";

int g_window;  // any non-null window handle
void* const kHwnd = &g_window;

struct Outcome {
    SQLRETURN rc;
    DiagRecord diag;
    std::string out;
};

Outcome DriverConnect(DmConnection& c, void* hwnd, const std::string& in, SQLUSMALLINT mode) {
    SQLCHAR buf[1024] = {};
    SQLSMALLINT len = 0;
    Outcome o;
    o.rc =
        SQLDriverConnect(c.dbc, hwnd, (SQLCHAR*)in.c_str(), SQL_NTS, buf, sizeof buf, &len, mode);
    c.connected = SQL_SUCCEEDED(o.rc);
    o.diag = c.Error();
    o.out = reinterpret_cast<char*>(buf);
    return o;
}

// Connects in a child process that has a terminal and prints the outcome
// there as "RESULT rc=... state=... text=...|".
int ConnectOnTerminal(const std::string& in, SQLUSMALLINT mode) {
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    SQLAllocEnv(&env);
    SQLAllocConnect(env, &dbc);
    SQLCHAR out[1024] = {};
    SQLSMALLINT len = 0;
    SQLRETURN rc =
        SQLDriverConnect(dbc, kHwnd, (SQLCHAR*)in.c_str(), SQL_NTS, out, sizeof out, &len, mode);
    DiagRecord d = Diagnostic(env, dbc, nullptr);
    std::printf("\nRESULT rc=%d state=%s text=%s|\n", rc, d.state.c_str(),
                DriverText(d.message).c_str());
    return 0;
}

// Runs fn in a child process without a controlling terminal; its result.
int WithoutTerminal(const std::function<int()>& fn) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        ::_exit(fn());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ApiConnect : public testing::Test {
protected:
    void SetUp() override {
        data_ = cfg_.Path("company");
        fs::create_directories(data_);
        cfg_.AddDsn("Acme", {{"DataPathname", data_}});
    }
    // Read from the file itself: the installer library caches what it read,
    // and the file also changes in child processes.
    std::string Setting(const std::string& dsn, const std::string& key) {
        std::ifstream in(cfg_.Path("odbc.ini"));
        std::string line;
        bool inSection = false;
        auto trim = [](std::string s) {
            s.erase(0, s.find_first_not_of(" \t"));
            s.erase(s.find_last_not_of(" \t\r") + 1);
            return s;
        };
        while (std::getline(in, line)) {
            line = trim(line);
            if (!line.empty() && line[0] == '[') {
                inSection = line == "[" + dsn + "]";
            } else if (inSection && line.find('=') != std::string::npos &&
                       trim(line.substr(0, line.find('='))) == key) {
                return trim(line.substr(line.find('=') + 1));
            }
        }
        return "<absent>";
    }

    OdbcConfig cfg_{"api-connect"};
    std::string data_;
};

}  // namespace

TEST_F(ApiConnect, ADataSourceLeadsToItsDataPath) {
    // The data directory has no company files: the driver's own diagnostic.
    DmConnection c;
    EXPECT_EQ(c.Connect("Acme", "clerk", "pw"), SQL_ERROR);
    DiagRecord d = c.Error();
    EXPECT_EQ(d.state, "08001");
    EXPECT_EQ(DriverText(d.message), kNoFiles);

    Outcome o = DriverConnect(c, nullptr, "DSN=Acme", SQL_DRIVER_NOPROMPT);
    EXPECT_EQ(o.rc, SQL_ERROR);
    EXPECT_EQ(o.diag.state, "08001");
    EXPECT_EQ(DriverText(o.diag.message), kNoFiles);
}

TEST_F(ApiConnect, CompletionModesWithoutAWindow) {
    struct Case {
        std::string in;
        SQLUSMALLINT mode;
        SQLRETURN rc;
        const char* state;  // "" for no diagnostic
    } cases[] = {
        {"DSN=Acme;UID=clerk;PWD=pw", SQL_DRIVER_NOPROMPT, SQL_ERROR, "08001"},
        {"DSN=Acme;UID=clerk;PWD=pw", SQL_DRIVER_COMPLETE, SQL_ERROR, "08001"},
        {"DSN=Acme;UID=clerk;PWD=pw", SQL_DRIVER_COMPLETE_REQUIRED, SQL_ERROR, "08001"},
        // No password: an attempt with an empty one fails, the dialog cannot
        // be shown, the attempt's error stays.
        {"DSN=Acme;UID=clerk", SQL_DRIVER_COMPLETE, SQL_NO_DATA_FOUND, "08001"},
        {"DSN=Acme;UID=clerk", SQL_DRIVER_COMPLETE_REQUIRED, SQL_NO_DATA_FOUND, "08001"},
        // No user: straight to the dialog, nothing recorded.
        {"DSN=Acme", SQL_DRIVER_COMPLETE, SQL_NO_DATA_FOUND, ""},
        // Without a data source: the data path from the string.
        {"Driver=Vantor;DIR=" + data_ + ";UID=clerk;PWD=pw", SQL_DRIVER_NOPROMPT, SQL_ERROR,
         "08001"},
        {"Driver=Vantor;DIR=" + data_, SQL_DRIVER_COMPLETE, SQL_NO_DATA_FOUND, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in + " mode " + std::to_string(c.mode));
        DmConnection conn;
        Outcome o = DriverConnect(conn, nullptr, c.in, c.mode);
        EXPECT_EQ(o.rc, c.rc);
        EXPECT_EQ(o.diag.state, c.state);
        if (*c.state) {
            EXPECT_EQ(DriverText(o.diag.message), kNoFiles);
        } else {
            EXPECT_EQ(o.diag.rc, SQL_NO_DATA_FOUND);
        }
    }
}

TEST_F(ApiConnect, PromptOnTheTerminalHidesThePassword) {
    TerminalChild child([] { return ConnectOnTerminal("DSN=Acme;UID=clerk", SQL_DRIVER_PROMPT); });
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitFor("Tarn Vantor v11 ODBC Connect")) << child.Screen();
    ASSERT_TRUE(child.WaitFor("Enter user ID and password.  Then choose OK.")) << child.Screen();
    ASSERT_TRUE(child.WaitFor("User ID: [clerk] ")) << child.Screen();
    child.Type("");
    ASSERT_TRUE(child.WaitFor("Password: ")) << child.Screen();
    child.Type("s3cret");
    ASSERT_TRUE(child.WaitFor("OK or Cancel? [O/c] ")) << child.Screen();
    child.Type("o");
    ASSERT_TRUE(child.WaitFor("|")) << child.Screen();
    EXPECT_NE(child.Screen().find("RESULT rc=-1 state=08001 text=" + std::string(kNoFiles)),
              std::string::npos)
        << child.Screen();
    EXPECT_EQ(child.Screen().find("s3cret"), std::string::npos) << child.Screen();
    EXPECT_EQ(child.Wait(), 0);
}

TEST_F(ApiConnect, PromptCancelledOnTheTerminal) {
    // Without a data source the prompt also asks for the data path; fields
    // given under "complete required" are shown fixed.
    const std::string in = "Driver=Vantor;DIR=" + data_ + ";UID=clerk";
    TerminalChild child([&] { return ConnectOnTerminal(in, SQL_DRIVER_COMPLETE_REQUIRED); });
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitFor("Enter user ID, password and data path.")) << child.Screen();
    ASSERT_TRUE(child.WaitFor("User ID: clerk (fixed)")) << child.Screen();
    ASSERT_TRUE(child.WaitFor("Password: ")) << child.Screen();
    child.Type("");
    ASSERT_TRUE(child.WaitFor("Data path: " + data_ + " (fixed)")) << child.Screen();
    ASSERT_TRUE(child.WaitFor("OK or Cancel? [O/c] ")) << child.Screen();
    child.Type("c");
    ASSERT_TRUE(child.WaitFor("|")) << child.Screen();
    EXPECT_NE(child.Screen().find("RESULT rc=100 state= text=|"), std::string::npos)
        << child.Screen();
    EXPECT_EQ(child.Wait(), 0);
}

TEST_F(ApiConnect, SetupAddsRenamesAndRemovesDataSources) {
    // Silently: the given keys only.
    EXPECT_TRUE(SQLConfigDataSource(nullptr, ODBC_ADD_DSN, "Vantor",
                                    "DSN=Books\0DataPathname=/co/books\0"));
    EXPECT_EQ(Setting("Books", "Driver"), "Vantor");
    EXPECT_EQ(Setting("Books", "DataPathname"), "/co/books");
    EXPECT_EQ(Setting("Books", "UseDataPath"), "<absent>");

    // With a window, the setup dialog on the terminal renames it.
    TerminalChild child([] {
        BOOL ok = SQLConfigDataSource((HWND)kHwnd, ODBC_CONFIG_DSN, "Vantor", "DSN=Books\0");
        std::printf("\nRESULT %d|\n", ok);
        return 0;
    });
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitFor("Tarn Vantor v11 ODBC Setup")) << child.Screen();
    ASSERT_TRUE(child.WaitFor("Data Source Name: [Books] ")) << child.Screen();
    child.Type("Ledgers");
    ASSERT_TRUE(child.WaitFor("Data Path: [/co/books] ")) << child.Screen();
    child.Type("");
    ASSERT_TRUE(child.WaitFor("Use Data Path for Temp Files [y/N] ")) << child.Screen();
    child.Type("y");
    ASSERT_TRUE(child.WaitFor("OK or Cancel? [O/c] ")) << child.Screen();
    child.Type("");
    ASSERT_TRUE(child.WaitFor("RESULT 1|")) << child.Screen();
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(Setting("Books", "Driver"), "<absent>");
    EXPECT_EQ(Setting("Ledgers", "DataPathname"), "/co/books");
    EXPECT_EQ(Setting("Ledgers", "UseDataPath"), "Yes");

    // A window without a terminal: the dialog cannot be shown.
    EXPECT_EQ(WithoutTerminal([] {
                  return SQLConfigDataSource((HWND)kHwnd, ODBC_CONFIG_DSN, "Vantor",
                                             "DSN=Ledgers\0");
              }),
              0);

    EXPECT_TRUE(SQLConfigDataSource(nullptr, ODBC_REMOVE_DSN, "Vantor", "DSN=Ledgers\0"));
    EXPECT_EQ(Setting("Ledgers", "Driver"), "<absent>");
    EXPECT_EQ(Setting("Acme", "Driver"), "Vantor");
}

TEST(ApiConnectTrace, ConnectLinesWithThePasswordMasked) {
    // The trace settings are read once per process at the first connection
    // attempt: when the driver is already loaded here, run in a fresh process.
    if (void* loaded = ::dlopen(VANTOR_DRIVER_PATH, RTLD_NOW | RTLD_NOLOAD)) {
        ::dlclose(loaded);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::execl("/proc/self/exe", "vantor_api_tests",
                    "--gtest_filter=ApiConnectTrace.ConnectLinesWithThePasswordMasked",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return;
    }
    OdbcConfig cfg("api-connect-trace");
    const std::string data = cfg.Path("company");
    fs::create_directories(data);
    cfg.AddDsn("Acme", {{"DataPathname", data}});
    const std::string log = cfg.Path("trace.log");
    cfg.WriteTraceSettings("[Debug]\nConnect=1\nOutputTo=" + log + "\n");

    {
        DmConnection c;
        Outcome o = DriverConnect(c, nullptr, "DSN=Acme;UID=clerk;PWD=s3cret", SQL_DRIVER_NOPROMPT);
        EXPECT_EQ(o.rc, SQL_ERROR);
    }
    {
        // SQLDisconnect, called directly: the driver manager calls it only on
        // a connected connection.
        DriverLib lib;
        SQLHENV env = nullptr;
        SQLHDBC dbc = nullptr;
        ASSERT_EQ(DRIVER_CALL(lib, SQLAllocEnv, &env), SQL_SUCCESS);
        ASSERT_EQ(DRIVER_CALL(lib, SQLAllocConnect, env, &dbc), SQL_SUCCESS);
        EXPECT_EQ(
            DRIVER_CALL(lib, SQLConnect, dbc, (SQLCHAR*)"Acme", SQLSMALLINT{SQL_NTS},
                        (SQLCHAR*)"clerk", SQLSMALLINT{SQL_NTS}, (SQLCHAR*)"other", SQLSMALLINT{5}),
            SQL_ERROR);
        EXPECT_EQ(DRIVER_CALL(lib, SQLDisconnect, dbc), SQL_SUCCESS);
        SQLCHAR state[6] = {};
        SQLCHAR msg[256] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        // SQLDisconnect cleared the failed connect's error.
        EXPECT_EQ(DRIVER_CALL(lib, SQLError, env, dbc, SQLHSTMT{nullptr}, state, &native, msg,
                              SQLSMALLINT{sizeof msg}, &len),
                  SQL_NO_DATA_FOUND);
        DRIVER_CALL(lib, SQLFreeConnect, dbc);
        DRIVER_CALL(lib, SQLFreeEnv, env);
    }

    std::ifstream in(log, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* line : {
             "\r\n{SQLDriverConnect DSN=Acme;UID=clerk;PWD=********",
             "\r\n{InternalConnect, \r\n{InternalConnect, DSN=Acme, UID=clerk, PWD=********, DIR=.",
             "\r\nInternalConnect: InitTarnFiles failed}",
             "\r\n{InternalConnect, DSN=Acme, UID=clerk, PWD=********, DIR=NULL Pointer.",
             "\r\n{SQLDisconnect}",
         }) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
    }
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    EXPECT_EQ(text.find("other"), std::string::npos);
}

// Successful connects, against companies written by the company generator.
namespace {

// The names of the statement files in a folder.
std::vector<std::string> StatementFiles(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string n = e.path().filename().string();
        if (n.rfind("MGD", 0) == 0) names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class ApiConnectCompany : public testing::Test {
protected:
    void SetUp() override {
#ifndef VANTOR_MKCOMPANY
        GTEST_SKIP() << "the company generator is not built";
#else
        cfg_ = std::make_unique<OdbcConfig>(
            std::string("connect-") +
            testing::UnitTest::GetInstance()->current_test_info()->name());
        keyFile_ = cfg_->Path("company.key");
        std::ofstream(cfg_->Path("TARN.INI")) << "[QDX3]\nKeyFile=" << keyFile_ << "\n";
#endif
    }

    // A company with the administrator password given, and a data source of
    // the same name (names are never reused: the driver manager may keep
    // settings it read earlier in the process).
    std::string Company(const std::string& name, [[maybe_unused]] const std::string& adminPassword,
                        KeyValues settings = {}) {
        const std::string dir = cfg_->Path(name);
#ifdef VANTOR_MKCOMPANY
        EXPECT_TRUE(vantor::test::RunGenerator(
            {dir, "--key-file", keyFile_, "--admin-password", adminPassword}));
#endif
        settings.insert(settings.begin(), {"DataPathname", dir});
        cfg_->AddDsn(name, settings);
        return dir;
    }

    std::unique_ptr<OdbcConfig> cfg_;
    std::string keyFile_;
};

}  // namespace

TEST_F(ApiConnectCompany, SuccessfulConnectsReturnTheCompletedString) {
    const std::string dir = Company("Done", "Secret1");
    const std::string open = Company("Open", "");
    struct Case {
        std::string in;
        SQLUSMALLINT mode;
        std::string out;
    } cases[] = {
        {"DSN=Done;UID=oversee;PWD=Secret1", SQL_DRIVER_NOPROMPT,
         "DSN=Done;UID=oversee;PWD=Secret1;"},
        {"PWD=Secret1;UID=OVERSEE;DSN=Done", SQL_DRIVER_COMPLETE,
         "DSN=Done;UID=OVERSEE;PWD=Secret1;"},
        {"DSN=Done;UID=OVERSEE;PWD=Secret1", SQL_DRIVER_COMPLETE_REQUIRED,
         "DSN=Done;UID=OVERSEE;PWD=Secret1;"},
        // No password given: the empty one is tried first, and it is right.
        {"DSN=Open;UID=OVERSEE", SQL_DRIVER_COMPLETE, "DSN=Open;UID=OVERSEE;PWD=;"},
        {"Driver=Vantor;DIR=" + dir + ";UID=OVERSEE;PWD=Secret1", SQL_DRIVER_NOPROMPT,
         "Driver={Vantor};UID=OVERSEE;PWD=Secret1;DIR=" + dir + ";"},  // braced, as ODBC writes it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        DmConnection conn;
        Outcome o = DriverConnect(conn, nullptr, c.in, c.mode);
        EXPECT_EQ(o.rc, SQL_SUCCESS) << o.diag.state << " " << o.diag.message;
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(SQLDisconnect(conn.dbc), SQL_SUCCESS);
        conn.connected = false;
    }
}

TEST_F(ApiConnectCompany, PromptOnTheTerminalCompletesTheConnect) {
    Company("Asked", "Secret1");
    TerminalChild child([] {
        SQLHENV env = nullptr;
        SQLHDBC dbc = nullptr;
        SQLAllocEnv(&env);
        SQLAllocConnect(env, &dbc);
        SQLCHAR out[1024] = {};
        SQLSMALLINT len = 0;
        SQLRETURN rc = SQLDriverConnect(dbc, kHwnd, (SQLCHAR*)"DSN=Asked;UID=OVERSEE", SQL_NTS, out,
                                        sizeof out, &len, SQL_DRIVER_COMPLETE);
        std::printf("\nRESULT rc=%d out=%s|\n", rc, reinterpret_cast<char*>(out));
        return 0;
    });
    ASSERT_TRUE(child.Started());
    // The empty password failed first, so the dialog asks.
    ASSERT_TRUE(child.WaitFor("User ID: [OVERSEE] ")) << child.Screen();
    child.Type("");
    ASSERT_TRUE(child.WaitFor("Password: ")) << child.Screen();
    child.Type("Secret1");
    ASSERT_TRUE(child.WaitFor("OK or Cancel? [O/c] ")) << child.Screen();
    child.Type("o");
    ASSERT_TRUE(child.WaitFor("|")) << child.Screen();
    EXPECT_NE(child.Screen().find("RESULT rc=0 out=DSN=Asked;UID=OVERSEE;PWD=Secret1;|"),
              std::string::npos)
        << child.Screen();
    EXPECT_EQ(child.Wait(), 0);
}

TEST_F(ApiConnectCompany, SettingsOfTheDataSourceReachTheConnection) {
    const std::string tmp = cfg_->Path("tmp");
    fs::create_directories(tmp);
    const std::string inData = Company(
        "InData", "pw", {{"TempPathname", tmp}, {"UseDataPath", "yes"}, {"SqlFileTable", "Yes"}});
    const std::string inTemp = Company("InTemp", "pw", {{"TempPathname", tmp}});
    const size_t before = StatementFiles(inData).size();

    struct Case {
        const char* dsn;
        std::string filesIn;
        SQLUINTEGER fileUsage;
    } cases[] = {{"InData", inData, SQL_FILE_TABLE}, {"InTemp", tmp, SQL_FILE_NOT_SUPPORTED}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dsn);
        DmConnection conn;
        ASSERT_EQ(conn.Connect(c.dsn, "OVERSEE", "pw"), SQL_SUCCESS) << conn.Error().message;
        SQLUINTEGER usage = 99;
        EXPECT_EQ(SQLGetInfo(conn.dbc, SQL_FILE_USAGE, &usage, sizeof usage, nullptr), SQL_SUCCESS);
        EXPECT_EQ(usage, c.fileUsage);

        // "UseDataPath" puts the statement's files into the data directory,
        // over "TempPathname".
        SQLHSTMT stmt = nullptr;
        ASSERT_EQ(SQLAllocStmt(conn.dbc, &stmt), SQL_SUCCESS);
        // The files are open there without names.
        EXPECT_EQ(vantor::test::NamelessFilesIn(c.filesIn).size(), 4u);
        EXPECT_EQ(StatementFiles(c.filesIn).size(), c.filesIn == inData ? before : 0u);
        EXPECT_EQ(SQLFreeStmt(stmt, SQL_DROP), SQL_SUCCESS);
        EXPECT_EQ(vantor::test::NamelessFilesIn(c.filesIn).size(), 0u);
    }
    EXPECT_EQ(StatementFiles(tmp), std::vector<std::string>{});
}

// Data paths up to the system's limit work through the driver manager, from
// a data source and from the connection string; a longer one is refused with
// an error that says so, never cut to some other folder.
TEST_F(ApiConnectCompany, DataPathsUpToTheSystemsLimit) {
    const std::string company = Company("Long", "Secret1");
    // A path of exactly `length` characters: nested folders, the last a link
    // to the company (made only when `make`).
    auto pathOf = [&](size_t length, bool make) {
        std::string p = cfg_->Path("deep");
        constexpr size_t kPart = 200;  // below the longest folder name
        while (length - p.size() > kPart + 1) p += "/" + std::string(kPart, 'd');
        const std::string parent = p;
        p += "/" + std::string(length - p.size() - 1, 'c');
        if (make) {
            fs::create_directories(parent);
            fs::create_directory_symlink(company, p);
        }
        EXPECT_EQ(p.size(), length);
        return p;
    };
    const std::string p200 = pathOf(200, true);
    const std::string p3000 = pathOf(3000, true);
    cfg_->AddDsn("Long200", {{"DataPathname", p200}});
    struct Case {
        std::string dsn;  // with SQLConnect; else the connection string
        std::string connect;
        const char* state;  // null: connects
        std::string message;
    } cases[] = {
        {"Long200", "", nullptr, ""},
        {"", "Driver=Vantor;DIR=" + p200 + ";UID=OVERSEE;PWD=Secret1", nullptr, ""},
        {"", "Driver=Vantor;DIR=" + p3000 + "/;UID=OVERSEE;PWD=Secret1", nullptr, ""},
        {"", "Driver=Vantor;DIR=" + pathOf(4090, false) + ";UID=OVERSEE;PWD=Secret1", "08001",
         "Path is too long: DIR (at most 4083 characters)"},
        {"", "Driver=Vantor;DIR=" + pathOf(6000, false) + ";UID=OVERSEE;PWD=Secret1", "08001",
         "Path is too long: DIR (at most 4083 characters)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dsn.empty() ? c.connect.substr(0, 60) + "... (" +
                                         std::to_string(c.connect.size()) + ")"
                                   : c.dsn);
        DmConnection conn;
        const SQLRETURN rc = c.dsn.empty() ? conn.DriverConnect(c.connect)
                                           : conn.Connect(c.dsn, "OVERSEE", "Secret1");
        if (c.state) {
            EXPECT_EQ(rc, SQL_ERROR);
            const vantor::test::DiagRecord d = conn.Error();
            EXPECT_EQ(d.state, c.state);
            EXPECT_EQ(vantor::test::DriverText(d.message), c.message);
            continue;
        }
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << conn.Error().message;
        SQLHSTMT s = SQL_NULL_HSTMT;
        ASSERT_EQ(SQLAllocStmt(conn.dbc, &s), SQL_SUCCESS);
        ASSERT_EQ(SQLExecDirect(s, (SQLCHAR*)"SELECT COUNT(*) FROM SALES_LEDGER", SQL_NTS),
                  SQL_SUCCESS);
        SQLINTEGER n = 0;
        ASSERT_EQ(SQLFetch(s), SQL_SUCCESS);
        ASSERT_EQ(SQLGetData(s, 1, SQL_C_SLONG, &n, 0, nullptr), SQL_SUCCESS);
        EXPECT_GT(n, 0);
        SQLFreeStmt(s, SQL_DROP);
    }
}
