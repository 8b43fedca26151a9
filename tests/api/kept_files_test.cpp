// A prepared statement executed again and again keeps its data files'
// descriptors between executions, through the driver manager: whatever
// another program did to a file in between (a record rewritten, a new file
// renamed over the old one, the file cut short) the next execution sees;
// no lock is held between executions; and dropping the statement or
// disconnecting closes every descriptor it kept.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/api/dm_fixture.h"

using vantor::test::Diagnostic;
using vantor::test::DmConnection;
using vantor::test::OdbcConfig;

namespace {

constexpr uint32_t kLedgerRecLen = 2987;  // SALES.DTA
constexpr uint32_t kIndexRecLen = 13;     // SALINDEX.DTA: 9 key bytes, record number
constexpr const char* kLookup = "SELECT ACCOUNT_REF, NAME FROM SALES_LEDGER WHERE ACCOUNT_REF = ?";

// Descriptors of this process open on files of the folder `dir`.
int DescriptorsIn(const std::string& dir) {
    int n = 0;
    const std::string prefix = std::filesystem::canonical(dir).string() + "/";
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (struct dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.') continue;
            char target[4096];
            const std::string link = std::string("/proc/self/fd/") + e->d_name;
            const ssize_t len = ::readlink(link.c_str(), target, sizeof target - 1);
            if (len <= 0) continue;
            if (std::string(target, size_t(len)).rfind(prefix, 0) == 0) ++n;
        }
        ::closedir(d);
    }
    return n;
}

// Whether another process can take a write lock on the whole file now.
bool OtherProcessCanWriteLock(const std::string& path) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int fd = ::open(path.c_str(), O_RDWR);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        _exit(fd >= 0 && ::fcntl(fd, F_SETLK, &fl) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Entry {
    std::string key;
    uint32_t record;
};

// The index's entries in use.
std::vector<Entry> IndexEntries(const std::string& dir) {
    std::vector<Entry> out;
    const std::vector<char> bytes = ReadBytes(dir + "/SALINDEX.DTA");
    for (size_t at = 0; at + kIndexRecLen <= bytes.size(); at += kIndexRecLen) {
        const char* e = bytes.data() + at;
        std::string key(e, strnlen(e, kIndexRecLen - 4));
        while (!key.empty() && key.back() == ' ') key.pop_back();
        uint32_t r;
        std::memcpy(&r, e + kIndexRecLen - 4, 4);
        if (key.empty() || key[0] == 'z') break;
        out.push_back({key, r});
    }
    return out;
}

class KeptFilesApi : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef VANTOR_MKCOMPANY
        GTEST_SKIP() << "the company generator is not built";
#else
        cfg_ = std::make_unique<OdbcConfig>("kept-files");
        dir_ = vantor::test::GenerateCompany(*cfg_, "company");
        ASSERT_FALSE(dir_.empty());
        cfg_->AddDsn("Kept", {{"DataPathname", dir_}});
#endif
    }

    std::string File(const char* name) const {
        return dir_ + "/" + name;
    }

    // The rows of one execution of the prepared lookup, "REF/NAME" each;
    // the cursor is closed afterwards.
    std::vector<std::string> Lookup(SQLHSTMT stmt, const std::string& key) {
        std::vector<std::string> rows;
        char param[16] = {};
        std::snprintf(param, sizeof param, "%s", key.c_str());
        SQLLEN ind = SQL_NTS;
        EXPECT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 8, 0, param,
                                   sizeof param, &ind),
                  SQL_SUCCESS);
        EXPECT_EQ(SQLExecute(stmt), SQL_SUCCESS)
            << Diagnostic(conn_->env, conn_->dbc, stmt).message;
        while (SQLFetch(stmt) == SQL_SUCCESS) {
            char ref[32] = {}, name[128] = {};
            SQLLEN len = 0;
            SQLGetData(stmt, 1, SQL_C_CHAR, ref, sizeof ref, &len);
            SQLGetData(stmt, 2, SQL_C_CHAR, name, sizeof name, &len);
            rows.push_back(std::string(ref) + "/" + name);
        }
        SQLFreeStmt(stmt, SQL_CLOSE);
        return rows;
    }

    SQLHSTMT Prepared() {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        EXPECT_EQ(SQLAllocStmt(conn_->dbc, &stmt), SQL_SUCCESS);
        EXPECT_EQ(SQLPrepare(stmt, (SQLCHAR*)kLookup, SQL_NTS), SQL_SUCCESS);
        return stmt;
    }

    std::unique_ptr<OdbcConfig> cfg_;
    std::string dir_;
    std::unique_ptr<DmConnection> conn_;
};

}  // namespace

TEST_F(KeptFilesApi, TheNextExecutionSeesWhatAnotherProgramDidToTheFiles) {
    const std::vector<Entry> entries = IndexEntries(dir_);
    ASSERT_GE(entries.size(), 2u);
    // `moved` is the account with the highest record number (cutting the file
    // before it removes it); `other` any other account.
    Entry moved = entries[0];
    for (const Entry& e : entries)
        if (e.record > moved.record) moved = e;
    const Entry other = entries[0].key == moved.key ? entries[1] : entries[0];
    const std::string ledger = File("SALES.DTA");
    const std::vector<char> original = ReadBytes(ledger);
    const uint64_t at = uint64_t(moved.record - 1) * kLedgerRecLen;
    const uint64_t from = uint64_t(other.record - 1) * kLedgerRecLen;
    ASSERT_LE(at + kLedgerRecLen, original.size());
    // `other`'s record under `moved`'s account reference (the lookup checks
    // the reference it reads): the lookup of `moved` then finds `other`'s name.
    std::vector<char> changed(original.begin() + long(from),
                              original.begin() + long(from + kLedgerRecLen));
    const std::string movedRecord(original.begin() + long(at),
                                  original.begin() + long(at + kLedgerRecLen));
    const size_t keyAt = movedRecord.find(moved.key);
    ASSERT_NE(keyAt, std::string::npos);
    std::memcpy(changed.data() + keyAt, movedRecord.data() + keyAt, kIndexRecLen - 4);

    struct Case {
        const char* what;
        void (*change)(const std::string& ledger, uint64_t at, const std::vector<char>& record);
        bool changedRow;  // the lookup finds the changed record; else no row
    };
    const Case cases[] = {
        {"the record rewritten in place",
         [](const std::string& ledger, uint64_t at, const std::vector<char>& record) {
             const int fd = ::open(ledger.c_str(), O_WRONLY);
             ASSERT_EQ(::pwrite(fd, record.data(), kLedgerRecLen, off_t(at)),
                       ssize_t(kLedgerRecLen));
             ::close(fd);
         },
         true},
        {"a new file renamed over the old one",
         [](const std::string& ledger, uint64_t at, const std::vector<char>& record) {
             std::vector<char> bytes = ReadBytes(ledger);
             std::memcpy(bytes.data() + at, record.data(), kLedgerRecLen);
             WriteBytes(ledger + ".new", bytes);
             ASSERT_EQ(::rename((ledger + ".new").c_str(), ledger.c_str()), 0);
         },
         true},
        {"the file cut short before the record",
         [](const std::string& ledger, uint64_t at, const std::vector<char>&) {
             ASSERT_EQ(::truncate(ledger.c_str(), off_t(at)), 0);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(ledger, original);
        conn_ = std::make_unique<DmConnection>();
        ASSERT_EQ(conn_->Connect("Kept", "OVERSEE", "Secret1"), SQL_SUCCESS);
        SQLHSTMT stmt = Prepared();
        const std::vector<std::string> otherRow = Lookup(stmt, other.key);
        ASSERT_EQ(otherRow.size(), 1u);
        const std::vector<std::string> before = Lookup(stmt, moved.key);
        ASSERT_EQ(before.size(), 1u);
        ASSERT_NE(before, otherRow);
        // Between executions another program may take the files for writing.
        EXPECT_TRUE(OtherProcessCanWriteLock(ledger));
        EXPECT_TRUE(OtherProcessCanWriteLock(File("SALINDEX.DTA")));
        c.change(ledger, at, changed);
        const std::string otherName = otherRow[0].substr(otherRow[0].find('/'));
        EXPECT_EQ(Lookup(stmt, moved.key), c.changedRow
                                               ? std::vector<std::string>{moved.key + otherName}
                                               : std::vector<std::string>{});
        // And the lookup of another account still reads its own record.
        if (c.changedRow) {
            EXPECT_EQ(Lookup(stmt, other.key), otherRow);
        }
        SQLFreeStmt(stmt, SQL_DROP);
        conn_.reset();
    }
    WriteBytes(ledger, original);
}

TEST_F(KeptFilesApi, DescriptorsLastUntilTheStatementIsDroppedOrTheConnectionEnds) {
    const std::vector<Entry> entries = IndexEntries(dir_);
    ASSERT_FALSE(entries.empty());
    struct Case {
        const char* what;
        bool drop;       // drop the statements before disconnecting
        int statements;  // prepared statements sharing the files
    };
    const Case cases[] = {
        {"one statement dropped", true, 1},
        {"two statements dropped", true, 2},
        {"statements left to the disconnect", false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        conn_ = std::make_unique<DmConnection>();
        ASSERT_EQ(conn_->Connect("Kept", "OVERSEE", "Secret1"), SQL_SUCCESS);
        ASSERT_EQ(DescriptorsIn(dir_), 0);
        std::vector<SQLHSTMT> stmts;
        for (int i = 0; i < c.statements; ++i) stmts.push_back(Prepared());
        for (SQLHSTMT stmt : stmts) ASSERT_EQ(Lookup(stmt, entries[0].key).size(), 1u);
        // The index and the ledger stay open, unlocked, for the next execution.
        EXPECT_GE(DescriptorsIn(dir_), 2);
        EXPECT_TRUE(OtherProcessCanWriteLock(File("SALES.DTA")));
        if (c.drop) {
            for (size_t i = 0; i < stmts.size(); ++i) {
                SQLFreeStmt(stmts[i], SQL_DROP);
                // A file kept for the other statement stays open until the last goes.
                if (i + 1 < stmts.size()) {
                    EXPECT_GE(DescriptorsIn(dir_), 2);
                }
            }
            EXPECT_EQ(DescriptorsIn(dir_), 0);
        }
        conn_.reset();
        EXPECT_EQ(DescriptorsIn(dir_), 0);
    }
}
