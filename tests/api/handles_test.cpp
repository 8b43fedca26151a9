// Handle and statement lifecycle, called on the built driver directly: the
// driver manager only lets statements be made on a connected connection.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/api/dm_fixture.h"

using namespace vantor::test;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> FilesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(StatementHandles, FourPrivateTemporaryFilesPerStatementUntilDropped) {
    OdbcConfig cfg("api-stmt-files");
    const fs::path tmp = cfg.dir() / "tmp";
    fs::create_directories(tmp);
    ::setenv("TMPDIR", tmp.c_str(), 1);

    DriverLib lib;
    DirectConnection c(lib);
    SQLHSTMT a = nullptr, b = nullptr;
    ASSERT_EQ(DRIVER_CALL(lib, SQLAllocStmt, c.dbc, &a), SQL_SUCCESS);
    ASSERT_EQ(DRIVER_CALL(lib, SQLAllocStmt, c.dbc, &b), SQL_SUCCESS);

    // Two statements: two names, each with its three work files.
    std::vector<std::string> files = FilesIn(tmp);
    ASSERT_EQ(files.size(), 8u);
    const std::regex pattern("MGD[0-9A-F]{4}\\.(TMP|000|001|002)");
    std::vector<std::string> stems;
    for (const std::string& f : files) {
        EXPECT_TRUE(std::regex_match(f, pattern)) << f;
        struct stat st {};
        ASSERT_EQ(::lstat((tmp / f).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << f;
        if (f.ends_with(".TMP")) stems.push_back(f.substr(0, 7));
    }
    ASSERT_EQ(stems.size(), 2u);
    EXPECT_NE(stems[0], stems[1]);
    for (const std::string& stem : stems)
        for (const char* ext : {".000", ".001", ".002"})
            EXPECT_TRUE(fs::exists(tmp / (stem + ext))) << stem << ext;

    EXPECT_EQ(DRIVER_CALL(lib, SQLFreeStmt, a, SQLUSMALLINT{SQL_CLOSE}), SQL_SUCCESS);
    EXPECT_EQ(DRIVER_CALL(lib, SQLFreeStmt, a, SQLUSMALLINT{SQL_UNBIND}), SQL_SUCCESS);
    EXPECT_EQ(DRIVER_CALL(lib, SQLFreeStmt, a, SQLUSMALLINT{SQL_RESET_PARAMS}), SQL_SUCCESS);
    EXPECT_EQ(FilesIn(tmp).size(), 8u);

    EXPECT_EQ(DRIVER_CALL(lib, SQLFreeStmt, a, SQLUSMALLINT{SQL_DROP}), SQL_SUCCESS);
    EXPECT_EQ(FilesIn(tmp).size(), 4u);
    EXPECT_EQ(DRIVER_CALL(lib, SQLFreeStmt, b, SQLUSMALLINT{SQL_DROP}), SQL_SUCCESS);
    EXPECT_TRUE(FilesIn(tmp).empty());
    ::unsetenv("TMPDIR");
}

TEST(StatementHandles, UnknownFreeOptionAndErrorHandleChoice) {
    OdbcConfig cfg("api-stmt-errors");
    const fs::path tmp = cfg.dir() / "tmp";
    fs::create_directories(tmp);
    ::setenv("TMPDIR", tmp.c_str(), 1);

    DriverLib lib;
    DirectConnection c(lib);
    SQLHSTMT s = nullptr;
    ASSERT_EQ(DRIVER_CALL(lib, SQLAllocStmt, c.dbc, &s), SQL_SUCCESS);

    EXPECT_EQ(DRIVER_CALL(lib, SQLFreeStmt, s, SQLUSMALLINT{4}), SQL_ERROR);
    DiagRecord d = c.Error(s);
    EXPECT_EQ(d.rc, SQL_SUCCESS);
    EXPECT_EQ(d.state, "S1092");
    EXPECT_EQ(d.message, "Option out of range");
    EXPECT_EQ(c.Error(s).rc, SQL_NO_DATA_FOUND);

    // A failed allocation leaves its error on the connection and no handle.
    ::setenv("TMPDIR", (tmp / "missing").c_str(), 1);
    SQLHSTMT bad = reinterpret_cast<SQLHSTMT>(0x1);
    EXPECT_EQ(DRIVER_CALL(lib, SQLAllocStmt, c.dbc, &bad), SQL_ERROR);
    EXPECT_EQ(bad, nullptr);

    // The statement has nothing to report, whatever its connection holds.
    EXPECT_EQ(c.Error(s).rc, SQL_NO_DATA_FOUND);
    d = c.Error(nullptr);
    EXPECT_EQ(d.rc, SQL_SUCCESS);
    EXPECT_EQ(d.state, "S1000");
    EXPECT_EQ(d.message, "Cannot open result file");
    EXPECT_EQ(c.Error(nullptr).rc, SQL_NO_DATA_FOUND);

    EXPECT_EQ(DRIVER_CALL(lib, SQLFreeStmt, s, SQLUSMALLINT{SQL_DROP}), SQL_SUCCESS);
    EXPECT_EQ(FilesIn(tmp), std::vector<std::string>{});
    ::unsetenv("TMPDIR");
}

TEST(StatementHandles, NothingIsTracedBeforeTheFirstConnectionAttempt) {
    OdbcConfig cfg("api-trace-early");
    const std::string log = cfg.Path("trace.log");
    cfg.WriteTraceSettings("[Debug]\nConnect=1\nAPI=1\nOutputTo=" + log + "\n");
    ::setenv("TMPDIR", cfg.dir().c_str(), 1);

    DriverLib lib;
    {
        DirectConnection c(lib);
        SQLHSTMT s = nullptr;
        ASSERT_EQ(DRIVER_CALL(lib, SQLAllocStmt, c.dbc, &s), SQL_SUCCESS);
        EXPECT_EQ(DRIVER_CALL(lib, SQLFreeStmt, s, SQLUSMALLINT{SQL_DROP}), SQL_SUCCESS);
    }
    EXPECT_FALSE(fs::exists(log));
    ::unsetenv("TMPDIR");
}
