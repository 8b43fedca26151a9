// Temporary files without names: unnamed where the file system makes them
// (O_TMPFILE), else created exclusively and unlinked at once.

#include "platform/tempfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace vantor::platform {

namespace {

constexpr mode_t kPrivateMode = 0600;
constexpr uint32_t kNameCount = 0x10000;  // four hexadecimal digits
// Odd, so that stepping by it visits all 65536 names before repeating one.
constexpr uint32_t kNameStep = 40503u;

std::string WithSlash(const std::string& dir) {
    std::string base = dir;
    if (!base.empty() && base.back() != '/') base += '/';
    return base;
}

// The unnamed creation fails with these where the kernel or the file system
// does not offer it; then the file is made by name and unlinked.
bool UnnamedUnsupported(int e) {
    return e == EOPNOTSUPP || e == EISDIR || e == EINVAL || e == ENOSYS;
}

// Creates `path` exclusively (never following an existing name or link) and
// removes its name at once. -1 with errno on failure.
int CreateAndUnlink(const std::string& path) {
    int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, kPrivateMode);
    if (fd < 0) return -1;
    if (::unlink(path.c_str()) != 0) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

}  // namespace

std::string TempDirectory() {
    const char* env = std::getenv("TMPDIR");
    std::string dir = (env && *env) ? env : "/tmp";
    if (dir.back() != '/') dir += '/';
    return dir;
}

std::string TempFileName(const std::string& dir, const char* prefix) {
    static std::atomic<uint32_t> counter{0};
    // A start that differs between processes, then a walk over all names.
    const uint32_t start = static_cast<uint32_t>(::getpid()) * 2654435761u;
    const uint32_t n = start + counter.fetch_add(1, std::memory_order_relaxed) * kNameStep;
    char name[32];
    std::snprintf(name, sizeof name, "%.3s%04X.TMP", prefix, n % kNameCount);
    return WithSlash(dir) + name;
}

int CreateNamelessFile(const std::string& dir, const std::string& name) {
    const std::string base = WithSlash(dir);
    if (base.empty()) {
        errno = ENOENT;
        return -1;
    }
#ifdef O_TMPFILE
    int fd = ::open(base.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, kPrivateMode);
    if (fd >= 0 || !UnnamedUnsupported(errno)) return fd;
#endif
    // A name of the same kind in the same folder when the given one is taken.
    size_t slash = name.rfind('/');
    const std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    int made = CreateAndUnlink(base + leaf);
    for (uint32_t i = 0; made < 0 && errno == EEXIST && i < kNameCount; ++i)
        made = CreateAndUnlink(TempFileName(base, leaf.c_str()));
    return made;
}

}  // namespace vantor::platform
