#pragma once
// A company written by the project's generator (VANTOR_MKCOMPANY) with its
// own configuration folder and data source, for tests through the driver
// manager. The administrator logs on as "OVERSEE" with the password "Secret1".

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/api/dm_fixture.h"

namespace vantor::test {

constexpr const char* kAdminUser = "OVERSEE";
constexpr const char* kAdminPassword = "Secret1";

// Whether the generator is built; without it the tests that need a company skip.
#ifdef VANTOR_MKCOMPANY
constexpr bool kHaveGenerator = true;
#else
constexpr bool kHaveGenerator = false;
#endif

// Runs the generator with the arguments (its report goes nowhere); true when
// it exits with 0.
inline bool RunGenerator([[maybe_unused]] const std::vector<std::string>& args) {
#ifndef VANTOR_MKCOMPANY
    return false;
#else
    std::vector<std::string> copy = args;
    std::string tool = VANTOR_MKCOMPANY;
    std::vector<char*> argv;
    argv.push_back(tool.data());
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        std::FILE* null = std::freopen("/dev/null", "w", stdout);
        (void)null;
        ::execv(tool.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
}

// The configuration folder `name` (see OdbcConfig), a key file and TARN.INI
// naming it, a company generated into "company" with the extra generator
// options, and the data source `dsn` (at most 32 characters) reading it.
class GeneratedCompany {
public:
    GeneratedCompany(const std::string& name, const std::string& dsn,
                     const std::vector<std::string>& options = {})
        : config(name), dsn(dsn) {
        const std::filesystem::path key = config.dir() / "company.key";
        std::ofstream(config.dir() / "TARN.INI") << "[QDX3]\nKeyFile=" << key.string() << "\n";
        dataDir = config.dir() / "company";
        std::vector<std::string> args = {dataDir.string(), "--key-file", key.string(),
                                         "--admin-password", kAdminPassword};
        args.insert(args.end(), options.begin(), options.end());
        ok = RunGenerator(args);
        config.AddDsn(dsn, {{"DataPathname", dataDir.string()}});
    }

    OdbcConfig config;
    std::string dsn;
    std::filesystem::path dataDir;
    bool ok = false;
};

}  // namespace vantor::test
