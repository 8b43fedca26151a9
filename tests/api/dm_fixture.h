#pragma once
// Test support for calls through the unixODBC driver manager.
//
// OdbcConfig writes a private system configuration folder under the test area
// (odbcinst.ini naming the built driver as "Vantor", odbc.ini with the data
// sources a test adds, and optionally QDXODBC.INI) and points ODBCSYSINI and
// ODBCINI at it. Create it before the first driver-manager call of the
// process: the manager reads the variables when it first needs them.
//
// DmConnection allocates an ODBC 2 environment and a connection through the
// manager; Diagnostic() reads one SQLSTATE and message with SQLError.
//
// With the company generator built, GenerateCompany() writes a company and
// the TARN.INI that names its key file.
//
// DriverLib opens the built driver directly (no manager) for tests of
// statement-level calls on records the manager would not let us reach.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace vantor::test {

using KeyValues = std::vector<std::pair<std::string, std::string>>;

class OdbcConfig {
public:
    static constexpr const char* kDriverName = "Vantor";

    explicit OdbcConfig(const std::string& name) {
        dir_ = std::filesystem::path(VANTOR_TEST_TMP) / (name + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        std::ofstream(dir_ / "odbcinst.ini") << "[" << kDriverName << "]\n"
                                             << "Description = Vantor test driver\n"
                                             << "Driver = " << VANTOR_DRIVER_PATH << "\n"
                                             << "Setup = " << VANTOR_DRIVER_PATH << "\n"
                                             << "Threading = 0\n";
        std::ofstream(dir_ / "odbc.ini");
        ::setenv("ODBCSYSINI", dir_.c_str(), 1);
        ::setenv("ODBCINI", (dir_ / "odbc.ini").c_str(), 1);
    }
    ~OdbcConfig() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    OdbcConfig(const OdbcConfig&) = delete;
    OdbcConfig& operator=(const OdbcConfig&) = delete;

    // Adds a data source using the driver, with settings such as
    // {"DataPathname", "/path/"}.
    void AddDsn(const std::string& dsn, const KeyValues& settings = {}) {
        std::ofstream out(dir_ / "odbc.ini", std::ios::app);
        out << "[" << dsn << "]\nDriver = " << kDriverName << "\n";
        for (const auto& [k, v] : settings) out << k << " = " << v << "\n";
    }

    // Writes the driver's trace settings file.
    void WriteTraceSettings(const std::string& ini) { std::ofstream(dir_ / "QDXODBC.INI") << ini; }

    const std::filesystem::path& dir() const { return dir_; }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

private:
    std::filesystem::path dir_;
};

#ifdef VANTOR_MKCOMPANY
// Runs the company generator with the arguments; true when it exits with 0.
// The generator's report goes nowhere, to keep the test output readable.
inline bool RunGenerator(const std::vector<std::string>& args) {
    std::string tool = VANTOR_MKCOMPANY;
    std::vector<std::string> copy = args;
    std::vector<char*> argv{tool.data()};
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        if (!std::freopen("/dev/null", "w", stdout)) ::_exit(126);
        ::execv(tool.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Generates a company in the configuration folder's subfolder `name`, with
// the key pair in "company.key" named by TARN.INI and the administrator
// OVERSEE's password "Secret1"; returns its path (empty on failure).
inline std::string GenerateCompany(const OdbcConfig& cfg, const std::string& name,
                                   const std::vector<std::string>& options = {}) {
    const std::filesystem::path key = cfg.dir() / "company.key";
    std::ofstream(cfg.dir() / "TARN.INI") << "[QDX3]\nKeyFile=" << key.string() << "\n";
    const std::filesystem::path dir = cfg.dir() / name;
    std::vector<std::string> args = {dir.string(), "--key-file", key.string(), "--admin-password",
                                     "Secret1"};
    args.insert(args.end(), options.begin(), options.end());
    return RunGenerator(args) ? dir.string() : std::string();
}
#endif

// SQLSTATE and message of one diagnostic, or an empty state when none.
// A suite whose tests share one generated company (nothing in them changes
// it): made before the suite's first test in the test area `Suite::kArea`,
// where `Suite::AddSources(config, dir)` registers the suite's data sources
// on it. Every test skips when the generator is not built and fails when the
// company could not be made.
template <typename Suite>
class CompanySuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
#ifdef VANTOR_MKCOMPANY
        config_ = new OdbcConfig(Suite::kArea);
        const std::string dir = GenerateCompany(*config_, "company");
        ok_ = !dir.empty();
        if (ok_) Suite::AddSources(*config_, dir);
#endif
    }
    static void TearDownTestSuite() {
        delete config_;
        config_ = nullptr;
    }
    void SetUp() override {
#ifndef VANTOR_MKCOMPANY
        GTEST_SKIP() << "the company generator is not built";
#endif
        ASSERT_TRUE(ok_);
    }
    static inline OdbcConfig* config_ = nullptr;
    static inline bool ok_ = false;
};

struct DiagRecord {
    SQLRETURN rc = SQL_NO_DATA_FOUND;
    std::string state;
    std::string message;
};

inline DiagRecord Diagnostic(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt) {
    SQLCHAR state[6] = {};
    SQLCHAR msg[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    DiagRecord d;
    d.rc = SQLError(env, dbc, stmt, state, &native, msg, sizeof msg, &len);
    if (d.rc == SQL_SUCCESS || d.rc == SQL_SUCCESS_WITH_INFO) {
        d.state = reinterpret_cast<char*>(state);
        d.message = reinterpret_cast<char*>(msg);
    }
    return d;
}

// The driver manager prefixes driver messages with "[vendor][component]"
// markers; this is the driver's own text after them.
inline std::string DriverText(const std::string& message) {
    size_t pos = message.rfind(']');
    return pos == std::string::npos ? message : message.substr(pos + 1);
}

// An ODBC 2 environment and one connection, freed at the end.
class DmConnection {
public:
    DmConnection() {
        EXPECT_EQ(SQLAllocEnv(&env), SQL_SUCCESS);
        EXPECT_EQ(SQLAllocConnect(env, &dbc), SQL_SUCCESS);
    }
    ~DmConnection() {
        if (connected) SQLDisconnect(dbc);
        if (dbc) SQLFreeConnect(dbc);
        if (env) SQLFreeEnv(env);
    }
    DmConnection(const DmConnection&) = delete;
    DmConnection& operator=(const DmConnection&) = delete;

    SQLRETURN Connect(const std::string& dsn, const std::string& uid = "",
                      const std::string& pwd = "") {
        SQLRETURN rc = SQLConnect(dbc, (SQLCHAR*)dsn.c_str(), SQL_NTS, (SQLCHAR*)uid.c_str(),
                                  SQL_NTS, (SQLCHAR*)pwd.c_str(), SQL_NTS);
        connected = SQL_SUCCEEDED(rc);
        return rc;
    }

    SQLRETURN DriverConnect(const std::string& in, std::string* out = nullptr) {
        SQLCHAR buf[1024] = {};
        SQLSMALLINT len = 0;
        SQLRETURN rc = SQLDriverConnect(dbc, nullptr, (SQLCHAR*)in.c_str(), SQL_NTS, buf,
                                        sizeof buf, &len, SQL_DRIVER_NOPROMPT);
        connected = SQL_SUCCEEDED(rc);
        if (out) *out = reinterpret_cast<char*>(buf);
        return rc;
    }

    DiagRecord Error() { return Diagnostic(env, dbc, SQL_NULL_HSTMT); }

    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool connected = false;
};

// The driver reads its trace settings once per process, at the first
// connection attempt. A test that needs them read from its own settings calls
// this first: it returns true when the driver is not loaded in this process
// yet (run the test here); otherwise it runs the current test alone in a new
// process, records a failure when that fails, and returns false.
inline bool RunsInFreshProcess() {
    void* loaded = ::dlopen(VANTOR_DRIVER_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (!loaded) return true;
    ::dlclose(loaded);
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + t->test_suite_name() + "." + t->name();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/proc/self/exe", "vantor_api_tests", filter.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << t->name() << " in a new process";
    return false;
}

// The built driver opened directly, with the entry points tests call.
class DriverLib {
public:
    DriverLib() {
        handle_ = ::dlopen(VANTOR_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle_, nullptr) << ::dlerror();
    }
    ~DriverLib() {
        if (handle_) ::dlclose(handle_);
    }
    DriverLib(const DriverLib&) = delete;
    DriverLib& operator=(const DriverLib&) = delete;

    // The exported function of that name, cast to the prototype F.
    template <typename F>
    F* Get(const char* name) const {
        void* p = handle_ ? ::dlsym(handle_, name) : nullptr;
        EXPECT_NE(p, nullptr) << name;
        return reinterpret_cast<F*>(p);
    }

    // Calls the exported function `name` with the same prototype as the
    // driver manager's declaration of it, e.g. lib.Call(SQLAllocEnv, "SQLAllocEnv", &env).
    template <typename R, typename... P, typename... A>
    R Call(R (*)(P...), const char* name, A&&... args) const {
        return Get<R(P...)>(name)(std::forward<A>(args)...);
    }

private:
    void* handle_ = nullptr;
};

// Shorthand: lib.Call with the function's own name.
#define DRIVER_CALL(lib, fn, ...) (lib).Call(&::fn, #fn, __VA_ARGS__)

// An environment and a connection of the directly opened driver. Error()
// reads one diagnostic with the driver's SQLError on the given statement,
// else the connection.
class DirectConnection {
public:
    explicit DirectConnection(const DriverLib& lib) : lib_(lib) {
        EXPECT_EQ(DRIVER_CALL(lib_, SQLAllocEnv, &env), SQL_SUCCESS);
        EXPECT_EQ(DRIVER_CALL(lib_, SQLAllocConnect, env, &dbc), SQL_SUCCESS);
    }
    ~DirectConnection() {
        DRIVER_CALL(lib_, SQLFreeConnect, dbc);
        DRIVER_CALL(lib_, SQLFreeEnv, env);
    }
    DiagRecord Error(SQLHSTMT stmt) const {
        SQLCHAR state[6] = {};
        SQLCHAR msg[256] = {};
        SQLINTEGER native = -1;
        SQLSMALLINT len = 0;
        DiagRecord d;
        d.rc = DRIVER_CALL(lib_, SQLError, env, dbc, stmt, state, &native, msg,
                           SQLSMALLINT{sizeof msg}, &len);
        if (d.rc == SQL_SUCCESS) {
            d.state = reinterpret_cast<char*>(state);
            d.message = reinterpret_cast<char*>(msg);
            EXPECT_EQ(native, 0);
        }
        return d;
    }
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;

private:
    const DriverLib& lib_;
};

// The files this process holds open in a folder that have no name there (a
// statement's temporary files): each one's status.
inline std::vector<struct stat> NamelessFilesIn(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    const std::string prefix = fs::weakly_canonical(dir).string() + "/";
    std::vector<struct stat> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/self/fd", ec)) {
        const fs::path target = fs::read_symlink(e.path(), ec);
        if (ec) continue;
        const std::string t = target.string();
        if (t.rfind(prefix, 0) != 0 || !t.ends_with(" (deleted)")) continue;
        struct stat st {};
        if (::stat(e.path().c_str(), &st) == 0) out.push_back(st);
    }
    return out;
}

// Names in a folder that begin with "MGD" (a statement's temporary files).
inline size_t TempNamesIn(const std::filesystem::path& dir) {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().rfind("MGD", 0) == 0) ++n;
    return n;
}

}  // namespace vantor::test
