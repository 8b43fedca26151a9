// Temporary files in the platform's temporary directory, created exclusively.

#include "platform/tempfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"

namespace vantor::platform {

std::string TempDirectory() {
    const char* env = std::getenv("TMPDIR");
    std::string dir = (env && *env) ? env : "/tmp";
    if (dir.back() != '/') dir += '/';
    return dir;
}

bool CreateExclusiveFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::string CreateUniqueTempFile(const std::string& dir, const char* prefix) {
    static std::atomic<uint32_t> counter{0};
    std::string base = dir;
    if (!base.empty() && base.back() != '/') base += '/';
    // Start from a value that differs between processes, then walk the 65536
    // four-digit names until one can be created.
    uint32_t start = (static_cast<uint32_t>(::getpid()) * 2654435761u) ^ TickCount();
    start += counter.fetch_add(1, std::memory_order_relaxed) * 40503u;
    for (uint32_t i = 0; i < 0x10000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%.3s%04X.TMP", prefix, (start + i) & 0xFFFFu);
        std::string path = base + name;
        if (CreateExclusiveFile(path)) return path;
        if (errno != EEXIST) return {};
    }
    return {};
}

}  // namespace vantor::platform
