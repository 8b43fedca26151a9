#pragma once
// Trace log: a running account of the driver's work, switched on per family by
// the "Debug" section of QDXODBC.INI, written to standard error or appended to
// the file named by "OutputTo". Callers test their family with On() before
// formatting anything, so a disabled trace costs one load on hot paths.

#include <atomic>
#include <cstdint>

namespace vantor::trace {

// Families in the order their keys are read from the "Debug" section.
enum class Family : int {
    Debug,
    Trace,
    Brief,
    API,
    Connect,
    Catalog,
    Cancel,
    Field,
    Prepare,
    Execute,
    ExecuteTime,
    Transact,
    OutsideTransact,
    Result,
    GetData,
    Lock,
    Read,
    Write,
    FileHandle,
    GetOption,
    SetOption,
    BindColumn,
    BindParam,
    UnsafePaging,
    JoinNoIndex,
    DifferentIndex,
    Deadlock,
    DeadlockInsert,
    DataBuffer,
    Sort,
    Count
};

// Operating switches of the "Setting" section.
struct Settings {
    int transactionLock = 1;
    int poolConnection = 1;
    int poolFileHandle = 1;
    int filterTable = 1;
    int cache = 1;
    long maxCache = 200;
    int fileCloseOnExecute = 0;
};

extern std::atomic<bool> g_flags[static_cast<int>(Family::Count)];

inline bool On(Family f) {
    return g_flags[static_cast<int>(f)].load(std::memory_order_relaxed);
}

// Reads QDXODBC.INI once per process; later calls do nothing.
void LoadSettings();
const Settings& GetSettings();

// For tests: forget what was loaded so the next LoadSettings reads again.
void ResetForTest();

// Writes the text unchanged (the caller tested its family); null is written
// as "NULL Pointer".
void Write(const char* text);
// Writes only when the "Trace" family is on.
void WriteIfTraced(const char* text);
// Only with "Debug" on: the banner to the debugger channel, then the text.
void DebugWarning(const char* text);
void HexWord(uint32_t n);  // "%04X" of the low 16 bits
void HexLong(uint32_t n);  // "%04X:%04X"
void Real(double x);       // "%f"
// Formats into a per-call 128-character buffer (cut at 127) and writes it.
void Printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vantor::trace
