#pragma once
// Support for the tests of hostile input through the driver manager: the
// suite's shared company (or a freshly generated one), a fingerprint of a
// data directory to prove the driver never changed it, queries run to their
// end with every value read, and a watchdog that turns a hang into a failure
// naming what hung.

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/api/dm_fixture.h"

namespace vantor::test {

// The company the whole suite reads (generated before the first test and
// checked after the last one), with its key file; its administrator's
// password is "Secret1", users CLERK (sales, stock; "Clerk1") and BUYER
// (purchase; "Buyer1"). When the suite's company is not there (the test
// binary run by hand), one is generated in the configuration folder.
struct SharedCompany {
    std::string dir;
    std::string key;
};

inline SharedCompany SuiteCompany(const OdbcConfig& cfg) {
    SharedCompany c;
#ifdef VANTOR_SUITE_COMPANY
    const std::string suite = VANTOR_SUITE_COMPANY;
    if (std::filesystem::exists(suite + "/SETUP.DTA") && std::filesystem::exists(suite + ".key")) {
        c.dir = suite;
        c.key = suite + ".key";
    }
#endif
#ifdef VANTOR_MKCOMPANY
    if (c.dir.empty()) {
        c.dir = (cfg.dir() / "suite-company").string();
        c.key = c.dir + ".key";
        if (!RunGenerator({c.dir, "--key-file", c.key, "--admin-password", "Secret1", "--user",
                           "CLERK:Clerk1:sales,stock", "--user", "BUYER:Buyer1:purchase"}))
            c.dir.clear();
    }
#endif
    if (!c.dir.empty())
        std::ofstream(cfg.dir() / "TARN.INI") << "[QDX3]\nKeyFile=" << c.key << "\n";
    return c;
}

// How many entries a folder holds.
inline size_t FilesIn(const std::filesystem::path& dir) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                             std::filesystem::directory_iterator{}));
}

// A fingerprint of everything below a directory: each entry's relative path,
// type, mode, size and (for files) a hash of its bytes.
inline std::map<std::string, std::string> Fingerprint(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        std::string v = std::to_string(st.st_mode) + "/" + std::to_string(st.st_size);
        if (S_ISREG(st.st_mode) && (st.st_mode & S_IRUSR)) {
            uint64_t h = 1469598103934665603ull;
            std::ifstream in(it->path(), std::ios::binary);
            char buf[65536];
            while (in.read(buf, sizeof buf) || in.gcount() > 0) {
                for (std::streamsize i = 0; i < in.gcount(); ++i) {
                    h ^= static_cast<unsigned char>(buf[i]);
                    h *= 1099511628211ull;
                }
            }
            v += "/" + std::to_string(h);
        }
        out[fs::relative(it->path(), dir).string()] = v;
    }
    return out;
}

// The outcome of one statement run to its end.
struct Outcome {
    SQLRETURN rc = SQL_ERROR;  // of SQLExecDirect, or of the first failing fetch
    std::string state;         // SQLSTATE of the diagnostic, when it failed
    std::string message;
    uint64_t rows = 0;
    bool cutOff = false;  // more rows than the limit: not a finite result
    bool ok() const { return SQL_SUCCEEDED(rc); }
};

// Runs a statement on the connection and fetches every row, reading every
// column as text; gives up after maxRows rows (cutOff). A statement written
// "AS AT <day number>: SELECT ..." runs with that as-at date of the aging
// rules (statement option 3160).
inline Outcome RunStatement(SQLHENV env, SQLHDBC dbc, const std::string& text,
                            uint64_t maxRows = 2000000) {
    Outcome o;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    o.rc = SQLAllocStmt(dbc, &stmt);
    if (!SQL_SUCCEEDED(o.rc)) {
        DiagRecord d = Diagnostic(env, dbc, SQL_NULL_HSTMT);
        o.state = d.state;
        o.message = DriverText(d.message);
        return o;
    }
    std::string sql = text;
    if (sql.rfind("AS AT ", 0) == 0 && sql.find(": ") != std::string::npos) {
        const SQLULEN day = std::stoul(sql.substr(6));
        sql = sql.substr(sql.find(": ") + 2);
        SQLSetStmtOption(stmt, 3160, day);
    }
    o.rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
    if (SQL_SUCCEEDED(o.rc)) {
        SQLSMALLINT cols = 0;
        SQLNumResultCols(stmt, &cols);
        for (;;) {
            SQLRETURN f = SQLFetch(stmt);
            if (f == SQL_NO_DATA_FOUND) break;
            if (!SQL_SUCCEEDED(f)) {
                o.rc = f;
                break;
            }
            if (++o.rows > maxRows) {
                o.cutOff = true;
                break;
            }
            for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(cols); ++c) {
                char buf[300];
                SQLLEN len = 0;
                SQLGetData(stmt, c, SQL_C_CHAR, buf, sizeof buf, &len);
            }
        }
    }
    if (!SQL_SUCCEEDED(o.rc)) {
        DiagRecord d = Diagnostic(env, dbc, stmt);
        o.state = d.state;
        o.message = DriverText(d.message);
    }
    SQLFreeStmt(stmt, SQL_DROP);
    return o;
}

// Aborts the test program, naming the step it was at, when a step takes
// longer than its time: a hang is reported instead of stalling the suite.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit) : limit_(limit) {
        thread_ = std::thread([this] { Run(); });
    }
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Starts the clock for a named step.
    void Step(const std::string& what) {
        std::lock_guard<std::mutex> lock(m_);
        what_ = what;
        since_ = std::chrono::steady_clock::now();
    }

private:
    void Run() {
        std::unique_lock<std::mutex> lock(m_);
        since_ = std::chrono::steady_clock::now();
        while (!stop_) {
            cv_.wait_for(lock, std::chrono::milliseconds(200));
            if (!stop_ && std::chrono::steady_clock::now() - since_ > limit_) {
                std::fprintf(stderr, "\nhung for more than %lld s at: %s\n",
                             static_cast<long long>(limit_.count()), what_.c_str());
                std::fflush(stderr);
                std::abort();
            }
        }
    }

    std::chrono::seconds limit_;
    std::mutex m_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::string what_ = "(start)";
    std::chrono::steady_clock::time_point since_;
    std::thread thread_;
};

}  // namespace vantor::test
