/*
 * Tests how statements are allocated, closed and dropped against the connection's temporary
 * folder. AllocStatement makes one result file and three work files per statement, with a shared
 * stem. The files are created empty with mode 0600 and already have no name, so the folder stays
 * empty. CloseStatement resets execution state but keeps the same descriptors, column bindings and
 * parameters. DropStatement gives back the four descriptors, which the process-wide
 * RESULTFILE::HeldFiles count shows. A folder that cannot hold the files makes AllocStatement
 * return null and leaves the error on the connection.
 */
#include "driver/statement.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "test_support.h"

using namespace vantor;
namespace fs = std::filesystem;

namespace {

// Lists the result descriptor first, then each work file's descriptor in order, so two lists from
// the same statement compare equal only if every descriptor is unchanged.
std::vector<int> StatementFiles(const STMT* s) {
    std::vector<int> files{s->exec.result.Descriptor()};
    for (const auto& w : s->exec.work) files.push_back(w.Descriptor());
    return files;
}

}  // namespace

TEST(StatementFiles, EachStatementGetsItsOwnFourPrivateFiles) {
    test::ScratchDir dir("stmt-files");
    DBC dbc;
    // The folder is given with a trailing slash here, while the close test gives it without one;
    // both must place files in the folder.
    std::strcpy(dbc.szTempPath, (dir.str() + "/").c_str());

    STMT* a = AllocStatement(&dbc);
    STMT* b = AllocStatement(&dbc);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->lpDbc, &dbc);
    EXPECT_NE(a->exec.result.path, b->exec.result.path);

    // Four uppercase hex digits follow MGD, and the result's stem is reused for every work file,
    // e.g. MGD0A3F.TMP with MGD0A3F.000 to MGD0A3F.002.
    const std::regex name("MGD[0-9A-F]{4}");
    for (STMT* s : {a, b}) {
        fs::path result(s->exec.result.path);
        EXPECT_EQ(result.parent_path(), dir.path());
        EXPECT_EQ(result.extension(), ".TMP");
        EXPECT_TRUE(std::regex_match(result.stem().string(), name)) << result;
        for (int i = 0; i < 3; ++i) {
            fs::path work(s->exec.work[i].path);
            EXPECT_EQ(work.parent_path(), dir.path());
            EXPECT_EQ(work.stem(), result.stem());
            EXPECT_EQ(work.extension(), ".00" + std::to_string(i));
        }
        // Made, empty, private and without a name on disk.
        for (int fd : StatementFiles(s)) {
            struct stat st {};
            ASSERT_EQ(::fstat(fd, &st), 0) << fd;
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_size, 0);
            EXPECT_EQ(st.st_mode & 07777, 0600u);
            // A link count of zero means the name was removed right after the file was created, so
            // the folder check below can require an empty folder.
            EXPECT_EQ(st.st_nlink, 0u);
        }
        // Defaults of a new statement.
        EXPECT_EQ(s->options.concurrency, SQLULEN{SQL_CONCUR_READ_ONLY});
        EXPECT_EQ(s->options.rowsetSize, 1u);
        EXPECT_EQ(s->options.retrieveData, SQLULEN{SQL_RD_ON});
        EXPECT_EQ(s->options.cursorType, 0u);
        EXPECT_EQ(s->exec.rowStatus.size(), 1u);
        EXPECT_EQ(s->wError, 0);
    }

    EXPECT_TRUE(fs::is_empty(dir.path())) << "a statement file has a name";
    const int held = exec::RESULTFILE::HeldFiles();
    const std::vector<int> filesA = StatementFiles(a);
    CloseStatement(a);
    // A close must keep the very same descriptors, so the statement can run again without creating
    // files.
    EXPECT_EQ(StatementFiles(a), filesA) << "the close let the files go";

    DropStatement(a);
    // HeldFiles counts across the whole process, so only the change from the snapshot taken before
    // the drops is checked.
    EXPECT_EQ(exec::RESULTFILE::HeldFiles(), held - 4) << "the drop kept files";
    for (int fd : StatementFiles(b)) EXPECT_GE(fd, 0);
    DropStatement(b);
    EXPECT_EQ(exec::RESULTFILE::HeldFiles(), held - 8);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(StatementFiles, EmptyTemporaryPathUsesThePlatformDirectory) {
    test::ScratchDir dir("stmt-tmpdir");
    test::EnvVar tmpdir("TMPDIR", dir.str());
    DBC dbc;
    STMT* s = AllocStatement(&dbc);
    ASSERT_TRUE(s);
    EXPECT_EQ(fs::path(s->exec.result.path).parent_path(), dir.path());
    DropStatement(s);
}

TEST(StatementFiles, UnusableDirectoryFailsWithCannotOpenResultFile) {
    test::ScratchDir dir("stmt-nodir");
    DBC dbc;
    std::strcpy(dbc.szTempPath, (dir.str() + "/missing/").c_str());
    EXPECT_EQ(AllocStatement(&dbc), nullptr);
    // No statement exists to carry the error, so it is read from the connection.
    EXPECT_EQ(dbc.wError, static_cast<uint16_t>(Err::CannotOpenResultFile));

    // A file in the way of the folder: nothing is left behind either.
    dir.Write("plainfile", "x");
    std::strcpy(dbc.szTempPath, (dir.str() + "/plainfile/").c_str());
    EXPECT_EQ(AllocStatement(&dbc), nullptr);
    // Only plainfile is left in the folder, which shows that a failed allocation removes any files
    // it made before failing.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(StatementClose, DiscardsTheResultAndKeepsBindingsAndParameters) {
    test::ScratchDir dir("stmt-close");
    DBC dbc;
    std::strcpy(dbc.szTempPath, dir.str().c_str());
    STMT* s = AllocStatement(&dbc);
    ASSERT_TRUE(s);

    s->wError = static_cast<uint16_t>(Err::SyntaxError);
    s->wRepeat = 2;
    s->wCancel = 1;
    s->exec.rowStatus.assign(1, 5);
    s->exec.resultCache.assign(100, 1);
    s->exec.result.rows = 9;
    s->exec.result.recLen = 40;
    s->exec.work[2].rows = 3;
    s->exec.work[2].recLen = 12;
    s->exec.workPtr[0] = &s->exec.work[1];
    s->exec.workPtr[1] = &s->exec.work[2];
    s->exec.dwRowCount = 9;
    s->exec.dwCurrentRow = 4;
    s->exec.dwBookmark = 17;
    s->exec.boundColumns.push_back({1, SQL_C_CHAR, nullptr, 10, nullptr});
    s->compiled.params.resize(2);
    s->compiled.wParamCount = 2;

    CloseStatement(s);
    EXPECT_EQ(s->wError, 0);
    EXPECT_EQ(s->wRepeat, 0);
    EXPECT_EQ(s->wCancel.load(), 0);
    EXPECT_EQ(s->exec.rowStatus, std::vector<uint16_t>{0});
    EXPECT_TRUE(s->exec.resultCache.empty());
    EXPECT_EQ(s->exec.result.rows, 0u);
    // After a close the result file's record length is 8 while a work file's is 0; the test
    // expects exactly these values.
    EXPECT_EQ(s->exec.result.recLen, 8);
    EXPECT_EQ(s->exec.work[2].rows, 0u);
    EXPECT_EQ(s->exec.work[2].recLen, 0);
    // Both work pointers fall back to the first work file, whatever they pointed to before.
    EXPECT_EQ(s->exec.workPtr[0], &s->exec.work[0]);
    EXPECT_EQ(s->exec.workPtr[1], &s->exec.work[0]);
    EXPECT_EQ(s->exec.dwRowCount, 0u);
    EXPECT_EQ(s->exec.dwCurrentRow, 0u);
    EXPECT_EQ(s->exec.dwBookmark, 0u);
    EXPECT_EQ(s->compiled.wParamCount, 2);     // the markers stay counted
    EXPECT_EQ(s->compiled.params.size(), 2u);  // bindings stay
    EXPECT_EQ(s->exec.boundColumns.size(), 1u);

    // Column bindings and parameter values are cleared only by these calls, never by a close.
    // ResetParams keeps wParamCount, and a second call on empty state must change nothing.
    UnbindColumns(s);
    EXPECT_TRUE(s->exec.boundColumns.empty());
    ResetParams(s);
    EXPECT_TRUE(s->compiled.params.empty());
    EXPECT_EQ(s->compiled.wParamCount, 2);
    UnbindColumns(s);  // nothing bound: still fine
    ResetParams(s);
    DropStatement(s);
}
