// Fuzz target: any statement text, prepared and executed on a small generated
// company, must end in rows or an error - never a crash, a hang, an endless
// result or a read outside what the driver built. Every row of a result is
// fetched and each column read as text and as a number.
//
// A statement that runs long (a cross join of large tables) is cancelled the
// way SQLCancel does it, by a watchdog thread that raises the statement's
// cancel status once its time is up; an execution that does not stop then is
// a hang the fuzzer's time limit reports.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "driver/call_frame.h"
#include "driver/statement.h"
#include "exec/describe.h"
#include "exec/execute.h"
#include "exec/fetch.h"
#include "sql/compiler.h"
#include "tests/fuzz/fuzz_company.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kExecuteBudget = std::chrono::milliseconds(250);
constexpr int kMaxFetchedRows = 5000;

// Raises the cancel status of the armed statement while it executes past its
// deadline.
class Watchdog {
public:
    Watchdog() : thread_([this] { Run(); }) { thread_.detach(); }

    void Arm(vantor::STMT* s) {
        std::lock_guard<std::mutex> lock(m_);
        stmt_ = s;
        deadline_ = Clock::now() + kExecuteBudget;
    }
    void Disarm() {
        std::lock_guard<std::mutex> lock(m_);
        stmt_ = nullptr;
    }

private:
    void Run() {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::lock_guard<std::mutex> lock(m_);
            if (stmt_ != nullptr && Clock::now() > deadline_ && stmt_->wExecuting.load() != 0)
                stmt_->wCancel.store(1);
        }
    }

    std::mutex m_;
    vantor::STMT* stmt_ = nullptr;
    Clock::time_point deadline_;
    std::thread thread_;
};

struct Target {
    vantor::fuzz::Company* company = nullptr;
    vantor::STMT* stmt = nullptr;
    Watchdog watchdog;

    Target() {
        company = vantor::fuzz::GetCompany();
        if (company == nullptr) {
            std::fprintf(stderr, "sql_execute fuzzer: no company\n");
            std::abort();
        }
        stmt = vantor::AllocStatement(&company->dbc);
        if (stmt == nullptr) {
            std::fprintf(stderr, "sql_execute fuzzer: no statement\n");
            std::abort();
        }
    }
};

void ReadRow(vantor::STMT* s, SQLSMALLINT cols) {
    using vantor::RunStmt;
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(cols); ++c) {
        // Text in small pieces, as clients read long values.
        char piece[24];
        SQLLEN len = 0;
        for (int i = 0; i < 64; ++i) {
            SQLRETURN rc = RunStmt(s, [&](vantor::STMT* st) {
                return vantor::exec::GetData(st, c, SQL_C_CHAR, piece, sizeof piece, &len);
            });
            if (rc != SQL_SUCCESS_WITH_INFO) break;
        }
        double number = 0;
        RunStmt(s, [&](vantor::STMT* st) {
            return vantor::exec::GetData(st, c, SQL_C_DOUBLE, &number, sizeof number, &len);
        });
        TIMESTAMP_STRUCT ts{};
        RunStmt(s, [&](vantor::STMT* st) {
            return vantor::exec::GetData(st, c, SQL_C_TIMESTAMP, &ts, sizeof ts, &len);
        });
        // Whole numbers of 32 and 64 bits (SQL_C_SBIGINT, from ODBC 3).
        int64_t whole = 0;
        for (SQLSMALLINT cType : {SQLSMALLINT(SQL_C_LONG), SQLSMALLINT(-25)}) {
            RunStmt(s, [&](vantor::STMT* st) {
                return vantor::exec::GetData(st, c, cType, &whole, sizeof whole, &len);
            });
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using vantor::RunStmt;
    static Target* t = new Target;
    if (size == 0 || size > (1u << 20)) return 0;
    vantor::STMT* s = t->stmt;
    const char* text = reinterpret_cast<const char*>(data);
    SQLRETURN rc = RunStmt(s, [&](vantor::STMT* st) {
        return vantor::PrepareStatement(st, text, static_cast<SQLINTEGER>(size));
    });
    if (!SQL_SUCCEEDED(rc)) return 0;
    t->watchdog.Arm(s);
    rc = RunStmt(s, [](vantor::STMT* st) { return vantor::exec::Execute(st); });
    t->watchdog.Disarm();
    if (SQL_SUCCEEDED(rc)) {
        SQLSMALLINT cols = 0;
        RunStmt(s, [&](vantor::STMT* st) { return vantor::exec::NumResultCols(st, &cols); });
        int rows = 0;
        while (rows < kMaxFetchedRows && SQL_SUCCEEDED(RunStmt(s, [](vantor::STMT* st) {
                   return vantor::exec::Fetch(st);
               }))) {
            ReadRow(s, cols);
            ++rows;
        }
    }
    vantor::CloseStatement(s);
    return 0;
}
