#pragma once
// Support for unit tests: scratch folders under the build tree's test area,
// environment variables set for one test, and trace settings loaded from a
// private QDXODBC.INI.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/trace.h"

namespace vantor::test {

class ScratchDir {
public:
    explicit ScratchDir(const std::string& name) {
        path_ = std::filesystem::path(VANTOR_TEST_TMP) / (name + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

    // Writes a file in the folder and returns its full path.
    std::string Write(const std::string& name, const std::string& text) const {
        std::filesystem::path p = path_ / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }

private:
    std::filesystem::path path_;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sets an environment variable for the life of the object.
class EnvVar {
public:
    EnvVar(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvVar() {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// A private system configuration folder holding QDXODBC.INI; the trace state
// is loaded from it and forgotten again afterwards.
class TraceSettings {
public:
    TraceSettings(const std::string& name, const std::string& ini)
        : dir_(name), sysini_("ODBCSYSINI", dir_.str()) {
        dir_.Write("QDXODBC.INI", ini);
        trace::ResetForTest();
        trace::LoadSettings();
    }
    ~TraceSettings() { trace::ResetForTest(); }
    const ScratchDir& dir() const { return dir_; }

private:
    ScratchDir dir_;
    EnvVar sysini_;
};

}  // namespace vantor::test
