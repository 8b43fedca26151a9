// Trace log: reads the switches of QDXODBC.INI once per process and writes
// trace text to the debugger channel or appends it to the "OutputTo" file.

#include "base/trace.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/debug_output.h"
#include "platform/profile.h"

namespace vantor::trace {

std::atomic<bool> g_flags[static_cast<int>(Family::Count)];

namespace {

constexpr const char* kFamilyKeys[] = {
    "Debug",          "Trace",      "Brief",           "API",          "Connect",
    "Catalog",        "Cancel",     "Field",           "Prepare",      "Execute",
    "ExecuteTime",    "Transact",   "OutsideTransact", "Result",       "GetData",
    "Lock",           "Read",       "Write",           "FileHandle",   "GetOption",
    "SetOption",      "BindColumn", "BindParam",       "UnsafePaging", "JoinNoIndex",
    "DifferentIndex", "Deadlock",   "DeadlockInsert",  "DataBuffer",   "Sort"};
static_assert(sizeof(kFamilyKeys) / sizeof(kFamilyKeys[0]) == static_cast<int>(Family::Count));

std::once_flag g_loadOnce;
std::mutex g_resetMutex;
Settings g_settings;
std::string g_outputTo;  // empty: the debugger channel

// A flag value: "1"/"Yes" on, "0"/"No" off, anything else keeps the default.
// Only the first three characters count.
int ReadFlag(const std::string& file, const char* section, const char* key, int def) {
    std::string v = platform::ReadProfileString(file, section, key, "", 4);
    if (strcasecmp(v.c_str(), "1") == 0 || strcasecmp(v.c_str(), "Yes") == 0) return 1;
    if (strcasecmp(v.c_str(), "0") == 0 || strcasecmp(v.c_str(), "No") == 0) return 0;
    return def;
}

void Load() {
    const std::string file = platform::ConfigFilePath("QDXODBC.INI");
    for (int i = 0; i < static_cast<int>(Family::Count); ++i) {
        int on = ReadFlag(file, "Debug", kFamilyKeys[i], 0);
        g_flags[i].store(on != 0, std::memory_order_relaxed);
        // Brief mode: no later key of the section is read.
        if (i == static_cast<int>(Family::Brief) && on) break;
    }
    g_outputTo = platform::ReadProfileString(file, "Debug", "OutputTo", "", 128);

    Settings s;
    s.transactionLock = ReadFlag(file, "Setting", "TransactionLock", 1);
    s.poolConnection = ReadFlag(file, "Setting", "PoolConnection", 1);
    s.poolFileHandle = ReadFlag(file, "Setting", "PoolFileHandle", 1);
    s.filterTable = ReadFlag(file, "Setting", "FilterTable", 1);
    s.cache = ReadFlag(file, "Setting", "Cache", 1);
    std::string maxCache = platform::ReadProfileString(file, "Setting", "MaxCache", "", 10);
    if (!maxCache.empty()) s.maxCache = std::strtol(maxCache.c_str(), nullptr, 10);
    s.fileCloseOnExecute = ReadFlag(file, "Setting", "FileCloseOnExecute", 0);
    g_settings = s;
}

void WriteToTarget(const char* text, size_t len) {
    if (g_outputTo.empty()) {
        platform::DebugOutput(text);
        return;
    }
    // Each write opens, appends and closes, so the file can be read while the
    // driver runs and survives a crash of the host.
    int fd = ::open(g_outputTo.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    while (len > 0) {
        ssize_t n = ::write(fd, text, len);
        if (n <= 0) break;
        text += n;
        len -= static_cast<size_t>(n);
    }
    ::close(fd);
}

}  // namespace

void LoadSettings() {
    std::call_once(g_loadOnce, Load);
}

const Settings& GetSettings() {
    return g_settings;
}

void ResetForTest() {
    std::lock_guard<std::mutex> lock(g_resetMutex);
    for (auto& f : g_flags) f.store(false);
    g_outputTo.clear();
    g_settings = Settings{};
    new (&g_loadOnce) std::once_flag;
}

void Write(const char* text) {
    if (!text) text = "NULL Pointer";
    WriteToTarget(text, std::strlen(text));
}

void WriteIfTraced(const char* text) {
    if (On(Family::Trace)) Write(text);
}

void DebugWarning(const char* text) {
    if (!On(Family::Debug)) return;
    platform::DebugOutput("\r\n******** ");
    Write(text);
}

void HexWord(uint32_t n) {
    Printf("%04X", n & 0xFFFFu);
}

void HexLong(uint32_t n) {
    Printf("%04X:%04X", (n >> 16) & 0xFFFFu, n & 0xFFFFu);
}

void Real(double x) {
    Printf("%f", x);
}

void Printf(const char* fmt, ...) {
    char line[128];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);  // cut at 127 characters
    va_end(ap);
    Write(line);
}

}  // namespace vantor::trace
