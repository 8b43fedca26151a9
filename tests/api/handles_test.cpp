// Handle and statement lifecycle, called on the built driver directly: the
// driver manager only lets statements be made on a connected connection.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tests/api/dm_fixture.h"

using namespace vantor::test;
namespace fs = std::filesystem;

namespace {

// Lists the entry names directly in the folder, sorted so they compare with an expected vector
// regardless of directory order. An empty result means nothing in the folder has a name.
std::vector<std::string> NamesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Each allocated statement holds four open regular files in TMPDIR that have no directory entry
// and mode 0600. SQL_CLOSE, SQL_UNBIND and SQL_RESET_PARAMS keep them, and only SQL_DROP releases
// that statement's four.
TEST(StatementHandles, FourPrivateTemporaryFilesPerStatementUntilDropped) {
    OdbcConfig cfg("api-stmt-files");
    const fs::path tmp = cfg.dir() / "tmp";
    fs::create_directories(tmp);
    ::setenv("TMPDIR", tmp.c_str(), 1);

    // TMPDIR already points at the test's folder, so the statement files made below are created
    // there.
    DriverLib lib;
    DirectConnection c(lib);
    SQLHSTMT a = nullptr, b = nullptr;
    ASSERT_EQ(DRIVER_CALL(lib, SQLAllocStmt, c.dbc, &a), SQL_SUCCESS);
    ASSERT_EQ(DRIVER_CALL(lib, SQLAllocStmt, c.dbc, &b), SQL_SUCCESS);

    // Two statements: eight private files open in the folder, none with a
    // name there.
    std::vector<struct stat> files = NamelessFilesIn(tmp);
    // Two statements at four files each give 8.
    ASSERT_EQ(files.size(), 8u);
    for (const struct stat& st : files) {
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // The 07777 mask keeps the permission bits plus setuid, setgid and sticky, so 0600 means
        // owner read and write and nothing else.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    EXPECT_TRUE(NamesIn(tmp).empty());

    EXPECT_EQ(DRIVER_CALL(lib, SQLFreeStmt, a, SQLUSMALLINT{SQL_CLOSE}), SQL_SUCCESS);
    EXPECT_EQ(DRIVER_CALL(lib, SQLFreeStmt, a, SQLUSMALLINT{SQL_UNBIND}), SQL_SUCCESS);
    EXPECT_EQ(DRIVER_CALL(lib, SQLFreeStmt, a, SQLUSMALLINT{SQL_RESET_PARAMS}), SQL_SUCCESS);
    // The three lighter free options leave all 8 files open.
    EXPECT_EQ(NamelessFilesIn(tmp).size(), 8u);

    EXPECT_EQ(DRIVER_CALL(lib, SQLFreeStmt, a, SQLUSMALLINT{SQL_DROP}), SQL_SUCCESS);
    // Dropping a releases its four: 8 - 4 = 4, and b's four stay.
    EXPECT_EQ(NamelessFilesIn(tmp).size(), 4u);
    EXPECT_EQ(DRIVER_CALL(lib, SQLFreeStmt, b, SQLUSMALLINT{SQL_DROP}), SQL_SUCCESS);
    EXPECT_TRUE(NamelessFilesIn(tmp).empty());
    EXPECT_TRUE(NamesIn(tmp).empty());
    ::unsetenv("TMPDIR");
}

// An unknown SQLFreeStmt option gives S1092 on the statement. SQLError hands each record out once.
// A failed allocation nulls the handle and leaves its record on the connection, not on the
// existing statement.
TEST(StatementHandles, UnknownFreeOptionAndErrorHandleChoice) {
    OdbcConfig cfg("api-stmt-errors");
    const fs::path tmp = cfg.dir() / "tmp";
    fs::create_directories(tmp);
    ::setenv("TMPDIR", tmp.c_str(), 1);

    DriverLib lib;
    DirectConnection c(lib);
    SQLHSTMT s = nullptr;
    ASSERT_EQ(DRIVER_CALL(lib, SQLAllocStmt, c.dbc, &s), SQL_SUCCESS);

    // 4 is past the standard options SQL_CLOSE (0) through SQL_RESET_PARAMS (3).
    EXPECT_EQ(DRIVER_CALL(lib, SQLFreeStmt, s, SQLUSMALLINT{4}), SQL_ERROR);
    DiagRecord d = c.Error(s);
    // d.rc is SQLError's own result: SQL_SUCCESS means a record was returned.
    EXPECT_EQ(d.rc, SQL_SUCCESS);
    EXPECT_EQ(d.state, "S1092");
    EXPECT_EQ(d.message, "Option out of range");
    // The record was consumed by the first call.
    EXPECT_EQ(c.Error(s).rc, SQL_NO_DATA_FOUND);

    // A failed allocation leaves its error on the connection and no handle.
    ::setenv("TMPDIR", (tmp / "missing").c_str(), 1);
    // The handle is preset to a non-null value so the check below proves the failed call wrote
    // null into it.
    SQLHSTMT bad = reinterpret_cast<SQLHSTMT>(0x1);
    // TMPDIR now names a folder that does not exist, so the allocation cannot create its files.
    EXPECT_EQ(DRIVER_CALL(lib, SQLAllocStmt, c.dbc, &bad), SQL_ERROR);
    EXPECT_EQ(bad, nullptr);

    // The statement has nothing to report, whatever its connection holds.
    EXPECT_EQ(c.Error(s).rc, SQL_NO_DATA_FOUND);
    // With no statement handle the record is read from the connection.
    d = c.Error(nullptr);
    EXPECT_EQ(d.rc, SQL_SUCCESS);
    EXPECT_EQ(d.state, "S1000");
    EXPECT_EQ(d.message, "Cannot open result file");
    EXPECT_EQ(c.Error(nullptr).rc, SQL_NO_DATA_FOUND);

    EXPECT_EQ(DRIVER_CALL(lib, SQLFreeStmt, s, SQLUSMALLINT{SQL_DROP}), SQL_SUCCESS);
    // The failed allocation left no entry behind, and the missing folder was never created.
    EXPECT_EQ(NamesIn(tmp), std::vector<std::string>{});
    ::unsetenv("TMPDIR");
}

TEST(StatementHandles, NothingIsTracedBeforeTheFirstConnectionAttempt) {
    // Returns early unless the process is fresh: the trace settings are read at the first
    // connection attempt, which an earlier test in the process may already have made.
    if (!RunsInFreshProcess()) return;
    OdbcConfig cfg("api-trace-early");
    const std::string log = cfg.Path("trace.log");
    cfg.WriteTraceSettings("[Debug]\nConnect=1\nAPI=1\nOutputTo=" + log + "\n");
    ::setenv("TMPDIR", cfg.dir().c_str(), 1);

    DriverLib lib;
    {
        // The connection is scoped so that its teardown also runs before the log is checked.
        DirectConnection c(lib);
        SQLHSTMT s = nullptr;
        ASSERT_EQ(DRIVER_CALL(lib, SQLAllocStmt, c.dbc, &s), SQL_SUCCESS);
        EXPECT_EQ(DRIVER_CALL(lib, SQLFreeStmt, s, SQLUSMALLINT{SQL_DROP}), SQL_SUCCESS);
    }
    // Allocating and freeing with no SQLConnect never reads the settings, so no log file is
    // created.
    EXPECT_FALSE(fs::exists(log));
    ::unsetenv("TMPDIR");
}

TEST(FrameTrace, HandleOptionAndDiagnosticLines) {
    if (!RunsInFreshProcess()) return;
    OdbcConfig cfg("api-frame-trace");
    const fs::path data = cfg.dir() / "company";
    const fs::path tmp = cfg.dir() / "tmp";
    fs::create_directories(data);
    fs::create_directories(tmp);
    // The DSN points at an empty folder, so SQLConnect fails but still loads the trace settings.
    cfg.AddDsn("Acme", {{"DataPathname", data.string()}});
    const std::string log = cfg.Path("trace.log");
    cfg.WriteTraceSettings("[Debug]\nTrace=1\nAPI=1\nConnect=1\nOutputTo=" + log + "\n");
    ::setenv("TMPDIR", tmp.c_str(), 1);

    DriverLib lib;
    std::string diagnostic;
    {
        DirectConnection c(lib);
        // The first connection attempt reads the settings (and fails: no company).
        EXPECT_EQ(
            DRIVER_CALL(lib, SQLConnect, c.dbc, (SQLCHAR*)"Acme", SQLSMALLINT{SQL_NTS},
                        (SQLCHAR*)"", SQLSMALLINT{SQL_NTS}, (SQLCHAR*)"", SQLSMALLINT{SQL_NTS}),
            SQL_ERROR);
        // Kept to find the same text in the connection's SQLError trace line.
        diagnostic = c.Error(nullptr).message;
        EXPECT_FALSE(diagnostic.empty());

        SQLHSTMT s = nullptr;
        ASSERT_EQ(DRIVER_CALL(lib, SQLAllocStmt, c.dbc, &s), SQL_SUCCESS);
        EXPECT_EQ(DRIVER_CALL(lib, SQLFreeStmt, s, SQLUSMALLINT{SQL_CLOSE}), SQL_SUCCESS);
        EXPECT_EQ(DRIVER_CALL(lib, SQLFreeStmt, s, SQLUSMALLINT{9}), SQL_ERROR);
        EXPECT_EQ(c.Error(s).state, "S1092");
        char buf[32];
        EXPECT_EQ(DRIVER_CALL(lib, SQLGetInfo, c.dbc, SQLUSMALLINT{SQL_DBMS_NAME}, buf,
                              SQLSMALLINT{sizeof buf}, static_cast<SQLSMALLINT*>(nullptr)),
                  SQL_SUCCESS);
        // SQL_DRIVER_HLIB fails, and the trace records it as "type not supported".
        EXPECT_EQ(DRIVER_CALL(lib, SQLGetInfo, c.dbc, SQLUSMALLINT{SQL_DRIVER_HLIB}, buf,
                              SQLSMALLINT{sizeof buf}, static_cast<SQLSMALLINT*>(nullptr)),
                  SQL_ERROR);

        // The allocation line names the statement's four files in the
        // folder, although none has a name there.
        ASSERT_EQ(NamelessFilesIn(tmp).size(), 4u);
        // Binary mode keeps the \r\n line breaks the expected fragments contain.
        std::ifstream in(log, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        std::smatch m;
        // Captures the path stem ending in MGD and four upper-case hex digits. The four file names
        // are that stem plus .TMP, .000, .001 and .002.
        ASSERT_TRUE(
            std::regex_search(text, m, std::regex("\\{SQLAllocStmt ([^ ]*/MGD[0-9A-F]{4})")))
            << text;
        const std::string stem = m[1];
        EXPECT_EQ(fs::path(stem).parent_path(), tmp);
        // Info types are traced as four hex digits: SQL_DBMS_NAME is 17 (0011) and SQL_DRIVER_HLIB
        // is 76 (004c).
        for (const std::string& line : {
                 "\r\n{SQLAllocStmt " + stem + ".TMP,   " + stem + ".000,   " + stem + ".001,   " +
                     stem + ".002 }",
                 std::string("\r\n{SQLFreeStmt SQL_CLOSE }\r\n{SQLFreeStmt \r\n{SQLError  lpStmt "
                             "Option out of range"),
                 std::string("\r\n{SQLError  lpDbc ") + diagnostic,
                 std::string("\r\n{SQLGetInfo 0011, \r\n{SQLGetInfo 004c,  type not supported "),
             })
            EXPECT_NE(text.find(line), std::string::npos) << "missing: " << line << "\nin:\n"
                                                          << text;
        // The environment was allocated before the settings were read, so its allocation is not
        // traced.
        EXPECT_EQ(text.find("SQLAllocEnv"), std::string::npos) << "traced before the settings";
        EXPECT_EQ(DRIVER_CALL(lib, SQLFreeStmt, s, SQLUSMALLINT{SQL_DROP}), SQL_SUCCESS);
    }
    // Read after the scope ends, so the teardown calls are traced: drop, then connection free,
    // then environment free.
    std::ifstream in(log, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\r\n{SQLFreeStmt SQL_DROP }\r\n{SQLFreeConnect  }\r\n{SQLFreeEnv  }"),
              std::string::npos)
        << text;
    ::unsetenv("TMPDIR");
}
