// Temporary files in the platform's temporary directory, created exclusively.

#include "platform/tempfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "platform/clock.h"

namespace vantor::platform {

namespace {

// The files this process made, each with the process that made it: a child
// forked from a client inherits the list but must not remove its parent's
// files when it ends.
struct MadeFiles {
    std::mutex lock;
    std::unordered_map<std::string, pid_t> owners;
};

// Never destroyed, so that a file removed while other static objects are
// being destroyed still finds the list.
MadeFiles& Made() {
    static MadeFiles* made = new MadeFiles;
    return *made;
}

void Remember(const std::string& path) {
    MadeFiles& m = Made();
    std::lock_guard<std::mutex> g(m.lock);
    try {
        m.owners[path] = ::getpid();
    } catch (...) {
        // Out of memory: the file is only not removed at the process's end.
    }
}

// Removes what is left when the process ends or the library is unloaded.
struct LeftoverRemover {
    ~LeftoverRemover() { RemoveLeftoverTempFiles(); }
} leftoverRemover;

}  // namespace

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
    Remember(path);
    return true;
}

void RemoveTempFile(const std::string& path) {
    ::unlink(path.c_str());
    MadeFiles& m = Made();
    std::lock_guard<std::mutex> g(m.lock);
    m.owners.erase(path);
}

void RemoveLeftoverTempFiles() {
    MadeFiles& m = Made();
    std::lock_guard<std::mutex> g(m.lock);
    const pid_t self = ::getpid();
    for (auto it = m.owners.begin(); it != m.owners.end();) {
        if (it->second == self) {
            ::unlink(it->first.c_str());
            it = m.owners.erase(it);
        } else {
            ++it;
        }
    }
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
