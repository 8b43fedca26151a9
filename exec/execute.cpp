// The execute driver and the cancel protocol.
//
// SQLExecute runs in passes: the scan pass writes every selected combination
// as a row record to result file A (or folds it into the aggregates); the
// group pass sorts the row records on the GROUP BY keys and reduces them to
// output records in result file B; the order pass builds the row index over
// the final file and sorts it on the ORDER BY keys. TOP and SQL_MAX_ROWS then
// cut the finished result.
//
// Cancel: the executing thread and SQLCancel on another thread share two
// atomic words of the statement. The executor clears the cancel status before
// it raises the executing flag, checks the status at every record read and
// sort step, and at its very end acknowledges a pending cancel (1 -> 2) and
// lowers the executing flag as its last action. SQLCancel raises the status
// and waits until the executing flag is down, so nothing of the execution
// runs concurrently with the cursor close that follows. A cancel seen at the
// end turns the outcome into "SQLCancel was called for this statement", and
// the close after a cancelled execution keeps that error on the statement, so
// the executing thread's caller reads it whichever thread gets there first.

#include "exec/execute.h"

#include <algorithm>
#include <cinttypes>
#include <mutex>
#include <thread>

#include "base/trace.h"
#include "driver/statement.h"
#include "exec/aggregate.h"
#include "exec/evaluate.h"
#include "exec/progress.h"
#include "exec/result_set.h"
#include "exec/scan.h"
#include "platform/clock.h"
#include "store/datafile.h"

namespace vantor::exec {

namespace {

int Fail(STMT* s, Err e) {
    SetErrorIfNone(s, e);
    return -1;
}

int Check(STMT* s, Err e) {
    return e == Err::None ? 0 : Fail(s, e);
}

std::vector<RecordKey> OrderKeys(const sql::CompiledStatement& cs) {
    std::vector<RecordKey> keys;
    for (const sql::SortKey& k : cs.orderKeys) {
        if (k.wIndex >= cs.resultCols.size()) continue;
        const sql::ValueRef& c = cs.resultCols[k.wIndex];
        RecordKey rk;
        rk.valueOffset = c.wOffset;
        rk.indicatorOffset = uint32_t(cs.wOutRecLen) + 4u * k.wIndex;
        rk.sqlType = c.fSqlType;
        rk.length = c.cbLength > 0 ? static_cast<uint32_t>(c.cbLength) : 0;
        rk.descending = k.fDescending != 0;
        keys.push_back(rk);
    }
    return keys;
}

std::vector<RecordKey> GroupKeys(const sql::CompiledStatement& cs) {
    std::vector<RecordKey> keys;
    for (const sql::SortKey& k : cs.groupKeys) {
        if (k.wIndex >= cs.colAggs.size()) continue;
        const sql::ValueRef& c = cs.colAggs[k.wIndex];
        RecordKey rk;
        rk.valueOffset = c.wOffset;
        rk.indicatorOffset = uint32_t(cs.wRowRecLen) + 4u * k.wIndex;
        rk.sqlType = c.fSqlType;
        rk.length = c.cbLength > 0 ? static_cast<uint32_t>(c.cbLength) : 0;
        keys.push_back(rk);
    }
    // The DISTINCT aggregates' column last: its equal values meet in a group.
    if (cs.wDistinctKey < cs.colAggs.size()) {
        const sql::ValueRef& c = cs.colAggs[cs.wDistinctKey];
        RecordKey rk;
        rk.valueOffset = c.wOffset;
        rk.indicatorOffset = uint32_t(cs.wRowRecLen) + 4u * cs.wDistinctKey;
        rk.sqlType = c.fSqlType;
        rk.length = c.cbLength > 0 ? static_cast<uint32_t>(c.cbLength) : 0;
        keys.push_back(rk);
    }
    return keys;
}

// Whether the group pass sorts the row records: group keys, or a DISTINCT
// aggregate that needs its values in order.
bool SortedGroups(const sql::CompiledStatement& cs) {
    return !cs.groupKeys.empty() || cs.wDistinctKey != sql::kNone;
}

// The execution's row limit: the smaller of TOP and the statement's
// SQL_MAX_ROWS as it is now (set after the prepare, it still applies); 0 =
// none.
uint32_t RowLimit(const STMT* s) {
    const uint32_t top = s->compiled.dwRowLimit;
    const SQLULEN maxRows = s->options.maxRows;
    const uint32_t max = maxRows > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(maxRows);
    if (top == 0) return max;
    if (max == 0) return top;
    return top < max ? top : max;
}

// Asks the statement's data files to keep their descriptors between its
// executions: a prepared statement executed again and again then takes each
// file's lock on the descriptor it already has instead of opening the file
// anew (the store checks that the name still leads to that file). Counted
// once per statement and file, until the statement is dropped.
void KeepStatementFiles(STMT* s) {
    Runtime& run = s->exec.run;
    DBC* dbc = s->lpDbc;
    if (dbc == nullptr) return;
    auto keep = [&](int n) {
        if (n < 0 || n >= store::kFileSlots) return;
        if (std::find(run.keptFiles.begin(), run.keptFiles.end(), n) != run.keptFiles.end()) return;
        run.keptFiles.push_back(n);
        store::KeepDescriptor(&dbc->fileSet[n]);
    };
    for (const store::OpenRequest& r : run.openList) keep(r.fileNumber);
    for (int n : run.heldOptional) keep(n);
}

// Lets go of the descriptors the statement asked to keep.
void ForgetStatementFiles(STMT* s) {
    Runtime& run = s->exec.run;
    if (DBC* dbc = s->lpDbc)
        for (int n : run.keptFiles) store::ForgetDescriptor(&dbc->fileSet[n]);
    run.keptFiles.clear();
}

// The scan pass and what closes it (steps 6 to 10).
int ScanPass(STMT* s) {
    sql::CompiledStatement& cs = s->compiled;
    ExecState& x = s->exec;
    const bool executeTrace = trace::On(trace::Family::Execute);
    ResetAggregates(s);
    if (cs.fJoinRecord) {
        RESULTFILE& j = x.JoinFile();
        if (Check(s, j.Open(kOpenReadWrite)) < 0) return -1;
        j.rows = 0;
        j.recLen = static_cast<uint16_t>(8 * cs.tables.size());
    }
    RESULTFILE& out = x.Output();
    if (Check(s, out.Open(kOpenReadWrite)) < 0) return -1;
    out.rows = 0;
    out.recLen = (cs.fGrouped || x.run.rowIsOutput) ? cs.wRowRecSize : cs.wOutRecSize;
    if (OpenStatementFiles(s) < 0) return -1;
    KeepStatementFiles(s);

    if (executeTrace) trace::Write("\r\n");
    const uint32_t scanLimit = cs.fScanMayStop ? RowLimit(s) : 0;
    int rc = cs.tables.empty() ? 0 : ScanSourceTable(s, 0, scanLimit);
    if (trace::GetSettings().fileCloseOnExecute) CloseStatementFiles(s);
    Err e = out.Truncate();
    Err e2 = out.Close();
    if (rc == 0 && e == Err::None) e = e2;
    if (cs.fJoinRecord) {
        RESULTFILE& j = x.JoinFile();
        Err je = j.Truncate();
        Err je2 = j.Close();
        if (e == Err::None) e = je != Err::None ? je : je2;
    }
    if (executeTrace) {
        for (size_t i = 0; i < cs.tables.size(); ++i) {
            const uint32_t n = i < x.run.tables.size() ? x.run.tables[i].dwRead : 0;
            trace::Printf("\r\nRead %04x:%04x records in table %04x", n >> 16, n & 0xFFFF,
                          unsigned(i));
        }
    }
    if (rc < 0) return -1;
    return Check(s, e);
}

// The group pass (step 11).
int GroupPass(STMT* s) {
    sql::CompiledStatement& cs = s->compiled;
    ExecState& x = s->exec;
    if (SortedGroups(cs)) {
        x.workPtr[0] = x.workPtr[1];
        x.workPtr[1] = &x.work[1];
        RESULTFILE& in = x.Input();
        if (Check(s, in.Open(kOpenRead)) < 0) return -1;
        in.recLen = cs.wRowRecSize;
        x.wSortMode = 1;
        if (Check(s, SortResultSet(s, GroupKeys(cs))) < 0) return -1;
        RESULTFILE& out = x.Output();
        if (Check(s, out.Open(kOpenReadWrite)) < 0) return -1;
        out.rows = 0;
        out.recLen = cs.wOutRecSize;
        int rc = ReduceGroups(s);
        // Aggregates without GROUP BY give their one row even over no rows.
        if (rc == 0 && cs.groupKeys.empty() && in.rows == 0) rc = FinishGroup(s);
        Err e = out.Truncate();
        Err e2 = out.Close();
        in.Close();
        x.workPtr[0] = x.workPtr[1];
        if (rc < 0) return -1;
        if (Check(s, e) < 0) return -1;
        return Check(s, e2);
    }
    RESULTFILE& out = x.Output();
    if (Check(s, out.Open(kOpenReadWrite)) < 0) return -1;
    out.rows = 0;
    out.recLen = cs.wOutRecSize;
    int rc = FinishGroup(s);
    Err e = out.Truncate();
    Err e2 = out.Close();
    if (rc < 0) return -1;
    if (Check(s, e) < 0) return -1;
    return Check(s, e2);
}

// The order pass and the result (steps 12 to 15).
int OrderPass(STMT* s) {
    sql::CompiledStatement& cs = s->compiled;
    ExecState& x = s->exec;
    x.workPtr[0] = x.workPtr[1];
    RESULTFILE& in = x.Input();
    const uint32_t rows = in.rows;
    const uint16_t recLen = in.recLen;
    if (Check(s, in.Open(kOpenRead)) < 0) return -1;
    in.rows = rows;
    in.recLen = recLen;
    if (cs.fJoinRecord) {
        RESULTFILE& j = x.JoinFile();
        const uint32_t jrows = j.rows;
        const uint16_t jlen = j.recLen;
        if (Check(s, j.Open(kOpenReadWrite)) < 0) return -1;
        j.rows = jrows;
        j.recLen = jlen;
    }
    x.wSortMode = 0;
    x.dwRowCount = rows;
    x.dwKeptRowCount = rows;
    if (Check(s, SortResultSet(s, OrderKeys(cs))) < 0) return -1;
    x.dwRowCount = x.dwIndexEntries;
    x.dwKeptRowCount = x.dwIndexEntries;

    // Result columns for fetch: values and indicators in the first row buffer.
    uint8_t* row = cs.rowBuffer[0].data();
    for (size_t i = 0; i < cs.resultCols.size(); ++i) {
        sql::ValueRef& c = cs.resultCols[i];
        c.lpValue = row + c.wOffset;
        c.lpIndicator = reinterpret_cast<int32_t*>(row + cs.wOutRecLen + 4 * i);
    }

    const bool executeTrace = trace::On(trace::Family::Execute);
    const uint32_t limit = RowLimit(s);
    if (limit != 0 && x.dwRowCount > limit) {
        if (executeTrace) trace::Write("\r\nPerforming manual truncation");
        x.dwRowCount = limit;
    }
    return 0;
}

int RunPasses(STMT* s) {
    sql::CompiledStatement& cs = s->compiled;
    if (!cs.fPrepared) return Fail(s, Err::FunctionSequenceError);
    if (LockDataPointer(s) < 0) return -1;
    if (ScanPass(s) < 0) return -1;
    if (cs.fGrouped && GroupPass(s) < 0) return -1;
    return OrderPass(s);
}

}  // namespace

SQLRETURN Execute(STMT* s) {
    // A cancel status left from before this execution means nothing to it.
    s->wCancel.store(0);
    s->wExecuting.store(1);
    ArmDeadline(s);
    // A cancel ends a wait for a file or record another program holds, and
    // so does the query timeout (which raises the cancel status).
    store::WaitCancelScope cancelWaits(
        &s->wCancel, [](void* context) { return DeadlinePassed(static_cast<STMT*>(context)); }, s);
    sql::CompiledStatement& cs = s->compiled;
    ExecState& x = s->exec;
    const bool executeTrace = trace::On(trace::Family::Execute);
    const bool timed = executeTrace && trace::On(trace::Family::ExecuteTime);
    uint32_t start = 0;
    if (trace::On(trace::Family::Prepare) || executeTrace) {
        trace::Printf("\r\n{SQLExecute, lpStmt=%08" PRIxPTR ", lpDbc=%08" PRIxPTR " StateType=%04x",
                      reinterpret_cast<uintptr_t>(s), reinterpret_cast<uintptr_t>(s->lpDbc),
                      unsigned(cs.wStmtKind == sql::kNone ? 0 : cs.wStmtKind));
        if (timed) start = platform::TickCount();
    }
    if (trace::On(trace::Family::Brief)) {
        trace::Write("\r\nSELECT: ");
        for (size_t i = 0; i < cs.tables.size() && i < 6; ++i) {
            if (i > 0) trace::Write(", ");
            trace::Write(cs.tables[i].table ? cs.tables[i].table->name : cs.tables[i].szName);
        }
    }
    // Discard the previous result; the data files stay held and a cancel that
    // has just arrived stays pending.
    CloseStatement(s, kCloseKeepCancel | kCloseKeepDataFiles);
    x.dwRecordsSelected = 0;

    int rc;
    try {
        rc = RunPasses(s);
    } catch (const std::bad_alloc&) {
        rc = Fail(s, Err::OutOfMemory);
    } catch (...) {
        rc = Fail(s, Err::InternalException);
    }
    // A data file that could not be opened because a lock call failed (not
    // another program's hold): the message names it and the system's reason.
    if (rc != 0 && s->wError == static_cast<uint16_t>(Err::CannotOpenDataFile)) {
        if (const store::DATAFILE* df = store::FindLockFailure(s->lpDbc->fileSet.span()))
            SetError(s, Err::CannotOpenDataFile, store::LockFailureText(*df));
    }
    // A failed execution has nothing to fetch: its files are let go at once
    // rather than held until the cursor is closed.
    if (rc != 0) CloseStatementFiles(s);

    if (executeTrace) {
        const uint32_t sel = x.dwRecordsSelected, res = x.dwRowCount;
        trace::Printf("\r\nRecords selected %04x:%04x", sel >> 16, sel & 0xFFFF);
        trace::Printf("\r\nResult rows %04x:%04x", res >> 16, res & 0xFFFF);
        if (timed) trace::Printf("\r\nTime taken: %ld msec", long(platform::TickCount() - start));
        if (rc == 0) trace::Write("\r\nPass");
        trace::Write(" SQLExecute}");
    }

    // Acknowledge a cancel; one that arrived while this execution ran makes
    // it a cancelled execution, whatever it had reached. The query timeout
    // stops an execution the same way and reports itself.
    uint16_t pending = 1;
    if (s->wCancel.compare_exchange_strong(pending, 2)) {
        if (rc == 0) {
            x.dwRowCount = 0;
            rc = -1;
        }
        const Err e = x.deadline.expired ? Err::TimeoutExpired : Err::Cancelled;
        s->wError = static_cast<uint16_t>(e);
        if (x.deadline.expired && trace::On(trace::Family::Cancel))
            trace::Printf("\r\n**** query timeout of %lu seconds expired",
                          static_cast<unsigned long>(s->options.queryTimeout));
    }
    x.deadline.limitMs = 0;
    s->wExecuting.store(0);
    s->wExecuting.notify_all();
    return rc == 0 ? SQL_SUCCESS : SQL_ERROR;
}

SQLRETURN Cancel(STMT* s) {
    const bool traced = trace::On(trace::Family::Cancel);
    if (traced) {
        const auto h = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(s));
        trace::Printf("\r\n{SQLCancel %04x:%04x ", h >> 16, h & 0xFFFF);
    }
    // Another thread's call on the statement holds its call lock; the cancel
    // works on the statement only between calls.
    for (;;) {
        std::unique_lock<std::recursive_mutex> lock(s->callLock, std::try_to_lock);
        if (lock.owns_lock()) {
            if (s->wExecuting.load() != 0) {
                // From inside the execution (its progress callback): the
                // execution stops at its next record and reports the cancel.
                s->wCancel.store(1);
                if (traced) trace::Write("\r\n setting cancel status to pending....  SQLCancel}");
                return SQL_SUCCESS;
            }
            // No call in progress: cancelling is closing the cursor.
            if (traced) trace::Write("  SQLCancel}");
            CloseStatement(s, 0);
            return SQL_SUCCESS;
        }
        if (s->wExecuting.load() != 0) {
            // The error slot belongs to the executing thread while it runs.
            s->wCancel.store(1);
            if (traced) trace::Write("\r\n setting cancel status to pending....");
            for (uint16_t v; (v = s->wExecuting.load()) != 0;) s->wExecuting.wait(v);
            if (traced) trace::Write("\r\n ...found cancel status changed from pending");
            if (traced) trace::Write("  SQLCancel}");
            // Close the cursor once the cancelled call has returned; its
            // error stays for the caller to read.
            std::lock_guard<std::recursive_mutex> after(s->callLock);
            CloseStatement(s, kCloseKeepError);
            return SQL_SUCCESS;
        }
        // A call that does not execute (a prepare, a fetch): wait until it
        // ends or its execution starts.
        std::this_thread::yield();
    }
}

void ReleaseExecution(STMT* s) {
    CloseStatementFiles(s);
    if (s->fDropping) ForgetStatementFiles(s);
}

}  // namespace vantor::exec
