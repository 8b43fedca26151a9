// Statement lifecycle. A statement owns four temporary files, made when it is
// allocated and kept until it is dropped: the result file (used as the row
// index) and work files 0, 1 and 2 (result files A and B and the join-record
// file). Each is made without a name on disk, mode 0600, so it vanishes with
// the process whatever ends it; the names "MGDxxxx.TMP" and ".000" to ".002"
// are what the trace shows.

#include "driver/statement.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "exec/execute.h"
#include "platform/tempfile.h"

namespace vantor {

namespace {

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

// Names and makes the four files, so that a folder that cannot take them
// fails the allocation. Between executions the files are idle (see
// RESULTFILE::Discard). False with every file made released.
bool CreateStatementFiles(exec::ExecState& ex, const std::string& dir) {
    ex.result.path = platform::TempFileName(dir, "MGD");
    for (int i = 0; i < 3; ++i) ex.work[i].path = WorkFileName(ex.result.path, i);
    bool made = ex.result.Create() == Err::None;
    for (exec::RESULTFILE& w : ex.work) made = made && w.Create() == Err::None;
    ex.result.Discard(made);
    for (exec::RESULTFILE& w : ex.work) w.Discard(made);
    return made;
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
    stmt->options = dbc->stmtDefaults;  // the options set on the connection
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
    ex.workPtr[0] = ex.workPtr[1] = &ex.work[0];
    ex.dwRowCount = 0;
    ex.dwKeptRowCount = 0;
    ex.dwCurrentRow = 0;
    ex.dwBookmark = 0;
    ex.rgfRowStatus = nullptr;
    exec::EndNeedData(ex.needData);  // data awaited at execution: no longer
    if (!(keep & kCloseKeepCancel)) stmt->wCancel.store(0);
}

void UnbindColumns(STMT* stmt) {
    std::vector<exec::BOUNDCOL>().swap(stmt->exec.boundColumns);
    stmt->descriptors[static_cast<size_t>(DescKind::AppRow)].records.clear();
}

void ResetParams(STMT* stmt) {
    // The bindings go; the markers of the prepared statement stay counted.
    decltype(stmt->compiled.params)().swap(stmt->compiled.params);
    stmt->descriptors[static_cast<size_t>(DescKind::AppParam)].records.clear();
}

void DropStatement(STMT* stmt) {
    stmt->fDropping = 1;
    UnbindColumns(stmt);
    ResetParams(stmt);
    CloseStatement(stmt);
    stmt->exec.result.Discard();
    for (exec::RESULTFILE& w : stmt->exec.work) w.Discard();
    stmt->lpDbc = nullptr;
    delete stmt;  // frees the compiled lists, the cache and every other block
}

}  // namespace vantor
