#pragma once
// A small generated company, connected in-process, for the fuzz targets that
// execute statements or decode records against real files.
//
// The first call makes a fresh temporary folder (under $TMPDIR, else /tmp)
// holding the key file, TARN.INI naming it, the company written by the
// generator and a folder for the statements' temporary files; it points
// ODBCSYSINI there and connects one connection record as the administrator.
// The folder is removed when the process exits normally.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/connect.h"
#include "driver/handles.h"

namespace vantor::fuzz {

struct Company {
    std::string root;     // the temporary folder
    std::string dataDir;  // the company's data directory
    DBC dbc;
    bool connected = false;
};

namespace detail {

inline std::string& RootToRemove() {
    static std::string root;
    return root;
}

inline void RemoveRoot() {
    std::error_code ec;
    if (!RootToRemove().empty()) std::filesystem::remove_all(RootToRemove(), ec);
}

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

inline Company* Make() {
    auto* c = new Company;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vantor-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return c;
    }
    c->root = pattern;
    RootToRemove() = c->root;
    std::atexit(RemoveRoot);
    const std::string key = c->root + "/company.key";
    c->dataDir = c->root + "/company";
    std::ofstream(c->root + "/TARN.INI") << "[QDX3]\nKeyFile=" << key << "\n";
    std::filesystem::create_directories(c->root + "/tmp");
    ::setenv("ODBCSYSINI", c->root.c_str(), 1);
    if (!RunGenerator(
            {c->dataDir, "--key-file", key, "--admin-password", "Secret1", "--seed", "3"})) {
        std::fprintf(stderr, "fuzz company: the generator failed\n");
        return c;
    }
    ConnectArgs args;
    args.dsn = "";
    args.dir = c->dataDir.c_str();
    args.uid = "OVERSEE";
    args.pwd = "Secret1";
    c->connected = InternalConnect(&c->dbc, args) == SQL_SUCCESS;
    if (!c->connected) {
        std::fprintf(stderr, "fuzz company: connect failed, error %u\n", unsigned(c->dbc.wError));
        return c;
    }
    const std::string temp = c->root + "/tmp/";
    std::snprintf(c->dbc.szTempPath, sizeof c->dbc.szTempPath, "%s", temp.c_str());
    return c;
}

}  // namespace detail

// The connected company; null when it could not be made (the target then
// does nothing, and its replay test fails on the message above).
inline Company* GetCompany() {
    static Company* c = detail::Make();
    return c->connected ? c : nullptr;
}

}  // namespace vantor::fuzz
