// A prepared statement executed again and again keeps its data files'
// descriptors between executions, through the driver manager: whatever
// another program did to a file in between (a record rewritten, a new file
// renamed over the old one, the file cut short) the next execution sees;
// no lock is held between executions; and dropping the statement or
// disconnecting closes every descriptor it kept.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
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

// Descriptors of this process open on files of the folder `dir`, or on the
// one file `dir` when it names a file.
int DescriptorsIn(const std::string& dir) {
    int n = 0;
    const std::string canonical = std::filesystem::canonical(dir).string();
    const std::string prefix =
        std::filesystem::is_directory(canonical) ? canonical + "/" : canonical;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (struct dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.') continue;
            char target[4096];
            const std::string link = std::string("/proc/self/fd/") + e->d_name;
            const ssize_t len = ::readlink(link.c_str(), target, sizeof target - 1);
            if (len <= 0) continue;
            const std::string name(target, size_t(len));
            if (name.rfind(prefix, 0) == 0 && (prefix.back() == '/' || name == prefix)) ++n;
        }
        ::closedir(d);
    }
    return n;
}

// A child process holding a write lock on the whole file until it is ended.
class WriteLockHolder {
public:
    explicit WriteLockHolder(const std::string& path) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            const int fd = ::open(path.c_str(), O_RDWR);
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            const char ok = fd >= 0 && ::fcntl(fd, F_SETLK, &fl) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &ok, 1);
            ::pause();
            _exit(0);
        }
        ::close(ready[1]);
        char ok = 'n';
        (void)!::read(ready[0], &ok, 1);
        ::close(ready[0]);
        held_ = ok == 'y';
    }
    ~WriteLockHolder() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    WriteLockHolder(const WriteLockHolder&) = delete;
    WriteLockHolder& operator=(const WriteLockHolder&) = delete;
    bool held() const { return held_; }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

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

// A column whose value comes from another file (the department's name, the
// account status's text) has that file opened and locked with the table's;
// a statement without such a column, in its result or its condition, never
// opens it, so another program's hold on it does not hold the statement up.
TEST_F(KeptFilesApi, CompanionFilesAreOpenedOnlyForColumnsThatReadThem) {
    constexpr size_t kDeptAt = 1641;    // 16-bit department number in SALES.DTA
    constexpr size_t kStatusAt = 1657;  // 16-bit account status in SALES.DTA
    constexpr uint32_t kDeptRecLen = 31, kStatusRecLen = 62;
    const std::vector<Entry> entries = IndexEntries(dir_);
    ASSERT_FALSE(entries.empty());
    const Entry account = entries[0];
    // The first department and status after the first whose names are not
    // empty (record n + 1 names number n), given to the account.
    auto named = [&](const char* file, uint32_t recLen, std::string* name) {
        const std::vector<char> bytes = ReadBytes(File(file));
        for (uint16_t n = 1; (n + 1u) * recLen <= bytes.size(); ++n) {
            std::string text(bytes.data() + n * recLen, strnlen(bytes.data() + n * recLen, recLen));
            while (!text.empty() && text.back() == ' ') text.pop_back();
            if (text.empty()) continue;
            *name = text;
            return n;
        }
        return uint16_t{0};
    };
    std::string deptName, statusName;
    const uint16_t dept = named("DEPARTM.DTA", kDeptRecLen, &deptName);
    const uint16_t status = named("ACCSTAT.DTA", kStatusRecLen, &statusName);
    ASSERT_NE(dept, 0) << "no named department";
    ASSERT_NE(status, 0) << "no named account status";
    {
        const int fd = ::open(File("SALES.DTA").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const off_t at = off_t(account.record - 1) * kLedgerRecLen;
        ASSERT_EQ(::pwrite(fd, &dept, 2, at + off_t(kDeptAt)), 2);
        ASSERT_EQ(::pwrite(fd, &status, 2, at + off_t(kStatusAt)), 2);
        ::close(fd);
    }

    struct Case {
        const char* what;
        std::string columns;    // after ACCOUNT_REF
        std::string condition;  // after the key's
        std::vector<std::string> values;
        bool readsDept, readsStatus;
    };
    const Case cases[] = {
        {"neither", "NAME", "", {}, false, false},
        {"the department's name", "DEPT_NAME", "", {deptName}, true, false},
        {"the status text", "STATUS_TEXT", "", {statusName}, false, true},
        {"both", "DEPT_NAME, STATUS_TEXT", "", {deptName, statusName}, true, true},
        {"both in the condition only",
         "ACCOUNT_REF",
         " AND DEPT_NAME = '" + deptName + "' AND STATUS_TEXT = '" + statusName + "'",
         {account.key},
         true,
         true},
    };
    const std::string dept_file = File("DEPARTM.DTA"), status_file = File("ACCSTAT.DTA");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        conn_ = std::make_unique<DmConnection>();
        ASSERT_EQ(conn_->Connect("Kept", "OVERSEE", "Secret1"), SQL_SUCCESS);
        const std::string sql = "SELECT ACCOUNT_REF, " + c.columns +
                                " FROM SALES_LEDGER WHERE ACCOUNT_REF = ?" + c.condition;
        // Another program holds each file the statement does not read: it
        // runs at once all the same (a query timeout ends a wait for a file).
        const auto deptHold = c.readsDept ? nullptr : std::make_unique<WriteLockHolder>(dept_file);
        const auto statusHold =
            c.readsStatus ? nullptr : std::make_unique<WriteLockHolder>(status_file);
        if (deptHold) {
            ASSERT_TRUE(deptHold->held());
        }
        if (statusHold) {
            ASSERT_TRUE(statusHold->held());
        }
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        ASSERT_EQ(SQLAllocStmt(conn_->dbc, &stmt), SQL_SUCCESS);
        ASSERT_EQ(SQLSetStmtOption(stmt, SQL_QUERY_TIMEOUT, 1), SQL_SUCCESS);
        ASSERT_EQ(SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_SUCCESS);
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            char param[16] = {};
            std::snprintf(param, sizeof param, "%s", account.key.c_str());
            SQLLEN ind = SQL_NTS;
            ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 8, 0,
                                       param, sizeof param, &ind),
                      SQL_SUCCESS);
            ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS)
                << Diagnostic(conn_->env, conn_->dbc, stmt).message;
            ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
            for (size_t i = 0; i < c.values.size(); ++i) {
                char text[128] = {};
                SQLLEN len = 0;
                ASSERT_TRUE(SQL_SUCCEEDED(
                    SQLGetData(stmt, SQLUSMALLINT(i + 2), SQL_C_CHAR, text, sizeof text, &len)));
                EXPECT_EQ(std::string(text), c.values[i]) << i;
            }
            EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
            SQLFreeStmt(stmt, SQL_CLOSE);
            // A file the statement read stays open, unlocked, for the next execution.
            EXPECT_EQ(DescriptorsIn(dept_file), c.readsDept ? 1 : 0);
            EXPECT_EQ(DescriptorsIn(status_file), c.readsStatus ? 1 : 0);
        }
        SQLFreeStmt(stmt, SQL_DROP);
        conn_.reset();
    }

    // A statement that reads the file still waits for another program's hold
    // on it, until its query timeout.
    conn_ = std::make_unique<DmConnection>();
    ASSERT_EQ(conn_->Connect("Kept", "OVERSEE", "Secret1"), SQL_SUCCESS);
    for (const char* column : {"DEPT_NAME", "STATUS_TEXT"}) {
        SCOPED_TRACE(column);
        WriteLockHolder hold(std::string(column)[0] == 'D' ? dept_file : status_file);
        ASSERT_TRUE(hold.held());
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        ASSERT_EQ(SQLAllocStmt(conn_->dbc, &stmt), SQL_SUCCESS);
        ASSERT_EQ(SQLSetStmtOption(stmt, SQL_QUERY_TIMEOUT, 1), SQL_SUCCESS);
        const std::string sql = std::string("SELECT ") + column +
                                " FROM SALES_LEDGER WHERE ACCOUNT_REF = '" + account.key + "'";
        EXPECT_EQ(SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_ERROR);
        const std::string state = Diagnostic(conn_->env, conn_->dbc, stmt).state;
        EXPECT_TRUE(state == "S1T00" || state == "HYT00") << state;
        SQLFreeStmt(stmt, SQL_DROP);
    }
    conn_.reset();
}

// The setup record and the first accounts record are read by an execution
// whose values need them (aged balances: the aging settings), and by no
// other: with another program holding both files, a key lookup runs at once
// while an aged balance waits for them up to the query timeout.
TEST_F(KeptFilesApi, FirstRecordsAreReadOnlyByStatementsWhoseValuesNeedThem) {
    const std::vector<Entry> entries = IndexEntries(dir_);
    ASSERT_FALSE(entries.empty());
    struct Case {
        const char* what;
        std::string sql;
        bool waits;
    };
    const Case cases[] = {
        {"a key lookup",
         "SELECT ACCOUNT_REF, NAME, BALANCE FROM SALES_LEDGER WHERE ACCOUNT_REF = '" +
             entries[0].key + "'",
         false},
        {"an aged balance", "SELECT AGED_BALANCE FROM AUDIT_HEADER WHERE HEADER_NUMBER = 1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new connection has nothing of either file kept yet.
        conn_ = std::make_unique<DmConnection>();
        ASSERT_EQ(conn_->Connect("Kept", "OVERSEE", "Secret1"), SQL_SUCCESS);
        WriteLockHolder setup(File("SETUP.DTA")), account(File("ACCOUNT.DTA"));
        ASSERT_TRUE(setup.held());
        ASSERT_TRUE(account.held());
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        ASSERT_EQ(SQLAllocStmt(conn_->dbc, &stmt), SQL_SUCCESS);
        ASSERT_EQ(SQLSetStmtOption(stmt, SQL_QUERY_TIMEOUT, 1), SQL_SUCCESS);
        const SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)c.sql.c_str(), SQL_NTS);
        if (c.waits) {
            EXPECT_EQ(rc, SQL_ERROR);
            const std::string state = Diagnostic(conn_->env, conn_->dbc, stmt).state;
            EXPECT_TRUE(state == "S1T00" || state == "HYT00") << state;
        } else {
            ASSERT_EQ(rc, SQL_SUCCESS) << Diagnostic(conn_->env, conn_->dbc, stmt).message;
            EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS);
            EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
        }
        SQLFreeStmt(stmt, SQL_DROP);
        conn_.reset();
    }
}
