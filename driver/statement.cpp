// Statement lifecycle. A statement owns four temporary files, named and
// created empty when it is allocated and kept on disk until it is dropped:
// the result file (used as the row index) and work files 0, 1 and 2 (result
// files A and B and the join-record file). Each is created exclusively with
// mode 0600, so an existing name or link is never followed.

#include "driver/statement.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "exec/execute.h"
#include "platform/tempfile.h"

namespace vantor {

namespace {

// A fresh unique name may still collide with work files left behind by a
// process that died; then another name is tried.
constexpr int kNameAttempts = 16;

void RemoveFile(exec::RESULTFILE& f) {
    f.Discard();
    if (!f.path.empty()) platform::RemoveTempFile(f.path);
}

// The work file name: the result file name with the text from its last "."
// replaced by ".%03d" of the index.
std::string WorkFileName(const std::string& resultPath, int index) {
    char ext[8];
    std::snprintf(ext, sizeof ext, ".%03d", index);
    size_t dot = resultPath.rfind('.');
    size_t slash = resultPath.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return resultPath + ext;
    return resultPath.substr(0, dot) + ext;
}

// Names and creates the four files. False with every file made removed.
bool CreateStatementFiles(exec::ExecState& ex, const std::string& dir) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string path = platform::CreateUniqueTempFile(dir, "MGD");
        if (path.empty()) return false;
        ex.result.path = path;
        int made = 0;
        int err = 0;
        for (; made < 3; ++made) {
            std::string work = WorkFileName(path, made);
            if (!platform::CreateExclusiveFile(work)) {
                err = errno;
                break;
            }
            ex.work[made].path = std::move(work);
        }
        if (made == 3) return true;
        for (int i = 0; i < made; ++i) {
            RemoveFile(ex.work[i]);
            ex.work[i].path.clear();
        }
        RemoveFile(ex.result);
        ex.result.path.clear();
        if (err != EEXIST) return false;
    }
    return false;
}

}  // namespace

bool SizeRowStatus(STMT* stmt) {
    SQLULEN n = stmt->options.rowsetSize;
    try {
        stmt->exec.rowStatus.resize(n);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

STMT* AllocStatement(DBC* dbc) {
    std::unique_ptr<STMT> stmt(new (std::nothrow) STMT);
    if (!stmt) {
        SetError(dbc, Err::OutOfMemory);
        return nullptr;
    }
    stmt->lpDbc = dbc;
    stmt->options = StmtOptions{};
    stmt->options.queryTimeout = dbc->queryTimeout;  // the connection's default
    if (!SizeRowStatus(stmt.get())) {
        SetError(dbc, Err::OutOfMemory);
        return nullptr;
    }
    const std::string dir = dbc->szTempPath[0] ? dbc->szTempPath : platform::TempDirectory();
    if (!CreateStatementFiles(stmt->exec, dir)) {
        SetError(dbc, Err::CannotOpenResultFile);
        return nullptr;
    }
    stmt->exec.result.recLen = 8;
    return stmt.release();
}

void CloseStatement(STMT* stmt, unsigned keep) {
    if (!(keep & kCloseKeepError)) {
        stmt->wError = 0;
        stmt->wRepeat = 0;
    }
    if (!(keep & kCloseKeepDataFiles)) exec::ReleaseExecution(stmt);
    exec::ExecState& ex = stmt->exec;
    std::fill(ex.rowStatus.begin(), ex.rowStatus.end(), 0);
    std::vector<uint8_t>().swap(ex.resultCache);
    // The files' descriptors stay for the next execution.
    ex.result.Discard(true);
    ex.result.recLen = 8;
    ex.result.rows = 0;
    for (exec::RESULTFILE& w : ex.work) {
        w.Discard(true);
        w.rows = 0;
        w.recLen = 0;
    }
    ex.wScanCounter = 0;
    ex.workPtr[0] = ex.workPtr[1] = &ex.work[0];
    ex.dwRowCount = 0;
    ex.dwKeptRowCount = 0;
    ex.dwCurrentRow = 0;
    ex.dwBookmark = 0;
    ex.rgfRowStatus = nullptr;
    if (!(keep & kCloseKeepCancel)) stmt->wCancel.store(0);
}

void UnbindColumns(STMT* stmt) {
    std::vector<exec::BOUNDCOL>().swap(stmt->exec.boundColumns);
}

void ResetParams(STMT* stmt) {
    // The bindings go; the markers of the prepared statement stay counted.
    decltype(stmt->compiled.params)().swap(stmt->compiled.params);
}

void DropStatement(STMT* stmt) {
    stmt->fDropping = 1;
    UnbindColumns(stmt);
    ResetParams(stmt);
    CloseStatement(stmt);
    RemoveFile(stmt->exec.result);
    for (exec::RESULTFILE& w : stmt->exec.work) RemoveFile(w);
    stmt->lpDbc = nullptr;
    delete stmt;  // frees the compiled lists, the cache and every other block
}

}  // namespace vantor
