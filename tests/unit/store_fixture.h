#pragma once
// Helpers for the data store tests: a fresh directory per test and small
// byte-level files written into it.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/trace.h"
#include "store/datafile.h"

namespace vantor::store::testing {

class StoreDir : public ::testing::Test {
protected:
    void SetUp() override {
        std::string base = VANTOR_TEST_TMP;
        ::mkdir(base.c_str(), 0755);
        std::string tmpl = base + "/storeXXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        ASSERT_NE(::mkdtemp(buf.data()), nullptr);
        dir = std::string(buf.data()) + "/";
        trace::ResetForTest();
        SetWaitStepForTest(3000);
    }
    void TearDown() override {
        trace::ResetForTest();
        SetWaitStepForTest(3000);
        std::string cmd = "rm -rf '" + dir + "'";
        (void)std::system(cmd.c_str());
    }

    std::string Path(const std::string& name) const { return dir + name; }

    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    // `count` records of length `len`, record r filled with the byte r, then
    // `extra` stray bytes of 0xEE.
    static std::vector<uint8_t> Records(uint32_t len, uint32_t count, uint32_t extra = 0) {
        std::vector<uint8_t> v;
        for (uint32_t r = 1; r <= count; ++r) v.insert(v.end(), len, static_cast<uint8_t>(r));
        v.insert(v.end(), extra, 0xEE);
        return v;
    }

    // The directory's entries (names only, sorted).
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        if (DIR* d = ::opendir(dir.c_str())) {
            while (struct dirent* e = ::readdir(d)) {
                std::string n = e->d_name;
                if (n != "." && n != "..") names.push_back(n);
            }
            ::closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir;  // ends in "/"
};

// A DATAFILE set up for a file of the test directory.
inline void SetUpFile(DATAFILE& df, const std::string& path, uint32_t len) {
    InitialiseFile(&df);
    SetFileName(&df, path.c_str());
    SetRecordLength(&df, len);
}

}  // namespace vantor::store::testing
